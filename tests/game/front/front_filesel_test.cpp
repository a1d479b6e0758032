// front_filesel_test.cpp -- file select over a real save folder: entering, picking, copy and erase with
// the confirmation, the idle return, the hover and its trace, the autoload; mode select's rows; and the
// pictures of both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "formats/text_bank_format.h"
#include "game/boss/boss.h"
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
#include "game/tex/tex.h"
#include "game/text/text.h"
#include "game/vi/vi.h"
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

// Runs the two menus in process by calling their init, interface and picture functions directly,
// one simulated frame at a time. Each test loads a save image, enters the menu, sets the cursor or
// pad, steps frames and reads the outcome from globals, the live and stored slots, the count of
// started sounds or the built command list. The menus keep their state in globals that outlive a
// test, so entering comes first and the teardown puts shared values back. Mode select's fixture
// builds on file select's and replaces the entry and the frame step.
constexpr uint16_t kA = 0x8000, kBButton = 0x4000, kDRight = 0x0100;

// Folder 1 with progress: stages 0-4 at difficulty 1.
fixture::FxSave folder1WithProgress(uint32_t cheats = 0) {
    fixture::FxSave save = fixture::fxFreshSave();
    for (int32_t s = 0; s <= 4; s++) save.positions[1]->times.push_back({s, 1, 100});
    // Passed through as a bit mask: mode select's cases use 1u << 1 to make row 3 appear, while
    // the default 0 leaves it hidden.
    save.positions[1]->cheats = cheats;
    return save;
}

// Gives -1 for a folder without progress and 4 for the folder built above. The difficulty is read
// but dropped, so a change in difficulty alone would not show here.
int32_t highestStage(int32_t folder) {
    int32_t s = -1, d = -1;
    fileGetHighestStageDifficultyCompletedForFolder(folder, &s, &d);
    return s;
}

// Shared steps for driving file select. After enter() the pre-placement is used up and the option
// boxes are filled in, so tests move the cursor themselves and then call frame() or press().
class FileSelect : public fronttest::FolderMenuTest {
protected:
    void SetUp() override {
        FolderMenuTest::SetUp();
        current_menu = MENU_FILE_SELECT;
    }
    // Resets what the tests here change beyond the base fixture's own teardown: the armed option,
    // the open confirmation, the game mode and the cheat switches. Without it an armed erase or an
    // open question would carry into the next test.
    void TearDown() override {
        FolderMenuTest::TearDown();
        folder_selection_screen_option_icon = 0;
        folder_selected_for_deletion = -1;
        gamemode = -1;
        for (int32_t id = 1; id < CHEAT_COUNT; id++) g_CheatActivated[id] = 0;
        g_AppendCheatMultiPlayer = 0;
    }

    // Enters file select on a loaded folder image and runs one frame without input (the pre-placement).
    void enter(const fixture::FxSave& save = fixture::fxFreshSave()) {
        ASSERT_TRUE(saves_.load(save));
        init_menu05_fileselect();
        // Uses up the pre-placement, which happens on the first frame while a folder is still
        // selected. A cursor position set after enter() therefore stays where the test puts it.
        frame(0);
        // Built for its side effect, and the list is thrown away. inBound() reads the option
        // boxes, so this has to run before any test aims at COPY or ERASE.
        picture(); // the option boxes
    }
    // The order matters: the pad state is set first and then sampled, so that the interface call
    // sees this frame's buttons and stick rather than the previous frame's.
    static void frame(uint16_t buttons, int8_t x = 0, int8_t y = 0) {
        testsupport::holdPad(0, buttons, x, y);
        joyConsumeSamplesWrapper();
        dynInitMemory();
        interface_menu05_fileselect();
    }
    // A press then its release, the press on the cursor as it stands.
    static void press(uint16_t buttons, int8_t x = 0) {
        frame(buttons, x);
        // The released frame lets the next press() count as a new press instead of a button still
        // held down.
        frame(0);
    }
    std::vector<Gfx> picture(Gfx* (*draw)(Gfx*) = constructor_menu05_fileselect) {
        // Room for 65536 commands, which the draw function must not exceed. It returns the end of
        // what it wrote, and the list is cut to that length so that searches do not run into
        // unused entries.
        std::vector<Gfx> list(1 << 16);
        Gfx* end = draw(list.data());
        list.resize(size_t(end - list.data()));
        return list;
    }
    // Called for its effect on the cursor, whatever its name says: a frame(0) after it hovers the
    // given folder, as the hover test checks for all four.
    static void onFolder(int32_t folder) { toggle_deletion_menu_for_folder(folder); }
    // A bound holds left, top, right, bottom, so elements 0 and 2 average to the middle x and 1
    // and 3 to the middle y.
    static void inBound(const float (&b)[4]) {
        cursor_h_pos = (b[0] + b[2]) / 2;
        cursor_v_pos = (b[1] + b[3]) / 2;
    }
    // Sounds started so far, by number, of those the menus play.
    static std::vector<int> sounds() {
        std::vector<int> got;
        // The result follows the order of this list, not the order of play, and repeats a number
        // once per start. Expected lists must therefore be ascending: arming twice and undoing
        // twice reads 118, 118, 222, 222.
        for (int n : {18, 77, 79, 118, 197, 199, 222})
            for (int k = guntest::startedCount(int16_t(n)); k > 0; k--) got.push_back(n);
        return got;
    }
};

// Whether `part` occurs in `whole` as consecutive commands.
bool contains(const std::vector<Gfx>& whole, const Gfx* from, const Gfx* to) {
    // Builds the string from two pointers, so zero bytes inside a command do not end it. Words
    // holding addresses are compared too, so the expected commands must be made in this process
    // with the same fonts. An empty part would count as found.
    const auto bytes = [](const Gfx* a, const Gfx* b) {
        return std::string(reinterpret_cast<const char*>(a), reinterpret_cast<const char*>(b));
    };
    return bytes(whole.data(), whole.data() + whole.size()).find(bytes(from, to)) != std::string::npos;
}

TEST_F(FileSelect, EnteringLoadsTheEyeAndFoldersPlaysTheTrackOnceAndSwitchesCheatsOff) {
    ASSERT_TRUE(saves_.load());
    // Every value is set to the opposite of what entry should leave: no folder selected, the menu
    // flag up, no track playing and cheats on. Each check below can then pass only if the entry
    // changed it.
    selected_folder_num = -1;
    maybe_is_in_menu = 1;
    musictrack1_playing = 0;
    g_CheatActivated[5] = 1;
    g_AppendCheatSinglePlayer = g_AppendCheatMultiPlayer = 1;
    init_menu05_fileselect();
    EXPECT_EQ(selected_folder_num, 0);
    // The eye image lies in the same buffer as the folder models, 40960 bytes in.
    EXPECT_EQ(intro_eye_image, ptr_logo_and_wallettavo_DL + 40960);
    for (ModelInstance* w : walletinst) EXPECT_NE(w, nullptr);
    EXPECT_EQ(musictrack1_playing, 23);
    EXPECT_EQ(maybe_is_in_menu, 0);
    EXPECT_EQ(g_CheatActivated[5], 0);
    EXPECT_EQ(g_AppendCheatSinglePlayer, 0);
    EXPECT_EQ(g_AppendCheatMultiPlayer, 0);

    // A second entry (back from mode select) plays nothing and keeps the folders.
    ModelInstance* const first = walletinst[0];
    // The first entry left maybe_is_in_menu at 0. Clearing the track number here makes a restarted
    // track visible, since it would no longer read 0.
    musictrack1_playing = 0;
    init_menu05_fileselect();
    EXPECT_EQ(musictrack1_playing, 0);
    EXPECT_EQ(walletinst[0], first);

    // Leaving for anything but the legal screen keeps them; for the legal screen frees them.
    maybe_prev_menu = MENU_MODE_SELECT;
    update_menu05_filesel();
    EXPECT_EQ(walletinst[0], first);
    // The legal screen is requested through menu_update, with maybe_prev_menu cleared, whereas
    // picking a folder goes through maybe_prev_menu. The update looks at the coming menu to decide
    // whether the folders are freed.
    maybe_prev_menu = MENU_NONE;
    menu_update = MENU_LEGAL;
    update_menu05_filesel();
    for (ModelInstance* w : walletinst) EXPECT_EQ(w, nullptr);
}

TEST_F(FileSelect, APressOnThePreplacedCursorPicksTheFolderForModeSelect) {
    ASSERT_TRUE(saves_.load());
    selected_folder_num = 2;
    // Calls the init directly rather than enter(), whose neutral frame would use up the
    // pre-placement that this test needs to share a frame with the press.
    init_menu05_fileselect();
    frame(kA); // pre-placed on folder 2 and picked in one frame
    EXPECT_EQ(port_front_hover_folder, 2);
    EXPECT_EQ(selected_folder_num, 2);
    EXPECT_EQ(maybe_prev_menu, MENU_MODE_SELECT);
    // The pick has already moved the cursor for mode select: y 226 is the middle of row 1's box,
    // which spans 218 to 234 in that menu's picture.
    EXPECT_FLOAT_EQ(cursor_h_pos, 126.0f);
    EXPECT_FLOAT_EQ(cursor_v_pos, 226.0f);
    EXPECT_EQ(sounds(), std::vector<int>{77});
}

TEST_F(FileSelect, TheReplaySlotAndNumbersAboveThreePrePlaceOnARealFolder) {
    // Selection 100 defers to selected_folder_num_copy: a copy of 3 gives folder 3, while 7 is no
    // folder and falls back to 0. A selection of 5 falls back to 0 without using the copy.
    const struct Case {
        int32_t selected, copy, folder;
    } cases[] = {{100, 3, 3}, {100, 7, 0}, {5, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selected);
        enter();
        // Set after enter(), because its neutral frame has already turned the selection into -1.
        // The next frame then pre-places again from these values.
        selected_folder_num = c.selected;
        selected_folder_num_copy = c.copy;
        frame(0);
        EXPECT_EQ(selected_folder_num, -1);
        EXPECT_EQ(port_front_hover_folder, c.folder);
    }
}

TEST_F(FileSelect, AConfirmOnEmptySpaceWithNothingArmedDoesNothing) {
    enter();
    // A point outside the four folders and the option boxes, also used by later tests that need
    // the cursor to hit nothing.
    cursor_h_pos = 420.0f;
    cursor_v_pos = 20.0f;
    frame(kA);
    EXPECT_EQ(port_front_hover_folder, -1);
    EXPECT_EQ(selected_folder_num, -1);
    EXPECT_EQ(folder_selection_screen_option_icon, 0);
    EXPECT_EQ(maybe_prev_menu, MENU_NONE);
    EXPECT_TRUE(sounds().empty());
}

TEST_F(FileSelect, ArmedActionsAreUndoneByBOrAConfirmElsewhere) {
    enter();
    inBound(folder_option_ERASE_bound);
    press(kA);
    // The armed option reads 2 for erase, 1 for copy and 0 for none. B cancels with the cursor
    // still inside the ERASE box, while a confirm cancels when it lands on empty space.
    EXPECT_EQ(folder_selection_screen_option_icon, 2);
    press(kBButton);
    EXPECT_EQ(folder_selection_screen_option_icon, 0);
    inBound(folder_option_COPY_bound);
    press(kA);
    EXPECT_EQ(folder_selection_screen_option_icon, 1);
    cursor_h_pos = 420.0f;
    cursor_v_pos = 20.0f;
    press(kA);
    EXPECT_EQ(folder_selection_screen_option_icon, 0);
    EXPECT_EQ(sounds(), (std::vector<int>{118, 118, 222, 222}));
}

TEST_F(FileSelect, ACopyFillsTheFirstFolderWithoutProgressInItsOwnSlot) {
    enter(folder1WithProgress());
    // Noted before the copy, so that the later check shows folder 0 still lives in the same slot
    // position instead of having moved to another.
    const int32_t position0 = testsupport::livePosition(0);
    inBound(folder_option_COPY_bound);
    press(kA);
    EXPECT_EQ(folder_selection_screen_option_icon, 1);
    onFolder(1);
    press(kA);
    EXPECT_EQ(folder_selection_screen_option_icon, 0);
    EXPECT_EQ(highestStage(0), highestStage(1));
    EXPECT_EQ(highestStage(0), 4);
    ASSERT_EQ(testsupport::livePosition(0), position0);
    // Read back from the save file, not from memory, to show that the copy was written out and
    // that the stored slot names folder 0 and not its source, folder 1.
    const SaveSlot onDisk = saves_.onDisk(position0);
    EXPECT_EQ(fileGetSaveFolder(&onDisk), 0);
    EXPECT_EQ(sounds(), (std::vector<int>{79, 222}));

    // From a folder without progress: nothing changes but the counters.
    const int32_t copies = port_save_copy_count;
    inBound(folder_option_COPY_bound);
    press(kA);
    onFolder(3);
    press(kA);
    // The counter rises even for a refused copy, so the result value is what tells the two apart.
    // Folders 0 and 1 now both have progress, which makes folder 2 the place a copy would go. It
    // must stay empty, as must the source, folder 3.
    EXPECT_EQ(port_save_copy_count, copies + 1);
    EXPECT_NE(port_save_copy_result, 1);
    EXPECT_EQ(highestStage(2), -1);
    EXPECT_EQ(highestStage(3), -1);
}

TEST_F(FileSelect, TheEraseConfirmationOpensOnKeepAndErasesOnlyWithTheOtherAnswer) {
    // Each case gives an input to change the answer, then the button that closes the question. The
    // stick has to pass 45, so 46 switches to erasing and 45 does not, and B keeps the folder even
    // with the erasing answer chosen.
    const struct Case {
        const char* name;
        uint16_t buttons;
        int8_t stickX;
        uint16_t close;
        bool erased;
    } cases[] = {
        {"at once", 0, 0, kA, false},
        {"right", kDRight, 0, kA, true},
        {"stick beyond 45", 0, 46, kA, true},
        {"stick at 45", 0, 45, kA, false},
        {"right, then B", kDRight, 0, kBButton, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Reloads the image for each case, which gives folder 1 back the progress that an erasing
        // case removed.
        enter(folder1WithProgress());
        const int32_t position = testsupport::livePosition(1);
        inBound(folder_option_ERASE_bound);
        press(kA);
        onFolder(1);
        press(kA);
        ASSERT_EQ(folder_selected_for_deletion, 1);
        // Choice 1 is the keeping answer, so a confirm straight after opening leaves the folder
        // alone.
        EXPECT_EQ(folder_selected_for_deletion_choice, 1);
        if (c.buttons || c.stickX) press(c.buttons, c.stickX);
        // Taken after the answer is chosen and before the closing press, so the comparison below
        // covers the closing step alone.
        const float x = cursor_h_pos, y = cursor_v_pos;
        press(c.close);
        EXPECT_EQ(folder_selected_for_deletion, -1);
        EXPECT_EQ(highestStage(1), c.erased ? -1 : 4);
        if (c.erased) {
            EXPECT_EQ(testsupport::livePosition(1), position);
            // 33 is 32 + 1, folder 1 together with character 1, so the erased slot still belongs
            // to its folder and can be found in the same position.
            EXPECT_EQ(saves_.onDisk(position).bytes[8], 1 * 33);
        }
        // The cursor is back on the folder.
        EXPECT_FLOAT_EQ(cursor_h_pos, x);
        EXPECT_FLOAT_EQ(cursor_v_pos, y);
    }
}

TEST_F(FileSelect, EraseOnAFolderWithoutProgressOpensNothing) {
    enter(folder1WithProgress());
    inBound(folder_option_ERASE_bound);
    press(kA);
    onFolder(2);
    press(kA);
    // The confirmation never opens: sound 18 comes with the refusal, and the erase option is
    // disarmed, so another attempt must arm it again.
    EXPECT_EQ(folder_selected_for_deletion, -1);
    EXPECT_EQ(folder_selection_screen_option_icon, 0);
    EXPECT_EQ(sounds(), (std::vector<int>{18, 222}));
}

TEST_F(FileSelect, IdleTicksReturnToTheLegalScreenUnlessSomethingMoves) {
    const struct Case {
        const char* name;
        uint16_t buttons;
        int8_t x, y;
        bool restarts;
    } cases[] = {
        {"still", 0, 0, 0, false}, {"sticks within 5", 0, 5, -5, false}, {"a press", kBButton, 0, 0, true},
        {"stick x 6", 0, 6, 0, true}, {"stick y -6", 0, 0, -6, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enter();
        cursor_h_pos = 420.0f;
        cursor_v_pos = 20.0f;
        g_MenuTimer = 0;
        // Three frames of 600 ticks bring the timer to exactly 1800, which is not yet enough. The
        // single tick afterwards makes 1801 and triggers the return. Input on the third frame sets
        // the timer to 0 instead, and the extra tick leaves it at 1.
        g_ClockTimer = 600;
        frame(0);
        frame(0);
        frame(c.buttons, c.x, c.y);
        EXPECT_EQ(g_MenuTimer, c.restarts ? 0 : 1800);
        EXPECT_EQ(menu_update, MENU_NONE) << "not past 1800 yet";
        g_ClockTimer = 1;
        frame(0);
        EXPECT_EQ(menu_update, c.restarts ? MENU_NONE : MENU_LEGAL);
        // Cleared by hand because no menu change is carried out here, and the request would
        // otherwise still stand in the next case.
        menu_update = MENU_NONE;
    }
}

TEST_F(FileSelect, HoverNamesTheFolderUnderTheCursorAndTheTraceStopsAtSixteenLines) {
    enter();
    for (int32_t folder = 0; folder < 4; folder++) {
        onFolder(folder);
        frame(0);
        EXPECT_EQ(port_front_hover_folder, folder);
    }
    cursor_h_pos = 420.0f;
    cursor_v_pos = 20.0f;
    frame(0);
    EXPECT_EQ(port_front_hover_folder, -1);

    testsupport::ScopedSwitch trace("HALVO_TRACE_FILESELECT_BOUNDS", "1");
    testing::internal::CaptureStderr();
    // At one line for each of the four folders, six frames would ask for 24 lines, well past the
    // limit of 16. The switch is set after the hover frames above, so those are not in the count.
    for (int i = 0; i < 6; i++) frame(0);
    const std::string log = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (size_t at = log.find("[FILESEL_BOUNDS] frame="); at != std::string::npos;
         at = log.find("[FILESEL_BOUNDS] frame=", at + 1))
        lines++;
    EXPECT_EQ(lines, 16u) << log;
    EXPECT_NE(log.find("folder=3 bbox=("), std::string::npos) << log;
}

// Folders 0 and 2 made to overlap by a box three times the fixture's: in the shared part the last
// folder hit is the one hovered, while a confirm acts on the first.
TEST_F(FileSelect, InOverlappingBoxesTheLastHitIsHoveredAndTheFirstActs) {
    enter();
    ASSERT_NE(walletinst[0], nullptr);
    // Both folders share one model header, so enlarging its box below widens the two together.
    ASSERT_EQ(walletinst[0]->header, walletinst[2]->header);
    ModelNodeBboxRecord* box = chrobjGetBboxFromObjFile(walletinst[0]->header);
    ASSERT_NE(box, nullptr);
    // Kept so the box can be put back at the end, since the change is made to the shared model
    // data and not to a copy.
    const ModelNodeBboxRecord saved = *box;
    for (float* v : {&box->xmin, &box->xmax, &box->ymin, &box->ymax}) *v *= 3.0f;

    float a[2], b[2];
    transform3Dto2DCoords(&folder_anchor_points[0], a);
    transform3Dto2DCoords(&folder_anchor_points[2], b);
    // Halfway between the two anchors on screen, a point that the tripled boxes both cover.
    cursor_h_pos = (a[0] + b[0]) / 2;
    cursor_v_pos = (a[1] + b[1]) / 2;
    frame(0);
    EXPECT_EQ(port_front_hover_folder, 2);
    EXPECT_EQ(maybe_prev_menu, MENU_NONE);

    frame(kA);
    // On the confirming frame the hover also names folder 0, so the hovered folder and the picked
    // one agree although the neutral frame before it named folder 2.
    EXPECT_EQ(port_front_hover_folder, 0);
    EXPECT_EQ(selected_folder_num, 0);
    EXPECT_EQ(maybe_prev_menu, MENU_MODE_SELECT);
    *box = saved;
}

// The start of the value decides: 10 counts as on, 0 and x1 as off. With the switch on, entering
// selects folder 0, difficulty 0 and stage 33 and asks for the mission status menu.
TEST_F(FileSelect, TheAutoloadStartsStage33InFolder0AndIgnoresInput) {
    const struct Case {
        const char* value;
        bool on;
    } cases[] = {{"1", true}, {"10", true}, {"0", false}, {"x1", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        testsupport::ScopedSwitch autoload("HALVO_AUTOLOAD_DAM", c.value);
        g_MainStageNum = -1;
        selected_folder_num = 2;
        // With the flag down an ordinary entry starts no track either, so the expected 0 holds for
        // the cases with the switch off as well.
        maybe_is_in_menu = 0;
        musictrack1_playing = 0;
        enter();
        EXPECT_EQ(g_MainStageNum, c.on ? 33 : -1);
        EXPECT_EQ(musictrack1_playing, 0) << "no track of its own";
        if (c.on) {
            EXPECT_EQ(selected_folder_num, 0);
            EXPECT_EQ(selected_difficulty, 0);
            EXPECT_EQ(selected_stage, 33);
            EXPECT_EQ(menu_update, MENU_MISSION_STATUS);
        }
        // With the switch off the cursor stands on the pre-placed folder and A picks it. With it
        // on the same press must have no effect.
        frame(kA);
        EXPECT_EQ(maybe_prev_menu, c.on ? MENU_NONE : MENU_MODE_SELECT);
        maybe_prev_menu = menu_update = MENU_NONE;
    }
}

// ---- The picture ----

TEST_F(FileSelect, ThePictureShiftsTheEyeAndShowsAFoldersProgress) {
    enter(folder1WithProgress());
    std::vector<Gfx> got = picture();
    // The eye's first row: its texture, grey 20 at the top, 28 texels cut off on the left.
    const uint8_t* row0 = intro_eye_image;
    size_t settimg = got.size();
    // Stops at the first command that sets the texture image, top byte 0xFD, to the address of the
    // eye's first row. If there is none, settimg stays at the list's size and the assertion after
    // the loop fails.
    for (size_t k = 0; k < got.size() && settimg == got.size(); k++)
        if (got[k].w0 >> 24 == 0xFD && got[k].w1 == gfx_pointer_word(row0)) settimg = k;
    ASSERT_LT(settimg + 10, got.size());
    // Offsets 7 and 9 count from the texture command, so this check depends on the exact order of
    // commands drawn for a row. Grey 20 is 0x14 in each colour channel, with full alpha.
    EXPECT_EQ(got[settimg + 7].w1, 0x141414FFu);
    // Texture coordinates have five fractional bits, so 28 texels become 28 * 32 = 896, held in
    // the upper half of the word with the vertical coordinate 0 below it.
    EXPECT_EQ(got[settimg + 9].w1, uint64_t(28) << 5 << 16);

    // Folder 1's two lines, centred under its anchor in the paper colour.
    float screen[2];
    transform3Dto2DCoords(&folder_anchor_points[1], screen);
    const int32_t x = int32_t(std::floor(screen[0])), y = int32_t(std::floor(screen[1]));
    // Renders the expected line with the real text code and looks for those commands in the
    // picture. The start x is the anchor minus half the measured width and one more pixel, so a
    // shift of a single pixel makes the search fail.
    const auto expectLine = [&](const char* text, int32_t at) {
        int32_t h = 0, w = 0;
        textMeasure(&h, &w, text, ptrFontLargeChars, ptrFontLarge, 0);
        std::vector<Gfx> want(4096);
        int32_t px = x - w / 2 - 1, py = at;
        Gfx* end = textRender(want.data(), &px, &py, text, ptrFontLargeChars, ptrFontLarge, 0xEBD879FF, 440, 330, 0, 0);
        EXPECT_TRUE(contains(got, want.data(), end)) << text;
    };
    expectLine("AGENT\n", y + 21);
    // Row of stage 4, the highest that folder 1 has finished. The second line joins the label of
    // the row's chapter heading and the row's own label with a dot.
    const int32_t row = pull_and_display_text_for_folder_a0(4);
    const std::string second = std::string("PART ") + mission_folder_setup_entries[get_chapter_briefing_entry(row)].label +
                               "." + mission_folder_setup_entries[row].label + "\n";
    expectLine(second.c_str(), y + 45);

    // Even the value 0 drops the eye from the picture, so here it is the presence of the switch
    // that counts. The check looks for the eye's first row alone.
    testsupport::ScopedSwitch skip("HALVO_SKIP_FILESEL_BG", "0");
    got = picture();
    for (const Gfx& g : got) EXPECT_FALSE(g.w0 >> 24 == 0xFD && g.w1 == gfx_pointer_word(row0));
}

TEST(FileSelectTables, DifficultyNamesAndChapterHeadings) {
    EXPECT_EQ(get_ptr_difficulty_name(-1), nullptr);
    EXPECT_EQ(get_ptr_difficulty_name(4), nullptr);
    EXPECT_EQ(get_chapter_briefing_entry(-1), -1);
    for (int32_t row = 0; row < MISSION_TABLE_ROWS; row++) {
        // The loop proves that the result is the nearest heading at or above the row: it is a
        // heading itself and no other lies in between. A heading row may return itself, which
        // leaves the inner loop empty.
        const int32_t h = get_chapter_briefing_entry(row);
        ASSERT_GE(h, 0) << row;
        EXPECT_LE(h, row);
        EXPECT_EQ(mission_folder_setup_entries[h].heading, 1);
        for (int32_t k = h + 1; k <= row; k++) EXPECT_EQ(mission_folder_setup_entries[k].heading, 0);
    }
    // The call returns the y for the mode and sets the cursor's x as a side effect. This test has
    // no fixture to restore the cursor, so the start position is put back by hand.
    EXPECT_FLOAT_EQ(setCursorPOSforMode(2), 290.0f);
    EXPECT_FLOAT_EQ(cursor_h_pos, 126.0f);
    cursor_h_pos = FRONT_CURSOR_START_X;
    cursor_v_pos = FRONT_CURSOR_START_Y;
}

// ---- Mode select ----

class ModeSelect : public FileSelect {
protected:
    // Goes straight to mode select without file select's init, so it loads the folder models
    // itself. The controller count and the selected folder are set before the init, ready for it
    // to use.
    void enterMode(int32_t controllers, uint32_t cheats = 0) {
        ASSERT_TRUE(saves_.load(folder1WithProgress(cheats)));
        joySetPlaybackFunc(testsupport::scriptedPadsPlayback, controllers);
        selected_folder_num = 1;
        load_wallettavo();
        init_menu06_modeselect();
    }
    static void modeFrame(uint16_t buttons) {
        testsupport::holdPad(0, buttons);
        joyConsumeSamplesWrapper();
        dynInitMemory();
        interface_menu06_modesel();
    }
};

TEST_F(ModeSelect, TheRowUnderTheCursorDependsOnControllersAndCheats) {
    // A row that is not available hands its area to the row above: y 250 with one controller and y
    // 280 without a cheat both act as row 1. The back tab and B lead to the same menu with the
    // same sound.
    const struct Case {
        const char* name;
        int32_t controllers;
        uint32_t cheats;
        float x, y;
        uint16_t button;
        MenuId next;
        int sound;
    } cases[] = {
        {"solo", 1, 0, 200, 226, kA, MENU_MISSION_SELECT, 197},
        {"row 2 with one controller", 1, 0, 200, 250, kA, MENU_MISSION_SELECT, 197},
        {"row 2 with two", 2, 0, 200, 250, kA, MENU_MP_OPTIONS, 197},
        {"row 3 without a cheat, one controller", 1, 0, 200, 280, kA, MENU_MISSION_SELECT, 197},
        {"row 3 with a cheat", 1, 1u << 1, 200, 280, kA, MENU_CHEATS, 197},
        {"the back tab", 2, 0, 400, 250, kA, MENU_FILE_SELECT, 199},
        {"B", 2, 0, 200, 226, kBButton, MENU_FILE_SELECT, 199},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enterMode(c.controllers, c.cheats);
        EXPECT_EQ(gamemode, -1);
        cursor_h_pos = c.x;
        cursor_v_pos = c.y;
        // Sound counts add up over the cases, so each case compares with the count just before its
        // own press.
        const int before = guntest::startedCount(int16_t(c.sound));
        // A neutral frame first, so that the button held by the previous case is released and the
        // next frame counts as a new press.
        modeFrame(0);
        modeFrame(c.button);
        EXPECT_EQ(maybe_prev_menu, c.next);
        EXPECT_EQ(guntest::startedCount(int16_t(c.sound)), before + 1);
        if (c.next == MENU_MISSION_SELECT) {
            EXPECT_FLOAT_EQ(cursor_h_pos, 73.0f);
            EXPECT_FLOAT_EQ(cursor_v_pos, 62.0f);
        }
        maybe_prev_menu = MENU_NONE;
    }
}

TEST_F(ModeSelect, TheRowsShowTheControllersAndTheCheatsInForce) {
    const struct Case {
        const char* name;
        int32_t controllers;
        uint32_t cheats;
        int32_t cheatOn;
        const char* row1;
        bool dimmed, row3;
    } cases[] = {
        {"one controller", 1, 0, 0, "SOLO\n", true, false},
        {"two controllers and a cheat", 2, 1u << 1, 0, "SOLO\n", false, true},
        {"a cheat switched on", 2, 1u << 1, 1, "SOLO+\n", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        enterMode(c.controllers, c.cheats);
        g_AppendCheatSinglePlayer = c.cheatOn;
        cursor_h_pos = 200.0f;
        cursor_v_pos = 226.0f;
        modeFrame(0);
        const std::vector<Gfx> got = picture(constructor_menu06_modesel);
        // Row 1 is highlighted: its box spans its label.
        int32_t h = 0, w = 0;
        textMeasure(&h, &w, c.row1, ptrFontLargeChars, ptrFontLarge, 0);
        Gfx box[8];
        // The right edge follows the measured label, so SOLO+ needs a wider box than SOLO. A
        // highlight sized for the wrong label would not match.
        Gfx* end = microcode_constructor_related_to_menus(box, 148, 218, 175 + w, 234, 0x00000032);
        EXPECT_TRUE(contains(got, box, end));
        // Row 2's number in black, dimmed to alpha 112 with one controller.
        std::vector<Gfx> want(512);
        int32_t x = 150, y = 252;
        // Alpha 0x70 is 112. Row 2 is still drawn with one controller, just dimmer, whereas row 3
        // is left out altogether without a cheat.
        end = textRender(want.data(), &x, &y, "2.\n", ptrFontLargeChars, ptrFontLarge,
                         c.dimmed ? 0x00000070 : 0x000000FF, 440, 330, 0, 0);
        EXPECT_TRUE(contains(got, want.data(), end));
        x = 150, y = 284;
        end = textRender(want.data(), &x, &y, "3.\n", ptrFontLargeChars, ptrFontLarge, 0x000000FF, 440, 330, 0, 0);
        EXPECT_EQ(contains(got, want.data(), end), c.row3);
    }
}

} // namespace
