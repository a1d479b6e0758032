// tavoview_autoaim.cpp -- the player's two auto-aim states and the hold that keeps the crosshair from
// flickering between characters.
#include "game/lv/lv.h"
#include "game/player/player.h"
#include "game/tavoview/tavoview.h"

namespace {

// Keeps one auto-aim target per axis for the current player and limits how often it can change.
// The aiming code passes a candidate and its value to the update functions, which let both axes
// share one hold rule on separate record fields. The getters choose between the record's flag and
// the multiplayer option, while the setters write only the record.
constexpr int32_t kAutoAimHoldTicks = 30;

// A different target, null included, is refused along with its value until the hold drops below 0.
// At one tick a call, a hold of 30 refuses 30 calls and accepts the 31st. The held target
// refreshes its value without renewing the hold.
void autoAimHold(PropRecord*& held, float& heldValue, int32_t& hold, PropRecord* target, float value) {
    if (hold >= 0) hold -= g_ClockTimer;
    if (target != held) {
        if (hold >= 0) return;
        held = target;
        hold = kAutoAimHoldTicks;
    }
    heldValue = value;
}

} // namespace

void tavoviewUpdateYAutoAimTime(PropRecord* target, float value) {
    if (PlayerRecord* r = g_CurrentPlayer) autoAimHold(r->autoAimYTarget, r->autoAimYValue, r->autoAimYHold, target, value);
}
void tavoviewUpdateXAutoAimTime(PropRecord* target, float value) {
    if (PlayerRecord* r = g_CurrentPlayer) autoAimHold(r->autoAimXTarget, r->autoAimXValue, r->autoAimXHold, target, value);
}

namespace {
// The option byte decides in multiplayer; the record's flags only in a one-player game.
int32_t autoAimOn(int32_t recordFlag) {
    if (getPlayerCount() > 1) return g_playerPerm ? g_playerPerm->autoAimOption : 0;
    return recordFlag;
}
} // namespace

int32_t get_TAVOdata_autoaim_y() { return g_CurrentPlayer ? autoAimOn(g_CurrentPlayer->autoAimY) : 0; }
int32_t get_TAVOdata_autoaim_x() { return g_CurrentPlayer ? autoAimOn(g_CurrentPlayer->autoAimX) : 0; }
int32_t redirect_get_TAVOdata_autoaim_y() { return get_TAVOdata_autoaim_y(); }
int32_t redirect_get_TAVOdata_autoaim_x() { return get_TAVOdata_autoaim_x(); }
void set_TAVOdata_autoaim_y(int32_t on) {
    if (g_CurrentPlayer) g_CurrentPlayer->autoAimY = on;
}
void set_TAVOdata_autoaim_x(int32_t on) {
    if (g_CurrentPlayer) g_CurrentPlayer->autoAimX = on;
}
void set_TAVOdata_lookahead_setting(int32_t on) {
    if (g_CurrentPlayer) g_CurrentPlayer->lookAhead = on;
}
int32_t get_TAVOdata_lookahead_setting() { return g_CurrentPlayer ? g_CurrentPlayer->lookAhead : 0; }
