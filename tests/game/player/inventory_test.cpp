// The inventory: the sorted circle of slots, adding and removing singles, pairs and props, weapon pickups
// with dual links, key flags and their switch, cycling with and without the all-guns flag, the watch
// page and its text overrides, the title key and the held-time table.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "formats/text_bank_format.h"
#include "game/gun/gun.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/player/player_local.h"
#include "game/prop/prop.h"
#include "platform/log/log_budget.h"
#include "support/fresh_process.h"
#include "support/inventory.h"
#include "support/switches.h"

namespace {

using Strings = std::vector<std::string>;

constexpr int kTextBank = 38;
// Override texts sit past the item table's texts in the same bank.
constexpr int kOverrideFirst = 440;

// Bank 38 with the item table's texts named after their item, and the override texts.
std::vector<uint8_t> weaponBank() {
    // For item 4 the titles sit at 8 and 9 and the long and short names at 264 and 265, so a text
    // read back tells both its item and its column. The last item text, 257 + 2 * id, has to stay
    // below kOverrideFirst, which holds up to id 91.
    std::vector<std::string> texts(kOverrideFirst + 8);
    for (int id = 0; id < ITEM_COUNT; ++id) {
        texts[2 * id] = "title1 " + std::to_string(id);
        texts[2 * id + 1] = "title2 " + std::to_string(id);
        texts[256 + 2 * id] = "long " + std::to_string(id);
        texts[257 + 2 * id] = "short " + std::to_string(id);
    }
    for (int i = 0; i < 8; ++i) texts[kOverrideFirst + i] = "override " + std::to_string(i);
    return textbankfmt::build(texts);
}
int32_t overrideText(int i) { return textbankfmt::textId(kTextBank, kOverrideFirst + i); }

// Objects the tests carry: a key, a plain object and weapons, each with its prop.
struct Key {
    KeyObject obj{};
    PropRecord prop{};
    explicit Key(uint32_t flags) {
        obj.base.type = 4;
        obj.keyflags = flags;
        prop.type = kPropObject;
        // The prop points into this same object, as in Thing and Weapon below, so an instance must
        // stay where it was built: a copy's prop would still name the original's object.
        prop.record = &obj.base;
    }
};
struct Thing {
    ObjectRecord obj{};
    PropRecord prop{};
    explicit Thing(uint32_t flags2 = 0) {
        obj.type = 3;
        obj.flags2 = flags2;
        prop.type = kPropObject;
        prop.record = &obj;
    }
};
struct Weapon {
    WeaponObject obj{};
    PropRecord prop{};
    explicit Weapon(int32_t item, uint32_t flags = 0) {
        obj.base.type = 8;
        obj.base.flags = flags;
        obj.weaponnum = uint8_t(item);
        // -1 stands for no partner; the test of linked weapons replaces it together with the
        // dualweapon pointer.
        obj.dualweaponnum = -1;
        prop.type = kPropWeapon;
        prop.record = &obj.base;
    }
};

class Inventory : public ::testing::Test {
protected:
    void SetUp() override {
        // The inventory functions work on g_CurrentPlayer, and the number of players comes from
        // g_playerPointers, so both are saved here and put back in TearDown.
        saved = g_CurrentPlayer;
        for (int i = 0; i < 4; ++i) savedPointers[i] = g_playerPointers[i];
        fresh();
    }
    // One player with an empty 30-slot inventory, current; every log line left again.
    void fresh() {
        // A line such as the one for a full inventory is logged once and then held back, so
        // without this reset an earlier test could leave nothing for the tests that read stderr.
        logBudgetResetAll();
        player = PlayerRecord{};
        for (HandRecord& h : player.hands) h.overrideItem = -1;
        players(1);
        g_CurrentPlayer = &player;
        pool.attach(player, 30);
        for (HeldTimeEntry& e : player.heldTimes) e = {-1, -1, -1};
        g_ClockTimer = 1;
    }
    void TearDown() override {
        g_CurrentPlayer = saved;
        for (int i = 0; i < 4; ++i) g_playerPointers[i] = savedPointers[i];
    }
    static void players(int n) {
        // The set pointers all name the same record: what the tests vary is the number of players,
        // not who they are.
        for (int i = 0; i < 4; ++i) g_playerPointers[i] = i < n ? &player : nullptr;
    }

    // The list from the head: "5" a single, "5+3" a pair, "p:<name>" a carried prop.
    std::vector<std::string> list() const {
        std::vector<std::string> out;
        const InventoryItem* h = player.invHead;
        if (!h) return out;
        // Goes once round the circle from the head and checks the back links on the way. The limit
        // of 100 entries ends the walk if a broken link does not lead back to the head, so a
        // failing test does not hang.
        const InventoryItem* s = h;
        do {
            if (s->type == INV_SINGLE) out.push_back(std::to_string(s->weaponId));
            else if (s->type == INV_PAIR) out.push_back(std::to_string(s->weaponId) + "+" + std::to_string(s->leftWeaponId));
            else out.push_back("p:" + propName(s->prop));
            // The circle holds backwards too.
            EXPECT_EQ(s->next->prev, s);
            s = s->next;
        } while (s != h && out.size() < 100);
        return out;
    }
    std::string propName(const PropRecord* p) const {
        // Props are told apart by address; one the test did not put in names reads as "p:?".
        for (const auto& [prop, name] : names)
            if (prop == p) return name;
        return "?";
    }
    std::vector<std::pair<const PropRecord*, std::string>> names;

    // Static because the static players() needs its address, and therefore shared by the tests of
    // the class; fresh() wipes it before each one.
    static inline PlayerRecord player;
    // Large enough for the 258 keys of the cache test. Other tests hand the player fewer slots
    // through attach, such as 2 to get a full inventory.
    testsupport::InventoryPool<300> pool;
    PlayerRecord* saved = nullptr;
    PlayerRecord* savedPointers[4] = {};
};

TEST_F(Inventory, EntriesSortByItemSinglesBeforeTheirPairsAndPropsLastInArrivalOrder) {
    Key key(1);
    Thing document;
    names = {{&key.prop, "key"}, {&document.prop, "document"}};
    for (int32_t i : {5, 2, 9}) EXPECT_EQ(tavoinvAddInvItem(i), 1);
    EXPECT_EQ(list(), (Strings{"2", "5", "9"}));
    EXPECT_EQ(tavoinvAddDoublesInvItem(5, 5), 1);
    EXPECT_EQ(list(), (Strings{"2", "5", "5+5", "9"}));
    EXPECT_EQ(tavoinvAddPropToInv(&key.prop), 1);
    EXPECT_EQ(tavoinvAddPropToInv(&document.prop), 1);
    EXPECT_EQ(list(), (Strings{"2", "5", "5+5", "9", "p:key", "p:document"}));
    // A weapon added later still goes in front of the props; a pair before the single of its item
    // lands after it, and a lower left-hand item first.
    EXPECT_EQ(tavoinvAddInvItem(30), 1);
    // 2+7 goes in before 2+4, so their places in the list must come from the left-hand item and
    // not from arrival.
    EXPECT_EQ(tavoinvAddDoublesInvItem(2, 7), 1);
    EXPECT_EQ(tavoinvAddDoublesInvItem(2, 4), 1);
    EXPECT_EQ(list(), (Strings{"2", "2+4", "2+7", "5", "5+5", "9", "30", "p:key", "p:document"}));
    EXPECT_EQ(player.invHead->weaponId, 2);
}

TEST_F(Inventory, ASingleAddedAfterItsPairStillComesFirstAndALowerItemBecomesTheHead) {
    // The pair is the sole entry, and so the head, when single 6 arrives. Single 6 and then item 3
    // each have to take over the head.
    tavoinvAddDoublesInvItem(6, 6);
    tavoinvAddInvItem(6);
    tavoinvAddInvItem(3);
    EXPECT_EQ(list(), (Strings{"3", "6", "6+6"}));
}

TEST_F(Inventory, AddingReportsWhatIsNewAndCarriesNothingTwice) {
    const struct {
        const char* what;
        int32_t allGuns, item, first, second;
    } cases[] = {
        {"a new item", 0, 7, 1, 0},
        {"all guns counts 1 to 32 as carried", 1, 7, 0, 0},
        {"all guns, an item above 32", 1, 40, 1, 0},
        {"all guns, item 1", 1, 1, 0, 0},
        {"all guns, item 33", 1, 33, 1, 0},
        {"all guns, a negative id counts as new", 1, -3, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pool.attach(player, 30);
        player.allGuns = c.allGuns;
        // The answer says whether the item was new to the player, the list whether it was
        // recorded. Under all guns the two differ: adding 7 answers 0 and still takes a slot, and
        // adding it again makes no second entry.
        EXPECT_EQ(tavoinvAddInvItem(c.item), c.first);
        EXPECT_EQ(tavoinvAddInvItem(c.item), c.second);
        EXPECT_EQ(list(), (Strings{std::to_string(c.item)}));
    }
    pool.attach(player, 30);
    EXPECT_EQ(tavoinvAddDoublesInvItem(4, 5), 1);
    EXPECT_EQ(tavoinvAddDoublesInvItem(4, 5), 0);
    // A pair is the right hand's item and then the left's, so 4+5 and 5+4 are two different
    // entries.
    EXPECT_EQ(tavoinvAddDoublesInvItem(5, 4), 1);
    EXPECT_EQ(list(), (Strings{"4+5", "5+4"}));
}

TEST_F(Inventory, AFullPoolRecordsNothingAndAPickupIsRefusedSoItStaysInTheWorld) {
    pool.attach(player, 2);
    Key key(0x2);
    tavoinvAddInvItem(1);
    tavoinvAddInvItem(4);
    testing::internal::CaptureStderr();
    // Singles and pairs answer as if recorded; a prop is refused.
    EXPECT_EQ(tavoinvAddInvItem(5), 1);
    EXPECT_EQ(tavoinvAddDoublesInvItem(4, 4), 1);
    EXPECT_EQ(tavoinvAddPropToInv(&key.prop), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(list(), (Strings{"1", "4"}));
    EXPECT_FALSE(tavoinvHasPropInInv(&key.prop));
    // The refused key must not reach the flag cache either, or the player would open locks with a
    // key still lying in the world.
    EXPECT_FALSE(tavoinvCheckHasKeyFlags(0x2));
    EXPECT_NE(err.find("[INV] the inventory's 2 slots are all taken: an item not recorded"), std::string::npos) << err;
    // Three additions fail but one line is logged: the search for a second "[INV]" after the first
    // must find nothing.
    EXPECT_EQ(err.find("[INV]", err.find("[INV]") + 1), std::string::npos) << "one line a stage: " << err;
}

TEST_F(Inventory, RemovingAnItemDropsItsSinglesAndWeaponPropsButKeepsItsPairs) {
    Weapon pistol(4, 0), rifle(8, 0), otherPistol(4, 0);
    Key key(0x8);
    names = {{&pistol.prop, "pistol"}, {&rifle.prop, "rifle"}, {&otherPistol.prop, "pistol2"}, {&key.prop, "key"}};
    tavoinvAddInvItem(4);
    tavoinvAddDoublesInvItem(4, 4);
    tavoinvAddInvItem(8);
    tavoinvAddPropToInv(&pistol.prop);
    tavoinvAddPropToInv(&key.prop);
    tavoinvAddPropToInv(&rifle.prop);
    tavoinvAddPropToInv(&otherPistol.prop);
    // Returns the object of the weapon prop it removed, and null once no such prop is left. Single
    // 8 is not touched, as the list below shows.
    EXPECT_EQ(tavoinvRemovePropWeaponByID(8), &rifle.obj.base);
    EXPECT_EQ(tavoinvRemovePropWeaponByID(8), nullptr);
    // Takes single 4 and both pistol props in one call, although the key stands between the props;
    // the pair 4+4 is an entry of another kind and remains.
    tavoinvRemoveItemByID(4);
    EXPECT_EQ(list(), (Strings{"4+4", "8", "p:key"}));
    // The head can go too; the key's cache entry goes with its slot.
    EXPECT_TRUE(tavoinvCheckHasKeyFlags(0x8));
    // In a circle the head's prev is the last entry, here the key.
    tavoinvRemoveItem(player.invHead->prev);
    EXPECT_FALSE(tavoinvCheckHasKeyFlags(0x8));
    tavoinvRemoveItem(player.invHead);
    EXPECT_EQ(list(), (Strings{"8"}));
    tavoinvRemoveItemByID(8);
    EXPECT_EQ(player.invHead, nullptr);
    // With everything removed, the search for a free slot finds the first slot again.
    EXPECT_EQ(tavoinvGetNextAvailItem(), &pool.slots[0]);
}

// The state hash reads the slots' bytes, padding included: a freed slot must not keep old bytes there.
TEST_F(Inventory, AFreedSlotIsBlankToItsLastByteBesideItsFreeMark) {
    const auto blank = [](const InventoryItem& slot) {
        // Filled with memset because plain initialisation does not promise zero padding bytes, and
        // compared with memcmp so that the padding counts.
        InventoryItem want;
        std::memset(&want, 0, sizeof want);
        want.type = INV_FREE;
        return std::memcmp(&slot, &want, sizeof want) == 0;
    };
    // Any byte that attach fails to clear in the first slot keeps its 0xA5 and shows up in the
    // comparison.
    std::memset(pool.slots.data(), 0xA5, sizeof pool.slots);
    pool.attach(player);
    EXPECT_TRUE(blank(pool.slots[0])) << "reinitialised";
    tavoinvAddInvItem(4);
    InventoryItem* const taken = player.invHead;
    ASSERT_NE(taken, nullptr);
    // Dirties just the padding between leftWeaponId and prop. With a 4-byte field at offset 8 and
    // the pointer at 16, that is 16 - 8 - 4 = 4 bytes from offset 12. A removal that cleared the
    // slot field by field would leave them behind.
    std::memset(reinterpret_cast<uint8_t*>(&taken->leftWeaponId) + sizeof taken->leftWeaponId, 0xA5,
                offsetof(InventoryItem, prop) - offsetof(InventoryItem, leftWeaponId) - sizeof taken->leftWeaponId);
    tavoinvRemoveItem(taken);
    EXPECT_TRUE(blank(*taken)) << "removed";
}

TEST_F(Inventory, LinkedDualWeaponsGiveTheirSinglesAndThePairInTheLeftHandFlagsOrder) {
    constexpr uint32_t kLeft = 0x10000000;
    const struct {
        const char* what;
        uint32_t firstFlags, secondFlags;
        Strings after;
    } cases[] = {
        {"no left-hand flag: this item on the right", 0, 0, {"4", "6", "6+4"}},
        {"the second one in the left hand", 0, kLeft, {"4", "4+6", "6"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pool.attach(player, 30);
        Weapon first(4, c.firstFlags), second(6, c.secondFlags);
        // The two objects point at each other, and each holds the other's item number.
        first.obj.dualweapon = &second.obj;
        first.obj.dualweaponnum = 6;
        second.obj.dualweapon = &first.obj;
        second.obj.dualweaponnum = 4;
        EXPECT_EQ(tavoinvAddWeaponByProp(&first.prop), 1); // the pair is not yet carried
        EXPECT_EQ(list(), (Strings{"4"}));
        // Picking up the first weapon breaks the pointers on both sides. The second keeps the
        // number 4, from which its own pickup can still form the pair.
        EXPECT_EQ(first.obj.dualweapon, nullptr);
        EXPECT_EQ(second.obj.dualweapon, nullptr);
        EXPECT_EQ(second.obj.dualweaponnum, 4);
        EXPECT_EQ(tavoinvAddWeaponByProp(&second.prop), 1);
        // Without the flag, item 6, picked up second, is the right hand: the pair is 6+4 and sorts
        // after single 6. With the left-hand flag on item 6 it is 4+6 and sorts after single 4.
        EXPECT_EQ(list(), c.after);
    }
}

TEST_F(Inventory, AWeaponPickupAnswersWhetherAnythingWasGained) {
    Weapon pistol(4);
    EXPECT_EQ(tavoinvAddWeaponByProp(&pistol.prop), 1);
    EXPECT_EQ(tavoinvAddWeaponByProp(&pistol.prop), 0);
    // Linked to a partner whose pair is already carried: nothing new.
    Weapon a(5), b(5);
    a.obj.dualweapon = &b.obj;
    b.obj.dualweapon = &a.obj;
    tavoinvAddDoublesInvItem(5, 5);
    // For a linked weapon the answer goes by the pair: single 5 was not carried yet, but 5+5 was,
    // so the answer is 0.
    EXPECT_EQ(tavoinvAddWeaponByProp(&a.prop), 0);
    // Not a weapon object, or not a weapon prop.
    Thing thing;
    EXPECT_EQ(tavoinvAddWeaponByProp(&thing.prop), 0);
    // The record is still a weapon object, but the prop's type now says otherwise, and that alone
    // makes the pickup answer 0.
    pistol.prop.type = kPropObject;
    EXPECT_EQ(tavoinvAddWeaponByProp(&pistol.prop), 0);
    EXPECT_EQ(tavoinvAddWeaponByProp(nullptr), 0);
}

TEST_F(Inventory, CyclingWalksTheListAndWrapsOrStaysAsTheCaseWants) {
    Thing thing;
    // A left value of 0 is an empty left hand. In the case of the lower pair the list is 1, 4+2,
    // 5, so one step back from 5 reaches 4+2 and not single 1. With 1 and 40, going forward from 1
    // passes over 40, wraps and comes back to 1.
    const struct {
        const char* what;
        std::vector<int32_t> singles;
        std::vector<std::pair<int32_t, int32_t>> pairs;
        bool props;
        int direction;
        int32_t fromRight, fromLeft, right, left;
    } cases[] = {
        {"forward wraps to the first", {1, 5, 32}, {}, false, 1, 32, 0, 1, 0},
        {"backward wraps to the last", {1, 5, 32}, {}, false, -1, 1, 0, 32, 0},
        {"forward to the next", {1, 5, 32}, {}, false, 1, 1, 0, 5, 0},
        {"items above 32 are not weapons", {1, 40}, {}, false, 1, 1, 0, 1, 0},
        {"a single steps on to its pair", {5}, {{5, 5}}, false, 1, 5, 0, 5, 5},
        {"back from a pair to the single of its item", {5}, {{5, 5}}, false, -1, 5, 5, 5, 0},
        {"back from the single to a lower pair", {1, 5}, {{4, 2}}, false, -1, 5, 0, 4, 2},
        {"props only: forward stays", {}, {}, true, 1, 7, 0, 7, 0},
        {"props only: backward stays", {}, {}, true, -1, 7, 3, 7, 3},
        {"an empty list stays", {}, {}, false, 1, 4, 0, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        pool.attach(player, 30);
        for (int32_t i : c.singles) tavoinvAddInvItem(i);
        for (auto [r, l] : c.pairs) tavoinvAddDoublesInvItem(r, l);
        if (c.props) tavoinvAddPropToInv(&thing.prop);
        // The cycle functions read the current selection from these two variables and write the
        // new one back, leaving them as they are when there is nowhere to go.
        int32_t right = c.fromRight, left = c.fromLeft;
        if (c.direction > 0) tavoinvCycleForward(&right, &left, 0);
        else tavoinvCycleBackward(&right, &left, 0);
        EXPECT_EQ(right, c.right);
        EXPECT_EQ(left, c.left);
    }
}

TEST_F(Inventory, CyclingForAmmunitionSkipsEmptyWeaponsAndStaysWhenNoneHasAny) {
    testsupport::carry({1, 4, 8, 15});
    // Reserve 3 feeds item 8, while items 4 and 15 find no rounds. From 4 the first step reaches
    // 8; the next gets nothing from 15 and stays.
    player.ammoReserve[3] = 30; // rifle rounds only
    int32_t right = 4, left = 0;
    tavoinvCycleForward(&right, &left, 1);
    EXPECT_EQ(right, 8);
    // Past the last with ammo: no wrap, the selection stays.
    tavoinvCycleForward(&right, &left, 1);
    EXPECT_EQ(right, 8);
    // The fist needs no ammunition.
    tavoinvCycleBackward(&right, &left, 1);
    // The step back from 8 passes over 4, which has no rounds, and ends at 1.
    EXPECT_EQ(right, 1);
}

TEST_F(Inventory, AllGunsInOnePlayerOffersTheDualOfEachDualCapableItem) {
    // The steps below need item 7 to have the dual flag; without it 7+7 would not be offered, and
    // the failures would look like a cycling fault.
    ASSERT_TRUE(tavowalkItemCheckBitflags(7, ITEM_FLAG_DUAL));
    tavoinvAddInvItem(1);
    player.allGuns = 1;
    // A dual-capable item takes two stops, single and then pair: forward from 7 come 7+7 and 8,
    // backward from 8 come 7+7 and 7. Each step starts from the selection the one before left.
    const struct {
        int direction;
        int32_t right, left;
    } steps[] = {{1, 7, 7}, {1, 8, 0}, {-1, 7, 7}, {-1, 7, 0}};
    int32_t right = 7, left = 0;
    for (const auto& s : steps) {
        if (s.direction > 0) tavoinvCycleForward(&right, &left, 0);
        else tavoinvCycleBackward(&right, &left, 0);
        EXPECT_EQ(right, s.right);
        EXPECT_EQ(left, s.left);
    }
    // From the last weapon forward wraps to the fist; back from the fist to the tank.
    right = 32, left = 0;
    tavoinvCycleForward(&right, &left, 0);
    EXPECT_EQ(right, 1);
    tavoinvCycleBackward(&right, &left, 0);
    EXPECT_EQ(right, 32);
    // With more than one player there are no pairs to offer.
    players(2);
    // The same start as the first step above, but with two players the stop at 7+7 is left out and
    // 8 follows at once.
    right = 7, left = 0;
    tavoinvCycleForward(&right, &left, 0);
    EXPECT_EQ(right, 8);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(tavoinvItemAvailableForHand(7, 7), 0);
    players(1);
    EXPECT_EQ(tavoinvItemAvailableForHand(7, 7), 1);
    EXPECT_EQ(tavoinvItemAvailableForHand(8, 8), 1);  // the rifle is dual-capable too
    EXPECT_EQ(tavoinvItemAvailableForHand(32, 32), 0); // the tank is not
    // All guns offers a weapon paired with itself; a mixed pair such as 7+4 becomes available once
    // it is really in the inventory.
    EXPECT_EQ(tavoinvItemAvailableForHand(7, 4), 0);
    tavoinvAddDoublesInvItem(7, 4);
    EXPECT_EQ(tavoinvItemAvailableForHand(7, 4), 1);
}

TEST_F(Inventory, AllGunsCyclingForAmmunitionStepsToTheNextIdWithAmmo) {
    tavoinvAddInvItem(1);
    player.allGuns = 1;
    player.ammoReserve[3] = 10; // rifle rounds: items 8 on
    int32_t right = 4, left = 0;
    tavoinvCycleForward(&right, &left, 1);
    // Ids 5, 6 and 7 lie between but have no rounds, so neither they nor their duals are offered.
    EXPECT_EQ(right, 8);
    EXPECT_EQ(left, 0);
}

TEST_F(Inventory, TheWatchPageListsSinglesAndListedPropsAndUnderAllGunsEveryWeaponFirst) {
    Weapon collected(4), plain(8);
    // This flag puts a carried weapon prop on the page; the prop of item 8 lacks it and is not
    // listed.
    collected.obj.base.runtimeflags = OBJ_RUNTIME_TEXT_OVERRIDE;
    Thing shown, hidden(0x40000);
    Key key(1);
    tavoinvAddInvItem(1);
    tavoinvAddInvItem(5);
    tavoinvAddInvItem(40);
    tavoinvAddDoublesInvItem(5, 5);
    for (PropRecord* p : {&collected.prop, &plain.prop, &shown.prop, &hidden.prop, &key.prop}) tavoinvAddPropToInv(p);
    // Singles 1, 5, 40; the collected weapon, the shown object and the key.
    EXPECT_EQ(tavoinvCountTotalItemsInInv(), 6);
    EXPECT_EQ(tavoinvGetItemByIndex(2)->weaponId, 40);
    EXPECT_EQ(tavoinvGetItemByIndex(3)->prop, &collected.prop);
    EXPECT_EQ(tavoinvGetItemByIndex(5)->prop, &key.prop);
    EXPECT_EQ(tavoinvGetItemByIndex(6), nullptr);
    EXPECT_EQ(tavoinvGetTextbyInvIndex(1), 5);
    EXPECT_EQ(tavoinvGetTextbyInvIndex(3), 0); // a prop without an override
    EXPECT_EQ(tavoinvGetTextbyInvIndex(6), 0);
    player.allGuns = 1;
    // Items 1 to 32 take the first 32 rows whether carried or not, so singles 1 and 5 get no
    // further rows. The other four are item 40, the collected weapon, the shown object and the
    // key.
    EXPECT_EQ(tavoinvCountTotalItemsInInv(), 32 + 4);
    // A row below 32 stands for item index + 1 and has no slot behind it, hence the null. Row 0 is
    // item 1, row 31 is item 32, and the remaining carried entries start at row 32.
    EXPECT_EQ(tavoinvGetItemByIndex(0), nullptr);
    EXPECT_EQ(tavoinvGetTextbyInvIndex(0), 1);
    EXPECT_EQ(tavoinvGetTextbyInvIndex(31), 32);
    EXPECT_EQ(tavoinvGetItemByIndex(32)->weaponId, 40);
    EXPECT_EQ(tavoinvGetItemByIndex(33)->prop, &collected.prop);
}

TEST_F(Inventory, TheEquippedRowIsTheFirstNamingTheRightHandsItem) {
    testsupport::carry({1, 5, 8});
    // The rows are 1, 5 and 8, so item 8 is row 2. Item 17 below is not carried, and the search
    // then falls back to row 0.
    player.hands[0].heldItem = 8;
    tavoinvDetermineEquippedItem();
    EXPECT_EQ(tavoinvGetCurEquippedItem(), 2);
    player.hands[0].heldItem = 17;
    tavoinvDetermineEquippedItem();
    EXPECT_EQ(tavoinvGetCurEquippedItem(), 0);
    tavoinvSetCurEquippedItem(2);
    EXPECT_EQ(player.equippedItemIndex, 2);
}

class InventoryTexts : public Inventory {
protected:
    void SetUp() override {
        Inventory::SetUp();
        bank = weaponBank();
        // The bank is a member so that its bytes last until TearDown clears the registration.
        langSetBank(kTextBank, bank.data(), uint32_t(bank.size()));
    }
    void TearDown() override {
        langSetBank(kTextBank, nullptr, 0);
        Inventory::TearDown();
    }
    // An override record as the setup conversion leaves it.
    static TextOverride byWeapon(int32_t item, int32_t shortName, int32_t pickup = 0) {
        // objectRef stays 0, so this override is looked up by weapon id; byObject sets it to 1 and
        // is looked up by the object's address. A text left at 0 counts as not given.
        TextOverride o{};
        o.weaponId = item;
        o.shortName = shortName;
        o.pickupText = pickup;
        return o;
    }
    static TextOverride byObject(ObjectRecord* obj, int32_t item, int32_t longName, int32_t pickup) {
        TextOverride o{};
        o.objectRef = 1;
        o.object = obj;
        o.weaponId = item;
        o.longName = longName;
        o.pickupText = pickup;
        return o;
    }
    std::vector<uint8_t> bank;
};

TEST_F(InventoryTexts, PageTextsTakeTheOverrideFirstAndTheItemTableOtherwise) {
    Weapon collected(8);
    collected.obj.base.runtimeflags = OBJ_RUNTIME_TEXT_OVERRIDE;
    TextOverride pistol = byWeapon(4, overrideText(0));
    TextOverride blank = byWeapon(5, 0);
    TextOverride asProp = byObject(&collected.obj.base, 12, overrideText(1), 0);
    for (TextOverride* o : {&pistol, &blank, &asProp}) tavoinvAddTextOverride(o);
    EXPECT_EQ(player.textOverrides, &asProp); // newest first
    testsupport::carry({4, 5});
    tavoinvAddPropToInv(&collected.prop);
    // The pistol override gives a short name alone, so row 0 mixes its sources: that name from the
    // override, the long name and titles from item 4 in the table.
    EXPECT_STREQ(tavoinvGetNameByIndex(0), "override 0");
    EXPECT_STREQ(tavoinvGetLongNameByIndex(0), "long 4");
    EXPECT_STREQ(tavoinvGetFirstTitlebyIndex(0), "title1 4");
    EXPECT_STREQ(tavoinvGetNameByIndex(1), "short 5"); // its override leaves the short name alone
    EXPECT_STREQ(tavoinvGetSecondTitlebyIndex(1), "title2 5");
    // The collected weapon takes the item of its override for every column.
    EXPECT_EQ(tavoinvGetTextbyInvIndex(2), 12);
    EXPECT_STREQ(tavoinvGetLongNameByIndex(2), "override 1");
    // The override has no short name, so the table supplies it, under the override's item 12 and
    // not the weapon's own number 8.
    EXPECT_STREQ(tavoinvGetNameByIndex(2), "short 12");
    const ItemEntry& row = gitem_structs[12];
    EXPECT_EQ(tavoinvGetHoffsetForIndex(2), int32_t(row.inventoryOffsetX));
    EXPECT_EQ(tavoinvGetDepthForIndex(2), int32_t(row.inventoryDepth));
    EXPECT_EQ(tavoinvGetDepthWatchForIndex(2), int32_t(row.watchDepth));
    EXPECT_EQ(tavoinvGet45AngleForIndex(2), 45);
    // Past the end: item 0's table values.
    EXPECT_STREQ(tavoinvGetNameByIndex(3), "short 0");
    EXPECT_EQ(tavoinvGetVposWatchForIndex(3), int32_t(gitem_structs[0].watchVertical));
}

TEST_F(InventoryTexts, AnOverrideNamingAnItemOutsideTheTableShowsNothing) {
    Weapon collected(8);
    collected.obj.base.runtimeflags = OBJ_RUNTIME_TEXT_OVERRIDE;
    TextOverride bad = byObject(&collected.obj.base, 500, 0, 0);
    tavoinvAddTextOverride(&bad);
    tavoinvAddPropToInv(&collected.prop);
    // The override's id comes back as it stands, but the readers that go on to the item table
    // answer null for a name and 0 for a number.
    EXPECT_EQ(tavoinvGetTextbyInvIndex(0), 500);
    EXPECT_EQ(tavoinvGetNameByIndex(0), nullptr);
    EXPECT_EQ(tavoinvGetYrotWatchForIndex(0), 0);
}

TEST_F(InventoryTexts, APickupTextOfZeroLeavesThePickupItsOwnMessage) {
    ObjectRecord obj{}, other{};
    TextOverride silent = byObject(&obj, 0, 0, 0);
    TextOverride spoken = byObject(&other, 0, 0, overrideText(2));
    TextOverride weapon = byWeapon(17, 0, overrideText(3));
    for (TextOverride* o : {&silent, &spoken, &weapon}) tavoinvAddTextOverride(o);
    EXPECT_EQ(tavoinvGetTextbyObj(&obj), &silent);
    // The override is found by its object, yet its pickup text of 0 reads as null, the same answer
    // as for having no override.
    EXPECT_EQ(tavoinvGetActivatedTextObject(&obj), nullptr);
    EXPECT_STREQ(tavoinvGetActivatedTextObject(&other), "override 2");
    EXPECT_STREQ(tavoinvGetActivatedTextWeapon(17), "override 3");
    EXPECT_EQ(tavoinvGetActivatedTextWeapon(4), nullptr);
    // An object override never answers for a weapon id.
    EXPECT_EQ(tavoinvGetTextbyWeaponID(0), nullptr);
    tavoinvReinitInv();
    // Reinitialising the inventory drops the overrides together with the slots.
    EXPECT_EQ(tavoinvGetTextbyObj(&obj), nullptr);
}

TEST_F(Inventory, KeyFlagsComeFromTheCacheOrTheKeyAndAFullCacheStillCounts) {
    std::vector<Key> keys;
    // Each prop points into its own Key, so the vector must not grow and move its elements; the
    // room is reserved before the first one is built.
    keys.reserve(258);
    // The first 256 keys carry 0x100 and the last carries bit 20. With the door key picked up
    // before them, 255 of them fill the 256-entry cache. The last two find no room, so bit 20 can
    // come from that key's own word alone.
    for (int i = 0; i < 257; ++i) keys.emplace_back(i < 256 ? 0x100u : 0x1u << 20);
    Key door(0x3);
    pool.attach(player, 300);
    EXPECT_TRUE(tavoinvCheckHasKeyFlags(0));
    EXPECT_FALSE(tavoinvCheckHasKeyFlags(0x1));
    tavoinvAddPropToInv(&door.prop);
    EXPECT_EQ(tavoinvGetHeldKeyFlags(), 0x3u);
    EXPECT_TRUE(tavoinvCheckHasKeyFlags(0x3));
    // All the bits asked for must be held: 0x3 is covered, while 0x7 lacks bit 2. A request for 0
    // passed above without any key.
    EXPECT_FALSE(tavoinvCheckHasKeyFlags(0x7));
    // What the cache recorded at pickup wins over the key's word later.
    door.obj.keyflags = 0x4;
    EXPECT_EQ(tavoinvGetHeldKeyFlags(), 0x3u);
    testing::internal::CaptureStderr();
    for (Key& k : keys) tavoinvAddPropToInv(&k.prop);
    const std::string err = testing::internal::GetCapturedStderr();
    // The last keys found the cache full; their own words still count.
    EXPECT_EQ(tavoinvGetHeldKeyFlags(), 0x3u | 0x100u | (1u << 20));
    EXPECT_NE(err.find("[INV] the key-flag cache's 256 entries are all taken"), std::string::npos) << err;
}

TEST_F(Inventory, TheTitleKeyIsHeldByAmmoHandsItemOrCarriedObject) {
    Thing model248;
    model248.obj.modelnum = 248;
    Weapon key(61), other(62);
    // give is a plain function pointer, so its lambdas can capture nothing and get the player as
    // an argument. An object to be carried comes in through prop instead.
    const struct {
        const char* what;
        void (*give)(PlayerRecord&);
        PropRecord* prop;
        int32_t held;
    } cases[] = {
        {"nothing", [](PlayerRecord&) {}, nullptr, 0},
        {"its ammunition", [](PlayerRecord& r) { r.ammoReserve[get_ammo_type_for_weapon(61)] = 1; }, nullptr, 1},
        {"the right hand's model", [](PlayerRecord& r) { r.handModelItem[0] = 61; }, nullptr, 1},
        {"the left hand's request", [](PlayerRecord& r) { r.hands[1].requestedItem = 61; }, nullptr, 1},
        {"the single item", [](PlayerRecord&) { tavoinvAddInvItem(61); }, nullptr, 1},
        {"the pair does not count", [](PlayerRecord&) { tavoinvAddDoublesInvItem(61, 61); }, nullptr, 0},
        {"an object of its model", [](PlayerRecord&) {}, &model248.prop, 1},
        {"a weapon object of the item", [](PlayerRecord&) {}, &key.prop, 1},
        {"another weapon object", [](PlayerRecord&) {}, &other.prop, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Without a fresh player, what an earlier case gave would answer for a later one that
        // expects 0.
        fresh();
        c.give(player);
        if (c.prop) tavoinvAddPropToInv(c.prop);
        EXPECT_EQ(tavoinvHasHLVKey(), c.held);
    }
    g_CurrentPlayer = nullptr;
    EXPECT_EQ(tavoinvHasHLVKey(), 0);
}

TEST_F(Inventory, TheFlagAndTheVelmGunCountOnlyAsSinglesAndTheFlagOnlyWhileAlive) {
    EXPECT_EQ(tavoinvIsAliveWithFlag(), 0);
    tavoinvAddDoublesInvItem(88, 88);
    tavoinvAddDoublesInvItem(19, 19);
    EXPECT_EQ(tavoinvIsAliveWithFlag(), 0);
    EXPECT_EQ(tavoinvHasVelmGun(), 0);
    testsupport::carry({88, 19});
    EXPECT_EQ(tavoinvIsAliveWithFlag(), 1);
    EXPECT_EQ(tavoinvHasVelmGun(), 1);
    // Death alone changes the answer: item 88 is still in the inventory.
    player.isDead = 1;
    EXPECT_EQ(tavoinvIsAliveWithFlag(), 0);
}

TEST_F(Inventory, HeldTimeCountsFavouritesAndReplacesTheLeastHeldPair) {
    g_ClockTimer = 3;
    tavoinvIncrementHeldTime(30, 0); // the detonator is no favourite
    EXPECT_EQ(player.heldTimes[0].ticks, -1);
    tavoinvIncrementHeldTime(7, 30); // a left item that is no favourite counts as none
    tavoinvIncrementHeldTime(7, 0);
    EXPECT_EQ(player.heldTimes[0].rightItem, 7);
    EXPECT_EQ(player.heldTimes[0].leftItem, 0);
    // 7 with 30 is counted as 7 with 0, so both calls add to the same entry: 3 + 3 = 6 ticks.
    EXPECT_EQ(player.heldTimes[0].ticks, 6);
    const struct {
        const char* what;
        int32_t ticks[PLAYER_HELD_TIMES];
        int replaced;
    } cases[] = {
        {"the fewest", {50, 40, 9, 60, 70, 80, 90, 100, 110, 120}, 2},
        {"the lowest index of equal fewest", {50, 5, 9, 60, 5, 80, 90, 100, 110, 120}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The entries hold the pairs 2+2 to 11+11, so 1+1 matches none of them and has to replace
        // one. It starts at the 3 ticks of this call and does not take over the old count.
        for (int i = 0; i < PLAYER_HELD_TIMES; ++i) player.heldTimes[i] = {2 + i, 2 + i, c.ticks[i]};
        tavoinvIncrementHeldTime(1, 1);
        for (int i = 0; i < PLAYER_HELD_TIMES; ++i) {
            const HeldTimeEntry& e = player.heldTimes[i];
            if (i == c.replaced) {
                EXPECT_EQ(e.rightItem, 1);
                EXPECT_EQ(e.leftItem, 1);
                EXPECT_EQ(e.ticks, 3);
            } else {
                EXPECT_EQ(e.ticks, c.ticks[i]) << i;
            }
        }
    }
    int32_t right = -1, left = -1;
    tavoinvGetWeaponOfChoice(&right, &left);
    // The second case left 120 ticks at index 9, the highest count, and that entry holds 2 + 9 =
    // 11 in both hands.
    EXPECT_EQ(right, 11);
    EXPECT_EQ(left, 11);
}

TEST_F(Inventory, WithoutACurrentPlayerNothingIsCarried) {
    g_CurrentPlayer = nullptr;
    Key key(1);
    EXPECT_EQ(tavoinvAddInvItem(4), 0);
    EXPECT_EQ(tavoinvAddPropToInv(&key.prop), 0);
    EXPECT_EQ(tavoinvCountTotalItemsInInv(), 0);
    int32_t right = 4, left = 0;
    tavoinvCycleForward(&right, &left, 0);
    EXPECT_EQ(right, 4);
    // Made current again just to be looked at: the calls made without a player must not have
    // reached this one.
    g_CurrentPlayer = &player;
    EXPECT_EQ(player.invHead, nullptr);
}

// The forcing switches are read at every call: each case in a fresh child, which changes the switch after
// the first answer and must get the later reading's answer.
uint32_t heldKeyFlags() {
    // Statics take the place of the fixture, as the probes are plain functions. Attaching again on
    // each call empties the inventory, so any flags that come back stem from the switch.
    static PlayerRecord r{};
    static testsupport::InventoryPool<4> pool;
    pool.attach(r);
    g_CurrentPlayer = &r;
    return tavoinvGetHeldKeyFlags();
}
uint32_t opensLockOfBits0And1() {
    // Called to make a player with an empty inventory current; its result is not needed.
    heldKeyFlags();
    return tavoinvCheckHasKeyFlags(0x3) ? 1 : 0;
}
uint32_t titleKeyWithoutAPlayer() {
    g_CurrentPlayer = nullptr;
    return uint32_t(tavoinvHasHLVKey());
}

TEST(InventoryDeathTest, ForcingSwitchesGiveKeyFlagsAndTheTitleKeyWithoutKeys) {
    // Key flags are read as a number with C prefixes: "0x3" is hexadecimal, "12" decimal, "010"
    // octal and so 8, while "" and "junk" give 0. The title key switch is on for "1" or "yes", and
    // off when unset, empty, "0" or "00".
    const struct {
        const char* name;
        const char* value;
        uint32_t (*probe)();
        uint32_t expected;
        const char* later;       // set (or unset) after the first reading
        uint32_t laterExpected;
    } cases[] = {
        {"HALVO_FORCE_KEYFLAGS", "0x3", opensLockOfBits0And1, 1, nullptr, 0},
        {"HALVO_FORCE_KEYFLAGS", nullptr, opensLockOfBits0And1, 0, "0x3", 1},
        {"HALVO_FORCE_KEYFLAGS", "0x3", heldKeyFlags, 0x3, "0xFF", 0xFF},
        {"HALVO_FORCE_KEYFLAGS", "12", heldKeyFlags, 12, nullptr, 0},
        {"HALVO_FORCE_KEYFLAGS", "010", heldKeyFlags, 8, nullptr, 0},
        {"HALVO_FORCE_KEYFLAGS", "", heldKeyFlags, 0, "1", 1},
        {"HALVO_FORCE_KEYFLAGS", "junk", heldKeyFlags, 0, nullptr, 0},
        {"HALVO_FORCE_QUELLSPAR_KEY", "1", titleKeyWithoutAPlayer, 1, nullptr, 0},
        {"HALVO_FORCE_QUELLSPAR_KEY", "yes", titleKeyWithoutAPlayer, 1, nullptr, 0},
        {"HALVO_FORCE_QUELLSPAR_KEY", "0", titleKeyWithoutAPlayer, 0, "1", 1},
        {"HALVO_FORCE_QUELLSPAR_KEY", "00", titleKeyWithoutAPlayer, 0, nullptr, 0},
        {"HALVO_FORCE_QUELLSPAR_KEY", "", titleKeyWithoutAPlayer, 0, nullptr, 0},
        {"HALVO_FORCE_QUELLSPAR_KEY", nullptr, titleKeyWithoutAPlayer, 0, "1", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + (c.value ? c.value : "(unset)"));
        testsupport::setSwitch(c.name, c.value);
        // A lambda without captures can still use a static, so the case reaches the child through
        // this pointer. It is assigned on a line of its own because an initialiser would run once,
        // for the first case, and not for the later ones.
        static const std::remove_reference_t<decltype(cases[0])>* s_case;
        s_case = &c;
        testsupport::runFresh(
            [] {
                CHILD_CHECK(s_case->probe() == s_case->expected);
                testsupport::setSwitch(s_case->name, s_case->later);
                CHILD_CHECK(s_case->probe() == s_case->laterExpected);
            },
            "");
        // Unset again in the parent, or the tests that follow would find keys nobody picked up.
        testsupport::setSwitch(c.name, nullptr);
    }
}

} // namespace
