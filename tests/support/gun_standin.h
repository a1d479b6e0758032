// gun_standin.h -- the crosshair a game test puts on the current player, and what the weapon
// stand-in answers. Header-only: only executables that link the game include it.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"

namespace testsupport {

// The crosshair of the current player (pixels), where the shot and the auto-aim read it.
inline void setCrosshair(float x, float y) {
    if (g_CurrentPlayer) g_CurrentPlayer->crosshairPos = {x, y};
}
// The explosion slots a game test runs with: emptied with the rest of the stand-in's state.
inline ExplosionRecord g_testExplosions[GUN_EXPLOSIONS];
// The smoke slots, scorch ring and debris ring (all 400 shards) the explosions fill in a game test.
inline SmokeRecord g_testSmokes[GUN_SMOKES];
inline ScorchRecord g_testScorches[GUN_SCORCHES];
inline FlyingParticleRecord g_testShards[GUN_PARTICLES];
inline void effectPoolsReset() {
    std::fill(std::begin(g_testSmokes), std::end(g_testSmokes), SmokeRecord{});
    std::fill(std::begin(g_testScorches), std::end(g_testScorches), ScorchRecord{});
    for (ScorchRecord& s : g_testScorches) s.room = -1;
    std::fill(std::begin(g_testShards), std::end(g_testShards), FlyingParticleRecord{});
    g_SmokeBuffer = g_testSmokes;
    g_ScorchBuffer = g_testScorches;
    g_FlyingParticlesBuffer = g_testShards;
    max_particles = GUN_PARTICLES;
    g_NumParticleEntries = 0;
    g_NumScorchEntries = 0;
}
inline void gunStandInReset() {
    g_gunStandIn = GunStandIn{};
    std::fill(std::begin(g_testExplosions), std::end(g_testExplosions), ExplosionRecord{});
    g_ExplosionBuffer = g_testExplosions;
    g_NumExplosionEntries = 0;
    effectPoolsReset();
}
// Each live smoke as "explosionCreateSmoke(x,y,z,type,first room,off tile)", the position truncated.
inline std::vector<std::string> smokesMade() {
    std::vector<std::string> made;
    for (int i = 0; g_SmokeBuffer && i < GUN_SMOKES; ++i) {
        const SmokeRecord& s = g_SmokeBuffer[i];
        if (!s.prop) continue;
        const Coord3d& p = s.prop->pos;
        made.push_back("explosionCreateSmoke(" + std::to_string(int64_t(p.x)) + "," + std::to_string(int64_t(p.y)) +
                       "," + std::to_string(int64_t(p.z)) + "," + std::to_string(s.smokeType) + "," +
                       std::to_string(s.prop->rooms[0]) + "," + std::to_string(s.prop->flags & 0x08 ? 1 : 0) + ")");
    }
    return made;
}
// Live debris shards and scorch marks.
inline int32_t shardCount() {
    int32_t n = 0;
    for (int i = 0; g_FlyingParticlesBuffer && i < max_particles; ++i) n += g_FlyingParticlesBuffer[i].age > 0;
    return n;
}
inline int32_t scorchCount() {
    int32_t n = 0;
    for (int i = 0; g_ScorchBuffer && i < GUN_SCORCHES; ++i) n += g_ScorchBuffer[i].room >= 0;
    return n;
}
// The live explosions in slot order.
inline std::vector<ExplosionRecord*> liveExplosions() {
    std::vector<ExplosionRecord*> live;
    for (int i = 0; g_ExplosionBuffer && i < GUN_EXPLOSIONS; ++i)
        if (g_ExplosionBuffer[i].prop) live.push_back(&g_ExplosionBuffer[i]);
    return live;
}
// Empties the slots (their props stay taken).
inline void explosionsReset() {
    std::fill(std::begin(g_testExplosions), std::end(g_testExplosions), ExplosionRecord{});
}
// Each live explosion as "explosionCreate(source,tile,type,makeScorch,owner,first room)", pointers in decimal.
inline std::vector<std::string> explosionsMade() {
    const auto p = [](const void* v) { return std::to_string(int64_t(reinterpret_cast<uintptr_t>(v))); };
    std::vector<std::string> made;
    for (const ExplosionRecord* e : liveExplosions())
        made.push_back("explosionCreate(" + p(e->source) + "," + p(e->prop->floorTile) + "," + std::to_string(e->type) +
                       "," + std::to_string(e->makeScorch) + "," + std::to_string(e->owner) + "," +
                       std::to_string(e->prop->rooms[0]) + ")");
    return made;
}
inline int32_t explosionCount() { return int32_t(liveExplosions().size()); }
// The last live slot's type, position and off-tile mark (-1 and zeros with none).
inline int32_t lastExplosionType() { return liveExplosions().empty() ? -1 : liveExplosions().back()->type; }
inline std::array<float, 3> lastExplosionPos() {
    if (liveExplosions().empty()) return {};
    const Coord3d& p = liveExplosions().back()->prop->pos;
    return {p.x, p.y, p.z};
}
inline int32_t lastExplosionOffTile() {
    return liveExplosions().empty() ? -1 : (liveExplosions().back()->prop->flags & 0x08 ? 1 : 0);
}

} // namespace testsupport
