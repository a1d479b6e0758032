// The debug notice registry: one entry per name, newest first, the arena then the permanent bank.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/deb/deb.h"
#include "game/debnotice/debnotice.h"
#include "game/memp/memp.h"
#include "support/boot_fixture.h"

namespace {

// Entries go in through debAdd, debTryAdd and debInit and are read back with debFind or by walking
// the list from g_DebList, which shows duplicates and the source of an entry's memory. The list is
// global, so the fixture calls debReset before and after its tests to keep one test's names out of
// the next. debTryAdd returns 1 for a new name and 0 for one already listed, while debAdd links
// without that check. Once the arena of DEB_BUFFER_BYTES is full, the overflow allocator decides
// whether an entry can still be added.
int entriesNamed(const char* name) {
    int n = 0;
    for (const DebugNoticeEntry* e = g_DebList; e; e = e->next) n += std::string(e->name) == name;
    return n;
}

class DebRegistry : public ::testing::Test {
protected:
    void SetUp() override { debReset(); }
    void TearDown() override { debReset(); }
};

TEST_F(DebRegistry, ANameRegisteredTwiceKeepsOneEntry) {
    int32_t flag = 0, other = 0;
    EXPECT_EQ(debTryAdd(&flag, "boss_c_debug"), 1);
    EXPECT_EQ(debTryAdd(&other, "boss_c_debug"), 0);
    EXPECT_EQ(entriesNamed("boss_c_debug"), 1);
    ASSERT_NE(debFind("boss_c_debug"), nullptr);
    EXPECT_EQ(debFind("boss_c_debug")->flag, &flag);
    // debInit registers deb_c_debug with g_DebDebugData; the second call must find the name and
    // add nothing.
    debInit();
    debInit();
    EXPECT_EQ(entriesNamed("deb_c_debug"), 1);
    EXPECT_EQ(debFind("deb_c_debug")->flag, &g_DebDebugData);
    EXPECT_EQ(debFind("dyn_c_debug"), nullptr);
}

TEST_F(DebRegistry, AddSkipsTheNameTestAndFindTakesTheNewest) {
    int32_t first = 0, second = 0;
    // debAdd takes the name first and the flag second, the reverse of debTryAdd.
    debAdd("lv_c_debug", &first);
    debAdd("lv_c_debug", &second);
    EXPECT_EQ(entriesNamed("lv_c_debug"), 2);
    EXPECT_EQ(debFind("lv_c_debug")->flag, &second);
    EXPECT_EQ(debLoopEntries(), nullptr);
}

TEST_F(DebRegistry, EntriesPastTheArenaComeFromThePermanentBank) {
    ASSERT_TRUE(testsupport::freshPool());
    constexpr int kArenaEntries = int(DEB_BUFFER_BYTES / sizeof(DebugNoticeEntry));
    std::vector<std::string> names;
    // One name more than the arena holds: with 32 entries, i runs from 0 to 32 and gives 33 names.
    // The vector is complete before the first debTryAdd, so no later growth moves a string whose
    // pointer was handed over.
    for (int i = 0; i <= kArenaEntries; ++i) names.push_back("notice_" + std::to_string(i));
    const uint32_t bankBefore = mempGetBankSizeLeft(MEMP_BANK_PERMANENT);
    for (int i = 0; i < kArenaEntries; ++i) ASSERT_EQ(debTryAdd(nullptr, names[size_t(i)].c_str()), 1);
    EXPECT_EQ(mempGetBankSizeLeft(MEMP_BANK_PERMANENT), bankBefore) << "the arena holds the first 32";
    EXPECT_FALSE(mempPtrIsInBank(g_DebList, MEMP_BANK_PERMANENT, sizeof(DebugNoticeEntry)));
    ASSERT_EQ(debTryAdd(nullptr, names.back().c_str()), 1);
    EXPECT_TRUE(mempPtrIsInBank(g_DebList, MEMP_BANK_PERMANENT, sizeof(DebugNoticeEntry)));
    for (const std::string& n : names) EXPECT_EQ(entriesNamed(n.c_str()), 1) << n;
}

// The registry reaches the banks only through the allocator they install: entries past the arena come
// from whatever is installed, and with nothing installed they are not registered.
TEST_F(DebRegistry, EntriesPastTheArenaComeFromTheInstalledAllocatorOrNowhere) {
    // Static storage lets the captureless lambda reach both variables.
    alignas(DebugNoticeEntry) static uint8_t spare[sizeof(DebugNoticeEntry)];
    static uint32_t asked;
    // The static keeps its value when the test is repeated in one process, so it is cleared here.
    asked = 0;
    debSetOverflowAllocator([](uint32_t size) -> void* {
        asked = size;
        return spare;
    });
    constexpr int kArenaEntries = int(DEB_BUFFER_BYTES / sizeof(DebugNoticeEntry));
    std::vector<std::string> names;
    for (int i = 0; i < kArenaEntries; ++i) names.push_back("arena_" + std::to_string(i));
    for (const std::string& n : names) ASSERT_EQ(debTryAdd(nullptr, n.c_str()), 1);
    EXPECT_EQ(asked, 0u) << "the arena holds the first 32";
    ASSERT_EQ(debTryAdd(nullptr, "past_the_arena"), 1);
    EXPECT_EQ(asked, sizeof(DebugNoticeEntry));
    EXPECT_EQ(static_cast<void*>(debFind("past_the_arena")), static_cast<void*>(spare));

    debSetOverflowAllocator(nullptr);
    debTryAdd(nullptr, "nowhere");
    EXPECT_EQ(debFind("nowhere"), nullptr);
    EXPECT_NE(debFind("past_the_arena"), nullptr) << "a refused entry leaves the list as it was";
    mempInit(); // the banks' allocator again, as at boot
}

TEST(DebBuildText, IsTheFixedBuildTime) { EXPECT_STREQ(get_compile_time(), "Jun 29 1997 20:46:05"); }

} // namespace
