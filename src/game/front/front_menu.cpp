// front_menu.cpp -- the menu state machine of the title stage: pending changes, the per-frame order,
// the dispatch of the 26 menus, the boot defaults and the choice of the first menu at every entry.
#include <cstdint>
#include <cstdio>

#include "game/blood/blood.h"
#include "game/boss/boss.h"
#include "game/file/file.h"
#include "game/front/front_local.h"
#include "game/lv/lv.h"
#include "game/lv/lv_menu_hooks.h"
#include "game/memp/memp.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/player/player.h"
#include "game/ramrom/ramrom.h"
#include "game/vi/vi.h"
#include "platform/config/config.h"
#include "platform/diag/diag.h"

// Menu changes are requests: a destination goes into maybe_prev_menu to be entered directly, or
// into menu_update to pass through menu 23 first, where the screen size is settled. menu_init
// carries them out, running the old menu's leave step, the new one's enter step and then its input
// step, and menu_jump_constructor_handler draws whichever menu is current by then. Both find the
// steps in kMenus by menu number. init_menus_or_reset picks the first menu for a title stage but
// keeps the menu_update it finds, so initGameData must have run before the first entry, and a
// finished stage can leave its follow-up menu waiting there.
int32_t current_menu = MENU_NONE;
// Negative means no request. Otherwise it is the menu to reach by way of menu 23, and it stays set
// until that menu's timer has run out.
int32_t menu_update = MENU_NONE;
// The menu to enter at the next menu_init, negative for none. menu_init empties it as it takes it.
int32_t maybe_prev_menu = MENU_NONE;
int32_t g_MenuTimer = 0;
// 1 selects 440x330 and 0 selects 320x240. menu_init changes it only while menu 23 is current, so
// other menus keep the size they were entered with.
int32_t screen_size = 0;
int32_t is_emulating_spectrum = 0;
int32_t is_first_time_on_legal_screen = 1;
int32_t is_first_time_on_main_menu = 1;
int32_t prev_keypresses = 0;
int32_t maybe_is_in_menu = 1;
ModelInstance* logoinst = nullptr;
ModelInstance* walletinst[4] = {};
uint8_t* ptr_logo_and_wallettavo_DL = nullptr;
uint8_t* ptr_menu_videobuffer = nullptr;
int32_t folder_selection_screen_option_icon = 0;
int32_t mission_failed_or_aborted = 0;
int32_t folder_selected_for_deletion = -1;
int32_t folder_selected_for_deletion_choice = 1;
int32_t tab_start_highlight = 0, tab_next_highlight = 0, tab_prev_highlight = 0;
int32_t full_actor_intro = 0;
int32_t intro_character_index = 0;
int32_t intro_animation_count = 0;
int32_t randomly_selected_intro_animation = 0;
ModelInstance* cast_model = nullptr;
ModelInstance* cast_model_weapon = nullptr;
int32_t g_AppendCheatMultiPlayer = 0;

constexpr int32_t MENU_SWITCH_SCREENS_FRAMES = 3; // menu 23 hands over once its timer exceeds this
// The 440x330 screen's second frame buffer: usable bytes, and the allocation with room to align its
// start to 64.
constexpr uint32_t FRONT_VIDEO_BUFFER_BYTES = 307200;
constexpr uint32_t FRONT_VIDEO_BUFFER_ALLOC = FRONT_VIDEO_BUFFER_BYTES + 64;

// Menu 11 and menu 23's steps.
static void init_menu0B_runstage();
static void interface_menu0B_runstage_choice();
static void interface_menu17_switchscreens();
static Gfx* constructor_menu17_switchscreens(Gfx* gdl);

namespace {

// A null step is skipped: menu_init and runInput test for it before calling, and a menu without a
// picture adds nothing to the display list.
struct MenuSteps {
    void (*enter)();
    void (*leave)();
    void (*input)();
    Gfx* (*picture)(Gfx*);
    bool wallet; // the enter step ends by loading the folder model when it is missing
};

// Indexed directly by menu number, so the rows must stay in numeric order; a row inserted or moved
// would give every menu after it the steps of another.
const MenuSteps kMenus[MENU_COUNT] = {
    {init_menu00_legalscreen, update_menu00_legalscreen, interface_menu00_legalscreen, constructor_menu00_legalscreen, false},
    {init_menu01_korrinth, update_menu01_korrinth, interface_menu01_korrinth, constructor_menu01_korrinth, false},
    {init_menu02_pelklogo, update_menu02_pelkwane, interface_menu02_pelkwane, constructor_menu02_pelkwane, false},
    {init_menu03_eyeintro, update_menu_03_eye, interface_menu03_eye, eyeIntroConstructor, false},
    {init_menu04_quellsparlogo, update_menu04_quellspar, interface_menu04_quellsparlogo, constructor_menu04_quellsparlogo, false},
    {init_menu05_fileselect, update_menu05_filesel, interface_menu05_fileselect, constructor_menu05_fileselect, false},
    {init_menu06_modeselect, nullptr, interface_menu06_modesel, constructor_menu06_modesel, true},
    {init_menu07_missionselect, frontLeaveMissionSelect, interface_menu07_missionsel, constructor_menu07_missionsel, true},
    {init_menu08_difficultyselect, nullptr, interface_menu08_difficulty, constructor_menu08_difficulty, true},
    {init_menu09_K44difficultyselect, nullptr, interface_menu09_K44options, constructor_menu09_K44options, true},
    {init_menu0A_briefing, update_menu0A_briefing, interface_menu0A_briefing, constructor_menu0A_briefing, false},
    {init_menu0B_runstage, nullptr, interface_menu0B_runstage_choice, nullptr, false},
    {init_menu0C_missionfailed, nullptr, interface_menu0C_missionfailed, constructor_menu0C_missionfailed, false},
    {init_menu0D_missioncomplete, nullptr, interface_menu0D_missioncomplete, constructor_menu0D_missioncomplete, false},
    {init_menu0E_mpoptions, nullptr, interface_menu0E_mpoptions, constructor_menu0E_mpoptions, false},
    {init_menu0f_mpcharsel, nullptr, interface_menu0F_mpcharsel, constructor_menu0F_mpcharsel, false},
    {init_menu10_mphandicap, nullptr, interface_menu10_mphandicap, constructor_menu10_mphandicap, true},
    {init_menu11_mpcontrol, nullptr, interface_menu11_mpcontrols, constructor_menu11_mpcontrol, true},
    {init_menu12_mpstage, nullptr, interface_menu12_mpstage, constructor_menu12_mpstage, true},
    {init_menu13_mpscenariosel, nullptr, interface_menu13_mpscenario, constructor_menu13_mpscenario, true},
    {init_menu14_mpteamsel, nullptr, interface_menu14_mpteams, constructor_menu14_mpteams, true},
    {init_menu15_cheat, update_menu15_cheat, interface_menu15_cheat, constructor_menu15_cheat, true},
    {nullptr, nullptr, nullptr, constructor_menu16_nocontrollers, false},
    {nullptr, nullptr, interface_menu17_switchscreens, constructor_menu17_switchscreens, false},
    {init_menu18_displaycast, update_menu18_displaycast, interface_menu18_displaycast, constructor_menu18_displaycast, false},
    {init_menu19_spectrum, nullptr, interface_menu19_spectrum, constructor_menu19_spectrum, false},
};

// Both sizes are 4:3 (320/240 and 440/330), which is why setScreen can use one aspect for either.
constexpr int16_t kSmallW = 320, kSmallH = 240, kLargeW = 440, kLargeH = 330;

bool inMenuRange(int32_t id, int32_t last) { return id >= 0 && id <= last; }

// A number outside the table, such as the negative one for no menu, is ignored, so callers can
// pass current_menu unchecked.
void runInput(int32_t id) {
    if (inMenuRange(id, MENU_COUNT - 1) && kMenus[id].input) kMenus[id].input();
}

// Gives the video mode, the view and the player's screen the same size, so they can't disagree.
// The large screen also puts ptr_menu_videobuffer in place of the second frame buffer, but only
// while the default one is still set and the allocation succeeded.
void setScreen(int16_t w, int16_t h, bool large) {
    // Without separate console frame buffers only the exchange of the pointer is kept.
    if (large && viGetFrameBuf2() == cfb_16 + VI_CFB_HALF_BYTES && ptr_menu_videobuffer)
        viSetFrameBuf2(ptr_menu_videobuffer);
    viSetAspect(4.0f / 3.0f);
    viSetXY(w, h);
    viSetBuf(w, h);
    set_cur_player_screen_size(w, h);
    viSetViewSize(w, h);
    set_cur_player_viewport_size(0, 0);
    viSetViewPosition(0, 0);
}

void startStageMusic(int32_t stage) { lvlPlayMusicTrack1(getmusictrack_or_randomtrack(stage)); }

} // namespace

// Only records the request; nothing changes until menu_init runs. The two menus named here also
// raise is_emulating_spectrum, which menu_init reads and clears when it next finds menu 23
// current.
void frontChangeMenu(MenuId menu, int32_t viaSwitch) {
    if (menu == MENU_RUN_STAGE || menu == MENU_HOME_COMPUTER) is_emulating_spectrum = 1;
    if (viaSwitch)
        menu_update = menu;
    else
        maybe_prev_menu = menu;
}

MenuId get_currentmenu() { return current_menu; }
void reset_menutimer() { g_MenuTimer = 0; }

// Runs in a fixed order: screen size, leave step, change of menu, enter step, input step. A frame
// without a request goes from the size straight to the input step.
void menu_init() {
    bool large;
    if (current_menu == MENU_SWITCH_SCREENS) {
        // The flag is used up by the frame that reads it, and screen_size keeps the result for the
        // menus that follow.
        large = !is_emulating_spectrum;
        is_emulating_spectrum = 0;
        screen_size = large ? 1 : 0;
    } else {
        large = screen_size == 1;
    }
    setScreen(large ? kLargeW : kSmallW, large ? kLargeH : kSmallH, large);

    const int32_t m = current_menu;
    if (menu_update < 0 && maybe_prev_menu < 0) return runInput(m);

    // Runs while current_menu still names the old menu. Menu 23 is excluded because it is seen
    // here on several frames in a row while a request waits. The range stops one short of the last
    // row, whose leave step is null anyway.
    if (m != MENU_SWITCH_SCREENS && inMenuRange(m, MENU_COUNT - 2) && kMenus[m].leave) kMenus[m].leave();
    // A switched request makes menu 23 current and restarts its timer once; on later frames menu
    // 23 is already current and the timer must go on counting.
    if (menu_update >= 0) {
        if (m != MENU_SWITCH_SCREENS) {
            current_menu = MENU_SWITCH_SCREENS;
            g_MenuTimer = 0;
        }
        // Until menu 23 hands over, its own input step is all that runs. If a direct request is
        // set as well, that one is entered now and menu_update stays pending.
        if (maybe_prev_menu < 0) return runInput(MENU_SWITCH_SCREENS);
    } else if (maybe_prev_menu < 0) {
        return runInput(m);
    }

    const int32_t d = maybe_prev_menu;
    current_menu = d;
    // Cleared before the enter step, so a request made by that step is not wiped out.
    maybe_prev_menu = MENU_NONE;
    // A number past the table becomes current but has no steps to run.
    if (d >= MENU_COUNT) return;
    if (kMenus[d].enter) kMenus[d].enter();
    // Done after the enter step, which may already have loaded the folder model; loading is needed
    // only when slot 0 is still empty.
    if (kMenus[d].wallet && !walletinst[0]) load_wallettavo();
    // Reads current_menu again instead of using d, so an enter step that changes the menu gets the
    // right input step.
    runInput(current_menu);
}

// An active level selector replaces the menu's picture altogether. With nothing to draw, the list
// comes back unchanged.
Gfx* menu_jump_constructor_handler(Gfx* gdl) {
    if (pc_level_selector_is_active()) return pc_level_selector_constructor(gdl);
    if (!inMenuRange(current_menu, MENU_COUNT - 1) || !kMenus[current_menu].picture) return gdl;
    return kMenus[current_menu].picture(gdl);
}

// ---- Menu 23: four empty frames that settle the screen size ----

static void interface_menu17_switchscreens() {
    viSetFovY(60.0f);
    viSetAspect(4.0f / 3.0f);
    viSetZRange(100.0f, 10000.0f);
    viSetUseZBuf(0);
    g_MenuTimer += 1;
    // The timer is 1 on the frame the switch begins, then 2, 3 and 4; at 4 it exceeds the limit
    // and the destination moves to maybe_prev_menu, to be entered by the next menu_init. A raised
    // is_emulating_spectrum holds the handover back.
    if (g_MenuTimer > MENU_SWITCH_SCREENS_FRAMES && !is_emulating_spectrum) {
        maybe_prev_menu = menu_update;
        menu_update = MENU_NONE;
    }
}

static Gfx* constructor_menu17_switchscreens(Gfx* gdl) { return insert_imageDL(gdl); }

// ---- Menu 11: runs the chosen stage and leaves the menu that follows it pending ----

static void init_menu0B_runstage() {
    // Relies on earlier menus having filled in selected_stage and selected_difficulty, which are
    // -1 at boot.
    bossSetLoadedStage(selected_stage);
    lvlSetSelectedDifficulty(selected_difficulty);
    startStageMusic(selected_stage);
}

// The menu chosen here is the one shown after the stage, because init_menus_or_reset does not
// clear menu_update on the way back in. The tests are in order of priority: a true result from
// interface_menu0B_runstage beats multiplayer, and multiplayer beats the final stage.
static void interface_menu0B_runstage_choice() {
    if (interface_menu0B_runstage()) {
        menu_update = MENU_LEGAL;
    } else if (gamemode == 1) {
        menu_update = MENU_MP_OPTIONS;
    } else if (selected_stage == FRONT_FINAL_STAGE) {
        full_actor_intro = 1;
        intro_character_index = 0;
        menu_update = MENU_CAST_ROLL;
    } else {
        menu_update = MENU_MISSION_STATUS;
    }
}

// ---- Boot defaults and the title-stage entry ----

namespace {

// What the level and the player's view call of the menus and the watch.
constexpr LvMenuHooks kMenuHooks = {
    .init_menus_or_reset = init_menus_or_reset,
    .menu_init = menu_init,
    .menu_jump_constructor_handler = menu_jump_constructor_handler,
    .init_watch_at_start_of_stage = init_watch_at_start_of_stage,
    .mpwatchUnpauseGame = mpwatchUnpauseGame,
    .mpwatchTickPlayerMenu = mpwatchTickPlayerMenu,
    .mpwatchSetStopPlayFlag = mpwatchSetStopPlayFlag,
    .mpCalculateAwards = mpCalculateAwards,
    .mp_watch_menu_display = mp_watch_menu_display,
    .reset_watch_pages_on_open = reset_watch_pages_on_open,
    .watch_menu_tick = watch_menu_tick,
    .draw_watch_menu = draw_watch_menu,
    .deleteCurrentSelectedFolder = deleteCurrentSelectedFolder,
};

} // namespace

// The table has static storage, so the pointer handed over stays valid for the whole run.
void frontInstallMenuHooks() { lvSetMenuHooks(&kMenuHooks); }

void initGameData() {
    frontInstallMenuHooks();
    current_menu = MENU_NONE;
    // init_menus_or_reset finds this at the first entry and leaves it alone unless a start
    // request, the level selector or an earlier key press decides otherwise.
    menu_update = MENU_LEGAL;
    maybe_prev_menu = MENU_NONE;
    g_MenuTimer = 0;
    selected_stage = -1;
    briefingpage = -1;
    selected_difficulty = -1;
    screen_size = 0;
    folder_selection_screen_option_icon = 0;
    selected_folder_num = 0;
    mission_failed_or_aborted = 0;
    is_emulating_spectrum = 0; // a run-stage request left set would make the next switch small
    is_first_time_on_legal_screen = 1;
    is_first_time_on_main_menu = 1;
    prev_keypresses = 0;
    maybe_is_in_menu = 1;
    slider_K44_mode_reaction = 0.0f;
    slider_K44_mode_health = 1.0f;
    slider_K44_mode_accuracy = 1.0f;
    slider_K44_mode_damage = 1.0f;
    intro_character_index = 0;
    randomly_selected_intro_animation = 0;
    intro_animation_count = 0;
    cast_model = nullptr;
    cast_model_weapon = nullptr;
    full_actor_intro = 0;
}

namespace {

void directMultiplayerBoot(const PcStartRequest& start) {
    g_pcDirectBootLevelActive = 0;
    const int32_t players = start.mpPlayers;
    // controlstyle_player is filled for at most four players, whatever count the request gives.
    for (int32_t i = 0; i < players && i < 4; i++) controlstyle_player[i] = 0;
    gamemode = 1;
    fileSetCurrentFolder(0);
    reset_mp_options_for_scenario(start.mpScenario);
    MP_stage_selected = start.mpStage;
    init_mp_options_for_scenario(players);
    g_pcMpTimeLimitOverrideSecs = start.mpTimeLimitSecs < 0 ? 0 : start.mpTimeLimitSecs;
    if (!check_if_mp_stage_unlocked(MP_stage_selected)) {
        // Said, since the row taken may be a stage the image does not hold.
        std::printf("[FRONT] multiplayer stage row %d is locked in this save folder: taking row 1 (stage %d)\n",
                    int(MP_stage_selected), int(multiStageSetupStage(1)));
        MP_stage_selected = 1;
    }
    int32_t stage = multiStageSetupStage(MP_stage_selected);
    // A row whose stage is negative has no stage of its own, so one is drawn at random.
    // MP_stage_selected keeps the row that was asked for.
    if (stage < 0) stage = multiStageSetupStage(mpDrawRandomStageRow());
    selected_stage = stage;
    selected_difficulty = 0;
    briefingpage = -1;
    bossSetLoadedStage(stage);
    frontChangeMenu(MENU_MP_OPTIONS, 1);
    lvlSetSelectedDifficulty(0);
    startStageMusic(stage);
}

void directSoloBoot(const PcStartRequest& start) {
    g_pcDirectBootLevelActive = 1;
    frontStartSoloStageInFolder0(start.level, start.difficulty);
}

} // namespace

void frontStartSoloStageInFolder0(int32_t stage, int32_t difficulty) {
    frontSelectSoloStageInFolder0(stage, difficulty);
    startStageMusic(stage);
}

// Sets up everything for the stage except its music, which frontStartSoloStageInFolder0 adds. The
// argument is a stage id, not a mission number or a table row.
void frontSelectSoloStageInFolder0(int32_t stage, int32_t difficulty) {
    fileSetCurrentFolder(0);
    set_selected_difficulty(difficulty);
    selected_stage = stage;
    selected_difficulty = difficulty;
    set_solo_and_ptr_briefing(stage);
    bossSetLoadedStage(stage);
    pcPrimePostStageMenuForDirectBoot(stage, 0);
    lvlSetSelectedDifficulty(difficulty);
}

// Replaces whatever menu was waiting with the one where a stage is picked, and drops the
// small-screen request so that menu 23 selects the large size.
void frontStageRefused() {
    menu_update = gamemode == 1 ? MENU_MP_OPTIONS : MENU_MISSION_SELECT;
    maybe_prev_menu = MENU_NONE;
    is_emulating_spectrum = 0;
}

// menu_update is deliberately absent from these resets: it may hold the menu to show after a
// stage. The start choices below are tried in order: replay, multiplayer, solo level, level
// selector, then the file menu.
void init_menus_or_reset() {
    current_menu = MENU_NONE;
    maybe_prev_menu = MENU_NONE;
    screen_size = 0;
    is_emulating_spectrum = 0;
    folder_selection_screen_option_icon = 0;
    folder_selected_for_deletion = -1;
    folder_selected_for_deletion_choice = 1;
    tab_start_highlight = tab_next_highlight = tab_prev_highlight = 0;
    maybe_is_in_menu = 1;

    // The command line's request serves one title stage: the next one shows the menus.
    const PcStartRequest start = g_pcStartRequest;
    g_pcStartRequest = PcStartRequest{};
    if (start.ramrom && start.ramrom[0]) {
        g_pcDirectBootLevelActive = 0;
        // A replay that can't be started falls back to the file menu.
        if (!pcRamromStartReplayByName(start.ramrom)) menu_update = MENU_FILE_SELECT;
    } else if (start.multiplayer) {
        directMultiplayerBoot(start);
    } else if (start.level >= 0) {
        directSoloBoot(start);
    } else if (pcLevelSelectorEnabled()) {
        pcLevelSelectorActivate();
    } else if (prev_keypresses || menu_update < 0) {
        // An earlier key press skips whatever menu was waiting, and an empty request needs some
        // menu to show.
        menu_update = MENU_FILE_SELECT;
    }

    ptr_logo_and_wallettavo_DL = static_cast<uint8_t*>(mempAllocBytesInBank(FRONT_MODEL_BUFFER_BYTES, FRONT_TITLE_BANK));
    auto* video = static_cast<uint8_t*>(mempAllocBytesInBank(FRONT_VIDEO_BUFFER_ALLOC, FRONT_TITLE_BANK));
    // Rounds up to a multiple of 64: 0x1005 becomes 0x1040. The start moves by at most 63 bytes,
    // which the 64 spare bytes cover. After a failed allocation the pointer is null and setScreen
    // leaves the frame buffer alone.
    ptr_menu_videobuffer =
        video ? reinterpret_cast<uint8_t*>((reinterpret_cast<uintptr_t>(video) + 63) & ~uintptr_t(63)) : nullptr;
    // An empty slot 0 is what makes menu_init load the folder model again for the menus that need
    // it.
    for (ModelInstance*& w : walletinst) w = nullptr;
    alloc_intro_matrices();
}
