// chrlv_spawn.cpp -- chrs made during play: the spot search beside a point, spawns at a coordinate, at a
// pad or beside a chr, the automation's scripted spawn, and an item dropped from a chr.
#include <cmath>
#include <cstdio>

#include "game/chr/chrlv_local.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/trace/trace.h"
#include "platform/env/switches.h"
#include "game/chr/chr_local.h"

namespace {

constexpr float kSpawnRadius = 20.0f;
constexpr int32_t kSpotVolumeTypes = 31;
constexpr int32_t kSpotLineTypes = 0x13;
constexpr float kCandidateDistance = 60.0f;
constexpr int32_t kCandidates = 8;
// Eight steps of an eighth of a turn cover the whole circle around the point.
constexpr float kCandidateStep = gmath::kPi / 4.0f;
// Spawns leave two slots free.
constexpr int32_t kMinFreeSlots = 3;
constexpr int32_t kPadPreset = 9000;
constexpr int16_t kDropTimer = 180;

constexpr uint32_t kSpawnMirrored = 0x01;
constexpr uint32_t kSpawnMirroredAtRandom = 0x02;
constexpr uint32_t kSpawnForced = 0x10;

bool isRow(int32_t row) { return row >= 0 && row < CHR_MODEL_ROWS; }

// The tile is passed by value, so whatever the volume test does to it stays in this copy.
bool spotFree(StanTile* tile, float x, float z) {
    return stanTestVolume(&tile, x, z, kSpawnRadius, kSpotVolumeTypes, 0.0f, 1.0f) == STAN_CLEAR;
}

// Where a spawn was asked for and by whom, for the trace.
struct SpawnRequest {
    const char* source; // "coord", "pad" or "chr"
    int32_t sourceChr = -1, targetChr = -1;
    int32_t requestedPad = -1, resolvedPad = -1;
};

// The spawn's trace record: who asked, for what, from where and to where.
TraceSpawnEvent spawnEvent(const SpawnRequest& req, int32_t body, int32_t head, uint32_t flags, int32_t freeSlots,
                           const Coord3d* requested, const Coord3d* final) {
    TraceSpawnEvent e{};
    e.sourceChr = req.sourceChr;
    e.targetChr = req.targetChr;
    e.body = body;
    e.head = head;
    e.requestedPad = req.requestedPad;
    e.resolvedPad = req.resolvedPad;
    e.flags = flags;
    e.freeSlots = freeSlots;
    if (requested) traceCopy3(e.orig, &requested->x);
    if (final) {
        e.finalValid = 1;
        traceCopy3(e.final, &final->x);
    }
    return e;
}

PropRecord* spawnTraced(const SpawnRequest& req, int32_t body, int32_t head, const Coord3d* pos, StanTile* tile,
                        float yaw, uint8_t* list, uint32_t flags) {
    // Counted before anything is allocated, so the trace shows the number that was free when the
    // spawn was asked for.
    const int32_t freeSlots = chrGetNumFree();
    // The search moves this copy. The caller's position stays as it was, and the trace can show
    // both.
    Coord3d spot = *pos;
    // Captures by reference, so the record holds the spot, tile and head as they are when the
    // function leaves. Each exit goes through it, so a failure is traced as well as a success.
    auto outcome = [&](const char* reason, PropRecord* prop) {
        chrSpawnTraceEvent(reason, req.source, tile, list, prop,
                           spawnEvent(req, body, head, flags, freeSlots, pos, &spot));
        return prop;
    };
    if (freeSlots < kMinFreeSlots) return outcome("no_free_slots", nullptr);
    // A negative head asks for one to be chosen. It may still be negative afterwards, which the
    // tests below accept as a body without a separate head.
    if (head < 0) head = bodyChooseHead(body);
    // On success both spot and tile have been updated, and the allocation below must use this pair
    // together.
    if (!chrAdjustPosForSpawn(&spot, &tile, yaw, (flags & kSpawnForced) ? 1 : 0)) return outcome("blocked_or_visible", nullptr);
    // The draw stays for the replays' sake; nothing in a chr's model takes the mirror.
    [[maybe_unused]] const int32_t mirrored =
        (flags & kSpawnMirrored) ? 1 : (flags & kSpawnMirroredAtRandom) ? int32_t(~randomGetNext() & 1) : 0;
    // Rows come from the lists: one outside the table must not index past it.
    if (!isRow(body) || (head >= 0 && !isRow(head))) return outcome("model_failed", nullptr);
    // A body that has its own head gets no head model, even when a head number was given.
    ModelFileHeader* headHeader = head >= 0 && !c_item_entries[body].ownHead ? c_item_entries[head].header : nullptr;
    ModelInstance* model = setup_chr_instance(body, head, c_item_entries[body].header, headHeader, 0);
    if (!model) return outcome("model_failed", nullptr);
    PropRecord* prop = chrAllocate(model, &spot, yaw, tile, list);
    if (!prop) return outcome("alloc_failed", nullptr);
    chrpropActivateThisFrame(prop);
    chrpropEnable(prop);
    auto* chr = static_cast<ChrRecord*>(prop->record);
    chr->headnum = int8_t(head);
    chr->bodynum = int8_t(body);
    return outcome("success", prop);
}

float padFacing(const PadRecord* pad) { return gmath::atan2f(pad->look[0], pad->look[2]); }

} // namespace

// Changes pos and tile only when it returns 1, so a failed search leaves the caller's values
// intact.
int32_t chrAdjustPosForSpawn(Coord3d* pos, StanTile** tile, float angle, int32_t forced) {
    // The asked point is tried first. Forcing drops the off-screen test only: the spot must still
    // have room.
    if (spotFree(*tile, pos->x, pos->z) && (forced || chrIsPosOffScreen(pos, *tile))) return 1;
    for (int32_t k = 0; k < kCandidates; ++k) {
        // The first candidate lies straight ahead and the rest go round from there. With angle 0,
        // k = 0 is 60 units along +z and k = 2 is 60 units along +x.
        const float a = angle + float(k) * kCandidateStep;
        Coord3d c = {pos->x + kCandidateDistance * std::sin(a), pos->y, pos->z + kCandidateDistance * std::cos(a)};
        // Starts again from the original tile for each candidate, since the line test moves it.
        StanTile* reached = *tile;
        if (!stanTestLineUnobstructed(&reached, pos->x, pos->z, c.x, c.z, kSpotLineTypes, 0.0f, 1.0f, 0.0f, 1.0f))
            continue;
        if (!spotFree(*tile, c.x, c.z) || (!forced && !chrIsPosOffScreen(&c, reached))) continue;
        // Only x and z move; the height stays that of the asked point.
        pos->x = c.x;
        pos->z = c.z;
        *tile = reached;
        return 1;
    }
    return 0;
}

PropRecord* chrSpawnAtCoord(int32_t body, int32_t head, const Coord3d* pos, StanTile* tile, float yaw, uint8_t* list,
                            uint32_t flags) {
    return spawnTraced({"coord"}, body, head, pos, tile, yaw, list, flags);
}

PropRecord* chrSpawnAtPad(ChrRecord* self, int32_t body, int32_t head, int32_t pad, uint8_t* list, uint32_t flags) {
    SpawnRequest req{"pad", self ? self->chrnum : -1};
    req.requestedPad = pad;
    // The number asked for and the one it resolves to are both kept, so the trace can show them
    // side by side.
    req.resolvedPad = chrResolvePadId(self, pad);
    // A number naming no pad has no place to spawn at.
    const PadRecord* p = chrlvPadById(self, req.resolvedPad);
    if (!p) return nullptr;
    return spawnTraced(req, body, head, &p->pos, p->stan, padFacing(p), list, flags);
}

PropRecord* chrSpawnAtChr(ChrRecord* self, int32_t body, int32_t head, int32_t chrId, uint8_t* list, uint32_t flags) {
    SpawnRequest req{"chr", self ? self->chrnum : -1};
    ChrRecord* target = chrFindById(self, chrId);
    if (!target || !target->prop) return nullptr;
    req.targetChr = target->chrnum;
    const Coord3d* at = &target->prop->pos;
    // A target with this flag refuses the spawn before any search, and kSpawnForced does not lift
    // that.
    if (target->chrflags & ChrFlag::WAS_ON_SCREEN) {
        chrSpawnTraceEvent("target_onscreen", req.source, target->prop->floorTile, list, nullptr,
                           spawnEvent(req, body, head, flags, chrGetNumFree(), at, at));
        return nullptr;
    }
    // The new chr takes the target's yaw, so the first candidate spot is in front of the target.
    const float yaw = target->model ? getsubroty(target->model) : 0.0f;
    return spawnTraced(req, body, head, at, target->prop->floorTile, yaw, list, flags);
}

int portDeterministicGuardSpawnNextToChr(int32_t sourceChrnum, int32_t targetChrnum, int32_t body, int32_t head,
                                         int32_t listId, uint32_t flags, int32_t allowOnScreen) {
    ChrRecord* target = chrFindByLiteralId(targetChrnum);
    if (!target) return 0;
    ChrRecord* source = nullptr;
    // A negative number means that no chr is asking, while any other number must name an existing
    // chr or the spawn fails.
    if (sourceChrnum >= 0 && !(source = chrFindByLiteralId(sourceChrnum))) return 0;
    // A negative body or list id takes the target's own, so a call can ask for a copy of the
    // target. A negative head goes on to spawnTraced, which has one chosen.
    if (body < 0) body = target->bodynum;
    uint8_t* list = listId < 0 ? target->ailist : ailistFindById(listId);
    if (!list) return 0;
    const uint32_t seen = target->chrflags & ChrFlag::WAS_ON_SCREEN;
    // Clears the flag so that chrSpawnAtChr does not refuse the target. The off-screen test on the
    // new chr's own spot still applies unless the flags force the spawn.
    if (allowOnScreen) target->chrflags &= ~ChrFlag::WAS_ON_SCREEN;
    PropRecord* prop = chrSpawnAtChr(source, body, head, target->chrnum, list, flags);
    // Puts back exactly the bit saved above, whether or not the spawn worked.
    if (allowOnScreen) target->chrflags = (target->chrflags & ~ChrFlag::WAS_ON_SCREEN) | seen;
    return prop ? 1 : 0;
}

int32_t chrDropItem(ChrRecord* chr, int32_t model, int32_t item) {
    if (!chr || !chr->prop) return 0;
    WeaponObject* fresh = create_new_item_instance_of_model(model, item);
    if (!fresh || !fresh->base.prop) return 0;
    const WeaponObject* source = nullptr;
    // Hand 0 is looked at first, and the search stops at the first weapon that matches by number
    // or by model.
    for (int32_t hand = 0; hand < 2 && !source; ++hand) {
        PropRecord* held = chrGetEquippedWeaponProp(chr, hand);
        const auto* w = held ? static_cast<const WeaponObject*>(held->record) : nullptr;
        if (w && (w->weaponnum == uint8_t(item) || w->base.modelnum == model)) source = w;
    }
    // The source's scale lives in its model, so without one neither the scale nor extrascale is
    // taken over.
    const bool fromSource = source && source->base.model;
    if (fromSource) {
        fresh->base.extrascale = source->base.extrascale;
        if (fresh->base.model) modelSetScale(fresh->base.model, source->base.model->scale);
    }
    if (sw::HALVO_TRACE_DROP_FRESH.present()) {
        std::fprintf(stderr,
                     "[DROP_ITEM_FRESH] chr=%d model=%d weapon=%d source=%p source_scale=%.4f source_extra=%u "
                     "new_scale=%.4f new_extra=%u\n",
                     chr->chrnum, model, item, static_cast<const void*>(source),
                     fromSource ? source->base.model->scale : -1.0f, source ? source->base.extrascale : 0u,
                     fresh->base.model ? fresh->base.model->scale : -1.0f, unsigned(fresh->base.extrascale));
        std::fflush(stderr);
    }
    // The item is attached to the chr's prop, marked as dropped, and the chr is flagged. No
    // position is written to it here.
    chrpropReparent(fresh->base.prop, chr->prop);
    fresh->timer = kDropTimer;
    propobjSetDropped(fresh->base.prop, 1);
    chr->hidden |= ChrHiddenFlag::DROP_HELD_ITEMS;
    return 1;
}
