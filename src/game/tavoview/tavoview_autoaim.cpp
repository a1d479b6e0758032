// tavoview_autoaim.cpp -- the player's two auto-aim states and the hold that keeps the crosshair from
// flickering between characters.
#include "game/lv/lv.h"
#include "game/player/player.h"
#include "game/tavoview/tavoview.h"

namespace {

constexpr int32_t kAutoAimHoldTicks = 30;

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
