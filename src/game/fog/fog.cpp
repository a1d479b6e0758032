// fog.cpp -- the active stage environment: choosing a stage's record, deriving the fog values that
// rooms, props, the sky and the guards' sight read, the scripted blend, the fog commands and the grade.
#include "formats/gfx_qzo_words.h"
#include "game/fog/fog.h"

#include <cfloat>

#include "game/bg/bg_scale.h"
#include "game/player/player_view.h"
#include "game/prop/prop_record.h"
#include "game/tavoview/tavoview_services.h"
#include "game/vi/vi.h"

// Turns a stage number into one active environment and answers fog questions from it.
// fogLoadLevelEnvironment picks a table record, fogLoadCurrentEnvironment derives depths and prop
// coefficients from it, and the queries and display-list commands read only those shared globals.
// A stage without a record takes the fogless path, which clears g_FogSkyIsEnabled; visibility,
// prop fog and room fog test that flag before using any fog value. A load must therefore come
// before the queries, and fogSwitchToSolosky2 works only after a table record was loaded.
FogCurrentEnvironment g_CurrentEnvironment;
float g_FarFogIntensity;
float g_DifferenceFromFarFogIntensity;
// FLT_MAX means no fog limit: no finite view depth lies beyond it.
float g_ScaledFarFogIntensity = FLT_MAX;
float g_ScaledDifferenceFromFarFogIntensity;
FogDetails g_CurFogDetails;
// Points into the loaded record itself, not at a copy, so that record must stay alive while it is
// active.
const float* g_NearFogValuesP;
int32_t g_FogSkyIsEnabled;
const FogEnvironment* g_EnvironmentFoundp;
const FogEnvironment* g_EnvironmentMainp;
const FogEnvironment* g_EnvironmentAltp;

float g_pcGradeLevelSat = 1.0f;
float g_pcGradeLevelCon = 1.0f;
float g_pcGradeLevelTintR = 1.0f;
float g_pcGradeLevelTintG = 1.0f;
float g_pcGradeLevelTintB = 1.0f;

namespace {

// The clip range of stages drawn without fog.
constexpr float kFoglessNear = 15.0f;
constexpr float kFoglessFar = 10000.0f;

struct GradeRow {
    float sat, con, tintR, tintG, tintB;
    int32_t stages[6]; // ended by 0
};
constexpr GradeRow kGradeRows[] = {
    {0.98f, 1.03f, 0.97f, 0.99f, 1.05f, {25, 26, 29, 30, 33, 41}},
    {0.97f, 1.02f, 0.99f, 1.0f, 1.04f, {9, 23, 24, 27, 34}},
    {1.0f, 1.02f, 0.98f, 1.03f, 0.98f, {20, 22, 39}},
    {1.04f, 1.01f, 1.04f, 1.01f, 0.97f, {28, 32, 35, 36, 37, 43}},
};

// The blend's own record: loading it points the prop fade values into it, so it outlives the call.
FogEnvironment s_blend;

// Neutral values go in first, so a stage in no row ends at 1.0 throughout. The first matching row
// wins: stage 39 takes the third row, with tintG 1.03.
void setGrade(int32_t stage) {
    g_pcGradeLevelSat = g_pcGradeLevelCon = 1.0f;
    g_pcGradeLevelTintR = g_pcGradeLevelTintG = g_pcGradeLevelTintB = 1.0f;
    for (const GradeRow& row : kGradeRows) {
        for (int32_t s : row.stages) {
            // Leaves only this row's list; the next row is still searched. A row with six stages
            // has no 0 and ends at the array bound.
            if (s == 0) break;
            if (s != stage) continue;
            g_pcGradeLevelSat = row.sat;
            g_pcGradeLevelCon = row.con;
            g_pcGradeLevelTintR = row.tintR;
            g_pcGradeLevelTintG = row.tintG;
            g_pcGradeLevelTintB = row.tintB;
            return;
        }
    }
}

const FogEnvironment* findRecord(int32_t id) {
    for (const FogEnvironment* e = fog_tables; e->id != 0; e++)
        if (e->id == id) return e;
    return nullptr;
}

// env must be an element of fog_tables, because the blend target is whatever record follows it.
// Reordering the table changes what a stage blends towards.
void load(const FogEnvironment* env) {
    g_EnvironmentFoundp = env;
    g_EnvironmentMainp = env;
    g_EnvironmentAltp = env + 1;
    fogLoadCurrentEnvironment(env);
}

void loadFogless(int32_t stage) {
    viSetZRange(kFoglessNear, kFoglessFar);
    g_FogSkyIsEnabled = 0;
    // The first record is the fallback when no id matches the stage.
    const FogFreeEnvironment* chosen = &fog_tables2[0];
    for (const FogFreeEnvironment* e = fog_tables2; e->id != 0; e++)
        if (e->id == stage) chosen = e;
    // A null here is what makes fogSwitchToSolosky2 do nothing on a fogless stage.
    g_EnvironmentFoundp = nullptr;
    fogLoadFoglessCurrentEnvironment(chosen);
}

// Truncated, then down to a multiple of 8.
uint8_t blendChannel(uint8_t from, uint8_t to, float factor) {
    // From 100 to 200 at 0.5 gives 150, stored as 144. Even at factor 0 a channel of 100 becomes
    // 96.
    const int32_t c = static_cast<int32_t>(from + (to - from) * factor);
    return static_cast<uint8_t>(c & ~7);
}

// Minus the z of the offset from the eye under the world-to-camera matrix: the camera looks along -z.
bool viewDepthOf(const Coord3d* pos, float* depth) {
    const Mtxf* m = camGetWorldToScreenMtxf();
    const Coord3d* eye = tavoviewGetCurrentPlayersPosition();
    if (!m || !eye) return false;
    const float dx = pos->x - eye->x, dy = pos->y - eye->y, dz = pos->z - eye->z;
    *depth = -(dx * m->m[0][2] + dy * m->m[1][2] + dz * m->m[2][2]);
    return true;
}

Gfx command(uint32_t w0, uint32_t w1) { return Gfx{w0, w1}; }


// The fog colour and the sky and water fields, which both kinds of record carry under the same names.
template <typename Env>
void copyColourAndSky(const Env* env) {
    // The fog range is left alone, since the fog-free record has none; fogLoadCurrentEnvironment
    // sets it itself.
    FogCurrentEnvironment& cur = g_CurrentEnvironment;
    cur.fogR = env->fogR;
    cur.fogG = env->fogG;
    cur.fogB = env->fogB;
    cur.cloudsOn = env->cloudsOn;
    cur.cloudHeight = env->cloudHeight;
    cur.skyImage = env->skyImage;
    for (int i = 0; i < 3; i++) cur.cloudColor[i] = env->cloudColor[i];
    cur.waterOn = env->waterOn;
    cur.waterHeight = env->waterHeight;
    cur.waterImage = env->waterImage;
    for (int i = 0; i < 3; i++) cur.waterColor[i] = env->waterColor[i];
    cur.horizonOffset = env->horizonOffset;
}

} // namespace

// Tries the most specific record first. Stage 33 with two players looks for 233, then the shared
// two-player record 200, then goes fogless; a non-zero alternate puts 933 ahead of these.
void fogLoadLevelEnvironment(int32_t stage, int32_t alternate) {
    setGrade(stage);
    g_ScaledFarFogIntensity = FLT_MAX;
    g_ScaledDifferenceFromFarFogIntensity = 0.0f;
    if (fog_tables[0].id == 0) {
        loadFogless(stage);
        return;
    }
    const int32_t players = getPlayerCount();
    const FogEnvironment* env = alternate ? findRecord(stage + 900) : nullptr;
    if (!env) env = findRecord(players <= 1 ? stage : stage + 100 * players);
    if (!env && players >= 2 && players <= 4) env = findRecord(100 * players);
    if (env) load(env);
    else loadFogless(stage);
}

void fogReset() {
    g_CurrentEnvironment = FogCurrentEnvironment{};
    g_FarFogIntensity = g_DifferenceFromFarFogIntensity = g_ScaledDifferenceFromFarFogIntensity = 0.0f;
    g_ScaledFarFogIntensity = FLT_MAX;
    g_CurFogDetails = FogDetails{};
    g_NearFogValuesP = nullptr;
    g_FogSkyIsEnabled = 0;
    g_EnvironmentFoundp = g_EnvironmentMainp = g_EnvironmentAltp = nullptr;
    g_pcGradeLevelSat = g_pcGradeLevelCon = 1.0f;
    g_pcGradeLevelTintR = g_pcGradeLevelTintG = g_pcGradeLevelTintB = 1.0f;
}

// env is kept by address when it has near fog values, so never pass a temporary. Its fogStart and
// fogEnd must differ, because their difference is a divisor here and in fogSetRenderFogColor.
void fogLoadCurrentEnvironment(const FogEnvironment* env) {
    viSetZRange(env->nearClip, env->farClip);
    float range[2];
    viGetZRange(range);
    const float scale = bgGetLevelVisibilityScale();
    const float n = range[0] / scale, f = range[1] / scale;
    const float start = env->fogStart / 1000.0f, end = env->fogEnd / 1000.0f;
    g_FarFogIntensity = end;
    g_DifferenceFromFarFogIntensity = start;
    // Linear between the scaled clip planes: with n 10, f 1010 and fogEnd 900 the fog is complete
    // at depth 910.
    g_ScaledFarFogIntensity = end * (f - n) + n;
    g_ScaledDifferenceFromFarFogIntensity = start * (f - n) + n;

    // The room fog a vertex at view depth d gets: its depth under the projection of the clip range,
    // (fs + ns) / (fs - ns) - 2 fs ns / ((fs - ns) d), through the fog command's multiplier and
    // offset. A prop at the same depth takes the same fraction, so it fades with the walls beside it.
    const float ns = env->nearClip / scale, fs = env->farClip / scale;
    // The same multiplier as the room fog command, 128000 over the per-mille range, but without
    // its integer truncation.
    const float l = 128.0f / (end - start);
    g_CurFogDetails.nearClip = ns;
    g_CurFogDetails.farClip = fs;
    g_CurFogDetails.a = -(l * 2.0f * fs * ns / (fs - ns)) / 255.0f;
    // With a and b together the fraction is 0 at the projected depth of fogStart and 256/255, just
    // over 1, at that of fogEnd.
    g_CurFogDetails.b = ((fs + ns) * l / (fs - ns) + (0.5f - start) * 256.0f / (end - start)) / 255.0f;

    g_CurrentEnvironment.fogStart = env->fogStart;
    g_CurrentEnvironment.fogEnd = env->fogEnd;
    copyColourAndSky(env);

    g_NearFogValuesP = env->nearFog != 0.0f ? &env->nearFog : nullptr;
    g_FogSkyIsEnabled = 1;
}

void fogLoadFoglessCurrentEnvironment(const FogFreeEnvironment* env) { copyColourAndSky(env); }

// Always blends from the main record, and loads the result without going through load(), so
// repeated calls with a changing factor do not accumulate.
void fogSwitchToSolosky2(float factor) {
    if (!g_EnvironmentFoundp) return;
    const FogEnvironment& from = *g_EnvironmentMainp;
    const FogEnvironment& to = *g_EnvironmentAltp;
    // Whatever is not blended below, such as the sky, water and prop fade values, stays that of
    // the main record.
    s_blend = from;
    s_blend.nearClip = from.nearClip + (to.nearClip - from.nearClip) * factor;
    s_blend.farClip = from.farClip + (to.farClip - from.farClip) * factor;
    s_blend.fogStart = static_cast<int32_t>(from.fogStart + (to.fogStart - from.fogStart) * factor);
    s_blend.fogEnd = static_cast<int32_t>(from.fogEnd + (to.fogEnd - from.fogEnd) * factor);
    s_blend.fogR = blendChannel(from.fogR, to.fogR, factor);
    s_blend.fogG = blendChannel(from.fogG, to.fogG, factor);
    s_blend.fogB = blendChannel(from.fogB, to.fogB, factor);
    fogLoadCurrentEnvironment(&s_blend);
}

FogCurrentEnvironment* fogGetCurrentEnvironmentp() { return &g_CurrentEnvironment; }
float fogGetScaledFarFogIntensity() { return g_ScaledFarFogIntensity; }
float fogGetScaledFarFogIntensitySquared() { return g_ScaledFarFogIntensity * g_ScaledFarFogIntensity; }
const float* fogGetNearFogValuesP() { return g_NearFogValuesP; }

int32_t fogPositionIsVisibleThroughFog(const Coord3d* pos, float radius) {
    if (!g_FogSkyIsEnabled) return 1;
    float depth = 0.0f;
    if (!viewDepthOf(pos, &depth)) return 1;
    // The radius keeps an object visible until its nearest point has passed the fog distance.
    return depth > radius + g_ScaledFarFogIntensity ? 0 : 1;
}

// out is left unwritten when fog is off or the prop is behind the eye, so check for 2 before
// reading it.
int32_t fogGetPropDistColor(const PropRecord* prop, float out[4]) {
    const float depth = prop->viewDepth;
    if (!g_FogSkyIsEnabled || depth < 0.0f) return 2;
    // a is negative when the far values exceed the near ones, so the fraction rises with depth
    // towards b. It is stored unclamped and may fall outside 0 to 1.
    const float fraction = g_CurFogDetails.a / depth + g_CurFogDetails.b;
    out[0] = g_CurrentEnvironment.fogR / 255.0f;
    out[1] = g_CurrentEnvironment.fogG / 255.0f;
    out[2] = g_CurrentEnvironment.fogB / 255.0f;
    out[3] = fraction;
    if (fraction < 0.0f) return 2;
    return fraction <= 1.0f ? 1 : 0;
}

Gfx* fogSetRenderFogColor(Gfx* gdl, int32_t) {
    if (!g_FogSkyIsEnabled) return fogRenderClearFogMode(gdl);
    const FogCurrentEnvironment& cur = g_CurrentEnvironment;
    const int32_t start = cur.fogStart, range = cur.fogEnd - cur.fogStart;
    const uint32_t multiplier = static_cast<uint32_t>(128000 / range);
    // The mask keeps a negative offset out of the multiplier's half of the word. For 900 to 1000
    // the multiplier is 1280 and the offset -1024, stored as 0xFC00.
    const uint32_t offset = static_cast<uint32_t>(((500 - start) * 256) / range) & 0xFFFFu;
    *gdl++ = command(qzo::kFogColor, uint32_t(cur.fogR) << 24 | uint32_t(cur.fogG) << 16 | uint32_t(cur.fogB) << 8 | 0xFFu);
    *gdl++ = command(qzo::kFogFactors, multiplier << 16 | offset);
    *gdl++ = command(qzo::kSetGeometry, qzo::kGeomFog);
    *gdl++ = command(qzo::kAlphaDither, 0x20u);    // other mode high, shift 4, length 2
    return gdl;
}

// Only the geometry bit is cleared; the fog colour, factors and dither mode set earlier remain.
Gfx* fogRenderClearFogMode(Gfx* gdl) {
    *gdl++ = command(qzo::kClearGeometry, qzo::kGeomFog);
    return gdl;
}
