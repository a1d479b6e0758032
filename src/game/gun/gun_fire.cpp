// gun_fire.cpp -- each hand's late step of the frame: the first-person weapon's pose in view and world
// space, whether it is drawn, and what a shot leaves (beams, casings, thrown and launched items); the
// ammunition display's hide mask and the weapon case.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "game/front/front_rules.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "platform/log/log_budget.h"
#include "game/random/random.h"
#include "game/tavoview/tavoview.h"
#include "platform/config/settings_storage.h"
#include "platform/env/switches.h"

namespace {

// Once a frame each hand's stored bob, offsets, pose and aim are turned into a view-space matrix
// and then a world-space one, and only after that are the effects of a shot started. The order
// matters: the position is summed apart from the rotations and written into the matrix last, the
// world pose is built from the view pose, and the beams depend on whether the model was shown.
// Smoothing sums live in the HandRecord, while the breathing phase, the cached sights overrides
// and the log budgets are file-wide and are cleared by gunReset. The ammunition mask and the
// weapon case act directly on the current player.
constexpr int32_t kThrowingKnife = 3, kRocketLauncher = 25, kGrenade = 26, kTaser = 31, kWeaponCase = 44;
constexpr int32_t kStateHidden = 7;
constexpr int32_t kDiagLinesPerRun = 3;
// The leaky smoothing of the bob: 0.95 kept a tick, and the steady-state scale back to the input.
constexpr float kSwayKeep = 0.95f, kSwayScale = 0.050000012f;

float random01() { return float(randomGetNext()) / 4294967296.0f; }
// Gives a shake of about -0.3 to 0.3, centred on zero.
float jitter() { return 0.3f - 0.6f * random01(); }

// One phase for every hand and player, so both hands breathe together.
float s_breathingPhase = 0.0f;
LogBudget s_aimPreLines{LogArea::Game, "gun_vm_aim_pre", kDiagLinesPerRun};
LogBudget s_anchorLines{LogArea::Game, "gun_vm_anchor", kDiagLinesPerRun};

struct AdsPoseOverrides {
    bool read = false;
    float x, y, z, yaw, pitch, roll, flatten, flattenX;
};
AdsPoseOverrides s_adsPose;

// Reads the switches once and keeps them until gunResetFiringStep clears the cache, so a changed
// switch has no effect before then. An unset angle is NaN, which survives the conversion to
// radians and so still means "no override".
const AdsPoseOverrides& adsPose() {
    AdsPoseOverrides& o = s_adsPose;
    if (o.read) return o;
    constexpr float kRadians = gmath::kPi / 180.0f;
    o.x = sw::HALVO_ADS_POSE_X.real(NAN);
    o.y = sw::HALVO_ADS_POSE_Y.real(NAN);
    o.z = sw::HALVO_ADS_POSE_Z.real(NAN);
    o.yaw = sw::HALVO_ADS_POSE_YAW_DEG.real(NAN) * kRadians;
    o.pitch = sw::HALVO_ADS_POSE_PITCH_DEG.real(NAN) * kRadians;
    o.roll = sw::HALVO_ADS_POSE_ROLL_DEG.real(NAN) * kRadians;
    o.flatten = sw::HALVO_ADS_FLATTEN.real(1.0f);
    o.flattenX = sw::HALVO_ADS_FLATTEN_X.real(0.85f);
    o.read = true;
    return o;
}
// NaN stands for "not set", which lets 0 be a real override.
float overridden(float value, float replacement) { return std::isnan(replacement) ? value : replacement; }

bool hasFlag(int32_t item, uint32_t bits) { return (get_ptr_item_statistics(item)->flags & bits) != 0; }

// How much of the bob a hand keeps while the sights pull it in.
float bobKept(float blend) {
    if (blend <= 0.0f) return 1.0f;
    // A negative floor means no floor, so the bob dies out completely at full blend. Otherwise the
    // floor is the share left at full blend: a floor of 0.25 at blend 0.5 keeps 1 - 0.5 * 0.75 =
    // 0.625.
    if (g_pcAdsBobFloor < 0.0f) return 1.0f - blend;
    return 1.0f - blend * (1.0f - std::min(g_pcAdsBobFloor, 1.0f));
}

// Slides the two weapons apart while the other hand holds a drawn item and back together once it
// does not. Hand 0 moves between 0 and 2, hand 1 between 0 and -2, and the full distance takes 240
// units of g_GlobalTimerDelta. A NaN is reset first because std::min and std::max would not
// reliably remove it.
void spreadStep(HandRecord& r, int32_t hand, int32_t otherItem) {
    if (std::isnan(r.spreadX)) r.spreadX = 0.0f;
    const float d = 2.0f * g_GlobalTimerDelta / 240.0f;
    const bool otherArmed = hasFlag(otherItem, ITEM_FLAG_DRAWN);
    if (hand == 0) r.spreadX = otherArmed ? std::min(r.spreadX + d, 2.0f) : std::max(r.spreadX - d, 0.0f);
    else r.spreadX = otherArmed ? std::max(r.spreadX - d, -2.0f) : std::min(r.spreadX + d, 0.0f);
}

// Samples the three bob rings and smooths position, look point and up vector over the frame's ticks.
void smoothBob(HandRecord& r, float swayAmplitude, float kept) {
    const int32_t i = r.bobRingIndex & 3;
    // The curve runs from entry b to entry c as bobPhase goes from 0 to 1, with a and d shaping
    // its ends. For ring index 2 the entries are 1, 2, 3 and 0.
    const int32_t a = (i + 3) & 3, b = i, c = (i + 1) & 3, d = (i + 2) & 3;
    Coord3d pos{0, 0, 0}, look{0, 0, 0}, up{0, 1, 0};
    catmullRom3dVectors(&r.bobTargetA[a], &r.bobTargetA[b], &r.bobTargetA[c], &r.bobTargetA[d], r.bobPhase, &pos);
    catmullRom3dVectors(&r.bobTargetB[a], &r.bobTargetB[b], &r.bobTargetB[c], &r.bobTargetB[d], r.bobPhase, &look);
    catmullRom3dVectors(&r.bobTargetC[a], &r.bobTargetC[b], &r.bobTargetC[c], &r.bobTargetC[d], r.bobPhase, &up);
    const float scale = swayAmplitude * kept;
    pos = {pos.x * scale, pos.y * scale, pos.z * scale};
    // Only the bob's position is scaled by amplitude and sights; look sway, hand spread and the
    // two direction vectors enter at full strength.
    const float input[9] = {pos.x + r.lookSwayX + r.spreadX, pos.y + r.lookSwayY, pos.z, look.x, look.y, look.z,
                            up.x, up.y, up.z};
    // The sum is advanced once per clock tick, so the smoothing does not depend on the frame rate;
    // after 14 ticks about half of an old value is left. With zero ticks the previous result is
    // repeated. Constant input settles at 20 times itself, which kSwayScale brings back to 1.
    for (int32_t t = 0; t < g_ClockTimer; ++t)
        for (int k = 0; k < 9; ++k) r.swayAccum[k] = kSwayKeep * r.swayAccum[k] + input[k];
    for (int k = 0; k < 9; ++k) {
        // The sums feed themselves, so a single NaN would stay in the pose for good unless it were
        // cleared here.
        if (std::isnan(r.swayAccum[k])) r.swayAccum[k] = 0.0f;
        r.swaySmoothed[k] = kSwayScale * r.swayAccum[k];
    }
}

// Lower and further back while crouched; the small items move less.
void crouchOffsets(int32_t item, float* k1, float* k2) {
    if (item == kTaser) *k1 = 2.5f, *k2 = 7.5f;
    else if (item == ITEM_WATCH_LASER || item == kRocketLauncher || item == ITEM_DETONATOR) *k1 = 1.0f, *k2 = 3.0f;
    else *k1 = 5.0f, *k2 = 15.0f;
}

void multiplyIn(const Mtxf& x, Mtxf* m) { matrix_4x4_multiply_in_place(&x, m); }

// Angles are in radians about x, y and z, and m is the matrix that changes.
void rotateIn(const Coord3d& angles, Mtxf* m) {
    Mtxf r;
    matrix_4x4_set_rotation_around_xyz(&angles, &r);
    multiplyIn(r, m);
}

// The switch is tested before take(), so a disabled trace does not use up the run's few lines.
void diagAimPre(int32_t hand, float y, const PlayerRecord* p, float azimuth) {
    if (!sw::HALVO_WEAPON_DIAG.on() || !s_aimPreLines.take()) return;
    std::printf("[VM-AIM-PRE] hand=%d gun_pos_y_before_aim=%.1f screentop=%.1f screenheight=%.1f gun_azimuth=%.1f "
                "screenwidth=%.1f\n",
                int(hand), double(y), double(p->c_screentop), double(p->c_screenheight), double(azimuth),
                double(p->c_screenwidth));
}

void diagAnchor(int32_t hand, int32_t item, const Coord3d& pos, const WeaponStats* s, const HandRecord& r) {
    if (!sw::HALVO_WEAPON_DIAG.on() || !s_anchorLines.take()) return;
    std::printf("[VM-ANCHOR] hand=%d item=%d gun_pos=(%.1f,%.1f,%.1f) stats_PosY=%.1f stats_PosZ=%.1f sway_y=%.2f "
                "disp_A2C=%.1f disp_A30=%.1f\n",
                int(hand), int(item), double(pos.x), double(pos.y), double(pos.z), double(s->handPosition.y),
                double(s->handPosition.z), double(r.swaySmoothed[1]), double(r.swaySide), double(r.swayVertical));
}

// Every condition must hold: a real item, a hand not in the hidden state, a model header, and
// flags that say drawn without the overriding not-drawn bit.
bool drawable(const HandRecord& r, int32_t item, const WeaponStats* s) {
    if (item == 0 || r.state == kStateHidden || !get_ptr_weapon_model_header_line(item)) return false;
    if (!(s->flags & ITEM_FLAG_DRAWN) || (s->flags & ITEM_FLAG_NOT_DRAWN)) return false;
    // A thrown item with none left is no longer in the hand.
    if (r.magazine <= 0 && (s->flags & ITEM_FLAG_THROWN)) return false;
    return true;
}

// Chooses the projectile by item number; items not listed launch nothing, so a new throwable has
// to be added to a case.
void launch(int32_t hand, int32_t item) {
    switch (item) {
    case kThrowingKnife: generate_player_thrown_knife(hand); break;
    case 24: case 35: case 36: gunLaunchGrenadeRound(hand); break;
    case kGrenade: generate_player_thrown_grenade(hand); break;
    case 27: case 28: case 29: case 33: case 34: case 47: case 48: case 61: generate_player_thrown_object(hand); break;
    default: break;
    }
}

} // namespace

// Clearing s_adsPose drops its read mark, so the next sighted frame reads the switches again.
void gunResetFiringStep() {
    s_breathingPhase = 0.0f;
    s_aimPreLines.reset();
    s_anchorLines.reset();
    s_adsPose = AdsPoseOverrides{};
}

void gunReset() {
    gunResetCrosshairDump();
    gunResetAimDirScript();
    gunResetFiringStep();
    gunResetAutoCrosshair();
    gunResetViewmodelPose();
}

// Runs one hand's whole step for the current player and returns at once for a hand other than 0 or
// 1, since the number indexes the player's per-hand arrays.
void handles_firing_or_throwing_weapon_in_hand(int32_t hand) {
    PlayerRecord* p = g_CurrentPlayer;
    if (!p || (hand != 0 && hand != 1)) return;
    HandRecord& r = p->hands[hand];
    const int32_t item = gunHandItem(r);
    const WeaponStats* s = get_ptr_item_statistics(item);

    // Loads at once when the hand's item and its loaded model differ, but only if no model is
    // pending and the state is 0. A load already under way is therefore left to finish.
    if (item != 0 && p->pendingModelItem[hand] < 0 && p->handModelState[hand] == 0 && p->handModelItem[hand] != item) {
        p->handModelHidden[hand] = 0;
        portLoadFirstPersonHandItemNow(hand, item);
    }
    portResetViewmodelTrace(hand, item, 0);

    spreadStep(r, hand, gunHandItem(p->hands[1 - hand]));
    const float blend = portAdsPoseBlendForHand(hand);
    const float kept = bobKept(blend);
    smoothBob(r, p->swayAmplitude, kept);

    const float* sm = r.swaySmoothed;
    // The sideways offset is mirrored for hand 1, so one table entry places both hands.
    const float side = hand == 0 ? s->handPosition.x + r.swaySide : -s->handPosition.x - r.swaySide;
    Coord3d pos = {sm[0] + side, s->handPosition.y + sm[1] + r.swayVertical, s->handPosition.z + sm[2] + r.pitchDrop};
    float k1, k2;
    crouchOffsets(item, &k1, &k2);
    // With k1 = 5 and k2 = 15, a crouchOffset of 100 takes 5 from y and 15 from z.
    pos.y += k1 * p->crouchOffset / -100.0f;
    pos.z += k2 * p->crouchOffset / -100.0f;
    if (item == kRocketLauncher && (cur_player_get_screen_setting() == 1 || cur_player_get_screen_setting() == 2 ||
                                    get_screen_ratio() == 1))
        pos.y -= 3.0f;

    // The sideways shake needs both flags; the X flag alone does nothing.
    if (r.firing && (s->flags & ITEM_FLAG_JITTER_YZ)) {
        if (s->flags & ITEM_FLAG_JITTER_X) pos.x += jitter();
        pos.y += jitter();
        pos.z += jitter();
    }

    // The weapon leans toward where the guns aim: -1 at the view's left edge, +1 at its right.
    const float halfWidth = p->c_screenwidth * 0.5f;
    // For a view starting at 0 and 320 wide, an aim at 240 gives (240 - 160) / 160 = 0.5, times
    // the item's smoothing. A zero width gives no lean instead of a division by zero.
    float follow = halfWidth != 0.0f ? (p->gunAimPos.x - p->c_screenleft - halfWidth) * s->crosshairSmoothing / halfWidth
                                     : 0.0f;
    if (blend > 0.0f) follow *= kept;
    pos.x += follow;

    Mtxf m;
    matrix_4x4_set_identity(&m);
    if (item == ITEM_UNARMED && p->unarmedModelItem == ITEM_SNIPER_RIFLE) {
        rotateIn({1.7157360f, 0.3746090f, 0.9219370f}, &m);
        pos = {pos.x - 2.5f, pos.y + 27.8f, pos.z + 2.0f};
    } else if (item == ITEM_WATCH_LASER || item == ITEM_DETONATOR) {
        rotateIn({6.2536321f, 6.2592888f, 0.2042380f}, &m);
    } else if (item == kTaser) {
        rotateIn({0.2504500f, 0.9048230f, 0.2871700f}, &m);
    }
    // The pose's translation is added to pos because the matrix's position is overwritten near the
    // end; only its rotation and scale come through the product. Without a pose the recoil values
    // are zeroed so that none linger.
    if (r.poseActive) {
        pos = {pos.x + r.poseMatrix.m[3][0], pos.y + r.poseMatrix.m[3][1], pos.z + r.poseMatrix.m[3][2]};
        multiplyIn(r.poseMatrix, &m);
    } else {
        std::fill(std::begin(r.recoilNow), std::end(r.recoilNow), 0.0f);
    }
    {
        const Coord3d origin{0, 0, 0}, look{sm[3], sm[4], sm[5]}, up{sm[6], sm[7], sm[8]};
        Mtxf sway;
        matrix_4x4_orient_at(&sway, &origin, &look, &up);
        multiplyIn(sway, &m);
    }

    diagAimPre(hand, pos.y, p, follow);
    const Coord3d& aim = r.aimPoint;
    Mtxf align;
    // Away from the sights the weapon breathes and turns fully toward the aim point. Once any
    // blend begins, breathing stops and the sights pose takes over.
    if (blend <= 0.0f) {
        const float sway = g_pcViewmodelSway;
        if (sway > 0.0f) {
            s_breathingPhase = std::fmod(s_breathingPhase + g_GlobalTimerDelta / 60.0f, gmath::kTwoPi);
            // The vertical term runs at twice the sideways rate, so the weapon traces a figure of
            // eight, not a circle.
            pos.x += 0.6f * sway * std::sin(s_breathingPhase);
            pos.y += 0.4f * sway * std::sin(2.0f * s_breathingPhase);
            pos.z += 0.25f * sway * std::cos(s_breathingPhase);
        }
        matrix_4x4_align(&align, 0.0f, pos.x - aim.x, pos.y - aim.y, pos.z - aim.z);
        multiplyIn(align, &m);
    } else {
        const AdsPoseOverrides& o = adsPose();
        const AdsProfile* profile = adsGetProfile(r.heldItem);
        // An item without a profile gets a value-initialised one, so the overrides can still be
        // applied to it.
        const AdsProfile none{};
        const AdsProfile& ads = profile ? *profile : none;
        pos.x += blend * overridden(ads.poseX, o.x);
        pos.y += blend * overridden(ads.poseY, o.y);
        pos.z += blend * overridden(ads.poseZ, o.z);
        // Shrinks the turn toward the aim point as the sights come up, so the barrel lines up with
        // the view. At full blend the defaults leave 0.15 of the sideways offset and none of the
        // vertical one; std::min stops a larger override from reversing the turn.
        matrix_4x4_align(&align, 0.0f, (pos.x - aim.x) * (1.0f - std::min(1.0f, o.flattenX * blend)),
                         (pos.y - aim.y) * (1.0f - std::min(1.0f, o.flatten * blend)), pos.z - aim.z);
        multiplyIn(align, &m);
        const float pitch = blend * overridden(ads.posePitch, o.pitch);
        const float yaw = blend * overridden(ads.poseYaw, o.yaw);
        const float roll = blend * overridden(ads.poseRoll, o.roll);
        Mtxf rot;
        // The order is pitch, yaw, roll; matrix products do not commute, so changing it changes
        // the pose. A zero angle skips its product.
        if (pitch != 0.0f) matrix_4x4_set_rotation_around_x(pitch, &rot), multiplyIn(rot, &m);
        if (yaw != 0.0f) matrix_4x4_set_rotation_around_y(yaw, &rot), multiplyIn(rot, &m);
        if (roll != 0.0f) matrix_4x4_set_rotation_around_z(roll, &rot), multiplyIn(rot, &m);
    }

    // The position goes in after every rotation, so none of them can swing the weapon around the
    // eye.
    matrix_4x4_set_position(&pos, &m);
    r.weaponViewPose = m;
    // Without a camera matrix the world pose falls back to the view pose, so it holds this frame's
    // values either way.
    if (const Mtxf* camera = currentPlayerGetMatrix10D4()) matrix_4x4_multiply(camera, &m, &r.weaponWorldPose);
    else r.weaponWorldPose = m;
    diagAnchor(hand, item, pos, s, r);

    r.modelShown = 0;
    // Preparation comes last in the test, so it runs only for a drawable item whose hand has a
    // buffer. modelShown stays 0 if any part fails.
    if (drawable(r, item, s) && p->handModelBuffer[hand] &&
        portPrepareFirstPersonWeaponModel(&r, hand, item, &p->handItemHeader[hand], &r.weaponViewPose))
        r.modelShown = 1;

    if (r.firing) {
        // Beams need a visible weapon and an item from 4 to 23; casings and launches below depend
        // only on firing.
        if (item >= 4 && item <= 23 && r.modelShown) {
            const int32_t kind = weaponBulletTypeForFiring(item);
            // Pellets leave no streak; tracers and lasers do.
            if (kind == 1 || kind == 3) gunStartHandBeams(hand);
        }
        gunEjectCasings(hand, tavoviewGetPlayerStanHeight(p));
        launch(hand, item);
    }
    // The rocket is placed every frame, not just on a shot, and only after this hand's poses have
    // been stored.
    if (item == kRocketLauncher) {
        gunPlaceHeldRocket(hand);
        if (r.firing) {
            gunEjectCasings(hand, tavoviewGetPlayerStanHeight(p));
            gunFireTankShell(hand);
        }
    }
}

// Hand 0 always goes first, and each call reads the other hand's item for the spread.
void tavowalkFireBothHands() {
    handles_firing_or_throwing_weapon_in_hand(0);
    handles_firing_or_throwing_weapon_in_hand(1);
}

// A set bit hides the display. Different mask bits are independent, so one caller's show does not
// undo another's hide.
void gunSetGunAmmoVisible(int32_t mask, int32_t visible) {
    if (!g_CurrentPlayer) return;
    int32_t& hide = g_CurrentPlayer->ammoHideMask;
    hide = visible ? hide & ~mask : hide | mask;
}

void give_weapon_case_items() {
    PlayerRecord* p = g_CurrentPlayer;
    if (!p) return;
    constexpr int32_t kKnives = 10, kGrenades = 5;
    add_ammo_to_inventory(kKnives, 2, 0, 0);
    add_ammo_to_inventory(kGrenades, 2, 0, 0);
    tavoinvAddInvItem(ITEM_SNIPER_RIFLE);
    set_sound_effect_for_weapontype_collection(ITEM_SNIPER_RIFLE);
    display_text_for_weapon_in_lower_left_corner(ITEM_SNIPER_RIFLE);
    const WeaponStats* rifle = get_ptr_item_statistics(ITEM_SNIPER_RIFLE);
    // The amount passed is what the player already has plus one magazine: with 12 held and a
    // magazine of 5, it is 17.
    give_cur_player_ammo(rifle->ammoType, rifle->magazineSize + check_cur_player_ammo_amount_in_inventory(rifle->ammoType));
    tavoinvRemoveItemByID(kWeaponCase);
    HandRecord* h = p->hands;
    // Both hands are sent to the same next state so they change together: hand 0 asks for the
    // rifle, hand 1 for nothing.
    h[0].nextState = h[1].nextState = 5;
    h[0].requestedItem = ITEM_SNIPER_RIFLE;
    h[1].requestedItem = 0;
    h[0].holdLowered = h[1].holdLowered = 0;
}
