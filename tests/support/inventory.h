// inventory.h -- a slot pool of a test's own for a player record, and items put in it, for game tests
// that need a carried inventory without loading a stage. Header-only.
#pragma once
#include <array>
#include <initializer_list>

#include "game/player/player.h"

namespace testsupport {

// Gives the record a pool of `count` of the slots (at most N), every slot free and the list empty.
template <size_t N>
struct InventoryPool {
    std::array<InventoryItem, N> slots{};

    void attach(PlayerRecord& r, int32_t count = int32_t(N)) {
        r.invSlots = slots.data();
        r.invSlotCount = count;
        PlayerRecord* was = g_CurrentPlayer;
        g_CurrentPlayer = &r;
        tavoinvReinitInv();
        g_CurrentPlayer = was;
    }
};

// Adds single items to the current player's inventory.
inline void carry(std::initializer_list<int32_t> items) {
    for (int32_t i : items) tavoinvAddInvItem(i);
}

} // namespace testsupport
