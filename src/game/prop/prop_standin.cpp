// prop_standin.cpp -- stand-in for the props until they land: their switches, nothing is collected, and
// no objects exist yet, so none hold vertex copies.
#include "game/model/model.h"
#include "game/prop/prop.h"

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

// Each object of the active prop list goes through retargetModel; the list is empty until the props land.
void objRetargetDlColVertices(void*, void*) {}
