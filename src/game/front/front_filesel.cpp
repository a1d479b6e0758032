// front_filesel.cpp -- file select (the four folders, copy and erase) and mode select, with the folder
// model's switch sets that every folder menu shows.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/blood/blood.h"
#include "game/boss/boss.h"
#include "game/dyn/dyn.h"
#include "game/file/file.h"
#include "game/front/front_local.h"
#include "game/joy/joy.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/clock/clock.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/snd/snd.h"
#include "game/tavoview/tavoview.h"
#include "game/tex/tex.h"
#include "game/text/text.h"
#include "game/vi/vi.h"
#include "formats/gfx_qzo_command.h"
#include "formats/gfx_qzo_words.h"
#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_command.h"

// Runs the file select and mode select menus and sets which parts of the folder model each folder
// screen shows. On file select the input step places the four folders, projects them to find what
// the cursor is on, and either browses or answers an open erase question; a picked folder leads to
// mode select. Drawing reuses the matrices and anchors from that step and in turn leaves the copy
// and erase bounds for the next input step. Mode select works out the available cheats, maps the
// cursor height to a row, and lets gamemode decide the next menu.
int32_t port_front_hover_folder = -1;
Coord3d folder_anchor_points[4] = {};
float folder_option_COPY_bound[4] = {};
float folder_option_ERASE_bound[4] = {};
// The current folder offers at least one cheat.
static int32_t is_cheat_menu_available = 0;
uint8_t cheat_available[FRONT_CHEAT_SLOTS] = {};
// The loops here run to CHEAT_COUNT while cheat_available is sized by FRONT_CHEAT_SLOTS; were the
// two to differ, they could write past the array or leave slots unset.
static_assert(FRONT_CHEAT_SLOTS == CHEAT_COUNT);
int32_t mission_difficulty_highlighted = -1;

namespace {

constexpr uint16_t kConfirm = CONT_A | CONT_Z | CONT_START, kB = CONT_B;
constexpr uint16_t kLeft = CONT_DPAD_LEFT | CONT_L | CONT_C_LEFT, kRight = CONT_DPAD_RIGHT | CONT_R | CONT_C_RIGHT;
constexpr int8_t kPad = 0;
// The stick may drift up to 5 either way and still count as idle, but must pass 45 to change the
// answer to the erase question.
constexpr int32_t kIdleStick = 5, kChoiceStick = 45;
constexpr int32_t kIdleTicks = 1800;
constexpr int32_t kMusicTrack = 23;
constexpr int32_t kAutoloadStage = 33;

constexpr int16_t kSfxPick = 77, kSfxCopy = 79, kSfxChoice = 18, kSfxArm = 222, kSfxClose = 118;
constexpr int16_t kSfxTab = 199, kSfxMode = 197;

constexpr uint32_t kEyeBufferOffset = 40960, kEyeBufferRoom = 0x6E000;
constexpr Coord3d kFolderEye = {0.0f, 0.0f, 4000.0f}, kOrigin = {0.0f, 0.0f, 0.0f}, kUp = {0.0f, 1.0f, 0.0f};
constexpr float kFolderScale = 0.37f;

// The difficulty names are four consecutive texts, 39955 to 39958, reached by adding the
// difficulty. The next id is already the erase question.
constexpr TextId kDifficultyNames = 39955, kEraseQuestion = 39959, kEraseKeep = 39960, kEraseYes = 39961;
constexpr TextId kHeadingWord = 39962, kCopyLabel = 39963, kEraseLabel = 39964;
constexpr TextId kModeSolo = 39965, kModeMulti = 39966, kModeCheats = 39967;
constexpr TextId kModeSoloCheat = 40053, kModeMultiCheat = 40212;

constexpr uint32_t kPaper = 0xEBD879FF, kWhite = 0xFFFFFFFF, kBlack = 0x000000FF, kShade = 0x00000032;
constexpr uint32_t kDimmedBlack = 0x00000070;

constexpr float kOptionY = 285.0f, kCopyX = 225.0f, kEraseX = 335.0f, kBannerX = 110.0f;
constexpr int32_t kCopyLabelX = 247, kEraseLabelX = 357;

constexpr float kModeCursorX = 126.0f, kModeCursorY = 226.0f, kModeRowStep = 32.0f;
constexpr float kMissionCellX = 73.0f, kMissionCellY = 62.0f;
constexpr int32_t kModeRowY[3] = {220, 252, 284};
constexpr float kBackTabX = 390.0f, kBackTabY = 223.0f;

// The switch nodes each folder screen shows; -1 ends a list.
constexpr int32_t kShownFileSelect[] = {8, 15, 14, 13, -1};
constexpr int32_t kShownModeSelect[] = {8, 15, 0, 1, 3, 7, 2, -1};
constexpr int32_t kShownMissionSelect[] = {0, 19, 20, -1};
constexpr int32_t kShownDifficulty[] = {0, 1, 3, 4, -1};
constexpr int32_t kShownStatus[] = {0, 1, 3, 6, -1};
constexpr int32_t kShownCheats[] = {0, 42, 6, -1};
// The character picture's other variants stay hidden on every screen that shows it.
constexpr int32_t kPictureHidden[] = {9, 10, 11, 16, 17, 18, -1};
// The mission number is added to this base, so mission 3 shows switch 25.
constexpr int32_t kBriefingPage0 = 12, kBriefingMissionBase = 22;

LogBudget s_boundsLines(LogArea::Game, "file select bounds", 16);

// Written by placeFolders and read again by drawFolders, which copies each one into newly
// allocated render matrices.
Mtxf s_folderMatrix[4];
int32_t s_modeBackSelected = 0;

void playSound(int16_t number) { sndPlaySfx(g_musicSfxBufferPtr, number, nullptr); }

uint16_t pressed(uint16_t mask) { return joyGetButtonsPressedThisFrame(kPad, mask); }

// Only a text starting with '1' counts as on; a missing or empty text, or one such as "0", is off.
bool autoloadOn() {
    const char* v = sw::HALVO_AUTOLOAD_DAM.text();
    return v && v[0] == '1';
}

void showList(ModelInstance* instance, const int32_t* list, int32_t shown) {
    for (; *list >= 0; ++list) set_item_visibility_in_objinstance(instance, *list, shown);
}

} // namespace

// The folder menus call this from their input step. File select needs it before any folder is
// projected. The depth range of 100 to 10000 holds the table, which kFolderEye views from 4000
// away.
void frontFolderPerspective() {
    viSetFovY(60.0f);
    viSetAspect(4.0f / 3.0f);
    viSetZRange(100.0f, 10000.0f);
    viSetUseZBuf(0);
}

namespace {

// The view of the four folders with folder i at its place on the table, a little over a third size.
Mtxf folderMatrix(int32_t i) {
    Mtxf view, place, out;
    matrix_4x4_look_at(&view, &kFolderEye, &kOrigin, &kUp);
    matrix_4x4_set_identity_and_position(&wallet_folder_positions[i], &place);
    matrix_scalar_multiply(kFolderScale, &place);
    matrix_4x4_multiply(&view, &place, &out);
    return out;
}

// Gives all the model's render positions the same matrix, so the folder moves as one rigid piece.
// The instance keeps the pointer rather than a copy, so the memory must last as long as renderPos
// is used. With no memory it returns false and leaves renderPos alone.
bool setRenderMatrices(ModelInstance* instance, Mtxf* matrices, const Mtxf& m) {
    if (!matrices) return false;
    const int32_t count = modelGetRenderPosCountForObject(instance->header);
    for (int32_t k = 0; k < count; k++) matrices[k] = m;
    instance->renderPos = matrices;
    return true;
}

struct ScreenBox {
    float minX, maxX, minY, maxY;
    bool contains(float x, float y) const { return minX <= x && x <= maxX && minY <= y && y <= maxY; }
};

// The folder's boxes as the view sees them, projected around its anchor.
ScreenBox folderScreenBox(int32_t i) {
    const Coord3d& a = folder_anchor_points[i];
    // The extents start as an empty box at the anchor, and the call is handed all four to adjust.
    float xMax = a.x, xMin = a.x, yMax = a.y, yMin = a.y;
    chrpropGetModelViewExtents(walletinst[i], &xMax, &xMin, &yMax, &yMin);
    const float xPair[2] = {xMax, xMin}, yPair[2] = {yMax, yMin};
    float p[2], q[2];
    chrpropProjectBoxToScreen(&a, xPair, yPair, p, q);
    // Each axis is sorted after projection because the corner that was the maximum in the view may
    // be the minimum on screen; contains() needs min before max.
    return {std::min(p[0], q[0]), std::max(p[0], q[0]), std::min(p[1], q[1]), std::max(p[1], q[1])};
}

bool folderHasProgress(int32_t folder, int32_t* stage = nullptr, int32_t* difficulty = nullptr) {
    // Both start at -1, so values the lookup leaves unset read as no progress. The outputs are
    // written even when the answer is false, and the caller must then expect -1 in them.
    int32_t s = -1, d = -1;
    fileGetHighestStageDifficultyCompletedForFolder(folder, &s, &d);
    if (stage) *stage = s;
    if (difficulty) *difficulty = d;
    return s >= 0 && d >= 0;
}

// The order is left, top, right, bottom, edges included, as optionBound fills it.
bool insideBound(const float (&bound)[4]) {
    return bound[0] <= cursor_h_pos && cursor_h_pos <= bound[2] && bound[1] <= cursor_v_pos && cursor_v_pos <= bound[3];
}

// ---- Menu 5: the input handler's pieces ----

void idleTimer() {
    const int32_t x = joyGetStickX(kPad), y = joyGetStickY(kPad);
    // A button press or a stick beyond the idle range on either axis restarts the count; otherwise
    // it grows by the ticks of this frame.
    const bool still = !pressed(0xFFFF) && x >= -kIdleStick && x <= kIdleStick && y >= -kIdleStick && y <= kIdleStick;
    g_MenuTimer = still ? g_MenuTimer + g_ClockTimer : 0;
}

void placeFolders() {
    for (int32_t i = 0; i < 4; i++) {
        s_folderMatrix[i] = folderMatrix(i);
        // The translation row of the combined matrix is the folder's origin as the view sees it.
        // The hit test, the cursor placement and the text lines all project from this point.
        folder_anchor_points[i] = {s_folderMatrix[i].m[3][0], s_folderMatrix[i].m[3][1], s_folderMatrix[i].m[3][2]};
        ModelInstance* w = walletinst[i];
        if (!w) continue;
        auto* matrices = static_cast<Mtxf*>(dynAllocate(uint32_t(modelGetRenderPosBytes(w))));
        // Without this frame's matrices the last frame's would be read from a reused arena.
        if (!setRenderMatrices(w, matrices, s_folderMatrix[i])) {
            w->renderPos = nullptr;
            continue;
        }
        frontShowWalletSwitches(w, WalletScreen::FileSelect);
    }
}

void actOnFolder(int32_t i) {
    // 0 opens a folder, 1 copies it and anything else asks to erase it. Copy and erase disarm
    // themselves after one use, so the next press on a folder opens it again.
    switch (folder_selection_screen_option_icon) {
    case 0:
        selected_folder_num = i;
        playSound(kSfxPick);
        break;
    case 1:
        fileCopyFolderToFirstFree(i);
        folder_selection_screen_option_icon = 0;
        playSound(kSfxCopy);
        break;
    default:
        // A folder without progress has nothing to erase, so no question opens and the option is
        // simply dropped. When it does open, choice 1 (keep) is preselected, so a second quick
        // press deletes nothing.
        if (folderHasProgress(i)) {
            folder_selected_for_deletion = i;
            folder_selected_for_deletion_choice = 1;
        }
        folder_selection_screen_option_icon = 0;
        playSound(kSfxChoice);
        break;
    }
}

void browse() {
    const bool confirm = pressed(kConfirm) != 0;
    bool hit = false;
    for (int32_t i = 0; i < 4; i++) {
        if (!walletinst[i]) continue;
        const ScreenBox box = folderScreenBox(i);
        // The switch is tested first so that lines are taken from the budget only while the trace
        // is on.
        if (sw::HALVO_TRACE_FILESELECT_BOUNDS.present() && s_boundsLines.take()) {
            std::fprintf(stderr, "[FILESEL_BOUNDS] frame=%d cursor=(%.2f,%.2f) folder=%d bbox=(%.2f,%.2f,%.2f,%.2f)\n",
                         g_frame_count_diag, double(cursor_h_pos), double(cursor_v_pos), i, double(box.minX),
                         double(box.maxX), double(box.minY), double(box.maxY));
            std::fflush(stderr);
        }
        if (!box.contains(cursor_h_pos, cursor_v_pos)) continue;
        port_front_hover_folder = i;
        if (confirm) {
            hit = true;
            actOnFolder(i);
            // On a press the first folder hit wins, so one press can't act on two overlapping
            // boxes. The lowest number is also the one drawFolders draws last, on top.
            break;
        }
    }
    // A press that missed the folders may arm copy or erase. Anywhere else it drops the armed
    // option, as B does.
    if (confirm && !hit) {
        if (insideBound(folder_option_COPY_bound)) {
            folder_selection_screen_option_icon = 1;
            playSound(kSfxArm);
        } else if (insideBound(folder_option_ERASE_bound)) {
            folder_selection_screen_option_icon = 2;
            playSound(kSfxArm);
        } else if (folder_selection_screen_option_icon) {
            folder_selection_screen_option_icon = 0;
            playSound(kSfxClose);
        }
    } else if (!confirm && pressed(kB) && folder_selection_screen_option_icon) {
        folder_selection_screen_option_icon = 0;
        playSound(kSfxClose);
    }
    frontUpdateControlStickPosition();
}

void closeConfirmation() {
    // The cursor must be moved before the folder number is cleared, since a number of -1 would
    // leave it where it was.
    toggle_deletion_menu_for_folder(folder_selected_for_deletion);
    folder_selected_for_deletion = -1;
}

void confirmation() {
    // Choice 1 is keep, on the left, and 0 is erase, on the right. Each move also checks the
    // current choice, so holding the stick over changes the answer and plays the sound once, not
    // on each frame.
    int32_t& choice = folder_selected_for_deletion_choice;
    if (choice == 0 && pressed(kLeft)) {
        choice = 1;
        playSound(kSfxChoice);
    } else if (choice == 1 && pressed(kRight)) {
        choice = 0;
        playSound(kSfxChoice);
    }
    const int32_t x = joyGetStickX(kPad);
    if (x < -kChoiceStick && choice == 0) {
        choice = 1;
        playSound(kSfxChoice);
    } else if (x > kChoiceStick && choice == 1) {
        choice = 0;
        playSound(kSfxChoice);
    }
    if (pressed(kConfirm)) {
        // The save has to be deleted before closeConfirmation, which resets the folder number used
        // here.
        if (choice == 0) fileDeleteSaveForFolder(folder_selected_for_deletion);
        playSound(kSfxClose);
        closeConfirmation();
    } else if (pressed(kB)) {
        playSound(kSfxClose);
        closeConfirmation();
    }
}

// ---- Menu 5: the picture's pieces ----

Gfx* printAt(Gfx* gdl, int32_t x, int32_t y, const char* text, uint32_t colour) {
    // The print call gets the addresses of this function's own x and y, so the caller's position
    // can't change.
    return frontPrintText(gdl, &x, &y, text, ptrFontLargeChars, ptrFontLarge, colour, viGetX(), viGetY(), 0, 0);
}

void measure(const char* text, int32_t* w, int32_t* h) {
    *w = *h = 0;
    // textMeasure takes the height first, the reverse of this helper's order.
    textMeasure(h, w, text, ptrFontLargeChars, ptrFontLarge, 0);
}

Gfx* answer(Gfx* gdl, int32_t x, int32_t y, TextId id, bool highlighted) {
    const char* text = langGet(id);
    if (highlighted) {
        int32_t w, h;
        measure(text, &w, &h);
        // The shade goes in before the text so that the text is drawn over it.
        gdl = microcode_constructor_related_to_menus(gdl, x - 1, y - 1, x + w + 3, y + h, kShade);
    }
    return printAt(gdl, x, y, text, highlighted ? kWhite : kPaper);
}

Gfx* eraseConfirmation(Gfx* gdl, int32_t x, int32_t y) {
    gdl = microcode_constructor_related_to_menus(gdl, x - 49, y + 25, x + 50, y + 67, kShade);
    gdl = printAt(gdl, x - 47, y + 30, langGet(kEraseQuestion), kPaper);
    gdl = answer(gdl, x - 47, y + 50, kEraseKeep, folder_selected_for_deletion_choice == 1);
    return answer(gdl, x - 2, y + 50, kEraseYes, folder_selected_for_deletion_choice == 0);
}

Gfx* centredLine(Gfx* gdl, int32_t x, int32_t y, const char* text) {
    int32_t w, h;
    measure(text, &w, &h);
    return printAt(gdl, x - w / 2 - 1, y, text, kPaper);
}

Gfx* progressLines(Gfx* gdl, int32_t x, int32_t y, int32_t stage, int32_t difficulty) {
    char line[64];
    const char* name = get_ptr_difficulty_name(difficulty);
    std::snprintf(line, 32, "%s\n", name ? name : "");
    gdl = centredLine(gdl, x, y + 21, line);
    // Difficulty 3 shows its name only; the others add a line with the mission's place.
    if (difficulty == 3) return gdl;
    const int32_t row = pull_and_display_text_for_folder_a0(stage);
    // The line joins two labels of the mission table, the one of the heading row above the stage
    // and the stage's own. Missing rows and null texts become empty strings, because printing a
    // null with %s is undefined.
    const int32_t heading = get_chapter_briefing_entry(row);
    const char* word = langGet(kHeadingWord);
    const char* chapter = heading >= 0 ? mission_folder_setup_entries[heading].label : "";
    const char* part = row >= 0 ? mission_folder_setup_entries[row].label : "";
    std::snprintf(line, sizeof line, "%s%s.%s\n", word ? word : "", chapter ? chapter : "", part ? part : "");
    return centredLine(gdl, x, y + 45, line);
}

void optionBound(float (&bound)[4], const ImageEntry& icon, float centre, int32_t penAfter, int32_t labelWidth) {
    // The area runs from the icon's left edge to the end of its label, so both can be clicked. It
    // is as tall as the icon: one 32 high covers 269 to 301.
    bound[0] = centre - icon.width / 2.0f;
    bound[1] = kOptionY - icon.height / 2.0f;
    bound[2] = float(penAfter + labelWidth);
    bound[3] = kOptionY + icon.height / 2.0f;
}

Gfx* optionLabel(Gfx* gdl, int32_t x, TextId id, int32_t* penAfter, int32_t* width) {
    const char* text = langGet(id);
    int32_t h;
    measure(text, width, &h);
    // The label is centred on the icons' line: a text 14 high starts at 285 - 7 = 278.
    int32_t y = int32_t(kOptionY) - h / 2;
    *penAfter = x;
    gdl = frontPrintText(gdl, penAfter, &y, text, ptrFontLargeChars, ptrFontLarge, kWhite, viGetX(), viGetY(), 0, 0);
    return gdl;
}

Gfx* icon(Gfx* gdl, ImageEntry* image, float x) {
    texSelect(&gdl, image, 4, 0, 2);
    display_image_at_position(&gdl, {x, kOptionY}, {image->width / 2.0f, image->height / 2.0f}, image->width,
                              image->height, 0, 0, 0, 255, 255, 255, 255, image->levels != 0, 0);
    return gdl;
}

Gfx* options(Gfx* gdl) {
    int32_t copyPen = 0, copyWidth = 0, erasePen = 0, eraseWidth = 0;
    gdl = optionLabel(gdl, kCopyLabelX, kCopyLabel, &copyPen, &copyWidth);
    gdl = optionLabel(gdl, kEraseLabelX, kEraseLabel, &erasePen, &eraseWidth);
    // Without the images the labels still appear, but the bounds keep their earlier values, which
    // are all zero if no icons have been drawn yet.
    if (!mainfolderimages) return gdl;
    gdl = icon(gdl, &mainfolderimages[0], kCopyX);
    gdl = icon(gdl, &mainfolderimages[1], kEraseX);
    // This third image gets no bound, so a press on it counts as a press on empty space.
    gdl = icon(gdl, &mainfolderimages[2], kBannerX);
    optionBound(folder_option_COPY_bound, mainfolderimages[0], kCopyX, copyPen, copyWidth);
    optionBound(folder_option_ERASE_bound, mainfolderimages[1], kEraseX, erasePen, eraseWidth);
    return gdl;
}

Gfx* eyeBackground(Gfx* gdl) {
    gdl = insert_imageDL(gdl);
    gdl = gfxPutWords(gdl, qzo::kCombineTexelTimesPrim.w0, qzo::kCombineTexelTimesPrim.w1);
    gdl = gfxPutWords(gdl, uint32_t(G_SETENVCOLOR) << 24, 0xFFFFFF14u);
    if (!sw::HALVO_SKIP_FILESEL_BG.present()) {
        // The shift grows with the view width, 320 giving -20 and 640 giving -40. Rounding is
        // downwards, so 440 gives -28 rather than -27.
        const int32_t shift = int32_t(std::floor(float(viGetX()) * -80.0f / 1280.0f));
        gdl = fileSelectEyeImageDL(gdl, shift, 0x141414FFu, 0x323232FFu);
    }
    gdl = gfxPutWords(gdl, uint32_t(G_DL) << 24, gfx_pointer_word(dlBasicGeometry));
    return gfxPutWords(gdl, uint32_t(G_DL) << 24, gfx_pointer_word(dlFastPipelineSetup));
}

Gfx* drawFolders(Gfx* gdl) {
    // With the z buffer off, later folders cover earlier ones, so going from 3 down to 0 leaves
    // folder 0 in front.
    for (int32_t i = 3; i >= 0; i--) {
        ModelInstance* w = walletinst[i];
        if (!w || !setRenderMatrices(w, modelAllocRenderPos(w), s_folderMatrix[i])) continue;
        ModelRenderContext context{};
        context.zbufEnabled = 0;
        context.passFlags = 3;
        context.gdl = gdl;
        subdraw(&context, w);
        // The draw adds its commands through the context. Without taking the pointer back, the
        // next folder would overwrite them.
        gdl = context.gdl;
    }
    return gdl;
}

// ---- Menu 6 ----

int32_t modeRowAt(float y) {
    // Rows are tried from the bottom up, and one that isn't offered falls through to the row
    // above. At y = 280 the result is 2 with cheats available, else 1 with two controllers, else
    // 0.
    if (is_cheat_menu_available && y >= 275.0f) return 2;
    if (y >= 243.0f && joyGetControllerCount() > 1) return 1;
    return 0;
}

Gfx* modeRow(Gfx* gdl, int32_t row, TextId label, uint32_t colour) {
    static const char* const kNumbers[3] = {"1.\n", "2.\n", "3.\n"};
    const int32_t y = kModeRowY[row];
    gdl = printAt(gdl, 150, y, kNumbers[row], colour);
    const char* text = langGet(label);
    if (row == mission_difficulty_highlighted) {
        int32_t w, h;
        measure(text, &w, &h);
        // The shade starts left of the number at x = 150 and ends past the label, so its width
        // follows the measured text.
        gdl = microcode_constructor_related_to_menus(gdl, 148, y - 2, 175 + w, y + 14, kShade);
    }
    return printAt(gdl, 170, y, text, colour);
}

} // namespace

// ---- Shared by the folder menus ----

void disable_all_switches(ModelInstance* instance) {
    if (!instance || !instance->header) return;
    for (int32_t n = 0; n < instance->header->switchCount; n++) {
        // The slot may be empty or hold another kind of node, so both are checked before a
        // visibility is written.
        ModelNode* node = modelGetSwitchNodeSafe(instance->header, n);
        if (node && modelNodeType(node) == MODELNODE_SWITCH) set_item_visibility_in_objinstance(instance, n, 0);
    }
}

// The character picture every folder shows: 8 and 15 shown, 9-11 and 16-18 hidden. Nothing calls it:
// the screens' switch lists carry the picture.
[[maybe_unused]] static void select_load_tavo_picture(ModelInstance* instance) {
    showList(instance, kPictureHidden, 0);
    set_item_visibility_in_objinstance(instance, 8, 1);
    set_item_visibility_in_objinstance(instance, 15, 1);
}

void frontShowWalletSwitches(ModelInstance* instance, WalletScreen screen, int32_t page, int32_t mission) {
    if (!instance) return;
    // Hiding everything first means each list only has to name what its screen shows, and nothing
    // is left over from the screen before.
    disable_all_switches(instance);
    switch (screen) {
    case WalletScreen::FileSelect:
        showList(instance, kShownFileSelect, 1);
        showList(instance, kPictureHidden, 0);
        break;
    case WalletScreen::ModeSelect:
        showList(instance, kShownModeSelect, 1);
        showList(instance, kPictureHidden, 0);
        break;
    case WalletScreen::MissionSelect: showList(instance, kShownMissionSelect, 1); break;
    case WalletScreen::Difficulty: showList(instance, kShownDifficulty, 1); break;
    case WalletScreen::Status: showList(instance, kShownStatus, 1); break;
    case WalletScreen::Briefing:
        showList(instance, kShownStatus, 1);
        // Only the first briefing page adds these two switches to the status set; page and mission
        // don't matter on the other screens.
        if (page == 0) {
            set_item_visibility_in_objinstance(instance, kBriefingPage0, 1);
            set_item_visibility_in_objinstance(instance, kBriefingMissionBase + mission, 1);
        }
        break;
    case WalletScreen::Cheats: showList(instance, kShownCheats, 1); break;
    }
}

void frontCleanUpWalletTavo() {
    // The loop takes references so that the pointers themselves become null.
    // init_menu05_fileselect tests the first one to decide whether the models must be loaded
    // again.
    for (ModelInstance*& w : walletinst) {
        if (w) clear_model_obj(w);
        w = nullptr;
    }
}

// Puts the cursor on the folder, slightly off its projected anchor, and returns the new height. A
// number outside 0 to 3 leaves the cursor alone. The anchors must have been placed first.
float toggle_deletion_menu_for_folder(int32_t folder) {
    if (folder < 0 || folder > 3) return cursor_v_pos;
    float screen[2];
    transform3Dto2DCoords(&folder_anchor_points[folder], screen);
    cursor_h_pos = screen[0] - 1.0f;
    cursor_v_pos = screen[1] + 20.0f;
    return cursor_v_pos;
}

const char* get_ptr_difficulty_name(int32_t difficulty) {
    if (difficulty < 0 || difficulty > 3) return nullptr;
    return langGet(TextId(kDifficultyNames + difficulty));
}

int32_t get_chapter_briefing_entry(int32_t row) {
    if (row < 0 || row >= MISSION_TABLE_ROWS) return -1;
    // The search goes upwards from the row itself, so a heading row returns its own number. If
    // headings stood at rows 5 and 9, row 7 would give 5.
    for (; row >= 0; row--)
        if (mission_folder_setup_entries[row].heading) return row;
    return -1;
}

float setCursorPOSforMode(int32_t row) {
    cursor_h_pos = kModeCursorX;
    // The heights match the ranges in modeRowAt: row 1 lands on 258, between 243 and 275, and row
    // 2 on 290.
    cursor_v_pos = kModeCursorY + kModeRowStep * float(row);
    return cursor_v_pos;
}

// ---- Menu 5 ----

void init_menu05_fileselect() {
    prev_keypresses = 0;
    // The number kept here tells the first input step where to put the cursor, so coming back from
    // mode select returns to the folder that was open.
    if (selected_folder_num < 0) selected_folder_num = 0;
    tab_next_highlight = tab_prev_highlight = 0;
    folder_selected_for_deletion = -1;
    folder_selected_for_deletion_choice = 1;

    // The eye image is loaded into the shared buffer, 40960 bytes in. Without that buffer the
    // loader gets a null pointer. It takes both values by address, hence the local copies.
    uint8_t* eye = ptr_logo_and_wallettavo_DL ? ptr_logo_and_wallettavo_DL + kEyeBufferOffset : nullptr;
    int32_t room = int32_t(kEyeBufferRoom);
    introEyeImageLoad(&eye, &room);

    if (!walletinst[0]) load_wallettavo();
    if (maybe_is_in_menu) {
        lvlPlayMusicTrack1(kMusicTrack);
        maybe_is_in_menu = 0;
    }
    g_MenuTimer = 0;
    // Cheats belong to the folder they were unlocked in, so opening file select switches them off.
    // The append flags are cleared here too, as only the cheat menu's update recomputes them.
    for (int32_t id = 1; id < CHEAT_COUNT; id++) g_CheatActivated[id] = 0;
    g_AppendCheatSinglePlayer = 0;
    g_AppendCheatMultiPlayer = 0;

    if (autoloadOn()) {
        // The stage loads as on a direct boot; the menu that follows it is the mission status.
        frontSelectSoloStageInFolder0(kAutoloadStage, 0);
    }
}

void update_menu05_filesel() {
    // The models are dropped only on the way to the legal screen; the other menus reached from
    // here go on using them.
    if (menu_update == MENU_LEGAL || maybe_prev_menu == MENU_LEGAL) frontCleanUpWalletTavo();
}

void interface_menu05_fileselect() {
    if (autoloadOn()) return;
    port_front_hover_folder = -1;
    idleTimer();
    frontFolderPerspective();
    // The folders must be placed before the code below, since the cursor placement and the hit
    // test both project this frame's anchors.
    placeFolders();

    if (selected_folder_num >= 0) {
        // The value 100 stands for the folder saved in selected_folder_num_copy. Anything still
        // outside 0 to 3 becomes folder 0.
        int32_t folder = selected_folder_num == 100 ? selected_folder_num_copy : selected_folder_num;
        if (folder > 3 || folder < 0) folder = 0;
        toggle_deletion_menu_for_folder(folder);
        // Cleared once the cursor is placed, so that a number found after browse() can only be a
        // pick made in this frame.
        selected_folder_num = -1;
    }

    if (folder_selected_for_deletion < 0)
        browse();
    else
        confirmation();

    if (selected_folder_num >= 0) {
        maybe_prev_menu = MENU_MODE_SELECT;
        setCursorPOSforMode(0);
    } else if (g_MenuTimer > kIdleTicks) {
        menu_update = MENU_LEGAL;
    }
}

Gfx* constructor_menu05_fileselect(Gfx* gdl) {
    gdl = eyeBackground(gdl);
    gdl = drawFolders(gdl);
    gdl = microcode_constructor(gdl);
    setTextSpacingInverted(0);
    for (int32_t i = 0; i < 4; i++) {
        float screen[2];
        transform3Dto2DCoords(&folder_anchor_points[i], screen);
        // While the autoload skips the input handler nothing places the folders or the view, and an
        // unplaced anchor projects to no number (or none an int holds): no lines for it.
        if (!(std::fabs(screen[0]) < 1.0e9f && std::fabs(screen[1]) < 1.0e9f)) continue;
        const int32_t x = int32_t(std::floor(screen[0])), y = int32_t(std::floor(screen[1]));
        int32_t stage = -1, difficulty = -1;
        if (folder_selected_for_deletion == i)
            gdl = eraseConfirmation(gdl, x, y);
        else if (folderHasProgress(i, &stage, &difficulty))
            gdl = progressLines(gdl, x, y, stage, difficulty);
    }
    gdl = options(gdl);
    // The erase question is answered with left and right, so the cursor is hidden while it is
    // open.
    if (folder_selected_for_deletion < 0) gdl = frontDrawCursor(gdl);
    return gdl;
}

// ---- Menu 6 ----

void init_menu06_modeselect() {
    // A mode left from the last visit would make the input step leave this menu again at once.
    gamemode = -1;
    tab_next_highlight = tab_prev_highlight = 0;
    s_modeBackSelected = 0;
    load_wallettavo();
    fileUpdateTavoInCurrentFolder();
}

void interface_menu06_modesel() {
    is_cheat_menu_available = 0;
    // The unlocked cheats are worked out afresh on each input step. init_menu15_cheat later builds
    // its list from the same array.
    for (int32_t id = 1; id < CHEAT_COUNT; id++) {
        cheat_available[id] = uint8_t(frontCheckIfCheatIsUnlocked(id));
        if (cheat_available[id]) is_cheat_menu_available = 1;
    }
    frontFolderPerspective();
    frontShowWalletSwitches(walletinst[0], WalletScreen::ModeSelect);

    tab_prev_highlight = 0;
    mission_difficulty_highlighted = -1;
    const bool confirm = pressed(kConfirm) != 0;
    // Both limits must be passed for the cursor to be on the tab. No row is highlighted then, so a
    // confirm there goes back and can't choose a mode.
    if (cursor_h_pos > kBackTabX && cursor_v_pos > kBackTabY) {
        tab_prev_highlight = 1;
        if (confirm) {
            s_modeBackSelected = 1;
            playSound(kSfxTab);
        }
    } else {
        mission_difficulty_highlighted = modeRowAt(cursor_v_pos);
        if (confirm) {
            gamemode = mission_difficulty_highlighted;
            playSound(kSfxMode);
        }
    }
    if (pressed(kB)) {
        s_modeBackSelected = 1;
        playSound(kSfxTab);
    }
    frontUpdateControlStickPosition();

    // This follows the stick update so that the cursor set for mission select isn't moved in the
    // same frame. A chosen mode wins over going back, which is looked at only when no mode is set.
    switch (gamemode) {
    case 0:
        maybe_prev_menu = MENU_MISSION_SELECT;
        cursor_h_pos = kMissionCellX;
        cursor_v_pos = kMissionCellY;
        break;
    case 1: maybe_prev_menu = MENU_MP_OPTIONS; break;
    case 2: maybe_prev_menu = MENU_CHEATS; break;
    default:
        if (s_modeBackSelected) maybe_prev_menu = MENU_FILE_SELECT;
        break;
    }
}

Gfx* constructor_menu06_modesel(Gfx* gdl) {
    gdl = viSetFillColor(gdl, 0, 0, 0);
    gdl = viFillScreen(gdl);
    gdl = frontSetupMenuBackground(gdl);
    gdl = microcode_constructor(gdl);
    gdl = modeRow(gdl, 0, g_AppendCheatSinglePlayer ? kModeSoloCheat : kModeSolo, kBlack);
    gdl = modeRow(gdl, 1, g_AppendCheatMultiPlayer ? kModeMultiCheat : kModeMulti,
                  joyGetControllerCount() < 2 ? kDimmedBlack : kBlack);
    if (is_cheat_menu_available) gdl = modeRow(gdl, 2, kModeCheats, kBlack);
    gdl = frontAddPreviousTabText(gdl);
    return frontDrawCursor(gdl);
}
