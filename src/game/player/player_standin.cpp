// player_standin.cpp -- stand-in for the player module until it lands: one player that takes the video
// record's whole view at LOD scale 1; no current player record, so nothing is carried, added or
// damaged; the view and projection handed over are recorded.
#include "game/player/player_local.h"

int32_t resolution = 0;

PlayerViewStandIn g_playerViewStandIn = [] {
    PlayerViewStandIn s{};
    for (int i = 0; i < 4; i++) s.shuffledRank[i] = i;
    return s;
}();

namespace {
int32_t s_players = 0;
int32_t s_current = 0;
} // namespace

int getPlayerCount() { return s_players > 0 ? s_players : 1; }
void reset_play_data_ptrs() {
    s_players = 0;
    s_current = 0;
}
void init_player_data_ptrs_construct_viewports(int32_t count) {
    s_players = count < 1 ? 1 : count;
    s_current = 0;
}
void shuffle_player_ids() {}
int32_t get_nth_player_from_shuffled(int32_t n) { return n; }
void set_cur_player(int32_t player) { s_current = player; }
int32_t get_cur_playernum() { return s_current; }
float getPlayer_c_lodscalez() { return 1.0f; }
void default_player_perspective_and_height() {}
int32_t theadGaitClampEnabled() { return 0; }
void playerGetCurrentView(int16_t* width, int16_t* height, int16_t* left, int16_t* top) {
    *width = 320;
    *height = 240;
    *left = 0;
    *top = 0;
}

PlayerRecord* g_CurrentPlayer = nullptr;
PlayerStats* g_playerPerm = nullptr;
PropRecord* currentPlayerGetProp() { return nullptr; }

bool tavoinvHasPropInInv(PropRecord*) { return false; }
int32_t tavoinvAddInvItem(int32_t) { return 0; }
int32_t tavoinvAddDoublesInvItem(int32_t, int32_t) { return 0; }

int playerGetShuffledRank(int player) { return g_playerViewStandIn.shuffledRank[player & 3]; }
void currentPlayerSetScreenSize(float, float) { g_playerViewStandIn.screenSizeCalls++; }
void currentPlayerSetScreenPosition(float, float) {}
void currentPlayerSetPerspective(float near, float fovy, float aspect) {
    g_playerViewStandIn.perspectiveCalls++;
    g_playerViewStandIn.lastNear = near;
    g_playerViewStandIn.lastFovy = fovy;
    g_playerViewStandIn.lastAspect = aspect;
}
void currentPlayerSetCameraScale() { g_playerViewStandIn.cameraScaleCalls++; }
void currentPlayerSetProjectionMatrix(MtxFixed* m) { g_playerViewStandIn.lastProjection = m; }
void currentPlayerSetProjectionMatrixF(Mtxf* m) { g_playerViewStandIn.lastProjectionF = m; }
PlayerViewport* currentPlayerViewport(int index) {
    return &g_playerViewStandIn.viewports[get_cur_playernum() & 3][index & 1];
}
