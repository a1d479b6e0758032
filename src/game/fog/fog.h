// fog.h -- the stage environment: the active record (fog range and colour, clip distances, sky) and
// whether a stage environment is loaded.
#pragma once
#include <cstdint>

#include "formats/fog_format.h"

// The active environment, or null before a stage chose one.
FogEnvironment* fogGetCurrentEnvironmentp();

// 1 while a stage environment (fog and sky) is loaded and active; room geometry takes blender fog
// only then.
extern int32_t g_FogSkyIsEnabled;
