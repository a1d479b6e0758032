// gun_effects.cpp -- the stage's effect pools and casing models, set up at every stage load
#include <cstdio>

#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lv/lv.h"
#include "game/memp/memp.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "renderer/gfx_public.h"

ExplosionRecord* g_ExplosionBuffer = nullptr;
SmokeRecord* g_SmokeBuffer = nullptr;
ScorchRecord* g_ScorchBuffer = nullptr;
BulletImpactRecord* g_BulletImpactBuffer = nullptr;
FlyingParticleRecord* g_FlyingParticlesBuffer = nullptr;
int32_t max_particles = 0;
int32_t g_NumExplosionEntries = 0;
int32_t g_NumSmokeEntries = 0;
int32_t g_NumParticleEntries = 0;
int32_t g_NumScorchEntries = 0;
int32_t g_NumImpactEntries = 0;
float g_SpExplosionDamageMult = 1.0f;

namespace {
// The two stages whose particle ring is halved.
constexpr int32_t kHalfParticleStages[] = {29, 30};

// The pools live in the stage bank, so they vanish wholesale with it; the bank has already logged a
// refusal, and a null pool simply has no slots that stage.
template <typename T> T* takeFromStageBank(int32_t count) {
    return static_cast<T*>(mempAllocBytesInBank(uint32_t(sizeof(T) * count), MEMP_BANK_STAGE));
}
// Effect drawing points its lists straight at these corners.
template <typename T> void registerVertices(const T* pool, int32_t count) {
    if (pool) gfx_register_pc_vertex_region(pool, sizeof(T) * size_t(count));
}

struct EjectedCartridge {
    ModelFileHeader* header;
    const char* file;
};
const EjectedCartridge ejected_cartridge[] = {
    {&cartridge_header, "GcartridgeZ"},
    {&cartrifle_header, "GcartrifleZ"},
    {&cartblue_header, "GcartblueZ"},
    {&cartshell_header, "GcartshellZ"},
    {nullptr, nullptr},
};
} // namespace

void alloc_explosion_smoke_casing_scorch_impact_buffers() {
    g_NumExplosionEntries = 0;
    g_NumSmokeEntries = 0;
    g_NumParticleEntries = 0;
    g_NumScorchEntries = 0;
    g_NumImpactEntries = 0;
    g_SpExplosionDamageMult = 1.0f;
    casingClearAll();

    g_ExplosionBuffer = takeFromStageBank<ExplosionRecord>(GUN_EXPLOSIONS);
    for (int i = 0; g_ExplosionBuffer && i < GUN_EXPLOSIONS; ++i) {
        g_ExplosionBuffer[i].prop = nullptr;
        for (ExplosionPart& part : g_ExplosionBuffer[i].parts) part.frame = 0;
    }
    g_SmokeBuffer = takeFromStageBank<SmokeRecord>(GUN_SMOKES);
    for (int i = 0; g_SmokeBuffer && i < GUN_SMOKES; ++i) {
        g_SmokeBuffer[i].prop = nullptr;
        for (SmokePuff& puff : g_SmokeBuffer[i].puffs) puff.size = 0.0f;
    }
    g_ScorchBuffer = takeFromStageBank<ScorchRecord>(GUN_SCORCHES);
    registerVertices(g_ScorchBuffer, GUN_SCORCHES);
    for (int i = 0; g_ScorchBuffer && i < GUN_SCORCHES; ++i) g_ScorchBuffer[i].room = -1;
    g_BulletImpactBuffer = takeFromStageBank<BulletImpactRecord>(GUN_IMPACTS);
    registerVertices(g_BulletImpactBuffer, GUN_IMPACTS);
    for (int i = 0; g_BulletImpactBuffer && i < GUN_IMPACTS; ++i) g_BulletImpactBuffer[i].room = -1;

    max_particles = GUN_PARTICLES / getPlayerCount();
    const int32_t stage = lvlGetCurrentStageToLoad();
    for (int32_t halved : kHalfParticleStages)
        if (stage == halved) max_particles >>= 1;
    g_FlyingParticlesBuffer = takeFromStageBank<FlyingParticleRecord>(max_particles);
    registerVertices(g_FlyingParticlesBuffer, max_particles);
    for (int i = 0; g_FlyingParticlesBuffer && i < max_particles; ++i) g_FlyingParticlesBuffer[i].age = 0;
}

void init_ejected_cartridges() {
    g_CasingLandingSound = nullptr;
    cartridges_eject = 0;
    cartridges_eject_index = 0;
    for (const EjectedCartridge* e = ejected_cartridge; e->header; ++e) {
        // The previous stage's model went with its bank: start clean, so a failed load reads as no root.
        *e->header = ModelFileHeader{};
        fileLoad(e->header, e->file);
        if (!e->header->root) std::printf("[EJECT] WARNING: model '%s' has NULL RootNode\n", e->file);
    }
}
