// obj_shot.cpp -- one hit of the current player's shot on an object, door or weapon prop: where it
// lands, what it leaves, what it counts and what it breaks, damages, drops and knocks away.
#include "game/gun/gun.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_trace.h"
#include "game/random/random.h"
#include "game/stan/stan.h"
#include "game/tex/tex.h"
#include "platform/boot/crash.h"
#include "game/trace/trace.h"

namespace {

constexpr uint8_t kDoor = 1, kCamera = 6;
constexpr int32_t kSilentWeapon = 31;     // leaves no decal
constexpr float kPullBack = 26.0f;        // the spark sits this far before the surface
constexpr int32_t kObjectHitSlot = 6;     // accuracy statistics of hits on objects
constexpr float kLensDamageFactor = 100.0f;
constexpr uint32_t kFlagPickupKnocked = 0x00400000; // a pickup that stays put when shot
constexpr uint32_t kFlagKnocked = 0x00200000;
constexpr uint32_t kFlag2KnockedWhenDestroyed = 0x00000002;
constexpr uint32_t kFlag2NoDamageFromPlayer = 0x00004000;
constexpr uint32_t kFlag2NeverKnocked = 0x00000400;
constexpr int16_t kThroughGlassImpact = 17; // 17 to 19
constexpr int kPaneShatterHits = 3;
constexpr int kNodeDepthLimit = 64;

// Whether `node` is the header's switch node `n` or lies under it.
bool hitUnderSwitch(ModelFileHeader* header, int32_t n, const ModelNode* node) {
    const ModelNode* sw = modelGetSwitchNodeSafe(header, n);
    if (!sw) return false;
    for (int depth = 0; node && depth < kNodeDepthLimit; ++depth, node = node->parent)
        if (node == sw) return true;
    return false;
}

PropRecord* rootOf(PropRecord* prop) {
    for (int steps = 0; prop->parent && steps < PROP_CHILD_WALK_STEPS; ++steps) prop = prop->parent;
    return prop;
}

#define OBJ_SHOT_HEAD " frame=%d event=%s obj=%d type=%d pad=%d"

} // namespace

void objApplyShotHit(ShotRecord* shot, HitRecord* hit) {
    PropRecord* prop = hit->prop;
    auto* obj = prop ? static_cast<ObjectRecord*>(prop->record) : nullptr;
    if (!obj) return;
    ModelInstance* model = obj->model;
    ModelFileHeader* header = model ? model->header : nullptr;
    const bool doDamage = hit->doDamage != 0;
    const int32_t weapon = shot->weapon;
    const int32_t texture = hit->surface.texture;
    const bool traced = objectTraceMatchesObject(obj) != 0;
    const int frame = g_frame_count_diag, modelnum = obj->modelnum, type = obj->type, pad = obj->pad;

    // 1. Where the hit lies along the ray, pulled back toward the shooter, in world space.
    const Coord3d& o = shot->viewOrigin;
    const Coord3d& d = shot->viewDir;
    const float along = hit->distance / d.z;
    Coord3d at = {o.x - d.x * along - d.x * kPullBack, o.y - d.y * along - d.y * kPullBack,
                  o.z - hit->distance - d.z * kPullBack};
    if (const Mtxf* toWorld = currentPlayerGetMatrix10D4()) mtx4TransformVecInPlace(toWorld, &at);
    if (traced)
        objectTracePrintf(OBJ_SHOT_HEAD " do=%d hr=%d tex=%d world=(%.2f,%.2f,%.2f)", frame, "apply_begin", modelnum,
                          type, pad, int(doDamage), int(hit->hitPart), texture, at.x, at.y, at.z);

    // 2-3. Beam end and spark.
    if (doDamage) gunSetHandsBeamEnd(&at);
    PropRecord* root = rootOf(prop);
    create_bullet_spark(&at, 1, kPullBack, root->floorTile ? getTileRoom(root->floorTile) : -1);

    // 4. Statistics and hooks: destroyed objects and anything weapons cannot hurt are no target.
    if (doDamage && objGetDestroyedLevel(obj) == 0 && objIsMortal(obj))
        inc_curplayer_hitcount_with_weapon(weapon, kObjectHitSlot);
    if (doDamage) recall_joy2_hits_edit_detail_edit_flag(weapon, prop, texture);
    else gunNullHitHook(&prop->pos);
    if (traced)
        objectTracePrintf(OBJ_SHOT_HEAD " do=%d tex=%d", frame, "apply_audio", modelnum, type, pad, int(doDamage),
                          texture);

    // 5. The decal: by the surface's material, or a through-glass mark for hits that pass on.
    const bool doorModel = header && header->skeleton == &skeleton_door;
    const bool cctvModel = header && header->skeleton == &skeleton_cctv;
    if (weapon != kSilentWeapon) {
        int16_t impact;
        bool glass;
        if (doDamage) {
            const int32_t cls = chrpropSurfaceClass(texture);
            const SurfaceTypeRecord* row = g_SurfaceTypes[cls];
            impact = row->impactCount ? row->impacts[randomGetNext() % row->impactCount] : g_SurfaceTypes[0]->impacts[0];
            glass = (doorModel && hitUnderSwitch(header, 3, hit->hitNode)) ||
                    (cctvModel && hitUnderSwitch(header, 1, hit->hitNode));
            if (traced)
                objectTracePrintf(OBJ_SHOT_HEAD " tex=%d impact=%d count=%d hit_node=%p", frame, "apply_impact",
                                  modelnum, type, pad, texture, impact, int(row->impactCount),
                                  static_cast<void*>(hit->hitNode));
            portTraceBulletImpactMaterial(texture, cls, impact);
        } else {
            impact = int16_t(kThroughGlassImpact + randomGetNext() % 3);
            glass = doorModel;
        }
        explosionCreateBulletImpact(&hit->surface.pos, &hit->surface.normal, impact, 1, prop, int8_t(hit->mtxIndex), glass ? 1 : 0);
        if (traced) objectTracePrintf(OBJ_SHOT_HEAD, frame, "apply_postimpact", modelnum, type, pad);
    }

    // 6. The damage (an automatic gun's as it comes); a camera's lens is its weak spot.
    float damage = tavowalkItemGetDestructionAmount(weapon);
    if (type == kCamera && cctvModel && hitUnderSwitch(header, 1, hit->hitNode)) {
        chrobjShatterModelGlassPane(obj);
        damage *= kLensDamageFactor;
    }
    if (traced)
        objectTracePrintf(OBJ_SHOT_HEAD " prop=%p hr=%d weapon=%d do=%d damage=%.3f hp=%.3f/%.3f tex=%d node=%p "
                                        "hit_node=%p mtx=%d world=(%.2f,%.2f,%.2f)",
                          frame, "hit", modelnum, type, pad, static_cast<void*>(prop), int(hit->hitPart), weapon,
                          int(doDamage), damage, obj->damage, obj->maxdamage, texture, static_cast<void*>(hit->node),
                          static_cast<void*>(hit->hitNode), hit->mtxIndex, at.x, at.y, at.z);

    // 7. Damage.
    if (!(obj->flags2 & kFlag2NoDamageFromPlayer)) {
        float where[3] = {at.x, at.y, at.z};
        maybe_detonate_object(obj, damage, where, weapon, get_cur_playernum());
    }

    // 8. Shots through a door's glass wear its pane down. Only a door's record has the count.
    if (doorModel && !doDamage && type == kDoor) {
        auto* door = reinterpret_cast<DoorObject*>(obj);
        if (door->glassHits < 255) ++door->glassHits;
        if (door->glassHits >= kPaneShatterHits) doorShatterGlassPane(door);
    }

    // 9-10. What hangs from it falls, and loose objects are knocked away.
    objDropRecursively(prop);
    if (!(obj->flags2 & kFlag2NeverKnocked)) {
        const bool knocked = objIsPickupType(obj->type) ? !(obj->flags & kFlagPickupKnocked) : (obj->flags & kFlagKnocked);
        if (knocked || ((obj->flags2 & kFlag2KnockedWhenDestroyed) && (obj->state & OBJSTATE_DESTROYED)))
            objBounce(obj, &shot->viewDir);
    }
}
