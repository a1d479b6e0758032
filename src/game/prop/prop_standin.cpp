// prop_standin.cpp -- stand-in for the props until they land: their switches, nothing is collected, and
// no objects exist yet, so none hold vertex copies. The pool's props are found in the rooms their room
// ids name, matched to collision types by their type alone, with the outlines of a side table; the pool
// is hashed at its full size. The room passes' prop passes draw nothing and are logged. Placed props
// go on the pool's lists and into the room of their standing tile.
#include "game/model/model.h"
#include "game/prop/prop_local.h"
#include "game/stan/stan.h"
#include "platform/simhash/simhash.h"
#include "platform/standin/standin_log.h"

PropRecord pos_data_entry[PROP_POOL_SIZE];
PropCollisionStandIn g_propCollisionStandIn[PROP_POOL_SIZE];
int32_t num_obj_position_data_entries = 0;

namespace {
// The lookup buffer before the first stage allocates its own.
int16_t s_lookup[PROP_LOOKUP_ENTRIES] = {-1};
} // namespace

int16_t* ptr_list_object_lookup_indices = s_lookup;

PropRecord* ptr_obj_pos_list_final_entry = nullptr;
PropRecord* ptr_obj_pos_list_first_entry = nullptr;
PropRecord* ptr_obj_pos_list_current_entry = nullptr;
PropRecord* g_OnScreenPropList[PROP_ONSCREEN_ENTRIES];
int32_t g_OnScreenPropCount = 0;
PropRecord** g_LastOnScreenProp = g_OnScreenPropList;
int16_t* RoomPropListChunkIndexes = nullptr;
int16_t* RoomPropListChunks = nullptr;

WeaponObject g_WeaponSlots[PROP_WEAPON_SLOTS];
int32_t g_NextWeaponSlot = 0;
HatObject g_HatSlots[PROP_HAT_SLOTS];
int32_t g_NextHatSlot = 0;
AmmoCrateObject g_AmmoCrates[PROP_AMMO_CRATES];
ProjectileRecord g_Projectiles[PROP_PROJECTILES];
EmbedmentRecord g_Embedments[PROP_EMBEDMENTS];
WeaponObject* temp_mine_table[PROP_MINE_SLOTS];
ProjectileRecord* g_ProjectileBookkeeping = nullptr;
ScreenAnimController g_MonitorAnimController, g_InitialMonitorAnimController;
ScreenAnimController g_UnknownAnimController, g_InitialUnknownAnimController;
ScreenAnimController g_TaserAnimController, g_InitialTaserAnimController;
int32_t alarm_timer = 0;
SoundState* ptr_alarm_sfx = nullptr;
int32_t toxic_gas_sound_timer = 0, activate_gas_sound_timer = 0;
int32_t g_ToxicGasState[5] = {};
SoundState* ptr_gas_sound = nullptr;
int32_t clock_drawn_flag = 1, clock_enable = 0;
float clock_time = 0.0f;
int32_t g_RemoteMineOwnerTriggerFlag = 0;
int32_t bodypartshot = -1;

PropRecord* chrpropDelist(PropRecord* prop) {
    if (!prop) return prop;
    if (ptr_obj_pos_list_current_entry == prop) ptr_obj_pos_list_current_entry = prop->next;
    if (ptr_obj_pos_list_first_entry == prop) ptr_obj_pos_list_first_entry = prop->prev;
    if (prop->next) prop->next->prev = prop->prev;
    if (prop->prev) prop->prev->next = prop->next;
    prop->next = prop->prev = nullptr;
    return prop;
}
void chrpropDisable(PropRecord* prop) {
    if (prop) prop->flags &= uint8_t(~PROPFLAG_ENABLED);
}
void chrpropFree(PropRecord* prop) {
    if (!prop) return;
    prop->prev = nullptr;
    prop->next = ptr_obj_pos_list_final_entry;
    prop->floorTile = nullptr;
    ptr_obj_pos_list_final_entry = prop;
}

void alarmDeactivate() { standinLogCall("alarmDeactivate"); }
void check_deactivate_gas_sound() { standinLogCall("check_deactivate_gas_sound"); }
void objFreePermanently(void* object, int32_t permanent) {
    standinLogCall("objFreePermanently", {static_cast<int64_t>(reinterpret_cast<uintptr_t>(object)), permanent});
}

Gfx* chrpropsRenderPass(Gfx* gdl, int32_t room, int32_t pass) {
    standinLogCall("chrpropsRenderPass", {int64_t(reinterpret_cast<intptr_t>(gdl)), room, pass});
    return gdl;
}

void roomGetProps(const int32_t* rooms) {
    int16_t* out = ptr_list_object_lookup_indices;
    int n = 0;
    for (int r = 0; rooms && rooms[r] >= 0; ++r) {
        for (int i = 0; i < PROP_POOL_SIZE && n < PROP_LOOKUP_ENTRIES - 1; ++i) {
            const PropRecord& p = pos_data_entry[i];
            if (p.type == 0) continue;
            bool inRoom = false;
            for (int k = 0; k < 4 && p.rooms[k] != 255 && !inRoom; ++k) inRoom = p.rooms[k] == rooms[r];
            bool listed = false;
            for (int k = 0; k < n && !listed; ++k) listed = out[k] == i;
            if (inRoom && !listed) out[n++] = int16_t(i);
        }
    }
    out[n] = -1;
    num_obj_position_data_entries = n + 1;
}

int32_t propIsOfCdType(PropRecord* prop, int32_t mask) {
    if (!prop) return 0;
    switch (prop->type) {
    case 1:
    case 4: return mask & 0x0001;
    case 2: return mask & (0x0002 | 0x1000); // without a door record a door counts as closed
    case 3: return mask & 0x0008;
    case 6: return mask & 0x0004;
    default: return 0;
    }
}

void chraiGetCollisionBoundsWithoutY(PropRecord* prop, PlanePoint** points, int32_t* count) {
    *points = nullptr;
    *count = 0;
    if (!prop || prop < pos_data_entry || prop >= pos_data_entry + PROP_POOL_SIZE) return;
    PropCollisionStandIn& c = g_propCollisionStandIn[prop - pos_data_entry];
    if (c.count <= 0) return;
    *points = c.points;
    *count = c.count > 8 ? 8 : c.count;
}

void chraiGetCollisionBounds(PropRecord* prop, PlanePoint** points, int32_t* count, float* lowerY, float* upperY) {
    chraiGetCollisionBoundsWithoutY(prop, points, count);
    if (*count == 0 || !prop) return;
    const PropCollisionStandIn& c = g_propCollisionStandIn[prop - pos_data_entry];
    *lowerY = c.lowerY;
    *upperY = c.upperY;
}

int32_t chrPropNeighborVisibilityEnabled() { return 0; }

int32_t collect_or_interact_object(PropRecord*, int32_t) { return 0; }
void propExecuteTickOperation(PropRecord*, int32_t) {}

int32_t objFreeOneForVertexMemory() { return 0; }

namespace {

// One object's model: its first collision display-list node (walk order) drawing from the old block
// draws from the new one, its display list kept.
[[maybe_unused]] void retargetModel(ModelInstance* model, void* oldBlock, void* newBlock) {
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

} // namespace

void propBuildHashRegions(SimHashRegion* regions, int* count) {
    simHashAppendRegion(regions, count, "prop_pool", pos_data_entry, sizeof pos_data_entry);
}

// Each object of the active prop list goes through retargetModel; the list is empty until the props land.
void objRetargetDlColVertices(void*, void*) {}

void handle_mp_respawn_and_some_things() { standinLogCall("handle_mp_respawn_and_some_things"); }

// ---- Placing props: the pool's lists and the prop's own room list ----

PropRecord* chrpropAllocate() {
    PropRecord* prop = ptr_obj_pos_list_final_entry;
    if (!prop) return nullptr;
    ptr_obj_pos_list_final_entry = prop->next;
    *prop = PropRecord{};
    prop->rooms[0] = PROP_NO_ROOM;
    return prop;
}

void chrpropActivate(PropRecord* prop) {
    if (!prop) return;
    prop->prev = nullptr;
    prop->next = ptr_obj_pos_list_current_entry;
    if (ptr_obj_pos_list_current_entry) ptr_obj_pos_list_current_entry->prev = prop;
    else ptr_obj_pos_list_first_entry = prop;
    ptr_obj_pos_list_current_entry = prop;
}

void chrpropEnable(PropRecord* prop) {
    if (prop) prop->flags |= PROPFLAG_ENABLED;
}

void chrpropReparent(PropRecord* child, PropRecord* parent) {
    if (!child || !parent) return;
    child->parent = parent;
    child->next = parent->child;
    child->prev = nullptr;
    if (parent->child) parent->child->prev = child;
    parent->child = child;
}

void chrpropDeregisterRooms(PropRecord* prop) {
    if (prop) prop->rooms[0] = PROP_NO_ROOM;
}

void chrpropRegisterRoom(int32_t propIndex, int32_t room) {
    if (propIndex < 0 || propIndex >= PROP_POOL_SIZE || room < 0 || room >= PROP_NO_ROOM) return;
    uint8_t* rooms = pos_data_entry[propIndex].rooms;
    int n = 0;
    while (n < 4 && rooms[n] != PROP_NO_ROOM) {
        if (rooms[n] == room) return;
        ++n;
    }
    if (n == 4) return;
    rooms[n] = uint8_t(room);
    rooms[n + 1] = PROP_NO_ROOM;
}

// The room lookup reads each prop's own list, so registering it is already done.
void chrpropRegisterRooms(PropRecord*) {}

// The room of the prop's standing tile.
void propFindRoomsForBox(PropRecord* prop, const Coord3d*, const Coord3d*, float) {
    if (!prop) return;
    prop->rooms[0] = PROP_NO_ROOM;
    if (prop->floorTile) chrpropRegisterRoom(int32_t(prop - pos_data_entry), prop->floorTile->room);
}

EmbedmentRecord* embedmentAllocate() {
    for (EmbedmentRecord& e : g_Embedments) {
        if (!(e.flags & 1)) continue;
        e.flags &= ~1u;
        return &e;
    }
    return nullptr;
}
