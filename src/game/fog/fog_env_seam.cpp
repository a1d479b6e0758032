// fog_env_seam.cpp -- stand-in active environment until the fog module lands.
#include "game/fog/fog_env_seam.h"

static FogEnvironment s_env;
static bool s_set = false;

void fogEnvSeamSet(const FogEnvironment* env) {
    s_set = env != nullptr;
    if (env) s_env = *env;
}

FogEnvironment* fogGetCurrentEnvironmentp() { return s_set ? &s_env : nullptr; }

int32_t g_FogSkyIsEnabled = 0;
