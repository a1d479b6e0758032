// front_standin.cpp -- stand-in for the front end and saves until they land: solo play, nothing to
// save, no menu, no matrix buffers.
#include "game/front/front.h"

void initGameData() {}
void fileResetRamRomSave() {}
int32_t get_selected_num_players() { return 1; }
void end_of_mission_briefing() {}

int32_t selected_stage = 0;
void set_solo_and_ptr_briefing(int) {}
void pcPrimePostStageMenuForDirectBoot(int, int) {}

// Menu, title and cast-roll state compared by the diagnostic screenshots.
int32_t current_menu = -1;
int32_t g_MenuTimer = 0;
int32_t gamemode = 0;
float g_TitleX = 0.0f;
float g_TitleY = 0.0f;
float pelkwane_logo_angle = 0.0f;
float qyrLogoRotRate = 0.0f;
float qyrLogoScale = 0.0f;
int16_t g_TitleWave = 0;
int32_t g_diagDisplayCastLastTimer = -1;
int32_t g_diagDisplayCastLastIndex = -1;
int32_t g_diagDisplayCastLastAnimIndex = -1;
int32_t g_diagDisplayCastLastCameraPreset = -1;

void* matrixBufferPelkLogo0 = nullptr;
void* matrixBufferPelkLogo1 = nullptr;
void* matrixBufferPelkLogo2 = nullptr;
void* matrixBufferGunbarrel0 = nullptr;
void* matrixBufferGunbarrel1 = nullptr;
void* matrixBufferIntroBackdrop = nullptr;
void* matrixBufferIntroTavo = nullptr;

// The option table's auto-aim row, on by default.
namespace {
int32_t s_autoAim = 1;
}
int32_t cur_player_get_autoaim() { return s_autoAim; }
void cur_player_set_autoaim(int32_t on) { s_autoAim = on; }
