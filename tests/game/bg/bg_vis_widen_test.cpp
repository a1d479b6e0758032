// What widens the strict portal walk, on the five-room widening background seen from room 1: the
// portal-edge rescue of a portal clipped at the screen edge, the frustum fallback of a camera standing
// in a doorway, the supplement of rooms without a portal path; the faithful mode, the room override
// lists and the trace gates.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "platform/boot/crash.h"
#include "platform/config/config.h"
#include "support/player_standin.h"
#include "support/switches.h"
#include "support/text_lines.h"
#include "tests/game/bg/bg_stage.h"
#include "tools/fixture/fixture_bg.h"

namespace {

using namespace fixture;
using testsupport::linesWith;
using testsupport::ScopedSwitch;

// The yaw that makes the camera look along +x, from room 1 towards the plane x = 1000 that holds
// portals 0 and 1.
constexpr float kLookPlusXBgVisWiden = 270.0f;

// Cleared before and after each test, so that a value from the shell or from an earlier test
// cannot change a pass. Tests that call setenv directly rely on this list for the clean-up, so a
// switch set that way has to be named here.
const char* const kSwitches[] = {
    "HALVO_FORCE_CURRENT_ROOM",
    "HALVO_PORTAL_EDGE_RESCUE", "HALVO_AUTO_NEIGHBOR_ROOMS", "HALVO_PORTAL_PROJECT_FRUSTUM_FALLBACK",
    "HALVO_PORTAL_FRUSTUM_SUPPLEMENT", "HALVO_VIS_SUPPLEMENT", "HALVO_VISIBILITY_SUPPLEMENT",
    "HALVO_PORTAL_EDGE_RESCUE_CONTINUE", "HALVO_PORTAL_EDGE_RESCUE_MIN_SPAN", "HALVO_PORTAL_PROJECT_RESCUE_ADMIT",
    "HALVO_PORTAL_PROJECT_FRUSTUM_FALLBACK_MAX_EXTRA", "HALVO_VIS_SUPPLEMENT_MAX_EXTRA",
    "HALVO_VIS_SUPPLEMENT_ANY_ROOM", "HALVO_VIS_SUPPLEMENT_MAX_UNPROJECTED_AABB_GAP", "HALVO_TRACE_PORTALS",
    "HALVO_TRACE_PORTAL_ALL", "HALVO_TRACE_PORTAL_SRC", "HALVO_TRACE_PORTAL_DEST", "HALVO_TRACE_PORTAL_IDX",
    "HALVO_TRACE_PORTAL_BUDGET", "HALVO_TRACE_PORTAL_AFTER_FRAME", "HALVO_SKIP_BG_ROOMS",
    "HALVO_SKIP_BG_ALLOW_CURRENT", "HALVO_FORCE_UNRENDERED_ROOMS", "HALVO_FORCE_RENDERED_ROOMS",
    "HALVO_FORCE_ADMIT_ROOMS", "HALVO_DRAW_NEIGHBOR_ROOMS", "HALVO_FORCE_NEARBY_ROOMS", "HALVO_BYPASS_PORTAL_BACKFACE",
    "HALVO_BYPASS_PORTAL_BACKFACE_SRC", "HALVO_BYPASS_PORTAL_BACKFACE_DEST", "HALVO_BYPASS_PORTAL_BACKFACE_IDX",
    "HALVO_PORTAL_BACKFACE_PROJECT_FALLBACK", "HALVO_TRACE_ROOM_ADMIT", "HALVO_TRACE_ROOM_ADMIT_ROOM",
    "HALVO_TRACE_ROOM_ADMIT_SRC", "HALVO_TRACE_ROOM_ADMIT_BUDGET", "HALVO_TRACE_VIS_SUPPLEMENT",
    "HALVO_TRACE_ROOM_PROJECT", "HALVO_TRACE_ROOM_PROJECT_ROOM"};

// The faithful presets' flag for one scope; the switch readings start afresh both times.
class FaithfulMode {
public:
    // The flag is changed before the reset, so the first reading afterwards sees the new mode and
    // not an answer kept from the old one.
    FaithfulMode() {
        g_pcFaithfulSim = 1;
        port_env_reset_for_tests();
    }
    // Sets the flag to 0 rather than to its earlier value, so an inner scope would also end an
    // outer one.
    ~FaithfulMode() {
        g_pcFaithfulSim = 0;
        port_env_reset_for_tests();
    }
};

// A plain copy of one draw list entry; x1, y1 and x2, y2 are the corners of its screen box. Copies
// stay valid when a later pass rebuilds the list.
struct EntryBgVisWiden {
    int32_t room, depth;
    float x1, y1, x2, y2;
    uint64_t flags;
};

// Each test runs whole visibility passes and reads the draw list they leave in the globals. The
// helpers are static, as the state belongs to the game and not to the fixture.
struct BgWiden : testsupport::BgStage {
    void SetUp() override {
        // Comes before the stage and the background are set up, so that they already start without
        // leftover switches.
        testsupport::clearSwitches(kSwitches);
        BgStage::SetUp();
        load(fxWidenBackground());
        ASSERT_EQ(g_NumBgPortals, 3);
        testsupport::setUpVisibilityView();
        // Pins the camera's room to 1. The doorway tests move the eye onto the edge of that room,
        // and without this the starting room could depend on the position.
        testsupport::setSwitch("HALVO_FORCE_CURRENT_ROOM", "1");
        eye(fxwiden::kEye);
    }
    void TearDown() override {
        BgStage::TearDown();
        testsupport::clearSwitches(kSwitches);
    }
    static void eye(const float at[3]) { testsupport::placeCamera(0, {at[0], at[1], at[2]}, kLookPlusXBgVisWiden, 0); }

    // The draw list in its order.
    static std::vector<EntryBgVisWiden> drawn() {
        std::vector<EntryBgVisWiden> out;
        for (int32_t i = 0; i < g_BgNumberOfRoomsDrawn; ++i) {
            const RoomDrawEntry& e = g_BgRoomDrawList[i];
            out.push_back({e.room, e.depth, e.x1, e.y1, e.x2, e.y2, e.flags});
        }
        // Returned by value and in list order, which several tests compare because it shows which
        // step admitted a room first.
        return out;
    }
    static std::vector<int32_t> rooms() {
        std::vector<int32_t> out;
        for (const EntryBgVisWiden& e : drawn()) out.push_back(e.room);
        return out;
    }
    // A missing room records a failure and yields an entry of zeros, so the test goes on. Check
    // the room list first where later lines depend on the entry.
    static EntryBgVisWiden entry(int32_t room) {
        for (const EntryBgVisWiden& e : drawn())
            if (e.room == room) return e;
        ADD_FAILURE() << "room " << room << " is not drawn";
        return {};
    }
    // Exact float equality is intended: a room admitted with the whole view gets the screen box
    // copied, not computed.
    static bool isViewBox(const EntryBgVisWiden& e) {
        const float* v = currentPlayerScreenMinMax();
        return e.x1 == v[0] && e.y1 == v[1] && e.x2 == v[2] && e.y2 == v[3];
    }
    // One pass; its standard error.
    static std::string pass() {
        // The capture surrounds exactly one pass, so the line counts in the tests are per pass.
        testing::internal::CaptureStderr();
        bgRoomVisibilityRelated();
        return testing::internal::GetCapturedStderr();
    }
};

} // namespace

TEST_F(BgWiden, TheStrictWalkSeesOnlyTheDoorway) {
    // Switches off the three wideners, which leaves the portal walk alone to fill the draw list.
    ScopedSwitch a("HALVO_PORTAL_EDGE_RESCUE", "0"), b("HALVO_PORTAL_PROJECT_FRUSTUM_FALLBACK", "0"),
        c("HALVO_VIS_SUPPLEMENT", "0");
    pass();
    EXPECT_EQ(rooms(), (std::vector<int32_t>{1, 2}));
    // Room 3 shares portal 1 with room 1, so it is marked as a neighbour although the walk does
    // not draw it.
    EXPECT_EQ(g_BgRoomInfo[3].neighbourOfRendered, 1);
    // Candidates are recorded only while the rescue is on.
    EXPECT_EQ(bgPortalEdgeRescueCount, 0);
}

TEST_F(BgWiden, FaithfulModeWithoutSwitchesAdmitsNothingExtra) {
    FaithfulMode faithful;
    // This switch only widens the choice of the supplement. The supplement itself is off in
    // faithful mode, so nothing is added.
    ScopedSwitch any("HALVO_VIS_SUPPLEMENT_ANY_ROOM", "1");
    pass();
    EXPECT_EQ(rooms(), (std::vector<int32_t>{1, 2}));
    EXPECT_EQ(bgPortalEdgeRescueCount, 0);
    // In the doorway the rescue cannot trigger the fallback: only the camera's room.
    eye(fxwiden::kDoorwayEye);
    pass();
    // The portal the camera stands in projects to nothing, so the strict walk does not get through
    // it even to room 2.
    EXPECT_EQ(rooms(), (std::vector<int32_t>{1}));
    EXPECT_EQ(bgPortalProjectRescuePromotedThisFrame, 0);
}

// For each widener the first switch name that is set decides, then the second, then the mode: on
// by default, off when faithful. A 0 under the first name beats a 1 under the second, and text
// that is not a number turns a widener off instead of falling back to the default.
TEST_F(BgWiden, EachWidenerFollowsItsSwitchesThenTheFaithfulMode) {
    struct Case {
        const char* name;
        bool faithful;
        std::vector<std::pair<const char*, const char*>> switches;
        int rescue, fallback, supplement;
    };
    const Case cases[] = {
        {"defaults", false, {}, 1, 1, 1},
        {"faithful", true, {}, 0, 0, 0},
        {"faithful, each switch on", true,
         {{"HALVO_PORTAL_EDGE_RESCUE", "1"}, {"HALVO_PORTAL_PROJECT_FRUSTUM_FALLBACK", "2"}, {"HALVO_VIS_SUPPLEMENT", "1"}},
         1, 1, 1},
        {"faithful, the second names", true,
         {{"HALVO_AUTO_NEIGHBOR_ROOMS", "1"}, {"HALVO_PORTAL_FRUSTUM_SUPPLEMENT", "1"}, {"HALVO_VISIBILITY_SUPPLEMENT", "1"}},
         1, 1, 1},
        {"the first name wins", true, {{"HALVO_PORTAL_EDGE_RESCUE", "0"}, {"HALVO_AUTO_NEIGHBOR_ROOMS", "1"}}, 0, 0, 0},
        {"set to text reads 0", false, {{"HALVO_VIS_SUPPLEMENT", "yes"}}, 1, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_pcFaithfulSim = c.faithful ? 1 : 0;
        // Set directly, as the number of switches varies by row; the reset that follows discards
        // readings kept from the row before.
        for (const auto& [name, value] : c.switches) setenv(name, value, 1);
        port_env_reset_for_tests();
        // Starting at -1 tells an output that was not written from one that was written as 0. The
        // answers are 0 or 1: the fallback switch set to 2 still reads 1.
        int r = -1, f = -1, s = -1;
        bgGetFaithfulWidenerStates(&r, &f, &s);
        EXPECT_EQ(r, c.rescue);
        EXPECT_EQ(f, c.fallback);
        EXPECT_EQ(s, c.supplement);
        // Each output may be null, for callers that want only some of the states.
        bgGetFaithfulWidenerStates(nullptr, nullptr, nullptr);
        testsupport::clearSwitches(kSwitches);
    }
    // The flag is global and outlives the test, so it goes back to 0 whichever row came last.
    g_pcFaithfulSim = 0;
    port_env_reset_for_tests();
}

TEST_F(BgWiden, APortalClippedAtTheScreenEdgeIsRescuedAndTheWalkGoesOn) {
    ScopedSwitch noSupplement("HALVO_VIS_SUPPLEMENT", "0");
    ScopedSwitch trace("HALVO_TRACE_PORTALS", "1");
    // Tracing needs a filter that lets a portal through; without this switch the portal lines
    // looked for below would not be printed.
    ScopedSwitch traceAll("HALVO_TRACE_PORTAL_ALL", "1");
    const std::string err = pass();
    EXPECT_EQ(rooms(), (std::vector<int32_t>{1, 2, 3}));
    const EntryBgVisWiden three = entry(3);
    EXPECT_TRUE(isViewBox(three));
    // A rescued room keeps its walk depth and has flags 0, which tells it apart from rooms added
    // by the supplement or the fallback, with depth 0 and flags 1.
    EXPECT_EQ(three.depth, 1);
    EXPECT_EQ(three.flags, 0u);

    // Stops the test before the first candidate is read from an empty list.
    ASSERT_GE(bgPortalEdgeRescueCount, 1);
    const PortalRescueCandidate& c = bgPortalEdgeRescueCandidates[0];
    EXPECT_EQ(c.src, 1);
    EXPECT_EQ(c.portal, fxwiden::kEdgePortal);
    EXPECT_EQ(c.dest, 3);
    // Reason 1 is a portal whose box was clipped at the screen's edge; reason 2, seen in the
    // doorway test, is a portal that projected nothing.
    EXPECT_EQ(c.reason, 1);
    EXPECT_EQ(c.continued, 0);
    // The box collapsed onto the screen's edge; the walk goes on with it widened to 24 pixels (then
    // clipped by the screen).
    EXPECT_EQ(c.x1, c.x2);
    const std::vector<std::string> cont = linesWith(err, "[BG-PORTAL-RESCUE] continue src=1 portal=1 dest=3 depth=2");
    ASSERT_EQ(cont.size(), 1u) << err;
    const float* view = currentPlayerScreenMinMax();
    // The 24 pixels are centred on the collapsed edge, 12 to each side. On a screen from 1 to 319
    // a box at the right edge starts at 319 - 12 = 307, while one at the left edge would start at
    // -11 and is clipped back to 1.
    const bool right = c.x1 >= view[2];
    char want[96];
    std::snprintf(want, sizeof want, "bbox=(%.1f,", right ? c.x1 - 12 : c.x1);
    EXPECT_NE(cont[0].find(want), std::string::npos) << cont[0];
    EXPECT_EQ(linesWith(err, "[BG-PORTAL-RESCUE] admit src=1 portal=1 dest=3 depth=1 reason=1 overflow=0").size(), 1u);
    // The continuation visits room 3's other portal (seen from behind, which a continuation may
    // project) and reaches room 2 again one portal deeper.
    EXPECT_FALSE(linesWith(err, "[BG-PORTAL] fallback=projected_visible src=3 portal=2 dest=2").empty()) << err;
    // Reaching room 2 again updates its entry instead of adding a second one: the room list above
    // still names it once, now with depth 2 in place of 1.
    EXPECT_EQ(entry(2).depth, 2);

    // Without the continuation, nothing is walked from room 3.
    ScopedSwitch stop("HALVO_PORTAL_EDGE_RESCUE_CONTINUE", "0");
    const std::string stopped = pass();
    // Room 3 itself is still drawn; the switch stops only the walk beyond it, which is why room 2
    // keeps depth 1 below.
    EXPECT_EQ(rooms(), (std::vector<int32_t>{1, 2, 3}));
    EXPECT_TRUE(linesWith(stopped, "[BG-PORTAL] src=3 ").empty());
    EXPECT_TRUE(linesWith(stopped, "[BG-PORTAL-RESCUE] continue").empty());
    EXPECT_EQ(entry(2).depth, 1);
}

TEST_F(BgWiden, ADoorwayCandidateTriggersTheFrustumFallback) {
    ScopedSwitch noSupplement("HALVO_VIS_SUPPLEMENT", "0");
    // Only the eye moves. The camera's room stays 1 through the switch set in SetUp.
    eye(fxwiden::kDoorwayEye);
    // From the doorway rooms 1, 2 and 3 pass the screen test; the walk draws room 1 alone.
    struct Case {
        const char* extra;
        std::vector<int32_t> rooms;
    };
    // The limit counts rooms beyond the camera's own and works on the whole set: with 2 extra
    // rooms found, a limit of 1 admits neither of them rather than the first. A negative limit
    // behaves the same way.
    const Case cases[] = {{nullptr, {1, 2, 3}}, {"2", {1, 2, 3}}, {"1", {1}}, {"-5", {1}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra ? c.extra : "default");
        ScopedSwitch extra("HALVO_PORTAL_PROJECT_FRUSTUM_FALLBACK_MAX_EXTRA", c.extra);
        pass();
        // Counts the trigger and not the result: it is 1 even in the rows where the limit keeps
        // rooms 2 and 3 out.
        EXPECT_EQ(bgPortalProjectRescuePromotedThisFrame, 1);
        EXPECT_EQ(rooms(), c.rooms);
        // Room 1 is checked too: after a fallback, even the camera's room has depth 0 and the
        // whole view as its box.
        for (const EntryBgVisWiden& e : drawn()) {
            EXPECT_EQ(e.depth, 0);
            EXPECT_EQ(e.flags, 1u);
            EXPECT_TRUE(isViewBox(e));
        }
    }
    // The doorway's candidate: its portal projected nothing, its room's box did.
    ASSERT_GE(bgPortalEdgeRescueCount, 1);
    EXPECT_EQ(bgPortalEdgeRescueCandidates[0].reason, 2);
    EXPECT_EQ(bgPortalEdgeRescueCandidates[0].dest, 2);

    // Intro cameras never fall back.
    g_CameraMode = 3;
    pass();
    EXPECT_EQ(rooms(), (std::vector<int32_t>{1}));
}

TEST_F(BgWiden, TheSupplementTakesRoomsCloseToADrawnRoom) {
    ScopedSwitch any("HALVO_VIS_SUPPLEMENT_ANY_ROOM", "1");
    ScopedSwitch trace("HALVO_TRACE_VIS_SUPPLEMENT", "1");
    // Room 4 lies 0.5 units from room 1, room 5 ten; neither box projects (both lie ahead).
    std::string err = pass();
    std::vector<int32_t> r = rooms();
    // Exactly one entry, so the supplement does not repeat a room that is already drawn.
    EXPECT_EQ(std::count(r.begin(), r.end(), 4), 1);
    EXPECT_EQ(std::count(r.begin(), r.end(), 5), 0);
    const EntryBgVisWiden four = entry(4);
    EXPECT_TRUE(isViewBox(four));
    EXPECT_EQ(four.depth, 0);
    EXPECT_EQ(four.flags, 1u);
    const std::vector<std::string> lines = linesWith(err, "[VIS-SUPPLEMENT]");
    ASSERT_EQ(lines.size(), 1u) << err;
    // The trace gives the squared distance: a gap of 0.5 units prints as 0.25.
    EXPECT_NE(lines[0].find("add room=4 nearest=1 dist_sq=0.25 projected=0"), std::string::npos) << lines[0];

    // A larger gap for boxes that do not project takes room 5 too, after room 4.
    {
        // The limit is inclusive: room 5 lies exactly ten units away and is taken.
        ScopedSwitch gap("HALVO_VIS_SUPPLEMENT_MAX_UNPROJECTED_AABB_GAP", "10");
        pass();
        r = rooms();
        ASSERT_GE(r.size(), 2u);
        // The supplement adds rooms by growing gap, so room 4 at 0.5 units comes before room 5 at
        // ten, and both follow the rooms of the walk.
        EXPECT_EQ(std::vector<int32_t>(r.end() - 2, r.end()), (std::vector<int32_t>{4, 5}));
    }
    // Without the switch only rooms across a portal of a drawn room are considered.
    {
        ScopedSwitch portalsOnly("HALVO_VIS_SUPPLEMENT_ANY_ROOM", "0");
        pass();
        r = rooms();
        // Room 4 has no portal, so without the switch it is no candidate, however close it lies.
        EXPECT_EQ(std::count(r.begin(), r.end(), 4), 0);
    }
}

TEST_F(BgWiden, EqualGapsAdmitTheLowerRoomFirst) {
    ScopedSwitch any("HALVO_VIS_SUPPLEMENT_ANY_ROOM", "1");
    // Room 5 moved to lie 0.5 units below room 1, as room 4 lies above it.
    g_BgRoomInfo[5].bboxMin[1] = -200.5f;
    // Room 1 spans 0 to 200 in y, so a box ending at -0.5 leaves a gap of 0.5, equal to that of
    // room 4 above. Only the room number is left to settle the order.
    g_BgRoomInfo[5].bboxMax[1] = -0.5f;
    struct Case {
        const char* extra;
        std::vector<int32_t> added;
    };
    // Unlike the fallback's limit, this one cuts the list: with 1 the first room in order is still
    // added, and with 0 none is.
    const Case cases[] = {{nullptr, {4, 5}}, {"1", {4}}, {"0", {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra ? c.extra : "default");
        ScopedSwitch extra("HALVO_VIS_SUPPLEMENT_MAX_EXTRA", c.extra);
        pass();
        std::vector<int32_t> added;
        for (int32_t room : rooms())
            if (room == 4 || room == 5) added.push_back(room);
        EXPECT_EQ(added, c.added);
    }
}

// Both lists hide a room from drawing, but the camera's room is exempt unless the third switch is
// on; set to 0 it acts as if unset. Numbers may be written in hex, as 0x2 shows.
TEST_F(BgWiden, SkippingTheCurrentRoomNeedsItsOwnSwitch) {
    struct Case {
        const char* skip;
        const char* unrendered;
        const char* allowCurrent;
        int32_t room;
        int32_t skipped;
    };
    const Case cases[] = {
        {"1", nullptr, nullptr, 1, 0},   {"1", nullptr, "1", 1, 1}, {"1", nullptr, "0", 1, 0},
        {nullptr, "1", nullptr, 1, 0},   {nullptr, "1", "1", 1, 1}, {"2,3", nullptr, nullptr, 3, 1},
        {nullptr, "0x2", nullptr, 2, 1}, {"2", nullptr, nullptr, 3, 0},
    };
    // The exemption compares with g_BgCurrentRoom, which a pass has to set before the queries mean
    // anything.
    pass();
    ASSERT_EQ(g_BgCurrentRoom, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.skip ? c.skip : "-") << " " << (c.unrendered ? c.unrendered : "-") << " "
                                        << (c.allowCurrent ? c.allowCurrent : "-") << " room " << c.room);
        ScopedSwitch skip("HALVO_SKIP_BG_ROOMS", c.skip);
        ScopedSwitch unrendered("HALVO_FORCE_UNRENDERED_ROOMS", c.unrendered);
        ScopedSwitch allow("HALVO_SKIP_BG_ALLOW_CURRENT", c.allowCurrent);
        EXPECT_EQ(portShouldSkipBgRoomDraw(c.room), c.skipped);
    }
}

TEST_F(BgWiden, OverrideListsAdmitAndDrawRooms) {
    // With the wideners off, any room after 1 and 2 comes from the override under test.
    ScopedSwitch a("HALVO_PORTAL_EDGE_RESCUE", "0"), b("HALVO_PORTAL_PROJECT_FRUSTUM_FALLBACK", "0"),
        c("HALVO_VIS_SUPPLEMENT", "0");
    {
        // Listed rooms are admitted in list order after the wideners; numbers outside the rooms are not.
        ScopedSwitch admit("HALVO_FORCE_ADMIT_ROOMS", "5 0 99 4");
        pass();
        EXPECT_EQ(rooms(), (std::vector<int32_t>{1, 2, 5, 4}));
        EXPECT_TRUE(isViewBox(entry(5)));
        EXPECT_EQ(entry(5).flags, 1u);
    }
    {
        // Neighbours of drawn rooms: room 3 across both of its portals.
        ScopedSwitch neighbours("HALVO_DRAW_NEIGHBOR_ROOMS", "1");
        pass();
        // Room 3 borders both drawn rooms, through portals 1 and 2, yet it is added once.
        EXPECT_EQ(rooms(), (std::vector<int32_t>{1, 2, 3}));
        EXPECT_TRUE(isViewBox(entry(3)));
    }
    {
        // The nearby rooms: loaded rooms whose origins lie within 2000 units of the player in x and z.
        for (int32_t r = 1; r <= fxwiden::kRooms; ++r) bgLoadRoom(r);
        // Room 3 is near enough but no longer loaded, and that alone keeps it out of the list
        // below.
        delete_room_data(3);
        // Being set is enough to turn this on; the value 0 does not turn it off.
        ScopedSwitch nearby("HALVO_FORCE_NEARBY_ROOMS", "0");
        pass();
        EXPECT_EQ(rooms(), (std::vector<int32_t>{1, 2, 4, 5}));
        for (const EntryBgVisWiden& e : drawn()) {
            EXPECT_EQ(e.depth, 1);
            EXPECT_EQ(e.flags, 0u);
            // The box is the full 320 by 240 frame and not the player's view box, which is why
            // isViewBox is not used here.
            EXPECT_EQ(e.x2, 320.0f);
            EXPECT_EQ(e.y2, 240.0f);
        }
        EXPECT_EQ(g_BgRoomInfo[4].rendered, 1);
        // Far from the rooms nothing is near.
        eye(std::array<float, 3>{-5000, 100, 0}.data());
        pass();
        // The nearby rooms replace the result of the walk instead of adding to it: even room 1,
        // still the forced current room, is not drawn.
        EXPECT_EQ(rooms(), (std::vector<int32_t>{}));
    }
}

// The bypass is on as soon as its switch is set, even to nothing or to 0. The filters then have to
// agree together with source, portal and destination; an unset or negative filter lets any number
// through.
TEST_F(BgWiden, BackfaceKnobsFollowTheirFilters) {
    struct Case {
        const char* bypass;
        const char* src;
        const char* dest;
        const char* idx;
        int32_t applies; // for src 2, portal 1, dest 3
    };
    const Case cases[] = {
        {nullptr, nullptr, nullptr, nullptr, 0}, {"", nullptr, nullptr, nullptr, 1}, {"0", nullptr, nullptr, nullptr, 1},
        {"1", "2", "3", "1", 1},                 {"1", "4", nullptr, nullptr, 0},     {"1", nullptr, "2", nullptr, 0},
        {"1", nullptr, nullptr, "0", 0},         {"1", "-7", "-1", "-1", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.bypass ? c.bypass : "unset") << " " << (c.src ? c.src : "-") << " "
                                        << (c.dest ? c.dest : "-") << " " << (c.idx ? c.idx : "-"));
        ScopedSwitch bypass("HALVO_BYPASS_PORTAL_BACKFACE", c.bypass);
        ScopedSwitch src("HALVO_BYPASS_PORTAL_BACKFACE_SRC", c.src);
        ScopedSwitch dest("HALVO_BYPASS_PORTAL_BACKFACE_DEST", c.dest);
        ScopedSwitch idx("HALVO_BYPASS_PORTAL_BACKFACE_IDX", c.idx);
        EXPECT_EQ(bgPortalBackfaceBypassApplies(2, 1, 3), c.applies);
    }
    // With its switch unset, the projection of portals seen from behind is not allowed.
    EXPECT_EQ(bgPortalBackfaceProjectFallbackAllowed(), 0);
    ScopedSwitch fallback("HALVO_PORTAL_BACKFACE_PROJECT_FALLBACK", "1");
    EXPECT_EQ(bgPortalBackfaceProjectFallbackAllowed(), 1);
}

// Setting the switch for every portal or one of the filters turns tracing on, and several filters
// have to match together. The budget is spent by the calls that answer 1.
TEST_F(BgWiden, PortalTracesPassTheirFiltersWithinTheirBudget) {
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> switches;
        std::vector<int32_t> answers; // for (1,0,2), (1,1,3), (2,2,3), (1,0,2) in turn
    };
    const Case cases[] = {
        {"no filter at all", {}, {0, 0, 0, 0}},
        {"every portal", {{"HALVO_TRACE_PORTAL_ALL", ""}}, {1, 1, 1, 1}},
        {"from room 1", {{"HALVO_TRACE_PORTAL_SRC", "1"}}, {1, 1, 0, 1}},
        {"into room 3", {{"HALVO_TRACE_PORTAL_DEST", "3"}}, {0, 1, 1, 0}},
        {"portal 2", {{"HALVO_TRACE_PORTAL_IDX", "2"}}, {0, 0, 1, 0}},
        {"from room 1 into room 3", {{"HALVO_TRACE_PORTAL_SRC", "1"}, {"HALVO_TRACE_PORTAL_DEST", "3"}}, {0, 1, 0, 0}},
        {"a budget of two", {{"HALVO_TRACE_PORTAL_ALL", "1"}, {"HALVO_TRACE_PORTAL_BUDGET", "2"}}, {1, 1, 0, 0}},
        {"a later frame", {{"HALVO_TRACE_PORTAL_ALL", "1"}, {"HALVO_TRACE_PORTAL_AFTER_FRAME", "1000000"}}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [name, value] : c.switches) setenv(name, value, 1);
        // Starts the budget again along with the readings, so that a row does not inherit what the
        // row before has spent.
        port_env_reset_for_tests();
        // The braces matter: a braced list evaluates its calls from left to right, and the budget
        // row depends on the first two calls being the ones that use it up.
        const std::vector<int32_t> got = {bgShouldTracePortal(1, 0, 2), bgShouldTracePortal(1, 1, 3),
                                          bgShouldTracePortal(2, 2, 3), bgShouldTracePortal(1, 0, 2)};
        EXPECT_EQ(got, c.answers);
        testsupport::clearSwitches(kSwitches);
    }
}

TEST_F(BgWiden, RoomAdmitTracesFilterByRoomAndSource) {
    ScopedSwitch noSupplement("HALVO_VIS_SUPPLEMENT", "0");
    ScopedSwitch on("HALVO_TRACE_ROOM_ADMIT", "");
    {
        ScopedSwitch room("HALVO_TRACE_ROOM_ADMIT_ROOM", "3");
        // One line for the whole pass: room 3 is admitted once, by the rescue and not by the walk.
        const std::vector<std::string> lines = linesWith(pass(), "[ROOM-ADMIT]");
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("add room=3 depth=1 next=0 reason=portal_edge_rescue src=1 portal=1"), std::string::npos)
            << lines[0];
    }
    {
        ScopedSwitch src("HALVO_TRACE_ROOM_ADMIT_SRC", "1");
        for (const std::string& line : linesWith(pass(), "[ROOM-ADMIT]")) EXPECT_NE(line.find(" src=1 "), std::string::npos) << line;
    }
    ScopedSwitch budget("HALVO_TRACE_ROOM_ADMIT_BUDGET", "2");
    // The budget runs across passes and not per pass: the first uses both lines, and the second
    // prints nothing.
    EXPECT_EQ(linesWith(pass(), "[ROOM-ADMIT]").size(), 2u);
    EXPECT_EQ(linesWith(pass(), "[ROOM-ADMIT]").size(), 0u);
}

TEST_F(BgWiden, RoomProjectionTracesTheThreePhases) {
    ScopedSwitch on("HALVO_TRACE_ROOM_PROJECT", "1");
    ScopedSwitch room("HALVO_TRACE_ROOM_PROJECT_ROOM", "3");
    const std::vector<std::string> lines = linesWith(pass(), "[ROOM-PROJECT]");
    ASSERT_EQ(lines.size(), 3u);
    // After the portal walk room 3 passes the frustum test but is not yet rendered, so it has no
    // place in the draw list and its index is -1.
    EXPECT_NE(lines[0].find("phase=post_portal room=3 frustum=1 projected=0 rendered=0 draw_idx=-1"), std::string::npos)
        << lines[0];
    // By this phase the wideners have run: room 3 is rendered and stands third in the list, after
    // rooms 1 and 2, so its index is 2.
    EXPECT_NE(lines[1].find("phase=post_visibility room=3 frustum=1 projected=0 rendered=1 draw_idx=2"), std::string::npos)
        << lines[1];
    EXPECT_NE(lines[2].find("phase=post_force room=3"), std::string::npos) << lines[2];
}

TEST_F(BgWiden, DiagnosticSwitchesPrintTheirLines) {
    struct Case {
        const char* name;
        const char* value;
        int32_t cameraMode;
        std::vector<std::string> lines; // each found in the pass's output, in order
    };
    const Case cases[] = {
        {"BG_VIS_DIAG", "1", 4,
         {"[BG-VIS] frame=", " path=PORTAL_BFS g_BgCurrentRoom=1 portals=3 g_MaxNumRooms=6",
          "[BG-VIS]   room[1] AABB=(0,0,-500)-(1000,200,500)", "[BG-VIS]   cam_w2s row0=[",
          "[BG-VIS]   screen_bbox=(1,1,319,239)", "[BG-VIS]   tiles portal=-1 collision=-1 exact=-1 nearest=-1",
          "[BG-VIS]   current_room=1 connected portals:", "[BG-VIS]   supplemental portal seeds:\n",
          "[BG-VIS]     portal=0 1->2 cb=0x00 proj=", "[BG-VIS]     portal=1 1->3 cb=0x00 proj=",
          "[BG-VIS] \u2192 g_BgNumberOfRoomsDrawn=3", "[BG-VIS]     draw[0] room=1 depth=3 bbox=(1,1,319,239) next=0x1"}},
        {"HALVO_TRACE_DRAW_ONLY", "", 4, {"[DRAW-ONLY] frame=", " camera_seed_room=-1 draw_only_rooms=0"}},
        {"HALVO_TRACE_ROOM_CLASSIFY", "", 4,
         {"[ROOM-CLASSIFY] portal graph (src<->dst cb1 cb2):", "[ROOM-CLASSIFY]   p0 1<->2 0x00 0x00",
          "[ROOM-CLASSIFY]   p2 2<->3 0x00 0x00", " room=5 cur=1 class=far adj_rendered=-1"}},
        {"HALVO_TRACE_PORTAL_VERTS", "", 4,
         {"[PORTAL-VERTS] frame=", " portal=0 total=4 clipped=4 near_clip=1", "  v[0]=(", "    p[3]=("}},
        {"HALVO_TRACE_ROOM_BBOX", "", 3, {"[ROOM-BBOX] add room=1 depth=0 bbox=(1,1,319,239) fullscreen=0 next=1"}},
    };
    // Keeps the supplement from adding rooms, so the count of three drawn rooms in the first row
    // comes from the walk and the rescue.
    ScopedSwitch any("HALVO_VIS_SUPPLEMENT", "0");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedSwitch on(c.name, c.value);
        g_CameraMode = c.cameraMode;
        const std::string err = pass();
        // Each search starts behind the previous hit, so the texts have to appear in the listed
        // order. After a miss the position stays where it was, and the remaining texts are still
        // checked.
        size_t at = 0;
        for (const std::string& line : c.lines) {
            const size_t found = err.find(line, at);
            EXPECT_NE(found, std::string::npos) << line << "\n" << err;
            if (found != std::string::npos) at = found + line.size();
        }
    }
}

TEST_F(BgWiden, IntroFullscreenBoxReplacesTheCallersBoxOnlyUnderIntroCameras) {
    struct Case {
        const char* name;
        bool on;
        int32_t cameraMode;
        bool fullscreen;
    };
    const Case cases[] = {
        {"off, intro camera", false, 3, false},
        {"on, intro camera 1", true, 1, true},
        {"on, intro camera 3", true, 3, true},
        {"on, first person", true, 4, false},
    };
    const float* screen = currentPlayerScreenMinMax();
    // The screen box is copied before any room is admitted, so the expected values do not depend
    // on what the admission does.
    const float expected[4] = {screen[0], screen[1], screen[2], screen[3]};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // An optional, because the switch counts as on once it is set, even to an empty text; the
        // first row has to leave it unset altogether.
        std::optional<ScopedSwitch> on;
        if (c.on) on.emplace("HALVO_INTRO_FULLSCREEN_BBOX", "");
        g_CameraMode = c.cameraMode;
        // Emptying the list makes the admitted room entry 0, where the checks below read it.
        g_BgNumberOfRoomsDrawn = 0;
        // Lies inside the screen and differs from it on all four sides, so each corner shows which
        // box was used.
        float box[4] = {40, 50, 60, 70};
        bgAdmitRoom(2, 0, box, 1);
        ASSERT_EQ(g_BgNumberOfRoomsDrawn, 1);
        const RoomDrawEntry& e = g_BgRoomDrawList[0];
        const float want[4] = {c.fullscreen ? expected[0] : 40, c.fullscreen ? expected[1] : 50,
                               c.fullscreen ? expected[2] : 60, c.fullscreen ? expected[3] : 70};
        EXPECT_EQ(e.x1, want[0]);
        EXPECT_EQ(e.y1, want[1]);
        EXPECT_EQ(e.x2, want[2]);
        EXPECT_EQ(e.y2, want[3]);
    }
}
