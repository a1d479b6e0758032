// front_mpscore.cpp -- multiplayer scoring: the game flags, scores and ranks per scenario, the end of
// a game with its award draws, and the fourteen weapon sets.
#include <cstdio>

#include "game/front/front_local.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/music/music.h"
#include "game/player/player.h"
#include "game/random/random.h"
#include "game/snd/snd.h"
#include "game/tavoview/tavoview.h"

// These offsets pin the counters to their places, so a field inserted, resized or moved ahead of
// them stops the build. killsOfPlayer, from word 9 up to word 12, holds one count per possible
// victim.
static_assert(offsetof(PlayerStats, velmGunHolderKills) == 8 * 4 && offsetof(PlayerStats, killsOfPlayer) == 9 * 4 &&
              offsetof(PlayerStats, chrsDrawnCount) == 13 * 4 && offsetof(PlayerStats, armourPickedUp) == 16 * 4 &&
              offsetof(PlayerStats, longestLife) == 19 * 4 && offsetof(PlayerStats, bestMultiKill) == 22 * 4 &&
              offsetof(PlayerStats, flagTime) == 24 * 4 && offsetof(PlayerStats, livesUsed) == 104 &&
              offsetof(PlayerStats, teamOrHolderFlag) == 105);

int32_t g_stopPlayFlag = 0;
int32_t g_gameOverFlag = 0;
int32_t g_pausedFlag = 0;
int32_t who_paused = 0;
int32_t time_trigger_alt_gameover_msg = 0;
int32_t mpwatchBlinkTimerB = 0;
int32_t mpwatchBlinkFlagA = 0;
int32_t mpwatchBlinkTimerA = 0;
MpAwardRecord mp_award_records[4] = {};

constexpr int32_t MP_AWARD_COUNT = 17;
// Award n's text.
static const TextId g_AwardNames[MP_AWARD_COUNT] = {
    0xA000, 0xA001, 0xA002, 0xA003, 0xA004, 0xA005, 0xA006, 0xA007, 0xA008,
    0xA009, 0xA00A, 0xA00B, 0xA00C, 0xA00D, 0xA00E, 0xA00F, 0xA010,
};

// ---- Weapon sets: item, model, scale, ammo type, box amount, placed ----
static MpWeaponSlot mp_weapon_set_slaps[MP_WEAPON_SET_SLOTS] = {
    {0, 205, 1.0f, 1, 0, 1}, {0, 205, 1.0f, 1, 0, 1}, {0, 205, 1.0f, 1, 0, 1}, {0, 205, 1.0f, 1, 0, 1},
    {0, 205, 1.0f, 1, 0, 1}, {0, 205, 1.0f, 1, 0, 1}, {0, 205, 1.0f, 1, 0, 1}, {0, 205, 1.0f, 1, 0, 1},
};
static MpWeaponSlot mp_weapon_set_pistols[MP_WEAPON_SET_SLOTS] = {
    {6, 205, 1.0f, 1, 50, 1},  {6, 205, 1.0f, 1, 50, 1},  {6, 205, 1.0f, 1, 50, 1},  {5, 204, 1.0f, 1, 50, 1},
    {5, 204, 1.0f, 1, 50, 1},  {5, 204, 1.0f, 1, 50, 1},  {18, 190, 1.0f, 12, 50, 1}, {18, 190, 1.0f, 12, 50, 1},
};
static MpWeaponSlot mp_weapon_set_knife[MP_WEAPON_SET_SLOTS] = {
    {3, 209, 1.0f, 10, 10, 0}, {3, 209, 1.0f, 10, 10, 0}, {3, 209, 1.0f, 10, 10, 0}, {3, 209, 1.0f, 10, 10, 0},
    {3, 209, 1.0f, 10, 10, 0}, {3, 209, 1.0f, 10, 10, 0}, {3, 209, 1.0f, 10, 10, 0}, {3, 209, 1.0f, 10, 10, 0},
};
static MpWeaponSlot mp_weapon_set_auto[MP_WEAPON_SET_SLOTS] = {
    {5, 204, 1.0f, 1, 50, 1},  {5, 204, 1.0f, 1, 50, 1},  {6, 205, 1.0f, 1, 50, 1},   {6, 205, 1.0f, 1, 50, 1},
    {7, 193, 1.5f, 1, 100, 1}, {7, 193, 1.5f, 1, 100, 1}, {10, 189, 1.0f, 1, 100, 1}, {10, 189, 1.0f, 1, 100, 1},
};
// Scale belongs to the slot, not the item: item 6 is at 3.0 here and at 1.0 in the pistols set.
static MpWeaponSlot mp_weapon_set_power[MP_WEAPON_SET_SLOTS] = {
    {6, 205, 3.0f, 1, 50, 1},   {6, 205, 3.0f, 1, 50, 1},   {18, 190, 1.0f, 12, 50, 1}, {18, 190, 1.0f, 12, 50, 1},
    {14, 197, 1.0f, 1, 100, 1}, {14, 197, 1.0f, 1, 100, 1}, {16, 207, 1.0f, 4, 30, 1},  {16, 207, 1.0f, 4, 30, 1},
};
static MpWeaponSlot mp_weapon_set_sniper[MP_WEAPON_SET_SLOTS] = {
    {6, 205, 3.0f, 1, 50, 1},  {6, 205, 3.0f, 1, 50, 1},  {18, 190, 1.0f, 12, 50, 1}, {18, 190, 1.0f, 12, 50, 1},
    {7, 193, 1.0f, 1, 100, 1}, {7, 193, 1.0f, 1, 100, 1}, {17, 210, 1.0f, 3, 50, 1},  {17, 210, 1.0f, 3, 50, 1},
};
static MpWeaponSlot mp_weapon_set_grenade[MP_WEAPON_SET_SLOTS] = {
    {6, 205, 3.0f, 1, 50, 1},  {6, 205, 3.0f, 1, 50, 1},  {7, 193, 1.5f, 1, 100, 1}, {7, 193, 1.5f, 1, 100, 1},
    {8, 184, 1.5f, 3, 100, 1}, {8, 184, 1.5f, 3, 100, 1}, {26, 196, 1.5f, 5, 5, 0},  {26, 196, 1.5f, 5, 5, 0},
};
static MpWeaponSlot mp_weapon_set_remote_m[MP_WEAPON_SET_SLOTS] = {
    {4, 191, 3.0f, 1, 50, 1},   {4, 191, 3.0f, 1, 50, 1},   {9, 195, 1.5f, 1, 100, 1}, {9, 195, 1.5f, 1, 100, 1},
    {13, 184, 1.5f, 3, 100, 1}, {13, 184, 1.5f, 3, 100, 1}, {29, 199, 1.5f, 7, 5, 0},  {29, 199, 1.5f, 7, 5, 0},
};
static MpWeaponSlot mp_weapon_set_glaunch[MP_WEAPON_SET_SLOTS] = {
    {6, 205, 3.0f, 1, 50, 1},  {6, 205, 3.0f, 1, 50, 1},  {7, 193, 1.5f, 1, 100, 1}, {7, 193, 1.5f, 1, 100, 1},
    {8, 184, 1.5f, 3, 100, 1}, {8, 184, 1.5f, 3, 100, 1}, {24, 185, 1.0f, 11, 6, 1}, {24, 185, 1.0f, 11, 6, 1},
};
static MpWeaponSlot mp_weapon_set_timed_m[MP_WEAPON_SET_SLOTS] = {
    {4, 191, 3.0f, 1, 50, 1},   {4, 191, 3.0f, 1, 50, 1},   {9, 195, 1.5f, 1, 100, 1}, {9, 195, 1.5f, 1, 100, 1},
    {13, 184, 1.5f, 3, 100, 1}, {13, 184, 1.5f, 3, 100, 1}, {27, 201, 1.5f, 9, 5, 0},  {27, 201, 1.5f, 9, 5, 0},
};
static MpWeaponSlot mp_weapon_set_prox_m[MP_WEAPON_SET_SLOTS] = {
    {4, 191, 3.0f, 1, 50, 1},   {4, 191, 3.0f, 1, 50, 1},   {9, 195, 1.5f, 1, 100, 1}, {9, 195, 1.5f, 1, 100, 1},
    {13, 188, 1.5f, 3, 100, 1}, {13, 188, 1.5f, 3, 100, 1}, {28, 200, 1.5f, 8, 5, 0},  {28, 200, 1.5f, 8, 5, 0},
};
static MpWeaponSlot mp_weapon_set_rockets[MP_WEAPON_SET_SLOTS] = {
    {6, 205, 3.0f, 1, 50, 1},  {6, 205, 3.0f, 1, 50, 1},  {7, 193, 1.5f, 1, 100, 1}, {7, 193, 1.5f, 1, 100, 1},
    {8, 184, 1.5f, 3, 100, 1}, {8, 184, 1.5f, 3, 100, 1}, {25, 211, 1.5f, 6, 6, 1},  {25, 211, 1.5f, 6, 6, 1},
};
static MpWeaponSlot mp_weapon_set_lasers[MP_WEAPON_SET_SLOTS] = {
    {6, 205, 3.0f, 1, 50, 1},  {6, 205, 3.0f, 1, 50, 1},  {7, 193, 1.5f, 1, 100, 1}, {7, 193, 1.5f, 1, 100, 1},
    {8, 184, 1.5f, 3, 100, 1}, {8, 184, 1.5f, 3, 100, 1}, {22, 187, 1.5f, 0, 0, 1},  {22, 187, 1.5f, 0, 0, 1},
};
// The final two slots differ here, unlike the matching last pairs of the other sets, so item 19
// has a single slot.
static MpWeaponSlot mp_weapon_set_velm[MP_WEAPON_SET_SLOTS] = {
    {6, 205, 3.0f, 1, 50, 1},  {6, 205, 3.0f, 1, 50, 1},  {7, 193, 1.5f, 1, 100, 1}, {7, 193, 1.5f, 1, 100, 1},
    {8, 184, 1.5f, 3, 100, 1}, {8, 184, 1.5f, 3, 100, 1}, {5, 204, 1.0f, 1, 50, 1},  {19, 208, 1.5f, 13, 10, 1},
};

// Set 2's name is the last text of the bank: the knives came after the others were named.
static MpWeaponSetEntry mp_weapon_set_text_table[MP_WEAPON_SETS] = {
    {0xA800, 0, mp_weapon_set_slaps},   {0xA801, 0, mp_weapon_set_pistols},  {0xA80D, 0, mp_weapon_set_knife},
    {0xA802, 0, mp_weapon_set_auto},    {0xA803, 0, mp_weapon_set_power},    {0xA804, 0, mp_weapon_set_sniper},
    {0xA805, 0, mp_weapon_set_grenade}, {0xA806, 0, mp_weapon_set_remote_m}, {0xA807, 0, mp_weapon_set_glaunch},
    {0xA808, 0, mp_weapon_set_timed_m}, {0xA809, 0, mp_weapon_set_prox_m},   {0xA80A, 0, mp_weapon_set_rockets},
    {0xA80B, 0, mp_weapon_set_lasers},  {0xA80C, 0, mp_weapon_set_velm},
};

namespace {

constexpr int32_t kEndMusicTrack = 44;
constexpr int32_t kEndCountdownFrames = 300;
constexpr TextId kRankFirst = 0xA011, kRankSecond = 0xA012, kRankThird = 0xA013, kRankFourth = 0xA014;
constexpr size_t kRankBufferBytes = 256;

int32_t playersPresent() {
    // The per-player arrays here hold four entries, so the count is held within 0 to 4 before it
    // is used as a loop bound.
    const int n = getPlayerCount();
    return n < 0 ? 0 : n > 4 ? 4 : n;
}

// With killer and victim the same, this reads the player's suicides.
int32_t kills(int32_t killer, int32_t victim) { return g_playerPlayerData[killer].killsOfPlayer[victim]; }
uint8_t teamOf(int32_t player) { return g_playerPlayerData[player].teamOrHolderFlag; }

// A tie goes to the challenger on an odd draw: one draw per tie, in player order.
bool tieTakesOver() { return (randomGetNext() & 1) != 0; }

template <class T, class Better>
int32_t findExtremeInt(int32_t count, const T (&v)[4], Better better) {
    // Only an exact tie draws a random number; a count of 0 or 1 returns player 0 with no draw. In
    // a three-way tie the last has one chance in two and the first two one in four each, as a
    // later winner displaces an earlier one.
    int32_t best = 0;
    for (int32_t p = 1; p < count && p < 4; p++) {
        if (better(v[p], v[best]) || (v[p] == v[best] && tieTakesOver())) best = p;
    }
    return best;
}

// Past the first pair the best value is held as a truncated integer, so later players meet that.
template <class Better>
int32_t findExtremeFloat(int32_t count, const float (&v)[4], Better better) {
    // For the largest of 2.5, 1.0 and 2.2, player 0 still leads after player 1, but held is then
    // 2.0, so player 2 takes over. Ties are judged against the truncated value too, which decides
    // when a random number is drawn.
    int32_t best = 0;
    float held = v[0];
    for (int32_t p = 1; p < count && p < 4; p++) {
        if (better(v[p], held) || (v[p] == held && tieTakesOver())) {
            best = p;
            held = v[p];
        }
        held = float(int32_t(held));
    }
    return best;
}

// Both must stay strict. If equal values compared as better, the challenger would win without the
// draw and the random sequence would shift.
constexpr auto kMore = [](auto a, auto b) { return a > b; };
constexpr auto kLess = [](auto a, auto b) { return a < b; };

int32_t findIntBy(int32_t count, int32_t MpAwardRecord::*field, bool most) {
    int32_t v[4] = {};
    for (int32_t p = 0; p < 4; p++) v[p] = mp_award_records[p].*field;
    return most ? findExtremeInt(count, v, kMore) : findExtremeInt(count, v, kLess);
}

int32_t findFloatBy(int32_t count, float MpAwardRecord::*field, bool most) {
    float v[4] = {};
    for (int32_t p = 0; p < 4; p++) v[p] = mp_award_records[p].*field;
    return most ? findExtremeFloat(count, v, kMore) : findExtremeFloat(count, v, kLess);
}

void fillAwardRecord(int32_t p, int32_t missionTimer) {
    const PlayerStats& s = g_playerPlayerData[p];
    int32_t chosen = get_selected_num_players();
    if (chosen > 4) chosen = 4;
    MpAwardRecord& a = mp_award_records[p];
    a = MpAwardRecord{};
    a.shots = s.shotRegisters[0];
    a.slot1Hits = s.shotRegisters[1];
    for (int32_t q = 0; q < chosen; q++) {
        if (q != p) a.kills += kills(p, q);
        // Deaths include the player's kills of himself, which the line above leaves out of his
        // kills, so a suicide lowers killsPerDeath without touching killsPerShot.
        a.deaths += kills(q, p);
    }
    a.suicides = kills(p, p);
    // The added 1 avoids dividing by zero and slightly lowers the ratio: 3 kills from 11 shots
    // give 300 / 12 = 25.
    a.killsPerShot = 100.0f * float(a.kills) / float(a.shots + 1);
    a.killsPerDeath = 100.0f * float(a.kills) / float(a.deaths + 1);
    a.backHits = s.angledHitCount;
    a.chrsSeen = s.chrsDrawnCount;
    // A distance of 500000 with the timer at 107999 gives 5 / 0.5 = 10, just short of award 9,
    // which needs more than 10. The added 1 keeps the divisor above zero at timer 0.
    a.speed = (s.distanceMoved / 100000.0f) / (float(missionTimer + 1) / 216000.0f);
    a.armour = s.armourPickedUp;
    a.bits = 0;
    a.longestLife = s.longestLife;
    a.shortestLife = s.shortestLife;
}

void award(int32_t winner, int32_t bit, bool condition) {
    // If the player found fails the condition nobody gets the award; the runner-up is not
    // considered.
    if (condition) mp_award_records[winner].bits |= 1 << bit;
}

} // namespace

void mpEvaluateAwards(int32_t n) {
    // Each search may spend random draws on ties, even when its award is then refused, so the
    // order of these searches is part of the result. Awards 7, 8 and 10 have no condition and
    // always go to someone, which means that a lone player gets all three.
    const MpAwardRecord* a = mp_award_records;
    int32_t w = findIntBy(n, &MpAwardRecord::suicides, true);
    award(w, 0, a[w].suicides > 0);
    w = findIntBy(n, &MpAwardRecord::shots, false);
    award(w, 1, a[w].shots <= 99);
    w = findFloatBy(n, &MpAwardRecord::armour, false);
    award(w, 2, a[w].armour <= 2.0f);
    w = findFloatBy(n, &MpAwardRecord::armour, true);
    award(w, 3, a[w].armour > 6.0f);
    w = findIntBy(n, &MpAwardRecord::slot1Hits, true);
    award(w, 4, a[w].slot1Hits > 0);
    w = findFloatBy(n, &MpAwardRecord::killsPerShot, true);
    award(w, 5, a[w].killsPerShot > 0.0f);
    w = findFloatBy(n, &MpAwardRecord::killsPerDeath, true);
    award(w, 6, a[w].killsPerDeath > 0.0f);
    w = findFloatBy(n, &MpAwardRecord::killsPerDeath, false);
    award(w, 7, true);
    w = findIntBy(n, &MpAwardRecord::chrsSeen, false);
    award(w, 8, true);
    w = findFloatBy(n, &MpAwardRecord::speed, true);
    award(w, 9, a[w].speed > 10.0f);
    w = findIntBy(n, &MpAwardRecord::backHits, false);
    award(w, 10, true);
    w = findIntBy(n, &MpAwardRecord::backHits, true);
    // Award 10 must be settled first: when all backHits are equal both searches can pick the same
    // player, and he would otherwise be given both the fewest and the most.
    award(w, 11, a[w].backHits > 0 && !(a[w].bits & (1 << 10)));
    w = findIntBy(n, &MpAwardRecord::longestLife, true);
    award(w, 13, a[w].longestLife > 0);
    w = findIntBy(n, &MpAwardRecord::shortestLife, false);
    // The smallest value wins the search even when it is 0 and then fails the test, so a single
    // player at 0 leaves award 12 ungiven.
    award(w, 12, a[w].shortestLife > 0);
    for (int32_t p = 0; p < n; p++) {
        // These three are not contests: several players can earn the same one, and each player
        // gets at most one of them.
        const int32_t quick = g_playerPlayerData[p].bestMultiKill;
        if (quick == 4) mp_award_records[p].bits |= 1 << 16;
        if (quick == 3) mp_award_records[p].bits |= 1 << 15;
        if (quick == 2) mp_award_records[p].bits |= 1 << 14;
    }
}

namespace {

// The draws here are part of the shared sequence that demos replay: their number and order stay.
void pickAwards(int32_t p) {
    MpAwardRecord& a = mp_award_records[p];
    PlayerRecord* r = g_playerPointers[p];
    int32_t first;
    if (a.bits == 0) {
        randomGetNext();
        randomGetNext();
        return;
    }
    if (a.bits & (1 << 16)) {
        first = 16;
    } else {
        // Drawing until a held award comes up favours no low or high number. The loop can end
        // because bits is not 0 here and holds nothing above bit 16.
        do first = int32_t(randomGetNext() % MP_AWARD_COUNT);
        while (!(a.bits & (1 << first)));
    }
    a.bits &= ~(1 << first);
    if (r) r->mpAwardText[0] = g_AwardNames[first];
    // The value is thrown away; only the advance of the sequence matters. For the same reason a
    // null record skips the text but not the draws.
    randomGetNext();
    for (;;) {
        // The draw comes before the empty test, so a player who had just one award still spends
        // one more number, then leaves with mpAwardText[1] at the 0 that mpCalculateAwards put
        // there.
        const int32_t k = int32_t(randomGetNext() % MP_AWARD_COUNT);
        if (a.bits & (1 << k)) {
            a.bits &= ~(1 << k);
            if (r) r->mpAwardText[1] = g_AwardNames[k];
            return;
        }
        if (a.bits == 0) return;
    }
}

int32_t teamScore(int32_t a, int32_t n) {
    // Killing an opponent adds 1; killing a team mate or oneself takes 1 off. Both are summed over
    // the whole team, so its members share one score: if player 0 kills an opponent twice and his
    // partner kills him once, both have 1.
    int32_t score = 0;
    for (int32_t p = 0; p < n; p++) {
        if (teamOf(p) != teamOf(a)) continue;
        for (int32_t q = 0; q < n; q++) score += teamOf(q) != teamOf(a) ? kills(p, q) : -kills(p, q);
    }
    return score;
}

} // namespace

int32_t get_points_for_mp_player(int32_t a) {
    const int32_t n = playersPresent();
    if (a < 0 || a >= 4) return 0;
    switch (get_scenario()) {
    case MP_SCENARIO_NORMAL:
    case MP_SCENARIO_VELM_GUN:
    case MP_SCENARIO_ONE_HIT: {
        int32_t score = 0;
        for (int32_t q = 0; q < n; q++)
            if (q != a) score += kills(a, q);
        // With four players each of the velmGunHolderKills adds 2: five kills, one suicide and one
        // such kill score 5 - 1 + 2 = 6. With two players it adds nothing.
        return score - kills(a, a) + (n - 2) * g_playerPlayerData[a].velmGunHolderKills;
    }
    case MP_SCENARIO_TWO_LIVES: return 4 - g_playerPlayerData[a].livesUsed;
    case MP_SCENARIO_FLAG_TAG: return g_playerPlayerData[a].flagTime;
    case MP_SCENARIO_TEAMS_2_2:
    case MP_SCENARIO_TEAMS_3_1:
    case MP_SCENARIO_TEAMS_2_1: return teamScore(a, n);
    default: return 0;
    }
}

// The rank text of a player among players 0 to n-1 (first with one player or none found).
static TextId mpPlayerRankText(int32_t player) {
    const int32_t n = playersPresent();
    if (n <= 1) return kRankFirst;
    int32_t score[4], who[4];
    for (int32_t p = 0; p < n; p++) {
        score[p] = get_points_for_mp_player(p);
        who[p] = p;
    }
    // Adjacent swaps only when strictly smaller: equal scores keep their index order.
    for (int32_t pass = 0; pass < n - 1; pass++)
        for (int32_t i = 0; i + 1 < n - pass; i++)
            if (score[i] < score[i + 1]) {
                std::swap(score[i], score[i + 1]);
                std::swap(who[i], who[i + 1]);
            }
    int32_t pos = -1;
    for (int32_t i = 0; i < n; i++)
        if (who[i] == player) pos = i;
    const int32_t s = get_scenario();
    const bool thirdIsSecond = s == MP_SCENARIO_TEAMS_2_2 || s == MP_SCENARIO_TEAMS_2_1;
    switch (pos) {
    // Equal scores share the better rank, whatever order the sort left them in: 5, 5, 3, 1 outside
    // the team scenarios read first, first, third, fourth.
    case 1: return score[1] == score[0] ? kRankFirst : kRankSecond;
    case 2:
        if (score[2] == score[0]) return kRankFirst;
        if (score[2] == score[1]) return kRankSecond;
        // Two teams have just two ranks. In 2-2 the scores 4, 4, 1, 1 make position 2 the start of
        // the losing team, so it reads second.
        return thirdIsSecond ? kRankSecond : kRankThird;
    case 3:
        if (score[3] == score[0]) return kRankFirst;
        if (score[3] == score[1]) return kRankSecond;
        if (score[3] == score[2]) return thirdIsSecond ? kRankSecond : kRankThird;
        // In 3-1 a last score below the other three is the lone player behind the winning team, so
        // 4, 4, 4, 1 ends in second, not fourth.
        return s == MP_SCENARIO_TEAMS_3_1 ? kRankSecond : kRankFourth;
    default: return kRankFirst;
    }
}

void write_playerrank_to_buffer(char* buffer, int32_t player) {
    const char* text = langGet(mpPlayerRankText(player));
    // The bound is a constant, not the caller's real size, so each buffer passed in must hold at
    // least 256 bytes. A null text writes an empty string.
    std::snprintf(buffer, kRankBufferBytes, "%s", text ? text : "");
}

int32_t mpwatchShouldDisplayRank(int32_t flag) {
    // The flag matters only in the two-lives scenario, where nonzero hides the rank.
    if (get_scenario() == MP_SCENARIO_TWO_LIVES) return flag ? 0 : 1;
    return 1;
}

int32_t mpwatchShouldDisplayScore() {
    const int32_t s = get_scenario();
    return s == MP_SCENARIO_TWO_LIVES || s == MP_SCENARIO_FLAG_TAG ? 0 : 1;
}

int32_t mpFindMaxInt(int32_t count, int32_t a, int32_t b, int32_t c, int32_t d) {
    // The result is the winner's index, not its value. A tie spends a draw from the shared
    // sequence, so an extra call changes what later draws give.
    const int32_t v[4] = {a, b, c, d};
    return findExtremeInt(count, v, kMore);
}
int32_t mpFindMinInt(int32_t count, int32_t a, int32_t b, int32_t c, int32_t d) {
    const int32_t v[4] = {a, b, c, d};
    return findExtremeInt(count, v, kLess);
}
int32_t mpFindMaxFloat(int32_t count, float a, float b, float c, float d) {
    const float v[4] = {a, b, c, d};
    return findExtremeFloat(count, v, kMore);
}
int32_t mpFindMinFloat(int32_t count, float a, float b, float c, float d) {
    const float v[4] = {a, b, c, d};
    return findExtremeFloat(count, v, kLess);
}

void mpCalculateAwards(int32_t countdown) {
    const int32_t n = playersPresent();
    const int32_t t = getMissiontimer();
    sndDeactivateAllSfxByFlag_1();
    set_missionstate(0);
    musicTrack1ApplySeqpVol(uint16_t(musicGetUserMusicVolume()));
    g_musicXTrack1Fade = 0;
    musicTrack1Play(kEndMusicTrack);

    lvlSetControlsLockedFlag(1);
    g_pausedFlag = 1;
    time_trigger_alt_gameover_msg = 1;
    mpwatchBlinkTimerB = 20;
    mpwatchBlinkFlagA = 0;
    mpwatchBlinkTimerA = 0;
    g_gameOverFlag = countdown ? kEndCountdownFrames : 1;

    // The calls in the loop work on the current player, so the old one is kept here and put back
    // afterwards.
    const int32_t current = get_cur_playernum();
    for (int32_t p = 0; p < n; p++) {
        set_cur_player(p);
        if (PlayerRecord* r = g_CurrentPlayer) {
            r->mpMenuOpen = 1;
            r->mpMenuPage = MP_MENU_PAGE_SCORES;
            // pickAwards writes only the awards it finds, so texts left from an earlier game must
            // be cleared first.
            r->mpAwardText[0] = r->mpAwardText[1] = 0;
        }
        int32_t right = 0, left = 0;
        tavoinvGetWeaponOfChoice(&right, &left);
        store_favorite_weapon_current_player(right, left);
        fillAwardRecord(p, t);
    }
    set_cur_player(current);

    // This compares the players with each other and so needs every record filled; the picking must
    // in turn wait until all bits are set.
    mpEvaluateAwards(n);
    for (int32_t p = 0; p < n; p++) pickAwards(p);
}

void mpwatchSetStopPlayFlag() { g_stopPlayFlag = 1; }

void mpwatchUnpauseGame() {
    g_stopPlayFlag = 0;
    g_gameOverFlag = 0;
    g_pausedFlag = 0;
}

void pauseAndLockControls() {
    lvlSetControlsLockedFlag(1);
    g_pausedFlag = 1;
}

int32_t checkGamePaused() { return g_pausedFlag; }

int32_t disablePlayerActionsWhenPausedOrInMpMenu() {
    // 1 means the player may act, 0 that he is blocked. A single player is never blocked here, and
    // a null current player counts as having no menu open.
    if (getPlayerCount() <= 1) return 1;
    const PlayerRecord* r = g_CurrentPlayer;
    return !g_stopPlayFlag && !(r && r->mpMenuOpen) ? 1 : 0;
}

void incrementMPWeaponSet() { setMPWeaponSet((getMPWeaponSet() + 1) % MP_WEAPON_SETS); }

// A set past the table (set only through the setter) reads as the last.
static int32_t selectedSet() {
    const int32_t set = getMPWeaponSet();
    return set < 0 ? 0 : set >= MP_WEAPON_SETS ? MP_WEAPON_SETS - 1 : set;
}

// The pointer leads into the static table, so the caller must not free it, and anything written
// through it stays for later games.
MpWeaponSetEntry* getPtrMPWeaponSetTextID() { return &mp_weapon_set_text_table[selectedSet()]; }
// The result has MP_WEAPON_SET_SLOTS entries and belongs to the set selected at the time of the
// call; it does not follow a later change.
MpWeaponSlot* getPtrMPWeaponSetData() { return mp_weapon_set_text_table[selectedSet()].slots; }
