// fog.h -- stage environments: the built-in table of fog and sky records, the active environment and
// its derived fog values, the fog commands of room and prop drawing, fog visibility queries, and the
// stage's colour grade.
#pragma once
#include <cstdint>

#include "formats/fog_format.h"
#include "renderer/gfx_command.h"

struct Coord3d;
struct PropRecord;

// One record of the environment table.
struct FogEnvironment {
    int32_t id; // stage, + 100 x players (2 to 4), or + 900 for the alternate record; 0 ends the table
    float nearClip, farClip;
    float nearFog;  // view depth where props start to fade; 0: the record has no prop fade values
    float maxVis;   // view depth beyond which props are invisible
    float maxObfus; // view depth from which the prop fade is measured
    int32_t reserved0, reserved1;
    int32_t fogStart, fogEnd; // per mille of the clip range
    uint8_t fogR, fogG, fogB;
    uint8_t cloudsOn;
    float cloudHeight;
    uint16_t skyImage;
    float cloudColor[3];
    uint8_t waterOn;
    float waterHeight;
    uint16_t waterImage;
    float waterColor[3];
    float horizonOffset;
};

// One record of the fog-free table: the active environment's fields from the fog colour on.
struct FogFreeEnvironment {
    int32_t id; // stage, -1 for the default record; 0 ends the table
    uint8_t fogR, fogG, fogB;
    uint8_t cloudsOn;
    float cloudHeight;
    uint16_t skyImage;
    float cloudColor[3];
    uint8_t waterOn;
    float waterHeight;
    uint16_t waterImage;
    float waterColor[3];
    float horizonOffset;
};

// The stage's near and far clip over its visibility scale, and the prop fog coefficients: a prop at
// view depth d is fogged by the fraction A / d + B.
struct FogDetails {
    float nearClip, farClip;
    float a, b;
};

constexpr int FOG_TABLE_RECORDS = 48;     // the terminator included
constexpr int FOG_FREE_TABLE_RECORDS = 4; // the terminator included
extern const FogEnvironment fog_tables[FOG_TABLE_RECORDS];
extern const FogFreeEnvironment fog_tables2[FOG_FREE_TABLE_RECORDS];

// ---- Active environment and derived values (engine thread) ----
extern FogCurrentEnvironment g_CurrentEnvironment;
extern float g_FarFogIntensity;              // fog end / 1000
extern float g_DifferenceFromFarFogIntensity; // fog start / 1000
extern float g_ScaledFarFogIntensity;        // view depth where fog is complete
extern float g_ScaledDifferenceFromFarFogIntensity; // view depth where it begins
extern FogDetails g_CurFogDetails;
extern const float* g_NearFogValuesP; // the record's near fog, max visible and max obscured, or null
// 1 after an environment of the table was loaded, 0 after the fog-free path.
extern int32_t g_FogSkyIsEnabled;
extern const FogEnvironment* g_EnvironmentFoundp; // null after the fog-free path
extern const FogEnvironment* g_EnvironmentMainp;
extern const FogEnvironment* g_EnvironmentAltp; // the record after the main one: the blend target

// The stage's colour-grade multipliers (1.0 neutral), set by every level-environment load; the
// output filter applies them when Video.GradePresets is on.
extern float g_pcGradeLevelSat;
extern float g_pcGradeLevelCon;
extern float g_pcGradeLevelTintR;
extern float g_pcGradeLevelTintG;
extern float g_pcGradeLevelTintB;

// ---- Loading ----
// Sets the grade and chooses the stage's record for the player count (`alternate` 1: the intro
// record first); a stage without one gets the fog-free environment.
void fogLoadLevelEnvironment(int32_t stage, int32_t alternate);
// No environment active and fog off, as a run starts.
void fogReset();
// Applies a record's clip range, derives the fog values, makes it active and turns fog on.
void fogLoadCurrentEnvironment(const FogEnvironment* env);
// Copies a fog-free record into the active environment from the fog colour on.
void fogLoadFoglessCurrentEnvironment(const FogFreeEnvironment* env);
// Blends the stage's record towards the next one by `factor` (0..1) and loads the blend.
void fogSwitchToSolosky2(float factor);

// ---- Queries ----
FogCurrentEnvironment* fogGetCurrentEnvironmentp();
float fogGetScaledFarFogIntensity();
float fogGetScaledFarFogIntensitySquared();
const float* fogGetNearFogValuesP();
// 0 when the position's view depth lies beyond radius + the scaled far fog distance, else 1.
int32_t fogPositionIsVisibleThroughFog(const Coord3d* pos, float radius);
// The prop's fog: out = fog colour (0..1) and fraction; 2 clear, 1 inside the fog band, 0 beyond it.
int32_t fogGetPropDistColor(const PropRecord* prop, float out[4]);

// ---- Display-list commands (each returns the cursor after what it wrote) ----
// The stage's fog: colour, range, fog bit and blender mode with fog on; fog off otherwise. The room
// passes hand a second word that the commands never read.
Gfx* fogSetRenderFogColor(Gfx* gdl, int32_t unused = 0);
// Fog off.
Gfx* fogRenderClearFogMode(Gfx* gdl);
