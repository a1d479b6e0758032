// model_rwdata.cpp -- per-instance runtime data: the slot accessor, the head table, toggle overrides,
// render suppression, the DLCOLLISION table and checked access to a model's switch table.
#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/model/model.h"
#include "game/model/model_local.h"

namespace {

// Shared scratch: what callers without a run of their own read and write.
alignas(8) uint32_t s_dummyRun[MODEL_HEADER_SLOTS];     // instances without a buffer
// Kept apart from the scratch above, so stray writes for head nodes do not mix with those of
// instances without a buffer.
alignas(8) uint32_t s_dummyHeadRun[MODEL_HEADER_SLOTS]; // nodes under a head with no run
// Holds the head's header and run for the latest HEAD lookup. The next such lookup overwrites it,
// so callers must use or copy the pair before asking again.
void* s_headScratch[2];

// Growing this array may move it, so a pointer to an entry must not be held across a registration.
// Removal also moves entries.
ModelHeadEntry* s_heads = nullptr;
int32_t s_headCount = 0;
int32_t s_headCapacity = 0;

// Entries below count are live and hold one value per pair of instance and offset, in no lasting
// order. Everything at or past count is stale and must not be read.
struct OverrideTable {
    std::array<ModelNodeOverride, MODEL_OVERRIDE_ENTRIES> entries{};
    int32_t count = 0;

    ModelNodeOverride* find(const ModelInstance* instance, int32_t rel) {
        for (int32_t i = 0; i < count; ++i)
            if (entries[i].instance == instance && entries[i].relOffset == rel) return &entries[i];
        return nullptr;
    }
    void set(ModelInstance* instance, int32_t rel, int32_t value) {
        if (!instance || rel < 0) return;
        if (ModelNodeOverride* e = find(instance, rel)) {
            e->value = value;
            return;
        }
        // A full table drops a new pair without a report, while a pair already present can still
        // be updated above.
        if (count >= MODEL_OVERRIDE_ENTRIES) return;
        entries[count++] = ModelNodeOverride{instance, rel, value};
    }
    void clear(const ModelInstance* instance) {
        // Removal fills the gap from the end, so i must not advance after a match. With owners A,
        // B, A and A being cleared, the last A lands in slot 0 and is removed in turn, then B
        // moves to slot 0 and count ends at 1.
        for (int32_t i = 0; i < count;) {
            if (entries[i].instance == instance) {
                entries[i] = entries[--count]; // the last entry moves in and is examined next
            } else {
                ++i;
            }
        }
    }
};
OverrideTable s_toggles;
OverrideTable s_suppress;

// Keyed by the address of a node's runtime data, not by instance, which is why forgetting an
// instance needs the address range of its buffer.
std::array<ModelDlColEntry, MODEL_DLCOL_ENTRIES> s_dlcol{};
int32_t s_dlcolCount = 0;

ModelDlColEntry* findDlCol(const void* key) {
    for (int32_t i = 0; i < s_dlcolCount; ++i)
        if (s_dlcol[i].key == key) return &s_dlcol[i];
    return nullptr;
}

// Updates the entry of a key or appends one; false when the table is full.
void putDlCol(const void* key, void* vtx, void* gdl) {
    ModelDlColEntry* e = findDlCol(key);
    if (!e) {
        if (s_dlcolCount >= MODEL_DLCOL_ENTRIES) return;
        e = &s_dlcol[s_dlcolCount++];
        e->key = key;
    }
    // Null is stored as given; the lookup later reads a null pointer here as a wish to keep the
    // one from the node's record.
    e->vtx = vtx;
    e->gdl = gdl;
}

// The climb starts at the parent, so a HEAD node does not count as being under itself.
bool underHead(const ModelNode* node) {
    // Trees are loop-free (the converter sees to it), so the climb ends.
    for (const ModelNode* p = node ? node->parent : nullptr; p; p = p->parent)
        if (modelNodeType(p) == MODELNODE_HEAD) return true;
    return false;
}

bool nodeInTable(const ModelFileHeader* header, const ModelNode* node) {
    if (!header->nodeTable) return false;
    // Both limits apply, so the scan stops at the smaller of nodeEntries and nodeCount.
    for (int32_t i = 0; i < header->nodeEntries && i < header->nodeCount; ++i)
        if (header->nodeTable[i] == node) return true;
    return false;
}

bool insideFile(const ModelFileHeader* header, const void* p, uint64_t bytes) {
    const uint8_t* b = static_cast<const uint8_t*>(p);
    // The lower bound is tested first because a pointer before the file would give a negative
    // distance that turns huge as unsigned. In a 100-byte file, 4 bytes at offset 96 fit, while at
    // offset 97 they end at 101 and fail.
    return b >= header->fileData && uint64_t(b - header->fileData) + bytes <= header->fileSize;
}

bool fileRangeKnown(const ModelFileHeader* header) { return header->fileData && header->fileSize > 0; }

// Record sizes as the switch check knows them.
uint32_t nativeRecordBytes(int type) {
    switch (type) {
    case MODELNODE_HEADER:
    case MODELNODE_OP20: return sizeof(ModelNodeHeaderRecord);
    case MODELNODE_LOD: return sizeof(ModelNodeLodRecord);
    case MODELNODE_OP16: return sizeof(ModelNodeOp16Record);
    case MODELNODE_GROUP:
    case MODELNODE_OP03: return sizeof(ModelNodeGroupRecord);
    case MODELNODE_DL: return sizeof(ModelNodeDlRecord);
    case MODELNODE_OP17: return sizeof(ModelNodeOp17Record);
    case MODELNODE_OP05: return sizeof(ModelNodeOp05Record);
    case MODELNODE_OP06: return sizeof(ModelNodeOp06Record);
    case MODELNODE_DLPRIMARY: return sizeof(ModelNodeDlPrimaryRecord);
    case MODELNODE_OP07: return sizeof(ModelNodeOp07Record);
    case MODELNODE_BSP: return sizeof(ModelNodeBspRecord);
    case MODELNODE_GUNFIRE: return sizeof(ModelNodeGunfireRecord);
    case MODELNODE_SHADOW: return sizeof(ModelNodeShadowRecord);
    case MODELNODE_BBOX:
    case MODELNODE_INTERLINK: return sizeof(ModelNodeBboxRecord);
    case MODELNODE_OP11: return sizeof(ModelNodeOp11Record);
    case MODELNODE_SWITCH: return sizeof(ModelNodeSwitchRecord);
    case MODELNODE_GROUPSIMPLE: return sizeof(ModelNodeGroupSimpleRecord);
    case MODELNODE_HEAD: return sizeof(ModelNodeHeadRecord);
    case MODELNODE_DLCOLLISION: return sizeof(ModelNodeDlCollisionRecord);
    // Zero marks a type without a known record, which makes the switch data check refuse it even
    // when no bytes are asked for.
    default: return 0;
    }
}

} // namespace

// ---- Accessor ------------------------------------------------------------------------------------

void* modelGetNodeRwData(ModelInstance* instance, ModelNode* node) {
    // HEAD nodes are answered before the instance is checked, since their result is the pair of
    // pointers from the head table. An unregistered or null instance yields two nulls, not a null
    // result.
    if (node && modelNodeType(node) == MODELNODE_HEAD) {
        const ModelHeadEntry* e = modelFindHeadEntry(instance);
        s_headScratch[0] = e ? e->header : nullptr;
        s_headScratch[1] = e ? e->run : nullptr;
        return s_headScratch;
    }
    // The result is not null even without storage: callers get shared scratch, whose contents may
    // come from any other such caller. Code that needs the instance's own memory should go through
    // modelNodeOwnRwBytes.
    if (!instance || !instance->rwData) return s_dummyRun;
    const int32_t index = modelNodeRwIndex(node);
    if (index < 0) return s_dummyRun;
    // A node below a HEAD has an index that counts within the head's own run. Applied to the
    // body's buffer, it would land on slots belonging to body nodes.
    if (underHead(node)) {
        const ModelHeadEntry* e = modelFindHeadEntry(instance);
        return e && e->run ? static_cast<void*>(e->run + index) : static_cast<void*>(s_dummyHeadRun);
    }
    return instance->rwData + index;
}

// ---- Head table ----------------------------------------------------------------------------------

const ModelHeadEntry* modelFindHeadEntry(const ModelInstance* instance) {
    if (!instance) return nullptr;
    for (int32_t i = 0; i < s_headCount; ++i)
        if (s_heads[i].instance == instance) return &s_heads[i];
    return nullptr;
}

void portRegisterHeadForModel(ModelInstance* instance, ModelFileHeader* headHeader, uint32_t* headRun) {
    if (!instance) return;
    // An instance has at most one entry, so registering again replaces its header and run. Either
    // may be null; a null run sends the head's nodes to the scratch.
    for (int32_t i = 0; i < s_headCount; ++i) {
        if (s_heads[i].instance == instance) {
            s_heads[i].header = headHeader;
            s_heads[i].run = headRun;
            return;
        }
    }
    if (s_headCount >= s_headCapacity) {
        int32_t grown = s_headCapacity ? s_headCapacity : MODEL_HEAD_TABLE_START;
        while (grown < s_headCount + 1) grown *= 2;
        // The result goes to a separate pointer because a failed realloc leaves the old block
        // valid. The table then stays usable and just the new head is not registered.
        auto* bigger = static_cast<ModelHeadEntry*>(std::realloc(s_heads, sizeof(ModelHeadEntry) * size_t(grown)));
        if (!bigger) {
            std::fprintf(stderr, "[PORT] failed to grow head table from %d to %d entries\n", s_headCapacity, grown);
            return;
        }
        std::memset(bigger + s_headCapacity, 0, sizeof(ModelHeadEntry) * size_t(grown - s_headCapacity));
        s_heads = bigger;
        s_headCapacity = grown;
    }
    s_heads[s_headCount++] = ModelHeadEntry{instance, headHeader, headRun};
}

// Only the count is reset; the allocation and its capacity are kept for later registrations.
void portClearAllHeads() { s_headCount = 0; }

// rwData is compared as a number and not read through. Without it or its size, the head and
// override entries still go, but DLCOLLISION entries stay because their keys cannot be matched to
// the instance.
void modelForgetInstance(const ModelInstance* instance, const void* rwData, size_t bytes) {
    for (int32_t i = 0; i < s_headCount;) {
        if (s_heads[i].instance == instance) s_heads[i] = s_heads[--s_headCount];
        else ++i;
    }
    s_toggles.clear(instance);
    s_suppress.clear(instance);
    if (!rwData || bytes == 0) return;
    const uintptr_t start = reinterpret_cast<uintptr_t>(rwData);
    for (int32_t i = 0; i < s_dlcolCount;) {
        const uintptr_t key = reinterpret_cast<uintptr_t>(s_dlcol[i].key);
        // Testing the lower bound first keeps the unsigned subtraction from wrapping. With a start
        // of 0x1000 and 0x40 bytes, key 0x103C is removed and key 0x1040 is kept.
        if (key >= start && key - start < bytes) s_dlcol[i] = s_dlcol[--s_dlcolCount];
        else ++i;
    }
}

void modelForgetAllInstances() {
    s_headCount = 0;
    s_toggles.count = 0;
    s_suppress.count = 0;
    s_dlcolCount = 0;
}

// ---- Overrides -----------------------------------------------------------------------------------

void portSetNodeToggleOverride(ModelInstance* instance, int32_t relOffset, int32_t value) {
    s_toggles.set(instance, relOffset, value);
}
void portClearNodeToggleOverridesForModel(ModelInstance* instance) { s_toggles.clear(instance); }
void portSetNodeRenderSuppress(ModelInstance* instance, int32_t relOffset, int32_t value) {
    s_suppress.set(instance, relOffset, value);
}
void portClearNodeRenderSuppressForModel(ModelInstance* instance) { s_suppress.clear(instance); }

// A stored value of 0 still counts as found. When nothing is found, *value is left untouched, so
// the caller must test the result first.
bool modelFindToggleOverride(const ModelInstance* instance, int32_t relOffset, int32_t* value) {
    if (!instance || relOffset < 0) return false;
    const ModelNodeOverride* e = s_toggles.find(instance, relOffset);
    if (e && value) *value = e->value;
    return e != nullptr;
}

bool modelIsNodeRenderSuppressed(const ModelInstance* instance, int32_t relOffset) {
    if (!instance || relOffset < 0) return false;
    for (int32_t i = 0; i < s_suppress.count; ++i) {
        const ModelNodeOverride& e = s_suppress.entries[i];
        // Unlike a toggle, an entry with value 0 means not suppressed, so setting 0 lifts the
        // suppression while the entry keeps its slot.
        if (e.instance == instance && e.relOffset == relOffset && e.value != 0) return true;
    }
    return false;
}

const ModelNodeOverride* modelToggleOverrides(int32_t* count) {
    // The returned array has a fixed size, and just the first count entries are live. Clearing can
    // reorder them, so an index should not be kept.
    if (count) *count = s_toggles.count;
    return s_toggles.entries.data();
}
const ModelNodeOverride* modelRenderSuppressions(int32_t* count) {
    if (count) *count = s_suppress.count;
    return s_suppress.entries.data();
}

// ---- DLCOLLISION table ---------------------------------------------------------------------------

void modelDlColTableEnter(ModelInstance* instance, ModelNode* node, void* vtx, void* gdl) {
    // This entry point accepts a node of any type, whereas modelSetDlColRuntimePointers insists on
    // DLCOLLISION.
    if (!instance || !node) return;
    putDlCol(modelGetNodeRwData(instance, node), vtx, gdl);
}

void modelSetDlColRuntimePointers(ModelInstance* instance, ModelNode* node, void* vtx, void* gdl) {
    if (!instance || !node || modelNodeType(node) != MODELNODE_DLCOLLISION) return;
    putDlCol(modelGetNodeRwData(instance, node), vtx, gdl);
}

const ModelDlColEntry* modelDlColTable(int32_t* count) {
    if (count) *count = s_dlcolCount;
    return s_dlcol.data();
}

void* modelGetDlColRuntimePointers(ModelInstance* instance, ModelNode* node, void** vtx, void** gdl) {
    void* v = nullptr;
    void* g = nullptr;
    if (instance && node && node->data && modelNodeType(node) == MODELNODE_DLCOLLISION) {
        auto* r = static_cast<ModelNodeDlCollisionRecord*>(node->data);
        // The record supplies the defaults and the table overrides each pointer on its own. An
        // entry with a gdl but a null vtx gives the table's gdl with the record's vtx.
        v = r->vtx;
        g = r->gdl;
        if (const ModelDlColEntry* e = findDlCol(modelGetNodeRwData(instance, node))) {
            if (e->gdl) g = e->gdl;
            if (e->vtx) v = e->vtx;
        }
    }
    if (vtx) *vtx = v;
    if (gdl) *gdl = g;
    return g;
}

// ---- Switch table --------------------------------------------------------------------------------

ModelNode* modelGetSwitchNodeBounded(ModelFileHeader* header, int32_t n) {
    if (!header || n < 0 || !header->switches || n >= header->switchCount) return nullptr;
    ModelNode* node = header->switches[n];
    // An empty slot is not final: the repair tries to resolve it from the raw file and stores what
    // it finds, so later calls return it directly.
    return node ? node : modelRepairSwitchNodeFromOstraHeader(header, n);
}

ModelNode* modelGetSwitchNodeSafe(ModelFileHeader* header, int32_t n) {
    ModelNode* node = modelGetSwitchNodeBounded(header, n);
    // A node is accepted if it lies wholly inside the file data or is listed in the node table.
    // When the file range is unknown, this check is skipped.
    if (node && fileRangeKnown(header) && !insideFile(header, node, sizeof(ModelNode)) && !nodeInTable(header, node))
        return nullptr;
    return node;
}

void* modelGetSwitchDataSafe(ModelFileHeader* header, int32_t n, uint32_t bytesNeeded) {
    ModelNode* node = modelGetSwitchNodeBounded(header, n);
    if (!node || !node->data) return nullptr;
    const uint32_t size = nativeRecordBytes(modelNodeType(node));
    // The size comes from the node's type, so asking for more bytes than that record holds fails
    // before any address is compared.
    if (size == 0 || size < bytesNeeded) return nullptr;
    if (bytesNeeded && fileRangeKnown(header) && !insideFile(header, node->data, bytesNeeded) &&
        !nodeInTable(header, node))
        return nullptr;
    return node->data;
}

ModelNode* modelRepairSwitchNodeFromOstraHeader(ModelFileHeader* header, int32_t n) {
    if (!header || !header->switches || n < 0 || n >= header->switchCount || !header->fileData ||
        !header->offsetTable || !header->nodeTable || header->nodeCount <= 0)
        return nullptr;
    // The file starts with the switch address table; an unknown size leaves nothing readable.
    if (header->fileSize < uint64_t(n) * 4 + 4) return nullptr;
    const uint32_t word = bigendian::read32(header->fileData + uint64_t(n) * 4);
    if (word <= 0x04FFFFFFu) return nullptr;
    // Only node entries: a word naming a data record must not pass for a node.
    for (int32_t i = 0; i < header->nodeEntries && i < header->nodeCount; ++i) {
        // offsetTable and nodeTable run in parallel: the index whose offset plus the segment base
        // equals the file's word also gives the node in memory.
        if (uint32_t(header->offsetTable[i]) + modelfmt::kSegmentBase == word) {
            header->switches[n] = static_cast<ModelNode*>(header->nodeTable[i]);
            return header->switches[n];
        }
    }
    return nullptr;
}

// Returns null whenever the accessor answered with scratch or with a head's separate run, so a
// non-null result lies inside the instance's own buffer.
uint8_t* modelNodeOwnRwBytes(ModelInstance* instance, ModelNode* node) {
    if (!instance || !instance->rwData || !instance->header || !node) return nullptr;
    auto* run = static_cast<uint8_t*>(modelGetNodeRwData(instance, node));
    const auto* start = reinterpret_cast<uint8_t*>(instance->rwData);
    // The length counts 32-bit slots, so 10 means 40 bytes. A negative length is clamped to 0,
    // which leaves an empty range and a null result.
    const auto* end = start + size_t(std::max<int16_t>(instance->header->rwDataLen, 0)) * sizeof(uint32_t);
    return run >= start && run < end ? run : nullptr;
}

bool modelNodeRecordPosition(const ModelNode* node, Coord3d* out) {
    if (!node || !node->data || !out) return false;
    // Covers GUNFIRE besides the group types. For other types it returns false and leaves the
    // output unchanged.
    switch (modelNodeType(node)) {
    case MODELNODE_GROUP:
    case MODELNODE_OP03: {
        const auto* r = static_cast<const ModelNodeGroupRecord*>(node->data);
        *out = {r->x, r->y, r->z};
        return true;
    }
    case MODELNODE_GROUPSIMPLE: {
        const auto* r = static_cast<const ModelNodeGroupSimpleRecord*>(node->data);
        *out = {r->x, r->y, r->z};
        return true;
    }
    case MODELNODE_GUNFIRE: {
        const auto* r = static_cast<const ModelNodeGunfireRecord*>(node->data);
        *out = {r->pos[0], r->pos[1], r->pos[2]};
        return true;
    }
    default: return false;
    }
}
