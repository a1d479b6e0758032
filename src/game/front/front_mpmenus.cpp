// front_mpmenus.cpp -- the multiplayer options menu (the hub of the set-up), the stage grid and the
// scenario list.
#include "game/front/front_local.h"
#include "game/joy/joy.h"
#include "game/lang/lang.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/player/player.h"
#include "game/snd/snd.h"
#include "game/tavoview/tavoview.h"
#include "game/tex/tex.h"
#include "game/text/text.h"
#include "game/vi/vi.h"
#include "formats/gfx_qzo_words.h"
#include "platform/boot/halvo_sprintf.h"
#include "renderer/gfx_command.h"

// Drives three set-up screens, each split into an init, an interface step and a constructor. The
// interface step turns the cursor and the buttons of pad 0 into highlight and tab flags and then
// acts on them; the constructor draws from the same flags. Init has to come first, since a
// tab_..._selected flag left over from another screen would make the interface step leave at once.
// Most moves between screens are made by writing maybe_prev_menu, while starting the game goes
// through frontChangeMenu. The choices themselves stay in globals shared by the screens, such as
// MP_stage_selected and scenario.
int32_t highlight_players = 0, highlight_scenario = 0, highlight_gameselect = 0, highlight_gamelength = 0,
        highlight_weaponselect = 0, highlight_character = 0, highlight_health = 0, highlight_controlstyle = 0,
        highlight_aimadjustment = 0;
// Index into the stage grid, counted along the rows of four from the top left.
int32_t current_mp_stage_highlighted = 0;
// Counts from 1, with 0 for no row, so it is one more than the scenario index.
int32_t highlight_scenario_row = 0;

namespace {

constexpr int8_t kPad = 0;
constexpr uint16_t kA = CONT_A, kB = CONT_B, kZ = CONT_Z, kStart = CONT_START;
// The menu confirm sound of the front-end bank.
constexpr int16_t kSfxConfirm = 199;

constexpr uint32_t kBlack = 0x000000FF, kDimmed = 0x00000070, kBar = 0x00000032;
// Right of x 390 lie the tabs: below y 223 the previous tab, down to 130.5 the start tab. In
// between the pointer still picks option rows.
constexpr float kTabX = 390.0f, kPrevTabY = 223.0f, kStartTabY = 130.5f;

uint16_t held(uint16_t mask) { return joyGetButtons(kPad, mask); }
uint16_t pressed(uint16_t mask) { return joyGetButtonsPressedThisFrame(kPad, mask); }

// textMeasure gives the height first and the width second; the height is passed on only if the
// caller asks for it.
int32_t textWidth(const char* text, const FontChar* chars, const uint32_t* kerning, int32_t* height = nullptr) {
    int32_t w = 0, h = 0;
    textMeasure(&h, &w, text, chars, kerning, 0);
    if (height) *height = h;
    return w;
}

// ---- Menu 14 ----

enum OptionRow { kPlayers, kScenario, kStage, kLength, kWeapons, kCharacters, kHandicap, kControls, kAim, kRows };

// Ties a row's label and height on the page to its highlight flag and to the unlock flag that
// governs it.
struct OptionRowDef {
    TextId label;
    int32_t y;
    int32_t* highlight;
    int32_t* enabled; // null: always
};
// Indexed by OptionRow and sorted by rising y; optionRowAt needs both, as it searches from the
// bottom row upwards.
const OptionRowDef kOptionRows[kRows] = {
    {40013, 121, &highlight_players, nullptr},
    {40014, 141, &highlight_scenario, nullptr},
    {40015, 161, &highlight_gameselect, &unlock_stage_select},
    {40016, 181, &highlight_gamelength, &unlock_game_length},
    {40017, 201, &highlight_weaponselect, &unlock_weapon_select},
    {40018, 221, &highlight_character, &unlock_chars},
    {40019, 241, &highlight_health, &unlock_handicap},
    {40222, 261, &highlight_controlstyle, &unlock_control_style},
    {40020, 281, &highlight_aimadjustment, &unlock_aim_sight},
};
constexpr TextId kOptionsTitle = 40012;
constexpr int32_t kValueX = 160;

bool rowEnabled(int32_t row) { return !kOptionRows[row].enabled || *kOptionRows[row].enabled; }

void clearRowHighlights() {
    for (const OptionRowDef& r : kOptionRows) *r.highlight = 0;
}

// Each band reaches up to the row below's threshold; a dimmed row hands the highlight to the one above.
int32_t optionRowAt(float y) {
    // With y 170 the search passes the lower rows and stops at the stage row, as 170 is above 161
    // - 1. If the stage row is locked, the scenario row gets the highlight.
    const int32_t v = int32_t(y);
    int32_t row = kPlayers;
    for (int32_t r = kAim; r > kPlayers; r--)
        if (v > kOptionRows[r].y - 1) {
            row = r;
            break;
        }
    while (row > kScenario && !rowEnabled(row)) row--;
    return row;
}

// Leaves exactly one thing highlighted: a tab or one row. The rows are cleared before the tab
// tests, so pointing at a tab leaves no row for highlightedOptionRow to find.
void optionsHover() {
    tab_prev_highlight = tab_start_highlight = tab_next_highlight = 0;
    clearRowHighlights();
    if (cursor_h_pos > kTabX) {
        if (cursor_v_pos > kPrevTabY) {
            tab_prev_highlight = 1;
            return;
        }
        if (cursor_v_pos <= kStartTabY) {
            tab_start_highlight = 1;
            return;
        }
    }
    *kOptionRows[optionRowAt(cursor_v_pos)].highlight = 1;
}

// Gives -1 when no row is highlighted, which the interface step takes as nothing chosen.
int32_t highlightedOptionRow() {
    for (int32_t r = 0; r < kRows; r++)
        if (*kOptionRows[r].highlight) return r;
    return -1;
}

void backToModeSelect() {
    maybe_prev_menu = MENU_MODE_SELECT;
    setCursorPOSforMode(gamemode);
}

void startGame() {
    int32_t stage = multiStageSetupStage(MP_stage_selected);
    // A negative result means the chosen row gives no stage of its own, so a row is drawn at
    // random and set up in its place.
    if (stage < 0) stage = multiStageSetupStage(mpDrawRandomStageRow());
    selected_stage = stage;
    briefingpage = -1;
    frontChangeMenu(MENU_RUN_STAGE, 1);
}

// Rows either step a value on the spot or open another screen. Locks are not checked here:
// optionRowAt has already moved the highlight off locked rows.
void chooseOptionRow(int32_t row) {
    switch (row) {
    case kPlayers:
        // Counts up to the number of controllers and then wraps to 2: with four connected, 3
        // becomes 4 and 4 becomes 2.
        init_mp_options_for_scenario(joyGetControllerCount() > selected_num_players ? selected_num_players + 1 : 2);
        break;
    case kScenario: maybe_prev_menu = MENU_MP_SCENARIO; break;
    case kStage: maybe_prev_menu = MENU_MP_STAGE; break;
    case kLength: select_game_length(); break;
    case kWeapons: incrementMPWeaponSet(); break;
    case kCharacters: maybe_prev_menu = MENU_MP_CHARACTERS; break;
    case kHandicap: maybe_prev_menu = MENU_MP_HANDICAP; break;
    case kControls: maybe_prev_menu = MENU_MP_CONTROLS; break;
    case kAim: advance_aim_settings_selection(); break;
    default: break;
    }
}

// The player count is written into the caller's buffer and the result points there, so the buffer
// must last until the text is drawn. Rows without a value to show return null.
const char* optionValue(int32_t row, char (&number)[12]) {
    switch (row) {
    case kPlayers:
        halvo_snprintf(number, sizeof number, "%d", selected_num_players);
        return number;
    case kScenario: return frontText(mp_player_counts[scenario].name);
    case kStage: return frontText(multi_stage_setups[MP_stage_selected].longName);
    case kLength: return frontText(multi_game_lengths[game_length].name);
    case kWeapons: return frontText(getPtrMPWeaponSetTextID()->name);
    case kAim: return frontText(mp_sight_adjust_table[aim_sight_adjustment].name);
    default: return nullptr;
    }
}

// ---- Menu 18 ----

constexpr int32_t kGridColumns = 4;
constexpr int32_t kBandY[3] = {108, 178, 248};
constexpr uint32_t kBandColour = 0x101010FF;
constexpr int32_t kEdgeImage = 5;
// Strip centres, 4 outside each band's edges: the band from 108 to 160 gets strips at 104 and 164,
// whose half height of 4 makes them touch it.
constexpr int32_t kEdgeY[6] = {104, 164, 174, 234, 244, 304};
constexpr uint8_t kAvailableGrey = 110, kLockedGrey = 15;
// The highlighted picture is drawn in two cycles with a white fog blended over it.
constexpr uint64_t kCycle2 = 0x00100000, kFogBlendMode = 0xC4112048;
// A name is drawn once in each colour, the second at lower alpha on top of the first.
constexpr uint32_t kNameHighlight[2] = {0xFFFFFFFF, 0xFFFFFF64}, kNameOther[2] = {0x969696FF, 0x96969664};

// Limits lie 85 apart, like the pictures: x 200 is past 121 but not past 206, so it falls in
// column 1.
int32_t gridColumnAt(float x) {
    const int32_t v = int32_t(x);
    return v > 291 ? 3 : v > 206 ? 2 : v > 121 ? 1 : 0;
}
// Same idea with steps of 70, so row and column together give an index from 0 to 11.
int32_t gridRowAt(float y) {
    const int32_t v = int32_t(y);
    return v > 239 ? 2 : v > 169 ? 1 : 0;
}

Gfx* stagePicture(Gfx* gdl, int32_t row) {
    ImageEntry* image = &mpstageselimages[multi_stage_setups[row].picture];
    texSelect(&gdl, image, 1, 0, 2);
    const ScreenPoint centre{float(86 + 85 * (row % kGridColumns)), float(134 + 70 * (row / kGridColumns))};
    const int32_t mode = image->levels != 0;
    if (row == current_mp_stage_highlighted) {
        gdl = gfxPutWords(gdl, qzo::kCycleType, kCycle2);
        gdl = gfxPutWords(gdl, qzo::kFogColor, 0xFFFFFF0A); // white, alpha 10
        gdl = gfxPutWords(gdl, qzo::kRenderMode, kFogBlendMode);
        display_image_at_position(&gdl, centre, {33.0f, 22.0f}, 68, 44, 0, 0, 0, 255, 255, 255, 255, mode, 1);
    } else {
        // Locked stages keep their place in the grid but are drawn almost black.
        const int32_t grey = check_if_mp_stage_unlocked(row) ? kAvailableGrey : kLockedGrey;
        display_image_at_position(&gdl, centre, {33.0f, 22.0f}, 68, 44, 0, 0, 0, grey, grey, grey, 255, mode, 0);
    }
    return gdl;
}

Gfx* stageName(Gfx* gdl, int32_t row) {
    const char* name = frontText(multi_stage_setups[row].shortName);
    int32_t h = 0;
    textWidth(name, ptrFontSmallChars, ptrFontSmall, &h);
    const uint32_t* colours = row == current_mp_stage_highlighted ? kNameHighlight : kNameOther;
    for (uint32_t colour : {colours[0], colours[1]}) {
        // Subtracting the height lines the names up by their bottom edge: row 5 with a height of
        // 10 starts at x 140, y 211. The position is set anew for each pass because frontPrintText
        // is handed its address.
        int32_t x = 55 + 85 * (row % kGridColumns), y = 151 + 70 * (row / kGridColumns) - h;
        gdl = frontPrintText(gdl, &x, &y, name, ptrFontSmallChars, ptrFontSmall, colour, viGetX(), viGetY(), 0, 0);
    }
    return gdl;
}

// ---- Menu 19 ----

constexpr TextId kScenarioTitle = 40023;
constexpr int32_t kScenarioTop = 130, kScenarioStep = 22;

// The limits follow the drawn rows, which start at 130 and step by 22: y 200 is past 196, the top
// of row 3, and so gives 3. Anything above the list counts as row 0.
int32_t scenarioRowAt(float y) {
    const int32_t v = int32_t(y);
    if (v >= 285) return 7;
    constexpr int32_t kAbove[6] = {262, 240, 218, 196, 174, 152};
    for (int32_t i = 0; i < 6; i++)
        if (v > kAbove[i]) return 6 - i;
    return 0;
}

} // namespace

// The multiplayer menus' pointer test for the previous tab (right edge, lower half).
static bool frontMpOnPreviousTab() { return cursor_h_pos > kTabX && cursor_v_pos > kPrevTabY; }

// Highlight flags say where the pointer is and selected flags what was chosen; the latter drive
// the exits, so both sets must be empty when a screen opens.
void frontMpClearTabs() {
    tab_prev_highlight = tab_start_highlight = tab_next_highlight = 0;
    tab_prev_selected = tab_start_selected = tab_next_selected = 0;
}

// Switches off every part of the folder model before turning on the listed ones, so nothing shown
// by the previous screen remains. Does nothing while the model is not loaded.
void frontMpShowWallet(std::initializer_list<int32_t> nodes) {
    ModelInstance* wallet = walletinst[0];
    if (!wallet) return;
    disable_all_switches(wallet);
    for (int32_t n : nodes) set_item_visibility_in_objinstance(wallet, n, 1);
}

void frontMpConfirmSound() { sndPlaySfxTagged(g_musicSfxBufferPtr, kSfxConfirm, nullptr, "front_mpmenus.cpp", __LINE__); }

// The common start of all three screens: the fill colour is set before the fill, and the
// background goes down before any text.
Gfx* frontMpBlackPage(Gfx* gdl) {
    gdl = viSetFillColor(gdl, 0, 0, 0);
    gdl = viFillScreen(gdl);
    gdl = frontSetupMenuBackground(gdl);
    return microcode_constructor(gdl);
}

// ---- Menu 14 ----

void init_menu0E_mpoptions() {
    frontMpClearTabs();
    frontResumeMenuMusic();
    // A count of 0 means nothing has been set up yet; a later visit keeps the choices made so far.
    if (selected_num_players == 0) init_mp_options_for_scenario(joyGetControllerCount());
    // A remembered stage that is no longer unlocked is replaced by row 1.
    if (!check_if_mp_stage_unlocked(MP_stage_selected)) MP_stage_selected = 1;
    clearRowHighlights();
    // The model is shared by the screens and loaded by whichever of them first finds it absent.
    if (!walletinst[0]) load_wallettavo();
}

void interface_menu0E_mpoptions() {
    frontFolderPerspective();
    const int32_t controllers = joyGetControllerCount();
    if (controllers <= 1) backToModeSelect();
    // Unplugging pads lowers the player count: with four players chosen and three pads left, the
    // options are set up again for three.
    if (controllers < selected_num_players) init_mp_options_for_scenario(controllers);
    // The highlight is frozen while A or Z is down, so a press acts on what was highlighted before
    // it even if the pointer moves.
    if (!held(kA | kZ)) optionsHover();

    int32_t chosen = -1;
    // Start begins the game wherever the pointer is; A and Z act on what is highlighted.
    if (pressed(kStart)) {
        tab_start_selected = 1;
        frontMpConfirmSound();
    } else if (pressed(kA | kZ)) {
        if (tab_prev_highlight)
            tab_prev_selected = 1;
        else if (tab_start_highlight)
            tab_start_selected = 1;
        else
            chosen = highlightedOptionRow();
        frontMpConfirmSound();
    } else if (pressed(kB)) {
        tab_prev_selected = 1;
        frontMpConfirmSound();
    }

    frontMpShowWallet({0, 1, 3, 5});
    frontUpdateControlStickPosition();

    // Going back outranks starting, and both outrank a row, so one frame carries out one action.
    if (tab_prev_selected)
        backToModeSelect();
    else if (tab_start_selected)
        startGame();
    else if (chosen >= 0)
        chooseOptionRow(chosen);
}

Gfx* constructor_menu0E_mpoptions(Gfx* gdl) {
    gdl = frontMpBlackPage(gdl);
    gdl = frontPrintLarge(gdl, 55, 95, frontText(kOptionsTitle), kBlack);
    for (int32_t r = 0; r < kRows; r++) {
        const OptionRowDef& row = kOptionRows[r];
        const char* label = frontText(row.label);
        if (*row.highlight) {
            const int32_t w = textWidth(label, ptrFontLargeChars, ptrFontLarge);
            // The bar runs from 2 left of the label to 3 past its end: a label 80 wide starts at
            // 57 and the bar ends at 140.
            gdl = microcode_constructor_related_to_menus(gdl, 55, row.y - 1, w + 60, row.y + 14, kBar);
        }
        gdl = frontPrintLarge(gdl, 57, row.y, label, rowEnabled(r) ? kBlack : kDimmed);
    }
    for (int32_t r = 0; r < kRows; r++) {
        // Lives through the print call below, which may be reading the player count from it.
        char number[12];
        if (const char* value = optionValue(r, number))
            gdl = frontPrintLarge(gdl, kValueX, kOptionRows[r].y, value, rowEnabled(r) ? kBlack : kDimmed);
    }
    gdl = frontAddPreviousTabText(gdl);
    gdl = frontAddStartTabText(gdl);
    return frontDrawCursor(gdl);
}

// ---- Menu 18 ----

void init_menu12_mpstage() {
    frontMpClearTabs();
    current_mp_stage_highlighted = 0;
    if (!walletinst[0]) load_wallettavo();
}

void interface_menu12_mpstage() {
    frontFolderPerspective();
    // Start freezes the highlight here too, because on this screen it chooses a stage just like A
    // and Z.
    if (!held(kA | kZ | kStart)) {
        tab_prev_highlight = tab_start_highlight = tab_next_highlight = 0;
        if (frontMpOnPreviousTab()) {
            tab_prev_highlight = 1;
        } else {
            current_mp_stage_highlighted = kGridColumns * gridRowAt(cursor_v_pos) + gridColumnAt(cursor_h_pos);
            // A locked stage passes the highlight back to the nearest unlocked one before it: with
            // 6 and 5 locked, pointing at 6 picks 4. Row 0 ends the search without being tested.
            while (current_mp_stage_highlighted > 0 && !check_if_mp_stage_unlocked(current_mp_stage_highlighted))
                current_mp_stage_highlighted--;
        }
    }
    if (pressed(kA | kZ | kStart)) {
        // The tab is tested first because moving onto it leaves the last stage highlighted, and
        // that stage must not be chosen by the press.
        if (tab_prev_highlight) {
            tab_prev_selected = 1;
        } else if (current_mp_stage_highlighted >= 0) {
            tab_next_selected = 1;
            MP_stage_selected = current_mp_stage_highlighted;
        }
        frontMpConfirmSound();
    } else if (pressed(kB)) {
        tab_prev_selected = 1;
        frontMpConfirmSound();
    }
    frontMpShowWallet({0, 42, 3});
    frontUpdateControlStickPosition();
    // Both ways out lead to the options menu; they differ only in whether MP_stage_selected was
    // changed.
    if (tab_prev_selected || tab_next_selected) maybe_prev_menu = MENU_MP_OPTIONS;
}

Gfx* constructor_menu12_mpstage(Gfx* gdl) {
    gdl = frontMpBlackPage(gdl);
    // The bands go down first, so the strips and pictures are drawn over them.
    for (int32_t y : kBandY) gdl = microcode_constructor_related_to_menus(gdl, 37, y, 389, y + 52, kBandColour);
    gdl = combiner_bayer_lod_perspective(gdl);
    gdl = gfxPutWords(gdl, qzo::kTextureFilter, qzo::kFilterPoint);
    if (mainfolderimages) {
        ImageEntry* edge = &mainfolderimages[kEdgeImage];
        texSelect(&gdl, edge, 1, 0, 2);
        for (int32_t y : kEdgeY)
            display_image_at_position(&gdl, {213.0f, float(y)}, {176.0f, 4.0f}, 752, 18, 0, 0, 0, 107, 103, 83, 255,
                                      edge->levels != 0, 0);
    }
    // Pictures need their image table; the names further down are drawn without it.
    if (mpstageselimages)
        for (int32_t row = 0; row < MP_STAGE_ROWS; row++) gdl = stagePicture(gdl, row);
    gdl = microcode_constructor(gdl);
    // A second pass after the pictures, so names lie on top of them. Locked stages show a dark
    // picture and no name.
    for (int32_t row = 0; row < MP_STAGE_ROWS; row++)
        if (check_if_mp_stage_unlocked(row)) gdl = stageName(gdl, row);
    gdl = microcode_constructor(gdl);
    gdl = frontAddPreviousTabText(gdl);
    return frontDrawCursor(gdl);
}

// ---- Menu 19 ----

void init_menu13_mpscenariosel() {
    frontMpClearTabs();
    if (!walletinst[0]) load_wallettavo();
}

void interface_menu13_mpscenario() {
    frontFolderPerspective();
    if (!held(kA | kZ)) {
        tab_prev_highlight = tab_start_highlight = tab_next_highlight = 0;
        if (frontMpOnPreviousTab()) {
            tab_prev_highlight = 1;
            // Cleared so that a press on the tab can't also choose a scenario.
            highlight_scenario_row = 0;
        } else {
            int32_t row = scenarioRowAt(cursor_v_pos);
            while (row >= 1 && !mpScenarioPlayable(row)) row--;
            // Shifted by one because 0 stands for no row. An unplayable scenario has already
            // passed the highlight up to the nearest playable one, or to row 0.
            highlight_scenario_row = row + 1;
        }
    }
    if (pressed(kA | kZ | kStart)) {
        if (!tab_prev_highlight && highlight_scenario_row > 0) {
            const int32_t chosen = highlight_scenario_row - 1;
            // Runs before the screen changes, so the next menu already finds the options of the
            // new scenario.
            reset_mp_options_for_scenario(chosen);
            if (chosen >= MP_SCENARIO_TEAMS_2_2) {
                frontMpConfirmSound();
                frontMpShowWallet({0, 1, 3, 6});
                frontUpdateControlStickPosition();
                maybe_prev_menu = MENU_MP_TEAMS;
                // Team scenarios need the team screen next. Carrying on would set the previous-tab
                // flag below and send the player to the options menu instead, which is why the
                // wallet and stick updates are repeated before this return.
                return;
            }
        }
        // Reached by the tab and by a scenario without teams alike, since both end in the options
        // menu.
        tab_prev_selected = 1;
        frontMpConfirmSound();
    } else if (pressed(kB)) {
        tab_prev_selected = 1;
        frontMpConfirmSound();
    }
    frontMpShowWallet({0, 1, 3, 6});
    frontUpdateControlStickPosition();
    if (tab_prev_selected) maybe_prev_menu = MENU_MP_OPTIONS;
}

Gfx* constructor_menu13_mpscenario(Gfx* gdl) {
    gdl = frontMpBlackPage(gdl);
    gdl = frontPrintLarge(gdl, 55, 102, frontText(kScenarioTitle), kBlack);
    for (int32_t i = 0; i < MP_SCENARIO_ROWS; i++) {
        const int32_t y = kScenarioTop + kScenarioStep * i;
        const char* name = frontText(mp_player_counts[i].name);
        if (highlight_scenario_row == i + 1)
            gdl = microcode_constructor_related_to_menus(gdl, 55, y, textWidth(name, ptrFontLargeChars, ptrFontLarge) + 60,
                                                         y + 15, kBar);
        // Unplayable scenarios stay in the list, dimmed, so the rows keep the fixed heights
        // scenarioRowAt counts on.
        gdl = frontPrintLarge(gdl, 57, y + 1, name, mpScenarioPlayable(i) ? kBlack : kDimmed);
    }
    gdl = frontAddPreviousTabText(gdl);
    return frontDrawCursor(gdl);
}
