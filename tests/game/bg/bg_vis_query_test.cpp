// The background's queries and portal state on loaded fixture backgrounds: the bits and margin steps
// doors and debug menus change, the room and portal queries, segments and boxes through portals, the
// light direction, the light-fixture scan of a room's lists and the debug names; indexes outside the
// tables change nothing and read nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "formats/bg_format.h"
#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/debnotice/debnotice.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "support/switches.h"
#include "tests/game/bg/bg_stage.h"
#include "tools/fixture/fixture_bg.h"

namespace {

using namespace fixture;

// Loads the five-room widening background afresh for each test, so a test may write to g_BgPortals
// and g_BgRoomInfo directly without disturbing the next. The portal joins used below are 0 between
// rooms 1 and 2, 1 between rooms 1 and 3, and 2 between rooms 2 and 3; room 4 has no portal.
struct BgVisQuery : testsupport::BgStage {
    void SetUp() override {
        BgStage::SetUp();
        load(fxWidenBackground());
        // A failed ASSERT in SetUp keeps the test body from running, so the bodies may index
        // portals 0 to 2 without checking.
        ASSERT_EQ(g_NumBgPortals, 3);
        // The room count includes slot 0, which is no real room: valid rooms run from 1 to
        // g_MaxNumRooms - 1.
        ASSERT_EQ(g_MaxNumRooms, fxwiden::kRooms + 1);
    }
    // Copies the first n values so that they compare as a vector. Calls pass the array and the
    // filling query as arguments of one call; that works because v is only an address, and the
    // values are read after the query has returned its count.
    static std::vector<int32_t> list(const int32_t* v, int32_t n) { return std::vector<int32_t>(v, v + n); }
};

} // namespace

// Each row writes a whole control byte, applies one operation and compares the whole byte, so a
// change to an unrelated bit shows up as well. Bit 0 means closed and bit 1 means special.
TEST_F(BgVisQuery, DoorsAndDebugMenusChangeOnlyTheirOwnBits) {
    enum Op { Open, Close, SetSpecial, ClearSpecial };
    struct Case {
        const char* name;
        uint8_t before;
        Op op;
        uint8_t after;
    };
    const Case cases[] = {
        {"opening a closed special portal keeps bit 1", 0x03, Open, 0x02},
        {"closing an open portal sets only bit 0", 0x00, Close, 0x01},
        {"closing an open special portal", 0x02, Close, 0x03},
        {"closing a closed portal", 0x01, Close, 0x01},
        {"other bits survive", 0xF0, Close, 0xF1},
        {"setting the special bit", 0x01, SetSpecial, 0x03},
        {"clearing the special bit keeps bit 0", 0x03, ClearSpecial, 0x01},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_BgPortals[1].control = c.before;
        switch (c.op) {
        // The second argument is the wanted open state, not a toggle: 1 clears bit 0 and 0 sets
        // it, so closing a closed portal leaves 0x01 as it was.
        case Open: bgToggleDataPortalsContrlBytes1Bit1(1, 1); break;
        case Close: bgToggleDataPortalsContrlBytes1Bit1(1, 0); break;
        case SetSpecial: bgSetDataPortalsControlBytes1Bit2(1); break;
        // Despite its name this clears bit 1 alone: 0x03 becomes 0x01, and a closed portal stays
        // closed.
        case ClearSpecial: bgClearDataPortalsControlBytes1Low2Bits(1); break;
        }
        EXPECT_EQ(g_BgPortals[1].control, c.after);
        EXPECT_EQ(bgGetDataPortalsControlBytes1Bit1(1), c.after & 1);
        // The bit 1 getter returns the masked value, 0 or 2, while the bit 0 getter returns 0 or
        // 1. A caller that compares this result with 1 would miss a special portal.
        EXPECT_EQ(bgGetDataPortalsControlBytes1Bit2(1), c.after & 2);
    }

    // Both rooms are read before the swap, since the call overwrites them in place.
    const uint8_t a = g_BgPortals[2].roomA, b = g_BgPortals[2].roomB;
    bgSwapConnectedRooms(2);
    EXPECT_EQ(g_BgPortals[2].roomA, b);
    EXPECT_EQ(g_BgPortals[2].roomB, a);
}

// A margin byte holds a mantissa in its low nibble and an exponent in its high nibble: the value
// is low * 0.25 * 2^high. So 0x0F is 15 * 0.25 = 3.75 and 0x18 is 8 * 0.25 * 2 = 4.0. Stepping up
// from a low nibble of 15 therefore goes to 8 in the next exponent, and stepping down from there
// goes back to 15. Both ends of the range hold their value.
TEST_F(BgVisQuery, MarginStepsMoveBetweenNeighbouringMargins) {
    struct Case {
        uint8_t before;
        bool up;
        uint8_t after;
        float margin; // after the step
    };
    const Case cases[] = {
        {0x0F, true, 0x18, 4.0f},   // 3.75 to 4.0
        {0x18, false, 0x0F, 3.75f},
        {0xFF, true, 0xFF, 15 * 0.25f * 32768},
        {0x00, false, 0x00, 0.0f},
        {0x05, true, 0x06, 1.5f},
        {0x05, false, 0x04, 1.0f},
        {0x19, false, 0x18, 4.0f},
        {0x1F, true, 0x28, 8.0f},
        {0x28, false, 0x1F, 7.5f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.before) << (c.up ? " up" : " down"));
        g_BgPortals[0].margin = c.before;
        if (c.up)
            bgIncrementPortalMargin(0);
        else
            bgDecrementPortalMargin(0);
        // The raw byte and the decoded margin are checked apart, because several bytes can stand
        // for the same margin: 0x08 and 0x14 are both 2.0.
        EXPECT_EQ(bgGetDataPortalsControlBytes2(0), c.after);
        EXPECT_FLOAT_EQ(bgGetPortalMargin(0), c.margin);
    }
}

// The lookup compares the vertexList word, so it relies on that word being different for each
// portal. An unknown word gives 0, which a caller cannot tell from a hit on portal 0.
TEST_F(BgVisQuery, PortalsAreFoundByTheirVertexListWord) {
    for (int32_t p = 0; p < g_NumBgPortals; ++p) EXPECT_EQ(getIndexOfPORTALID(g_BgPortals[p].vertexList), p);
    // Unknown: 0, the same as the first portal.
    EXPECT_EQ(getIndexOfPORTALID(0x12345u), 0);
}

TEST_F(BgVisQuery, IndexesOutsideTheTablesChangeAndReadNothing) {
    // Copies of both tables from before the calls; the byte comparison at the end finds a write to
    // any loaded portal or to any slot of the room table, used or not.
    std::vector<BgPortal> portals(g_BgPortals, g_BgPortals + g_NumBgPortals);
    std::vector<uint8_t> rooms(sizeof g_BgRoomInfo);
    std::memcpy(rooms.data(), g_BgRoomInfo, rooms.size());

    // The values lie just below the table, just past the loaded portals, just past the array's
    // capacity and far outside. The second is the subtle one: the slot exists in the array but
    // holds no loaded portal.
    for (int32_t portal : {-1, g_NumBgPortals, BG_MAX_PORTALS, 100000}) {
        SCOPED_TRACE(portal);
        bgToggleDataPortalsContrlBytes1Bit1(portal, 0);
        bgSetDataPortalsControlBytes1Bit2(portal);
        bgClearDataPortalsControlBytes1Low2Bits(portal);
        bgSwapConnectedRooms(portal);
        bgIncrementPortalMargin(portal);
        bgDecrementPortalMargin(portal);
        // The getters answer 0 for a bad index, the same as for an open portal without the special
        // bit, so the result does not tell a caller that the index was wrong.
        EXPECT_EQ(bgGetDataPortalsControlBytes1Bit1(portal), 0);
        EXPECT_EQ(bgGetDataPortalsControlBytes1Bit2(portal), 0);
        EXPECT_EQ(bgGetDataPortalsControlBytes2(portal), 0);
    }
    for (int32_t room : {-1, g_MaxNumRooms, BG_MAX_ROOMS, 100000}) {
        SCOPED_TRACE(room);
        EXPECT_EQ(getROOMID_isRendered(room), 0);
        EXPECT_EQ(getROOMID_isNeighborToRendered(room), 0);
        EXPECT_EQ(bgMarkRoomAndPortalNeighborsRendered(room), 0);
        int32_t out[8];
        EXPECT_EQ(bgGetPortalsOfRoom(room, out, 8), 0);
        EXPECT_EQ(bgGetRoomsConnectedToRoom(room, out, 8), 0);
        // Room 1 is valid and has portals, so the 0 comes from the other room being outside the
        // table.
        EXPECT_EQ(bgRoomsShareAPortal(room, 1), 0);
        EXPECT_EQ(bgGetRoomTableValue(room), 0.0f);
        const Coord3d at = {500, 100, 0};
        // A bad room comes back unchanged rather than as 0 or -1; the caller keeps the number it
        // passed in.
        EXPECT_EQ(bgResolveRoomByPortalPosition(room, &at), room);
    }
    EXPECT_EQ(std::memcmp(portals.data(), g_BgPortals, portals.size() * sizeof(BgPortal)), 0);
    EXPECT_EQ(std::memcmp(rooms.data(), g_BgRoomInfo, rooms.size()), 0);
}

TEST_F(BgVisQuery, RoomsKnowTheirPortalsAndNeighbours) {
    int32_t out[8];
    EXPECT_EQ(list(out, bgGetPortalsOfRoom(1, out, 8)), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(list(out, bgGetPortalsOfRoom(3, out, 8)), (std::vector<int32_t>{1, 2}));
    // The capacity cuts the list, and the return value counts the entries written, not the portals
    // that exist: room 3 has two, but the call returns 1.
    EXPECT_EQ(list(out, bgGetPortalsOfRoom(3, out, 1)), (std::vector<int32_t>{1}));
    // Room 2 reaches room 1 through portal 0 and room 3 through portal 2, and the neighbours come
    // in portal order.
    EXPECT_EQ(list(out, bgGetRoomsConnectedToRoom(2, out, 8)), (std::vector<int32_t>{1, 3}));
    EXPECT_EQ(list(out, bgGetPortalsOfRoom(4, out, 8)), (std::vector<int32_t>{}));

    EXPECT_EQ(bgRoomsShareAPortal(1, 3), 1);
    EXPECT_EQ(bgRoomsShareAPortal(3, 1), 1);
    EXPECT_EQ(bgRoomsShareAPortal(1, 4), 0);

    // Marking room 2 marks rooms 1 and 3 beside it; a second call finds nothing new.
    EXPECT_EQ(bgMarkRoomAndPortalNeighborsRendered(2), 3);
    EXPECT_EQ(bgMarkRoomAndPortalNeighborsRendered(2), 0);
    EXPECT_EQ(getROOMID_isRendered(3), 1);
    // Room 4 shares no portal with room 2, so marking room 2 leaves it alone.
    EXPECT_EQ(getROOMID_isRendered(4), 0);

    float centre[3];
    bgGetRoomBoxCentre(2, centre);
    EXPECT_FLOAT_EQ(centre[0], 1495);
    EXPECT_FLOAT_EQ(centre[1], 100);
    EXPECT_FLOAT_EQ(centre[2], -100);
    const float a0[3] = {0, 0, 0}, a1[3] = {1, 1, 1}, touching[3] = {1, 0, 0}, apart[3] = {1.5f, 0, 0};
    const float far1[3] = {2, 1, 1};
    // The bounds are inclusive: the first box ends at x = 1 where the second begins, and that
    // counts as an overlap.
    EXPECT_EQ(bgIsBboxOverlapping(a0, a1, touching, far1), 1);
    // A gap on one axis is enough to separate the boxes: 1.5 lies past 1 in x, although y and z
    // still overlap.
    EXPECT_EQ(bgIsBboxOverlapping(a0, a1, apart, far1), 0);
}

TEST_F(BgVisQuery, SegmentsFindThePortalsTheyPass) {
    const Coord3d inRoom1 = {900, 100, 0}, inRoom2 = {1100, 100, 0}, beside = {900, 100, 450}, inRoom3 = {1050, 100, 450};
    EXPECT_EQ(bgFindPortalCrossedBetweenRooms(1, 2, &inRoom1, &inRoom2), fxwiden::kDoorway);
    EXPECT_EQ(bgFindPortalCrossedBetweenRooms(2, 1, &inRoom2, &inRoom1), fxwiden::kDoorway);
    // Rooms 1 and 3 are joined by portal 1, which lies in the same plane x = 1000 as the doorway.
    // The segment crosses that plane at z = 0, outside portal 1, so crossing the plane alone is
    // not a hit.
    EXPECT_EQ(bgFindPortalCrossedBetweenRooms(1, 3, &inRoom1, &inRoom2), -1);
    // No rooms are given here, so the place of the crossing decides: at z = 450 the segment passes
    // through the edge portal and not the doorway.
    EXPECT_EQ(bgFindNearestCrossedPortal(&beside, &inRoom3), fxwiden::kEdgePortal);
    // Both ends have x = 900, so the segment does not reach the plane x = 1000.
    EXPECT_EQ(bgFindNearestCrossedPortal(&inRoom1, &beside), -1);
}

// The walk returns two lists: end holds the rooms the segment finishes in, visited the start rooms
// followed by those reached. In the last row room 4 has no portal to leave by, yet end names only
// room 2, while visited keeps 4, 1 and 2.
TEST_F(BgVisQuery, ASegmentWalksIntoTheRoomsItReaches) {
    struct Case {
        const char* name;
        Coord3d from, to;
        std::vector<uint8_t> start;
        std::vector<uint8_t> end;
        std::vector<int32_t> visited;
    };
    const Case cases[] = {
        {"inside its start room", {100, 100, 0}, {900, 100, 0}, {1}, {1}, {1}},
        {"through the doorway from the first room's side", {900, 100, 0}, {1100, 100, 0}, {1}, {2}, {1, 2}},
        // Portal 2 joins rooms 2 (first) and 3: from room 3's side into room 2, and not back.
        {"from the second room's side into the first", {1050, 100, 350}, {1050, 100, 250}, {3}, {2}, {3, 2}},
        {"a start room the segment does not leave", {1050, 100, 350}, {1050, 100, 250}, {1}, {1}, {1}},
        {"two start rooms", {900, 100, 0}, {1100, 100, 0}, {4, 1}, {2}, {4, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> start = c.start;
        // Byte room lists end with 255; without it the walk would read past the start rooms.
        start.push_back(255);
        uint8_t end[8];
        // The filler differs from 255, so the comparison below fails if the walk does not write
        // the terminator itself.
        std::memset(end, 0xAA, sizeof end);
        int32_t visited[16];
        // Starts at -1 to show that the call sets the count and does not add to the caller's
        // value.
        int32_t count = -1;
        bgGetRoomsAlongSegment(&c.from, &c.to, start.data(), end, visited, &count, 16);
        std::vector<uint8_t> want = c.end;
        want.push_back(255);
        EXPECT_EQ(std::vector<uint8_t>(end, end + want.size()), want);
        EXPECT_EQ(list(visited, count), c.visited);
    }
    // Closed portals do not stop it.
    g_BgPortals[fxwiden::kDoorway].control |= bgfmt::kPortalClosed;
    const Coord3d p = {900, 100, 0}, q = {1100, 100, 0};
    const uint8_t start[2] = {1, 255};
    uint8_t end[8];
    int32_t visited[4], count = 0;
    // The capacity of 1 limits the visited list alone: room 2 is left out of it, but end still
    // reports room 2 as the room reached.
    bgGetRoomsAlongSegment(&p, &q, start, end, visited, &count, 1);
    EXPECT_EQ(end[0], 2);
    EXPECT_EQ(list(visited, count), (std::vector<int32_t>{1})); // at most max
}

TEST_F(BgVisQuery, APositionFindsItsRoomThroughCrossedPlanes) {
    struct Case {
        const char* name;
        int32_t room;
        Coord3d at;
        int32_t want;
    };
    const Case cases[] = {
        {"inside its room", 1, {500, 100, 0}, 1},
        {"past the doorway", 1, {1500, 100, 0}, 2},
        {"exactly on the doorway's plane (margin 0)", 1, {1000, 100, 0}, 2},
        // Planes, not their extent: past x 1000 moves to room 2 first, then past z 300 into room 3.
        {"two planes on", 1, {1050, 100, 600}, 3},
        {"back from room 3", 3, {500, 100, 0}, 1},
        {"room 0 stays", 0, {1500, 100, 0}, 0},
        {"a room past the table stays", 200, {1500, 100, 0}, 200},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(bgResolveRoomByPortalPosition(c.room, &c.at), c.want);
    }
    // Without a position there is nothing to test against the planes, so the room is returned as
    // given.
    EXPECT_EQ(bgResolveRoomByPortalPosition(1, nullptr), 1);
    // A margin keeps a position on the plane in its room (portals 0 and 1 share the plane x = 1000).
    g_BgPortals[fxwiden::kDoorway].margin = 0x04;
    // Both portals need the margin. Byte 0x04 is 4 * 0.25 = 1.0 unit; with portal 1 left at margin
    // 0, a position exactly on the plane would still count as past it, as the margin 0 row above
    // shows.
    g_BgPortals[fxwiden::kEdgePortal].margin = 0x04;
    const Coord3d onPlane = {1000, 100, 0};
    EXPECT_EQ(bgResolveRoomByPortalPosition(1, &onPlane), 1);
}

// Starting from the rooms already in the list, the call appends those the box touches through open
// portals, and the rooms it adds are expanded in turn: room 3 is reached through room 2. Closing
// the doorway therefore loses both rooms.
TEST_F(BgVisQuery, ABoxReachesRoomsThroughOpenPortals) {
    struct Case {
        const char* name;
        float lo[3], hi[3];
        bool doorClosed;
        int32_t capacity;
        std::vector<int32_t> want;
    };
    const Case cases[] = {
        {"inside room 1", {100, 0, -50}, {200, 100, 50}, false, 8, {1}},
        {"over the doorway", {950, 0, -50}, {1050, 100, 50}, false, 8, {1, 2}},
        {"over the doorway and on to room 3", {950, 0, -50}, {1050, 100, 310}, false, 8, {1, 2, 3}},
        {"touching the doorway's plane", {900, 0, -50}, {1000, 100, 50}, false, 8, {1, 2}},
        {"a closed doorway", {950, 0, -50}, {1050, 100, 310}, true, 8, {1}},
        {"no room beyond the capacity", {950, 0, -50}, {1050, 100, 310}, false, 2, {1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_BgPortals[fxwiden::kDoorway].control = c.doorClosed ? bgfmt::kPortalClosed : 0;
        // The array has eight slots even where the row's capacity is 2, so an entry written too
        // many would show in the count and not overrun the array.
        int32_t rooms[8] = {1};
        int32_t count = 1;
        bgExpandRoomsByPortalBox(c.lo, c.hi, rooms, &count, c.capacity);
        EXPECT_EQ(list(rooms, count), c.want);
    }
    int32_t rooms[4] = {1};
    int32_t count = 0; // an empty list stays empty
    const float lo[3] = {950, 0, -50}, hi[3] = {1050, 100, 50};
    // The count decides, not the array: rooms[0] still holds 1, but with a count of 0 there is no
    // room to start from.
    bgExpandRoomsByPortalBox(lo, hi, rooms, &count, 4);
    EXPECT_EQ(count, 0);
}

TEST_F(BgVisQuery, LevelScaleLightAndRoomValues) {
    float dir[3];
    bgGetGlobalLightDir(dir);
    EXPECT_EQ(dir[0], 0.0f);
    EXPECT_EQ(dir[1], 1.0f);
    EXPECT_EQ(dir[2], 0.0f);
    const bgfmt::LevelInfo& row = levelinfotable[levelentry_index];
    EXPECT_FLOAT_EQ(bgGetLevelScaleRatio(), row.thirdScale / row.levelScale);
    EXPECT_EQ(getMaxNumRooms(), g_MaxNumRooms);
    // This background has no value table.
    EXPECT_EQ(bgGetRoomTableValue(1), 0.0f);

    // The first background is released before the second is loaded, as this one carries the room
    // value table that the widening background lacks.
    cleanup_rooms();
    load(fxStandardBackground());
    // The accepted range is one wider than the rooms at both ends: -1 and kRooms + 1 still read a
    // value, and kRooms + 2 is the first index that gives 0.
    for (int32_t room : {-1, 0, 1, fxbg::kRooms, fxbg::kRooms + 1}) EXPECT_EQ(bgGetRoomTableValue(room), fxbg::kRoomValue) << room;
    EXPECT_EQ(bgGetRoomTableValue(fxbg::kRooms + 2), 0.0f);
}

TEST_F(BgVisQuery, DebugNamesRotateThroughTenBuffers) {
    char* first = bgDebPrintROOMID(1);
    EXPECT_STREQ(first, "ROOM1");
    // The pointers are kept and not copied, so the loop below proves that ten names can be in use
    // at once. The eleventh call writes over the first, so a caller must copy a name it wants to
    // hold longer.
    std::vector<char*> kept = {first};
    for (int r = 2; r <= 10; ++r) kept.push_back(bgDebPrintROOMID(r));
    for (int r = 1; r <= 10; ++r) EXPECT_EQ(std::string(kept[size_t(r - 1)]), "ROOM" + std::to_string(r));
    char* eleventh = bgDebPrintROOMID(11);
    EXPECT_EQ(eleventh, first);
    EXPECT_STREQ(first, "ROOM11");
    EXPECT_STREQ(kept[1], "ROOM2");
    // Nine characters with the terminator.
    EXPECT_STREQ(bgDebPrintPORTALID(123456), "PORT1234");
    // A short number fits whole, while 123456 lost its last two digits: PORT, four digits and the
    // terminator fill the nine characters.
    EXPECT_STREQ(bgDebPrintPORTALID(7), "PORT7");

    bgInit();
    EXPECT_NE(debFind("bg_c_debug"), nullptr);
    // A made-up address that the hook has to hand back without reading or writing through it.
    Gfx* gdl = reinterpret_cast<Gfx*>(0x1000);
    EXPECT_EQ(bgRemovedDebugDlHook(gdl, 5), gdl);
}

TEST_F(BgVisQuery, TheRenderedOverridesApplyWhenTheFlagIsAsked) {
    // Commas and spaces both separate numbers. The entries 0 and 200 are not rooms of this
    // background and have to be harmless.
    testsupport::ScopedSwitch on("HALVO_FORCE_RENDERED_ROOMS", "2, 3 0 200");
    testsupport::ScopedSwitch off("HALVO_FORCE_UNRENDERED_ROOMS", "3");
    g_BgRoomInfo[1].rendered = 1;
    EXPECT_EQ(getROOMID_isRendered(1), 1);
    EXPECT_EQ(getROOMID_isRendered(2), 1);
    EXPECT_EQ(getROOMID_isRendered(3), 0); // the unrendered list wins
    // The override is applied when the flag is asked for, so the 0 in the list leaves the stored
    // flag of slot 0 alone.
    EXPECT_EQ(g_BgRoomInfo[0].rendered, 0);
}

namespace {

// A room whose lists name light and other textures in every way a list can.
FxBgRoom lightRoom() {
    FxBgRoom room;
    // Two vertices are enough: the scan follows textures and triangle commands, not the shape of
    // the triangles.
    for (const auto& v : {fxBgVertex(0, 0, 0), fxBgVertex(10, 10, 10)}) room.vertices.insert(room.vertices.end(), v.begin(), v.end());
    auto& l = room.primary;
    fxGfxWords(l, 0xC0u << 24, 100);                    // 0: plain texture
    fxGfxTri1(l, 0, 1, 0);                              // 1
    // The texture number sits in the low half of the word; the upper bits are set here to show
    // that they do not hide light texture 201.
    fxGfxWords(l, 0xFDu << 24, 0xABCD0000u | 201);      // 2: light texture
    fxGfxTri1(l, 0, 1, 0);                              // 3: opens
    fxGfxTri4(l, {{{0, 1, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}); // 4: same run
    fxGfxWords(l, 0xFDu << 24, 203);                    // 5: another light texture
    fxGfxTri1(l, 0, 1, 0);                              // 6: closes and opens
    fxGfxWords(l, 0xC0u << 24, 0);                      // 7: no-op
    fxGfxTri1(l, 0, 1, 0);                              // 8: same run
    fxGfxWords(l, 0xC0u << 24, 0xFA0);                  // 9: a number above 3000: none
    fxGfxTri1(l, 0, 1, 0);                              // 10: closes
    fxGfxWords(l, 0xFDu << 24, 201);                    // 11
    fxGfxTri1(l, 0, 1, 0);                              // 12: opens
    // Unlike the 0xC0 command at 9, whose number above 3000 ends the run, a 0xFD word with such a
    // number leaves the current texture in force.
    fxGfxWords(l, 0xFDu << 24, 5000);                   // 13: above 3000, looked past
    fxGfxTri1(l, 0, 1, 0);                              // 14: same run
    fxGfxEnd(l);                                        // 15: the run closes at the list's end
    fxGfxWords(room.secondary, 0xFDu << 24, 982);
    fxGfxTri1(room.secondary, 0, 1, 0);
    fxGfxEnd(room.secondary);
    return room;
}

} // namespace

TEST_F(BgVisQuery, TheLightFixtureScanFollowsRunsOfLightTextures) {
    cleanup_rooms();
    FxBgDesc d;
    d.rooms = {lightRoom()};
    load(d);
    for (const char* lights : {static_cast<const char*>(nullptr), "0"}) {
        SCOPED_TRACE(lights ? lights : "unset");
        testsupport::ScopedSwitch sw("HALVO_SHOOT_OUT_LIGHTS", lights);
        // The room's data is dropped and the table emptied in each round, so that bgLoadRoom scans
        // the lists again under the switch value of that round.
        delete_room_data(1);
        init_lightfixture_tables();
        bgLoadRoom(1);
        const RoomInfo& info = g_BgRoomInfo[1];
        ASSERT_NE(info.primaryList, nullptr);
        ASSERT_NE(info.secondaryList, nullptr);
        using Span = std::pair<const uint8_t*, const uint8_t*>;
        // A span starts at the triangle that opens a run and ends just before the one that closes
        // it, at 8 bytes a command: the first run covers commands 3 to 5. Dividing by 8 and
        // multiplying again rounds a list's size down to whole commands. With the switch at 0 no
        // span is recorded.
        std::vector<Span> want;
        if (!lights)
            want = {{info.primaryList + 8 * 3, info.primaryList + 8 * 6},
                    {info.primaryList + 8 * 6, info.primaryList + 8 * 10},
                    {info.primaryList + 8 * 12, info.primaryList + info.primaryBytes / 8 * 8},
                    {info.secondaryList + 8 * 1, info.secondaryList + info.secondaryBytes / 8 * 8}};
        std::vector<Span> got;
        // Room 0 marks an unused table slot. The order of the slots is compared too: runs of the
        // primary list come before those of the secondary.
        for (const LightFixtureEntry& e : light_fixture_table)
            if (e.room != 0) {
                EXPECT_EQ(e.room, 1);
                got.push_back({e.dlStart, e.dlEnd});
            }
        EXPECT_EQ(got, want);
    }
}

TEST_F(BgVisQuery, RoomGroupsAdmitTheRestOfTheirGroup) {
    testsupport::setUpVisibilityView();
    testsupport::placeCamera(0, {fxwiden::kEye[0], fxwiden::kEye[1], fxwiden::kEye[2]}, 270, 0);
    bgUpdateCurrentPlayerScreenMinMax();
    // Group 1: keys 4, 1, 2 then room 3; group 2: key 1 then room 5. Room 1 is first found in group 1:
    // from its key on, rooms 1, 2 and 3 are admitted (room 4 comes before the match); room 4 admits its whole group.
    const int32_t groups[] = {4, 1, 2, 0, 3, 0, 1, 0, 5, 0, 0};
    struct Case {
        int32_t room;
        std::vector<int32_t> want;
    };
    // Room 3 stands after the zero that ends its group's keys, so it is a member and not a key,
    // and asking for it admits nothing.
    const Case cases[] = {{1, {1, 2, 3}}, {3, {}}, {4, {4, 1, 2, 3}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.room);
        // Admission adds to the draw list, so the count is cleared to keep the rooms of one row
        // out of the next.
        g_BgNumberOfRoomsDrawn = 0;
        bgAdmitRoomGroupFromList(c.room, groups);
        std::vector<int32_t> got;
        for (int32_t i = 0; i < g_BgNumberOfRoomsDrawn; ++i) {
            got.push_back(g_BgRoomDrawList[i].room);
            EXPECT_EQ(g_BgRoomDrawList[i].depth, 0);
            EXPECT_EQ(g_BgRoomDrawList[i].flags, 1u);
        }
        EXPECT_EQ(got, c.want);
    }
}
