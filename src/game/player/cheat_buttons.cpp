// cheat_buttons.cpp -- the cheat table, the per-player ring of controller presses matched against its
// sequences, and turning cheats on and off per player with their effects.
#include <array>
#include <bit>
#include <cstdint>

#include "formats/cheat_table.h"
#include "game/chr/chr.h"
#include "game/deb/debmenu.h"
#include "game/file/file.h"
#include "game/front/front_rules.h"
#include "game/gun/gun.h"
#include "game/joy/joy.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/player/player_local.h"
#include "game/music/music.h"
#include "game/snd/snd.h"
#include "game/tavoview/tavoview.h"

// Recognises cheat sequences on the controller and applies or undoes their effects. Each polling
// call turns the current player's new press into a ring entry, then compares the newest entries
// with the table rows allowed in the present context. A match goes to the on or off handler, which
// records lasting cheats as one bit per player and then runs the effect. Many effects act on the
// current player, so code that reaches several players switches the current player for each and
// restores it afterwards.
uint8_t g_CheatActivated[CHEAT_COUNT] = {};
int32_t g_AppendCheatSinglePlayer = 0;
int32_t g_NewCheatUnlocked = 0;

namespace {

// Valid ids run from 1 to 74. Id 0 marks the end of the table, so it can't be used for a cheat.
constexpr int kFirstId = 1, kLastId = 74;
constexpr uint16_t kShoulders = cheatfmt::kShoulders;
constexpr int16_t kUnlockSound = 159;
// The two factors multiply to 1, so switching the mode off undoes switching it on.
constexpr float kGormScale = 0.8f, kGormRestore = 1.25f;
constexpr float kTinyScale = 0.5f;
constexpr float kBodyFadeTicks = 300.0f, kBodyFadeAlpha = 0.05f;
constexpr int32_t kOpenedStageTime = 99999999;
// Covers ids 35 to 54; the option number is the id less 35.
constexpr int kUnlockFirst = 35, kUnlockCount = 20;
// Covers ids 56 to 74; id 60, for example, means stage 4. Id 55 lies between the two ranges and
// matches neither.
constexpr int kStageOpenFirst = 56, kStageOpenCount = 19;

// Flag shorthands of the table below.
constexpr uint32_t T = CHEAT_FLAG_TITLE, S = CHEAT_FLAG_SOLO, M = CHEAT_FLAG_MULTI;
constexpr uint32_t ONE = CHEAT_FLAG_ONE_SHOT, ALL = CHEAT_FLAG_ALL_PLAYERS, OFF = CHEAT_FLAG_DISABLE_ALL;

// An id without a sequence gets a null pointer and a press count of 0. The matcher skips such
// rows, but their flags and menu text still work for callers that use the id.
constexpr CheatInfo row(int id, uint16_t text, uint32_t flags) {
    const int i = cheatfmt::cheatSequenceIndexFor(id);
    if (i < 0) return {uint8_t(id), 0, nullptr, text, flags};
    return {uint8_t(id), uint8_t(cheatfmt::kPresses), cheatfmt::kCheatSequences[i].masks, text, flags};
}

// Rows must stay in id order without gaps, because lookups go by position: id n is at index n - 1.
constexpr CheatInfo kRows1To34[] = {
    row(1, 0, ALL | ONE | T),          row(2, 45056, M | S),          row(3, 45057, S),
    row(4, 0, ONE | M | S),            row(5, 0, ONE | M | S),        row(6, 0, ALL | ONE | M),
    row(7, 45111, OFF | ALL | M | S),  row(8, 0, ONE | M | S),        row(9, 0, ONE | M | S),
    row(10, 45060, OFF | ALL | S),     row(11, 45062, OFF | ALL | M | S), row(12, 45063, ALL | M | S),
    row(13, 0, ONE | S),               row(14, 45064, S),             row(15, 45112, OFF | ALL | M | S),
    row(16, 0, ONE | M | S),           row(17, 45066, ONE | S),       row(18, 45067, ONE | S),
    row(19, 45068, ONE | S),           row(20, 45069, ONE | S),       row(21, 45070, ONE | S),
    row(22, 0, M),                     row(23, 45123, OFF | ALL | M), row(24, 45120, OFF | ALL | M | S),
    row(25, 0, ALL),                   row(26, 45121, OFF | ALL | ONE | S), row(27, 45122, OFF | ALL | ONE | S),
    row(28, 45113, T),                 row(29, 45114, ONE | S),       row(30, 45115, ONE | S),
    row(31, 45116, ONE | S),           row(32, 45117, ONE | S),       row(33, 45118, ONE | S),
    row(34, 45119, ONE | S),
};

constexpr std::array<CheatInfo, CHEAT_COUNT> buildTable() {
    std::array<CheatInfo, CHEAT_COUNT> t{};
    for (int i = 0; i < 34; ++i) t[size_t(i)] = kRows1To34[i];
    // 35-54 unlock cheat options, 55-74 open stages: all entered on the title stage, one-shot.
    for (int id = 35; id <= kLastId; ++id) t[size_t(id - 1)] = row(id, 0, ONE | T);
    // The matcher walks the table until it meets id 0, so this row must stay last.
    t[kLastId] = {0, 0, nullptr, 0, 0}; // the end row
    return t;
}

// Neither lookup below checks its argument, so public functions that take an id call this first.
bool validId(int32_t id) { return id >= kFirstId && id <= kLastId; }
const CheatInfo& info(int32_t id) { return g_CheatInfo[size_t(id - 1)]; }

// Indexed by the id itself, unlike the table, which uses id - 1. Bit i belongs to player i: 5
// means players 0 and 2 have the cheat on.
uint8_t& cheatByte(int32_t id) { return reinterpret_cast<uint8_t&>(g_CheatPlayerTextRelated[id]); }

void message(uint16_t text) { hudmsgBottomShow(langGet(text)); }
void unlockSound() { sndPlaySfxTagged(g_musicSfxBufferPtr, kUnlockSound, nullptr, __FILE__, __LINE__); }
bool solo() { return getPlayerCount() == 1; }

void fillAmmo(int32_t type) { give_cur_player_ammo(type, get_max_ammo_for_type(type)); }

// The player's own body model (tiny cheat), by a factor.
void scaleOwnBody(float factor) {
    PlayerRecord* r = g_CurrentPlayer;
    // Multiplies the present scale rather than setting one, so a model with its own scale gets it
    // back when the inverse factor follows.
    if (r && r->bodyModel) modelSetScale(r->bodyModel, r->bodyModel->scale * factor);
}

// Turns any number outside folders 0 to 3 into -1, on which the unlocking functions stop without
// saving or playing a sound.
int32_t selectedFolder() { return selected_folder_num >= 0 && selected_folder_num <= 3 ? selected_folder_num : -1; }

void unlockCheatOption(int k) {
    const int32_t folder = selectedFolder();
    if (folder < 0) return;
    fileSaveFolderUnlockCheat(folder, k);
    unlockSound();
}

// Stage k opens when stages 0 to k-1 (and not k) have a time at the easiest difficulty.
void openStage(int k) {
    const int32_t folder = selectedFolder();
    if (folder < 0) return;
    int done = 0;
    // The loop includes stage k itself. For k = 0 the count must be 0, so the first stage opens
    // exactly when its status is not 3.
    for (int s = 0; s <= k; ++s)
        if (fileIsStageUnlockedAtDifficulty(folder, s, 0) == 3) ++done;
    if (done != k) return;
    fileUnlockStageInFolderAtDifficulty(folder, k, 0, kOpenedStageTime);
    unlockSound();
}

// Runs the effect alone; the player bits are the caller's job. Several cases test the present
// state first, so that entering a cheat twice doesn't repeat its message or stack its effect.
void applyOn(int32_t id) {
    PlayerRecord* r = g_CurrentPlayer;
    switch (id) {
    case 1: unlock_all_mp_chars(); break;
    case 2:
        if (r && !r->invincible) {
            set_tavoata_invincible_flag(1);
            message(45071);
        }
        break;
    case 3:
        if (!tavoinvGetAllGunsFlag()) {
            tavoinvSetAllGunsFlag(1);
            message(45072);
        }
        break;
    case 4:
        message(45073);
        set_max_ammo_for_cur_player();
        break;
    case 6:
        // Takes invincibility from every player but the current one. The sound plays only if
        // somebody actually lost it.
        if (getPlayerCount() >= 2) {
            bool any = false;
            for (int i = 0; i < getPlayerCount(); ++i) {
                PlayerRecord* other = g_playerPointers[i];
                if (!other || other == r || !other->invincible) continue;
                other->invincible = 0;
                any = true;
            }
            if (any) unlockSound();
        }
        break;
    case 7: set_debug_VisCVG_flag(1); break;
    case 8:
    case 16:
        // Acts when the scale is still 1 or health is below full. A player at scale 2 with health
        // 0.5 is refilled, whereas one with a raised scale and full health is left alone, message
        // included.
        if (r && (r->healthScale == 1.0f || r->health < 1.0f)) {
            message(id == 8 ? 45074 : 45083);
            r->healthScale = id == 8 ? 2.0f : 10.0f;
            r->health = 1.0f;
        }
        break;
    case 9:
        if (r && (r->armourScale == 1.0f || r->armour < 1.0f)) {
            message(45075);
            r->armourScale = 2.0f;
            r->armour = 1.0f;
        }
        break;
    case 10:
        if (tavoviewGetVisibleToGuardsFlag()) {
            message(45076);
            tavoviewSetVisibleToGuardsFlag(0);
        }
        break;
    case 11: message(45078); break;
    case 12:
        message(45079);
        cheatButtonSetGormMode(1);
        break;
    case 13:
        if (solo()) {
            bool added = false;
            // The compound assignment doesn't short-circuit, so every item is offered even after
            // one was added. Ammunition is filled in either case, while the message needs at least
            // one new item.
            for (int32_t item : {18, 22, 19, 20, 21}) added |= tavoinvAddInvItem(item) != 0;
            for (int32_t type : {12, 13, 1}) fillAmmo(type);
            if (added) message(45080);
        }
        break;
    case 14:
        // Requiring a scale of exactly 1 keeps a second activation from halving the body again.
        if (solo() && g_playerPerm && g_playerPerm->sizeScale == 1.0f) {
            message(45081);
            g_playerPerm->sizeScale = kTinyScale;
            scaleOwnBody(kTinyScale);
        }
        break;
    case 15: message(45082); break;
    case 17: case 18: case 19: case 20: case 21:
        if (solo()) {
            // Both tables are indexed by id - 17, and -1 means no ammunition to fill: id 18 adds
            // item 22 alone, id 19 adds item 19 and fills type 13. The order must follow the ids.
            static constexpr int32_t kItem[] = {18, 22, 19, 20, 21};
            static constexpr int32_t kAmmo[] = {12, -1, 13, 1, 1};
            tavoinvAddInvItem(kItem[id - 17]);
            if (kAmmo[id - 17] >= 0) fillAmmo(kAmmo[id - 17]);
        }
        break;
    case 22: currentPlayerStartChrFade(kBodyFadeTicks, kBodyFadeAlpha); break;
    case 24:
        if (!get_debug_fast_tavo_flag()) {
            set_debug_fast_tavo_flag(1);
            message(45085);
        }
        break;
    case 25:
        if (!get_debug_testingmanpos_flag()) set_debug_testingmanpos_flag(1);
        break;
    case 26:
        // Only ever raises the rate to 4; the next case only ever lowers it to a quarter. A rate
        // already at or beyond the target stays and gives no message.
        if (getAnimationRate() < 4.0f) {
            message(45108);
            setAnimationRate(4.0f);
        }
        break;
    case 27:
        if (getAnimationRate() > 0.25f) {
            message(45106);
            setAnimationRate(0.25f);
        }
        break;
    case 29: case 30: case 31: case 32: case 33: case 34:
        if (solo()) {
            // The same scheme from id 29: id 32 adds item 3 as a pair and fills ammunition type
            // 10.
            static constexpr int32_t kPair[] = {25, 24, 14, 3, 2, 22};
            static constexpr int32_t kAmmo[] = {6, 11, 1, 10, -1, -1};
            tavoinvAddDoublesInvItem(kPair[id - 29], kPair[id - 29]);
            if (kAmmo[id - 29] >= 0) fillAmmo(kAmmo[id - 29]);
        }
        break;
    default:
        if (id >= kUnlockFirst && id < kUnlockFirst + kUnlockCount) unlockCheatOption(id - kUnlockFirst);
        else if (id >= kStageOpenFirst && id < kStageOpenFirst + kStageOpenCount) openStage(id - kStageOpenFirst);
        break; // 5, 23, 28 and 55 act elsewhere or not at all
    }
}

// Undoes the lasting effects; ids without a case do nothing here. The state tests mirror those for
// switching on, so a cheat that isn't in effect is neither undone nor announced.
void applyOff(int32_t id) {
    PlayerRecord* r = g_CurrentPlayer;
    switch (id) {
    case 2:
        if (r && r->invincible) {
            set_tavoata_invincible_flag(0);
            message(45086);
        }
        break;
    case 3:
        if (tavoinvGetAllGunsFlag()) {
            tavoinvSetAllGunsFlag(0);
            message(45087);
        }
        break;
    case 7: set_debug_VisCVG_flag(0); break;
    case 10:
        if (!tavoviewGetVisibleToGuardsFlag()) {
            message(45088);
            tavoviewSetVisibleToGuardsFlag(1);
        }
        break;
    case 11: message(45090); break;
    case 12:
        message(45091);
        cheatButtonSetGormMode(0);
        break;
    case 14:
        if (solo() && g_playerPerm && g_playerPerm->sizeScale != 1.0f) {
            message(45092);
            g_playerPerm->sizeScale = 1.0f;
            // Dividing by the tiny scale doubles the model, which cancels the earlier halving.
            scaleOwnBody(1.0f / kTinyScale);
        }
        break;
    case 15: message(45093); break;
    case 22: currentPlayerStartChrFade(kBodyFadeTicks, 1.0f); break;
    case 24:
        if (get_debug_fast_tavo_flag()) {
            message(45095);
            set_debug_fast_tavo_flag(0);
        }
        break;
    case 25:
        if (get_debug_testingmanpos_flag()) set_debug_testingmanpos_flag(0);
        break;
    default: break;
    }
}

// Returns exactly one context flag. The title stage is tested first and wins whatever the player
// count.
uint32_t contextBit() {
    if (g_CurrentStageToLoad == LV_TITLE_STAGE) return CHEAT_FLAG_TITLE;
    return solo() ? CHEAT_FLAG_SOLO : CHEAT_FLAG_MULTI;
}

// Clearing the count is enough: old entries and the write index stay, but the matcher won't look
// at more presses than the count allows.
void emptyRing(PlayerRecord& r) { r.cheatPressCount = 0; }

} // namespace

constexpr std::array<CheatInfo, CHEAT_COUNT> g_CheatInfo = buildTable();

int32_t cheatButtonCountBitsSet(uint16_t mask) { return std::popcount(mask); }

// One-shot cheats read as inactive, since the handlers here don't set a bit for them.
int32_t cheatIsActive(int32_t id) {
    if (!validId(id)) return 0;
    const int32_t p = get_cur_playernum();
    return p >= 0 && p < 8 && (cheatByte(id) >> p & 1) ? 1 : 0;
}

bool cheatIsEnemyRockets(int32_t id) { return id == CHEAT_ENEMY_ROCKETS; }

int32_t cheatCheckIfMPCheat(int32_t id) { return validId(id) && (info(id).flags & CHEAT_FLAG_MULTI) ? 1 : 0; }

const char* cheatGetMenuTextPointer(int32_t id) {
    const uint16_t text = validId(id) ? info(id).menuText : 0;
    return langGet(text ? text : CHEAT_DEFAULT_MENU_TEXT);
}

// Scales every character model in the slots relative to its present size. Calls must therefore
// alternate: switching on twice would leave 0.8 * 0.8 = 0.64, and one switch off wouldn't bring
// that back to 1.
void cheatButtonSetGormMode(int32_t on) {
    const float factor = on ? kGormScale : kGormRestore;
    for (int32_t i = 0; g_ChrSlots && i < g_NumChrSlots; ++i) {
        ModelInstance* m = g_ChrSlots[i].model;
        if (m) modelSetScale(m, m->scale * factor);
    }
}

void cheatButtonHandleCheatsTurnedOn(int32_t id) {
    if (!validId(id)) return;
    const uint32_t flags = info(id).flags;
    if (!(flags & CHEAT_FLAG_ONE_SHOT)) {
        // Sets one bit for each player in the game: 4 players give (1 << 4) - 1 = 15. The effect
        // below still runs once, with the current player.
        if (flags & CHEAT_FLAG_ALL_PLAYERS) cheatByte(id) = uint8_t((1u << getPlayerCount()) - 1u);
        else cheatByte(id) |= uint8_t(1u << (get_cur_playernum() & 7));
    }
    applyOn(id);
}

void cheatButtonHandleCheatsTurnedOff(int32_t id) {
    if (!validId(id)) return;
    const uint32_t flags = info(id).flags;
    if (!(flags & CHEAT_FLAG_ONE_SHOT)) {
        if (flags & CHEAT_FLAG_ALL_PLAYERS) cheatByte(id) = 0;
        else cheatByte(id) &= uint8_t(~(1u << (get_cur_playernum() & 7)));
    }
    applyOff(id);
}

// In a game of several players, a cheat without the multiplayer flag is refused. One flagged for
// all players goes to the handler once, since that sets every bit itself; any other is turned on
// for each player in turn.
void cheatButtonTurnOnCheatForPlayers(int32_t id) {
    if (!validId(id)) return;
    const uint32_t flags = info(id).flags;
    const int count = getPlayerCount();
    if (count > 1 && !(flags & CHEAT_FLAG_MULTI)) return;
    if (count > 1 && !(flags & CHEAT_FLAG_ALL_PLAYERS)) {
        const int32_t current = get_cur_playernum();
        for (int i = 0; i < count; ++i) {
            set_cur_player(i);
            cheatButtonHandleCheatsTurnedOn(id);
        }
        // Without this, the caller would go on with the last player as the current one.
        set_cur_player(current);
        return;
    }
    cheatButtonHandleCheatsTurnedOn(id);
}

void cheatDisableAllCheats() {
    const int32_t current = get_cur_playernum();
    for (int i = 0; i < getPlayerCount(); ++i) {
        for (int32_t id = kFirstId; id <= kLastId; ++id) {
            // For a cheat shared by all players, the first player found with the bit clears the
            // whole byte, so later players skip it and its effect is undone once.
            if (!(info(id).flags & CHEAT_FLAG_DISABLE_ALL) || !(cheatByte(id) >> i & 1)) continue;
            set_cur_player(i);
            cheatButtonHandleCheatsTurnedOff(id);
        }
    }
    set_cur_player(current);
}

void cheatButtonActivateRelated() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    const uint32_t context = contextBit();
    for (const CheatInfo* c = g_CheatInfo.data(); c->id != 0; ++c) {
        if (!c->sequence || !(c->flags & context) || c->pressCount > r->cheatPressCount) continue;
        // The sequence would start this many presses before the write index. Adding the ring size
        // keeps the remainder from going negative: write index 3 and a sequence of 10 start 7
        // slots before the ring's end.
        const int start = (r->cheatPressWriteIndex - c->pressCount + PLAYER_CHEAT_PRESSES) % PLAYER_CHEAT_PRESSES;
        bool match = true;
        for (int i = 0; i < c->pressCount && match; ++i)
            match = r->cheatPressRing[(start + i) % PLAYER_CHEAT_PRESSES] == c->sequence[i];
        if (!match) continue;
        // Uses up the presses, so the same entries can't set off a later row or match again on the
        // next call.
        emptyRing(*r);
        // Entering a lasting cheat again turns it off, whereas a one-shot cheat runs again each
        // time.
        if (cheatIsActive(c->id) && !(c->flags & CHEAT_FLAG_ONE_SHOT)) cheatButtonHandleCheatsTurnedOff(c->id);
        else cheatButtonHandleCheatsTurnedOn(c->id);
    }
}

void cheat_buttons_mp_related() {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    const int8_t pad = int8_t(get_cur_playernum());
    const uint16_t held = joyGetButtons(pad, 0xFFFF);
    const uint16_t pressed = joyGetButtonsPressedThisFrame(pad, 0xFFFF);
    const uint16_t shoulders = held & kShoulders;
    // A held shoulder button is a modifier, not a press: by itself it records nothing and doesn't
    // disturb the ring.
    const uint16_t newPress = pressed & uint16_t(~shoulders);
    if (newPress != 0) {
        const uint16_t otherHeld = held & uint16_t(~shoulders);
        // An entry needs exactly one button besides the shoulders, newly pressed and still held.
        // Two at once, or a new one while another is down, breaks the sequence and starts the
        // count over.
        if (cheatButtonCountBitsSet(newPress) > 1 || otherHeld == 0 || cheatButtonCountBitsSet(otherHeld) > 1) {
            emptyRing(*r);
        } else {
            // Stores the button together with the held shoulders, since the matcher compares whole
            // masks: the same button with and without a shoulder gives two different entries.
            r->cheatPressRing[r->cheatPressWriteIndex] = uint16_t(pressed | shoulders);
            r->cheatPressWriteIndex = uint8_t((r->cheatPressWriteIndex + 1) % PLAYER_CHEAT_PRESSES);
            // Stops at the ring size; from then on each new press overwrites the oldest.
            if (r->cheatPressCount < PLAYER_CHEAT_PRESSES) ++r->cheatPressCount;
        }
    }
    cheatButtonActivateRelated();
}
