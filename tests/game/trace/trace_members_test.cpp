// The state trace's first group of members on the fixture stage with its player: the in-play test and
// the defaults outside it, the player's camera, view and movement, the tile probes, the room visibility
// samples and the members that are read whatever the frame.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>

#include "game/bg/bg.h"
#include "game/boss/boss.h"
#include "game/front/front.h"
#include "game/front/front_rules.h"
#include "game/lv/lv.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/stan/stan.h"
#include "game/trace/trace.h"
#include "platform/boot/crash.h"
#include "platform/diag/diag.h"
#include "platform/diag/diag_local.h"
#include "support/prop_stage.h"
#include "support/switches.h"

namespace {

constexpr int32_t kStage = testsupport::kPropStage;

// Each test starts from the fixture stage in play with its player, changes globals or the player's
// record, gathers one line and compares the members with their sources. The fixture restores the
// room table and leaves the stage and the menus outside play. Other globals are put back by the
// test that changes them.
class TraceMembers : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed assertion in SetUp keeps the test body from running, so the tests can use the
        // player, its prop and at least two rooms without checking again.
        ASSERT_EQ(testsupport::propStageInPlay(), "");
        ASSERT_NE(g_CurrentPlayer->prop, nullptr);
        ASSERT_GE(g_MaxNumRooms, 2);
        g_StageNum = kStage;
        // The whole table is copied, because drawRooms rewrites the flags of as many rooms as a
        // test asks for, which can be more than the stage has.
        std::memcpy(savedRooms_.data(), g_BgRoomInfo, sizeof g_BgRoomInfo);
        savedMaxRooms_ = g_MaxNumRooms;
        savedDrawn_ = g_BgNumberOfRoomsDrawn;
    }
    void TearDown() override {
        std::memcpy(g_BgRoomInfo, savedRooms_.data(), sizeof g_BgRoomInfo);
        g_MaxNumRooms = savedMaxRooms_;
        g_BgNumberOfRoomsDrawn = savedDrawn_;
        g_StageNum = LV_TITLE_STAGE;
        current_menu = gamemode = menu_update = maybe_prev_menu = -1;
        testsupport::clearSwitches({"HALVO_TRACE_FULL_ROOM_LIST"});
    }

    // One frame's members of the full line.
    static TraceStateLine gather() {
        // The line starts with its defaults, so a member that neither pass fills keeps its default
        // and can be compared with an untouched line.
        TraceStateLine l;
        traceGatherMembers(&l, -1);
        traceGatherFullMembers(&l);
        return l;
    }
    static std::string full(const TraceStateLine& l) {
        // The buffer is static and reused by each call. The result is a copy of the returned
        // length, so two calls can stand in one comparison.
        static char buf[TRACE_FULL_LINE_BYTES];
        return std::string(buf, traceFormatFullLine(l, buf, sizeof buf));
    }
    static PlayerRecord& player() { return *g_CurrentPlayer; }
    // Marks rooms drawn (and the draw list) for the visibility members.
    static void drawRooms(int32_t maxRooms, int32_t drawn) {
        g_MaxNumRooms = maxRooms;
        // Flags left by the stage or by an earlier case are cleared first, so only the rooms
        // marked below are counted.
        for (int32_t r = 0; r < maxRooms; ++r) g_BgRoomInfo[r].rendered = g_BgRoomInfo[r].neighbourOfRendered = 0;
        // One flag more than `drawn` is set, because room 0 is marked too. A count that wrongly
        // began at room 0 would come out one too high.
        for (int32_t r = 0; r <= drawn && r < maxRooms; ++r) g_BgRoomInfo[r].rendered = 1; // room 0 too
        g_BgNumberOfRoomsDrawn = drawn;
        // The draw list runs backwards, `drawn` first and 1 last, so it cannot be confused with
        // the sample taken in room order.
        for (int32_t i = 0; i < drawn; ++i) g_BgRoomDrawList[i].room = drawn - i;
    }

    std::array<RoomInfo, BG_MAX_ROOMS> savedRooms_{};
    int32_t savedMaxRooms_ = 0, savedDrawn_ = 0;
};

// Three floats become one string with six decimals each, so a mismatch prints the whole vector.
// Differences smaller than that are not seen.
std::string vec(const float v[3]) {
    return std::to_string(v[0]) + "," + std::to_string(v[1]) + "," + std::to_string(v[2]);
}
std::string vec(const Coord3d& c) {
    const float v[3] = {c.x, c.y, c.z};
    return vec(v);
}

// A frame is in play when neither the current stage nor the one to load is the title and the menu
// is -1, 11, 12 or 13. Menu 23 counts only if the pending or the next menu is a stage menu. Other
// menus ignore those two: menu 14 stays outside play even with 11 in both.
TEST_F(TraceMembers, OutsidePlayEveryPlayerMemberCarriesItsDefault) {
    // Three rooms are drawn throughout, so the cases outside play would show a 3 if the visibility
    // members were gathered there.
    drawRooms(5, 3);
    const struct {
        const char* what;
        int32_t stage, stageToLoad, menu, update, next;
        bool inPlay;
    } cases[] = {
        {"no menu", kStage, kStage, -1, -1, -1, true},
        {"menu 11", kStage, kStage, 11, -1, -1, true},
        {"menu 12", kStage, kStage, 12, -1, -1, true},
        {"menu 13", kStage, kStage, 13, -1, -1, true},
        {"switch screens to 12", kStage, kStage, 23, 12, -1, true},
        {"switch screens, then 11", kStage, kStage, 23, -1, 11, true},
        {"title stage", LV_TITLE_STAGE, kStage, 11, -1, -1, false},
        {"loading the title", kStage, LV_TITLE_STAGE, 11, -1, -1, false},
        {"menu 4", kStage, kStage, 4, -1, -1, false},
        {"menu 14", kStage, kStage, 14, 11, 11, false},
        {"switch screens without a stage menu", kStage, kStage, 23, -1, -1, false},
        {"switch screens to 7", kStage, kStage, 23, 7, 10, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        g_StageNum = c.stage;
        g_CurrentStageToLoad = c.stageToLoad;
        current_menu = c.menu;
        menu_update = c.update;
        maybe_prev_menu = c.next;
        EXPECT_EQ(traceFrameInPlay(), c.inPlay);
        const TraceStateLine l = gather();
        EXPECT_EQ(l.inPlay, c.inPlay ? 1 : 0);
        EXPECT_EQ(l.playerPresent, c.inPlay ? 1 : 0);
        EXPECT_EQ(l.menu, c.menu);
        if (c.inPlay) {
            EXPECT_EQ(l.p, 1);
            EXPECT_EQ(l.rooms.rendered, 3);
            continue;
        }
        // Only the members read whatever the frame differ from a line that holds nothing.
        TraceStateLine expected;
        // The expected line starts from the defaults and takes over only what is read on every
        // frame. The whole texts are compared, so a player member that leaks outside play fails
        // the test, and a new member that is read on every frame has to be copied here as well.
        expected.menu = l.menu;
        std::copy_n(l.viView, 4, expected.viView);
        expected.move.clock = l.move.clock;
        expected.move.dt = l.move.dt;
        expected.move.global = l.move.global;
        expected.rngSeed = l.rngSeed;
        expected.rngCallCount = l.rngCallCount;
        expected.rooms.fallbackActive = l.rooms.fallbackActive;
        expected.rooms.fallbackRooms = l.rooms.fallbackRooms;
        expected.rooms.fallbackTotal = l.rooms.fallbackTotal;
        expected.tank.yoff = l.tank.yoff;
        expected.tank.orient = l.tank.orient;
        expected.tank.turretH = l.tank.turretH;
        expected.tank.turretV = l.tank.turretV;
        expected.gfx = l.gfx;
        expected.front = l.front;
        expected.title = l.title;
        expected.cameraMode = l.cameraMode;
        expected.cameraAfterCinema = l.cameraAfterCinema;
        expected.introCameraIndex = l.introCameraIndex;
        expected.intro.timer = l.intro.timer;
        expected.intro.tavoRenderCount = l.intro.tavoRenderCount;
        expected.intro.tavoRenderChrnum = l.intro.tavoRenderChrnum;
        expected.intro.tavoRenderPass = l.intro.tavoRenderPass;
        std::copy_n(l.stubHits, TRACE_STUB_COUNTERS, expected.stubHits);
        expected.mpTimeTicks = l.mpTimeTicks;
        expected.playerCount = l.playerCount;
        // Both hands' matrix objects are formatted from zeroed records.
        for (TraceSlot s : {TraceSlot::WrMtx, TraceSlot::WlMtx})
            expected.slots[static_cast<int>(s)] = l.slots[static_cast<int>(s)];
        EXPECT_NE(full(l).find(R"("wl_mtx":{"count":0,"sampled":0,)"), std::string::npos);
        // The save folders and the demo snapshot are carried on every line.
        for (TraceSlot s : {TraceSlot::Save, TraceSlot::Ramrom})
            expected.slots[static_cast<int>(s)] = l.slots[static_cast<int>(s)];
        EXPECT_EQ(full(l), full(expected));
        EXPECT_NE(full(l).find(R"("p":0,)"), std::string::npos);
    }
    // TearDown does not restore the stage to load, and the last case may have left another value,
    // so it is set back here.
    g_CurrentStageToLoad = kStage;
}

// The fallback counts as active only when its frame is the current one, 100. With frame 99 both
// the active flag and the room count read 0, while the running total stays at 3. The third case
// shows that the rule also holds outside play.
TEST_F(TraceMembers, MembersReadWhateverTheFrameComeFromTheirSources) {
    const struct {
        const char* what;
        int32_t menu;
        int32_t fallbackFrame;
        int32_t active, rooms;
    } cases[] = {
        {"in play, a fallback this frame", 11, 100, 1, 6},
        {"in play, an older fallback", 11, 99, 0, 0},
        {"outside play, a fallback this frame", 4, 100, 1, 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        current_menu = c.menu;
        g_frame_count_diag = 100;
        g_portRoomRenderFallbackFrame = c.fallbackFrame;
        g_portRoomRenderFallbackRooms = 6;
        g_portRoomRenderFallbackTotal = 3;
        g_ClockTimer = 2;
        g_GlobalTimerDelta = 2.0f;
        g_GlobalTimer = 77;
        // One draw makes sure the call count is above 0 when it is checked.
        randomGetNext();
        const TraceStateLine l = gather();
        EXPECT_EQ(l.rooms.fallbackActive, c.active);
        EXPECT_EQ(l.rooms.fallbackRooms, c.rooms);
        EXPECT_EQ(l.rooms.fallbackTotal, 3);
        EXPECT_EQ(l.move.clock, 2);
        EXPECT_EQ(l.move.dt, 2.0f);
        EXPECT_EQ(l.move.global, 77);
        // The seed is compared after gathering, so the check also fails if gathering draws a
        // random number once it has taken the seed.
        EXPECT_EQ(l.rngSeed, g_randomSeed);
        EXPECT_EQ(l.rngCallCount, pcRandomGetNextCallCount());
        EXPECT_GT(l.rngCallCount, 0u);
        EXPECT_EQ(l.viView[2], viGetViewWidth());
        EXPECT_EQ(l.viView[3], viGetViewHeight());
    }
    // The fixture does not save these counters. Frame -1 keeps the fallback from matching a later
    // frame.
    g_portRoomRenderFallbackFrame = -1;
    g_portRoomRenderFallbackTotal = g_portRoomRenderFallbackRooms = 0;
}

// With viewMode 0 the camera is built from the player's view fields. The target is the view point
// plus the look vector, (10, 150, 20) + (0, 0, -1), and the delta is the view point minus the
// body's position, (0, -20, -5). The render camera starts from the body's position instead, so its
// delta is 0 and its target is (10, 170, 24).
TEST_F(TraceMembers, ThePlayersOwnViewShowsItsRecord) {
    PlayerRecord& r = player();
    r.viewMode = 0;
    r.viewTilePoint = {10, 150, 20};
    r.viewLook = {0, 0, -1};
    r.viewUp = {0, 1, 0};
    r.viewFloorPoint = {10, 0, 20};
    r.facingDir = {0.6f, 0, 0.8f};
    r.collisionPos = {10, 170, 25};
    r.forwardSpeed = 0.5f;
    r.strafeSpeed = -0.25f;
    r.forwardHeldTicks = 12;
    r.prevCollisionPos = {9, 170, 24};
    // Both tiles are read for their room numbers below, so a missing one has to stop the test
    // first.
    ASSERT_NE(r.stanTile, nullptr);
    ASSERT_NE(r.prop->floorTile, nullptr);
    const TraceStateLine l = gather();
    ASSERT_EQ(l.playerPresent, 1);
    EXPECT_EQ(l.p, 1);
    EXPECT_EQ(vec(l.pos), vec(r.prop->pos));
    EXPECT_EQ(vec(l.col), vec(r.collisionPos));
    EXPECT_EQ(vec(l.camPos), vec(Coord3d{10, 150, 20}));
    EXPECT_EQ(vec(l.camTarget), vec(Coord3d{10, 150, 19}));
    EXPECT_EQ(vec(l.camFloor), vec(r.viewFloorPoint));
    EXPECT_EQ(vec(l.camDelta), vec(Coord3d{0, -20, -5}));
    EXPECT_EQ(vec(l.renderCamPos), vec(r.collisionPos));
    EXPECT_EQ(vec(l.renderCamTarget), vec(Coord3d{10, 170, 24}));
    EXPECT_EQ(vec(l.renderCamDelta), vec(Coord3d{0, 0, 0}));
    EXPECT_EQ(vec(l.facing), vec(r.facingDir));
    EXPECT_EQ(l.view[2], r.viewWidth);
    EXPECT_EQ(l.view[3], r.viewHeight);
    EXPECT_EQ(l.theta, r.yaw);
    EXPECT_EQ(l.viewBasis.verta, r.pitch);
    EXPECT_EQ(l.viewBasis.cosVerta, r.pitchCos);
    EXPECT_EQ(l.move.speed[0], 0.5f);
    EXPECT_EQ(l.move.speed[1], -0.25f);
    EXPECT_EQ(l.move.maxT, 12);
    EXPECT_EQ(vec(l.move.prev), vec(r.prevCollisionPos));
    EXPECT_EQ(l.rooms.tile, r.stanTile->room);
    EXPECT_EQ(l.rooms.prop, r.prop->floorTile->room);
    EXPECT_EQ(l.rooms.cur, currentPlayerGetBaseRoom());
    // This member reads 0 with viewMode 0, and 1 in the driven-camera test, where viewMode is 1.
    EXPECT_EQ(l.pUnk, 0);
    EXPECT_EQ(l.clip, currentPlayerGetMatrix10D4());
}

// With viewMode 1 the stored eye, target and ground point are used for the camera and the render
// camera alike, so both deltas are the eye minus the body: (100, 200, 300) - (0, 100, 0) = (100,
// 100, 300).
TEST_F(TraceMembers, ADrivenCameraShowsItsStoredVectorsAndFacesItsTarget) {
    PlayerRecord& r = player();
    r.viewMode = 1;
    r.collisionPos = {0, 100, 0};
    r.camEye = {100, 200, 300};
    r.camUp = {0, 1, 0};
    r.camGroundPos = {100, 0, 300};
    // The facing is the direction from the eye to the target at length 1: an offset of (3, 4, 0)
    // has length 5 and gives (0.6, 0.8, 0). A target equal to the eye has no direction and must
    // give zeros instead of a division by 0.
    const struct {
        Coord3d target;
        const char* facing;
    } cases[] = {
        {{100, 200, 300}, R"("facing":[0.0000,0.0000,0.0000])"},
        {{100, 200, 298}, R"("facing":[0.0000,0.0000,-1.0000])"},
        {{103, 204, 300}, R"("facing":[0.6000,0.8000,0.0000])"},
    };
    for (const auto& c : cases) {
        r.camLookAt = c.target;
        const TraceStateLine l = gather();
        EXPECT_EQ(vec(l.camPos), vec(r.camEye));
        EXPECT_EQ(vec(l.camTarget), vec(c.target));
        EXPECT_EQ(vec(l.camFloor), vec(r.camGroundPos));
        EXPECT_EQ(vec(l.renderCamPos), vec(r.camEye));
        EXPECT_EQ(vec(l.renderCamTarget), vec(c.target));
        EXPECT_EQ(vec(l.camDelta), vec(Coord3d{100, 100, 300}));
        EXPECT_EQ(vec(l.renderCamDelta), vec(Coord3d{100, 100, 300}));
        // The facing is checked in the formatted text, where four decimals hide the rounding of
        // the square root.
        EXPECT_NE(full(l).find(c.facing), std::string::npos) << full(l);
        EXPECT_EQ(l.pUnk, 1);
    }
}

// The fixture's floor tiles are quads whose plane triangle is their half on the side of x = -300, where
// a tile below a point is found: the body stands in that half of room 1, the eye in that half of room 2.
TEST_F(TraceMembers, TheTileProbesRunOnlyWhileASoloStageRunsWithThePlayerOnATile) {
    // The body and the eye stand over different rooms, 1 and 2, so a probe that used the wrong
    // point would report the other's room.
    PlayerRecord& r = player();
    r.viewMode = 0;
    r.collisionPos = {-200, 175, 500};
    r.viewTilePoint = {-200, 175, 1100};
    const struct {
        const char* what;
        int32_t menu, mode;
        bool onTile;
        float camFloorY;
        int32_t lookup, nearest, camLookup, camNearest;
    } cases[] = {
        {"solo, menu 11", 11, 0, true, 10, 1, 1, 2, 2},
        {"solo, the camera's floor point below every floor", 11, 0, true, -50, 1, 1, -1, 2},
        {"multiplayer", 11, 1, true, 10, -1, -1, -1, -1},
        {"menu 12", 12, 0, true, 10, -1, -1, -1, -1},
        {"no menu", -1, 0, true, 10, -1, -1, -1, -1},
        {"no standing tile", 11, 0, false, 10, -1, -1, -1, -1},
    };
    // One case takes the tile away from the shared stage's prop, so the pointer is kept here and
    // put back after the loop.
    StanTile* const tile = r.prop->floorTile;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        current_menu = c.menu;
        gamemode = c.mode;
        r.prop->floorTile = c.onTile ? tile : nullptr;
        r.viewFloorPoint = {-200, c.camFloorY, 1100};
        const TraceStateLine l = gather();
        // The player is present in each case, so a -1 below means that the probe did not run or
        // found nothing, not that the frame was outside play.
        ASSERT_EQ(l.playerPresent, 1);
        EXPECT_EQ(l.rooms.lookup, c.lookup);
        EXPECT_EQ(l.rooms.nearest, c.nearest);
        EXPECT_EQ(l.rooms.camLookup, c.camLookup);
        EXPECT_EQ(l.rooms.camNearest, c.camNearest);
    }
    r.prop->floorTile = tile;
}

// Rooms are counted from 1, so 21 marked rooms give 20. The samples stop at 16 unless the switch
// asks for the full list, and "0" leaves the limit in place. On a stage with a single room only
// room 0 exists, and everything reads 0.
TEST_F(TraceMembers, RoomVisibilityCountsRoomsFromOneAndSamplesTheFirstDrawn) {
    const struct {
        const char* what;
        int32_t maxRooms, drawn;
        const char* fullList; // HALVO_TRACE_FULL_ROOM_LIST
        int32_t rendered, sampled;
    } cases[] = {
        {"20 drawn", 40, 20, nullptr, 20, 16},
        {"20 drawn, the full list", 40, 20, "1", 20, 20},
        {"20 drawn, the switch at 0", 40, 20, "0", 20, 16},
        {"a single room", 1, 0, nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::setSwitch("HALVO_TRACE_FULL_ROOM_LIST", c.fullList);
        drawRooms(c.maxRooms, c.drawn);
        // The flag is set even when the stage has one room. Room 2 is then past the room count, so
        // the neighbour count must stay 0.
        g_BgRoomInfo[2].neighbourOfRendered = 1;
        const TraceStateLine l = gather();
        EXPECT_EQ(l.rooms.rendered, c.rendered);
        ASSERT_EQ(l.rooms.sample.count, c.sampled);
        ASSERT_EQ(l.rooms.drawSample.count, c.sampled);
        for (int32_t i = 0; i < c.sampled; ++i) {
            EXPECT_EQ(l.rooms.sample.rooms[i], i + 1);
            // The draw sample keeps the list's own order: with 20 rooms drawn it starts at 20 and,
            // at the usual limit, ends at 5.
            EXPECT_EQ(l.rooms.drawSample.rooms[i], c.drawn - i);
        }
        EXPECT_EQ(l.rooms.neighbor, c.maxRooms > 2 ? 1 : 0);
    }
    // A line of the one-room stage: zero counts, empty arrays.
    drawRooms(1, 0);
    EXPECT_NE(full(gather()).find(R"("vis":{"rendered":0,"neighbor":0,"loaded":0,"sample":[],"draw_sample":[]})"),
              std::string::npos);
}

} // namespace
