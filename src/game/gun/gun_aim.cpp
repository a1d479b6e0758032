// gun_aim.cpp -- the crosshair and the guns' aim following the aim input, the hands' aim points and
// noise, and the direction of each shot with its spread, which automation may replace frame by frame.
#include <algorithm>
#include <cmath>

#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/player/player.h"
#include "game/random/random.h"
#include "game/vi/vi.h"
#include "platform/automation/automation.h"
#include "platform/boot/crash.h"
#include "platform/config/config.h"
#include "platform/config/settings_storage.h"
#include "platform/env/switches.h"

namespace {

// Both ways of aiming the hands use this length, so a hand's fixed sideways spread turns its aim
// by the same small angle in either case.
constexpr float kAimDistance = 1000.0f;

// A float keeps 24 significant bits, so the largest 32-bit draws round up and the result can be
// exactly 1.0.
float random01() { return float(randomGetNext()) / 4294967296.0f; }

// The point 1000 units along the ray through a screen point, each hand's moved sideways by its spread.
void aimHandsThrough(ScreenPoint at) {
    const float screen[2] = {at.x, at.y};
    Coord3d v;
    transformAndNormalizeByLength2Dto3D(screen, &v, kAimDistance);
    gunSetHandsAimPoint(&v);
}

// Keeps the shown position when the smoothing changes: the steady state is input / (1 - smoothing).
void rescale(ScreenPoint* acc, float* used, float smoothing) {
    // Equal values need no work, which is the usual case from frame to frame; the division below
    // needs a smoothing other than 1.
    if (smoothing == *used) return;
    // Going from 0.5 to 0.75 gives k = 0.5 / 0.25 = 2. A steady input of 1 rests at 2 under the
    // old value and at 4 under the new, and both show as 1 after the (1 - smoothing) factor.
    const float k = (1.0f - *used) / (1.0f - smoothing);
    acc->x *= k;
    acc->y *= k;
    *used = smoothing;
}

// One step per elapsed tick, so the lag does not depend on the frame rate, and a frame of zero
// ticks leaves the accumulator alone. With input 1 and smoothing 0.5 it runs 1, 1.5, 1.75 and on
// towards 2.
void follow(ScreenPoint* acc, float x, float y, float smoothing) {
    for (int32_t t = 0; t < g_ClockTimer; ++t) {
        acc->x = acc->x * smoothing + x;
        acc->y = acc->y * smoothing + y;
    }
}

// ---- Shot directions from automation ----

struct AimDirEvent {
    AutoEventHead ev;
    float x, y, z;
};
constexpr int kAimDirEvents = 128;

struct AimDirScript {
    bool read = false;
    int32_t count = 0;
    AimDirEvent events[kAimDirEvents];
};
AimDirScript s_aimDir;

constexpr AutoSyntax kAimDirSyntax = {
    AUTO_SEPARATORS,
    10,
    AutoFrames::Ascending,
    3,
    -1,
    {{AutoFieldKind::Real, 0, offsetof(AimDirEvent, x), nullptr},
     {AutoFieldKind::Real, 0, offsetof(AimDirEvent, y), nullptr},
     {AutoFieldKind::Real, 0, offsetof(AimDirEvent, z), nullptr}}};

// Parsed at the first shot of the run; the four single-event variables serve when the script gave none.
int32_t aimDirEventCount() {
    AimDirScript& s = s_aimDir;
    if (s.read) return s.count;
    // Set before parsing, so an empty script is not parsed again at each shot.
    s.read = true;
    AutoEventList list{s.events, sizeof(AimDirEvent), kAimDirEvents, 0};
    autoParseItems(autoScriptText(&sw::HALVO_AUTO_AIM_DIR_SCRIPT), kAimDirSyntax, &list, nullptr,
                   sw::HALVO_AUTO_AIM_DIR_SCRIPT.name());
    s.count = list.count;
    if (s.count == 0) {
        AimDirEvent e{};
        // All four variables must be read. They go into a local event first, so a partial set
        // leaves the count at 0.
        if (autoEnvInt(sw::HALVO_AUTO_AIM_DIR_FRAME, 10, &e.ev.frame) && autoEnvReal(sw::HALVO_AUTO_AIM_DIR_X, &e.x) &&
            autoEnvReal(sw::HALVO_AUTO_AIM_DIR_Y, &e.y) && autoEnvReal(sw::HALVO_AUTO_AIM_DIR_Z, &e.z)) {
            s.events[0] = e;
            s.count = 1;
        }
    }
    return s.count;
}

// The scripted direction of this frame, when there is one long enough to normalise.
bool scriptedDirection(Coord3d* direction) {
    // Outside deterministic runs the script is not even parsed.
    if (!g_deterministic) return false;
    const int32_t count = aimDirEventCount();
    for (int32_t i = 0; i < count; ++i) {
        const AimDirEvent& e = s_aimDir.events[i];
        // The first event carrying this frame decides; later ones with the same frame are not
        // looked at.
        if (e.ev.frame != g_frame_count_diag) continue;
        const float lengthSq = e.x * e.x + e.y * e.y + e.z * e.z;
        // A length of 0.001 or less has no usable direction. The caller's vector stays untouched
        // and the shot takes its ordinary spread.
        if (lengthSq <= 0.000001f) return false;
        const float length = std::sqrt(lengthSq);
        *direction = {e.x / length, e.y / length, e.z / length};
        return true;
    }
    return false;
}

// Null stands for both no player and a hand other than 0 or 1, so callers need a single test.
HandRecord* handOf(int32_t hand) {
    return g_CurrentPlayer && (hand == 0 || hand == 1) ? &g_CurrentPlayer->hands[hand] : nullptr;
}

} // namespace

// This also clears the read flag, so the next deterministic shot parses the script and the
// variables again.
void gunResetAimDirScript() { s_aimDir = AimDirScript{}; }

// The input is a share of half the view, with 0 at the centre and 1 at the right or bottom edge.
// With a width of 320, c = 0.9 and a steady x of 0.5, the accumulator settles at 5, and 0.1 * 5 *
// 160 + 160 puts the crosshair at 240.
void caclulate_gun_crosshair_position_rotation(float x, float y, float c, float g) {
    PlayerRecord* p = g_CurrentPlayer;
    if (!p) return;
    // Both accumulators are rescaled before they are stepped, or a change of smoothing would make
    // the shown positions jump.
    rescale(&p->crosshairAcc, &p->crosshairSmoothingUsed, c);
    rescale(&p->gunAimAcc, &p->gunSmoothingUsed, g);

    const float w = p->c_screenwidth, h = p->c_screenheight;
    follow(&p->crosshairAcc, x, y, c);
    float cx = (1.0f - c) * p->crosshairAcc.x * w * 0.5f + w * 0.5f;
    float cy = (1.0f - c) * p->crosshairAcc.y * h * 0.5f + h * 0.5f;
    // Kept a few pixels inside the view so the sight never sits on its edge.
    cx = std::clamp(cx, 3.0f, std::max(3.0f, w - 4.0f));
    // std::clamp needs an upper bound no lower than the lower one; the inner max keeps that true
    // for a view less than 7 high.
    cy = std::clamp(cy, 3.0f, std::max(3.0f, h - 4.0f));
    // The clamp works in coordinates relative to the view, so the view's corner is added only
    // afterwards.
    p->crosshairPos = {cx + p->c_screenleft, cy + p->c_screentop};

    // The gun follows the same input through its own accumulator and smoothing, so it can trail
    // the crosshair. Its position is not clamped to the view.
    follow(&p->gunAimAcc, x, y, g);
    p->gunAimPos = {(1.0f - g) * p->gunAimAcc.x * w * 0.5f + w * 0.5f + p->c_screenleft,
                    (1.0f - g) * p->gunAimAcc.y * h * 0.5f + h * 0.5f + p->c_screentop};
    aimHandsThrough(p->gunAimPos);
    gunMaybeApplyAutoCrosshair();
}

void gunUpdateAimFromStick(float x, float y) {
    if (!g_CurrentPlayer) return;
    // Hand 0's item alone chooses the smoothing, whatever the other hand holds.
    const WeaponStats* s = get_ptr_item_statistics(g_CurrentPlayer->hands[0].heldItem);
    caclulate_gun_crosshair_position_rotation(x, y, s->crosshairSmoothing, s->gunSmoothing);
}

void gunUpdateAimFromStickWithSmoothing(float x, float y, float smoothing) {
    if (!g_CurrentPlayer) return;
    const WeaponStats* s = get_ptr_item_statistics(g_CurrentPlayer->hands[0].heldItem);
    // A higher smoothing follows more slowly, so the gun never reacts faster than the crosshair:
    // 0.9 passed in with 0.8 from the item gives 0.9 for both.
    caclulate_gun_crosshair_position_rotation(x, y, smoothing, std::max(smoothing, s->gunSmoothing));
}

void gunCentreCrosshair() {
    PlayerRecord* p = g_CurrentPlayer;
    if (!p) return;
    const ScreenPoint centre = {p->c_screenleft + p->c_screenwidth * 0.5f, p->c_screentop + p->c_screenheight * 0.5f};
    // Only the shown positions move. The accumulators keep their values, and the next stick update
    // computes from those.
    p->crosshairPos = p->gunAimPos = centre;
    aimHandsThrough(centre);
    gunMaybeApplyAutoCrosshair();
}

void gunSetCrosshairFromAngles(const Coord3d* angles) {
    PlayerRecord* p = g_CurrentPlayer;
    if (!p) return;
    p->crosshairAngles = *angles;
    matrix_4x4_set_rotation_around_xyz(angles, &p->crosshairRotation);
    // Row 2 of the rotation is where the z axis points after turning, so v lies 1000 units along
    // the aimed direction.
    const Coord3d v = {p->crosshairRotation.m[2][0] * kAimDistance, p->crosshairRotation.m[2][1] * kAimDistance,
                       p->crosshairRotation.m[2][2] * kAimDistance};
    float screen[2];
    transform3Dto2DCoords(&v, screen);
    p->crosshairPos = {screen[0], screen[1]};
    p->gunAimPos = p->crosshairPos;
    // The hands take the 3D point itself, with no trip through the screen as in aimHandsThrough.
    gunSetHandsAimPoint(&v);
    gunMaybeApplyAutoCrosshair();
}

void gunSetHandsAimPoint(const Coord3d* v) {
    if (!g_CurrentPlayer) return;
    // Only x differs between the hands, by each one's spreadX.
    for (HandRecord& h : g_CurrentPlayer->hands) h.aimPoint = {v->x + h.spreadX, v->y, v->z};
}

void gunSetHandsBeamEnd(const Coord3d* pos) {
    if (!g_CurrentPlayer || !pos) return;
    for (HandRecord& h : g_CurrentPlayer->hands) h.beamEnd = *pos;
}

int32_t gunHandCanFire(int32_t hand) {
    const HandRecord* h = handOf(hand);
    if (!h) return 0;
    // Items of ammo type 0 need no rounds. For the others only the loaded magazine counts, not the
    // reserve.
    return get_ptr_item_statistics(h->heldItem)->ammoType == 0 || h->magazine > 0 ? 1 : 0;
}

// The values are the crosshair's screen coordinates, not angles. Either pointer may be null.
void get_bullet_angle(float* x, float* y) {
    const PlayerRecord* p = g_CurrentPlayer;
    if (x) *x = p ? p->crosshairPos.x : 0.0f;
    if (y) *y = p ? p->crosshairPos.y : 0.0f;
}

void gunGetCrosshairAimDirection(Coord3d* offset, Coord3d* direction) {
    offset->x = offset->z = 0.0f;
    const PlayerRecord* p = g_CurrentPlayer;
    const float screen[2] = {p ? p->crosshairPos.x : 0.0f, p ? p->crosshairPos.y : 0.0f};
    // This is the crosshair's exact ray at length 1, with no spread and no random draws.
    transformAndNormalizeByLength2Dto3D(screen, direction, 1.0f);
}

void bullet_path_from_screen_center(Coord3d* origin, Coord3d* direction, int32_t hand) {
    PlayerRecord* p = g_CurrentPlayer;
    const HandRecord* h = handOf(hand);
    float inaccuracy = h ? get_ptr_item_statistics(h->heldItem)->inaccuracy : 0.0f;
    if (p && h && g_pcAdsEnabled && g_pcAdsSpreadEnabled && p->isAiming) {
        const AdsProfile* profile = adsGetProfile(h->heldItem);
        inaccuracy *= profile ? profile->spreadScale : 1.0f;
    }
    // This runs before crosshairPos is read below, so a position it sets counts for this very
    // shot.
    gunMaybeApplyAutoCrosshair();
    // An inaccuracy of 2 gives s = 4 at a field of view of 60 and s = 8 at 30. A zero field of
    // view gives no spread instead of a division by zero.
    const float fovY = viGetFovY();
    // The same inaccuracy covers the same share of a zoomed view.
    const float s = fovY != 0.0f ? inaccuracy * 120.0f / fovY : 0.0f;
    // Four draws on every call, so the random sequence never depends on the script below.
    const float r1 = random01(), r2 = random01(), r3 = random01(), r4 = random01();
    float screen[2] = {0.0f, 0.0f};
    if (p) {
        const float aspect = p->c_perspaspect != 0.0f ? p->c_perspaspect : 1.3333334f;
        // r1 picks the side and r2 shrinks the offset, so shots crowd towards the crosshair. At
        // 320 wide and 4:3 with s = 4, the offset stays within 2 pixels.
        screen[0] = p->crosshairPos.x + (r1 - 0.5f) * r2 * s * p->c_screenwidth * 1.3333334f / (aspect * 320.0f);
        screen[1] = p->crosshairPos.y + r4 * (r3 - 0.5f) * s * p->c_screenheight / 240.0f;
    }
    if (origin) *origin = {0.0f, 0.0f, 0.0f};
    // By now the four draws are made and the origin is set, so a caller passing no direction still
    // advances the random sequence.
    if (!direction) return;
    if (scriptedDirection(direction)) return;
    transformAndNormalizeByLength2Dto3D(screen, direction, 1.0f);
}

void gunSetAimType(int32_t type) {
    if (g_CurrentPlayer) g_CurrentPlayer->aimType = type;
}

float getCurrentPlayerNoise(int32_t hand) {
    const HandRecord* h = handOf(hand);
    return h ? h->noise : 0.0f;
}

void gunTickPlayerNoise() {
    PlayerRecord* p = g_CurrentPlayer;
    if (!p) return;
    const float d = g_GlobalTimerDelta;
    for (HandRecord& h : p->hands) {
        const WeaponStats* s = get_ptr_item_statistics(h.heldItem);
        // Each call with the hand firing adds one shot's spread, up to the item's maximum.
        if (h.heldItem != 0 && h.firing) h.noise = std::min(h.noise + s->spreadPerShot, s->spreadMax);
        // This part shrinks with the excess over the minimum. With noise 5, minimum 1, half a
        // second and d = 1, it is 4 / 30, about 0.133.
        const float decay = s->spreadDecaySeconds > 0.0f ? (h.noise - s->spreadMin) * d / (s->spreadDecaySeconds * 60.0f) : 0.0f;
        // This part is constant and removes one shot's spread over the recovery time: 3 over half
        // a second is 0.1 per tick.
        const float recover = s->spreadRecoverySeconds > 0.0f ? s->spreadPerShot * d / (s->spreadRecoverySeconds * 60.0f) : 0.0f;
        // The larger rate wins: the proportional one while noise is high, the constant one near
        // the minimum, where the other fades towards zero.
        h.noise -= std::max(decay, recover);
        // Stops an overshoot, and also lifts the noise to the minimum of a newly held item.
        h.noise = std::max(h.noise, s->spreadMin);
    }
}
