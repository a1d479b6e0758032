// front_mpsetup.cpp -- the multiplayer set-up: the choices of the multiplayer menus, the fixed tables
// that give each choice its text and meaning, the two rules that keep the choices consistent when the
// player count or the scenario changes, and the getters through which the stage reads them.
#include "formats/mp_chr_table.h"
#include "game/file/file.h"
#include "game/front/front_local.h"
#include "game/player/player.h"
#include "game/random/random.h"

// Multiplayer choices are held as row numbers in globals, and the tables below turn those rows
// into limits, factors, stages and player counts when a getter is called. A new player count goes
// through init_mp_options_for_scenario and a new scenario through reset_mp_options_for_scenario;
// both move choices that no longer fit to ones that do, because most later lookups index the
// tables without a check. frontGetDemoSettings and frontSetDemoSettings copy the choices out and
// back directly, past those two rules.
constexpr int32_t MP_WEAPON_SET_PISTOLS = 1;
constexpr int32_t MP_WEAPON_SET_VELM = 13;
// The size of the stage-select image set, which the stage rows' picture numbers index.
constexpr int32_t MP_STAGE_PICTURES = 17;

// The settings live for the whole run: stage ends and title entries leave them, so the menus show the
// last game's choices.
int32_t selected_num_players = 0;
int32_t scenario = MP_SCENARIO_NORMAL;
int32_t game_length = 2;
int32_t MP_stage_selected = 1;
int32_t aim_sight_adjustment = 3;
int32_t player_char[4] = {-1, -1, -1, -1};
// Zero is the 10.0 row of the handicap table, not the neutral one; MP_HANDICAP_DEFAULT is written
// together with a player's first character in init_mp_options_for_scenario.
int32_t player_handicap[4] = {};
int32_t controlstyle_player[4] = {};
int32_t num_chars_selectable_mp = MP_CHARS_DEFAULT;
int32_t unlock_stage_select = 1;
int32_t unlock_game_length = 1;
int32_t unlock_chars = 1;
int32_t unlock_weapon_select = 1;
int32_t unlock_handicap = 1;
int32_t unlock_control_style = 1;
int32_t unlock_aim_sight = 1;
int32_t g_pcMpTimeLimitOverrideSecs = 0;
int32_t player_has_selected_char[4] = {};
int32_t mp_weapon_set = 11;

constexpr MpScenarioRow mp_player_counts[MP_SCENARIO_ROWS] = {
    {39989, 2, 4}, {39990, 2, 4}, {39991, 2, 4}, {39992, 2, 4},
    {39993, 2, 4}, {39994, 4, 4}, {39995, 4, 4}, {39996, 3, 3},
};

// Time limits are in ticks, and 0 means no limit. Row order matters: flag tag uses rows 0-3, so
// the point rows must stay behind the timed ones, and select_game_length never lands on row 7.
constexpr MpGameLengthRow multi_game_lengths[MP_GAME_LENGTH_ROWS] = {
    {39981, 0, 0},     {39982, 18000, 0}, {39983, 36000, 0}, {39984, 72000, 0},
    {39985, 0, 5},     {39986, 0, 10},    {39987, 0, 20},    {39988, 0, 0},
};

// Rows 1-9 are the powers of 1.3 from the fourth down to the minus fourth, as single precision holds them.
constexpr MpHandicapRow MP_handicap_table[MP_HANDICAP_ROWS + 1] = {
    {39997, 10.0f},     {39998, 2.8560996f}, {39999, 2.1969998f}, {40000, 1.6899998f},
    {40001, 1.3f},      {40002, 1.0f},       {40003, 0.7692308f}, {40004, 0.591716f},
    {40005, 0.45516616f}, {40006, 0.35012782f}, {40007, 0.1f},    {0, 0.0f},
};

constexpr MpSightRow mp_sight_adjust_table[MP_SIGHT_ROWS] = {
    {40008, 0, 0}, {40009, 1, 0}, {40010, 0, 1}, {40011, 1, 1},
};

// Position carries meaning: init_mp_options_for_scenario takes a row above 3 for a two-controller
// style, so the one-controller rows must stay first.
constexpr MpControlStyleRow MP_controller_configuration_table[MP_CONTROL_STYLE_ROWS] = {
    {40213, 0, 1}, {40214, 1, 1}, {40215, 2, 1}, {40216, 3, 1},
    {40217, 4, 2}, {40218, 5, 2}, {40219, 6, 2}, {40220, 7, 2},
};

// Row 0 has stage -1, so the random draw starts at row 1. The last number is the most players a
// stage takes, two for row 11; the fifth goes to the save folder's unlock test, with -1 needing
// none.
constexpr MpStageRow multi_stage_setups[MP_STAGE_ROWS] = {
    {40090, 40091, 16, -1, -1, 1, 4}, {40092, 40093, 12, 38, -1, 1, 4}, {40094, 40095, 14, 31, -1, 1, 4},
    {40098, 40099, 15, 50, -1, 1, 4}, {40096, 40097, 13, 48, -1, 1, 4}, {40205, 40206, 13, 45, -1, 1, 4},
    {40207, 40208, 13, 46, -1, 1, 4}, {40100, 40101, 4, 34, 1, 1, 4},   {40102, 40103, 0, 27, 8, 1, 3},
    {40104, 40105, 2, 24, 10, 1, 3},  {40106, 40107, 1, 39, 16, 1, 3},  {40108, 40109, 10, 32, 19, 1, 2},
};

// The stage grid draws each row's picture from the stage-select image set.
constexpr bool stagePicturesInSet() {
    for (const MpStageRow& r : multi_stage_setups)
        if (r.picture < 0 || r.picture >= MP_STAGE_PICTURES) return false;
    return true;
}
static_assert(stagePicturesInSet());

const mpchr::Row* const mp_chr_setup = mpchr::kRows;

namespace {

// A player who never chose plays the row of its own number.
const mpchr::Row& chrRow(int32_t player) {
    const int32_t row = player_char[player];
    return mp_chr_setup[row >= 0 ? row : player];
}

void enableAllOptionRows() {
    unlock_stage_select = unlock_game_length = unlock_chars = unlock_weapon_select = 1;
    unlock_handicap = unlock_control_style = unlock_aim_sight = 1;
}

// A row past the scenario's last game length goes back to the default row; a set past the last set
// comes back to it.
void clampLength(int32_t last) {
    if (game_length > last) game_length = 2;
}
void clampWeaponSet() {
    if (getMPWeaponSet() > MP_WEAPON_SETS - 1) setMPWeaponSet(MP_WEAPON_SETS - 1);
}

} // namespace

// Outside multiplayer the answer is 1 even while a count from an earlier game is stored;
// init_mp_options_for_scenario works on the variable itself.
int32_t get_selected_num_players() { return gamemode == 1 ? selected_num_players : 1; }
int32_t get_scenario() { return scenario; }
int32_t get_player_mp_char_body(int32_t player) { return chrRow(player).body; }
int32_t get_player_mp_char_head(int32_t player) { return chrRow(player).head; }
int32_t get_player_mp_char_gender(int32_t player) { return chrRow(player).gender; }
float get_player_mp_char_height(int32_t player) { return chrRow(player).height; }
float get_player_mp_handicap(int32_t player) { return MP_handicap_table[player_handicap[player]].factor; }
int32_t get_player_control_style(int32_t player) { return controlstyle_player[player]; }

// A positive override replaces the whole game length: 300 seconds give 18000 ticks, the same as
// row 1, and get_mp_pointlimit then reports no point limit.
int32_t get_mp_timelimit() {
    if (g_pcMpTimeLimitOverrideSecs > 0) return g_pcMpTimeLimitOverrideSecs * 60;
    return multi_game_lengths[game_length].timeLimit;
}

int32_t get_mp_pointlimit() {
    if (g_pcMpTimeLimitOverrideSecs > 0) return 0;
    return multi_game_lengths[game_length].pointLimit;
}

int32_t get_players_team_or_scenario_item_flag(int32_t player) { return g_playerPlayerData[player].teamOrHolderFlag; }
void set_players_team_or_scenario_item_flag(int32_t player, int32_t value) {
    g_playerPlayerData[player].teamOrHolderFlag = uint8_t(value);
}

void copy_aim_settings_to_playerdata() {
    const MpSightRow& row = mp_sight_adjust_table[aim_sight_adjustment];
    for (PlayerStats& s : g_playerPlayerData) {
        s.sightOption = row.sight;
        s.autoAimOption = row.autoAim;
    }
}

void advance_aim_settings_selection() {
    aim_sight_adjustment = (aim_sight_adjustment + 1) % MP_SIGHT_ROWS;
    copy_aim_settings_to_playerdata();
}

// Wraps from row 6 to 0, or from 3 to 0 in flag tag, the same last rows that clampLength enforces.
int32_t select_game_length() {
    // Flag tag offers only the timed rows.
    game_length = (game_length + 1) % (scenario == MP_SCENARIO_FLAG_TAG ? 4 : 7);
    return game_length;
}

void unlock_all_mp_chars() { num_chars_selectable_mp = MP_CHAR_ROWS; }

// A row that is out of range, disabled or too small for the player count gives 0 before the save
// folder is asked. Row 8 takes three players: with four it is refused even if unlocked, with three
// the folder decides.
int32_t check_if_mp_stage_unlocked(int32_t row) {
    if (row < 0 || row >= MP_STAGE_ROWS) return 0;
    const MpStageRow& r = multi_stage_setups[row];
    if (!r.enabled || r.mostPlayers < get_selected_num_players()) return 0;
    if (r.unlockedBy < 0) return 1;
    return fileIsStageUnlockedAtDifficulty(selected_folder_num, r.unlockedBy, 0) != 0 ? 1 : 0;
}

int32_t multiStageSetupStage(int32_t row) { return multi_stage_setups[row].stage; }

// Row 1 is always available, so the draw ends.
int32_t mpDrawRandomStageRow() {
    int32_t row;
    do {
        row = int32_t(randomGetNext() % 11) + 1;
        // Written on every try, so after the loop it holds the stage of the accepted row.
        selected_stage = multi_stage_setups[row].stage;
    } while (!check_if_mp_stage_unlocked(row));
    return row;
}

int32_t mpScenarioPlayable(int32_t chosen) {
    if (chosen < 0 || chosen >= MP_SCENARIO_ROWS) return 0;
    const int32_t players = get_selected_num_players();
    return players >= mp_player_counts[chosen].fewest && players <= mp_player_counts[chosen].most ? 1 : 0;
}

int32_t get_players_who_have_selected_mp_char(int32_t row) {
    // A character counts as taken once its player's selected flag is set; a default stored in
    // player_char does not block it.
    for (int32_t j = 0; j < selected_num_players && j < 4; j++)
        if (player_has_selected_char[j] && player_char[j] == row) return 1;
    return 0;
}

// Run this when the player count changes. Counts below 2 become 2, players without a character get
// defaults, and a scenario or stage that cannot take the count is replaced. The return value is
// the count in force, which may differ from the argument.
int32_t init_mp_options_for_scenario(int32_t players) {
    selected_num_players = players < 2 ? 2 : players;
    for (int32_t i = 0; i < selected_num_players && i < 4; i++) {
        if (player_char[i] == -1) {
            player_char[i] = i;
            player_handicap[i] = MP_HANDICAP_DEFAULT;
        }
        // The two-controller styles exist only in two-player games.
        if (selected_num_players >= 3 && controlstyle_player[i] > 3) controlstyle_player[i] = 0;
    }
    const MpScenarioRow& s = mp_player_counts[scenario];
    if (selected_num_players < s.fewest || selected_num_players > s.most) {
        g_pcMpTimeLimitOverrideSecs = 0;
        scenario = MP_SCENARIO_NORMAL;
        enableAllOptionRows();
        clampLength(6);
        clampWeaponSet();
    }
    // Row 11 takes two players, so a third moves the choice to row 1, which takes four and needs
    // no unlocking.
    if (multi_stage_setups[MP_stage_selected].mostPlayers < selected_num_players) MP_stage_selected = 1;
    return selected_num_players;
}

// The common step clears the time override and reopens the option rows; the switch then fits
// length and weapon set to the scenario and locks what it dictates. In the other order the new
// lock would be undone.
void reset_mp_options_for_scenario(int32_t chosen) {
    g_pcMpTimeLimitOverrideSecs = 0;
    enableAllOptionRows();
    scenario = chosen;
    switch (chosen) {
    case MP_SCENARIO_NORMAL:
    case MP_SCENARIO_TEAMS_2_2:
    case MP_SCENARIO_TEAMS_3_1:
    case MP_SCENARIO_TEAMS_2_1:
        clampLength(6);
        clampWeaponSet();
        break;
    case MP_SCENARIO_TWO_LIVES:
        // The length is forced and its row closed, so the menu cannot change it; choosing another
        // scenario reopens the row.
        game_length = MP_GAME_LENGTH_TWO_LIVES;
        unlock_game_length = 0;
        clampWeaponSet();
        break;
    case MP_SCENARIO_FLAG_TAG:
        clampLength(3);
        clampWeaponSet();
        break;
    case MP_SCENARIO_VELM_GUN:
        clampLength(6);
        setMPWeaponSet(MP_WEAPON_SET_VELM);
        unlock_weapon_select = 0;
        break;
    case MP_SCENARIO_ONE_HIT:
        clampLength(6);
        // The pistol set is a starting choice: the weapon row stays open, unlike in the Velm gun
        // scenario.
        setMPWeaponSet(MP_WEAPON_SET_PISTOLS);
        unlock_handicap = 0;
        break;
    default: break; // past the table: only the common step
    }
}

int32_t getMPWeaponSet() { return mp_weapon_set; }
void setMPWeaponSet(int32_t set) { mp_weapon_set = set; }

void frontGetDemoSettings(FrontDemoSettings* out) {
    if (!out) return;
    out->gamemode = gamemode;
    // The stored count is saved, since get_selected_num_players would give 1 outside multiplayer.
    out->players = selected_num_players;
    out->scenario = scenario;
    out->mpStage = MP_stage_selected;
    out->gameLength = game_length;
    out->weaponSet = getMPWeaponSet();
    for (int i = 0; i < 4; ++i) {
        out->chars[i] = player_char[i];
        out->handicap[i] = player_handicap[i];
        out->style[i] = controlstyle_player[i];
        out->team[i] = get_players_team_or_scenario_item_flag(i);
    }
    out->aim = aim_sight_adjustment;
}

// Values are written as given, without the two consistency rules, so they must already fit each
// other and the tables. Option-row locks and the time override are not part of the settings and
// keep their present state.
void frontSetDemoSettings(const FrontDemoSettings& in) {
    gamemode = in.gamemode;
    selected_num_players = in.players;
    scenario = in.scenario;
    MP_stage_selected = in.mpStage;
    game_length = in.gameLength;
    setMPWeaponSet(in.weaponSet);
    for (int i = 0; i < 4; ++i) {
        player_char[i] = in.chars[i];
        player_handicap[i] = in.handicap[i];
        controlstyle_player[i] = in.style[i];
        set_players_team_or_scenario_item_flag(i, in.team[i]);
    }
    aim_sight_adjustment = in.aim;
}

void frontLatchTitleKeypress() { prev_keypresses = 1; }
