// Items in hand: model slot requests, change and reload requests, the weapon cycle and the automatic
// switch, the zoom of the zooming items and the weapon-bob targets.
#include <gtest/gtest.h>

#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/player/player.h"
#include "game/player/player_local.h"
#include "game/random/random.h"
#include "support/inventory.h"

namespace {

// The tests put item numbers straight into the hand records of one static player, call a function
// of the weapon module and check what it wrote. No frame runs here, so a request shows up only in
// fields such as nextState, requestedItem or pendingModelItem, and a test that needs a hand in
// mid-change sets state and stateTicks itself. SetUp makes this player current and the only one,
// with an inventory that a test fills through carry.
class HandItems : public ::testing::Test {
protected:
    void SetUp() override {
        player = PlayerRecord{};
        // Zero is the item number of an empty hand, so -1 has to mark that no item is shown over
        // the held one and, below, that no model is waiting.
        for (HandRecord& h : player.hands) h.overrideItem = -1;
        player.pendingModelItem[0] = player.pendingModelItem[1] = -1;
        saved = g_CurrentPlayer;
        for (int i = 0; i < 4; ++i) savedPointers[i] = g_playerPointers[i];
        // A one-player game: what an earlier test left in the other slots would count as players.
        g_playerPointers[0] = &player;
        for (int i = 1; i < 4; ++i) g_playerPointers[i] = nullptr;
        g_CurrentPlayer = &player;
        pool.attach(player);
    }
    void TearDown() override {
        g_CurrentPlayer = saved;
        for (int i = 0; i < 4; ++i) g_playerPointers[i] = savedPointers[i];
    }
    static void carry(std::initializer_list<int32_t> items) { testsupport::carry(items); }
    static inline PlayerRecord player;
    testsupport::InventoryPool<30> pool;
    PlayerRecord* saved = nullptr;
    PlayerRecord* savedPointers[4] = {};
};

TEST_F(HandItems, RepeatedPressesWhileLoweredOnlyMoveTheRequest) {
    carry({4, 6, 8, 17});
    player.hands[0].heldItem = 4;
    advance_through_inventory();
    HandRecord& r = player.hands[0];
    EXPECT_EQ(r.nextState, 5);
    EXPECT_EQ(r.requestedItem, 6);
    EXPECT_EQ(r.holdLowered, 1);
    EXPECT_EQ(r.cycleDirection, 1);
    // The hand is now lowering; the next presses walk on from the request.
    r.nextState = 0;
    r.state = 5;
    r.stateTicks = 3;
    advance_through_inventory();
    EXPECT_EQ(r.requestedItem, 8);
    // A press while the hand is down restarts the wait from the current tick: 17 more after tick 3
    // make 20, and below 17 more after tick 9 make 26.
    EXPECT_EQ(r.loweredTicks, 3 + 17);
    r.state = 6;
    r.stateTicks = 9;
    advance_through_inventory();
    EXPECT_EQ(r.requestedItem, 17);
    EXPECT_EQ(r.loweredTicks, 9 + 17);
    // The hand is already on its way down, so neither press asks for a second change, and the held
    // item stays until the swap.
    EXPECT_EQ(r.nextState, 0);
    EXPECT_EQ(r.heldItem, 4);
    // Backwards from a hand lowering forwards starts again from what it holds.
    r.state = 5;
    backstep_through_inventory();
    EXPECT_EQ(r.requestedItem, 17); // 4 back wraps to 17
    EXPECT_EQ(r.cycleDirection, 1); // the same item requests nothing
}

TEST_F(HandItems, AGadgetReturnsBothHandsToTheirPreviousItems) {
    player.hands[0].heldItem = 40;
    player.hands[0].previousItem = 6;
    player.hands[1].heldItem = 0;
    player.hands[1].previousItem = 6;
    // Nothing is carried here, so the 6 can only come from previousItem; hand 1 gets its item back
    // although it is empty now.
    advance_through_inventory();
    EXPECT_EQ(player.hands[0].requestedItem, 6);
    EXPECT_EQ(player.hands[1].requestedItem, 6);
    EXPECT_EQ(player.hands[1].nextState, 5);
}

TEST_F(HandItems, ManualCycleTakesAnEmptyWeaponTheAutomaticSwitchSkipsIt) {
    carry({4, 6, 8});
    player.ammoReserve[3] = 30; // rounds for 8 only
    player.hands[0].heldItem = 4;
    advance_through_inventory();
    // Reserve 1, which feeds both 4 and 6, is empty, yet the manual cycle stops at 6; the
    // automatic switch below passes over it to 8.
    EXPECT_EQ(player.hands[0].requestedItem, 6);
    player.hands[0] = HandRecord{};
    player.hands[0].heldItem = 4;
    autoadvance_on_deplete_all_ammo();
    EXPECT_EQ(player.hands[0].requestedItem, 8);
    // Nothing higher has rounds: the switch falls back to the next lower.
    player.hands[0] = HandRecord{};
    player.hands[0].heldItem = 8;
    player.ammoReserve[3] = 0;
    // Both 4 and 6 draw on this reserve, so the expected 6 shows that the nearest lower item wins
    // over one further down.
    player.ammoReserve[1] = 5;
    autoadvance_on_deplete_all_ammo();
    EXPECT_EQ(player.hands[0].requestedItem, 6);
}

TEST_F(HandItems, RemoteMineWithADetonatorSwitchesToTheDetonator) {
    carry({29, 30});
    player.hands[0].heldItem = 29;
    player.hands[1].heldItem = 29;
    autoadvance_on_deplete_all_ammo();
    EXPECT_EQ(player.hands[0].requestedItem, 30);
    EXPECT_EQ(player.hands[1].requestedItem, 0);
}

TEST_F(HandItems, ZoomScalesAndClampsOnlyForTheZoomingItems) {
    const struct {
        int32_t item;
        bool in;
        float from, to;
    } cases[] = {{17, true, 10, 7}, {17, false, 50, 60}, {40, true, 30, 20}, {40, false, 20, 30}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        player.hands[0].heldItem = c.item;
        float& zoom = c.item == 17 ? player.sniperZoom : player.cameraZoom;
        zoom = c.from;
        EXPECT_EQ(c.in ? camera_sniper_zoom_in(5) : camera_sniper_zoom_out(5), c.item);
        EXPECT_FLOAT_EQ(zoom, c.to);
        EXPECT_FLOAT_EQ(get_item_in_hand_zoom(), c.to);
    }
    player.hands[0].heldItem = 8;
    player.sniperZoom = 50;
    // The held item comes back even when nothing was zoomed, so the return value alone does not
    // tell that a zoom took place.
    EXPECT_EQ(camera_sniper_zoom_out(5), 8);
    EXPECT_EQ(player.sniperZoom, 50);
    EXPECT_EQ(get_item_in_hand_zoom(), 30);
    player.hands[0].heldItem = 45;
    EXPECT_EQ(get_item_in_hand_zoom(), 0);
}

TEST_F(HandItems, ModelSlotQueuesCancelsAndStaysHiddenOnceRemoved) {
    player.handModelState[0] = 1;
    player.handModelItem[0] = 4;
    place_item_in_hand_swap_and_make_visible(0, 4);
    EXPECT_EQ(player.handModelState[0], 1);
    EXPECT_EQ(player.pendingModelItem[0], -1);
    place_item_in_hand_swap_and_make_visible(0, 6);
    EXPECT_EQ(player.handModelState[0], -1);
    EXPECT_EQ(player.pendingModelItem[0], 6);
    EXPECT_EQ(Gun_hand_without_item(0), 0);
    place_item_in_hand_swap_and_make_visible(0, 8);
    EXPECT_EQ(player.pendingModelItem[0], 8);
    place_item_in_hand_swap_and_make_visible(0, 4); // back to the loaded one: the queue is cancelled
    EXPECT_EQ(player.handModelState[0], 1);
    EXPECT_EQ(Gun_hand_without_item(0), 1);
    remove_item_in_hand(0);
    EXPECT_EQ(player.handModelHidden[0], 1);
    EXPECT_EQ(player.handModelItem[0], 0);
    // After a removal the slot stays hidden and drops the request, so 6 is not queued.
    place_item_in_hand_swap_and_make_visible(0, 6);
    EXPECT_EQ(player.handModelState[0], 0);
    EXPECT_EQ(player.pendingModelItem[0], -1);
    gunSetWatchMenuItemForHand(1, 23);
    EXPECT_EQ(player.pendingModelItem[1], 23);
    EXPECT_EQ(get_item_in_hand_or_watch_menu(1), 23);
    gunClearWatchMenuItemForHand(1);
    EXPECT_EQ(player.hands[1].overrideItem, -1);
}

TEST_F(HandItems, RequestsOfEquipDrawAndReload) {
    player.hands[0].heldItem = 4;
    // The magazine and the reserve are both empty here: the request is made without looking at the
    // rounds.
    attempt_reload_item_in_hand(0);
    EXPECT_EQ(player.hands[0].nextState, 9);
    player.hands[1].heldItem = 22; // the laser uses no ammunition
    attempt_reload_item_in_hand(1);
    EXPECT_EQ(player.hands[1].nextState, 0);
    // Set beforehand to show that a direct equip clears the flag a cycling press sets; its request
    // also replaces the reload asked for above.
    player.hands[0].holdLowered = 1;
    EXPECT_EQ(currentPlayerEquipWeaponWrapper(0, 17), 0);
    EXPECT_EQ(player.hands[0].nextState, 5);
    EXPECT_EQ(player.hands[0].requestedItem, 17);
    EXPECT_EQ(player.hands[0].holdLowered, 0);
    draw_item_in_hand(1, 60);
    EXPECT_EQ(player.hands[1].nextState, 14);
    EXPECT_EQ(gunItemMagazineSize(4), 7);
    EXPECT_EQ(portPackRuntimeOwnerBits(5), 1u << 17);
    EXPECT_EQ(gunGetShownItemHandX(1), -11.0f);
}

TEST_F(HandItems, BobTargetsTakeSevenDrawsAndWalkTheSideSequence) {
    HandRecord& r = player.hands[0];
    r.heldItem = 4;
    r.bobSideScale = 1;
    r.bobSideStep = 2;
    // The walk starts from step 2, so the old steps of the five calls are 2, -1, -2, 1 and 2, and
    // the second and third call give a mirrored target.
    const int32_t steps[] = {-1, -2, 1, 2, -1};
    for (int i = 0; i < 5; ++i) {
        // The count is read after seeding, and the step and slot before the call, because the call
        // moves both on.
        randomSetSeed(77 + i);
        uint64_t before = pcRandomGetNextCallCount();
        int32_t oldStep = r.bobSideStep;
        int32_t slot = (r.bobRingIndex + 2) % 4;
        bgunCalculateBlend(0);
        EXPECT_EQ(pcRandomGetNextCallCount() - before, 7u);
        EXPECT_EQ(r.bobSideStep, steps[i]);
        EXPECT_EQ(r.bobTargetB[slot].z, -1);
        EXPECT_EQ(r.bobTargetC[slot].y, 1);
        // The sideways target is mirrored exactly when the old step was negative.
        EXPECT_EQ(r.bobTargetA[slot].x < 0, oldStep < 0);
        EXPECT_EQ(r.bobSideScale, i % 2 == 0 ? -1.0f : 1.0f);
    }
    // The index moves one place a call and wraps at four: five calls from 0 end at 1, having
    // filled slots 2, 3, 0, 1 and 2.
    EXPECT_EQ(r.bobRingIndex, 1);
}

} // namespace
