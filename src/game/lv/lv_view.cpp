// lv_view.cpp -- the per-player view tick: cheat input, movement (or a debug camera), the mouse and
// right-stick look, the fly camera kept in step with the view, distance walked and the scenario
// bookkeeping of the current player.
#include <cmath>
#include <cstdint>
#include <cstring>

#include "game/bg/bg.h"
#include "game/deb/deb.h"
#include "game/deb/debmenu.h"
#include "game/front/front_rules.h"
#include "game/gun/gun.h"
#include "game/joy/joy.h"
#include "game/lv/lv.h"
#include "game/lv/lv_local.h"
#include "game/lv/lv_menu_hooks.h"
#include "game/math/gmath.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/ramrom/ramrom.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/vi/vi.h"
#include "platform/config/config.h"
#include "platform/config/settings_storage.h"
#include "platform/input/input.h"
#include "platform/sdl/platform_sdl.h"

namespace {

// Runs the current player's view for one frame: movement or a debug camera first, then mouse and
// right-stick look, then bookkeeping. Look input from both devices is summed into whole units,
// scaled to degrees by a sensitivity, and applied to the yaw and pitch of the player record. The
// order matters, because the look turns the view that movement has just updated, and the fly
// camera is copied from the result. Stick fractions too small for a whole unit are kept per
// controller from frame to frame. During demo playback the look is left alone.
constexpr float kPi = 3.14159265358979f;
constexpr float kStickFull = 32767.0f;
constexpr float kAimingStickSlowdown = 3.0f;
constexpr float kDegToRad = 0.017453292f;
constexpr float kRadToDeg = 57.29578f;
constexpr float kPitchLimit = 90.0f;
constexpr float kLowestPitch360 = 270.0f;
constexpr float kFovBaseEpsilon = 0.0001f;
constexpr float kFovCoupleMin = 0.2f, kFovCoupleMax = 1.0f;
constexpr float kCurveEpsilon = 0.0001f;
constexpr float kCameraDirEpsilon = 0.0001f;

constexpr int32_t kFreezeFreeCamera = 0, kFreezeTileView = 1, kFreezePlayerView = 2;
constexpr int32_t kDebugModeFreeCamera = 0, kDebugModeTileView = 1, kDebugModePlayerView = 2, kDebugModeIntroEdit = 59;

constexpr int32_t kFlagScenario = 2, kVelmGunScenario = 3;
constexpr int32_t kFlagItem = 88;
constexpr int32_t kHandFiring = 2, kHandLoweringForChange = 5;

// fmod keeps the sign of its input, so a negative remainder is moved up by one range: -10 in 360
// becomes 350.
float wrapInto(float v, float range) {
    v = std::fmod(v, range);
    return v < 0.0f ? v + range : v;
}

// Step 3.
void movement(int32_t player) {
    const int8_t c = int8_t(player);
    const int8_t sx = joyGetStickX(c), sy = joyGetStickY(c);
    const uint16_t buttons = joyGetButtons(c, 0xFFFF);
    const int32_t mode = getDebugMode();
    switch (get_debug_freeze_processing()) {
    case kFreezePlayerView:
        // The stick goes through in any debug mode, but buttons only while the mode matches this
        // view; otherwise they are passed as 0. The other two cases do the same.
        tavoviewMovePlayerUpdateViewport(sx, sy, mode == kDebugModePlayerView ? buttons : 0);
        lvMenuHooks().mpwatchTickPlayerMenu();
        break;
    case kFreezeTileView:
        debugStanView(sx, sy, mode == kDebugModeTileView ? buttons : 0);
        break;
    case kFreezeFreeCamera:
        debugFreeCamera(sx, sy, mode == kDebugModeFreeCamera || mode == kDebugModeIntroEdit ? buttons : 0);
        break;
    default:
        break;
    }
}

// Adds a whole number of look units to an accumulated delta without leaving the int range.
int32_t addLookUnits(int32_t delta, double units) {
    // A double holds every int32_t exactly, so the range can be tested before the cast, which
    // would be undefined for a value that does not fit.
    const double sum = double(delta) + units;
    if (sum > double(INT32_MAX)) return INT32_MAX;
    if (sum < double(INT32_MIN)) return INT32_MIN;
    return int32_t(sum);
}

// Stick deflection to look units; the fractions wait in the controller's remainders so that a small
// steady deflection still turns the view, a unit every few frames.
void stickLook(PlayerRecord* rec, int32_t controller, int16_t rx, int16_t ry, int32_t* dx, int32_t* dy) {
    float& remX = s_gpLookRemX[controller];
    float& remY = s_gpLookRemY[controller];
    // A centred stick drops the saved fractions, so an old push cannot add to the next one.
    if (rx == 0 && ry == 0) {
        remX = remY = 0.0f;
        return;
    }
    float speed = g_pcGamepadLookSpeed;
    if (rec->isAiming) speed /= kAimingStickSlowdown;
    float x = float(rx) / kStickFull, y = float(ry) / kStickFull;
    platformApplyRadialDeadzone(&x, &y, g_pcGamepadDeadzone, g_pcGamepadRadialDeadzone);
    // The curve reshapes the length of the deflection and keeps its direction. With a curve of 2,
    // a length of 0.5 gives k = 0.25 / 0.5 = 0.5, so the new length is 0.25. Very short vectors
    // skip this, as they would divide by almost zero.
    if (g_pcGamepadLookCurve != 1.0f) {
        const float len = std::sqrt(x * x + y * y);
        if (len > kCurveEpsilon) {
            const float k = std::pow(len, g_pcGamepadLookCurve) / len;
            x *= k;
            y *= k;
        }
    }
    // With scaling on, speed is per game tick, so a frame of two ticks turns twice as far and a
    // paused frame adds nothing. With it off, speed is per frame.
    const float factor = g_pcGamepadFpsScale ? g_GlobalTimerDelta : 1.0f;
    const float fx = x * speed * factor + remX, fy = y * speed * factor + remY;
    // At 0.4 units a frame the sums run 0.4, 0.8, 1.2; the third frame turns one unit and keeps
    // 0.2. Truncating towards zero makes left and right behave alike.
    const float wholeX = std::trunc(fx), wholeY = std::trunc(fy);
    *dx = addLookUnits(*dx, wholeX);
    *dy = addLookUnits(*dy, wholeY);
    remX = fx - wholeX;
    remY = fy - wholeY;
}

// Gives degrees per look unit. Aiming starts from its own base value, and the weapon profile, the
// extra aim factor and the zoom ratio multiply it only when g_pcAdsEnabled is set.
float lookSensitivity(const PlayerRecord* rec) {
    if (!rec->isAiming) return g_pcMouseSensitivity;
    float sens = g_pcMouseSensAim;
    if (!g_pcAdsEnabled) return sens;
    int32_t weapon = getCurrentPlayerWeaponId(0);
    // Hand 1 decides the profile only when hand 0 reports weapon 0.
    if (weapon == 0) weapon = getCurrentPlayerWeaponId(1);
    if (const AdsProfile* profile = adsGetProfile(weapon)) sens *= profile->lookScale;
    sens *= g_pcAdsSensitivity;
    if (g_pcAdsFovCoupleSens) {
        const float base = tavoviewGetBaseFovY();
        float ratio = 1.0f;
        if (base > kFovBaseEpsilon) {
            ratio = viGetFovY() / base;
            // Written as a negated test so that a NaN ratio also ends at the minimum. A base of 60
            // and a current field of view of 30 give 0.5; a view of 6 gives 0.1, which is raised
            // to 0.2.
            if (!(ratio >= kFovCoupleMin)) ratio = kFovCoupleMin;
            if (ratio > kFovCoupleMax) ratio = kFovCoupleMax;
        }
        sens *= ratio;
    }
    return sens;
}

void turn(PlayerRecord* rec, int32_t dx, int32_t dy) {
    const float sens = lookSensitivity(rec);
    // In the tank the input moves the turret angle, held in radians, and yaw is rebuilt from the
    // tank's angles instead of being added to.
    if (in_tank_flag == 1) {
        g_TankTurretAngle = wrapInto(g_TankTurretAngle + float(dx) * sens * kDegToRad, 2.0f * kPi);
        rec->yaw = (g_TankOrientationAngle + g_TankTurretOrientationAngleRad) * kRadToDeg;
    } else {
        rec->yaw += float(dx) * sens;
    }
    rec->yaw = wrapInto(rec->yaw, 360.0f);

    const float change = float(dy) * sens;
    rec->pitch += g_pcInvertY ? change : -change;
    // pitch is signed and pitch360 is the same angle in 0 to 360, so both must change together:
    // -30 is stored as 330, and the lower limit of -90 as 270.
    if (rec->pitch > kPitchLimit) {
        rec->pitch = rec->pitch360 = kPitchLimit;
    } else if (rec->pitch < -kPitchLimit) {
        rec->pitch = -kPitchLimit;
        rec->pitch360 = kLowestPitch360;
    } else {
        rec->pitch360 = rec->pitch < 0.0f ? rec->pitch + 360.0f : rec->pitch;
    }
    // Both angles must be wrapped and clamped before the view is rebuilt from them below.
    rec->yawSpeed = rec->pitchSpeed = 0.0f;
    tavoviewApplyVertaTheta();
    tavoviewSyncViewBasisFromHead();
}

// Step 4: mouse (player 1 only) and right stick.
void lookInput(PlayerRecord* rec, int32_t player) {
    // Keeps the index within the four remainder slots.
    const int32_t controller = player & 3;
    int32_t mouseX = 0, mouseY = 0;
    int16_t rx = 0, ry = 0;
    if (get_is_ramrom_flag()) {
        // The user's input is read and dropped, so none of it is left over when playback ends.
        if (player == 0) platformGetMouseDelta(&mouseX, &mouseY);
        platformGetPadRightStick(controller, &rx, &ry);
        s_gpLookRemX[controller] = s_gpLookRemY[controller] = 0.0f;
        return;
    }
    if (player == 0) platformGetMouseDelta(&mouseX, &mouseY);
    platformGetPadRightStick(controller, &rx, &ry);
    // The devices are read before this test, so movement made under the overlay is discarded and
    // not saved up. The overlay blocks mouse and stick, while g_freezeInput blocks the stick
    // alone.
    if (platformOverlayWantsInput()) {
        mouseX = mouseY = 0;
        rx = ry = 0;
    } else if (g_freezeInput) {
        rx = ry = 0;
    }
    int32_t dx = mouseX, dy = mouseY;
    // Called even with a zeroed stick, because that is what clears the remainders.
    stickLook(rec, controller, rx, ry, &dx, &dy);
    if (dx != 0 || dy != 0) turn(rec, dx, dy);
}

// Writes the camera position in room-scaled units and its angles in radians. View mode 1 derives
// them from an eye and a target point; other modes use the player's position and angles.
void syncFlyCamera(PlayerRecord* rec) {
    const float s = get_room_data_float1();
    if (rec->viewMode == 1) {
        g_pcCamX = rec->camEye.x * s;
        g_pcCamY = rec->camEye.y * s;
        g_pcCamZ = rec->camEye.z * s;
        float x = rec->camLookAt.x - rec->camEye.x, y = rec->camLookAt.y - rec->camEye.y,
              z = rec->camLookAt.z - rec->camEye.z;
        const float len = std::sqrt(x * x + y * y + z * z);
        if (len > kCameraDirEpsilon) {
            x /= len;
            y /= len;
            z /= len;
        } else {
            x = y = z = 0.0f;
        }
        // Yaw 0 looks along -z and pi along +z.
        g_pcCamYaw = gmath::atan2f(-x, -z);
        // Rounding can leave a normalised y slightly beyond 1, outside the range of arcsine.
        g_pcCamPitch = gmath::asinf(y < -1.0f ? -1.0f : y > 1.0f ? 1.0f : y);
        return;
    }
    // A copy, so the clearance adjustment moves the camera and not the player.
    Coord3d eye = rec->prop->pos;
    tavoviewApplyNativeRenderCameraClearance(&eye, &rec->viewLook, "pc_camera_sync");
    g_pcCamX = eye.x * s;
    g_pcCamY = eye.y * s;
    g_pcCamZ = eye.z * s;
    // The half turn matches the convention above: a player yaw of 0 gives pi. The result is not
    // wrapped, so it runs from pi up to 3 pi.
    g_pcCamYaw = rec->yaw / 360.0f * 2.0f * kPi + kPi;
    g_pcCamPitch = rec->pitch / 360.0f * 2.0f * kPi;
}

// Step 6.
void scenarioBookkeeping(PlayerRecord* rec) {
    const int32_t scenario = get_scenario();
    if (scenario == kFlagScenario) {
        if (tavoinvIsAliveWithFlag()) {
            // Checked each frame, so a holder who switches weapon is put back on the flag item. A
            // hand caught firing is moved on to its lowering state.
            if (getCurrentPlayerWeaponId(0) != kFlagItem) {
                currentPlayerEquipWeaponWrapper(0, kFlagItem);
                if (rec->hands[0].state == kHandFiring) rec->hands[0].state = kHandLoweringForChange;
            }
            // Counted in game ticks, so paused frames add nothing.
            g_playerPerm->flagTime += g_ClockTimer;
            g_playerPerm->teamOrHolderFlag = 1;
        } else {
            g_playerPerm->teamOrHolderFlag = 0;
        }
    } else if (scenario == kVelmGunScenario) {
        g_playerPerm->teamOrHolderFlag = tavoinvHasVelmGun() ? 1 : 0;
    }
}

} // namespace

// Clears the saved fractions of all controllers at once.
void pcResetGamepadLookRemainders() {
    std::memset(s_gpLookRemX, 0, sizeof s_gpLookRemX);
    std::memset(s_gpLookRemY, 0, sizeof s_gpLookRemY);
}

void lvlViewMoveTick() {
    // Without rooms there is no world to move in, so even the cheat input is skipped.
    if (g_MaxNumRooms == 0) return;
    cheat_buttons_mp_related();
    const int32_t player = get_cur_playernum();
    movement(player);
    PlayerRecord* rec = g_CurrentPlayer;
    if (!rec) return;
    // While the fly camera is on, look input does not turn the player and the camera's own
    // position is not overwritten.
    if (!g_pcDebugFlyCamera && rec->prop) {
        lookInput(rec, player);
        syncFlyCamera(rec);
    }
    if (rec->prop) {
        // Horizontal distance only, so height changes do not count: 3 in x and 4 in z add 5.
        const float mx = rec->prop->pos.x - rec->prevCollisionPos.x, mz = rec->prop->pos.z - rec->prevCollisionPos.z;
        g_playerPerm->distanceMoved += std::sqrt(mx * mx + mz * mz);
    }
    scenarioBookkeeping(rec);
}
