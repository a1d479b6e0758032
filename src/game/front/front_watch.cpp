// front_watch.cpp -- the solo pause watch: its state, the stage reset, opening, the per-frame tick and
// every rule by which controller 1 turns pages, moves cursors and edits values.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "game/boss/boss.h"
#include "game/deb/debmenu.h"
#include "game/front/front.h"
#include "game/front/front_local.h"
#include "game/front/front_rules.h"
#include "game/gun/gun.h"
#include "game/joy/joy.h"
#include "game/lang/lang.h"
#include "game/music/music.h"
#include "game/player/player.h"
#include "game/random/random.h"
#include "game/snd/snd.h"
#include "game/tavoview/tavoview.h"
#include "platform/env/switches.h"
#include "platform/sdl/platform_sdl.h"

// Runs the rules of a watch menu whose pages 0 to 4 form a ring. watch_menu_tick applies the
// switches, rearms the stick latches, advances blinking and static, and then lets the page in
// watch_screen_index move its cursor or turn. The input and scroll functions are separate entries
// that edit what a page holds. They meet in shared variables: watch_item_is_actively_selected
// stops page turns while something is being edited, and a latch cleared by one stick action holds
// back the next until the stick has returned.
int32_t watch_screen_index = 0;
int32_t controller_options_index = 0;
int32_t game_options_index = 0;
// One of five briefing sub-pages, 0 to 4. It starts on the last, from which down leads to 0 and up
// to 3.
int32_t mission_brief_index = 4;
int32_t watch_item_is_actively_selected = 0;
int32_t watch_abort_choice = 0;
// The stick may turn a page or change a value while this is 1. It starts at 0, so a stick already
// pushed over has to come back first.
int32_t controlstick_lr_enabled = 0;
static int32_t controlstick_ud_enabled = 0;
// Shared by the style list and the inventory list, so a push that stepped one does not at once
// step the other.
static int32_t watch_list_stick_held = 0;
int32_t g_curWatchItemIndex = 0;
float watch_inventory_scroll = 0.0f;
static int32_t watch_inventory_target_offset = 0;
int32_t watch_inventory_line_offset = 0;
int32_t watch_inventory_settled = 0;
int32_t watch_equip_glow_timer = 0;
int32_t watch_control_styles_offered = 8;
int32_t g_WatchBackgroundGreen = 224;
int32_t watch_static_alpha = 0;
int32_t watch_static_bar_z = 0;
// Upper half of a 32-bit threshold that a random number must exceed: 0xFFA0 leaves 96 chances in
// 65536 a tick, about 1 in 683. The page-turn value 0xF800 leaves 2048 in 65536, or 1 in 32.
int32_t watch_static_chance = 0xFFA0;
static int32_t watch_page_static_chance = 0xF800;
uint32_t watch_blink_colour = 0x00FF00A0u;
static int32_t watch_blink_colour_timer = 10;
int32_t watch_blink_level = 255;
static int32_t watch_blink_level_timer = 10;
float watch_item_spin_angle = 0.0f;
static float watch_item_spin_speed = 2.5f;
float watch_pad_tilt[2] = {}, watch_pad_spin[2] = {}, watch_pad_spin_speed[2] = {};
int32_t watch_pad_idle_frames[2] = {};
// -2 means the switches have not been read, -1 that no page is forced, and 0 to 4 is the page to
// force.
int32_t auto_watch_page = -2;
int32_t auto_watch_page_delay = 0;
int32_t auto_watch_close = -1;

// Rows in cursor order, two places behind game_options_index because the volumes come first. The
// last number is the current choice, an index into the texts before it; a third text of 0 marks a
// row with two choices, so the seventh row alone has three.
GameOptionEntry game_options_entries[WATCH_GAME_OPTION_ROWS] = {
    {0xAC11, {0xAC1C, 0xAC1B, 0}, 0},      {0xAC12, {0xAC1A, 0xAC19, 0}, 1}, {0xAC14, {0xAC1E, 0xAC1D, 0}, 0},
    {0xAC15, {0xAC1A, 0xAC19, 0}, 1},      {0xAC13, {0xAC1A, 0xAC19, 0}, 1}, {0xAC16, {0xAC1A, 0xAC19, 0}, 1},
    {0xAC17, {0xAC1F, 0xAC20, 0xAC21}, 0}, {0xAC18, {0xAC22, 0xAC23, 0}, 0},
};

// One row per control style. The first text differs from row to row; the other nine vary for
// styles 0 to 3 and are all the same for styles 4 to 7, the ones that need two controllers.
const uint16_t control_style_texts[8][10] = {
    {0xAC09, 0xAC03, 0xAC02, 0xAC00, 0xAC01, 0xAC01, 0xAC06, 0xAC06, 0xAC04, 0xAC05},
    {0xAC0A, 0xAC03, 0xAC02, 0xAC00, 0xAC01, 0xAC01, 0xAC05, 0xAC05, 0xAC04, 0xAC06},
    {0xAC0B, 0xAC00, 0xAC02, 0xAC01, 0xAC03, 0xAC03, 0xAC06, 0xAC06, 0xAC04, 0xAC05},
    {0xAC0C, 0xAC00, 0xAC02, 0xAC01, 0xAC03, 0xAC03, 0xAC05, 0xAC05, 0xAC04, 0xAC06},
    {0xAC0D, 0xAC07, 0xAC07, 0xAC07, 0xAC07, 0xAC07, 0xAC07, 0xAC07, 0xAC07, 0xAC07},
    {0xAC0E, 0xAC07, 0xAC07, 0xAC07, 0xAC07, 0xAC07, 0xAC07, 0xAC07, 0xAC07, 0xAC07},
    {0xAC0F, 0xAC07, 0xAC07, 0xAC07, 0xAC07, 0xAC07, 0xAC07, 0xAC07, 0xAC07, 0xAC07},
    {0xAC10, 0xAC07, 0xAC07, 0xAC07, 0xAC07, 0xAC07, 0xAC07, 0xAC07, 0xAC07, 0xAC07},
};

namespace {

constexpr int8_t kPad = 0; // controller 1
constexpr uint16_t kA = 0x8000, kZ = 0x2000, kStart = 0x1000;
constexpr uint16_t kLeft = 0x0222, kRight = 0x0111, kUp = 0x0808, kDown = 0x0404, kConfirm = kA | kZ;
constexpr uint16_t kDpadLeft = 0x0200, kDpadRight = 0x0100;
constexpr uint16_t kAnyButton = 0xFFFF;

// Sounds of the effects bank, and the source lines their trace carries.
constexpr int16_t kSfxTurn = 159, kSfxStatic = 236, kSfxOption = 43;
constexpr int32_t kLinePageTurn = 773, kLineStaticBurst = 766, kLineSelectBeep = 668, kLineEquip = 3845,
                  kLineOptionChange = 10773;
constexpr const char* kSourceName = "front_watch.cpp";

constexpr float kZoomFrames = 15.0f;
constexpr int32_t kGreenFull = 224;
constexpr float kTwoPi = 6.28318530717958647692f;
constexpr float kPi = 3.14159265358979323846f;

void playSound(int16_t number, int32_t line) {
    sndPlaySfxTagged(g_musicSfxBufferPtr, number, nullptr, kSourceName, line);
}

uint16_t pressed(uint16_t mask) { return joyGetButtonsPressedThisFrame(kPad, mask); }
uint16_t held(uint16_t mask) { return joyGetButtons(kPad, mask); }
int32_t stickX() { return joyGetStickX(kPad); }
int32_t stickY() { return joyGetStickY(kPad); }

// 0x2E is 46: the test against 45 is strict, so 46 is the first reading that counts.
bool is_holding_greater_than_2E_left_on_stick() { return stickX() < -45; }
bool is_holding_greater_than_2E_right_on_stick() { return stickX() > 45; }
// Acting needs more than 45 and arming again needs 10 or less, so a stick trembling around 45 acts
// once.
bool stick_left_latched() { return is_holding_greater_than_2E_left_on_stick() && controlstick_lr_enabled; }
bool stick_right_latched() { return is_holding_greater_than_2E_right_on_stick() && controlstick_lr_enabled; }
bool stick_up_latched() { return stickY() > 45 && controlstick_ud_enabled; }
bool stick_down_latched() { return stickY() < -45 && controlstick_ud_enabled; }

// While "gun watch pos" is on, L, R and the C-buttons place the inventory item instead of turning.
uint16_t leftButtons(bool itemPages) { return itemPages && get_debug_gunwatchpos_flag() ? kDpadLeft : kLeft; }
uint16_t rightButtons(bool itemPages) { return itemPages && get_debug_gunwatchpos_flag() ? kDpadRight : kRight; }
bool wantsLeft(bool itemPages = false) { return pressed(leftButtons(itemPages)) || stick_left_latched(); }
bool wantsRight(bool itemPages = false) { return pressed(rightButtons(itemPages)) || stick_right_latched(); }
bool wantsUp() { return pressed(kUp) || stick_up_latched(); }
bool wantsDown() { return pressed(kDown) || stick_down_latched(); }

float watchWrapAroundPI(float a) {
    // Corrects by one turn at most, which is enough while a tick adds less than a full turn.
    if (a > kPi) return a - kTwoPi;
    if (a < -kPi) return a + kTwoPi;
    return a;
}

void watch_static_burst() {
    g_WatchBackgroundGreen = 128;
    playSound(kSfxStatic, kLineStaticBurst);
}

// Clearing the latch uses up the push, so a stick held over turns one page and not one per tick.
void watch_page_turn_effects(int32_t page, float zoom) {
    watch_screen_index = page;
    controlstick_lr_enabled = 0;
    playSound(kSfxTurn, kLinePageTurn);
    if (randomGetNext() > uint32_t(watch_page_static_chance) << 16) watch_static_burst();
    trigger_watch_zoom(zoom, kZoomFrames);
}

// A stick that came back within 10 of the centre, or crossed beyond 10 to the other side, may act again.
void rearm(int32_t* latch, int32_t now, int32_t previous) {
    if (*latch) return;
    // The previous reading matters because a fast flick can jump from 60 to -60 between two
    // readings and skip the centre band.
    if ((now >= -10 && now <= 10) || (now < -10 && previous > 10) || (now > 10 && previous < -10)) *latch = 1;
}

// deleteCurrentSelectedFolder, despite its name, stores the player's current settings in the
// selected folder, so an abort still saves them.
void abortStage() {
    watch_abort_choice = 0;
    set_missionstate(0);
    bossRunTitleStage();
    mission_failed_or_aborted = 1;
    deleteCurrentSelectedFolder();
}

void watch_screen0_navigation() {
    if (watch_item_is_actively_selected) {
        if (watch_abort_choice == 1 && pressed(kConfirm)) abortStage();
        return;
    }
    // Both directions in one frame: left first, then right from this page's own table.
    if (wantsLeft(true)) watch_page_turn_effects(4, 4.6f);
    if (wantsRight(true)) watch_page_turn_effects(1, 4.6f);
}

// The selection test for this page stands in watch_menu_tick; a direct call would go without it.
void watch_screen1_navigation() {
    if (wantsLeft(true)) {
        watch_page_turn_effects(0, 5.9f);
        watch_abort_choice = 0;
    }
    if (wantsRight(true)) watch_page_turn_effects(2, 3.95f);
}

void watch_screen2_navigation() {
    if (held(kZ) || watch_item_is_actively_selected) return;
    if (wantsLeft()) {
        watch_page_turn_effects(1, 4.6f);
        return;
    }
    if (wantsRight()) {
        watch_page_turn_effects(3, 5.9f);
        // Page 3 is entered with its cursor on the first row from either side; page 0 likewise
        // starts with the abort choice cleared.
        game_options_index = 0;
    }
}

void watch_screen3_navigation() {
    if (held(kZ) || watch_item_is_actively_selected) return;
    if (wantsLeft()) {
        watch_page_turn_effects(2, 3.95f);
        controller_options_index = 0;
        return;
    }
    if (wantsRight()) watch_page_turn_effects(4, 4.6f);
}

void watch_screen4_navigation() {
    if (watch_item_is_actively_selected) return;
    if (wantsLeft()) {
        watch_page_turn_effects(3, 3.95f);
        game_options_index = 0;
        return;
    }
    if (wantsRight()) {
        watch_page_turn_effects(0, 5.9f);
        watch_abort_choice = 0;
    }
}

// Page 2's cursor: the style list and the button row, either direction toggling between them.
void controller_options_navigation() {
    if (watch_item_is_actively_selected) return;
    if (wantsUp() || wantsDown()) {
        controller_options_index ^= 1;
        controlstick_ud_enabled = 0;
    }
}

// Page 3's cursor over the two volumes and the eight toggle rows, wrapping at both ends.
void game_options_navigation() {
    const bool up = wantsUp();
    if (!up && !wantsDown()) return;
    // Adding 9 modulo 10 is one step up without a negative operand: 0 goes to 9, the last toggle
    // row. Up wins when both are asked for.
    game_options_index = (game_options_index + (up ? 9 : 1)) % 10;
    controlstick_ud_enabled = 0;
    // Moving the cursor ends the edit, so the same input does not carry on into the next row.
    // watch_screen3_navigation runs afterwards and may then turn the page in the same tick.
    watch_item_is_actively_selected = 0;
}

// The switch's number as atoi reads it, or the value for unset, kept within 32 bits.
int32_t parseOr(const PortSwitchDec& s, int32_t unset) {
    return int32_t(std::clamp<int64_t>(s.value().value_or(unset), INT32_MIN, INT32_MAX));
}

void parseAutomationSwitches() {
    auto_watch_page = parseOr(sw::HALVO_AUTO_WATCH_PAGE, -1);
    if (auto_watch_page < 0 || auto_watch_page > 4) auto_watch_page = -1;
    auto_watch_page_delay = parseOr(sw::HALVO_AUTO_WATCH_PAGE_DELAY, 0);
    if (auto_watch_page_delay < 0) auto_watch_page_delay = 0;
    auto_watch_close = parseOr(sw::HALVO_AUTO_CLOSE_WATCH, -1);
}

void applyAutomationSwitches() {
    if (auto_watch_page == -2) parseAutomationSwitches();
    const int32_t frames = g_CurrentPlayer ? g_CurrentPlayer->watchStateFrames : 0;
    // Set in every tick past the delay and before navigation, so a page the player turns to is put
    // back one tick later.
    if (auto_watch_page >= 0 && frames >= auto_watch_page_delay) watch_screen_index = auto_watch_page;
    if (auto_watch_close >= 0 && frames >= auto_watch_close) set_open_close_solo_watch_menu_to1();
}

// Colour and level run in step: a hold, ten steps down, then back to full. The level falls from
// 255 by 16 at a time to 111; the tenth step reaches 95 and is reset at once, so 95 is not left
// for drawing. With the timer restarted at 15, a round takes 26 ticks.
void blinkTick() {
    if (watch_blink_colour_timer < 0) watch_blink_colour -= 0x00100000u;
    --watch_blink_colour_timer;
    if (watch_blink_colour <= 0x005F00A0u) {
        watch_blink_colour = 0x00FF00A0u;
        watch_blink_colour_timer = 15;
    }
    if (watch_blink_level_timer < 0) watch_blink_level -= 16;
    --watch_blink_level_timer;
    if (watch_blink_level <= 95) {
        watch_blink_level = 255;
        watch_blink_level_timer = 15;
    }
}

void staticTick() {
    if (randomGetNext() > uint32_t(watch_static_chance) << 16) watch_static_burst();
    if (g_WatchBackgroundGreen < kGreenFull) g_WatchBackgroundGreen += int32_t(randomGetNext() >> 30);
    if (g_WatchBackgroundGreen > kGreenFull) g_WatchBackgroundGreen = kGreenFull;
    // Derived after the burst and the recovery, so a burst above counts in the same tick: green
    // 128 gives (224 - 128) * 4 = 384, more than a byte holds. A burst from a page turn comes
    // later in the tick and reaches the alpha in the next.
    watch_static_alpha = (kGreenFull - g_WatchBackgroundGreen) * 4;
    watch_static_bar_z -= 4;
    if (watch_static_bar_z > 342) watch_static_bar_z = -342;
    else if (watch_static_bar_z <= -343) watch_static_bar_z = 342;
}

// One scrolling list: position p, row c, target and shown text offsets, settled flag.
struct ScrollList {
    int32_t rows;
    float* position;
    int32_t* row;
    int32_t* target;
    int32_t* shown;
    int32_t* settled;
    int32_t lineHeight;
    // The row whose text offset is 0: row 2 for the inventory, row 0 for the styles.
    int32_t baseRow;
    bool free;
    bool wholeRows; // steps 1 and 2 test the position truncated
};

// Input moves the fractional position p, the row c is cut from it, and the text offset then eases
// toward that row. The steps add up within a call: a fresh button press moves 1.0 and, being held
// as well, another 0.1.
void scrollList(const ScrollList& l) {
    const int32_t n = l.rows, y = stickY();
    float p = *l.position;
    int32_t c = *l.row;
    const auto tested = [&] { return l.wholeRows ? float(int32_t(p)) : p; };
    // While the item is being placed, the buttons and the hard stick pushes do not scroll; the two
    // stick steps after this block still do.
    if (!get_debug_gunwatchpos_flag()) {
        if (pressed(kUp) || y > 70) {
            if (tested() > 0.0f && l.free) p -= 1.0f;
        } else if (pressed(kDown) || y < -70) {
            if (tested() < float(n - 1) && l.free) p += 1.0f;
        }
        if (held(kUp)) {
            if (tested() > 0.0f && l.free) p -= 0.1f;
        } else if (held(kDown)) {
            if (tested() < float(n - 1) && l.free) p += 0.1f;
        }
    }
    // Between 30 and 70 the stick scrolls by y / 300 a call, so 60 moves 0.2. Downward y is
    // negative, and subtracting it raises p.
    if (y > 30 && y < 70 && c > 0 && l.free) p -= float(y) / 300.0f;
    else if (y > -70 && y < -30 && tested() < float(n - 1) && l.free) p -= float(y) / 300.0f;
    // The first push beyond 15 moves a whole row; the flag then blocks this step until the stick
    // is back within 15.
    if (y > 15 && c > 0 && l.free && !watch_list_stick_held) p -= 1.0f;
    else if (y < -15 && c < n - 1 && l.free && !watch_list_stick_held) p += 1.0f;
    watch_list_stick_held = (y > 15 || y < -15) ? 1 : 0;

    // For n rows p stays between -0.5 and n - 0.5. An empty list ends at -0.5 and row 0, so row 0
    // does not prove that there is an item.
    if (p > float(n) - 0.5f) p = float(n) - 0.5f;
    if (p < -0.5f) {
        p = -0.5f;
        c = 0;
    } else {
        c = int32_t(p);
    }

    // Row 5 with base row 2 and a line height of 12 aims at (2 - 5) * 12 = -36.
    const int32_t t = (l.baseRow - c) * l.lineHeight;
    int32_t o = *l.shown;
    *l.settled = o == t ? 1 : 0;
    // Closes a third of the gap plus one unit, so small gaps still close and the target is not
    // overshot: from 0 to -30 it passes -11, -18, -23, -26, -28 and -29. The settled flag was
    // taken before this move, so it turns 1 a call after arrival.
    if (o > t) o = o - (o - t) / 3 - 1;
    else if (o < t) o = o + (t - o) / 3 + 1;

    // The position settles toward the row's middle while nothing is held.
    if (!held(kAnyButton)) {
        // The resting band is as wide as one step, so p stops in it instead of swinging across.
        // The test above looks at buttons and not at the stick.
        if (p > float(c) + 0.55f) p -= 0.1f;
        else if (p <= float(c) + 0.45f) p += 0.1f;
    }
    *l.position = p;
    *l.row = c;
    *l.target = t;
    *l.shown = o;
}

} // namespace

// Does not touch the values parsed from the automation switches, which stay in force from stage to
// stage.
void init_watch_at_start_of_stage(int32_t) {
    watch_screen_index = 0;
    controller_options_index = 0;
    game_options_index = 0;
    mission_brief_index = 4;
    watch_item_is_actively_selected = 0;
    watch_abort_choice = 0;
    controlstick_lr_enabled = 0;
    controlstick_ud_enabled = 0;
    watch_list_stick_held = 0;
    g_curWatchItemIndex = 0;
    watch_inventory_scroll = 0.0f;
    watch_inventory_target_offset = 0;
    watch_inventory_line_offset = 0;
    watch_inventory_settled = 0;
    watch_equip_glow_timer = 0;
    watch_control_styles_offered = 8;
    g_WatchBackgroundGreen = kGreenFull;
    watch_static_alpha = 0;
    watch_static_bar_z = 0;
    watch_static_chance = 0xFFA0;
    watch_page_static_chance = 0xF800;
    watch_blink_colour = 0x00FF00A0u;
    watch_blink_colour_timer = 10;
    watch_blink_level = 255;
    watch_blink_level_timer = 10;
    watch_item_spin_angle = 0.0f;
    watch_item_spin_speed = 2.5f;
    for (int i = 0; i < 2; ++i) {
        watch_pad_tilt[i] = watch_pad_spin[i] = watch_pad_spin_speed[i] = 0.0f;
        watch_pad_idle_frames[i] = 0;
    }
    *playerControlStyleList() = PlayerControlStyleList{0, 0, 0.0f, 0, 1};
    fileLoadSaveSettingsForSelectedFolder();
    // Has to follow the load, which sets auto-aim from the folder and would overwrite an earlier
    // value.
    frontApplyLauncherAutoAim();
    mission_failed_or_aborted = 0;
}

void reset_watch_pages_on_open() {
    watch_item_is_actively_selected = 0;
    watch_screen_index = 0;
    mission_brief_index = 4;
    // Styles 4 to 7 need a second controller. If the list has shrunk below the selected row, the
    // next watch_list_scroll_tick pulls the position back to 3.5 and so the row to 3.
    watch_control_styles_offered = joyGetControllerCount() < 2 ? 4 : 8;
    tavoinvDetermineEquippedItem();
}

// The latches are rearmed before navigation, so a stick thrown across the centre acts in the same
// tick. Start does not end the tick: the page's rules still run after it.
void watch_menu_tick() {
    if (pressed(kStart)) set_open_close_solo_watch_menu_to1();
    applyAutomationSwitches();
    rearm(&controlstick_lr_enabled, stickX(), joyGetStickXPrevious(kPad));
    rearm(&controlstick_ud_enabled, stickY(), joyGetStickYPrevious(kPad));
    blinkTick();
    // At one frame per tick the item turns 2.5 degrees, a full turn in 144 ticks.
    watch_item_spin_angle = watchWrapAroundPI(watch_item_spin_angle +
                                              float(speedgraphframes) * watch_item_spin_speed * kTwoPi / 360.0f);
    staticTick();
    switch (watch_screen_index) {
    case 0: watch_screen0_navigation(); break;
    case 1:
        if (!watch_item_is_actively_selected) watch_screen1_navigation();
        break;
    case 2:
        controller_options_navigation();
        watch_screen2_navigation();
        break;
    case 3:
        game_options_navigation();
        watch_screen3_navigation();
        break;
    case 4: watch_screen4_navigation(); break;
    default: break;
    }
}

// Nothing calls these accessors: the rules touch the variables directly.
[[maybe_unused]] static int32_t get_controlstick_lr_enabled() { return controlstick_lr_enabled; }
[[maybe_unused]] static void set_controlstick_lr_disabled() { controlstick_lr_enabled = 0; }
[[maybe_unused]] static int32_t get_controlstick_ud_enabled() { return controlstick_ud_enabled; }
[[maybe_unused]] static void set_controlstick_ud_disabled() { controlstick_ud_enabled = 0; }
[[maybe_unused]] static int32_t get_watch_list_stick_held() { return watch_list_stick_held; }
[[maybe_unused]] static void clear_watch_list_stick_held() { watch_list_stick_held = 0; }
[[maybe_unused]] static void reset_watch_item_is_actively_selected() { watch_item_is_actively_selected = 0; }
[[maybe_unused]] static void reset_controller_options_index() { controller_options_index = 0; }
[[maybe_unused]] static void reset_game_options_index() { game_options_index = 0; }
[[maybe_unused]] static void reset_watch_abort_choice() { watch_abort_choice = 0; }

// Toggles the selection, beeping when it turns on.
static void watch_play_beep_sound() {
    watch_item_is_actively_selected ^= 1;
    if (watch_item_is_actively_selected) playSound(kSfxTurn, kLineSelectBeep);
}

int32_t controllerCheckDualControllerTypesAllowed() {
    return joyGetControllerCount() >= 2 && cur_player_get_control_type() > 3 ? 1 : 0;
}

void watch_selection_input() {
    // Page 1 is left out because there the same buttons equip an item in
    // watch_inventory_equip_input.
    if (watch_screen_index != 1 && pressed(kConfirm)) watch_play_beep_sound();
}

void watch_abort_choice_input() {
    // Reads held input, not presses, and keeps the choice while neither side is pushed; right wins
    // over left.
    if (stickX() > 45 || held(kRight)) watch_abort_choice = 1;
    else if (stickX() < -45 || held(kLeft)) watch_abort_choice = 0;
}

void watch_volume_slider_input(uint16_t* volume) {
    // Button and stick steps add up. The stick's share grows smoothly: 8 gives 29, 42 gives 1024
    // and 70 gives 1843, the fixed step used beyond that. The result is clamped before the cast,
    // where a negative value would wrap to a loud one.
    int32_t v = *volume;
    if (held(kRight)) v += 1024;
    else if (held(kLeft)) v -= 1024;
    const int32_t x = stickX();
    if (x > 70) v += 1843;
    else if (x < -70) v -= 1843;
    else if (x >= 8) v += 1024 * (x - 7) / 35;
    else if (x <= -8) v += 1024 * (x + 7) / 35;
    *volume = uint16_t(v < 0 ? 0 : v > 32767 ? 32767 : v);
}

static void game_option_toggle_input(int32_t row) {
    GameOptionEntry& e = game_options_entries[row];
    const int32_t top = e.choice[2] ? 2 : 1;
    int32_t v = e.value;
    if (wantsLeft()) {
        if (v > 0) --v;
    } else if (wantsRight()) {
        if (v < top) ++v;
    }
    // Pushing against either end makes no sound and leaves the stick armed.
    if (v == e.value) return;
    e.value = v;
    controlstick_lr_enabled = 0;
    playSound(kSfxOption, kLineOptionChange);
}

// Both volumes are read and written back in a call even when neither is being edited; the
// selection decides which one the slider changes in between.
void watch_game_options_input() {
    const bool editing = watch_item_is_actively_selected != 0;
    uint16_t music = uint16_t(get_mTrack2Vol());
    if (editing && game_options_index == 0) watch_volume_slider_input(&music);
    set_mTrack2Vol(music);
    uint16_t effects = uint16_t(sndGetSfxSlotFirstNaturalVolume());
    if (editing && game_options_index == 1) watch_volume_slider_input(&effects);
    sndApplyVolumeAllSfxSlot(effects);
    if (editing && game_options_index >= 2) game_option_toggle_input(game_options_index - 2);
}

void watch_list_scroll_tick() {
    PlayerControlStyleList* l = playerControlStyleList();
    scrollList(ScrollList{watch_control_styles_offered, &l->scroll, &l->selected, &l->targetOffset, &l->shownOffset,
                          &l->settled, j_text_trigger ? 14 : 10, 0, true, true});
}

void watch_inventory_scroll_tick() {
    scrollList(ScrollList{tavoinvCountTotalItemsInInv(), &watch_inventory_scroll, &g_curWatchItemIndex,
                          &watch_inventory_target_offset, &watch_inventory_line_offset, &watch_inventory_settled,
                          j_text_trigger ? 14 : 12, 2, watch_item_is_actively_selected == 0, false});
}

void watch_inventory_equip_input() {
    if (watch_equip_glow_timer > 0) --watch_equip_glow_timer;
    // Waits until the text has come to rest, so that the item equipped is the one shown in place.
    if (!watch_inventory_settled) return;
    const int32_t weapon = tavoinvGetTextbyInvIndex(g_curWatchItemIndex);
    // Confirm equips the row even if it is in use already; Start, which also closes the watch,
    // does so when the weapon differs from the one in slot 0.
    if (!pressed(kConfirm) && !(pressed(kStart) && weapon != getCurrentPlayerWeaponId(0))) return;
    currentPlayerUnEquipWeaponWrapper(0, weapon);
    currentPlayerUnEquipWeaponWrapper(1, 0);
    tavoinvSetCurEquippedItem(g_curWatchItemIndex);
    watch_equip_glow_timer = 10;
    playSound(kSfxTurn, kLineEquip);
}

void watch_briefing_navigation() {
    // Saved because turnTo changes the index. Up from 0 goes to 4 without returning, so a down
    // button pressed in the same call then leads to 1; on the other sub-pages up alone counts.
    const int32_t from = mission_brief_index;
    const auto turnTo = [](int32_t sub) {
        mission_brief_index = sub;
        controlstick_ud_enabled = 0;
        watch_item_is_actively_selected = 0;
    };
    if (wantsUp()) {
        turnTo((from + 4) % 5);
        if (from != 0) return;
    }
    if (wantsDown()) turnTo((from + 1) % 5);
}
