// fog_standin.cpp -- stand-in stage environment until the fog module lands: no stage chose one.
#include "game/fog/fog.h"

FogEnvironment* fogGetCurrentEnvironmentp() { return nullptr; }

int32_t g_FogSkyIsEnabled = 0;
