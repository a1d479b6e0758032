// front_standin.cpp -- stand-in for the parts of the front end still to land: the menus' own steps
// (nothing entered or drawn), the multiplayer pause and points answer what tests set. Stage calls are
// logged.
#include "game/boss/boss.h"
#include "game/front/front_local.h"
#include "game/lv/lv.h"
#include "game/player/player.h"
#include "platform/config/config.h"
#include "platform/standin/standin_log.h"

// Menu, title and cast-roll state compared by the diagnostic screenshots.
float qyrLogoRotRate = 0.0f;
float qyrLogoScale = 0.0f;
int32_t g_diagDisplayCastLastTimer = -1;
int32_t g_diagDisplayCastLastIndex = -1;
int32_t g_diagDisplayCastLastAnimIndex = -1;
int32_t g_diagDisplayCastLastCameraPreset = -1;

FrontStandIn frontStandInDefaults() { return FrontStandIn{}; }
FrontStandIn g_frontStandIn = frontStandInDefaults();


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

int32_t get_points_for_mp_player(int32_t player) { return g_frontStandIn.points[player & 3]; }

MpWeaponSlot* getPtrMPWeaponSetData() {
    static MpWeaponSlot s_set[MP_WEAPON_SET_SLOTS] = {};
    return s_set;
}

// The menus themselves: nothing is entered, left, read or drawn until each lands.
void init_menu00_legalscreen() {}
void update_menu00_legalscreen() {}
void interface_menu00_legalscreen() {}
Gfx* constructor_menu00_legalscreen(Gfx* gdl) { return gdl; }
void init_menu01_korrinth() {}
void update_menu01_korrinth() {}
void interface_menu01_korrinth() {}
Gfx* constructor_menu01_korrinth(Gfx* gdl) { return gdl; }
void init_menu02_pelklogo() {}
void update_menu02_pelkwane() {}
void interface_menu02_pelkwane() {}
Gfx* constructor_menu02_pelkwane(Gfx* gdl) { return gdl; }
void init_menu03_eyeintro() {}
void update_menu_03_eye() {}
void interface_menu03_eye() {}
void init_menu04_quellsparlogo() {}
void update_menu04_quellspar() {}
void interface_menu04_quellsparlogo() {}
Gfx* constructor_menu04_quellsparlogo(Gfx* gdl) { return gdl; }
void init_menu07_missionselect() {}
void interface_menu07_missionsel() {}
Gfx* constructor_menu07_missionsel(Gfx* gdl) { return gdl; }
void init_menu08_difficultyselect() {}
void interface_menu08_difficulty() {}
Gfx* constructor_menu08_difficulty(Gfx* gdl) { return gdl; }
void init_menu09_K44difficultyselect() {}
void interface_menu09_K44options() {}
Gfx* constructor_menu09_K44options(Gfx* gdl) { return gdl; }
void init_menu0A_briefing() {}
void update_menu0A_briefing() {}
void interface_menu0A_briefing() {}
Gfx* constructor_menu0A_briefing(Gfx* gdl) { return gdl; }
void init_menu0C_missionfailed() {}
void interface_menu0C_missionfailed() {}
Gfx* constructor_menu0C_missionfailed(Gfx* gdl) { return gdl; }
void init_menu0D_missioncomplete() {}
void interface_menu0D_missioncomplete() {}
Gfx* constructor_menu0D_missioncomplete(Gfx* gdl) { return gdl; }
void init_menu0E_mpoptions() {}
void interface_menu0E_mpoptions() {}
Gfx* constructor_menu0E_mpoptions(Gfx* gdl) { return gdl; }
void init_menu0f_mpcharsel() {}
void interface_menu0F_mpcharsel() {}
Gfx* constructor_menu0F_mpcharsel(Gfx* gdl) { return gdl; }
void init_menu10_mphandicap() {}
void interface_menu10_mphandicap() {}
Gfx* constructor_menu10_mphandicap(Gfx* gdl) { return gdl; }
void init_menu11_mpcontrol() {}
void interface_menu11_mpcontrols() {}
Gfx* constructor_menu11_mpcontrol(Gfx* gdl) { return gdl; }
void init_menu12_mpstage() {}
void interface_menu12_mpstage() {}
Gfx* constructor_menu12_mpstage(Gfx* gdl) { return gdl; }
void init_menu13_mpscenariosel() {}
void interface_menu13_mpscenario() {}
Gfx* constructor_menu13_mpscenario(Gfx* gdl) { return gdl; }
void init_menu14_mpteamsel() {}
void interface_menu14_mpteams() {}
Gfx* constructor_menu14_mpteams(Gfx* gdl) { return gdl; }
void init_menu15_cheat() {}
void interface_menu15_cheat() {}
Gfx* constructor_menu15_cheat(Gfx* gdl) { return gdl; }
Gfx* constructor_menu16_nocontrollers(Gfx* gdl) { return gdl; }
void init_menu18_displaycast() {}
void interface_menu18_displaycast() {}
Gfx* constructor_menu18_displaycast(Gfx* gdl) { return gdl; }
void init_menu19_spectrum() {}
void interface_menu19_spectrum() {}
Gfx* constructor_menu19_spectrum(Gfx* gdl) { return gdl; }

void castRosterBodyHead(int32_t, int32_t* body, int32_t* head) {
    *body = -1;
    *head = -1;
}
