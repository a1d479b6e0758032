// player_local.h -- shared inside the player module: the record set-up and its order, the held-weapon
// models, the inventory's slot list, the cheat table, the head bob's internals and the camera defaults
// of a new record.
#pragma once
#include "game/gu/gu.h"
#include "game/player/player.h"

// ---- Player records ----
// Allocates and fills player n's record; a bank that cannot hold it leaves that player out.
void initTAVOdataforPlayer(int32_t n);

// The shuffled player order (a permutation of 0 to 3) and the stage's random byte, from which each new
// record takes its spawn-pad cursor.
extern int32_t array_PLAYER_IDs[4];
extern int32_t random_byte;

// Held-weapon models of items 2 to 88 (-1 none).
inline constexpr int PLAYER_HELD_WEAPON_FIRST_ITEM = 2;
inline constexpr int PLAYER_HELD_WEAPON_ITEMS = 87;
extern const int16_t heldWeaponModelTable[PLAYER_HELD_WEAPON_ITEMS];

// ---- Inventory of the current player ----
// The slot list is circular and sorted: singles and pairs by (right, left), a single before the pairs of
// its item, carried props last in the order they came. Without a current player every operation does
// nothing and every query answers 0 or null.
inline constexpr int INV_KEY_CACHE_ENTRIES = 256;

// The first free slot of the pool, or null.
InventoryItem* tavoinvGetNextAvailItem();
// Links a slot in front of the head, makes it the head and sorts it into place.
void tavoinvInsertItem(InventoryItem* slot);
void tavoinvSortInv(InventoryItem* slot);
// Unlinks a slot, drops its key-flag cache entry and frees it.
void tavoinvRemoveItem(InventoryItem* slot);

// ---- Cheats ----
// One row of the cheat table: pressCount 10 when the row has a button sequence (else 0 and no
// sequence); menuText 0 names the default text.
struct CheatInfo {
    uint8_t id;
    uint8_t pressCount;
    const uint16_t* sequence;
    uint16_t menuText;
    uint32_t flags;
};
// Flag bits: contexts where a sequence may be entered, one-shot, for all players, turned off by
// cheatDisableAllCheats.
inline constexpr uint32_t CHEAT_FLAG_TITLE = 0x01, CHEAT_FLAG_SOLO = 0x02, CHEAT_FLAG_MULTI = 0x04;
inline constexpr uint32_t CHEAT_FLAG_ONE_SHOT = 0x10, CHEAT_FLAG_ALL_PLAYERS = 0x20, CHEAT_FLAG_DISABLE_ALL = 0x40;
inline constexpr uint16_t CHEAT_DEFAULT_MENU_TEXT = 45096;
// Rows for ids 1 to 74, then a row whose id is 0.
extern const std::array<CheatInfo, CHEAT_COUNT> g_CheatInfo;
// The matching step alone: the ring's last presses against the sequences of this context.
void cheatButtonActivateRelated();
// Record the cheat's state for the current player (or all players) and apply its effect.
void cheatButtonHandleCheatsTurnedOn(int32_t id);
void cheatButtonHandleCheatsTurnedOff(int32_t id);

// ---- Head bob ----
// Changes the rotation damping; the smoothed look and up do not jump.
void theadSetdamp(float damp);
// Validates the current player's gait model (reason names the caller in the log lines), resetting its
// gait or dropping it; 1 when it is usable.
int32_t theadNativeEnsurePlayerGaitModel(const char* reason);
// Whether a gait model's animation state is sane enough to tick and draw.
int32_t theadNativePlayerGaitFrameStateUsable(const ModelInstance* model);
// The current frame of a gait (0 walk, 1 run), kept in its loop window while the gait clamp is on.
float theadNativeCurrentMoveAnimFrame(int32_t gait, const ModelInstance* model);

// The camera fields a new record starts with (the view, perspective and derived scales).
void playerCameraDefaults(PlayerRecord& r);
