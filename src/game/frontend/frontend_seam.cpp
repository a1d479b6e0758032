// frontend_seam.cpp -- stand-in for the front end's stage selection and the menu, title and cast
// state the diagnostic screenshots compare, until the front end lands.
#include <cstdint>

int32_t selected_stage = 0;
void set_solo_and_ptr_briefing(int) {}
void pcPrimePostStageMenuForDirectBoot(int, int) {}

int32_t current_menu = -1;
int32_t g_MenuTimer = 0;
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
