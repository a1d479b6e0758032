// tavoview_input.cpp -- one frame of controller input into the player's intentions: the control styles'
// button roles, aim mode, the trigger and its noise, weapon cycling, the action button and the tank,
// movement and turning speeds, pitch with its centring, crouch and lean, the zoom and aim-down-sights
// field of view, the crosshair drive and the scripted opening of the pause watch.
#include <algorithm>
#include <cmath>

#include "game/chr/chr.h"
#include "game/front/front_rules.h"
#include "game/gun/gun.h"
#include "game/joy/joy.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "game/tavoview/tavoview_aim.h"
#include "game/vi/vi.h"
#include "platform/config/settings_storage.h"
#include "platform/env/switches.h"
#include "platform/input/input.h"
#include "platform/sdl/platform_sdl.h"

namespace {

// Turns one frame of stick and button values into changes to the current player's record.
// tavoviewProcessInput first reduces the input to Roles, what is asked for, and StickDrive, which
// stick value drives which speed. The later steps read those two and the record, not the buttons.
// When controls are blocked both stay at their defaults and the steps still run, so speeds run
// down instead of freezing. The order matters: aim mode is settled before the direction buttons
// are read, and the speeds before the crosshair that trails them. Zoom memory and raw movement are
// kept per player in four slots, while the crouch toggle and the tank's turn filter are single
// values.
constexpr uint16_t kButtonA = 0x8000, kButtonB = 0x4000, kButtonZ = 0x2000, kButtonStart = 0x1000;
constexpr uint16_t kButtonsLR = 0x0030;
// D-pad and C buttons of one direction together.
constexpr uint16_t kUp = 0x0808, kDown = 0x0404, kLeft = 0x0202, kRight = 0x0101;

constexpr int32_t kStickDeadZone = 5;
// Stick value that counts as full deflection, measured after the dead zone has been taken off.
constexpr float kStickFull = 70.0f;
constexpr int32_t kStickAimEdge = 60;   // beyond it the aiming stick turns and looks
constexpr int32_t kStickHardRun = 60;   // beyond it running brings the pitch back
constexpr int32_t kStickRunning = 39;   // inside it looking while running is forgotten
constexpr int32_t kStickRunHeld = 61;   // from it on holding forward counts toward the boost
constexpr int32_t kSecondStickZoom = 30;
constexpr float kForwardFactor = 1.08f;
constexpr int32_t kBoostAfterTicks = 180;
// The boost changes by 0.01 per unit of frame time, so going from 1.0 to 1.25 takes 25 units.
constexpr float kBoostMax = 1.25f, kBoostStep = 0.01f;
constexpr float kLean = 75.0f;
constexpr float kPitchRate = 3.5f;
constexpr float kTankPitchFloor = -20.0f;
constexpr float kFovMin = 45.0f, kFovMax = 105.0f;
constexpr float kAdsTicksPerTime = 54.5f;
constexpr float kLookAheadDistance = 300.0f;
constexpr float kCentreDefault = -4.0f;

constexpr uint32_t kItemFlagAutoAim = ITEM_FLAG_AUTOAIM, kItemFlagZoom = ITEM_FLAG_ZOOMS;
constexpr int32_t kTankItem = 32;
constexpr uint8_t kTankObjectType = 45;
constexpr int32_t kTankSeated = 2;
constexpr int32_t kFlagScenario = 2;
constexpr int32_t kAimStateAiming = 2;

// The dead zone is subtracted, not just cut out, so the response starts smoothly: 5 gives 0, 6
// gives 1 and -6 gives -1.
int32_t deadZoned(int32_t v) {
    if (v > kStickDeadZone) return v - kStickDeadZone;
    if (v < -kStickDeadZone) return v + kStickDeadZone;
    return 0;
}
// Stops exactly at zero when the step would overshoot.
float towardZero(float v, float step) { return std::fabs(v) <= step ? 0.0f : v > 0.0f ? v - step : v + step; }
// The limit on each side is the target itself, so the value cannot swing past it. The step must
// not be negative.
float toward(float v, float target, float step) {
    return v < target ? std::min(target, v + step) : std::max(target, v - step);
}
// Scales look and turn speeds with the field of view: 1 at 60 degrees and 0.5 at 30, so a zoomed
// view turns more slowly.
float fovFactor() { return viGetFovY() / 60.0f; }
float baseFov() { return std::clamp(g_pcFovY, kFovMin, kFovMax); }
bool itemHasFlag(int32_t item, uint32_t flag) { return tavowalkItemCheckBitflags(item, flag) != 0; }
// The aiming stick's amount past its edge, 0..1.
float pastEdge(int32_t raw) { return std::min(1.0f, float(std::abs(raw) - kStickAimEdge) / 10.0f); }
// v x |v| for v = value / 70 limited to -1..1: the stick's squared response.
float squared(int32_t value) {
    // Half deflection gives a quarter of the speed: 35 becomes 0.25 and -35 becomes -0.25.
    // Multiplying by the absolute value keeps the sign.
    const float v = std::clamp(float(value) / kStickFull, -1.0f, 1.0f);
    return v * std::fabs(v);
}

struct Pad {
    uint16_t now = 0, before = 0;
    // With a mask of several buttons, one of them is enough.
    bool held(uint16_t m) const { return (now & m) != 0; }
    // True only in the frame in which a button of the mask goes down.
    bool pressed(uint16_t m) const { return (now & ~before & m) != 0; }
};

// What this frame's input asks for.
struct Roles {
    bool aimHeld = false, aimPressed = false;
    bool fire = false, next = false, prev = false, detonate = false, action = false;
    float up = 0, down = 0, left = 0, right = 0; // look and turn amounts, 0..1
    int32_t move = 0, strafe = 0;                // button movement: -1 back / left, 1 forward / right
    bool leanLeft = false, leanRight = false, crouch = false, stand = false;
    float zoomIn = 0, zoomOut = 0;
};

// Which stick values drive which speed this frame (dead-zoned values).
struct StickDrive {
    // The flags matter apart from the values: a set flag makes the stick drive that speed even at
    // zero, and a clear one leaves it to the buttons.
    bool forward = false, strafe = false, turn = false, pitch = false;
    int32_t forwardY = 0, strafeX = 0, turnX = 0, pitchY = 0;
};

// Module state.
uint8_t g_adsWasAiming[4];
// The unsmoothed forward and sideways speeds each player's last on-foot step took: the stick's value
// where it drove, else the buttons' ramp. Kept beside the record, which has no field for the stick's.
float s_rawMove[4][2];
// Remembered so that a different target while aiming, such as after a change of weapon, starts a
// new transition.
float g_adsLastFovTarget[4];
// Toggled by the PC crouch key and kept between frames; death clears it.
int32_t s_pcCrouchState = 0;
// Running sum of the tank's turn filter, cleared on entering so that an old turn does not carry
// over.
float s_tankYawAcc = 0.0f;
struct AutoWatch {
    bool live = false, issued = false;
    int32_t frames = 0;
};
AutoWatch s_autoWatch;

bool onePlayer() { return getPlayerCount() <= 1; }
// Styles 4 to 7 read a second controller; the rest use one.
bool twoControllers(int32_t style) { return style >= 4 && style <= 7; }

// Step 1: a scripted run opens the watch once, N frames into play with both hands idle.
void autoOpenWatch(const PlayerRecord* r, uint16_t* buttons) {
    const int32_t n = sw::HALVO_AUTO_OPEN_WATCH.integer(-1);
    // A negative setting, which is also the default, leaves this off.
    if (n < 0) return;
    const int32_t mode = g_CameraMode;
    const bool placed = r->stanTile || r->viewTile || tavoviewGetCurrentPlayersRoom() > 0;
    // When any of these conditions fails, the count and the issued mark start over, so the wait of
    // n frames begins again afterwards.
    if (!onePlayer() || r->isDead || !(mode == CAMERA_FIRST_PERSON || mode == CAMERA_CINEMA_END || mode == CAMERA_MP_SPIRAL) || !r->prop || !placed) {
        s_autoWatch = {};
        return;
    }
    s_autoWatch.live = true;
    const int32_t leftState = r->hands[1].state;
    // Both hands must be without an item, and the left hand must not be in states 5 to 8.
    const bool idle = Gun_hand_without_item(0) && Gun_hand_without_item(1) && !(leftState >= 5 && leftState <= 8);
    // Frames keep counting while the hands are busy, so the watch opens in the first idle frame
    // from n on. It is done by adding Start to this frame's buttons, which sends it through the
    // same path as a real press.
    if (!r->watchState && !s_autoWatch.issued && s_autoWatch.frames >= n && idle) {
        *buttons |= kButtonStart;
        s_autoWatch.issued = true;
    }
    ++s_autoWatch.frames;
}

// Step 3: the style's button roles.
Roles styleRoles(int32_t style, const Pad& p1, const Pad& p2) {
    Roles o;
    const bool remoteMine = getCurrentPlayerWeaponId(0) == ITEM_REMOTE_MINE;
    // One button is held while the other goes down, in either order. A press of both in the same
    // frame counts as well.
    auto combo = [](const Pad& p, uint16_t a, uint16_t b) {
        return (p.held(a) && p.pressed(b)) || (p.held(b) && p.pressed(a));
    };
    if (!twoControllers(style)) {
        // Styles 0 and 1 aim with a shoulder button and fire with Z; 2 and 3 aim with Z and fire
        // with A.
        const bool shoulderAim = style <= 1;
        const uint16_t aimButton = shoulderAim ? kButtonsLR : kButtonZ;
        o.aimHeld = p1.held(aimButton);
        o.aimPressed = p1.pressed(aimButton);
        if (shoulderAim) {
            // A and Z together mean "previous weapon", so fire needs A to be up. Z pressed while A
            // is down steps back, and A pressed without Z steps forward.
            o.fire = p1.held(kButtonZ) && !p1.held(kButtonA);
            o.next = p1.pressed(kButtonA) && !p1.held(kButtonZ);
            o.prev = p1.held(kButtonA) && p1.pressed(kButtonZ);
            o.detonate = remoteMine && combo(p1, kButtonA, kButtonB);
        } else {
            // The same scheme with A as the trigger and the shoulder buttons as its partner.
            o.fire = p1.held(kButtonA) && !p1.held(kButtonsLR);
            o.next = p1.pressed(kButtonsLR) && !p1.held(kButtonA);
            o.prev = p1.held(kButtonsLR) && p1.pressed(kButtonA);
            o.detonate = remoteMine && combo(p1, kButtonsLR, kButtonB);
        }
        o.action = p1.pressed(kButtonB);
        return o;
    }
    // Styles 4 and 5 aim on the second controller and fire on the first; 6 and 7 are the other way
    // round.
    const bool aimOnSecond = style <= 5;
    const Pad& aimPad = aimOnSecond ? p2 : p1;
    const Pad& firePad = aimOnSecond ? p1 : p2;
    o.aimHeld = aimPad.held(kButtonZ);
    o.aimPressed = aimPad.pressed(kButtonZ);
    // A counts from either controller, while the trigger counts only from the firing one.
    const bool aHeld = p1.held(kButtonA) || p2.held(kButtonA);
    o.fire = firePad.held(kButtonZ) && !aHeld;
    o.next = (p1.pressed(kButtonA) || p2.pressed(kButtonA)) && !firePad.held(kButtonZ);
    o.prev = aHeld && firePad.pressed(kButtonZ);
    // Both buttons of the combination must be on the same controller.
    o.detonate = remoteMine && (combo(p1, kButtonA, kButtonB) || combo(p2, kButtonA, kButtonB));
    o.action = p1.pressed(kButtonB) || p2.pressed(kButtonB);
    return o;
}

// The direction buttons (one-controller styles) and the second stick's y (two-controller styles), which
// depend on aim mode.
void directionRoles(Roles* o, const PlayerRecord* r, int32_t style, const Pad& p1, int32_t stick2Y) {
    const bool zoomWeapon = itemHasFlag(getCurrentPlayerWeaponId(0), kItemFlagZoom);
    if (twoControllers(style)) {
        // Outside aim mode the second stick has no part in zoom or crouch.
        if (!r->isAiming) return;
        // The amount is already 1.0 at half deflection, 35, and reaches 2.0 at 70.
        const float amount = 2.0f * std::min(1.0f, std::fabs(float(stick2Y)) / kStickFull);
        if (stick2Y < -kSecondStickZoom) {
            if (zoomWeapon) o->zoomOut = amount;
            else o->crouch = true;
        } else if (stick2Y > kSecondStickZoom) {
            if (zoomWeapon) o->zoomIn = amount;
            else o->stand = true;
        }
        return;
    }
    const bool up = p1.held(kUp), down = p1.held(kDown), left = p1.held(kLeft), right = p1.held(kRight);
    if (r->isAiming) {
        // In aim mode left and right lean, while up and down zoom a weapon that can zoom and
        // otherwise change the stance.
        o->leanLeft = left;
        o->leanRight = right;
        if (zoomWeapon) {
            if (down) o->zoomOut = 1.0f;
            if (up) o->zoomIn = 1.0f;
        } else {
            o->crouch = down;
            o->stand = up;
        }
        return;
    }
    // Opposite directions held together cancel out.
    o->strafe = (right ? 1 : 0) - (left ? 1 : 0);
    // Styles 0 and 2 look with up and down because their stick moves; the other one-controller
    // styles look with the stick and walk with these buttons.
    if (style == 0 || style == 2) {
        o->up = up ? 1.0f : 0.0f;
        o->down = down ? 1.0f : 0.0f;
    } else {
        o->move = (up ? 1 : 0) - (down ? 1 : 0);
    }
}

// The styles' stick roles of the debug fly camera (dead-zoned values; the pitch ones already inverted
// when the look is).
StickDrive flyCameraSticks(Roles* o, const PlayerRecord* r, int32_t style, int32_t x1, int32_t y1, int32_t x2,
                           int32_t y2, int32_t pitch1, int32_t pitch2, int32_t raw1X, int32_t raw1Y) {
    StickDrive d;
    const bool aiming = r->isAiming != 0;
    if (aiming) {
        // The aiming stick turns and looks only beyond 60, and the raw value is used for that: 65
        // gives 0.5, and 70 or more gives 1.0.
        if (raw1X <= -(kStickAimEdge + 1)) o->left = pastEdge(raw1X);
        if (raw1X >= kStickAimEdge + 1) o->right = pastEdge(raw1X);
        if (raw1Y >= kStickAimEdge + 1) o->up = pastEdge(raw1Y);
        if (raw1Y <= -(kStickAimEdge + 1)) o->down = pastEdge(raw1Y);
        // With a second controller the player can still strafe while aiming.
        if (twoControllers(style)) d = {false, true, false, false, 0, x2, 0, 0};
        return d;
    }
    switch (style) {
    // The four flags are forward, strafe, turn and pitch, followed by their values in the same
    // order.
    case 0: case 2: d = {true, false, true, false, y1, 0, x1, 0}; break;
    case 1: case 3: d = {false, false, true, true, 0, 0, x1, pitch1}; break;
    case 4: case 6: d = {true, true, true, true, y1, x2, x1, pitch2}; break;
    default:
        d = {true, true, true, true, y2, x2, x1, pitch1};
        // In the tank the strafe value turns the turret and the turn value the hull, so the two
        // sticks trade places.
        if (in_tank_flag == 1) std::swap(d.strafeX, d.turnX);
        break;
    }
    return d;
}

// Step 5: the action button, which gets into or out of the tank first.
void actionPress(PlayerRecord* r, bool pressed) {
    // Cleared on each call, so a press is visible for one frame only.
    r->actionPressed = 0;
    if (!pressed) return;
    // Leaving the tank uses up the press, so it does not also work something nearby. Speeds and
    // push are cleared so that the tank's motion is not carried over on foot.
    if (in_tank_flag == 1) {
        tavoviewTankLeave();
        in_tank_flag = 0;
        r->strafeSpeed = r->forwardSpeed = r->yawSpeed = 0.0f;
        r->pushVelocity = {};
        r->crouchPos = 2;
        return;
    }
    const PropRecord* tank = g_PlayerTankProp;
    // The prop's type is checked before the cast because record is only an ObjectRecord for that
    // type.
    const auto* obj = tank && tank->type == kPropObject ? static_cast<const ObjectRecord*>(tank->record) : nullptr;
    if (obj && obj->type == kTankObjectType && g_TavoCanEnterTank) {
        // Position and angles are stored before tavoviewTankEnter runs, as the starting point of
        // the entry.
        g_EnterTankCoord = r->collisionPos;
        g_TankEnterTavoHorizAngleDeg = r->yaw;
        g_TankEnterTavoVertAngleDeg = r->pitch;
        tavoviewTankEnter();
        r->strafeSpeed = r->forwardSpeed = r->yawSpeed = 0.0f;
        r->crouchPos = 1;
        in_tank_flag = 1;
        g_EnterTankAudioState = 0;
        s_tankYawAcc = 0.0f;
        return;
    }
    // Reached only when the tank did not take the press.
    r->actionPressed = 1;
}

// Step 7: a shot this frame is heard by the guards, as loud as the loudest firing hand.
void shotNoise() {
    if (!g_VisibleToGuardsFlag) return;
    // Starts below zero so that a firing hand with a noise of 0 still differs from no firing at
    // all.
    float loudest = -1.0f;
    for (int32_t hand = 0; hand < 2; ++hand)
        if (get_hands_firing_status(hand)) loudest = std::max(loudest, getCurrentPlayerNoise(hand));
    if (loudest >= 0.0f) chrCheckGuardsHeardSound(loudest);
}

float zoomProgress(const PlayerRecord* r) {
    // A change without duration counts as complete, which also avoids a division by zero.
    return r->zoomDuration <= 0.0f ? 1.0f : std::clamp(r->zoomTime / r->zoomDuration, 0.0f, 1.0f);
}

// Starts from the field of view of this moment, so a change that interrupts another continues
// without a jump.
void startFovChange(PlayerRecord* r, float target, float duration) {
    r->zoomTime = 0.0f;
    r->zoomFrom = r->zoomFovy;
    r->zoomTo = target;
    r->zoomDuration = duration;
}

// The zoom without aim-down-sights: the user's field of view, or the held item's zoom while aiming.
void plainFov(PlayerRecord* r) {
    float target = baseFov();
    if (r->isAiming) {
        const float zoom = get_item_in_hand_zoom();
        // An item without a zoom of its own keeps the user's field of view while aiming.
        if (zoom > 0.0f) target = zoom;
    }
    // Compares with the goal of a change already under way, or with the current value when none
    // is. Without this the change would start anew each frame and never arrive. The duration is
    // half a unit per degree, so 60 to 30 takes 15.
    const float running = r->zoomTime < r->zoomDuration ? r->zoomTo : r->zoomFovy;
    if (target != running) startFovChange(r, target, std::fabs(target - r->zoomFovy) * 15.0f / 30.0f);
}

// Step 10.
void fieldOfView(PlayerRecord* r) {
    if (!g_pcAdsEnabled) {
        plainFov(r);
        return;
    }
    const int32_t slot = std::clamp(get_cur_playernum(), 0, 3);
    // The right hand's item decides; the left hand's counts only when the right is empty.
    int32_t item = getCurrentPlayerWeaponId(0);
    if (item == 0) item = getCurrentPlayerWeaponId(1);
    if (r->isAiming) {
        const AdsProfile* profile = adsGetProfile(item);
        const float enter = profile ? profile->enterTime : 0.0f;
        const float fov = adsResolveFovY(profile, tavoviewGetBaseFovY());
        // An item without an aiming field of view falls back to the plain zoom. The mark is
        // cleared so that a later usable target counts as a fresh start.
        if (fov <= 0.0f) {
            g_adsWasAiming[slot] = 0;
            plainFov(r);
            return;
        }
        // Starts a transition on the first aiming frame or when the target has changed; on other
        // frames the running one goes on.
        if (!g_adsWasAiming[slot] || fov != g_adsLastFovTarget[slot])
            startFovChange(r, fov, enter * kAdsTicksPerTime);
        g_adsWasAiming[slot] = 1;
        g_adsLastFovTarget[slot] = fov;
    } else if (g_adsWasAiming[slot]) {
        const AdsProfile* profile = adsGetProfile(item);
        // Runs once when aiming ends, with the exit time of the item held now.
        startFovChange(r, baseFov(), (profile ? profile->exitTime : 0.0f) * kAdsTicksPerTime);
        g_adsWasAiming[slot] = 0;
    } else {
        plainFov(r);
    }
}

// Step 11.
void tankDriving(PlayerRecord* r, const Roles& o, const StickDrive& d, float dt) {
    constexpr float kDeg = gmath::kPi / 180.0f;
    g_TankTurretTurn = 0.0f;
    // The turret turns only once the player is seated. Buttons go before the stick, and right goes
    // before left.
    if (g_EnterTankAudioState == kTankSeated) {
        if (o.right > 0.0f) g_TankTurretTurn = o.right * dt * kDeg;
        else if (o.left > 0.0f) g_TankTurretTurn = -o.left * dt * kDeg;
        else if (d.strafe) g_TankTurretTurn = std::clamp(float(d.strafeX) / kStickFull, -1.0f, 1.0f) * kDeg * dt;
    }
    // While aiming the tank's speed is neither raised nor lowered.
    if (r->isAiming) return;
    float target = d.forward ? std::clamp(float(d.forwardY) / kStickFull * 15.0f, -15.0f, 15.0f) : 15.0f * float(o.move);
    float factor = 1.0f;
    if (g_TankDamagePenaltyTicks > 0) {
        // A damaged tank aims for half the speed but changes toward it four times as fast until
        // the penalty has run out.
        g_TankDamagePenaltyTicks -= g_ClockTimer;
        target *= 0.5f;
        factor = 4.0f;
    }
    // The step grows with the distance to the target: from 0 toward 15 it is (0.25 + 0.5) * 10 /
    // 60 = 0.125 per unit of time, and close to the target about 0.083.
    const float step = (std::fabs(target - r->forwardSpeed) * 0.25f / 15.0f + 0.5f) * factor * 10.0f / 60.0f * dt;
    r->forwardSpeed = toward(r->forwardSpeed, target, step);
}

// Step 12.
void onFoot(PlayerRecord* r, const Roles& o, const StickDrive& d, float dt) {
    // Buttons have no in-between values, so their speed ramps up and down; stick values are used
    // directly.
    r->strafeSpeedAcc = o.strafe ? toward(r->strafeSpeedAcc, float(o.strafe), dt) : towardZero(r->strafeSpeedAcc, dt);
    const float strafe = d.strafe ? float(d.strafeX) / kStickFull : r->strafeSpeedAcc;
    r->strafeSpeed = std::clamp(strafe, -1.0f, 1.0f);

    float forward;
    if (d.forward) {
        forward = float(d.forwardY) / kStickFull;
        // Only 61 or more counts toward the boost, and a single frame below it starts the count
        // over.
        r->forwardHeldTicks = d.forwardY >= kStickRunHeld ? r->forwardHeldTicks + g_ClockTimer : 0;
    } else {
        if (o.move > 0) r->forwardHeldTicks += g_ClockTimer;
        else r->forwardHeldTicks = 0;
        r->forwardSpeedAcc =
            o.move ? toward(r->forwardSpeedAcc, float(o.move), dt) : towardZero(r->forwardSpeedAcc, dt);
        forward = r->forwardSpeedAcc;
    }
    // The full speed is 1.08, or 1.35 with the whole boost of 1.25.
    r->forwardSpeed = std::clamp(forward, -1.0f, 1.0f) * kForwardFactor * r->speedBoost;
    float* raw = s_rawMove[std::clamp(get_cur_playernum(), 0, 3)];
    // Stored before the clamp, the forward factor and the boost are applied, so these values can
    // exceed 1.
    raw[0] = forward;
    raw[1] = strafe;

    if (r->isDead) {
        s_pcCrouchState = 0;
    } else {
        // The request is cleared as it is taken, so one key press toggles the crouch once.
        if (g_pcCrouchRequest) {
            g_pcCrouchRequest = 0;
            s_pcCrouchState ^= 1;
        }
        // The left lean wins when both are asked for.
        r->swayTarget = o.leanLeft ? -kLean : o.leanRight ? kLean : 0.0f;
        // A weapon that zooms overrides the crouch toggle, which itself stays set.
        if (s_pcCrouchState && !itemHasFlag(getCurrentPlayerWeaponId(0), kItemFlagZoom))
            r->crouchPos = std::clamp(r->crouchPos - 2, 0, 2);
        else if (r->crouchPos < 2) r->crouchPos = 2;
        else if (o.crouch) r->crouchPos = 0;
    }

    // The boost builds once forward has been held for 180 ticks. After a release it fades at the
    // same rate instead of dropping at once.
    if (r->forwardHeldTicks < kBoostAfterTicks) r->speedBoost = std::max(1.0f, r->speedBoost - kBoostStep * dt);
    else r->speedBoost = std::min(kBoostMax, r->speedBoost + kBoostStep * dt);
}

// The pitch to bring the view back to: a fixed tilt, or one that follows the ground ahead.
float centringTarget(const PlayerRecord* r) {
    if (!r->lookAheadToGround) return kCentreDefault;
    const float sx = r->collisionPos.x, sz = r->collisionPos.z;
    // Looks at the ground 300 units ahead in the facing direction.
    float dx = sx + r->facingDir.x * kLookAheadDistance, dz = sz + r->facingDir.z * kLookAheadDistance;
    StanTile* tile = r->stanTile;
    if (!tile) return kCentreDefault;
    // When something blocks the line, the ground is sampled where the line meets that edge instead
    // of behind it.
    if (!stanTestLineUnobstructed(&tile, sx, sz, dx, dz, 0, 0.0f, 0.0f, 0.0f, 0.0f)) {
        Coord3d a, b;
        if (getCollisionEdge_maybe(&a, &b)) {
            // Where the look line meets the blocking edge.
            const float ex = b.x - a.x, ez = b.z - a.z, lx = dx - sx, lz = dz - sz;
            const float den = lx * ez - lz * ex;
            // A zero denominator means that the line and the edge are parallel; the full distance
            // is then kept.
            if (den != 0.0f) {
                const float t = std::clamp(((a.x - sx) * ez - (a.z - sz) * ex) / den, 0.0f, 1.0f);
                dx = sx + lx * t;
                dz = sz + lz * t;
            }
        }
    }
    StanTile* floorTile = r->altFloorActive && r->altFloorTile ? r->altFloorTile : tile;
    const float floor = tavoviewYPositionRelated(floorTile, dx, dz);
    const float dy = floor - r->floorHeight, distance = std::hypot(dx - sx, dz - sz);
    // A drop of 300 or more, or a rise of 500 or more, is not followed, and without distance there
    // is no slope to compute.
    if (dy <= -300.0f || dy >= 500.0f || distance == 0.0f) return kCentreDefault;
    // Level ground gives -4, the same as the fixed tilt. A rise of 100 over 300 gives 18.4 - 4 =
    // 14.4, reduced to 12.5 below; the same drop comes out near 337.6 and wraps to -22.4.
    float angle = gmath::atan2f(dy, distance) * 180.0f / gmath::kPi - 4.0f; // 0..360 before the wrap
    if (angle >= 180.0f) angle -= 360.0f;
    return angle > 0.0f ? angle * 0.8666667f : angle;
}

// One frame of centring: the pitch takes its own step toward the target, stopping on it.
void centre(PlayerRecord* r, float target, float dt) {
    // Margin for slowing down, which grows with the square of the speed: 10 degrees at speed 1 and
    // 2.5 at 0.5. Inside it the speed runs down instead of building up.
    const float s = r->pitchSpeed * r->pitchSpeed * 0.5f / 0.05f;
    if (r->pitch > target + s) tavoviewCurrentPlayerUpdateSpeedVerta(1.0f);
    else if (r->pitch < target - s) tavoviewCurrentPlayerUpdateSpeedVerta(-1.0f);
    else r->pitchSpeed = towardZero(r->pitchSpeed, fovFactor() * dt * 0.05f);
    const float next = r->pitch + 2.0f * r->pitchSpeed * dt;
    // Reaching or crossing the target from either side ends the movement on the target itself, so
    // the view does not swing around it.
    if ((r->pitch >= target && next <= target) || (r->pitch <= target && next >= target)) {
        r->pitchSpeed = 0.0f;
        r->pitch = target;
        // Centring stays on if look input is still marked as active.
        if (!r->lookInputActive) r->pitchCentering = 0;
    } else {
        r->pitch = next;
    }
}

void pitchWithoutLook(PlayerRecord* r, const StickDrive& d, float dt) {
    if (d.pitch) r->pitchSpeed = fovFactor() * -squared(d.pitchY);
    else r->pitchSpeed = towardZero(r->pitchSpeed, fovFactor() * dt * 0.05f);
}

// Step 13.
void pitch(PlayerRecord* r, int32_t style, const Roles& o, const StickDrive& d, int32_t mainY, float dt) {
    const float target = centringTarget(r);
    // Easing the stick back to 39 or less allows centring again after a look while running.
    if (mainY >= -kStickRunning && mainY <= kStickRunning) r->lookedWhileRunning = 0;
    bool centred = false;
    if (o.up > 0.0f || o.down > 0.0f) {
        // Looking by hand ends centring at once and removes its latch.
        r->pitchCentering = 0;
        r->lookInputActive = 1;
        r->centerLatched = 0;
        // The stick sets the speed directly, while buttons build it up step by step.
        if (d.pitch) r->pitchSpeed = fovFactor() * -squared(d.pitchY);
        else tavoviewCurrentPlayerUpdateSpeedVerta(o.up > 0.0f ? o.up : -o.down);
        if (d.forward && d.forwardY != kStickHardRun) r->lookedWhileRunning = 1;
    } else {
        // Only the styles that look with buttons bring the pitch back by running.
        if (style == 0 || style == 2) {
            const bool hardRun = d.forward && std::abs(d.forwardY) > kStickHardRun;
            bool may;
            if (!r->lookAhead) {
                // Without look-ahead the player must be running hard at this moment. With it, one
                // hard run is remembered until the next look.
                may = r->centerOnRun && hardRun;
            } else {
                if (hardRun) r->centerLatched = 1;
                may = r->centerLatched != 0;
            }
            // The tolerance is wider below the target than above: around -4 nothing happens
            // between -14 and 1.
            const bool outside = r->pitch < target - 10.0f || r->pitch > target + 5.0f;
            if (may && outside && !r->pitchCentering && !r->lookedWhileRunning) {
                r->pitchCentering = 1;
                r->lookInputActive = 0;
            }
        } else {
            r->centerLatched = 0;
            r->lookInputActive = 0;
        }
        if (r->pitchCentering) {
            centre(r, target, dt);
            centred = true;
        } else {
            pitchWithoutLook(r, d, dt);
        }
    }
    // Centring has already moved the pitch by its own step; going on would move it a second time
    // in the same frame.
    if (centred) return;
    r->pitch += r->pitchSpeed * dt * kPitchRate;
    // In the tank the view cannot be lowered below -20 degrees.
    if (in_tank_flag == 1 && g_EnterTankAudioState == kTankSeated) r->pitch = std::max(kTankPitchFloor, r->pitch);
}

// Step 14.
void turning(PlayerRecord* r, const Roles& o, const StickDrive& d, float dt) {
    const bool tank = in_tank_flag == 1;
    if (tank && g_EnterTankAudioState == kTankSeated) {
        float input = 0.0f;
        if (d.turn) input = fovFactor() * squared(d.turnX) * 0.3f;
        else if (o.left > 0.0f) input = -0.7f * fovFactor() * 0.3f;
        else if (o.right > 0.0f) input = 0.7f * fovFactor() * 0.3f;
        // Runs once per clock tick so that the result does not depend on the frame rate. A steady
        // input settles at input / 0.08, which the next line scales back: an input of 0.3 gives
        // 0.024 after one tick and approaches 0.3.
        for (int32_t t = 0; t < g_ClockTimer; ++t) s_tankYawAcc = s_tankYawAcc * 0.92f + input;
        r->yawSpeed = s_tankYawAcc * 0.08f;
        return;
    }
    // In the tank but not yet seated, the player cannot turn.
    if (tank) {
        r->yawSpeed = 0.0f;
        return;
    }
    // The stick goes before the buttons; without either, the turn runs down to zero.
    if (d.turn) r->yawSpeed = fovFactor() * squared(d.turnX);
    else if (o.left > 0.0f) tavoviewCurrentPlayerUpdateSpeedTheta(o.left);
    else if (o.right > 0.0f) tavoviewCurrentPlayerUpdateSpeedTheta(-o.right);
    else r->yawSpeed = towardZero(r->yawSpeed, dt * 0.05f * fovFactor());
}

// Step 16: queued PC steps and the roles; back before forward.
void weaponCycling(const Roles& o) {
    // The player who carries the flag cannot change weapons. Queued steps are thrown away so that
    // they do not take effect once the flag is gone.
    if (getPlayerCount() > 1 && get_scenario() == kFlagScenario && tavoinvIsAliveWithFlag()) {
        g_pcWeaponCycleBack = g_pcWeaponCycleForward = 0;
        return;
    }
    // A queued step and a button press in the same frame make one step, not two.
    if (pcDrainWeaponCycleStep(&g_pcWeaponCycleBack) | o.prev) backstep_through_inventory();
    if (pcDrainWeaponCycleStep(&g_pcWeaponCycleForward) | o.next) advance_through_inventory();
}

void aimingDrive(int32_t stickX, int32_t stickY) {
    gunSetAimType(0);
    // When the crosshair is kept centred, the stick has no influence on it.
    if (g_pcAdsEnabled && g_pcAdsCenterCrosshair) gunUpdateAimFromStick(0.0f, 0.0f);
    else gunUpdateAimFromStick(float(stickX) * 0.65f / 80.0f, float(stickY) * 0.65f / 80.0f);
}

void trailingDrive(const PlayerRecord* r, bool autoAim) {
    gunSetAimType(0);
    // Outside aim mode the crosshair leans with the turn and pitch speeds, so both must already be
    // up to date.
    float x = 0.3f * r->yawSpeed, y = -0.1f * r->pitchSpeed;
    if (autoAim && itemHasFlag(getCurrentPlayerWeaponId(0), kItemFlagAutoAim)) {
        // Each axis is replaced on its own, and only when its setting is on and it has a target.
        if (get_TAVOdata_autoaim_x() && r->autoAimXTarget) x = r->autoAimXValue;
        if (get_TAVOdata_autoaim_y() && r->autoAimYTarget) y = r->autoAimYValue;
    }
    gunUpdateAimFromStickWithSmoothing(x, y, 0.86f);
}

} // namespace

void tavoviewForgetAiming(int32_t slot) {
    // Other slot numbers are ignored, since the arrays hold four players.
    if (slot < 0 || slot > 3) return;
    g_adsWasAiming[slot] = 0;
    g_adsLastFovTarget[slot] = 0.0f;
    s_rawMove[slot][0] = s_rawMove[slot][1] = 0.0f;
}

void tavoviewGetRawMove(float out[2]) {
    // The values come from the last step on foot; driving the tank does not change them.
    const float* raw = s_rawMove[std::clamp(get_cur_playernum(), 0, 3)];
    out[0] = raw[0];
    out[1] = raw[1];
}

void tavoviewProcessInput(int32_t stickX, int32_t stickY, int32_t buttonsIn, int32_t prevButtonsIn) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    const float dt = g_GlobalTimerDelta;
    uint16_t buttons = uint16_t(buttonsIn);
    const uint16_t prevButtons = uint16_t(prevButtonsIn);

    // Must come before the Pad is built, because it may add Start to the buttons.
    autoOpenWatch(r, &buttons);

    const bool inverted = get_cur_player_look_vertical_inverted() != 0;
    // The inverted value is for the crosshair only; movement keeps the original one.
    const int32_t lookY = inverted ? -stickY : stickY;

    const bool solo = onePlayer();
    const Pad p1{buttons, prevButtons};
    // The watch also opens by this path when state 5 has a close request. With several players
    // Start does nothing here.
    if (solo && g_tavoviewForceDisarm <= 0 &&
        (p1.pressed(kButtonStart) || (r->watchState == 5 && r->watchCloseRequested)))
        trigger_solo_watch_menu(0);

    // The roles then stay empty and aim mode keeps its last value, while the steps below still
    // run.
    const bool rolesOff = r->isDead || r->watchState != 0 || (!solo && (g_stopPlayFlag || g_gameOverFlag)) ||
                          lvlGetControlsLockedFlag() || !disablePlayerActionsWhenPausedOrInMpMenu();
    const int32_t style = cur_player_get_control_type();
    Roles o;
    StickDrive d;
    const int32_t mainX = deadZoned(stickX), mainY = deadZoned(stickY);
    if (!rolesOff) {
        Pad p2;
        int32_t x2 = 0, y2 = 0;
        if (twoControllers(style)) {
            // Second controllers come after all the first ones: with two players, player 0 reads
            // channel 2 and player 1 channel 3.
            const int8_t second = int8_t(get_cur_playernum() + getPlayerCount());
            x2 = deadZoned(joyGetStickX(second));
            y2 = deadZoned(joyGetStickY(second));
            p2 = {joyGetButtons(second, 0xFFFF), r->prevButtons2};
            // Kept in the record because the caller supplies the previous buttons only for the
            // first controller.
            r->prevButtons2 = p2.now;
        }
        o = styleRoles(style, p1, p2);
        if (cur_player_get_aim_control()) {
            // In toggle mode each press switches aiming; otherwise it lasts as long as the button
            // is held.
            if (o.aimPressed) r->isAiming = !r->isAiming;
        } else {
            r->isAiming = o.aimHeld;
        }
        // Comes after the aim mode is set, because the same buttons mean different things in it.
        directionRoles(&o, r, style, p1, y2);
        // The presses that make up the detonation combination would otherwise also act and switch
        // weapons.
        if (o.detonate) o.action = o.next = o.prev = false;

        if (g_pcDebugFlyCamera) {
            d = flyCameraSticks(&o, r, style, mainX, mainY, x2, y2, inverted ? -mainY : mainY, inverted ? -y2 : y2,
                                stickX, stickY);
        } else if (mainX || mainY) {
            // Normal play: the main stick moves and strafes (in the tank it drives and turns).
            o.move = o.strafe = 0;
            // A moved stick replaces the direction buttons' movement completely, on both axes.
            if (mainY) d.forward = true, d.forwardY = mainY;
            if (mainX) {
                if (in_tank_flag == 1) d.turn = true, d.turnX = mainX;
                else d.strafe = true, d.strafeX = mainX;
            }
        }
        // Swapped once at the end, so it covers look amounts from buttons and from the stick
        // alike.
        if (inverted) std::swap(o.up, o.down);
    }

    actionPress(r, o.action);

    // With one player the trigger is ignored while the damage display is running.
    const bool trigger = o.fire && !(solo && r->damageShowTimer >= 0);
    gunTickGameplay(trigger ? 1 : 0);
    // Follows the gun tick, which settles whether a hand fires in this frame.
    shotNoise();

    gunSetSightVisible(2, r->isAiming);
    if (g_pcAdsEnabled && g_pcAdsCenterCrosshair && r->isAiming) {
        // The offset shrinks as the zoom advances: a quarter of the way in it is multiplied by
        // 0.75, and at the end by 0, which leaves the crosshair centred.
        const float keep = 1.0f - zoomProgress(r);
        r->crosshairAcc = {r->crosshairAcc.x * keep, r->crosshairAcc.y * keep};
        r->gunAimAcc = {r->gunAimAcc.x * keep, r->gunAimAcc.y * keep};
    }

    if (o.zoomOut > 0.0f) camera_sniper_zoom_out(o.zoomOut);
    if (o.zoomIn > 0.0f) camera_sniper_zoom_in(o.zoomIn);

    // An open watch leaves the field of view and the pitch alone, but the movement and turning
    // steps still run.
    if (!r->watchState) {
        fieldOfView(r);
        tavoviewUpdateWatchZoomIn();
    }

    if (in_tank_flag == 1) tankDriving(r, o, d, dt);
    else onFoot(r, o, d, dt);

    if (!r->watchState) pitch(r, style, o, d, mainY, dt);
    turning(r, o, d, dt);

    if (o.detonate) trigger_remote_mine_detonation();
    weaponCycling(o);

    if (!rolesOff) {
        // Recorded only while the controls work. When they are blocked, the branches below go on
        // with the last recorded state, and the trailing one does so without auto-aim.
        r->aimState = r->isAiming ? kAimStateAiming : 0;
        if (r->isAiming) aimingDrive(stickX, lookY);
        else trailingDrive(r, true);
    } else if (r->aimState == kAimStateAiming) {
        aimingDrive(stickX, lookY);
    } else if (r->aimState == 0) {
        trailingDrive(r, false);
    }
}
