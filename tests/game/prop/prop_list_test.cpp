// The prop pool and its lists: allocation from the free list until it is empty, freeing, the active
// list's head and tail through inserts, appends and delists, a walk that reaches appended props but not
// inserted ones, and the parent/child tree.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/bg/bg.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "game/stan/stan.h"
#include "support/boot_fixture.h"
#include "support/prop_rooms.h"

namespace {

// Tests name props by pool index, so the expected orders below can be plain lists of numbers.
PropRecord* P(int i) { return &pos_data_entry[i]; }
// Null maps to -1, so a missing link prints as a number; the subtraction only holds for pointers
// into pos_data_entry.
int index(const PropRecord* p) { return p ? int(p - pos_data_entry) : -1; }

// The active list from head to tail, checking each back link and the tail on the way.
std::vector<int> activeOrder() {
    std::vector<int> order;
    const PropRecord* prev = nullptr;
    // Despite its name, the "current entry" is the list's head. The size bound ends the walk after
    // PROP_POOL_SIZE + 1 entries, so a list that loops gives a wrong order instead of a hang.
    for (PropRecord* p = ptr_obj_pos_list_current_entry; p && order.size() <= PROP_POOL_SIZE; p = p->next) {
        EXPECT_EQ(p->prev, prev) << "back link of " << index(p);
        order.push_back(index(p));
        prev = p;
    }
    // The "first entry" is the tail. For an empty list prev is still null, so the tail must be
    // null as well.
    EXPECT_EQ(ptr_obj_pos_list_first_entry, prev) << "tail";
    return order;
}
// A parent's child list in order, checking back links and parents.
std::vector<int> children(PropRecord* parent) {
    std::vector<int> order;
    const PropRecord* prev = nullptr;
    // Siblings share the next and prev links that the active list uses, so a prop can be in only
    // one of the two lists at a time.
    for (PropRecord* c = parent->child; c && order.size() <= PROP_POOL_SIZE; c = c->next) {
        EXPECT_EQ(c->prev, prev) << "back link of " << index(c);
        EXPECT_EQ(c->parent, parent) << "parent of " << index(c);
        order.push_back(index(c));
        prev = c;
    }
    return order;
}

class PropPool : public ::testing::Test {
protected:
    void SetUp() override {
        savedRooms_ = g_MaxNumRooms;
        ASSERT_TRUE(testsupport::freshPool());
        ASSERT_TRUE(testsupport::propStageStart(8));
    }
    void TearDown() override {
        // Tests store addresses of their own locals in pool records; wiping the records keeps
        // those pointers from outliving a test that stopped early.
        for (PropRecord& p : pos_data_entry) p = PropRecord{};
        g_MaxNumRooms = savedRooms_;
    }
    int32_t savedRooms_ = 0;
};

TEST_F(PropPool, AllocationTakesRecordsInIndexOrderUntilTheSixHundredAndFirstIsNull) {
    // A record keeps what its last use left; allocation clears the links, rooms and flags only.
    StanTile tile{};
    PropRecord other{};
    // Every field dirtied here is checked after allocation. next is left alone, because the record
    // is still on the free list at this point.
    PropRecord& r0 = *P(0);
    r0.type = 3;
    r0.flags = 0xFF;
    r0.respawnTimer = 40;
    r0.floorTile = &tile;
    r0.rooms[0] = 4;
    r0.parent = r0.child = r0.prev = &other;
    r0.viewDepth = 12.5f;
    for (int i = 0; i < PROP_POOL_SIZE; ++i) ASSERT_EQ(chrpropAllocate(), P(i)) << i;
    EXPECT_EQ(chrpropAllocate(), nullptr);
    // The "final entry" is the head of the free list, null once all 600 records are out.
    EXPECT_EQ(ptr_obj_pos_list_final_entry, nullptr);
    EXPECT_EQ(r0.flags, 0);
    EXPECT_EQ(r0.respawnTimer, 0);
    EXPECT_EQ(r0.floorTile, nullptr);
    EXPECT_EQ(r0.rooms[0], PROP_NO_ROOM);
    EXPECT_EQ(r0.parent, nullptr);
    EXPECT_EQ(r0.child, nullptr);
    EXPECT_EQ(r0.next, nullptr);
    EXPECT_EQ(r0.prev, nullptr);
    EXPECT_EQ(r0.type, 3) << "the caller sets the type";
    EXPECT_FLOAT_EQ(r0.viewDepth, 12.5f) << "the caller sets the depth";

    // A freed prop is the next one handed out, with its tile gone.
    P(123)->floorTile = &tile;
    chrpropFree(P(123));
    EXPECT_EQ(P(123)->floorTile, nullptr);
    EXPECT_EQ(P(123)->prev, nullptr);
    // The pool was empty, so 123 is the only record it can return; the null after it shows that
    // the free added one record and no more.
    EXPECT_EQ(chrpropAllocate(), P(123));
    EXPECT_EQ(chrpropAllocate(), nullptr);
}

TEST_F(PropPool, ListOperationsKeepHeadTailAndLinks) {
    // P(10) serves only as the parent and never enters the active list, so a case that leaves it
    // alone must find it childless.
    PropRecord* parent = P(10);
    const struct {
        const char* name;
        std::function<void()> act;
        std::vector<int> active;
        std::vector<int> children;
        std::vector<int> loose; // delisted or detached: no links left
    } cases[] = {
        {"delist the only prop", [] { chrpropActivate(P(1)); chrpropDelist(P(1)); }, {}, {}, {1}},
        {"delist the head of two",
         [] {
             // chrpropActivate inserts at the head, so activating 2 and then 1 gives the order 1,
             // 2.
             chrpropActivate(P(2));
             chrpropActivate(P(1));
             EXPECT_EQ(chrpropDelist(P(1)), P(1));
         },
         {2}, {}, {1}},
        {"delist the tail",
         [] {
             // Activated in falling order, the props stand as 1, 2, 3, which puts 3 at the tail.
             for (int i : {3, 2, 1}) chrpropActivate(P(i));
             chrpropDelist(P(3));
         },
         {1, 2}, {}, {3}},
        {"delist the middle",
         [] {
             for (int i : {3, 2, 1}) chrpropActivate(P(i));
             chrpropDelist(P(2));
         },
         {1, 3}, {}, {2}},
        {"append at the tail",
         [] {
             chrpropActivate(P(1));
             chrpropActivateThisFrame(P(2));
         },
         {1, 2}, {}, {}},
        {"append into an empty list", [] { chrpropActivateThisFrame(P(4)); }, {4}, {}, {}},
        {"insert at the head", [] { chrpropActivateThisFrame(P(1)); chrpropActivate(P(5)); }, {5, 1}, {}, {}},
        {"reparent onto a parent with children",
         [parent] {
             // A new child goes in front of its siblings: 3 and then 2 reads 2, 3.
             chrpropReparent(P(3), parent);
             chrpropReparent(P(2), parent);
         },
         {}, {2, 3}, {}},
        {"detach the first child",
         [parent] {
             // The children stand as 1, 2, 3, so detaching 1 must move the parent's child link on
             // to 2.
             for (int i : {3, 2, 1}) chrpropReparent(P(i), parent);
             chrpropDetach(P(1));
         },
         {}, {2, 3}, {1}},
        {"detach the last child",
         [parent] {
             for (int i : {3, 2, 1}) chrpropReparent(P(i), parent);
             chrpropDetach(P(3));
         },
         {}, {1, 2}, {3}},
        {"detach a prop without parent",
         [] {
             // The link is set by hand on a prop with no parent, to show that detaching returns
             // without touching it, and is cleared again afterwards.
             P(6)->next = P(7);
             chrpropDetach(P(6));
             EXPECT_EQ(P(6)->next, P(7)) << "left unchanged";
             P(6)->next = nullptr;
         },
         {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a new stage, since the acts leave props in the active list or
        // under the parent.
        ASSERT_TRUE(testsupport::propStageStart(8));
        c.act();
        EXPECT_EQ(activeOrder(), c.active);
        EXPECT_EQ(children(parent), c.children);
        for (int i : c.loose) {
            EXPECT_EQ(P(i)->next, nullptr) << i;
            EXPECT_EQ(P(i)->prev, nullptr) << i;
            EXPECT_EQ(P(i)->parent, nullptr) << i;
        }
    }
}

TEST_F(PropPool, ReparentingDropsTheFloorTileAndEnableTogglesOnlyItsFlag) {
    StanTile tile{};
    P(2)->floorTile = &tile;
    // 0x0B has bit 0x04 clear and its neighbours set, so enabling must give 0x0F and disabling
    // 0x0B again, with the other bits kept.
    P(2)->flags = 0x0B;
    chrpropReparent(P(2), P(1));
    EXPECT_EQ(P(2)->floorTile, nullptr);
    chrpropEnable(P(2));
    EXPECT_EQ(P(2)->flags, 0x0F);
    chrpropDisable(P(2));
    EXPECT_EQ(P(2)->flags, 0x0B);
}

// A walk that reads each prop's next link after its tick, as the prop passes do.
TEST_F(PropPool, AWalkReachesPropsAppendedDuringItButNotPropsInsertedAtTheHead) {
    for (int i : {2, 1}) chrpropActivate(P(i));
    std::vector<int> ticked;
    for (PropRecord* p = get_ptr_obj_pos_list_current_entry(); p; p = p->next) {
        ticked.push_back(index(p));
        if (index(p) == 1) {
            // While prop 1 ticks, the list 1, 2 becomes 8, 1, 2, 7: 7 lies ahead of the walk, 8
            // behind it.
            chrpropActivateThisFrame(P(7));
            chrpropActivate(P(8));
        }
    }
    EXPECT_EQ(ticked, (std::vector<int>{1, 2, 7}));
    EXPECT_EQ(activeOrder(), (std::vector<int>{8, 1, 2, 7}));
}

} // namespace
