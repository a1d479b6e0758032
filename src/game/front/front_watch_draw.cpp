// front_watch_draw.cpp -- the pause watch's picture: the face's disc, band, arcs, tabs and static bar,
// and the five pages with their texts, sliders and 3D models.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "formats/gfx_qzo_command.h"
#include "game/deb/debmenu.h"
#include "game/dyn/dyn.h"
#include "game/front/front.h"
#include "game/front/front_local.h"
#include "game/front/front_rules.h"
#include "game/gu/gu.h"
#include "game/gun/gun.h"
#include "game/joy/joy.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/objective/objective.h"
#include "game/player/player.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_watch_lists.h"
#include "game/text/text.h"
#include "game/vi/vi.h"
#include "platform/boot/halvo_sprintf.h"
#include "platform/log/log_budget.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_command.h"
#include "renderer/gfx_public.h"

// The render state every 3D model on the watch starts from is this many commands.
constexpr int WATCH_ITEM_RENDER_COMMANDS = 15;
// The background (disc, band, arcs, tabs, static bar): mode 0 under a page, 1 while opening or closing.
// Draws nothing when the frame arenas are out of room.
static Gfx* draw_background_health_and_armor(Gfx* gdl, MtxFixed* face, int32_t mode);
static Gfx* draw_background_health_and_armor_transitioning(Gfx* gdl, MtxFixed* face);
// The static bar's vertices rewritten for this frame's burst.
static void build_watch_static_bar();
// A controller model's spin and tilt toward its pad's stick.
static void watch_pad_spin_tick(int32_t pad);

namespace {

// ---- Command words ----
constexpr uint32_t op(uint8_t code) { return uint32_t(code) << 24; }
// The shift is the lowest bit of the field and bits is its width, so one command changes one field
// and leaves the rest of the high mode word alone. otherHigh(0x14, 2) carries 0x1402 in its low
// half, and the new value goes in the command's second word, already shifted into place.
constexpr uint32_t otherHigh(uint32_t shift, uint32_t bits) { return op(G_SETOTHERMODE_H) | shift << 8 | bits; }
constexpr uint32_t kPipeSync = op(G_RDPPIPESYNC);
// Covers 29 bits from bit 3 upward. The three bits below it keep their value through each render
// mode change here, which is why watch_item_render_setup sets the lowest two with a command of
// their own.
constexpr uint32_t kRenderMode = op(G_SETOTHERMODE_L) | 0x031D;
constexpr uint32_t kCombine = op(G_SETCOMBINE) | 0xFFFFFF;
constexpr uint32_t kPrimColour = op(G_SETPRIMCOLOR);
constexpr uint32_t kClearGeometry = op(G_CLEARGEOMETRYMODE);
constexpr uint32_t kSetGeometry = op(G_SETGEOMETRYMODE);
constexpr uint32_t kCallList = op(G_DL);
constexpr uint32_t kScissor = op(G_SETSCISSOR);
// The matrix behind this command must be an Mtxf, and the one behind kLoadProjectionFixed an
// MtxFixed. The command carries a bare pointer, so nothing catches a mix-up.
constexpr uint32_t kLoadModelviewFloat = op(G_MTX) | 0x0A0040;
constexpr uint32_t kLoadProjectionFixed = op(G_MTX) | 0x030040;
constexpr uint64_t kCombineShade = 0xFFFE793C, kCombinePrimitive = 0xFFFDF6FB;
constexpr uint64_t kModeOpaque = 0x005041C8, kModeTranslucent = 0x00504240, kModeBurst = 0x0050004B;
constexpr uint64_t kNoCull = 0x3000;

// ---- Colours ----
constexpr uint32_t kText = 0x00FF00B0, kListText = 0x00AA00B0, kUnchosen = 0x00800080, kHighlight = 0xA0FFA0F0,
                   kSelected = 0xFFFFFFFF, kGlow = 0x007000A0, kInventoryBar = 0x00800050;

// The level of g_WatchBackgroundGreen from which the face counts as steady; anything below it is a
// burst, see burst().
constexpr int32_t kGreenFull = 224;
constexpr int32_t kBackgroundVertices = 30;
// The list writer is given a vertex count but no byte size, so this must cover what it emits for
// kBackgroundVertices. Change the two together.
constexpr uint32_t kBackgroundListBytes = 464;
// The ends lie 600 apart, which is the width drawSlider gives its rectangles.
constexpr int32_t kSliderLeft = -299, kSliderRight = 301;

// Buttons of a pad.
constexpr uint16_t kA = 0x8000, kB = 0x4000, kZ = 0x2000, kL = 0x0020, kR = 0x0010;
constexpr uint16_t kDUp = 0x0800, kDDown = 0x0400, kDLeft = 0x0200, kDRight = 0x0100;
constexpr uint16_t kCUp = 0x0008, kCDown = 0x0004, kCLeft = 0x0002, kCRight = 0x0001;

// Controller pose tables: 16 zeros, then the 13 button places.
constexpr int kPoseFloats = 55;
// Place i starts at float 16 + 3 * i, so place 12 fills floats 52 to 54 and ends the table
// exactly.
struct PoseTable {
    float v[kPoseFloats];
};
constexpr PoseTable poseTable(const float (&places)[13][3]) {
    PoseTable t{};
    for (int i = 0; i < 13; ++i)
        for (int c = 0; c < 3; ++c) t.v[16 + 3 * i + c] = places[i][c];
    return t;
}
constexpr float kOnePadPlaces[13][3] = {{0, 0, 0},       {-900, 200, -45}, {715, 200, 393},  {-875, 200, -210},
                                        {900, 200, -260}, {900, 200, -160}, {850, 200, -210}, {950, 200, -210},
                                        {900, 200, 128},  {900, 200, -45},  {-820, 200, -389}, {820, 200, -389},
                                        {-830, 200, 78}};
// Nine of the thirteen places share {2000, 0, 2000}. The other four (2, 8, 9 and 12) match the
// second pad's in y and z and differ in the sign of x, so a change to one table usually needs its
// mirror in the other.
constexpr float kFirstPadPlaces[13][3] = {{2000, 0, 2000}, {2000, 0, 2000}, {-600, 200, 500}, {2000, 0, 2000},
                                          {2000, 0, 2000}, {2000, 0, 2000}, {2000, 0, 2000}, {2000, 0, 2000},
                                          {-600, 200, 240}, {-600, 200, 110}, {2000, 0, 2000}, {2000, 0, 2000},
                                          {-600, 200, 320}};
constexpr float kSecondPadPlaces[13][3] = {{2000, 0, 2000}, {2000, 0, 2000}, {600, 200, 500}, {2000, 0, 2000},
                                           {2000, 0, 2000}, {2000, 0, 2000}, {2000, 0, 2000}, {2000, 0, 2000},
                                           {600, 200, 240},  {600, 200, 110},  {2000, 0, 2000}, {2000, 0, 2000},
                                           {600, 200, 320}};
constexpr PoseTable kOnePadPose = poseTable(kOnePadPlaces);
constexpr PoseTable kFirstPadPose = poseTable(kFirstPadPlaces);
constexpr PoseTable kSecondPadPose = poseTable(kSecondPadPlaces);

// Text buffers of the pages, kept here so a frame allocates nothing.
constexpr size_t kLineBytes = 200, kInventoryBytes = 2000, kStyleBytes = 2012, kBriefingBytes = 3000, kHeadingBytes = 32;
// These buffers are shared by all calls and rebuilt from an empty string when their page is drawn,
// so no text in them outlasts the next drawing of that page.
char s_inventoryText[kInventoryBytes];
char s_styleText[kStyleBytes];
char s_briefingText[kBriefingBytes];
char s_heading[kHeadingBytes];
// watchAppendText bounds its writes by WATCH_TEXT_BYTES and not by the size of the buffer it is
// given, so kLineBytes must be no smaller than that.
char s_lineText[kLineBytes];
char s_statusText[kLineBytes];

// The inventory text is rebuilt each time its page is drawn, so the truncation message asks this
// budget first instead of repeating with every frame.
LogBudget s_inventoryCut(LogArea::Game, "watch inventory text", 1);

Gfx* put(Gfx* g, uint32_t w0, uint64_t w1) { return gfxPutWords(g, w0, w1); }
Gfx* callList(Gfx* g, const void* list) { return put(g, kCallList, gfx_pointer_word(list)); }

bool japanese() { return j_text_trigger != 0; }
// Chooses between the steady and the disturbed picture all over the watch: text modes, model
// alpha, the disc's shape and the static bar. Drawing the background in mode 1 puts the level back
// to full, which ends a burst.
bool burst() { return g_WatchBackgroundGreen < kGreenFull; }
int32_t heldOn(int32_t pad, uint16_t mask) { return joyGetButtons(int8_t(pad), mask) ? 1 : 0; }

const FontChar* font() { return ptrFontSmallChars; }
const uint32_t* kerning() { return ptrFontSmall; }

// textMeasure takes the height before the width. This wrapper turns the order round, so its
// callers pass width first.
void measure(const char* text, int32_t lineHeight, int32_t* width, int32_t* height) {
    textMeasure(height, width, text, font(), kerning(), lineHeight);
}

// Texts stand anti-aliased and translucent; a burst sets its own mode first, then the text's.
Gfx* labelMode(Gfx* g) {
    if (burst()) g = put(g, kRenderMode, kModeBurst);
    return put(g, kRenderMode, kModeOpaque);
}

// With glow set, the colour argument is ignored and the fixed kSelected and kGlow pair is used. x
// and y are the caller's pen and go to the renderer by pointer; the briefing page relies on y
// having moved down to place the next text. A null text draws nothing and leaves the pen where it
// was.
Gfx* drawText(Gfx* g, int32_t* x, int32_t* y, const char* text, uint32_t colour, bool glow, int32_t clipW,
              int32_t clipH, int32_t yOffset, int32_t lineHeight) {
    if (!text) return g;
    if (glow)
        return textRenderGlow(g, x, y, text, font(), kerning(), kSelected, kGlow, clipW, clipH, yOffset, lineHeight);
    return textRender(g, x, y, text, font(), kerning(), colour, clipW, clipH, yOffset, lineHeight);
}

// A label with its pen: x moved left by half or all of its width for centred or right-aligned texts.
Gfx* label(Gfx* g, int32_t* x, int32_t* y, const char* text, uint32_t colour, bool glow, bool centre, bool right) {
    if (!text) return g;
    g = labelMode(g);
    int32_t w = 0, h = 0;
    measure(text, 10, &w, &h);
    // Centring wins if both flags are set. The shift is written to the caller's x, so a text 31
    // wide centred at 200 starts at 185, and code that goes on from the same pen sees the moved
    // value.
    if (centre) *x -= w / 2;
    else if (right) *x -= w;
    return drawText(g, x, y, text, colour, glow, viGetX(), viGetY(), 0, 10);
}

Gfx* draw_watch_label_plain(Gfx* g, int32_t* x, int32_t* y, const char* text, uint32_t colour, bool centre, bool right) {
    return label(g, x, y, text, colour, false, centre, right);
}
Gfx* draw_watch_label_glow(Gfx* g, int32_t* x, int32_t* y, const char* text, bool right) {
    return label(g, x, y, text, kSelected, true, false, right);
}

// The position is taken by value, so the pen's movement is lost on return and each call stands on
// its own. Use label() where the next text must follow on from this one.
Gfx* labelAt(Gfx* g, int32_t x, int32_t y, TextId id, uint32_t colour, bool glow = false, bool right = false) {
    if (glow) return draw_watch_label_glow(g, &x, &y, langGet(id), right);
    return draw_watch_label_plain(g, &x, &y, langGet(id), colour, false, right);
}

// The colour of a heading on a cursor row: highlighted on it, glowing when it is also selected.
struct RowLook {
    uint32_t colour;
    bool glow;
};
RowLook rowLook(bool onRow) {
    if (!onRow) return {kText, false};
    return {kHighlight, watch_item_is_actively_selected != 0};
}

void setAlpha(GfxVertex* v, int32_t n, uint8_t alpha) {
    for (int32_t i = 0; i < n; ++i) v[i].cn[3] = alpha;
}
void setColour(GfxVertex* v, uint8_t r, uint8_t g, uint8_t b) {
    v->cn[0] = r, v->cn[1] = g, v->cn[2] = b;
}

// The depth of the page-turn zoom's flattening: 1 outside a turn.
float pageTurnDepth(const PlayerRecord* r) {
    if (!check_watch_page_transistion_running()) return 1.0f;
    const float change = std::fabs(r->zoomTo - r->zoomFrom);
    if (change <= 0.0f || r->zoomDuration <= 0.0f) return 1.0f;
    // The distance covered so far, squared and divided by the whole distance, which equals change
    // * (time / duration) squared. For a change of 4, a quarter of the way gives x = 1 and a depth
    // of 0.25, and half way gives x = 2 and a depth of 1. The checks above keep both divisors
    // positive.
    const float x = std::fabs((r->zoomTo - r->zoomFrom) * r->zoomTime / r->zoomDuration);
    return std::min(1.0f, x * x / change);
}

// The scale is applied before m, so it flattens along the model's own z axis whichever way m turns
// it.
Mtxf depthScaled(const Mtxf& m, float s) {
    Mtxf scale;
    guScaleF(&scale, 1.0f, 1.0f, s);
    return mtx4Then(scale, m);
}

Mtxf rotation(float degrees, float x, float y, float z) {
    Mtxf m;
    guRotateF(&m, degrees, x, y, z);
    return m;
}

Mtxf lookAt(float ex, float ey, float ez, float tx, float ty, float tz, float ux, float uy, float uz) {
    Mtxf m;
    guLookAtF(&m, ex, ey, ez, tx, ty, tz, ux, uy, uz);
    return m;
}

// The matrix comes from the frame's arena because the command stores its address and the renderer
// reads it later, when the list runs. A local matrix would be gone by then.
Gfx* loadProjection(Gfx* g, float fovy, float aspect, float near, float far) {
    MtxFixed* p = dynAllocateMatrix();
    uint16_t norm = 0;
    guPerspective(p, &norm, fovy, aspect, near, far, 1.0f);
    return put(g, kLoadProjectionFixed, gfx_pointer_word(p));
}

// ---- Page pieces ----

Gfx* background(Gfx* g, MtxFixed* face) { return draw_background_health_and_armor(g, face, 0); }

// Item model view of pages 0 and 1: the equipped row's main-page placement, or the highlighted row's
// inventory placement turning on the spin.
Gfx* drawItemModel(Gfx* g, int32_t row, bool inventoryPage) {
    // A row outside the inventory, such as -1 for nothing equipped, draws neither the model nor
    // its titles.
    if (row < 0 || row >= tavoinvCountTotalItemsInInv()) return g;
    // In spite of the function's name, the value is used as the weapon number for the model.
    const int32_t weapon = tavoinvGetTextbyInvIndex(row);
    float fov, v, h, d;
    if (inventoryPage) {
        fov = float(tavoinvGet45AngleForIndex(row));
        h = float(tavoinvGetHoffsetForIndex(row));
        v = float(tavoinvGetVoffsetForIndex(row));
        d = float(tavoinvGetDepthForIndex(row));
    } else {
        fov = float(tavoinvGetDifferent45AngleForIndex(row));
        v = float(tavoinvGetVposWatchForIndex(row));
        h = float(tavoinvGetHposWatchForIndex(row));
        d = float(tavoinvGetDepthWatchForIndex(row));
    }
    g = loadProjection(g, fov, 1.2857143f, 10.0f, 10000.0f);
    const float a = watch_item_spin_angle;
    // On the inventory page the camera circles the point (0, v, h) at distance d while the item
    // stands still. At angle 0 the eye is at (d, v, h), the same place as the main page's fixed
    // camera, and a quarter turn later it is at (0, v, h + d).
    const Mtxf view = inventoryPage ? lookAt(d * std::cos(a), v, d * std::sin(a) + h, 0, v, h, 0, 1, 0)
                                    : lookAt(d, v, h, 0, v, h, 0, 1, 0);
    // The item is first turned about y, then about z. The Xrot value is the z turn and runs the
    // other way: 90 becomes 270 degrees.
    const Mtxf turn = mtx4Then(rotation(float(tavoinvGetYrotWatchForIndex(row)), 0, 1, 0),
                               rotation(360.0f - float(tavoinvGetXrotWatchForIndex(row)), 0, 0, 1));
    auto* m = static_cast<Mtxf*>(dynAllocate(sizeof(Mtxf)));
    if (!m) return g;
    *m = mtx4Then(turn, view);
    g = watch_item_render_setup(g);
    if (inventoryPage) return set_enviro_fog_for_items_in_solo_watch_menu(g, weapon, m, 64, 0xA0FFA03C);
    // In a burst the model fades with the background: a level of 100 gives alpha 101. Outside one
    // it is drawn at 255.
    const int32_t alpha = burst() ? g_WatchBackgroundGreen + 1 : 255;
    g = set_enviro_fog_for_items_in_solo_watch_menu(g, weapon, m, alpha, 0x64DC6428);
    // The ammo indicator belongs to the model's state and is drawn before microcode_constructor,
    // which comes ahead of the text wherever a page goes from models to labels. Keep the titles
    // after it.
    g = gunDrawWatchAmmoIndicator(g);
    g = microcode_constructor(g);
    int32_t x = 96, y = 188;
    g = label(g, &x, &y, tavoinvGetFirstTitlebyIndex(row), kText, false, false, false);
    y = 198;
    return label(g, &x, &y, tavoinvGetSecondTitlebyIndex(row), kText, false, false, false);
}

// "gun watch pos": the held buttons move the right hand's weapon on the main page.
void gunWatchPositionEdit() {
    // Runs only with the debug flag set. It writes straight into the shared item table, so a moved
    // weapon stays moved after the watch is closed, and a held button goes on changing it by one
    // step per drawn frame.
    if (!get_debug_gunwatchpos_flag()) return;
    const int32_t item = getCurrentPlayerWeaponId(0);
    if (item < 0 || item >= ITEM_COUNT) return;
    ItemEntry& e = gitem_structs[item];
    if (heldOn(0, kCLeft)) e.watchLateral -= 2.0f;
    if (heldOn(0, kCRight)) e.watchLateral += 2.0f;
    if (heldOn(0, kCUp)) e.watchVertical -= 2.0f;
    if (heldOn(0, kCDown)) e.watchVertical += 2.0f;
    if (heldOn(0, kL)) e.watchDepth *= 0.98f;
    // This factor is 1 / 0.98, so R undoes what L did over the same number of frames: 100 goes to
    // 98 and back to 100.
    if (heldOn(0, kR)) e.watchDepth *= 1.0204082f;
}

Gfx* draw_watch_version_caption(Gfx* g) {
    return labelAt(g, japanese() ? 96 : 101, 49, 0xAC2B, kText);
}

Gfx* draw_text_mission_status(Gfx* g) {
    int32_t x = 81, y = 65;
    const char* caption = langGet(0xAC27);
    g = label(g, &x, &y, caption, kText, false, false, false);
    int32_t w = 0, h = 0;
    measure(caption, 10, &w, &h);
    // Puts the status on the caption's line: x steps past the caption's measured width plus a gap,
    // and y gives back the height by which the drawn caption moved the pen down.
    x += w + (japanese() ? 38 : 4);
    y -= h;
    if (objectiveIsAllComplete()) return label(g, &x, &y, langGet(0xAC28), kText, false, false, false);
    return label(g, &x, &y, langGet(0xAC29), watch_blink_colour, false, false, false);
}

Gfx* draw_abort_cancel_confirm(Gfx* g) {
    const bool j = japanese();
    const int32_t y = j ? 79 : 76;
    const int32_t xPrompt = 81, xCancel = j ? 146 : 136, xAbort = j ? 204 : 189;
    // With the row not selected, all three texts are dimmed and the choice input is not read, so
    // stick or button presses cannot change the choice by accident.
    if (!watch_item_is_actively_selected) {
        g = labelAt(g, xPrompt, y, 0xAC24, kUnchosen);
        g = labelAt(g, xCancel, y, 0xAC26, kUnchosen);
        return labelAt(g, xAbort, y, 0xAC25, kUnchosen);
    }
    // Read before the two answers are drawn, so a changed choice glows in the same frame. A choice
    // of 0 lights 0xAC26 and 1 lights 0xAC25.
    watch_abort_choice_input();
    g = labelAt(g, xPrompt, y, 0xAC24, kHighlight);
    g = labelAt(g, xCancel, y, 0xAC26, kText, watch_abort_choice == 0);
    return labelAt(g, xAbort, y, 0xAC25, kText, watch_abort_choice == 1);
}

Gfx* draw_current_hand_item_and_ammo(Gfx* g) {
    gunWatchPositionEdit();
    return drawItemModel(g, tavoinvGetCurEquippedItem(), false);
}

// ---- Page 2's controllers ----

float degrees(float d) { return d * gmath::kPi / 180.0f; }

Gfx* drawControllerModel(Gfx* g, int32_t pad, bool twoPads) {
    watch_pad_spin_tick(pad);
    // The resting tilt of 0 already leans the controller by -45 degrees; the stick's tilt is added
    // to that before the sign is turned.
    const Mtxf tilt = rotation(-(watch_pad_tilt[pad] + gmath::kPi / 4.0f) * 180.0f / gmath::kPi, 1, 0, 0);
    const Mtxf spin = rotation(watch_pad_spin[pad] * 180.0f / gmath::kPi, 0, 0, 1);
    const Mtxf place = mtx4At(Coord3d{0.0f, 200.0f, -200.0f});
    Mtxf view;
    // The camera looks straight down the y axis, so the up vector has to be -z; y would be
    // parallel to the view and give no usable matrix. With two pads the camera moves and the model
    // does not: an eye at x = 495 puts pad 0 on the left, one at -505 puts pad 1 on the right, and
    // the greater height of 2500 makes both smaller.
    if (!twoPads) view = lookAt(-5, 2000, -168, -5, 0, -168, 0, 0, -1);
    else if (pad == 0) view = lookAt(495, 2500, 32, 495, 0, 32, 0, 0, -1);
    else view = lookAt(-505, 2500, 32, -505, 0, 32, 0, 0, -1);
    auto* m = static_cast<Mtxf*>(dynAllocate(sizeof(Mtxf)));
    if (!m) return g;
    *m = mtx4Then(mtx4Then(mtx4Then(tilt, spin), place), view);
    g = loadProjection(g, 50.5f, 1.3333334f, 1000.0f, 3000.0f);
    // The setup writes all of its commands, so this array must hold the full count even though
    // just the first four are copied to the list: geometry mode, two mode fields and the scissor.
    // Adding a command to watch_item_render_setup means raising WATCH_ITEM_RENDER_COMMANDS, and
    // moving one among the first four changes what is copied here.
    Gfx state[WATCH_ITEM_RENDER_COMMANDS];
    watch_item_render_setup(state);
    for (int i = 0; i < 4; ++i) *g++ = state[i];
    const float* pose = !twoPads ? kOnePadPose.v : pad == 0 ? kFirstPadPose.v : kSecondPadPose.v;
    if (burst()) return gunRenderWatchControllerHand(g, m, g_WatchBackgroundGreen - 6, 1, pose, pad);
    return gunRenderWatchControllerHandOpaque(g, m, 1, pose, pad);
}

// The text a direction shows in a label's place: up and down swap when looking is inverted, and a place
// whose label is 0xAC05 names them its own way.
TextId directionText(uint16_t held, TextId place) {
    // With several directions held, the first match wins in the order up, down, left, right, so up
    // and left together show the text for up. Inversion swaps 0xAC2C and 0xAC2D, but a place
    // labelled 0xAC05 keeps 0xAC30 for up and 0xAC31 for down.
    const bool inverted = get_cur_player_look_vertical_inverted() != 0;
    if (held & (kDUp | kCUp)) return place == 0xAC05 ? 0xAC30 : inverted ? 0xAC2D : 0xAC2C;
    if (held & (kDDown | kCDown)) return place == 0xAC05 ? 0xAC31 : inverted ? 0xAC2C : 0xAC2D;
    if (held & (kDLeft | kCLeft)) return 0xAC2F;
    return 0xAC2E;
}

Gfx* draw_watch_button_labels(Gfx* g) {
    const uint16_t* col = control_style_texts[std::clamp(cur_player_get_control_type(), 0, 7)];
    const bool buttonRow = controller_options_index == 1 && watch_item_is_actively_selected;
    const uint16_t dpad = joyGetButtons(0, kDUp | kDDown | kDLeft | kDRight);
    const uint16_t cButtons = joyGetButtons(0, kCUp | kCDown | kCLeft | kCRight);
    // Clearing the lowest set bit leaves zero when exactly one C button is held: 0x0008 & 0x0007
    // is 0, while 0x000C & 0x000B is 8. With two held, the place keeps its ordinary label.
    const bool oneC = cButtons && !(cButtons & (cButtons - 1));
    g = microcode_constructor(g);
    g = labelAt(g, 50, 82, col[4], kListText, heldOn(0, kL));
    // The direction replaces the label only while the button row is selected; elsewhere the d-pad
    // and the C buttons do not disturb the labels.
    if (buttonRow && dpad) g = labelAt(g, 50, 107, directionText(dpad, col[7]), kListText, true);
    else g = labelAt(g, 50, 107, col[7], kListText);
    g = labelAt(g, 50, 132, col[8], kListText);
    g = labelAt(g, 50, 157, col[3], kListText, heldOn(0, kZ));
    g = labelAt(g, 270, 82, col[5], kListText, heldOn(0, kR), true);
    if (buttonRow && oneC) g = labelAt(g, 270, 107, directionText(cButtons, col[6]), kListText, true, true);
    else g = labelAt(g, 270, 107, col[6], kListText, false, true);
    g = labelAt(g, 270, 132, col[2], kListText, heldOn(0, kB), true);
    g = labelAt(g, 270, 157, col[1], kListText, heldOn(0, kA), true);
    // The style's table decides which button carries 0xAC01, so L, Z and R are each tested against
    // their own label. While the matching one is held, the bottom caption changes from col[9] to a
    // glowing 0xAC08.
    const bool aimHeld = (heldOn(0, kL) && col[4] == 0xAC01) || (heldOn(0, kZ) && col[3] == 0xAC01) ||
                         (heldOn(0, kR) && col[5] == 0xAC01);
    if (aimHeld) return labelAt(g, 250, 195, 0xAC08, kListText, true, true);
    return labelAt(g, 250, 195, col[9], kListText, false, true);
}

Gfx* display_text_buttons_dual_control(Gfx* g) {
    const int32_t style = cur_player_get_control_type();
    // The two pads carry opposite roles, so comparing each flag with swap gives the second pad the
    // other text. In style 5, pad 0 shows 0xAC00 and 0xAC06 and pad 1 shows 0xAC01 and 0xAC05.
    const bool lateZ = style >= 6, lateLook = style == 5 || style == 7;
    g = microcode_constructor(g);
    for (int32_t pad = 0; pad < 2; ++pad) {
        const int32_t x = pad == 0 ? 90 : 230;
        const bool right = pad == 1;
        const bool swap = pad == 1;
        g = labelAt(g, x, 167, 0xAC03, kListText, heldOn(pad, kA), right);
        g = labelAt(g, x, 149, 0xAC02, kListText, heldOn(pad, kB), right);
        g = labelAt(g, x, 185, (lateZ != swap) ? 0xAC01 : 0xAC00, kListText, heldOn(pad, kZ), right);
        g = labelAt(g, x, 203, (lateLook != swap) ? 0xAC06 : 0xAC05, kListText, false, right);
    }
    return g;
}

Gfx* draw_watch_controller_models(Gfx* g) {
    const bool twoPads = controllerCheckDualControllerTypesAllowed() != 0;
    g = drawControllerModel(g, 0, twoPads);
    if (twoPads) g = drawControllerModel(g, 1, true);
    return twoPads ? display_text_buttons_dual_control(g) : draw_watch_button_labels(g);
}

Gfx* draw_watch_control_style_list(Gfx* g) {
    s_styleText[0] = 0;
    for (int32_t k = 0; k < watch_control_styles_offered; ++k) {
        const char* name = langGet(TextId(0xAC09 + k));
        if (!name) continue;
        const size_t used = std::strlen(s_styleText);
        // Names are joined with nothing between them, so the line breaks that make this a list
        // have to come from the language texts themselves.
        halvo_snprintf(s_styleText + used, kStyleBytes - used, "%s", name);
    }
    PlayerControlStyleList* list = playerControlStyleList();
    // Called before shownOffset is used below, so a scroll step shows in the frame that makes it.
    if (controller_options_index == 0 && watch_item_is_actively_selected) watch_list_scroll_tick();
    const int32_t lineHeight = japanese() ? 14 : 10;
    int32_t x = 170, y = 26;
    g = labelMode(g);
    // The clip height is a single line, so the whole list is drawn through a one-row window and
    // shownOffset decides which name is seen in it. Once the list has settled, the selected name
    // is drawn again over that row in the highlight colour.
    g = drawText(g, &x, &y, s_styleText, kListText, false, viGetX(), lineHeight, list->shownOffset, lineHeight);
    if (!list->settled) return g;
    return labelAt(g, 170, 26, TextId(0xAC09 + std::clamp(list->selected, 0, 7)), kHighlight);
}

// ---- Page 3's sliders and toggles ----

Gfx* drawSlider(Gfx* g, int32_t volume, int16_t top) {
    // One allocation holds three quads in the order shape_watch_volume_slider expects: track,
    // fill, blend. The rectangles set here are all the full width; that function then moves their
    // ends and colours them.
    GfxVertex* v = dynAllocateVertices(12);
    if (!v) return g;
    for (int i = 0; i < 3; ++i) setup_watch_rectangles(v + 4 * i, 0, 0, 600, 20, int16_t(kSliderLeft), top);
    shape_watch_volume_slider(v, float(volume) / 32767.0f);
    g = put(g, kRenderMode, kModeTranslucent);
    for (int i = 0; i < 3; ++i) g = emit_quad_triangles(g, v + 4 * i);
    return g;
}

Gfx* draw_watch_music_volume_slider(Gfx* g) { return drawSlider(g, get_mTrack2Vol(), -275); }
Gfx* draw_watch_fx_volume_slider(Gfx* g) { return drawSlider(g, call_sndGetSfxSlotFirstNaturalVolume(), -205); }

Gfx* draw_game_option_values(Gfx* g, int32_t row, int32_t y) {
    const GameOptionEntry& e = game_options_entries[row];
    const bool j = japanese();
    // A zero third text id marks a row with two choices, which also sit in different columns from
    // a row of three.
    const bool three = e.choice[2] != 0;
    const int32_t threeAt[3] = {j ? 170 : 180, j ? 220 : 225, 270};
    const int32_t twoAt[2] = {j ? 190 : 200, 250};
    // Rows 0 and 1 of the page are the sliders, so option row 0 answers to a game_options_index of
    // 2. The same offset is used for the row names in draw_toggle_options.
    const bool editing = watch_item_is_actively_selected && game_options_index == row + 2;
    for (int32_t c = 0; c < (three ? 3 : 2); ++c) {
        int32_t x = three ? threeAt[c] : twoAt[c];
        int32_t yy = y;
        const uint32_t colour = c != e.value ? kUnchosen : editing ? kHighlight : kText;
        g = label(g, &x, &yy, langGet(e.choice[c]), colour, false, true, false);
    }
    return g;
}

Gfx* draw_toggle_options(Gfx* g) {
    for (int32_t r = 0; r < WATCH_GAME_OPTION_ROWS; ++r) {
        const int32_t y = 80 + 15 * r;
        const RowLook look = rowLook(game_options_index == r + 2);
        g = labelAt(g, 64, y, game_options_entries[r].name, look.colour, look.glow);
        g = draw_game_option_values(g, r, y);
    }
    return g;
}

// ---- The pages ----

Gfx* draw_watch_mission_status_page(Gfx* g, MtxFixed* face) {
    g = background(g, face);
    // During a page turn each page stops after its background. As the page's own input and
    // scrolling come later in the function, they rest too until the turn is over.
    if (check_watch_page_transistion_running()) return g;
    g = microcode_constructor(g);
    g = draw_watch_version_caption(g);
    g = draw_text_mission_status(g);
    g = draw_abort_cancel_confirm(g);
    return draw_current_hand_item_and_ammo(g);
}

Gfx* draw_watch_inventory_page(Gfx* g, MtxFixed* face) {
    g = background(g, face);
    if (check_watch_page_transistion_running()) return g;
    g = drawItemModel(g, g_curWatchItemIndex, true);
    const int32_t rows = tavoinvCountTotalItemsInInv();
    size_t used = 0;
    s_inventoryText[0] = 0;
    for (int32_t i = 0; i < rows; ++i) {
        const char* name = tavoinvGetNameByIndex(i);
        if (!name) continue;
        const size_t n = std::strlen(name);
        // One byte is kept for the terminator, so a name that brings the text to exactly 1999
        // characters still fits. A longer one is cut to the room left, and the rows after it are
        // dropped.
        if (used + n > kInventoryBytes - 1) {
            halvo_snprintf(s_inventoryText + used, kInventoryBytes - used, "%s", name);
            if (s_inventoryCut.take()) std::fprintf(stderr, "[WATCH] Inventory text truncated at item %d\n", int(i));
            break;
        }
        std::memcpy(s_inventoryText + used, name, n + 1);
        used += n;
    }
    // Must run before the text is drawn, since it moves watch_inventory_line_offset, which places
    // the list inside its window.
    watch_inventory_scroll_tick();
    const bool j = japanese();
    int32_t width = 0, height = 0;
    measure(s_inventoryText, j ? 14 : 12, &width, &height);
    g = microcode_constructor(g);
    g = microcode_constructor_related_to_menus(g, 78, 140, 78 + width, j ? 210 : 200, 0);
    int32_t x = 78, y = 140;
    g = labelMode(g);
    // The window is five lines high: 60 at 12 per line, or 70 at 14 in Japanese. The bar below
    // lies across its middle line.
    g = drawText(g, &x, &y, s_inventoryText, kListText, false, width + 1, j ? 70 : 60, watch_inventory_line_offset,
                 j ? 14 : 12);
    g = microcode_constructor_related_to_menus(g, 75, j ? 169 : 165, width + 82, j ? 181 : 175, kInventoryBar);
    // While the list is moving, the bar stays empty of a highlighted name. The row test keeps an
    // index past the end from being looked up.
    if (watch_inventory_settled && g_curWatchItemIndex < rows) {
        x = 78, y = j ? 168 : 164;
        const char* name = tavoinvGetNameByIndex(g_curWatchItemIndex);
        g = labelMode(g);
        g = drawText(g, &x, &y, name, kHighlight, watch_equip_glow_timer > 0, width, 100, 0, 10);
    }
    // Read after everything is drawn, so an equip made here shows its glow from the next frame.
    watch_inventory_equip_input();
    return g;
}

Gfx* draw_watch_control_options_page(Gfx* g, MtxFixed* face) {
    g = background(g, face);
    if (check_watch_page_transistion_running()) return g;
    g = draw_watch_controller_models(g);
    g = microcode_constructor(g);
    const RowLook first = rowLook(controller_options_index == 0), second = rowLook(controller_options_index == 1);
    g = labelAt(g, 64, 26, 0xAC32, first.colour, first.glow);
    g = labelAt(g, 64, 43, controllerCheckDualControllerTypesAllowed() ? 0xAC34 : 0xAC33, second.colour, second.glow);
    return draw_watch_control_style_list(g);
}

Gfx* draw_watch_game_options_page(Gfx* g, MtxFixed* face) {
    g = background(g, face);
    if (check_watch_page_transistion_running()) return g;
    // Comes before the sliders and toggles so that they show the values as this frame's input
    // leaves them.
    watch_game_options_input();
    g = draw_watch_music_volume_slider(g);
    g = draw_watch_fx_volume_slider(g);
    g = microcode_constructor(g);
    const RowLook music = rowLook(game_options_index == 0), effects = rowLook(game_options_index == 1);
    g = labelAt(g, 64, 37, 0xAC35, music.colour, music.glow);
    g = labelAt(g, 64, 59, 0xAC36, effects.colour, effects.glow);
    return draw_toggle_options(g);
}

// The objectives sub-page: each objective on its line, its status on that line when the last line ends
// left of the middle, else on the next.
Gfx* drawObjectives(Gfx* g, int32_t baseY) {
    const bool j = japanese();
    // This setting is global to text drawing. It is put back to -1 at the end, so a new early
    // return in between would leave it on for other texts.
    setTextOverlapCorrection(j ? 1 : 5);
    const int32_t difficulty = lvlGetSelectedDifficulty();
    // n counts the lines used by objective texts and their statuses, starting at 1 to leave a line
    // below the heading; shown counts the objectives drawn and gives each a gap of two lines.
    int32_t n = 1, shown = 0;
    for (int32_t k = 0; k < objectiveGetCount(); ++k) {
        // An objective for a higher difficulty is left out before it takes a letter or any room,
        // so the letters run a, b, c without holes.
        if (get_difficulty_for_objective(k) > difficulty) continue;
        s_lineText[0] = 0;
        // Each text is drawn from the same baseY and pushed down by leading line breaks. If the
        // first objective is one short line ending in a break, n goes from 1 to 2 and back to 1,
        // its status takes the same line, and the second objective starts 1 + 2 = 3 breaks down.
        for (int32_t i = 0; i < n; ++i) watchAppendText(s_lineText, " \n");
        for (int32_t i = 0; i < shown; ++i) watchAppendText(s_lineText, " \n\n");
        const size_t prefix = std::strlen(s_lineText);
        char letter[8];
        halvo_snprintf(letter, sizeof letter, "%c: ", 'a' + shown);
        watchAppendText(s_lineText, letter);
        watchAppendText(s_lineText, get_text_for_objective(k));
        int32_t x = 60, y = baseY;
        g = labelMode(g);
        g = drawText(g, &x, &y, s_lineText, kText, false, viGetX(), viGetY(), 0, 10);
        // Counting starts after the padding, as those breaks are already in n and would otherwise
        // be added twice.
        n += count_text_lines(s_lineText + prefix);
        int32_t lastWidth = 0, lastHeight = 0;
        measure(last_text_line(s_lineText), 10, &lastWidth, &lastHeight);
        // The 60 is the text's left edge, so this compares where the last line ends. On a screen
        // 320 wide, a last line of 99 keeps the status beside it and one of 100 sends it to the
        // next line.
        if (lastWidth + 60 < viGetX() / 2) --n;

        s_statusText[0] = 0;
        for (int32_t i = 0; i < n; ++i) watchAppendText(s_statusText, " \n");
        for (int32_t i = 0; i < shown; ++i) watchAppendText(s_statusText, " \n\n");
        const int32_t status = get_status_of_objective(k);
        TextId id = 0xAC29;
        // The blink level goes into the green byte: 0x80 gives 0x408040FF. This colour holds for
        // statuses other than 1 and 2.
        uint32_t colour = 0x400040FFu | uint32_t(watch_blink_level & 0xFF) << 16;
        if (status == 1) id = 0xAC28, colour = kHighlight;
        else if (status == 2) id = 0xAC37, colour = j ? kHighlight : kText;
        watchAppendText(s_statusText, langGet(id));
        int32_t statusWidth = 0, statusHeight = 0;
        measure(langGet(id), 10, &statusWidth, &statusHeight);
        // Japanese statuses are right-aligned to end at 245, so one 45 wide starts at 200; the
        // others start at 175.
        x = j ? 245 - statusWidth : 175, y = baseY;
        g = drawText(g, &x, &y, s_statusText, colour, false, 210, viGetY(), 0, 10);
        ++shown;
    }
    setTextOverlapCorrection(-1);
    return g;
}

Gfx* draw_watch_mission_briefing_page(Gfx* g, MtxFixed* face) {
    g = background(g, face);
    if (check_watch_page_transistion_running()) return g;
    g = microcode_constructor(g);
    const char* title = get_ptr_text_for_watch_breifing_page(0);
    int32_t w = 0, h = 0;
    measure(title, 10, &w, &h);
    // Centres the title in a space 170 wide starting at 75: a width of 100 starts at 110. The
    // black box uses the same corner and must be drawn first, or it would cover the title.
    int32_t x = 75 + (170 - w) / 2, y = 30;
    g = draw_blackbox_to_screen(g, x, y, x + w, y + h);
    g = label(g, &x, &y, title, kHighlight, false, false, false);
    const int32_t sub = std::clamp(mission_brief_index, 0, 4);
    const char* heading = langGet(TextId(sub == 4 ? 0xAC3C : 0xAC38 + sub));
    halvo_snprintf(s_heading, kHeadingBytes, "%s", heading ? heading : "");
    x = 65;
    g = labelMode(g);
    g = drawText(g, &x, &y, s_heading, kHighlight, false, 210, 130, 0, 10);
    // Taken from the pen after title and heading, so the body moves down by itself if either takes
    // more lines.
    const int32_t bodyY = y + (sub == 4 && japanese() ? 1 : 5);
    if (sub == 4) {
        g = drawObjectives(g, bodyY);
        // The objectives have already been drawn, so the shared drawing at the end gets a bare
        // line break and shows nothing more.
        halvo_snprintf(s_briefingText, kBriefingBytes, "\n");
    } else {
        // Text 0 is the title, so sub-page 0 shows text 1. The text is wrapped into the buffer and
        // the source string is left unchanged.
        textWrapToWidth(210, get_ptr_text_for_watch_breifing_page(sub + 1), s_briefingText, kBriefingBytes, font(),
                        kerning());
    }
    // Called once this frame's body is chosen, so a move to another sub-page shows from the next
    // frame with its heading and body together.
    watch_briefing_navigation();
    x = 60, y = bodyY;
    g = labelMode(g);
    return drawText(g, &x, &y, s_briefingText, kText, false, viGetX(), viGetY(), 0, 10);
}

} // namespace

// ---- Shared pieces ----

Gfx* watch_item_render_setup(Gfx* g) {
    g = put(g, kSetGeometry, 0x00002000);
    g = put(g, otherHigh(0x14, 2), 0);
    g = put(g, otherHigh(0x17, 1), 0x00800000);
    // Scissor corners are in quarter pixels with x in the upper 12 bits: 320 by 240 gives
    // 0x5003C0. The upper left corner is in the first word and stays 0.
    g = put(g, kScissor, uint64_t(uint32_t(viGetX()) * 4) << 12 | uint32_t(viGetY()) * 4);
    g = put(g, otherHigh(0x10, 1), 0);
    g = put(g, otherHigh(0x0E, 2), 0);
    g = put(g, otherHigh(0x11, 2), 0);
    g = put(g, otherHigh(0x13, 1), 0x00080000);
    g = put(g, otherHigh(0x0C, 2), 0x00002000);
    g = put(g, otherHigh(0x09, 3), 0x00000C00);
    g = put(g, kCombine, kCombineShade);
    g = put(g, otherHigh(0x08, 1), 0);
    g = put(g, op(G_SETOTHERMODE_L) | 0x0002, 0);
    g = put(g, kRenderMode, 0x0F0A4000);
    return put(g, otherHigh(0x06, 2), 0);
}

void set_page_rectangle_colors() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    // All tabs go back to the dim colour first, which clears the highlight of the page just left.
    // setColour does not touch alpha, so it is set here once for lit and unlit tabs alike.
    for (GfxVertex& v : r->watchTabVertices) setColour(&v, 0x20, 0x70, 0x20), v.cn[3] = 0xF0;
    const int32_t page = watch_screen_index;
    if (page < 0 || page > 4) return;
    for (int i = 0; i < 4; ++i) {
        // Each tab owns four vertices in a row, so page 2 lights vertices 8 to 11. The lit tab is
        // darker while an item on the page is selected.
        GfxVertex& v = r->watchTabVertices[4 * page + i];
        if (watch_item_is_actively_selected) setColour(&v, 0x30, 0xA0, 0x30);
        else setColour(&v, 0x50, 0xF0, 0x50);
    }
}

static void build_watch_static_bar() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    const int32_t z = watch_static_bar_z;
    // 213444 is 462 squared, so w is half the width of a circle of radius 462 at height z, and the
    // bar ends at its edge. At z = 0 it is 462, at 300 it is 351. z must stay within -462 to 462,
    // or the root has no real value.
    const int32_t w = int32_t(std::sqrt(double(213444 - z * z)));
    setup_watch_rectangles(r->watchStaticVertices, int16_t(-w), int16_t(z), int16_t(2 * w), 4, 0, 0);
    for (GfxVertex& v : r->watchStaticVertices) {
        v.y = 0;
        setColour(&v, 0, 160, 0);
        // The alpha is kept as a byte, as the console's vertex holds it.
        v.cn[3] = uint8_t(watch_static_alpha);
    }
}

// v holds twelve vertices and f runs from 0 to 1. The bright fill ends at g, the plain track
// begins at h, and the blend quad between them carries the fade. At f = 0.5, a is 21 and span
// 310.5, so the fill runs from -299 to -9, the blend to 32 and the track to 301. At 0 the fill has
// no width, and at 1 it covers the slider and the other two have none.
void shape_watch_volume_slider(GfxVertex* v, float f) {
    const int32_t a = int32_t(30.0f * (1.2f - f));
    const float span = float(kSliderRight - kSliderLeft + a) * f;
    const int32_t g = std::max(kSliderLeft, int32_t(span + float(kSliderLeft - a)));
    const int32_t h = std::min(kSliderRight, int32_t(span + float(kSliderLeft + a)));
    GfxVertex* track = v;
    GfxVertex* fill = v + 4;
    GfxVertex* blend = v + 8;
    const uint8_t fr = uint8_t(48.0f * f + 64.0f), fg = uint8_t(96.0f * f + 128.0f), fb = fr;
    // Both arrays are in quad order: track, fill, blend. The loop relies on vertices 0 and 1 being
    // the left side of a quad and 2 and 3 the right.
    const int32_t left[3] = {h, kSliderLeft, g}, right[3] = {kSliderRight, g, h};
    for (int q = 0; q < 3; ++q) {
        GfxVertex* quad = v + 4 * q;
        quad[0].x = quad[1].x = int16_t(left[q]);
        quad[2].x = quad[3].x = int16_t(right[q]);
    }
    for (int i = 0; i < 4; ++i) setColour(&track[i], 0x20, 0x40, 0x20), track[i].cn[3] = 0xE0;
    for (int i = 0; i < 4; ++i) setColour(&fill[i], fr, fg, fb), fill[i].cn[3] = 0xF0;
    setColour(&blend[0], fr, fg, fb), setColour(&blend[1], fr, fg, fb);
    setColour(&blend[2], 0x20, 0x70, 0x20), setColour(&blend[3], 0x20, 0x70, 0x20);
    for (int i = 0; i < 4; ++i) blend[i].cn[3] = 0xF0;
}

// Spin and tilt are kept per pad from frame to frame in radians. The spin has a speed that eases
// toward a target, so it gathers and loses pace, while the tilt eases straight to its own target.
static void watch_pad_spin_tick(int32_t pad) {
    pad &= 1;
    const int32_t x = joyGetStickX(int8_t(pad)), y = joyGetStickY(int8_t(pad));
    const bool buttonRow = controller_options_index == 1 && watch_item_is_actively_selected;
    float& speed = watch_pad_spin_speed[pad];
    float& spin = watch_pad_spin[pad];
    int32_t& idle = watch_pad_idle_frames[pad];
    bool aim = true;
    float target = 0.0f;
    // A stick pushed at least 10 units sideways drives the spin at -0.2 degrees per unit: 50 gives
    // a target of -10 degrees. It also restarts the idle count.
    if ((x >= 10 || x <= -10) && buttonRow) {
        idle = 0;
        target = degrees(-0.2f * float(x));
    } else {
        if (idle < 100) ++idle;
        // After 100 idle calls the target points back to zero in proportion to the angle, so the
        // model turns to its rest position and slows as it nears it. Before that, off the button
        // row, no target is set and the model coasts at the speed it has.
        if (idle >= 100) target = -spin / 10.0f;
        else if (buttonRow) target = degrees(-0.2f * float(x));
        else aim = false;
    }
    if (aim) speed += (target - speed) / 4.0f;
    // The wrap that follows keeps the angle within half a turn of zero, so the return to rest
    // takes the shorter way round.
    spin += float(speedgraphframes) * speed * 0.5f;
    while (spin > gmath::kPi) spin -= 2.0f * gmath::kPi;
    while (spin < -gmath::kPi) spin += 2.0f * gmath::kPi;
    const float tiltTarget = buttonRow ? degrees(float(y)) : 0.0f;
    // A quarter of the remaining gap is closed per call: toward 40 degrees from 0, the tilt goes
    // to 10 and then 17.5.
    watch_pad_tilt[pad] += (tiltTarget - watch_pad_tilt[pad]) / 4.0f;
}

// buffer must be terminated and at least WATCH_TEXT_BYTES long. The length is capped one below
// that, which leaves room for the terminator, so text that does not fit is cut. A null on either
// side changes nothing.
void watchAppendText(char* buffer, const char* text) {
    if (!buffer || !text) return;
    const size_t used = strnlen(buffer, WATCH_TEXT_BYTES - 1);
    halvo_snprintf(buffer + used, WATCH_TEXT_BYTES - used, "%s", text);
}

// Counts line breaks, so a last line without one is not included: "a\nb" gives 1. Null and empty
// texts give 0.
int32_t count_text_lines(const char* text) {
    int32_t n = 0;
    for (const char* p = text; p && *p; ++p) n += *p == '\n';
    return n;
}

// Breaks at the end are skipped when looking for the line but remain in the result: "ab\ncd\n\n"
// returns "cd\n\n". The result points into text, and a null comes back as null.
const char* last_text_line(const char* text) {
    if (!text) return text;
    const char* end = text + std::strlen(text);
    while (end > text && end[-1] == '\n') --end;
    const char* start = end;
    while (start > text && start[-1] != '\n') --start;
    return start;
}

static Gfx* draw_background_health_and_armor(Gfx* gdl, MtxFixed* face, int32_t mode) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r || !gdl || !face) return gdl;
    // Each allocation is tried only if the one before it succeeded, so the single test of m2
    // speaks for all six. Nothing has been added to the list by then, and the caller gets its
    // position back unchanged.
    GfxVertex* disc = dynAllocateVertices(kBackgroundVertices);
    GfxVertex* band = disc ? dynAllocateVertices(kBackgroundVertices) : nullptr;
    auto* discList = band ? static_cast<Gfx*>(dynAllocate(kBackgroundListBytes)) : nullptr;
    auto* bandList = discList ? static_cast<Gfx*>(dynAllocate(kBackgroundListBytes)) : nullptr;
    auto* m1 = bandList ? static_cast<Mtxf*>(dynAllocate(sizeof(Mtxf))) : nullptr;
    auto* m2 = m1 ? static_cast<Mtxf*>(dynAllocate(sizeof(Mtxf))) : nullptr;
    if (!m2) return gdl;
    const TavoviewWatchLists lists = tavoviewWatchLists(get_cur_playernum());
    Gfx* g = gdl;
    // 1.
    g = put(g, kPipeSync, 0);
    g = put(g, otherHigh(0x14, 2), 0);
    g = put(g, kRenderMode, kModeOpaque);
    g = put(g, kCombine, kCombineShade);
    g = put(g, kPrimColour, 0xE6E6E600);
    // 2.
    Mtxf faceF, quarter;
    guMtxL2F(&faceF, face);
    guScaleF(&quarter, 0.25f, 0.25f, 0.25f);
    *m1 = mtx4Then(quarter, faceF);
    g = put(g, kLoadModelviewFloat, gfx_pointer_word(m1));
    // 3.
    if (mode == 1) {
        // Set before burst() is asked below, so an opening or closing watch has the steady disc
        // and no static bar.
        g_WatchBackgroundGreen = kGreenFull;
        const int32_t state = r->watchState;
        // The animation supplies the depth in states 4 and 6; in other states the face is pressed
        // almost flat at 0.05.
        const float s = state == 4 || state == 6 ? tavoviewWatchAnimationRelated() : 0.05f;
        *m2 = depthScaled(*m1, s);
        g = put(g, kLoadModelviewFloat, gfx_pointer_word(m2));
        g = put(g, kClearGeometry, kNoCull);
        g = callList(g, lists.armour);
        g = callList(g, lists.health);
    } else {
        // Under a page the armour and health arcs are drawn while m1 is loaded, and the flattened
        // m2 comes after them. A page turn therefore squeezes the band, disc and tabs but not the
        // arcs, so the order of these lines matters.
        g = put(g, kClearGeometry, kNoCull);
        g = callList(g, lists.armour);
        g = callList(g, lists.health);
        *m2 = depthScaled(*m1, pageTurnDepth(r));
        g = put(g, kLoadModelviewFloat, gfx_pointer_word(m2));
    }
    // 4.
    build_watch_background_arc_vertices(band, kBackgroundVertices, 0.92f, 0);
    emit_watch_background_display_list(bandList, band, kBackgroundVertices, 0);
    g = put(g, kPipeSync, 0);
    g = put(g, kRenderMode, kModeTranslucent);
    g = put(g, kCombine, kCombinePrimitive);
    g = put(g, kPrimColour, 0x00FF0000);
    g = callList(g, bandList);
    g = put(g, kPipeSync, 0);
    // 5.
    const bool fan = !burst();
    build_watch_background_arc_vertices(disc, kBackgroundVertices, 0.9f, fan ? 1 : 0);
    emit_watch_background_display_list(discList, disc, kBackgroundVertices, fan ? 1 : 0);
    g = put(g, kRenderMode, fan ? kModeOpaque : kModeBurst);
    g = put(g, kCombine, kCombineShade);
    g = callList(g, discList);
    g = put(g, kRenderMode, kModeTranslucent);
    g = put(g, kCombine, kCombineShade);
    // The tab vertices are coloured by set_page_rectangle_colors, which draw_watch_menu calls
    // before any background is drawn.
    g = callList(g, lists.tabs);
    // 6.
    setAlpha(disc, kBackgroundVertices, uint8_t(g_WatchBackgroundGreen));
    setAlpha(band, kBackgroundVertices, uint8_t(g_WatchBackgroundGreen));
    // 7.
    if (!fan) {
        build_watch_static_bar();
        g = put(g, kRenderMode, kModeOpaque);
        g = callList(g, lists.bar);
    }
    return g;
}

static Gfx* draw_background_health_and_armor_transitioning(Gfx* gdl, MtxFixed* face) {
    return draw_background_health_and_armor(gdl, face, 1);
}

Gfx* draw_watch_menu(Gfx* gdl, MtxFixed* face, int32_t open) {
    // Done for both the open and the moving watch, since each draws the tabs with the background.
    set_page_rectangle_colors();
    if (!open) {
        // While the watch is opening or closing the world behind it is still drawn; once it is
        // open, world drawing is switched off. Both flags are set on each call, so neither depends
        // on what the last frame left.
        lvlSetDrawWorldFlag(1);
        set_TAVOdata_outside_watch_menu_flag(1);
        return draw_background_health_and_armor_transitioning(gdl, face);
    }
    set_TAVOdata_outside_watch_menu_flag(0);
    lvlSetDrawWorldFlag(0);
    // The inventory page has no selectable rows of this kind and reads its buttons in
    // watch_inventory_equip_input. For the others, the selection is settled here before the page
    // is drawn, so row colours and row input see the same state.
    if (watch_screen_index != 1) watch_selection_input();
    switch (watch_screen_index) {
    case 0: return draw_watch_mission_status_page(gdl, face);
    case 1: return draw_watch_inventory_page(gdl, face);
    case 2: return draw_watch_control_options_page(gdl, face);
    case 3: return draw_watch_game_options_page(gdl, face);
    case 4: return draw_watch_mission_briefing_page(gdl, face);
    // A page number outside 0 to 4 still gets the watch face, with no tab lit.
    default: return background(gdl, face);
    }
}
