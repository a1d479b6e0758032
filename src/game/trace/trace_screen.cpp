// trace_screen.cpp -- where the state trace's things land on screen: the current player's projection,
// the bullet-impact ring, the intro body and the first-person weapon's sampled points.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/bg/bg.h"
#include "game/bg/bg_scale.h"
#include "game/chr/chr.h"
#include "game/gun/gun.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "game/trace/trace_local.h"
#include "platform/env/switches.h"

namespace {

// Smallest absolute clip w that traceProjectPoint will divide by. Anything nearer zero counts as
// not projectable.
constexpr float kMinW = 0.000001f;
// Left, top, width and height, in the order of TraceProjection::vp. It stands until a current
// player supplies its own view.
constexpr float kDefaultViewport[4] = {0.0f, 0.0f, 320.0f, 240.0f};
// Only the first four occupied slots are described in full, while the hash covers every occupied
// slot.
constexpr int kImpactSamples = 4;
// Upper bound on the matrices that go into the body's screen box. The printed render_pos_count is
// not cut to it.
constexpr int kIntroMatrices = 64;
constexpr float kIntroDefaultHeight = 180.0f;
constexpr int kViewmodelSamples = 8;
// The camera looks along negative z here, so a visible point has a z below this. The margin also
// keeps the divide by z away from zero.
constexpr float kViewmodelMinDepth = -0.001f;
// The value focalOf(50) gives: 1 / tan(25 degrees) = 2.144507.
constexpr float kFiftyDegreeFocal = 2.144507f;
constexpr double kPi = 3.14159265358979323846;

const char* const kImpactSourceRoom = "room_matrix_field10e0";
const char* const kImpactSourceRoomInvVis = "room_matrix_field10e0_inv_vis";
const char* const kImpactSourceProp = "prop_matrix_not_traced";
const char* const kIntroOverflow = "{\"present\":1,\"overflow\":1}";

// Bit patterns of the four vertices, as the ring stores them.
void vertexWords(const BulletImpactRecord& r, uint32_t out[16]) { std::memcpy(out, r.verts, sizeof r.verts); }

// One occupied slot as the JSON shows it. The defaults are what gets printed when describeImpact
// stops early, and r points into the ring itself, so a view is good only while that slot is
// unchanged.
struct ImpactView {
    int32_t index = -1;
    const BulletImpactRecord* r = nullptr;
    TracePropSummary prop;
    float center[3]{}, worldCenter[3]{};
    float worldV[4][3]{};
    int32_t world = 0;
    const char* source = kImpactSourceRoom;
    TraceScreenGroup<4> screen;
};

// Fills a view in stages: raw centre, then world position, then screen position, each stage
// needing the one before. The centres are summed in place, so v must be freshly constructed;
// reusing one would add to the old sums.
void describeImpact(const TraceProjection& proj, bool invVis, float visScale, int32_t index, ImpactView* v) {
    const BulletImpactRecord& r = g_BulletImpactBuffer[index];
    v->index = index;
    v->r = &r;
    v->prop = traceSummarizeProp(r.prop);
    for (int k = 0; k < 4; ++k) {
        const int16_t raw[3] = {r.verts[k].x, r.verts[k].y, r.verts[k].z};
        // Adds a quarter of each vertex, which makes the mean: x values 10, 20, 30 and 40 add 2.5,
        // 5, 7.5 and 10 to give 25.
        for (int a = 0; a < 3; ++a) v->center[a] += float(raw[a]) / 4.0f;
    }
    v->source = r.prop ? kImpactSourceProp : invVis ? kImpactSourceRoomInvVis : kImpactSourceRoom;
    // The room number indexes the position list, so it is bounded above here; the caller has
    // already dropped negative rooms. A zero scale would collapse every vertex onto the origin.
    const bool inRoom = r.room < g_MaxNumRooms && ptr_bgdata_room_fileposition_list && room_data_float2 != 0.0f;
    // The room origin does not apply to an impact on a prop, so its world and screen values keep
    // their defaults and world stays 0.
    if (r.prop || !inRoom) return;
    v->world = 1;
    const float* origin = ptr_bgdata_room_fileposition_list[r.room].origin;
    for (int k = 0; k < 4; ++k) {
        const int16_t raw[3] = {r.verts[k].x, r.verts[k].y, r.verts[k].z};
        for (int a = 0; a < 3; ++a) {
            // The origin is added before scaling because it is in the same unscaled units as the
            // vertices. With raw 100, origin 50 and scale 0.5 the result is 75.
            v->worldV[k][a] = (float(raw[a]) + origin[a]) * room_data_float2;
            v->worldCenter[a] += v->worldV[k][a] / 4.0f;
        }
    }
    // World values already written are kept, so a missing matrix costs only the screen part.
    if (!proj.valid) return;
    // Decals are drawn in the room's unscaled space when the inverse-visibility form is on.
    const bool undoVis = invVis && std::isfinite(visScale) && visScale != 0.0f && visScale != 1.0f;
    float model[4][3];
    for (int k = 0; k < 4; ++k) {
        traceCameraRelative(proj, v->worldV[k], model[k]);
        // The division comes after the camera is subtracted, so it scales the offset from the
        // camera and not the world position. An offset of 50 at a scale of 0.5 becomes 100.
        if (undoVis)
            for (float& c : model[k]) c /= visScale;
    }
    traceProjectGroup(proj, model, &v->screen);
}

// Writes one element of the sample array. The arrays are opened at the end of one put and closed
// at the start of the next, so the calls cannot be reordered on their own. v.r must be set, which
// holds for any view that describeImpact filled.
void putImpactSample(TraceText& out, const ImpactView& v, bool first) {
    const BulletImpactRecord& r = *v.r;
    const TracePropSummary& p = v.prop;
    out.put("%s{\"index\":%d,\"room\":%d,\"impact\":%d,\"model_pos\":%d,\"clear\":%d,\"prop\":%d,\"prop_addr\":\"0x%llX\","
            "\"prop_type\":%d,\"prop_chrnum\":%d,\"prop_obj_type\":%d,\"prop_obj\":%d,\"prop_pad\":%d,"
            "\"center\":[%.2f,%.2f,%.2f],\"world\":%d,\"world_center\":[%.2f,%.2f,%.2f],\"v\":[",
            first ? "" : ",", v.index, r.room, r.impactType, r.modelPos, r.clearTag, r.prop ? 1 : 0,
            static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(r.prop)), p.type, p.chrnum, p.objType, p.obj,
            p.pad, double(v.center[0]), double(v.center[1]), double(v.center[2]), v.world, double(v.worldCenter[0]),
            double(v.worldCenter[1]), double(v.worldCenter[2]));
    for (int k = 0; k < 4; ++k) out.put("%s[%d,%d,%d]", k ? "," : "", r.verts[k].x, r.verts[k].y, r.verts[k].z);
    out.put("],\"world_v\":[");
    for (int k = 0; k < 4; ++k)
        out.put("%s[%.2f,%.2f,%.2f]", k ? "," : "", double(v.worldV[k][0]), double(v.worldV[k][1]),
                double(v.worldV[k][2]));
    out.put("],\"tc\":[");
    for (int k = 0; k < 4; ++k) out.put("%s[%d,%d]", k ? "," : "", r.verts[k].s, r.verts[k].t);
    out.put("],\"rgba\":[");
    for (int k = 0; k < 4; ++k) {
        const uint8_t* c = r.verts[k].cn;
        out.put("%s[%d,%d,%d,%d]", k ? "," : "", c[0], c[1], c[2], c[3]);
    }
    const TraceScreenGroup<4>& s = v.screen;
    // The source is printed even when valid is 0, which lets a reader tell a prop impact from a
    // room impact that had no projection.
    out.put("],\"projection\":{\"valid\":%d,\"source\":\"%s\",\"onscreen\":%d,\"behind\":%d,", s.valid, v.source,
            s.onscreen, s.behind);
    tracePutBox(out, "screen_bbox", s.box);
    out.put(",\"screen_area\":%.2f,\"clip_w\":[%.4f,%.4f,%.4f,%.4f],\"model\":[", double(s.area), double(s.w[0]),
            double(s.w[1]), double(s.w[2]), double(s.w[3]));
    for (int k = 0; k < 4; ++k)
        out.put("%s[%.2f,%.2f,%.2f]", k ? "," : "", double(s.model[k][0]), double(s.model[k][1]),
                double(s.model[k][2]));
    out.put("],\"screen\":[");
    for (int k = 0; k < 4; ++k) out.put("%s[%.2f,%.2f]", k ? "," : "", double(s.xy[k][0]), double(s.xy[k][1]));
    out.put("]}}");
}

// The short form, for a ring that is absent, a ring with no occupied slot, and a full form that
// overflowed. It needs no ImpactView, so it can be written whatever state the samples are in.
void putImpactEmpty(TraceText& out, int32_t present, const TraceProjection& p, uint64_t hash) {
    out.put("{\"present\":%d,\"buffer_len\":%d,\"current_slot\":%d,\"occupied\":0,\"first\":{\"index\":-1},"
            "\"sample\":[],\"projection\":{\"valid\":%d,\"float\":%d,\"source\":\"%s\",",
            present, GUN_IMPACTS, g_NumImpactEntries, p.valid, p.isFloat, kImpactSourceRoom);
    tracePutViewport(out, p);
    out.put("},\"hash\":\"0x%016llX\"}", static_cast<unsigned long long>(hash));
}

// The focal factor of a vertical field of view in degrees.
float focalOf(float fovy) { return float(1.0 / std::tan(double(fovy) * kPi / 360.0)); }

// One camera-space point on the weapon's view; false (and 0, 0) when it cannot be placed.
bool viewmodelScreen(const ViewmodelTrace& t, const float p[3], float f, bool needFovy, float* x, float* y) {
    *x = *y = 0.0f;
    // A focal factor from a zero field of view is infinite, so the finite test backs up the fovy
    // test. Callers with a fixed focal factor pass needFovy as false and can still place points
    // when fovy is unknown.
    const bool ok = t.viewWidth > 0.0f && t.viewHeight > 0.0f && t.aspect > 0.0f && (!needFovy || t.fovy > 0.0f) &&
                    p[2] < kViewmodelMinDepth && std::isfinite(f);
    // With f and aspect 1 and a 320 by 240 view at 0, 0, the point (0, 0, -10) lands at 160, 120.
    // Moving it to (10, 10, -10) gives 320, 0: x grows to the right, and a higher point gets a
    // smaller y.
    if (!ok) return false;
    *x = ((-(f * p[0] / t.aspect) / p[2]) + 1.0f) * 0.5f * t.viewWidth + t.viewX;
    *y = (1.0f - (-(p[1] * f) / p[2])) * 0.5f * t.viewHeight + t.viewY;
    return true;
}

} // namespace

// Xor first, then multiply, as in FNV-1a, but taking a whole value per step instead of a byte. The
// result depends on the order of the values, and the product wraps modulo 2^64.
uint64_t traceFnvStep(uint64_t h, uint64_t value) { return (h ^ value) * TRACE_FNV_PRIME; }

// Zeros the outputs before any test, so each early return leaves a defined matrix with valid 0.
void traceLoadCurrentField10E0(float out[16], int32_t* valid, int32_t* isFloat) {
    std::fill(out, out + 16, 0.0f);
    *valid = 0;
    *isFloat = 0;
    if (!g_CurrentPlayer) return;
    const void* m = get_TAVOdata_field_10E0();
    if (!m) return;
    Mtxf f;
    *valid = 1;
    *isFloat = tavoviewField10E0IsFloat() ? 1 : 0;
    // The field can hold either float or fixed-point elements. Reading one form as the other would
    // give meaningless numbers, so the flag must be consulted before the copy.
    if (*isFloat) std::memcpy(&f, m, sizeof f);
    else matrix_4x4_s32_to_f32(static_cast<const MtxFixed*>(m), &f);
    // The flat copy keeps rows together, which puts the translation at out[12] to out[14], where
    // traceProjectPoint expects it.
    std::memcpy(out, &f, sizeof f);
}

// valid speaks for the matrix alone. The viewport and camera position are filled in either way, so
// they can be printed when nothing can be projected.
void traceLoadProjection(TraceProjection* p) {
    traceLoadCurrentField10E0(p->m, &p->valid, &p->isFloat);
    std::copy_n(kDefaultViewport, 4, p->vp);
    p->cam[0] = p->cam[1] = p->cam[2] = 0.0f;
    const PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    p->vp[0] = r->viewLeft;
    p->vp[1] = r->viewTop;
    p->vp[2] = r->viewWidth;
    p->vp[3] = r->viewHeight;
    p->cam[0] = r->currentModelPos.x;
    p->cam[1] = r->currentModelPos.y;
    p->cam[2] = r->currentModelPos.z;
}

// The matrix is applied to points measured from the camera, so world positions pass through here
// before traceProjectPoint. Render matrices are already in that form and must not.
void traceCameraRelative(const TraceProjection& p, const float world[3], float out[3]) {
    for (int a = 0; a < 3; ++a) out[a] = world[a] - p.cam[a];
}

// Multiplies v as a row vector, divides by w and maps -1..1 onto the viewport, with y flipped. For
// cx = 1, cy = 1, w = 2 and a viewport of 0, 0, 320, 240 the result is 240, 60.
bool traceProjectPoint(const TraceProjection& p, const float v[3], float* sx, float* sy, float* w) {
    const float* m = p.m;
    const float cx = v[0] * m[0] + v[1] * m[4] + v[2] * m[8] + m[12];
    const float cy = v[0] * m[1] + v[1] * m[5] + v[2] * m[9] + m[13];
    *w = v[0] * m[3] + v[1] * m[7] + v[2] * m[11] + m[15];
    *sx = *sy = 0.0f;
    // A point with negative w passes and gets mirrored coordinates, so callers that care must look
    // at *w, which is written even on failure.
    if (!std::isfinite(cx) || !std::isfinite(cy) || !std::isfinite(*w) || std::fabs(*w) < kMinW) return false;
    *sx = (cx / *w * 0.5f + 0.5f) * p.vp[2] + p.vp[0];
    *sy = (0.5f - cy / *w * 0.5f) * p.vp[3] + p.vp[1];
    return true;
}

// The box is min x, min y, max x, max y. Touching an edge counts as on screen, and a NaN in the
// box makes the result false.
bool traceBoxOnScreen(const TraceProjection& p, const float box[4]) {
    return box[2] >= p.vp[0] && box[3] >= p.vp[1] && box[0] <= p.vp[0] + p.vp[2] && box[1] <= p.vp[1] + p.vp[3];
}

// An inverted, empty or non-finite box has area 0; a box of 10, 10, 30, 20 has 200.
float traceBoxArea(const float box[4]) {
    const float a = (box[2] - box[0]) * (box[3] - box[1]);
    return std::isfinite(a) && a > 0.0f ? a : 0.0f;
}

// Writes no comma on either side; the caller supplies the separators.
void tracePutBox(TraceText& out, const char* key, const float b[4]) {
    out.put("\"%s\":[%.2f,%.2f,%.2f,%.2f]", key, double(b[0]), double(b[1]), double(b[2]), double(b[3]));
}

void tracePutViewport(TraceText& out, const TraceProjection& p) { tracePutBox(out, "viewport", p.vp); }

// Walks the ring once, hashing each occupied slot and describing the first few, then formats. The
// buffer ends up holding the full form, the short form or an empty string, and is always the
// return value.
const char* traceBuildImpactStateJson(char* buf, size_t cap) {
    TraceText out(buf, cap);
    TraceProjection proj;
    traceLoadProjection(&proj);
    if (!g_BulletImpactBuffer) {
        putImpactEmpty(out, 0, proj, TRACE_FNV_START);
        if (!out.ok()) out.replace("");
        return buf;
    }
    const char* inv = sw::HALVO_BULLET_IMPACT_INV_VIS_SCALE.text();
    // On by default: only text beginning with 0 turns it off, so an unset switch or any other word
    // leaves it on.
    const bool invVis = !(inv && inv[0] == '0');
    const float visScale = bgGetLevelVisibilityScale();

    uint64_t hash = TRACE_FNV_START;
    int32_t occupied = 0;
    ImpactView sample[kImpactSamples];
    for (int32_t i = 0; i < GUN_IMPACTS; ++i) {
        const BulletImpactRecord& r = g_BulletImpactBuffer[i];
        // A negative room marks a free slot, which adds nothing to the count or the hash.
        if (r.room < 0) continue;
        // occupied is still the number of earlier hits here, so it is the next free sample index.
        // Counting first would skip sample[0].
        if (occupied < kImpactSamples) describeImpact(proj, invVis, visScale, i, &sample[occupied]);
        ++occupied;
        // The slot index is hashed too, so the same impact in another slot changes the result. The
        // prop enters as 0 or 1 because its address can differ between runs, and the cast through
        // uint32_t keeps -1 at 32 bits instead of sign-extending it.
        for (int32_t v : {i, int32_t(r.room), int32_t(r.impactType), int32_t(r.modelPos), int32_t(r.clearTag),
                          r.prop ? 1 : 0})
            hash = traceFnvStep(hash, uint32_t(v));
        // vertexWords copies the whole vertex array here, so the four vertices must not exceed 64
        // bytes.
        uint32_t words[16];
        vertexWords(r, words);
        for (uint32_t w : words) hash = traceFnvStep(hash, w);
    }
    if (occupied == 0) {
        putImpactEmpty(out, 1, proj, hash);
        if (!out.ok()) out.replace("");
        return buf;
    }
    const ImpactView& f = sample[0];
    out.put("{\"present\":1,\"buffer_len\":%d,\"current_slot\":%d,\"occupied\":%d,\"first\":{\"index\":%d,\"room\":%d,"
            "\"impact\":%d,\"center\":[%.2f,%.2f,%.2f],\"world\":%d,\"world_center\":[%.2f,%.2f,%.2f]},"
            "\"projection\":{\"valid\":%d,\"float\":%d,\"source\":\"%s\",",
            GUN_IMPACTS, g_NumImpactEntries, occupied, f.index, f.r->room, f.r->impactType, double(f.center[0]),
            double(f.center[1]), double(f.center[2]), f.world, double(f.worldCenter[0]), double(f.worldCenter[1]),
            double(f.worldCenter[2]), proj.valid, proj.isFloat, kImpactSourceRoom);
    tracePutViewport(out, proj);
    out.put("},\"sample\":[");
    // occupied can exceed the array: with seven occupied slots, four are printed.
    for (int i = 0; i < std::min(occupied, kImpactSamples); ++i) putImpactSample(out, sample[i], i == 0);
    out.put("],\"hash\":\"0x%016llX\"}", static_cast<unsigned long long>(hash));
    if (!out.ok()) {
        // The head alone, so a line too short for the sample still holds the ring's state.
        out.replace("");
        // The failed text is dropped before writing resumes, so the short form starts from the
        // beginning of the same buffer.
        out.resume();
        putImpactEmpty(out, 1, proj, hash);
        if (!out.ok()) out.replace("");
    }
    return buf;
}

// Reports absence, a body without a projection, or the full form with its screen box, root and
// head. Each form that does not fit is replaced by the overflow marker.
const char* traceBuildIntroTavoBodyJson(char* buf, size_t cap, ChrRecord* chr) {
    TraceText out(buf, cap);
    PropRecord* prop = chr ? chr->prop : nullptr;
    ModelInstance* model = chr ? chr->model : nullptr;
    if (!prop || !model || !g_CurrentPlayer) {
        out.replace("{\"present\":0}");
        return buf;
    }
    TraceProjection proj;
    traceLoadProjection(&proj);
    // Added only to the printed world_root; root itself stays unshifted for the floor lookup and
    // the projection.
    const float yOffset = sw::HALVO_INTRO_BODY_Y_OFFSET.real(0.0f);
    const float root[3] = {prop->pos.x, prop->pos.y, prop->pos.z};
    const int32_t renderPosCount = modelGetRenderPosCount(model);
    const float depth = modelGetRootViewDepth(model);
    const float height = std::isfinite(depth) && depth > 0.0f ? depth : kIntroDefaultHeight;
    float floorY = 0.0f;
    int32_t floorValid = 0;
    if (prop->floorTile) {
        floorY = stanGetPositionYValue(prop->floorTile, root[0], root[2]);
        floorValid = std::isfinite(floorY) ? 1 : 0;
    }
    // Holds the members shared by the projected and unprojected forms, formatted once so the two
    // cannot drift apart.
    char tail[384];
    const int tailLen = std::snprintf(tail, sizeof tail,
                  "\"render_pos_count\":%d,\"world_root\":[%.2f,%.2f,%.2f],\"floor_y\":%.2f,\"floor_valid\":%d,"
                  "\"height\":%.2f",
                  renderPosCount, double(root[0]), double(root[1] + yOffset), double(root[2]), double(floorY),
                  floorValid, double(height));
    // snprintf returns the length it needed, so a value at or above the size means the text was
    // cut, and a cut member would break the JSON around it.
    if (tailLen < 0 || size_t(tailLen) >= sizeof tail) {
        out.replace(kIntroOverflow);
        return buf;
    }
    if (!proj.valid) {
        out.put("{\"present\":1,\"projected\":0,%s}", tail);
        if (!out.ok()) out.replace(kIntroOverflow);
        return buf;
    }
    // The render matrices are already camera-relative.
    float box[4] = {0, 0, 0, 0};
    int32_t projected = 0, behind = 0;
    // A missing matrix array gives a count of 0, and the clamp also turns a negative count into an
    // empty loop.
    const int32_t n = model->renderPos ? std::clamp(renderPosCount, 0, kIntroMatrices) : 0;
    for (int32_t i = 0; i < n; ++i) {
        // Row 3 holds the translation, so each matrix contributes one point.
        const float t[3] = {model->renderPos[i].m[3][0], model->renderPos[i].m[3][1], model->renderPos[i].m[3][2]};
        float sx, sy, w;
        if (!traceProjectPoint(proj, t, &sx, &sy, &w)) continue;
        // The flag marks the first point that projected, not the first matrix, since earlier ones
        // may have been skipped and the zeroed box is not a real point.
        traceBoxAdd(box, projected == 0, sx, sy);
        ++projected;
        // Such a point has still gone into the box with mirrored coordinates; behind warns the
        // reader of that.
        if (w <= 0.0f) behind = 1;
    }
    if (projected == 0) {
        out.put("{\"present\":1,\"projected\":0,\"behind\":%d,%s}", behind, tail);
        if (!out.ok()) out.replace(kIntroOverflow);
        return buf;
    }
    float rel[3], rootXy[2], headXy[2], w;
    // Unlike the matrices, the root comes from the prop's world position and needs the camera
    // taken off.
    traceCameraRelative(proj, root, rel);
    const int32_t rootOk = traceProjectPoint(proj, rel, &rootXy[0], &rootXy[1], &w) ? 1 : 0;
    // The head is the root raised by height, and rel is reused, so the root has to be projected
    // before this.
    rel[1] += height;
    const int32_t headOk = traceProjectPoint(proj, rel, &headXy[0], &headXy[1], &w) ? 1 : 0;
    out.put("{\"present\":1,\"projected\":1,\"behind\":%d,\"onscreen\":%d,%s,", behind,
            traceBoxOnScreen(proj, box) ? 1 : 0, tail);
    tracePutBox(out, "screen_bbox", box);
    out.put(",\"root_screen\":[%.2f,%.2f],\"root_screen_valid\":%d,\"head_screen\":[%.2f,%.2f],\"head_screen_valid\":%d,",
            double(rootXy[0]), double(rootXy[1]), rootOk, double(headXy[0]), double(headXy[1]), headOk);
    tracePutBox(out, "vp", proj.vp);
    out.put("}");
    if (!out.ok()) out.replace(kIntroOverflow);
    return buf;
}

// Writes a named member with a trailing comma, to be placed inside a larger object. A null trace
// is shown as an all-zero one with empty arrays.
const char* traceFormatViewmodelMtxJson(char* buf, size_t cap, const char* name, const ViewmodelTrace* t) {
    TraceText out(buf, cap);
    ViewmodelTrace none{};
    if (!t) t = &none;
    // Keeps the loops inside the sample array whatever the trace claims; the unclamped count is
    // printed separately.
    const int32_t sampled = std::clamp(t->sampled, 0, kViewmodelSamples);
    out.put("\"%s\":{\"count\":%d,\"sampled\":%d,\"projection\":{\"fovy\":%.4f,\"aspect\":%.6f,"
            "\"view\":[%.2f,%.2f,%.2f,%.2f]},\"pos\":[",
            name, t->count, sampled, double(t->fovy), double(t->aspect), double(t->viewX), double(t->viewY),
            double(t->viewWidth), double(t->viewHeight));
    for (int32_t i = 0; i < sampled; ++i)
        out.put("%s[%.2f,%.2f,%.2f]", i ? "," : "", double(t->samples[i][0]), double(t->samples[i][1]),
                double(t->samples[i][2]));
    // The same points are placed twice, once with the traced field of view and once at a fixed 50
    // degrees. With fovy at 0 the first list is all invalid while the second may still hold
    // positions.
    const struct {
        const char* key;
        float f;
        bool needFovy;
    } lists[] = {{"screen", focalOf(t->fovy), true}, {"screen50", kFiftyDegreeFocal, false}};
    for (const auto& list : lists) {
        // Each pass closes the array before it, starting with pos, and the put after the loop
        // closes the last.
        out.put("],\"%s\":[", list.key);
        for (int32_t i = 0; i < sampled; ++i) {
            float x, y;
            const bool ok = viewmodelScreen(*t, t->samples[i], list.f, list.needFovy, &x, &y);
            // An unplaceable point is printed as invalid rather than left out, so entry i always
            // matches pos[i].
            out.put("%s{\"valid\":%d,\"xy\":[%.2f,%.2f]}", i ? "," : "", ok ? 1 : 0, double(x), double(y));
        }
    }
    out.put("]},");
    if (!out.ok()) {
        out.replace("");
        out.resume();
        out.put("\"%s\":{\"overflow\":1},", name);
        if (!out.ok()) out.replace("");
    }
    return buf;
}
