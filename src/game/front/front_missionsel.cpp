// front_missionsel.cpp -- mission select (the grid of twenty missions on the open folder, its tint) and
// difficulty select, with the rule that decides which difficulties a mission offers.
#include <array>
#include <cstdio>
#include <cstring>

#include "game/deb/debmenu.h"
#include "game/dyn/dyn.h"
#include "game/file/file.h"
#include "game/front/front_local.h"
#include "game/joy/joy.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/player/player.h"
#include "game/snd/snd.h"
#include "game/tavoview/tavoview.h"
#include "game/tex/tex.h"
#include "game/text/text.h"
#include "game/vi/vi.h"
#include "formats/gfx_qzo_command.h"
#include "platform/boot/halvo_sprintf.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_command.h"

// Mission numbers 0 to 19 run row by row over a grid of five columns, and each has an offer: the
// highest difficulty open in the selected folder, or -1 for none. In both menus the interface step
// turns the cursor position into a highlight, a button turns the highlight into a selection, and
// the selection requests the next menu through maybe_prev_menu; the constructor step draws from
// the same globals. briefingpage carries the chosen table row from the grid to the difficulty list
// and the header, so the grid has to come first. The grid's colours are written into vertices that
// last one frame, so the input step rebuilds them each time.
int32_t tab_start_selected = 0, tab_next_selected = 0, tab_prev_selected = 0;

namespace {

constexpr uint16_t kConfirm = CONT_A | CONT_Z | CONT_START, kB = CONT_B;
constexpr int8_t kPad = 0;
constexpr int32_t kMusicTrack = 23;
constexpr int16_t kSfxTab = 199, kSfxDifficulty = 77;

constexpr int32_t kMissions = 20, kColumns = 5, kRows = 4;
// Cell centres, in screen units. The cursor is placed on them, and cellIndex puts the borders
// halfway between them.
constexpr float kColumnX[kColumns] = {73.0f, 142.0f, 212.0f, 282.0f, 352.0f};
constexpr float kRowY[kRows] = {62.0f, 131.0f, 201.0f, 270.0f};
// The back tab is everything right of and below this point; there the cursor highlights no mission
// or difficulty.
constexpr float kBackTabX = 390.0f, kBackTabY = 223.0f;
constexpr float kDifficultyCursorX = 106.0f, kDifficultyCursorY = 186.0f, kDifficultyStep = 30.0f;
// Chosen to fit the cursor rows at 186, 216, 246 and 276: these pass 0, 1, 2 and 3 thresholds, so
// a cursor placed on a row highlights that same row. Change the two together.
constexpr float kDifficultyThresholds[3] = {211.0f, 243.0f, 275.0f};

constexpr int32_t kGridSwitch = 21;
constexpr uint8_t kLockedGrey = 15, kOpenGrey = 110, kHighlightGrey = 255;
constexpr uint8_t kHighlightAlpha = 245;
constexpr int32_t kTraceQuads = 48;

constexpr TextId kChosenWord = 39968, kChapterWord = 39969, kPartWord = 39970;
constexpr TextId kDifficultyHeading = 39971, kDifficultyRows = 39972;
constexpr uint32_t kBlack = 0x000000FF, kShade = 0x00000032, kWhiteFog = 0xFFFFFFFF;
constexpr uint32_t kLabelClear = 0x00000000;
// One colour for each of the two passes of a label: the first opaque, the second the same grey
// with alpha 0x64.
constexpr uint32_t kLabelHighlight[2] = {0xFFFFFFFF, 0xFFFFFF64}, kLabelOther[2] = {0x969696FF, 0x96969664};
constexpr int32_t kHeaderX = 55, kHeaderY[3] = {87, 103, 119};
constexpr int32_t kMarkX = 280, kMarkY = 186, kMarkImage = 4;
constexpr int32_t kLabelBytes = 256;

LogBudget s_gridTrace(LogArea::Game, "mission grid trace", 1);

void playSound(int16_t number) { sndPlaySfx(g_musicSfxBufferPtr, number, nullptr); }
uint16_t pressed(uint16_t mask) { return joyGetButtonsPressedThisFrame(kPad, mask); }

// Confirm takes the back tab when it is highlighted, else the highlighted row (true then); without
// confirm, B goes back.
bool chooseTab(int16_t nextSound) {
    // Confirm is tested before B, so when both are pressed B is ignored, even if nothing is
    // highlighted. The selected flags are only ever raised here; the enter steps clear them.
    if (pressed(kConfirm)) {
        if (tab_prev_highlight) {
            tab_prev_selected = 1;
            playSound(kSfxTab);
        } else if (mission_difficulty_highlighted >= 0) {
            tab_next_selected = 1;
            playSound(nextSound);
            return true;
        }
    } else if (pressed(kB)) {
        tab_prev_selected = 1;
        playSound(kSfxTab);
    }
    return false;
}

// How many of the centres' midpoints the position reaches.
template <size_t N>
int32_t cellIndex(const float (&centres)[N], float at) {
    // With the columns, the midpoints are 107.5, 177, 247 and 317, so a cursor at 200 reaches two
    // of them and is in column 2. A position exactly on a midpoint belongs to the later cell.
    // Positions outside the grid fall into the first or last cell, so the result is a valid index.
    int32_t n = 0;
    for (size_t i = 0; i + 1 < N; i++)
        if (at >= (centres[i] + centres[i + 1]) / 2.0f) n++;
    return n;
}

std::array<int32_t, kMissions> offeredDifficulties() {
    // Every lookup walks the mission table and asks about several difficulties, so a step collects
    // the offers once and passes them around.
    std::array<int32_t, kMissions> offers{};
    for (int32_t m = 0; m < kMissions; m++) offers[size_t(m)] = get_highest_unlocked_difficulty_for_level(m);
    return offers;
}

bool rowHasMission(const std::array<int32_t, kMissions>& offers, int32_t row) {
    for (int32_t c = 0; c < kColumns; c++)
        if (offers[size_t(row * kColumns + c)] >= 0) return true;
    return false;
}

// The mission the cursor highlights on the grid; -1 when its row offers none (only with a cheat on).
int32_t highlightedMission(const std::array<int32_t, kMissions>& offers) {
    const int32_t column = cellIndex(kColumnX, cursor_h_pos);
    // From the cursor's cell the search climbs to the nearest row that offers something, then goes
    // left from the column, then takes the first offer in the row. If row 1 offers only missions 5
    // and 6, a cursor in column 3 gets mission 6; if it offers only mission 9, a cursor in column
    // 2 finds nothing to its left and gets 9.
    int32_t row = cellIndex(kRowY, cursor_v_pos);
    while (row > 0 && !rowHasMission(offers, row)) row--;
    for (int32_t c = column; c >= 0; c--)
        if (offers[size_t(row * kColumns + c)] >= 0) return row * kColumns + c;
    // Reached when nothing at or left of the cursor is offered, so a hit here lies to its right.
    for (int32_t c = 0; c < kColumns; c++)
        if (offers[size_t(row * kColumns + c)] >= 0) return row * kColumns + c;
    return -1;
}

// Chapter headings have mission -1 in the table, so a heading and a row out of range give the same
// answer.
int32_t missionOfRow(int32_t row) {
    return row >= 0 && row < MISSION_TABLE_ROWS ? mission_folder_setup_entries[row].mission : -1;
}

// Grey level and alpha of quad q's tint. Quads past the table belong to no mission and stay locked.
void gridTint(int32_t quad, int32_t offered, int32_t highlighted, uint8_t* grey, uint8_t* alpha) {
    *alpha = 255;
    // Being locked is tested before being highlighted, so a quad without an offer stays at the
    // darkest grey.
    if (quad >= kMissions || offered < 0)
        *grey = kLockedGrey;
    else if (quad == highlighted) {
        *grey = kHighlightGrey;
        *alpha = kHighlightAlpha;
    } else
        *grey = kOpenGrey;
}

void traceGrid(ModelFileHeader* header, ModelNode* node, const ModelNodeDlCollisionRecord* r,
               const std::array<int32_t, kMissions>& offers) {
    const int32_t count = r->vertexCount;
    // nodeOff is the node's toggle index: the model's toggle table is its node and offset tables, with
    // the root offset as the base, so the node's relative offset is that index (-1 when not listed).
    std::fprintf(stderr,
                 "[MISSION-VERTS] highlighted=%d numVertices=%d quads=%d switch=0x15 nodeOff=%d primary=%p "
                 "vertices=%p\n",
                 mission_difficulty_highlighted, count, count / 4, modelNodeRelativeOffset(header, node), r->gdl, r->vtx);
    if (count > 3) {
        // Prints the first vertex of each whole quad, for at most 48 quads; vertices left over
        // after the last group of four are not shown.
        for (int32_t q = 0; q < count / 4 && q < kTraceQuads; q++) {
            GfxVertex v{};
            modelReadOstraVertex(r->vtx, q * 4, &v);
            const int32_t offered = q < kMissions ? offers[size_t(q)] : -1;
            uint8_t grey, alpha;
            gridTint(q, offered, mission_difficulty_highlighted, &grey, &alpha);
            std::fprintf(stderr,
                         "[MISSION-VERTS] quad=%02d unlocked=%d src_pos=(%d,%d,%d) src_st=(%d,%d) "
                         "src_rgba=(%u,%u,%u,%u) tint_rgba=(%u,%u,%u,%u)\n",
                         q, offered, v.x, v.y, v.z, v.s, v.t, v.cn[0], v.cn[1], v.cn[2], v.cn[3], grey, grey, grey, alpha);
        }
    }
    std::fflush(stderr);
}

// Node 21 of the folder model: the grid, four vertices a mission. Null when the model has none.
ModelNode* gridNode(ModelInstance* wallet) {
    // The type test matters to the callers, which cast the node's data to
    // ModelNodeDlCollisionRecord without looking again.
    if (!wallet || !wallet->header) return nullptr;
    ModelNode* node = modelGetSwitchNodeSafe(wallet->header, kGridSwitch);
    if (!node || !node->data || modelNodeType(node) != MODELNODE_DLCOLLISION) return nullptr;
    return node;
}

// Points the grid back at its own vertices: a tinted copy lives in frame memory that later frames hand
// out again, so nothing may keep drawing from it.
void untintGrid(ModelInstance* wallet, ModelNode* node) {
    void *vtx = nullptr, *collision = nullptr;
    // The two pointers are set as a pair, so the collision pointer is read first and handed back
    // unchanged.
    modelGetDlColRuntimePointers(wallet, node, &vtx, &collision);
    void* const own = static_cast<const ModelNodeDlCollisionRecord*>(node->data)->vtx;
    if (vtx != own) modelSetDlColRuntimePointers(wallet, node, own, collision);
}

// This frame's copy of the grid's vertices carries the tint.
void tintGrid(const std::array<int32_t, kMissions>& offers) {
    ModelInstance* wallet = walletinst[0];
    ModelNode* node = gridNode(wallet);
    if (!node) return;
    const auto* r = static_cast<const ModelNodeDlCollisionRecord*>(node->data);
    if (!r->vtx || r->vertexCount <= 0) return;
    // The switch is tested first, so the budget of one trace is not spent while tracing is off.
    if (sw::HALVO_TRACE_MISSION_SELECT_VERTS.present() && s_gridTrace.take()) traceGrid(wallet->header, node, r, offers);

    const int32_t count = r->vertexCount;
    // A new copy is taken every frame, since the model's own vertices must keep their colours for
    // untintGrid to return to.
    GfxVertex* tinted = dynAllocateVertices(uint32_t(count));
    if (!tinted) {
        // The arena is full: this frame draws the model's own colours, not last frame's freed copy.
        untintGrid(wallet, node);
        return;
    }
    for (int32_t i = 0; i < count; i++) {
        GfxVertex v{};
        // Reads the model's own vertices, not the previous tinted copy, so position and texture
        // coordinates carry over and only the four colour bytes are replaced below.
        modelReadOstraVertex(r->vtx, i, &v);
        // Vertices 28 to 31 make quad 7, which is mission 7: row 1, column 2.
        const int32_t quad = i / 4;
        uint8_t grey, alpha;
        gridTint(quad, quad < kMissions ? offers[size_t(quad)] : -1, mission_difficulty_highlighted, &grey, &alpha);
        v.cn[0] = v.cn[1] = v.cn[2] = grey;
        v.cn[3] = alpha;
        modelWriteVertexToQBX(&v, &tinted[i]);
    }
    void* collision = nullptr;
    modelGetDlColRuntimePointers(wallet, node, nullptr, &collision);
    // From here the model draws from the tinted copy, until the next frame's tint replaces it or
    // untintGrid takes it away.
    modelSetDlColRuntimePointers(wallet, node, tinted, collision);
}

// A grid label: upper case unless the language flag is set, then a line break.
void gridLabel(int32_t row, char (&out)[kLabelBytes]) {
    const MissionFolderEntry& e = mission_folder_setup_entries[row];
    // A nonzero gridLabel is a separate text for the grid; otherwise the mission's name is used.
    // Text that is too long is cut to the buffer.
    halvo_snprintf(out, sizeof out, "%s\n", frontText(e.gridLabel ? e.gridLabel : e.name));
    if (j_text_trigger) return;
    // Bytes 0x61 to 0x7F drop by 32, so 0x61 'a' becomes 0x41 'A'. The cast to unsigned keeps
    // bytes from 0x80 up out of the range where char is signed.
    for (char* p = out; *p; ++p)
        if (uint8_t(*p) >= 0x61 && uint8_t(*p) <= 0x7F) *p = char(*p - 32);
}

Gfx* drawGridLabel(Gfx* gdl, int32_t mission) {
    const int32_t row = pull_and_display_text_for_folder_a0(mission);
    if (row < 0) return gdl;
    char label[kLabelBytes];
    gridLabel(row, label);
    int32_t w = 0, h = 0;
    textMeasure(&h, &w, label, ptrFontSmallChars, ptrFontSmall, 0);
    // Mission 7 sits at column 2, row 1, so its centre is 212, 131.
    const int32_t x = int32_t(kColumnX[mission % kColumns]), y = int32_t(kRowY[mission / kColumns]);
    // The label hangs from its lower edge, 29 below the centre, so a taller text grows upwards and
    // stays inside its cell's foot.
    const int32_t left = x - 31, top = y - h + 29;
    gdl = microcode_constructor_related_to_menus(gdl, left, top, left + w, y + 29, kLabelClear);
    const uint32_t* colours = mission == mission_difficulty_highlighted ? kLabelHighlight : kLabelOther;
    for (int32_t pass = 0; pass < 2; pass++) {
        // The position is passed by pointer, so each pass starts again from the corner and the
        // second lands exactly on the first.
        int32_t px = left, py = top;
        gdl = frontPrintText(gdl, &px, &py, label, ptrFontSmallChars, ptrFontSmall, colours[pass], viGetX(), viGetY(),
                             0, 0);
    }
    return gdl;
}

// Gives -1 while no mission is chosen, because a briefingpage of -1 maps to mission -1 and that
// has no table row.
int32_t highestOfChosenMission() { return get_highest_unlocked_difficulty_for_level(missionOfRow(briefingpage)); }

Gfx* completionMark(Gfx* gdl, int32_t difficulty) {
    if (!mainfolderimages) return gdl;
    ImageEntry* image = &mainfolderimages[kMarkImage];
    texSelect(&gdl, image, 4, 0, 2);
    // The marks use the same 30-unit spacing as the list: difficulty 2 is at 186 + 60 = 246, level
    // with the cursor position for that row.
    display_image_at_position(&gdl, {float(kMarkX), float(kMarkY) + kDifficultyStep * float(difficulty)},
                              {image->width / 2.0f, image->height / 2.0f}, image->width, image->height, 0, 0, 0, 180, 0,
                              0, 255, image->levels != 0, 0);
    return gdl;
}

} // namespace

// ---- The rules ----

int32_t get_highest_unlocked_difficulty_for_level(int32_t mission) {
    // Returns 0 to 3, or -1 when the mission has no row or nothing is open. The highest difficulty
    // is tried first, so the first match is the answer.
    const int32_t row = pull_and_display_text_for_folder_a0(mission);
    if (row < 0 || mission_folder_setup_entries[row].stage < 0) return -1;
    // The condition covers both tests joined by the or: either one brings difficulty 3 into the
    // search, otherwise it starts at 2.
    const int32_t first = fileIsK44ModeUnlocked(selected_folder_num) || get_debug_K44_unlock_flag() ? 3 : 2;
    for (int32_t d = first; d >= 0; d--) {
        const int32_t state = fileIsStageUnlockedAtDifficulty(selected_folder_num, mission, d);
        // With a cheat on, only difficulties already completed count.
        if (g_AppendCheatSinglePlayer ? state == 3 : state != 0) return d;
    }
    return -1;
}

// Returns the save folder's state for the stage, not a yes or no: 3 means completed, and other
// nonzero values mean only that it is open. Callers must compare with 3.
int32_t check_if_stage_completed_on_difficulty(int32_t row, int32_t difficulty) {
    const int32_t mission = missionOfRow(row);
    if (mission < 0) return 0;
    return fileIsStageUnlockedAtDifficulty(selected_folder_num, mission, difficulty);
}

void set_cursor_to_stage_solo(int32_t mission) {
    // A number outside the grid leaves the cursor where it is; missionOfRow gives -1 for a row
    // without a mission. Mission 13 would go to column 3, row 2, at 282, 201.
    if (mission < 0 || mission >= kMissions) return;
    cursor_h_pos = kColumnX[mission % kColumns];
    cursor_v_pos = kRowY[mission / kColumns];
}

// The cursor on row d of the difficulty list.
static void set_cursor_pos_difficulty(int32_t difficulty) {
    cursor_h_pos = kDifficultyCursorX;
    cursor_v_pos = kDifficultyCursorY + kDifficultyStep * float(difficulty);
}

// Each line is formatted whole into the buffer, cut at its end: cartridge texts can be any length.
Gfx* print_current_solo_briefing_stage_name(Gfx* gdl, char* buffer) {
    // The buffer must hold FRONT_HEADER_TEXT_BYTES and is reused for all three lines. Without a
    // difficulty the first line is left out, and the other two keep their fixed heights.
    if (selected_difficulty >= 0) {
        const char* name = get_ptr_difficulty_name(selected_difficulty);
        halvo_snprintf(buffer, FRONT_HEADER_TEXT_BYTES, "%s%s", name ? name : "", frontText(kChosenWord));
        gdl = frontPrintLarge(gdl, kHeaderX, kHeaderY[0], buffer, kBlack);
    }
    // A negative heading means there is no chapter to name; the line is still printed, with its
    // label and name empty.
    const int32_t heading = get_chapter_briefing_entry(briefingpage);
    const MissionFolderEntry* chapter = heading >= 0 ? &mission_folder_setup_entries[heading] : nullptr;
    halvo_snprintf(buffer, FRONT_HEADER_TEXT_BYTES, "%s%s: %s\n", frontText(kChapterWord), chapter ? chapter->label : "",
                   chapter ? frontText(chapter->name) : "");
    gdl = frontPrintLarge(gdl, kHeaderX, kHeaderY[1], buffer, kBlack);
    const bool valid = briefingpage >= 0 && briefingpage < MISSION_TABLE_ROWS;
    const MissionFolderEntry* part = valid ? &mission_folder_setup_entries[briefingpage] : nullptr;
    halvo_snprintf(buffer, FRONT_HEADER_TEXT_BYTES, "%s%s: %s\n", frontText(kPartWord), part ? part->label : "",
                   part ? frontText(part->name) : "");
    return frontPrintLarge(gdl, kHeaderX, kHeaderY[2], buffer, kBlack);
}

// ---- Menu 7 ----

void init_menu07_missionselect() {
    selected_stage = -1;
    briefingpage = -1;
    // A flag left over from the previous visit would make the first input step leave the menu at
    // once.
    tab_next_selected = tab_prev_selected = 0;
    // The track starts only if the flag is still set, so coming back to this menu from its
    // neighbours doesn't restart the music.
    if (maybe_is_in_menu) {
        lvlPlayMusicTrack1(kMusicTrack);
        maybe_is_in_menu = 0;
    }
    load_wallettavo();
}

// Leaving the grid: the folder model outlives menu 7, and the menus after it draw node 21 too.
void frontLeaveMissionSelect() {
    if (ModelNode* node = gridNode(walletinst[0])) untintGrid(walletinst[0], node);
}

void interface_menu07_missionsel() {
    frontFolderPerspective();
    frontShowWalletSwitches(walletinst[0], WalletScreen::MissionSelect);

    const std::array<int32_t, kMissions> offers = offeredDifficulties();
    tab_prev_highlight = 0;
    mission_difficulty_highlighted = -1;
    // Exactly one of the two highlights can be set, so confirm can't mean both the tab and a
    // mission.
    if (cursor_h_pos > kBackTabX && cursor_v_pos > kBackTabY)
        tab_prev_highlight = 1;
    else
        mission_difficulty_highlighted = highlightedMission(offers);
    // Comes after the highlight is known, so this frame's colours match it.
    tintGrid(offers);

    if (chooseTab(kSfxTab)) {
        // The row can't be -1 here: chooseTab returns true only with a mission highlighted, and a
        // highlighted mission has an offer, which requires a table row.
        briefingpage = pull_and_display_text_for_folder_a0(mission_difficulty_highlighted);
        selected_stage = mission_folder_setup_entries[briefingpage].stage;
    }
    // The stick moves the cursor after the buttons are read, so a press acts on the highlight
    // worked out above. The cursor jumps below come later still, so this move doesn't shift them.
    frontUpdateControlStickPosition();

    if (tab_next_selected) {
        maybe_prev_menu = MENU_DIFFICULTY_SELECT;
        // The difficulty list opens with the cursor on the hardest difficulty the mission offers.
        set_cursor_pos_difficulty(offers[size_t(mission_difficulty_highlighted)]);
    } else if (tab_prev_selected) {
        maybe_prev_menu = MENU_MODE_SELECT;
        setCursorPOSforMode(0);
    }
}

Gfx* constructor_menu07_missionsel(Gfx* gdl) {
    gdl = viSetFillColor(gdl, 0, 0, 0);
    gdl = viFillScreen(gdl);
    *gdl++ = gfxMakeCommand(G_SETFOGCOLOR, 0, kWhiteFog);
    gdl = frontSetupMenuBackground(gdl);
    gdl = microcode_constructor(gdl);
    const std::array<int32_t, kMissions> offers = offeredDifficulties();
    // A mission without an offer gets no label, only its dark quad.
    for (int32_t c = 0; c < kColumns; c++)
        for (int32_t r = 0; r < kRows; r++)
            if (offers[size_t(r * kColumns + c)] >= 0) gdl = drawGridLabel(gdl, r * kColumns + c);
    gdl = frontAddPreviousTabText(gdl);
    return frontDrawCursor(gdl);
}

// ---- Menu 8 ----

void init_menu08_difficultyselect() {
    // briefingpage is left alone, as it says which mission the list is for.
    selected_difficulty = -1;
    tab_next_selected = tab_prev_selected = 0;
    load_wallettavo();
}

void interface_menu08_difficulty() {
    frontFolderPerspective();
    frontShowWalletSwitches(walletinst[0], WalletScreen::Difficulty);

    const int32_t highest = highestOfChosenMission();
    tab_prev_highlight = 0;
    mission_difficulty_highlighted = -1;
    if (cursor_h_pos > kBackTabX && cursor_v_pos > kBackTabY) {
        tab_prev_highlight = 1;
    } else {
        int32_t d = 0;
        // Each threshold the cursor has reached adds one: at 250 it is past 211 and 243, which
        // gives row 2.
        for (float threshold : kDifficultyThresholds) d += cursor_v_pos >= threshold;
        // Rows beyond the offer snap back to the highest open one, so row 2 becomes 1 when the
        // highest is 1. Row 0 can be highlighted even if the mission offers nothing.
        mission_difficulty_highlighted = highest <= 0 ? 0 : (d < highest ? d : highest);
    }

    if (chooseTab(kSfxDifficulty)) selected_difficulty = mission_difficulty_highlighted;
    frontUpdateControlStickPosition();

    if (tab_next_selected) {
        // Difficulty 3 has an options menu of its own before the briefing.
        maybe_prev_menu = selected_difficulty == 3 ? MENU_K44_OPTIONS : MENU_BRIEFING;
        frontSetCursorPositionToNextTab();
    } else if (tab_prev_selected) {
        maybe_prev_menu = MENU_MISSION_SELECT;
        // Puts the cursor back on the mission it came from, so the grid highlights it again.
        set_cursor_to_stage_solo(missionOfRow(briefingpage));
    }
}

Gfx* frontSoloHeaderPage(Gfx* gdl) {
    gdl = viSetFillColor(gdl, 0, 0, 0);
    gdl = viFillScreen(gdl);
    gdl = frontSetupMenuBackground(gdl);
    gdl = microcode_constructor(gdl);
    char buffer[FRONT_HEADER_TEXT_BYTES] = {};
    return print_current_solo_briefing_stage_name(gdl, buffer);
}

Gfx* constructor_menu08_difficulty(Gfx* gdl) {
    gdl = frontSoloHeaderPage(gdl);
    gdl = frontPrintLarge(gdl, kHeaderX, 143, frontText(kDifficultyHeading), kBlack);

    const int32_t highest = highestOfChosenMission();
    const int32_t d = mission_difficulty_highlighted;
    // The shade follows the 30-unit row spacing: row 2 covers 238 to 255, around the text at 240.
    if (d >= 0) gdl = microcode_constructor_related_to_menus(gdl, 126, 178 + 30 * d, 240, 195 + 30 * d, kShade);
    for (int32_t row = 0; row < 4; row++) {
        // Row 0 is listed even when the offer is -1, in step with the highlight, which also falls
        // back to row 0.
        if (row > highest && row != 0) continue;
        char number[8];
        halvo_snprintf(number, sizeof number, "%d.\n", row + 1);
        gdl = frontPrintLarge(gdl, 130, 180 + 30 * row, number, kBlack);
        gdl = frontPrintLarge(gdl, 150, 180 + 30 * row, frontText(TextId(kDifficultyRows + row)), kBlack);
    }
    gdl = frontAddPreviousTabText(gdl);
    // The K44 row never carries a mark.
    for (int32_t row = 0; row < 3; row++) {
        // Once a row lies above the offer, so do the ones after it, and the loop can stop.
        if (row > 0 && highest < row) break;
        if (check_if_stage_completed_on_difficulty(briefingpage, row) == 3) gdl = completionMark(gdl, row);
    }
    return frontDrawCursor(gdl);
}
