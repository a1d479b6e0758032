// tavoview_warp.cpp -- scripted warps of the current player: onto a pad, to an offset in a pad's own
// frame, or to a distance from a character facing it, each placed as a spawn places the player.
#include <cmath>
#include <cstdio>

#include "game/chr/chr.h"
#include "game/math/gmath.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "platform/env/switches.h"

namespace {

// Moves the current player to a place worked out from a pad or a character, and returns 1 when the
// move was made or 0 when it was refused. Every entry point checks its target, the player's prop
// and its numbers before changing anything, so a refusal leaves the player where they were. The
// position and yaw then go to one of the two portApplySpawnState calls. The height variant runs
// the plain offset warp first and raises the result.
constexpr int32_t kBoundPadBase = 10000;
// Closer requests, negative ones included, are raised to this, so the player is not put on top of
// the character or on the opposite side.
constexpr float kMinChrDistance = 16.0f;

bool verbose() { return sw::HALVO_VERBOSE.on(); }

// Pads 0..9,999 and bound pads from 10,000, each checked against the converted arrays.
PadRecord* warpPad(int32_t pad) {
    if (pad < 0) return nullptr;
    if (pad < kBoundPadBase) return g_CurrentSetup.pads && pad < g_SetupPadCount ? &g_CurrentSetup.pads[pad] : nullptr;
    // Pad 10,003 is bound pad 3, and the result points at the pad held inside that bound pad.
    const int32_t bound = pad - kBoundPadBase;
    return g_CurrentSetup.boundPads && bound < g_SetupBoundPadCount ? &g_CurrentSetup.boundPads[bound].pad : nullptr;
}

PropRecord* playerProp() { return g_CurrentPlayer ? g_CurrentPlayer->prop : nullptr; }

int32_t roomOf(const StanTile* tile) { return tile ? tile->room : -1; }

float facingPi(float yaw) {
    if (!sw::HALVO_PAD_LOOK_PI.present()) return yaw;
    yaw += gmath::kPi;
    // Brings a yaw below one full turn back into range after the half turn: 3/2 pi becomes 5/2 pi
    // and then 1/2 pi.
    return yaw >= gmath::kTwoPi ? yaw - gmath::kTwoPi : yaw;
}

// The yaw that faces from `from` toward `to` on the ground plane.
float yawToward(const Coord3d& from, const Coord3d& to) {
    // Passing x first measures the angle from +Z toward +X, and subtracting it from a full turn
    // reverses the direction. A target straight along +X gives 1/2 pi and so a yaw of 3/2 pi.
    return facingPi(gmath::kTwoPi - gmath::atan2f(to.x - from.x, to.z - from.z));
}

// The spawn `distance` from the character along `dir`, placed facing the character on its tile.
int32_t warpNearChr(const ChrRecord* chr, float distance, float dirX, float dirZ, const char* label, int32_t chrnum,
                    const float* angle) {
    const PropRecord* target = chr->prop;
    const float d = distance >= kMinChrDistance ? distance : kMinChrDistance;
    // The direction must have unit length for d to be the real distance. Height and tile are the
    // character's own, which is why warpChr insists on a prop with a floor tile.
    Coord3d spawn = {target->pos.x + dirX * d, target->pos.y, target->pos.z + dirZ * d};
    portApplySpawnStateFromPosition(&spawn, target->floorTile, yawToward(spawn, target->pos), target->pos.y);
    if (verbose()) {
        const Coord3d& g = target->pos;
        if (angle)
            std::fprintf(stderr,
                         "[%s] chr=%d dist=%.1f angle=%.1f guard=(%.1f,%.1f,%.1f) spawn=(%.1f,%.1f,%.1f) room=%d\n",
                         label, chrnum, d, *angle, g.x, g.y, g.z, spawn.x, spawn.y, spawn.z,
                         roomOf(target->floorTile));
        else
            std::fprintf(stderr, "[%s] chr=%d dist=%.1f guard=(%.1f,%.1f,%.1f) spawn=(%.1f,%.1f,%.1f) room=%d\n",
                         label, chrnum, d, g.x, g.y, g.z, spawn.x, spawn.y, spawn.z, roomOf(target->floorTile));
    }
    return 1;
}

// The character with its prop standing on a tile, or null.
const ChrRecord* warpChr(int32_t chrnum) {
    const ChrRecord* chr = chrFindByLiteralId(chrnum);
    return chr && chr->prop && chr->prop->floorTile ? chr : nullptr;
}

} // namespace

int32_t portWarpTavoToPad(int32_t pad) {
    PadRecord* p = warpPad(pad);
    if (!playerProp() || !p || !p->stan) return 0;
    portApplySpawnStateFromPad(p);
    if (verbose())
        std::fprintf(stderr, "[WARP] pad=%d pos=(%.1f,%.1f,%.1f) room=%d\n", pad, p->pos.x, p->pos.y, p->pos.z,
                     roomOf(p->stan));
    return 1;
}

int32_t portWarpTavoToPadOffset(int32_t pad, float right, float forward) {
    PadRecord* p = warpPad(pad);
    if (!playerProp() || !p || !p->stan || !std::isfinite(right) || !std::isfinite(forward)) return 0;
    const float lx = p->look[0], lz = p->look[2];
    const float h = std::sqrt(lx * lx + lz * lz);
    // The look direction is flattened to the ground, and one that points straight up or down falls
    // back to +Z instead of dividing by zero. With a look of (0, 0, 2) forward becomes (0, 1), so
    // right 10 and forward 5 add 10 to x and 5 to z.
    float fx = 0.0f, fz = 1.0f;
    if (h >= 0.000001f) {
        fx = lx / h;
        fz = lz / h;
    }
    // Right is (f.z, -f.x).
    Coord3d spawn = {p->pos.x + right * fz + forward * fx, p->pos.y, p->pos.z - right * fx + forward * fz};
    const float yaw = facingPi(gmath::kTwoPi - gmath::atan2f(fx, fz));
    portApplySpawnStateFromPosition(&spawn, p->stan, yaw, p->pos.y);
    if (verbose())
        std::fprintf(stderr,
                     "[WARP_PAD_OFFSET] pad=%d right=%.1f forward=%.1f y=%.1f pos=(%.1f,%.1f,%.1f) "
                     "spawn=(%.1f,%.1f,%.1f) room=%d\n",
                     pad, right, forward, 0.0, p->pos.x, p->pos.y, p->pos.z, spawn.x, spawn.y, spawn.z,
                     roomOf(p->stan));
    return 1;
}

int32_t portWarpTavoToPadOffsetY(int32_t pad, float right, float forward, float up) {
    // The height is tested first, since once the offset warp has run the player has already moved.
    if (!std::isfinite(up) || !portWarpTavoToPadOffset(pad, right, forward)) return 0;
    PlayerRecord* r = g_CurrentPlayer;
    if (up == 0.0f || !r->prop) return 1;
    // The prop, collision and view heights rise by the same amount, so they keep their distances
    // from one another.
    r->prop->pos.y += up;
    r->prevCollisionPos.y += up;
    r->collisionPos.y += up;
    r->viewFloorPoint.y += up;
    r->viewTilePoint.y += up;
    // The smoothed position takes the new height at once.
    r->smoothPosAcc.y = r->viewTilePoint.y / 0.1f;
    return 1;
}

int32_t portWarpTavoNearChr(int32_t chrnum, float distance) {
    const ChrRecord* chr = warpChr(chrnum);
    PropRecord* own = playerProp();
    if (!own || !chr || !std::isfinite(distance)) return 0;
    float dx = own->pos.x - chr->prop->pos.x, dz = own->pos.z - chr->prop->pos.z;
    const float len = std::sqrt(dx * dx + dz * dz);
    // Within one unit the direction is too short to rely on and may be zero, so the -Z side is
    // used. Otherwise the player stays on their present side: from an offset of (30, 40) the
    // direction is (0.6, 0.8), and a distance of 100 lands at (60, 80).
    if (len < 1.0f) {
        dx = 0.0f;
        dz = -1.0f;
    } else {
        dx /= len;
        dz /= len;
    }
    return warpNearChr(chr, distance, dx, dz, "WARP_CHR", chrnum, nullptr);
}

int32_t portWarpTavoNearChrAtAngle(int32_t chrnum, float distance, float angle) {
    const ChrRecord* chr = warpChr(chrnum);
    if (!playerProp() || !chr || !std::isfinite(distance) || !std::isfinite(angle)) return 0;
    // Degrees become radians. The angle is fixed to the world, not to where the character faces: 0
    // is the +Z side and 90 the +X side.
    const float a = angle * 0.017453292f;
    return warpNearChr(chr, distance, std::sin(a), std::cos(a), "WARP_CHR_ANGLE", chrnum, &angle);
}
