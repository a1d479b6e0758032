// tavoview_spawn.cpp -- putting a player into the level: the per-life reset, the starting loadout, the
// start pad choice, the placements on a pad or at a position, the multiplayer respawn and the preload of
// the models thrown and launched weapons need.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "formats/setup_format.h"
#include "game/bg/bg.h"
#include "game/chr/chr.h"
#include "game/front/front_rules.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/ramrom/ramrom.h"
#include "game/random/random.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "platform/env/switches.h"

namespace {

// Puts the current player into the level in layers: one routine clears the per-life state, another
// gives the starting weapons and eye height, and the placement routines then write position,
// floor, facing and tile. The multiplayer respawn runs the first two, picks a pad, places the
// player at a random facing and replays the stage's intro records for items and ammo. The port's
// placements go from intro to pad to position, each filling in what the next needs. Everything
// works on g_CurrentPlayer, so the caller must select the player first. Eye height must be set
// before a placement, because the eye is floor plus eye height.
constexpr float kEase = 0.17f;           // the floor follower's easing factor
// Accumulators hold the value divided by their factor, so a freshly placed player starts settled:
// a coordinate of 50 is stored as 500, and 500 x 0.1 gives 50 back.
constexpr float kSmoothScale = 0.1f;     // the smoothed position's accumulator scale
constexpr float kTakenDistance = 1000.0f; // another player this near a pad takes it
constexpr float kBodyFadeTicks = 120.0f;
constexpr float kHeadStandFallback = 160.33334f;

// Falls back to 1 without a permanent player record, so the height formulas still give the default
// body's size.
float sizeScale() { return g_playerPerm ? g_playerPerm->sizeScale : 1.0f; }

// A player placed without a known eye height stands at its head's height, or the default body's.
void fixEyeStandHeight(PlayerRecord* r) {
    // A height above 1 counts as known and is kept, so repeated calls change nothing.
    if (r->eyeStandHeight > 1.0f) return;
    // At scale 1 a stand height of 160 gives an eye at 167, while an unknown one gives 185 - 10 =
    // 175.
    r->eyeStandHeight = r->standHeight > 1.0f ? r->standHeight * sizeScale() + 7.0f : 185.0f * sizeScale() - 10.0f;
}

} // namespace

// Turns a pad's look vector into the yaw the placement code uses, where facing is (-sin a, 0, cos
// a). The subtraction from a full turn matches that sign: look (1, 0) has atan2 of a quarter turn,
// a becomes three quarters, and the facing comes out as +x again.
float tavoviewPadSpawnAngle(const PadRecord* pad, float* raw) {
    float a = gmath::kTwoPi - gmath::atan2f(pad->look[0], pad->look[2]);
    // The caller's raw angle is taken before the optional half turn, so a log can show both.
    if (raw) *raw = a;
    if (sw::HALVO_PAD_LOOK_PI.present()) {
        a += gmath::kPi;
        while (a >= gmath::kTwoPi) a -= gmath::kTwoPi;
    }
    // Without the switch the angle is not wrapped, so a look straight along +z can give a full
    // turn rather than 0; sine and cosine do not mind.
    return a;
}

// Returns the current player's view, movement, health, aim, watch and fade fields to their
// start-of-life values. It leaves the prop, tile, yaw and eye height alone, so it has to run
// before the code that sets those, and before a body fade is started.
void init_player_TAVOdata() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    // Only games with more than one player take the control style from the per-player setting; a
    // single player keeps the one in force.
    if (getPlayerCount() > 1) cur_player_set_control_type(get_player_control_style(get_cur_playernum()));
    r->viewMode = 0;
    r->camEye = {0.0f, 0.0f, 0.0f};
    r->camLookAt = {0.0f, 0.0f, 1.0f};
    r->camUp = {0.0f, 1.0f, 0.0f};
    r->camGroundPos = {0.0f, 0.0f, 0.0f};
    r->camTile = nullptr;
    r->currentModelPos = r->currentModelPosView = r->currentRoomPos = {0.0f, 0.0f, 0.0f};
    r->landingSpring = r->landingDip = 0.0f;
    r->landingDipTicks = 0;
    r->landingDipSpeed = 0.0f;
    r->crouchPos = r->maxCrouchPos = 2;
    r->crouchOffset = r->crouchOffsetSpeed = 0.0f;
    r->collisionEnabled = 1;
    r->actionPressed = r->isDead = 0;
    r->health = r->healthBeforeHit = r->shownHealth = 1.0f;
    r->armour = r->armourBeforeHit = r->shownArmour = 0.0f;
    r->damageShowTimer = r->healthShowTimer = -1;
    r->pitchCentering = r->lookInputActive = r->lookedWhileRunning = 0;
    r->lookAheadToGround = r->lookAhead = r->centerLatched = 1;
    r->centerOnRun = r->isAiming = 0;
    r->autoAimY = r->autoAimX = 1;
    r->autoAimYValue = r->autoAimXValue = 0.0f;
    r->autoAimYTarget = r->autoAimXTarget = nullptr;
    r->autoAimYHold = r->autoAimXHold = -1;
    r->yawSpeed = r->yawSin = r->pitchSpeed = r->pitchSin = 0.0f;
    r->yawCos = r->pitchCos = 1.0f;
    // The same angle in two forms, signed and within 0 to 360: -4 + 360 = 356. Change them
    // together.
    r->pitch = -4.0f;
    r->pitch360 = 356.0f;
    r->strafeSpeed = r->strafeSpeedAcc = r->forwardSpeed = r->forwardSpeedAcc = 0.0f;
    r->forwardHeldTicks = 0;
    r->speedBoost = 1.0f;
    r->pushVelocity = {0.0f, 0.0f, 0.0f};
    // Negative times mark a fade as not running; the respawn later overwrites these to start the
    // body's fade.
    r->chrFadeElapsed = r->chrFadeDuration = -1.0f;
    r->chrFadeFrom = r->chrFadeTo = r->breathing = 0.0f;
    r->watchStateFrames = r->watchStateTicks = r->watchState = r->watchCloseRequested = r->watchHandVisible = 0;
    r->savedPitch = r->pitchFrom = r->pitchTo = r->pitchElapsed = r->pitchDuration = 0.0f;
    r->pitchAnimState = r->handAnimState = 0;
    r->handAnimFrame = 0.0f;
    r->watchHandModel = nullptr;
    r->watchHandMatrices = nullptr;
    r->outsideWatchMenu = 1;
    r->smoothPos = {0.0f, 0.0f, 1.0f};
    r->fadeRed = r->fadeGreen = r->fadeBlue = 255;
    r->fadeFromRed = r->fadeToRed = r->fadeFromGreen = r->fadeToGreen = r->fadeFromBlue = r->fadeToBlue = 255;
    r->fadeAlpha = r->fadeFromAlpha = r->fadeToAlpha = 0.0f;
    r->fadeElapsed = r->fadeDuration = -1.0f;
    r->prevButtons = r->prevButtons2 = 0;
    r->aimState = 0;
    r->swayTarget = 0.0f;
    r->leanOffset[0] = r->leanOffset[1] = 0.0f;
    r->neckOffset = 15.0f;
    r->registeredRoom = -1;
    r->aimPitch = r->aimYaw = 0.0f;
    r->altFloorActive = 0;
    r->altFloorTile = nullptr;
    // No intro camera eases the first-person view in from the record's 60 degrees, so the view starts at
    // the user's field of view.
    r->zoomFovy = r->zoomFrom = r->zoomTo = tavoviewGetBaseFovY();
}

// Starts a life's counters, sets the default eye height and equips the starting weapons, then
// returns that height (175 at scale 1, 0 without a player). The respawn needs the height before it
// works out where the eye goes.
float tavoviewPlayerSpawnRelated() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return 0.0f;
    r->killsThisLife = 0;
    r->mpMenuCloseDelay = 0;
    r->lifeStartTime = mission_timer;
    r->eyeStandHeight = 185.0f * sizeScale() - 10.0f;
    tavoinvAddInvItem(1);
    currentPlayerEquipWeaponWrapper(1, starting_weapon[1]);
    currentPlayerEquipWeaponWrapper(0, starting_weapon[0]);
    r->handModelHidden[0] = r->handModelHidden[1] = 0;
    for (int hand = 0; hand < 2; ++hand) {
        // A hand without a starting weapon keeps its model fields. For the others the held model
        // is forgotten and the weapon is queued as pending.
        if (starting_weapon[hand] == 0) continue;
        r->handModelItem[hand] = 0;
        r->handModelState[hand] = -1;
        r->pendingModelItem[hand] = starting_weapon[hand];
    }
    return r->eyeStandHeight;
}

// Walks the start pads in turn from the player's own cursor and returns the first with no other
// player near; chance decides only when each pad is taken. The result is an index into g_Startpad,
// or 0 when there are no pads, so callers check the count themselves.
int32_t tavoviewGetRandomSpawnPadIndex() {
    PlayerRecord* r = g_CurrentPlayer;
    const int32_t n = startpadcount;
    // Without start pads there is nothing to choose and nothing to divide by.
    if (n <= 0 || !r) return 0;
    // Advancing first makes successive lives start on different pads: with 4 pads and a cursor at
    // 5, the cursor becomes 6 and the candidate is pad 2.
    r->spawnPadCursor += 1;
    int32_t candidate = r->spawnPadCursor % n;
    if (getPlayerCount() == 0) return candidate;
    for (int32_t tried = 0; tried < n; ++tried) {
        const PadRecord* pad = g_Startpad[candidate];
        bool taken = false;
        for (const PlayerRecord* other : g_playerPointers) {
            // A null pad entry skips the distance test for each player and so counts as free; the
            // respawn copes with a null pad.
            if (!other || other == r || !other->prop || !pad) continue;
            // Distance is measured on the ground plane only, so a player on another storey above
            // the pad also takes it.
            const float dx = other->prop->pos.x - pad->pos.x, dz = other->prop->pos.z - pad->pos.z;
            if (std::sqrt(dx * dx + dz * dz) < kTakenDistance) taken = true;
        }
        if (!taken) return candidate;
        // Leaves before moving the cursor again, so it stays on the last pad tried.
        if (tried + 1 == n) break; // n candidates in all
        r->spawnPadCursor += 1;
        candidate = r->spawnPadCursor % n;
    }
    // The modulo is unsigned so that a large random value cannot become a negative index.
    return int32_t(randomGetNext() % uint32_t(n));
}

// Brings the current player back to life: state reset, pad choice, placement, then inventory and
// ammo from the intro records, and last the body's fade-in. The reset comes first because later
// steps overwrite some of its values.
void mp_respawn_handler() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    const uint8_t* intro = reinterpret_cast<const uint8_t*>(g_CurrentSetup.intro);
    init_player_TAVOdata();
    tavoviewPlayerSpawnRelated();
    g_UpperTextDisplayFlag = 0;
    r->isDead = 0;
    r->deathFadeStarted = 0;
    r->deathAnimPending = 1;
    r->deathBloodDone = 0;
    r->healthDisplayRow = r->damageDisplayRow = 7;
    r->sightHideMask = 2;
    r->hudHideBits = 0;

    const int32_t pads = startpadcount;
    const PadRecord* pad = nullptr;
    // A lone player always gets the first pad, and the cursor is not touched.
    if (pads > 0) pad = g_Startpad[getPlayerCount() >= 2 ? tavoviewGetRandomSpawnPadIndex() : 0];
    Coord3d at{0.0f, 0.0f, 0.0f};
    StanTile* tile = nullptr;
    if (pad) {
        at = pad->pos;
        tile = pad->stan;
    } else {
        // Without start pads the player starts as the stage intro starts it: on the tile nearest the origin.
        tile = stanFindNearestTilePoint(&at.x, &at.y, &at.z, 30.0f);
    }
    float y;
    if (PropRecord* tank = g_PlayerTankProp) y = stanGetPositionYValue(tank->floorTile, tank->pos.x, tank->pos.z) + g_PlayerTankYOffset;
    else if (r->altFloorActive) y = stanGetPositionYValue(r->altFloorTile, at.x, at.z);
    else y = stanGetPositionYValue(tile, at.x, at.z);
    // Feet, floor and accumulator agree from the start, so there is no step to ease out: a floor
    // at 34 is stored as 34 / 0.17 = 200.
    r->feetHeight = r->floorHeight = y;
    r->floorEaseAcc = y / kEase;
    const float eye = y + r->eyeStandHeight;

    // The facing is random and the pad's look is not used. Yaw in degrees and the facing vector
    // come from the same angle: a quarter turn gives yaw 90 and facing (-1, 0, 0).
    const float a = randomIn(0.0f, gmath::kTwoPi);
    r->yaw = a * 360.0f / gmath::kTwoPi;
    r->facingDir = {-std::sin(a), 0.0f, std::cos(a)};

    const Coord3d pos = {at.x, eye, at.z};
    // The previous position is set as well, so the jump from the place of death does not look like
    // one frame's movement.
    r->collisionPos = r->viewFloorPoint = r->viewTilePoint = r->prevCollisionPos = pos;
    r->stanTile = r->viewTile = tile;
    if (r->prop) {
        r->prop->pos = pos;
        r->prop->floorTile = tile;
    }
    r->collisionRadius = 30.0f;
    r->viewLook = {1.0f, 0.0f, 0.0f};
    r->viewUp = {0.0f, 1.0f, 0.0f};
    r->smoothPosAcc = {r->viewTilePoint.x / kSmoothScale, r->viewTilePoint.y / kSmoothScale,
                       r->viewTilePoint.z / kSmoothScale};

    tavoinvReinitInv();
    // Cleared before the intro records are read, so the reserve holds only what this life is
    // given.
    for (int32_t& reserve : r->ammoReserve) reserve = 0;
    const int32_t set = check_ramrom_flags();
    // Intro records differ in length, so only the type word is read until the type is known. A
    // null intro skips the loop and gives nothing.
    for (const uint8_t* at8 = intro; at8;) {
        int32_t w[4];
        std::memcpy(w, at8, sizeof(int32_t));
        const uint32_t type = uint32_t(w[0]);
        if (type == setupfmt::kIntroEnd) break;
        // Also keeps the type within the size table used to step to the next record.
        if (type >= setupfmt::kIntroTypes) break; // the loader lets no other type through
        if (type == 1 || type == 2) {
            std::memcpy(w, at8, 4 * sizeof(int32_t));
            // The fourth word names the set a record belongs to; records for other sets are passed
            // over. A negative second item in a type 1 record means a single item, otherwise the
            // two are given as a pair.
            if (w[3] == set) {
                if (type == 2) give_cur_player_ammo(w[1], w[2]);
                else if (w[2] < 0) tavoinvAddInvItem(w[1]);
                else tavoinvAddDoublesInvItem(w[1], w[2]);
            }
        }
        at8 += setupfmt::kIntroPcBytes[type];
    }
    r->fallSpeed = -0.0001f;
    // Fades the body from its present opacity to full over 120 ticks. An alpha of 51 starts the
    // fade at 51 / 255 = 0.2, so a half-faded body does not jump.
    if (r->prop && r->prop->record) {
        const auto* body = static_cast<const ChrRecord*>(r->prop->record);
        r->chrFadeElapsed = 0.0f;
        r->chrFadeDuration = kBodyFadeTicks;
        r->chrFadeTo = 1.0f;
        r->chrFadeFrom = float(body->fadealpha) / 255.0f;
    }
}

// Places the player at a ground point with a known tile and yaw in radians. The height in pos is
// ignored: the eye is put above the floor found under x and z. Momentum, landing motion and
// smoothing are reset so nothing carries over from the old place.
void portApplySpawnStateFromPosition(const Coord3d* pos, StanTile* tile, float angle, float fallbackFloor) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r || !pos) return;
    fixEyeStandHeight(r);
    float floor = tavoviewYPositionRelated(tile, pos->x, pos->z);
    // A height of exactly 0 is read as no answer, so a floor that really lies at 0 also takes the
    // fallback; pass a fallback that suits the spot.
    if (floor == 0.0f) floor = fallbackFloor;
    r->floorEaseAcc = floor / kEase;
    r->feetHeight = r->floorHeight = floor;
    r->fallSpeed = 0.0f;
    r->landingSpring = r->landingDip = 0.0f;
    r->landingDipTicks = 0;
    r->landingDipSpeed = 0.0f;
    r->forwardSpeed = r->strafeSpeed = r->yawSpeed = r->pitchSpeed = 0.0f;
    r->pushVelocity = {0.0f, 0.0f, 0.0f};
    r->headPos = {0.0f, r->standHeight > 1.0f ? r->standHeight : kHeadStandFallback, 0.0f};

    Coord3d at = {pos->x, floor + r->eyeStandHeight, pos->z};
    // The prop, the previous position and the body below copy collisionPos, so this move has to
    // come before them.
    change_player_pos_to_target(r, &at, tile);
    r->facingDir = {-std::sin(angle), 0.0f, std::cos(angle)};
    r->yaw = angle * 360.0f / gmath::kTwoPi;
    if (r->prop) {
        r->prop->pos = r->collisionPos;
        r->prop->floorTile = tile;
    }
    r->prevCollisionPos = r->collisionPos;
    if (ModelInstance* body = r->bodyModel; body && body->header && body->header->root) {
        setsuboffset(body, &r->collisionPos);
        // The model turns the opposite way to the player's yaw: yaw 90 gives the body 270 degrees,
        // passed in radians.
        setsubroty(body, (360.0f - r->yaw) * gmath::kTwoPi / 360.0f);
    }
    r->smoothPosAcc = {r->viewTilePoint.x / kSmoothScale, r->viewTilePoint.y / kSmoothScale,
                       r->viewTilePoint.z / kSmoothScale};
    // Runs after yaw is written, since the view angles have to follow the new facing.
    tavoviewApplyVertaTheta();
    tavoviewPrimeSpawnHeadState();
    // Without a tile the current room stays as it was.
    if (tile) g_BgCurrentRoom = getTileRoom(tile);
}

// Works out floor and angle from a pad and hands them to the position placement. It moves the
// player only when the pad has a tile and the player a prop; otherwise just the eye height may
// change.
void portApplySpawnStateFromPad(const PadRecord* pad) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r || !pad) return;
    fixEyeStandHeight(r);
    StanTile* tile = pad->stan;
    float floor = tile ? tavoviewYPositionRelated(tile, pad->pos.x, pad->pos.z) : 0.0f;
    // The pad's own height stands in when the tile gives none.
    if (floor == 0.0f) floor = pad->pos.y;
    float raw = 0.0f;
    const float angle = tavoviewPadSpawnAngle(pad, &raw);
    if (tile && r->prop) {
        // The zero height is harmless because the position placement takes its height from the
        // floor.
        const Coord3d at = {pad->pos.x, 0.0f, pad->pos.z};
        portApplySpawnStateFromPosition(&at, tile, angle, floor);
    }
    if (sw::HALVO_VERBOSE.on())
        std::fprintf(stderr,
                     "[SPAWN_APPLY] pad_pos=(%.1f,%.1f,%.1f) look=(%.2f,%.2f,%.2f) floor_y=%.1f raw_angle=%.1f "
                     "angle=%.1f stan=%p room=%d\n",
                     pad->pos.x, pad->pos.y, pad->pos.z, pad->look[0], pad->look[1], pad->look[2], floor, raw, angle,
                     static_cast<void*>(tile), tile ? getTileRoom(tile) : -1);
}

// Applies to exactly one player and the first start pad; multiplayer games are left to the respawn
// routine.
void portApplyGameplaySpawnFromIntro() {
    PlayerRecord* r = g_CurrentPlayer;
    if (getPlayerCount() != 1 || !r || startpadcount < 1 || !g_Startpad[0]) return;
    if (r->prop) portApplySpawnStateFromPad(g_Startpad[0]);
    if (sw::HALVO_VERBOSE.on()) std::fprintf(stderr, "[INTRO] Applied gameplay spawn from %s\n", "authored spawn record");
}

namespace {
// Items thrown or launched, and the models of what they throw or launch.
struct ProjectileModel {
    uint32_t item;
    int32_t model;
};
// Two items may share one model, as 25 and 32 do with 202, so the table is searched by item.
constexpr ProjectileModel kProjectileModels[] = {{3, 186},  {24, 203}, {25, 202}, {26, 196}, {27, 201}, {28, 200},
                                                 {29, 199}, {32, 202}, {33, 226}, {34, 273}, {47, 245}, {48, 246}};
} // namespace

// Returns modelLoad's result, or 0 for an item outside the table, for which nothing is loaded.
int32_t weaponLoadProjectileModels(uint32_t item) {
    for (const ProjectileModel& p : kProjectileModels)
        if (p.item == item) return modelLoad(p.model);
    return 0;
}
