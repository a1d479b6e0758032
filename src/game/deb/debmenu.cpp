// debmenu.cpp -- the debug menu: its option table, controller-1 input each game frame, the highlight's moves,
// the options' actions and flags, and its labels on the text grid.
#include <algorithm>
#include <cstdio>

#include "game/boss/boss.h"
#include "game/chr/chr.h"
#include "game/deb/deb.h"
#include "game/deb/debmenu_local.h"
#include "game/gun/gun.h"
#include "game/hostcomm/hostcomm.h"
#include "game/memp/memp.h"
#include "game/player/player.h"
#include "game/player/player_view.h"
#include "game/ramrom/ramrom.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_services.h"
#include "game/vi/vi.h"
#include "platform/input/cont_pad.h"

// One line per group, as the menu's columns show them.
const std::array<const char*, DEBMENU_OPTION_SLOTS> mcm_strings = {
    "move view", "stan view", "tavo view", "level", "region", "scale", "play title", "tavo die",
    "select anim", "gun pos", "flash colour", "hit colour", "music", "sfx", "invincible", "visible", "collisions",
    "all guns", "max ammo",
    "display speed", "background", "props", "stan hit", "stan region", "stan problems", "print man pos",
    "port close", "port inf", "port approx", "pr room loads",
    "show mem use", "show mem bars", "grab rgb", "grab jpeg", "grab task", "rnd walk", "record ramrom", "record 1",
    "record 2", "record 3", "replay ramrom", "save ramrom", "load ramrom",
    "auto y aim", "auto x aim", "K44", "agent", "all", "fast", "objectives",
    "marg top", "marg bot", "marg left", "marg right", "marg reset", "screen size", "screen pos",
    "show patrols", "intro", "intro edit", "intro pos", "world pos", "gun key pos", "vis cvg", "chr num",
    "room blocks", "profile", "obj load", "weapon load",
    "joy2 sky edit", "joy2 hits edit", "joy2 detail edit", "explosion info", "magic fog", "gun watch pos",
    "testing man pos", "fog",
};

// Each entry is one past its group's last option id: group 0 holds ids 0 to 7, group 1 holds 8 to
// 18, and 77 ends the eighth. An option id is its index in mcm_strings and also its case number in
// runOption, so inserting a label means shifting these ends and the cases with it.
const std::array<int32_t, DEBMENU_GROUP_ENDS> g_DebugMenuOffsets = {8, 19, 30, 43, 50, 57, 69, 77, -1};

namespace {

// Columns at x 8, 25, 40 and 57; the upper block's rows start at y 5, the lower block's at 20.
constexpr std::array<int32_t, 4> kColumnX = {8, 25, 40, 57};

// Walks the groups and gives each option a row counted from its group's first id. Id 45 lies in
// group 4 (43 to 49), so x is kColumnX[0] = 8 and y is 20 + 45 - 43 = 22. Slots 77 to 79 belong to
// no group and stay at (0, 0).
constexpr std::array<DebugMenuPosition, DEBMENU_OPTION_SLOTS> positionTable() {
    std::array<DebugMenuPosition, DEBMENU_OPTION_SLOTS> p{};
    int32_t first = 0;
    for (int32_t g = 0; g < DEBMENU_GROUP_ENDS - 1; ++g) {
        const int32_t end = g_DebugMenuOffsets[size_t(g)];
        for (int32_t id = first; id < end; ++id)
            p[size_t(id)] = {kColumnX[size_t(g % 4)], (g < 4 ? 5 : 20) + id - first};
        first = end;
    }
    return p;
}

} // namespace

// Stays below g_DebugMenuOffsets, which positionTable reads: the ends must have their values
// before the places are worked out.
const std::array<DebugMenuPosition, DEBMENU_OPTION_SLOTS> g_DebugMenuPositions = positionTable();

int32_t show_debug_menu_flag;
const char* const* g_DMenuCurLabels;
const DebugMenuPosition* g_DMenuCurPositions;
const int32_t* g_DMenuCurOffsets;
int32_t g_DMenuNumGroups, g_DMenuNumOptions, g_DMenuSelectedOption;
// g_DebugMode is the mode in force and g_DebugHighlightedOption the one chosen last, which takes
// over when the menu closes. Despite its name the latter is not the menu's cursor; that is
// g_DMenuSelectedOption.
int32_t g_DebugMode = DEBMENU_VIEW_PLAYER, g_DebugHighlightedOption = DEBMENU_VIEW_PLAYER;
int32_t debug_freeze_processing = DEBMENU_VIEW_PLAYER, debug_render_raster = DEBMENU_VIEW_PLAYER;
int32_t g_DMenuScaleIndex = 2;
// Countdowns rather than plain flags: 0 is idle, and a request starts them at 1 for stepGrab to
// advance.
int32_t g_DebugScreenshotFlagRgb, g_DebugScreenshotFlagJpg;

// These two start switched on, so debmenuResetOptions sets them to 1 apart from the flags it
// clears.
int32_t debug_do_draw_bg = 1, debug_do_draw_obj = 1;
int32_t memusage_display_flag, debug_stanhit_flag, debug_stanregion_flag, debug_stan_problems_flag, debug_man_pos_flag,
    debug_portal_flag, debug_prroomloads_flag, debug_enable_taskgrab_flag, debug_K44_unlock_flag, debug_fast_tavo_flag,
    debug_all_obj_complete_flag, debug_VisCVG_flag, debug_chrnum_flag, debug_profile_flag, debug_joy2skyedit_flag,
    debug_joy2hitsedit_flag, debug_joy2detailedit_flag, debug_explosioninfo_flag, debug_gunwatchpos_flags,
    g_DebugManPos;

namespace {

// All three scale indexes hold the same values, so changing the index does not move the labels.
constexpr std::array<int32_t, DEBMENU_SCALES> g_DMenuXScales = {4, 4, 4};
constexpr std::array<int32_t, DEBMENU_SCALES> g_DMenuYScales = {7, 7, 7};

// Set when Start closes the menu and used up by the next debug_menu_processor call.
bool s_modeReturnsNextFrame;

void flip(int32_t& flag) { flag = !flag; }

// The group holding an option of the installed menu, or -1.
int32_t groupOf(int32_t id) {
    // The ends are exclusive, so id 19 fails the test against end 19 and falls in group 2. A
    // negative id, an id past the last end, or no installed menu gives -1, on which the moves do
    // nothing.
    int32_t first = 0;
    for (int32_t g = 0; g < g_DMenuNumGroups; ++g) {
        if (id >= first && id < g_DMenuCurOffsets[g]) return g;
        first = g_DMenuCurOffsets[g];
    }
    return -1;
}
int32_t groupFirst(int32_t g) { return g == 0 ? 0 : g_DMenuCurOffsets[g - 1]; }
int32_t groupLast(int32_t g) { return g_DMenuCurOffsets[g] - 1; }

// The same row in another group, clamped to that group's last option.
void moveToGroup(int32_t step) {
    const int32_t g = groupOf(g_DMenuSelectedOption);
    if (g < 0) return;
    // The row is worked out afresh on each move and is not remembered. From id 42 (group 3, row
    // 12) a step right wants 43 + 12 = 55 and is clamped to 49; stepping left again lands on row
    // 6, id 36.
    const int32_t row = g_DMenuSelectedOption - groupFirst(g);
    // Adding the group count keeps the sum from going negative: a step left from group 0 of 8
    // gives (0 - 1 + 8) % 8 = 7.
    const int32_t to = (g + step + g_DMenuNumGroups) % g_DMenuNumGroups;
    g_DMenuSelectedOption = std::min(groupFirst(to) + row, groupLast(to));
}

void moveInGroup(int32_t step) {
    const int32_t g = groupOf(g_DMenuSelectedOption);
    if (g < 0) return;
    const int32_t id = g_DMenuSelectedOption + step;
    // Wraps inside the group: a step up from 43 gives 42, which is before group 4, so the
    // highlight goes to 49.
    g_DMenuSelectedOption = id < groupFirst(g) ? groupLast(g) : id > groupLast(g) ? groupFirst(g) : id;
}

// Sets what is shown, what is ticked and the mode chosen last together, so they agree. g_DebugMode
// is left alone; it takes the value through setDebugMode once the menu has closed.
void setView(int32_t view) { g_DebugHighlightedOption = debug_freeze_processing = debug_render_raster = view; }

// Blanks the video output while the grab is pending; stepGrab lifts the blanking. Choosing the
// option again before the grab has run starts the count over.
void requestGrab(int32_t& countdown) {
    countdown = 1;
    osViBlack(1);
}

void stepGrab(int32_t& countdown, void (*grab)()) {
    if (countdown == 0) return;
    // Compares the value before the increment: the calls that find 1 and 2 only count, and the one
    // that finds 3 grabs. As debug_menu_processor steps the countdowns before it runs options, the
    // grab comes on the third call after the request.
    if (countdown++ != 3) return;
    grab();
    countdown = 0;
    viSetColorMode16Bit();
    osViBlack(0);
}

void allPlayersAllGunsFlip() {
    for (int32_t i = 0; i < getPlayerCount(); ++i) {
        set_cur_player(i);
        tavoinvSetAllGunsFlag(!tavoinvGetAllGunsFlag());
    }
}

void allPlayersMaxAmmo() {
    // The ammo call works on the current player, so the loop has to switch players; the earlier
    // selection is put back afterwards for the caller.
    const int32_t previous = get_cur_playernum();
    for (int32_t i = 0; i < getPlayerCount(); ++i) {
        set_cur_player(i);
        set_max_ammo_for_cur_player();
    }
    set_cur_player(previous);
}

void runOption(int32_t id) {
    // The ids are indexes into mcm_strings. Some options act at once, some flip a flag, and others
    // only become the mode chosen last.
    switch (id) {
    case 0: debmenuHandleMoveView(); break;
    case 1: debmenuHandleStanView(); break;
    case 2: debmenuHandleTavoView(); break;
    case 3:
    case 4:
    case 5:
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13:
    case 55:
    case 56:
    case 59:
    case 62:
    case 73:
    // These options do nothing by themselves here: the id is stored and becomes the value of
    // getDebugMode after the menu closes. Choosing "flash colour" makes that value 10. The current
    // view stays as it was.
    case 76: g_DebugHighlightedOption = id; break;
    case 6: bossSetLoadedStage(90); break;
    case 7: tavoviewKillCurrentPlayer(); break;
    case 14: set_tavoata_invincible_flag(!get_tavoata_invincible_flag()); break;
    case 15: tavoviewSetVisibleToGuardsFlag(!tavoviewGetVisibleToGuardsFlag()); break;
    case 16: set_obj_collision_flag(!get_obj_collision_flag()); break;
    case 17: allPlayersAllGunsFlip(); break;
    case 18: allPlayersMaxAmmo(); break;
    case 19:
        flip(memusage_display_flag);
        if (!memusage_display_flag) debmenuReset(); // the metrics leave their text behind
        break;
    case 20: flip(debug_do_draw_bg); break;
    case 21: flip(debug_do_draw_obj); break;
    case 22: flip(debug_stanhit_flag); break;
    case 23: flip(debug_stanregion_flag); break;
    case 24: flip(debug_stan_problems_flag); break;
    case 25: flip(debug_man_pos_flag); break;
    case 26:
    case 27:
    case 28: flip(debug_portal_flag); break; // three labels, one portal tool
    case 29: flip(debug_prroomloads_flag); break;
    case 30: bossEnableShowMemUseFlag(); break;
    case 31: bossMemBarsFlagToggle(); break;
    case 32: requestGrab(g_DebugScreenshotFlagRgb); break;
    case 33: requestGrab(g_DebugScreenshotFlagJpg); break;
    case 34: flip(debug_enable_taskgrab_flag); break;
    case 36:
    case 37:
    case 38:
    // Maps the four record options to slots 0 to 3; "record 2", id 38, selects slot 2.
    case 39: setRamRomRecordSlot(id - 36); break;
    case 40: replay_recorded_ramrom_from_host(); break;
    case 41: save_ramrom_to_devtool(); break;
    case 42: load_ramrom_from_devtool(); break;
    case 43: set_TAVOdata_autoaim_y(!get_TAVOdata_autoaim_y()); break;
    case 44: set_TAVOdata_autoaim_x(!get_TAVOdata_autoaim_x()); break;
    case 45: flip(debug_K44_unlock_flag); break;
    case 46: flip(debug_enable_agent_levels_flag); break;
    case 47: flip(debug_enable_all_levels_flag); break;
    case 48: flip(debug_fast_tavo_flag); break;
    case 49: flip(debug_all_obj_complete_flag); break;
    case 57: set_show_patrols_flag(!get_show_patrols_flag()); break;
    case 58: tavoviewSetCameraMode(3); break;
    case 63: flip(debug_VisCVG_flag); break;
    case 64: flip(debug_chrnum_flag); break;
    case 66: flip(debug_profile_flag); break;
    case 67: debug_object_load_all_models(); break;
    case 68: debug_weapon_load_table(); break;
    case 69: flip(debug_joy2skyedit_flag); break;
    case 70: flip(debug_joy2hitsedit_flag); break;
    case 71: flip(debug_joy2detailedit_flag); break;
    case 72: flip(debug_explosioninfo_flag); break;
    case 74: flip(debug_gunwatchpos_flags); break;
    case 75: flip(g_DebugManPos); break;
    default: break; // labels without an effect
    }
}

} // namespace

void debmenuResetOptions() {
    show_debug_menu_flag = 0;
    s_modeReturnsNextFrame = false;
    // With no tables the counts below must be zero as well, since rendering and the moves rely on
    // them to stay away from the null pointers. debmenuSetMenu has to run before the menu shows
    // anything.
    g_DMenuCurLabels = nullptr;
    g_DMenuCurPositions = nullptr;
    g_DMenuCurOffsets = nullptr;
    g_DMenuNumGroups = g_DMenuNumOptions = g_DMenuSelectedOption = 0;
    g_DebugMode = g_DebugHighlightedOption = DEBMENU_VIEW_PLAYER;
    debug_freeze_processing = debug_render_raster = DEBMENU_VIEW_PLAYER;
    g_DMenuScaleIndex = 2;
    g_DebugScreenshotFlagRgb = g_DebugScreenshotFlagJpg = 0;
    // A new flag that starts switched off has to be added to this list, or it keeps its value
    // across a reset. The two stage-opening toggles defined outside this file are cleared here
    // too.
    for (int32_t* f : {&memusage_display_flag,
                       &debug_stanhit_flag,
                       &debug_stanregion_flag,
                       &debug_stan_problems_flag,
                       &debug_man_pos_flag,
                       &debug_portal_flag,
                       &debug_prroomloads_flag,
                       &debug_enable_taskgrab_flag,
                       &debug_K44_unlock_flag,
                       &debug_enable_agent_levels_flag,
                       &debug_enable_all_levels_flag,
                       &debug_fast_tavo_flag,
                       &debug_all_obj_complete_flag,
                       &debug_VisCVG_flag,
                       &debug_chrnum_flag,
                       &debug_profile_flag,
                       &debug_joy2skyedit_flag,
                       &debug_joy2hitsedit_flag,
                       &debug_joy2detailedit_flag,
                       &debug_explosioninfo_flag,
                       &debug_gunwatchpos_flags,
                       &g_DebugManPos})
        *f = 0;
    debug_do_draw_bg = debug_do_draw_obj = 1;
}

int32_t debug_menu_processor(int8_t, int8_t, uint16_t held, uint16_t pressed) {
    // The grabs are stepped before the closed-menu return below, so one requested just before the
    // menu closes still finishes and the picture comes back.
    stepGrab(g_DebugScreenshotFlagRgb, hostGrabRgb32bit);
    stepGrab(g_DebugScreenshotFlagJpg, hostGrabJpg32bit);
    // Comes before the opening test so that a menu reopened on the very next call still finds the
    // restored mode in g_DebugMode and can save it again.
    if (s_modeReturnsNextFrame) {
        s_modeReturnsNextFrame = false;
        setDebugMode();
    }
    if (!show_debug_menu_flag) {
        // Comparing with the whole mask demands both C buttons together; either alone leaves the
        // menu closed. The opening call returns at once, so its newly pressed buttons neither move
        // the highlight nor run an option.
        if ((held & (CONT_C_UP | CONT_C_DOWN)) != (CONT_C_UP | CONT_C_DOWN)) return 0;
        show_debug_menu_flag = 1;
        stop_recording_ramrom();
        return 1;
    }
    // Runs on the first call after opening and saves the mode in force, so closing without a
    // choice gives it back. From then on g_DebugMode is -2 and the saved value is not overwritten,
    // which lets a choice made in the menu survive.
    if (g_DebugMode != DEBMENU_MODE_NONE) {
        g_DebugHighlightedOption = g_DebugMode;
        g_DebugMode = DEBMENU_MODE_NONE;
    }
    const struct {
        uint16_t button;
        void (*move)();
    } moves[] = {{CONT_DPAD_LEFT, gotoLeftDebugOption},
                 {CONT_DPAD_RIGHT, gotoRightDebugOption},
                 {CONT_DPAD_UP, gotoAboveDebugOption},
                 {CONT_DPAD_DOWN, gotoBelowDebugOption}};
    // Each direction is tested on its own, so a diagonal press makes both moves, the sideways one
    // first.
    for (const auto& m : moves)
        if (pressed & m.button) {
            m.move();
            g_DebugMode = DEBMENU_MODE_NONE;
        }
    // Follows the moves, so a direction pressed together with A runs the option just reached.
    // Start runs the highlighted option as well, before closing the menu.
    if (pressed & (CONT_A | CONT_START)) runOption(g_DMenuSelectedOption);
    if (pressed & CONT_START) {
        // The labels stay in the text grid until it is emptied, so closing has to clear them.
        if (show_debug_menu_flag == 1) debmenuReset();
        show_debug_menu_flag = 0;
        // The mode chosen last takes over again (the player's buttons come back in mode 2), from the next
        // frame: the Start that closes the menu must not also reach the player and open the watch.
        s_modeReturnsNextFrame = true;
        return 0;
    }
    return show_debug_menu_flag;
}

// Only the pointers are stored, so the three arrays must outlive the menu's use. The highlight is
// not changed; if its id lies outside the new menu, the moves do nothing until it is set again.
void debmenuSetMenu(const char* const* labels, const DebugMenuPosition* positions, const int32_t* offsets) {
    g_DMenuCurLabels = labels;
    g_DMenuCurPositions = positions;
    g_DMenuCurOffsets = offsets;
    g_DMenuNumGroups = 0;
    // Doubles as the previous group's end in the loop, so it must start at 0. The built-in ends
    // raise it through 8, 19 and so on to 77; then -1 is not greater than 77 and the loop stops
    // with eight groups.
    g_DMenuNumOptions = 0;
    // Group ends only grow; anything else ends the list.
    while (g_DMenuNumGroups < DEBMENU_OPTION_SLOTS && offsets[g_DMenuNumGroups] > g_DMenuNumOptions &&
           offsets[g_DMenuNumGroups] <= DEBMENU_OPTION_SLOTS)
        g_DMenuNumOptions = offsets[g_DMenuNumGroups++];
}

// Installing the menu again keeps the highlight where it was.
void debugmenuUpdate() { debmenuSetMenu(mcm_strings.data(), g_DebugMenuPositions.data(), g_DebugMenuOffsets.data()); }

Gfx* debugmenuRender(Gfx* gdl) {
    const int32_t xs = g_DMenuXScales[size_t(g_DMenuScaleIndex)], ys = g_DMenuYScales[size_t(g_DMenuScaleIndex)];
    for (int32_t id = 0; id < g_DMenuNumOptions; ++id) {
        if (id == g_DMenuSelectedOption)
            debmenuSetFgColour(192, 0, 0, 192);
        else
            debmenuSetFgColour(192, 192, 192, 192);
        // Turns menu units into grid cells with integer division: place (8, 5) gives (32 - 20) / 4
        // = 3 and (35 - 8) / 7 = 3, so the first label starts at column 3, row 3.
        debmenuSetPos((xs * g_DMenuCurPositions[id].x - 20) / 4, (ys * g_DMenuCurPositions[id].y - 8) / 7);
        // A null label leaves its place blank.
        if (const char* label = g_DMenuCurLabels[id]) debmenuPrintString(label);
    }
    return gdl;
}

void debmenuSetScaleIndex(int32_t index) {
    // An index out of range is ignored, because debugmenuRender uses the stored one without
    // checking it.
    if (index >= 0 && index < DEBMENU_SCALES) g_DMenuScaleIndex = index;
}

int32_t get_highlighted_debug_option() { return g_DMenuSelectedOption; }
// Stored as given. An id outside the menu highlights nothing, and the moves cannot bring it back.
void set_highlighted_debug_option(int32_t id) { g_DMenuSelectedOption = id; }
void gotoAboveDebugOption() { moveInGroup(-1); }
void gotoBelowDebugOption() { moveInGroup(1); }
void gotoLeftDebugOption() { moveToGroup(-1); }
void gotoRightDebugOption() { moveToGroup(1); }

void debmenuHandleMoveView() {
    resetDebugCameraToPlayerPosition();
    setView(DEBMENU_VIEW_FREE_CAMERA);
}
void debmenuHandleStanView() {
    maybe_solo_intro_camera_handler();
    setView(DEBMENU_VIEW_STAN);
}
// Differs from the standing-tile view only in the view it sets; both call the same camera handler
// first.
void debmenuHandleTavoView() {
    maybe_solo_intro_camera_handler();
    setView(DEBMENU_VIEW_PLAYER);
}

int32_t getDebugMode() { return g_DebugMode; }
void setDebugMode() { g_DebugMode = g_DebugHighlightedOption; }
int32_t get_debug_render_raster() { return debug_render_raster; }
int32_t get_debug_freeze_processing() { return debug_freeze_processing; }
int32_t get_memusage_display_flag() { return memusage_display_flag; }
int32_t get_debug_VisCVG_flag() { return debug_VisCVG_flag; }
void set_debug_VisCVG_flag(int32_t on) { debug_VisCVG_flag = on; }
int32_t get_debug_taskgrab_val() { return debug_enable_taskgrab_flag; }

void debugTaskGrabCheck(uint16_t held, uint16_t pressed) {
    constexpr uint16_t kGrabButtons = 0xC000; // A and B
    constexpr uint32_t kGrabBytes = 0x400000;
    constexpr int32_t kMaxCoreNames = 100;
    // A size no answer of a host can leave: the query leaves it untouched when nothing answers.
    constexpr uint32_t kNoAnswer = 0xFFFFFFFFu;
    // The `pressed` test makes this fire once per press and not on every frame the buttons are
    // held: holding A and then pressing B passes, and the next frame, with nothing newly pressed,
    // does not.
    if (!debug_enable_taskgrab_flag || (held & kGrabButtons) != kGrabButtons || !(pressed & kGrabButtons)) return;
    char name[32];
    for (int32_t n = 1; n <= kMaxCoreNames; ++n) {
        std::snprintf(name, sizeof name, "core.%d", n);
        // Set afresh on each pass, so a size reported for an earlier name cannot pass for an
        // answer to this one.
        uint32_t size = kNoAnswer;
        // A nonzero result means the name is taken, so core.1 is followed by core.2 and so on. If
        // all 100 are taken the loop ends with nothing sent and no message.
        if (hostcommHostCheckFileExists(name, &size)) continue;
        if (size == kNoAnswer) {
            std::fprintf(stderr, "[DEBUG] grab task: no development host answers; no core dump sent\n");
            return;
        }
        const size_t pool = mempPoolSize();
        // Caps the dump at 0x400000 bytes; a smaller pool is sent whole, so the read never runs
        // past its end.
        const uint32_t length = pool < kGrabBytes ? uint32_t(pool) : kGrabBytes;
        hostcommHostSendDump(name, mempPoolBase(), length);
        std::fprintf(stderr, "[DEBUG] grab task: %u bytes sent as %s\n", length, name);
        return;
    }
}
// "port close", "port inf" and "port approx" share this flag, so choosing two of them in turn
// switches it on and off again.
int32_t get_debug_portal_flag() { return debug_portal_flag; }
int32_t get_debug_joy2skyedit_flag() { return debug_joy2skyedit_flag; }
int32_t get_debug_joy2detailedit_flag() { return debug_joy2detailedit_flag; }
int32_t get_debug_stanhit_flag() { return debug_stanhit_flag; }
int32_t get_debug_stanregion_flag() { return debug_stanregion_flag; }
int32_t get_debug_stan_problems_flag() { return debug_stan_problems_flag; }
int32_t get_debug_do_draw_bg() { return debug_do_draw_bg; }
int32_t get_debug_do_draw_obj() { return debug_do_draw_obj; }
int32_t get_debug_explosioninfo_flag() { return debug_explosioninfo_flag; }
int32_t get_debug_all_obj_complete_flag() { return debug_all_obj_complete_flag; }
int32_t get_debug_K44_unlock_flag() { return debug_K44_unlock_flag; }
int32_t debugIsRoomStateDebugEnabled() { return debug_prroomloads_flag; }
int32_t get_debug_fast_tavo_flag() { return debug_fast_tavo_flag; }
void set_debug_fast_tavo_flag(int32_t on) { debug_fast_tavo_flag = on; }
int32_t get_debug_man_pos_flag() { return debug_man_pos_flag; }
// Separate from get_debug_man_pos_flag: this one follows "testing man pos" (id 75), the other
// "print man pos" (id 25).
int32_t get_debug_testingmanpos_flag() { return g_DebugManPos; }
void set_debug_testingmanpos_flag(int32_t on) { g_DebugManPos = on; }
int32_t get_debug_joy2hitsedit_flag() { return debug_joy2hitsedit_flag; }
int32_t get_debug_gunwatchpos_flag() { return debug_gunwatchpos_flags; }
int32_t get_debug_chrnum_flag() { return debug_chrnum_flag; }
int32_t get_debug_profile_flag() { return debug_profile_flag; }
