// fog_standin.cpp -- stand-in stage environment until the fog module lands: no stage chose one (unless a
// test made a record current), loading one leaves fog off, and the colour grade is neutral.
#include "game/fog/fog_local.h"

FogEnvironment g_fogStandInEnvironment{};
bool g_fogStandInHasEnvironment = false;

FogEnvironment* fogGetCurrentEnvironmentp() { return g_fogStandInHasEnvironment ? &g_fogStandInEnvironment : nullptr; }

void fogLoadLevelEnvironment(int32_t, int32_t) {}

int32_t g_FogSkyIsEnabled = 0;

float g_pcGradeLevelSat = 1.0f;
float g_pcGradeLevelCon = 1.0f;
float g_pcGradeLevelTintR = 1.0f;
float g_pcGradeLevelTintG = 1.0f;
float g_pcGradeLevelTintB = 1.0f;
