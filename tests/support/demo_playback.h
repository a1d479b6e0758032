// demo_playback.h -- a fixture demo played in process: a blank image holding the builder's "dam1" demo
// (or a demo given) is lent while the demo starts and sets up as at a stage load, then handed back, so
// the game's own image stays in place; the front end's pending menu is kept. Header-only: only
// executables that link the game and the fixture builder include it.
#pragma once
#include <cstdint>

#include "formats/ramrom_format.h"
#include "game/front/front.h"
#include "game/joy/joy.h"
#include "game/ramrom/ramrom.h"
#include "game/random/random.h"
#include "support/lent_rom.h"
#include "tools/fixture/fixture_demo.h"

namespace testsupport {

inline constexpr uint32_t kDam1Offset = ramromfmt::kBuiltInDemos[0].offset;

// A blank image with that demo at dam1's offset (empty bytes when it does not fit).
inline fixture::Image demoImage(const fixture::FxDemo& demo) {
    fixture::Image img = fixture::fxNewImage();
    if (!fixture::fxPutDemo(img, kDam1Offset, demo)) img.bytes.clear();
    return img;
}

inline const fixture::Image& builtInDemoImage() {
    static const fixture::Image img = demoImage(fixture::fxBuiltInDemo(false));
    return img;
}

// Starts the demo and sets it up as the next stage load would; true when it plays.
inline bool startDemo(const fixture::Image& img = builtInDemoImage()) {
    LentRom rom;
    if (!rom.lend(img)) return false;
    const int32_t menu = menu_update;
    const bool started = replay_recorded_ramrom_at_address(kDam1Offset) != 0;
    menu_update = menu;
    if (!started) return false;
    const ramromfmt::Header& h = fixture::fxBuiltInDemo(false).header;
    test_if_recording_demos_this_stage_load(h.stage, h.difficulty);
    return get_is_ramrom_flag() != 0;
}

// Ends the playback (as the stage end does) and forgets the demo.
inline void endDemo() {
    stop_demo_playback();
    ramromReset();
}

// Loads the demo's first block (once) without feeding it and gives the generator the next block's seed
// byte: the standing code then defers its draws to that boundary, until a draw moves the seed on. The
// demo's image must be lent meanwhile (the next block's head is read from it).
inline bool reachBlockBoundary() {
    RamromTraceState st{};
    pcRamromGetTraceState(&st);
    if (st.blockCount < 0) iterate_ramrom_entries_handle_camera_out();
    const uint8_t next = fixture::fxBuiltInDemo(false).blocks[1].seed;
    g_randomSeed = (g_randomSeed & ~uint64_t(0xFF)) | next;
    return pcRamromShouldDeferUpcomingBlockBoundaryActionTick();
}

} // namespace testsupport
