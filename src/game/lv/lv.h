// lv.h -- the level world's services: stage load, the per-frame world and view ticks, the frame's
// display list, stage teardown, the stage queries, the boot initialisers and the stage clocks.
#pragma once

#include <cstdint>

struct Gfx;

// ---- Stages ----
// Loads a stage (title stage 90 starts the front end); resets the stage clock and raises
// g_pc_stage_reload_pending.
void lvlStageLoad(int32_t stage);
// The per-frame world tick.
void lvlManageMpGame();
// The per-player tick of the current player.
void lvlViewMoveTick();
// Builds the frame's display list into the master list; returns its write cursor.
Gfx* lvlRender(Gfx* gdl);
// Stage teardown.
void lvlUnloadStageTextData();
// The selected difficulty 0-3.
int32_t lvlGetSelectedDifficulty();
// 1 when every objective that applies at the selected difficulty is complete.
int32_t objectiveIsAllComplete();

// The stage (LEVELID) being loaded or played.
extern int32_t g_CurrentStageToLoad;
int32_t lvlGetCurrentStageToLoad();

// ---- Boot ----
void stanInit();
void gameInit();
void lvInit();
void null_init_main_2();
void null_init_main_3();
void initResetCasingSlots();
void init_weapon_animation_groups_maybe();
void reset_counter_rand_body_head();
void init_player_gait_object();
// Forgets the files loaded into memory bank 5 and resets that bank (once, when the stage loop starts).
void reset_mem_bank_5();

// ---- Clocks ----
// Game ticks of the current frame (0 while paused, at most 4), and the global frame timer.
extern int32_t g_ClockTimer;
extern int32_t g_GlobalTimer;
// Ticks of the running stage (g_StageElapsedTicks); 0 from the stage load until the world first
// advances it.
extern int32_t g_StageClockTicks;
// Set by every stage load; the stage loop clears it and does not submit that frame's list.
extern int32_t g_pc_stage_reload_pending;
