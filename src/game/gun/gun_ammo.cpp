// gun_ammo.cpp -- the current player's ammunition: the reserve per ammo type, apart from the rounds loaded
// in each hand, read and set by type, by item and by hand.
#include <algorithm>
#include <cstdio>

#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/player/player.h"
#include "game/setup/setup.h"
#include "platform/log/log_budget.h"

namespace {

// Intro records, pickups and the automation pass types read from outside: a bad one is told once a stage.
LogBudget s_badTypeLines{LogArea::Game, "ammo_bad_type", 1};

bool validType(int32_t type, const char* op) {
    if (type >= 0 && type < AMMO_TYPES) return true;
    if (s_badTypeLines.take(g_SetupGeneration))
        std::fprintf(stderr, "[AMMO] %s: ammo type %d is outside 0..%d; read as 0, nothing changed\n", op, int(type),
                     int(AMMO_TYPES - 1));
    return false;
}

int32_t itemType(int32_t item) { return get_ptr_item_statistics(item)->ammoType; }

const HandRecord* handOf(int32_t hand) {
    return g_CurrentPlayer && (hand == 0 || hand == 1) ? &g_CurrentPlayer->hands[hand] : nullptr;
}

// The one rule of giving: the right hand's straight-to-magazine item takes the amount into its magazine
// and empties the reserve; any other type's reserve becomes the amount, capped.
void setStock(int32_t type, int32_t amount, const char* op) {
    PlayerRecord* p = g_CurrentPlayer;
    if (!p || !validType(type, op)) return;
    HandRecord& right = p->hands[0];
    const WeaponStats* s = get_ptr_item_statistics(right.heldItem);
    if (s->ammoType == type && (s->flags & ITEM_FLAG_AMMO_TO_MAGAZINE)) {
        right.magazine = std::min(right.magazine + amount, int32_t(s->magazineSize));
        p->ammoReserve[type] = 0;
    } else {
        p->ammoReserve[type] = std::min(amount, g_AmmoTable[type].maximum);
    }
}

} // namespace

int32_t check_cur_player_ammo_amount_in_inventory(int32_t type) {
    if (!g_CurrentPlayer || !validType(type, "check_cur_player_ammo_amount_in_inventory")) return 0;
    return g_CurrentPlayer->ammoReserve[type];
}

int32_t currentPlayerGetAmmoCount(int32_t type) {
    if (!g_CurrentPlayer || !validType(type, "currentPlayerGetAmmoCount")) return 0;
    int32_t count = g_CurrentPlayer->ammoReserve[type];
    for (const HandRecord& h : g_CurrentPlayer->hands)
        if (itemType(h.heldItem) == type) count += h.magazine;
    return count;
}

int32_t get_max_ammo_for_type(int32_t type) {
    return validType(type, "get_max_ammo_for_type") ? g_AmmoTable[type].maximum : 0;
}

void set_max_ammo_for_cur_player() {
    for (int32_t type = 0; type < AMMO_TYPES; ++type) setStock(type, g_AmmoTable[type].maximum, "set_max_ammo_for_cur_player");
}

int32_t give_cur_player_ammo(int32_t type, int32_t total) {
    setStock(type, total, "give_cur_player_ammo");
    return type;
}

int32_t get_ammo_type_for_weapon(int32_t item) { return itemType(item); }
int32_t get_ammo_count_for_weapon(int32_t item) { return check_cur_player_ammo_amount_in_inventory(itemType(item)); }
int32_t get_max_ammo_for_weapon(int32_t item) { return get_max_ammo_for_type(itemType(item)); }
void add_ammo_to_weapon(int32_t item, int32_t amount) { setStock(itemType(item), amount, "add_ammo_to_weapon"); }

int32_t get_ammo_in_hands_magazine(int32_t hand) {
    const HandRecord* h = handOf(hand);
    return h ? h->magazine : 0;
}

int32_t get_ammo_in_hands_weapon(int32_t hand) {
    const HandRecord* h = handOf(hand);
    if (!h) return 0;
    int32_t reserve = check_cur_player_ammo_amount_in_inventory(itemType(h->heldItem));
    const HandRecord& other = g_CurrentPlayer->hands[1 - hand];
    if (gunIsShotgun(h->heldItem) && gunIsShotgun(other.heldItem)) reserve -= other.spareRoundsShown;
    return reserve;
}
