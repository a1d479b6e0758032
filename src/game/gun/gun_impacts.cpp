// gun_impacts.cpp -- bullet-hole decals: the stage's ring of world and prop impacts, their fade-out,
// clearing, and drawing by pass
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "formats/gfx_qzo_words.h"
#include "game/bg/bg.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/tavoview/tavoview.h"
#include "game/tex/tex.h"
#include "game/trace/trace.h"
#include "platform/env/switches.h"
#include "renderer/gfx_public.h"

// Keeps bullet holes in one fixed ring of quads and draws them from it.
// explosionCreateBulletImpact turns a hit into four finished vertices at the write cursor,
// g_NumImpactEntries, then moves the cursor on, fades the oldest slots ahead of it and empties the
// next one. A slot whose room is -1 is free, and the clearing functions do no more than set that.
// Rendering walks the whole ring for the world or for one prop, in an opaque pass 0 and a
// translucent pass 1. Prop hits also set a bit per pass in the object's state, cleared once a pass
// finds nothing.
const ImpactType g_ImpactTypes[GUN_IMPACT_TYPES + 1] = {
    {10, 10, 1, 2, 8}, {6, 6, 1, 2, 8},   {8, 8, 0, 2, 8},   {20, 20, 1, 2, 8}, {6, 6, 1, 2, 8},
    {8, 8, 1, 2, 8},   {12, 12, 1, 2, 8}, {6, 6, 1, 2, 8},   {20, 20, 1, 2, 8}, {20, 20, 1, 2, 8},
    {20, 20, 1, 2, 8}, {20, 20, 1, 2, 8}, {20, 20, 1, 2, 8}, {24, 24, 1, 2, 8}, {6, 6, 1, 2, 1},
    {6, 6, 1, 2, 1},   {24, 24, 2, 2, 8}, {6, 6, 1, 2, 1},   {8, 8, 1, 2, 1},   {12, 12, 1, 2, 1},
    {0, 0, 0, 0, 0},
};

// Each corner starts from this, which zeroes the fields the creator does not set; its colour and
// alpha are then overwritten.
const GfxVertex g_BulletImpactDefaultVertex = {0, 0, 0, 0, 0, 0, {0, 0, 0, 220}};

// Rounds to nearest with halves going away from zero: 2.5 gives 3 and -2.5 gives -3.
int32_t explosionRoundFloat(float x) {
    // Clamped first: a float past the integer range has no defined conversion.
    constexpr float kLimit = 2147483520.0f;
    // Only NaN is unequal to itself; it becomes 0.
    if (!(x == x)) return 0;
    // The limit is the largest float below 2^31, so the cast stays in range.
    if (x > kLimit) x = kLimit;
    if (x < -kLimit) x = -kLimit;
    return x >= 0.0f ? int32_t(x + 0.5f) : int32_t(x - 0.5f);
}

namespace {
constexpr int32_t kCheatPaintball = 15;
constexpr int16_t kPaintballImpact = 16;
constexpr int16_t kFirstGlassImpact = 17, kLastGlassImpact = 19;
constexpr uint8_t kTintedGlassType = 47, kGlassType = 42;
constexpr float kMaxNormalOffset = 20.0f, kGlassNormalOffset = 2.0f;
constexpr float kGlassShareLimit = 0.7f, kMaxGlassBoost = 6.0f, kTinyAxis = 0.0001f;
constexpr int kFadeSteps = 10;
// Alpha for the ten slots from the cursor on, in steps of about a tenth of 255; the slot next to
// be reused gets 0.
constexpr uint8_t kFadeRamp[kFadeSteps] = {0, 25, 51, 76, 102, 127, 153, 178, 204, 229};

constexpr uint32_t kNoCull = 0x3000u,
                   kBackCull = 0x2000u;
constexpr uint32_t kFlatRenderMode = 0x00504DD8u, kClosingRenderMode = 0x00552078u;
constexpr uint32_t kTwoTriangles = qzo::kTri4 | 0x32u, kTwoTrianglesIndices = 0x2010u;

bool tracing() { return sw::HALVO_TRACE_BULLET_IMPACTS.present(); }

// A 0..20 offset from a switch's text; negative or unreadable text gives 0.
float offsetFrom(const char* text) {
    char* end = nullptr;
    const float v = std::strtof(text, &end);
    // Written as a negated comparison so that NaN is rejected along with zero and negatives. Text
    // of "35" is capped to 20.
    if (end == text || !(v > 0.0f)) return 0.0f;
    return v > kMaxNormalOffset ? kMaxNormalOffset : v;
}

float normalOffset(int16_t impact) {
    // The general switch wins over the glass one, for glass impacts too. Once either has text,
    // unreadable text means 0 and not the built-in glass offset.
    const char* all = sw::HALVO_BULLET_IMPACT_NORMAL_OFFSET.text();
    if (all && *all) return offsetFrom(all);
    if (impact < kFirstGlassImpact || impact > kLastGlassImpact) return 0.0f;
    const char* glass = sw::HALVO_GLASS_BULLET_IMPACT_NORMAL_OFFSET.text();
    return glass && *glass ? offsetFrom(glass) : kGlassNormalOffset;
}

// Chooses the pass an impact belongs to, both when it is created and when it is drawn. It indexes
// the table unchecked, so callers test the range first.
bool translucent(int16_t impact) {
    const ImpactType& t = g_ImpactTypes[impact];
    return t.renderType == 2 && t.blendMode < 2;
}

float length(const Coord3d& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

// The render matrices of a prop's instance, built from the node it hangs on when it has none yet.
Mtxf* propMatrices(ModelInstance* model) {
    if (model->renderPos) return model->renderPos;
    const Mtxf* node = model->attachedTo && model->attachedNode
                           ? modelFindNodeMtx(model->attachedTo, model->attachedNode, 0)
                           : nullptr;
    if (!node) return nullptr;
    // The node's matrix is copied before the allocation, and the context points at this local
    // copy, which is valid only until the function returns.
    Mtxf base = *node;
    Mtxf* matrices = modelAllocRenderPos(model);
    if (!matrices) return nullptr;
    ModelRenderContext context{};
    context.baseMtx = &base;
    context.mtxList = matrices;
    instcalcmatrices(&context, model);
    return model->renderPos;
}

// The half-size growth of a glass axis seen edge-on, so the decal stays visible on a thin pane.
float glassBoost(const Coord3d& axis, float len) {
    if (len <= kTinyAxis) return 1.0f;
    // The axis has already been turned by the prop's matrix, so this is the part of its length
    // lying across the screen. A share of 0.35 gives a boost of 2; 0.1 would give 7 and is capped
    // at 6.
    const float share = std::sqrt(axis.x * axis.x + axis.y * axis.y) / len;
    if (share >= kGlassShareLimit) return 1.0f;
    // Keeps a nearly end-on axis from dividing by almost zero.
    if (share <= kTinyAxis) return kMaxGlassBoost;
    const float b = kGlassShareLimit / share;
    return b < kMaxGlassBoost ? b : kMaxGlassBoost;
}

// Called per corner, so the shade varies across the quad. Mode 2 picks 0 or 255 for each channel,
// mode 1 a light grey from 216 to 255, other modes a dark grey from 0 to 39.
void colourCorner(GfxVertex* v, uint8_t mode) {
    if (mode == 2) {
        for (int c = 0; c < 3; ++c) v->cn[c] = (randomGetNext() % 2) ? 255 : 0;
        return;
    }
    const uint8_t grey = uint8_t((mode == 1 ? 216 : 0) + randomGetNext() % 40);
    v->cn[0] = v->cn[1] = v->cn[2] = grey;
}

// The record is cast without looking at the prop's kind, so pass only props whose record is an
// ObjectRecord.
ObjectRecord* propObject(PropRecord* prop) {
    return prop && prop->record ? static_cast<ObjectRecord*>(prop->record) : nullptr;
}
} // namespace

void explosionSetBulletImpactAlpha(int32_t slot) {
    if (!g_BulletImpactBuffer) return;
    for (int k = 0; k < kFadeSteps; ++k) {
        // Adding the ring size after the first remainder makes a negative slot usable: -1 lands on
        // the last slot. The walk wraps past the end in the same way.
        BulletImpactRecord& r = g_BulletImpactBuffer[((slot % GUN_IMPACTS) + GUN_IMPACTS + k) % GUN_IMPACTS];
        for (GfxVertex& v : r.verts) v.cn[3] = kFadeRamp[k];
    }
}

void explosionCreateBulletImpact(const Coord3d* pos, const Coord3d* normal, int16_t impact, int16_t room,
                                 PropRecord* prop, int8_t mtxIndex, uint8_t clearTag) {
    if (!g_BulletImpactBuffer || !pos || !normal) return;
    if (sw::HALVO_DISABLE_BULLET_IMPACTS.present()) return;
    if (prop && sw::HALVO_DISABLE_PROP_BULLET_IMPACTS.present()) return;
    // The paintball replacement comes before the range check, so with the cheat on even an
    // out-of-range impact leaves a mark.
    if (cheatIsActive(kCheatPaintball)) impact = kPaintballImpact;
    if (impact < 0 || impact >= GUN_IMPACT_TYPES) return;
    const ImpactType& type = g_ImpactTypes[impact];
    const float offset = normalOffset(impact);

    // Half-extents: the corners lie at plus and minus these, so a table width of 10 makes a quad
    // 20 across.
    float w = type.width, h = type.height;
    const Coord3d N = *normal;
    Coord3d n{}, A{1.0f, 0.0f, 0.0f}, B{0.0f, 0.0f, 1.0f};
    // A vertical normal has no horizontal direction to build axes from and would divide by zero
    // below, so the fixed x and z axes serve. An all-zero normal also ends here and gets no
    // offset.
    if (N.x == 0.0f && N.z == 0.0f) {
        n.y = N.y > 0.0f ? 1.0f : N.y < 0.0f ? -1.0f : 0.0f;
    } else {
        const float l = length(N);
        n = {N.x / l, N.y / l, N.z / l};
        // The horizontal length, non-zero in this branch. A is level and B completes the right
        // angle, both of unit length: a normal of (0,0,1) gives A (1,0,0) and B (0,-1,0).
        const float g = std::sqrt(n.x * n.x + n.z * n.z);
        A = {n.z / g, 0.0f, -n.x / g};
        B = {n.x * n.y / g, -g, n.z * n.y / g};
    }
    Coord3d P = {pos->x + offset * n.x, pos->y + offset * n.y, pos->z + offset * n.z};

    ObjectRecord* obj = nullptr;
    if (!prop) {
        const float L = get_room_data_float1();
        const float* origin = getRoomPositionByIndex(room);
        // World decals are stored scaled and relative to their room's origin, matching the room
        // matrix loaded when they are drawn. The half-extents need the same scale.
        P = {L * P.x - origin[0], L * P.y - origin[1], L * P.z - origin[2]};
        w *= L;
        h *= L;
    } else {
        obj = propObject(prop);
        ModelInstance* model = obj ? obj->model : nullptr;
        const int32_t count = model ? modelGetRenderPosCount(model) : 0;
        // These exits come before the ring is touched, so a hit that cannot be placed uses no
        // slot.
        if (count < 1) return;
        // An unusable matrix index falls back to the first matrix instead of losing the decal.
        if (mtxIndex < 0 || mtxIndex >= count) mtxIndex = 0;
        Mtxf* matrices = propMatrices(model);
        if (!matrices) return;
        const Mtxf& M = matrices[mtxIndex];
        Coord3d a = A, b = B;
        // Turning the unit axes by the matrix shows how much it stretches them, and dividing by
        // that length cancels the stretch. With a matrix scale of 0.5, a half-width of 10 is
        // stored as 20 and drawn as 10 again.
        mtx4RotateVecInPlace(&M, &a);
        mtx4RotateVecInPlace(&M, &b);
        const float la = length(a), lb = length(b);
        if (la > 0.0f) w /= la;
        if (lb > 0.0f) h /= lb;
        if ((obj->type == kTintedGlassType || obj->type == kGlassType) && impact >= kFirstGlassImpact &&
            impact <= kLastGlassImpact) {
            const float boostA = glassBoost(a, la), boostB = glassBoost(b, lb);
            w *= boostA;
            h *= boostB;
            if (tracing())
                std::printf("[BULLET-IMPACT-GLASS-BOOST] impact=%d boost=(%.3f,%.3f) axis_len=(%.4f,%.4f) "
                            "axis_screen=(%.4f,%.4f)\n",
                            impact, double(boostA), double(boostB), double(la), double(lb),
                            double(la > 0.0f ? std::sqrt(a.x * a.x + a.y * a.y) / la : 0.0f),
                            double(lb > 0.0f ? std::sqrt(b.x * b.x + b.y * b.y) / lb : 0.0f));
        }
        // Bit 1 marks an opaque impact and bit 2 a translucent one, the bits the matching render
        // pass clears when it finds none left.
        obj->state |= translucent(impact) ? 2 : 1;
    }

    // Despite its name this is the slot to write next, not a count of live impacts.
    const int32_t s = g_NumImpactEntries;
    BulletImpactRecord& r = g_BulletImpactBuffer[s];
    r.room = room;
    r.impactType = impact;
    r.prop = prop;
    r.modelPos = mtxIndex;
    r.clearTag = clearTag;
    const ImageEntry* image = impactimages ? &impactimages[impact] : nullptr;
    const int32_t iw = image ? image->width : 0, ih = image ? image->height : 0;
    // Texture coordinates carry five fraction bits, so an image 32 wide ends at 1024.
    const int16_t W = int16_t(iw << 5), H = int16_t(ih << 5);
    // The corners run (-w,-h), (-w,h), (w,h), (w,-h), and the texture coordinates below follow the
    // same order. Reorder them together.
    const float sa[4] = {-w, -w, w, w}, sb[4] = {-h, h, h, -h};
    const int16_t ts[4] = {0, 0, W, W}, tt[4] = {H, 0, 0, H};
    float raw[12];
    int16_t rounded[12];
    for (int c = 0; c < 4; ++c) {
        GfxVertex& v = r.verts[c];
        v = g_BulletImpactDefaultVertex;
        raw[c * 3 + 0] = P.x + sa[c] * A.x + sb[c] * B.x;
        raw[c * 3 + 1] = P.y + sa[c] * A.y + sb[c] * B.y;
        raw[c * 3 + 2] = P.z + sa[c] * A.z + sb[c] * B.z;
        for (int k = 0; k < 3; ++k) rounded[c * 3 + k] = int16_t(explosionRoundFloat(raw[c * 3 + k]));
        v.x = rounded[c * 3 + 0];
        v.y = rounded[c * 3 + 1];
        v.z = rounded[c * 3 + 2];
        v.s = ts[c];
        v.t = tt[c];
        colourCorner(&v, type.colourMode);
        // A new decal starts opaque; the fade reaches it only when the cursor comes round again.
        v.cn[3] = 255;
    }

    // The trace gets corners before and after rounding, and is sent whether or not the printf
    // switch is set.
    TraceImpactCreateEvent e{};
    e.slot = s;
    e.impact = impact;
    e.room = room;
    e.modelPos = mtxIndex;
    e.clear = clearTag;
    e.image[0] = iw;
    e.image[1] = ih;
    traceCopy3(e.pos, &P.x);
    traceCopy3(e.normal, &N.x);
    e.size[0] = w;
    e.size[1] = h;
    e.normalOffset = offset;
    traceCopy3(e.normalUnit, &n.x);
    traceCopy3(e.axisX, &A.x);
    traceCopy3(e.axisY, &B.x);
    for (int i = 0; i < 12; ++i) {
        e.rawV[i] = raw[i];
        e.roundedV[i] = rounded[i];
    }
    portTraceBulletImpactCreate(prop, e);
    if (tracing())
        std::printf("[BULLET-IMPACT-CREATE] slot=%d impact=%d room=%d prop=%p model_pos=%d clear=%d wh=%dx%d "
                    "pos=(%.2f,%.2f,%.2f) normal=(%.4f,%.4f,%.4f) size=(%.2f,%.2f) offset=%.4f v0=(%d,%d,%d) "
                    "v2=(%d,%d,%d)\n",
                    s, impact, room, static_cast<void*>(prop), mtxIndex, clearTag, iw, ih, double(P.x), double(P.y),
                    double(P.z), double(N.x), double(N.y), double(N.z), double(w), double(h), double(offset),
                    rounded[0], rounded[1], rounded[2], rounded[6], rounded[7], rounded[8]);

    int32_t next = s + 1;
    if (next >= GUN_IMPACTS) {
        next = 0;
        if (tracing()) std::printf("[BULLET-IMPACT-WRAP] next_slot=%d len=%d\n", 0, GUN_IMPACTS);
    }
    g_NumImpactEntries = next;
    // Fading starts at the slot after the new one, where the oldest decals are. That slot is also
    // emptied, so the ring keeps one gap and holds at most GUN_IMPACTS - 1 decals.
    explosionSetBulletImpactAlpha(next);
    g_BulletImpactBuffer[next].room = -1;
}

void explosionClearBulletImpactRoomByFlag(PropRecord* prop, int32_t tag) {
    if (!g_BulletImpactBuffer || !prop) return;
    for (int i = 0; i < GUN_IMPACTS; ++i) {
        BulletImpactRecord& r = g_BulletImpactBuffer[i];
        // The tag is narrowed to the stored byte, so 257 would match 1. Freed slots stay where
        // they are and the cursor does not move back to them.
        if (r.room >= 0 && r.prop == prop && r.clearTag == uint8_t(tag)) r.room = -1;
    }
}

void explosionClearBulletImpactRoom(PropRecord* prop) {
    if (!g_BulletImpactBuffer || !prop) return;
    for (int i = 0; i < GUN_IMPACTS; ++i) {
        BulletImpactRecord& r = g_BulletImpactBuffer[i];
        // The type's range is tested before it indexes the table.
        if (r.room >= 0 && r.prop == prop && r.impactType >= 0 && r.impactType < GUN_IMPACT_TYPES &&
            g_ImpactTypes[r.impactType].renderType == 2)
            r.room = -1;
    }
}

Gfx* explosionRenderBulletImpactOnProp(Gfx* gdl, PropRecord* prop, int32_t pass) {
    const bool world = prop == nullptr;
    const bool flat =
        sw::HALVO_FLAT_BULLET_IMPACTS.present() || (!world && sw::HALVO_FLAT_PROP_BULLET_IMPACTS.present());
    if (!g_BulletImpactBuffer || sw::HALVO_DISABLE_BULLET_IMPACTS.present()) return gdl;
    ObjectRecord* obj = propObject(prop);
    ModelInstance* model = obj ? obj->model : nullptr;
    int32_t count = 0;
    if (!world) {
        // Unlike creation, drawing does not build missing matrices; a prop without them is
        // skipped.
        if (sw::HALVO_DISABLE_PROP_BULLET_IMPACTS.present() || !model || !model->renderPos) return gdl;
        count = modelGetRenderPosCount(model);
        if (count < 1) return gdl;
        tavoviewRegisterLevelVisibilityScaledRenderPos(model);
    }
    const bool alphaPass = pass != 0;
    const char* label = world ? "bullet_impact_world" : flat ? "bullet_impact_prop_flat" : "bullet_impact_prop_textured";

    // Kept so that the commands added here can be registered as one range at the end.
    Gfx* const start = gdl;
    // With culling off a decal shows from both sides, whichever way its corners wind.
    Gfx* g = gfxPutWords(gdl, qzo::kClearGeometry, kNoCull);
    g = gfxPutWords(g, qzo::kColourDither, qzo::kDitherNoise);
    if (flat) {
        g = gfxPutWords(g, qzo::kPipeSync, 0);
        g = gfxPutWords(g, qzo::kTextureOff, 0xFFFFFFFFu);
        g = gfxPutWords(g, qzo::kTextureLut, 0);
        g = gfxPutWords(g, qzo::kTextureLod, 0);
        g = gfxPutWords(g, qzo::kCombineShade.w0, qzo::kCombineShade.w1);
        g = gfxPutWords(g, qzo::kRenderMode, kFlatRenderMode);
    }

    bool qualified = false;
    int32_t rendered = 0, lastType = -1, lastRoom = -1, lastPos = -1;
    for (int i = 0; i < GUN_IMPACTS; ++i) {
        BulletImpactRecord& r = g_BulletImpactBuffer[i];
        if (r.room < 0 || r.prop != prop) continue;
        if (r.impactType < 0 || r.impactType >= GUN_IMPACT_TYPES) continue;
        if (world && !getROOMID_isRendered(r.room)) continue;
        if (translucent(r.impactType) != alphaPass) continue;
        // Set before the matrix index is checked, so a matching impact that cannot be drawn still
        // keeps the object's state bit.
        qualified = true;
        if (world) {
            // Neighbouring slots often share a room, so the matrix is loaded only on a change;
            // props do the same with their matrix index.
            if (r.room != lastRoom) g = applyRoomMatrixToDisplayListForWorldImpact(g, r.room);
            lastRoom = r.room;
        } else {
            if (r.modelPos < 0 || r.modelPos >= count) continue;
            if (r.modelPos != lastPos) {
                const Mtxf& m = model->renderPos[r.modelPos];
                // The command holds an address, so the prop's matrices must still be in place when
                // the list is run.
                g = gfxPutWords(g, qzo::kLoadModelviewFloat, gfx_pointer_word(&m));
                if (tracing()) {
                    auto row = [&](int k) {
                        return std::sqrt(m.m[k][0] * m.m[k][0] + m.m[k][1] * m.m[k][1] + m.m[k][2] * m.m[k][2]);
                    };
                    std::printf("[BULLET-IMPACT-MTX] model_pos=%d pos=(%.2f,%.2f,%.2f) scale=(%.4f,%.4f,%.4f)\n",
                                r.modelPos, double(m.m[3][0]), double(m.m[3][1]), double(m.m[3][2]), double(row(0)),
                                double(row(1)), double(row(2)));
                }
            }
            lastPos = r.modelPos;
        }
        // Texture selection is likewise repeated only when the type changes; flat drawing needs
        // none.
        if (!flat && r.impactType != lastType) {
            const ImpactType& t = g_ImpactTypes[r.impactType];
            texDebugPushSourceTag("bullet_impact");
            texSelect(&g, impactimages ? &impactimages[r.impactType] : nullptr, t.renderType, t.blendMode, 2);
            texDebugPopSourceTag();
        }
        lastType = r.impactType;
        // The corners are referenced in the ring itself, not copied into the list.
        g = gfxPutWords(g, qzo::vertexLoad(4), gfx_pointer_word(r.verts));
        g = gfxPutWords(g, kTwoTriangles, kTwoTrianglesIndices);
        ++rendered;
    }

    if (qualified) {
        // Puts texturing, combiner, render mode and back culling into a known state for whatever
        // follows in the list.
        g = gfxPutWords(g, qzo::kPipeSync, 0);
        g = gfxPutWords(g, qzo::kTextureOff, 0xFFFFFFFFu);
        g = gfxPutWords(g, qzo::kTextureLut, 0);
        g = gfxPutWords(g, qzo::kTextureLod, 0);
        g = gfxPutWords(g, qzo::kCycleType, 0);
        g = gfxPutWords(g, qzo::kCombineShade.w0, qzo::kCombineShade.w1);
        g = gfxPutWords(g, qzo::kRenderMode, kClosingRenderMode);
        g = gfxPutWords(g, qzo::kSetGeometry, kBackCull);
    } else if (obj && (pass == 0 || pass == 1)) {
        // Pass 0 clears bit 1 and pass 1 clears bit 2. Other pass numbers have no bit here.
        obj->state &= uint8_t(~(1u << pass));
    }
    g = gfxPutWords(g, qzo::kColourDither, qzo::kDitherBayer);
    portTraceBulletImpactRender(prop, world ? 1 : 0, alphaPass ? 1 : 0, flat ? 1 : 0, rendered, lastType,
                                g_NumImpactEntries);
    if (rendered > 0) {
        if (tracing())
            std::printf("[BULLET-IMPACT-RENDER] world=%d alpha_pass=%d flat=%d rendered=%d last_impact=%d "
                        "current_slot=%d\n",
                        world ? 1 : 0, alphaPass ? 1 : 0, flat ? 1 : 0, rendered, lastType, g_NumImpactEntries);
        gfx_register_effect_dl_range(label, start, g);
    }
    return g;
}

Gfx* explosionCallRenderBulletImpactOnProp(Gfx* gdl) {
    // Opaque decals go first so that the translucent ones blend over them.
    gdl = explosionRenderBulletImpactOnProp(gdl, nullptr, 0);
    return explosionRenderBulletImpactOnProp(gdl, nullptr, 1);
}
