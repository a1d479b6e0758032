// gun_stage.h -- the weapon side of a game test's stage: the crosshair it puts on the current player,
// the shard, explosion and spark pools it lends the weapon code. Header-only: only executables that
// link the game include it.
#pragma once
#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <optional>

#include <gtest/gtest.h>

#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "support/switches.h"

namespace testsupport {

// The crosshair of the current player (pixels), where the shot and the auto-aim read it.
inline void setCrosshair(float x, float y) {
    if (g_CurrentPlayer) g_CurrentPlayer->crosshairPos = {x, y};
}
// Both hands' beam end of the current player put at a mark no shot reaches, so a test sees whether a
// shot moved it.
inline constexpr float kBeamEndMark = -65536.0f;
inline void markBeamEnd() {
    if (!g_CurrentPlayer) return;
    for (HandRecord& h : g_CurrentPlayer->hands) h.beamEnd = {kBeamEndMark, kBeamEndMark, kBeamEndMark};
}
// Where the last shot put the hands' beam end since the mark; none when no shot moved it (or the hands
// disagree).
inline std::optional<Coord3d> beamEndLeft() {
    if (!g_CurrentPlayer) return std::nullopt;
    const Coord3d a = g_CurrentPlayer->hands[0].beamEnd, b = g_CurrentPlayer->hands[1].beamEnd;
    if (a.x == kBeamEndMark || a.x != b.x || a.y != b.y || a.z != b.z) return std::nullopt;
    return a;
}
// The explosion slots a game test runs with: emptied with the rest of the stand-in's state.
inline ExplosionRecord g_testExplosions[GUN_EXPLOSIONS];
// The shard pool a game test runs with.
inline constexpr int32_t kTestShards = 200;
inline ShardRecord g_testShards[kTestShards];
// The smoke slots, scorch ring and debris ring (all 400 shards) the explosions fill in a game test.
inline SmokeRecord g_testSmokes[GUN_SMOKES];
inline ScorchRecord g_testScorches[GUN_SCORCHES];
inline FlyingParticleRecord g_testParticles[GUN_PARTICLES];
inline void effectPoolsReset() {
    std::fill(std::begin(g_testSmokes), std::end(g_testSmokes), SmokeRecord{});
    std::fill(std::begin(g_testScorches), std::end(g_testScorches), ScorchRecord{});
    for (ScorchRecord& s : g_testScorches) s.room = -1;
    std::fill(std::begin(g_testParticles), std::end(g_testParticles), FlyingParticleRecord{});
    g_SmokeBuffer = g_testSmokes;
    g_ScorchBuffer = g_testScorches;
    g_FlyingParticlesBuffer = g_testParticles;
    max_particles = GUN_PARTICLES;
    g_NumParticleEntries = 0;
    g_NumScorchEntries = 0;
}
// What the shot-hit hooks leave: the texture of the last hit, or this when none ran since the reset.
inline constexpr int32_t kNoHitTexture = -99;
inline bool hitHookRan() { return g_DebugHitTextureNum != kNoHitTexture; }
inline void gunStageReset() {
    g_DebugHitTextureNum = kNoHitTexture;
    reset_bullet_sparks_and_dust_clouds();
    std::fill(std::begin(g_testShards), std::end(g_testShards), ShardRecord{});
    ptr_shattered_window_pieces = g_testShards;
    SHATTERED_WINDOW_PIECES_BUFFER_LEN = kTestShards;
    g_NextShardNum = 0;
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

// The live sparks and shards in slot order.
inline std::vector<const SparkRecord*> liveSparks() {
    std::vector<const SparkRecord*> live;
    for (const SparkRecord& s : g_BulletSparks)
        if (s.lifetime != 0) live.push_back(&s);
    return live;
}
inline std::vector<const ShardRecord*> liveShards() {
    std::vector<const ShardRecord*> live;
    for (int32_t i = 0; ptr_shattered_window_pieces && i < SHATTERED_WINDOW_PIECES_BUFFER_LEN; ++i)
        if (ptr_shattered_window_pieces[i].age != 0) live.push_back(&ptr_shattered_window_pieces[i]);
    return live;
}

// Counts the panes shattered while it lives, by their trace lines on standard error.
class ShatterWatch {
public:
    ShatterWatch() : trace_("HALVO_TRACE_GLASS", "1") { testing::internal::CaptureStderr(); }
    ~ShatterWatch() { testing::internal::GetCapturedStderr(); }
    ShatterWatch(const ShatterWatch&) = delete;
    ShatterWatch& operator=(const ShatterWatch&) = delete;
    // Panes shattered so far, and the last "[GLASS-SHATTER]" line.
    size_t count() {
        const std::string text = testing::internal::GetCapturedStderr();
        testing::internal::CaptureStderr();
        for (size_t at = text.find("[GLASS-SHATTER]"); at != std::string::npos; at = text.find("[GLASS-SHATTER]", at + 1)) {
            ++count_;
            last_ = text.substr(at, text.find('\n', at) - at);
        }
        return count_;
    }
    const std::string& last() {
        count();
        return last_;
    }

private:
    ScopedSwitch trace_;
    size_t count_ = 0;
    std::string last_;
};

} // namespace testsupport
