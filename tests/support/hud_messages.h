// hud_messages.h -- what the HUD's message areas hold, as game tests read them: the bottom area's messages
// of a player and the top area's, and both emptied. Header-only: only executables that link the game
// include it.
#pragma once
#include <string>

#include "game/player/player.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"

namespace testsupport {

// Both areas empty, their texts cleared and every player's bottom timer stopped.
inline void hudMessagesReset() {
    hudmsgReset();
    for (PlayerRecord* r : g_playerPointers)
        if (r) r->bottomMsgTimer = -1;
}

// A player's bottom messages: in a one-player game the queued count; with more players 1 while the
// player's own line is up, else 0.
inline int32_t bottomMessageCount(int32_t player) {
    if (getPlayerCount() <= 1) return display_statusbar;
    const PlayerRecord* r = player >= 0 && player < 4 ? g_playerPointers[player] : nullptr;
    return r && r->bottomMsgTimer >= 0 && stringbuffer_lowerleft[player][0] ? 1 : 0;
}
// The newest bottom message of a player ("" when there is none): the last queued in a one-player game,
// else the player's own line.
inline std::string lastBottomMessage(int32_t player) {
    if (getPlayerCount() > 1) return player >= 0 && player < 4 ? stringbuffer_lowerleft[player] : "";
    if (display_statusbar <= 0) return "";
    return stringbuffer_lowerleft[(status_bar_text_buffer_index + display_statusbar - 1) % HUD_BOTTOM_MESSAGES];
}
inline int32_t topMessageCount() { return display_upper_text_window; }
inline std::string lastTopMessage() {
    if (display_upper_text_window <= 0) return "";
    return stringbuffer_top[(upper_text_buffer_index + display_upper_text_window - 1) % HUD_TOP_SLOTS];
}

} // namespace testsupport
