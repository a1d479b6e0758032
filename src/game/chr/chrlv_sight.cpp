// chrlv_sight.cpp -- what a chr can see and where it has room: noticing the player, the sight and
// corridor lines, the side directions, the memory of where the player was, and the able tests.
#include <cmath>

#include "game/anim/anim.h"
#include "game/chr/chrlv_local.h"
#include "game/fog/fog.h"
#include "game/front/front_rules.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/chr/chr_local.h"

namespace {

constexpr int32_t kSameRoomTypes = 0x113;
constexpr int32_t kPlayerLineTypes = 0x13;
constexpr int32_t kCorridorTypes = 0x1F;
// Sight lines run at the chr's height less this amount.
constexpr float kEyeBelowTop = 20.0f;
constexpr float kCorridorScale = 1.2f;
// A sighting this recent keeps the chr noticing the player without the random gate.
constexpr int32_t kSightMemoryTicks = 599;
constexpr float kCloseRangeSquared = 40000.0f; // 200 units
constexpr float kFovFront = 1.9198622f;        // 110 degrees either side
// Two pi less kFovFront. Bearings run from 0 to two pi, so a cone around straight ahead is the
// range below the front value together with the range above the back value. The other front and
// back pairs work the same way.
constexpr float kFovBack = 4.3633232f;
constexpr float kQuarterPi = 0.7853982f;
constexpr float kSevenQuarterPi = 5.4977875f;
constexpr float kSameRoomFront = 1.7453293f; // 100 degrees either side
constexpr float kSameRoomBack = 4.537856f;
constexpr float kShuffleFront = 0.17453294f; // 10 degrees either side
constexpr float kShuffleBack = 6.1086526f;

// A chr without a model counts as facing yaw 0.
float facing(ChrRecord* chr) { return chr->model ? getsubroty(chr->model) : 0.0f; }

void rememberPlayer(ChrRecord* chr, const PropRecord* player) {
    chr->lastseetargetpos = player->pos;
    chr->lastseetargettile = player->floorTile;
}

// A line at sight height from the chr to the position that must end on the tile.
int32_t sightLineTo(ChrRecord* chr, const Coord3d* pos, StanTile* tile) {
    PropRecord* prop = chr->prop;
    if (!prop) return 0;
    const float h = chr->height - kEyeBelowTop;
    // The line test moves this tile along the line. Comparing it with the wanted tile afterwards
    // rejects a line that reaches the right x and z but ends on another tile, so the call must
    // come before the comparison.
    StanTile* reached = prop->floorTile;
    return stanTestLineUnobstructed(&reached, prop->pos.x, prop->pos.z, pos->x, pos->z, kSameRoomTypes, h, h, 0.0f,
                                    1.0f) &&
                   reached == tile
               ? 1
               : 0;
}

Coord3d offset(const Coord3d& p, const Coord3d& d, float k) { return {p.x + d.x * k, p.y, p.z + d.z * k}; }

} // namespace

void setSeenTavoTimeToNow(ChrRecord* chr) { chr->lastvisibletarget60 = g_GlobalTimer; }

// The flag is tested first, so no line of sight is worked out while it is off.
int32_t chrCanSeeTavo(ChrRecord* chr) { return tavoviewGetVisibleToGuardsFlag() ? chrlvTavoInLineOfSight(chr) : 0; }

void chrlvSetTargetToPlayer(ChrRecord* chr) {
    // This stamp starts the period in which chrCheckTargetInSight skips the random gate. It is set
    // even when there is no player, though position and tile then keep their old values.
    chr->lastseetarget60 = g_GlobalTimer;
    if (PropRecord* player = get_curplayer_positiondata()) rememberPlayer(chr, player);
}

void chrlvAlertGuardToPlayerPosition(ChrRecord* chr) {
    chr->hidden |= ChrHiddenFlag::HEARD_TARGET;
    // Hearing sets its own stamp and leaves lastseetarget60 alone, so a heard player does not
    // count as a recent sighting.
    chr->lastheartarget60 = g_GlobalTimer;
    if (PropRecord* player = get_curplayer_positiondata()) rememberPlayer(chr, player);
}

// Returns a bearing in radians and not a distance: 0 is straight ahead and pi is behind. One turn
// is added to a negative difference, which is enough as long as both angles lie within 0 to two
// pi.
float get_distance_actor_to_position(ChrRecord* chr, const Coord3d* pos) {
    const Coord3d at = chr->prop ? chr->prop->pos : Coord3d{};
    const float yaw = facing(chr);
    float a = gmath::atan2f(pos->x - at.x, pos->z - at.z) - yaw;
    if (a < 0.0f) a += gmath::kTwoPi;
    return a;
}

int32_t chrCheckTargetInSight(ChrRecord* chr) {
    PropRecord* player = get_curplayer_positiondata();
    if (!player || !chr->prop) return 0;
    const Coord3d& p = chr->prop->pos;
    const float dx = player->pos.x - p.x, dy = player->pos.y - p.y, dz = player->pos.z - p.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    const float a = get_distance_actor_to_position(chr, &player->pos);
    // A stamp of 0 means no sighting yet. A recent sighting skips the range, cone, fog and random
    // tests below, but not the final line of sight test.
    const bool recent = chr->lastseetarget60 > 0 && g_GlobalTimer - chr->lastseetarget60 <= kSightMemoryTicks;
    if (!recent) {
        const float range = chr->visionrange * 100.0f;
        // visionrange counts hundreds of units, so 5 reaches 500. Within 200 units a short range
        // does not matter, though the cone and the fog still do.
        if (!(range * range > d2) && !(d2 < kCloseRangeSquared)) return 0;
        if (!(a < kFovFront || a > kFovBack) || !(d2 < fogGetScaledFarFogIntensitySquared())) return 0;
        // Grows with distance: 1600 units give 3. Below about 534 units it is cut to 0, which
        // makes k 1 and lets each draw pass.
        int32_t h = int32_t(std::sqrt(d2) * 30.0f / 16000.0f);
        if (a > kQuarterPi && a < kSevenQuarterPi) {
            const float e = a < gmath::kPi ? a : gmath::kTwoPi - a;
            // Beyond 45 degrees off the facing the value is multiplied, one more for each further
            // 15 degrees. At 100 degrees the extra 55 give 3, so the factor is 4.
            h *= int32_t((e - kQuarterPi) * 24.0f / gmath::kTwoPi) + 1;
        }
        const int32_t s = chr->speedrating;
        // The reaction speed moves the rating toward 100: at 0 it stays s, and at 1 it becomes
        // 100, where the gate always passes.
        const int32_t t = s + int32_t(float(100 - s) * get_K44_reaction_speed());
        // A rating above 100 would make the modulus zero or negative: such a chr always passes.
        int32_t k = (100 - t) * h / 100 + 1;
        if (k < 1) k = 1;
        // The draw is taken only after the tests above have passed. Moving a test across this line
        // changes how many random numbers are used and so shifts later draws.
        const uint32_t r = randomGetNext();
        pcChrlvTraceRamromChrAction("check_target_sight_random", chr, 1, r, 0.0f);
        // About one call in k passes. With h = 3 and t = 50, k is 50 * 3 / 100 + 1 = 2.
        if (r % uint32_t(k) != 0) return 0;
    }
    if (!chrCanSeeTavo(chr)) return 0;
    // Renews the stamp, so a player who stays in view keeps being noticed without the gate.
    chrlvSetTargetToPlayer(chr);
    return 1;
}

int32_t check_if_position_in_same_room(ChrRecord* chr, const Coord3d* pos, StanTile* tile) {
    return sightLineTo(chr, pos, tile);
}

// The same line as check_if_position_in_same_room, but only for a position within 100 degrees of
// the facing.
int32_t chrlvMaybeSameRoom(ChrRecord* chr, const Coord3d* pos, StanTile* tile) {
    const float a = get_distance_actor_to_position(chr, pos);
    if (!(a < kSameRoomFront || a > kSameRoomBack)) return 0;
    return sightLineTo(chr, pos, tile);
}

int32_t chrlvPlayerHasLineToChr(ChrRecord* chr) {
    PropRecord* player = get_curplayer_positiondata();
    PropRecord* prop = chr->prop;
    if (!player || !prop) return 0;
    const float y = player->pos.y;
    // The player's flags are switched off for the line test and back on after it. A return placed
    // between the two calls would leave them off.
    tavoviewUpdateGuardTankFlagsRelated(player, 0);
    StanTile* reached = player->floorTile;
    const int32_t clear = stanTestLineUnobstructed(&reached, player->pos.x, player->pos.z, prop->pos.x, prop->pos.z,
                                                   kPlayerLineTypes, y, y, 0.0f, 1.0f);
    tavoviewUpdateGuardTankFlagsRelated(player, 1);
    return clear && reached == prop->floorTile ? 1 : 0;
}

int32_t chrlvCorridorClearToPos(PropRecord* prop, const Coord3d* point, const Coord3d* direction) {
    auto* chr = static_cast<ChrRecord*>(prop->record);
    const float s = kCorridorScale * chr->width;
    // At right angles to the direction, which is expected to be a flat unit vector. A width of 20
    // gives 24 units to each side.
    const Coord3d n = {s * direction->z, 0.0f, -s * direction->x};
    for (float sign : {1.0f, -1.0f}) {
        const Coord3d side = offset(prop->pos, n, sign);
        // Each side is tested from the chr out to the edge and then along it, to a point s beyond
        // the goal, so there is room for the body on arrival.
        const Coord3d end = offset(offset(*point, n, sign), *direction, s);
        if (!chrlvTwoLegLineClear(chr, &prop->pos, prop->floorTile, &side, &end, nullptr, kCorridorTypes)) return 0;
    }
    return 1;
}

int32_t chrlvCorridorClearAlongDir(PropRecord* prop, const Coord3d* direction, float length) {
    const Coord3d point = offset(prop->pos, *direction, length);
    return chrlvCorridorClearToPos(prop, &point, direction);
}

int32_t chrlvCorridorClearToward(PropRecord* prop, const Coord3d* point) {
    const float dx = point->x - prop->pos.x, dz = point->z - prop->pos.z;
    // A chr already at the point has nothing to cross, and the division by len below would fail.
    if (dx == 0.0f && dz == 0.0f) return 1;
    const float len = std::sqrt(dx * dx + dz * dz);
    const Coord3d u = {dx / len, 0.0f, dz / len};
    return chrlvCorridorClearToPos(prop, point, &u);
}

// Gives a unit vector across the line to the player, not a distance. With the player along +z,
// side 1 gives +x and side 0 gives -x.
void chrlvNormDistanceToPlayer(ChrRecord* chr, int32_t side, Coord3d* out) {
    PropRecord* player = get_curplayer_positiondata();
    *out = {};
    if (!player || !chr->prop) return;
    const float dx = player->pos.x - chr->prop->pos.x, dz = player->pos.z - chr->prop->pos.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    // A player standing on the chr gives no direction; the zero vector keeps NaN out of the line tests.
    if (d == 0.0f) return;
    *out = side ? Coord3d{dz / d, 0.0f, -dx / d} : Coord3d{-dz / d, 0.0f, dx / d};
}

int32_t chrlvSideOfPlayerClear(ChrRecord* chr, int32_t side, float distance) {
    if (!chr->prop) return 0;
    Coord3d u{};
    chrlvNormDistanceToPlayer(chr, side, &u);
    return chrlvCorridorClearAlongDir(chr->prop, &u, distance);
}

// Takes the sides from the chr's own facing. For a chr that faces the player they agree with those
// of chrlvNormDistanceToPlayer.
void chrlvModelRotyRelated(ChrRecord* chr, int32_t side, Coord3d* out) {
    const float yaw = facing(chr);
    const float c = std::cos(yaw), s = std::sin(yaw);
    *out = side ? Coord3d{c, 0.0f, -s} : Coord3d{-c, 0.0f, s};
}

int32_t chrlvSideClear(ChrRecord* chr, int32_t side, float distance) {
    if (!chr->prop) return 0;
    Coord3d u{};
    chrlvModelRotyRelated(chr, side, &u);
    return chrlvCorridorClearAlongDir(chr->prop, &u, distance);
}

int32_t chrHasStoppedOrPatroling(ChrRecord* chr) {
    switch (ChrAction(chr->action)) {
    case ChrAction::STAND: return chr->act_stand.prestand == 0 && chr->act_stand.reaim == 0 ? 1 : 0;
    case ChrAction::PATROL: return 1;
    case ChrAction::ANIM: {
        if (chr->act_anim.flag04) return 1;
        if (!chr->model) return 0;
        const float frame = objecthandlerGetModelField28(chr->model);
        // An animation played forward has stopped at its end frame, and one played backward at
        // frame 0.
        if (modelGetAnimSpeed(chr->model) >= 0.0f) return frame >= modelGetAnimEndFrame(chr->model) ? 1 : 0;
        return frame <= 0.0f ? 1 : 0;
    }
    default: return 0;
    }
}

void chrlvActorShuffleFeet(ChrRecord* chr) {
    PropRecord* player = get_curplayer_positiondata();
    // Without a player the bearing is taken as pi, straight behind, so the surprise branch is not
    // entered.
    const float a = player ? get_distance_actor_to_position(chr, &player->pos) : gmath::kPi;
    if (a < kShuffleFront || a > kShuffleBack) {
        chrlvSpotTavoAnimationRelated(chr, 16.0f);
        chrlvResetAim(chr);
        chr->action = uint8_t(ChrAction::SURPRISED);
        chr->sleep = 0;
        return;
    }
    if (!chrHasStoppedOrPatroling(chr)) chrlvKneelingAnimationRelated(chr);
}

int32_t chrIsNotDeadOrShot(ChrRecord* chr) {
    switch (ChrAction(chr->action)) {
    case ChrAction::DIE:
    case ChrAction::DEAD:
    case ChrAction::PREARGH: return 0;
    case ChrAction::ARGH: return chr->chrflags & ChrFlag::INTERRUPTIBLE_ARGH ? 1 : 0;
    default: return 1;
    }
}

// This is not the opposite of chrIsNotDeadOrShot: a chr in PREARGH gets 0 from both.
int32_t chrIsDead(ChrRecord* chr) {
    return chr->action == uint8_t(ChrAction::DIE) || chr->action == uint8_t(ChrAction::DEAD) ? 1 : 0;
}

int32_t chrlvRayHitsCircle2D(const Coord3d* origin, const Coord3d* direction, const Coord3d* centre, float radius) {
    const float wx = centre->x - origin->x, wz = centre->z - origin->z;
    const float w2 = wx * wx + wz * wz, r2 = radius * radius;
    const float v2 = direction->x * direction->x + direction->z * direction->z;
    // Without a direction the question becomes whether the origin lies in the circle.
    if (v2 == 0.0f) return r2 >= w2 ? 1 : 0;
    const float t = wx * direction->x + wz * direction->z;
    // Compares squares, so it needs no root and no unit direction. With direction (0, 2), centre
    // (3, 10) and radius 5, t is 20 and 400 >= (109 - 25) * 4 = 336 is a hit; with radius 2 the
    // limit is 420, a miss. The centre must lie ahead of the origin, so a circle around the origin
    // with its centre behind is not hit.
    return t > 0.0f && t * t >= (w2 - r2) * v2 ? 1 : 0;
}
