// model.cpp -- model instances, the walk order, runtime-data indexes, head attachment and the
// resumable display-list iterator.
#include "game/model/model.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/memp/memp.h"
#include "game/model/model_local.h"
#include "platform/log/log_budget.h"
#include "platform/os/os_devices.h"

namespace {

// Gives a converted model tree its runtime side: it lays out data slots per node, hands out
// instances with a buffer of those slots, hangs a head under a body and yields display lists one
// by one. The tree and header are shared by a model's instances, while the slot buffer is per
// instance. modelCalculateRwDataLen has to run on a loaded header before instances are taken,
// because it fixes the slot indexes and the length that sizes the buffer. Several walks relink
// children as they go, so they change the shared tree.
ModelVtxAllocator s_vtxAllocator = nullptr;

// Slot bytes of a run, as the flag fields read them.
uint8_t* slotBytes(void* run) { return static_cast<uint8_t*>(run); }
uint32_t* slots(void* run) { return static_cast<uint32_t*>(run); }

} // namespace

// ---- Walks ---------------------------------------------------------------------------------------

ModelNode* modelWalkNext(ModelNode* node, ModelNode* stop) {
    if (!node) return nullptr;
    if (node->child) return node->child;
    while (node) {
        if (node->next) return node->next;
        node = node->parent;
        // The test comes after the climb, so siblings of the start node are visited too; callers
        // pass the start's parent as stop. A null stop ends the walk at the top of the tree.
        if (node == stop) return nullptr;
    }
    return nullptr;
}

int32_t modelNodeRelativeOffset(const ModelFileHeader* header, const ModelNode* node) {
    if (!header || !node || !header->nodeTable || !header->offsetTable) return -1;
    const int32_t i = node->tableIndex;
    // The table entry must point back at this node: a node of another model, such as an attached
    // head, can carry an index that is in range here but names a different node.
    if (i < 0 || i >= header->nodeCount || header->nodeTable[i] != node) return -1;
    if (header->offsetTable[i] < 0) return -1;
    // With a file offset of 0x240 and a root offset of 0x200 the result is 0x40.
    return header->offsetTable[i] - int32_t(header->rootOffset);
}

// Returns the address of the index field, so modelCalculateRwDataIndexes can write through it and
// modelNodeRwIndex can read it. A type listed here also needs its length in modelNodeSlotCount, or
// its run would overlap the next one.
int16_t* modelRecordRwIndex(ModelNode* node) {
    if (!node || !node->data) return nullptr;
    switch (modelNodeType(node)) {
    case MODELNODE_HEADER: return &static_cast<ModelNodeHeaderRecord*>(node->data)->rwIndex;
    case MODELNODE_OP07: return &static_cast<ModelNodeOp07Record*>(node->data)->rwIndex;
    case MODELNODE_LOD: return &static_cast<ModelNodeLodRecord*>(node->data)->rwIndex;
    case MODELNODE_BSP: return &static_cast<ModelNodeBspRecord*>(node->data)->rwIndex;
    case MODELNODE_OP11: return &static_cast<ModelNodeOp11Record*>(node->data)->rwIndex;
    case MODELNODE_GUNFIRE: return &static_cast<ModelNodeGunfireRecord*>(node->data)->rwIndex;
    case MODELNODE_SWITCH: return &static_cast<ModelNodeSwitchRecord*>(node->data)->rwIndex;
    case MODELNODE_HEAD: return &static_cast<ModelNodeHeadRecord*>(node->data)->rwIndex;
    case MODELNODE_DLCOLLISION: return &static_cast<ModelNodeDlCollisionRecord*>(node->data)->rwIndex;
    default: return nullptr;
    }
}

int32_t modelNodeRwIndex(ModelNode* node) {
    const int16_t* index = modelRecordRwIndex(node);
    // 0 is also the index of the first real run, so the result alone does not tell whether the
    // node has slots.
    return index ? *index : 0;
}

// Counts are in 32-bit slots, not bytes: a HEADER run of 24 slots takes 96 bytes.
int32_t modelNodeSlotCount(int type) {
    switch (type) {
    case MODELNODE_HEADER: return MODEL_HEADER_SLOTS;
    case MODELNODE_OP07:
    case MODELNODE_LOD:
    case MODELNODE_BSP:
    case MODELNODE_OP11:
    case MODELNODE_GUNFIRE:
    case MODELNODE_SWITCH: return 1;
    case MODELNODE_HEAD: return MODEL_HEAD_SLOTS;
    case MODELNODE_DLCOLLISION: return MODEL_DLCOLLISION_SLOTS;
    default: return 0;
    }
}

// Makes `front` followed by `back` the children of `node`, and can be called again on chains that
// an earlier call joined in either order. Example: B1, A1, A2 are linked and the call now asks for
// A in front. A2 gets B1 as its next, then the old link from B1 to A1 is cut, leaving A1, A2, B1.
void modelConcatChains(ModelNode* node, ModelNode* front, ModelNode* back) {
    if (!node) return;
    // The same chain twice is one chain: linking it behind itself would close a loop.
    if (front == back) back = nullptr;
    // With no front chain the back chain alone becomes the child list; with both null the node
    // ends up childless.
    if (!front) {
        node->child = back;
        if (back) back->prev = nullptr;
        return;
    }
    node->child = front;
    front->prev = nullptr;
    ModelNode* last = front;
    bool met = false;
    while (last->next) {
        // Meeting `back` here means the chains are already joined in this order, so `last` stops
        // at the true end of the front chain.
        if (last->next == back) {
            met = true;
            break;
        }
        last = last->next;
    }
    if (!back) return;
    if (!met) last->next = back;
    back->prev = last;
    // If an earlier call put `back` first, its tail still points at `front`. Without this cut the
    // child list would be a ring and modelWalkNext would never leave it.
    for (ModelNode* n = back; n; n = n->next) {
        if (n->next == front) {
            n->next = nullptr;
            break;
        }
    }
}

// ---- Instances -----------------------------------------------------------------------------------

namespace {

// What every initialisation does: head entry cleared, header and buffer stored, runtime data set up.
void initInstance(ModelInstance* instance, ModelFileHeader* header, uint32_t* rwData) {
    // Done first because storage is reused: a head entry left by an earlier instance at this
    // address would otherwise apply to the new one.
    portRegisterHeadForModel(instance, nullptr, nullptr);
    instance->header = header;
    instance->rwData = rwData;
    // No capacity is recorded here; while it stays at -1, modelmgrCanSlotFitRwdata refuses any
    // header that needs slots.
    instance->rwDataCapacity = -1;
    instance->scale = 1.0f;
    instance->attachedTo = nullptr;
    instance->attachedNode = nullptr;
    // Comes last, since modelInitRwData reads the header and buffer from the instance and returns
    // early without them.
    if (rwData && header && header->root) modelInitRwData(instance, header->root);
}

// Leaves the current frame, the flip flags and the ramp targets alone. Pool instances have them at
// zero from poolTake; storage passed to animInit keeps what it held.
void initAnimation(ModelInstance* instance) {
    instance->anim = nullptr;
    instance->mergeAnim = nullptr;
    instance->looping = 0;
    instance->rootMoveFunc = nullptr;
    instance->frac = 0.0f;
    instance->speedRampTicks = 0.0f;
    instance->mergeFrac = 0.0f;
    instance->mergeSpeedRampTicks = 0.0f;
    instance->mergeWeight = 0.0f;
    instance->mergeTime = 0.0f;
    instance->playSpeedRampTicks = 0.0f;
    instance->endFrame = -1.0f;
    instance->speed = 1.0f;
    instance->mergeEndFrame = -1.0f;
    instance->mergeSpeed = 1.0f;
    instance->flipFunc = nullptr;
    instance->userWord = 0;
    instance->playSpeed = 1.0f;
    instance->animTransScale = 1.0f;
}

} // namespace

// ---- The instance pool ----

namespace {

// Bookkeeping for the record of the same index in s_poolInstances. The buffer outlives the
// instance, and only modelInstancePoolReleaseAll frees it.
struct PoolSlot {
    uint32_t* rwData;  // kept for the slot's next instance
    size_t rwCapacity; // bytes
    int32_t nextFree;  // -1 ends the free list
    bool inUse;
};

ModelInstance s_poolInstances[MODEL_INSTANCE_POOL_SLOTS];
PoolSlot s_poolSlots[MODEL_INSTANCE_POOL_SLOTS];
// -1 stands both for a pool not yet linked and for one that is exhausted; s_poolReady tells them
// apart.
int32_t s_poolFreeHead = -1;
int32_t s_poolFree = 0;
bool s_poolReady = false;
LogBudget s_poolFullLine{LogArea::Game, "model_instance_pool_full", 1};

// Chains the slots in index order and marks them free. Buffers are not touched, so a caller that
// wants them gone frees them first.
void poolLink() {
    for (int32_t i = 0; i < MODEL_INSTANCE_POOL_SLOTS; ++i) {
        s_poolSlots[i].nextFree = i + 1 < MODEL_INSTANCE_POOL_SLOTS ? i + 1 : -1;
        s_poolSlots[i].inUse = false;
    }
    s_poolFreeHead = 0;
    s_poolFree = MODEL_INSTANCE_POOL_SLOTS;
    s_poolReady = true;
}

// The pool slot of an instance, or -1 for caller storage.
int32_t poolSlotOf(const ModelInstance* instance) {
    const uintptr_t at = reinterpret_cast<uintptr_t>(instance), base = reinterpret_cast<uintptr_t>(s_poolInstances);
    // The remainder test rejects a pointer into the middle of a record, and the range test rejects
    // null and caller storage.
    if (at < base || at - base >= sizeof s_poolInstances || (at - base) % sizeof(ModelInstance) != 0) return -1;
    return int32_t((at - base) / sizeof(ModelInstance));
}

// A zero-filled instance and a zero-filled buffer of `bytes` (none for 0); null when either is missing.
ModelInstance* poolTake(size_t bytes, uint32_t** rwData) {
    if (!s_poolReady) poolLink();
    if (s_poolFreeHead < 0) {
        if (s_poolFullLine.take())
            std::fprintf(stderr, "[MODEL] all %d model instances of the stage are in use; no new one\n",
                         MODEL_INSTANCE_POOL_SLOTS);
        return nullptr;
    }
    // The slot is only looked at here and leaves the free list after its buffer is ready, so a
    // failed allocation needs no undoing.
    const int32_t i = s_poolFreeHead;
    PoolSlot& slot = s_poolSlots[i];
    *rwData = nullptr;
    if (bytes > 0) {
        // The buffer only grows: a slot that once held 480 bytes serves a later request for 240
        // without allocating.
        if (slot.rwCapacity < bytes) {
            // On failure realloc leaves the old block valid, so slot.rwData is replaced only once
            // the new pointer is known to be good.
            auto* bigger = static_cast<uint32_t*>(std::realloc(slot.rwData, bytes));
            if (!bigger) return nullptr;
            slot.rwData = bigger;
            slot.rwCapacity = bytes;
        }
        // Needed on reuse as well as after growth, because the buffer still holds the previous
        // instance's data. Only the requested bytes are cleared, not the full capacity.
        std::memset(slot.rwData, 0, bytes);
        *rwData = slot.rwData;
    }
    s_poolFreeHead = slot.nextFree;
    slot.inUse = true;
    // Installs the release hook at every take, so live instances never depend on someone having
    // set it beforehand.
    modelHoldStageMemory();
    --s_poolFree;
    s_poolInstances[i] = ModelInstance{};
    return &s_poolInstances[i];
}

void poolGive(ModelInstance* instance) {
    const int32_t i = poolSlotOf(instance);
    // Caller storage and a slot that is already free are left alone; linking a free slot a second
    // time would close a loop in the free list.
    if (i < 0 || !s_poolSlots[i].inUse) return;
    PoolSlot& slot = s_poolSlots[i];
    // The side tables are keyed by instance and run addresses. They must forget these before the
    // slot can be taken again, or the next instance here would inherit the entries.
    modelForgetInstance(instance, slot.rwData, slot.rwCapacity);
    slot.inUse = false;
    // The slot goes to the front, so the one released last is the next one taken.
    slot.nextFree = s_poolFreeHead;
    s_poolFreeHead = i;
    ++s_poolFree;
}

void release(ModelInstance* instance) {
    if (!instance) return;
    // Cleared for caller storage too, which poolGive then ignores.
    instance->header = nullptr;
    poolGive(instance);
}

} // namespace

// Before the first take the list is not linked and the counter is still 0, so the full size is
// reported instead.
int32_t modelInstancePoolFreeCount() { return s_poolReady ? s_poolFree : MODEL_INSTANCE_POOL_SLOTS; }

namespace {
void releaseStage() {
    modelConvertFreeAll();
    modelInstancePoolReleaseAll();
}
} // namespace

void modelHoldStageMemory() { mempSetStageReleaseHook(releaseStage); }

// Visits free slots too, since they keep buffers of their own. Instance pointers held by callers
// are invalid afterwards: their header is null and the slot may be handed out again.
void modelInstancePoolReleaseAll() {
    for (int32_t i = 0; i < MODEL_INSTANCE_POOL_SLOTS; ++i) {
        PoolSlot& slot = s_poolSlots[i];
        if (slot.inUse) modelForgetInstance(&s_poolInstances[i], slot.rwData, slot.rwCapacity);
        s_poolInstances[i].header = nullptr;
        std::free(slot.rwData);
        slot.rwData = nullptr;
        slot.rwCapacity = 0;
    }
    modelForgetAllInstances();
    poolLink();
    s_poolFullLine.restart();
}

ModelInstance* get_obj_instance_controller_for_header(ModelFileHeader* header) {
    if (!header || !header->root) return nullptr;
    // Eight bytes per four-byte slot, rounded up to 16, is about twice the model's own need;
    // modelAttachHead places a head's run behind the body's slots. A length of 29 gives 232 bytes,
    // rounded up to 240.
    const size_t bytes = header->rwDataLen > 0 ? (size_t(header->rwDataLen) * 8 + 15) & ~size_t(15) : 0;
    uint32_t* rwData = nullptr;
    ModelInstance* instance = poolTake(bytes, &rwData);
    if (!instance) return nullptr;
    initInstance(instance, header, rwData);
    return instance;
}

ModelInstance* get_aircraft_obj_instance_controller(ModelFileHeader* header) {
    ModelInstance* instance = get_obj_instance_controller_for_header(header);
    if (instance) initAnimation(instance);
    return instance;
}

void modelInit(ModelInstance* instance, ModelFileHeader* header, uint32_t* rwData) {
    if (!instance) {
        osSyncPrintf("modelInit: no objinst!\n");
        return;
    }
    initInstance(instance, header, rwData);
}

void animInit(ModelInstance* instance, ModelFileHeader* header, uint32_t* rwData) {
    if (!instance) {
        osSyncPrintf("animInit: no objinst!\n");
        return;
    }
    initInstance(instance, header, rwData);
    initAnimation(instance);
}

void clear_model_obj(ModelInstance* instance) { release(instance); }

void clear_aircraft_model_obj(ModelInstance* instance) { release(instance); }

bool modelmgrCanSlotFitRwdata(const ModelInstance* instance, const ModelFileHeader* header) {
    // A model without runtime data fits anywhere, even a null instance.
    if (!header || header->rwDataLen <= 0) return true;
    return instance && instance->rwData && instance->rwDataCapacity >= header->rwDataLen;
}

// ---- Runtime-data slots --------------------------------------------------------------------------

int32_t modelCalculateRwDataIndexes(ModelNode* start) {
    // Gives each run its start in walk order and returns the total. HEADER, SWITCH, DLCOLLISION in
    // that order get indexes 0, 24 and 25, and the result is 29.
    if (!start) return 0;
    int32_t counter = 0;
    bool overflowed = false;
    ModelNode* const stop = start->parent;
    for (ModelNode* node = start; node; node = modelWalkNext(node, stop)) {
        if (!node->data) continue;
        const int type = modelNodeType(node);
        if (int16_t* index = modelRecordRwIndex(node)) {
            const int32_t n = modelNodeSlotCount(type);
            // Indexes are 16-bit: a tree needing more slots gets no run for the rest (they reach
            // the shared dummy run) rather than wrapped indexes into the buffer.
            if (counter + n > MODEL_MAX_S16) {
                *index = -1;
                // The counter stays where it is, so a later node with a shorter run may still fit.
                overflowed = true;
            } else {
                *index = int16_t(counter);
                counter += n;
            }
        }
        // Children are relinked before the loop advances, because modelWalkNext reads node->child
        // next. Nodes in a chain that is unlinked at this point would otherwise get no index.
        switch (type) {
        case MODELNODE_LOD: node->child = static_cast<ModelNodeLodRecord*>(node->data)->chain; break;
        case MODELNODE_SWITCH: node->child = static_cast<ModelNodeSwitchRecord*>(node->data)->chain; break;
        case MODELNODE_BSP: {
            auto* r = static_cast<ModelNodeBspRecord*>(node->data);
            modelConcatChains(node, r->chainB, r->chainA);
            break;
        }
        // Drops a head attached earlier, so its nodes are not counted as the body's;
        // modelAttachHead numbers them separately.
        case MODELNODE_HEAD: node->child = nullptr; break;
        default: break;
        }
    }
    if (overflowed) std::fprintf(stderr, "[MODEL] runtime data needs more than %d slots; the rest get none\n", MODEL_MAX_S16);
    return counter;
}

// Follows the child links as they stand, so modelCalculateRwDataIndexes should have linked the
// switched and distance chains first. The result is -1 when no matrix is referenced.
int32_t modelGetMaxReferencedMatrixIndex(ModelNode* root) {
    int32_t best = -1;
    if (!root) return best;
    ModelNode* const stop = root->parent;
    for (ModelNode* node = root; node; node = modelWalkNext(node, stop)) {
        if (!node->data) continue;
        switch (modelNodeType(node)) {
        case MODELNODE_HEADER: best = std::max(best, static_cast<ModelNodeHeaderRecord*>(node->data)->matrix); break;
        case MODELNODE_GROUP:
        case MODELNODE_OP03: {
            auto* r = static_cast<ModelNodeGroupRecord*>(node->data);
            best = std::max({best, int32_t(r->mainMatrix), int32_t(r->halfMatrix), int32_t(r->scaleMatrix)});
            break;
        }
        case MODELNODE_GROUPSIMPLE:
            best = std::max(best, int32_t(static_cast<ModelNodeGroupSimpleRecord*>(node->data)->matrix));
            break;
        default: break;
        }
    }
    return best;
}

int32_t modelRequiredMatrixCount(const ModelFileHeader* header) {
    if (!header) return 0;
    // Computed in 64 bits because a HEADER's matrix index is a full 32-bit value, and adding 1 to
    // the largest one would overflow.
    int64_t required = header->matrixCount;
    if (header->skeleton) required = std::max<int64_t>(required, header->skeleton->jointCount);
    const int64_t maxIndex = modelGetMaxReferencedMatrixIndex(header->root);
    // Indexes start at 0, so the count is the highest index plus 1: a declared 10, 15 joints and a
    // highest index of 17 give 18. Comparing against at least 0 keeps the -1 for no reference from
    // changing the count.
    if (maxIndex >= std::max<int64_t>(required, 0)) required = maxIndex + 1;
    // The count is 16-bit; an index beyond it names no matrix (writes check the count).
    if (required > MODEL_MAX_S16) {
        std::fprintf(stderr, "[MODEL] matrix index %lld out of range; count held at %d\n",
                     static_cast<long long>(maxIndex), MODEL_MAX_S16);
        required = MODEL_MAX_S16;
    }
    return int32_t(required);
}

void modelCalculateRwDataLen(ModelFileHeader* header) {
    if (!header) return;
    header->initialised = 1;
    // This step links the chains that modelRequiredMatrixCount then walks, so it has to come
    // first. The total never exceeds the 16-bit limit, so the cast keeps its value.
    header->rwDataLen = int16_t(modelCalculateRwDataIndexes(header->root));
    const int32_t required = modelRequiredMatrixCount(header);
    if (required > header->matrixCount) {
        // Reported while the header still holds the declared count, which the next line raises.
        modelReportMatrixRequirement(header, required, false);
        header->matrixCount = int16_t(required);
    }
    header->renderPosCount = required;
}

// Resets the run of each node reached from `start` and links hidden chains on the way, so nodes
// inside them are reset too. modelCalculateRwDataIndexes must have assigned the indexes
// beforehand.
void modelInitRwData(ModelInstance* instance, ModelNode* start) {
    if (!instance || !instance->header || !instance->rwData || !start) return;
    ModelNode* const stop = start->parent;
    for (ModelNode* node = start; node; node = modelWalkNext(node, stop)) {
        if (!node->data) continue;
        switch (modelNodeType(node)) {
        case MODELNODE_HEADER: {
            void* run = modelGetNodeRwData(instance, node);
            uint8_t* b = slotBytes(run);
            b[0] = b[1] = b[2] = 0; // root motion off, root reset, merge root valid; byte 3 kept
            // Clears slots 1 to 21, which in ModelRootRwData run from groundY to the end of
            // mergeCurRoot.
            std::memset(slots(run) + 1, 0, 21 * sizeof(uint32_t));
            slots(run)[23] = 0; // turns left; the turn rate in slot 22 is kept
            break;
        }
        case MODELNODE_OP07: slots(modelGetNodeRwData(instance, node))[0] = 0; break;
        case MODELNODE_LOD:
            slotBytes(modelGetNodeRwData(instance, node))[0] = 0;
            node->child = static_cast<ModelNodeLodRecord*>(node->data)->chain;
            break;
        case MODELNODE_BSP: {
            slotBytes(modelGetNodeRwData(instance, node))[0] = 0;
            auto* r = static_cast<ModelNodeBspRecord*>(node->data);
            modelConcatChains(node, r->chainB, r->chainA);
            break;
        }
        case MODELNODE_OP11:
        case MODELNODE_GUNFIRE: {
            uint16_t zero = 0;
            // Clears only the first two bytes of the slot; the upper two keep their value.
            std::memcpy(modelGetNodeRwData(instance, node), &zero, sizeof zero);
            break;
        }
        case MODELNODE_SWITCH:
            slotBytes(modelGetNodeRwData(instance, node))[0] = 1;
            node->child = static_cast<ModelNodeSwitchRecord*>(node->data)->chain;
            break;
        // Forgets the instance's head. modelAttachHead starts its own walk below this node, so the
        // entry it has just registered is not cleared by the body's HEAD node.
        case MODELNODE_HEAD: portRegisterHeadForModel(instance, nullptr, nullptr); break;
        case MODELNODE_DLCOLLISION: {
            auto* r = static_cast<ModelNodeDlCollisionRecord*>(node->data);
            // Starts the node on the vertices and list of the shared record.
            modelDlColTableEnter(instance, node, r->vtx, r->gdl);
            break;
        }
        default: break;
        }
    }
}

// ---- Attachment ----------------------------------------------------------------------------------

void modelAttachHead(ModelInstance* instance, ModelNode* headNode, ModelFileHeader* headHeader) {
    if (!instance || !instance->header || !headNode || !headHeader || !headHeader->root) {
        osSyncPrintf("modelAttachHead: missing instance, node or head\n");
        return;
    }
    ModelFileHeader* body = instance->header;
    // The head's run begins right behind the slots counted so far, so it is taken before rwDataLen
    // grows. With a body of 29 slots it starts at slot 29.
    uint32_t* run = instance->rwData ? instance->rwData + std::max<int16_t>(body->rwDataLen, 0) : nullptr;
    // Registered before the walk below, because modelGetNodeRwData finds the slots of nodes under
    // a head through this entry.
    portRegisterHeadForModel(instance, headHeader, run);
    ModelNode* headRoot = headHeader->root;
    headNode->child = headRoot;
    // The root's siblings need the new parent as well: a walk climbs from the last of them and
    // must arrive at headNode to stop or carry on in the body.
    for (ModelNode* n = headRoot; n; n = n->next) n->parent = headNode;
    // Head indexes start again at 0, relative to the head's run. A body of 29 and a head of 6 make
    // 35, stored in the shared header, so instances taken later get the larger buffer.
    const int32_t grown = int32_t(body->rwDataLen) + modelCalculateRwDataIndexes(headRoot);
    body->rwDataLen = int16_t(std::min(grown, MODEL_MAX_S16));
    if (instance->header && instance->rwData) modelInitRwData(instance, headRoot);
}

// ---- Display lists -------------------------------------------------------------------------------

namespace {

struct NodeLists {
    void* primary;
    void* secondary;
};

// The lists a node yields; both null for nodes without lists.
NodeLists listsOf(const ModelNode* node) {
    if (!node->data) return {nullptr, nullptr};
    switch (modelNodeType(node)) {
    case MODELNODE_DL: {
        auto* r = static_cast<const ModelNodeDlRecord*>(node->data);
        return {r->primary, r->secondary};
    }
    case MODELNODE_DLCOLLISION: {
        auto* r = static_cast<const ModelNodeDlCollisionRecord*>(node->data);
        return {r->gdl, r->secondary};
    }
    case MODELNODE_DLPRIMARY: return {static_cast<const ModelNodeDlPrimaryRecord*>(node->data)->list, nullptr};
    default: return {nullptr, nullptr};
    }
}

// Links the iterator sees: switched and distance-banded chains always, BSP chains first chain in front.
void normaliseForIteration(ModelNode* node) {
    if (!node->data) return;
    switch (modelNodeType(node)) {
    case MODELNODE_LOD: node->child = static_cast<ModelNodeLodRecord*>(node->data)->chain; break;
    case MODELNODE_SWITCH: node->child = static_cast<ModelNodeSwitchRecord*>(node->data)->chain; break;
    case MODELNODE_BSP: {
        auto* r = static_cast<ModelNodeBspRecord*>(node->data);
        // chainA goes in front here, while the runtime-data walks put chainB first. The links
        // belong to the shared tree, so this order remains until something relinks the node.
        modelConcatChains(node, r->chainA, r->chainB);
        break;
    }
    default: break;
    }
}

void* yield(ModelDlIterator* it, void** lastList, ModelNode* node, void* list) {
    it->node = node;
    it->list = list;
    if (lastList) *lastList = list;
    return list;
}

} // namespace

// Start with it->node null and call until the result is null. The iterator remembers the node and
// the list last yielded, and finishing clears both, so a further call begins again at the root.
void* modelIterateDisplayLists(ModelFileHeader* header, ModelDlIterator* it, void** lastList) {
    if (!header || !it || !header->root) {
        if (it) it->node = nullptr;
        if (lastList) *lastList = nullptr;
        return nullptr;
    }
    ModelNode* const stop = header->root->parent;
    ModelNode* node;
    if (it->node) {
        // Still on a node that has yielded its primary list: its secondary comes next.
        const NodeLists l = listsOf(it->node);
        const int type = modelNodeType(it->node);
        // The secondary follows only while it->list equals the node's current primary. A caller
        // that swaps the primary between calls has to update it->list as well to receive the
        // secondary. A node using one list for both yields it once.
        if ((type == MODELNODE_DL || type == MODELNODE_DLCOLLISION) && it->list == l.primary && l.secondary &&
            l.secondary != it->list)
            return yield(it, lastList, it->node, l.secondary);
        node = modelWalkNext(it->node, stop);
    } else {
        node = header->root;
    }
    for (; node; node = modelWalkNext(node, stop)) {
        // Has to precede the step to the next node, which descends through the child link set
        // here.
        normaliseForIteration(node);
        const NodeLists l = listsOf(node);
        if (l.primary) return yield(it, lastList, node, l.primary);
        // For a node with only a secondary list. On resuming, it->list differs from the null
        // primary, so the list is not yielded twice.
        if (l.secondary) return yield(it, lastList, node, l.secondary);
    }
    it->node = nullptr;
    it->list = nullptr;
    if (lastList) *lastList = nullptr;
    return nullptr;
}

void modelNodeReplaceGdl(void*, ModelNode* node, void* oldList, void* newList) {
    if (!node || !node->data) return;
    switch (modelNodeType(node)) {
    case MODELNODE_DL: {
        auto* r = static_cast<ModelNodeDlRecord*>(node->data);
        // Replaces the first match only: when both fields hold oldList, the secondary keeps it.
        // The lists belong to the shared record, so the change reaches every instance of the
        // model.
        if (r->primary == oldList) r->primary = newList;
        else if (r->secondary == oldList) r->secondary = newList;
        break;
    }
    case MODELNODE_DLCOLLISION: {
        auto* r = static_cast<ModelNodeDlCollisionRecord*>(node->data);
        if (r->gdl == oldList) r->gdl = newList;
        else if (r->secondary == oldList) r->secondary = newList;
        break;
    }
    case MODELNODE_DLPRIMARY: {
        auto* r = static_cast<ModelNodeDlPrimaryRecord*>(node->data);
        if (r->list == oldList) r->list = newList;
        break;
    }
    default: break;
    }
}

// ---- Header helpers ------------------------------------------------------------------------------

void modelResetHeaderRuntimeState(ModelFileHeader* header) {
    // The model's static counts, radius and skeleton stay for the next load. With the root null,
    // get_obj_instance_controller_for_header returns null until a load fills it again.
    if (!header) return;
    header->root = nullptr;
    header->renderPosCount = 0;
    header->name = nullptr;
    header->fileData = nullptr;
    header->fileSize = 0;
    // The converted tables went with the stage's conversions: a later load that fails must not reach them.
    header->switches = nullptr;
    header->images = nullptr;
    header->nodeTable = nullptr;
    header->offsetTable = nullptr;
    header->nodeCount = 0;
    header->nodeEntries = 0;
    header->rootOffset = 0;
}

// ---- Vertex helpers ------------------------------------------------------------------------------

void modelReadOstraVertex(const void* array, int32_t n, GfxVertex* out) {
    if (!array || !out || n < 0) return;
    // Vertices are 16 bytes apart, so n = 2 reads from byte 32. There is no upper bound check; the
    // caller must know that the array reaches that far.
    const uint8_t* p = static_cast<const uint8_t*>(array) + size_t(n) * 16;
    out->x = int16_t(bigendian::read16(p));
    out->y = int16_t(bigendian::read16(p + 2));
    out->z = int16_t(bigendian::read16(p + 4));
    out->flag = bigendian::read16(p + 6);
    out->s = int16_t(bigendian::read16(p + 8));
    out->t = int16_t(bigendian::read16(p + 10));
    // These are four single bytes, so they are copied in place without a byte swap.
    std::memcpy(out->cn, p + 12, 4);
}

void modelWriteVertexToQBX(const GfxVertex* vertex, GfxVertex* out) {
    if (vertex && out) *out = *vertex;
}

void set_vtxallocator(ModelVtxAllocator allocator) { s_vtxAllocator = allocator; }
ModelVtxAllocator modelGetVtxAllocator() { return s_vtxAllocator; }
void return_null() {}
