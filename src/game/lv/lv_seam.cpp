// lv_seam.cpp -- stand-in for the level world until it lands: an empty stage that draws a small fixed
// scene, answering the boot and the stage loop as the level world promises.
#include <cstdint>

#include "game/lv/lv.h"
#include "renderer/gfx_command.h"
#include "renderer/gfx_frame.h"

int32_t g_pc_stage_reload_pending = 0;
int32_t g_StageClockTicks = 0;
int32_t g_GlobalTimer = 0;
int32_t g_ClockTimer = 0;

void lvlStageLoad(int32_t) {
    g_StageClockTicks = 0;
    g_pc_stage_reload_pending = 1;
}
void lvlManageMpGame() {}
void lvlViewMoveTick() {}
// The stand-in scene, so a run from the command line shows a known picture end to end. It holds only
// what the renderer draws today (the frame's clear colour); triangles, textures and text join it as
// their pipeline stages land, and the whole scene goes when the level world lands.
constexpr uint8_t kStandInClearRgb[3] = {0x30, 0x60, 0x90};

Gfx* lvlRender(Gfx* gdl) {
    gfx_set_clear_color(kStandInClearRgb[0], kStandInClearRgb[1], kStandInClearRgb[2]);
    *gdl++ = gfxMakeCommand(G_RDPPIPESYNC);
    return gdl;
}
void lvlUnloadStageTextData() {}
int32_t lvlGetSelectedDifficulty() { return 0; }
int32_t objectiveIsAllComplete() { return 0; }
void bgInit() {}
void stanInit() {}
void gameInit() {}
void lvInit() {}
void null_init_main_2() {}
void null_init_main_3() {}
void initResetCasingSlots() {}
void alloc_load_expand_ani_table() {}
void init_weapon_animation_groups_maybe() {}
void reset_counter_rand_body_head() {}
void init_player_gait_object() {}
void reset_mem_bank_5() {}
void bgGetFaithfulWidenerStates(int* a, int* b, int* c) {
    if (a) *a = 0;
    if (b) *b = 0;
    if (c) *c = 0;
}

int32_t g_CurrentStageToLoad = 0;
int32_t lvlGetCurrentStageToLoad() { return g_CurrentStageToLoad; }
