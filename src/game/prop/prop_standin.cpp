// prop_standin.cpp -- stand-in for the props until they land: their switches, nothing is collected, and
// no objects exist yet, so none hold vertex copies; the prop pool, empty, at its full size for the state
// hash.
#include "game/model/model.h"
#include "game/prop/prop.h"
#include "platform/simhash/simhash.h"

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

namespace {
// The prop pool at its full size, so the state hash lists it as the props module will.
constexpr int kPropPoolRecords = 600;
constexpr size_t kPropRecordBytes = 88;
alignas(8) uint8_t pos_data_entry[kPropPoolRecords * kPropRecordBytes];
} // namespace

void propBuildHashRegions(SimHashRegion* regions, int* count) {
    simHashAppendRegion(regions, count, "prop_pool", pos_data_entry, sizeof pos_data_entry);
}

// Each object of the active prop list goes through retargetModel; the list is empty until the props land.
void objRetargetDlColVertices(void*, void*) {}
