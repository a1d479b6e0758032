// memp.cpp -- the seven bump-allocated memory banks laid over the game pool.
#include "game/memp/memp.h"

#include <cstdio>

#include "game/debnotice/debnotice.h"
#include "game/lang/lang.h"

// Carves one pool into banks and hands out 16-byte aligned blocks by moving a bank's position
// forward; a block is not freed on its own, the bank is rewound whole. mempCheckMemflagTokens
// records the pool in bank 0, and mempSetBankStarts works out the other banks' limits from it.
// Those banks come out closed, so mempResetBank must open one before it can allocate. A request
// that does not fit falls back to the permanent bank and sets needmemallocation, which then
// changes how resizes and size queries pick their bank.
MempBank g_mempPools[MEMP_BANK_COUNT];
// Proportions, not bytes: of 82 + 15 = 97 parts bank 4 gets 82, so an 8388608-byte pool splits at
// 7091400, rounded down to 7091392.
const MempSizeEntry sdefaultmvals[4] = {{2, 0}, {4, 82}, {6, 15}, {0, 0}};
int needmemallocation;

namespace {
int s_mempDebugNotice;

// Works in 64 bits so that a length near UINT32_MAX rounds up to 0x100000000 instead of wrapping
// to 0.
constexpr uint64_t roundUp16(uint64_t v) { return (v + 15) & ~uint64_t(15); }

bool validBank(int n) { return n >= 0 && n < MEMP_BANK_COUNT; }

// What refers into the stage bank (the converted models and model instances) ends with it; its owner
// registers the release when it first holds such things.
void (*s_stageRelease)() = nullptr;

void releaseStageModels() {
    if (s_stageRelease) s_stageRelease();
}

// A resize leaves the position wherever the kept bytes end; the next block still starts on a
// 16-byte boundary, since the structures laid into it need their natural alignment.
uint8_t* nextBlock(const MempBank& b) {
    // The outer mask turns a gap of 16 into 0: an address ending in hex 5 moves on 11 bytes, one
    // ending in 0 stays.
    return b.position + ((16 - (reinterpret_cast<uintptr_t>(b.position) & 15)) & 15);
}

size_t roomLeft(const MempBank& b) {
    if (!b.position || b.end < b.position) return 0;
    uint8_t* next = nextBlock(b);
    return next <= b.end ? size_t(b.end - next) : 0;
}

// Token values are bank proportions or byte counts; keep them in the s32 range they live in.
int32_t tokenSize(const char* text) {
    uint64_t v = tokenReadNumber(text);
    return v > uint64_t(INT32_MAX) ? INT32_MAX : int32_t(v);
}

void logPosZero(int bank, uint64_t size) {
    std::fprintf(stderr, "[MEMP] mempAllocBytesInBank: pool %d pos==0, alloc %u bytes failed\n", bank,
                 unsigned(size));
}

void* bump(MempBank& b, uint64_t size) {
    uint8_t* result = nextBlock(b);
    b.position += size;
    b.recent = result;
    return result;
}

// The notice registry's entries past its arena come from the permanent bank.
void* debOverflow(uint32_t size) { return mempAllocBytesInBank(size, MEMP_BANK_PERMANENT); }
} // namespace

void mempInit() {
    debSetOverflowAllocator(debOverflow);
    debTryAdd(&s_mempDebugNotice, "memp_c_debug");
}

void mempResetForRun() {
    debSetOverflowAllocator(debOverflow);
    for (MempBank& b : g_mempPools) b = MempBank{};
    needmemallocation = 0;
    mempPoolZero();
}

void mempCheckMemflagTokens(uint8_t* pool, size_t length) {
    g_mempPools[0] = MempBank{pool, nullptr, pool + length, nullptr};

    int32_t bank2 = sdefaultmvals[0].size;
    int32_t bank4 = sdefaultmvals[1].size;
    int32_t bank6 = sdefaultmvals[2].size;
    if (const char* t = tokenFind(1, "-mf")) bank2 = tokenSize(t);
    if (const char* t = tokenFind(1, "-ml")) bank4 = tokenSize(t);
    if (const char* t = tokenFind(1, "-me")) bank6 = tokenSize(t);
    // Reached by a zero "-me" token, since the default is 15. The two sizes then add up to the
    // pool length, so the later scaling leaves them as bytes: 0x800000 - 0x4A000 gives bank 4
    // 0x7B6000.
    if (bank6 == 0) {
        // Byte counts that add up to the pool: the permanent bank takes a fixed tail.
        bank2 = 0;
        bank6 = int32_t(j_text_trigger ? MEMP_PERMANENT_LANGUAGE_BYTES : MEMP_PERMANENT_DEFAULT_BYTES);
        bank4 = int32_t(length) - bank6;
    }
    const MempSizeEntry list[4] = {{2, bank2}, {4, bank4}, {6, bank6}, {0, 0}};
    mempSetBankStarts(list);
}

void mempSetBankStarts(const MempSizeEntry* list) {
    int64_t sizes[MEMP_BANK_COUNT] = {};
    for (int i = 0; list; i++) {
        if (i > 0 && list[i].bank == 0) break;
        if (validBank(list[i].bank)) sizes[list[i].bank] = list[i].size < 0 ? 0 : list[i].size;
    }

    int64_t cumulative[MEMP_BANK_COUNT - 1];
    int64_t sum = 0;
    for (int k = 0; k < MEMP_BANK_COUNT - 1; k++) {
        sum += sizes[k];
        cumulative[k] = sum;
    }
    const int64_t total = sum + sizes[6];
    uint8_t* pool = g_mempPools[0].start;
    const int64_t poolLength = g_mempPools[0].end - pool;

    int64_t boundary[MEMP_BANK_COUNT - 1];
    for (int k = 0; k < MEMP_BANK_COUNT - 1; k++) {
        // When all sizes are zero every boundary is 0, which leaves the whole pool to bank 6.
        int64_t b = total > 0 ? cumulative[k] * poolLength / total : 0;
        boundary[k] = b & ~int64_t(15);
    }
    for (int k = 1; k <= 5; k++) {
        // The null position keeps the bank closed until mempResetBank. Neighbours share a
        // boundary, so a bank of size 0 is empty.
        g_mempPools[k] = MempBank{pool + boundary[k - 1], nullptr, pool + boundary[k], nullptr};
    }
    g_mempPools[6] = MempBank{pool + boundary[5], nullptr, pool + (poolLength & ~int64_t(15)), nullptr};
}

void mempSetStageReleaseHook(void (*release)()) { s_stageRelease = release; }

void mempResetBank(int n) {
    if (!validBank(n)) return;
    // The release comes first: once the position is rewound, new blocks may overwrite what the
    // models refer to.
    if (n == MEMP_BANK_STAGE) releaseStageModels();
    MempBank& b = g_mempPools[n];
    b.position = b.start;
    b.recent = nullptr;
}

void mempNullNextEntryInBank(int n) {
    // A bank that is already closed returns here, so the stage release does not run twice for one
    // closing.
    if (!validBank(n) || !g_mempPools[n].position) return;
    if (n == MEMP_BANK_STAGE) releaseStageModels();
    g_mempPools[n].position = nullptr;
}

void* mempAllocBytesInBank(uint32_t length, int n) {
    const uint64_t size = roundUp16(length);
    if (!validBank(n)) {
        logPosZero(n, size);
        return nullptr;
    }
    MempBank& b = g_mempPools[n];
    // A closed bank fails outright; only an open one that is too full falls back to the permanent
    // bank.
    if (!b.position) {
        needmemallocation = 1;
        logPosZero(n, size);
        return nullptr;
    }
    if (b.end < b.position) {
        std::fprintf(stderr, "[MEMP] mempAllocBytesInBank: pool %d end < pos, alloc %u bytes failed\n", n,
                     unsigned(size));
        return nullptr;
    }
    if (roomLeft(b) >= size) return bump(b, size);

    MempBank& perm = g_mempPools[MEMP_BANK_PERMANENT];
    if (!perm.position) {
        needmemallocation = 1;
        logPosZero(MEMP_BANK_PERMANENT, size);
        return nullptr;
    }
    // When n is already the permanent bank, the same shortage is found again here and the request
    // is refused.
    if (roomLeft(perm) < size) {
        std::fprintf(stderr, "[MEMP] mempAllocBytesInBank: permanent pool overflow, alloc %u bytes failed\n",
                     unsigned(size));
        return nullptr;
    }
    needmemallocation = 1;
    return bump(perm, size);
}

void* mempAllocPackedBytesInBank(uint32_t packed) {
    // The low three bits name the bank: 0x804 asks for 0x100 bytes from bank 4.
    return mempAllocBytesInBank(packed >> 3, int(packed & 7));
}

int mempAddEntryOfSizeToBank(void* address, uint32_t size, int n) {
    if (!validBank(n)) {
        std::fprintf(stderr, "[MEMP] mempAddEntryOfSizeToBank: pool %d does not exist, resize refused\n", n);
        return 0;
    }
    uint8_t* a = static_cast<uint8_t*>(address);
    // A spilled block lies in the permanent bank though the caller names the bank it asked for;
    // without this switch it would count as not the most recent.
    if (needmemallocation && a && a == g_mempPools[MEMP_BANK_PERMANENT].recent) n = MEMP_BANK_PERMANENT;
    MempBank& b = g_mempPools[n];
    if (!a || a != b.recent) return 2;
    if (!b.position) {
        std::fprintf(stderr, "[MEMP] mempAddEntryOfSizeToBank: pool %d pos==0, resize to %u bytes refused\n", n,
                     size);
        return 0;
    }
    if (b.end < b.position || a < b.start || a > b.end || size_t(b.end - a) < size) {
        std::fprintf(stderr, "[MEMP] mempAddEntryOfSizeToBank: pool %d resize to %u bytes passes the end, refused\n",
                     n, size);
        return 0;
    }
    b.position = a + size;
    return 1;
}

uint32_t mempGetBankSizeLeft(int n) {
    if (!validBank(n)) return 0;
    // After a spill or a closed-bank failure, a query for any valid bank reports the permanent
    // bank's room.
    if (needmemallocation || (n == MEMP_BANK_STAGE && g_mempPools[n].start == g_mempPools[n].end)) {
        n = MEMP_BANK_PERMANENT;
    }
    // A closed bank has no room: its position is null, not an address.
    return uint32_t(roomLeft(g_mempPools[n]));
}

int mempPtrIsInBank(const void* address, int n, size_t length) {
    if (!validBank(n) || length == 0 || !address) return 0;
    uintptr_t a = reinterpret_cast<uintptr_t>(address);
    // A range that wraps past the top of the address space could otherwise pass the upper
    // comparison below.
    if (a + length < a) return 0;
    const MempBank& b = g_mempPools[n];
    if (!b.start || !b.position || !b.end || b.end < b.position) return 0;
    return a >= reinterpret_cast<uintptr_t>(b.start) && a + length <= reinterpret_cast<uintptr_t>(b.position) ? 1 : 0;
}

void nulled_mempLoopAllMemBanks() {}
