// auto_scripted.cpp -- the scripted player and camera actions: auto-aim, warps, facing a chr or a
// point, aiming a tank, forcing the player's whole position and view, forcing a camera mode, and
// setting a hand's ammunition, each family read once and fired by the schedule.
#include "engine/auto_scripted.h"

#include <cmath>
#include <cstdio>

#include "engine/auto_events.h"
#include "engine/auto_scripted_local.h"
#include "game/bg/bg.h"
#include "game/boss/boss.h"
#include "game/chr/chr.h"
#include "game/front/front_rules.h"
#include "game/gun/gun.h"
#include "game/math/gmath.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "platform/automation/automation.h"
#include "platform/config/config.h"
#include "platform/env/switches.h"

// Brings an angle into the range from 0 up to but not including a full turn. fmod keeps the sign
// of its input, so -90 stays -90 and gains a turn to become 270, while 725 becomes 5.
float autoWrapDegrees(float deg) {
    float w = std::fmod(deg, AUTO_FULL_TURN);
    if (w < 0.0f) w += AUTO_FULL_TURN;
    if (w >= AUTO_FULL_TURN) w -= AUTO_FULL_TURN; // a tiny negative rounds up to a whole turn
    return w;
}

// Finds a pad of the loaded setup by its script number. Numbers below AUTO_BOUND_PAD_BASE index
// the plain pads; the base itself is bound pad 0, and base + 3 is bound pad 3. The result is null
// for any number without a pad, and `listThere` tells a list that is not loaded from a number past
// its end. A negative number reports false there whatever is loaded.
PadRecord* autoScriptPad(int32_t pad, bool* listThere) {
    *listThere = false;
    if (pad < 0) return nullptr;
    if (pad < AUTO_BOUND_PAD_BASE) {
        *listThere = g_CurrentSetup.pads != nullptr;
        // The list pointer is tested before the count, so the count matters only once a list is
        // loaded.
        return *listThere && pad < g_SetupPadCount ? &g_CurrentSetup.pads[pad] : nullptr;
    }
    const int32_t bound = pad - AUTO_BOUND_PAD_BASE;
    *listThere = g_CurrentSetup.boundPads != nullptr;
    return *listThere && bound < g_SetupBoundPadCount ? &g_CurrentSetup.boundPads[bound].pad : nullptr;
}

namespace {

// The eye height of a player whose head and base height give none.
constexpr float kEyeHeightFallback = 160.33334f;
// The floor follower's easing factor and the smoothed position's scale.
constexpr float kFloorEase = 0.17f;
// The smoothed position is stored divided by this scale, so the accumulator for a coordinate of
// 100 holds 1000.
constexpr float kSmoothScale = 0.1f;
// The first two modes need a dead player, and the third needs a camera pad or a cutscene view;
// cameraModeAct enforces both.
constexpr int32_t kCameraDeath = 5, kCameraDeathFade = 6, kCameraCinema = 7;
// Both ends are included. An ammo type outside this range is never used to index the player's
// reserves.
constexpr int32_t kFirstAmmoType = 1, kLastAmmoType = 29;

bool verbose() { return sw::HALVO_VERBOSE.on(); }

void flushVerbose() { std::fflush(stderr); }

// Null when there is no current player as well as when the player has no prop, so a non-null
// result also proves that g_CurrentPlayer can be used.
PropRecord* playerProp() { return g_CurrentPlayer ? g_CurrentPlayer->prop : nullptr; }

// The yaw in degrees that looks along (dx, dz), plus the offset.
float yawFacing(float dx, float dz, float offset) {
    // The angle is taken away from a whole turn because yaw runs the opposite way to atan2. A
    // target straight along +x gives a quarter turn, hence a yaw of 270. The offset goes in before
    // the wrap, so an offset of 100 gives 370 and ends as 10.
    return autoWrapDegrees((gmath::kTwoPi - gmath::atan2f(dx, dz)) * AUTO_FULL_TURN / gmath::kTwoPi + offset);
}

// ---- Auto-aim (any mode) ----

bool autoAimFallback(void* out) {
    int32_t frame = -1, enabled = 0;
    const bool haveFrame = autoEnvInt(sw::HALVO_AUTO_AUTOAIM_FRAME, 10, &frame);
    const bool haveEnabled = autoEnvInt(sw::HALVO_AUTO_AUTOAIM, 0, &enabled);
    // Half a setting makes no event: the frame and the value must both be readable.
    if (!haveFrame || !haveEnabled) return false;
    autoEventAs<PcScriptedAutoAimEvent>(out) = {{frame, 0}, enabled};
    return true;
}

// Sets the player's auto-aim and then both axes to the same value. It always reports success, so
// the event is done even when there is no current player; in that case the axis settings and the
// tracking are left alone.
bool autoAimAct(void* event, int32_t frame) {
    // Any non-zero number counts as on, so the setters and the log line see just 0 or 1.
    const int32_t on = autoEventAs<PcScriptedAutoAimEvent>(event).enabled != 0 ? 1 : 0;
    cur_player_set_autoaim(on);
    if (PlayerRecord* r = g_CurrentPlayer) {
        set_TAVOdata_autoaim_x(on);
        set_TAVOdata_autoaim_y(on);
        // The tracking restarts from nothing under the new setting.
        r->autoAimYValue = r->autoAimXValue = 0.0f;
        r->autoAimYTarget = r->autoAimXTarget = nullptr;
    }
    std::fprintf(stderr, "[AUTO_AUTOAIM] frame=%d enabled=%d\n", frame, on);
    return true;
}

// ---- Warps ----

bool warpFallback(void* out) {
    int32_t frame = -1, pad = -1;
    const bool haveFrame = autoEnvInt(sw::HALVO_AUTO_WARP_FRAME, 10, &frame);
    const bool havePad = autoEnvInt(sw::HALVO_AUTO_WARP_PAD, 10, &pad);
    // Unlike the other position and facing fallbacks, this one also turns down a negative frame or
    // pad, so neither becomes an event.
    if (!haveFrame || !havePad || frame < 0 || pad < 0) return false;
    auto& e = autoEventAs<PcScriptedWarpEvent>(out);
    // fieldsGiven starts at 1, for the pad alone, which makes warpAct use the plain warp.
    e = {{frame, 0}, pad, 0.0f, 0.0f, 0.0f, 1};
    // Any one offset selects the offset form; the missing ones are 0.
    const bool right = autoEnvReal(sw::HALVO_AUTO_WARP_PAD_RIGHT_OFFSET, &e.right);
    // Each offset is read in its own statement. Joined in a single || expression, a right offset
    // that was given would skip the reads of the other two.
    const bool forward = autoEnvReal(sw::HALVO_AUTO_WARP_PAD_FORWARD_OFFSET, &e.forward);
    const bool height = autoEnvReal(sw::HALVO_AUTO_WARP_PAD_Y_OFFSET, &e.height);
    // Four fields are the pad and its three offsets, the same count a full script entry would
    // give.
    if (right || forward || height) e.fieldsGiven = 4;
    return true;
}

// Chooses the warp by how many fields were given, not by their values, so offsets written out as 0
// still take the offset form. A warp that returns 0 leaves the event pending.
bool warpAct(void* event, int32_t) {
    const auto& e = autoEventAs<PcScriptedWarpEvent>(event);
    if (e.pad < 0) return false;
    if (e.fieldsGiven >= AUTO_WARP_OFFSET_FIELDS)
        return portWarpTavoToPadOffsetY(e.pad, e.right, e.forward, e.height) != 0;
    return portWarpTavoToPad(e.pad) != 0;
}

bool warpChrFallback(void* out) {
    int32_t frame = -1, chr = -1;
    const bool haveFrame = autoEnvInt(sw::HALVO_AUTO_WARP_CHR_FRAME, 10, &frame);
    const bool haveChr = autoEnvInt(sw::HALVO_AUTO_WARP_CHRNUM, 10, &chr);
    if (!haveFrame || !haveChr) return false;
    auto& e = autoEventAs<PcScriptedWarpChrEvent>(out);
    // Two fields are the chr and the distance. The distance counts as given even when its default
    // was used, because both forms of the warp need one.
    e = {{frame, 0}, chr, autoEnvRealOr(sw::HALVO_AUTO_WARP_CHR_DISTANCE, AUTO_WARP_CHR_DEFAULT_DISTANCE), 0.0f, 2};
    // Only a readable angle raises the count. An angle of 0 is therefore a real request, distinct
    // from no angle at all.
    if (autoEnvReal(sw::HALVO_AUTO_WARP_CHR_ANGLE, &e.angle)) e.fieldsGiven = AUTO_WARP_CHR_ANGLE_FIELDS;
    return true;
}

// Without an angle the choice of spot is left to portWarpTavoNearChr; with one, the spot is asked
// for at that angle and distance.
bool warpChrAct(void* event, int32_t) {
    const auto& e = autoEventAs<PcScriptedWarpChrEvent>(event);
    if (e.fieldsGiven >= AUTO_WARP_CHR_ANGLE_FIELDS)
        return portWarpTavoNearChrAtAngle(e.chrNum, e.distance, e.angle) != 0;
    return portWarpTavoNearChr(e.chrNum, e.distance) != 0;
}

// ---- Facing ----

bool faceChrFallback(void* out) {
    int32_t frame = -1, chr = -1;
    const bool haveFrame = autoEnvInt(sw::HALVO_AUTO_FACE_CHR_FRAME, 10, &frame);
    const bool haveChr = autoEnvInt(sw::HALVO_AUTO_FACE_CHRNUM, 10, &chr);
    if (!haveFrame || !haveChr) return false;
    autoEventAs<PcScriptedFaceChrEvent>(out) = {{frame, 0}, chr,
                                                autoEnvRealOr(sw::HALVO_AUTO_FACE_CHR_YAW_OFFSET, 0.0f)};
    return true;
}

// Turns the player towards a chr in the horizontal plane only; the pitch stays as it was. It
// fails, leaving the event pending, while the chr or either prop is missing.
bool faceChrAct(void* event, int32_t frame) {
    const auto& e = autoEventAs<PcScriptedFaceChrEvent>(event);
    const PropRecord* own = playerProp();
    const ChrRecord* chr = chrFindByLiteralId(e.chrNum);
    if (!own || !chr || !chr->prop) return false;
    const float dx = chr->prop->pos.x - own->pos.x, dz = chr->prop->pos.z - own->pos.z;
    // The comparison is of squared length, so the limit is one unit: offsets of 0.6 and 0.6 give
    // 0.72 and are refused.
    if (dx * dx + dz * dz < 1.0f) return false; // standing on the player: no direction
    const float yaw = yawFacing(dx, dz, e.yawOffset);
    g_CurrentPlayer->yaw = yaw;
    // Comes after the new yaw is stored, the order kept wherever this code writes the player's
    // angles.
    tavoviewApplyVertaTheta();
    if (verbose()) {
        std::fprintf(stderr, "[AUTO_FACE_CHR] frame=%d chr=%d yaw=%.2f offset=%.2f dx=%.1f dz=%.1f\n", frame,
                     e.chrNum, yaw, e.yawOffset, dx, dz);
        flushVerbose();
    }
    return true;
}

// The coordinates are read straight into `out`, so a false return can leave it partly filled. Its
// contents count only when the result is true.
bool faceCoordFallback(void* out) {
    int32_t frame = -1;
    auto& e = autoEventAs<PcScriptedFaceCoordEvent>(out);
    const bool haveFrame = autoEnvInt(sw::HALVO_AUTO_FACE_COORD_FRAME, 10, &frame);
    const bool haveX = autoEnvReal(sw::HALVO_AUTO_FACE_COORD_X, &e.x);
    const bool haveY = autoEnvReal(sw::HALVO_AUTO_FACE_COORD_Y, &e.y);
    const bool haveZ = autoEnvReal(sw::HALVO_AUTO_FACE_COORD_Z, &e.z);
    if (!haveFrame || !haveX || !haveY || !haveZ) return false;
    e.ev.frame = frame;
    e.yawOffset = autoEnvRealOr(sw::HALVO_AUTO_FACE_COORD_YAW_OFFSET, 0.0f);
    e.pitchOffset = autoEnvRealOr(sw::HALVO_AUTO_FACE_COORD_PITCH_OFFSET, 0.0f);
    return true;
}

// Turns the player towards a point in both yaw and pitch. Both angles are worked out before
// anything is written, so a refused target leaves the view as it was.
bool faceCoordAct(void* event, int32_t frame) {
    const auto& e = autoEventAs<PcScriptedFaceCoordEvent>(event);
    const PropRecord* own = playerProp();
    if (!own) return false;
    const float dx = e.x - own->pos.x, dy = e.y - own->pos.y, dz = e.z - own->pos.z;
    const float h = std::sqrt(dx * dx + dz * dz);
    // Both distances must be short for a refusal. A target 50 units straight overhead has no
    // horizontal distance but still gives a pitch.
    if (h < 1.0f && std::fabs(dy) < 1.0f) return false; // the target is where the player is
    const float yaw = yawFacing(dx, dz, e.yawOffset);
    float pitch = gmath::atan2f(dy, h);
    // An angle past half a turn is brought to its negative equal: 7/4 pi becomes -1/4 pi, which is
    // a pitch of -45 degrees rather than 315.
    if (pitch > gmath::kPi) pitch -= gmath::kTwoPi; // below the horizon
    // The offset is in degrees, so it is added after the conversion from radians.
    pitch = pitch * AUTO_FULL_TURN / gmath::kTwoPi + e.pitchOffset;
    PlayerRecord* r = g_CurrentPlayer;
    r->yaw = yaw;
    r->pitch = pitch;
    // Any turning still under way is stopped, so that leftover speed does not carry the view off
    // the target.
    r->yawSpeed = r->pitchSpeed = 0.0f;
    tavoviewApplyVertaTheta();
    if (verbose()) {
        std::fprintf(stderr,
                     "[AUTO_FACE_COORD] frame=%d target=(%.1f,%.1f,%.1f) yaw=%.2f pitch=%.2f yoff=%.2f poff=%.2f "
                     "dx=%.1f dy=%.1f dz=%.1f\n",
                     frame, e.x, e.y, e.z, yaw, pitch, e.yawOffset, e.pitchOffset, dx, dy, dz);
        flushVerbose();
    }
    return true;
}

bool tankFaceFallback(void* out) {
    int32_t frame = -1;
    auto& e = autoEventAs<PcScriptedTankFaceCoordEvent>(out);
    const bool haveFrame = autoEnvInt(sw::HALVO_AUTO_TANK_FACE_COORD_FRAME, 10, &frame);
    const bool haveX = autoEnvReal(sw::HALVO_AUTO_TANK_FACE_COORD_X, &e.x);
    const bool haveY = autoEnvReal(sw::HALVO_AUTO_TANK_FACE_COORD_Y, &e.y);
    const bool haveZ = autoEnvReal(sw::HALVO_AUTO_TANK_FACE_COORD_Z, &e.z);
    if (!haveFrame || !haveX || !haveY || !haveZ) return false;
    e.ev.frame = frame;
    return true;
}

// Succeeds whenever the player is in a tank, since the aiming call gives no result to test.
// Outside a tank the event stays pending.
bool tankFaceAct(void* event, int32_t frame) {
    const auto& e = autoEventAs<PcScriptedTankFaceCoordEvent>(event);
    if (!isTavoInTank()) return false;
    portTankAimAtCoord(e.x, e.y, e.z);
    if (verbose()) {
        std::fprintf(stderr, "[AUTO_TANK_FACE_COORD] frame=%d target=(%.1f,%.1f,%.1f)\n", frame, e.x, e.y, e.z);
        flushVerbose();
    }
    return true;
}

// ---- Force player ----

// The tile the forced position stands on: the pad's, else the player's collision tile, else its prop's.
StanTile* forcedTile(const PlayerRecord& r, int32_t pad) {
    StanTile* tile = r.stanTile;
    bool listThere = false;
    // A pad that is found replaces the player's tile even if its own tile is null; the next line
    // then goes to the prop's tile, not back to the collision tile. A pad of -1 finds nothing and
    // keeps the player's tile.
    if (const PadRecord* p = autoScriptPad(pad, &listThere)) tile = p->stan;
    if (!tile && r.prop) tile = r.prop->floorTile;
    return tile;
}

// An eye height of 1 or less (or none) gives way to the base height, else to the fallback.
float usableEyeHeight(const PlayerRecord& r, float eye) {
    // With an eye of 0 and a standHeight of 150 the result is 150; with a standHeight of 0 as
    // well, it is the fallback.
    if (eye > 1.0f) return eye;
    return r.standHeight > 1.0f ? r.standHeight : kEyeHeightFallback;
}

// Puts the player at an exact eye position and view, as if placed there at rest. The player, prop
// and tile are all checked before the first write, so a failed attempt changes nothing. The one
// tile then serves the collision move, the prop and the current room, which keeps the three in
// agreement.
bool forcePlayerAct(void* event, int32_t frame) {
    const auto& e = autoEventAs<PcScriptedForcePlayerEvent>(event);
    PlayerRecord* r = g_CurrentPlayer;
    if (!r || !r->prop) return false;
    StanTile* tile = forcedTile(*r, e.pad);
    if (!tile) return false;

    float eye = 0.0f;
    // A height given by the event also becomes the head height. Otherwise the present head height
    // is only read, and it stays unchanged even when a substitute is used for the sum below.
    if (e.fieldsGiven >= AUTO_FORCE_PLAYER_HEIGHT_FIELDS) {
        eye = usableEyeHeight(*r, e.height);
        r->headPos.y = eye;
    } else {
        eye = usableEyeHeight(*r, r->headPos.y);
    }

    // What a spawn clears: the speeds, the fall and landing, the push.
    r->forwardSpeed = r->strafeSpeed = r->yawSpeed = r->pitchSpeed = 0.0f;
    r->fallSpeed = 0.0f;
    r->landingSpring = r->landingDip = r->landingDipSpeed = 0.0f;
    r->landingDipTicks = 0;
    r->pushVelocity = {0.0f, 0.0f, 0.0f};

    // The event's y is the eye, not the feet: a y of 500 with an eye height of 160 puts the floor
    // at 340.
    const float floor = e.y - eye;
    r->feetHeight = r->floorHeight = floor;
    // The accumulator holds the height divided by the easing factor, so a floor of 340 needs 2000.
    // Seeding it this way starts the follower already settled, with no glide from the old floor.
    r->floorEaseAcc = floor / kFloorEase;

    Coord3d pos = {e.x, e.y, e.z};
    // Must run before the copies below, which take their values from collisionPos rather than from
    // the event.
    change_player_pos_to_target(r, &pos, tile);
    r->prop->pos = r->collisionPos;
    r->prop->floorTile = tile;
    // With the previous position equal to the current one, the jump does not look like a movement
    // across the level.
    r->prevCollisionPos = r->collisionPos;
    r->smoothPosAcc = {r->collisionPos.x / kSmoothScale, r->collisionPos.y / kSmoothScale,
                       r->collisionPos.z / kSmoothScale};

    // Only the yaw is wrapped; the pitch is signed and is stored as given.
    r->yaw = autoWrapDegrees(e.yaw);
    r->pitch = e.pitch;
    tavoviewApplyVertaTheta();
    tavoviewSyncViewBasisFromHead();
    const int32_t room = getTileRoom(tile);
    g_BgCurrentRoom = room;
    if (verbose()) {
        std::fprintf(stderr,
                     "[AUTO_FORCE_PLAYER] frame=%d pos=(%.2f,%.2f,%.2f) yaw=%.2f pitch=%.2f height=%.2f pad=%d "
                     "room=%d\n",
                     frame, e.x, e.y, e.z, r->yaw, e.pitch, eye, e.pad, room);
        flushVerbose();
    }
    return true;
}

// ---- Camera mode ----

// One flag for both waiting lines: the first wait of either prints, later ones do not.
bool s_cameraWaitPrinted = false;

// The frame is checked first, so a bad mode text is reported only when a camera change was asked
// for. A missing pad variable is stored as -1, which cameraModeAct takes as no pad.
bool cameraModeFallback(void* out) {
    int32_t frame = -1;
    if (!autoEnvInt(sw::HALVO_AUTO_CAMERA_MODE_FRAME, 10, &frame) || frame < 0) return false;
    const char* text = sw::HALVO_AUTO_CAMERA_MODE.text();
    int32_t mode = 0;
    if (!autoCameraModeFromText(text, &mode)) {
        std::fprintf(stderr, "[HALVO-PC] invalid %s='%s'; camera-mode automation disabled\n",
                     sw::HALVO_AUTO_CAMERA_MODE.name(), text ? text : "");
        return false;
    }
    autoEventAs<PcScriptedCameraModeEvent>(out) = {{frame, 0}, mode,
                                                   autoEnvIntOr(sw::HALVO_AUTO_CAMERA_POSEND_PAD, 0, -1)};
    return true;
}

// True the first time either waiting line is due.
bool firstCameraWait() {
    // Testing and setting happen together, so a caller must ask only when it is about to print.
    if (s_cameraWaitPrinted) return false;
    s_cameraWaitPrinted = true;
    return true;
}

// Here false means wait and true means finished, whether the mode was set or refused. Modes other
// than death, death fade and cinema need only a player with a prop and a stage that is not the
// title.
bool cameraModeAct(void* event, int32_t) {
    const auto& e = autoEventAs<PcScriptedCameraModeEvent>(event);
    if (g_StageNum == AUTO_TITLE_STAGE || g_MainStageNum == AUTO_TITLE_STAGE) return false;
    PlayerRecord* r = g_CurrentPlayer;
    if (!r || !r->prop) return false;
    // Both death modes wait for isDead; this action does not kill the player itself.
    if ((e.mode == kCameraDeath || e.mode == kCameraDeathFade) && !r->isDead) {
        if (firstCameraWait())
            std::fprintf(stderr, "[HALVO-PC] waiting to force death camera until Tavo is dead; use %s/AMOUNT for a "
                                 "natural setup\n",
                         sw::HALVO_AUTO_DAMAGE_TAVO_FRAME.name());
        return false;
    }
    if (e.mode == kCameraCinema) {
        if (e.posendPad >= 0) {
            bool listThere = false;
            PadRecord* pad = autoScriptPad(e.posendPad, &listThere);
            // A number past a loaded list waits as well: no pad of this stage answers it.
            if (!pad) {
                if (firstCameraWait())
                    std::fprintf(stderr, "[HALVO-PC] waiting to force posend camera; %s=%d is not available yet\n",
                                 sw::HALVO_AUTO_CAMERA_POSEND_PAD.name(), e.posendPad);
                return false;
            }
            // The pad and the cutscene view are alternative sources for this camera, so choosing
            // the pad clears the other.
            g_CinemaCameraPad = pad;
            gTavoViewCutscene = nullptr;
        } else if (!g_CinemaCameraPad && !gTavoViewCutscene) {
            std::fprintf(stderr, "[HALVO-PC] refusing unseeded posend camera force; set %s to a valid setup pad\n",
                         sw::HALVO_AUTO_CAMERA_POSEND_PAD.name());
            return true; // given up for good
        }
    }
    tavoviewSetCameraMode(e.mode);
    return true;
}

// ---- Hand ammo ----

bool handAmmoFallback(void* out) {
    int32_t frame = -1, hand = -1, magazine = -1, reserve = -1;
    const bool haveFrame = autoEnvInt(sw::HALVO_AUTO_SET_HAND_AMMO_FRAME, 10, &frame);
    const bool haveHand = autoEnvInt(sw::HALVO_AUTO_SET_HAND_AMMO_HAND, 10, &hand);
    const bool haveMag = autoEnvInt(sw::HALVO_AUTO_SET_HAND_AMMO_MAG, 10, &magazine);
    const bool haveReserve = autoEnvInt(sw::HALVO_AUTO_SET_HAND_AMMO_RESERVE, 10, &reserve);
    // All four values are required, but their ranges are not checked here;
    // pcApplyScriptedSetHandAmmoEvent does that when the event fires.
    if (!haveFrame || !haveHand || !haveMag || !haveReserve) return false;
    autoEventAs<PcScriptedHandAmmoEvent>(out) = {{frame, 0}, hand, magazine, reserve};
    return true;
}

// Goes through the public function, so scheduled events and direct calls obey the same checks.
bool handAmmoAct(void* event, int32_t frame) {
    const auto& e = autoEventAs<PcScriptedHandAmmoEvent>(event);
    return pcApplyScriptedSetHandAmmoEvent(frame, e.hand, e.magazine, e.reserve) != 0;
}

// ---- Families ----

PcScriptedAutoAimEvent s_autoAimEvents[AUTO_AIM_EVENT_MAX];
PcScriptedWarpEvent s_warpEvents[AUTO_EVENT_SCRIPT_MAX];
PcScriptedWarpChrEvent s_warpChrEvents[AUTO_EVENT_SCRIPT_MAX];
PcScriptedFaceChrEvent s_faceChrEvents[AUTO_EVENT_SCRIPT_MAX];
PcScriptedFaceCoordEvent s_faceCoordEvents[AUTO_EVENT_SCRIPT_MAX];
PcScriptedTankFaceCoordEvent s_tankFaceEvents[AUTO_EVENT_SCRIPT_MAX];
PcScriptedForcePlayerEvent s_forcePlayerEvents[AUTO_EVENT_SCRIPT_MAX];
// One slot is enough: this family has no script, and its fallback makes a single event.
PcScriptedCameraModeEvent s_cameraModeEvent[1];
PcScriptedHandAmmoEvent s_handAmmoEvents[AUTO_EVENT_SCRIPT_MAX];

constexpr AutoFire AT = AutoFire::AtFrame;

// The initialisers go by position: script variable, extra script variable, syntax, defaults,
// fallback, action, firing rule, event storage and a flag that starts false. A nullptr marks a
// part the family does not have.
AutoFamily s_autoAim = {&sw::HALVO_AUTO_AUTOAIM_SCRIPT, nullptr, &g_autoAutoAimSyntax, nullptr, autoAimFallback,
                        autoAimAct, AT, autoEventListOf(s_autoAimEvents), false};
AutoFamily s_warp = {&sw::HALVO_AUTO_WARP_SCRIPT, nullptr, &g_autoWarpSyntax, nullptr, warpFallback, warpAct, AT,
                     autoEventListOf(s_warpEvents), false};
AutoFamily s_warpChr = {&sw::HALVO_AUTO_WARP_CHR_SCRIPT, nullptr, &g_autoWarpChrSyntax, &g_autoWarpChrDefaults,
                        warpChrFallback, warpChrAct, AT, autoEventListOf(s_warpChrEvents), false};
AutoFamily s_faceChr = {&sw::HALVO_AUTO_FACE_CHR_SCRIPT, nullptr, &g_autoFaceChrSyntax, nullptr, faceChrFallback,
                        faceChrAct, AT, autoEventListOf(s_faceChrEvents), false};
AutoFamily s_faceCoord = {&sw::HALVO_AUTO_FACE_COORD_SCRIPT, &sw::HALVO_AUTO_FACE_COORD_SCRIPT_EXTRA,
                          &g_autoFaceCoordSyntax, nullptr, faceCoordFallback, faceCoordAct, AT,
                          autoEventListOf(s_faceCoordEvents), false};
AutoFamily s_tankFace = {&sw::HALVO_AUTO_TANK_FACE_COORD_SCRIPT, nullptr, &g_autoTankFaceSyntax, nullptr,
                         tankFaceFallback, tankFaceAct, AT, autoEventListOf(s_tankFaceEvents), false};
// There is no fallback here, so a forced position can come only from the two script variables.
AutoFamily s_forcePlayer = {&sw::HALVO_AUTO_FORCE_PLAYER_SCRIPT, &sw::HALVO_AUTO_FORCE_PLAYER_SCRIPT_EXTRA,
                            &g_autoForcePlayerSyntax, &g_autoForcePlayerDefaults, nullptr, forcePlayerAct, AT,
                            autoEventListOf(s_forcePlayerEvents), false};
// FromFrame, unlike AT in the other families, suits an action that may have to wait for a death or
// for a pad to load.
AutoFamily s_cameraMode = {nullptr, nullptr, nullptr, nullptr, cameraModeFallback, cameraModeAct,
                           AutoFire::FromFrame, autoEventListOf(s_cameraModeEvent), false};
AutoFamily s_handAmmo = {&sw::HALVO_AUTO_SET_HAND_AMMO_SCRIPT, nullptr, &g_autoHandAmmoSyntax, nullptr,
                         handAmmoFallback, handAmmoAct, AT, autoEventListOf(s_handAmmoEvents), false};

// Used for the reset alone; the order here does not decide the order of firing. A family left out
// of this list would keep its events from one test case to the next.
AutoFamily* const kFamilies[] = {&s_autoAim,   &s_warp,        &s_warpChr,    &s_faceChr, &s_faceCoord,
                                 &s_tankFace, &s_forcePlayer, &s_cameraMode, &s_handAmmo};

bool deterministic() { return g_deterministic != 0; }

} // namespace

// Auto-aim is allowed in every mode. The functions below pass the deterministic setting instead;
// when it is off their families are still read at the first call, but nothing fires.
void pcMaybeApplyScriptedAutoAim(int32_t frame) { autoFireFamily(&s_autoAim, frame, true); }
void pcMaybeApplyScriptedWarp(int32_t frame) { autoFireFamily(&s_warp, frame, deterministic()); }
void pcMaybeApplyScriptedWarpChr(int32_t frame) { autoFireFamily(&s_warpChr, frame, deterministic()); }
void pcMaybeApplyScriptedFaceChr(int32_t frame) { autoFireFamily(&s_faceChr, frame, deterministic()); }
void pcMaybeApplyScriptedFaceCoord(int32_t frame) { autoFireFamily(&s_faceCoord, frame, deterministic()); }
void pcMaybeApplyScriptedForcePlayer(int32_t frame) { autoFireFamily(&s_forcePlayer, frame, deterministic()); }
void pcMaybeApplyScriptedTankFaceCoord(int32_t frame) { autoFireFamily(&s_tankFace, frame, deterministic()); }
void pcMaybeApplyScriptedCameraMode(int32_t frame) { autoFireFamily(&s_cameraMode, frame, deterministic()); }
void pcMaybeApplyScriptedSetHandAmmo(int32_t frame) { autoFireFamily(&s_handAmmo, frame, deterministic()); }

// Sets one hand's magazine and the reserve for its weapon's ammo type. It returns 0 before any
// write if there is no player, the hand is not 0 or 1, an amount is negative, or the hand has no
// magazine to write to.
int32_t pcApplyScriptedSetHandAmmoEvent(int32_t frame, int32_t hand, int32_t magazine, int32_t reserve) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r || !g_playerPerm || hand < 0 || hand > 1 || magazine < 0 || reserve < 0) return 0;
    int32_t* loaded = currentPlayerHandLoadedAmmo(hand);
    if (!loaded) return 0;
    *loaded = magazine;
    const int32_t weapon = getCurrentPlayerWeaponId(hand);
    const int32_t type = get_ammo_type_for_weapon(weapon);
    const bool typed = type >= kFirstAmmoType && type <= kLastAmmoType;
    // A weapon whose type is outside 1 to 29 has no reserve to set. The magazine is still changed
    // and the call still succeeds, with the reserve traced as -1.
    if (typed) r->ammoReserve[type] = reserve;
    if (sw::HALVO_TRACE_SCRIPTED_AMMO.present())
        std::fprintf(stderr, "[AUTO_SET_HAND_AMMO] frame=%d hand=%d weapon=%d ammo_type=%d mag=%d reserve=%d\n",
                     frame, hand, weapon, type, *loaded, typed ? reserve : -1);
    return 1;
}

// Clears every family, then the state kept outside them: the waiting-line flag, the scripted chr
// actions and the mission end. The next run reads its variables afresh.
void autoScriptedReset() {
    for (AutoFamily* family : kFamilies) autoFamilyReset(family);
    s_cameraWaitPrinted = false;
    autoScriptedChrReset();
    autoMissionEndReset();
}
