// tavoview_collision.cpp -- the player's collision movement: the destination test against tile edges,
// props and duck-only floors, the fallback moves of a blocked move (fraction, slide, hop), the rollback
// of a move gone non-finite, the random walk back onto a tile, room registration, standing on the tank,
// and the top of a closed door as a floor.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/chr/chr.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/objective/objective.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "platform/boot/crash.h"
#include "platform/config/config.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"

// Moves the player through the level in the horizontal plane and keeps the tile, the room and the
// tank state in step with the position. The per-tick update settles the tank first, then tries the
// full move, a shortened one, a slide along the blocking edge and a hop around its end, and
// finally repairs a bad position or tile. Those attempts share one destination test, which decides
// but does not move the player; the attempt stores the position and tile on success. Blocking
// edges and props travel through the level world's saved collision state, and a tank met in one
// update is stood on in a later one.
PropRecord* g_WorldTankProp = nullptr;
float g_PlayerTankYOffset = 0.0f;
int32_t g_TavoCanEnterTank = 0;
// Both line tests of the destination check go through this pointer, so replacing it changes them
// together; the volume tests are called directly.
TavoviewLineTest g_tavoviewLineTest = stanTestLineUnobstructed;

namespace {

constexpr int32_t kObjectTypes = 31;
constexpr float kStepHeight = 30.0f;
constexpr float kLedgeReach = 175.0f;
constexpr float kFullDuck = -100.0f;
constexpr uint8_t kTankObjectType = 45;
constexpr int32_t kTankSwitchData = 20;
constexpr float kTankSitDrop = 37.0f;
constexpr float kTankClimbPerTick = 20.0f;
constexpr int kRecoveryHops = 5;
// A link value below this marks an edge without a neighbour for the recovery walk.
constexpr uint16_t kFirstLink = 16;
constexpr float kFloatMax = 3.4028235e38f;
constexpr float kStandHeightFallback = 160.33334f;
constexpr int32_t kRejectedLines = 300;
constexpr int32_t kPositionEvery = 60;
// A closed door's top is a floor only within these of the feet.
constexpr float kDoorBottomReach = 5.0f;
constexpr float kDoorTopReach = 120.0f;

bool verbose() { return sw::HALVO_VERBOSE.on(); }
bool traceCollision() { return sw::HALVO_TRACE_COLLISION.on(); }
float sizeScale() { return g_playerPerm ? g_playerPerm->sizeScale : 1.0f; }
int32_t roomOf(const StanTile* tile) { return tile ? getTileRoom(tile) : -1; }

// The disabling switch is asked first and wins even when the other one turns the door floor on.
bool doorFloorOn() {
    if (sw::HALVO_DISABLE_DOOR_FLOOR_COLLISION.boolean(0)) return false;
    return tavoviewOnUnlessFaithful(sw::HALVO_DOOR_FLOOR_COLLISION.text());
}

// Body height above the step height, the vertical range the wall tests look at. A lower crouch
// offset lowers it, so a ducked player can fit under more.
float bandHeight(const PlayerRecord* r) {
    return r->eyeStandHeight + r->landingDip + r->crouchOffset + 10.0f - kStepHeight;
}

// Tile and position are stored together so that they keep matching. The height is left alone, as
// the moves here are horizontal.
void place(PlayerRecord* r, const Coord3d& at, StanTile* tile) {
    r->stanTile = tile;
    r->collisionPos.x = at.x;
    r->collisionPos.z = at.z;
}

bool sameEdge(const Coord3d& a, const Coord3d& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The blocking edge the level world saved; the player's position when it saved none, so that a slide
// along it ends as a degenerate edge.
void savedEdge(const PlayerRecord* r, Coord3d* a, Coord3d* b) {
    if (!getCollisionEdge_maybe(a, b)) *a = *b = r->collisionPos;
}

struct TestCounters {
    int32_t tests = 0;
};
TestCounters s_counters;
LogBudget s_rejectedLines{LogArea::Game, "move_rejected", kRejectedLines};

// Writes to the blocked-move file whenever one is open; the console copy needs a switch and is
// held to a line budget.
void traceRejected(const PlayerRecord* r, const Coord3d* dest, int32_t lineOk, int32_t volOk, int32_t types,
                   float band) {
    const PropRecord* prop = stanSavedColl_posData;
    const Coord3d& p = r->collisionPos;
    if (FILE* out = stanBlockedTraceFile()) {
        std::fprintf(out,
                     "[BLOCKED] f=%d reason=%s lineOk=%d volOk=%d pos=(%.1f,%.1f) dest=(%.1f,%.1f) cdtypes=0x%X "
                     "height=%.1f radius=%.1f tile_room=%d\n",
                     g_frame_count_diag, lineOk ? "VOL" : "LINE", lineOk, volOk, p.x, p.z, dest->x, dest->z,
                     unsigned(types), band, r->collisionRadius, roomOf(r->stanTile));
        if (prop) std::fprintf(out, "  PROP type=%d pos=(%.1f,%.1f,%.1f)\n", prop->type, prop->pos.x, prop->pos.y, prop->pos.z);
        std::fflush(out);
    }
    if (!traceCollision() && !verbose()) return;
    if (!s_rejectedLines.take()) return;
    // Reads unknown when line and volume both passed, which means the duck-only floor or the ledge
    // check refused the move.
    const char* reason = !lineOk ? "LINE_BLOCKED(stan_edge_or_prop)" : !volOk ? "VOL_BLOCKED(prop_collision)" : "unknown";
    std::printf("[MOVE_REJECTED] #%d reason=%s lineOk=%d volOk=%d pos=(%.1f,%.1f,%.1f)->dest=(%.1f,%.1f) tile=%p "
                "room=%d radius=%.1f\n",
                s_rejectedLines.printed(), reason, lineOk, volOk, p.x, p.y, p.z, dest->x, dest->z,
                static_cast<void*>(r->stanTile), roomOf(r->stanTile), r->collisionRadius);
    if (prop)
        std::printf("  -> BLOCKED_BY_PROP type=%d pos=(%.1f,%.1f,%.1f)\n", prop->type, prop->pos.x, prop->pos.y,
                    prop->pos.z);
    else
        std::printf("  -> BLOCKED_BY_TILE_EDGE (details in stan.c logs above)\n");
    std::fflush(stdout);
}

bool isTank(const PropRecord* prop) {
    if (!prop || prop->type != kPropObject || !prop->record) return false;
    return static_cast<const ObjectRecord*>(prop->record)->type == kTankObjectType;
}

// The height span of a switch entry of the tank's model: (high - low) x the model's scale.
bool tankSwitchHeight(const PropRecord* tank, int32_t entry, float* out) {
    const auto* obj = static_cast<const ObjectRecord*>(tank->record);
    ModelInstance* model = obj ? obj->model : nullptr;
    if (!model || !model->header) return false;
    const auto* data = static_cast<const uint8_t*>(modelGetSwitchDataSafe(model->header, entry, kTankSwitchData));
    if (!data) return false;
    float low, high;
    std::memcpy(&low, data + 12, 4);
    std::memcpy(&high, data + 16, 4);
    *out = (high - low) * model->scale;
    return true;
}

// The tank's entry polygon: its turret footprint.
bool insideTankEntry(const PropRecord* tank, const PlanePoint& at) {
    const auto* t = static_cast<const TankObject*>(tank->record);
    if (!t->tankBlock) return false;
    int32_t n = int32_t(t->tankBlock->count);
    // The local array holds 8 points, so a larger count must be cut before the copy.
    if (n > 8) n = 8;
    if (n <= 0) return false;
    PlanePoint points[8];
    for (int32_t i = 0; i < n; ++i) points[i] = {t->footprint[i][0], t->footprint[i][1]};
    return chrpropTestPointInPolygon(&at, points, n) != 0;
}

// Standing on (or driving) the tank that blocked a move; false when the player must not move this tick
// while its feet climb onto the tank.
bool standOnTank(PlayerRecord* r) {
    PropRecord* tank = g_WorldTankProp;
    bool onTank = false;
    if (tank) {
        PlanePoint* points = nullptr;
        int32_t n = 0;
        chraiGetCollisionBoundsWithoutY(tank, &points, &n);
        const PlanePoint at = {r->collisionPos.x, r->collisionPos.z};
        // A driver counts as on the tank without a polygon test. On foot, standing inside the
        // outline or touching it with the collision radius is enough.
        onTank = in_tank_flag == 1 ||
                 (points && n > 0 &&
                  (chrpropTestPointInPolygon(&at, points, n) ||
                   chrobjTestPointPolygonCollision(&at, r->collisionRadius, points, n)));
        if (onTank) {
            g_PlayerTankProp = tank;
            float a = 0.0f, b = 0.0f;
            // Both heights are needed; when either is unavailable, a player on foot keeps the
            // present offset and may still move.
            const bool spans = tankSwitchHeight(tank, 5, &a) && tankSwitchHeight(tank, 6, &b);
            if (in_tank_flag == 1) {
                g_TavoCanEnterTank = 1;
                if (spans) g_PlayerTankYOffset = a + b;
                // The sit drop grows as the remaining share shrinks: with 0.25 remaining it is
                // 0.75 x 37 = 27.75 down, and the full 37 once the audio state is set.
                g_PlayerTankYOffset += g_EnterTankAudioState != 0 ? -kTankSitDrop
                                                                   : (1.0f - g_TankEnteringSitHeightRemain) * -kTankSitDrop;
            } else if (spans) {
                // Inside the entry polygon the second height is added as well, so the feet climb
                // higher there.
                if (insideTankEntry(tank, at)) {
                    g_TavoCanEnterTank = 1;
                    a += b;
                }
                if (a > g_PlayerTankYOffset) {
                    // For a target of 50 and a timer delta of 1, the offset goes 20, 40, 50: the
                    // first two ticks return false and hold the player still, the third reaches
                    // the top and lets the move go on. A lower target is taken at once.
                    const float raised = g_PlayerTankYOffset + kTankClimbPerTick * g_GlobalTimerDelta;
                    if (a > raised) {
                        g_PlayerTankYOffset = raised;
                        return false;
                    }
                }
                g_PlayerTankYOffset = a;
            }
        }
    }
    // Needs a tank the player was standing on. A tank that merely blocked a move stays remembered
    // while the player is not yet on it.
    if (!onTank && g_PlayerTankProp) {
        g_WorldTankProp = nullptr;
        g_PlayerTankProp = nullptr;
        g_PlayerTankYOffset = 0.0f;
    }
    return true;
}

// Restores the position and tile from before the move and clears the speeds, lean and push that
// could produce another bad position in the next tick. The caller's move is zeroed too, after it
// has been printed.
void rollBack(PlayerRecord* r, Coord3d* move, const Coord3d& prevPos, StanTile* prevTile) {
    const Coord3d bad = r->collisionPos;
    r->stanTile = prevTile;
    r->collisionPos = prevPos;
    Coord3d& head = r->headPos;
    head.x = head.z = 0.0f;
    // A head height that is NaN, infinite or not positive is replaced by the standing height, or
    // by the fixed fallback if that is not positive either.
    if (!(std::isfinite(head.y) && head.y > 0.0f)) head.y = r->standHeight > 0.0f ? r->standHeight : kStandHeightFallback;
    // Rebuilt from the repaired head height: 160.33334 at scale 1 gives 167.33334.
    r->eyeStandHeight = head.y * sizeScale() + 7.0f;
    r->landingSpring = r->landingDip = r->landingDipSpeed = 0.0f;
    r->forwardSpeed = r->forwardSpeedAcc = r->strafeSpeed = r->strafeSpeedAcc = 0.0f;
    r->yawSpeed = r->pitchSpeed = 0.0f;
    r->leanOffset[0] = r->leanOffset[1] = 0.0f;
    r->pushVelocity = {};
    if (verbose()) {
        std::printf("[COLLISION_ROLLBACK] invalid_pos=(%.3f,%.3f,%.3f) rollback=(%.3f,%.3f,%.3f) tile=%p "
                    "move=(%.3f,%.3f,%.3f)\n",
                    bad.x, bad.y, bad.z, prevPos.x, prevPos.y, prevPos.z, static_cast<void*>(prevTile), move->x,
                    move->y, move->z);
        std::fflush(stdout);
    }
    move->x = move->z = 0.0f;
}

// The strict bounds shut out both infinities as well as the largest float itself.
bool usable(float v) { return !std::isnan(v) && v > -kFloatMax && v < kFloatMax; }

// The linked neighbour number n of a tile, counted in edge order.
StanTile* linkedNeighbour(StanTile* tile, int32_t n) {
    const StanTilePoint* points = stanTilePoints(tile);
    for (int32_t i = 0; i < stanTilePointCount(tile); ++i) {
        if (points[i].link < kFirstLink) continue;
        if (n-- == 0) return stanTileNeighbour(tile, i);
    }
    return nullptr;
}

// Must use the same threshold as linkedNeighbour, since the random pick is drawn below this count.
int32_t linkedEdges(const StanTile* tile) {
    int32_t count = 0;
    const StanTilePoint* points = stanTilePoints(tile);
    for (int32_t i = 0; i < stanTilePointCount(tile); ++i) count += points[i].link >= kFirstLink;
    return count;
}

// A position outside its tile: a short random walk over linked neighbours for the tile that holds it.
void recoverOutOfBounds(PlayerRecord* r) {
    const Coord3d& p = r->collisionPos;
    StanTile* tile = r->stanTile;
    const int32_t startRoom = roomOf(tile);
    const bool talk = verbose();
    if (talk)
        std::printf("[OOB_DETECTED] player outside tile bounds! tile=%p room=%d pos=(%.1f,%.1f) field_70=%.1f\n",
                    static_cast<void*>(tile), startRoom, p.x, p.z, r->feetHeight);
    for (int32_t hop = 1; hop <= kRecoveryHops; ++hop) {
        const int32_t count = linkedEdges(tile);
        if (count == 0) break; // nowhere to go: the walk cannot end anywhere else
        // Counted anew for each hop because the tile changes. The zero check before it also keeps
        // the remainder from dividing by zero.
        StanTile* next = linkedNeighbour(tile, int32_t(randomGetNext() % uint32_t(count)));
        if (next) tile = next;
        if (stanTestPointWithinTileBoundsMaybe(tile, p.x, p.z)) {
            r->stanTile = tile;
            if (talk) {
                std::printf("[OOB_RESOLVED] random walk found tile after %d hops: tile=%p room=%d (was room=%d) "
                            "pos=(%.1f,%.1f)\n",
                            hop, static_cast<void*>(tile), roomOf(tile), startRoom, p.x, p.z);
                if (roomOf(tile) != startRoom)
                    std::printf("[OOB_ROOM_CHANGE!] room %d->%d — likely navigation hop!\n", startRoom, roomOf(tile));
                std::fflush(stdout);
            }
            return;
        }
        if (talk)
            std::printf("[OOB_WALK] hop %d: tried tile=%p room=%d — no match, continuing\n", hop,
                        static_cast<void*>(tile), roomOf(tile));
    }
    if (talk) {
        std::printf("[OOB_FAILED] exhausted 5 random hops without finding valid tile! stuck at tile=%p room=%d\n",
                    static_cast<void*>(r->stanTile), startRoom);
        std::fflush(stdout);
    }
}

// Leaves the old room before entering the new one. A prop with a record goes through the character
// update; one without is registered by its tile, or stays at -1 when there is no tile.
void reregisterRoom(PlayerRecord* r) {
    PropRecord* prop = r->prop;
    if (!prop) return;
    chrpropDeregisterRoom(prop, r->registeredRoom);
    r->registeredRoom = -1;
    if (prop->record) {
        chrUpdatePropRooms(static_cast<ChrRecord*>(prop->record)->prop);
    } else if (r->stanTile) {
        const int32_t room = getTileRoom(r->stanTile);
        chrpropRegisterRoom(prop, room);
        r->registeredRoom = int16_t(room);
    }
}

} // namespace

// Explicit text wins over the simulation mode: 0 is off and other non-empty text is on, even the
// word false. Null or empty text follows the mode.
bool tavoviewOnUnlessFaithful(const char* text) {
    if (text && text[0]) return std::strcmp(text, "0") != 0;
    return g_pcFaithfulSim == 0;
}

// Tests whether the player could stand at dest and returns 1 or 0. The position and tile are left
// to the caller, and outTile is written only on success.
int32_t tavoviewTryMoveToStan(Coord3d* dest, StanTile** outTile) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r || !dest) return 0;
    const Coord3d& p = r->collisionPos;
    // Prints once per 60 tests, and one update can run several tests, so the printed tick is a
    // test number.
    if (traceCollision() && sw::HALVO_DEBUG.present() && s_counters.tests % kPositionEvery == 0)
        std::printf("[PLAYER_POS] tick=%d pos=(%.1f,%.1f,%.1f) tile=%p room=%d\n", s_counters.tests, p.x, p.y, p.z,
                    static_cast<void*>(r->stanTile), roomOf(r->stanTile));
    ++s_counters.tests;

    // The tank itself has to fit here, so its oriented shape replaces the player's circle. This
    // branch returns before the prop collisions are switched off, so it has nothing to restore.
    if (in_tank_flag == 1 && g_EnterTankAudioState != 0) {
        StanTile* tile = r->stanTile;
        if (!g_tavoviewLineTest(&tile, p.x, p.z, dest->x, dest->z, 0, 0.0f, 1.0f, 0.0f, 1.0f)) return 0;
        if (!tavoviewTankCollisionStatus(dest, tile, g_TankOrientationAngle, nullptr, nullptr)) return 0;
        if (outTile) *outTile = tile;
        return 1;
    }

    const int32_t types = obj_collision_flag ? kObjectTypes : 0;
    const float band = bandHeight(r);
    const float radius = r->collisionRadius;
    // The player's own prop and the tank would otherwise block the move. There must be no return
    // between here and the lines that switch them on again.
    if (g_WorldTankProp) propSetCollisionEnabled(g_WorldTankProp, 0);
    if (r->prop) propSetCollisionEnabled(r->prop, 0);
    g_playerMovementActive = 1;

    StanMoveTestResult locus{};
    const int32_t circle = stanTileDistanceRelated(r->stanTile, dest->x, dest->z, radius, &locus);
    // Even a refused attempt can set this limit; the update resets it to 2 before it starts moving
    // the player.
    if (stanGetLocusField0(&locus)) r->maxCrouchPos = 0;

    StanTile* tile = r->stanTile;
    const int32_t lineOk = g_tavoviewLineTest(&tile, p.x, p.z, dest->x, dest->z, types, band, kStepHeight, 0.0f, 1.0f);
    int32_t volOk = 0;
    if (lineOk) {
        // The volume test gets its own copy, so the tile reached by the line test is still the one
        // handed to the caller.
        StanTile* at = tile;
        // A negative result means nothing was hit.
        volOk = stanTestVolume(&at, dest->x, dest->z, radius, types, band, kStepHeight) < 0;
    }
    // A tile circle result of 0 or more is accepted only in a full duck, compared exactly with
    // -100, so a player still on the way down is refused.
    bool ok = lineOk && volOk && (r->crouchOffset == kFullDuck || circle < 0);
    // With nothing counted in the locus, the circle is also tested against floors more than 175
    // above the player's position.
    if (ok && !stanGetLocusCount(&locus) &&
        stanTestRadiusAboveHeight(r->stanTile, dest->x, dest->z, radius, p.y + kLedgeReach) >= 0)
        ok = false;

    if (ok) {
        if (outTile) *outTile = tile;
    } else {
        // A tank that blocks a player not already on one is remembered here; standOnTank picks it
        // up at the next update. This has to happen while the saved prop is still the one that
        // blocked.
        if (!g_PlayerTankProp && isTank(stanSavedColl_posData)) g_WorldTankProp = stanSavedColl_posData;
        traceRejected(r, dest, lineOk, volOk, types, band);
    }
    if (r->prop) propSetCollisionEnabled(r->prop, 1);
    if (g_WorldTankProp) propSetCollisionEnabled(g_WorldTankProp, 1);
    g_playerMovementActive = 0;
    return ok ? 1 : 0;
}

// Clears the saved collision first, so an edge left by an earlier move is not returned as the one
// blocking this move.
int32_t tavoviewTrySimpleMovePlayerCollision(Coord3d* dest, Coord3d* edgeA, Coord3d* edgeB) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return 0;
    stanClearSavedCollision();
    StanTile* tile = nullptr;
    if (tavoviewTryMoveToStan(dest, &tile)) {
        place(r, *dest, tile);
        return 1;
    }
    savedEdge(r, edgeA, edgeB);
    return 0;
}

// Moves part of the way towards the blocking edge. Returns 1 when moved, -1 when the same edge
// blocks again, and 0 when a different edge does, which tells the caller to work on the new one.
int32_t tavoviewTryFractionMovePlayerCollision(Coord3d* dest, Coord3d* edgeA, Coord3d* edgeB, Coord3d* newEdgeA,
                                               Coord3d* newEdgeB) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return 0;
    const Coord3d p = r->collisionPos;
    const PlaneCircle circle = {r->collisionRadius, p.x, p.z};
    const PlanePoint a = {edgeA->x, edgeA->z}, b = {edgeB->x, edgeB->z}, m = {dest->x - p.x, dest->z - p.z};
    // Only a quarter of the computed fraction is used: a result of 0.8 on a move of 10 advances 2.
    const float t = calculateNormalizedLineIntersection(&circle, &a, &b, &m) * 0.25f;
    Coord3d to = {p.x + m.x * t, p.y, p.z + m.z * t};
    StanTile* tile = nullptr;
    if (tavoviewTryMoveToStan(&to, &tile)) {
        place(r, to, tile);
        return 1;
    }
    savedEdge(r, newEdgeA, newEdgeB);
    return sameEdge(*newEdgeA, *edgeA) && sameEdge(*newEdgeB, *edgeB) ? -1 : 0;
}

// Keeps only the part of the move that runs along the edge: for an edge along x, a move of (3,4)
// becomes (3,0). The path starts at the player, so it runs parallel to the edge and not on it.
int32_t tavoviewTryEdgeMovePlayerCollision(Coord3d* dest, Coord3d* edgeA, Coord3d* edgeB) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return 0;
    // A degenerate edge has no direction and would divide by zero. The update treats -1 like a
    // failed slide.
    if (edgeA->x == edgeB->x && edgeA->z == edgeB->z) return -1;
    const Coord3d p = r->collisionPos;
    const float ux0 = edgeB->x - edgeA->x, uz0 = edgeB->z - edgeA->z, len = std::sqrt(ux0 * ux0 + uz0 * uz0);
    const float ux = ux0 / len, uz = uz0 / len;
    const float d = (dest->x - p.x) * ux + (dest->z - p.z) * uz;
    Coord3d to = {p.x + ux * d, p.y, p.z + uz * d};
    StanTile* tile = nullptr;
    if (!tavoviewTryMoveToStan(&to, &tile)) return 0;
    place(r, to, tile);
    return 1;
}

// Gets the player around a corner by moving at right angles to the line from player to corner.
// With the corner straight ahead on z, a move of (1,5) becomes (1,0).
int32_t tavoviewTryEndHopPlayerCollision(Coord3d* dest, Coord3d* edgeA, Coord3d* edgeB) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return 0;
    const float rr = r->collisionRadius * r->collisionRadius;
    const auto near = [&](const Coord3d* q) {
        const float dx = q->x - dest->x, dz = q->z - dest->z;
        return dx * dx + dz * dz <= rr;
    };
    // An end counts when it lies within the collision radius of the destination; if both do, the
    // first one is taken.
    const Coord3d* q = near(edgeA) ? edgeA : near(edgeB) ? edgeB : nullptr;
    const Coord3d p = r->collisionPos;
    // A corner exactly at the player's position would give a zero length to divide by.
    if (!q || (q->x == p.x && q->z == p.z)) return 0;
    const float wx0 = q->x - p.x, wz0 = q->z - p.z, len = std::sqrt(wx0 * wx0 + wz0 * wz0);
    const float px = -wz0 / len, pz = wx0 / len;
    const float d = (dest->x - p.x) * px + (dest->z - p.z) * pz;
    Coord3d to = {p.x + px * d, p.y, p.z + pz * d};
    StanTile* tile = nullptr;
    if (!tavoviewTryMoveToStan(&to, &tile)) return 0;
    place(r, to, tile);
    return 1;
}

// One tick of movement. The height is not changed by the attempts, and move is altered only by a
// rollback.
void tavoviewCalcUpdatePlayerCollision(Coord3d* move, int32_t allowSlide) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r || !move) return;
    if (!r->stanTile) {
        r->stanTile = stanFindTileBelowPoint(&r->collisionPos, nullptr, nullptr);
        if (!r->stanTile) {
            // Without a tile there is nothing to test against, so the move is applied unchecked
            // and the next update searches again.
            r->collisionPos.x += move->x;
            r->collisionPos.z += move->z;
            return;
        }
    }
    const Coord3d prevPos = r->collisionPos;
    StanTile* const prevTile = r->stanTile;
    r->prevCollisionPos = prevPos;
    r->maxCrouchPos = 2;
    Coord3d dest = {prevPos.x + move->x, prevPos.y, prevPos.z + move->z};
    g_TavoCanEnterTank = 0;

    // While the feet climb, the whole rest is skipped, room registration included, since the
    // position has not changed.
    if (!standOnTank(r)) return;

    Coord3d e0, e1;
    if (!tavoviewTrySimpleMovePlayerCollision(&dest, &e0, &e1)) {
        Coord3d f0, f1;
        const int32_t fraction = tavoviewTryFractionMovePlayerCollision(&dest, &e0, &e1, &f0, &f1);
        if (fraction == 0) {
            Coord3d g0, g1;
            // The first shortened move met a new edge f, so a second one is tried towards it. Its
            // result is ignored because the slides below start from wherever the player now
            // stands.
            tavoviewTryFractionMovePlayerCollision(&dest, &f0, &f1, &g0, &g1);
            // The chain stops at the first success. The newer edge f goes before e, and slides go
            // before hops.
            if (allowSlide && tavoviewTryEdgeMovePlayerCollision(&dest, &f0, &f1) != 1 &&
                tavoviewTryEdgeMovePlayerCollision(&dest, &e0, &e1) != 1 &&
                tavoviewTryEndHopPlayerCollision(&dest, &f0, &f1) != 1)
                tavoviewTryEndHopPlayerCollision(&dest, &e0, &e1);
        } else if (allowSlide && tavoviewTryEdgeMovePlayerCollision(&dest, &e0, &e1) != 1) {
            // Reached after a shortened move that succeeded or met the same edge again, so e is
            // the only edge to work with.
            tavoviewTryEndHopPlayerCollision(&dest, &e0, &e1);
        }
    }

    // A move that is not finite is rolled back too: the level world refuses such a destination, which
    // would otherwise leave the speeds that produced it running.
    const Coord3d& c = r->collisionPos;
    // The destination is checked besides the position: a refused NaN move leaves the position
    // good, and the position alone would not reveal it.
    if (!usable(c.x) || !usable(c.y) || !usable(c.z) || !usable(dest.x) || !usable(dest.z))
        rollBack(r, move, prevPos, prevTile);

    if (!r->stanTile) {
        if (StanTile* found = stanFindTileBelowPoint(&r->collisionPos, nullptr, nullptr)) {
            r->stanTile = found;
            if (verbose())
                std::printf("[OOB_RECOVERY] NULL tile — found fallback tile=%p room=%d pos=(%.1f,%.1f)\n",
                            static_cast<void*>(found), getTileRoom(found), c.x, c.z);
        }
    }
    if (r->stanTile && !stanTestPointWithinTileBoundsMaybe(r->stanTile, c.x, c.z)) recoverOutOfBounds(r);

    // Comes after the tile repairs, so that the room and the objective check use the final tile.
    reregisterRoom(r);
    if (r->stanTile) objectivestatusCheckRoomEntered(getTileRoom(r->stanTile));
}

// Returns the highest suitable door top, or floorY unchanged when none is higher.
float tavoviewClosedDoorFloorCandidate(float floorY, float radius) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!doorFloorOn() || !r || !r->prop) return floorY;
    // Room for two tiles' rooms and the -1 that ends the list.
    int32_t rooms[3];
    int n = 0;
    if (r->stanTile) rooms[n++] = getTileRoom(r->stanTile);
    if (r->viewTile && r->viewTile != r->stanTile) rooms[n++] = getTileRoom(r->viewTile);
    if (n == 0) return floorY;
    rooms[n] = -1;
    roomGetProps(rooms);
    const PlanePoint at = {r->collisionPos.x, r->collisionPos.z};
    float best = floorY;
    const int16_t* ids = ptr_list_object_lookup_indices;
    // A negative id ends the list, and the entry limit guards against a list without one.
    for (int i = 0; ids && i < PROP_LOOKUP_ENTRIES && ids[i] >= 0; ++i) {
        if (ids[i] >= PROP_POOL_SIZE) continue;
        PropRecord* prop = &pos_data_entry[ids[i]];
        if (prop->type != kPropDoor || !prop->record || !propIsOfCdType(prop, CDTYPE_CLOSED_DOORS)) continue;
        PlanePoint* points = nullptr;
        int32_t count = 0;
        float lower = 0.0f, upper = 0.0f;
        chraiGetCollisionBounds(prop, &points, &count, &lower, &upper);
        if (!points || count < 1) continue;
        const float top = std::fmax(lower, upper), bottom = std::fmin(lower, upper);
        // With the feet at 0, a door from 4 to 110 is accepted, while a bottom of 6 or a top of
        // 130 is refused. A top less than about 0.1 above the best so far is passed over.
        if (best + 0.1f >= top || bottom - kDoorBottomReach > r->feetHeight || top - kDoorTopReach > r->feetHeight)
            continue;
        if (!chrpropTestPointInPolygon(&at, points, count) && !chrobjTestPointPolygonCollision(&at, radius, points, count))
            continue;
        // Later doors now have to beat this top, so the order of the list hardly matters.
        best = top;
        if (traceCollision()) {
            const auto* obj = static_cast<const ObjectRecord*>(prop->record);
            std::fprintf(stderr,
                         "[PROP_FLOOR] frame=%d door_obj=%d pad=%d floor=%.2f stan=%.2f player_floor=%.2f "
                         "y=[%.2f,%.2f]\n",
                         g_frame_count_diag, obj->modelnum, obj->pad, top, floorY, r->feetHeight, bottom, top);
        }
    }
    return best;
}

// The stock movement switch wins when both are on, and without either the answer is 0.
int32_t portUseNativeSyntheticWalkMovement() {
    if (sw::HALVO_STOCK_HEADPOS_MOVEMENT.on()) return 0;
    return sw::HALVO_SYNTHETIC_WALK_MOVEMENT.on() ? 1 : 0;
}

// Sets the collision and view positions and tiles together so the two agree at once, and puts the
// directions and radius back to fixed values. A null tile is accepted; the next collision update
// then looks for one.
void change_player_pos_to_target(PlayerRecord* block, Coord3d* pos, StanTile* tile) {
    if (!block || !pos) return;
    block->stanTile = block->viewTile = tile;
    block->collisionPos = block->viewFloorPoint = block->viewTilePoint = *pos;
    block->facingDir = {0.0f, 0.0f, 1.0f};
    block->collisionRadius = 30.0f;
    block->viewLook = {1.0f, 0.0f, 0.0f};
    block->viewUp = {0.0f, 1.0f, 0.0f};
}

// Each output may be null and is then skipped, so a caller can ask for just the states it needs.
void tavoviewGetFaithfulWidenerStates(int* doorFloor, int* floorReattach, int* cameraClearance, int* portalSeed) {
    if (doorFloor) *doorFloor = doorFloorOn() ? 1 : 0;
    if (floorReattach) *floorReattach = tavoviewFloorReattachEnabled() ? 1 : 0;
    if (cameraClearance) *cameraClearance = tavoviewRenderCameraClearanceEnabled() ? 1 : 0;
    if (portalSeed) *portalSeed = tavoviewPortalSeedRefreshEnabled() ? 1 : 0;
}
