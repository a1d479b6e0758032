// front_kit.cpp -- what the folder menus share: the stick cursor and its picture, the three tabs, the
// folder background and its model, switch visibility, text drawing and two small queries.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "game/anim/anim.h"
#include "game/bg/bg.h"
#include "game/chr/chr.h"
#include "game/file/file.h"
#include "game/front/front_local.h"
#include "game/gun/gun.h"
#include "game/joy/joy.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/tavoview/tavoview.h"
#include "game/tex/tex.h"
#include "game/text/text.h"
#include "game/vi/vi.h"
#include "formats/gfx_qzo_command.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_command.h"

namespace {
// Rows 0 to 3 place the four folders; the last two are all zero, and the background falls back on
// row 4.
constexpr int32_t kWalletRows = 6;
}

constexpr int32_t FRONT_CURSOR_ALPHA = 220;
constexpr uint16_t FRONT_TAB_START_TEXT = 0x9C04, FRONT_TAB_NEXT_TEXT = 0x9C05, FRONT_TAB_PREVIOUS_TEXT = 0x9C06;
// Red 160, green 150, blue 40, alpha 140.
constexpr uint32_t FRONT_GLOW_COLOUR = 0xA096288C;

float cursor_h_pos = FRONT_CURSOR_START_X;
float cursor_v_pos = FRONT_CURSOR_START_Y;
const char* g_textPtrTAB1 = nullptr;
const char* g_textPtrTAB2 = nullptr;
const char* g_textPtrTAB3 = nullptr;

// A two-by-two layout: the folders of a pair stand 2700 apart, and the lower pair sits 1000 down
// and 900 to the left.
const Coord3d wallet_folder_positions[kWalletRows] = {
    {-900.0f, 800.0f, 0.0f}, {1800.0f, 800.0f, 0.0f}, {-1800.0f, -200.0f, 0.0f}, {900.0f, -200.0f, 0.0f}, {}, {},
};

namespace {

LogBudget s_walletListLines(LogArea::Game, "front wallet list", 1);

// ---- Cursor ----

constexpr int kStickDeadZone = 5;
constexpr int kStickRange = 70;
constexpr float kStickStep = 0.075f, kStickBase = 0.5f;
constexpr float kCursorMargin = 20.0f;

float stickSpeed(int8_t value) {
    const int v = value;
    const int magnitude = v < 0 ? -v : v;
    if (magnitude <= kStickDeadZone) return 0.0f;
    const float sign = v < 0 ? -1.0f : 1.0f;
    const int d = magnitude - kStickDeadZone < kStickRange ? magnitude - kStickDeadZone : kStickRange;
    return sign * float(d) * kStickStep + sign * kStickBase;
}

// Keeps the cursor 20 inside both edges: a view starting at 0 and 440 wide allows 20 to 420, which
// still reaches the tabs beyond 390.
float clampToView(float pos, float start, float size) {
    if (pos > start + size - kCursorMargin) return start + size - kCursorMargin;
    if (pos < start + kCursorMargin) return start + kCursorMargin;
    return pos;
}

// ---- Tabs ----

struct Tab {
    TextId text;
    // Top and bottom bound the highlight box down the screen, and centre is their midpoint, (51 +
    // 117) / 2 = 84 for the start tab. Keep the three in step when moving a tab.
    int32_t top, bottom, centre;
    // Points at the live flag, so the tab shows whatever the menu's handler last set.
    const int32_t* highlight;
    const char** textPtr;
};
constexpr int32_t kTabEdge = 411;
constexpr uint32_t kTabBoxColour = 0x00000032, kTabTextColour = 0x000000FF;

// Draws one tab's text sideways, over a box when the tab is highlighted. The text is fetched again
// on each draw and its pointer is also left in the tab's global.
Gfx* drawTab(Gfx* gdl, const Tab& tab) {
    *tab.textPtr = langGet(tab.text);
    // Set before measuring so that the measured size matches the text as drawn. Spacing and
    // orientation are settings outside this function, so both go back to 0 before it returns;
    // otherwise later text would be drawn with them.
    setTextSpacingInverted(1);
    int32_t h = 0, w = 0;
    textMeasure(&h, &w, *tab.textPtr, ptrFontSmallChars, ptrFontSmall, 0);
    // The text is turned, so its height runs across the screen: a height of 12 gives 405, and the
    // box covers 394 to 405.
    const int32_t across = kTabEdge - h / 2;
    if (*tab.highlight)
        gdl = microcode_constructor_related_to_menus(gdl, across - h + 1, tab.top, across, tab.bottom, kTabBoxColour);
    setTextOrientation(1);
    // With the orientation set, x runs down the screen and y across it. A text 40 wide on the
    // start tab begins at 84 - 20 = 64.
    int32_t x = tab.centre - w / 2, y = across;
    gdl = textRender(gdl, &x, &y, *tab.textPtr, ptrFontSmallChars, ptrFontSmall, kTabTextColour, viGetX(), viGetY(), 0,
                     0);
    setTextOrientation(0);
    setTextSpacingInverted(0);
    return gdl;
}

// The limits lie midway between neighbouring boxes: (117 + 144) / 2 = 130.5 and (210 + 236) / 2 =
// 223.
constexpr float kTabHitLeft = 390.0f, kTabStartBottom = 130.5f, kTabNextBottom = 223.0f;

// ---- Background ----

constexpr float kBackgroundRise = 190.0f, kBackgroundDistance = 700.0f, kBackgroundScale = 0.25f;
constexpr uint32_t kWalletLoadBytes = 0xA000;
constexpr int32_t kWalletRecolourSwitch = 21;
constexpr int32_t kWalletLut = 8;

Gfx callList(const Gfx* list) { return gfxMakeCommand(G_DL, 0, reinterpret_cast<uintptr_t>(list)); }

// The list and limit a recolour takes from the node's record, by node type.
bool recolourFields(ModelNode* node, uint8_t** list, uint8_t** limit) {
    switch (modelNodeType(node)) {
    case MODELNODE_DL: {
        auto* r = static_cast<ModelNodeDlRecord*>(node->data);
        *list = static_cast<uint8_t*>(r->primary);
        *limit = r->fileBase;
        return true;
    }
    case MODELNODE_DLPRIMARY: {
        auto* r = static_cast<ModelNodeDlPrimaryRecord*>(node->data);
        *list = static_cast<uint8_t*>(r->list);
        *limit = r->fileBase;
        return true;
    }
    case MODELNODE_DLCOLLISION: {
        auto* r = static_cast<ModelNodeDlCollisionRecord*>(node->data);
        *list = static_cast<uint8_t*>(r->gdl);
        *limit = r->fileBase;
        return true;
    }
    default:
        // Other node types carry no list to recolour; both outputs keep what the caller put in
        // them.
        return false;
    }
}

} // namespace

// ---- Cursor ----

void frontUpdateControlStickPosition() {
    const float dx = stickSpeed(joyGetStickX(0));
    // Negated because the stick's y grows upwards while the screen's grows downwards.
    const float dy = stickSpeed(int8_t(-joyGetStickY(0)));
    // Scaling by the timer delta ties the distance to elapsed time: full tilt over a delta of 2
    // moves 11.5.
    cursor_h_pos = clampToView(cursor_h_pos + dx * g_GlobalTimerDelta, getPlayer_c_screenleft(),
                               getPlayer_c_screenwidth());
    cursor_v_pos = clampToView(cursor_v_pos + dy * g_GlobalTimerDelta, getPlayer_c_screentop(),
                               getPlayer_c_screenheight());
}

Gfx* frontDrawCursor(Gfx* gdl) {
    ImageEntry* image = crosshairimage;
    // Options 1 and 2 replace the crosshair with a folder image, but only once those images exist;
    // until then the crosshair stays.
    if (folder_selection_screen_option_icon == 1 && mainfolderimages) image = &mainfolderimages[0];
    else if (folder_selection_screen_option_icon == 2 && mainfolderimages) image = &mainfolderimages[1];
    if (!image) return gdl;
    texSelect(&gdl, image, 4, 0, 2);
    // Rounded to whole pixels, 219.5 becoming 220; the cursor itself keeps its fraction, so slow
    // movement still adds up.
    const ScreenPoint centre{std::floor(cursor_h_pos + 0.5f), std::floor(cursor_v_pos + 0.5f)};
    const ScreenPoint half{image->width / 2.0f, image->height / 2.0f};
    display_image_at_position(&gdl, centre, half, image->width, image->height, 0, 0, 0, 255, 255, 255,
                              FRONT_CURSOR_ALPHA, image->levels != 0, 0);
    return gdl;
}

// The point (399, 144) lies inside the next tab's hit area, so that tab is under the cursor
// straight away.
void frontSetCursorPositionToNextTab() {
    cursor_h_pos = FRONT_NEXT_TAB_X;
    cursor_v_pos = FRONT_NEXT_TAB_Y;
}

// ---- Tabs ----

Gfx* frontAddStartTabText(Gfx* gdl) {
    return drawTab(gdl, {FRONT_TAB_START_TEXT, 51, 117, 84, &tab_start_highlight, &g_textPtrTAB1});
}
Gfx* frontAddNextTabText(Gfx* gdl) {
    return drawTab(gdl, {FRONT_TAB_NEXT_TEXT, 144, 210, 177, &tab_next_highlight, &g_textPtrTAB2});
}
Gfx* frontAddPreviousTabText(Gfx* gdl) {
    return drawTab(gdl, {FRONT_TAB_PREVIOUS_TEXT, 236, 302, 269, &tab_prev_highlight, &g_textPtrTAB3});
}

// The three tests share their limits without gap or overlap: y = 130.5 is still the start tab and
// y = 223 still the next tab. Right of 390 exactly one of them holds.
int32_t frontCheckCursorOnStartTab() { return cursor_h_pos > kTabHitLeft && cursor_v_pos <= kTabStartBottom; }
int32_t frontCheckCursorOnNextTab() {
    return cursor_h_pos > kTabHitLeft && cursor_v_pos > kTabStartBottom && cursor_v_pos <= kTabNextBottom;
}
int32_t frontCheckCursorOnPreviousTab() { return cursor_h_pos > kTabHitLeft && cursor_v_pos > kTabNextBottom; }

// ---- Background and the folder model ----

Gfx* frontSetupMenuBackground(Gfx* gdl) {
    *gdl++ = callList(dlBasicGeometry);
    *gdl++ = callList(dlFastPipelineSetup);
    ModelInstance* wallet = walletinst[0];
    // Without the folder model the page still gets the two set-up lists.
    if (!wallet) return gdl;

    // The replay folder (100) has no place of its own: it takes the empty row.
    const int32_t row = selected_folder_num >= 0 && selected_folder_num < kWalletRows ? selected_folder_num : 4;
    const Coord3d& p = wallet_folder_positions[row];
    // Eye and target share x and height, so the camera looks straight at the folder: for row 0
    // from (-900, 990, 700) to (-900, 990, 0).
    const Coord3d eye{p.x, p.y + kBackgroundRise, kBackgroundDistance};
    const Coord3d target{p.x, p.y + kBackgroundRise, 0.0f};
    const Coord3d up{0.0f, 1.0f, 0.0f};
    Mtxf camera, place, model;
    matrix_4x4_look_at(&camera, &eye, &target, &up);
    matrix_4x4_set_identity_and_position(&p, &place);
    matrix_scalar_multiply(kBackgroundScale, &place);
    matrix_4x4_multiply(&camera, &place, &model);

    Mtxf* matrices = modelAllocRenderPos(wallet);
    if (!matrices) {
        // Cleared so that the model does not keep pointing at matrices from an earlier frame.
        wallet->renderPos = nullptr;
        return gdl;
    }
    const int32_t count = modelGetRenderPosCountForObject(wallet->header);
    // Every part gets the same matrix, as the folder is drawn as one rigid piece with no joints
    // worked out.
    for (int32_t i = 0; i < count; i++) matrices[i] = model;
    wallet->renderPos = matrices;
    ModelRenderContext context{};
    context.zbufEnabled = 0;
    context.passFlags = 3;
    context.gdl = gdl;
    subdraw(&context, wallet);
    // Drawing moves the context's list pointer on; returning the local gdl would let later
    // commands overwrite the folder's.
    return context.gdl;
}

void load_wallettavo() {
    // The first instance stands for the whole set, so menus can call this on each entry and only
    // the first call loads.
    if (walletinst[0]) return;
    ModelFileHeader* header = PitemZ_entries[FRONT_WALLET_PROP_MODEL].header;
    load_object_fill_header(header, PitemZ_entries[FRONT_WALLET_PROP_MODEL].fileName, ptr_logo_and_wallettavo_DL,
                            kWalletLoadBytes);
    modelCalculateRwDataLen(header);
    // All four instances come from one header, so the file is loaded once. The reference stores
    // each result in the array, and an instance that could not be made stays null.
    for (ModelInstance*& w : walletinst) {
        w = get_aircraft_obj_instance_controller(header);
        if (w) modelSetScale(w, 1.0f);
    }
    // Done once per load on the shared model data, which covers all four instances.
    frontRecolourWallet(header);
}

// Finds the switch node's display list, bounds it within the loaded file, looks for its end
// command and passes the stretch before it to the table swap. A missing node, an unsuited type or
// a list outside the file leaves the model as it was.
void frontRecolourWallet(ModelFileHeader* header) {
    ModelNode* node = modelGetSwitchNodeSafe(header, kWalletRecolourSwitch);
    if (!node || !node->data) return;
    uint8_t *list = nullptr, *limit = nullptr;
    if (!recolourFields(node, &list, &limit) || !list) return;
    // The scan stops at the end of what was loaded: past it lie other models' bytes.
    const uint8_t* loadedStart = header->fileData;
    const uint8_t* loadedEnd = loadedStart ? loadedStart + header->fileSize : nullptr;
    if (!loadedStart || list < loadedStart || list >= loadedEnd) return;
    const uint8_t* bound = loadedEnd;
    // The nearer end wins: in a file of 0x6000 bytes with the limit at its start, limit + 0xA000
    // lies past the end, so the file's end stays the bound.
    if (limit && limit + kWalletLoadBytes < bound) bound = limit + kWalletLoadBytes;
    // Steps over whole 8-byte commands, whose first byte is the opcode. It stops on the end
    // command, which is therefore not part of the range.
    const uint8_t* end = list;
    while (bound - end >= 8 && end[0] != G_ENDDL) end += 8;
    // Fewer than 8 bytes left means no end command was found. The budget is asked only then, so
    // normal loads do not use it up.
    if (bound - end < 8 && s_walletListLines.take())
        std::printf("[FRONT] %s: the folder list has no end before byte %ld of the model; recoloured to there\n",
                    header->name ? header->name : "wallet", long(bound - loadedStart));
    bgLoadFromDynamicCCRMLUT(list, end, kWalletLut);
}

// Shows or hides a switch node for one instance. A node with an offset within the model gets an
// override kept for that instance; otherwise the value goes into the first byte of the node's
// read-write data. A missing instance, header or node is ignored.
void set_item_visibility_in_objinstance(ModelInstance* instance, int32_t index, int32_t value) {
    if (!instance || !instance->header) return;
    ModelNode* node = modelGetSwitchNodeSafe(instance->header, index);
    if (!node) return;
    const int32_t rel = modelNodeRelativeOffset(instance->header, node);
    if (rel >= 0) {
        portSetNodeToggleOverride(instance, rel, value);
        return;
    }
    if (auto* rw = static_cast<uint8_t*>(modelGetNodeRwData(instance, node))) *rw = uint8_t(value);
}

// Only negative indexes give null; the caller keeps the index below the table's length.
ChrModelEntry* portGetChrEntryIfValid(int32_t index) { return index < 0 ? nullptr : &c_item_entries[index]; }

// ---- Text ----

Gfx* frontPrintText(Gfx* gdl, int32_t* x, int32_t* y, const char* text, const FontChar* chars, const uint32_t* kerning,
                    uint32_t colour, int32_t clipWidth, int32_t clipHeight, int32_t yOffset, int32_t lineHeight) {
    // The glow flag is tested here, so text drawn through this function or the two large-font
    // helpers follows it.
    if (j_text_trigger)
        return textRenderGlow(gdl, x, y, text, chars, kerning, colour, FRONT_GLOW_COLOUR, clipWidth, clipHeight, yOffset,
                              lineHeight);
    return textRender(gdl, x, y, text, chars, kerning, colour, clipWidth, clipHeight, yOffset, lineHeight);
}

const char* frontText(uint16_t id) {
    const char* t = langGet(id);
    return t ? t : "";
}

Gfx* frontPrintLarge(Gfx* gdl, int32_t x, int32_t y, const char* text, uint32_t colour) {
    // Passes the addresses of its own copies of x and y, so changes made through them never reach
    // the caller.
    return frontPrintText(gdl, &x, &y, text, ptrFontLargeChars, ptrFontLarge, colour, viGetX(), viGetY(), 0, 0);
}

Gfx* frontPrintLargeCentred(Gfx* gdl, int32_t x, int32_t y, const char* text, uint32_t colour) {
    int32_t h = 0, w = 0;
    textMeasure(&h, &w, text, ptrFontLargeChars, ptrFontLarge, 0);
    return frontPrintLarge(gdl, x - (w >> 1), y - (h >> 1), text, colour);
}

Gfx* display_aligned_white_text_to_screen(Gfx* gdl, int32_t x, int32_t y, int32_t halign, int32_t valign,
                                          const char* text, const FontChar* chars, const uint32_t* kerning) {
    int32_t h = 0, w = 0;
    textMeasure(&h, &w, text, ptrFontLargeChars, ptrFontLarge, 0);
    // An alignment of 0 keeps the text's left or top edge on the point, 1 its middle, 2 its right
    // or bottom edge. Multiplying before halving keeps 2 exact: a width of 101 moves the text by
    // 101, not 100.
    int32_t px = x - halign * w / 2, py = y - valign * h / 2;
    return textRender(gdl, &px, &py, text, chars, kerning, 0xFFFFFFFF, viGetX(), viGetY(), 0, 0);
}

// ---- Queries ----

namespace {
// The cheats kept as a bit of the folder's save slot: {cheat, bit}.
struct CheatBit {
    int8_t cheat, bit;
};
// The 20 entries use bits 0 to 19 once each. The bits are positions in saved data, so changing one
// would make existing saves report a different cheat.
constexpr CheatBit kCheatSaveBits[] = {{2, 1},   {3, 19},  {10, 10}, {11, 15}, {12, 2},  {14, 7},  {15, 0},
                                       {20, 13}, {21, 17}, {23, 6},  {24, 5},  {26, 9},  {27, 12}, {28, 11},
                                       {29, 4},  {30, 3},  {31, 16}, {32, 8},  {33, 14}, {34, 18}};
// These three have no bit; whether they are unlocked is worked out from the folder's completed
// stages.
constexpr int32_t kCheatCradle = 17, kCheatAztec = 18, kCheatEgypt = 19;
} // namespace

// Id 0 and ids past the table are refused, then the three stage-based cheats are answered, then
// the bit table. Cheat 3, for example, reads bit 19 of the selected folder's slot; without a slot
// the answer is 0.
int32_t frontCheckIfCheatIsUnlocked(int32_t cheat) {
    if (cheat < 1 || cheat >= CHEAT_COUNT) return 0;
    if (cheat == kCheatCradle) return fileIsCradleCompletedForFolder(selected_folder_num) ? 1 : 0;
    if (cheat == kCheatAztec) return fileIsAztecCompletedOnSecretOrK4ForFolder(selected_folder_num) ? 1 : 0;
    if (cheat == kCheatEgypt) return fileIsEgyptCompletedOnK4ForFolder(selected_folder_num) ? 1 : 0;
    for (const CheatBit& c : kCheatSaveBits) {
        if (c.cheat != cheat) continue;
        const SaveSlot* slot = fileGetSaveForFoldernum(selected_folder_num);
        return slot && fileGetIsCheatUnlocked(slot, c.bit) ? 1 : 0;
    }
    return 0; // never unlocked through a folder
}

// Both indexes go straight into the array, so the caller must pass a valid player and hand.
const char* frontGetPlayersFavoriteWeaponInHand(int32_t player, int32_t hand) {
    return get_ptr_long_watch_text_for_item(array_favweapon[player][hand]);
}

bool frontModelMatrices(ModelInstance* instance, Mtxf* base) {
    instance->renderPos = modelAllocRenderPos(instance);
    if (!instance->renderPos) return false;
    ModelRenderContext context{};
    context.baseMtx = base;
    // The calculation writes into the same block that renderPos points to, so a later draw of the
    // instance finds its matrices there.
    context.mtxList = instance->renderPos;
    subcalcmatrices(&context, instance);
    return true;
}
