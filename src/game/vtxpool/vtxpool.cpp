// vtxpool.cpp -- first-fit vertex pools with merging release and per-frame compaction
#include "game/vtxpool/vtxpool.h"

#include <initializer_list>

#include "game/lv/lv.h"
#include "game/memp/memp.h"
#include "game/player/player.h"
#include "game/prop/prop.h"

// Hands out runs of 16-byte vertex units from two pools allocated at stage load. Each pool is one
// stretch of memory described by a fixed array of block descriptors, linked in address order from
// descriptor 0. Allocation splits a free block, release joins it again with free neighbours, and
// compaction lets object blocks with equal keys share one copy. The free unit count must change
// along with every block that is taken or given back, because both allocation and compaction
// decide by it.
VtxPool g_VtxPoolChr;
VtxPool g_VtxPoolObj;

namespace {

// Capacity in 16-byte units, and the number of descriptors, which limits how many blocks the pool
// can be split into.
struct PoolSize {
    int32_t units;
    int32_t blocks;
};
constexpr PoolSize kSmall = {500, 20};
constexpr PoolSize kChrMulti = {3000, 80};
constexpr PoolSize kObjSolo = {1500, 40};

void poolSetUp(VtxPool* pool, PoolSize size, uint8_t* units, VtxPoolBlock* blocks) {
    if (units == nullptr || blocks == nullptr) {
        // The bank is full: an empty pool refuses every request.
        *pool = VtxPool{};
        return;
    }
    pool->units = units;
    pool->unitCount = size.units;
    pool->blocks = blocks;
    pool->blockCount = size.blocks;
    // Sizes and free counts are 16-bit, so a pool must stay below 32768 units; the largest here
    // has 3000.
    pool->freeUnits = int16_t(size.units);
    // Descriptor 0 starts as one free block over the whole pool, and the rest are marked unused.
    // It stays the head of the list, since merging only retires the later block of a pair.
    blocks[0] = VtxPoolBlock{units, 0, 0, int16_t(size.units), 0, -1, -1};
    for (int32_t i = 1; i < size.blocks; i++) blocks[i] = VtxPoolBlock{nullptr, 0, 0, 0, -1, -1, -1};
}

VtxPool* poolById(int32_t id) {
    if (id == VTXPOOL_ID_CHR) return &g_VtxPoolChr;
    if (id == VTXPOOL_ID_OBJ) return &g_VtxPoolObj;
    return nullptr;
}

// Joins block `i` with its following block, which must be free.
void mergeNext(VtxPool* pool, int16_t i) {
    VtxPoolBlock& b = pool->blocks[i];
    VtxPoolBlock& n = pool->blocks[b.next];
    b.size = int16_t(b.size + n.size);
    // Puts the descriptor back among the spares that vtxPoolAlloc looks for when it splits a
    // block.
    n.refs = -1;
    b.next = n.next;
    if (b.next >= 0) pool->blocks[b.next].prev = i;
}

// A negative index means there is no neighbour, which counts as not free, so callers can pass next
// and prev unchecked.
bool isFree(const VtxPool* pool, int16_t i) { return i >= 0 && pool->blocks[i].refs == 0; }

} // namespace

void vtxPoolsInit() {
    const bool multi = getPlayerCount() > 1;
    const int32_t stage = lvlGetCurrentStageToLoad();
    const PoolSize chr = multi ? kChrMulti : kSmall;
    // Several players, or stage 29 or 30, give the object pool 500 units instead of 1500.
    const PoolSize obj = (multi || stage == 29 || stage == 30) ? kSmall : kObjSolo;

    auto* chrBlocks = static_cast<VtxPoolBlock*>(
        mempAllocBytesInBank(uint32_t(chr.blocks) * sizeof(VtxPoolBlock), MEMP_BANK_STAGE));
    auto* chrUnits = static_cast<uint8_t*>(mempAllocBytesInBank(uint32_t(chr.units) * VTXPOOL_UNIT_BYTES, MEMP_BANK_STAGE));
    auto* objBlocks = static_cast<VtxPoolBlock*>(
        mempAllocBytesInBank(uint32_t(obj.blocks) * sizeof(VtxPoolBlock), MEMP_BANK_STAGE));
    auto* objUnits = static_cast<uint8_t*>(mempAllocBytesInBank(uint32_t(obj.units) * VTXPOOL_UNIT_BYTES, MEMP_BANK_STAGE));
    poolSetUp(&g_VtxPoolChr, chr, chrUnits, chrBlocks);
    poolSetUp(&g_VtxPoolObj, obj, objUnits, objBlocks);
}

// Takes the first free block in address order that is large enough and returns its start, or null.
// The keys are stored for vtxPoolCompact, which treats object blocks with equal keys as the same
// data.
void* vtxPoolAlloc(int32_t n, int32_t poolId, int32_t key1, int32_t key2) {
    VtxPool* pool = poolById(poolId);
    // This only rules out hopeless requests. Enough free units in total may still be spread over
    // blocks that are each too small, so the walk below is needed.
    if (pool == nullptr || pool->blocks == nullptr || n <= 0 || pool->freeUnits < n) return nullptr;

    int16_t i = 0;
    for (int32_t steps = 0; i >= 0 && steps < pool->blockCount; steps++) {
        const VtxPoolBlock& b = pool->blocks[i];
        if (b.refs == 0 && b.size >= n) break;
        i = b.next;
    }
    // The walk can also stop at its step limit on an unsuitable block, so the block is tested
    // again.
    if (i < 0 || pool->blocks[i].refs != 0 || pool->blocks[i].size < n) return nullptr;

    VtxPoolBlock& b = pool->blocks[i];
    b.refs = 1;
    b.key1 = key1;
    b.key2 = key2;
    if (b.size == n) {
        pool->freeUnits = int16_t(pool->freeUnits - n);
        return b.units;
    }
    int16_t spare = -1;
    for (int32_t k = 0; k < pool->blockCount; k++) {
        if (pool->blocks[k].refs == -1) {
            spare = int16_t(k);
            break;
        }
    }
    if (spare < 0) {
        // No descriptor for the rest: the caller gets the whole block.
        pool->freeUnits = int16_t(pool->freeUnits - b.size);
        return b.units;
    }
    VtxPoolBlock& r = pool->blocks[spare];
    // The rest becomes a new free block right behind the first. Taking 100 units from 1500 leaves
    // 1400, starting 1600 bytes further on.
    r = VtxPoolBlock{b.units + size_t(n) * VTXPOOL_UNIT_BYTES, 0, 0, int16_t(b.size - n), 0, b.next, i};
    if (b.next >= 0) pool->blocks[b.next].prev = spare;
    b.next = spare;
    b.size = int16_t(n);
    pool->freeUnits = int16_t(pool->freeUnits - n);
    return b.units;
}

void vtxPoolRelease(void* p) {
    auto* u = static_cast<uint8_t*>(p);
    VtxPool* pool = nullptr;
    for (VtxPool* cand : {&g_VtxPoolChr, &g_VtxPoolObj}) {
        // The upper bound is the start of the pool's last unit. A pointer in neither pool is
        // ignored, and so is one that is not the start of a block.
        if (cand->units != nullptr && u >= cand->units &&
            u <= cand->units + size_t(cand->unitCount - 1) * VTXPOOL_UNIT_BYTES) {
            pool = cand;
        }
    }
    if (pool == nullptr) return;

    int16_t i = 0;
    for (int32_t steps = 0; i >= 0 && steps < pool->blockCount; steps++) {
        if (pool->blocks[i].units == u) break;
        i = pool->blocks[i].next;
    }
    if (i < 0 || pool->blocks[i].units != u) return;
    VtxPoolBlock& b = pool->blocks[i];
    // A second release of a free block would mark a linked descriptor unused.
    if (b.refs <= 0) return;
    // After compaction a block can have several users, and only the last release frees it.
    if (--b.refs != 0) return;
    pool->freeUnits = int16_t(pool->freeUnits + b.size);
    // The following block is joined first. If the previous one absorbed this block first,
    // descriptor i would be retired and could no longer take in its neighbour.
    if (isFree(pool, b.next)) mergeNext(pool, i);
    if (isFree(pool, b.prev)) mergeNext(pool, b.prev);
}

void vtxPoolRetargetObjects(void* oldBlock, void* newBlock) { objRetargetDlColVertices(oldBlock, newBlock); }

void vtxPoolCompact() {
    VtxPool* pool = &g_VtxPoolObj;
    if (pool->blocks == nullptr) return;
    const int32_t quarter = pool->unitCount / 4;
    // With 1500 units nothing happens while 375 or more are free.
    if (pool->freeUnits >= quarter) return;

    bool shared = false;
    for (int32_t i = 0; i < pool->blockCount; i++) {
        for (int32_t j = i + 1; j < pool->blockCount; j++) {
            VtxPoolBlock& a = pool->blocks[i];
            VtxPoolBlock& b = pool->blocks[j];
            // Only blocks in use are compared, and by keys alone; the vertices themselves are not
            // looked at.
            if (a.refs <= 0 || b.refs <= 0 || a.key1 != b.key1 || a.key2 != b.key2) continue;
            // Objects move to the kept copy and their user count is added to it, so each of them
            // can still release once. The duplicate then counts as free.
            vtxPoolRetargetObjects(b.units, a.units);
            a.refs = int16_t(a.refs + b.refs);
            b.refs = 0;
            pool->freeUnits = int16_t(pool->freeUnits + b.size);
            shared = true;
        }
    }
    // The duplicates were freed without joining them to their neighbours, so this pass along the
    // list merges adjacent free blocks.
    if (shared) {
        int16_t i = 0;
        // Each step either advances or frees a descriptor, so twice the count bounds the walk.
        for (int32_t steps = 0; i >= 0 && steps < 2 * pool->blockCount; steps++) {
            const VtxPoolBlock& b = pool->blocks[i];
            if (b.refs == 0 && isFree(pool, b.next)) {
                mergeNext(pool, i);
                continue;  // the grown block may meet another free neighbour
            }
            i = b.next;
        }
    }
    // Sharing may not have freed enough; then one more attempt is made through the object code,
    // once per call.
    if (pool->freeUnits < quarter) objFreeOneForVertexMemory();
}

void null_init_main_1() {}
