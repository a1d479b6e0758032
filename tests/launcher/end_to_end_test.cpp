// The program run the way users and scripts run it: a fixture image booted headless, the stage loop
// run for some frames through the real window, backend and renderer, the screenshot written, exit 0,
// and nothing wrong in the log.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <ostream>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "support/trouble_lines.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_anim.h"
#include "tools/fixture/fixture_bg.h"
#include "tools/fixture/fixture_model.h"
#include "tools/fixture/fixture_setup.h"
#include "tools/fixture/fixture_stage.h"

namespace fixture {
// Test names and failure messages show the order by name.
void PrintTo(ByteOrder order, std::ostream* os) {
    const char* names[] = {"z64", "v64", "qzo"};
    *os << names[static_cast<int>(order)];
}
} // namespace fixture

namespace {

using testsupport::ProgramRun;
using testsupport::runProgram;

// The fixture stage seen from its start pad, described here from the stage's own description: the
// player stands on the setup's first start pad and the picture is the player's own view, rebuilt here
// the way the player's view is made: the eye at the head's standing height above the pad's floor (the
// stage start's 185 x size - 10 lasts only until the first movement tick, which runs before the first
// picture and takes the head's height, the gait animation's root height at the head model's scale of a
// tenth, plus 7), the facing of the pad's look vector, the start pitch of 4 degrees down, and the look
// and up vectors turned from the facing by that pitch. The view is a one-player view in the full screen format: 320 x 220 pixels
// from row 10 of the 320 x 240
// frame (the rows above and below stay black), as high as the field-of-view setting's default (50 degrees,
// which deterministic runs keep). The default 1440 x 810
// window widens the 4:3 frame to 16:9 (the frame's x is squeezed to 3/4 about the centre, so the view
// shows more to the sides); the 640 x 480 screenshot fits that window as a 640 x 360 band between
// black bars of 60 rows, taking one window pixel per picture pixel. Each surface is a blend of its two
// texel colours (point-sampled texels, averaged only by the scene's downscale); the pane is half its
// own colours over what lies behind it; a crate shows its top and side colours, the shut door the flat
// colour of its broad face. Pixels within
// kEdgeMargin window pixels of a seam or an edge are left out.
constexpr int kShotWidth = 640;
constexpr int kShotHeight = 480;
constexpr int kWindowW = 1440, kWindowH = 810;
constexpr int kBandTop = 60, kBandRows = 360;
constexpr double kSqueeze = 0.75;
constexpr double kEdgeMargin = 2.0;
constexpr double kEyeHeight = fixture::kFxGaitRootY * 0.1 + 7;
constexpr double kStartPitch = -4; // degrees, up positive
constexpr double kFovY = 50;
constexpr double kFrameRows = 240, kViewTop = 10, kViewRows = 220;
constexpr double kAspect = 320.0 / kViewRows;
constexpr double kBlendTolerance = 6; // 8-bit levels
// The right hand's ammo counter stands at the foot of the view, centred 59 frame columns in from its
// right edge, its digits' baseline 20 rows above the view's foot: this box of the 320 x 240 frame holds
// the counter's icon and both counts with room to spare.
constexpr double kAmmoLeft = 320 - 59 - 45, kAmmoRight = 320 - 59 + 45;
constexpr double kAmmoTop = kViewTop + kViewRows - 20 - 16, kAmmoBottom = kViewTop + kViewRows - 20 + 6;
// The right hand holds the pistol: the fixture's flat quad, at a tenth of its model size, stands at the
// pistol's hand position, 5 to 17 units right of the eye and from 4.8 units below it downwards, 33.5
// ahead, drawn with the view's field of view: about frame columns 195 to 280 from row 154 to the foot
// of the view. This box holds it with room for the hand's sway, bob and the weapon's own aspect.
constexpr double kWeaponLeft = 180, kWeaponRight = 300, kWeaponTop = 140;
constexpr uint8_t kPistolRgb[3] = {0xFF, 0x00, 0xFF};

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb&) const = default;
};
constexpr Rgb kBar{0, 0, 0};
constexpr Rgb kClear{0, 0, 0}; // no stage environment sets another yet

struct Vec {
    double x, y, z;
};
Vec operator+(Vec a, Vec b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
Vec operator*(Vec a, double k) { return {a.x * k, a.y * k, a.z * k}; }
Vec cross(Vec a, Vec b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec unit(Vec a) { return a * (1 / std::sqrt(a.x * a.x + a.y * a.y + a.z * a.z)); }

// The player's view on the start pad.
struct Camera {
    Vec eye, forward, right, up;
};
Camera padCamera(const fixture::FxSetupPad& pad) {
    Camera c;
    c.eye = {pad.pos[0], pad.pos[1] + kEyeHeight, pad.pos[2]};
    const Vec facing = unit({pad.look[0], 0, pad.look[2]});
    const double p = kStartPitch * M_PI / 180, cp = std::cos(p), sp = std::sin(p);
    c.forward = {facing.x * cp, sp, facing.z * cp};
    c.up = {-facing.x * sp, cp, -facing.z * sp};
    // Looking along +z with y up, +x lies to the left.
    c.right = unit(cross(c.forward, c.up));
    return c;
}

enum class Seen { exact, skip, surface, pane, crate, door };
using fixture::fxstage::Surface;
struct Expected {
    Seen seen;
    Rgb rgb;            // exact, crate, door
    Surface surface;    // surface, or what lies behind the pane
    double depth = 0;   // view depth of the surface met
    int crate = -1;     // crate: which of fxstage::kCrate
};

// The surface a ray from the eye meets inside the row of rooms, and the distance; `pane` tells whether
// the pane lies in front of it; `crate` the crate met on the way (-1 none) and whether on its top.
struct Hit {
    Surface surface;
    double t;
    bool pane;
    int crate = -1;
    bool crateTop = false;
    bool guard = false; // the guard stands in front of what the ray meets
    bool door = false;  // the ray meets the door first
};

// The crates of the setup, each the crate model's cube standing on its pad: x and z within kHalf of the
// pad, its bottom kCrateLift above the floor (placement keeps a standing box off the floor by that
// much) and its top 2 kHalf higher. Its top shows the top colour, its four sides the side colour; its
// bottom faces the floor, out of sight.
constexpr double kCrateLift = 4;
Rgb crateRgb(uint32_t rgba) { return {uint8_t(rgba >> 24), uint8_t(rgba >> 16), uint8_t(rgba >> 8)}; }
Rgb crateFaceRgb(bool top) {
    return crateRgb(top ? fixture::fxcrate::kTopColour : fixture::fxcrate::kSideColour);
}

// Where a ray enters the box lo..hi: the distance and the axis of the face it enters by; false when it
// misses the box or starts inside it.
bool boxEntry(const Camera& c, Vec d, const double (&lo)[3], const double (&hi)[3], double* t, int* axis) {
    const double o[3] = {c.eye.x, c.eye.y, c.eye.z}, v[3] = {d.x, d.y, d.z};
    double enter = 0, leave = 1e30;
    *axis = -1;
    for (int a = 0; a < 3; ++a) {
        if (v[a] == 0) {
            if (o[a] < lo[a] || o[a] > hi[a]) return false;
            continue;
        }
        double t0 = (lo[a] - o[a]) / v[a], t1 = (hi[a] - o[a]) / v[a];
        if (t0 > t1) std::swap(t0, t1);
        if (t0 > enter) enter = t0, *axis = a;
        leave = std::min(leave, t1);
        if (enter > leave) return false;
    }
    *t = enter;
    return *axis >= 0;
}

// The nearest crate a ray enters before distance `*t` (which it then becomes), or -1.
int crateAlong(const Camera& c, Vec d, double* t, bool* top) {
    using namespace fixture::fxstage;
    constexpr double h = fixture::fxcrate::kHalf;
    int met = -1;
    for (int k = 0; k < kCrates; ++k) {
        const double lo[3] = {kCrate[k].pos[0] - h, kCrateLift, kCrate[k].pos[2] - h};
        const double hi[3] = {kCrate[k].pos[0] + h, kCrateLift + 2 * h, kCrate[k].pos[2] + h};
        double enter;
        int axis;
        if (!boxEntry(c, d, lo, hi, &enter, &axis) || enter >= *t) continue;
        *t = enter;
        *top = axis == 1;
        met = k;
    }
    return met;
}

// The stage's door, shut: the door model's box fitted to its bound pad's (80 wide across the row, 80 high
// and 10 deep, standing on the floor), its broad faces in the model's flat colour. Whether a ray enters
// it before distance `*t` (which it then becomes).
bool doorAlong(const Camera& c, Vec d, double* t) {
    const auto& p = fixture::fxstage::kObject[3].pos;
    const double lo[3] = {p[0] - 40, 0, p[2] - 5}, hi[3] = {p[0] + 40, 80, p[2] + 5};
    double enter;
    int axis;
    if (!boxEntry(c, d, lo, hi, &enter, &axis) || enter >= *t) return false;
    *t = enter;
    return true;
}
constexpr Rgb kDoorRgb{uint8_t(fixture::fxdoor::kColour >> 24), uint8_t(fixture::fxdoor::kColour >> 16),
                       uint8_t(fixture::fxdoor::kColour >> 8)};

// The guard, idle on its pad and facing the start (along -z, so the model's x and z turn round), drawn
// at the characters' scale of a tenth: its legs, torso and head, each a box of one flat colour, and the
// pistol in hand 0, a box of its own (the hand's matrix carries that scale too).
constexpr double kChrScale = 0.1;
struct GuardPart {
    const char* what;
    fixture::FxBoxSpan span; // model units
    double offset[3];        // of the part's matrix from the guard's root, model units
    uint32_t rgba;
};
const GuardPart guardParts[] = {
    {"legs", fixture::fxchr::kLegs, {0, 0, 0}, fixture::fxchr::kColLinkedColour},
    {"torso", fixture::fxchr::kTorso, {0, 0, 0}, fixture::fxchr::kColColour},
    {"head", fixture::fxchr::kFace, {0, 0, 0}, fixture::fxchr::kFaceColour},
    {"gun", fixture::fxgun::kGunBox, {fixture::fxchr::kHand0X, fixture::fxchr::kHand0Y, 0},
     fixture::fxgun::kBodyColour},
};
// A world point of a part, from a point in the part's own units.
Vec guardPoint(const GuardPart& p, double x, double y, double z) {
    const auto& g = fixture::fxstage::kGuard.pos;
    return {g[0] - kChrScale * (p.offset[0] + x), g[1] + kChrScale * (p.offset[1] + y),
            g[2] - kChrScale * (p.offset[2] + z)};
}
// The world box of a part, grown by `margin` on every side.
void guardBox(const GuardPart& p, double margin, double (&lo)[3], double (&hi)[3]) {
    const Vec a = guardPoint(p, p.span.lo[0], p.span.lo[1], p.span.lo[2]);
    const Vec b = guardPoint(p, p.span.hi[0], p.span.hi[1], p.span.hi[2]);
    const double la[3] = {a.x, a.y, a.z}, lb[3] = {b.x, b.y, b.z};
    for (int k = 0; k < 3; ++k) {
        lo[k] = std::min(la[k], lb[k]) - margin;
        hi[k] = std::max(la[k], lb[k]) + margin;
    }
}
// The guard stands a few units off its pad once placed; the description leaves that much room about
// each part unchecked.
constexpr double kGuardMargin = 6;
// Whether a ray meets the guard (any part, with the margin) before distance `t`.
bool guardAlong(const Camera& c, Vec d, double t) {
    for (const GuardPart& p : guardParts) {
        double lo[3], hi[3], enter;
        int axis;
        guardBox(p, kGuardMargin, lo, hi);
        if (boxEntry(c, d, lo, hi, &enter, &axis) && enter < t) return true;
    }
    return false;
}
bool trace(const Camera& c, Vec d, Hit* hit) {
    using namespace fixture::fxstage;
    const double W = kHalfWidth, H = kHeight, far = double(kRooms * kLength);
    double best = 1e30;
    Surface kind = Surface::Floor;
    auto consider = [&](double t, Surface s) {
        if (t <= 0 || t >= best) return;
        const Vec p = c.eye + d * t;
        const double e = 1e-6;
        if (p.x < -W - e || p.x > W + e || p.y < -e || p.y > H + e || p.z < -e || p.z > far + e) return;
        best = t;
        kind = s;
    };
    if (d.y < 0) consider(-c.eye.y / d.y, Surface::Floor);
    if (d.y > 0) consider((H - c.eye.y) / d.y, Surface::Ceiling);
    if (d.x < 0) consider((-W - c.eye.x) / d.x, Surface::SideWall);
    if (d.x > 0) consider((W - c.eye.x) / d.x, Surface::SideWall);
    if (d.z > 0) consider((far - c.eye.z) / d.z, Surface::EndWall);
    if (best >= 1e30) return false;
    hit->surface = kind;
    hit->door = doorAlong(c, d, &best);
    hit->crate = crateAlong(c, d, &best, &hit->crateTop);
    if (hit->crate >= 0) hit->door = false;
    hit->guard = guardAlong(c, d, best);
    hit->t = best;
    hit->pane = false;
    const double paneZ = double((kPaneRoom - 1) * kLength + kPaneZ);
    if (d.z > 0) {
        const double t = (paneZ - c.eye.z) / d.z;
        const Vec p = c.eye + d * t;
        hit->pane = t > 0 && t < best && p.x >= -W && p.x <= 0 && p.y >= 0 && p.y <= H;
    }
    return true;
}

// The frame row (of 240) window row wy of a window h rows high shows.
double frameRow(double wy, int h) { return (wy + 0.5) / h * kFrameRows; }

// The ray through window pixel (wx, wy) of a w x h window, row 0 at the top.
Vec rayAt(const Camera& c, double wx, double wy, int w, int h) {
    const double nx = ((wx + 0.5) / w * 2 - 1) / kSqueeze, ny = 1 - (frameRow(wy, h) - kViewTop) / kViewRows * 2;
    const double ty = std::tan(kFovY * M_PI / 360);
    return unit(c.forward + c.right * (nx * ty * kAspect) + c.up * (ny * ty));
}

// The minimap hugs the window's top-right corner beside the view (frame rows 10 to 230): with s =
// min(w / 320, h / 240) its side is 0.255 x 220 x s, 2s in from the view's top and the window's right
// edge; its halo and shadow reach a few pixels beyond. It has a check of its own.
bool inMinimap(double wx, double wy, int w, int h) {
    const double s = std::min(w / 320.0, h / kFrameRows), side = 0.255 * kViewRows * s;
    const double left = w - 2 * s - side, top = kViewTop * h / kFrameRows + 2 * s;
    const double reach = std::max(2.0, 0.025 * side) + kEdgeMargin * s;
    return wx >= left - reach && wy >= top - reach && wy <= top + side + reach;
}

// What window pixel (wx, wy) shows: a surface, the pane over one, or nothing sure near a seam.
Expected expectedAtWindow(const Camera& c, double wx, double wy, int w, int h, bool withGuard = true) {
    const double row = frameRow(wy, h), margin = kEdgeMargin * kFrameRows / h;
    if (row < kViewTop - margin || row > kViewTop + kViewRows + margin) return {Seen::exact, kBar, {}};
    if (row < kViewTop + margin || row > kViewTop + kViewRows - margin) return {Seen::skip, {}, {}};
    if (inMinimap(wx, wy, w, h)) return {Seen::skip, {}, {}};
    const double frameCol = ((wx + 0.5) / w - 0.5) / kSqueeze * 320 + 160;
    if (row >= kAmmoTop && row < kAmmoBottom && frameCol >= kAmmoLeft && frameCol < kAmmoRight)
        return {Seen::skip, {}, {}}; // the ammo counter has a check of its own
    if (row >= kWeaponTop && frameCol >= kWeaponLeft && frameCol < kWeaponRight)
        return {Seen::skip, {}, {}}; // so has the held pistol
    Hit centre;
    if (!trace(c, rayAt(c, wx, wy, w, h), &centre)) return {Seen::exact, kClear, {}};
    if (withGuard && centre.guard) return {Seen::skip, {}, {}}; // the guard's own spots are checked on their own
    for (double dx : {-kEdgeMargin, 0.0, kEdgeMargin}) {
        for (double dy : {-kEdgeMargin, 0.0, kEdgeMargin}) {
            Hit h2;
            if (!trace(c, rayAt(c, wx + dx, wy + dy, w, h), &h2) || h2.surface != centre.surface ||
                h2.pane != centre.pane || h2.crate != centre.crate || h2.crateTop != centre.crateTop ||
                h2.door != centre.door)
                return {Seen::skip, {}, {}};
        }
    }
    const Vec d = rayAt(c, wx, wy, w, h);
    const double depth = centre.t * (d.x * c.forward.x + d.y * c.forward.y + d.z * c.forward.z);
    if (centre.crate >= 0) {
        if (centre.pane) return {Seen::skip, {}, {}}; // no crate stands behind the pane
        return {Seen::crate, crateFaceRgb(centre.crateTop), {}, depth, centre.crate};
    }
    if (centre.door) {
        if (centre.pane) return {Seen::skip, {}, {}}; // the door stands clear of the pane
        return {Seen::door, kDoorRgb, {}, depth};
    }
    return {centre.pane ? Seen::pane : Seen::surface, {}, centre.surface, depth};
}

// What picture pixel (col, row), row 0 at the top, should hold.
Expected expectedAt(const Camera& c, int col, int row, bool withGuard = true) {
    if (row < kBandTop || row >= kBandTop + kBandRows) return {Seen::exact, kBar, {}};
    // The window pixel the screenshot took (its sampling works on rows counted from the bottom).
    const int bandRowFromBottom = kBandTop + kBandRows - 1 - row;
    const int wx = (2 * col + 1) * kWindowW / (2 * kShotWidth);
    const int wyFromBottom = (2 * bandRowFromBottom + 1) * kWindowH / (2 * kBandRows);
    return expectedAtWindow(c, wx, kWindowH - 1 - wyFromBottom, kWindowW, kWindowH, withGuard);
}

// What stands on the stage: the setup's guard, four objects and crates, where each stands and in which
// room. The other objects' box model draws nothing, so only the door, the crates and the guard change
// pixels of the description above (`trace` meets them).
struct Standing {
    const char* what;
    Vec pos;
    int room;
};
std::vector<Standing> standingThings() {
    using namespace fixture::fxstage;
    auto at = [](const Placed& p) { return Vec{p.pos[0], p.pos[1], p.pos[2]}; };
    const char* names[kObjects] = {"object", "weapon", "key", "door"};
    std::vector<Standing> out = {{"guard", at(kGuard), kGuard.room}};
    for (int i = 0; i < kObjects; ++i) out.push_back({names[i], at(kObject[i]), kObject[i].room});
    for (const Placed& c : kCrate) out.push_back({"crate", at(c), c.room});
    return out;
}

// Where a point appears in the 640 x 480 picture (column, row from the top), and whether the pane lies
// between it and the eye.
struct Spot {
    double col, row;
    bool behindPane;
};
Spot pictureSpot(const Camera& c, Vec p) {
    const Vec d = p + c.eye * -1;
    const double along = d.x * c.forward.x + d.y * c.forward.y + d.z * c.forward.z;
    const double ty = std::tan(kFovY * M_PI / 360);
    const double nx = (d.x * c.right.x + d.y * c.right.y + d.z * c.right.z) / along / (ty * kAspect) * kSqueeze;
    const double ny = (d.x * c.up.x + d.y * c.up.y + d.z * c.up.z) / along / ty;
    const double paneZ = double((fixture::fxstage::kPaneRoom - 1) * fixture::fxstage::kLength + fixture::fxstage::kPaneZ);
    const double t = (paneZ - c.eye.z) / d.z;
    const Vec crossing = c.eye + d * t;
    const double frame = kViewTop + (1 - ny) / 2 * kViewRows;
    return {(nx + 1) / 2 * kShotWidth, kBandTop + frame / kFrameRows * kBandRows,
            t > 0 && t < 1 && crossing.x <= 0 && crossing.y >= 0};
}

// The texture import widens each 5-bit channel as v * 255 / 31, rounded down.
std::array<double, 3> texelRgb(Surface s, int k) {
    const auto& c = fixture::fxstage::kTexColours[int(s)][size_t(k)];
    return {double(c[0] * 255 / 31), double(c[1] * 255 / 31), double(c[2] * 255 / 31)};
}
std::array<double, 3> mix(const std::array<double, 3>& a, const std::array<double, 3>& b, double f) {
    return {a[0] + (b[0] - a[0]) * f, a[1] + (b[1] - a[1]) * f, a[2] + (b[2] - a[2]) * f};
}
double distance(Rgb c, const std::array<double, 3>& p) {
    return std::max({std::fabs(c.r - p[0]), std::fabs(c.g - p[1]), std::fabs(c.b - p[2])});
}
std::array<double, 3> rgbOf(Rgb c) { return {double(c.r), double(c.g), double(c.b)}; }
// A blend of the surface's two texel colours.
bool isSurfaceBlend(Rgb c, Surface s) {
    for (int i = 0; i <= 20; ++i)
        if (distance(c, mix(texelRgb(s, 0), texelRgb(s, 1), i / 20.0)) <= kBlendTolerance) return true;
    return false;
}
// A blend of the surface's texels taken at most `maxFog` of the way to the fog colour.
bool isFoggedSurfaceBlend(Rgb c, Surface s, const std::array<double, 3>& fog, double maxFog) {
    for (int i = 0; i <= 20; ++i)
        for (int j = 0; j <= 20; ++j)
            if (distance(c, mix(mix(texelRgb(s, 0), texelRgb(s, 1), i / 20.0), fog, maxFog * j / 20.0)) <=
                kBlendTolerance)
                return true;
    return false;
}
// The pane's colour at its alpha over a blend of the surface behind it.
bool isPaneBlend(Rgb c, Surface behind) {
    const double a = fixture::fxstage::kPaneAlpha / 255.0;
    for (int i = 0; i <= 20; ++i) {
        const auto pane = mix(texelRgb(Surface::Pane, 0), texelRgb(Surface::Pane, 1), i / 20.0);
        for (int j = 0; j <= 20; ++j)
            if (distance(c, mix(mix(texelRgb(behind, 0), texelRgb(behind, 1), j / 20.0), pane, a)) <= kBlendTolerance)
                return true;
    }
    return false;
}

// A run of the standard image prints no trouble line (support/trouble_lines.h) from boot to exit.
using testsupport::troubleLines;

uint32_t le32EndToEnd(const std::string& b, size_t at) {
    return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 | uint32_t(uint8_t(b[at + 2])) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}

// A picture of w x h pixels, row 0 at the top, compared with the expected stage.
struct Comparison {
    int wrong = 0, checked = 0;
    int seen[fixture::fxstage::kSurfaceKinds] = {}; // pixels checked per surface kind (the pane's own slot)
    int crateSeen[fixture::fxstage::kCrates] = {};
    int doorSeen = 0;
    std::string firstWrong;
};

template <typename PixelAt, typename ExpectedAt>
Comparison compare(int w, int h, PixelAt pixelAt, ExpectedAt expectedAt) {
    Comparison c;
    for (int row = 0; row < h; ++row) {
        for (int col = 0; col < w; ++col) {
            const Expected want = expectedAt(col, row);
            if (want.seen == Seen::skip) continue;
            const Rgb got = pixelAt(col, row);
            bool ok = true;
            ++c.checked;
            if (want.seen == Seen::exact) {
                ok = got == want.rgb;
            } else if (want.seen == Seen::surface) {
                ok = isSurfaceBlend(got, want.surface);
                ++c.seen[int(want.surface)];
            } else if (want.seen == Seen::crate) {
                ok = distance(got, rgbOf(want.rgb)) <= kBlendTolerance;
                ++c.crateSeen[want.crate];
            } else if (want.seen == Seen::door) {
                ok = distance(got, rgbOf(want.rgb)) <= kBlendTolerance;
                ++c.doorSeen;
            } else {
                ok = isPaneBlend(got, want.surface);
                ++c.seen[int(Surface::Pane)];
            }
            if (ok) continue;
            if (c.wrong++ == 0)
                c.firstWrong = "(" + std::to_string(col) + "," + std::to_string(row) + ") = " + std::to_string(got.r) +
                               "," + std::to_string(got.g) + "," + std::to_string(got.b);
        }
    }
    return c;
}

// Every surface kind shows over a good share of the picture, and every crate and the door over a patch
// of it, so a missing room, surface, pane, crate or door cannot pass as skipped pixels.
void expectEverySurfaceSeen(const Comparison& c, int pixels) {
    for (int k = 0; k < fixture::fxstage::kSurfaceKinds; ++k)
        EXPECT_GT(c.seen[k], pixels / 1000) << "surface kind " << k << " barely shows";
    for (int k = 0; k < fixture::fxstage::kCrates; ++k)
        EXPECT_GT(c.crateSeen[k], pixels / 5000) << "crate " << k << " barely shows";
    EXPECT_GT(c.doorSeen, pixels / 5000) << "the door barely shows";
}

Rgb bmpPixel(const std::string& bmp, int col, int row) {
    const size_t at = 54 + size_t(kShotHeight - 1 - row) * kShotWidth * 3 + size_t(col) * 3; // bottom-up, BGR
    return Rgb{uint8_t(bmp[at + 2]), uint8_t(bmp[at + 1]), uint8_t(bmp[at])};
}

void expectBmpHeader(const std::string& bmp) {
    ASSERT_EQ(bmp.size(), 54 + size_t(kShotWidth) * 3 * kShotHeight);
    ASSERT_EQ(bmp.substr(0, 2), "BM");
    ASSERT_EQ(le32EndToEnd(bmp, 18), uint32_t(kShotWidth));
    ASSERT_EQ(le32EndToEnd(bmp, 22), uint32_t(kShotHeight));
}

// The frame column and row a screenshot pixel shows.
double shotFrameCol(int col) { return ((col + 0.5) / kShotWidth - 0.5) / kSqueeze * 320 + 160; }
double shotFrameRow(int row) { return (row + 0.5 - kBandTop) / kBandRows * kFrameRows; }
bool isPistol(Rgb p) { return p.r == kPistolRgb[0] && p.g == kPistolRgb[1] && p.b == kPistolRgb[2]; }

// The player starts holding the pistol with 100 rounds: the counter shows the magazine's count in white
// and the rest in green, which neither the floor nor the walls behind the box hold. Over the held
// pistol's magenta the green count keeps red and blue equal and below full, where white's edges keep
// them full.
void expectAmmoCounter(const std::string& bmp) {
    int white = 0, green = 0;
    for (int row = 0; row < kShotHeight; ++row) {
        const double frameRow = shotFrameRow(row);
        if (frameRow < kAmmoTop || frameRow >= kAmmoBottom) continue;
        for (int col = 0; col < kShotWidth; ++col) {
            const double frameCol = shotFrameCol(col);
            if (frameCol < kAmmoLeft || frameCol >= kAmmoRight) continue;
            const Rgb p = bmpPixel(bmp, col, row);
            const int lo = std::min({p.r, p.g, p.b}), hi = std::max({p.r, p.g, p.b});
            white += lo >= 190 && hi - lo <= 24;
            green += (p.g >= 100 && p.g > 2 * p.r && p.g > 2 * p.b) || (p.r == p.b && p.r < 240 && p.g >= 60);
        }
    }
    EXPECT_GT(white, 10) << "the magazine's count";
    EXPECT_GT(green, 10) << "the reserve's count";
}

// The pistol's flat colour fills much of the weapon's box, in the view's lower right, and shows nowhere
// else.
void expectHeldPistol(const std::string& bmp) {
    int inBox = 0, boxPixels = 0, outside = 0;
    for (int row = 0; row < kShotHeight; ++row) {
        const double frameRow = shotFrameRow(row);
        for (int col = 0; col < kShotWidth; ++col) {
            const double frameCol = shotFrameCol(col);
            const bool box = frameRow >= kWeaponTop && frameRow < kViewTop + kViewRows && frameCol >= kWeaponLeft &&
                             frameCol < kWeaponRight;
            const bool pistol = isPistol(bmpPixel(bmp, col, row));
            boxPixels += box;
            inBox += box && pistol;
            outside += !box && pistol;
        }
    }
    EXPECT_GT(inBox, boxPixels / 4) << "the pistol's flat colour in the lower right";
    EXPECT_EQ(outside, 0) << "the pistol's flat colour outside its box";
}

// The screenshot (640 x 480, 24-bit BMP) shows the fixture stage from the camera.
void expectStage(const std::string& bmp, const Camera& camera) {
    expectBmpHeader(bmp);
    if (testing::Test::HasFatalFailure()) return;
    const Comparison c = compare(
        kShotWidth, kShotHeight, [&](int col, int row) { return bmpPixel(bmp, col, row); },
        [&](int col, int row) { return expectedAt(camera, col, row); });
    EXPECT_EQ(c.wrong, 0) << "first differing pixel " << c.firstWrong;
    EXPECT_GT(c.checked, kShotWidth * kShotHeight * 8 / 10) << "too few pixels checked";
    expectEverySurfaceSeen(c, kShotWidth * kShotHeight);
}

// The guard's spots: the middle of each part's front (its +z side, which faces the start), with the
// colour `want` makes of the part's flat colour.
Rgb guardPartSpotRgb(const std::string& bmp, const Camera& camera, const GuardPart& p, int* col, int* row) {
    const Spot spot = pictureSpot(camera, guardPoint(p, (p.span.lo[0] + p.span.hi[0]) / 2.0,
                                                     (p.span.lo[1] + p.span.hi[1]) / 2.0, p.span.hi[2]));
    *col = int(spot.col);
    *row = int(spot.row);
    return bmpPixel(bmp, *col, *row);
}
template <typename Want>
void expectGuardSpots(const std::string& bmp, const Camera& camera, Want want) {
    for (const GuardPart& p : guardParts) {
        int col, row;
        const Rgb got = guardPartSpotRgb(bmp, camera, p, &col, &row);
        const Rgb expected = want(crateRgb(p.rgba));
        EXPECT_LE(distance(got, rgbOf(expected)), kBlendTolerance)
            << "guard " << p.what << " at (" << col << "," << row << ") = " << int(got.r) << "," << int(got.g) << ","
            << int(got.b) << ", not " << int(expected.r) << "," << int(expected.g) << "," << int(expected.b);
    }
}
// Without fog the parts show their flat colours: the white texture times the vertex colour.
Rgb unshaded(Rgb c) { return c; }

// The camera of the stage as the standard image carries it.
Camera standardCamera() {
    const fixture::FxSetupOptions setup = fixture::fxStageSetup();
    return padCamera(setup.pads[size_t(setup.startPad)]);
}

// One headless run of the fixture stage: screenshot at platform frame `frame`, post-processing off so
// the picture is exact. The stage's environment fogs the far end of the row; fog has tests of its own,
// so the renderer's fog is switched off here and every surface keeps its texel colours.
ProgramRun runStage(const testsupport::TempDir& dir, const std::string& name, int frame,
                    testsupport::ProgramOptions options = {}, bool fog = false) {
    if (!fog) options.setEnv.push_back("HALVO_NO_FOG=1");
    return runProgram(dir.str(), {name, "--level", "facility", "--deterministic", "--screenshot-frame",
                                  std::to_string(frame), "--screenshot-exit", "--config-override", "Video.RemasterFX=0"},
                      options);
}

// Runs of the standard image at once, each in a folder of its own: the screenshot at platform frame
// `frame` with `env` set. The screenshot of platform frame n shows the renderer's frame n - 2: the first
// two platform frames pass while the stage loads.
constexpr int kPlatformFramesBeforeTheFirstPicture = 2;
struct StageRun {
    int frame;
    std::vector<std::string> env;
    testsupport::TempDir dir;
    ProgramRun result;
};
template <size_t N>
void runStagesAtOnce(StageRun (&runs)[N]) {
    const fixture::Image& img = testsupport::standardImage();
    std::vector<std::thread> threads;
    for (StageRun& r : runs) {
        std::string err;
        ASSERT_TRUE(fixture::fxWriteFile(img, (r.dir / "fixture.z64").string(), fixture::ByteOrder::Z64, &err)) << err;
        threads.emplace_back([&r] {
            testsupport::ProgramOptions options;
            options.setEnv = r.env;
            r.result = runStage(r.dir, "fixture.z64", r.frame, options);
        });
    }
    for (std::thread& t : threads) t.join();
}

class EndToEnd : public testing::TestWithParam<fixture::ByteOrder> {};

TEST_P(EndToEnd, FixtureImageBootsTheFixtureStageAndWritesItsPicture) {
    testsupport::TempDir dir;
    fixture::Image img = testsupport::standardImage();
    std::string err;
    const char* names[] = {"fixture.z64", "fixture.v64", "fixture.qzo"};
    const std::string name = names[static_cast<int>(GetParam())];
    ASSERT_TRUE(fixture::fxWriteFile(img, (dir / name).string(), GetParam(), &err)) << err;

    const ProgramRun run = runStage(dir, name, 12);
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_NE(run.log.find("[SDL] Screenshot saved: screenshot_000.bmp"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("[HALVO-PC] Auto-screenshot complete, exiting."), std::string::npos) << run.log;
    const char* converted[] = {nullptr, "[ROM] Detected .v64 byte-swapped format", "[ROM] Detected .qzo little-endian format"};
    if (const char* line = converted[static_cast<int>(GetParam())]) {
        EXPECT_NE(run.log.find(line), std::string::npos) << run.log;
    }
    EXPECT_FALSE(testsupport::readFile(dir / "halvo.ini").empty()) << "the working directory is the save folder";
    EXPECT_EQ(troubleLines(run.log), "") << "from boot to exit, the run reports nothing wrong";

    const std::string bmp = testsupport::readFile(dir / "screenshot_000.bmp");
    expectStage(bmp, standardCamera());
    if (testing::Test::HasFatalFailure()) return;
    expectGuardSpots(bmp, standardCamera(), unshaded);
    expectAmmoCounter(bmp);
    expectHeldPistol(bmp);
}

// The stage's background list opens the tagged door two seconds in and raises the alarm: the door's
// pixels of the shut door's picture show the room behind it at frame 400, with the door standing open,
// and the sound trace holds the alarm's submit.
TEST_P(EndToEnd, TheBackgroundListOpensTheDoorAndRaisesTheAlarm) {
    testsupport::TempDir dir;
    std::string err;
    const char* names[] = {"fixture.z64", "fixture.v64", "fixture.qzo"};
    const std::string name = names[static_cast<int>(GetParam())];
    ASSERT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (dir / name).string(), GetParam(), &err)) << err;
    const ProgramRun early = runStage(dir, name, 12);
    ASSERT_EQ(early.exitCode, 0) << early.log;
    const std::string shut = testsupport::readFile(dir / "screenshot_000.bmp");
    testsupport::ProgramOptions options;
    options.setEnv = {"SDL_AUDIODRIVER=dummy", "HALVO_SFX_TRACE_JSONL=" + (dir / "sfx.jsonl").string()};
    const ProgramRun late = runStage(dir, name, 400, options);
    ASSERT_EQ(late.exitCode, 0) << late.log;
    const std::string open = testsupport::readFile(dir / "screenshot_000.bmp");
    expectBmpHeader(shut);
    expectBmpHeader(open);
    if (testing::Test::HasFatalFailure()) return;

    const Camera camera = standardCamera();
    int doorPixels = 0, shownShut = 0, shownOpen = 0;
    for (int row = 0; row < kShotHeight; ++row) {
        for (int col = 0; col < kShotWidth; ++col) {
            if (expectedAt(camera, col, row).seen != Seen::door) continue;
            ++doorPixels;
            if (distance(bmpPixel(shut, col, row), rgbOf(kDoorRgb)) <= kBlendTolerance) ++shownShut;
            if (distance(bmpPixel(open, col, row), rgbOf(kDoorRgb)) <= kBlendTolerance) ++shownOpen;
        }
    }
    ASSERT_GT(doorPixels, kShotWidth * kShotHeight / 5000) << "the door barely shows";
    EXPECT_EQ(shownShut, doorPixels) << "at frame 12 the door is shut";
    EXPECT_LT(shownOpen, doorPixels / 10) << "at frame 400 the door has opened";
    EXPECT_NE(testsupport::readFile(dir / "sfx.jsonl").find("\"sound\":163"), std::string::npos)
        << "the alarm's sound was submitted";
}

// The default start (no stage asked for) of the standard image in every byte order reports nothing
// wrong either.
TEST_P(EndToEnd, TheDefaultStartReportsNothingWrong) {
    testsupport::TempDir dir;
    std::string err;
    const char* names[] = {"fixture.z64", "fixture.v64", "fixture.qzo"};
    const std::string name = names[static_cast<int>(GetParam())];
    ASSERT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (dir / name).string(), GetParam(), &err)) << err;
    const ProgramRun run = runProgram(dir.str(), {name, "--deterministic", "--screenshot-frame", "12", "--screenshot-exit",
                                                  "--config-override", "Video.RemasterFX=0"});
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_NE(run.log.find("[SDL] Screenshot saved: screenshot_000.bmp"), std::string::npos) << run.log;
    EXPECT_EQ(troubleLines(run.log), "") << run.log;
}

// The crates and the guard in the stage's own light and fog, as the default run draws them. The floor
// tiles are a light grey (fxstage::kFloorTileRgb, 221 on each channel), so what stands on them takes a
// colourless floor shade at level (255 - 221) x 0.75, truncated; drawn with fog on, which carries the
// shade, the room-1 crate (in front of the fog) shows its vertex colours under that shade at every pixel
// the description gives it. The guard stands in the fog band and takes the fog a vertex at its depth
// takes (the stage's clip range 10 to 5000 and fog from 990 to 1000 per mille, through the projection's
// depth): its shade moves that share of the way to the fog colour (16, 32, 16, opaque) and each part
// shows its flat colour under it, c (1 - a) + fog f a with a = (level + (255 - level) f) / 255; both keep
// most of their own colour. With room 3 counted as not rendered, the room-3 crate has no room to be drawn
// in: none of its pixels shows a crate colour, while the room-1 crate still shows its own. Both runs exit
// 0 and report nothing wrong.
constexpr double kTileGrey = double(fixture::fxstage::kFloorTileRgb & 0xF) * 17;
constexpr double kFloorShadeLevel = double(int((255 - kTileGrey) * 0.75));
constexpr double kShadeTolerance = 2; // 8-bit levels
constexpr std::array<double, 3> kStageFog = {16, 32, 16};

Rgb floorShaded(Rgb c) {
    const auto f = [](uint8_t v) { return uint8_t(std::lround(v * (255 - kFloorShadeLevel) / 255)); };
    return {f(c.r), f(c.g), f(c.b)};
}

// The share of the fog colour the stage's fog gives at a view depth.
double stageFogAt(double depth) {
    constexpr double n = 10, f = 5000, start = 0.99, end = 1.0;
    const double ndc = (f + n) / (f - n) - 2 * f * n / ((f - n) * depth);
    return std::clamp((ndc * 128 / (end - start) + (0.5 - start) * 256 / (end - start)) / 255, 0.0, 1.0);
}
double guardFog(const Camera& c) {
    const auto& g = fixture::fxstage::kGuard.pos;
    const Vec d = Vec{g[0], g[1], g[2]} + c.eye * -1;
    return stageFogAt(d.x * c.forward.x + d.y * c.forward.y + d.z * c.forward.z);
}
Rgb guardFogShaded(Rgb c, double fog) {
    const double a = (kFloorShadeLevel + (255 - kFloorShadeLevel) * fog) / 255;
    const auto f = [&](uint8_t v, int k) { return uint8_t(std::lround(v * (1 - a) + kStageFog[size_t(k)] * fog * a)); };
    return {f(c.r, 0), f(c.g, 1), f(c.b, 2)};
}

// Pixels the description gives to crates: room by room, how many match `want` and how many do not.
struct CratePixels {
    int matching = 0, other = 0;
    std::string firstOther;
};
template <typename Want>
CratePixels cratePixels(const std::string& bmp, const Camera& camera, int room, Want want) {
    CratePixels p;
    for (int row = 0; row < kShotHeight; ++row) {
        for (int col = 0; col < kShotWidth; ++col) {
            const Expected e = expectedAt(camera, col, row);
            if (e.seen != Seen::crate || fixture::fxstage::kCrate[e.crate].room != room) continue;
            const Rgb got = bmpPixel(bmp, col, row);
            if (want(got, e.rgb)) {
                ++p.matching;
            } else if (p.other++ == 0) {
                p.firstOther = "(" + std::to_string(col) + "," + std::to_string(row) + ") = " + std::to_string(got.r) +
                               "," + std::to_string(got.g) + "," + std::to_string(got.b);
            }
        }
    }
    return p;
}

TEST_P(EndToEnd, TheCratesAndTheGuardKeepTheirColoursUnderTheShadeAndFogAndAnUnrenderedRoomsCrateIsNotDrawn) {
    const char* names[] = {"fixture.z64", "fixture.v64", "fixture.qzo"};
    const std::string name = names[static_cast<int>(GetParam())];
    const fixture::Image img = testsupport::standardImage();
    testsupport::TempDir shadedDir, unrenderedDir;
    for (const testsupport::TempDir* dir : {&shadedDir, &unrenderedDir}) {
        std::string err;
        ASSERT_TRUE(fixture::fxWriteFile(img, (*dir / name).string(), GetParam(), &err)) << err;
    }
    ProgramRun shaded, unrendered;
    std::thread withFog([&] { shaded = runStage(shadedDir, name, 12, {}, true); });
    testsupport::ProgramOptions roomThreeOff;
    roomThreeOff.setEnv = {"HALVO_FORCE_UNRENDERED_ROOMS=3"};
    unrendered = runStage(unrenderedDir, name, 12, roomThreeOff);
    withFog.join();
    for (const ProgramRun* run : {&shaded, &unrendered}) {
        ASSERT_EQ(run->exitCode, 0) << run->log;
        EXPECT_EQ(troubleLines(run->log), "") << run->log;
    }
    const Camera camera = standardCamera();
    const auto close = [](Rgb got, Rgb want, double tolerance) { return distance(got, rgbOf(want)) <= tolerance; };

    const std::string shadedBmp = testsupport::readFile(shadedDir / "screenshot_000.bmp");
    expectBmpHeader(shadedBmp);
    if (testing::Test::HasFatalFailure()) return;
    const CratePixels near = cratePixels(shadedBmp, camera, 1, [&](Rgb got, Rgb vertex) {
        return close(got, floorShaded(vertex), kShadeTolerance);
    });
    EXPECT_EQ(near.other, 0) << "first pixel off the shaded colour " << near.firstOther;
    EXPECT_GT(near.matching, 500);
    const double fog = guardFog(camera);
    EXPECT_GT(fog, 0.05) << "the guard stands in the fog band";
    EXPECT_LT((kFloorShadeLevel + (255 - kFloorShadeLevel) * fog) / 255, 0.25) << "the guard keeps most of its colour";
    expectGuardSpots(shadedBmp, camera, [&](Rgb c) { return guardFogShaded(c, fog); });

    const std::string unrenderedBmp = testsupport::readFile(unrenderedDir / "screenshot_000.bmp");
    expectBmpHeader(unrenderedBmp);
    if (testing::Test::HasFatalFailure()) return;
    const auto anyCrateColour = [&](Rgb got, Rgb) {
        return close(got, crateFaceRgb(true), kBlendTolerance) || close(got, crateFaceRgb(false), kBlendTolerance);
    };
    const CratePixels gone = cratePixels(unrenderedBmp, camera, 3, anyCrateColour);
    EXPECT_EQ(gone.matching, 0) << "the room-3 crate is drawn";
    EXPECT_GT(gone.other, 20) << "the description puts the room-3 crate in sight";
    const CratePixels kept = cratePixels(unrenderedBmp, camera, 1, [&](Rgb got, Rgb vertex) {
        return close(got, vertex, kBlendTolerance);
    });
    EXPECT_EQ(kept.other, 0) << "first pixel off the room-1 crate's colours " << kept.firstOther;
    EXPECT_GT(kept.matching, 500);
}

// A setup record that names a pad the stage does not have prints its one line, and the check reports
// exactly that line.
TEST(EndToEndTrouble, APlantedBadSetupRecordIsTheOneTroubleLineOfTheRun) {
    fixture::FxSetupOptions planted = fixture::fxStageSetup();
    planted.extraPropDefs.push_back(fixture::fxObjectWords(3, uint16_t(fixture::kFxBoxPropModel), 99));
    fixture::Image img = testsupport::standardImage();
    ASSERT_TRUE(fixture::fxPutStageSetups(img, planted, fixture::fxStageMpSetup())) << img.error;
    testsupport::TempDir dir;
    std::string err;
    ASSERT_TRUE(fixture::fxWriteFile(img, (dir / "fixture.z64").string(), fixture::ByteOrder::Z64, &err)) << err;
    const ProgramRun run = runStage(dir, "fixture.z64", 12);
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_EQ(troubleLines(run.log), "[SETUP] object record " + std::to_string(fixture::fxstage::kListRecords) +
                                         " (type 3) names pad 99, which the setup does not have; not placed\n");
}

// With its chr number on the skip list the guard is not drawn: each of its spots shows what stands
// behind it in the description, and none its part's colour.
TEST(EndToEndGuard, TheGuardsSpotsShowTheStageBehindItWhenItsChrIsSkipped) {
    testsupport::TempDir dir;
    std::string err;
    ASSERT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (dir / "fixture.z64").string(),
                                     fixture::ByteOrder::Z64, &err))
        << err;
    testsupport::ProgramOptions skip;
    skip.setEnv = {"HALVO_SKIP_RENDER_CHRNUMS=" + std::to_string(fixture::fxstage::kGuardChrnum)};
    const ProgramRun run = runStage(dir, "fixture.z64", 12, skip);
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_EQ(troubleLines(run.log), "");
    const std::string bmp = testsupport::readFile(dir / "screenshot_000.bmp");
    expectBmpHeader(bmp);
    if (testing::Test::HasFatalFailure()) return;
    const Camera camera = standardCamera();
    for (const GuardPart& p : guardParts) {
        SCOPED_TRACE(p.what);
        int col, row;
        const Rgb got = guardPartSpotRgb(bmp, camera, p, &col, &row);
        EXPECT_GT(distance(got, rgbOf(crateRgb(p.rgba))), kBlendTolerance);
        const Expected behind = expectedAt(camera, col, row, false);
        ASSERT_EQ(behind.seen, Seen::surface) << "the spot lies clear of seams";
        EXPECT_TRUE(isSurfaceBlend(got, behind.surface))
            << "(" << col << "," << row << ") = " << int(got.r) << "," << int(got.g) << "," << int(got.b);
    }
}

// The guard waits on its pad in its idle stand, whose animation keeps it in place: the pictures of
// frames 12 and 300 show each of its parts in its colour at its spot, and every pixel of the guard's
// picture box (its parts' boxes, grown by kGuardMargin) the same in both. The held pistol sways and the
// door opens in between, away from the guard.
TEST(EndToEndGuard, TheIdleGuardStandsStillFromFrame12To300) {
    StageRun runs[2];
    runs[0].frame = 12;
    runs[1].frame = 300;
    runStagesAtOnce(runs);
    if (testing::Test::HasFatalFailure()) return;
    std::string bmp[2];
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE("frame " + std::to_string(runs[i].frame));
        ASSERT_EQ(runs[i].result.exitCode, 0) << runs[i].result.log;
        EXPECT_EQ(troubleLines(runs[i].result.log), "");
        bmp[i] = testsupport::readFile(runs[i].dir / "screenshot_000.bmp");
        expectBmpHeader(bmp[i]);
    }
    if (testing::Test::HasFatalFailure()) return;
    const Camera camera = standardCamera();
    for (const std::string& b : bmp) expectGuardSpots(b, camera, unshaded);
    double left = kShotWidth, right = 0, top = kShotHeight, bottom = 0;
    for (const GuardPart& p : guardParts) {
        double lo[3], hi[3];
        guardBox(p, kGuardMargin, lo, hi);
        for (int corner = 0; corner < 8; ++corner) {
            const Spot s = pictureSpot(camera, {corner & 1 ? hi[0] : lo[0], corner & 2 ? hi[1] : lo[1],
                                                corner & 4 ? hi[2] : lo[2]});
            left = std::min(left, s.col), right = std::max(right, s.col);
            top = std::min(top, s.row), bottom = std::max(bottom, s.row);
        }
    }
    int pixels = 0, moved = 0;
    for (int row = std::max(0, int(top)); row <= std::min(kShotHeight - 1, int(bottom)); ++row) {
        for (int col = std::max(0, int(left)); col <= std::min(kShotWidth - 1, int(right)); ++col) {
            ++pixels;
            moved += !(bmpPixel(bmp[0], col, row) == bmpPixel(bmp[1], col, row));
        }
    }
    EXPECT_GT(pixels, 1000) << "the guard's box";
    EXPECT_EQ(moved, 0) << "pixels of the guard's box that changed between frames 12 and 300";
}

// With its fog on, the stage's fog starts at 99% of the clip range in depth-buffer terms: surfaces in
// the room the camera stands in take at most a tenth of the fog colour (16, 32, 16, the stage's
// environment), and the run reports nothing wrong.
TEST(EndToEndFog, TheStagesFogLeavesTheNearRoomsCloseToTheirColours) {
    testsupport::TempDir dir;
    std::string err;
    ASSERT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (dir / "fixture.z64").string(),
                                     fixture::ByteOrder::Z64, &err))
        << err;
    const ProgramRun run = runStage(dir, "fixture.z64", 12, {}, true);
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_EQ(troubleLines(run.log), "");
    const std::string bmp = testsupport::readFile(dir / "screenshot_000.bmp");
    expectBmpHeader(bmp);
    if (testing::Test::HasFatalFailure()) return;
    const Camera camera = standardCamera();
    const std::array<double, 3> fog = {16, 32, 16};
    int wrong = 0, checked = 0;
    std::string firstWrong;
    for (int row = 0; row < kShotHeight; ++row) {
        for (int col = 0; col < kShotWidth; ++col) {
            const Expected e = expectedAt(camera, col, row);
            if (e.seen != Seen::surface || e.depth > fixture::fxstage::kLength) continue;
            ++checked;
            const Rgb got = bmpPixel(bmp, col, row);
            if (isFoggedSurfaceBlend(got, e.surface, fog, 0.1)) continue;
            if (wrong++ == 0)
                firstWrong = "(" + std::to_string(col) + "," + std::to_string(row) + ") = " + std::to_string(got.r) +
                             "," + std::to_string(got.g) + "," + std::to_string(got.b);
        }
    }
    EXPECT_EQ(wrong, 0) << "first differing pixel " << firstWrong;
    EXPECT_GT(checked, kShotWidth * kShotHeight / 10) << "too few near pixels";
}

// The picture check is a description, not a copy: a stage whose start pad moved, or that lost a room,
// does not pass it.
TEST(EndToEndDescription, AMovedPadOrADroppedRoomFailsThePictureCheck) {
    struct Case {
        const char* name;
        fixture::Image img;
    };
    fixture::FxSetupOptions moved = fixture::fxStageSetup();
    moved.pads[size_t(moved.startPad)].pos[0] += 120;
    fixture::Image movedImg = testsupport::standardImage();
    ASSERT_TRUE(fixture::fxPutStageSetups(movedImg, moved, fixture::fxStageMpSetup())) << movedImg.error;
    fixture::FxBgDesc fewer = fixture::fxStageBackground();
    fewer.rooms[2].primary.clear(); // room 3 without its opaque list draws nothing
    fixture::Image droppedImg = testsupport::standardImage();
    ASSERT_TRUE(fixture::fxPutBackground(droppedImg, fixture::kFxStage, fixture::fxBgBytes(fewer))) << droppedImg.error;
    Case cases[] = {{"moved pad", movedImg}, {"dropped room", droppedImg}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir dir;
        std::string err;
        ASSERT_TRUE(fixture::fxWriteFile(c.img, (dir / "fixture.z64").string(), fixture::ByteOrder::Z64, &err)) << err;
        const ProgramRun run = runStage(dir, "fixture.z64", 12);
        ASSERT_EQ(run.exitCode, 0) << run.log;
        const std::string bmp = testsupport::readFile(dir / "screenshot_000.bmp");
        expectBmpHeader(bmp);
        const Camera camera = standardCamera();
        const Comparison cmp = compare(
            kShotWidth, kShotHeight, [&](int col, int row) { return bmpPixel(bmp, col, row); },
            [&](int col, int row) { return expectedAt(camera, col, row); });
        EXPECT_GT(cmp.wrong, kShotWidth * kShotHeight / 100);
    }
}

// The description names where the guard and the objects stand: each inside the room it names, and each
// in sight of the start pad (the weapon in room 3 through the pane, the door in room 4 past it).
TEST(EndToEndDescription, TheGuardAndObjectsStandInTheirRoomsInSightOfTheStart) {
    using namespace fixture::fxstage;
    const Camera camera = standardCamera();
    for (const Standing& s : standingThings()) {
        SCOPED_TRACE(s.what);
        EXPECT_GE(s.pos.z, (s.room - 1) * kLength);
        EXPECT_LT(s.pos.z, s.room * kLength);
        EXPECT_LT(std::fabs(s.pos.x), kHalfWidth);
        EXPECT_GE(s.pos.y, 0);
        EXPECT_LT(s.pos.y, kHeight);
        const Spot spot = pictureSpot(camera, s.pos);
        EXPECT_GT(spot.col, 0);
        EXPECT_LT(spot.col, kShotWidth);
        EXPECT_GT(spot.row, kBandTop);
        EXPECT_LT(spot.row, kBandTop + kBandRows);
        EXPECT_EQ(spot.behindPane, std::string(s.what) == "weapon");
    }
}

// The first frames after the stage load and frame 30 are drawn at one size: each shows the whole stage
// where frame 12 shows it, and the frame-30 picture the renderer writes holds the stage at the scene
// target's size (the default window at the default render scale of 2).
TEST(EndToEndFrames, FramesOneToThreeAndThirtyShowTheWholeStage) {
    const std::vector<std::string> env = {"HALVO_SCREENSHOT=frame30.ppm"};
    StageRun runs[4];
    const int rendered[4] = {1, 2, 3, 30};
    for (int i = 0; i < 4; ++i) {
        runs[i].frame = rendered[i] + kPlatformFramesBeforeTheFirstPicture;
        runs[i].env = env;
    }
    runStagesAtOnce(runs);
    if (testing::Test::HasFatalFailure()) return;

    const Camera camera = standardCamera();
    for (const StageRun& r : runs) {
        SCOPED_TRACE("frame " + std::to_string(r.frame - kPlatformFramesBeforeTheFirstPicture));
        ASSERT_EQ(r.result.exitCode, 0) << r.result.log;
        EXPECT_EQ(troubleLines(r.result.log), "");
        expectStage(testsupport::readFile(r.dir / "screenshot_000.bmp"), camera);
    }

    const StageRun& last = runs[3];
    constexpr int kSceneW = 2 * kWindowW, kSceneH = 2 * kWindowH;
    EXPECT_NE(last.result.log.find("[SCREENSHOT] wrote frame30.ppm (2880x1620)"), std::string::npos) << last.result.log;
    const std::string ppm = testsupport::readFile(last.dir / "frame30.ppm");
    const std::string header = "P6\n2880 1620\n255\n";
    ASSERT_EQ(ppm.size(), header.size() + size_t(kSceneW) * kSceneH * 3);
    ASSERT_EQ(ppm.substr(0, header.size()), header);
    // Every other pixel of the large picture is enough to see each surface at this size.
    const Comparison c = compare(
        kSceneW / 2, kSceneH / 2,
        [&](int col, int row) {
            const size_t at = header.size() + (size_t(2 * row) * kSceneW + size_t(2 * col)) * 3; // top row first, RGB
            return Rgb{uint8_t(ppm[at]), uint8_t(ppm[at + 1]), uint8_t(ppm[at + 2])};
        },
        [&](int col, int row) { return expectedAtWindow(camera, 2 * col, 2 * row, kSceneW, kSceneH); });
    EXPECT_EQ(c.wrong, 0) << "first differing pixel " << c.firstWrong;
    EXPECT_GT(c.checked, kSceneW / 2 * kSceneH / 2 * 8 / 10) << "too few pixels checked";
    expectEverySurfaceSeen(c, kSceneW / 2 * kSceneH / 2);
    for (int i = 0; i < 3; i++) EXPECT_FALSE(std::filesystem::exists(runs[i].dir / "frame30.ppm")) << "frame 30 only";
}

// The player walks the stage: with the stick held forward (`HALVO_AUTO_FORWARD`) from frame 1 for 60
// frames the far end wall, bare or through the pane, fills more of the picture than at frame 1; held
// forward for good, the player stands against the end wall, which fills the view, and its position no
// longer changes (collision holds). The head still drifts at rest, so the position comes from the
// movement trace (`HALVO_TRACE_Y`), not from two pictures.
TEST(EndToEndWalk, TheForwardStickWalksThePlayerUpToTheEndWallAndNoFurther) {
    StageRun runs[3];
    const int frames[3] = {1 + kPlatformFramesBeforeTheFirstPicture, 61 + kPlatformFramesBeforeTheFirstPicture, 600};
    const char* forward[3] = {nullptr, "1:60", "1:700"}; // button patterns
    for (int i = 0; i < 3; ++i) {
        runs[i].frame = frames[i];
        if (forward[i]) runs[i].env = {std::string("HALVO_AUTO_FORWARD=") + forward[i]};
    }
    runs[2].env.push_back("HALVO_TRACE_Y=1");
    runStagesAtOnce(runs);
    if (testing::Test::HasFatalFailure()) return;
    std::string bmp[3];
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE("frame " + std::to_string(runs[i].frame));
        ASSERT_EQ(runs[i].result.exitCode, 0) << runs[i].result.log;
        EXPECT_EQ(troubleLines(runs[i].result.log), "");
        bmp[i] = testsupport::readFile(runs[i].dir / "screenshot_000.bmp");
        expectBmpHeader(bmp[i]);
    }
    if (testing::Test::HasFatalFailure()) return;
    const auto endWall = [](const std::string& b) {
        int n = 0;
        for (int row = kBandTop; row < kBandTop + kBandRows; ++row) {
            for (int col = 0; col < kShotWidth; ++col) {
                const Rgb p = bmpPixel(b, col, row);
                n += isSurfaceBlend(p, Surface::EndWall) || isPaneBlend(p, Surface::EndWall);
            }
        }
        return n;
    };
    const int before = endWall(bmp[0]), after = endWall(bmp[1]);
    EXPECT_GT(before, 0) << "the end wall shows from the start pad";
    EXPECT_GT(after, before + before / 5) << "walking down the row brings the end wall nearer";
    EXPECT_GT(endWall(bmp[2]), kShotWidth * kBandRows / 2) << "the end wall fills the view";

    // "[Y] f=N x=X z=Z ..." once a movement tick.
    std::map<int, std::pair<double, double>> at;
    for (const std::string& line : testsupport::linesOf(runs[2].result.log)) {
        int f = 0;
        double x = 0, z = 0;
        if (std::sscanf(line.c_str(), "[Y] f=%d x=%lf z=%lf", &f, &x, &z) == 3) at[f] = {x, z};
    }
    ASSERT_TRUE(at.count(550) && at.count(590)) << runs[2].result.log;
    EXPECT_GT(at[550].second, (fixture::fxstage::kRooms - 1) * fixture::fxstage::kLength) << "in the last room";
    EXPECT_DOUBLE_EQ(at[590].first, at[550].first) << "held against the end wall the player stays where it stands";
    EXPECT_DOUBLE_EQ(at[590].second, at[550].second);
}

// The player walks down the row holding the pistol and fires it once (`HALVO_AUTO_FIRE` on frame 40):
// the picture of the frame that draws the shot shows the flash's flat colour at the muzzle, in the
// view's right half above the pistol, with the pistol (kicked up by the shot) in the lower right and the
// ammo counter at the foot; the same walk without the trigger shows the pistol at rest and no flash
// colour anywhere.
// The pistol's flat colour: the smallest box round it in the picture (columns and rows, inclusive).
struct PistolBox {
    int left = kShotWidth, top = kShotHeight, right = -1, bottom = -1;
};
PistolBox pistolBox(const std::string& bmp) {
    PistolBox b;
    for (int row = 0; row < kShotHeight; ++row)
        for (int col = 0; col < kShotWidth; ++col)
            if (isPistol(bmpPixel(bmp, col, row))) {
                b.left = std::min(b.left, col);
                b.right = std::max(b.right, col);
                b.top = std::min(b.top, row);
                b.bottom = std::max(b.bottom, row);
            }
    return b;
}

// Runs 0 and 2 fire at frame 40 (the stage's first shot) and are shot on that frame and two frames on;
// run 1 does not fire.
TEST(EndToEndFire, TheWalkingPlayerFiresThePistolAndItsFlashShowsAtTheMuzzle) {
    static constexpr uint8_t kFlash[3] = {0xFF, 0xA0, 0x00};
    StageRun runs[3];
    for (StageRun& r : runs) {
        r.frame = 40 + kPlatformFramesBeforeTheFirstPicture;
        r.env = {"HALVO_AUTO_FORWARD=1:30"};
    }
    runs[0].env.push_back("HALVO_AUTO_FIRE=40:1");
    runs[2].env.push_back("HALVO_AUTO_FIRE=40:1");
    runs[2].frame += 2;
    runStagesAtOnce(runs);
    if (testing::Test::HasFatalFailure()) return;
    std::string bmp[3];
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(runs[i].result.exitCode, 0) << runs[i].result.log;
        EXPECT_EQ(troubleLines(runs[i].result.log), "");
        bmp[i] = testsupport::readFile(runs[i].dir / "screenshot_000.bmp");
        expectBmpHeader(bmp[i]);
    }
    if (testing::Test::HasFatalFailure()) return;
    struct Seen {
        int flash = 0, flashLeft = 0, pistol = 0, pistolAway = 0;
        double flashLowest = 0;
    };
    const auto look = [](const std::string& b) {
        Seen s;
        for (int row = 0; row < kShotHeight; ++row) {
            for (int col = 0; col < kShotWidth; ++col) {
                const Rgb p = bmpPixel(b, col, row);
                const double frameCol = shotFrameCol(col), frameRow = shotFrameRow(row);
                if (p.r == kFlash[0] && p.g == kFlash[1] && p.b == kFlash[2]) {
                    ++s.flash;
                    s.flashLeft += frameCol < 160;
                    s.flashLowest = std::max(s.flashLowest, frameRow);
                }
                if (isPistol(p)) {
                    ++s.pistol;
                    s.pistolAway += frameCol < 160 || frameRow < kViewTop + kViewRows / 2;
                }
            }
        }
        return s;
    };
    const Seen fired = look(bmp[0]), still = look(bmp[1]);
    EXPECT_GT(fired.flash, 200) << "the flash shows on the frame of the shot";
    EXPECT_EQ(fired.flashLeft, 0) << "the flash stands at the muzzle, in the right half";
    EXPECT_GT(fired.pistol, 1000) << "the pistol shows while it fires";
    EXPECT_EQ(fired.pistolAway, 0) << "the pistol stays in the lower right";
    EXPECT_EQ(still.flash, 0) << "no shot, no flash";
    expectAmmoCounter(bmp[0]);
    expectHeldPistol(bmp[1]);
    expectAmmoCounter(bmp[1]);

    // The first shot leaves the pistol where it stands two frames later, in the recoil's start.
    const PistolBox shot = pistolBox(bmp[0]), later = pistolBox(bmp[2]);
    ASSERT_GE(shot.right, 0);
    ASSERT_GE(later.right, 0);
    constexpr int kFewPixels = 8;
    EXPECT_NEAR(shot.left, later.left, kFewPixels);
    EXPECT_NEAR(shot.top, later.top, kFewPixels);
    EXPECT_NEAR(shot.right, later.right, kFewPixels);
    EXPECT_NEAR(shot.bottom, later.bottom, kFewPixels);
}

std::string orderName(const testing::TestParamInfo<fixture::ByteOrder>& info) {
    const char* names[] = {"Z64", "V64", "Qzo"};
    return names[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(ByteOrders, EndToEnd,
                         testing::Values(fixture::ByteOrder::Z64, fixture::ByteOrder::V64, fixture::ByteOrder::Qzo),
                         orderName);

// A stage no table knows, asked for on the command line: the title stage hands it over before its first
// frame, the image holds no background for it, so it is refused with one line and the menus come back
// instead of a stage with no rooms (frames of the clear colour only).
TEST(EndToEndDirectBoot, AnUnknownStageIdIsRefusedAndTheMenusShow) {
    testsupport::TempDir dir;
    std::string err;
    ASSERT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (dir / "fixture.z64").string(), fixture::ByteOrder::Z64,
                                     &err))
        << err;
    const ProgramRun run = runProgram(dir.str(), {"fixture.z64", "--stage-id", "200", "--deterministic", "--screenshot-frame",
                                                  "12", "--screenshot-exit", "--config-override", "Video.RemasterFX=0"});
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_NE(run.log.find("[HALVO-PC] Start stage: raw internal LEVELID 200"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("[BOSS] stage 200 is not in this image"), std::string::npos) << run.log;
    EXPECT_EQ(troubleLines(run.log), "");
    const std::string bmp = testsupport::readFile(dir / "screenshot_000.bmp");
    expectBmpHeader(bmp);
    int other = 0;
    for (int row = 0; row < kShotHeight; ++row)
        for (int col = 0; col < kShotWidth; ++col) other += !(bmpPixel(bmp, col, row) == kClear);
    EXPECT_GT(other, kShotWidth * kShotHeight / 4) << "the menus, not a screen of the clear colour";
}

// Without --level the title stage runs; the level selector named by the automation switch shows its
// list for one frame (the default delay) and starts the fixture stage on the next, so the stage's first
// picture comes two platform frames later than a direct boot's.
TEST(EndToEndSelector, TheAutomaticLevelSelectorReachesTheFixtureStage) {
    testsupport::TempDir dir;
    std::string err;
    ASSERT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (dir / "fixture.z64").string(), fixture::ByteOrder::Z64,
                                     &err))
        << err;
    testsupport::ProgramOptions options;
    options.unsetEnv = {"HALVO_PC_SELECTOR", "HALVO_AUTO_SELECT_DELAY"};
    options.setEnv = {"HALVO_NO_FOG=1", "HALVO_AUTO_SELECT_LEVEL=facility"};
    constexpr int kSelectorFrames = 2;
    const int frame = 1 + kPlatformFramesBeforeTheFirstPicture + kSelectorFrames;
    const ProgramRun run = runProgram(dir.str(),
                                      {"fixture.z64", "--deterministic", "--screenshot-frame", std::to_string(frame),
                                       "--screenshot-exit", "--config-override", "Video.RemasterFX=0"},
                                      options);
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_EQ(troubleLines(run.log), "");
    expectStage(testsupport::readFile(dir / "screenshot_000.bmp"), standardCamera());
}

} // namespace
