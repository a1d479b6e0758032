// stage_frames.h -- the fixture stage's frames as the built program runs them, in one process: the
// renderer started before any stage (as the boot starts it, so the stage's registrations reach it),
// the standard image's stage loaded as a direct boot loads it (first person, no intro), then game
// frames: the world tick, each player's view tick in the frame's shuffled order, the frame render
// pass into the frame arena, the frame driver and the swap. Header-only: only executables that link
// the engine's areas and the fixture builder include it.
#pragma once
#include <cstddef>

#include "game/anim/anim.h"
#include "game/dyn/dyn.h"
#include "game/front/front.h"
#include "game/lv/lv.h"
#include "game/memp/memp.h"
#include "game/ob/ob.h"
#include "game/player/player.h"
#include "game/tex/tex.h"
#include "game/vi/vi.h"
#include "platform/rom/rom.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_frame.h"
#include "support/boot_fixture.h"
#include "support/standard_image.h"

namespace testsupport {

// Loads the standard image's fixture stage for frames, after the renderer has been started, with the
// boot's steps the frames rely on (the animation table, the weapons' animation groups, the player's
// head-bob model); false when the image did not load.
inline bool stageFramesLoad() {
    if (!loadImageFile(standardImage()).empty()) return false;
    patchFileTable();
    image_entries_load();
    obInit();
    if (!freshPool()) return false;
    viInit();
    viInitVideoSettings();
    dynInit();
    lvInit();
    default_player_perspective_and_height();
    alloc_load_expand_ani_table();
    init_weapon_animation_groups_maybe();
    init_player_gait_object();
    mempResetBank(MEMP_BANK_STAGE);
    obBlankResourcesLoadedInBank(MEMP_BANK_STAGE);
    reset_play_data_ptrs();
    init_player_data_ptrs_construct_viewports(1);
    dynInitMemory();
    g_pcDirectBootLevelActive = 1; // first person from the start, as `--level` boots it
    lvlStageLoad(fixture::kFxStage);
    return true;
}

// The ticks of one frame at one 60 Hz step: the world tick and the view ticks. Returns the start of
// the frame's list in the active half of the frame arena, which the render pass fills.
inline Gfx* stageFrameTicks() {
    speedgraphframes = 1;
    Gfx* const master = dynGetMasterDisplayList();
    lvlManageMpGame();
    shuffle_player_ids();
    for (int32_t i = 0; i < getPlayerCount(); ++i) {
        set_cur_player(get_nth_player_from_shuffled(i));
        int16_t w = 0, h = 0, left = 0, top = 0;
        playerGetCurrentView(&w, &h, &left, &top);
        viSetViewSize(w, h);
        viSetViewPosition(left, top);
        lvlViewMoveTick();
    }
    return master;
}

// The game's half of one frame: the ticks and the frame render pass. Returns the list's start; `end`
// gets its end.
inline Gfx* stageFrameBuild(Gfx** end) {
    Gfx* const master = stageFrameTicks();
    *end = dynEndDisplayList(lvlRender(master));
    return master;
}

// The rest of the frame once the renderer has walked it: the overlays, the swap, the arena's halves.
inline void stageFrameFinish() {
    gfx_end_frame();
    dynSwapBuffers();
}

// One whole frame; returns the commands written.
inline ptrdiff_t stageFrameRun() {
    Gfx* end = nullptr;
    Gfx* master = stageFrameBuild(&end);
    gfx_run_dl(master);
    stageFrameFinish();
    return end - master;
}

// Gives the stage's texts, the texture pool and the image back.
inline void stageFramesUnload() {
    lvlUnloadStageTextData();
    g_pcDirectBootLevelActive = 0;
    g_MainTexPool = {};
    platformReleaseRom();
}

} // namespace testsupport
