// front_cheats.cpp -- the cheat menu (the folder's unlocked cheats in two columns, each switched on or
// off) and the still no-controller screen.
#include <cstdint>

#include "game/blood/blood.h"
#include "game/front/front_local.h"
#include "game/joy/joy.h"
#include "game/music/music.h"
#include "game/player/player.h"
#include "game/snd/snd.h"
#include "game/text/text.h"
#include "game/vi/vi.h"

// Lists the cheats the folder has unlocked, lets the cursor switch them on and off, and draws the
// result. init_menu15_cheat packs the ids flagged in cheat_available into arrayUnlockedCheats, so
// the cursor and the drawing work with positions in that list, and only the stored id reaches
// g_CheatActivated. The interface step turns the cursor into a position and acts on a press, the
// update step folds the active cheats into the two append flags, and the constructor draws the
// columns. The no-controller screen just prints two lines over a background.
int32_t arrayUnlockedCheats[FRONT_CHEAT_LIST] = {};
int32_t totalunlockedcheats = 0;
int32_t cheat_menu_highlighted = 0;
// 1 when a toggle was asked for this frame.
static int32_t MP_menu_selected_option = 0;

namespace {

constexpr int8_t kPad = 0;
constexpr uint16_t kConfirm = CONT_A | CONT_Z, kB = CONT_B;
constexpr int16_t kSfxTab = 199;
constexpr float kTabX = 390.0f, kPreviousTabY = 223.0f;
constexpr float kModeCursorX = 126.0f, kModeCursorY = 226.0f, kModeRowStep = 32.0f;

constexpr int32_t kColumnRows = 12, kListTop = 53, kRowStep = 20;
constexpr int32_t kSecondColumnCursor = 219;
struct Column {
    int32_t nameX, statusX;
};
constexpr Column kColumns[2] = {{55, 179}, {220, 344}};
constexpr uint16_t kOn = 40051, kOff = 40052;
constexpr uint16_t kNoControllerLines[2] = {40054, 40055};
constexpr int32_t kNoControllerX = 220, kNoControllerY[2] = {153, 177};
constexpr uint32_t kBlack = 0x000000FF, kRed = 0xA00000FF, kHighlight = 0x00000032;

void playSound(int16_t number) { sndPlaySfx(g_musicSfxBufferPtr, number, nullptr); }
uint16_t pressed(uint16_t mask) { return joyGetButtonsPressedThisFrame(kPad, mask); }

// With 15 cheats unlocked this gives 12 and 3; with 5 the second column works out at -7 and is
// clamped to 0.
int32_t rowsInColumn(int32_t column) {
    const int32_t n = totalunlockedcheats - column * kColumnRows;
    return n < 0 ? 0 : n > kColumnRows ? kColumnRows : n;
}

// The last row of the column whose top the cursor is below, -1 when none.
int32_t rowUnder(int32_t column, int32_t y) {
    // Searching from the bottom up makes the first match the nearest row above the cursor: y = 95
    // passes row 2 (above 92) before rows 1 and 0 are tried.
    for (int32_t r = rowsInColumn(column) - 1; r >= 0; r--)
        if (y > kListTop - 1 + kRowStep * r) return r;
    return -1;
}

void highlightUnderCursor() {
    tab_start_highlight = tab_next_highlight = tab_prev_highlight = 0;
    // Entry 0 stays highlighted when the cursor is on the tab or above the list. On the tab this
    // does no harm to a press, because tab_prev_highlight is tested first.
    cheat_menu_highlighted = 0;
    if (cursor_h_pos > kTabX && cursor_v_pos > kPreviousTabY) {
        tab_prev_highlight = 1;
        return;
    }
    const int32_t y = int32_t(cursor_v_pos);
    int32_t column = totalunlockedcheats > kColumnRows && int32_t(cursor_h_pos) > kSecondColumnCursor ? 1 : 0;
    int32_t row = rowUnder(column, y);
    if (row < 0 && column == 1) row = rowUnder(column = 0, y);
    if (row >= 0) cheat_menu_highlighted = column * kColumnRows + row;
}

} // namespace

void init_menu15_cheat() {
    tab_start_selected = tab_next_selected = tab_prev_selected = 0;
    tab_start_highlight = tab_next_highlight = tab_prev_highlight = 0;
    totalunlockedcheats = 0;
    for (int32_t id = 1; id < FRONT_CHEAT_SLOTS; id++)
        if (cheat_available[id]) arrayUnlockedCheats[totalunlockedcheats++] = id;
    load_wallettavo();
}

void interface_menu15_cheat() {
    frontFolderPerspective();
    MP_menu_selected_option = 0;
    // The highlight freezes while a confirm button is held, so a press acts on what was
    // highlighted before the button went down.
    if (!joyGetButtons(kPad, kConfirm)) highlightUnderCursor();

    if (pressed(kConfirm)) {
        if (tab_prev_highlight)
            tab_prev_selected = 1;
        else
            MP_menu_selected_option = 1;
        playSound(kSfxTab);
    } else if (pressed(kB)) {
        tab_prev_selected = 1;
        playSound(kSfxTab);
    }

    frontShowWalletSwitches(walletinst[0], WalletScreen::Cheats);
    frontUpdateControlStickPosition();

    if (tab_prev_selected) {
        // The cursor is set after the stick update so that the stick can't move it off the row
        // this menu was entered from: gamemode 2 gives 226 + 64 = 290.
        maybe_prev_menu = MENU_MODE_SELECT;
        cursor_h_pos = kModeCursorX;
        cursor_v_pos = kModeCursorY + kModeRowStep * float(gamemode);
    } else if (MP_menu_selected_option && cheat_menu_highlighted >= 0 &&
               cheat_menu_highlighted < totalunlockedcheats) {
        uint8_t& on = g_CheatActivated[arrayUnlockedCheats[cheat_menu_highlighted]];
        on = on ? 0 : 1;
    }
}

void update_menu15_cheat() {
    bool any = false;
    int32_t mp = 0;
    for (int32_t id = 1; id < CHEAT_COUNT; id++) {
        if (!g_CheatActivated[id]) continue;
        any = true;
        // The multiplayer flag collects the low byte of each active cheat's answer, so it stays 0
        // when none of them counts for multiplayer, even with the single player flag set.
        mp |= cheatCheckIfMPCheat(id) & 0xFF;
    }
    g_AppendCheatSinglePlayer = any ? 1 : 0;
    g_AppendCheatMultiPlayer = mp;
}

Gfx* constructor_menu15_cheat(Gfx* gdl) {
    gdl = viSetFillColor(gdl, 0, 0, 0);
    gdl = viFillScreen(gdl);
    gdl = frontSetupMenuBackground(gdl);
    gdl = microcode_constructor(gdl);
    const bool onPrevious = frontCheckCursorOnPreviousTab() != 0;
    for (int32_t p = 0; p < totalunlockedcheats; p++) {
        // Position 14 falls in column 1, row 2, so it is drawn at y = 53 + 40 = 93. The same
        // 12-row split is used when the cursor is matched to a row.
        const Column& c = kColumns[p / kColumnRows];
        const int32_t y = kListTop + kRowStep * (p % kColumnRows);
        const int32_t id = arrayUnlockedCheats[p];
        const char* name = cheatGetMenuTextPointer(id);
        if (!name) name = "";
        int32_t h = 0, w = 0;
        textMeasure(&h, &w, name, ptrFontLargeChars, ptrFontLarge, 0);
        if (p == cheat_menu_highlighted && !onPrevious)
            gdl = microcode_constructor_related_to_menus(gdl, c.nameX - 2, y - 1, c.nameX + w + 5, y + 14, kHighlight);
        gdl = frontPrintLarge(gdl, c.nameX, y, name, kBlack);
        const bool on = id > 0 && id < CHEAT_COUNT && g_CheatActivated[id];
        gdl = frontPrintLarge(gdl, c.statusX, y, frontText(on ? kOn : kOff), on ? kRed : kBlack);
    }
    gdl = frontAddPreviousTabText(gdl);
    return frontDrawCursor(gdl);
}

Gfx* constructor_menu16_nocontrollers(Gfx* gdl) {
    gdl = insert_imageDL(gdl);
    gdl = microcode_constructor(gdl);
    for (int32_t i = 0; i < 2; i++)
        gdl = display_aligned_white_text_to_screen(gdl, kNoControllerX, kNoControllerY[i], 1, 1,
                                                   frontText(kNoControllerLines[i]), ptrFontLargeChars, ptrFontLarge);
    return gdl;
}
