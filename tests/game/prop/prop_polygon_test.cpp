// Props against each other in the floor plane: separating edges and overlap of polygons, a point near
// an outline, and whether a closing door is clear of the props of its rooms.
#include <gtest/gtest.h>

#include <vector>

#include "game/chr/chr.h"
#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "tests/game/stan/stan_boot.h"

namespace {

using Poly = std::vector<PlanePoint>;

Poly square(float x, float z, float half) {
    return {{x - half, z - half}, {x - half, z + half}, {x + half, z + half}, {x + half, z - half}};
}

struct PairCase {
    const char* name;
    Poly a, b;
    bool aSeparatesB, bSeparatesA;
};

TEST(Polygons, SeparatingEdgesAndOverlap) {
    const PairCase cases[] = {
        {"squares sharing an edge", square(0, 0, 10), square(20, 0, 10), true, true},
        {"squares overlapping by a little", square(0, 0, 10), square(19.5f, 0, 10), false, false},
        {"one inside the other", square(0, 0, 50), square(5, 5, 10), false, false},
        {"far apart", square(0, 0, 10), square(100, 100, 10), true, true},
        {"a triangle touching a corner", {{10, 10}, {30, 10}, {10, 30}}, square(0, 0, 10), true, true},
        {"two points have no inner side", {{0, 0}, {100, 100}}, square(500, 0, 10), false, true},
    };
    for (const PairCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chrobjSeparatingAxisTheorem(c.a.data(), int32_t(c.a.size()), c.b.data(), int32_t(c.b.size())),
                  c.aSeparatesB);
        EXPECT_EQ(chrobjSeparatingAxisTheorem(c.b.data(), int32_t(c.b.size()), c.a.data(), int32_t(c.a.size())),
                  c.bSeparatesA);
        EXPECT_EQ(chrobjTestPolygonsTouchingOrOverlap2D(c.a.data(), int32_t(c.a.size()), c.b.data(),
                                                        int32_t(c.b.size())),
                  !c.aSeparatesB && !c.bSeparatesA);
    }
}

TEST(Polygons, AZeroLengthEdgeInsideTheOtherEndsTheTestWithoutSeparation) {
    // A's first edge has no length and its point lies in B; its other edges would separate.
    const Poly a = {{5, 5}, {5, 5}, {-100, 200}, {-200, 100}};
    const Poly b = square(0, 0, 10);
    EXPECT_EQ(chrobjSeparatingAxisTheorem(a.data(), 4, b.data(), 4), 0);
    const Poly away = {{50, 50}, {50, 50}, {60, 70}, {70, 60}};
    EXPECT_EQ(chrobjSeparatingAxisTheorem(away.data(), 4, b.data(), 4), 1);
}

TEST(Polygons, APointNearTheOutline) {
    const Poly big = square(0, 0, 100);
    const struct {
        const char* name;
        PlanePoint p;
        float distance;
        bool near;
    } cases[] = {
        {"on an edge", {100, 30}, 0.01f, true},
        {"just outside an edge", {103, 30}, 5, true},
        {"near a corner, beyond its edge's ends", {103, 103}, 5, true},
        {"the centre", {0, 0}, 50, false},
        {"too far outside", {120, 30}, 5, false},
        {"on an edge's line beyond the polygon", {100, 300}, 5, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chrobjTestPointPolygonCollision(&c.p, c.distance, big.data(), 4), c.near);
    }
    const PlanePoint any = {0, 0};
    EXPECT_EQ(chrobjTestPointPolygonCollision(&any, 1000, big.data(), 0), 0);
}

// Props in the standard tiles' room 1: a door with a square footprint and others beside it.
class ClearOfProps : public stantest::StanTest {
protected:
    static constexpr int kRoom = 1;
    // The prop tested stands on a tile of the room: its rooms count only then.
    PropRecord* standing(int i, uint8_t type) {
        PropRecord* p = placeProp(i, type, kRoom, 100, 100, 40, 0, 100);
        p->floorTile = tile(4);
        return p;
    }
    PropRecord* door() { return standing(1, 2); }
    // An object of that type overlapping the door's footprint.
    PropRecord* objectBeside(uint8_t objType) {
        PropRecord* p = placeProp(2, 1, kRoom, 130, 100, 20, 0, 50);
        static_cast<ObjectRecord*>(p->record)->type = objType;
        return p;
    }
};

TEST_F(ClearOfProps, ADoorIsBlockedByObjectsButNotByDoorsSafesOrAircraft) {
    const struct {
        const char* name;
        uint8_t propType, objType;
        bool clear;
    } cases[] = {
        {"a crate", 1, 3, false}, {"a safe", 1, 43, true}, {"an aircraft", 1, 40, true}, {"another door", 2, 1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearProps();
        PropRecord* d = door();
        PropRecord* q = objectBeside(c.objType);
        if (c.propType == 2) {
            chrpropDeregisterRooms(q);
            q->type = 2;
            q->rooms[0] = kRoom;
            q->rooms[1] = PROP_NO_ROOM;
            chrpropRegisterRooms(q);
        }
        EXPECT_EQ(chrobjPropIsClearOfProps(d), c.clear);
    }
    // A crate blocks a moving object just as a safe does.
    clearProps();
    PropRecord* mover = standing(1, 1);
    objectBeside(43);
    EXPECT_EQ(chrobjPropIsClearOfProps(mover), 0);
}

TEST_F(ClearOfProps, HeightRangesThatDoNotMeetLeaveItClear) {
    PropRecord* d = door();
    placeProp(2, 1, kRoom, 130, 100, 20, 150, 200);
    EXPECT_EQ(chrobjPropIsClearOfProps(d), 1);
}

TEST_F(ClearOfProps, AChrInTheDoorWayBlocksItAndIsMarked) {
    const struct {
        const char* name;
        float x;
        uint32_t chrflags;
        bool clear;
    } cases[] = {
        {"inside the footprint", 110, 0, false},
        {"outside but within its radius", 145, 0, false},
        {"beyond its radius", 170, 0, true},
        {"a chr neither drawn nor acted", 110, ChrFlag::CHRFLAG_HIDDEN, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        clearProps();
        PropRecord* d = door();
        PropRecord* q = placeProp(3, 3, kRoom, c.x, 100, 10, 0, 180);
        ChrRecord* chr = static_cast<ChrRecord*>(q->record);
        chr->chrflags = c.chrflags;
        EXPECT_EQ(chrobjPropIsClearOfProps(d), c.clear);
        EXPECT_EQ((chr->hidden & ChrHiddenFlag::IN_DOOR_WAY) != 0, !c.clear);
    }
    // An object blocked by a chr does not mark it.
    clearProps();
    PropRecord* mover = standing(1, 1);
    PropRecord* q = placeProp(3, 3, kRoom, 110, 100, 10, 0, 180);
    EXPECT_EQ(chrobjPropIsClearOfProps(mover), 0);
    EXPECT_EQ(static_cast<ChrRecord*>(q->record)->hidden, 0);
}

TEST_F(ClearOfProps, AFootprintlessPropIsClear) {
    PropRecord* d = door();
    static_cast<ObjectRecord*>(d->record)->flags = 0; // no collision block in use
    objectBeside(3);
    EXPECT_EQ(chrobjPropIsClearOfProps(d), 1);
}

} // namespace
