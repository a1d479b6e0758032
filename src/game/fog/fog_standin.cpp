// fog_standin.cpp -- stand-in stage environment until the fog module lands: no stage chose one, and
// loading one leaves fog off, fog commands only clear the fog bit, and the colour grade is neutral.
#include "game/fog/fog.h"

#include "renderer/gfx_command.h"

FogEnvironment* fogGetCurrentEnvironmentp() { return nullptr; }

void fogLoadLevelEnvironment(int32_t, int32_t) {}

int32_t g_FogSkyIsEnabled = 0;

float g_pcGradeLevelSat = 1.0f;
float g_pcGradeLevelCon = 1.0f;
float g_pcGradeLevelTintR = 1.0f;
float g_pcGradeLevelTintG = 1.0f;
float g_pcGradeLevelTintB = 1.0f;

Gfx* fogRenderClearFogMode(Gfx* gdl) {
    *gdl = gfxMakeWords(0xB6000000u, 0x10000u);
    return gdl + 1;
}
Gfx* fogSetRenderFogColor(Gfx* gdl) { return fogRenderClearFogMode(gdl); }
