// front_k44.cpp -- the K44 options: four sliders that scale the guards of the coming mission, dragged
// with A or Z held, then the mission, its briefing or back to the difficulty list.
#include <cmath>
#include <cstdint>

#include "game/front/front_local.h"
#include "game/joy/joy.h"
#include "game/music/music.h"
#include "game/snd/snd.h"
#include "game/text/text.h"
#include "platform/boot/halvo_sprintf.h"

// Runs the page where four sliders set the K44 values. Each frame the handler settles which row or
// tab is highlighted, but only while neither A nor Z is held, then reads new presses, drags the
// highlighted row and turns a selected tab into a menu change. The kRows table ties each label to
// its value and highlight, and hit test, drag and drawing all walk it. The folder model must be
// loaded by the init step first.
int32_t highlight_enemy_health = 0, highlight_enemy_accuracy = 0, highlight_enemy_damage = 0,
        highlight_enemy_reaction = 0;

namespace {

constexpr int8_t kPad = 0;
constexpr uint16_t kDrag = CONT_A | CONT_Z, kStart = CONT_START, kB = CONT_B;
constexpr int16_t kSfxTab = 199;

constexpr float kTabX = 390.0f, kPreviousTabY = 223.0f, kNextTabY = 130.5f;
constexpr float kDifficultyCursorX = 106.0f, kDifficultyCursorY = 186.0f, kDifficultyStep = 30.0f;
constexpr int32_t kTrackLeft = 55, kTrackLength = 300;
constexpr int32_t kLabelX = 57, kNumberRight = 285, kHeadingX = 55, kHeadingY = 143;
constexpr uint16_t kHeading = 39976;
constexpr uint32_t kTrack = 0x00000032, kBar = 0x00000064, kHighlight = 0x00000032, kBlack = 0x000000FF;

struct SliderRow {
    int32_t top;    // of the label
    int32_t cutoff; // the truncated cursor y must exceed it
    uint16_t label;
    float* value;
    int32_t* highlight;
    bool squared;      // 10 x c x c on a square-root bar, else c on a straight one
    // The damage row's 10 makes its full right end, a value of 10, read 100%; health and accuracy
    // read 1000% there.
    int32_t shownPer1; // the number shown for a value of 1
};

// The second and third rows write the globals named after each other's quantity.
const SliderRow kRows[4] = {
    {164, 163, 39978, &slider_K44_mode_health, &highlight_enemy_health, true, 100},
    {197, 196, 39979, &slider_K44_mode_accuracy, &highlight_enemy_accuracy, true, 100},
    {230, 229, 39980, &slider_K44_mode_damage, &highlight_enemy_damage, true, 10},
    {263, 262, 39977, &slider_K44_mode_reaction, &highlight_enemy_reaction, false, 100},
};

void playSound(int16_t number) { sndPlaySfx(g_musicSfxBufferPtr, number, nullptr); }
uint16_t pressed(uint16_t mask) { return joyGetButtonsPressedThisFrame(kPad, mask); }

// Run before every new highlight is set, which keeps at most one of the seven flags on.
void clearHighlights() {
    tab_start_highlight = tab_next_highlight = tab_prev_highlight = 0;
    for (const SliderRow& r : kRows) *r.highlight = 0;
}

void highlightUnderCursor() {
    clearHighlights();
    if (cursor_h_pos > kTabX) {
        if (cursor_v_pos > kPreviousTabY)
            tab_prev_highlight = 1;
        else if (cursor_v_pos > kNextTabY)
            tab_next_highlight = 1;
        else
            tab_start_highlight = 1;
        return;
    }
    // Truncation makes a row start at its label's top: 163.9 becomes 163 and misses the first row,
    // 164.0 hits it.
    const int32_t y = int32_t(cursor_v_pos);
    // Scanned from the bottom because each row tests only a lower limit; from the top, y = 240
    // would already match the first row.
    for (int32_t i = 3; i >= 0; i--) {
        if (y > kRows[i].cutoff) {
            *kRows[i].highlight = 1;
            return;
        }
    }
    // Above the sliders, A or Z means the next tab, so a press there goes on to the briefing.
    tab_next_highlight = 1;
}

void selectHighlightedTab() {
    if (tab_next_highlight)
        tab_next_selected = 1;
    else if (tab_prev_highlight)
        tab_prev_selected = 1;
    else if (tab_start_highlight)
        tab_start_selected = 1;
}

// The cursor's place along the track becomes the value: x = 205 gives c = 0.5, so 2.5 on a squared
// row and 0.5 on the straight one. With a tab highlighted no value changes.
void drag() {
    float c = (cursor_h_pos - float(kTrackLeft)) / float(kTrackLength);
    c = c < 0.0f ? 0.0f : c > 1.0f ? 1.0f : c;
    for (const SliderRow& r : kRows)
        if (*r.highlight) *r.value = r.squared ? 10.0f * c * c : c;
}

// The inverse of drag(): 2.5 gives sqrt(0.25) x 300 = 150, so the bar ends at x = 205, under the
// cursor that set it.
int32_t barLength(const SliderRow& r) {
    const float v = *r.value;
    return r.squared ? int32_t(std::sqrt(v / 10.0f) * float(kTrackLength)) : int32_t(v * float(kTrackLength));
}

Gfx* drawRow(Gfx* gdl, const SliderRow& r) {
    const int32_t y = r.top;
    gdl = microcode_constructor_related_to_menus(gdl, kTrackLeft, y + 17, kTrackLeft + kTrackLength, y + 28, kTrack);
    gdl = microcode_constructor_related_to_menus(gdl, kTrackLeft, y + 17, kTrackLeft + barLength(r), y + 28, kBar);
    if (*r.highlight) gdl = microcode_constructor_related_to_menus(gdl, kTrackLeft, y - 1, 199, y + 14, kHighlight);
    gdl = frontPrintLarge(gdl, kLabelX, y, frontText(r.label), kBlack);
    char number[32];
    halvo_snprintf(number, sizeof number, "%d%%\n", int32_t(*r.value * float(r.shownPer1)));
    int32_t h = 0, w = 0;
    // Measured first so that the number's right edge stays at kNumberRight however many digits it
    // has.
    textMeasure(&h, &w, number, ptrFontLargeChars, ptrFontLarge, 0);
    return frontPrintLarge(gdl, kNumberRight - w, y, number, kBlack);
}

} // namespace

void init_menu09_K44difficultyselect() {
    // Cleared on entry, or a tab chosen on an earlier visit would leave the page at once.
    tab_start_selected = tab_next_selected = tab_prev_selected = 0;
    clearHighlights();
    load_wallettavo();
}

void interface_menu09_K44options() {
    frontFolderPerspective();
    // A drag keeps its row however the cursor strays.
    const bool held = joyGetButtons(kPad, kDrag) != 0;
    if (!held) highlightUnderCursor();

    // START wins over A and Z, and those over B. START and B choose their tab wherever the cursor
    // is.
    if (pressed(kStart)) {
        tab_start_selected = 1;
        playSound(kSfxTab);
    } else if (pressed(kDrag)) {
        selectHighlightedTab();
        playSound(kSfxTab);
    } else if (pressed(kB)) {
        tab_prev_selected = 1;
        playSound(kSfxTab);
    }
    if (held) drag();

    frontShowWalletSwitches(walletinst[0], WalletScreen::Status);
    // The cursor moves after the tests, so a highlight belongs to the position held at the start
    // of the frame.
    frontUpdateControlStickPosition();

    if (tab_start_selected) {
        is_emulating_spectrum = 1;
        menu_update = MENU_RUN_STAGE;
    } else if (tab_next_selected) {
        maybe_prev_menu = MENU_BRIEFING;
    } else if (tab_prev_selected) {
        maybe_prev_menu = MENU_DIFFICULTY_SELECT;
        // Places the cursor on the current difficulty's row of the list: difficulty 2 gives y =
        // 186 + 60 = 246.
        cursor_h_pos = kDifficultyCursorX;
        cursor_v_pos = kDifficultyCursorY + kDifficultyStep * float(selected_difficulty);
    }
}

Gfx* constructor_menu09_K44options(Gfx* gdl) {
    gdl = frontSoloHeaderPage(gdl);
    gdl = frontPrintLarge(gdl, kHeadingX, kHeadingY, frontText(kHeading), kBlack);
    for (const SliderRow& r : kRows) gdl = drawRow(gdl, r);
    gdl = frontAddStartTabText(gdl);
    gdl = frontAddPreviousTabText(gdl);
    gdl = frontAddNextTabText(gdl);
    return frontDrawCursor(gdl);
}
