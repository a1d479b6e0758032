// The visibility pass and its portal walk, on a small background of box rooms loaded through the real
// image loader, with the view set through the video record and the player's camera.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "formats/bg_format.h"
#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/fog/fog.h"
#include "game/memp/memp.h"
#include "game/ob/ob.h"
#include "game/player/player.h"
#include "game/stan/stan.h"
#include "game/vi/vi.h"
#include "platform/rom/rom.h"
#include "renderer/gfx_address_map.h"
#include "renderer/gfx_regions.h"
#include "tests/game/bg/bg_stage.h"
#include "support/boot_fixture.h"
#include "support/player_standin.h"
#include "support/switches.h"
#include "tools/fixture/fixture_bg.h"

namespace {

using namespace fixture;

constexpr int32_t kStageBgVisibility = 34; // level scale 1: background units are world units
constexpr float kLookPlusXBgVisibility = 270.0f;

// Rooms 1 to 3 in a row along +x (1: x 0..1000, 2: 1000..2000, 3: 2000..3000); room 4 a vestibule
// between rooms 1 and 2 at z 100..300; room 5 under room 1.
// - Portal 0, rooms 1|2: x = 1000, z -300..-100, margin 1 unit (byte 0x04).
// - Portal 1, rooms 1|4: x = 1000, z 100..300.
// - Portal 2, rooms 4|2: x = 1200, z 100..300.
// - Portal 3, rooms 2|3: x = 2000, z -100..100 (the door the tests close).
// - Portal 4, rooms 5|1: the floor y = 0 under room 1, x 200..400, z -100..100.
// All vertical portals span y 0..200. The first room of each lies on the low side of its plane.
constexpr uint8_t kMarginOne = 0x04;
constexpr int kDoor = 3;
constexpr int kFloor = 4;

FxBgPortal wall(float x, float z0, float z1, uint8_t a, uint8_t b, uint8_t margin = 0) {
    FxBgPortal p;
    p.vertices = {{x, 200, z0}, {x, 0, z0}, {x, 0, z1}, {x, 200, z1}}; // normal +x
    p.roomA = a;
    p.roomB = b;
    p.margin = margin;
    return p;
}

FxBgDesc walkBackground() {
    FxBgDesc d;
    for (int r = 1; r <= 5; ++r) {
        FxBgRoom room;
        room.origin = {float(r * 1000), 0, 0};
        fxGfxEnd(room.primary);
        d.rooms.push_back(room);
    }
    d.portals = {wall(1000, -300, -100, 1, 2, kMarginOne), wall(1000, 100, 300, 1, 4), wall(1200, 100, 300, 4, 2),
                 wall(2000, -100, 100, 2, 3)};
    FxBgPortal floor;
    floor.vertices = {{200, 0, 100}, {200, 0, -100}, {400, 0, -100}, {400, 0, 100}}; // normal +y
    floor.roomA = 5;
    floor.roomB = 1;
    d.portals.push_back(floor);
    return d;
}

struct EntryBgVisibility {
    int32_t room, depth;
    float x1, y1, x2, y2;
    uint64_t flags;
};

struct BgVisibility : testing::Test {
    Image img = fxNewImage();
    static constexpr const char* kSwitches[] = {"HALVO_PORTAL_BFS", "HALVO_INTRO_FRUSTUM_ALL", "HALVO_FORCE_ALL_ROOMS",
                                                "HALVO_NO_CAMERA_SEED_FIX", "HALVO_NO_CAMERA_SEED_WALK",
                                                "HALVO_FORCE_CURRENT_ROOM"};

    // These tests check the strict walk: the wideners are switched off.
    static constexpr const char* kWideners[] = {"HALVO_PORTAL_EDGE_RESCUE", "HALVO_PORTAL_PROJECT_FRUSTUM_FALLBACK",
                                                "HALVO_VIS_SUPPLEMENT"};

    void SetUp() override {
        testsupport::clearSwitches(kSwitches);
        for (const char* name : kWideners) testsupport::setSwitch(name, "0");
        ASSERT_TRUE(fxPutBackground(img, kStageBgVisibility, fxBgBytes(walkBackground()))) << img.error;
        ASSERT_TRUE(fxPutEmptyTileFile(img, kStageBgVisibility)) << img.error;
        ASSERT_TRUE(testsupport::bootForBackground(img));
        gfx_address_map_reset();
        testing::internal::CaptureStderr();
        load_bg_file(kStageBgVisibility);
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(g_NumBgPortals, 5);

        testsupport::setUpVisibilityView();
        testsupport::setSwitch("HALVO_FORCE_CURRENT_ROOM", "1");
        camera({500, 100, 0});
    }
    void TearDown() override {
        cleanup_rooms();
        platformReleaseRom();
        testsupport::clearSwitches(kSwitches);
        testsupport::clearSwitches(kWideners);
    }
    // The background again, with `list` as its visibility commands.
    void reloadWith(const std::vector<uint8_t>& list) {
        FxBgDesc d = walkBackground();
        d.visCommands = list;
        ASSERT_TRUE(fxPutBackground(img, kStageBgVisibility, fxBgBytes(d))) << img.error;
        ASSERT_EQ(testsupport::bootImage(img), "");
        mempResetBank(MEMP_BANK_STAGE);
        obBlankResourcesLoadedInBank(MEMP_BANK_STAGE);
        testing::internal::CaptureStderr();
        load_bg_file(kStageBgVisibility);
        testing::internal::GetCapturedStderr();
        ASSERT_NE(g_BgGlobalVisCommands, nullptr);
    }
    // Room boxes: rooms 1 to 4 ahead of the camera, room 5 behind it.
    static void setRoomBoxes() {
        const float boxes[6][6] = {{}, {0, 0, -500, 1000, 200, 500}, {1000, 0, -500, 2000, 200, 500},
                                   {2000, 0, -500, 3000, 200, 500}, {1000, 0, 100, 1200, 200, 300},
                                   {-900, -200, -100, -100, 0, 100}};
        for (int r = 1; r <= 5; ++r)
            for (int k = 0; k < 3; ++k) {
                g_BgRoomInfo[r].bboxMin[k] = boxes[r][k];
                g_BgRoomInfo[r].bboxMax[k] = boxes[r][3 + k];
            }
    }
    static void camera(Coord3d eye, float yaw = kLookPlusXBgVisibility) { testsupport::placeCamera(0, eye, yaw, 0); }

    // The draw list, sorted by room.
    static std::vector<EntryBgVisibility> drawn() {
        std::vector<EntryBgVisibility> out;
        for (int32_t i = 0; i < g_BgNumberOfRoomsDrawn; ++i) {
            const RoomDrawEntry& e = g_BgRoomDrawList[i];
            out.push_back({e.room, e.depth, e.x1, e.y1, e.x2, e.y2, e.flags});
        }
        std::sort(out.begin(), out.end(), [](const EntryBgVisibility& a, const EntryBgVisibility& b) { return a.room < b.room; });
        return out;
    }
    static std::vector<int32_t> rooms() {
        std::vector<int32_t> out;
        for (const EntryBgVisibility& e : drawn()) out.push_back(e.room);
        return out;
    }
    static const EntryBgVisibility* find(int32_t room) {
        static std::vector<EntryBgVisibility> list;
        list = drawn();
        for (const EntryBgVisibility& e : list)
            if (e.room == room) return &e;
        return nullptr;
    }
    static void expectViewBox(const EntryBgVisibility* e) {
        ASSERT_NE(e, nullptr);
        const float* v = currentPlayerScreenMinMax();
        EXPECT_EQ(e->x1, v[0]);
        EXPECT_EQ(e->y1, v[1]);
        EXPECT_EQ(e->x2, v[2]);
        EXPECT_EQ(e->y2, v[3]);
    }
};

} // namespace

TEST_F(BgVisibility, TheWalkAdmitsRoomsSeenThroughOpenPortals) {
    bgRoomVisibilityRelated();
    EXPECT_EQ(g_BgCurrentRoom, 1);
    EXPECT_EQ(g_BgRoomLoadBudget, 3);
    // Room 5 lies behind the camera under the floor; room 3's door is seen only through the union of
    // the two ways into room 2.
    EXPECT_EQ(rooms(), (std::vector<int32_t>{1, 2, 3, 4}));
    const EntryBgVisibility* seed = find(1);
    expectViewBox(seed);
    EXPECT_EQ(seed->depth, 0);
    EXPECT_EQ(seed->flags, 1u);

    // Room 2, reached through portal 0 at depth 1 and through the vestibule at depth 2: one entry with
    // the deeper depth and both doorways' boxes.
    const EntryBgVisibility* two = find(2);
    ASSERT_NE(two, nullptr);
    EXPECT_EQ(two->depth, 2);
    EXPECT_EQ(two->flags, 0u);
    float p0[4], p2[4];
    ASSERT_GT(bgProjectPortal(0, p0), 0);
    ASSERT_GT(bgProjectPortal(2, p2), 0);
    EXPECT_LT(p0[2], 160.0f); // the doorways lie on either side of the view's centre
    EXPECT_GT(p2[0], 160.0f);
    EXPECT_NEAR(two->x1, p0[0], 1e-3);
    EXPECT_NEAR(two->x2, p2[2], 1e-3);
    // Its portals were queued twice, the second time with the union box that shows room 3's door.
    EXPECT_EQ(find(3)->depth, 3);
    EXPECT_EQ(g_BgRoomInfo[3].portalEntryCount, 2);
    for (int r : {1, 2, 3, 4}) EXPECT_EQ(g_BgRoomInfo[r].rendered, 1) << r;
    EXPECT_EQ(g_BgRoomInfo[5].rendered, 0);
    EXPECT_EQ(g_BgRoomInfo[5].neighbourOfRendered, 1); // across the floor portal
    EXPECT_EQ(g_BgRoomDrawOnlyCount, 0);
}

TEST_F(BgVisibility, AClosedDoorHidesItsRoom) {
    g_BgPortals[kDoor].control |= bgfmt::kPortalClosed;
    bgRoomVisibilityRelated();
    EXPECT_EQ(rooms(), (std::vector<int32_t>{1, 2, 4}));
    EXPECT_EQ(g_BgRoomInfo[3].rendered, 0);
    EXPECT_EQ(g_BgRoomInfo[3].neighbourOfRendered, 1); // closed portals still make neighbours
}

TEST_F(BgVisibility, ACameraInsideAPortalsSlabSeesTheRoomBehindWhole) {
    // Half a unit past portal 0's plane, within its margin of one: the portal is behind the camera and
    // projects nothing, yet room 2 is admitted with the whole view box.
    camera({1000.5f, 100, -200});
    bgRoomVisibilityRelated();
    float box[4];
    EXPECT_EQ(bgProjectPortal(0, box), 0);
    const EntryBgVisibility* two = find(2);
    expectViewBox(two);
    EXPECT_EQ(two->depth, 1);
}

TEST_F(BgVisibility, PassingAPortalInFirstPersonSeedsTheRoomBeyond) {
    // Two units past portal 0 (margin 1) while the player still counts as in room 1.
    camera({1002, 100, -200});
    bgRoomVisibilityRelated();
    const EntryBgVisibility* two = find(2);
    expectViewBox(two);
    EXPECT_EQ(two->depth, 0);
    EXPECT_EQ(two->flags, 1u);
    ASSERT_NE(find(3), nullptr);
    EXPECT_EQ(find(3)->depth, 1); // room 2's portals are walked from depth 1

    // The intro cameras take no such seed.
    g_CameraMode = 3;
    bgRoomVisibilityRelated();
    EXPECT_EQ(rooms(), (std::vector<int32_t>{1}));
    EXPECT_EQ(g_BgRoomLoadBudget, 200);
}

TEST_F(BgVisibility, AnIntroCameraInAnotherRoomDrawsWhatItRevealsWithoutMarkingIt) {
    StanTile tile{};
    tile.room = 1;
    g_CameraMode = 3;
    testsupport::setSwitch("HALVO_FORCE_CURRENT_ROOM", "5");
    g_CurrentPlayer->camTile = &tile;
    bgRoomVisibilityRelated();
    EXPECT_EQ(g_BgCurrentRoom, 5);
    EXPECT_EQ(rooms(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(find(1)->flags, 1u);
    for (int r : {2, 3, 4}) {
        SCOPED_TRACE(r);
        EXPECT_EQ(g_BgRoomInfo[r].rendered, 0);
        EXPECT_EQ(g_BgRoomDrawOnly[r], 1);
    }
    EXPECT_EQ(g_BgRoomDrawOnlyCount, 3);
    EXPECT_EQ(g_BgRoomInfo[1].rendered, 1);
    EXPECT_EQ(g_BgRoomInfo[5].rendered, 1);

    // Without the camera walk only the two seeds are drawn; without the camera seed only room 5.
    {
        testsupport::ScopedSwitch noWalk("HALVO_NO_CAMERA_SEED_WALK", "0");
        bgRoomVisibilityRelated();
        EXPECT_EQ(rooms(), (std::vector<int32_t>{1, 5}));
        EXPECT_EQ(g_BgRoomDrawOnlyCount, 0);
    }
    testsupport::ScopedSwitch noSeed("HALVO_NO_CAMERA_SEED_FIX", "");
    bgRoomVisibilityRelated();
    EXPECT_EQ(rooms(), (std::vector<int32_t>{5}));
}

TEST_F(BgVisibility, TheCurrentRoomFollowsTheSegmentThroughFloorPortals) {
    struct Case {
        const char* name;
        int32_t startRoom;
        Coord3d p, q;
        int32_t room;
    };
    const Case cases[] = {
        {"up through the floor", 5, {300, -50, 0}, {300, 100, 0}, 1},
        {"down through the floor", 1, {300, 100, 0}, {300, -50, 0}, 5},
        {"both ends above", 5, {300, 50, 0}, {300, 100, 0}, 5},
        {"beside the portal", 5, {600, -50, 0}, {600, 100, 0}, 5},
        {"the room byte's low 8 bits", 0x105, {300, -50, 0}, {300, 100, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::setSwitch("HALVO_FORCE_CURRENT_ROOM", std::to_string(c.startRoom).c_str());
        camera(c.p);
        g_CurrentPlayer->viewFloorPoint = c.q; // the player's second position
        bgRoomVisibilityRelated();
        EXPECT_EQ(g_BgCurrentRoom, c.room);
    }
}

TEST_F(BgVisibility, ASegmentCrossesAPortalFromOneSideOrTheOther) {
    const Coord3d below = {300, -50, 0}, above = {300, 100, 0}, higher = {300, 150, 0}, outside = {600, -50, 0};
    const Coord3d outsideAbove = {600, 100, 0};
    EXPECT_EQ(bgSegmentCrossesPortal(kFloor, &below, &above), 1);
    EXPECT_NEAR(g_BgSegmentPortalMidDistance, 25.0f, 1e-4);
    EXPECT_EQ(bgSegmentCrossesPortal(kFloor, &above, &below), 2);
    EXPECT_EQ(bgSegmentCrossesPortal(kFloor, &above, &higher), 0);
    EXPECT_EQ(bgSegmentCrossesPortal(kFloor, &outside, &outsideAbove), 0);
    EXPECT_EQ(bgSegmentCrossesPortal(kFloor, &above, &above), 0);
    EXPECT_EQ(bgSegmentCrossesPortal(-1, &below, &above), 0);
    EXPECT_EQ(bgSegmentCrossesPortal(5, &below, &above), 0);
}

TEST_F(BgVisibility, TheQueueBoundsEntriesPerRoomDepthAndSize) {
    const float box[4] = {1, 1, 319, 239};
    bgUpdateCurrentPlayerScreenMinMax();
    bgResetRoomPortalEntryCounts();
    bgResetPortalQueue();
    g_BgPortalQueueTaken = 0;
    // Closed portals: each visit ends at once, so only the entries queued here are taken.
    g_BgPortals[0].control |= bgfmt::kPortalClosed;
    g_BgPortals[1].control |= bgfmt::kPortalClosed;
    // Depth 1 is always queued; from depth 2 a room takes 8 entries, the ninth is dropped.
    for (int i = 0; i < 3; ++i) bgEnqueuePortal(0, 1, 0, 1, box);
    for (int i = 0; i < 9; ++i) bgEnqueuePortal(0, 1, 0, 2, box);
    EXPECT_EQ(g_BgRoomInfo[2].portalEntryCount, 9);
    EXPECT_EQ(bgFindRoomWithPortalEntries(), 2);
    int32_t scratch = 1234;
    while (bgProcessNextQueuedPortal(&scratch)) {
    }
    EXPECT_EQ(scratch, 1234);
    EXPECT_EQ(g_BgPortalQueueTaken, 3 + 8);

    // A saturated counter stays at 255 and takes nothing more.
    g_BgRoomInfo[2].portalEntryCount = 255;
    EXPECT_EQ(bgIncrementRoomPortalEntryCount(2), 255);
    bgEnqueuePortal(0, 1, 0, 2, box);
    EXPECT_EQ(bgProcessNextQueuedPortal(&scratch), 0);
    bgZeroPortalsToRoom(2);
    EXPECT_EQ(bgFindRoomWithPortalEntries(), -1);

    // Entries deeper than 15 are counted and dropped unvisited (the portal is open again).
    g_BgPortals[0].control &= uint8_t(~bgfmt::kPortalClosed);
    g_BgNumberOfRoomsDrawn = 0;
    g_BgPortalQueueTaken = 0;
    bgEnqueuePortal(0, 1, 0, 16, box);
    EXPECT_EQ(bgProcessNextQueuedPortal(&scratch), 1);
    EXPECT_EQ(g_BgPortalQueueTaken, 1);
    EXPECT_EQ(g_BgNumberOfRoomsDrawn, 0);

    // A full queue holds 499 entries and drops the rest.
    g_BgPortalQueueTaken = 0;
    for (int i = 0; i < 600; ++i) bgEnqueuePortal(0, 1, 1, 1, box);
    while (bgProcessNextQueuedPortal(&scratch)) {
    }
    EXPECT_EQ(g_BgPortalQueueTaken, BG_PORTAL_QUEUE_ENTRIES - 1);
}

TEST_F(BgVisibility, TheFrustumPathAdmitsEveryRoomInView) {
    setRoomBoxes();
    g_BgPortals[kDoor].control |= bgfmt::kPortalClosed;
    for (const char* sw : {"HALVO_PORTAL_BFS", "HALVO_FORCE_ALL_ROOMS"}) {
        SCOPED_TRACE(sw);
        testsupport::ScopedSwitch frustum(sw, std::string(sw) == "HALVO_PORTAL_BFS" ? "0" : "");
        bgRoomVisibilityRelated();
        // No portals: the closed door does not hide room 3.
        EXPECT_EQ(rooms(), (std::vector<int32_t>{1, 2, 3, 4}));
        for (const EntryBgVisibility& e : drawn()) {
            EXPECT_EQ(e.depth, 0);
            EXPECT_EQ(e.flags, 1u);
        }
    }
}

TEST_F(BgVisibility, TheCommandsRunBeforeTheWalkAndTheirBlocksHold) {
    // The level's list blocks room 2: the walk reaches it but does not draw it.
    reloadWith({36, 2, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 2, 0, 1, 0, 0, 0, 0, 0, 0});
    bgRoomVisibilityRelated();
    const std::vector<int32_t> r = rooms();
    EXPECT_EQ(std::count(r.begin(), r.end(), 2), 0);
    EXPECT_EQ(g_BgRoomInfo[2].admissionBlocked, 1);
    // The next pass clears the block before the list sets it again.
    EXPECT_EQ(num_visible_rooms_in_cur_global_vis_packet, 0);
}

namespace {

// Commands in 8-byte units: an opcode unit, then for ops with an operand a unit holding it (kind 1 for a
// room, 100 for a portal the load resolves).
std::vector<uint8_t> commands(std::initializer_list<std::pair<int, int>> ops) {
    std::vector<uint8_t> out;
    for (const auto& [op, arg] : ops) {
        const bool operand = arg >= 0;
        const size_t at = out.size();
        out.resize(at + (operand ? 16 : 8), 0);
        out[at] = uint8_t(op);
        out[at + 1] = operand ? 2 : 1;
        if (operand) {
            out[at + 8] = op == 32 ? 1 : bgfmt::kVisPortalRef;
            out[at + 15] = uint8_t(arg);
        }
    }
    out.resize(out.size() + 8, 0);
    out[out.size() - 7] = 1; // the end command
    return out;
}

} // namespace

TEST_F(BgVisibility, TheCommandBoxFollowsPortalProjections) {
    constexpr float kUnset = 7;
    // What the box holds after the run; a projection that reaches no point leaves zeros.
    enum BoxIs { View, Portal0, Unset, Zero, DoorClippedByPortal0 };
    struct Case {
        const char* name;
        std::initializer_list<std::pair<int, int>> ops;
        BoxIs box;
        int32_t curvis;
        std::vector<int32_t> rooms;
    };
    const Case cases[] = {
        {"op 30 takes the view box", {{30, -1}}, View, 0, {}},
        {"op 34 after op 33 takes the portal's box", {{33, -1}, {34, 0}}, Portal0, 0, {}},
        {"op 34 after op 30 keeps the view box", {{30, -1}, {34, 0}}, View, 0, {}},
        {"op 31 projects into the box", {{30, -1}, {31, 0}}, Portal0, 0, {}},
        {"op 31 of a portal behind the camera", {{30, -1}, {31, kFloor}}, Zero, 1, {}},
        {"op 35 clipping by the same portal", {{30, -1}, {31, 0}, {35, 0}}, Portal0, 0, {}},
        {"op 35 clipping to nothing", {{30, -1}, {31, kDoor}, {35, 0}}, DoorClippedByPortal0, 1, {}},
        {"op 35 on an empty box", {{33, -1}, {35, 0}}, Unset, 1, {}},
        {"op 32 admits with the box", {{30, -1}, {31, 0}, {32, 3}}, Portal0, 0, {3}},
        {"op 32 rejects a room the box does not show", {{30, -1}, {32, 5}}, View, 0, {}},
        {"op 32 with an empty box", {{33, -1}, {32, 3}}, Unset, 1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reloadWith(commands(c.ops));
        setRoomBoxes();
        bgUpdateCurrentPlayerScreenMinMax();
        bgResetPortalProjectionCache();
        g_BgNumberOfRoomsDrawn = 0;
        num_visible_rooms_in_cur_global_vis_packet = 0;
        for (float& v : g_BgVisBox) v = kUnset;
        bgRunGlobalVisCommands(g_BgGlobalVisCommands);
        EXPECT_EQ(current_visibility, c.curvis);

        float want[4] = {kUnset, kUnset, kUnset, kUnset};
        if (c.box == View) bbox2dCopy(want, currentPlayerScreenMinMax());
        if (c.box == Portal0) { ASSERT_GT(bgProjectPortal(0, want), 0); }
        if (c.box == Zero) want[0] = want[1] = want[2] = want[3] = 0;
        if (c.box == DoorClippedByPortal0) {
            float p0[4];
            ASSERT_GT(bgProjectPortal(0, p0), 0);
            ASSERT_GT(bgProjectPortal(kDoor, want), 0);
            EXPECT_EQ(bgRectIntersect(want, p0), 0); // collapsed to a line
        }
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(g_BgVisBox[k], want[k], 1e-3) << k;

        EXPECT_EQ(rooms(), c.rooms);
        std::vector<int32_t> packet(BG_VIS_PACKET_ROOMS_MAX);
        packet.resize(size_t(bgCopyGlobalVisPacketRooms(packet.data(), BG_VIS_PACKET_ROOMS_MAX)));
        EXPECT_EQ(packet, c.rooms);
        for (const EntryBgVisibility& e : drawn()) {
            EXPECT_EQ(e.depth, 0);
            EXPECT_EQ(e.flags, 0u);
            EXPECT_NEAR(e.x1, want[0], 1e-3);
            EXPECT_NEAR(e.x2, want[2], 1e-3);
        }
    }
}
