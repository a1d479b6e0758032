// front_mpplayers.cpp -- the multiplayer menus each player answers for himself on his own controller
// (character, handicap, controller style) and the teams chosen on the first controller.
#include "game/dyn/dyn.h"
#include "game/file/file.h"
#include "game/front/front_local.h"
#include "game/gu/gu.h"
#include "game/joy/joy.h"
#include "game/lang/lang.h"
#include "game/tex/tex.h"
#include "game/text/text.h"
#include "formats/gfx_qzo_words.h"
#include "formats/mp_chr_table.h"
#include "renderer/gfx_public.h"
#include "renderer/gfx_command.h"

int32_t mp_char_cur_select_player[4] = {};
// Per player: the row at the character strip's centre.
static int32_t mp_char_prev_select_player[4] = {};
// How far the strip has slid past the centre row, 0 to 83. The strip's position is centre * 84 +
// offset, so centre 2 with offset 24 lies at 192, on its way between rows 2 and 3.
int32_t mp_char_scroll_offset[4] = {};
// 0 while browsing, 1 to 11 once a portrait is chosen; also the number of units the portrait is
// enlarged by.
int32_t size_mp_select_image_player[4] = {};
// Per player: the stick was in its neutral band last frame.
static int32_t mp_stick_rearmed[4] = {};
// A position on the 2 x 2 grid that is also a player number: player 0's partner in 2-2, the lone
// player otherwise.
int32_t teamsize = 0;
// The teams menu's blink counter.
static int32_t team_blink_timer = 0;

namespace {

using qzo::word;

constexpr uint16_t kLeft = CONT_DPAD_LEFT | CONT_C_LEFT, kRight = CONT_DPAD_RIGHT | CONT_C_RIGHT,
                   kUp = CONT_DPAD_UP | CONT_C_UP, kDown = CONT_DPAD_DOWN | CONT_C_DOWN,
                   kConfirm = CONT_A | CONT_Z | CONT_START, kBack = CONT_B;
constexpr uint32_t kBlack = 0x000000FF, kRed = 0xFF0000FF, kBlue = 0x0000FFFF;
constexpr TextId kHandicapPrompt = 40022, kStylePrompt = 40221, kTeamsTitle = 40024, kRedTeam = 40025,
                 kBlueTeam = 40026;

uint16_t pressedBy(int32_t p, uint16_t mask) { return joyGetButtonsPressedThisFrame(int8_t(p), mask); }

// A player's part of the screen: two players share the width, otherwise each has a quadrant.
struct PlayerArea {
    int32_t x0, y0, x1, y1; // scissor box
    int32_t centreX;
    bool top;
    int32_t clipL, clipR; // where the portrait strip fades out
};

PlayerArea quadrant(int32_t k) {
    const bool right = k % 2 != 0, top = k / 2 == 0;
    return {right ? 219 : 44, top ? 35 : 175, right ? 382 : 207, top ? 165 : 305, right ? 300 : 125, top,
            right ? 226 : 51, right ? 374 : 199};
}

PlayerArea playerArea(int32_t p) {
    if (gamemode == 1 && selected_num_players == 2) return {44, p ? 175 : 35, 382, p ? 305 : 165, 213, p == 0, 51, 374};
    return quadrant(p);
}

Gfx* scissor(Gfx* gdl, const PlayerArea& a) {
    // The command takes quarter units in 12-bit fields, x above y, hence the times 4: 382 becomes
    // 1528, which still fits below 4096.
    return gfxPutWords(gdl, word(G_SETSCISSOR, uint32_t(a.x0 * 4) << 12 | uint32_t(a.y0 * 4)),
                       uint32_t(a.x1 * 4) << 12 | uint32_t(a.y1 * 4));
}

// The page under the players' areas: the folder over black and the dividers between the areas.
Gfx* playersPage(Gfx* gdl) {
    gdl = frontMpBlackPage(gdl);
    gdl = microcode_constructor_related_to_menus(gdl, 38, 169, 388, 171, 0x00000090);
    if (gamemode == 1 && selected_num_players >= 3)
        gdl = microcode_constructor_related_to_menus(gdl, 212, 30, 214, 310, 0x00000080);
    return gdl;
}

// Text centred across x with its top at y.
Gfx* printAcross(Gfx* gdl, int32_t x, int32_t y, const char* text) {
    int32_t h = 0, w = 0;
    textMeasure(&h, &w, text, ptrFontLargeChars, ptrFontLarge, 0);
    return frontPrintLarge(gdl, x - (w >> 1), y, text, kBlack);
}

// ---- Menu 15 ----

constexpr TextId kCharPrompt = 40021;
// The speed must divide the step exactly (84 = 7 * 12). stripStep stops only when the strip equals
// the cursor's position, and with a remainder it would swing back and forth around it.
constexpr int32_t kPortraitStep = 84, kStripSpeed = 12, kGrown = 11;
// Portraits whose tiles are numbered below this are decoded into the pool on entry.
constexpr uint32_t kLoadedTileLimit = 3000;
// A portrait's tiles: which image of the four each quarter of the vertex grid draws.
constexpr struct {
    // The grid has 16 vertices, not 9: the middle column and row are doubled so that each quarter
    // owns its four corners and can carry its own texture coordinates.
    uint8_t v[4]; // the quarter's corners: bottom left, bottom right, top left, top right
    uint8_t image;
} kPortraitTiles[4] = {{{0, 1, 4, 5}, 2}, {{2, 3, 6, 7}, 3}, {{8, 9, 12, 13}, 0}, {{10, 11, 14, 15}, 1}};

bool rowTaken(int32_t row) { return get_players_who_have_selected_mp_char(row) != 0; }

// Moves the strip 12 units toward the cursor; the centre row changes as it passes 84 units.
void stripStep(int32_t p) {
    // The centre row changes on the first step when going left and on the last when going right.
    // From row 2 to row 1 centre and offset run 1+72, 1+60, down to 1+0; from 2 to 3 they run 2+12
    // up to 2+72, then 3+0. Both take seven frames.
    int32_t& centre = mp_char_prev_select_player[p];
    int32_t& offset = mp_char_scroll_offset[p];
    const int32_t cursor = mp_char_cur_select_player[p] * kPortraitStep, strip = centre * kPortraitStep + offset;
    if (cursor < strip) {
        offset -= kStripSpeed;
        if (offset < 0) {
            offset += kPortraitStep;
            centre--;
        }
    } else if (cursor > strip) {
        offset += kStripSpeed;
        if (offset > kPortraitStep - 1) {
            offset -= kPortraitStep;
            centre++;
        }
    }
}

// A browsing player's buttons and stick; false when the stick has already set the strip moving.
bool browse(int32_t p) {
    // Button presses move the cursor even while the strip is sliding, so quick taps queue up rows
    // for stripStep to catch up with. Left is tested first, then right, then confirm, and only one
    // of them acts in a frame.
    int32_t& cursor = mp_char_cur_select_player[p];
    if (pressedBy(p, kLeft)) {
        if (cursor > 0) cursor--;
    } else if (pressedBy(p, kRight)) {
        if (cursor < num_chars_selectable_mp - 1) cursor++;
    } else if (pressedBy(p, kConfirm)) {
        // A taken row ignores the confirm, without a sound. The cursor counts here, not the centre
        // row, so a player can confirm before the strip arrives.
        if (!rowTaken(cursor)) {
            // Starting at 1 rather than 0 takes the player out of the browsing state; once the
            // strip has arrived, charSelectPlayer needs ten more frames to reach 11.
            size_mp_select_image_player[p] = 1;
            player_char[p] = cursor;
            player_has_selected_char[p] = 1;
            frontMpConfirmSound();
        }
    } else if (mp_char_scroll_offset[p] == 0) {
        // The stick is read only with the strip at rest, so a held stick steps once per 7 frames.
        const int32_t stick = joyGetStickXInRange(int8_t(p), -2, 1);
        if (stick > 0 && cursor < num_chars_selectable_mp - 1) cursor++;
        if (stick < -1 && cursor > 0) cursor--;
        // This does the first stripStep of the move in place: from row 2 to 1 it gives centre 1,
        // offset 72. Returning false stops the caller from adding a second 12 units in the same
        // frame. With the stick neutral it also carries the strip on through a row it is passing
        // after several taps.
        int32_t& centre = mp_char_prev_select_player[p];
        if (cursor < centre) {
            mp_char_scroll_offset[p] = kPortraitStep - kStripSpeed;
            centre--;
            return false;
        }
        if (cursor > centre) {
            mp_char_scroll_offset[p] = kStripSpeed;
            return false;
        }
    }
    return true;
}

// One player's frame of the character choice; true once his choice has finished growing.
bool charSelectPlayer(int32_t p) {
    // A player is growing, fully grown, shrinking or browsing, told apart by the chosen flag and
    // the size. Cancelling does not lead straight back to browsing: a portrait at 11 shrinks for
    // eleven frames first, and until then his direction and confirm buttons are not read.
    int32_t& size = size_mp_select_image_player[p];
    int32_t& chosen = player_has_selected_char[p];
    if (chosen) {
        // Growth waits for the centre row to match the cursor, otherwise the wrong portrait would
        // swell. Back is tested afterwards, so a cancel at size 5 goes to 6 and straight back to
        // 5.
        if (size <= kGrown - 1 && mp_char_prev_select_player[p] == mp_char_cur_select_player[p]) size++;
        if (pressedBy(p, kBack)) {
            chosen = 0;
            frontMpConfirmSound();
        }
    }
    bool strip = true;
    if (!chosen) {
        if (size > 0)
            size--;
        else
            strip = browse(p);
    }
    if (strip) stripStep(p);
    return chosen && size == kGrown;
}

// ---- Menus 16 and 17: each player steps a value and confirms it ----

void enterReadyMenu() {
    frontMpClearTabs();
    // These arrays are shared between the menus. An old confirmation would count the player as
    // done at once, and a stick still held from the last menu must not step until it has been seen
    // in the neutral band.
    for (int32_t p = 0; p < 4; p++) player_has_selected_char[p] = mp_stick_rearmed[p] = 0;
    if (!walletinst[0]) load_wallettavo();
}

// The stick steps once per deflection: it must pass the neutral band before the next.
void readyMenuInput(void (*left)(int32_t), void (*right)(int32_t)) {
    frontFolderPerspective();
    const int32_t players = get_selected_num_players();
    int32_t done = 0;
    for (int32_t p = 0; p < players && p < 4; p++) {
        // A confirmed player's value cannot change until he presses back. After back the code runs
        // on, so a direction pressed in that same frame already takes effect.
        if (player_has_selected_char[p]) {
            if (!pressedBy(p, kBack)) {
                done++;
                continue;
            }
            player_has_selected_char[p] = 0;
            frontMpConfirmSound();
        }
        const int32_t stick = joyGetStickXInRange(int8_t(p), -2, 1);
        // Buttons step without rearming, the stick only if it was neutral before. A direction wins
        // over a confirm in the same frame, so a value is never confirmed in the frame it changes.
        if (pressedBy(p, kLeft) || (stick < -1 && mp_stick_rearmed[p])) {
            left(p);
        } else if (pressedBy(p, kRight) || (stick > 0 && mp_stick_rearmed[p])) {
            right(p);
        } else if (pressedBy(p, kConfirm)) {
            player_has_selected_char[p] = 1;
            frontMpConfirmSound();
        }
        // -1 and 0 are the neutral band, matching the tests for below -1 and above 0. Updating it
        // after the steps makes a stick held right step once and then wait.
        mp_stick_rearmed[p] = stick == -1 || stick == 0;
        if (player_has_selected_char[p]) done++;
    }
    frontMpShowWallet({0, 42});
    frontUpdateControlStickPosition();
    if (done == players) maybe_prev_menu = MENU_MP_OPTIONS;
}

Gfx* readyMenuPicture(Gfx* gdl, TextId prompt, TextId (*value)(int32_t)) {
    gdl = playersPage(gdl);
    for (int32_t p = 0; p < get_selected_num_players() && p < 4; p++) {
        const PlayerArea a = playerArea(p);
        gdl = scissor(gdl, a);
        if (!player_has_selected_char[p])
            gdl = frontPrintLargeCentred(gdl, a.centreX, a.top ? 85 : 225, frontText(prompt), kBlack);
        gdl = frontPrintLargeCentred(gdl, a.centreX, a.top ? 115 : 255, frontText(value(p)), kBlack);
    }
    return combiner_bayer_lod_perspective(gdl);
}

constexpr int32_t kLastHandicapRow = 10;

void handicapDown(int32_t p) {
    if (player_handicap[p] > 0) player_handicap[p]--;
}
void handicapUp(int32_t p) {
    if (player_handicap[p] < kLastHandicapRow) player_handicap[p]++;
}
TextId handicapName(int32_t p) { return MP_handicap_table[player_handicap[p]].name; }

// Styles 0-3 take one controller, 4-7 two. In a two-player game player 0 leads both across that line;
// nobody else crosses it alone.
void styleDown(int32_t p) {
    // Two-player cases, as player 0 / player 1: from 4/6 player 0 steps down to 3 and player 1 is
    // sent to 0 with him; at 5/4 player 1 cannot go below 4. With other player counts 0 is the
    // only floor, so a stored 4 can come down to 3.
    int32_t* style = controlstyle_player;
    if (style[p] <= 0) return;
    const bool two = get_selected_num_players() == 2;
    if (two && p == 0) {
        style[0]--;
        if (style[0] <= 3 && style[1] > 3) style[1] = 0;
    } else if (two && p == 1) {
        if (style[0] < 4 || style[1] > 4) style[1]--;
    } else {
        style[p]--;
    }
}
void styleUp(int32_t p) {
    int32_t* style = controlstyle_player;
    if (get_selected_num_players() == 2 && p == 0) {
        if (style[0] > 6) return;
        // The test sees the value before the increment: from 3/2 player 0 goes to 4 and pulls
        // player 1 to 4 with him. A player 1 already above 3 keeps his style.
        if (style[0]++ == 3 && style[1] <= 3) style[1] = 4;
    } else if ((style[p] >= 0 && style[p] <= 2) || (style[p] >= 4 && style[p] <= 6)) {
        style[p]++;
    }
}
TextId styleName(int32_t p) { return MP_controller_configuration_table[controlstyle_player[p]].name; }

// ---- Menu 20 ----

constexpr int32_t kScenarioTeams21 = MP_SCENARIO_TEAMS_2_1, kScenarioTeams22 = MP_SCENARIO_TEAMS_2_2;

// The next position on the 2 x 2 grid (bit 0 the column, bit 1 the row), or -1 for no move.
int32_t teamMove() {
    // The first direction that matches decides, in the order right, up, left, down, even if it
    // yields no move. The stick needs no rearming here: each move ends where the same direction is
    // refused, so holding it moves once.
    const int32_t sx = joyGetStickXInRange(0, -2, 1), sy = joyGetStickYInRange(0, -2, 1);
    const bool leftColumn = (teamsize & 1) == 0, topRow = (teamsize & 2) == 0;
    // The fixed targets keep the marker off a square the scenario does not use. In 2-1 there is no
    // position 3, so right from 2 goes to 1. In 2-2 position 0 is player 0 himself, so left from 1
    // goes to 2 and up from 2 goes to 1.
    if (pressedBy(0, kRight) || sx > 0) return leftColumn ? (scenario == kScenarioTeams21 ? 1 : teamsize + 1) : -1;
    if (pressedBy(0, kUp) || sy > 0) return topRow ? -1 : scenario == kScenarioTeams22 ? 1 : teamsize - 2;
    if (pressedBy(0, kLeft) || sx < -1) return leftColumn ? -1 : scenario == kScenarioTeams22 ? 2 : teamsize - 1;
    if (pressedBy(0, kDown) || sy < -1) return topRow ? (scenario == kScenarioTeams21 ? 2 : teamsize + 2) : -1;
    return -1;
}

} // namespace

// ---- Menu 15 ----

// The portrait's edge fade at x between the clip edges.
static int32_t frontCalculateCharacterImageAlpha(int32_t x, int32_t left, int32_t right) {
    // With edges 51 and 199, x 60 gives 9 * 6 + 15 = 69, x 90 gives 249, and 91 to 159 are opaque;
    // the right side mirrors this. No result exceeds 255, so it fits the vertex's alpha byte.
    if (x <= left || x >= right) return 0;
    if (x <= left + 39) return (x - left) * 6 + 15;
    if (x < right - 39) return 255;
    return (right - x) * 6 + 15;
}

Gfx* frontRenderCharacterPortrait(Gfx* gdl, int32_t left, int32_t right, int32_t x, int32_t y, int32_t row,
                                  int32_t size) {
    // Nothing is written to the display list until all three allocations have succeeded, so a
    // failure just leaves this portrait out and the list stays valid.
    MtxFixed* projection = dynAllocateMatrix();
    MtxFixed* view = projection ? dynAllocateMatrix() : nullptr;
    GfxVertex* v = view ? dynAllocateVertices(16) : nullptr;
    if (!v || !mpcharselimages) return gdl;
    gdl = microcode_constructor(gdl);
    guOrtho(projection, 0.0f, 440.0f, 0.0f, 330.0f, 1.0f, 10.0f, 1.0f);
    guRotate(view, 3.1415927f, 1.0f, 0.0f, 0.0f); // degrees: a slight tilt
    const int32_t xs[4] = {x - size - 35, x, x, x + size + 35};
    // The projection's y runs upward while the menu's runs down, hence the flip at 330. At y 100
    // and size 0 the rows are 188, 230, 230, 272; at size 11 they are 188, 241, 241, 294, so a
    // chosen portrait grows up from a fixed bottom edge.
    const int32_t ys[4] = {288 - y, 330 + size - y, 330 + size - y, 372 + 2 * size - y};
    const uint8_t grey = size == 0 && rowTaken(row) ? 110 : 255;
    for (int32_t k = 0; k < 4; k++)
        for (int32_t c = 0; c < 4; c++) {
            const int32_t alpha = size != 0 ? 255 : frontCalculateCharacterImageAlpha(xs[c], left, right);
            v[4 * k + c] = GfxVertex{int16_t(xs[c]), int16_t(ys[k]), -5, 0, int16_t(c % 2 ? 4096 : 0),
                                     int16_t(k % 2 ? 4096 : 0), {grey, grey, grey, uint8_t(alpha)}};
        }
    gdl = gfxPutWords(gdl, qzo::kLoadProjection, gfx_pointer_word(projection));
    gdl = gfxPutWords(gdl, qzo::kLoadModelview, gfx_pointer_word(view));
    gdl = gfxPutWords(gdl, qzo::word(G_VTX, 15u << 20 | 16 * sizeof(GfxVertex)), gfx_pointer_word(v));
    const int32_t portrait = mp_chr_setup[row].portrait;
    // This microcode addresses vertices by index times ten; the highest, 15, gives 150 and fits
    // its byte.
    const auto tri = [](int32_t a, int32_t b, int32_t c) { return uint64_t(a * 10) << 16 | uint64_t(b * 10) << 8 | uint64_t(c * 10); };
    for (const auto& tile : kPortraitTiles) {
        // Images are stored four to a portrait, and the portrait number comes from the row's setup
        // entry, not from the row itself: portrait 5, image 2 is entry 22.
        texSelect(&gdl, &mpcharselimages[4 * portrait + tile.image], 2, 0, 2);
        gdl = gfxPutWords(gdl, qzo::kTri1, tri(tile.v[0], tile.v[1], tile.v[2]));
        gdl = gfxPutWords(gdl, qzo::kTri1, tri(tile.v[2], tile.v[1], tile.v[3]));
    }
    return gdl;
}

void init_menu0f_mpcharsel() {
    frontMpClearTabs();
    if (mpcharselimages)
        for (int32_t r = 0; r < MP_CHAR_ROWS; r++)
            for (int32_t t = 0; t < 4; t++) {
                const uint32_t number = mpcharselimages[4 * mp_chr_setup[r].portrait + t].texturenum;
                if (number < kLoadedTileLimit) texLoadFromTextureNum(number, nullptr);
            }
    if (num_chars_selectable_mp != MP_CHAR_ROWS) {
        if (fileIsStageUnlockedAtDifficulty(selected_folder_num, 17, 0) == 3) {
            num_chars_selectable_mp = MP_CHARS_UNLOCKED;
        } else {
            num_chars_selectable_mp = MP_CHARS_DEFAULT;
            // Four players never fill eight rows, so a free one is always found.
            for (int32_t p = 0; p < 4; p++) {
                // A choice kept from a larger cast may lie past the default rows, where the cursor
                // could not go, so it moves to a row within them.
                if (player_char[p] < MP_CHARS_DEFAULT) continue;
                int32_t row = 0;
                while (row < MP_CHARS_DEFAULT - 1 && rowTaken(row)) row++;
                player_char[p] = row;
            }
        }
    }
    for (int32_t p = 0; p < 4; p++) {
        // This must follow the correction above. Cursor and centre both start on the remembered
        // choice, so the strip opens at rest instead of sliding in.
        mp_char_cur_select_player[p] = mp_char_prev_select_player[p] = player_char[p];
        size_mp_select_image_player[p] = mp_char_scroll_offset[p] = player_has_selected_char[p] = 0;
    }
    if (!walletinst[0]) load_wallettavo();
}

void interface_menu0F_mpcharsel() {
    frontFolderPerspective();
    const int32_t players = get_selected_num_players();
    int32_t finished = 0;
    for (int32_t p = 0; p < players && p < 4; p++)
        if (charSelectPlayer(p)) finished++;
    frontMpShowWallet({0, 42});
    frontUpdateControlStickPosition();
    // Being chosen is not enough: all portraits must be at full size in the same frame, so a
    // player who backs out holds the menu open.
    if (finished == players) maybe_prev_menu = MENU_MP_OPTIONS;
}

Gfx* constructor_menu0F_mpcharsel(Gfx* gdl) {
    gdl = playersPage(gdl);
    for (int32_t p = 0; p < get_selected_num_players() && p < 4; p++) {
        const PlayerArea a = playerArea(p);
        const int32_t cursor = mp_char_cur_select_player[p], centre = mp_char_prev_select_player[p];
        const int32_t size = size_mp_select_image_player[p];
        const bool browsing = !player_has_selected_char[p] && size == 0;
        const int32_t stripY = a.top ? 100 : 240, x = a.centreX - mp_char_scroll_offset[p];
        gdl = scissor(gdl, a);
        if (browsing) gdl = printAcross(gdl, a.centreX, a.top ? 35 : 175, frontText(kCharPrompt));
        if (cursor >= 0 && cursor < MP_CHAR_ROWS)
            gdl = printAcross(gdl, a.centreX, a.top ? 150 : 290, frontText(mp_chr_setup[cursor].name));
        if (centre < 0 || centre >= MP_CHAR_ROWS) continue;
        gdl = frontRenderCharacterPortrait(gdl, a.clipL, a.clipR, x, stripY, centre, size);
        // Once the chosen portrait is at the centre its neighbours are dropped: at size 11
        // portraits are 92 wide but only 84 apart, and they would overlap.
        if (!browsing && centre == cursor) continue;
        for (int32_t d = 1; d <= 3; d++) {
            if (centre - d >= 0)
                gdl = frontRenderCharacterPortrait(gdl, a.clipL, a.clipR, x - kPortraitStep * d, stripY, centre - d, size);
            if (centre + d < num_chars_selectable_mp)
                gdl = frontRenderCharacterPortrait(gdl, a.clipL, a.clipR, x + kPortraitStep * d, stripY, centre + d, size);
        }
    }
    return combiner_bayer_lod_perspective(gdl);
}

// ---- Menu 16 ----

void init_menu10_mphandicap() { enterReadyMenu(); }
// Steps write straight into player_handicap, so confirming only marks the player as ready and back
// does not restore an older value.
void interface_menu10_mphandicap() { readyMenuInput(handicapDown, handicapUp); }
Gfx* constructor_menu10_mphandicap(Gfx* gdl) { return readyMenuPicture(gdl, kHandicapPrompt, handicapName); }

// ---- Menu 17 ----

void init_menu11_mpcontrol() { enterReadyMenu(); }
void interface_menu11_mpcontrols() { readyMenuInput(styleDown, styleUp); }
Gfx* constructor_menu11_mpcontrol(Gfx* gdl) { return readyMenuPicture(gdl, kStylePrompt, styleName); }

// ---- Menu 20 ----

void init_menu14_mpteamsel() {
    frontMpClearTabs();
    teamsize = scenario == kScenarioTeams21 ? 2 : 3;
    team_blink_timer = 0;
    if (!walletinst[0]) load_wallettavo();
}

void interface_menu14_mpteams() {
    frontFolderPerspective();
    team_blink_timer = (team_blink_timer + 1) % 20;
    const int32_t to = teamMove();
    if (to >= 0) {
        teamsize = to;
        frontMpConfirmSound();
    }
    frontMpShowWallet({0, 42});
    frontUpdateControlStickPosition();
    if (!pressedBy(0, kConfirm)) return;
    maybe_prev_menu = MENU_MP_OPTIONS;
    frontMpConfirmSound();
    // In 2-2 player 0 and the chosen partner face the other two; otherwise the chosen player faces the rest.
    for (int32_t k = 0; k < 4; k++) {
        // Flag 1 is the blue side. With teamsize 3, 2-2 gives players 0 to 3 the flags 0, 1, 1, 0
        // and 3-1 gives 0, 0, 0, 1. The colours in constructor_menu14_mpteams repeat this rule and
        // must change with it.
        const int32_t team = scenario == kScenarioTeams22 ? (k != 0 && k != teamsize) : k == teamsize;
        set_players_team_or_scenario_item_flag(k, team);
    }
}

Gfx* constructor_menu14_mpteams(Gfx* gdl) {
    gdl = playersPage(gdl);
    if (gamemode == 1 && selected_num_players == 0) return gdl;
    gdl = scissor(gdl, quadrant(0));
    gdl = printAcross(gdl, 125, 35, frontText(kTeamsTitle));
    const int32_t positions = gamemode == 1 ? selected_num_players : 1;
    for (int32_t k = 0; k < positions && k < 4; k++) {
        // The chosen label shows while the timer is 0 to 9 and is skipped from 10 to 19, which
        // makes the blink.
        if (k == teamsize && team_blink_timer > 9) continue;
        const bool chosen = k == teamsize;
        const bool red = scenario == kScenarioTeams22 ? (k == 0 || chosen) : !chosen;
        const PlayerArea a = quadrant(k);
        gdl = scissor(gdl, a);
        gdl = frontPrintLargeCentred(gdl, a.centreX, a.top ? 100 : 240, frontText(red ? kRedTeam : kBlueTeam),
                                     red ? kRed : kBlue);
    }
    return combiner_bayer_lod_perspective(gdl);
}
