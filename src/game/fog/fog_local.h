// fog_local.h -- shared inside the fog module's stand-in and with game tests: the environment record a
// test makes current until the environment table lands.
#pragma once
#include "game/fog/fog.h"

extern FogEnvironment g_fogStandInEnvironment;
// While set, fogGetCurrentEnvironmentp answers the record above.
extern bool g_fogStandInHasEnvironment;
