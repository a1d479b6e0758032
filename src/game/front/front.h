// front.h -- the front end and saves: boot resets, the selected stage and players, direct boots,
// the end of a mission, the menu and title state the diagnostic screenshots compare, the front
// end's fixed-point matrix buffers, the player's control options and the launcher's choices applied
// at a stage start.
#pragma once
#include <cstdint>

// Boot: the front-end selection state and the in-memory replay slot.
void initGameData();
void fileResetRamRomSave();
// Players chosen in the multiplayer menus (1 in solo mode).
int32_t get_selected_num_players();
// At mission end: records the stage time in the save folder.
void end_of_mission_briefing();

// The stage chosen in the front end; the F3-F12 keys set it.
extern int32_t selected_stage;
// Selects solo mode and the stage, with its briefing entry.
void set_solo_and_ptr_briefing(int stage);
// Queues the menu that follows the stage for a direct start.
void pcPrimePostStageMenuForDirectBoot(int stage, int multiplayer);

// The current menu (MenuId 0..25, 11 runs a stage; -1 when none) and the frames since it was entered.
extern int32_t current_menu;
extern int32_t g_MenuTimer;
// The mode chosen in the front end: -1 none, 0 solo, 1 multiplayer, 2 the cheat list.
extern int32_t gamemode;
// Title-screen values: title position, studio-logo rotation, the second logo's rotation rate and
// scale, the title-wave counter.
extern float g_TitleX;
extern float g_TitleY;
extern float pelkwane_logo_angle;
extern float qyrLogoRotRate;
extern float qyrLogoScale;
extern int16_t g_TitleWave;
// The cast roll's last picture (-1 when none).
extern int32_t g_diagDisplayCastLastTimer;
extern int32_t g_diagDisplayCastLastIndex;
extern int32_t g_diagDisplayCastLastAnimIndex;
extern int32_t g_diagDisplayCastLastCameraPreset;

// The seven fixed-point matrix buffer pointers (studio logo 0-2, gun barrel 0-1, intro backdrop,
// intro player character): each null or the start of two 64-byte matrices (the first gun-barrel
// buffer: one).
extern void* matrixBufferPelkLogo0;
extern void* matrixBufferPelkLogo1;
extern void* matrixBufferPelkLogo2;
extern void* matrixBufferGunbarrel0;
extern void* matrixBufferGunbarrel1;
extern void* matrixBufferIntroBackdrop;
extern void* matrixBufferIntroTavo;

// The auto-aim option (0 off, 1 on), shared by every player; stored as given.
int32_t cur_player_get_autoaim();
void cur_player_set_autoaim(int32_t on);

// The launcher's "Auto-aim assist" turned off (HALVO_AUTOAIM_ASSIST=0) turns the auto-aim option off.
// Called by each stage start right after the save folder's options are loaded, which would otherwise
// bring the folder's own choice back.
void frontApplyLauncherAutoAim();
