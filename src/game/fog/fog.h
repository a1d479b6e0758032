// fog.h -- the stage environment: the active record (fog range and colour, clip distances, sky),
// whether a stage environment is loaded, and the stage's colour grade.
#pragma once
#include <cstdint>

#include "formats/fog_format.h"

struct Gfx;

// The stage's colour-grade multipliers (1.0 neutral), set by every level-environment load; the
// output filter applies them when Video.GradePresets is on.
extern float g_pcGradeLevelSat;
extern float g_pcGradeLevelCon;
extern float g_pcGradeLevelTintR;
extern float g_pcGradeLevelTintG;
extern float g_pcGradeLevelTintB;

// The active environment, or null before a stage chose one.
FogEnvironment* fogGetCurrentEnvironmentp();

// 1 while a stage environment (fog and sky) is loaded and active; room geometry takes blender fog
// only then.
extern int32_t g_FogSkyIsEnabled;

// Chooses and loads the stage's environment record (`alternate` 1: the intro record first).
void fogLoadLevelEnvironment(int32_t stage, int32_t alternate);

// The fog commands of the environment: with fog on its colour, range, the fog bit and the blender
// mode; with fog off the fog bit cleared. The cursor after them.
Gfx* fogSetRenderFogColor(Gfx* gdl);
// The fog bit cleared; the cursor after the one command.
Gfx* fogRenderClearFogMode(Gfx* gdl);
