// front_missionsel_test.cpp -- mission select and difficulty select over a real save folder: which
// difficulties a mission offers, the highlighted cell, the grid's tint and its trace, the moves between
// menus 6 to 10, and the pictures of both menus with their header lines.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/text_bank_format.h"
#include "game/deb/debmenu_local.h"
#include "game/dyn/dyn.h"
#include "game/file/file.h"
#include "game/front/front.h"
#include "game/front/front_local.h"
#include "game/front/front_rules.h"
#include "game/joy/joy.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/clock/clock.h"
#include "game/memp/memp.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/tavoview/tavoview.h"
#include "game/tex/tex.h"
#include "game/text/text.h"
#include "game/vi/vi.h"
#include "platform/log/log_budget.h"
#include "support/boot_fixture.h"
#include "tests/game/front/folder_menu_test.h"
#include "support/save_folder.h"
#include "support/scripted_pads.h"
#include "support/sound_player.h"
#include "support/standard_image.h"
#include "support/switches.h"
#include "tests/game/gun/numbered_bank.h"
#include "tests/game/lv/lv_stage.h"
#include "tools/fixture/fixture_save.h"
#include "tools/fixture/fixture_text.h"
#include "tools/fixture/fixture_wallet.h"

namespace {

// Each test turns a described save into folder 0, enters menu 7 or 8 on it, places the cursor,
// steps one or more frames with an optional button, and then reads the results from the game's
// globals or from a recorded command list. The save has to be loaded before the menu is entered,
// and the cursor placed before the frame that is to see it. Because those globals and the log
// budget outlive a test, the fixture puts them back around each one, and tests that patch the
// loaded model restore it themselves.
constexpr uint16_t kPressA = 0x8000, kPressB = 0x4000;
// The same number appears in hexadecimal, as switch=0x15, in the trace lines the tests search for.
constexpr int32_t kGridNode = 21;

// Folder 0 with these stages timed at these difficulties (100 seconds each).
fixture::FxSave folder0With(std::initializer_list<std::pair<int32_t, int32_t>> times, bool k44 = false) {
    // The first number of each pair is a mission number, not a stage code: {6, 0} times mission 6,
    // whose stage code is 26. Whatever is not set here keeps its fresh-save value.
    fixture::FxSave save = fixture::fxFreshSave();
    for (auto [stage, difficulty] : times) save.positions[0]->times.push_back({stage, difficulty, 100});
    save.positions[0]->k44 = k44;
    return save;
}
// Stages 0-5 completed at difficulty 0 only: missions 0-6 open.
fixture::FxSave missionsZeroToSixOpen() { return folder0With({{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}); }

// Fixture for both menus. enter7 goes through menu 7's own entry, while enter8 sets up by hand
// what menu 7 would have left behind. The static helpers look at the grid node of wallet instance
// 0, so they need one of the two to have run, or menu_init to have brought up the menu. Saves are
// loaded through the inherited saves_.
class MissionSelect : public fronttest::FolderMenuTest {
protected:
    void SetUp() override {
        FolderMenuTest::SetUp();
        // The grid trace prints its block once per budget, so a test that expects the block needs
        // a fresh budget, whatever earlier tests have logged.
        logBudgetReset(LogArea::Game);
        // Matches folder0With, which fills position 0 of the save.
        selected_folder_num = 0;
    }
    void TearDown() override {
        FolderMenuTest::TearDown();
        // Tests in one process share these globals. -1 stands for nothing chosen or nothing
        // highlighted, and a value left over would look like a choice made by the next test.
        j_text_trigger = 0;
        debmenuResetOptions();
        selected_stage = selected_difficulty = briefingpage = -1;
        mission_difficulty_highlighted = -1;
        tab_prev_highlight = 0;
    }

    // Leaves menu 7 entered but with no frame run yet: the highlight and the tint appear with the
    // first interface call. The final check guards the helpers below, which dereference
    // walletinst[0].
    void enter7(const fixture::FxSave& save = fixture::fxFreshSave()) {
        ASSERT_TRUE(saves_.load(save));
        init_menu07_missionselect();
        ASSERT_NE(walletinst[0], nullptr);
    }
    // Menu 8 on the mission of that number, as menu 7's confirm leaves it.
    void enter8(const fixture::FxSave& save, int32_t mission) {
        ASSERT_TRUE(saves_.load(save));
        // Menu 7's entry is skipped here, so the folder model has to be loaded explicitly before
        // menu 8 starts.
        load_wallettavo();
        // Mission number to table row, then row to stage code: mission 0 gives row 1, and row 1
        // holds stage 33. Both globals are set before menu 8's init runs, as they would be after a
        // confirm on the grid.
        briefingpage = pull_and_display_text_for_folder_a0(mission);
        selected_stage = mission_folder_setup_entries[briefingpage].stage;
        init_menu08_difficultyselect();
    }
    // Looked up through instance 0's header; the tint test passes this same node together with
    // instance 1 to see what that instance draws.
    static ModelNode* gridNode() { return modelGetSwitchNodeSafe(walletinst[0]->header, kGridNode); }
    // The vertices node 21 draws with for instance 0, and its list.
    static const GfxVertex* drawnVertices(void** list = nullptr) {
        // Asks the instance which pointers it draws with at the moment. The answer equals
        // gridRecord()->vtx while the node uses its own vertices and differs after a tinted frame,
        // so the tests tell the two states apart by comparing pointers.
        void* vtx = nullptr;
        modelGetDlColRuntimePointers(walletinst[0], gridNode(), &vtx, list);
        return static_cast<const GfxVertex*>(vtx);
    }
    // The record holds the node's own vertices in their 16-byte stored form, which is why the
    // tests read them through modelReadOstraVertex instead of casting to GfxVertex.
    static const ModelNodeDlCollisionRecord* gridRecord() {
        return static_cast<const ModelNodeDlCollisionRecord*>(gridNode()->data);
    }
};

using fronttest::containsCommands;
using fronttest::drawsText;

// ---- Which difficulties a mission offers ----

TEST_F(MissionSelect, AMissionOffersTheDifficultiesTheFolderOpensOrWithACheatOnlyThoseCompleted) {
    // Mission numbers, in the same order as each case's offers array. An offer is the highest
    // difficulty open, with -1 for a locked mission. With missions 0-5 completed at 0, mission 6
    // is open at 0 while mission 7 gives -1.
    constexpr int32_t kAsked[6] = {0, 1, 3, 6, 7, 19};
    const struct Case {
        const char* name;
        fixture::FxSave save;
        int32_t cheat, debugK44;
        std::array<int32_t, 6> offers; // of the missions asked
    } cases[] = {
        {"a fresh folder", fixture::fxFreshSave(), 0, 0, {2, -1, -1, -1, -1, -1}},
        {"K44 mode", folder0With({}, true), 0, 0, {3, 3, 3, 3, 3, 3}},
        {"the debug toggle", fixture::fxFreshSave(), 0, 1, {3, -1, -1, -1, -1, -1}},
        {"missions 0-6 open", missionsZeroToSixOpen(), 0, 0, {2, 0, 0, 0, -1, -1}},
        {"a cheat on", missionsZeroToSixOpen(), 1, 0, {0, 0, 0, -1, -1, -1}},
        {"a cheat on, a fresh folder", fixture::fxFreshSave(), 1, 0, {-1, -1, -1, -1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(saves_.load(c.save));
        // With a cheat on, being open is not enough: missions 0, 1 and 3 were completed at 0 and
        // keep it, but mission 6, open and not yet completed, drops from 0 to -1.
        g_AppendCheatSinglePlayer = c.cheat;
        // The toggle is weaker than the save's own k44 flag. It raises mission 0 from 2 to 3 and
        // leaves the locked missions at -1, while the flag gives 3 for each mission asked.
        debug_K44_unlock_flag = c.debugK44;
        for (size_t i = 0; i < c.offers.size(); i++)
            EXPECT_EQ(get_highest_unlocked_difficulty_for_level(kAsked[i]), c.offers[i]) << kAsked[i];
        // The nearest numbers outside the valid 0-19 on either side must answer as locked.
        EXPECT_EQ(get_highest_unlocked_difficulty_for_level(20), -1);
        EXPECT_EQ(get_highest_unlocked_difficulty_for_level(-1), -1);
        debmenuResetOptions();
    }
}

// The function takes a table row, not a mission number, hence the lookups for missions 6 and 7. It
// answers 3 for completed, 1 for open but not completed, and 0 for locked or for a row without a
// mission. Row 1 is mission 0, so it gives 3 at difficulty 0 and 1 at difficulty 2.
TEST_F(MissionSelect, ARowsStateAtADifficultyComesFromTheFolder) {
    ASSERT_TRUE(saves_.load(missionsZeroToSixOpen()));
    EXPECT_EQ(check_if_stage_completed_on_difficulty(0, 0), 0); // a heading
    EXPECT_EQ(check_if_stage_completed_on_difficulty(-1, 0), 0);
    EXPECT_EQ(check_if_stage_completed_on_difficulty(1, 0), 3);
    EXPECT_EQ(check_if_stage_completed_on_difficulty(1, 2), 1);
    EXPECT_EQ(check_if_stage_completed_on_difficulty(pull_and_display_text_for_folder_a0(6), 0), 1);
    EXPECT_EQ(check_if_stage_completed_on_difficulty(pull_and_display_text_for_folder_a0(7), 0), 0);
}

// ---- Menu 7 ----

TEST_F(MissionSelect, EnteringClearsTheChoiceAndPlaysTheTrackOnce) {
    // Stale values are planted first, so that the checks after entry show a real clearing and not
    // just the defaults.
    selected_stage = 34;
    briefingpage = 2;
    tab_next_selected = tab_prev_selected = 1;
    maybe_is_in_menu = 1;
    musictrack1_playing = 0;
    enter7();
    EXPECT_EQ(selected_stage, -1);
    EXPECT_EQ(briefingpage, -1);
    EXPECT_EQ(tab_next_selected, 0);
    EXPECT_EQ(tab_prev_selected, 0);
    EXPECT_EQ(musictrack1_playing, 23);
    EXPECT_EQ(maybe_is_in_menu, 0);
    // The first entry has taken maybe_is_in_menu from 1 to 0. Entering again with that flag down
    // must start no track, so the zero written here has to survive the second init.
    musictrack1_playing = 0;
    init_menu07_missionselect();
    EXPECT_EQ(musictrack1_playing, 0);
}

// Cells are picked by nearest column and row, then moved to an available mission. Columns 73 and
// 142 meet at 107.5: x 106.9 takes mission 5, and 107.5 itself goes right to mission 6. A row with
// nothing available passes the search upwards, so y 270 ends in row 1 when missions 0-6 are open.
// If no row at or above the cursor has one, the highlight is -1.
TEST_F(MissionSelect, TheCursorHighlightsAnAvailableMissionOfItsRowOrOfARowAbove) {
    const struct Case {
        const char* name;
        fixture::FxSave save;
        int32_t cheat;
        float x, y;
        int32_t highlighted, back;
    } cases[] = {
        {"on mission 0", fixture::fxFreshSave(), 0, 73, 62, 0, 0},
        {"below the last row, rows 1-3 empty", fixture::fxFreshSave(), 0, 352, 300, 0, 0},
        {"a locked cell of row 0", fixture::fxFreshSave(), 0, 212, 62, 0, 0},
        {"right of a row's last available", missionsZeroToSixOpen(), 0, 352, 131, 6, 0},
        {"just left of a midpoint", missionsZeroToSixOpen(), 0, 106.9f, 131, 5, 0},
        {"on a midpoint", missionsZeroToSixOpen(), 0, 107.5f, 131, 6, 0},
        {"rows 3 and 2 empty pass up to row 1", missionsZeroToSixOpen(), 0, 73, 270, 5, 0},
        {"left of every available one", folder0With({{7, 0}, {8, 0}}), 1, 73, 131, 7, 0},
        {"a row without any, with a cheat", folder0With({{7, 0}, {8, 0}}), 1, 73, 62, -1, 0},
        {"the back tab", fixture::fxFreshSave(), 0, 400, 250, -1, 1},
        {"right of the grid above the tab", fixture::fxFreshSave(), 0, 400, 223, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enter7(c.save);
        // Set after entry on purpose: availability is worked out during the frame, so the cheat
        // still takes effect.
        g_AppendCheatSinglePlayer = c.cheat;
        at(c.x, c.y);
        frame(interface_menu07_missionsel);
        EXPECT_EQ(mission_difficulty_highlighted, c.highlighted);
        EXPECT_EQ(tab_prev_highlight, c.back);
        // Moving the cursor highlights, but requests no menu change.
        EXPECT_EQ(maybe_prev_menu, MENU_NONE);
    }
}

// Confirm works with any of the three button bits used here. It moves the cursor to the row of the
// highest difficulty offered, at y = 186 + 30 * difficulty: 246 for 2, 186 for 0 and 276 for 3.
// Going back puts the cursor at (126, 226) instead. A confirm with nothing highlighted leaves
// cursor, stage and sound count as they were.
TEST_F(MissionSelect, ConfirmAndBackLeaveForDifficultyOrModeSelect) {
    const struct Case {
        const char* name;
        fixture::FxSave save;
        int32_t cheat;
        float x, y;
        uint16_t button;
        MenuId next;
        float cursorX, cursorY;
        int32_t stage;
    } cases[] = {
        {"mission 0 of a fresh folder", fixture::fxFreshSave(), 0, 73, 62, kPressA, MENU_DIFFICULTY_SELECT, 106, 246, 33},
        {"mission 6, opened at 0", missionsZeroToSixOpen(), 0, 142, 131, 0x1000, MENU_DIFFICULTY_SELECT, 106, 186, 26},
        {"K44 mode", folder0With({}, true), 0, 73, 62, 0x2000, MENU_DIFFICULTY_SELECT, 106, 276, 33},
        {"the back tab", fixture::fxFreshSave(), 0, 400, 250, kPressA, MENU_MODE_SELECT, 126, 226, -1},
        {"B", fixture::fxFreshSave(), 0, 73, 62, kPressB, MENU_MODE_SELECT, 126, 226, -1},
        {"nothing highlighted", folder0With({{7, 0}}), 1, 73, 62, kPressA, MENU_NONE, 73, 62, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enter7(c.save);
        g_AppendCheatSinglePlayer = c.cheat;
        at(c.x, c.y);
        frame(interface_menu07_missionsel); // the last case's press released
        // The count is cumulative over the cases, so the check compares it with its value just
        // before the press.
        const int before = guntest::startedCount(199);
        frame(interface_menu07_missionsel, c.button);
        EXPECT_EQ(maybe_prev_menu, c.next);
        EXPECT_FLOAT_EQ(cursor_h_pos, c.cursorX);
        EXPECT_FLOAT_EQ(cursor_v_pos, c.cursorY);
        EXPECT_EQ(selected_stage, c.stage);
        EXPECT_EQ(guntest::startedCount(199), before + (c.next == MENU_NONE ? 0 : 1));
        if (c.next == MENU_DIFFICULTY_SELECT) {
            // The row and the stage are stored separately and must describe the same mission,
            // since menu 8 works from both.
            EXPECT_EQ(mission_folder_setup_entries[briefingpage].stage, c.stage);
        } else {
            EXPECT_EQ(briefingpage, -1);
        }
        // Nothing in this test carries out the requested change, so the request is withdrawn by
        // hand; otherwise the last case would find the previous one's request instead of
        // MENU_NONE.
        maybe_prev_menu = MENU_NONE;
    }
}

// ---- The grid's tint ----

struct Tint {
    // The grey goes into red, green and blue alike.
    uint8_t grey, alpha;
};
// The lit tint differs from the other two in alpha as well, which lets a later test recognise it
// from the alpha byte alone.
constexpr Tint kLocked{15, 255}, kOpen{110, 255}, kLit{255, 245};

TEST_F(MissionSelect, TheGridIsTintedPerMissionIntoThisFramesVertices) {
    const struct Case {
        const char* name;
        fixture::FxSave save;
        float x, y;
        int32_t open; // missions 0 .. open-1 available
        int32_t lit;
    } cases[] = {
        {"a fresh folder", fixture::fxFreshSave(), 73, 62, 1, 0},
        {"missions 0-6 open, mission 3 under the cursor", missionsZeroToSixOpen(), 282, 62, 7, 3},
        {"on the back tab", missionsZeroToSixOpen(), 400, 250, 7, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enter7(c.save);
        // Kept from before the frame to show that tinting swaps the vertices and leaves the node's
        // display list alone.
        void* ownList = gridRecord()->gdl;
        at(c.x, c.y);
        frame(interface_menu07_missionsel);
        void* list = nullptr;
        const GfxVertex* drawn = drawnVertices(&list);
        ASSERT_NE(drawn, nullptr);
        EXPECT_NE(static_cast<const void*>(drawn), gridRecord()->vtx);
        EXPECT_EQ(list, ownList);
        for (int32_t i = 0; i < fixture::fxwallet::kVertices; i++) {
            // Four consecutive vertices make one mission's quad: vertices 24 to 27 belong to
            // mission 6.
            const int32_t m = i / 4;
            // The highlight wins over the open tint. On the back tab lit is -1, which equals no
            // mission, so missions 0-6 all stay at the open grey.
            const Tint want = m == c.lit ? kLit : m < c.open ? kOpen : kLocked;
            // The tint may change colour and alpha alone; position and texture coordinates have to
            // come through from the stored vertex unchanged.
            GfxVertex source{};
            modelReadOstraVertex(gridRecord()->vtx, i, &source);
            const GfxVertex& v = drawn[i];
            ASSERT_EQ(std::vector<int>({v.cn[0], v.cn[1], v.cn[2], v.cn[3]}),
                      std::vector<int>({want.grey, want.grey, want.grey, want.alpha}))
                << "vertex " << i;
            EXPECT_EQ(std::vector<int>({v.x, v.y, v.z, v.s, v.t}),
                      std::vector<int>({source.x, source.y, source.z, source.s, source.t}));
        }
        // Only instance 0 is tinted.
        void* other = nullptr;
        // Wallet instances draw the same node, so the tinted copy must be attached to one instance
        // and not written into the shared record.
        modelGetDlColRuntimePointers(walletinst[1], gridNode(), &other, nullptr);
        EXPECT_EQ(other, gridRecord()->vtx);
    }
}

// A grid node with more vertices than twenty missions have: the extra quads belong to no mission.
TEST_F(MissionSelect, QuadsPastTheTwentiethAreTintedLocked) {
    enter7(folder0With({}, true)); // every mission open
    auto* record = static_cast<ModelNodeDlCollisionRecord*>(gridNode()->data);
    // 96 vertices of 16 bytes make 24 quads, four more than there are missions. Vertices 80 to 95
    // are the surplus.
    std::vector<uint8_t> vertices(96 * 16, 0x11);
    void* const ownVertices = std::exchange(record->vtx, vertices.data());
    const int16_t ownCount = std::exchange(record->vertexCount, int16_t(96));
    at(73, 62);
    frame(interface_menu07_missionsel);
    const GfxVertex* drawn = drawnVertices();
    ASSERT_NE(drawn, nullptr);
    // The check starts at vertex 4, the first of mission 1, because the cursor is on mission 0 and
    // its four vertices have the lit tint. Vertex 79 is the last of mission 19.
    EXPECT_EQ(drawn[4].cn[0], kOpen.grey);
    EXPECT_EQ(drawn[79].cn[0], kOpen.grey);
    for (int32_t i = 80; i < 96; i++) EXPECT_EQ(drawn[i].cn[0], kLocked.grey) << i;
    // The model outlives this test but the vector does not, so the record gets its own pointer and
    // count back before the vector is destroyed.
    record->vtx = ownVertices;
    record->vertexCount = ownCount;
}

TEST_F(MissionSelect, AFullVertexArenaSkipsTheTintForThatFrameOnly) {
    enter7();
    at(73, 62);
    // The frame is stepped by hand here, which makes room to fill the arena between dynInitMemory
    // and the menu's interface call.
    testsupport::holdPad(0, 0);
    joyConsumeSamplesWrapper();
    dynInitMemory();
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // Blocks of 64 are taken until one no longer fits, then single vertices until none does.
    // Stopping after the first loop could leave up to 63 free.
    while (dynAllocateVertices(64)) {
    }
    while (dynAllocateVertices(1)) {
    }
    interface_menu07_missionsel();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    // Without room for a tinted copy the node falls back to its stored vertices, while the
    // highlight is still worked out.
    EXPECT_EQ(static_cast<const void*>(drawnVertices()), gridRecord()->vtx);
    EXPECT_EQ(mission_difficulty_highlighted, 0);

    frame(interface_menu07_missionsel);
    const GfxVertex* drawn = drawnVertices();
    ASSERT_NE(static_cast<const void*>(drawn), gridRecord()->vtx);
    // Vertex 0 belongs to mission 0, which is under the cursor, so it shows that the tint is back
    // once the arena has room again.
    EXPECT_EQ(drawn[0].cn[3], kLit.alpha);
}

// Unlike the test above, a tinted frame comes first, so the instance already points at that
// frame's copy. When the next allocation fails, that pointer has to be replaced by the node's own
// vertices; keeping it would draw from memory the arena has since given out again.
TEST_F(MissionSelect, AFullVertexArenaAfterATintedFrameDrawsTheNodesOwnVertices) {
    enter7();
    at(73, 62);
    frame(interface_menu07_missionsel);
    ASSERT_NE(static_cast<const void*>(drawnVertices()), gridRecord()->vtx);
    testsupport::holdPad(0, 0);
    joyConsumeSamplesWrapper();
    dynInitMemory();
    while (dynAllocateVertices(64)) {
    }
    while (dynAllocateVertices(1)) {
    }
    interface_menu07_missionsel();
    EXPECT_EQ(static_cast<const void*>(drawnVertices()), gridRecord()->vtx);
}

// The menus after the grid draw the same folder model from frame memory later frames hand out again.
TEST_F(MissionSelect, LeavingTheGridGivesItsNodeItsOwnVerticesBack) {
    ASSERT_TRUE(saves_.load(fixture::fxFreshSave()));
    // The change is requested through the menu globals and carried out by menu_init, so the real
    // leaving path runs instead of a bare init call.
    current_menu = MENU_MODE_SELECT;
    maybe_prev_menu = MENU_MISSION_SELECT;
    at(73, 62);
    frame(menu_init);
    ASSERT_EQ(current_menu, MENU_MISSION_SELECT);
    ASSERT_NE(static_cast<const void*>(drawnVertices()), gridRecord()->vtx);
    // The press only files the request. The switch to difficulty select happens in the next
    // menu_init call, the first pass of the loop below.
    frame(menu_init, kPressA);
    ASSERT_EQ(maybe_prev_menu, MENU_DIFFICULTY_SELECT);
    // The first pass is the frame that switches menus and the second an ordinary frame of menu 8;
    // neither may draw the grid's old copy.
    for (int i = 0; i < 2; i++) {
        frame(menu_init);
        ASSERT_EQ(current_menu, MENU_DIFFICULTY_SELECT);
        EXPECT_EQ(static_cast<const void*>(drawnVertices()), gridRecord()->vtx) << "frame " << i;
    }
}

// The header line names the grid node by its toggle index: its offset-table value less the root offset,
// -1 when the tables do not list it.
TEST_F(MissionSelect, TheGridTraceNamesTheNodesToggleIndex) {
    testsupport::ScopedSwitch on("HALVO_TRACE_MISSION_SELECT_VERTS", "1");
    enter7();
    ModelFileHeader* header = walletinst[0]->header;
    // Finds the node's position in nodeTable; offsetTable is parallel to it, so the same index
    // gives the offset to compare and to patch.
    int32_t entry = -1;
    for (int32_t i = 0; i < header->nodeCount; i++)
        if (header->nodeTable[i] == gridNode()) entry = i;
    ASSERT_GE(entry, 0);
    const int32_t listed = header->offsetTable[entry] - int32_t(header->rootOffset);
    ASSERT_GT(listed, 0);
    const struct Case {
        const char* name;
        int32_t offset; // the node's offset-table value
        int32_t index;
    } cases[] = {
        {"listed", header->offsetTable[entry], listed},
        {"not listed", -1, -1},
    };
    const int32_t own = header->offsetTable[entry];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a new budget the second case would print no block, because the first has used it
        // up.
        logBudgetReset(LogArea::Game);
        header->offsetTable[entry] = c.offset;
        at(73, 62);
        testing::internal::CaptureStderr();
        frame(interface_menu07_missionsel);
        const std::string err = testing::internal::GetCapturedStderr();
        // Put back before the check, so that the header is whole again whatever the result.
        header->offsetTable[entry] = own;
        EXPECT_NE(err.find(" switch=0x15 nodeOff=" + std::to_string(c.index) + " primary="), std::string::npos) << err;
    }
}

// A quad needs four vertices, so 80 give 20 quads, 240 give 60 and 3 give none. The header reports
// the full number, but at most 48 quads get a line of their own. Two frames are run per case, and
// the block must appear for just one of them.
TEST_F(MissionSelect, TheGridTraceWritesItsBlockOncePerRun) {
    const struct Case {
        const char* name;
        int16_t vertices;
        int quadLines;
        const char* quads;
    } cases[] = {
        {"the grid", 80, 20, "quads=20 "},
        {"a long node", 240, 48, "quads=60 "},
        {"a short node", 3, 0, "quads=0 "},
    };
    testsupport::ScopedSwitch on("HALVO_TRACE_MISSION_SELECT_VERTS", "1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        logBudgetReset(LogArea::Game);
        enter7(missionsZeroToSixOpen());
        auto* record = static_cast<ModelNodeDlCollisionRecord*>(gridNode()->data);
        std::vector<uint8_t> vertices(size_t(c.vertices) * 16);
        // Copies no more than the grid's own 80 records: the long node's remaining 160 stay zero,
        // and the short node takes 48 bytes.
        std::memcpy(vertices.data(), record->vtx, std::min<size_t>(vertices.size(), 80 * 16));
        void* const ownVertices = std::exchange(record->vtx, vertices.data());
        const int16_t ownCount = std::exchange(record->vertexCount, c.vertices);
        at(142, 131);
        testing::internal::CaptureStderr();
        frame(interface_menu07_missionsel);
        frame(interface_menu07_missionsel);
        const std::string err = testing::internal::GetCapturedStderr();
        record->vtx = ownVertices;
        record->vertexCount = ownCount;

        int headers = 0, quads = 0;
        // Counts the lines by their tag. The 21 characters compared are the length of
        // "[MISSION-VERTS] quad=", so a tagged line that does not go on with quad= counts as a
        // header. Advancing p by one resumes the search just past the match.
        for (size_t p = 0; (p = err.find("[MISSION-VERTS] ", p)) != std::string::npos; p++)
            (err.compare(p, 21, "[MISSION-VERTS] quad=") == 0 ? quads : headers)++;
        EXPECT_EQ(headers, 1) << err;
        EXPECT_EQ(quads, c.quadLines) << err;
        EXPECT_NE(err.find("highlighted=6 numVertices=" + std::to_string(c.vertices) + " " + c.quads + "switch=0x15 "),
                  std::string::npos)
            << err;
        // The exact values are checked for the real grid alone. The unlocked field is the highest
        // difficulty offered: 0 for missions 3 and 6, 2 for mission 0, and -1 for the locked
        // mission 7.
        if (c.vertices == 80) {
            // Mission 6 highlighted, 3 open, 7 locked: the source vertex first, then its tint.
            EXPECT_NE(err.find("quad=06 unlocked=0 src_pos=(-914,1243,0) src_st=(6,0) src_rgba=(64,96,128,255) "
                               "tint_rgba=(255,255,255,245)\n"),
                      std::string::npos)
                << err;
            EXPECT_NE(err.find("quad=03 unlocked=0 "), std::string::npos);
            EXPECT_NE(err.find("quad=00 unlocked=2 "), std::string::npos);
            EXPECT_NE(err.find("quad=07 unlocked=-1 src_pos=(-228,1243,0) src_st=(7,0) src_rgba=(64,96,128,255) "
                               "tint_rgba=(15,15,15,255)\n"),
                      std::string::npos)
                << err;
        }
    }
}

// ---- Menu 7's picture ----

TEST_F(MissionSelect, AvailableMissionsAreLabelledInUpperCaseTwice) {
    enter7(missionsZeroToSixOpen());
    at(142, 131); // mission 6
    // A frame has to run before the picture is taken, since the label colours depend on the
    // highlight it works out.
    frame(interface_menu07_missionsel);
    const std::vector<Gfx> got = picture(constructor_menu07_missionsel);

    constexpr int32_t kColumnX[5] = {73, 142, 212, 282, 352}, kRowY[4] = {62, 131, 201, 270};
    const auto labelled = [&](const std::vector<Gfx>& list, int32_t mission, const char* label,
                              const uint32_t (&colours)[2]) {
        // Mission 6 is column 1, row 1, so its cell is at (142, 131). The label starts 31 to the
        // left of that, and its box ends 29 below.
        const int32_t x = kColumnX[mission % 5], y = kRowY[mission / 5];
        int32_t h = 0, w = 0;
        textMeasure(&h, &w, label, ptrFontSmallChars, ptrFontSmall, 0);
        std::vector<Gfx> want(4096);
        Gfx* end = microcode_constructor_related_to_menus(want.data(), x - 31, y - h + 29, x - 31 + w, y + 29, 0);
        // The text is printed twice at the same place, the second time with alpha 0x64. Both
        // coordinates are passed by pointer, so each pass starts from fresh copies.
        for (uint32_t colour : colours) {
            int32_t px = x - 31, py = y - h + 29;
            end = frontPrintText(end, &px, &py, label, ptrFontSmallChars, ptrFontSmall, colour, 440, 330, 0, 0);
        }
        return containsCommands(list, want.data(), end);
    };
    constexpr uint32_t kOther[2] = {0x969696FF, 0x96969664}, kLitLabel[2] = {0xFFFFFFFF, 0xFFFFFF64};
    // Mission 0 is row 1's name (40057), mission 5 row 8's grid label (40065), mission 6 row 10's name.
    EXPECT_TRUE(labelled(got, 0, "NAME 1\n", kOther));
    EXPECT_TRUE(labelled(got, 5, "NAME 9\n", kOther));
    EXPECT_TRUE(labelled(got, 6, "NAME 11\n", kLitLabel));
    EXPECT_FALSE(labelled(got, 5, "NAME 8\n", kOther));
    // Locked missions carry no label: mission 7 is row 12's (40061).
    EXPECT_FALSE(labelled(got, 7, "NAME 5\n", kOther));
    // Missions 3 and 7 share the text "NAME 5". Finding it in mission 3's cell shows that its
    // absence from mission 7's comes from the lock and not from a wrong text.
    EXPECT_TRUE(labelled(got, 3, "NAME 5\n", kOther));

    // The language flag keeps the text as written.
    j_text_trigger = 1;
    const std::vector<Gfx> asWritten = picture(constructor_menu07_missionsel);
    EXPECT_TRUE(labelled(asWritten, 0, "Name 1\n", kOther));
    EXPECT_FALSE(labelled(asWritten, 0, "NAME 1\n", kOther));
    j_text_trigger = 0;
}

// ---- Menu 8 ----

TEST_F(MissionSelect, TheDifficultyUnderTheCursorIsCappedAtTheHighestOffered) {
    // H is the highest difficulty the mission offers. The cursor's height picks a row, with 210
    // still giving 0 and 211 giving 1, and the result is then limited to H: y 300 asks for the
    // last row but gives 1 when H is 1. A locked mission, H -1, still highlights row 0 and not -1.
    const struct Case {
        const char* name;
        fixture::FxSave save;
        int32_t mission;
        float y;
        int32_t highlighted;
    } cases[] = {
        {"H 1, y 300", folder0With({{0, 1}, {1, 1}, {2, 1}}), 3, 300, 1},
        {"H 1, y 210", folder0With({{0, 1}, {1, 1}, {2, 1}}), 3, 210, 0},
        {"H 1, y 211", folder0With({{0, 1}, {1, 1}, {2, 1}}), 3, 211, 1},
        {"H 2, y 243", fixture::fxFreshSave(), 0, 243, 2},
        {"H 2, y 300", fixture::fxFreshSave(), 0, 300, 2},
        {"H 3, y 275", folder0With({}, true), 0, 275, 3},
        {"H 0, y 300", missionsZeroToSixOpen(), 6, 300, 0},
        {"H -1, y 300", fixture::fxFreshSave(), 10, 300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enter8(c.save, c.mission);
        EXPECT_EQ(selected_difficulty, -1);
        at(150, c.y);
        frame(interface_menu08_difficulty);
        EXPECT_EQ(mission_difficulty_highlighted, c.highlighted);
        EXPECT_EQ(tab_prev_highlight, 0);
    }
    // Carries on in the menu the last case left open; on the back tab no difficulty is
    // highlighted, whatever the mission offers.
    at(400, 250);
    frame(interface_menu08_difficulty);
    EXPECT_EQ(mission_difficulty_highlighted, -1);
    EXPECT_EQ(tab_prev_highlight, 1);
}

// Difficulty 3 goes through the K44 options first, while lower ones lead straight to the briefing.
// Going back returns the cursor to the cell of the mission that was chosen, (142, 131) for mission
// 6 and (282, 62) for mission 3, and leaves no difficulty selected. Forward and back play
// different sounds.
TEST_F(MissionSelect, ADifficultyLeadsToTheK44OptionsOrTheBriefingAndBackToTheGrid) {
    const struct Case {
        const char* name;
        fixture::FxSave save;
        int32_t mission;
        float x, y;
        uint16_t button;
        MenuId next;
        int32_t difficulty;
        float cursorX, cursorY;
        int sound;
    } cases[] = {
        {"K44", folder0With({}, true), 0, 150, 280, kPressA, MENU_K44_OPTIONS, 3, 399, 144, 77},
        {"agent", fixture::fxFreshSave(), 0, 150, 220, kPressA, MENU_BRIEFING, 1, 399, 144, 77},
        {"the back tab", missionsZeroToSixOpen(), 6, 400, 250, kPressA, MENU_MISSION_SELECT, -1, 142, 131, 199},
        {"B", missionsZeroToSixOpen(), 3, 150, 250, kPressB, MENU_MISSION_SELECT, -1, 282, 62, 199},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enter8(c.save, c.mission);
        at(c.x, c.y);
        frame(interface_menu08_difficulty); // the last case's press released
        const int before = guntest::startedCount(int16_t(c.sound));
        frame(interface_menu08_difficulty, c.button);
        EXPECT_EQ(maybe_prev_menu, c.next);
        EXPECT_EQ(selected_difficulty, c.difficulty);
        EXPECT_FLOAT_EQ(cursor_h_pos, c.cursorX);
        EXPECT_FLOAT_EQ(cursor_v_pos, c.cursorY);
        EXPECT_EQ(guntest::startedCount(int16_t(c.sound)), before + 1);
        maybe_prev_menu = MENU_NONE;
    }
}

TEST_F(MissionSelect, TheDifficultyListShowsTheOfferedRowsAndTheCompletionMarks) {
    // Builds the commands expected for the completion mark of row d, at y 186, 216, 246 or 276. It
    // reads mainfolderimages, so it can be called only once menu 8 has been entered.
    const auto markAt = [](int32_t d) {
        std::vector<Gfx> want(64);
        Gfx* end = want.data();
        ImageEntry* image = &mainfolderimages[4];
        texSelect(&end, image, 4, 0, 2);
        display_image_at_position(&end, {280.0f, 186.0f + 30.0f * float(d)}, {10.0f, 10.0f}, 20, 20, 0, 0, 0, 180, 0, 0,
                                  255, image->levels != 0, 0);
        // Trimmed to the commands really written, because the comparison uses the whole vector.
        want.resize(size_t(end - want.data()));
        return want;
    };
    const struct Case {
        const char* name;
        fixture::FxSave save;
        int32_t mission;
        std::array<bool, 4> rows, marks;
    } cases[] = {
        {"H 1, completed at 0 and 1", folder0With({{0, 1}, {1, 1}, {2, 1}, {3, 0}, {3, 1}}), 3,
         {true, true, false, false}, {true, true, false, false}},
        {"K44 mode, completed at 0, 1 and K44", folder0With({{0, 0}, {0, 1}}, true), 0, {true, true, true, true},
         {true, true, false, false}},
        {"H -1", fixture::fxFreshSave(), 10, {true, false, false, false}, {false, false, false, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enter8(c.save, c.mission);
        ASSERT_NE(mainfolderimages, nullptr);
        EXPECT_EQ(mainfolderimages[4].width, 20);
        // Height 210 highlights difficulty 0 in each case, which is why the box checked at the end
        // is always the one around the first row.
        at(150, 210);
        frame(interface_menu08_difficulty);
        const std::vector<Gfx> got = picture(constructor_menu08_difficulty);
        const char* const names[4] = {"Rookie\n", "Agent\n", "Veteran\n", "K44\n"};
        // Rows are numbered from 1 and stand 30 apart: difficulty 0 is "1." at y 180 and
        // difficulty 3 is "4." at y 270. The first row is drawn even when the mission offers
        // nothing.
        for (int32_t d = 0; d < 4; d++) {
            const std::string number = std::to_string(d + 1) + ".\n";
            EXPECT_EQ(drawsText(got, 130, 180 + 30 * d, number.c_str(), 0x000000FF), c.rows[size_t(d)]) << d;
            EXPECT_EQ(drawsText(got, 150, 180 + 30 * d, names[d], 0x000000FF), c.rows[size_t(d)]) << d;
            const std::vector<Gfx> mark = markAt(d);
            EXPECT_EQ(containsCommands(got, mark.data(), mark.data() + mark.size()), c.marks[size_t(d)]) << d;
        }
        EXPECT_TRUE(drawsText(got, 55, 143, "Difficulty\n", 0x000000FF));
        Gfx box[8];
        Gfx* end = microcode_constructor_related_to_menus(box, 126, 178, 240, 195, 0x00000032);
        EXPECT_TRUE(containsCommands(got, box, end));
    }
}

// ---- The header lines ----

TEST_F(MissionSelect, TheHeaderLinesNameTheDifficultyChapterAndPart) {
    briefingpage = pull_and_display_text_for_folder_a0(4); // row 6: chapter "2", part "ii"
    // Returns just the commands written, so each call can be searched on its own after a global
    // has changed.
    const auto lines = [] {
        std::vector<Gfx> list(1 << 14);
        char buffer[FRONT_HEADER_TEXT_BYTES] = {};
        Gfx* end = print_current_solo_briefing_stage_name(list.data(), buffer);
        list.resize(size_t(end - list.data()));
        return list;
    };
    // With no difficulty chosen the line at y 87 is left out, and the chapter and part lines keep
    // their places at 103 and 119.
    selected_difficulty = -1;
    std::vector<Gfx> got = lines();
    EXPECT_TRUE(drawsText(got, 55, 103, "Chapter 2: Name 4\n", 0x000000FF));
    EXPECT_TRUE(drawsText(got, 55, 119, "Part ii: Name 6\n", 0x000000FF));
    EXPECT_FALSE(drawsText(got, 55, 87, "AGENT chosen\n", 0x000000FF));
    selected_difficulty = 1;
    got = lines();
    EXPECT_TRUE(drawsText(got, 55, 87, "AGENT chosen\n", 0x000000FF));

    // The fixture stage's mission names its own chapter and part.
    briefingpage = pull_and_display_text_for_folder_a0(1);
    got = lines();
    EXPECT_TRUE(drawsText(got, 55, 103, "Chapter 1: Proving Ground\n", 0x000000FF));
    EXPECT_TRUE(drawsText(got, 55, 119, "Part ii: Crate Yard\n", 0x000000FF));
}

TEST_F(MissionSelect, HeaderLinesLongerThanTheBufferAreCutAtItsEnd) {
    std::vector<std::string> texts = fixture::fxTextBankTexts(39);
    // A text number is bank * 1024 + index: 39970 less 39 * 1024 is entry 34 of bank 39. At 3100
    // characters the entry alone overruns the header buffer.
    texts[39970 - 39 * 1024] = std::string(3100, 'x');
    useTitleTexts(texts);
    briefingpage = 1;
    selected_difficulty = -1;
    // One byte more than the function may use, with a marker in it. Afterwards the text must reach
    // the last usable byte, the terminator must take the buffer's final one, and the marker must
    // be untouched.
    std::vector<char> buffer(FRONT_HEADER_TEXT_BYTES + 1, 0);
    buffer.back() = '#';
    std::vector<Gfx> list(1 << 16);
    print_current_solo_briefing_stage_name(list.data(), buffer.data());
    EXPECT_EQ(buffer[FRONT_HEADER_TEXT_BYTES - 2], 'x');
    EXPECT_EQ(buffer[FRONT_HEADER_TEXT_BYTES - 1], '\0');
    EXPECT_EQ(buffer[FRONT_HEADER_TEXT_BYTES], '#');
}

} // namespace
