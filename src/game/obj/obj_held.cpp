// obj_held.cpp -- hats and weapons held by characters: the runtime weapon and hat pools with their
// recycling, creating and equipping weapons and hats, dual-wield pairs, the player's weapons falling at
// death, the matrices of held items for drawing, the muzzle flash of chr weapon models, and the hat
// classes.
#include <cstring>

#include "game/chr/chr.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_trace.h"
#include "game/setup/setup.h"

// Supplies weapons and hats from two fixed arrays, where a record without a prop counts as free.
// Creation gathers a prop, a model instance and a record, resets the record, and then hangs the
// model on a switch node of the chr's body and the prop under the chr's prop. When the arrays or
// the prop and instance pools run out, an older object or a setup record is freed through objFree
// to make room. Drawing later follows the same attachment to find the body matrix that places the
// item.
WeaponObject g_WeaponSlots[PROP_WEAPON_SLOTS];
// Where the next search starts. It moves one past each slot handed out, so slots are reused in
// rotation; taking a setup record leaves it alone.
int32_t g_NextWeaponSlot = 0;
HatObject g_HatSlots[PROP_HAT_SLOTS];
int32_t g_NextHatSlot = 0;

namespace {

constexpr uint8_t kTypeWeapon = 8, kTypeHat = 17;
// Attach points on a chr body: hand 0 (right), hand 1 (left), the hat.
constexpr int32_t kHandSwitch[2] = {3, 5};
constexpr int32_t kHatSwitch = 6;
constexpr int32_t kFirstMineItem = 27, kLastMineItem = 29;
constexpr int32_t kLastItem = 88;
constexpr float kFullHealth = 1000.0f;
constexpr float kHalfTurn = 3.1415927f;

Mtxf identity() {
    Mtxf m;
    matrix_4x4_set_identity(&m);
    return m;
}

// These overloads let one search template serve both pools: a weapon holds its object record as a
// member, while a hat is the object record itself.
ObjectRecord& baseOf(WeaponObject& w) { return w.base; }
ObjectRecord& baseOf(HatObject& h) { return h; }

bool weaponCandidate(WeaponObject& w) {
    const ObjectRecord& o = w.base;
    if (!o.prop || (o.runtimeflags & OBJ_RUNTIME_FLYING) || (o.state & OBJSTATE_RESPAWNABLE)) return false;
    const PropRecord* parent = o.prop->parent;
    // A running timer or a parent rules a weapon out here, though a mine gets a second chance
    // below.
    if (w.timer <= 0 && !parent) return true;
    // A mine lying about or stuck to an object, door or weapon may go; one held by a chr may not.
    const bool mine = w.weaponnum >= kFirstMineItem && w.weaponnum <= kLastMineItem;
    // For example, item 28 stuck to a door may be recycled even with its timer running, while item
    // 30 on the same door may not.
    return mine && (!parent || parent->type == kPropObject || parent->type == kPropDoor || parent->type == kPropWeapon);
}

// Any parent bars a hat, so one on a chr's head is never taken.
bool hatCandidate(HatObject& h) { return h.prop && !(h.runtimeflags & OBJ_RUNTIME_FLYING) && !h.prop->parent; }

void freeForReuse(ObjectRecord& o) {
    if (o.prop) objFree(&o, 1, 0);
}

// The slot search of both pools: a free slot at once when nothing is needed, else the first off-screen
// candidate, the setup's preferred record, the first candidate and the setup's fallback, in that order.
template <typename T, size_t N>
T* slotSearch(T (&slots)[N], int32_t& next, uint8_t setupType, bool (*candidate)(T&), int32_t needProp,
              int32_t needInstance, ModelFileHeader* header) {
    const int32_t n = int32_t(N);
    if (next < 0 || next >= n) next = 0;
    // A free slot has no prop or instance to give up. When the caller lacks either, only freeing
    // an existing object helps, so empty slots are passed over.
    const bool constrained = needProp || needInstance;
    int32_t firstOff = -1, firstAny = -1;
    // Visits each slot once, wrapping at the end: with 4 slots and next at 3 the order is 3, 0, 1,
    // 2.
    for (int32_t k = 0, i = next; k < n; ++k, i = (i + 1) % n) {
        ObjectRecord& o = baseOf(slots[i]);
        if (!o.prop) {
            if (constrained) continue;
            next = (i + 1) % n;
            return &slots[i];
        }
        if (!candidate(slots[i])) continue;
        // The old instance must have enough room for the new model's changing data, because the
        // caller will ask for an instance again once this one is freed.
        if (needInstance && !modelmgrCanSlotFitRwdata(o.model, header)) continue;
        if (firstAny < 0) firstAny = i;
        // The scan continues after a match, as a later empty slot still wins when nothing is
        // needed.
        if (firstOff < 0 && !(o.prop->flags & PROPFLAG_ONSCREEN)) firstOff = i;
    }
    ObjectRecord* preferred = nullptr;
    ObjectRecord* fallback = nullptr;
    // A direct answer from the setup beats every candidate found above and is returned without
    // being freed here. The casts rely on setupType matching T: 8 with weapons, 17 with hats.
    if (ObjectRecord* direct = setupFindObjForReuse(setupType, &preferred, &fallback, needProp, needInstance, header))
        return reinterpret_cast<T*>(direct);
    const auto takeSlot = [&](int32_t i) {
        // Freed before it is handed out, so the caller receives a record with no prop and can
        // overwrite it whole.
        freeForReuse(baseOf(slots[i]));
        next = (i + 1) % n;
        return &slots[i];
    };
    const auto takeSetup = [&](ObjectRecord* o) {
        freeForReuse(*o);
        return reinterpret_cast<T*>(o);
    };
    if (firstOff >= 0) return takeSlot(firstOff);
    if (preferred) return takeSetup(preferred);
    if (firstAny >= 0) return takeSlot(firstAny);
    if (fallback) return takeSetup(fallback);
    return nullptr;
}

// A prop, an instance of the model and a record for a new held object; after the record search freed
// something, a failed allocation is tried again. False (and nothing kept) when any part is missing.
template <typename T>
bool takeParts(ModelFileHeader* header, T*& record, T* (*create)(int32_t, int32_t, ModelFileHeader*),
               PropRecord*& prop, ModelInstance*& model) {
    // A record passed in by the caller is kept and no search is made; only a null one is looked
    // for.
    prop = chrpropAllocate();
    model = header ? get_obj_instance_controller_for_header(header) : nullptr;
    // The search is told just what is short. With a prop in hand but no instance it gets needProp
    // 0 and needInstance 1, so it frees an object whose instance fits this header.
    if (!record) record = create(!prop, !model, header);
    if (record) {
        if (!prop) prop = chrpropAllocate();
        if (!model && header) model = get_obj_instance_controller_for_header(header);
    }
    if (record && prop && model) return true;
    // Only the prop and instance are handed back. A pool slot needs no undoing, since its prop is
    // null and it still counts as free.
    if (model) clear_model_obj(model);
    if (prop) chrpropFree(prop);
    return false;
}

// The model of a prop model number, loaded on first use; null for a number outside the table.
ModelFileHeader* loadedHeader(int32_t modelnum) {
    if (modelnum < 0 || modelnum >= PROP_MODEL_ROWS) return nullptr;
    modelLoad(modelnum);
    return PitemZ_entries[modelnum].header;
}

void scaleByExtrascale(ObjectRecord& o) {
    // 256 stands for a factor of one: a model scale of 0.5 with extrascale 384 becomes 0.75. It
    // multiplies the current scale, so it must run once per initialisation.
    if (o.model) modelSetScale(o.model, o.model->scale * float(o.extrascale) / 256.0f);
}

// Setup records keep the maximum damage in 16.16 until their first use.
void maxDamageFromFixed(ObjectRecord& o) {
    // The float field's bits are reread as an integer: 65536000 becomes 1000.0. A second call
    // would take the bits of that float as fixed point and give 17530, so each record may be
    // converted only once.
    int32_t fixed;
    std::memcpy(&fixed, &o.maxdamage, sizeof fixed);
    o.maxdamage = float(fixed) / 65536.0f;
}

ChrRecord* chrOfProp(PropRecord* prop) {
    // A player's prop gives null here, so held items of a player are not drawn through this path.
    return prop && prop->type == kPropChr ? static_cast<ChrRecord*>(prop->record) : nullptr;
}

WeaponObject* weaponOfProp(PropRecord* prop) {
    return prop && prop->type == kPropWeapon ? static_cast<WeaponObject*>(prop->record) : nullptr;
}

ModelNode* switchNode(ModelInstance* model, int32_t n) {
    return model ? modelGetSwitchNodeBounded(model->header, n) : nullptr;
}

} // namespace

// Copied whole over a record before it is filled in, which wipes whatever its last user left. The
// timer of -1 matters to recycling: a weapon with no parent and a timer of 0 or less may be taken
// for reuse.
const WeaponObject blank_08_object_preset_4001 = [] {
    WeaponObject w{};
    w.base.extrascale = 256;
    w.base.type = kTypeWeapon;
    w.base.pad = 16385;
    w.base.mtx = identity();
    w.base.maxdamage = kFullHealth;
    const uint8_t white[4] = {255, 255, 255, 0};
    std::memcpy(w.base.shadecol, white, 4);
    std::memcpy(w.base.nextcol, white, 4);
    w.weaponnum = 0;
    w.dualweaponnum = -1;
    w.timer = -1;
    w.dualweapon = nullptr;
    return w;
}();

// ---- The pools ----

WeaponObject* weaponCreate(int32_t needProp, int32_t needInstance, ModelFileHeader* header) {
    return slotSearch(g_WeaponSlots, g_NextWeaponSlot, kTypeWeapon, weaponCandidate, needProp, needInstance, header);
}
// Needs nothing, so the first empty slot is returned at once.
WeaponObject* weaponCreateDefault() { return weaponCreate(0, 0, nullptr); }

HatObject* hatCreate(int32_t needProp, int32_t needInstance, ModelFileHeader* header) {
    return slotSearch(g_HatSlots, g_NextHatSlot, kTypeHat, hatCandidate, needProp, needInstance, header);
}
HatObject* hatCreateDefault() { return hatCreate(0, 0, nullptr); }

// ---- Weapons ----

WeaponObject* create_new_item_instance_of_model(int32_t modelnum, int32_t item) {
    ModelFileHeader* header = loadedHeader(modelnum);
    WeaponObject* w = nullptr;
    PropRecord* prop;
    ModelInstance* model;
    if (!header || !takeParts(header, w, weaponCreate, prop, model)) return nullptr;
    *w = blank_08_object_preset_4001;
    // The reset above has to follow takeParts, because freeing the slot's previous object still
    // needs that object's prop, model and type.
    w->base.modelnum = int16_t(modelnum);
    w->base.pad = 1;
    w->weaponnum = uint8_t(item);
    if (!complete_object_data_block_return_position_entry(&w->base, header, prop, model)) return nullptr;
    return w;
}

// The common way to make a weapon for a chr. A null record is taken from the pool, and a null
// header is loaded from the model number. The prop is returned whether or not the hand accepted
// the weapon.
PropRecord* something_with_generating_object(ChrRecord* chr, int32_t modelnum, int32_t item, uint32_t flags,
                                             WeaponObject* record, ModelFileHeader* header) {
    if (!chr) return nullptr;
    if (!header) header = loadedHeader(modelnum);
    PropRecord* prop;
    ModelInstance* model;
    if (!header || !takeParts(header, record, weaponCreate, prop, model)) return nullptr;
    *record = blank_08_object_preset_4001;
    record->base.modelnum = int16_t(modelnum);
    record->base.flags = flags | OBJFLAG_CARRIED;
    record->weaponnum = uint8_t(item);
    // In a carried object this field holds the chr's number.
    record->base.pad = chr->chrnum;
    if (!complete_object_data_block_return_position_entry(&record->base, header, prop, model)) return nullptr;
    scaleByExtrascale(record->base);
    chrEquipWeapon(record, chr);
    return record->base.prop;
}

PropRecord* chrGiveWeapon(ChrRecord* chr, int32_t modelnum, int32_t item, uint32_t flags) {
    return something_with_generating_object(chr, modelnum, item, flags, nullptr, nullptr);
}

void drop_inventory() {
    PropRecord* body = currentPlayerGetProp();
    ChrRecord* chr = body && (body->type == kPropChr || body->type == kPropPlayer)
                         ? static_cast<ChrRecord*>(body->record)
                         : nullptr;
    if (!chr) return;
    // Weapons in the hands are not dropped themselves; they are marked to go at the next tick, and
    // new objects made from the inventory fall in their place.
    for (PropRecord* held : chr->weaponprops)
        if (ObjectRecord* obj = held ? static_cast<ObjectRecord*>(held->record) : nullptr)
            obj->runtimeflags |= OBJ_RUNTIME_FREE_NEXT_TICK;
    for (int32_t item = 1; item <= kLastItem; ++item) {
        const int32_t modelnum = getPropForHeldItem(uint32_t(item));
        // Items with no held model are skipped, as are those the player does not have.
        if (modelnum < 0 || !tavoinvHasInvItem(item)) continue;
        PropRecord* prop =
            something_with_generating_object(chr, modelnum, item, OBJFLAG_ON_PROP_ONLY, nullptr, nullptr);
        // With no prop, instance or record to be had, this item is left out and the rest still get
        // their turn.
        if (!prop) continue;
        propobjSetDropped(prop, 1);
        objDrop(prop);
    }
}

// Returns 0 when the weapon could not be placed: hand taken, no node on the body, or a null
// argument. A weapon without a prop or model returns 1 with nothing attached.
int32_t chrEquipWeapon(WeaponObject* weapon, ChrRecord* chr) {
    if (!weapon || !chr) return 0;
    ObjectRecord& o = weapon->base;
    if (!o.prop || !o.model) return 1;
    // Such a weapon hangs on the chr's prop without using a hand, which lets drop_inventory give a
    // chr many at once even while both hands are full.
    if (o.flags & OBJFLAG_ON_PROP_ONLY) {
        chrpropReparent(o.prop, chr->prop);
        return 1;
    }
    const int32_t hand = (o.flags & OBJFLAG_LEFT_HAND) ? 1 : 0;
    // All refusals come before the first write, so a weapon turned away leaves the chr and its own
    // prop as they were.
    if (chr->weaponprops[hand]) return 0;
    ModelNode* node = switchNode(chr->model, kHandSwitch[hand]);
    if (!node) return 0;
    o.model->attachedTo = chr->model;
    o.model->attachedNode = node;
    chr->weaponprops[hand] = o.prop;
    // Takes effect with the second weapon of a pair; for the first, the other hand is still empty
    // and no partner is found.
    if (o.flags & OBJFLAG_DUAL)
        if (WeaponObject* other = weaponOfProp(chr->weaponprops[1 - hand]))
            propweaponSetDual(&weapon->base, &other->base);
    chrpropReparent(o.prop, chr->prop);
    return 1;
}

void weaponInitAndEquip(WeaponObject* weapon, ChrRecord* chr, ModelFileHeader* header, PropRecord* prop,
                        ModelInstance* model) {
    if (!weapon || !complete_object_data_block_return_position_entry(&weapon->base, header, prop, model)) return;
    scaleByExtrascale(weapon->base);
    chrEquipWeapon(weapon, chr);
}

void weaponLoadAndEquip(WeaponObject* weapon, ChrRecord* chr) {
    if (!weapon) return;
    ModelFileHeader* header = loadedHeader(weapon->base.modelnum);
    // No prop or instance is taken beforehand here, unlike the create functions, which pass in
    // those from takeParts.
    weaponInitAndEquip(weapon, chr, header, nullptr, nullptr);
}

void weaponInitFromSetup(ObjectRecord* weapon, ChrRecord* chr) {
    if (!weapon || weapon->type != kTypeWeapon) return;
    // Must run before the equip and only on a record fresh from the setup, as the conversion
    // cannot be repeated.
    maxDamageFromFixed(*weapon);
    weaponLoadAndEquip(reinterpret_cast<WeaponObject*>(weapon), chr);
}

// Links both ways, so either weapon leads to the other. objFree relies on this to clear the
// survivor's pointer; the survivor's dualweaponnum keeps its value.
void propweaponSetDual(ObjectRecord* a, ObjectRecord* b) {
    if (!a || !b || a->type != kTypeWeapon || b->type != kTypeWeapon) return;
    auto* wa = reinterpret_cast<WeaponObject*>(a);
    auto* wb = reinterpret_cast<WeaponObject*>(b);
    wa->dualweaponnum = int8_t(wb->weaponnum);
    wa->dualweapon = wb;
    wb->dualweaponnum = int8_t(wa->weaponnum);
    wb->dualweapon = wa;
}

void chrSetWeaponFlag4(ChrRecord* chr, int32_t hand) {
    if (!chr || (hand != 0 && hand != 1)) return;
    // Only marks the weapon; it stays in chr->weaponprops until the object tick acts on the flag.
    // An empty hand is ignored.
    if (WeaponObject* w = weaponOfProp(chr->weaponprops[hand])) w->base.runtimeflags |= OBJ_RUNTIME_FREE_NEXT_TICK;
}

// ---- Hats ----

void hatApplyToChr(HatObject* hat, ChrRecord* chr, ModelFileHeader* header, PropRecord* prop, ModelInstance* model) {
    if (!hat || !chr || !objInit(hat, header, prop, model) || !hat->model) return;
    ModelInstance* chrModel = chr->model;
    ModelFileHeader* body = chrModel ? chrModel->header : nullptr;
    hatTracePrintf("apply obj=%d pad=%d chr=%d prop=%p hat_model=%p chr_model=%p body=%s switches=%d switch4=%p "
                   "switch6=%p",
                   int(hat->modelnum), int(hat->pad), int(chr->chrnum), static_cast<void*>(hat->prop),
                   static_cast<void*>(hat->model), static_cast<void*>(chrModel),
                   body && body->name ? body->name : "<unnamed>", body ? int(body->switchCount) : -1,
                   static_cast<void*>(switchNode(chrModel, 4)), static_cast<void*>(switchNode(chrModel, kHatSwitch)));
    scaleByExtrascale(*hat);
    // On a body without this node the hat stays initialised but unattached, and chr->hatprop is
    // left unchanged.
    ModelNode* node = switchNode(chrModel, kHatSwitch);
    if (node) {
        hat->model->attachedTo = chrModel;
        hat->model->attachedNode = node;
        chrpropReparent(hat->prop, chr->prop);
        chr->hatprop = hat->prop;
    }
    hatTracePrintf("apply_done obj=%d chr=%d attached=%p reparented=%d chr_hat=%p", int(hat->modelnum),
                   int(chr->chrnum), static_cast<void*>(node), node ? 1 : 0, static_cast<void*>(chr->hatprop));
}

void hatLoadAndApplyToChr(HatObject* hat, ChrRecord* chr) {
    if (!hat) return;
    ModelFileHeader* header = loadedHeader(hat->modelnum);
    hatApplyToChr(hat, chr, header, nullptr, nullptr);
}

void hatAssignToChr(ObjectRecord* hat, ChrRecord* chr) {
    if (!hat) return;
    // As with setup weapons, this may happen only once for a record.
    maxDamageFromFixed(*hat);
    hatLoadAndApplyToChr(hat, chr);
}

PropRecord* hatCreateForChr(ChrRecord* chr, int32_t modelnum, uint32_t flags) {
    if (!chr) return nullptr;
    ModelFileHeader* header = loadedHeader(modelnum);
    HatObject* hat = nullptr;
    PropRecord* prop;
    ModelInstance* model;
    if (!header || !takeParts(header, hat, hatCreate, prop, model)) return nullptr;
    *hat = HatObject{};
    // The reset zeroed everything, so a scale factor of one has to be put back, or
    // scaleByExtrascale would shrink the model to nothing.
    hat->extrascale = 256;
    hat->type = kTypeHat;
    hat->modelnum = int16_t(modelnum);
    hat->pad = chr->chrnum;
    hat->flags = flags | OBJFLAG_CARRIED;
    hat->mtx = identity();
    hat->maxdamage = kFullHealth;
    const uint8_t white[4] = {255, 255, 255, 0};
    std::memcpy(hat->shadecol, white, 4);
    std::memcpy(hat->nextcol, white, 4);
    hatApplyToChr(hat, chr, header, prop, model);
    // hatApplyToChr reports no result. The prop was cleared by the reset, so this is the one
    // stored during initialisation.
    return hat->prop;
}

// Sorts hat models 212 to 223 into classes 0 to 5, for instance 216 into class 1; a missing hat or
// any other model gives -1.
int32_t get_hat_model(PropRecord* hatProp) {
    const auto* hat = hatProp ? static_cast<const ObjectRecord*>(hatProp->record) : nullptr;
    if (!hat) return -1;
    switch (hat->modelnum) {
    case 212: case 213: case 214: return 4;
    case 215: case 216: return 1;
    case 217: case 218: return 3;
    case 219: return 5;
    case 220: case 221: case 222: return 0;
    case 223: return 2;
    default: return -1;
    }
}

// ---- Drawing ----

void chrobjPrepareHeldItemRender(PropRecord* chrProp, int32_t slot, JointListEntry** list) {
    // Slots 0 and 1 are the hands and 2 is the hat. The item's matrices build on a node matrix of
    // the chr's body, so the body's must be worked out first.
    ChrRecord* chr = chrOfProp(chrProp);
    if (!chr || slot < 0 || slot > 2) return;
    PropRecord* prop = slot == 2 ? chr->hatprop : chr->weaponprops[slot];
    ObjectRecord* obj = prop ? static_cast<ObjectRecord*>(prop->record) : nullptr;
    if (!obj) return;
    if ((obj->runtimeflags & OBJ_RUNTIME_HIDDEN_WHEN_HELD) || (obj->flags2 & OBJFLAG2_HIDDEN_WHEN_HELD)) {
        prop->flags &= uint8_t(~PROPFLAG_ONSCREEN);
        return;
    }
    ModelInstance* model = obj->model;
    if (!model) return;
    prop->flags |= PROPFLAG_ONSCREEN;
    const Mtxf* node = modelFindNodeMtx(chr->model, model->attachedNode, 0);
    if (!node) return;
    // A copy, so that turning the left hand's item never alters the body's own matrix.
    Mtxf base = *node;
    if (slot == 1) {
        // The left hand holds its model turned half about z.
        Mtxf turn;
        matrix_4x4_set_rotation_around_z(kHalfTurn, &turn);
        matrix_4x4_multiply(node, &turn, &base);
    }
    Mtxf* matrices = modelAllocRenderPos(model);
    if (!matrices) {
        // Clears the pointer so nobody draws with matrices from an earlier allocation, and the
        // on-screen mark set above is taken back.
        model->renderPos = nullptr;
        prop->flags &= uint8_t(~PROPFLAG_ONSCREEN);
        return;
    }
    ModelRenderContext context{};
    context.baseMtx = &base;
    context.mtxList = matrices;
    instcalcmatrices(&context, model);
    // The matrices are ready by now, so a caller may pass a null list to have them computed
    // without drawing. An item in flight is not added to the chr's list either.
    if (!list || (obj->runtimeflags & OBJ_RUNTIME_FLYING)) return;
    if (slot == 2)
        hatTracePrintf("draw_append chr=%d hat_prop=%p obj=%d model=%p attachedto=%p attach_node=%p list_before=%p",
                       int(chr->chrnum), static_cast<void*>(prop), int(obj->modelnum), static_cast<void*>(model),
                       static_cast<void*>(model->attachedTo), static_cast<void*>(model->attachedNode),
                       static_cast<void*>(*list));
    *list = jointlistAddModel(*list, model);
    if (slot == 2)
        hatTracePrintf("draw_append_done chr=%d hat_prop=%p obj=%d render_pos=%p mtx_count=%d list_after=%p",
                       int(chr->chrnum), static_cast<void*>(prop), int(obj->modelnum),
                       static_cast<void*>(model->renderPos), int(modelGetRenderPosCount(model)),
                       static_cast<void*>(*list));
}

// ---- Muzzle flash ----

namespace {
// The switch numbers used below are meaningful only for this skeleton, so a prop with any other is
// refused. The model is written even on failure, and may then be null.
bool onWeaponSkeleton(PropRecord* prop, ModelInstance** model) {
    WeaponObject* w = weaponOfProp(prop);
    *model = w ? w->base.model : nullptr;
    return *model && (*model)->header && (*model)->header->skeleton == &skeleton_prop_weapon;
}
} // namespace

// A model may carry the flash under switch 0, switch 2 or both, and each one present is set. Their
// data differ in width, 16 bits against one byte, so the casts must match the switch. Switch 0
// stores the number as given and switch 2 only 0 or 1: passing 2 stores 2 and 1.
void weaponSetGunfireVisible(PropRecord* prop, int32_t visible) {
    ModelInstance* model;
    if (!onWeaponSkeleton(prop, &model)) return;
    if (ModelNode* n = modelGetSwitchNodeSafe(model->header, 0))
        *static_cast<int16_t*>(modelGetNodeRwData(model, n)) = int16_t(visible);
    if (ModelNode* n = modelGetSwitchNodeSafe(model->header, 2))
        *static_cast<uint8_t*>(modelGetNodeRwData(model, n)) = visible ? 1 : 0;
}

// Switch 0 decides when present, and switch 2 is read only without it. The stored number comes
// back as it is, so test for nonzero, not for 1.
int32_t weaponIsGunfireVisible(PropRecord* prop) {
    ModelInstance* model;
    if (!onWeaponSkeleton(prop, &model)) return 0;
    if (ModelNode* n = modelGetSwitchNodeSafe(model->header, 0))
        return *static_cast<int16_t*>(modelGetNodeRwData(model, n));
    if (ModelNode* n = modelGetSwitchNodeSafe(model->header, 2)) return *static_cast<uint8_t*>(modelGetNodeRwData(model, n));
    return 0;
}
