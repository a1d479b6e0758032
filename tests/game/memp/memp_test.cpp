// Memory banks, memory-size tokens and the stage heap.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/debnotice/debnotice.h"
#include "game/lang/lang.h"
#include "game/memp/memp.h"

namespace {

size_t bankLength(int n) { return size_t(g_mempPools[n].end - g_mempPools[n].start); }

// Lays the banks over the real pool with the given token string and opens banks 4 and 6,
// as the boot and the first stage load do.
uint8_t* layOut(const char* tokens) {
    uint8_t* pool = mempPoolAcquire();
    EXPECT_NE(pool, nullptr);
    mempResetForRun();
    tokenSetString(tokens);
    mempCheckMemflagTokens(pool, MEMP_POOL_SIZE);
    mempResetBank(MEMP_BANK_PERMANENT);
    mempResetBank(MEMP_BANK_STAGE);
    return pool;
}

} // namespace

TEST(MempPool, IsEightMegabytesZeroFilledAndKept) {
    uint8_t* pool = mempPoolAcquire();
    ASSERT_NE(pool, nullptr);
    pool[0] = pool[0x7FFFFF] = 0x4E; // as an earlier run of this process may leave it
    mempResetForRun();
    EXPECT_EQ(mempPoolAcquire(), pool);
    EXPECT_EQ(mempPoolBase(), pool);
    EXPECT_EQ(mempPoolSize(), size_t(0x800000));
    EXPECT_EQ(pool[0], 0);
    EXPECT_EQ(pool[0x7FFFFF], 0);
    // 64-bit Linux maps well above 4 GiB; the query must agree with the address.
    EXPECT_EQ(mempPoolIsAbove4GiB(), reinterpret_cast<uintptr_t>(pool) >= (uintptr_t(1) << 32));
}

TEST(MempLayout, TokenStringsSizeTheBanks) {
    struct Case {
        const char* tokens;
        int32_t japanese; // the language flag
        size_t bank4;
        size_t bank6;
    } cases[] = {
        {"-ml0 -me0", 0, 8085504, 303104},
        {"          -ml0 -me0 -mgfx100 -mvtx50 -mt700 -ma400", 0, 8085504, 303104},
        // The Japanese texts' permanent bank is 0x4D000 bytes, taken from the stage bank.
        {"-ml0 -me0", 1, 8073216, 315392},
        // Without "-me0" the built-in sizes 82 and 15 are proportions of the pool, whatever the language.
        {"", 0, 7091392, 1297216},
        {"", 1, 7091392, 1297216},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.tokens) + (c.japanese ? " (Japanese)" : ""));
        uint8_t* pool = mempPoolAcquire();
        mempResetForRun();
        tokenSetString(c.tokens);
        j_text_trigger = c.japanese;
        mempCheckMemflagTokens(pool, MEMP_POOL_SIZE);
        j_text_trigger = 0;
        EXPECT_EQ(g_mempPools[4].start, pool);
        EXPECT_EQ(bankLength(4), c.bank4);
        EXPECT_EQ(bankLength(6), c.bank6);
        EXPECT_EQ(g_mempPools[6].end, pool + MEMP_POOL_SIZE);
        for (int n : {1, 2, 3, 5}) EXPECT_EQ(bankLength(n), 0u) << "bank " << n;
        for (int n = 0; n < MEMP_BANK_COUNT; n++) EXPECT_EQ(g_mempPools[n].position, nullptr) << "bank " << n;
    }
}

TEST(MempAlloc, RoundsUpToSixteenBytes) {
    uint8_t* pool = layOut("-ml0 -me0");
    EXPECT_EQ(mempAllocBytesInBank(1, 4), pool);
    EXPECT_EQ(mempAllocBytesInBank(17, 4), pool + 16);
    EXPECT_EQ(mempAllocBytesInBank(0, 4), pool + 48);
    EXPECT_EQ(g_mempPools[4].position, pool + 48);
    // Packed form: length in the high bits, bank in the low three.
    EXPECT_EQ(mempAllocPackedBytesInBank((32u << 3) | 4), pool + 48);
    EXPECT_EQ(g_mempPools[4].position, pool + 80);
    EXPECT_EQ(needmemallocation, 0);
}

TEST(MempAlloc, EmptyBankSpillsIntoPermanentBankAndSetsTheFlag) {
    uint8_t* pool = layOut("-ml0 -me0");
    uint8_t* bank6Start = pool + 8085504;
    EXPECT_EQ(mempGetBankSizeLeft(4), 8085504u);

    mempResetBank(5);
    void* p = mempAllocBytesInBank(100, 5);
    EXPECT_EQ(p, bank6Start);
    EXPECT_EQ(needmemallocation, 1);
    // From now on every bank reports the permanent bank's room.
    EXPECT_EQ(mempGetBankSizeLeft(4), 303104u - 112u);
    EXPECT_EQ(mempGetBankSizeLeft(0), 303104u - 112u);
    // And the permanent bank's latest block can be resized whichever bank is named.
    EXPECT_EQ(mempAddEntryOfSizeToBank(p, 40, 5), 1);
    EXPECT_EQ(g_mempPools[6].position, bank6Start + 40);
}

TEST(MempAlloc, StageBankOverflowSpillsThenPermanentOverflowFails) {
    uint8_t* pool = layOut("-ml0 -me0");
    ASSERT_NE(mempAllocBytesInBank(8085504 - 16, 4), nullptr);
    EXPECT_EQ(needmemallocation, 0);
    EXPECT_EQ(mempAllocBytesInBank(32, 4), pool + 8085504);
    EXPECT_EQ(needmemallocation, 1);

    testing::internal::CaptureStderr();
    EXPECT_EQ(mempAllocBytesInBank(303104, 4), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[MEMP] mempAllocBytesInBank: permanent pool overflow, alloc 303104 bytes failed\n");
    // A length near 4 GiB must not wrap to a small size when rounded.
    EXPECT_EQ(mempAllocBytesInBank(0xFFFFFFFFu, 6), nullptr);
}

TEST(MempAlloc, ClosedStageBankRefusesUntilNextReset) {
    uint8_t* pool = layOut("-ml0 -me0");
    ASSERT_NE(mempAllocBytesInBank(64, 4), nullptr);
    mempNullNextEntryInBank(4);

    testing::internal::CaptureStderr();
    EXPECT_EQ(mempAllocBytesInBank(1, 4), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[MEMP] mempAllocBytesInBank: pool 4 pos==0, alloc 16 bytes failed\n");
    EXPECT_EQ(needmemallocation, 1);
    // A closed bank has no room to report.
    EXPECT_EQ(g_mempPools[4].position, nullptr);

    mempResetBank(4);
    EXPECT_EQ(mempAllocBytesInBank(1, 4), pool);
}

TEST(MempResize, OnlyTheLatestBlockInsideAnOpenBank) {
    uint8_t* pool = layOut("-ml0 -me0");
    void* a = mempAllocBytesInBank(64, 4);
    void* b = mempAllocBytesInBank(64, 4);
    EXPECT_EQ(mempAddEntryOfSizeToBank(a, 8, 4), 2);
    EXPECT_EQ(mempAddEntryOfSizeToBank(b, 8, 4), 1);
    EXPECT_EQ(g_mempPools[4].position, pool + 64 + 8); // not rounded
    // The room reported is what the next block, on its 16-byte boundary, can take.
    EXPECT_EQ(mempGetBankSizeLeft(4), 8085504u - 80u);

    testing::internal::CaptureStderr();
    EXPECT_EQ(mempAddEntryOfSizeToBank(b, 8085504, 4), 0);
    std::string pastEnd = testing::internal::GetCapturedStderr();
    EXPECT_NE(pastEnd.find("[MEMP] mempAddEntryOfSizeToBank"), std::string::npos);
    EXPECT_EQ(g_mempPools[4].position, pool + 72);

    mempNullNextEntryInBank(4);
    testing::internal::CaptureStderr();
    EXPECT_EQ(mempAddEntryOfSizeToBank(b, 16, 4), 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[MEMP]"), std::string::npos);
    EXPECT_EQ(g_mempPools[4].position, nullptr);
}

TEST(MempResize, TheNextBlockStartsOnASixteenByteBoundary) {
    uint8_t* pool = layOut("-ml0 -me0");
    void* a = mempAllocBytesInBank(64, 4);
    ASSERT_EQ(mempAddEntryOfSizeToBank(a, 13, 4), 1);
    EXPECT_EQ(mempAllocBytesInBank(16, 4), pool + 16);
    // All the room left fits exactly, as a load that takes the bank's free space asks.
    const uint32_t left = mempGetBankSizeLeft(4);
    EXPECT_EQ(left % 16, 0u);
    EXPECT_NE(mempAllocBytesInBank(left, 4), nullptr);
    EXPECT_EQ(needmemallocation, 0);
    EXPECT_EQ(mempGetBankSizeLeft(4), 0u);
}

TEST(MempPtrIsInBank, CoversOnlyTheAllocatedPart) {
    uint8_t* pool = layOut("-ml0 -me0");
    ASSERT_EQ(mempAllocBytesInBank(64, 4), pool);
    struct Case {
        const void* address;
        int bank;
        size_t length;
        int expected;
    } cases[] = {
        {pool, 4, 64, 1},
        {pool + 60, 4, 4, 1},
        {pool + 60, 4, 5, 0},     // runs past the allocated part
        {pool, 4, 0, 0},          // empty length
        {nullptr, 4, 1, 0},
        {pool, 7, 1, 0},          // no such bank
        {pool, 5, 1, 0},          // closed bank
        {pool + 8, 4, SIZE_MAX, 0}, // address + length wraps
    };
    for (const Case& c : cases) {
        EXPECT_EQ(mempPtrIsInBank(c.address, c.bank, c.length), c.expected)
            << "offset " << (c.address ? static_cast<const uint8_t*>(c.address) - pool : -1) << " bank " << c.bank
            << " length " << c.length;
    }
}

TEST(Tokens, SplitAndFind) {
    tokenSetString("-ml0 -me0");
    EXPECT_EQ(g_TokenCount, 3);
    EXPECT_STREQ(g_Tokens[0], "");
    EXPECT_STREQ(tokenFind(2, "-m"), "e0");
    EXPECT_STREQ(tokenFind(1, "-me"), "0");
    EXPECT_EQ(tokenFind(3, "-m"), nullptr);

    // Runs of spaces are one separator; a trailing run leaves a final empty token.
    tokenSetString("  -mgfx70  -mvtx50 ");
    ASSERT_EQ(g_TokenCount, 4);
    EXPECT_STREQ(g_Tokens[1], "-mgfx70");
    EXPECT_STREQ(g_Tokens[2], "-mvtx50");
    EXPECT_STREQ(g_Tokens[3], "");

    tokenSetString("");
    EXPECT_EQ(g_TokenCount, 1);
    EXPECT_EQ(tokenFind(1, "-m"), nullptr);

    // In place on a caller's string.
    char own[] = "-ma300 -mt625";
    tokenSplit(own);
    EXPECT_EQ(tokenFind(1, "-mt"), own + 10);
}

TEST(Tokens, StrayControlCharactersAndExcessTokensStayBounded) {
    tokenSetString("-ml0\t-me0");
    EXPECT_EQ(g_TokenCount, 3);
    EXPECT_STREQ(tokenFind(1, "-me"), "0");

    std::string many;
    for (int i = 0; i < 50; i++) many += "-x" + std::to_string(i) + " ";
    tokenSetString(many.c_str());
    EXPECT_EQ(g_TokenCount, TOKEN_SLOT_COUNT);
    EXPECT_STREQ(g_Tokens[TOKEN_SLOT_COUNT - 1], "-x33");
}

TEST(Tokens, NumbersReadLikeIntegerLiterals) {
    struct Case {
        const char* text;
        uint64_t value;
    } cases[] = {
        {"625", 625}, {"0x1F", 31}, {"017", 15}, {"001", 1}, {"12ab", 12},
        {"0x", 0},    {"09", 0},    {"", 0},     {"99999999999999999999999", UINT64_MAX},
    };
    for (const Case& c : cases) EXPECT_EQ(tokenReadNumber(c.text), c.value) << c.text;
}

TEST(MemaHeap, ResetHoldsOneBlockThatMergePassesKeep) {
    uint8_t* pool = layOut("-ml0 -me0");
    void* base = mempAllocBytesInBank(307200, 4);
    ASSERT_EQ(base, pool);
    memaReset(base, 307200);
    memaDumpPrePostMerge();
    int used = 0;
    for (int i = 0; i <= MEMA_BLOCK_ENTRIES; i++) used += g_MemoryAllocations[i].size != 0;
    EXPECT_EQ(used, 1);
    EXPECT_EQ(g_MemoryAllocations[1].address, base);
    EXPECT_EQ(g_MemoryAllocations[1].size, 307200u);
    EXPECT_EQ(g_MemoryAllocations[0].address, nullptr);
    EXPECT_EQ(g_MemoryAllocations[0].size, 0u);
    EXPECT_EQ(g_MemoryAllocations[MEMA_BLOCK_ENTRIES + 2].size, 0xFFFFFFFFu);
    EXPECT_EQ(g_MemaHeapSize, 307200u);

    // A heap on a null base (stage bank exhausted) keeps its size where the reset put it.
    memaReset(nullptr, 307200);
    memaDumpPrePostMerge();
    EXPECT_EQ(g_MemoryAllocations[0].size, 0u);
    EXPECT_EQ(g_MemoryAllocations[1].size, 307200u);
}

TEST(MemaHeap, MergePassesSortAndJoinAdjacentBlocks) {
    static uint8_t heap[512];
    memaReset(heap + 100, 50);
    g_MemoryAllocations[3] = MemaEntry{heap, 100};
    g_MemoryAllocations[7] = MemaEntry{heap + 150, 10};
    g_MemoryAllocations[9] = MemaEntry{heap + 300, 20}; // not adjacent
    memaDumpPrePostMerge();
    int used = 0;
    for (int i = 1; i <= MEMA_BLOCK_ENTRIES; i++) {
        const MemaEntry& e = g_MemoryAllocations[i];
        if (e.size == 0) continue;
        used++;
        if (e.address == heap) { EXPECT_EQ(e.size, 160u); }
        else EXPECT_EQ(e.address, heap + 300);
    }
    EXPECT_EQ(used, 2);
}

TEST(MempInit, RegistersTheDebugNotices) {
    mempInit();
    memaInit();
    EXPECT_NE(debFind("memp_c_debug"), nullptr);
    EXPECT_NE(debFind("mema_c_debug"), nullptr);
}
