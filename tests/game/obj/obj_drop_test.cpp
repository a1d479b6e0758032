// Dropping everything attached to a prop: deepest first, along child links that may be damaged.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "support/boot_fixture.h"
#include "support/prop_rooms.h"
#include "support/standin_log.h"

namespace {

constexpr int kObjects = 8;
ObjectRecord s_objs[kObjects];

std::string dropOf(const PropRecord* p) {
    return "objDrop(" + std::to_string(int64_t(reinterpret_cast<uintptr_t>(p))) + ")";
}

class ObjDrop : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::freshPool());
        ASSERT_TRUE(testsupport::propStageStart(8));
        testsupport::standInLogReset();
        used_ = 0;
    }
    void TearDown() override {
        for (PropRecord& p : pos_data_entry) p = PropRecord{};
    }
    PropRecord* object() {
        PropRecord* p = chrpropAllocate();
        ObjectRecord& o = s_objs[used_++];
        o = ObjectRecord{};
        o.type = 3;
        o.prop = p;
        p->type = kPropObject;
        p->record = &o;
        return p;
    }
    // A new child put at the head of the parent's children.
    PropRecord* child(PropRecord* parent) {
        PropRecord* c = object();
        c->parent = parent;
        c->next = parent->child;
        parent->child = c;
        return c;
    }
    int used_ = 0;
};

TEST_F(ObjDrop, ChildrenAreDroppedDeepestFirstInSiblingOrder) {
    PropRecord* top = object();
    PropRecord* second = child(top);
    PropRecord* first = child(top);
    PropRecord* grandchild = child(first);
    objDropRecursively(top);
    EXPECT_EQ(testsupport::standInCallsOf("objDrop"),
              (std::vector<std::string>{dropOf(grandchild), dropOf(first), dropOf(second)}));
    EXPECT_EQ(top->child, nullptr) << "every child let go";
}

TEST_F(ObjDrop, DamagedLinksEndTheWalkWithoutLooping) {
    struct Case {
        const char* name;
        void (*damage)(PropRecord* top, PropRecord* first, PropRecord* second);
        size_t dropped;       // children dropped, from the first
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
        TearDown();
        SetUp();
        PropRecord* top = object();
        PropRecord* second = child(top);
        PropRecord* first = child(top);
        c.damage(top, first, second);
        objDropRecursively(top);
        const std::vector<std::string> drops = testsupport::standInCallsOf("objDrop");
        ASSERT_EQ(drops.size(), c.dropped);
        if (c.dropped) EXPECT_EQ(drops[0], dropOf(first));
        EXPECT_EQ(top->child != nullptr, c.childLinkKept);
    }
}

TEST_F(ObjDrop, APointerThatIsNoPoolRecordIsRefused) {
    PropRecord* top = object();
    child(top);
    PropRecord outside = *top;
    for (PropRecord* p : {&outside, reinterpret_cast<PropRecord*>(reinterpret_cast<uint8_t*>(top) + 4),
                          static_cast<PropRecord*>(nullptr)}) {
        objDropRecursively(p);
        EXPECT_TRUE(testsupport::standInCallsOf("objDrop").empty());
    }
    EXPECT_NE(top->child, nullptr);
}

// Parents that name each other are cut off at the pool's depth instead of recursing without end.
TEST_F(ObjDrop, ParentsThatNameEachOtherDoNotRecurseForever) {
    PropRecord* a = object();
    PropRecord* b = child(a);
    a->parent = b;
    b->child = a;
    objDropRecursively(a);
    EXPECT_LE(testsupport::standInCallsOf("objDrop").size(), size_t(PROP_POOL_SIZE));
}

} // namespace
