// fog_standin.cpp -- stand-in stage environment until the fog module lands: no stage chose one, and
// loading one leaves fog off, and the colour grade is neutral.
#include "game/fog/fog.h"

FogEnvironment* fogGetCurrentEnvironmentp() { return nullptr; }

void fogLoadLevelEnvironment(int32_t, int32_t) {}

int32_t g_FogSkyIsEnabled = 0;

float g_pcGradeLevelSat = 1.0f;
float g_pcGradeLevelCon = 1.0f;
float g_pcGradeLevelTintR = 1.0f;
float g_pcGradeLevelTintG = 1.0f;
float g_pcGradeLevelTintB = 1.0f;
