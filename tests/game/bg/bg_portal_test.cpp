// Portal projection, the visible box of a portal, the room screen tests, the room draw list and the
// scissor and fill commands, with the portal fixture background loaded through the real image loader
// and the view set through the video record and the player's camera.
#include <gtest/gtest.h>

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
#include "game/vi/vi.h"
#include "platform/rom/rom.h"
#include "renderer/gfx_address_map.h"
#include "renderer/gfx_command.h"
#include "renderer/gfx_regions.h"
#include "tests/game/bg/bg_stage.h"
#include "support/boot_fixture.h"
#include "support/player_standin.h"
#include "support/switches.h"
#include "tools/fixture/fixture_bg.h"
#include "tools/fixture/fixture_stan.h"

namespace {

using namespace fixture;

constexpr int32_t kStage = 34; // level scale 1: background units are world units
// Focal length in pixels of a 60-degree view 240 pixels high.
const float kFocal = 120.0f / std::tan(30.0f * 3.14159265f / 180.0f);
constexpr float kNear = 1e-2f;

// Yaw 270 looks along +x (screen right is +z, up is +y); yaw 0 along +z (screen right is -x).
constexpr float kLookPlusX = 270.0f;
constexpr float kLookPlusZ = 0.0f;

struct Box4 {
    float x1, y1, x2, y2;
};

void expectBox(const float* got, Box4 want, float tol = kNear) {
    EXPECT_NEAR(got[0], want.x1, tol);
    EXPECT_NEAR(got[1], want.y1, tol);
    EXPECT_NEAR(got[2], want.x2, tol);
    EXPECT_NEAR(got[3], want.y2, tol);
}

// A portal of half-size 100 square to the view axis at distance d, centred on it: its screen box.
Box4 headOn(float d) {
    const float h = 100.0f * kFocal / d;
    return {160 - h, 120 - h, 160 + h, 120 + h};
}

struct PortalView : testing::Test {
    Image img = fxNewImage();

    static constexpr const char* kSwitches[] = {
        "HALVO_PORTAL_NEAR_CLIP",         "HALVO_PORTAL_LEGACY_PROJECT_CLAMP", "HALVO_PORTAL_PARENT_CLIP_MIN_SPAN",
        "HALVO_PORTAL_RETRY_SCREEN_CLIP", "HALVO_PORTAL_ACCEPTED_MIN_SPAN",    "HALVO_PORTAL_ACCEPTED_PAD",
        "HALVO_PORTAL_ACCEPTED_PAD_X",    "HALVO_PORTAL_ACCEPTED_PAD_Y",       "HALVO_BG_PORTAL_AABB_EXPAND"};

    void SetUp() override {
        testsupport::clearSwitches(kSwitches);
        ASSERT_TRUE(fxPutBackground(img, kStage, fxBgBytes(fxPortalBackground()))) << img.error;
        ASSERT_TRUE(fxPutStan(img, fxStanBytes(fxPortalTiles()), kFxStanFile)) << img.error;
        ASSERT_TRUE(testsupport::bootForBackground(img));
        gfx_address_map_reset();
        testing::internal::CaptureStderr();
        load_bg_file(kStage);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

        testsupport::playerViewStandInReset();
        init_player_data_ptrs_construct_viewports(1);
        viInit();
        viInitVideoSettings();
        viInitBuffers();
        view(0, 0, 320, 240);
        g_BgNumberOfRoomsDrawn = 0;
    }
    void TearDown() override {
        cleanup_rooms();
        platformReleaseRom();
        testsupport::clearSwitches(kSwitches);
        bgViewRelated[0] = bgViewRelated[1] = 1;
        bgViewRelated[2] = bgViewRelated[3] = -1;
    }

    // The view rectangle and a 60-degree field of view set through the video record; then the screen
    // box a visibility pass starts from.
    static void view(int16_t left, int16_t top, int16_t width, int16_t height) {
        set_cur_player(0);
        viSetViewPosition(left, top);
        viSetViewSize(width, height);
        viSetFovY(60);
        viSetAspect(float(width) / float(height));
        bgUpdateCurrentPlayerScreenMinMax();
    }
    // A camera at the eye, and a fresh pass.
    static void camera(Coord3d eye, float yaw) {
        testsupport::placeCamera(0, eye, yaw, 0);
        bgResetPortalProjectionCache();
    }
    static void setRoomBox(int32_t room, Coord3d lo, Coord3d hi) {
        RoomInfo& r = g_BgRoomInfo[room];
        r.bboxMin[0] = lo.x, r.bboxMin[1] = lo.y, r.bboxMin[2] = lo.z;
        r.bboxMax[0] = hi.x, r.bboxMax[1] = hi.y, r.bboxMax[2] = hi.z;
    }
};

} // namespace

TEST_F(PortalView, TheScreenBoxIsTheViewportKeptInsideTheFrame) {
    const struct {
        int16_t left, top, width, height;
        int viewRelatedIndex; // -1: the start values
        Box4 want;
    } cases[] = {
        {0, 0, 320, 240, -1, {1, 1, 319, 239}},
        {160, 0, 160, 120, -1, {160, 1, 319, 120}},
        {16, 10, 288, 200, -1, {16, 10, 304, 210}},
        // bgViewRelated[0] times 0 plus 0: the lowest x becomes 0.
        {0, 0, 320, 240, 0, {0, 1, 319, 239}},
        // bgViewRelated[2] times 0 plus 0: the highest x becomes the frame width.
        {0, 0, 320, 240, 2, {1, 1, 320, 239}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top) + " " + std::to_string(c.viewRelatedIndex));
        if (c.viewRelatedIndex >= 0) bgTimesAddViewRelatedMaybe(c.viewRelatedIndex, 0.0f, 0.0f);
        view(c.left, c.top, c.width, c.height);
        expectBox(currentPlayerScreenMinMax(), c.want, 0);
        bgViewRelated[0] = bgViewRelated[1] = 1;
        bgViewRelated[2] = bgViewRelated[3] = -1;
    }
}

TEST_F(PortalView, PortalPlanesAndMargins) {
    const struct {
        int32_t portal;
        PortalPlane want;
        float margin;
    } cases[] = {
        {0, {1, 0, 0, 500, 500}, 0.0f},
        {1, {1, 0, 0, 600, 600}, 3.0f}, // margin byte 0x23: 3 x 0.25 x 4
        {2, {0, 1, 0, -50, -50}, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.portal);
        PortalPlane p{};
        bgGetPortalPlane(c.portal, &p);
        EXPECT_FLOAT_EQ(p.nx, c.want.nx);
        EXPECT_FLOAT_EQ(p.ny, c.want.ny);
        EXPECT_FLOAT_EQ(p.nz, c.want.nz);
        EXPECT_FLOAT_EQ(p.min, c.want.min);
        EXPECT_FLOAT_EQ(p.max, c.want.max);
        EXPECT_EQ(bgGetPortalMargin(c.portal), c.margin);
    }
    // Invalid portals leave the plane untouched.
    for (int32_t portal : {-1, fxportal::kPortals, BG_MAX_PORTALS}) {
        PortalPlane p{7, 7, 7, 7, 7};
        bgGetPortalPlane(portal, &p);
        EXPECT_EQ(p.nx, 7.0f) << portal;
        EXPECT_EQ(p.max, 7.0f) << portal;
    }
}

TEST_F(PortalView, APortalBeyondNineTenthsOfTheFarDistanceProjectsNothing) {
    // The far plane is 10,000 units away: 0.9 of it is 9,000.
    const struct {
        float distance;
        int32_t count;
        Box4 want;
    } cases[] = {{8000, 4, headOn(8000)}, {8999, 4, headOn(8999)}, {9100, 0, {0, 0, 0, 0}}, {9500, 0, {0, 0, 0, 0}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.distance);
        camera({500 - c.distance, 100, 0}, kLookPlusX);
        float box[4] = {-1, -1, -1, -1};
        EXPECT_EQ(bgProjectPortal(0, box), c.count);
        expectBox(box, c.want);
    }
}

TEST_F(PortalView, APortalCrossingTheCameraPlaneProjectsOnlyItsPartInFront) {
    // Eye beside portal 0 (100 units to its -x side), looking along +z: the portal runs from 100 behind
    // the camera to 100 in front of it, 100 units to the screen's left.
    const float nearX = 160 - 100 * kFocal, farX = 160 - kFocal; // depth 1 and depth 100
    const float nearYTop = 120 - 100 * kFocal, nearYBottom = 120 + 100 * kFocal;
    const struct {
        const char* nearClip;
        const char* legacyClamp;
        Box4 want;
        bool huge; // the z = 0 crossings project with the factor -1e20
    } cases[] = {
        {nullptr, nullptr, {nearX, nearYTop, farX, nearYBottom}, false},
        {"1", nullptr, {nearX, nearYTop, farX, nearYBottom}, false},
        // Clipped by the screen it lies wholly left of it: the collapsed box becomes the whole screen.
        {nullptr, "1", {1, 1, 319, 239}, false},
        {"0", nullptr, {0, 0, farX, 0}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.nearClip ? c.nearClip : "-") + " " + (c.legacyClamp ? c.legacyClamp : "-"));
        testsupport::setSwitch("HALVO_PORTAL_NEAR_CLIP", c.nearClip);
        testsupport::setSwitch("HALVO_PORTAL_LEGACY_PROJECT_CLAMP", c.legacyClamp);
        camera({400, 100, 0}, kLookPlusZ);
        float box[4];
        EXPECT_EQ(bgProjectPortal(0, box), 4);
        if (c.huge) {
            EXPECT_LT(box[0], -1e20f);
            EXPECT_LT(box[1], -1e20f);
            EXPECT_NEAR(box[2], c.want.x2, kNear);
            EXPECT_GT(box[3], 1e20f);
        } else {
            expectBox(box, c.want, 0.5f);
        }
    }
}

TEST_F(PortalView, AMarginMakesTheProjectionASlabOfTwiceThePoints) {
    // Seen head-on from 500 units: the near face of the slab lies `margin` units closer.
    const struct {
        uint8_t byte;
        int32_t count;
        float nearDistance;
    } cases[] = {{0x00, 4, 500}, {0x01, 8, 499.75f}, {0x23, 8, 497}};
    const uint8_t kept = g_BgPortals[0].margin;
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.byte));
        g_BgPortals[0].margin = c.byte;
        camera({0, 100, 0}, kLookPlusX);
        float box[4];
        EXPECT_EQ(bgProjectPortal(0, box), c.count);
        expectBox(box, headOn(c.nearDistance));
    }
    g_BgPortals[0].margin = kept;
}

TEST_F(PortalView, ASecondProjectionInOnePassComesFromTheCache) {
    camera({0, 100, 0}, kLookPlusX);
    float first[4];
    ASSERT_EQ(bgProjectPortal(0, first), 4);
    // The camera moves within the pass: the portal keeps the box it had.
    testsupport::placeCamera(0, {250, 100, 0}, kLookPlusX, 0);
    float second[4];
    EXPECT_EQ(bgProjectPortal(0, second), 4);
    expectBox(second, {first[0], first[1], first[2], first[3]}, 0);
    // A new pass projects afresh.
    bgResetPortalProjectionCache();
    EXPECT_EQ(bgProjectPortal(0, second), 4);
    expectBox(second, headOn(250));
}

TEST_F(PortalView, InvalidPortalsProjectNothingAndLeaveTheBoxAlone) {
    camera({0, 100, 0}, kLookPlusX);
    const int32_t portals[] = {-1, fxportal::kPortals, BG_PORTAL_CACHE_ENTRIES, BG_MAX_PORTALS + 5};
    for (int32_t portal : portals) {
        float box[4] = {7, 7, 7, 7};
        EXPECT_EQ(bgProjectPortal(portal, box), 0) << portal;
        EXPECT_EQ(box[0], 7.0f) << portal;
        Coord3d points[BG_PORTAL_TRANSFORM_POINTS];
        EXPECT_EQ(bgTransformPortalVertices(portal, 0, points), 0) << portal;
    }
    EXPECT_EQ(bgProjectPortal(0, nullptr), 0);
    EXPECT_EQ(bgTransformPortalVertices(0, 0, nullptr), 0);
    // A portal the load disabled has no vertex list: skipped like an invalid one.
    BgPortalVertices* kept = g_BgPortalPtrs[0];
    g_BgPortalPtrs[0] = nullptr;
    float box[4] = {7, 7, 7, 7};
    EXPECT_EQ(bgProjectPortal(0, box), 0);
    EXPECT_EQ(box[0], 7.0f);
    g_BgPortalPtrs[0] = kept;
    // Without a camera nothing is seen.
    testsupport::removeCamera(0);
    bgResetPortalProjectionCache();
    EXPECT_EQ(bgProjectPortal(0, box), 0);
}

TEST_F(PortalView, TheVisibleBoxIsClippedByParentAndScreenThenWidenedAndPadded) {
    const Box4 p = headOn(500);
    const float screen[4] = {1, 1, 319, 239};
    const float left[4] = {0, 0, 150, 300};
    const float away[4] = {250, 0, 300, 300}; // right of the portal, 50 wide
    const struct {
        const char* name;
        const float* parent;
        std::vector<std::pair<const char*, const char*>> switches;
        int32_t result, reason;
        Box4 want;
    } cases[] = {
        {"whole screen", screen, {}, 1, 0, p},
        {"parent clips", left, {}, 1, 0, {p.x1, p.y1, 150, p.y2}},
        {"parent elsewhere", away, {}, 0, 2, {p.x2, p.y1, p.x2, p.y2}},
        {"narrow parent not clipping", away, {{"HALVO_PORTAL_PARENT_CLIP_MIN_SPAN", "100"}}, 1, 0, p},
        {"retry by the screen", away, {{"HALVO_PORTAL_RETRY_SCREEN_CLIP", "1"}}, 1, 0, p},
        {"minimum span", screen, {{"HALVO_PORTAL_ACCEPTED_MIN_SPAN", "100"}}, 1, 0, {110, 70, 210, 170}},
        {"pad", screen, {{"HALVO_PORTAL_ACCEPTED_PAD", "10"}}, 1, 0, {p.x1 - 10, p.y1 - 10, p.x2 + 10, p.y2 + 10}},
        {"pad x over pad", screen,
         {{"HALVO_PORTAL_ACCEPTED_PAD", "10"}, {"HALVO_PORTAL_ACCEPTED_PAD_X", "5"}},
         1, 0, {p.x1 - 5, p.y1 - 10, p.x2 + 5, p.y2 + 10}},
        {"negative pad", screen, {{"HALVO_PORTAL_ACCEPTED_PAD", "-10"}}, 1, 0, p},
        {"pad kept in the screen", screen, {{"HALVO_PORTAL_ACCEPTED_PAD", "200"}}, 1, 0, {1, 1, 319, 239}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, value] : c.switches) testsupport::setSwitch(name, value);
        camera({0, 100, 0}, kLookPlusX);
        float box[4];
        int32_t reason = -1;
        testing::internal::CaptureStderr();
        EXPECT_EQ(bgPortalProjectVisibleBbox(1, 0, c.parent, box, 0, "main", &reason), c.result);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), ""); // no trace without the caller's flag
        EXPECT_EQ(reason, c.reason);
        expectBox(box, c.want);
        testsupport::clearSwitches(kSwitches);
    }
}

TEST_F(PortalView, TheVisibleBoxTracesOnlyWithTheCallersFlag) {
    const float screen[4] = {1, 1, 319, 239};
    camera({500 - 9500, 100, 0}, kLookPlusX); // beyond the far limit
    float box[4];
    int32_t reason = -1;
    testing::internal::CaptureStderr();
    EXPECT_EQ(bgPortalProjectVisibleBbox(2, 0, screen, box, 1, "backface_r1", &reason), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[BG-PORTAL] reject=project src=2 portal=0 phase=backface_r1\n");
    EXPECT_EQ(reason, 1);

    camera({0, 100, 0}, kLookPlusX);
    const float away[4] = {250, 0, 300, 300};
    testing::internal::CaptureStderr();
    EXPECT_EQ(bgPortalProjectVisibleBbox(1, 0, away, box, 1, "main", &reason), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(" bbox src=1 portal=0 phase=main projected=(118.4,78.4,201.6,161.6) "
                       "clipped=(201.6,78.4,201.6,161.6) pad=(0.0,0.0) padded=(201.6,78.4,201.6,161.6)\n"),
              std::string::npos)
        << err;
    EXPECT_NE(err.find("[BG-PORTAL] reject=bbox_projected src=1 portal=0 phase=main bbox=(201.6,78.4,201.6,161.6)\n"),
              std::string::npos)
        << err;
}

TEST_F(PortalView, AMinimumSpanGrowsAboutTheCentreAndStaysOnScreen) {
    const struct {
        Box4 in;
        float span;
        Box4 want;
    } cases[] = {
        {{100, 100, 104, 200}, 24, {90, 100, 114, 200}},
        {{100, 100, 104, 200}, 0, {100, 100, 104, 200}},
        {{100, 100, 104, 200}, -5, {100, 100, 104, 200}},
        {{0, 0, 4, 4}, 24, {1, 1, 14, 14}},
        {{300, 230, 300, 230}, 40, {280, 210, 319, 239}},
    };
    for (const auto& c : cases) {
        float box[4] = {c.in.x1, c.in.y1, c.in.x2, c.in.y2};
        bgExpandPortalBboxToMinSpan(box, c.span);
        expectBox(box, c.want, 0);
    }
}

TEST_F(PortalView, TheRoomScreenTestDropsOnlyRoomsWhollyOutsideOneSide) {
    camera({0, 0, 0}, kLookPlusX);
    const float centre[4] = {150, 110, 170, 130};
    const struct {
        const char* name;
        Coord3d lo, hi;
        int32_t want;
    } cases[] = {
        // Corners left and right of the box, none inside it.
        {"straddling", {500, -10, -1000}, {600, 10, 1000}, 1},
        {"inside", {500, -10, -10}, {600, 10, 10}, 1},
        {"wholly left", {500, -10, -1000}, {600, 10, -900}, 0},
        {"wholly below", {500, -1000, -10}, {600, -900, 10}, 0},
        {"behind", {-600, -10, -10}, {-500, 10, 10}, 0},
        {"beyond the far plane", {20000, -10, -10}, {21000, 10, 10}, 0},
        {"around the camera", {-100, -10, -10}, {100, 10, 10}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setRoomBox(2, c.lo, c.hi);
        EXPECT_EQ(bgRoomIntersectsScreenBox(2, centre), c.want);
    }
    EXPECT_EQ(bgRoomIntersectsScreenBox(-1, centre), 0);
    EXPECT_EQ(bgRoomIntersectsScreenBox(g_MaxNumRooms, centre), 0);
}

TEST_F(PortalView, TheRoomScreenBoxTakesTheCornersBehindTheCamera) {
    camera({0, 0, 0}, kLookPlusX);
    const float h = 10 * kFocal / 100;
    const struct {
        const char* name;
        int32_t room;
        Coord3d lo, hi;
        int32_t want;
        Box4 box;
    } cases[] = {
        // The four corners 100 behind the eye project mirrored about the centre.
        {"around the camera", 2, {-100, -10, -10}, {100, 10, 10}, 1, {160 - h, 120 - h, 160 + h, 120 + h}},
        {"wholly in front", 2, {500, -10, -10}, {600, 10, 10}, 0, {0, 0, 0, 0}},
        {"room 0", 0, {-100, -10, -10}, {100, 10, 10}, 0, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        setRoomBox(c.room, c.lo, c.hi);
        float box[4] = {0, 0, 0, 0};
        EXPECT_EQ(bgProjectRoomAabbToScreenBbox(c.room, box), c.want);
        expectBox(box, c.box);
    }

    float screen[2];
    const Coord3d ahead = {100, 0, 0}, behind = {-100, 0, 0};
    EXPECT_EQ(bgPointIsInFrontOfCamera(&ahead, screen), 1);
    EXPECT_NEAR(screen[0], 160, kNear);
    EXPECT_NEAR(screen[1], 120, kNear);
    EXPECT_EQ(bgPointIsInFrontOfCamera(&behind, screen), 0);
}

TEST_F(PortalView, AdmissionMergesBoxesKeepsTheDeepestDepthAndSkipsBlockedRooms) {
    float a[4] = {10, 10, 20, 20};
    EXPECT_EQ(bgAdmitRoom(2, 3, a, 0), 0);
    float b[4] = {15, 5, 30, 18};
    EXPECT_EQ(bgAdmitRoom(2, 1, b, 2), 0); // the previous flags were 0
    expectBox(b, {10, 5, 30, 20}, 0);     // the caller's box becomes the union too
    ASSERT_EQ(g_BgNumberOfRoomsDrawn, 1);
    const RoomDrawEntry& e = g_BgRoomDrawList[0];
    EXPECT_EQ(e.room, 2);
    EXPECT_EQ(e.depth, 3);
    EXPECT_EQ(e.flags, 2u);
    float got[4];
    EXPECT_EQ(bgGet2dBboxByRoomId(2, got), 1);
    expectBox(got, {10, 5, 30, 20}, 0);
    // A third admission returns the flags the entry had.
    float c[4] = {0, 0, 1, 1};
    EXPECT_EQ(bgAdmitRoom(2, 4, c, 1), 2);
    EXPECT_EQ(e.flags, 3u);
    EXPECT_EQ(e.depth, 4);

    // A blocked room is marked rendered but gets no entry.
    g_BgRoomInfo[3].admissionBlocked = 1;
    g_BgRoomInfo[3].rendered = 0;
    float d[4] = {1, 2, 3, 4};
    EXPECT_EQ(bgAdmitRoom(3, 0, d, 1), 0);
    EXPECT_EQ(g_BgRoomInfo[3].rendered, 1);
    EXPECT_EQ(g_BgNumberOfRoomsDrawn, 1);
    EXPECT_EQ(bgGet2dBboxByRoomId(3, got), 0);
    expectBox(got, {0, 0, 0, 0}, 0);
    g_BgRoomInfo[3].admissionBlocked = 0;

    // Rooms outside the records are not admitted.
    EXPECT_EQ(bgAdmitRoom(BG_MAX_ROOMS, 0, d, 1), 0);
    EXPECT_EQ(bgAdmitRoom(-1, 0, d, 1), 0);
    EXPECT_EQ(g_BgNumberOfRoomsDrawn, 1);
}

TEST_F(PortalView, ScissorAndFillCommandsCarryTheirWordsExactly) {
    view(16, 10, 288, 200);
    Gfx gdl[8] = {};
    struct Words {
        uint64_t w0, w1;
    };
    const struct {
        const char* name;
        Gfx* (*emit)(Gfx*);
        std::vector<Words> want;
    } cases[] = {
        // 10.2 fixed point: (16, 10)-(304, 210).
        {"whole view", [](Gfx* g) { return bgScissorCurrentPlayerViewDefault(g); }, {{0xED040028u, 0x4C0348u}}},
        // x1 truncated, y1 raised to the view's top, x2 rounded up, y2 lowered to its bottom.
        {"float box", [](Gfx* g) { return bgScissorCurrentPlayerViewF(g, 20.7f, 5.2f, 100.1f, 300.0f); },
         {{0xED050028u, 0x194348u}}},
        {"integer box", [](Gfx* g) { return bgScissorCurrentPlayerView(g, 0, 20, 400, 30); },
         {{0xED040050u, 0x4C0078u}}},
        // Inclusive corners: the lower right written one past.
        {"fill", [](Gfx* g) { return bgFillRectangle(g, 10, 20, 30, 40); }, {{0xF607C0A4u, 0x28050u}}},
        {"sides", [](Gfx* g) { return bgFillRectangleWithSides(g, 10, 20, 30, 40); },
         {{0xF607C054u, 0x28050u}, {0xF607C0A4u, 0x78050u}, {0xF607C0A4u, 0x280A0u}, {0xF602C0A4u, 0x28050u}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Gfx* end = c.emit(gdl);
        ASSERT_EQ(end - gdl, long(c.want.size()));
        for (size_t i = 0; i < c.want.size(); ++i) {
            EXPECT_EQ(gdl[i].w0, c.want[i].w0) << i;
            EXPECT_EQ(gdl[i].w1, c.want[i].w1) << i;
        }
    }
}

TEST_F(PortalView, RectangleUtilities) {
    const float box[4] = {10, 10, 20, 20};
    const struct {
        float x, y;
        int32_t inside;
    } points[] = {{10, 10, 1}, {20, 20, 1}, {15, 9.9f, 0}, {20.1f, 15, 0}};
    for (const auto& p : points) {
        const float pt[2] = {p.x, p.y};
        EXPECT_EQ(bgRectIsInside(pt, box), p.inside) << p.x << "," << p.y;
    }
    const struct {
        Box4 a, b;
        int32_t result;
        Box4 want;
    } cuts[] = {
        {{0, 0, 10, 10}, {5, 5, 20, 20}, 1, {5, 5, 10, 10}},
        {{0, 0, 10, 10}, {12, 0, 20, 10}, 0, {10, 0, 10, 10}}, // x collapses first
        {{0, 0, 10, 10}, {0, 12, 10, 20}, 0, {0, 10, 10, 10}},
    };
    for (const auto& c : cuts) {
        float a[4] = {c.a.x1, c.a.y1, c.a.x2, c.a.y2};
        const float b[4] = {c.b.x1, c.b.y1, c.b.x2, c.b.y2};
        EXPECT_EQ(bgRectIntersect(a, b), c.result);
        expectBox(a, c.want, 0);
    }
    float u[4] = {10, 10, 20, 20};
    const float v[4] = {15, 5, 30, 18};
    bgUnionRect(u, v);
    expectBox(u, {10, 5, 30, 20}, 0);
    float copy[4];
    bbox2dCopy(copy, u);
    expectBox(copy, {10, 5, 30, 20}, 0);
}

TEST(BgRoomList, SwitchRoomListsReadNumbersUntilSomethingElse) {
    const struct {
        const char* text;
        std::vector<int32_t> want;
    } cases[] = {
        {nullptr, {}},
        {"", {}},
        {"0", {}},
        {"00", {0}},
        {"1,2 3\t0x10 010", {1, 2, 3, 16, 8}},
        {" ,5,, 6 ", {5, 6}},
        {"4 x 5", {4}},
        {"7;8", {7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "null");
        int32_t out[32];
        const int32_t n = portParseRoomRenderOverrideList(c.text, out, 32);
        EXPECT_EQ(std::vector<int32_t>(out, out + n), c.want);
    }
    // At most the capacity.
    std::string many;
    for (int i = 1; i <= 40; ++i) many += std::to_string(i) + " ";
    int32_t out[32];
    EXPECT_EQ(portParseRoomRenderOverrideList(many.c_str(), out, 32), 32);
    EXPECT_EQ(out[31], 32);
}

TEST_F(PortalView, PortalsAndRoomBoxesAreScaledToWorldUnitsByTheLevelScale) {
    // A quarter background unit per world unit: portal 0 stands at world x 2000, 400 units to each side.
    bgSetLevelScale(0.25f);
    EXPECT_EQ(get_room_data_float2(), 4.0f);
    camera({0, 400, 0}, kLookPlusX);
    float box[4];
    EXPECT_EQ(bgProjectPortal(0, box), 4);
    expectBox(box, headOn(500));
    // A room box around background (500, 100, 0) lies 2000 world units ahead at eye height.
    const float centre[4] = {150, 110, 170, 130};
    setRoomBox(2, {480, 80, -20}, {520, 120, 20});
    EXPECT_EQ(bgRoomIntersectsScreenBox(2, centre), 1);
    bgSetLevelScale(1.0f);
    EXPECT_EQ(bgRoomIntersectsScreenBox(2, centre), 0); // at scale 1 it lies below the box
}
