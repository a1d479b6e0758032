// player_seam.cpp -- stand-in for the player module until it lands: one player that takes the video
// record's whole view at LOD scale 1; no current player record, so nothing is carried, added or damaged.
#include "game/player/player_seam.h"

#include <cstdint>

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
void tavoviewGetFaithfulWidenerStates(int* a, int* b, int* c, int* d) {
    if (a) *a = 0;
    if (b) *b = 0;
    if (c) *c = 0;
    if (d) *d = 0;
}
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
void tavoviewAddCurrentPlayerArmor(float) {}
void tavoviewCallRecordDamageKills(float, float, int32_t, int32_t) {}
