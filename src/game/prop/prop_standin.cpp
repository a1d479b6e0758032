// prop_standin.cpp -- stand-in for the props until they land: their switches, nothing is collected, and
// no objects exist yet, so none hold vertex copies. The pool's props are found in the rooms their room
// ids name, matched to collision types by their type alone, with the outlines of a side table; the pool
// is hashed at its full size.
#include "game/model/model.h"
#include "game/prop/prop_local.h"
#include "platform/simhash/simhash.h"
#include "platform/standin/standin_log.h"

PropRecord pos_data_entry[PROP_POOL_SIZE];
PropCollisionStandIn g_propCollisionStandIn[PROP_POOL_SIZE];
int32_t num_obj_position_data_entries = 0;

namespace {
int16_t s_lookup[PROP_LOOKUP_ENTRIES] = {-1};
} // namespace

int16_t* ptr_list_object_lookup_indices = s_lookup;

void roomGetProps(const int32_t* rooms) {
    int n = 0;
    for (int r = 0; rooms && rooms[r] >= 0; ++r) {
        for (int i = 0; i < PROP_POOL_SIZE && n < PROP_LOOKUP_ENTRIES - 1; ++i) {
            const PropRecord& p = pos_data_entry[i];
            if (p.type == 0) continue;
            bool inRoom = false;
            for (int k = 0; k < 4 && p.rooms[k] != 255 && !inRoom; ++k) inRoom = p.rooms[k] == rooms[r];
            bool listed = false;
            for (int k = 0; k < n && !listed; ++k) listed = s_lookup[k] == i;
            if (inRoom && !listed) s_lookup[n++] = int16_t(i);
        }
    }
    s_lookup[n] = -1;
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
