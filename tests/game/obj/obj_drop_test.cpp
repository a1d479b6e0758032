// Dropping everything attached to a prop: deepest first, along child links that may be damaged.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "game/chr/chr.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/obj/obj_local.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "support/boot_fixture.h"
#include "support/prop_rooms.h"

namespace {

// object() takes these records in turn without wrapping, so a test can make at most eight objects
// between two SetUp calls.
constexpr int kObjects = 8;
ObjectRecord s_objs[kObjects];

// The props a drop let go, in the order they went: each drop puts its prop at the head of the active
// list, which holds nothing else here.
std::vector<PropRecord*> dropped() {
    std::vector<PropRecord*> order;
    // The size limit ends the walk even if the list loops back on itself.
    for (PropRecord* p = ptr_obj_pos_list_current_entry; p && order.size() < size_t(PROP_POOL_SIZE); p = p->next)
        order.insert(order.begin(), p);
    return order;
}

// Builds small prop trees by hand from pool props and static object records. Tests with several
// cases call TearDown and SetUp between them, which empties the active list and starts again at
// the first record.
class ObjDrop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::freshPool());
        ASSERT_TRUE(testsupport::propStageStart(8));
        used_ = 0;
    }
    void TearDown() override {
        // The records are static and get reused, so no prop may keep a link to one from an earlier
        // case.
        for (PropRecord& p : pos_data_entry) p = PropRecord{};
    }
    PropRecord* object() {
        // The prop is not activated, so the active list stays empty until a drop puts something
        // there.
        PropRecord* p = chrpropAllocate();
        ObjectRecord& o = s_objs[used_++];
        o = ObjectRecord{};
        o.type = 4; // a key: a drop always lets it go
        o.flags2 = OBJFLAG2_ROOM_BY_TILE;
        // Prop and record have to name each other; a child whose record points elsewhere is
        // refused, as one of the damage cases shows.
        o.prop = p;
        p->type = kPropObject;
        p->record = &o;
        return p;
    }
    // A new child put at the head of the parent's children.
    PropRecord* child(PropRecord* parent) {
        PropRecord* c = object();
        c->parent = parent;
        // Under a parent, next links siblings. After a drop the same field links the active list
        // that dropped() follows, so a walk over children must read it before letting the child
        // go.
        c->next = parent->child;
        parent->child = c;
        return c;
    }
    int used_ = 0;
};

TEST_F(ObjDrop, ChildrenAreDroppedDeepestFirstInSiblingOrder) {
    PropRecord* top = object();
    // Children go in at the head, so the one made last is the first sibling.
    PropRecord* second = child(top);
    PropRecord* first = child(top);
    PropRecord* grandchild = child(first);
    objDropRecursively(top);
    // The walk goes down from top to first to grandchild, lets the grandchild go, then first, and
    // only then moves on to second.
    EXPECT_EQ(dropped(), (std::vector<PropRecord*>{grandchild, first, second}));
    EXPECT_EQ(top->child, nullptr) << "every child let go";
}

TEST_F(ObjDrop, DamagedLinksEndTheWalkWithoutLooping) {
    struct Case {
        const char* name;
        // Runs after both children are linked, so each case starts from the sound chain top,
        // first, second and breaks one link.
        void (*damage)(PropRecord* top, PropRecord* first, PropRecord* second);
        size_t dropped;       // children dropped, from the first
        // False in all six cases: top's link is cleared even when the first child itself is
        // refused and nothing drops.
        bool childLinkKept;   // the top's first-child link after the walk
    } cases[] = {
        {"a sibling that points to itself", [](PropRecord*, PropRecord* first, PropRecord*) { first->next = first; },
         1, false},
        {"a sibling under another parent",
         [](PropRecord*, PropRecord*, PropRecord* second) { second->parent = second; }, 1, false},
        {"a sibling that is no object", [](PropRecord*, PropRecord*, PropRecord* second) { second->type = 3; }, 1,
         false},
        {"a sibling off a record boundary",
         [](PropRecord*, PropRecord* first, PropRecord*) {
             // Eight bytes into a record is still within the pool, so a range check alone would
             // accept it; the address must also fall on the start of a record.
             first->next = reinterpret_cast<PropRecord*>(reinterpret_cast<uint8_t*>(&pos_data_entry[5]) + 8);
         },
         1, false},
        {"a first child that is the prop itself", [](PropRecord* top, PropRecord*, PropRecord*) { top->child = top; },
         0, false},
        {"a first child whose record disowns it",
         [](PropRecord*, PropRecord* first, PropRecord*) { static_cast<ObjectRecord*>(first->record)->prop = nullptr; },
         0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Wipes the damaged links of the previous case before the pool is set up again.
        TearDown();
        SetUp();
        PropRecord* top = object();
        PropRecord* second = child(top);
        PropRecord* first = child(top);
        c.damage(top, first, second);
        objDropRecursively(top);
        const std::vector<PropRecord*> drops = dropped();
        ASSERT_EQ(drops.size(), c.dropped);
        // When the damage is on the second child or the link to it, the first has already passed
        // its checks and is still dropped.
        if (c.dropped) { EXPECT_EQ(drops[0], first); }
        EXPECT_EQ(top->child != nullptr, c.childLinkKept);
    }
}

TEST_F(ObjDrop, APointerThatIsNoPoolRecordIsRefused) {
    PropRecord* top = object();
    child(top);
    // A copy with the same contents and the same valid child, so only its address can get it
    // refused.
    PropRecord outside = *top;
    for (PropRecord* p : {&outside, reinterpret_cast<PropRecord*>(reinterpret_cast<uint8_t*>(top) + 4),
                          static_cast<PropRecord*>(nullptr)}) {
        objDropRecursively(p);
        EXPECT_TRUE(dropped().empty());
    }
    // The child link is untouched, so a refused call changes nothing in the tree that the bad
    // pointer led to.
    EXPECT_NE(top->child, nullptr);
}

// Parents that name each other are cut off at the pool's depth instead of recursing without end.
TEST_F(ObjDrop, ParentsThatNameEachOtherDoNotRecurseForever) {
    PropRecord* a = object();
    PropRecord* b = child(a);
    // child(a) already made b a child of a, so now each is both parent and child of the other.
    // Every link agrees with its parent, and only a limit on depth can end the walk.
    a->parent = b;
    b->child = a;
    objDropRecursively(a);
    // Getting here at all shows that the recursion ended; dropped() stops counting at the same
    // size.
    EXPECT_LE(dropped().size(), size_t(PROP_POOL_SIZE));
}

} // namespace

namespace {

// ---- One drop ----

class ObjDropOne : public ObjDrop {
protected:
    // A holder standing at `at`, on a tile of its own.
    PropRecord* holder(Coord3d at) {
        // The holder is an ordinary object too and uses up one of the fixture's records.
        PropRecord* h = object();
        h->pos = at;
        h->floorTile = &tile_;
        return h;
    }
    StanTile tile_{};
};

TEST_F(ObjDropOne, ARestingKeyGoesToItsHoldersFeetWithoutALaunchAndOtherRestingObjectsStay) {
    struct Case {
        const char* name;
        uint8_t type;
        int32_t result;
    } cases[] = {{"a key", 4, 1}, {"a crate", 3, 0}, {"a weapon", 8, 0}};
    // All three items are attached but not flying, and only the type differs, so the type alone
    // decides whether a resting item goes.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        PropRecord* h = holder({50.0f, 10.0f, -20.0f});
        PropRecord* item = child(h);
        ObjectRecord& o = *static_cast<ObjectRecord*>(item->record);
        // Replaces the key type that object() gives every record.
        o.type = c.type;
        o.runtimeflags = OBJ_RUNTIME_EMBEDDED;
        o.mtx.m[0][1] = 0.5f; // a turned placement a key loses
        EXPECT_EQ(objDrop(item), c.result);
        if (c.result) {
            EXPECT_EQ(item->parent, nullptr);
            EXPECT_EQ(h->child, nullptr);
            EXPECT_EQ(ptr_obj_pos_list_current_entry, item) << "it joins the active props";
            EXPECT_EQ(item->floorTile, &tile_);
            // The position is taken from the holder's prop, since a resting key has no flight to
            // start from.
            EXPECT_EQ(o.runtimepos.x, 50.0f);
            EXPECT_EQ(o.runtimepos.y, 10.0f);
            EXPECT_EQ(o.runtimepos.z, -20.0f);
            EXPECT_EQ(o.mtx.m[0][1], 0.0f);
            // The matrix is rebuilt rather than adjusted: the 0.5 is gone and the diagonal is 1,
            // because without a model the scale counts as 1.
            EXPECT_EQ(o.mtx.m[0][0], 1.0f) << "unrotated at the scale of a model-less object";
            EXPECT_FALSE(o.runtimeflags & (OBJ_RUNTIME_FLYING | OBJ_RUNTIME_EMBEDDED)) << "no launch";
        } else {
            // A refused drop leaves both the link and the placement as they were.
            EXPECT_EQ(item->parent, h);
            EXPECT_EQ(o.mtx.m[0][1], 0.5f);
        }
    }
    // This object is a key, which would otherwise go, but it has no parent.
    EXPECT_EQ(objDrop(object()), 0) << "nothing to let go of";
}

// A flying object off screen leaves from its holder with the launch its drop mode asks.
TEST_F(ObjDropOne, AFlyingObjectIsLaunchedByItsDropMode) {
    struct Case {
        const char* name;
        uint32_t mode;
        // The launch has a random part, so only a range is checked: the lower bound may be
        // reached, the upper one may not.
        float minY, maxY; // the launch's vertical speed
        bool forward;
    } cases[] = {
        {"any other drop: the random launch", 1, 0.0f, 6.6666665f, false},
        {"knocked away from the player", 4, 0.0f, 3.3333333f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        // The item of the previous case still holds a projectile record, and each case needs one
        // for its own flight.
        for (ProjectileRecord& p : g_Projectiles) p.flags = PROJECTILE_FREE;
        PropRecord* h = holder({0.0f, 0.0f, 0.0f});
        PropRecord* item = child(h);
        // Gives the item its drop mode and its flying state, but it stays attached; objDrop then
        // reads the mode to choose the launch.
        propobjSetDropped(item, int32_t(c.mode));
        ObjectRecord& o = *static_cast<ObjectRecord*>(item->record);
        ASSERT_TRUE(o.runtimeflags & OBJ_RUNTIME_FLYING);
        EXPECT_EQ(objDrop(item), 1);
        const auto* p = static_cast<const ProjectileRecord*>(o.projectile);
        EXPECT_TRUE(p->flags & PROJECTILE_IN_FLIGHT);
        EXPECT_EQ(p->thrower, h) << "the launch link names the holder";
        EXPECT_GE(p->speed.y, c.minY);
        EXPECT_LT(p->speed.y, c.maxY);
        // Neither mode counts as a throw, so the flag must be clear in both cases.
        EXPECT_EQ(bool(p->flags & PROJECTILE_THROWN), c.forward);
        EXPECT_EQ(item->parent, nullptr);
        EXPECT_EQ(item->floorTile, &tile_);
    }
}

// A chr lets go along its facing: put down (mode 2) it drops slowly ahead, thrown (mode 3) it flies
// forward and up; a carried key at rest only goes to its feet. Off screen each starts at the chr.
TEST_F(ObjDropOne, WhatAChrHoldsLeavesAlongItsFacingByHowItWasLetGo) {
    // An angle in radians that is no multiple of a right angle, so sine and cosine differ (about
    // 0.479 and 0.878) and swapped axes would show.
    constexpr float kFacing = 0.5f;
    struct Case {
        const char* name;
        uint8_t type;
        int32_t mode; // 0: resting, no drop marked
        float speed;  // along the facing
        float minY, maxY;
        bool thrown;
    } cases[] = {
        {"a carried key at rest", 4, 0, 0.0f, 0.0f, 0.0f, false},
        {"a gun put down", 8, 2, 1.6666666f, -0.8333333f, 0.0f, false},
        {"a gun thrown", 8, 3, 13.333333f, 6.6666665f, 6.6666665f, true},
    };
    // The chr needs a body model only to have a facing, so the smallest one is built by hand: a
    // single header node, its record and some runtime words. All of it is static and is reset for
    // each case.
    static ChrRecord chr;
    static ModelNodeHeaderRecord rootRecord;
    static ModelNode root;
    static ModelFileHeader header;
    static ModelInstance body;
    static uint32_t rw[64];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        for (ProjectileRecord& p : g_Projectiles) p.flags = PROJECTILE_FREE;
        rootRecord = ModelNodeHeaderRecord{};
        root = ModelNode{};
        root.type = MODELNODE_HEADER;
        root.data = &rootRecord;
        header = ModelFileHeader{};
        header.root = &root;
        body = ModelInstance{};
        body.header = &header;
        body.rwData = rw;
        body.scale = 1.0f;
        // Cleared before the facing is set, since clearing afterwards would wipe it.
        for (uint32_t& w : rw) w = 0;
        setsubroty(&body, kFacing);
        // Read back so that a body that cannot hold its facing fails here and not later as a wrong
        // launch speed.
        ASSERT_EQ(getsubroty(&body), kFacing);
        chr = ChrRecord{};
        PropRecord* h = chrpropAllocate();
        h->type = kPropChr;
        h->record = &chr;
        h->pos = {40.0f, 5.0f, 60.0f};
        h->floorTile = &tile_;
        chr.prop = h;
        chr.model = &body;
        PropRecord* item = child(h);
        ObjectRecord& o = *static_cast<ObjectRecord*>(item->record);
        o.type = c.type;
        // child() links only the props, so the hand slot has to be filled separately for the drop
        // to have something to empty.
        chr.weaponprops[0] = item;
        // Mode 0 leaves the item without a projectile, which makes it the resting case.
        if (c.mode) propobjSetDropped(item, c.mode);
        EXPECT_EQ(objDrop(item), 1);
        EXPECT_EQ(item->parent, nullptr);
        EXPECT_EQ(chr.weaponprops[0], nullptr) << "the hand is empty";
        EXPECT_EQ(item->floorTile, &tile_);
        EXPECT_EQ(o.runtimepos.x, 40.0f);
        EXPECT_EQ(o.runtimepos.y, 5.0f);
        EXPECT_EQ(o.runtimepos.z, 60.0f);
        EXPECT_EQ(o.mtx.m[0][0], 1.0f);
        if (!c.mode) {
            EXPECT_FALSE(o.runtimeflags & OBJ_RUNTIME_FLYING) << "no launch";
            // A resting key has no launch to check.
            continue;
        }
        const auto* p = static_cast<const ProjectileRecord*>(o.projectile);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->flags & PROJECTILE_IN_FLIGHT);
        EXPECT_EQ(p->thrower, h);
        // The speed is split by the facing, with angle 0 pointing along +z. A thrown gun gets
        // about 13.33 x 0.479 = 6.39 along x and 13.33 x 0.878 = 11.70 along z.
        EXPECT_NEAR(p->speed.x, c.speed * std::sin(kFacing), 1e-5f);
        EXPECT_NEAR(p->speed.z, c.speed * std::cos(kFacing), 1e-5f);
        EXPECT_GE(p->speed.y, c.minY);
        // For the throw both bounds are equal, so its upward speed is exact, while a gun put down
        // may start anywhere from level to 0.8333333 downwards.
        EXPECT_LE(p->speed.y, c.maxY);
        EXPECT_EQ(bool(p->flags & PROJECTILE_THROWN), c.thrown);
    }
}

TEST_F(ObjDropOne, DetachingFromAChrClearsTheHatOrTheHandAndTheAttachment) {
    static ChrRecord chr;
    chr = ChrRecord{};
    PropRecord* body = chrpropAllocate();
    body->type = kPropChr;
    body->record = &chr;
    chr.prop = body;
    PropRecord* hat = child(body);
    // Added last, so the gun is the first child and the hat follows it. Detaching the gun
    // therefore has to move the body's child link on to the hat.
    PropRecord* gun = child(body);
    chr.hatprop = hat;
    chr.weaponprops[1] = gun;
    auto& gunObj = *static_cast<ObjectRecord*>(gun->record);
    // Two bits are set to show that detaching clears only the attachment and leaves the other
    // alone.
    gunObj.runtimeflags = OBJ_RUNTIME_EMBEDDED | OBJ_RUNTIME_USED;
    objDetach(gun);
    EXPECT_EQ(chr.weaponprops[1], nullptr);
    // Only the slot that names the detached prop is emptied.
    EXPECT_EQ(chr.hatprop, hat);
    EXPECT_EQ(gun->parent, nullptr);
    EXPECT_EQ(gunObj.runtimeflags, OBJ_RUNTIME_USED);
    objDetach(hat);
    EXPECT_EQ(chr.hatprop, nullptr);
    // The hat was the last child, so the body's list is now empty.
    EXPECT_EQ(body->child, nullptr);
    objDetach(hat); // no parent: nothing
    EXPECT_EQ(hat->parent, nullptr);
}

} // namespace
