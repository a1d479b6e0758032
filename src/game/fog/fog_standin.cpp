// fog_standin.cpp -- stand-in stage environment until the fog module lands: no stage chose one, and
// loading one leaves fog off.
#include "game/fog/fog.h"

FogEnvironment* fogGetCurrentEnvironmentp() { return nullptr; }

void fogLoadLevelEnvironment(int32_t, int32_t) {}

int32_t g_FogSkyIsEnabled = 0;
