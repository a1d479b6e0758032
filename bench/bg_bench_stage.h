// bg_bench_stage.h -- the background benchmarks' stage: a background and an empty tile file placed as
// one stage of a new image, loaded into a fresh pool as the program loads it, and released after.
#pragma once
#include <cstdint>
#include <vector>

#include "game/bg/bg.h"
#include "game/ob/ob.h"
#include "game/player/player.h"
#include "game/vi/vi.h"
#include "platform/rom/rom.h"
#include "support/boot_fixture.h"
#include "tools/fixture/fixture_bg.h"

namespace benchsupport {

// Writes the background file as `stage`, boots a fresh pool on the image and loads the stage's
// background; false when any step fails. `beforeLoad` runs just before the load.
template <typename BeforeLoad>
bool loadBackgroundStage(const std::vector<uint8_t>& file, int32_t stage, BeforeLoad beforeLoad) {
    fixture::Image img = fixture::fxNewImage();
    if (!fixture::fxPutBackground(img, stage, file) || !fixture::fxPutEmptyTileFile(img, stage)) return false;
    if (!testsupport::loadImageFile(img).empty() || !testsupport::freshPool()) return false;
    testsupport::patchFileTable();
    obInit();
    beforeLoad();
    load_bg_file(stage);
    return true;
}
inline bool loadBackgroundStage(const std::vector<uint8_t>& file, int32_t stage) {
    return loadBackgroundStage(file, stage, [] {});
}

// Player 0's 320 x 240 view with a 60-degree field of view.
inline void setQuarterView() {
    init_player_data_ptrs_construct_viewports(1);
    viInit();
    viSetViewPosition(0, 0);
    viSetViewSize(320, 240);
    viSetFovY(60);
    viSetAspect(320.0f / 240.0f);
}

// Frees the rooms and the image when a benchmark's stage goes.
struct BackgroundStageRelease {
    ~BackgroundStageRelease() {
        cleanup_rooms();
        platformReleaseRom();
    }
};

} // namespace benchsupport
