// obj_init.cpp -- giving an object its prop and model instance, the vertex-pool retarget of the
// objects' collision nodes, and the width an object moves over the tiles with.
#include <cstdio>
#include <cstring>

#include "game/memp/memp.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/obj/obj_local.h"
#include "game/prop/prop.h"

// The difficulty's factors; neutral until a stage sets them.
float g_DifficultyObjectScale1 = 1.0f, g_DifficultyObjectScale2 = 1.0f, g_DifficultyObjectScale3 = 1.0f;
float g_AutogunPendingDamageTick = 1.0f, g_AutogunDamageScalar = 1.0f;
float g_SoloAmmoMultiplier = 1.0f;

namespace {

constexpr uint8_t kTypeKey = 4;
constexpr uint8_t kTypeAircraft = 40;
constexpr uint8_t kTypeTank = 45;
constexpr float kKeyWidth = 20.0f;
constexpr float kObjectWidth = 10.0f;
constexpr int32_t kMaxRetargetDepth = 16;

bool modelnumInTable(const ObjectRecord* obj) { return obj->modelnum >= 0 && obj->modelnum < PROP_MODEL_ROWS; }

void badModelLine(const ObjectRecord* obj) {
    std::fprintf(stderr, "[OBJ] object (type %d) names model %d, which the model table does not have; no prop\n",
                 int(obj->type), int(obj->modelnum));
}

void releaseInstance(const ObjectRecord* obj, ModelInstance* model) {
    if (obj->type == kTypeAircraft) clear_aircraft_model_obj(model);
    else clear_model_obj(model);
}

// A weapon model on the held-weapon skeleton starts with its muzzle flash (switches 0 and 2) hidden.
void hideMuzzleFlash(ModelInstance* model) {
    ModelFileHeader* header = model->header;
    if (!header || header->skeleton != &skeleton_prop_weapon) return;
    if (ModelNode* n = modelGetSwitchNodeSafe(header, 0))
        if (auto* rw = static_cast<int16_t*>(modelGetNodeRwData(model, n))) *rw = 0;
    if (ModelNode* n = modelGetSwitchNodeSafe(header, 2))
        if (auto* rw = static_cast<uint8_t*>(modelGetNodeRwData(model, n))) *rw = 0;
}

PropRecord* initObject(ObjectRecord* obj, ModelFileHeader* header, PropRecord* prop, ModelInstance* model,
                       bool weapon) {
    if (!obj) return nullptr;
    // The table's scale is read below; a number outside it names no model.
    if (!modelnumInTable(obj)) {
        badModelLine(obj);
        return nullptr;
    }
    // 1-2. The prop and instance, both or neither.
    if (!prop) prop = chrpropAllocate();
    if (!model)
        model = obj->type == kTypeAircraft ? get_aircraft_obj_instance_controller(header)
                                           : get_obj_instance_controller_for_header(header);
    if (!prop || !model) {
        if (model) releaseInstance(obj, model);
        if (prop) chrpropFree(prop);
        return nullptr;
    }
    // 3. The collision block; a full bank leaves the pointer null, the state bit set. A model without a
    // box has no footprint to give it.
    obj->model = model;
    if ((obj->flags & OBJFLAG_COLLISION_BLOCK) && chrobjGetBboxFromObjFile(header)) {
        obj->collision = mempAllocBytesInBank(OBJ_COLLISION_BLOCK_BYTES, MEMP_BANK_STAGE);
        obj->state |= OBJSTATE_HAS_COLLISION;
    } else {
        obj->collision = nullptr;
        obj->state &= uint8_t(~OBJSTATE_HAS_COLLISION);
    }
    // 4. The tank keeps one block across initialisations.
    if (obj->type == kTypeTank) {
        TankObject* tank = reinterpret_cast<TankObject*>(obj);
        if (!tank->tankBlock)
            tank->tankBlock =
                static_cast<ObjCollisionBlock*>(mempAllocBytesInBank(OBJ_COLLISION_BLOCK_BYTES, MEMP_BANK_STAGE));
        if (tank->tankBlock) std::memset(tank->tankBlock, 0, OBJ_COLLISION_BLOCK_BYTES);
    }
    // 5-7.
    obj->prop = prop;
    obj->projectile = nullptr;
    obj->damage = 0.0f;
    std::memset(obj->shadecol, 0, sizeof obj->shadecol);
    std::memset(obj->nextcol, 0, sizeof obj->nextcol);
    model->tag = -1;
    model->owner = nullptr;
    modelSetScale(model, PitemZ_entries[obj->modelnum].scale);
    prop->type = kPropObject;
    prop->record = obj;
    prop->pos = {0.0f, 0.0f, 0.0f};
    prop->floorTile = nullptr;
    obj->runtimepos = {0.0f, 0.0f, 0.0f};
    // 8.
    if (weapon) {
        prop->type = kPropWeapon;
        hideMuzzleFlash(model);
    }
    return prop;
}

// An object's first collision display-list node (walk order) drawing from the old block draws from the
// new one, its display list kept.
void retargetModel(ModelInstance* model, void* oldBlock, void* newBlock) {
    if (!model || !model->header || !model->header->root) return;
    ModelNode* root = model->header->root;
    for (ModelNode* n = root; n; n = modelWalkNext(n, root->parent)) {
        if (modelNodeType(n) != MODELNODE_DLCOLLISION) continue;
        void* vtx = nullptr;
        void* gdl = modelGetDlColRuntimePointers(model, n, &vtx, nullptr);
        if (vtx == oldBlock) modelSetDlColRuntimePointers(model, n, newBlock, gdl);
        return;
    }
}

// A prop and what hangs on it: a held object crumpled while attached draws a pool copy too, and it is
// on no list but its holder's children. Links are followed to a bounded depth.
void retargetTree(PropRecord* prop, void* oldBlock, void* newBlock, int32_t depth) {
    if (prop->type == 1 || prop->type == 2 || prop->type == 4)
        if (auto* obj = static_cast<ObjectRecord*>(prop->record)) retargetModel(obj->model, oldBlock, newBlock);
    if (depth >= kMaxRetargetDepth) return;
    int32_t n = 0;
    for (PropRecord* c = prop->child; c && c != prop && c->parent == prop && n < PROP_POOL_SIZE; c = c->next, ++n)
        retargetTree(c, oldBlock, newBlock, depth + 1);
}

} // namespace

PropRecord* objInit(ObjectRecord* obj, ModelFileHeader* header, PropRecord* prop, ModelInstance* model) {
    return initObject(obj, header, prop, model, false);
}

PropRecord* objInitWithModelDef(ObjectRecord* obj, ModelFileHeader* header) {
    return initObject(obj, header, nullptr, nullptr, false);
}

PropRecord* objInitWithAutoModel(ObjectRecord* obj) {
    if (!obj) return nullptr;
    if (!modelnumInTable(obj)) {
        badModelLine(obj);
        return nullptr;
    }
    return initObject(obj, PitemZ_entries[obj->modelnum].header, nullptr, nullptr, false);
}

PropRecord* objInitWithModelHeader(ObjectRecord* obj, ModelFileHeader* header) {
    return initObject(obj, header, nullptr, nullptr, true);
}

PropRecord* complete_object_data_block_return_position_entry(ObjectRecord* obj, ModelFileHeader* header,
                                                             PropRecord* prop, ModelInstance* model) {
    return initObject(obj, header, prop, model, true);
}

float objGetWidth(ObjectRecord* obj) { return obj->type == kTypeKey ? kKeyWidth : kObjectWidth; }

void objRetargetDlColVertices(void* oldBlock, void* newBlock) {
    for (PropRecord* p = ptr_obj_pos_list_current_entry; p; p = p->next) retargetTree(p, oldBlock, newBlock, 0);
}
