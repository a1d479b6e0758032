// gfx_triangle.cpp -- the triangle command: drop, draw as is, or clip in homogeneous clip space and
// fan the polygon; and triangle acceptance: projected metrics, shard rejection, clip-code rejection
// and face culling before a triangle is handed to the emission stages.
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_geometry.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_regions.h"

#include "renderer/gfx_sky.h"

namespace {

// Reasons the guard-triangle lines name; the other rejections are the emitter's own.
bool guardEvent(const char* why) {
    static const char* const kEvents[] = {"clip_rej", "cull_front", "cull_back", "cull_both", "all_non_positive_w",
                                          "clipped_away"};
    for (const char* e : kEvents)
        if (std::strcmp(e, why) == 0) return true;
    return false;
}

// Every line a dropped triangle gives: the effect trace, the reject line, the guard line and, for a
// triangle in focus, its decision.
void traceDropped(const char* why, const GfxLoadedVertex* v1, const GfxLoadedVertex* v2, const GfxLoadedVertex* v3,
                  const GfxTriMetrics& m, uint8_t from_clipper, uint8_t reasons, const float* cross = nullptr) {
    gfx_effect_tri_trace_reject(why, v1, v2, v3, &m, m.valid, from_clipper, reasons);
    gfx_log_tri_reject(why, v1, v2, v3);
    if (guardEvent(why)) {
        uint32_t bits = 0;
        if (cross) std::memcpy(&bits, cross, sizeof bits);
        gfx_trace_guard_tri(why, v1, v2, v3, &m, m.valid != 0, bits, cross != nullptr);
    }
    if (!gfx_diag_focus_on()) return;
    int32_t room = -1;
    const char* kind = nullptr;
    uint32_t offset = 0;
    gfx_diag_room_cmd_offset(g_diag_current_cmd_addr, &room, &kind, &offset);
    if (!gfx_diag_focus_matches(g_diag_current_cmd_addr, room)) return;
    const char* event = std::strcmp(why, "diag_skip") == 0            ? "GFX-FOCUS-SKIP"
                        : std::strncmp(why, "postclip", 8) == 0       ? "GFX-FOCUS-POSTCLIP-REJECT"
                        : std::strncmp(why, "cull_", 5) == 0          ? "GFX-FOCUS-CULL"
                                                                      : "GFX-FOCUS-REJECT";
    gfx_diag_log_focus_event(event, g_diag_current_cmd_addr, room, kind, from_clipper != 0, reasons,
                             zlu.other_mode_l, zlu.other_mode_l_effective, v1, v2, v3, &m);
}

// Switches read on the drawing paths.

constexpr float kSmallW = 0.01f;
constexpr float kNearThreshold = 0.01f;
constexpr float kEdgeEpsilon = 0.000001f;

constexpr uint8_t kFullPlanes[] = {GFX_CLIP_NEAR, GFX_CLIP_LEFT, GFX_CLIP_RIGHT,
                                   GFX_CLIP_BOTTOM, GFX_CLIP_TOP, GFX_CLIP_FAR};
constexpr uint8_t kSidePlanes[] = {GFX_CLIP_LEFT, GFX_CLIP_RIGHT, GFX_CLIP_BOTTOM, GFX_CLIP_TOP};
constexpr uint8_t kNearPlane[] = {GFX_CLIP_NEAR};

float zPrime(float z) { return g_depth_clamp_enabled ? z : 0.3f * z; }

float planeDistance(const GfxLoadedVertex& v, uint8_t plane) {
    switch (plane) {
    case GFX_CLIP_LEFT: return v.x + v.w;
    case GFX_CLIP_RIGHT: return v.w - v.x;
    case GFX_CLIP_BOTTOM: return v.w + v.y;
    case GFX_CLIP_TOP: return v.w - v.y;
    case GFX_CLIP_NEAR: return zPrime(v.z) + v.w;
    default: return v.w - zPrime(v.z);
    }
}

float planeThreshold(uint8_t plane) { return plane == GFX_CLIP_NEAR ? kNearThreshold : 0.0f; }

float lerp(float a, float b, float t) { return a + t * (b - a); }

uint8_t lerpByte(uint8_t a, uint8_t b, float t) {
    const float f = std::round(lerp(a, b, t));
    if (!std::isfinite(f)) return 0;
    return static_cast<uint8_t>(f < 0.0f ? 0.0f : (f > 255.0f ? 255.0f : f));
}

int16_t lerpShort(int16_t a, int16_t b, float t) { return static_cast<int16_t>(std::round(lerp(a, b, t))); }

template <typename T>
T common(T a, T b, T differ) {
    return a == b ? a : differ;
}

uint8_t rejectionBits(const GfxLoadedVertex& v) {
    const float zp = zPrime(v.z);
    uint8_t r = 0;
    if (v.x < -v.w) r |= 0x01;
    if (v.x > v.w) r |= 0x02;
    if (v.y < -v.w) r |= 0x04;
    if (v.y > v.w) r |= 0x08;
    if (zp < -v.w) r |= 0x10;
    if (zp > v.w) r |= 0x20;
    return r;
}

// The vertex on edge a-b where the plane distance reaches the threshold, every attribute carried.
void intersect(GfxLoadedVertex& o, const GfxLoadedVertex& a, const GfxLoadedVertex& b, float dA, float dB,
               float threshold) {
    float t = (dA - threshold) / (dA - dB);
    // Distances that overflowed give not a number here; the clamp maps it to 0 like a negative t.
    t = t > 0.0f ? (t > 1.0f ? 1.0f : t) : 0.0f;
    o.x = lerp(a.x, b.x, t);
    o.y = lerp(a.y, b.y, t);
    o.z = lerp(a.z, b.z, t);
    o.w = lerp(a.w, b.w, t);
    o.u = lerp(a.u, b.u, t);
    o.v = lerp(a.v, b.v, t);
    o.fog_depth = lerp(a.fog_depth, b.fog_depth, t);
    o.fog_coord = lerp(a.fog_coord, b.fog_coord, t);
    for (int i = 0; i < 3; i++) o.world[i] = lerp(a.world[i], b.world[i], t);
    o.r = lerpByte(a.r, b.r, t);
    o.g = lerpByte(a.g, b.g, t);
    o.b = lerpByte(a.b, b.b, t);
    o.a = lerpByte(a.a, b.a, t);
    o.fog = lerpByte(a.fog, b.fog, t);
    o.ob_x = lerpShort(a.ob_x, b.ob_x, t);
    o.ob_y = lerpShort(a.ob_y, b.ob_y, t);
    o.ob_z = lerpShort(a.ob_z, b.ob_z, t);
    o.src_room = common<int32_t>(a.src_room, b.src_room, -1);
    o.load_seq = common<int32_t>(a.load_seq, b.load_seq, 0);
    o.cmd_addr = common<uintptr_t>(a.cmd_addr, b.cmd_addr, 0);
    o.mtx_cmd = common<uintptr_t>(a.mtx_cmd, b.mtx_cmd, 0);
    o.mtx_src = common<uintptr_t>(a.mtx_src, b.mtx_src, 0);
    o.src_addr = a.src_addr;
    o.slot = common<uint8_t>(a.slot, b.slot, 255);
    o.first_slot = common<uint8_t>(a.first_slot, b.first_slot, 255);
    o.count = common<uint8_t>(a.count, b.count, 255);
    o.source_kind = common<uint8_t>(a.source_kind, b.source_kind, 255);
    o.mtx_params = common<uint8_t>(a.mtx_params, b.mtx_params, 255);
    o.mtx_level = common<uint8_t>(a.mtx_level, b.mtx_level, 255);
    if (a.mtx_src == b.mtx_src) {
        o.guard_mtx_index = a.guard_mtx_index;
        std::memcpy(o.mv_snapshot, a.mv_snapshot, sizeof o.mv_snapshot);
        std::memcpy(o.mp_col_z, a.mp_col_z, sizeof o.mp_col_z);
        std::memcpy(o.mp_col_w, a.mp_col_w, sizeof o.mp_col_w);
    } else {
        o.guard_mtx_index = -1;
        std::memset(o.mv_snapshot, 0, sizeof o.mv_snapshot);
        std::memset(o.mp_col_z, 0, sizeof o.mp_col_z);
        std::memset(o.mp_col_w, 0, sizeof o.mp_col_w);
    }
    o.clip_rej = rejectionBits(o);
}

bool labelHas(const char* label, const char* what) { return label && std::strstr(label, what); }

} // namespace

int gfx_tri_compute_ndc_metrics(const GfxLoadedVertex* v1, const GfxLoadedVertex* v2, const GfxLoadedVertex* v3,
                                GfxTriMetrics* m) {
    m->area2 = 0.0f;
    m->valid = 0;
    m->w_mixed = 0;
    m->min_x = m->min_y = 99999.0f;
    m->max_x = m->max_y = -99999.0f;
    const GfxLoadedVertex* v[3] = {v1, v2, v3};
    int positive = 0;
    for (int i = 0; i < 3; i++) {
        const float aw = std::fabs(v[i]->w);
        if (aw < 0.001f || !(aw <= FLT_MAX)) return 0;
        const float nx = v[i]->x / v[i]->w, ny = v[i]->y / v[i]->w;
        m->ndc[i][0] = nx;
        m->ndc[i][1] = ny;
        m->min_x = std::fmin(m->min_x, nx);
        m->min_y = std::fmin(m->min_y, ny);
        m->max_x = std::fmax(m->max_x, nx);
        m->max_y = std::fmax(m->max_y, ny);
        positive += v[i]->w > 0.0f;
    }
    const float(*n)[2] = m->ndc;
    m->area2 = std::fabs((n[1][0] - n[0][0]) * (n[2][1] - n[0][1]) - (n[2][0] - n[0][0]) * (n[1][1] - n[0][1]));
    m->valid = 1;
    m->w_mixed = positive == 1 || positive == 2;
    return 1;
}

int gfx_clip_polygon_against_plane(GfxLoadedVertex* out, const GfxLoadedVertex* in, int count, uint8_t plane) {
    const float thr = planeThreshold(plane);
    int n = 0;
    for (int k = 0; k < count; k++) {
        const GfxLoadedVertex& a = in[k];
        const GfxLoadedVertex& b = in[(k + 1) % count];
        const float dA = planeDistance(a, plane), dB = planeDistance(b, plane);
        const bool inA = dA >= thr, inB = dB >= thr;
        if (inA != inB && std::fabs(dA - dB) > kEdgeEpsilon && n < GFX_CLIP_POLY_MAX) intersect(out[n++], a, b, dA, dB, thr);
        if (inB && n < GFX_CLIP_POLY_MAX) out[n++] = b;
    }
    return n;
}

int gfx_clip_triangle_to_planes(GfxLoadedVertex out[GFX_CLIP_POLY_MAX], const GfxLoadedVertex* a,
                                const GfxLoadedVertex* b, const GfxLoadedVertex* c, const uint8_t* planes,
                                int plane_count) {
    GfxLoadedVertex work[GFX_CLIP_POLY_MAX];
    GfxLoadedVertex* src = work;
    GfxLoadedVertex* dst = out;
    src[0] = *a;
    src[1] = *b;
    src[2] = *c;
    int n = 3;
    for (int p = 0; p < plane_count; p++) {
        n = gfx_clip_polygon_against_plane(dst, src, n, planes[p]);
        GfxLoadedVertex* t = src;
        src = dst;
        dst = t;
        if (n < 3) return 0;
    }
    if (src != out) std::memcpy(out, src, sizeof(GfxLoadedVertex) * static_cast<size_t>(n));
    return n;
}

void gfx_sp_tri1(uint8_t a, uint8_t b, uint8_t c) {
    gfx_check_diag_env();
    if (a >= GFX_TRI_SLOT_LIMIT || b >= GFX_TRI_SLOT_LIMIT || c >= GFX_TRI_SLOT_LIMIT) return;
    const GfxLoadedVertex* v[3] = {&zcu.loaded_vertices[a], &zcu.loaded_vertices[b], &zcu.loaded_vertices[c]};
    GfxTriMetrics m;
    gfx_tri_compute_ndc_metrics(v[0], v[1], v[2], &m);
    gfx_trace_guard_pathology("preclip", v[0], v[1], v[2], &m, m.valid != 0, a, b, c);
    // A matrix run to infinity leaves positions no plane can clip (and the clipper's integer
    // attributes would be cut at not-a-number): the triangle is dropped.
    for (const GfxLoadedVertex* p : v) {
        if (!std::isfinite(p->x) || !std::isfinite(p->y) || !std::isfinite(p->z) || !std::isfinite(p->w)) {
            traceDropped("non_finite_position", v[0], v[1], v[2], m, 0, 0);
            return;
        }
    }

    bool smallW = false, allSmallW = true, xyBit = false, zBit = false, nearSide = false;
    int positive = 0;
    for (const GfxLoadedVertex* p : v) {
        const bool small = p->w <= kSmallW;
        smallW |= small;
        allSmallW &= small;
        xyBit |= (p->clip_rej & 0x0F) != 0;
        zBit |= (p->clip_rej & 0x30) != 0;
        nearSide |= zPrime(p->z) + p->w < kNearThreshold;
        positive += p->w > 0.0f;
    }
    if (allSmallW) {
        traceDropped("all_non_positive_w", v[0], v[1], v[2], m, 0, 0);
        return;
    }
    uint8_t reasons = 0;
    if (xyBit) reasons |= GFX_CLIP_REASON_XY;
    if (nearSide || zBit) reasons |= GFX_CLIP_REASON_DEPTH;
    if (m.valid && positive != 0 && positive != 3) reasons |= GFX_CLIP_REASON_MIXED_W;
    if (smallW) reasons |= GFX_CLIP_REASON_SMALL_W;

    const bool clamp = g_depth_clamp_enabled;
    if (!(smallW || xyBit || (!clamp && (nearSide || zBit)))) {
        gfx_emit_loaded_triangle(v[0], v[1], v[2], 0, 0, a, b, c, &m);
        return;
    }

    const uint8_t* planes;
    int planeCount;
    if (!smallW && clamp && xyBit && !g_sky_tri_mode) {
        planes = kSidePlanes;
        planeCount = 4;
    } else if (sw::HALVO_NEAR_CLIP_ONLY.present() || g_sky_tri_mode) {
        const bool full = sw::HALVO_FULL_FRUSTUM_CLIP.present();
        planes = full ? kFullPlanes : kNearPlane;
        planeCount = full ? 6 : 1;
    } else {
        planes = kFullPlanes;
        planeCount = 6;
    }

    GfxLoadedVertex poly[GFX_CLIP_POLY_MAX];
    const int n = gfx_clip_triangle_to_planes(poly, v[0], v[1], v[2], planes, planeCount);
    if (n < 3) {
        traceDropped("clipped_away", v[0], v[1], v[2], m, 1, reasons);
        return;
    }
    for (int k = 1; k + 1 < n; k++) gfx_emit_loaded_triangle(&poly[0], &poly[k], &poly[k + 1], 1, reasons, a, b, c, nullptr);
}

void gfx_emit_loaded_triangle(const GfxLoadedVertex* v1, const GfxLoadedVertex* v2, const GfxLoadedVertex* v3,
                              uint8_t from_clipper, uint8_t reasons, uint8_t slot_a, uint8_t slot_b,
                              uint8_t slot_c, const GfxTriMetrics* metrics) {
    gfx_check_diag_env();
    GfxTriMetrics own;
    if (!metrics) {
        gfx_tri_compute_ndc_metrics(v1, v2, v3, &own);
        metrics = &own;
    }
    const GfxTriMetrics& m = *metrics;
    const bool valid = m.valid != 0;
    const float width = m.max_x - m.min_x, height = m.max_y - m.min_y;

    auto reject = [&](const char* why, const float* cross = nullptr) {
        traceDropped(why, v1, v2, v3, m, from_clipper, reasons, cross);
    };

    if (gfx_diag_triangle_skipped(v1, v2, v3)) return reject("diag_skip");

    const char* inherited =
        dl_depth >= 0 && dl_depth < GFX_EFFECT_LABEL_DEPTHS ? g_dl_effect_label_stack[dl_depth] : nullptr;
    const char* label = gfx_effect_label_for_call(reinterpret_cast<uintptr_t>(g_diag_current_cmd_addr), inherited);
    int32_t roomCtx = -1;
    const char* roomList = nullptr;
    uint32_t roomOffset = 0;
    const bool inRoomList = gfx_diag_room_cmd_offset(g_diag_current_cmd_addr, &roomCtx, &roomList, &roomOffset);
    const bool sky = g_sky_tri_mode;

    if (labelHas(label, "glass_shards") && valid && from_clipper && width >= 1.95f && height >= 1.5f &&
        m.area2 >= 3.0f)
        return reject("postclip_glass_shard");
    if (from_clipper && valid && inRoomList && (width > 4.0f || height > 4.0f || m.area2 > 8.0f))
        return reject("postclip_room_shard");

    const bool clippedRoomNoCull = from_clipper && inRoomList && !sky && valid && (reasons & 0xE) != 0 &&
                                   (reasons & GFX_CLIP_REASON_XY) == 0;
    const uint32_t mode = zlu.other_mode_l != 0 ? zlu.other_mode_l : zlu.other_mode_l_effective;
    const bool tinyDecal = !from_clipper && inRoomList && !sky && valid &&
                           (mode == 0x00502078u || mode == 0xC0502078u) && m.area2 < 0.02f && width < 0.14f &&
                           height < 0.14f;

    float cross = 0.0f;
    bool haveCross = false;
    if (!sw::HALVO_NO_CULL.present() && v1->w > 0.0f && v2->w > 0.0f) {
        const uint8_t ignore = g_depth_clamp_enabled ? 0x20 : 0x00;
        if (v3->w > 0.0f && (v1->clip_rej & v2->clip_rej & v3->clip_rej & static_cast<uint8_t>(~ignore)) != 0)
            return reject("clip_rej");

        const uint32_t cullMode = zcu.geometry_mode & 0x3000;
        if (!clippedRoomNoCull && !tinyDecal && valid && v1->w > kSmallW && v2->w > kSmallW && v3->w > kSmallW &&
            cullMode != 0) {
            const float x1 = m.ndc[0][0], y1 = m.ndc[0][1];
            const float x2 = m.ndc[1][0], y2 = m.ndc[1][1];
            const float x3 = m.ndc[2][0], y3 = m.ndc[2][1];
            cross = (x1 - x2) * (y3 - y2) - (y1 - y2) * (x3 - x2);
            if (sw::HALVO_FLIP_CULL.present()) cross = -cross;
            haveCross = true;
            const bool nearlyFlat = from_clipper && inRoomList && std::fabs(cross) < 0.03f && m.area2 < 0.03f;
            if (cullMode == 0x3000) return reject("cull_both", &cross);
            if (cullMode == 0x1000 && !nearlyFlat && cross <= 0.0f) return reject("cull_front", &cross);
            if (cullMode == 0x2000 && !nearlyFlat && cross >= 0.0f) return reject("cull_back", &cross);
        }
    }

    uint32_t crossBits = 0;
    std::memcpy(&crossBits, &cross, sizeof crossBits);
    gfx_trace_guard_tri("emit", v1, v2, v3, &m, valid, crossBits, haveCross);
    gfx_trace_guard_pathology(from_clipper ? "emit_clipped" : "emit", v1, v2, v3, &m, valid, slot_a, slot_b, slot_c);
    if (gfx_diag_focus_on() && gfx_diag_focus_matches(g_diag_current_cmd_addr, roomCtx))
        gfx_diag_log_focus_event("GFX-FOCUS-EMIT", g_diag_current_cmd_addr, roomCtx, inRoomList ? roomList : nullptr,
                                 from_clipper != 0, reasons, zlu.other_mode_l, zlu.other_mode_l_effective, v1, v2, v3,
                                 &m);
    gfx_emit_accepted_triangle(v1, v2, v3, from_clipper, reasons, &m);
}
