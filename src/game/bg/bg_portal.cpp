// bg_portal.cpp -- portal planes and their projection to the screen, the visible box of a portal seen
// through a parent box, and the screen tests of room boxes.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/math/gmath.h"
#include "game/player/player.h"
#include "game/vi/vi.h"
#include "platform/boot/crash.h"

// Works out which part of the screen a portal or a room box covers, so that callers can tell what
// is seen through what. The main path is bgPortalProjectVisibleBbox: it asks bgProjectPortal for a
// portal's box, cuts that by the parent box and the screen, then widens, pads and tests it.
// bgProjectPortal moves the corners into camera space, clips them near the camera, projects them
// and keeps the result in a cache indexed by portal number alone. That cache therefore has to be
// reset when the view changes, and bgUpdateCurrentPlayerScreenMinMax has to fill the screen box
// before anything is clipped to it.
int32_t bgViewRelated[4] = {1, 1, -1, -1};

namespace {

constexpr float kFloatMax = 3.4028235e38f;
// A portal is dropped once all its corners lie beyond this share of the far distance, somewhat
// before the far distance itself.
constexpr float kFarFraction = 0.9f;
// The camera looks along negative z, so points with z at or below -1 are in front of the near
// plane and larger values are cut.
constexpr float kNearPlane = -1.0f;
constexpr float kNearEpsilon = 1e-5f;
// Both margin copies of a portal, and what near clipping can add to them (two points per edge).
constexpr int kRawPoints = 2 * BG_PORTAL_TRANSFORM_POINTS;
// The clip loop adds at most a crossing and an end point for each edge, hence twice the raw
// points.
constexpr int kClippedPoints = 2 * kRawPoints;

// A count of 0 is a stored result too: the portal was worked out and nothing of it projected, so
// it is not tried again until the next reset.
struct PortalCacheEntry {
    int32_t count; // -1: not computed in this pass
    float box[4];
};
PortalCacheEntry table_for_portals[BG_PORTAL_CACHE_ENTRIES];
// Static storage starts with counts of 0, which would read as "computed, nothing visible". This
// flag forces a reset to -1 before the first lookup.
bool s_cacheReady = false;

// The second argument is the value used while the switch is absent from the environment; a value
// is read again only when g_port_env_generation changes.
BgSwitchNumber s_nearClip(sw::HALVO_PORTAL_NEAR_CLIP, 1);
BgSwitchNumber s_legacyClamp(sw::HALVO_PORTAL_LEGACY_PROJECT_CLAMP, 0);
BgSwitchNumber s_parentMinSpan(sw::HALVO_PORTAL_PARENT_CLIP_MIN_SPAN, 0);
BgSwitchNumber s_retryScreenClip(sw::HALVO_PORTAL_RETRY_SCREEN_CLIP, 0);
BgSwitchNumber s_acceptedMinSpan(sw::HALVO_PORTAL_ACCEPTED_MIN_SPAN, 0);
BgSwitchNumber s_rescueMinSpan(sw::HALVO_PORTAL_EDGE_RESCUE_MIN_SPAN, 24);
BgSwitchNumber s_pad(sw::HALVO_PORTAL_ACCEPTED_PAD, 0);
// The per-axis pads replace s_pad only when they are set, so an explicit 0 turns padding off on
// that axis even if s_pad is positive.
BgSwitchNumber s_padX(sw::HALVO_PORTAL_ACCEPTED_PAD_X, 0);
BgSwitchNumber s_padY(sw::HALVO_PORTAL_ACCEPTED_PAD_Y, 0);

// [PORTAL-VERTS]: each projection computed, at most kVertsTracePortals portals per reading of the
// switches.
constexpr int kVertsTracePortals = 32;
constexpr int kVertsTraceVertices = 12;
struct VertsTrace {
    uint32_t generation = ~0u;
    bool on = false;
    // An idx of -1 matches any portal; left is the number of portals that may still be printed.
    int32_t afterFrame = 0, idx = -1, left = 0;
};
VertsTrace s_vertsTrace;

// A true answer uses up one of the remaining traces, so ask once per projection and keep the
// result, as bgProjectPortal does.
bool vertsTraceOn(int32_t portal) {
    VertsTrace& t = s_vertsTrace;
    if (t.generation != g_port_env_generation) {
        t.on = sw::HALVO_TRACE_PORTAL_VERTS.present();
        t.afterFrame = sw::HALVO_TRACE_PORTAL_VERTS_AFTER_FRAME.integer(0);
        t.idx = sw::HALVO_TRACE_PORTAL_VERTS_IDX.integer(-1);
        t.left = kVertsTracePortals;
        t.generation = g_port_env_generation;
    }
    if (!t.on || g_frame_count_diag < t.afterFrame || (t.idx != -1 && t.idx != portal) || t.left <= 0) return false;
    --t.left;
    return true;
}

// The range tests come first because the last test indexes the pointer table.
bool validPortal(int32_t portal) {
    return portal >= 0 && portal < g_NumBgPortals && portal < BG_MAX_PORTALS && g_BgPortalPtrs[portal];
}

float farDistance() {
    float range[2];
    viGetZRange(range);
    // Dividing by the visibility scale turns the far range into camera units: a range of 10000 at
    // scale 0.5 gives 20000.
    return range[1] / mCurrentLevelVisibilityScale;
}

// A background point to camera space: world units, then the view's world-to-camera matrix.
Coord3d toCamera(const Mtxf* view, float x, float y, float z) {
    const float s = room_data_float2;
    const Coord3d world = {x * s, y * s, z * s};
    Coord3d cam;
    matrix_4x4_transform_vector(view, &world, &cam);
    return cam;
}

// Comparisons with NaN are false, so this rejects NaN as well as infinities.
bool finite(const float p[2]) { return std::fabs(p[0]) <= kFloatMax && std::fabs(p[1]) <= kFloatMax; }

// Boxes are left, top, right, bottom. Zero width or height counts as empty, as does an inverted
// box.
bool empty(const float b[4]) { return b[0] >= b[2] || b[1] >= b[3]; }

float nonNegative(float v) { return v < 0 ? 0 : v; }

// The eight corners of a room's box, background units.
void roomCorners(int32_t room, float out[8][3]) {
    const RoomInfo& r = g_BgRoomInfo[room];
    for (int i = 0; i < 8; ++i) {
        // The low three bits of i pick minimum or maximum per axis: i = 5 takes the maximum x, the
        // minimum y and the maximum z.
        out[i][0] = (i & 1) ? r.bboxMax[0] : r.bboxMin[0];
        out[i][1] = (i & 2) ? r.bboxMax[1] : r.bboxMin[1];
        out[i][2] = (i & 4) ? r.bboxMax[2] : r.bboxMin[2];
    }
}

} // namespace

// Gives the number of corners that may be read, not merely the stored count. A list that says 6
// but has room for 4 whole vertices before the head data ends yields 4, and a pointer outside the
// head data yields 0.
int32_t bgPortalCorners(const BgPortalVertices* list) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(list), head = reinterpret_cast<uintptr_t>(ptr_bg_data);
    // The test for at < head must precede the subtraction, which is unsigned and would wrap.
    if (!list || !ptr_bg_data || at < head || at - head + BgPortalVertices::kHeadBytes > g_BgHeadBytes) return 0;
    const size_t fit = (g_BgHeadBytes - (at - head) - BgPortalVertices::kHeadBytes) / bgfmt::kPortalVertexBytes;
    size_t n = list->count;
    if (n > bgfmt::kMaxPortalVertices) n = bgfmt::kMaxPortalVertices;
    return int32_t(n < fit ? n : fit);
}

float bgRescueMinSpan() { return nonNegative(s_rescueMinSpan.real()); }

float BgSwitchNumber::real() {
    refresh();
    return real_;
}
int32_t BgSwitchNumber::integer() {
    refresh();
    return integer_;
}
bool BgSwitchNumber::set() {
    refresh();
    return set_;
}
// Parses the text once per environment generation. Text of "2.7" gives 2.7 as real and 2 as
// integer; text that is not a number gives 0, not the default, because the default applies only
// when there is no text.
void BgSwitchNumber::refresh() {
    if (generation_ == g_port_env_generation) return;
    const char* text = switch_->text();
    set_ = text != nullptr;
    real_ = text ? float(std::atof(text)) : default_;
    integer_ = text ? std::atoi(text) : int32_t(default_);
    generation_ = g_port_env_generation;
}

void bgUpdateCurrentPlayerScreenMinMax() {
    float* box = currentPlayerScreenMinMax();
    const float left = getPlayer_c_screenleft(), top = getPlayer_c_screentop();
    const float width = getPlayer_c_screenwidth(), height = getPlayer_c_screenheight();
    // The first two entries are the lowest x and y allowed; the last two are added to the view
    // size. With the initial values and a view 320 wide, x runs from 1 to 319.
    const float lowX = float(bgViewRelated[0]), lowY = float(bgViewRelated[1]);
    const float highX = float(viGetX() + bgViewRelated[2]), highY = float(viGetY() + bgViewRelated[3]);
    // The upper limit is applied last, so it wins if the limits ever cross.
    auto fit = [](float v, float low, float high) { return std::fmin(high, std::fmax(low, v)); };
    box[0] = fit(left, lowX, highX);
    box[1] = fit(top, lowY, highY);
    box[2] = fit(left + width, lowX, highX);
    box[3] = fit(top + height, lowY, highY);
}

// Scales one limit by a and shifts it by b. The result is cut toward zero, so 3 * 0.5 + 0 is
// stored as 1; an index outside 0 to 3 changes nothing.
void bgTimesAddViewRelatedMaybe(int32_t index, float a, float b) {
    if (index < 0 || index > 3) return;
    bgViewRelated[index] = int32_t(float(bgViewRelated[index]) * a + b);
}

// The plane is a unit normal with the lowest and highest dot product of the corners along it, so a
// portal that is not quite flat gets a small range instead of one distance. An invalid portal
// leaves out untouched.
void bgGetPortalPlane(int32_t portal, PortalPlane* out) {
    if (!out || !validPortal(portal)) return;
    const BgPortalVertices* list = g_BgPortalPtrs[portal];
    const int n = bgPortalCorners(list);
    float nx = 0, ny = 0, nz = 0;
    // Fewer than three corners make no plane: the normal stays zero rather than reading past the list.
    if (n >= 3) {
        const float* a = list->vertex(0);
        const float* b = list->vertex(1);
        const float* c = list->vertex(2);
        // Both edges start at corner 1. For corners (1,0,0), (0,0,0), (0,1,0) the edges are
        // (1,0,0) and (0,1,0) and the normal is (0,0,1); the reverse corner order flips it.
        const float u[3] = {a[0] - b[0], a[1] - b[1], a[2] - b[2]};
        const float w[3] = {c[0] - b[0], c[1] - b[1], c[2] - b[2]};
        nx = u[1] * w[2] - u[2] * w[1];
        ny = u[2] * w[0] - u[0] * w[2];
        nz = u[0] * w[1] - u[1] * w[0];
        const float len = std::sqrt(nx * nx + ny * ny + nz * nz);
        // If the first three corners lie on one line the normal stays zero and the range below
        // comes out as 0 to 0.
        if (len != 0) {
            nx /= len;
            ny /= len;
            nz /= len;
        }
    }
    float lo = kFloatMax, hi = -kFloatMax;
    for (int i = 0; i < n; ++i) {
        const float d = nx * list->vertex(i)[0] + ny * list->vertex(i)[1] + nz * list->vertex(i)[2];
        if (d < lo) lo = d;
        if (d > hi) hi = d;
    }
    *out = PortalPlane{nx, ny, nz, lo, hi};
}

float bgGetPortalMargin(int32_t portal) {
    if (portal < 0 || portal >= g_NumBgPortals || !g_BgPortals) return 0;
    const uint8_t b = g_BgPortals[portal].margin;
    // The low four bits count quarter units and the high four bits are a power of two: 0x24 gives
    // 4 * 0.25 * 4 = 4.
    return float(b & 0xF) * 0.25f * float(1u << (b >> 4));
}

// Writes the corners in camera space, shifted by offset along the portal's normal, followed by the
// points where edges cross z = 0. Returns the number of points, or 0 for a bad portal, no camera,
// or a portal wholly in the distance. Corners behind the camera stay in the list for the caller to
// drop.
int32_t bgTransformPortalVertices(int32_t portal, float offset, Coord3d* out) {
    if (portal < 0 || !out || !validPortal(portal)) return 0;
    const BgPortalVertices* list = g_BgPortalPtrs[portal];
    const int n = bgPortalCorners(list); // at most eight: `out` holds two points for each
    if (n == 0) return 0;
    const Mtxf* view = camGetWorldToScreenMtxf();
    if (!view) return 0; // no camera: nothing can be seen
    // With no offset the zeroed plane adds nothing to the corners, so the normal need not be
    // computed.
    PortalPlane plane{};
    if (offset != 0) bgGetPortalPlane(portal, &plane);

    // Farther means more negative: a far distance of 1000 puts this limit at -900, and a single
    // corner nearer than that keeps the portal.
    const float farZ = -farDistance() * kFarFraction;
    bool allFar = true;
    for (int i = 0; i < n; ++i) {
        const float* v = list->vertex(i);
        out[i] = toCamera(view, v[0] + plane.nx * offset, v[1] + plane.ny * offset, v[2] + plane.nz * offset);
        if (out[i].z > farZ) allFar = false;
    }
    if (allFar) return 0;

    int count = n;
    for (int i = 0; i < n; ++i) {
        const Coord3d& a = out[i];
        // The wrap uses n, not count, so the crossings being appended are never taken for corners.
        const Coord3d& b = out[(i + 1) % n];
        if ((a.z > 0) == (b.z > 0)) continue;
        // Exactly one end has z above 0 here, so the divisor cannot be zero. For a.z = 2 and b.z =
        // -6, t is 0.25.
        const float t = a.z / (a.z - b.z);
        out[count++] = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, 0.0f};
    }
    return count;
}

// Must run whenever the camera or the screen box changes, since entries record neither and would
// keep returning old boxes.
void bgResetPortalProjectionCache() {
    for (PortalCacheEntry& e : table_for_portals) e.count = -1;
    s_cacheReady = true;
}

// Returns how many points projected, with their bounding box in box. A return of 0 from the first
// test leaves box untouched, while a portal with no projected points yields a box of zeros.
int32_t bgProjectPortal(int32_t portal, float box[4]) {
    if (!box || portal < 0 || portal >= BG_PORTAL_CACHE_ENTRIES || !validPortal(portal)) return 0;
    if (!s_cacheReady) bgResetPortalProjectionCache();
    PortalCacheEntry& entry = table_for_portals[portal];
    if (entry.count >= 0) {
        bbox2dCopy(box, entry.box);
        return entry.count;
    }

    Coord3d raw[kRawPoints];
    const float margin = bgGetPortalMargin(portal);
    int n = bgTransformPortalVertices(portal, margin, raw);
    // The portal is given thickness by taking it on both sides of its plane. With no margin the
    // second copy would be identical and is skipped.
    if (margin > 0) n += bgTransformPortalVertices(portal, -margin, raw + n);

    const bool nearClip = s_nearClip.integer() != 0;
    Coord3d clipped[kClippedPoints];
    const Coord3d* points = raw;
    const int total = n;
    // Clips the points as a closed ring against the near plane. The ring joins both copies and the
    // added crossings, which is harmless because only the extremes count and each new point lies
    // between two existing ones.
    if (nearClip) {
        int m = 0;
        for (int i = 0; i < n; ++i) {
            const Coord3d& a = raw[i];
            const Coord3d& b = raw[(i + 1) % n];
            const bool aIn = a.z <= kNearPlane, bIn = b.z <= kNearPlane;
            // When both ends have almost the same depth the crossing is left out, which avoids
            // dividing by nearly nothing; an end inside the plane is still kept below.
            if (aIn != bIn && std::fabs(a.z - b.z) > kNearEpsilon) {
                // For a.z = -5 and b.z = 3, t is 4 / 8 = 0.5, halfway along the edge.
                const float t = (kNearPlane - a.z) / (b.z - a.z);
                clipped[m++] = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, kNearPlane};
            }
            if (bIn) clipped[m++] = b;
        }
        points = clipped;
        n = m;
    }

    const bool trace = vertsTraceOn(portal);
    if (trace) {
        std::fprintf(stderr, "[PORTAL-VERTS] frame=%d portal=%d total=%d clipped=%d near_clip=%d\n", g_frame_count_diag,
                     portal, total, n, nearClip ? 1 : 0);
        for (int i = 0; i < total && i < kVertsTraceVertices; ++i)
            std::fprintf(stderr, "  v[%d]=(%.1f,%.1f,%.1f)\n", i, raw[i].x, raw[i].y, raw[i].z);
    }
    int projected = 0;
    float out[4] = {0, 0, 0, 0};
    for (int i = 0; i < n; ++i) {
        const Coord3d& p = points[i];
        // Crossings were given exactly kNearPlane as depth, so this strict test lets them through.
        if (p.z > 0 || (nearClip && p.z > kNearPlane)) continue;
        float s[2];
        transform3Dto2DWithZScaling(&p, s);
        if (trace) std::fprintf(stderr, "    p[%d]=(%.1f,%.1f) z=%.1f\n", i, s[0], s[1], p.z);
        if (!finite(s)) continue;
        // The first point sets the box; starting from the zeros would stretch it to the screen
        // origin.
        if (projected == 0) {
            out[0] = out[2] = s[0];
            out[1] = out[3] = s[1];
        } else {
            out[0] = std::fmin(out[0], s[0]);
            out[1] = std::fmin(out[1], s[1]);
            out[2] = std::fmax(out[2], s[0]);
            out[3] = std::fmax(out[3], s[1]);
        }
        ++projected;
    }

    if (projected > 0) {
        const float* screen = currentPlayerScreenMinMax();
        // This clamp runs before the empty test, so with it on, a portal wholly off screen is
        // inverted and then also becomes the whole screen. With it off, the off-screen box is kept
        // and a later clip deals with it.
        if (s_legacyClamp.integer() != 0) {
            out[0] = std::fmax(out[0], screen[0]);
            out[1] = std::fmax(out[1], screen[1]);
            out[2] = std::fmin(out[2], screen[2]);
            out[3] = std::fmin(out[3], screen[3]);
        }
        // A portal seen edge-on collapses to a line: it is taken as the whole screen.
        if (empty(out)) bbox2dCopy(out, screen);
    }
    entry.count = projected;
    bbox2dCopy(entry.box, out);
    bbox2dCopy(box, out);
    return projected;
}

// Widens each short side about its middle: 100 to 104 with a span of 24 becomes 90 to 114.
// Inverted sides are widened too, so an empty box may become usable again. A span of 0 or less
// returns before the clamp to the screen.
void bgExpandPortalBboxToMinSpan(float box[4], float minSpan) {
    if (minSpan <= 0) return;
    if (box[2] - box[0] < minSpan) {
        const float c = (box[0] + box[2]) * 0.5f;
        box[0] = c - minSpan * 0.5f;
        box[2] = c + minSpan * 0.5f;
    }
    if (box[3] - box[1] < minSpan) {
        const float c = (box[1] + box[3]) * 0.5f;
        box[1] = c - minSpan * 0.5f;
        box[3] = c + minSpan * 0.5f;
    }
    const float* screen = currentPlayerScreenMinMax();
    // At a screen edge the clamp may leave less than minSpan: with a left limit of 1, -7 to 17
    // ends as 1 to 17.
    box[0] = std::fmax(box[0], screen[0]);
    box[1] = std::fmax(box[1], screen[1]);
    box[2] = std::fmin(box[2], screen[2]);
    box[3] = std::fmin(box[3], screen[3]);
}

// Returns 1 with the visible part in box, or 0 with reason set to 1 when nothing projected and 2
// when the final box is empty. In the first case box is not written. A null parent means only the
// screen limits the portal.
int32_t bgPortalProjectVisibleBbox(int32_t src, int32_t portal, const float parent[4], float box[4], int32_t trace,
                                   const char* phase, int32_t* reason) {
    if (reason) *reason = 0;
    if (!phase) phase = "?";
    float projected[4] = {0, 0, 0, 0};
    if (bgProjectPortal(portal, projected) == 0) {
        if (reason) *reason = 1;
        if (trace) std::fprintf(stderr, "[BG-PORTAL] reject=project src=%d portal=%d phase=%s\n", src, portal, phase);
        return 0;
    }
    bbox2dCopy(box, projected);

    const float parentMin = s_parentMinSpan.real();
    // A parent narrower than the minimum is ignored rather than allowed to cut the portal to a
    // sliver. At the default of 0 only an inverted parent is skipped.
    if (parent && !(parent[2] - parent[0] < parentMin || parent[3] - parent[1] < parentMin)) {
        bgRectIntersect(box, parent);
    } else if (parent && trace) {
        std::fprintf(stderr, "[BG-PORTAL] relax=skip_parent_clip src=%d portal=%d phase=%s parent=(%.1f,%.1f,%.1f,%.1f)\n",
                     src, portal, phase, parent[0], parent[1], parent[2], parent[3]);
    }
    const float* screen = currentPlayerScreenMinMax();
    bgRectIntersect(box, screen);

    // When the parent clip left nothing, the retry starts again from the projected box and clips
    // to the screen alone.
    if (s_retryScreenClip.integer() != 0 && (box[2] - box[0] <= 0 || box[3] - box[1] <= 0)) {
        bbox2dCopy(box, projected);
        bgRectIntersect(box, screen);
    }

    float minSpan = s_acceptedMinSpan.real();
    // During an edge rescue the larger of the two spans applies, so the rescue can only raise the
    // minimum.
    if (bgPortalEdgeRescueContinuationActive > 0) minSpan = std::fmax(minSpan, bgRescueMinSpan());
    bgExpandPortalBboxToMinSpan(box, minSpan);

    const float pad = nonNegative(s_pad.real());
    const float padX = s_padX.set() ? nonNegative(s_padX.real()) : pad;
    const float padY = s_padY.set() ? nonNegative(s_padY.real()) : pad;
    float clipped[4];
    // Kept for the trace line, which prints the box before and after padding.
    bbox2dCopy(clipped, box);
    if (padX > 0 || padY > 0) {
        box[0] -= padX;
        box[1] -= padY;
        box[2] += padX;
        box[3] += padY;
        bgRectIntersect(box, screen);
    }
    if (trace)
        std::fprintf(stderr,
                     "[BG-PORTAL] frame=%d bbox src=%d portal=%d phase=%s projected=(%.1f,%.1f,%.1f,%.1f) "
                     "clipped=(%.1f,%.1f,%.1f,%.1f) pad=(%.1f,%.1f) padded=(%.1f,%.1f,%.1f,%.1f)\n",
                     g_frame_count_diag, src, portal, phase, projected[0], projected[1], projected[2], projected[3],
                     clipped[0], clipped[1], clipped[2], clipped[3], padX, padY, box[0], box[1], box[2], box[3]);

    if (box[0] < box[2] && box[1] < box[3]) return 1;
    if (reason) *reason = 2;
    if (trace)
        std::fprintf(stderr, "[BG-PORTAL] reject=bbox_projected src=%d portal=%d phase=%s bbox=(%.1f,%.1f,%.1f,%.1f)\n",
                     src, portal, phase, box[0], box[1], box[2], box[3]);
    return 0;
}

// Answers 0 only when all eight corners fail the same test, such as lying left of the box. A 1 is
// therefore not proof of visibility: a room with corners off different sides can still pass.
int32_t bgRoomIntersectsScreenBox(int32_t room, const float box[4]) {
    if (!box || room < 0 || room >= g_MaxNumRooms || room >= BG_MAX_ROOMS) return 0;
    const Mtxf* view = camGetWorldToScreenMtxf();
    if (!view) return 0;
    const float farDist = farDistance();
    float corners[8][3];
    roomCorners(room, corners);
    int behind = 0, far = 0, left = 0, right = 0, top = 0, bottom = 0;
    for (const auto& c : corners) {
        const Coord3d cam = toCamera(view, c[0], c[1], c[2]);
        float s[2];
        transform3Dto2DWithZScaling(&cam, s);
        if (-cam.z >= farDist) ++far;
        if (cam.z > 0) {
            // Behind the camera the projection is mirrored.
            ++behind;
            // A mirrored corner may count on both sides of an axis. This lets a room that
            // straddles the camera still gather eight votes for one side.
            if (s[0] >= box[0]) ++left;
            if (s[0] <= box[2]) ++right;
            if (s[1] >= box[1]) ++top;
            if (s[1] <= box[3]) ++bottom;
        } else {
            if (s[0] <= box[0])
                ++left;
            else if (s[0] >= box[2])
                ++right;
            if (s[1] <= box[1])
                ++top;
            else if (s[1] >= box[3])
                ++bottom;
        }
    }
    return (behind == 8 || far == 8 || left == 8 || right == 8 || top == 8 || bottom == 8) ? 0 : 1;
}

int32_t bgProjectRoomAabbToScreenBbox(int32_t room, float box[4]) {
    // Room 0 is refused here, though bgRoomIntersectsScreenBox accepts it.
    if (!box || room <= 0 || room >= g_MaxNumRooms || room >= BG_MAX_ROOMS) return 0;
    const Mtxf* view = camGetWorldToScreenMtxf();
    if (!view) return 0;
    const float* screen = currentPlayerScreenMinMax();
    float out[4] = {screen[2], screen[3], screen[0], screen[1]};
    float corners[8][3];
    roomCorners(room, corners);
    bool any = false;
    for (const auto& c : corners) {
        const Coord3d cam = toCamera(view, c[0], c[1], c[2]);
        if (!(cam.z > 0)) continue;
        float s[2];
        transform3Dto2DWithZScaling(&cam, s);
        if (!any) {
            out[0] = out[2] = s[0];
            out[1] = out[3] = s[1];
            any = true;
        } else {
            out[0] = std::fmin(out[0], s[0]);
            out[1] = std::fmin(out[1], s[1]);
            out[2] = std::fmax(out[2], s[0]);
            out[3] = std::fmax(out[3], s[1]);
        }
    }
    if (!any) return 0;
    bbox2dCopy(box, out);
    return bgRectIntersect(box, screen);
}

// The projection is written even for a point behind the camera, where it is mirrored, so check the
// return value before using out. Without a camera out is left alone. A depth of exactly 0 counts
// as in front.
int32_t bgPointIsInFrontOfCamera(const Coord3d* point, float out[2]) {
    const Mtxf* view = camGetWorldToScreenMtxf();
    if (!point || !out || !view) return 0;
    const Coord3d cam = toCamera(view, point->x, point->y, point->z);
    transform3Dto2DWithZScaling(&cam, out);
    return cam.z > 0 ? 0 : 1;
}
