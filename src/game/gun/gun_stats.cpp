// gun_stats.cpp -- the current player's combat counters: shots and hits, civilians, kills and their
// timing, deaths and suicides, with the multiplayer messages that go with them.
#include <algorithm>
#include <cstdio>

#include "game/gun/gun.h"
#include "game/lang/lang.h"
#include "game/player/player.h"
#include "game/tavoview/tavoview.h"

namespace {
// Counts combat events for the current player in two records, the player's statistics and the
// player record itself, and leaves the counters alone when the record it needs is null. In
// multiplayer, kills, deaths and suicides also show a message, and kills and suicides then enter a
// short history of times that yields the multi-kill level and the longest and shortest intervals.
constexpr TextId kKillsCaption = 39130, kFirstDeath = 39131, kDeathsBefore = 39132, kDeathsAfter = 39133,
                 kSuicidesCaption = 39134;
constexpr int32_t kMultiKillTicks = 120;
constexpr int kMessageBytes = 128;

bool multiplayer() { return getPlayerCount() > 1; }
// A text the bank lacks shows as nothing rather than reaching the formatter as null.
const char* text(TextId id) {
    const char* t = langGet(id);
    return t ? t : "";
}
void showCaptionAndCount(TextId caption, int32_t count) {
    char message[kMessageBytes];
    std::snprintf(message, sizeof message, "%s: %d\n", text(caption), count);
    hudmsgBottomShow(message);
}

// Enters a kill at the mission timer and returns its multi-kill level.
int32_t recordKillTime(PlayerRecord* r, PlayerStats* s) {
    const int32_t now = mission_timer;
    // The caller has already counted the kill, so 1 means a first kill with no earlier one to
    // measure from. Suicides do not raise this count but still enter the history.
    if (s->killCount > 1) {
        const int32_t interval = now - r->recentKillTimes[0];
        s->longestKillInterval = std::max(s->longestKillInterval, interval);
        s->shortestKillInterval = std::min(s->shortestKillInterval, interval);
    }
    // The ranges overlap, so the copy runs from the back; a forward copy would spread the newest
    // time over the older ones.
    std::copy_backward(r->recentKillTimes, r->recentKillTimes + 3, r->recentKillTimes + 4);
    r->recentKillTimes[0] = now;
    // Each earlier kill joins the chain while it came less than 120 ticks before the one after it.
    int32_t level = 1;
    // With now at 1000 and earlier times 900, 800 and 500, the gaps are 100, 100 and 300, so the
    // level stops at 3. A gap of exactly 120 breaks the chain, a negative time is an empty entry,
    // and 4 is the highest level.
    for (int32_t later = now; level < 4; ++level) {
        const int32_t previous = r->recentKillTimes[level];
        if (previous < 0 || later - previous >= kMultiKillTicks) break;
        later = previous;
    }
    s->bestMultiKill = std::max(s->bestMultiKill, level);
    return level;
}
} // namespace

void inc_curplayer_hitcount_with_weapon(int32_t item, int32_t slot) {
    if (!g_playerPerm || slot < 0 || slot >= GUN_SHOT_REGISTERS) return;
    if (tavowalkItemCheckBitflags(item, ITEM_FLAG_ACCURACY)) g_playerPerm->shotRegisters[slot]++;
}
int32_t get_curplayer_shot_register(int32_t slot) {
    return g_playerPerm && slot >= 0 && slot < GUN_SHOT_REGISTERS ? g_playerPerm->shotRegisters[slot] : 0;
}

void inc_cur_civilian_casualties() {
    if (g_playerPerm) g_playerPerm->civiliansKilled++;
}
int32_t get_civilian_casualties() { return g_playerPerm ? g_playerPerm->civiliansKilled : 0; }

int32_t increment_num_kills_display_text_in_MP() {
    PlayerStats* s = g_playerPerm;
    PlayerRecord* r = g_CurrentPlayer;
    if (!s || !r) return 0;
    // Counted before recordKillTime, which relies on the new total.
    s->killCount++;
    r->killsThisLife++;
    // Outside multiplayer the result is the player count, not a multi-kill level, and no time is
    // recorded.
    if (!multiplayer()) return getPlayerCount();
    showCaptionAndCount(kKillsCaption, s->killCount);
    return recordKillTime(r, s);
}
int32_t get_curplay_killcount() { return g_playerPerm ? g_playerPerm->killCount : 0; }

void increment_num_kills_of_velm_gun_holder() {
    if (g_playerPerm) g_playerPerm->velmGunHolderKills++;
}
int32_t get_num_kills_of_velm_gun_holder() { return g_playerPerm ? g_playerPerm->velmGunHolderKills : 0; }

void increment_num_deaths() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    r->deathCount++;
    if (!multiplayer()) return;
    char message[kMessageBytes];
    // The first death has a text of its own without a number; later ones put the count between two
    // texts.
    if (r->deathCount == 1)
        std::snprintf(message, sizeof message, "%s", text(kFirstDeath));
    else
        std::snprintf(message, sizeof message, "%s %d %s\n", text(kDeathsBefore), r->deathCount, text(kDeathsAfter));
    hudmsgBottomShow(message);
}
int32_t get_curplayer_numdeaths() { return g_CurrentPlayer ? g_CurrentPlayer->deathCount : 0; }

int32_t increment_num_suicides_display_MP() {
    PlayerRecord* r = g_CurrentPlayer;
    PlayerStats* s = g_playerPerm;
    if (!r || !s) return 0;
    r->suicideCount++;
    if (!multiplayer()) return 0;
    showCaptionAndCount(kSuicidesCaption, r->suicideCount);
    return recordKillTime(r, s);
}
int32_t get_curplayer_numsuicides() { return g_CurrentPlayer ? g_CurrentPlayer->suicideCount : 0; }
