// fog_env_seam.h -- the active stage environment the renderer reads, until the fog module lands.
#pragma once
#include <cstdint>

#include "formats/fog_format.h"


// The active environment, or null before a stage chose one.
FogEnvironment* fogGetCurrentEnvironmentp();
// Test control: the record the stand-in reports (null for none).
void fogEnvSeamSet(const FogEnvironment* env);

// 1 while a stage environment (fog and sky) is loaded and active; room geometry takes blender fog
// only then.
extern int32_t g_FogSkyIsEnabled;
