// The AI lists and their interpreter: the built-in lists as data, label search, lookups by id, and runs
// of lists that come with the fixture stage's setup file through the real stage load (flow control,
// list changes, yields and ends, vehicles, and lists that break their bounds).
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "formats/ai_format.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/obj/obj.h"
#include "game/setup/setup.h"
#include "platform/watchdog/watchdog.h"
#include "support/ai_asm.h"
#include "support/ai_run.h"
#include "support/prop_stage.h"
#include "support/standard_image.h"
#include "tools/fixture/fixture_model.h"
#include "tools/fixture/fixture_setup.h"
#include "tools/fixture/fixture_stage.h"

namespace {

using testsupport::aiAsm;
using fixture::FxSetupOptions;

const uint8_t* builtin(int id) { return g_GlobalAILists[id].list; }
uint32_t builtinBytes(int id) {
    const uint8_t* list = builtin(id);
    uint32_t at = 0;
    while (list[at] != aifmt::kEndList) at += uint32_t(chraiitemsize(list, int32_t(at)));
    return at + 1;
}

// ---- The built-in lists ----

TEST(BuiltinAiLists, EighteenListsWithIdsInOrderThenTheNullRow) {
    for (int id = 0; id < CHR_GLOBAL_AI_LISTS; ++id) {
        EXPECT_EQ(g_GlobalAILists[id].id, id);
        EXPECT_NE(g_GlobalAILists[id].list, nullptr);
    }
    EXPECT_EQ(g_GlobalAILists[CHR_GLOBAL_AI_LISTS].list, nullptr);
}

// Stepping by command lengths lands exactly on the list's last byte, a 0x04; every jump names a label
// of its own list that lies ahead of a forward search; every list change names a list that exists.
TEST(BuiltinAiLists, EachStepsOntoItsFinalEndAndEveryJumpFindsItsLabel) {
    for (int id = 0; id < CHR_GLOBAL_AI_LISTS; ++id) {
        SCOPED_TRACE("list " + std::to_string(id));
        const uint8_t* list = builtin(id);
        int32_t global = -1;
        ASSERT_EQ(chraiGetAIListID(list, &global), id);
        // The extent is the list's own length: a walk that missed the end would run into the next list.
        uint32_t at = 0, ends = 0;
        std::set<uint8_t> labels;
        struct Jump {
            uint32_t at;
            uint8_t label;
            bool first;
        };
        std::vector<Jump> jumps;
        for (;;) {
            const uint8_t op = list[at];
            const int32_t n = chraiitemsize(list, int32_t(at));
            ASSERT_GT(n, 0);
            if (op == aifmt::kEndList) {
                ++ends;
                break;
            }
            const aifmt::Command& c = aifmt::kCommandTable[op];
            if (op == aifmt::kLabel) labels.insert(list[at + 1]);
            else if (op == aifmt::kGotoFirst) jumps.push_back({at, list[at + 1], true});
            else if (c.widths != "T" && (op == aifmt::kGotoNext || c.name.find("_if_") != std::string_view::npos ||
                                         c.name.find("_try_") != std::string_view::npos))
                jumps.push_back({at, list[at + n - 1], false});
            if (op == aifmt::kSetChrList || op == aifmt::kSetReturnList || op == 0xC1) {
                const int32_t listId = (list[at + n - 2 - (op == 0xC1)] << 8) | list[at + n - 1 - (op == 0xC1)];
                EXPECT_NE(ailistFindById(listId), nullptr) << "at " << at;
            }
            at += uint32_t(n);
        }
        EXPECT_EQ(ends, 1u);
        EXPECT_EQ(at + 1, builtinBytes(id));
        for (const Jump& j : jumps) {
            const int32_t target = chraiGoToLabel(list, j.first ? 0 : int32_t(j.at), j.label);
            EXPECT_TRUE(labels.count(j.label)) << "label " << int(j.label) << " at " << j.at;
            EXPECT_TRUE(list[target] == aifmt::kLabel && list[target + 1] == j.label)
                << "jump at " << j.at << " to label " << int(j.label) << " finds it ahead";
        }
    }
}

TEST(BuiltinAiLists, ThePersistentPursuitCarriesItsTwoComments) {
    const std::string bytes(reinterpret_cast<const char*>(builtin(13)), builtinBytes(13));
    EXPECT_NE(bytes.find(std::string("\xAD" "no go!\n", 8) + '\0'), std::string::npos);
    EXPECT_NE(bytes.find(std::string("\xAD" "wait\n", 6) + '\0'), std::string::npos);
}

// ---- Lists of the stage ----

TEST_F(AiRunTest, AYieldStoresTheNextOffsetAndAnEndStoresNothing) {
    load({{1025, aiAsm("yield endlist")}});
    ChrRecord* chr = guard();
    give(chr, 1025);
    uint8_t* list = chr->ailist;
    run(chr);
    EXPECT_EQ(chr->ailist, list);
    EXPECT_EQ(chr->aioffset, 1);
    for (int i = 0; i < 3; ++i) {
        chr->ailist = list; // every later run starts at the 0x04 and leaves what it found
        run(chr);
        EXPECT_EQ(chr->aioffset, 1);
        EXPECT_EQ(g_portWatchdogAiOpcode, aifmt::kEndList);
    }
}

// Where a run that starts at `from` yields: the list is yield(0) label 1(1) yield(3) <the jump>(4)
// yield(6) endlist(7), so a yield at 0 stores 1, at 3 stores 4, at 6 stores 7.
TEST_F(AiRunTest, JumpsSearchForwardFromThemselvesOrFromTheStart) {
    struct Case {
        const char* name;
        const char* jump;
        uint16_t stored;
    } cases[] = {
        {"goto_next to a label only behind it restarts the list", "goto_next 1", 1},
        {"goto_first finds a label behind it", "goto_first 1", 4},
        {"goto_next to a label nowhere restarts the list", "goto_next 9", 1},
        {"a stray byte in command position is stepped over", "byte 0xFE byte 0xFF", 7},
    };
    std::vector<FxSetupOptions::AiList> lists;
    for (int i = 0; i < 4; ++i)
        lists.push_back({1100 + i, aiAsm(std::string("yield label 1 yield ") + cases[i].jump + " yield endlist")});
    load(lists);
    ChrRecord* chr = guard();
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(cases[i].name);
        give(chr, 1100 + i, 4);
        run(chr);
        EXPECT_EQ(chr->aioffset, cases[i].stored);
    }
}

TEST_F(AiRunTest, TheLabelSearchStopsAtTheEndCommandAndAtTheListsEnd) {
    const std::vector<uint8_t> code = aiAsm("label 3 comment \"x\" byte 0xFE label 4 endlist label 5");
    const std::vector<uint8_t> open = aiAsm("label 3 goto_next 6");
    load({{1025, code}, {1026, open, true}});
    const uint8_t* list = ailistFindById(1025);
    struct Case {
        int32_t from;
        uint8_t label;
        int32_t found;
    } cases[] = {{0, 3, 0}, {2, 4, 6}, {6, 4, 6}, {2, 3, 0}, {0, 5, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(chraiGoToLabel(list, c.from, c.label), c.found) << "label " << int(c.label) << " from " << c.from;
    EXPECT_EQ(chraiGoToLabel(ailistFindById(1026), 0, 6), 0);
}

TEST_F(AiRunTest, ChangingTheRunningListStoresTheNewListAtTheNextYield) {
    load({{1025, aiAsm("set_chr_list 0xFD 4095 endlist")}, {4095, aiAsm("label 0 label 0 yield endlist")}});
    ChrRecord* chr = guard();
    give(chr, 1025);
    run(chr);
    EXPECT_EQ(chr->ailist, ailistFindById(4095));
    EXPECT_EQ(chr->aioffset, 5);
}

TEST_F(AiRunTest, ChangingAnotherChrsListTakesEffectAtOnce) {
    load({{1025, aiAsm("set_chr_list 2 4095 set_chr_list 1 4095 yield endlist")}, {4095, aiAsm("yield endlist")}});
    ChrRecord* a = guard();
    ChrRecord* b = guard(kChrNumB);
    give(a, 1025);
    give(b, 1025, 7);
    b->sleep = 5;
    run(a);
    EXPECT_EQ(b->ailist, ailistFindById(4095));
    EXPECT_EQ(b->aioffset, 0);
    EXPECT_EQ(b->sleep, 0);
    // Naming itself by number: its running list carries on, and the yield writes over it.
    EXPECT_EQ(a->ailist, ailistFindById(1025));
    EXPECT_EQ(a->aioffset, 9);
}

TEST_F(AiRunTest, ReturnRunsTheReturnListFromItsStart) {
    load({{1025, aiAsm("set_return_list 1026 return endlist")}, {1026, aiAsm("label 0 yield endlist")}});
    ChrRecord* chr = guard();
    give(chr, 1025);
    run(chr);
    EXPECT_EQ(chr->aireturnlist, 1026);
    EXPECT_EQ(chr->ailist, ailistFindById(1026));
    EXPECT_EQ(chr->aioffset, 3);
}

// A change to a list that does not exist stops the run where it is: nothing after it runs and the
// owner keeps what it had stored.
TEST_F(AiRunTest, ARunningListChangeToNoListStopsTheRun) {
    load({{1025, aiAsm("set_chr_list 0xFD 3000 set_return_list 77 yield endlist")},
          {1026, aiAsm("set_return_list -1 return set_return_list 77 yield endlist")},
          {1027, aiAsm("set_chr_list 0xFD 1024 set_return_list 77 yield endlist")}});
    ChrRecord* chr = guard();
    for (int32_t id : {1025, 1026, 1027}) {
        SCOPED_TRACE(id);
        give(chr, id, 0);
        uint8_t* list = chr->ailist;
        run(chr);
        EXPECT_EQ(chr->ailist, list);
        EXPECT_EQ(chr->aioffset, 0);
        EXPECT_NE(chr->aireturnlist, 77);
    }
}

TEST_F(AiRunTest, ListIdsUpTo1024AreBuiltInAndAbove4095RunInBackgroundRecords) {
    const std::vector<uint8_t> code = aiAsm("yield endlist");
    load({{1024, code}, {1025, code}, {4095, code}, {4096, code}});
    const AiListEntry* table = g_CurrentSetup.aiLists;
    ASSERT_NE(table, nullptr);
    uint8_t* stage1024 = nullptr;
    for (const AiListEntry* e = table; e->list; ++e)
        if (e->id == 1024) stage1024 = e->list;
    ASSERT_NE(stage1024, nullptr);
    struct Case {
        int32_t id;
        const uint8_t* list;
    } cases[] = {{1024, nullptr}, {17, builtin(17)}, {0, builtin(0)}, {18, nullptr}, {-1, nullptr}};
    for (const Case& c : cases) EXPECT_EQ(ailistFindById(c.id), c.list) << c.id;
    EXPECT_NE(ailistFindById(1025), nullptr);
    EXPECT_EQ(ailistFindById(3000), nullptr);
    // Background records: 4096 and the fixture's own 4100, never 4095.
    std::set<const uint8_t*> background;
    for (int32_t i = 0; i < g_ActiveChrsCount; ++i) background.insert(g_ActiveChrs[i].ailist);
    EXPECT_EQ(background, (std::set<const uint8_t*>{ailistFindById(4096), ailistFindById(4100)}));

    int32_t global = -1;
    EXPECT_EQ(chraiGetAIListID(ailistFindById(4095), &global), 4095);
    EXPECT_EQ(global, 0);
    EXPECT_EQ(chraiGetAIListID(builtin(6), &global), 6);
    EXPECT_EQ(global, 1);
    global = 9;
    EXPECT_EQ(chraiGetAIListID(code.data(), &global), -1);
    EXPECT_EQ(global, 9);
    // A list both tables hold is the stage's.
    AiListEntry both[] = {{g_GlobalAILists[2].list, 4000, 0}, {nullptr, 0, 0}};
    g_CurrentSetup.aiLists = both;
    EXPECT_EQ(chraiGetAIListID(builtin(2), &global), 4000);
    EXPECT_EQ(global, 0);
    g_CurrentSetup.aiLists = const_cast<AiListEntry*>(table);
}

TEST_F(AiRunTest, PathsAreFoundByTheirIdByte) {
    load({});
    ASSERT_NE(g_CurrentSetup.patrolPaths, nullptr);
    EXPECT_EQ(pathFindById(7), &g_CurrentSetup.patrolPaths[0]);
    EXPECT_EQ(pathFindById(8), nullptr);
    g_CurrentSetup.patrolPaths = nullptr;
    EXPECT_EQ(pathFindById(7), nullptr);
}

// A vehicle runs its own list and keeps its offset; the tank, other objects and other kinds read
// nothing (the watchdog words stay as they were).
TEST_F(AiRunTest, OnlyVehiclesAndAircraftRunAsObjects) {
    std::vector<uint32_t> vehicle = fixture::fxObjectWords(39, uint16_t(fixture::kFxBoxPropModel), 0);
    fixture::fxSetWordAt(vehicle, 128, 1025);
    std::vector<uint32_t> tank = fixture::fxObjectWords(45, uint16_t(fixture::kFxBoxPropModel), 0);
    fixture::fxSetWordAt(tank, 128, 1025);
    load({{1025, aiAsm("label 0 yield endlist")}}, {vehicle, tank});
    const int32_t first = fixture::fxstage::kListRecords + 1; // after the stage's own records and guard 2
    auto* v = reinterpret_cast<VehicleObject*>(setupCommandGetObject(testsupport::kPropStage, first));
    ObjectRecord* t = setupCommandGetObject(testsupport::kPropStage, first + 1);
    ASSERT_NE(v, nullptr);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(v->base.type, 39);
    ASSERT_EQ(t->type, 45);
    ASSERT_EQ(v->ailist, ailistFindById(1025));
    ai(v, 1);
    EXPECT_EQ(v->aioffset, 3);
    EXPECT_EQ(g_portWatchdogAiChrnum, -1);
    EXPECT_EQ(g_portWatchdogAiOpcode, aifmt::kYield);

    ChrRecord* chr = guard();
    give(chr, 1025);
    // The tank's record holds the same bytes where a vehicle keeps its list.
    reinterpret_cast<VehicleObject*>(t)->ailist = ailistFindById(1025);
    struct Case {
        const char* name;
        void* owner;
        int32_t kind;
    } cases[] = {{"tank", t, 1}, {"vehicle as a chr", v, 2}, {"chr as kind 1", nullptr, 1}, {"null chr", nullptr, 3}};
    for (const Case& c : cases) {
        g_portWatchdogAiOpcode = -7;
        ai(c.owner, c.kind);
        EXPECT_EQ(g_portWatchdogAiOpcode, -7) << c.name;
    }
    EXPECT_EQ(chr->aioffset, 0);
}

// A list that runs into the end of the setup file and one that loops without a yield each end their
// run with one line, however often they run; the watchdog words name the chr and the last command.
TEST_F(AiRunTest, ListsThatBreakTheirBoundsEndTheRunWithOneLine) {
    const std::vector<uint8_t> cut = {aifmt::kLabel, 3, aifmt::kSetReturnList, 0x00};
    load({{1025, aiAsm("label 1 goto_first 1 endlist")}, {1026, cut, true}});
    ChrRecord* chr = guard();
    ASSERT_EQ(ailistFindById(1026) + cut.size(), g_ptrStageSetupFile + g_StageSetupFileSize);
    struct Case {
        int32_t id;
        const char* line;
        int32_t opcode;
    } cases[] = {{1025, "[AI] list 1025 (stage) ran 4096 commands without a yield (chr 1); run ended\n", 0x01},
                 {1026, "[AI] list 1026 (stage) runs past its end at offset 2 (chr 1); run ended\n", 0x06}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        std::string out;
        for (int i = 0; i < 3; ++i) {
            give(chr, c.id);
            out += run(chr);
            EXPECT_EQ(chr->aioffset, 0);
            EXPECT_EQ(g_portWatchdogAiChrnum, 1);
            EXPECT_EQ(g_portWatchdogAiOpcode, c.opcode);
        }
        EXPECT_EQ(out, c.line);
    }
}

TEST_F(AiRunTest, TheBuiltInGuardListsYieldEveryRun) {
    load({});
    ChrRecord* chr = guard();
    for (int id = 0; id < CHR_GLOBAL_AI_LISTS; ++id) {
        SCOPED_TRACE(id);
        chr->ailist = g_GlobalAILists[id].list;
        chr->aioffset = 0;
        chr->aireturnlist = 2;
        std::string out;
        for (int i = 0; i < 4; ++i) out += run(chr);
        EXPECT_EQ(out, "");
    }
}

TEST_F(AiRunTest, TheAutomationCloneNeedsBothChrsAListAndACloneableSource) {
    load({});
    ChrRecord* b = guard(kChrNumB);
    struct Case {
        const char* name;
        int32_t context, source, list;
        uint32_t flags;
        int32_t allowSeen;
    } cases[] = {
        {"no source", 1, 99, 12, ChrFlag::CLONEABLE, 0},
        {"no context", 99, 2, 12, ChrFlag::CLONEABLE, 0},
        {"no list", 1, 2, 3000, ChrFlag::CLONEABLE, 0},
        {"not cloneable", 1, 2, 12, 0, 0},
        {"cloneable but seen", 1, 2, -1, ChrFlag::CLONEABLE, 0},
    };
    const int32_t free = chrGetNumFree();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        b->chrflags = c.flags | ChrFlag::WAS_ON_SCREEN;
        EXPECT_EQ(portDeterministicTryCloneChr(c.context, c.source, c.list, c.allowSeen), 0);
        EXPECT_EQ(chrGetNumFree(), free);
        EXPECT_EQ(b->chrflags, c.flags | ChrFlag::WAS_ON_SCREEN);
    }
}

} // namespace
