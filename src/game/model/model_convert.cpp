// model_convert.cpp -- console model files into native node trees: the graph walk, the link and
// fix-up passes, the header tables, the validation report and the allocation list that bank 4's
// reset frees. Every address of a file is untrusted: anything whose record would end past the
// loaded size counts as no reference.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/model/model.h"
#include "game/model/model_local.h"
#include "platform/env/switches.h"

using namespace modelfmt;

namespace {

// Turns a loaded big-endian model file into native nodes and records that a ModelFileHeader then
// points at. A stack-driven walk first converts what the root, the switch words, the tree links
// and the record references reach, storing file offsets as it goes. Once the nodes exist, later
// passes look those offsets up in a hash index to fill links and record references, and a last
// pass cuts loops and doubly owned nodes. Native objects live on one shared allocation list, while
// many of their pointers still aim into the file buffer, so that buffer must outlive them. Lookups
// by file position work from the header's tables afterwards.
void* cZalloc(size_t bytes) { return std::calloc(1, bytes); }
void cRelease(void* p) { std::free(p); }
// Both hooks carry a contract: zalloc must return zeroed memory, because unset record fields and
// the placed flags are read as zero, and release must accept null, because first-time growth and
// cleanup pass it null pointers.
ModelConvertHeap s_heap{cZalloc, cRelease};

// Every object conversion makes is pushed here and freed with bank 4.
struct AllocCell {
    // Links to the cell pushed just before this one, so walking the list goes from newest to
    // oldest.
    AllocCell* next;
    void* allocation;
};
// Outlives a single conversion and stays newest first. That order lets a conversion remember the
// head at its start and undo exactly its own allocations by popping back to it.
AllocCell* s_nativeAllocHead = nullptr;

// Pops and frees cells down to (not including) `until`.
void freeCellsUntil(AllocCell* until) {
    // Passing null empties the list. So would an `until` that is no longer on it, since the loop
    // then finds no cell to stop at; a saved mark is useful only while its cell is alive.
    while (s_nativeAllocHead && s_nativeAllocHead != until) {
        AllocCell* c = s_nativeAllocHead;
        // The next link must be read before the cell itself is released two lines down.
        s_nativeAllocHead = c->next;
        s_heap.release(c->allocation);
        s_heap.release(c);
    }
}

// Must stay a power of two: the hash index starts at twice this size, 1024, and doubles from
// there, and its slot arithmetic masks with capacity minus one.
constexpr int32_t kTableStart = 512;
constexpr int32_t kStackStart = 128;

// Ties a file offset to the object made from it. In the record table the pointer can be null, for
// a node type that has no native record.
struct Pair {
    int32_t offset;
    void* ptr;
};

// One conversion's working state.
struct Convert {
    // The file bytes stay in file order during conversion, apart from the image entries' texture
    // numbers, and the later passes read links from them again.
    uint8_t* data = nullptr;
    uint64_t size = 0;
    // A node's position here equals its tableIndex and the value stored for it in the hash index;
    // the three must agree.
    Pair* nodes = nullptr;
    int32_t nodeCount = 0, nodeCap = 0;
    Pair* records = nullptr;
    int32_t recordCount = 0, recordCap = 0;
    // File offsets still to be visited. Duplicates and offsets outside the file may be pushed, as
    // they are sorted out when popped.
    int32_t* stack = nullptr;
    int32_t stackCount = 0, stackCap = 0;
    // Open-addressing index from a node's file offset to its node-table position.
    int32_t* hashKeys = nullptr;
    // A negative value marks an empty slot. The key cannot serve for that, because zeroed keys
    // look like offset 0.
    int32_t* hashValues = nullptr;
    uint32_t hashCap = 0;
    // Set by a refused allocation and not cleared again. The passes stop on it, and the whole
    // conversion is then undone.
    bool failed = false;
    // Links removed while the tree is made finite; used for the warning at the end.
    int32_t cuts = 0;
};

// The sum is done in 64 bits so that it cannot wrap: offset 4294967280 plus 32 bytes gives
// 4294967312, which fails the test, where a 32-bit sum would give 16 and pass. A range ending
// exactly at the file size fits.
bool fits(const Convert& c, uint32_t offset, uint32_t bytes) { return uint64_t(offset) + bytes <= c.size; }

uint32_t word32(const uint8_t* p) { return bigendian::read32(p); }
// The word is put in host order first and its bits are then copied, so 0x3F800000 reads as 1.0.
// Copying avoids reading an integer through a float pointer.
float f32(const uint8_t* p) {
    const uint32_t w = bigendian::read32(p);
    float f;
    std::memcpy(&f, &w, sizeof f);
    return f;
}

// A pointer into the file for an address that lands inside it; null otherwise.
void* pointerInto(const Convert& c, uint32_t word) {
    // Only the first byte is checked to lie in the file. Whoever reads through the result has to
    // bound the length itself.
    if (!isAddress(word) || addressOffset(word) >= c.size) return nullptr;
    return c.data + addressOffset(word);
}

// Zero-filled allocation on the allocation list; null (and nothing kept) when either part fails.
void* tracked(Convert& c, size_t bytes) {
    // The object is allocated before its list cell, and a refused cell gives the object back at
    // once. An object is thus either on the list or gone, which is what lets callers return on
    // failure without freeing what they got here.
    void* p = s_heap.zalloc(bytes);
    if (!p) {
        c.failed = true;
        return nullptr;
    }
    auto* cell = static_cast<AllocCell*>(s_heap.zalloc(sizeof(AllocCell)));
    if (!cell) {
        s_heap.release(p);
        c.failed = true;
        return nullptr;
    }
    cell->allocation = p;
    cell->next = s_nativeAllocHead;
    s_nativeAllocHead = cell;
    modelHoldStageMemory();
    return p;
}

// Grows a work array by doubling (from `start`); false when the heap refuses.
template <typename T>
bool grow(Convert& c, T*& items, int32_t count, int32_t& cap, int32_t start) {
    // Makes room for one more item. The stack, for example, goes from 0 to 128, and then to 256
    // when the 129th offset is pushed.
    if (count < cap) return true;
    const int32_t newCap = cap ? cap * 2 : start;
    auto* bigger = static_cast<T*>(s_heap.zalloc(sizeof(T) * size_t(newCap)));
    // The old array is left in place on failure, so the caller's normal cleanup still frees it.
    if (!bigger) {
        c.failed = true;
        return false;
    }
    // Items are moved as raw bytes, so T must be a plain type without constructors or
    // self-pointers.
    if (items) std::memcpy(bigger, items, sizeof(T) * size_t(count));
    s_heap.release(items);
    items = bigger;
    cap = newCap;
    return true;
}

// Multiplies and keeps the low bits, which needs a power-of-two capacity. Offset 16 in a table of
// 1024 lands in slot 784.
uint32_t hashOf(int32_t key, uint32_t cap) { return (uint32_t(key) * 2654435761u) & (cap - 1); }

int32_t hashFind(const Convert& c, int32_t key) {
    if (!c.hashCap) return -1;
    // Probes forward with wraparound until the key or an empty slot turns up. The search ends
    // because insertion keeps at least half the slots empty.
    for (uint32_t i = hashOf(key, c.hashCap);; i = (i + 1) & (c.hashCap - 1)) {
        if (c.hashValues[i] < 0) return -1;
        if (c.hashKeys[i] == key) return c.hashValues[i];
    }
}

bool hashInsert(Convert& c, int32_t key, int32_t value) {
    // Kept at most half full, doubling as the node table does.
    if (uint32_t(c.nodeCount) * 2 >= c.hashCap) {
        const uint32_t newCap = c.hashCap ? c.hashCap * 2 : uint32_t(kTableStart) * 2;
        auto* keys = static_cast<int32_t*>(s_heap.zalloc(sizeof(int32_t) * newCap));
        auto* values = static_cast<int32_t*>(s_heap.zalloc(sizeof(int32_t) * newCap));
        if (!keys || !values) {
            s_heap.release(keys);
            s_heap.release(values);
            c.failed = true;
            return false;
        }
        // Zeroed memory would make each slot look occupied by node 0, so the empty mark has to be
        // written before rehashing.
        for (uint32_t i = 0; i < newCap; ++i) values[i] = -1;
        for (uint32_t i = 0; i < c.hashCap; ++i) {
            if (c.hashValues[i] < 0) continue;
            // A slot depends on the capacity, so entries are placed anew instead of copied across.
            uint32_t j = hashOf(c.hashKeys[i], newCap);
            while (values[j] >= 0) j = (j + 1) & (newCap - 1);
            keys[j] = c.hashKeys[i];
            values[j] = c.hashValues[i];
        }
        s_heap.release(c.hashKeys);
        s_heap.release(c.hashValues);
        c.hashKeys = keys;
        c.hashValues = values;
        c.hashCap = newCap;
    }
    // Does not look for an equal key; the caller must have checked with hashFind that the offset
    // is new.
    uint32_t i = hashOf(key, c.hashCap);
    while (c.hashValues[i] >= 0) i = (i + 1) & (c.hashCap - 1);
    c.hashKeys[i] = key;
    c.hashValues[i] = value;
    return true;
}

bool push(Convert& c, uint32_t word) {
    // A word that is no address counts as success with nothing pushed, so false from here means
    // that memory ran out and nothing else.
    if (!isAddress(word)) return true;
    if (!grow(c, c.stack, c.stackCount, c.stackCap, kStackStart)) return false;
    c.stack[c.stackCount++] = int32_t(addressOffset(word));
    return true;
}

// The converted node at an address, or null.
ModelNode* resolveNode(const Convert& c, uint32_t word) {
    // Gives an answer only for nodes already converted, so references are resolved after the whole
    // graph has been walked. A link to a skipped node, such as one with an invalid type, comes
    // back null.
    if (!isAddress(word)) return nullptr;
    const int32_t i = hashFind(c, int32_t(addressOffset(word)));
    return i < 0 ? nullptr : static_cast<ModelNode*>(c.nodes[i].ptr);
}

ImageEntry* imageCopy(Convert& c, uint32_t word) {
    if (!isAddress(word) || !fits(c, addressOffset(word), kImageEntryBytes)) return nullptr;
    const uint8_t* p = c.data + addressOffset(word);
    auto* e = static_cast<ImageEntry*>(tracked(c, sizeof(ImageEntry)));
    if (!e) return nullptr;
    e->texturenum = bigendian::read32(p);
    // The remaining eight bytes are taken over as they stand in the file, without byte swapping.
    std::memcpy(reinterpret_cast<uint8_t*>(e) + 4, p + 4, 8);
    return e;
}

ModelNodeEntry* entryArray(Convert& c, int32_t count, uint32_t word) {
    if (count <= 0 || !isAddress(word)) return nullptr;
    const uint32_t off = addressOffset(word);
    // The length is worked out in 64 bits, so a huge count from the file cannot wrap into a small
    // one. The array is taken whole or not at all: one entry past the end drops it, while the
    // record keeps its count, so readers must test the pointer.
    if (uint64_t(off) + uint64_t(count) * entry::kBytes > c.size) return nullptr;
    auto* entries = static_cast<ModelNodeEntry*>(tracked(c, sizeof(ModelNodeEntry) * size_t(count)));
    if (!entries) return nullptr;
    for (int32_t i = 0; i < count; ++i) {
        const uint8_t* p = c.data + off + uint32_t(i) * entry::kBytes;
        entries[i].raw[0] = p[entry::kRaw];
        entries[i].raw[1] = p[entry::kRaw + 1];
        entries[i].value = bigendian::read16(p + entry::kValue);
        // Still points into the file buffer, or is null when the address lies outside it.
        entries[i].pointer = pointerInto(c, bigendian::read32(p + entry::kPointer));
    }
    return entries;
}

template <typename T>
T* newRecord(Convert& c) {
    return static_cast<T*>(tracked(c, sizeof(T)));
}

// The native record of a node type from its file bytes (node references come later, in the
// fix-up pass). Null for types without a record and on a failed allocation.
void* convertRecord(Convert& c, int type, const uint8_t* r) {
    switch (type) {
    case MODELNODE_HEADER:
    case MODELNODE_OP20: {
        auto* n = newRecord<ModelNodeHeaderRecord>(c);
        if (!n) return nullptr;
        n->matrix = int32_t(word32(r + header::kMatrix));
        n->copied0 = int16_t(bigendian::read16(r + header::kHalves));
        n->copied1 = int16_t(bigendian::read16(r + header::kHalves + 2));
        n->rwIndex = int16_t(bigendian::read16(r + header::kHalves + 4));
        n->copied2 = int16_t(bigendian::read16(r + header::kHalves + 6));
        return n;
    }
    case MODELNODE_GROUP:
    case MODELNODE_OP03: {
        auto* n = newRecord<ModelNodeGroupRecord>(c);
        if (!n) return nullptr;
        n->x = f32(r + group::kX);
        n->y = f32(r + group::kY);
        n->z = f32(r + group::kZ);
        n->joint = int16_t(bigendian::read16(r + group::kJoint));
        n->mainMatrix = int16_t(bigendian::read16(r + group::kMain));
        n->halfMatrix = int16_t(bigendian::read16(r + group::kHalf));
        n->scaleMatrix = int16_t(bigendian::read16(r + group::kScale));
        n->size = f32(r + group::kSize);
        return n;
    }
    case MODELNODE_DL: {
        auto* n = newRecord<ModelNodeDlRecord>(c);
        if (!n) return nullptr;
        n->primary = pointerInto(c, word32(r + dl::kPrimary));
        n->secondary = pointerInto(c, word32(r + dl::kSecondary));
        n->fileBase = c.data;
        n->pointer = pointerInto(c, word32(r + dl::kPointer));
        n->field = int16_t(bigendian::read16(r + dl::kField));
        n->modelType = r[dl::kModelType];
        return n;
    }
    case MODELNODE_OP05: {
        auto* n = newRecord<ModelNodeOp05Record>(c);
        if (!n) return nullptr;
        n->count = int32_t(word32(r + op05::kCount));
        n->pointerA = pointerInto(c, word32(r + op05::kPointerA));
        n->pointerB = pointerInto(c, word32(r + op05::kPointerB));
        // Copied byte for byte, so multi-byte values inside the block keep file order, unlike the
        // words around it.
        std::memcpy(n->block, r + op05::kBlock, sizeof n->block);
        n->word = int32_t(word32(r + op05::kWord));
        n->fileBase = c.data;
        return n;
    }
    case MODELNODE_OP06: {
        auto* n = newRecord<ModelNodeOp06Record>(c);
        if (!n) return nullptr;
        for (int i = 0; i < 5; ++i) n->words[i] = int32_t(word32(r + 4 * i));
        n->fileBase = c.data;
        return n;
    }
    case MODELNODE_OP07: {
        auto* n = newRecord<ModelNodeOp07Record>(c);
        if (!n) return nullptr;
        n->count = int32_t(word32(r + op07::kCount));
        n->pointerA = pointerInto(c, word32(r + op07::kPointerA));
        n->pointerB = pointerInto(c, word32(r + op07::kPointerB));
        std::memcpy(n->table, r + op07::kTable, sizeof n->table);
        n->copied = int16_t(bigendian::read16(r + op07::kHalves));
        n->rwIndex = int16_t(bigendian::read16(r + op07::kHalves + 2));
        n->fileBase = c.data;
        return n;
    }
    case MODELNODE_LOD: {
        auto* n = newRecord<ModelNodeLodRecord>(c);
        if (!n) return nullptr;
        n->nearDist = f32(r + lod::kNear);
        n->farDist = f32(r + lod::kFar);
        n->rwIndex = int16_t(bigendian::read16(r + lod::kHalves));
        n->copied = int16_t(bigendian::read16(r + lod::kHalves + 2));
        return n;
    }
    case MODELNODE_BSP: {
        auto* n = newRecord<ModelNodeBspRecord>(c);
        if (!n) return nullptr;
        for (int i = 0; i < 3; ++i) {
            n->point[i] = f32(r + bsp::kPoint + 4 * i);
            n->normal[i] = f32(r + bsp::kNormal + 4 * i);
        }
        n->normalMode = int16_t(bigendian::read16(r + bsp::kMode));
        n->rwIndex = int16_t(bigendian::read16(r + bsp::kRwIndex));
        return n;
    }
    case MODELNODE_BBOX:
    case MODELNODE_INTERLINK: {
        auto* n = newRecord<ModelNodeBboxRecord>(c);
        if (!n) return nullptr;
        n->part = int32_t(word32(r));
        // Fills six floats through a pointer to the first, so the members from xmin on must stay
        // contiguous and in file order.
        float* f = &n->xmin;
        for (int i = 0; i < 6; ++i) f[i] = f32(r + 4 + 4 * i);
        return n;
    }
    case MODELNODE_OP11: {
        auto* n = newRecord<ModelNodeOp11Record>(c);
        if (!n) return nullptr;
        for (int i = 0; i < 16; ++i) n->words[i] = word32(r + op11::kWords + 4 * i);
        n->size = f32(r + op11::kSize);
        n->rwIndex = int16_t(bigendian::read16(r + op11::kHalves));
        n->copied = int16_t(bigendian::read16(r + op11::kHalves + 2));
        n->fileBase = c.data;
        return n;
    }
    case MODELNODE_GUNFIRE: {
        auto* n = newRecord<ModelNodeGunfireRecord>(c);
        if (!n) return nullptr;
        for (int i = 0; i < 3; ++i) {
            n->pos[i] = f32(r + 4 * i);
            n->extent[i] = f32(r + 12 + 4 * i);
        }
        n->size = f32(r + gunfire::kSize);
        n->rwIndex = int16_t(bigendian::read16(r + gunfire::kHalves));
        n->copied = int16_t(bigendian::read16(r + gunfire::kHalves + 2));
        n->fileBase = c.data;
        n->image = imageCopy(c, word32(r + gunfire::kImage));
        return n;
    }
    case MODELNODE_SHADOW: {
        auto* n = newRecord<ModelNodeShadowRecord>(c);
        if (!n) return nullptr;
        n->x = f32(r);
        n->z = f32(r + 4);
        n->words[0] = word32(r + 8);
        n->words[1] = word32(r + 12);
        n->size = f32(r + shadow::kSize);
        n->fileBase = c.data;
        n->image = imageCopy(c, word32(r + shadow::kImage));
        return n;
    }
    case MODELNODE_OP16: {
        auto* n = newRecord<ModelNodeOp16Record>(c);
        if (!n) return nullptr;
        for (int i = 0; i < 6; ++i) n->words[i] = word32(r + 4 * i);
        return n;
    }
    case MODELNODE_OP17: {
        auto* n = newRecord<ModelNodeOp17Record>(c);
        if (!n) return nullptr;
        for (int i = 0; i < 5; ++i) n->words[i] = word32(r + 4 * i);
        n->wordA = int32_t(word32(r + op17::kWordA));
        n->wordB = int32_t(word32(r + op17::kWordB));
        return n;
    }
    case MODELNODE_SWITCH: {
        auto* n = newRecord<ModelNodeSwitchRecord>(c);
        if (!n) return nullptr;
        n->rwIndex = int16_t(bigendian::read16(r + swtch::kHalves));
        n->copied = int16_t(bigendian::read16(r + swtch::kHalves + 2));
        return n;
    }
    case MODELNODE_GROUPSIMPLE: {
        auto* n = newRecord<ModelNodeGroupSimpleRecord>(c);
        if (!n) return nullptr;
        n->x = f32(r + groupsimple::kX);
        n->y = f32(r + groupsimple::kY);
        n->z = f32(r + groupsimple::kZ);
        n->matrix = int16_t(bigendian::read16(r + groupsimple::kMatrix));
        n->group2 = bigendian::read16(r + groupsimple::kGroup2);
        n->size = f32(r + groupsimple::kSize);
        return n;
    }
    case MODELNODE_DLPRIMARY: {
        auto* n = newRecord<ModelNodeDlPrimaryRecord>(c);
        if (!n) return nullptr;
        // The count is kept even if the vertices are dropped below, so code that draws must test
        // the pointer as well. Each unit of the count takes 64 bytes: a count of 3 needs 192 bytes
        // from the vertex address on.
        n->count = int32_t(word32(r + dlprimary::kCount));
        n->vertices = pointerInto(c, word32(r + dlprimary::kVertices));
        // The quads are read every frame: an array that runs past the file is dropped here.
        if (n->count < 0 ||
            (n->count > 0 && (!n->vertices || uint64_t(static_cast<uint8_t*>(n->vertices) - c.data) +
                                                      uint64_t(n->count) * 64 > c.size)))
            n->vertices = nullptr;
        n->list = pointerInto(c, word32(r + dlprimary::kList));
        n->fileBase = c.data;
        return n;
    }
    case MODELNODE_HEAD: {
        auto* n = newRecord<ModelNodeHeadRecord>(c);
        if (!n) return nullptr;
        n->rwIndex = int16_t(bigendian::read16(r + head::kRwIndex));
        return n;
    }
    case MODELNODE_DLCOLLISION: {
        auto* n = newRecord<ModelNodeDlCollisionRecord>(c);
        if (!n) return nullptr;
        n->gdl = pointerInto(c, word32(r + dlcol::kList));
        n->secondary = pointerInto(c, word32(r + dlcol::kSecondary));
        n->vtx = pointerInto(c, word32(r + dlcol::kVertices));
        n->vertexCount = int16_t(bigendian::read16(r + dlcol::kHalves));
        n->copied = int16_t(bigendian::read16(r + dlcol::kHalves + 2));
        n->pointerA = pointerInto(c, word32(r + dlcol::kPointerA));
        n->pointerB = pointerInto(c, word32(r + dlcol::kPointerB));
        n->modelType = int16_t(bigendian::read16(r + dlcol::kModelType));
        n->rwIndex = int16_t(bigendian::read16(r + dlcol::kRwIndex));
        n->fileBase = c.data;
        return n;
    }
    default: return nullptr;
    }
}

// The record of a node type as the file holds it, when the node's data address names one that
// lies inside the file; null otherwise.
const uint8_t* fileRecord(const Convert& c, const ModelNode* node, int32_t nodeOffset) {
    const uint32_t word = bigendian::read32(c.data + nodeOffset + node::kData);
    const uint32_t bytes = recordBytes(modelNodeType(node));
    if (!isAddress(word) || !bytes || !fits(c, addressOffset(word), bytes)) return nullptr;
    return c.data + addressOffset(word);
}

// Converts every node reachable from `start` that is not converted yet.
void convertNodeGraph(Convert& c, uint32_t startOffset) {
    if (!push(c, address(startOffset))) return;
    while (c.stackCount > 0 && !c.failed) {
        const int32_t off = c.stack[--c.stackCount];
        // The index test is what ends the walk: parent, previous and next links lead back to nodes
        // already seen, and these are dropped here.
        if (off < 0 || !fits(c, uint32_t(off), node::kBytes) || hashFind(c, off) >= 0) continue;
        const uint8_t* rec = c.data + off;
        const uint16_t typeWord = bigendian::read16(rec + node::kTypeWord);
        // The low byte selects the type, while the full word is stored in the node.
        const int type = typeWord & 0xFF;
        if (type > kMaxNodeType) {
            std::fprintf(stderr, "[MODEL-CONVERT] ERROR: invalid opcode 0x%04X at node_off=%d\n", typeWord, off);
            // The bad node's own links are not followed, and links to it later resolve to null.
            // The rest of the file is still converted.
            continue;
        }
        auto* node = static_cast<ModelNode*>(tracked(c, sizeof(ModelNode)));
        // The array slot is secured before the index entry, and both use the count before it is
        // raised, so the index names the position filled just below. On failure the node is
        // already on the allocation list and is freed with the rest.
        if (!node || !grow(c, c.nodes, c.nodeCount, c.nodeCap, kTableStart) || !hashInsert(c, off, c.nodeCount)) return;
        node->type = typeWord;
        node->tableIndex = c.nodeCount;
        c.nodes[c.nodeCount++] = Pair{off, node};

        const uint32_t dataWord = bigendian::read32(rec + node::kData);
        const uint32_t bytes = recordBytes(type);
        // A record that would end past the file is no reference.
        if (isAddress(dataWord) && (!bytes || fits(c, addressOffset(dataWord), bytes))) {
            const uint8_t* r = c.data + addressOffset(dataWord);
            // A type without a record size gets a null record but still an entry in the record
            // table, so its offset remains known to lookups.
            void* record = bytes ? convertRecord(c, type, r) : nullptr;
            // Tests the failure flag and not the record, since an image copy can fail inside a
            // record that was itself allocated.
            if (c.failed || !grow(c, c.records, c.recordCount, c.recordCap, kTableStart)) return;
            // Two nodes that share one data address get a native record each, and thus two entries
            // with the same offset.
            c.records[c.recordCount++] = Pair{int32_t(addressOffset(dataWord)), record};
            node->data = record;
            // Nodes a record names are converted even when no tree link reaches them.
            bool ok = true;
            // These references must be pushed here because fixUp only looks nodes up and does not
            // convert them.
            switch (type) {
            case MODELNODE_OP07:
                ok = push(c, bigendian::read32(r + op07::kNodeA)) && push(c, bigendian::read32(r + op07::kNodeB));
                break;
            case MODELNODE_LOD: ok = push(c, bigendian::read32(r + lod::kChain)); break;
            case MODELNODE_BSP:
                ok = push(c, bigendian::read32(r + bsp::kChainA)) && push(c, bigendian::read32(r + bsp::kChainB));
                break;
            case MODELNODE_SHADOW: ok = push(c, bigendian::read32(r + shadow::kNode)); break;
            case MODELNODE_OP17: ok = push(c, bigendian::read32(r + op17::kNode)); break;
            case MODELNODE_SWITCH: ok = push(c, bigendian::read32(r + swtch::kChain)); break;
            default: break;
            }
            if (!ok) return;
        }
        // Parent, next, previous, first child: the first child is converted next.
        if (!push(c, bigendian::read32(rec + node::kParent)) || !push(c, bigendian::read32(rec + node::kNext)) ||
            !push(c, bigendian::read32(rec + node::kPrev)) || !push(c, bigendian::read32(rec + node::kChild)))
            return;
    }
}

// Resolves each node's record references: node fields, entry arrays, OP11's cleared word.
void fixUp(Convert& c, int32_t i) {
    auto* node = static_cast<ModelNode*>(c.nodes[i].ptr);
    const int type = modelNodeType(node);
    // Nodes without a native record have nothing to fill in, and types above OP20 hold no
    // references handled here.
    if (!node->data || type > MODELNODE_OP20) return;
    const uint8_t* r = fileRecord(c, node, c.nodes[i].offset);
    if (!r) return;
    switch (type) {
    case MODELNODE_HEADER:
    case MODELNODE_OP20:
        static_cast<ModelNodeHeaderRecord*>(node->data)->farNode =
            resolveNode(c, bigendian::read32(r + header::kFarNode));
        break;
    case MODELNODE_GROUP:
    case MODELNODE_OP03:
        static_cast<ModelNodeGroupRecord*>(node->data)->farNode =
            resolveNode(c, bigendian::read32(r + group::kFarNode));
        break;
    case MODELNODE_OP05: {
        auto* n = static_cast<ModelNodeOp05Record*>(node->data);
        n->entries = entryArray(c, n->count, bigendian::read32(r + op05::kEntries));
        break;
    }
    case MODELNODE_OP07: {
        auto* n = static_cast<ModelNodeOp07Record*>(node->data);
        n->nodeA = resolveNode(c, bigendian::read32(r + op07::kNodeA));
        n->nodeB = resolveNode(c, bigendian::read32(r + op07::kNodeB));
        n->entries = entryArray(c, n->count, bigendian::read32(r + op07::kEntries));
        break;
    }
    case MODELNODE_LOD: {
        auto* n = static_cast<ModelNodeLodRecord*>(node->data);
        n->chain = resolveNode(c, bigendian::read32(r + lod::kChain));
        // Replaces the child link read from the file, so the link pass must already have run. The
        // tree walk then reaches the band's chain as ordinary children.
        node->child = n->chain;
        break;
    }
    case MODELNODE_BSP: {
        auto* n = static_cast<ModelNodeBspRecord*>(node->data);
        n->chainA = resolveNode(c, bigendian::read32(r + bsp::kChainA));
        n->chainB = resolveNode(c, bigendian::read32(r + bsp::kChainB));
        break;
    }
    case MODELNODE_OP11: static_cast<ModelNodeOp11Record*>(node->data)->words[15] = 0; break;
    case MODELNODE_SHADOW:
        static_cast<ModelNodeShadowRecord*>(node->data)->groundNode =
            resolveNode(c, bigendian::read32(r + shadow::kNode));
        break;
    case MODELNODE_OP17:
        static_cast<ModelNodeOp17Record*>(node->data)->node = resolveNode(c, bigendian::read32(r + op17::kNode));
        break;
    case MODELNODE_SWITCH:
        static_cast<ModelNodeSwitchRecord*>(node->data)->chain = resolveNode(c, bigendian::read32(r + swtch::kChain));
        break;
    default: break;
    }
}

// Makes the linked nodes a tree every walk can finish: each node sits in one sibling chain, its
// parent link names the chain's owner, and no chain loops. A link into a node already placed is
// cut (a loop, or a node reached from two parents); chain heads that a record names may stay
// when they already hang under the same node. A well-formed file needs no change.
bool sanitiseTree(Convert& c, ModelNode* root) {
    struct Work {
        ModelNode** link;
        ModelNode* owner;
        bool chainHead;
    };
    // Indexed by tableIndex. The extra byte keeps the request above zero when no node was
    // converted.
    uint8_t* placed = static_cast<uint8_t*>(s_heap.zalloc(size_t(c.nodeCount) + 1));
    Work* work = nullptr;
    int32_t workCount = 0, workCap = 0;
    if (!placed) {
        c.failed = true;
        return false;
    }
    // Null links are skipped as success, so false again means out of memory. Storing the link's
    // address is sound while the list grows, because the links sit in nodes, records or locals and
    // not in the list.
    auto pushWork = [&](ModelNode** link, ModelNode* owner, bool head) {
        if (!*link) return true;
        if (!grow(c, work, workCount, workCap, kStackStart)) return false;
        work[workCount++] = Work{link, owner, head};
        return true;
    };
    auto placeFrom = [&](ModelNode** startLink, ModelNode* startOwner) {
        if (!pushWork(startLink, startOwner, true)) return false;
        while (workCount > 0) {
            const Work w = work[--workCount];
            ModelNode** at = w.link;
            bool head = w.chainHead;
            while (ModelNode* x = *at) {
                if (placed[x->tableIndex]) {
                    // Example: a switch S has A both as child and as chain. The child goes first
                    // and places A under S; the chain head then finds A placed under the same
                    // owner and stays. If A's next leads back to S, that is no chain head, so it
                    // is nulled and counted.
                    if (!(head && x->parent == w.owner)) {
                        *at = nullptr;
                        ++c.cuts;
                    }
                    break;
                }
                placed[x->tableIndex] = 1;
                // Overrides the parent named in the file with the owner of the chain that reached
                // the node.
                x->parent = w.owner;
                // Record chains first, so the node's own child chain is placed before them.
                if (x->data) {
                    switch (modelNodeType(x)) {
                    case MODELNODE_SWITCH: {
                        auto* r = static_cast<ModelNodeSwitchRecord*>(x->data);
                        if (!pushWork(&r->chain, x, true)) return false;
                        break;
                    }
                    case MODELNODE_BSP: {
                        auto* r = static_cast<ModelNodeBspRecord*>(x->data);
                        if (!pushWork(&r->chainB, x, true)) return false;
                        if (!pushWork(&r->chainA, x, true)) return false;
                        break;
                    }
                    default: break;
                    }
                }
                // Pushed last and therefore popped before this node's record chains. The siblings
                // are finished first, since the loop goes on along next.
                if (!pushWork(&x->child, x, true)) return false;
                // From here on the link is a sibling link, for which an already placed target
                // means a loop or a second owner, so the exception for chain heads ends.
                at = &x->next;
                head = false;
            }
        }
        return true;
    };
    bool ok = true;
    if (root) {
        // The root hangs from nothing until a body attaches it.
        ModelNode* rootLink = root;
        ok = placeFrom(&rootLink, nullptr);
    }
    // Nodes no chain reaches (switch targets, record-only nodes) form chains of their own, under
    // their parent when that one is already placed.
    for (int32_t i = 0; ok && i < c.nodeCount; ++i) {
        auto* n = static_cast<ModelNode*>(c.nodes[i].ptr);
        if (placed[i]) continue;
        // Read before placing, because placeFrom overwrites the parent. A parent not placed yet
        // does not count, and the chain then gets no owner.
        ModelNode* owner = n->parent && placed[n->parent->tableIndex] ? n->parent : nullptr;
        ModelNode* link = n;
        ok = placeFrom(&link, owner);
    }
    // A distance band's chain is its first child.
    for (int32_t i = 0; ok && i < c.nodeCount; ++i) {
        auto* n = static_cast<ModelNode*>(c.nodes[i].ptr);
        // Copied back from the child link because the walk may have cut that link; the record
        // would otherwise still name the removed chain.
        if (modelNodeType(n) == MODELNODE_LOD && n->data) static_cast<ModelNodeLodRecord*>(n->data)->chain = n->child;
    }
    s_heap.release(work);
    s_heap.release(placed);
    return ok;
}

// Frees the work arrays but not the nodes and records they name, which belong to the allocation
// list. The hash capacity keeps its value, so no hashFind or resolveNode may follow.
void releaseWork(Convert& c) {
    s_heap.release(c.nodes);
    s_heap.release(c.records);
    s_heap.release(c.stack);
    s_heap.release(c.hashKeys);
    s_heap.release(c.hashValues);
    c.nodes = nullptr;
    c.records = nullptr;
    c.stack = nullptr;
    c.hashKeys = nullptr;
    c.hashValues = nullptr;
}

bool verbose() { return sw::HALVO_VERBOSE.on(); }

} // namespace

// Null restores the C heap. Listed objects are released through whichever heap is set at that
// time, so change it only while the list is empty.
void modelConvertSetHeap(const ModelConvertHeap* heap) { s_heap = heap ? *heap : ModelConvertHeap{cZalloc, cRelease}; }

// Headers are not touched, so their root, switches and tables must not be used after this call.
void modelConvertFreeAll() { freeCellsUntil(nullptr); }

void modelConvertOstraBinary(ModelFileHeader* header, uint8_t* data, uint64_t size) {
    if (!header) return;
    // Both counts are copied before the header's runtime state is reset, so conversion works with
    // the values the caller supplied.
    const int16_t sw = header->switchCount;
    const int16_t img = header->imageCount;
    modelResetHeaderRuntimeState(header);
    header->fileData = data;
    header->fileSize = size;
    // The cast lets one test cover both ends: -1 becomes 65535, and a limit below 32768 turns away
    // negative counts too.
    if (uint16_t(sw) > kMaxTableCount || uint16_t(img) > kMaxTableCount) {
        std::fprintf(stderr, "[MODEL-CONVERT] ERROR: bad header values (sw=%d tex=%d)\n", sw, img);
        return;
    }
    const uint32_t rootOff = rootOffset(uint32_t(sw), uint32_t(img));
    // The reads of switch words and image entries below have no bounds test of their own and rely
    // on this one.
    if (!data || uint64_t(rootOff) + node::kBytes > size) {
        std::fprintf(stderr, "[MODEL-CONVERT] ERROR: file of %llu bytes too short for its tables (sw=%d tex=%d)\n",
                     static_cast<unsigned long long>(size), sw, img);
        return;
    }

    // The texture number of each image entry reads natively from here on.
    uint8_t* table = data + kSwitchWordBytes * uint32_t(sw);
    for (int i = 0; i < img; ++i) {
        uint8_t* e = table + kImageEntryBytes * uint32_t(i);
        // The bytes 00 00 01 2C become a native 300. This rewrites the buffer, so the same loaded
        // bytes must go through once; on a little-endian host a second pass would swap them back.
        const uint32_t w = bigendian::read32(e);
        std::memcpy(e, &w, sizeof w);
    }

    Convert c;
    c.data = data;
    c.size = size;
    // Marks where this conversion's allocations begin, for the undo on failure.
    AllocCell* const before = s_nativeAllocHead;

    convertNodeGraph(c, rootOff);
    for (int i = 0; i < sw && !c.failed; ++i) {
        const uint32_t word = bigendian::read32(data + kSwitchWordBytes * uint32_t(i));
        // Switch targets may lie outside the root's tree. Those already converted are skipped when
        // popped.
        if (isAddress(word)) convertNodeGraph(c, addressOffset(word));
    }

    // Links, then record references.
    for (int32_t i = 0; i < c.nodeCount && !c.failed; ++i) {
        auto* node = static_cast<ModelNode*>(c.nodes[i].ptr);
        const uint8_t* rec = data + c.nodes[i].offset;
        // Needs the finished walk, since a link can name a node converted later. Unresolved
        // targets become null.
        node->parent = resolveNode(c, bigendian::read32(rec + node::kParent));
        node->next = resolveNode(c, bigendian::read32(rec + node::kNext));
        node->prev = resolveNode(c, bigendian::read32(rec + node::kPrev));
        node->child = resolveNode(c, bigendian::read32(rec + node::kChild));
    }
    // Must follow the link loop: a distance band's child is replaced here, and the reverse order
    // would put the file's link back.
    for (int32_t i = 0; i < c.nodeCount && !c.failed; ++i) fixUp(c, i);

    // Has to come before releaseWork frees the index. The root is null when its node was rejected,
    // even though switch targets may have been converted.
    const int32_t rootIndex = hashFind(c, int32_t(rootOff));
    ModelNode* root = rootIndex < 0 ? nullptr : static_cast<ModelNode*>(c.nodes[rootIndex].ptr);
    // The result can be ignored because a failure also sets the flag tested below.
    if (!c.failed) sanitiseTree(c, root);

    ModelNode** switches = nullptr;
    if (!c.failed && sw != 0) {
        switches = static_cast<ModelNode**>(tracked(c, sizeof(ModelNode*) * size_t(sw)));
        for (int i = 0; switches && i < sw; ++i)
            switches[i] = resolveNode(c, bigendian::read32(data + kSwitchWordBytes * uint32_t(i)));
    }

    void** nodeTable = nullptr;
    int32_t* offsetTable = nullptr;
    // Nodes come first and records after them: 5 nodes and 3 records give 8 slots, with the
    // records in 5 to 7. The header then gets nodeCount 8 and nodeEntries 5.
    const int32_t total = c.nodeCount > 0 ? c.nodeCount + c.recordCount : 0;
    if (!c.failed && total > 0) {
        nodeTable = static_cast<void**>(tracked(c, sizeof(void*) * size_t(total)));
        offsetTable = nodeTable ? static_cast<int32_t*>(tracked(c, sizeof(int32_t) * size_t(total))) : nullptr;
        for (int32_t i = 0; offsetTable && i < c.nodeCount; ++i) {
            nodeTable[i] = c.nodes[i].ptr;
            offsetTable[i] = c.nodes[i].offset;
        }
        for (int32_t i = 0; offsetTable && i < c.recordCount; ++i) {
            nodeTable[c.nodeCount + i] = c.records[i].ptr;
            offsetTable[c.nodeCount + i] = c.records[i].offset;
        }
    }
    const int32_t converted = c.nodeCount;
    releaseWork(c);

    // The root and tables are stored in the header only past this point, so a failed conversion
    // does not hand it pointers to freed objects.
    if (c.failed) {
        // Only this conversion's objects: the list also holds every model converted since the
        // last bank-4 reset.
        freeCellsUntil(before);
        std::fprintf(stderr, "[MODEL-CONVERT] ERROR: out of memory after %d nodes; model not converted\n", converted);
        header->rootOffset = rootOff;
        return;
    }
    if (c.cuts > 0)
        std::fprintf(stderr, "[MODEL-CONVERT] WARNING: %d node links cut (loops or nodes with two parents)\n", c.cuts);

    header->root = root;
    header->rootOffset = rootOff;
    header->switches = switches;
    // Points at the entries in the file buffer, whose texture numbers were made native above.
    header->images = reinterpret_cast<ImageEntry*>(table);
    header->nodeTable = nodeTable;
    header->offsetTable = offsetTable;
    header->nodeCount = total;
    header->nodeEntries = total > 0 ? converted : 0;
    modelValidateConvertedTree(header);
}

// Counts and reports without changing the tree. Nodes of types that have no record also add to
// null_rodata, and a node without data is not counted as a missing primary list.
void modelValidateConvertedTree(ModelFileHeader* header) {
    if (!header || !header->root) return;
    int32_t nodes = 0, nullData = 0, dls = 0, dlNullPrimary = 0, op11 = 0, op05NullChildren = 0;
    // The root may hang under a body by the time this runs, so its current parent is given to the
    // walk as the boundary.
    ModelNode* const stop = header->root->parent;
    for (ModelNode* n = header->root; n; n = modelWalkNext(n, stop)) {
        ++nodes;
        if (!n->data) ++nullData;
        switch (modelNodeType(n)) {
        case MODELNODE_DL:
            ++dls;
            if (n->data && !static_cast<ModelNodeDlRecord*>(n->data)->primary) ++dlNullPrimary;
            break;
        case MODELNODE_DLCOLLISION:
            ++dls;
            if (n->data && !static_cast<ModelNodeDlCollisionRecord*>(n->data)->gdl) ++dlNullPrimary;
            break;
        case MODELNODE_DLPRIMARY:
            ++dls;
            if (n->data && !static_cast<ModelNodeDlPrimaryRecord*>(n->data)->list) ++dlNullPrimary;
            break;
        case MODELNODE_OP11: ++op11; break;
        case MODELNODE_OP05:
            if (n->data) {
                auto* r = static_cast<ModelNodeOp05Record*>(n->data);
                if (r->count > 0 && !r->entries) ++op05NullChildren;
            }
            break;
        default: break;
        }
    }
    // Missing OP05 entries alone do not trigger the line; they show up when something else does or
    // when the verbose switch is on.
    if (verbose() || nullData > 0 || dlNullPrimary > 0)
        std::fprintf(stderr,
                     "[MODEL_VALIDATE] nodes=%d null_rodata=%d dl=%d dl_null_primary=%d op11_deferred=%d "
                     "op05_null_children=%d\n",
                     nodes, nullData, dls, dlNullPrimary, op11, op05NullChildren);
}

void* modelLookupByRootOffsetEx(const ModelFileHeader* header, int32_t relOffset, int32_t* status) {
    int32_t dummy;
    // Lets the code below set a status unconditionally, even if the caller passed none.
    int32_t& st = status ? *status : dummy;
    if (!header || !header->fileData || !header->nodeTable || !header->offsetTable) {
        st = MODEL_LOOKUP_NO_TABLES;
        return nullptr;
    }
    // Signed 64-bit, so negative offsets can reach data ahead of the root: root offset 64 with -8
    // gives 56, and the file must then hold at least 60 bytes.
    const int64_t pos = int64_t(header->rootOffset) + relOffset;
    // The size is always known once converted; an unknown one leaves nothing readable.
    if (pos < 0 || uint64_t(pos) + 4 > header->fileSize) {
        st = MODEL_LOOKUP_OUT_OF_FILE;
        return nullptr;
    }
    const uint32_t word = bigendian::read32(header->fileData + pos);
    if (word == 0) {
        st = MODEL_LOOKUP_ZERO_WORD;
        return nullptr;
    }
    if (!isAddress(word)) {
        st = MODEL_LOOKUP_NOT_ADDRESS;
        return nullptr;
    }
    const int32_t off = int32_t(addressOffset(word));
    // Takes the first match. Nodes precede records in the table, so a node wins over a record at
    // the same offset.
    for (int32_t i = 0; i < header->nodeCount; ++i) {
        if (header->offsetTable[i] == off) {
            st = MODEL_LOOKUP_FOUND;
            // Can be null although the status says found, for a record whose type has no native
            // form. The status tells this apart from a failed lookup.
            return header->nodeTable[i];
        }
    }
    st = MODEL_LOOKUP_NO_OBJECT;
    return nullptr;
}

// Drops the status, so a null result does not say which step failed; use the Ex form where that
// matters.
void* modelLookupByRootOffset(const ModelFileHeader* header, int32_t relOffset) {
    return modelLookupByRootOffsetEx(header, relOffset, nullptr);
}
