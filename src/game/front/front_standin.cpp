// front_standin.cpp -- stand-in for the front end until it lands: solo play, no menu, no matrix
// buffers, no pause; the multiplayer rules answer what tests set. The title stage serves the command
// line's start request and nothing else. Stage calls are logged; the watch face is
// not drawn.
#include "game/boss/boss.h"
#include "game/front/front_local.h"
#include "game/lv/lv.h"
#include "game/player/player.h"
#include "platform/config/config.h"
#include "platform/standin/standin_log.h"

void initGameData() {}
int32_t get_selected_num_players() { return 1; }

void pcPrimePostStageMenuForDirectBoot(int, int) {}
int32_t g_pcDirectBootLevelActive = 0;

// Menu, title and cast-roll state compared by the diagnostic screenshots.
int32_t current_menu = -1;
int32_t g_MenuTimer = 0;
int32_t menu_update = -1;
int32_t maybe_prev_menu = -1;
float g_TitleX = 0.0f;
float g_TitleY = 0.0f;
float pelkwane_logo_angle = 0.0f;
float qyrLogoRotRate = 0.0f;
float qyrLogoScale = 0.0f;
int16_t g_TitleWave = 0;
int32_t g_diagDisplayCastLastTimer = -1;
int32_t g_diagDisplayCastLastIndex = -1;
int32_t g_diagDisplayCastLastAnimIndex = -1;
int32_t g_diagDisplayCastLastCameraPreset = -1;

void* matrixBufferPelkLogo0 = nullptr;
void* matrixBufferPelkLogo1 = nullptr;
void* matrixBufferPelkLogo2 = nullptr;
void* matrixBufferGunbarrel0 = nullptr;
void* matrixBufferGunbarrel1 = nullptr;
void* matrixBufferIntroBackdrop = nullptr;
void* matrixBufferIntroTavo = nullptr;
int32_t introMatrixIndex = 0;

FrontStandIn frontStandInDefaults() {
    FrontStandIn f{};
    for (int i = 0; i < 4; i++) f.handicap[i] = f.charHeight[i] = 1.0f;
    for (int32_t& g : f.mpCharGender) g = 1;
    return f;
}
FrontStandIn g_frontStandIn = frontStandInDefaults();

// The direct boot of the command line: the requested stage at the requested difficulty in folder 0,
// once.
void init_menus_or_reset() {
    standinLogCall("init_menus_or_reset");
    if (g_pcStartLevel < 0) return;
    const int32_t stage = g_pcStartLevel;
    g_pcStartLevel = -1;
    g_pcDirectBootLevelActive = 1;
    fileSetCurrentFolder(0);
    set_selected_difficulty(g_pcStartDifficulty);
    selected_stage = stage;
    selected_difficulty = g_pcStartDifficulty;
    set_solo_and_ptr_briefing(stage);
    lvlSetSelectedDifficulty(g_pcStartDifficulty);
    bossSetLoadedStage(stage);
}
void menu_init() {}
Gfx* menu_jump_constructor_handler(Gfx* gdl) { return gdl; }

void mpwatchUnpauseGame() { standinLogCall("mpwatchUnpauseGame"); }
void mpwatchSetStopPlayFlag() { standinLogCall("mpwatchSetStopPlayFlag"); }
void mpCalculateAwards(int32_t countdown) { standinLogCall("mpCalculateAwards", {countdown}); }
int32_t checkGamePaused() { return g_frontStandIn.paused; }
Gfx* mp_watch_menu_display(Gfx* gdl) { return gdl; }
void mpwatchTickPlayerMenu() { standinLogCall("mpwatchTickPlayerMenu", {get_cur_playernum()}); }
int32_t disablePlayerActionsWhenPausedOrInMpMenu() {
    if (getPlayerCount() <= 1 || !g_CurrentPlayer) return 1;
    return g_CurrentPlayer->mpMenuOpen ? 0 : 1;
}
int32_t mpwatchPlayerMenuActive() {
    const PlayerRecord* r = g_CurrentPlayer;
    return r && (r->mpMenuOpen || r->mpMenuCloseDelay > 0) ? 1 : 0;
}
int32_t g_stopPlayFlag = 0;
int32_t g_gameOverFlag = 0;
void unlock_all_mp_chars() { standinLogCall("unlock_all_mp_chars"); }

// The watch face draws nothing until the front end lands.
Gfx* draw_watch_menu(Gfx* gdl, MtxFixed*, int32_t open) {
    standinLogCall("draw_watch_menu", {open});
    return gdl;
}
int32_t get_scenario() { return g_frontStandIn.scenario; }
float get_player_mp_handicap(int32_t player) { return g_frontStandIn.handicap[player & 3]; }
float get_player_mp_char_height(int32_t player) { return g_frontStandIn.charHeight[player & 3]; }
int32_t get_player_control_style(int32_t) { return 0; }
int32_t get_player_mp_char_head(int32_t) { return 0; }
int32_t get_player_mp_char_body(int32_t) { return 0; }
int32_t get_players_team_or_scenario_item_flag(int32_t player) {
    return g_playerPlayerData[player & 3].teamOrHolderFlag;
}
int32_t get_mp_timelimit() { return g_frontStandIn.timeLimit; }
int32_t get_mp_pointlimit() { return g_frontStandIn.pointLimit; }
void copy_aim_settings_to_playerdata() { standinLogCall("copy_aim_settings_to_playerdata"); }
int32_t get_points_for_mp_player(int32_t player) { return g_frontStandIn.points[player & 3]; }

int32_t get_player_mp_char_gender(int32_t player) { return g_frontStandIn.mpCharGender[player & 3]; }

MpWeaponSlot* getPtrMPWeaponSetData() {
    static MpWeaponSlot s_set[MP_WEAPON_SET_SLOTS] = {};
    return s_set;
}

