// prop_shot_guard.cpp -- forced guard hits of deterministic automation runs: a script of frames, chrs
// and targets (held weapon or hat) that the player's shots hit whether or not the ray reaches them,
// so regression runs can exercise the hit code on demand.
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "game/chr/chr.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "platform/config/config.h"
#include "game/trace/trace.h"
#include "platform/env/switches.h"

namespace {

// These codes double as hit parts: the joint list search compares them with the part it finds, and
// the shot queue receives them as the part hit. A script may therefore write 100 instead of gun.
constexpr int32_t kTargetGun = 100, kTargetHat = 110;
// Used when the hit is queued: a guard's view depth below 10 is replaced by 100, so 4 becomes 100
// while 10 stays 10.
constexpr float kNearDepth = 10.0f, kFallbackDepth = 100.0f;
// Bounds for finiteMatrix: the largest size of one component, and the sum of squared axis
// components that a usable matrix must exceed.
constexpr float kMatrixLimit = 1e12f, kMatrixAxisFloor = 1e-6f;

// The target word: "gun", "hat" or a number in any base; 0 for anything else.
int32_t parseTarget(const char* s, const char** end) {
    if (std::strncmp(s, "gun", 3) == 0) {
        *end = s + 3;
        return kTargetGun;
    }
    if (std::strncmp(s, "hat", 3) == 0) {
        *end = s + 3;
        return kTargetHat;
    }
    char* e = nullptr;
    // Base 0 lets the prefix choose the base, so 100, 0x64 and 0144 all give the gun's code.
    const long v = std::strtol(s, &e, 0);
    *end = e;
    // Without digits strtol leaves e at s. The caller can then tell a word that did not parse from
    // a written 0, since both return 0.
    return e == s ? 0 : int32_t(v);
}

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == ',' || c == '\n' || c == '\r'; }

// Base 10 keeps leading zeros harmless: 010 is ten. A sign is accepted, and both the cursor and
// the output stay untouched on failure.
bool parseDecimal(const char** p, int32_t* out) {
    char* e = nullptr;
    const long v = std::strtol(*p, &e, 10);
    if (e == *p) return false;
    *out = int32_t(v);
    *p = e;
    return true;
}

// One item frame:chrnum:target[:hand], ending at a separator or the end of the text.
bool parseItem(const char** p, AutoGuardHitEvent* ev) {
    const char* s = *p;
    // The test order matters: s steps over the colon only after a number was read. For 120:5:gun:1
    // the fields become frame 120, chrnum 5, target 100 and hand 1.
    if (!parseDecimal(&s, &ev->frame) || *s++ != ':') return false;
    if (!parseDecimal(&s, &ev->chrnum) || *s++ != ':') return false;
    const char* e = nullptr;
    ev->target = parseTarget(s, &e);
    if (e == s) return false;
    s = e;
    // -1 means either hand and remains when the item has no fourth field; a colon after the target
    // makes a number obligatory.
    ev->hand = -1;
    if (*s == ':') {
        ++s;
        if (!parseDecimal(&s, &ev->hand)) return false;
    }
    // Rejects a tail such as the x in 120:5:gunx. The caller's cursor moves only after this check,
    // and then rests on the separator, which the caller skips.
    if (*s && !isSeparator(*s)) return false;
    ev->done = 0;
    *p = s;
    return true;
}

// Tells whether a matrix can serve for aiming. An identity matrix sums to 3 and passes; an
// all-zero one sums to 0 and fails.
bool finiteMatrix(const Mtxf* m) {
    float axes = 0.0f;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            const float v = m->m[r][c];
            if (!std::isfinite(v) || std::fabs(v) > kMatrixLimit) return false;
            // Only the three axis rows count. A matrix with a sound position but collapsed axes
            // must fail, so the translation row is checked for size alone.
            if (r < 3 && c < 3) axes += v * v;
        }
    return axes > kMatrixAxisFloor;
}

const Mtxf* rootMatrix(ModelInstance* model) {
    return model->header && model->header->root ? modelFindNodeMtx(model, model->header->root, 0) : nullptr;
}

// The matrices of a held model rebuilt from the node it hangs on.
void rebuildMatrices(ModelInstance* model) {
    if (!model->attachedTo || !model->attachedNode) return;
    Mtxf* base = modelFindNodeMtx(model->attachedTo, model->attachedNode, 0);
    if (!base) return;
    ModelRenderContext ctx{};
    ctx.baseMtx = base;
    // This replaces the pointer even when the allocation yields null, so matrices obtained earlier
    // must not be kept; resolveForcedHit asks for the root matrix again after this call.
    model->renderPos = modelAllocRenderPos(model);
    if (model->renderPos) instcalcmatrices(&ctx, model);
}

// What resolveForcedHit found. The defaults describe a hit without a surface: matrix index -1 and
// null nodes. Only the joint list search fills node, while source names the successful step for
// the trace.
struct ForcedHit {
    const char* source = "synthetic";
    SurfaceHit surface{};
    int32_t mtxIndex = -1;
    ModelNode* node = nullptr;
    ModelNode* hitNode = nullptr;
    Coord3d aimPoint{}, aimDir{};
    bool collision = false;
};

// Gives the unit direction from the shot's origin to the point. From (0,0,0) to (3,0,-4) the
// length is 5 and the result (0.6,0,-0.8); a zero length leaves the zero vector instead of
// dividing.
void aimAt(const ShotRecord* shot, const Coord3d& point, Coord3d* dir) {
    Coord3d d{point.x - shot->viewOrigin.x, point.y - shot->viewOrigin.y, point.z - shot->viewOrigin.z};
    const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
    if (len > 0.0f) d = {d.x / len, d.y / len, d.z / len};
    *dir = d;
}

// The joint list of the chr with its held items (and hat when the switch asks), searched along the shot.
bool hitFromJointList(ChrRecord* chr, ModelInstance* target, int32_t part, ShotRecord* shot, ForcedHit* out) {
    JointListEntry* list = jointlistAddModel(nullptr, chr->model);
    for (PropRecord* held : chr->weaponprops)
        if (held && held->record && static_cast<ObjectRecord*>(held->record)->model)
            list = jointlistAddModel(list, static_cast<ObjectRecord*>(held->record)->model);
    if (chrHatHitListEnabled() && chr->hatprop && chr->hatprop->record &&
        static_cast<ObjectRecord*>(chr->hatprop->record)->model)
        list = jointlistAddModel(list, static_cast<ObjectRecord*>(chr->hatprop->record)->model);
    if (!list) return false;
    jointlistComputeDepths(list);
    list = jointlistSortByDepth(list);
    // The search advances the cursor, so the head stays in list for the release at the end.
    JointListEntry* cursor = list;
    ModelInstance* model = nullptr;
    ModelNode* node = nullptr;
    bool found = false;
    int32_t got = jointlistFindFirstShotHit(&cursor, &shot->viewOrigin, &shot->viewDir, &model, &node);
    while (got > 0 && !found) {
        // Part and model must both match, so body parts in front of the target are passed over. A
        // matching box still counts only when the ray also meets triangles under its node;
        // otherwise the search goes on.
        if (got == part && model == target &&
            chrobjTestRayAgainstModel(model, node, &shot->viewOrigin, &shot->viewDir, &out->surface, &out->mtxIndex,
                                      &out->hitNode)) {
            out->node = node;
            found = true;
            break;
        }
        got = probably_damage_detail_blood_effect_related(&cursor, &shot->viewOrigin, &shot->viewDir, &model, &node);
    }
    jointlistRelease(list);
    if (found) {
        out->source = "hit_list";
        out->collision = true;
        out->aimDir = shot->viewDir;
    }
    return found;
}

void resolveForcedHit(ChrRecord* chr, ModelInstance* model, int32_t target, ShotRecord* shot, ForcedHit* out) {
    // The steps run from most to least genuine: the shot's own ray, a ray turned towards the
    // model's root, for hats a sampled surface point, and last a hit without any surface.
    if (hitFromJointList(chr, model, target, shot, out)) return;
    const Mtxf* m = rootMatrix(model);
    if (!m || !finiteMatrix(m)) {
        rebuildMatrices(model);
        m = rootMatrix(model);
    }
    if (m && finiteMatrix(m)) {
        // Row 3 holds the translation, so the aim point is the root's position in the space of the
        // shot's origin.
        out->aimPoint = {m->m[3][0], m->m[3][1], m->m[3][2]};
        aimAt(shot, out->aimPoint, &out->aimDir);
        if (chrobjTestRayAgainstModel(model, nullptr, &shot->viewOrigin, &out->aimDir, &out->surface, &out->mtxIndex,
                                      &out->hitNode)) {
            out->source = "direct_ray";
            out->collision = true;
            return;
        }
    }
    if (target == kTargetHat) {
        SurfaceHit sample{};
        int32_t mtx = -1;
        ModelNode* node = nullptr;
        const int32_t index = sw::HALVO_AUTO_GUARD_HIT_SAMPLE_INDEX.integer(0);
        if (chrobjTrySampleModelCollisionMaterialAtIndex(model, nullptr, index, &sample, &mtx, &node)) {
            Coord3d p = sample.pos;
            // The sample is relative to its own matrix. The index is checked before use, and
            // without a valid matrix the point stays as sampled.
            if (model->renderPos && mtx >= 0 && mtx < modelGetRenderPosCount(model))
                mtx4TransformVecInPlace(&model->renderPos[mtx], &p);
            out->aimPoint = p;
            aimAt(shot, p, &out->aimDir);
            if (chrobjTestRayAgainstModel(model, nullptr, &shot->viewOrigin, &out->aimDir, &out->surface,
                                          &out->mtxIndex, &out->hitNode)) {
                out->source = "sample_aim";
            } else {
                // The ray towards the sample missed too, so the sample's surface, matrix and node
                // replace whatever the failed test left, and the hit still counts as a collision.
                out->source = "sample";
                out->surface = sample;
                out->mtxIndex = mtx;
                out->hitNode = node;
            }
            out->collision = true;
            return;
        }
    }
    out->source = "synthetic";
}

} // namespace

AutoGuardHitEvent s_autoGuardHitEvents[AUTO_GUARD_HIT_EVENTS];
int32_t s_autoGuardHitCount = 0;
int32_t s_autoGuardHitInitialized = 0;

// Rebuilds the event list, which also clears the done marks. A script such as 60:4:gun,90:4:hat
// gives two events for chr 4; the separate switches count only when the script yields none.
void chrpropParseForcedGuardHits() {
    s_autoGuardHitInitialized = 1;
    s_autoGuardHitCount = 0;
    const char* script = sw::HALVO_AUTO_GUARD_HIT_SCRIPT.text();
    if (script && *script && std::strcmp(script, "0") != 0) {
        const char* p = script;
        while (s_autoGuardHitCount < AUTO_GUARD_HIT_EVENTS) {
            while (*p && isSeparator(*p)) ++p;
            if (!*p) break;
            AutoGuardHitEvent ev{};
            // A malformed item ends the reading, because the cursor has not moved and another try
            // would fail at the same place. Items already stored remain.
            if (!parseItem(&p, &ev)) break;
            s_autoGuardHitEvents[s_autoGuardHitCount++] = ev;
        }
    }
    if (s_autoGuardHitCount > 0) return;
    AutoGuardHitEvent ev{};
    ev.frame = sw::HALVO_AUTO_GUARD_HIT_FRAME.integer(-1);
    ev.chrnum = sw::HALVO_AUTO_GUARD_HIT_CHRNUM.integer(-1);
    const char* t = sw::HALVO_AUTO_GUARD_HIT_TARGET.text();
    const char* e = nullptr;
    ev.target = t ? parseTarget(t, &e) : 0;
    ev.hand = sw::HALVO_AUTO_GUARD_HIT_HAND.integer(-1);
    if (ev.frame >= 0 && ev.chrnum >= 0 && ev.target != 0) s_autoGuardHitEvents[s_autoGuardHitCount++] = ev;
}

void chrpropForcedGuardHits(ShotRecord* shot, int32_t hand) {
    if (!g_deterministic) return;
    if (!s_autoGuardHitInitialized) chrpropParseForcedGuardHits();
    for (int32_t i = 0; i < s_autoGuardHitCount; ++i) {
        AutoGuardHitEvent& ev = s_autoGuardHitEvents[i];
        // The frame is the earliest one, not an exact match: an event for 120 waits at timer 118
        // and can fire with a shot at 125.
        if (ev.done || ev.frame < 0 || ev.frame > g_GlobalTimer) continue;
        if (ev.hand != -1 && ev.hand != hand) continue;
        ChrRecord* chr = chrFindByLiteralId(ev.chrnum);
        // Skipping leaves done at 0, so an event whose guard or item is absent now is tried again
        // on later shots.
        if (!chr || !chr->prop || !chr->model) continue;
        PropRecord* target = nullptr;
        // Slot 1 is used only when slot 0 is empty. Target numbers other than the two codes leave
        // target null, and the event is skipped.
        if (ev.target == kTargetGun) target = chr->weaponprops[0] ? chr->weaponprops[0] : chr->weaponprops[1];
        else if (ev.target == kTargetHat) target = chr->hatprop;
        ObjectRecord* obj = target ? static_cast<ObjectRecord*>(target->record) : nullptr;
        if (!obj || !obj->model) continue;
        ForcedHit hit;
        resolveForcedHit(chr, obj->model, ev.target, shot, &hit);
        TraceForcedHitEvent e{};
        e.chrnum = ev.chrnum;
        e.hitPart = ev.target;
        e.collision = hit.collision ? 1 : 0;
        e.texture = hit.surface.texture;
        e.mtxIndex = hit.mtxIndex;
        e.queueNode = hit.node ? 1 : 0;
        e.hitNode = hit.hitNode ? 1 : 0;
        e.model = obj->model ? 1 : 0;
        // The aim in the view; the world's point is not known here, so the world columns stay empty.
        e.aimValid = 1;
        traceCopy3(e.origin, &shot->viewOrigin.x);
        traceCopy3(e.point, &hit.aimPoint.x);
        traceCopy3(e.dir, &hit.aimDir.x);
        portTraceForcedGuardHitEvent(hit.source, e);
        const float depth = chr->prop->viewDepth < kNearDepth ? kFallbackDepth : chr->prop->viewDepth;
        // The hit is queued against the guard's prop, with the item shown only by the part code
        // and the model. It is queued even when no surface was found.
        chrpropShotQueueInsert(shot, chr->prop, depth, uint32_t(ev.target), hit.node, &hit.surface, hit.mtxIndex,
                               hit.hitNode, obj->model, 1, 0);
        ev.done = 1;
    }
}
