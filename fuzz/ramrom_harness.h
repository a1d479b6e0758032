// ramrom_harness.h -- plays arbitrary bytes as a demo stream: placed at the first built-in demo's offset of
// a blank image (cut at the demo region's end), started and set up as at a stage load, then played frame
// by frame through the block step and the playback hook, with the alignment aids asked and the
// generator drawn in between (its low byte then set to the block's seed byte), until it stops or 256 frames have run. Shared by the libFuzzer target and
// the short fuzz test of the suite. The image is lent to the platform for the run only.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "formats/ramrom_format.h"
#include "formats/rom_image_format.h"
#include "game/joy/joy.h"
#include "game/ramrom/ramrom.h"
#include "game/random/random.h"
#include "platform/rom/rom.h"
#include "tools/fixture/fixture.h"

namespace ramromfuzz {

constexpr int kFrames = 256;

inline fixture::Image& image() {
    static fixture::Image img = fixture::fxNewImage();
    return img;
}

inline void run(const uint8_t* data, size_t size) {
    fixture::Image& img = image();
    const romfmt::RomRegionRow& region = romfmt::romRegion(romfmt::RomRegion::DemoStreams);
    const uint32_t at = ramromfmt::kBuiltInDemos[0].offset;
    const size_t room = region.start + region.length - at;
    std::memset(img.bytes.data() + at, 0, room);
    if (size) std::memcpy(img.bytes.data() + at, data, std::min(size, room));
    uint8_t* const ownData = g_romData;
    const uint32_t ownSize = g_romSize;
    g_romData = img.bytes.data();
    g_romSize = uint32_t(img.bytes.size());

    ramromReset();
    joyInit();
    if (replay_recorded_ramrom_at_address(at)) {
        test_if_recording_demos_this_stage_load(34, 0);
        ContData* ring = joyGetContData(1);
        int32_t index = 0;
        for (int f = 0; f < kFrames && get_is_ramrom_flag(); ++f) {
            iterate_ramrom_entries_handle_camera_out();
            pcRamromShouldDeferFirstBlockRngConsumers();
            pcRamromShouldDeferUpcomingBlockBoundaryActionTick();
            randomGetNext();
            // The recorded seed met, so a stream runs on until its check, its end or its bytes stop it.
            RamromTraceState block{};
            pcRamromGetTraceState(&block);
            if (block.blockRandSeed >= 0) g_randomSeed = (g_randomSeed & ~uint64_t(0xFF)) | uint64_t(block.blockRandSeed);
            index = ramrom_replay_handler(ring->samples, index);
            if (index < 0 || index >= JOY_RING_SLOTS) std::abort();
            RamromTraceState st{};
            pcRamromGetTraceState(&st);
            if (st.stopEventCount > 0) break;
        }
        stop_demo_playback();
    }
    ramromReset();
    joyInit();
    g_romData = ownData;
    g_romSize = ownSize;
}

} // namespace ramromfuzz
