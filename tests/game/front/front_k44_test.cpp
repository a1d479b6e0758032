// front_k44_test.cpp -- the K44 options over the real folder menus' kit: the drag and its frozen
// highlight, the presses and where they lead, the page's bars and numbers, and the getters that hand
// the sliders on only on the K44 difficulty.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/front/front_local.h"
#include "game/joy/joy.h"
#include "game/lv/lv.h"
#include "game/text/text.h"
#include "support/scripted_pads.h"
#include "tests/game/front/folder_menu_test.h"
#include "tests/game/gun/numbered_bank.h"

namespace k44test {

// Bits of the pad's button word as holdPad takes it. The tests pass one at a time, and 0 means
// nothing is held.
constexpr uint16_t kA = 0x8000, kB = 0x4000, kZ = 0x2000, kStart = 0x1000;
// The label tops of rows 1-4.
constexpr int32_t kRowTop[4] = {164, 197, 230, 263};

// Each test starts on the options page with a fresh save loaded and difficulty 3 selected. The
// page reads and writes plain globals, so whatever a test changes outlives it unless it is put
// back.
class K44Options : public fronttest::FolderMenuTest {
protected:
    // The save and the selected difficulty are in place before the page's init runs. The last
    // check stops a test early if no folder model was set up.
    void SetUp() override {
        FolderMenuTest::SetUp();
        ASSERT_TRUE(saves_.load(fixture::fxFreshSave()));
        selected_difficulty = 3;
        briefingpage = pull_and_display_text_for_folder_a0(0);
        init_menu09_K44difficultyselect();
        ASSERT_NE(walletinst[0], nullptr);
    }
    // Puts back the globals that a started mission or the getter test leaves changed, so that the
    // next test does not inherit them.
    void TearDown() override {
        FolderMenuTest::TearDown();
        is_emulating_spectrum = 0;
        selected_difficulty = briefingpage = -1;
        lvlSetSelectedDifficulty(0);
    }
    // Runs one tick of the page's input handling and draws nothing. The pad is set before the
    // samples are consumed, so the handler sees these buttons in the same tick. Two frame(kA)
    // calls in a row hold A; a frame() between them releases it.
    static void frame(uint16_t buttons = 0) {
        testsupport::holdPad(0, buttons);
        joyConsumeSamplesWrapper();
        dynInitMemory();
        interface_menu09_K44options();
    }
    static void at(float x, float y) {
        cursor_h_pos = x;
        cursor_v_pos = y;
    }
    // Draws the page into a roomy buffer and cuts it to the commands written, using the end
    // pointer that the constructor returns. The constructor is not told the buffer's size, so the
    // page has to fit in 65536 commands.
    static std::vector<Gfx> picture() {
        std::vector<Gfx> list(1 << 16);
        list.resize(size_t(constructor_menu09_K44options(list.data()) - list.data()));
        return list;
    }
    // Listed in row order from the top. The globals' names differ from the labels in the middle:
    // the DAMAGE row moves slider_K44_mode_accuracy and the ACCURACY row moves
    // slider_K44_mode_damage. rowHighlights() uses the same order.
    static std::vector<float> values() {
        return {slider_K44_mode_health, slider_K44_mode_accuracy, slider_K44_mode_damage, slider_K44_mode_reaction};
    }
    static std::vector<int32_t> rowHighlights() {
        return {highlight_enemy_health, highlight_enemy_accuracy, highlight_enemy_damage, highlight_enemy_reaction};
    }
};

using fronttest::containsCommands;

using fronttest::drawsText;

// Builds the expected commands with the menus' own rectangle routine and searches the picture for
// them, so position, size and colour must all match exactly.
bool drawsRect(const std::vector<Gfx>& got, int32_t x0, int32_t y0, int32_t x1, int32_t y1, uint32_t colour) {
    Gfx want[8];
    Gfx* end = microcode_constructor_related_to_menus(want, x0, y0, x1, y1, colour);
    return containsCommands(got, want, end);
}

// The number right-aligned at x 285 on the row.
bool drawsNumber(const std::vector<Gfx>& got, int32_t row, const char* number) {
    // textMeasure fills in the width, and the text must then start that far left of 285. A wider
    // number such as 1000% starts further left than 0%.
    int32_t h = 0, w = 0;
    textMeasure(&h, &w, number, ptrFontLargeChars, ptrFontLarge, 0);
    return drawsText(got, 285 - w, kRowTop[row], number);
}

TEST_F(K44Options, TheSlidersStartAtTheirBootValuesAndTheRowsShowThem) {
    EXPECT_EQ(values(), (std::vector<float>{1.0f, 1.0f, 1.0f, 0.0f}));
    at(300, 100); // the next tab: no row lit
    frame();
    const std::vector<Gfx> got = picture();
    // 1.0 sits at sqrt(0.1) of the track; row 3 shows ten times its value.
    const int32_t one = int32_t(std::sqrt(0.1f) * 300.0f);
    const char* const numbers[4] = {"100%\n", "100%\n", "10%\n", "0%\n"};
    const char* const labels[4] = {"HEALTH\n", "DAMAGE\n", "ACCURACY\n", "REACTION\n"};
    for (int32_t r = 0; r < 4; r++) {
        SCOPED_TRACE(r);
        const int32_t y = kRowTop[r];
        EXPECT_TRUE(drawsRect(got, 55, y + 17, 355, y + 28, 0x00000032));
        // sqrt(0.1) * 300 is 94.87, cut to 94, so the first three bars end at x 149. Row 4 starts
        // at 0 and is still expected to draw a bar, of zero width.
        EXPECT_TRUE(drawsRect(got, 55, y + 17, 55 + (r < 3 ? one : 0), y + 28, 0x00000064));
        // This is the highlight behind a lit row's label; it must be absent while the cursor is on
        // a tab.
        EXPECT_FALSE(drawsRect(got, 55, y - 1, 199, y + 14, 0x00000032));
        EXPECT_TRUE(drawsText(got, 57, y, labels[r]));
        EXPECT_TRUE(drawsNumber(got, r, numbers[r]));
    }
    EXPECT_TRUE(drawsText(got, 55, 143, "ENEMY\n"));
    EXPECT_TRUE(drawsText(got, 55, 87, "K44 chosen\n"));
}

TEST_F(K44Options, HoldingADragsTheRowUnderTheCursorAcrossTheTrack) {
    // The track runs from x 55 to 355 and the cursor is clamped to it. Rows 1-3 hold 10 * t * t,
    // where t is the fraction along the track: x 205 gives t = 0.5 and 2.5. Row 4 holds t itself:
    // x 115 gives 60 / 300 = 0.2.
    const struct Case {
        const char* name;
        int32_t row;
        float dragX;
        float value;
        int32_t bar;
        const char* number;
    } cases[] = {
        {"health at the left end", 0, 55, 0.0f, 0, "0%\n"},
        {"health left of the track", 0, 20, 0.0f, 0, "0%\n"},
        {"health at the right end", 0, 355, 10.0f, 300, "1000%\n"},
        {"damage past the right end", 1, 420, 10.0f, 300, "1000%\n"},
        {"accuracy at the right end", 2, 355, 10.0f, 300, "100%\n"},
        {"accuracy half way", 2, 205, 2.5f, 150, "25%\n"},
        {"reaction at the right end", 3, 355, 1.0f, 300, "100%\n"},
        {"reaction a fifth along", 3, 115, 0.2f, 60, "20%\n"},
    };
    float* const globals[4] = {&slider_K44_mode_health, &slider_K44_mode_accuracy, &slider_K44_mode_damage,
                               &slider_K44_mode_reaction};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Restores all four start values, since entering the page keeps the sliders and the loop
        // expects the three undragged rows untouched.
        initGameData();
        at(200, float(kRowTop[c.row] + 5));
        // A frame with A up lights the row first. The press then drags that lit row even when the
        // cursor has already moved on, as with x 420, which lies over the tabs.
        frame();
        at(c.dragX, float(kRowTop[c.row] + 5));
        frame(kA);
        frame(kA);
        EXPECT_FLOAT_EQ(*globals[c.row], c.value);
        for (int32_t r = 0; r < 4; r++) {
            if (r != c.row) {
                EXPECT_FLOAT_EQ(*globals[r], r == 3 ? 0.0f : 1.0f) << r;
            }
        }
        const std::vector<Gfx> got = picture();
        const int32_t y = kRowTop[c.row];
        EXPECT_TRUE(drawsRect(got, 55, y + 17, 55 + c.bar, y + 28, 0x00000064));
        EXPECT_TRUE(drawsNumber(got, c.row, c.number));
        EXPECT_TRUE(drawsRect(got, 55, y - 1, 199, y + 14, 0x00000032));
        // Pressing A on a row drags it and must not leave the page.
        EXPECT_EQ(maybe_prev_menu, MENU_NONE);
    }
}

TEST_F(K44Options, ADragKeepsItsRowWhenTheCursorStraysOntoAnotherRowOrATab) {
    at(200, 200); // row 2
    frame();
    at(300, 200);
    frame(kA);
    const float first = slider_K44_mode_accuracy;
    // x 300 is 245 units along the track, which gives about 6.67. At x 100 below it is 45 units,
    // or 0.15 of the track, which gives 0.225.
    EXPECT_FLOAT_EQ(first, 10.0f * (245.0f / 300.0f) * (245.0f / 300.0f));
    at(100, 270); // row 4, A still held
    frame(kA);
    EXPECT_FLOAT_EQ(slider_K44_mode_accuracy, 10.0f * 0.15f * 0.15f);
    EXPECT_FLOAT_EQ(slider_K44_mode_reaction, 0.0f);
    EXPECT_EQ(rowHighlights(), (std::vector<int32_t>{0, 1, 0, 0}));
    at(420, 100); // over the start tab, still held: the drag goes on at the right end
    frame(kA);
    EXPECT_FLOAT_EQ(slider_K44_mode_accuracy, 10.0f);
    EXPECT_EQ(tab_start_highlight, 0);
    // Released, the cursor's place counts again.
    frame();
    EXPECT_EQ(rowHighlights(), (std::vector<int32_t>{0, 0, 0, 0}));
    EXPECT_EQ(tab_start_highlight, 1);
}

TEST_F(K44Options, TheCursorHighlightsOneRowOrTab) {
    // Rows reach to x 390 and each begins at its label top, the last one running on downwards.
    // Right of that the start tab lies above y 131, the next tab from 131 and the previous tab
    // from 224. Left of the tabs, anything above y 164 counts as the next tab. The fractional
    // cases catch a cursor that is rounded up to a boundary.
    const struct Case {
        float x, y;
        std::vector<int32_t> rows;
        int32_t start, next, previous;
    } cases[] = {
        {200, 164, {1, 0, 0, 0}, 0, 0, 0},  {200, 163.9f, {0, 0, 0, 0}, 0, 1, 0}, {200, 197, {0, 1, 0, 0}, 0, 0, 0},
        {200, 230, {0, 0, 1, 0}, 0, 0, 0},  {200, 263, {0, 0, 0, 1}, 0, 0, 0},    {390, 300, {0, 0, 0, 1}, 0, 0, 0},
        {391, 224, {0, 0, 0, 0}, 0, 0, 1},  {391, 223, {0, 0, 0, 0}, 0, 1, 0},    {391, 131, {0, 0, 0, 0}, 0, 1, 0},
        {391, 130.5f, {0, 0, 0, 0}, 1, 0, 0}, {100, 40, {0, 0, 0, 0}, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        at(c.x, c.y);
        frame();
        EXPECT_EQ(rowHighlights(), c.rows);
        EXPECT_EQ(tab_start_highlight, c.start);
        EXPECT_EQ(tab_next_highlight, c.next);
        EXPECT_EQ(tab_prev_highlight, c.previous);
    }
}

TEST_F(K44Options, PressesStartTheMissionOpenTheBriefingOrGoBack) {
    // direct is expected in maybe_prev_menu and viaSwitch in menu_update. Starting the mission
    // uses the second way and the other exits use the first. Going back also moves the cursor to
    // 106, 276.
    const struct Case {
        const char* name;
        float x, y;
        uint16_t button;
        MenuId direct, viaSwitch;
        float cursorX, cursorY;
    } cases[] = {
        {"A left of the tabs above the rows", 300, 150, kA, MENU_BRIEFING, MENU_NONE, 300, 150},
        {"Z on the next tab", 400, 180, kZ, MENU_BRIEFING, MENU_NONE, 400, 180},
        {"A on the start tab", 400, 100, kA, MENU_NONE, MENU_RUN_STAGE, 400, 100},
        {"START on a row", 200, 200, kStart, MENU_NONE, MENU_RUN_STAGE, 200, 200},
        {"A on the previous tab", 400, 250, kA, MENU_DIFFICULTY_SELECT, MENU_NONE, 106, 276},
        {"B on a row", 200, 200, kB, MENU_DIFFICULTY_SELECT, MENU_NONE, 106, 276},
        {"A on a row", 200, 200, kA, MENU_NONE, MENU_NONE, 200, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        init_menu09_K44difficultyselect();
        // The results of one case stay in these globals, so they are cleared before the next.
        menu_update = maybe_prev_menu = MENU_NONE;
        is_emulating_spectrum = 0;
        at(c.x, c.y);
        frame();
        // Counted after the idle frame, so the single start expected below belongs to the press,
        // even when it changes no menu.
        const int before = guntest::startedCount(199);
        frame(c.button);
        EXPECT_EQ(maybe_prev_menu, c.direct);
        EXPECT_EQ(menu_update, c.viaSwitch);
        EXPECT_EQ(is_emulating_spectrum, c.viaSwitch == MENU_RUN_STAGE ? 1 : 0);
        EXPECT_FLOAT_EQ(cursor_h_pos, c.cursorX);
        EXPECT_FLOAT_EQ(cursor_v_pos, c.cursorY);
        EXPECT_EQ(guntest::startedCount(199), before + 1);
    }
}

TEST_F(K44Options, HoldingAOverATabChangesNoValue) {
    at(400, 100);
    // The idle frame lights the start tab, so the held A has no row to drag when the cursor moves.
    frame();
    at(100, 100);
    frame(kA);
    frame(kA);
    EXPECT_EQ(values(), (std::vector<float>{1.0f, 1.0f, 1.0f, 0.0f}));
}

TEST_F(K44Options, TheGettersHandOnTheSlidersOnlyOnTheK44Difficulty) {
    at(200, 170);
    frame();
    at(355, 170);
    frame(kA);
    at(200, 270);
    // Releasing A here ends the health drag and lights row 4; with A still down the health slider
    // would go on following the cursor.
    frame();
    at(205, 270);
    frame(kA);
    // The sliders now hold health 10.0 and reaction 150 / 300 = 0.5. On difficulties 0 to 2 the
    // getters must give the neutral 1.0 and 0.0 instead. The two untouched sliders read 1.0 either
    // way.
    for (int32_t difficulty : {0, 1, 2, 3}) {
        SCOPED_TRACE(difficulty);
        lvlSetSelectedDifficulty(difficulty);
        const bool k44 = difficulty == 3;
        EXPECT_FLOAT_EQ(get_K44_health_mod(), k44 ? 10.0f : 1.0f);
        EXPECT_FLOAT_EQ(get_K44_reaction_speed(), k44 ? 0.5f : 0.0f);
        EXPECT_FLOAT_EQ(get_K44_damage_mod(), 1.0f);
        EXPECT_FLOAT_EQ(get_K44_accuracy_mod(), 1.0f);
    }
    // Kept on a return to the difficulty list and a later entry.
    init_menu09_K44difficultyselect();
    EXPECT_FLOAT_EQ(slider_K44_mode_health, 10.0f);
}

} // namespace k44test
