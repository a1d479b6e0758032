// Courses, patrols and detours on the fixture stage loaded with the navigation tiles and the branching
// waypoint graph: the waypoint for a position, planning and replanning, the replot timer, magic starts,
// patrol starts and stepping, the passage and corner tests, the travel modes around the L-shaped wall,
// and setup indexes that name nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/anim/anim.h"
#include "game/bg/bg.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/chr/chrlv_local.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/waypoint/waypoint.h"
#include "support/chr_body.h"
#include "support/prop_stage.h"
#include "support/nav_stage.h"
#include "support/switches.h"
#include "tools/fixture/fixture_setup.h"

namespace {

using testsupport::kNavLoopPath;
using testsupport::kNavOpenPath;
using testsupport::kNavSouthPath;
using testsupport::navSetup;
// Holds x and z for each pad of the navigation stage. The tests index it by waypoint too, since
// here waypoint n stands on pad n.
constexpr const auto& kPadAt = testsupport::kNavPadAt;

// Loads the navigation stage through start, which is kept apart from SetUp so that a derived
// fixture can load a different setup by the same steps.
class ChrRoute : public ::testing::Test {
protected:
    void SetUp() override { start(navSetup()); }
    void start(const fixture::FxSetupOptions& setup) {
        ASSERT_EQ(testsupport::navStageLoad(&body_, setup), "");
        // Every room counts as rendered by default. With unrendered rooms, planning for an unseen
        // chr would start magic travel and the ordinary courses could not be tested.
        renderRooms(true);
        // One tick per frame, so anything that counts by the clock moves; the replot timer test
        // raises it to 3.
        g_ClockTimer = 1;
    }
    void TearDown() override {
        renderRooms(false);
        g_ClockTimer = 0;
        platformReleaseRom();
    }
    static void renderRooms(bool on) {
        for (RoomInfo& r : g_BgRoomInfo) r.rendered = on ? 1 : 0;
    }
    static StanTile* tileAt(float x, float z) { return testsupport::navTileAt(x, z); }
    ChrRecord* create(float x, float z) {
        ChrRecord* chr = testsupport::navChr(&body_, x, z);
        EXPECT_NE(chr, nullptr);
        return chr;
    }
    // Places the chr without walking it. Position and floor tile have to change together, as the
    // line tests start from both. Off the grid the tile may be null, which callers check, and the
    // model and the room registration stay as they were.
    static void moveTo(ChrRecord* chr, float x, float z) {
        chr->prop->pos = {x, 0.0f, z};
        chr->prop->floorTile = tileAt(x, z);
    }
    // Animations are named by their offset into the animation table, so the test is whether the
    // model plays that very header.
    static bool plays(ChrRecord* chr, uint32_t offset) {
        return objecthandlerGetModelAnim(chr->model) == reinterpret_cast<AnimHeader*>(ptr_animation_table + offset);
    }
    static Waypoint* wp(int i) { return &g_CurrentSetup.waypoints[i]; }
    static int indexOf(const Waypoint* w) { return w ? int(w - g_CurrentSetup.waypoints) : -1; }
    static PadRecord* pad(int i) { return &g_CurrentSetup.pads[i]; }
    static PatrolPath* path(uint8_t id) { return pathFindById(id); }
    // The route search's own draws for a pair, then the draw after them; the generator is put back.
    static uint32_t drawAfterSearch(int from, int to, uint64_t* searchDraws) {
        // Runs the same search the planner will run and takes the draw that follows, which becomes
        // the age. The seed is put back so the planner draws the same numbers, but the call
        // counter is not, so a caller has to read the counter after this.
        const uint64_t seed = g_randomSeed, before = pcRandomGetNextCallCount();
        Waypoint* scratch[6] = {};
        waypointFindRoute(wp(from), wp(to), scratch, 6);
        *searchDraws = pcRandomGetNextCallCount() - before;
        const uint32_t r = randomGetNext();
        g_randomSeed = seed;
        return r;
    }

    ModelFileHeader body_{};
};

// ---- The waypoint for a position ----

TEST_F(ChrRoute, TheWaypointForAPositionIsTheLastNeighbourNearerThanTheFirstFound) {
    // The name states the rule: the first waypoint found sets the distance to beat, and each
    // neighbour nearer than that replaces the result. Neighbours are not compared with each other,
    // so the result need not be the nearest waypoint.
    const struct {
        const char* what;
        float x, z;
        int want;
    } cases[] = {
        // Tile (3, 0) holds no pad; the search meets waypoint 3's tile first. Waypoint 4 is the nearest,
        // but waypoint 1, nearer than 3 and later in 3's list, wins.
        {"last nearer neighbour", 790, 190, 1},
        {"on a pad's tile, no neighbour nearer", 110, 110, 2},
        {"on waypoint 3's tile, no neighbour nearer", 560, 60, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Coord3d p = {c.x, 0, c.z};
        EXPECT_EQ(indexOf(chrlvStanPathRelated(&p, tileAt(c.x, c.z))), c.want);
    }
    // Without a tile there is nowhere to begin the search, and the answer is null.
    const Coord3d p = {0, 0, 0};
    EXPECT_EQ(chrlvStanPathRelated(&p, nullptr), nullptr);
}

// ---- Planning a course ----

TEST_F(ChrRoute, APlanDrawsOneNumberForItsAgeAndAimsAtItsFirstEntry) {
    ChrRecord* chr = create(110, 110); // by waypoint 2
    ASSERT_NE(chr, nullptr);
    uint64_t searchDraws = 0;
    // Must come before the planning, since it foretells the numbers the planner is about to draw.
    const uint32_t r = drawAfterSearch(2, 6, &searchDraws);
    const uint64_t before = pcRandomGetNextCallCount();
    const Coord3d target = {310, 0, 910};
    ASSERT_EQ(plot_course_for_actor(chr, &target, tileAt(310, 910), 1), 1);
    // The age, then the running animation's mirror (no weapon in hand).
    EXPECT_EQ(pcRandomGetNextCallCount() - before, searchDraws + 2);
    EXPECT_EQ(chr->action, uint8_t(ChrAction::GOPOS));
    const GoPosAction& g = chr->act_gopos;
    // The remainder keeps the age between 0 and 99.
    EXPECT_EQ(g.travel.age, int32_t(r % 100));
    // The route begins with the waypoint the chr stands by, so its first aim point is that
    // waypoint's pad and not the next one's.
    EXPECT_EQ(g.route[0], wp(2));
    EXPECT_EQ(g.targetwaypoint, wp(6));
    EXPECT_EQ(g.routeindex, 0);
    EXPECT_EQ(g.speed, 1);
    EXPECT_EQ(g.magicholdoff60, -1);
    EXPECT_EQ(g.travel.mode, 0);
    EXPECT_EQ(g.travel.detour.x, kPadAt[2][0]);
    EXPECT_EQ(g.travel.detour.z, kPadAt[2][1]);
    EXPECT_EQ(chr->aimblendcount, 10);
    EXPECT_TRUE(plays(chr, 0x777C) || plays(chr, 0x8520)); // running, no weapon in hand

    // Planning again at the same speed keeps the running animation; another speed starts it again.
    modelSetAnimSpeed(chr->model, 0.9f, 0.0f);
    // The 0.9 set beforehand is a marker: it survives as long as the animation is left alone. A
    // new travel speed starts another animation, and the speed reads 0.5 again.
    ASSERT_EQ(plot_course_for_actor(chr, &target, tileAt(310, 910), 1), 1);
    EXPECT_EQ(modelGetAnimSpeed(chr->model), 0.9f);
    ASSERT_EQ(plot_course_for_actor(chr, &target, tileAt(310, 910), 2), 1);
    EXPECT_TRUE(plays(chr, 0x77D4));
    EXPECT_EQ(modelGetAnimSpeed(chr->model), 0.5f);
}

// A course needs a start and an end waypoint that differ. The first target lies by the chr's own
// waypoint 2, so there is nothing to travel, and the second has no tile to search from.
TEST_F(ChrRoute, APlanWithoutTwoWaypointsFailsAndLeavesTheChrUntouched) {
    ChrRecord* chr = create(110, 110);
    ASSERT_NE(chr, nullptr);
    // Gives the chr a settled action first, so that a planner which changed things before failing
    // would be noticed.
    chrlvStartStandAction(chr, 0);
    const struct {
        const char* what;
        Coord3d target;
        StanTile* tile;
    } cases[] = {
        {"the route is waypoint 2 alone", {120, 0, 130}, tileAt(120, 130)},
        {"no waypoint for the target", {120, 0, 130}, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChrRecord before;
        // A byte copy, because the comparison below covers the whole record, padding included, and
        // an assignment need not carry the padding over.
        std::memcpy(&before, chr, sizeof before);
        // The running animation belongs to the model, outside the record, so it is compared on its
        // own.
        const AnimHeader* anim = objecthandlerGetModelAnim(chr->model);
        EXPECT_EQ(plot_course_for_actor(chr, &c.target, c.tile, 0), 0);
        EXPECT_EQ(std::memcmp(&before, chr, sizeof before), 0);
        EXPECT_EQ(objecthandlerGetModelAnim(chr->model), anim);
    }
}

TEST_F(ChrRoute, ReachingTheFourthEntryPlansAgainFromIt) {
    ChrRecord* chr = create(110, 110);
    ASSERT_NE(chr, nullptr);
    const Coord3d target = {310, 0, 910};
    ASSERT_EQ(plot_course_for_actor(chr, &target, tileAt(310, 910), 0), 1);
    GoPosAction& g = chr->act_gopos;
    ASSERT_NE(g.route[4], nullptr); // 2, 3, then three more to 6
    // Remembered now, because planning again overwrites the route it is read from.
    Waypoint* const fourth = g.route[3];
    for (int i = 1; i <= 3; ++i) {
        chrlvActGoposIncCurIndex(chr);
        EXPECT_EQ(g.routeindex, i);
    }
    // A marker value: the new plan has to clear it, so that the timer is worked out afresh for the
    // new course.
    g.replottimer = 77;
    // The index stands at 3, so this call plans again and does not count on to 4. The new route
    // starts from the old fourth entry, not from where the chr stands, and the index goes to 1 at
    // once because that entry counts as reached.
    chrlvActGoposIncCurIndex(chr);
    EXPECT_EQ(g.routeindex, 1);
    EXPECT_EQ(g.route[0], fourth);
    const PadRecord* aim = &g_CurrentSetup.pads[g.route[1]->padnum];
    EXPECT_EQ(g.travel.detour.x, aim->pos.x);
    EXPECT_EQ(g.travel.detour.z, aim->pos.z);
    EXPECT_EQ(g.replottimer, 0);
    // Past the route's last entry the chr heads for the target itself.
    g.routeindex = 2;
    // The old route had five entries, the last being waypoint 6. The new one therefore holds just
    // the fourth and waypoint 6, and index 2 is the empty place after them.
    ASSERT_EQ(g.route[2], nullptr);
    Coord3d at{};
    StanTile* tile = nullptr;
    chrlvActGoposRelated(chr, &at, &tile);
    EXPECT_EQ(at.x, target.x);
    EXPECT_EQ(at.z, target.z);
}

// The two passes differ only in whether the rooms are rendered; the chr is off screen in both.
// Being off screen is therefore not enough for magic travel by itself.
TEST_F(ChrRoute, PlanningAnUnseenChrBehindUnrenderedRoomsStartsMagicTravel) {
    for (bool seen : {false, true}) {
        SCOPED_TRACE(seen);
        ChrRecord* chr = create(790, 190);
        ASSERT_NE(chr, nullptr);
        // Cleared by hand in both passes, so the flag's earlier state has no say in the result.
        chr->prop->flags &= uint8_t(~PROPFLAG_ONSCREEN);
        renderRooms(seen);
        const Coord3d target = {310, 0, 910};
        ASSERT_EQ(plot_course_for_actor(chr, &target, tileAt(310, 910), 0), 1);
        const TravelState& t = chr->act_gopos.travel;
        if (!seen) {
            // Waypoint 1 is the first aim point: 90 across and 230 along.
            EXPECT_EQ(t.mode, TRAVEL_MODE_MAGIC);
            EXPECT_EQ(t.magicdone, 0.0f);
            // The length of the first segment, from (790, 190) to (700, 420), which is about 247.
            EXPECT_NEAR(t.magictotal, std::sqrt(90.0f * 90.0f + 230.0f * 230.0f), 1e-3f);
            // The arc tangent gives about -0.37, and adding a full turn gives 5.91: the model's
            // angle is kept positive.
            EXPECT_NEAR(getsubroty(chr->model), std::atan2(-90.0f, 230.0f) + 2 * 3.14159265f, 1e-2f);
            // Observers see it along the segment.
            chr->act_gopos.travel.magicdone = t.magictotal / 2;
            // Half the segment gives 790 - 45 = 745 and 190 + 115 = 305.
            Coord3d at{};
            chrlvGetPatrolPercentOrPosition(chr, &at);
            EXPECT_NEAR(at.x, 745.0f, 1e-3f);
            EXPECT_NEAR(at.z, 305.0f, 1e-3f);
        } else {
            EXPECT_EQ(t.mode, 0);
        }
    }
}

// ---- The replot timer ----

TEST_F(ChrRoute, TheReplotTimerLiesBetween300And65535) {
    ChrRecord* chr = create(110, 110);
    ASSERT_NE(chr, nullptr);
    const Coord3d target = {310, 0, 910};
    ASSERT_EQ(plot_course_for_actor(chr, &target, tileAt(310, 910), 0), 1);
    // A fixed animation at speed 0.5 makes the stride known, so the timer can be worked out by
    // hand whatever the planning above started.
    AnimHeader* walk = reinterpret_cast<AnimHeader*>(ptr_animation_table + LV_LOCOMOTION_ANIMS[0]);
    modelSetAnimation(chr->model, walk, 0, 0.0f, 0.5f, 0.0f);
    // The distance covered per tick at speed 1. It has to be above zero, because the expected time
    // below divides by it.
    const float stride = chrlvModelScaleAnimationRelated(chr);
    ASSERT_GT(stride, 0.0f);
    EXPECT_NEAR(stride, chrAnimRootSpeed1 * chr->model->scale * 9.999999f, 1e-6f);
    // The time is twice the number of ticks needed, plus 300. The distance is the sum along both
    // axes, so 120 and -40 count as 160 and not as the straight 126. A paused animation would
    // never arrive, so it gets the upper limit, as does a distance too long to count.
    const struct {
        const char* what;
        float speed;
        float dx, dz; // chr to aim point
        int32_t want;
    } cases[] = {
        {"at the aim point", 0.5f, 0, 0, 300},
        {"far at walking speed", 0.5f, 120, -40, 2 * int32_t(160.0f / (0.5f * stride)) + 300},
        {"a paused animation", 0.0f, 120, -40, 65535},
        {"too far to count", 0.5f, 1e9f, 0, 65535},
    };
    GoPosAction& g = chr->act_gopos;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        chr->model->speed = c.speed;
        // The chr is placed back from pad 2 by the row's offsets, so the way from chr to aim point
        // is exactly dx and dz.
        chr->prop->pos = {kPadAt[2][0] - c.dx, 0, kPadAt[2][1] - c.dz};
        g.routeindex = 0;
        // A timer of 0 is what makes the call work out a new one; any other value would just be
        // counted down.
        g.replottimer = 0;
        chrlvPlotCourseRelated(chr);
        EXPECT_EQ(g.replottimer, c.want);
    }
    // Counting down by the frame's ticks, then planning again.
    chr->prop->pos = {110, 0, 110};
    g_ClockTimer = 3;
    // With 3 ticks per frame, 500 goes to 497.
    g.replottimer = 500;
    chrlvPlotCourseRelated(chr);
    EXPECT_EQ(g.replottimer, 497);
    // Now 3 - 3 reaches 0 and the course is planned again. The index goes from 2 back to 0, which
    // shows a fresh route, and the timer stays at 0 so that the next call works it out anew.
    g.replottimer = 3;
    g.routeindex = 2;
    chrlvPlotCourseRelated(chr);
    EXPECT_EQ(g.routeindex, 0);
    EXPECT_EQ(g.replottimer, 0);
    // Nothing happens in magic travel.
    g.travel.mode = TRAVEL_MODE_MAGIC;
    // In ordinary travel a timer of 0 would turn into at least 300 here.
    chrlvPlotCourseRelated(chr);
    EXPECT_EQ(g.replottimer, 0);
}

// ---- Patrols ----

TEST_F(ChrRoute, APatrolStartsAtTheStepWhosePadTheChrStandsBy) {
    // To begin at a pad the chr must be on the pad's tile and also near it: 50 is near enough and
    // 113 is not, while 60 on the neighbouring tile does not count. In the other cases the patrol
    // begins at step 0.
    const struct {
        const char* what;
        float x, z;
        int32_t step;
    } cases[] = {
        {"on waypoint 4's tile, 50 away", 880, 140, 2},
        {"on its tile, 113 away", 930, 180, 0},
        {"60 away on the next tile", 790, 100, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChrRecord* chr = create(c.x, c.z);
        ASSERT_NE(chr, nullptr);
        // A patrol needs no route search, so its age is simply the next draw. It is looked at
        // ahead of time and the seed is put back.
        const uint64_t seed = g_randomSeed;
        const uint32_t r = randomGetNext();
        g_randomSeed = seed;
        // The patrol stores the time it started at, unlike a planned course, which stores -1.
        g_GlobalTimer = 1234;
        set_actor_on_path(chr, path(kNavSouthPath));
        EXPECT_EQ(chr->action, uint8_t(ChrAction::PATROL));
        const PatrolAction& p = chr->act_patrol;
        EXPECT_EQ(p.step, c.step);
        EXPECT_EQ(p.forward, 1);
        EXPECT_EQ(p.travel.age, int32_t(r % 100));
        EXPECT_EQ(p.magicholdoff60, 1234);
        // The path lists waypoint numbers, so the step has to be looked up there before it gives a
        // pad position.
        const int wpIndex = path(kNavSouthPath)->pads[c.step];
        EXPECT_EQ(p.travel.detour.x, kPadAt[wpIndex][0]);
        EXPECT_EQ(p.travel.detour.z, kPadAt[wpIndex][1]);
        EXPECT_TRUE(plays(chr, 0x8204)); // the patrol walk, no weapon in hand
        EXPECT_TRUE(chr->model->looping);
    }
}

TEST_F(ChrRoute, PatrolStepsTurnAtTheEndsOrLoop) {
    // Far from every pad, so both patrols start at step 0 and the visits below can be listed from
    // there.
    ChrRecord* chr = create(500, 500); // by no pad
    ASSERT_NE(chr, nullptr);
    const struct {
        uint8_t path;
        std::vector<int32_t> visits;
    } walks[] = {
        {kNavOpenPath, {0, 1, 2, 3, 2, 1, 0, 1}},
        {kNavLoopPath, {0, 1, 2, 3, 0, 1}},
    };
    for (const auto& w : walks) {
        SCOPED_TRACE(int(w.path));
        set_actor_on_path(chr, path(w.path));
        // The starting step goes in first, which leaves one advance fewer than there are visits.
        std::vector<int32_t> seen = {chr->act_patrol.step};
        for (size_t i = 1; i < w.visits.size(); ++i) {
            const PadRecord* aim = chrlvPatrolAdvanceStep(chr);
            seen.push_back(chr->act_patrol.step);
            EXPECT_EQ(aim, pad(path(w.path)->pads[chr->act_patrol.step]));
        }
        EXPECT_EQ(seen, w.visits);
    }

    // These lookups only look ahead. A negative count flips the direction first and then walks on:
    // from step 2 that gives 1, while from step 0 of the open path it meets the end, turns again
    // and gives 1. On the loop, 0 going back wraps to 3.
    const struct {
        const char* what;
        uint8_t path;
        int32_t step;
        uint8_t forward;
        int32_t n;
        int32_t want;
        uint8_t wantForward;
    } lookups[] = {
        {"the current step", kNavOpenPath, 2, 1, 0, 2, 1},
        {"two on, turning at the end", kNavOpenPath, 2, 1, 2, 2, 0},
        {"one back reverses first", kNavOpenPath, 2, 1, -1, 1, 0},
        {"one back from the start turns", kNavOpenPath, 0, 1, -1, 1, 1},
        {"one back from the start of a loop", kNavLoopPath, 0, 1, -1, 3, 0},
        {"walking back, one on", kNavLoopPath, 0, 0, 1, 3, 0},
    };
    for (const auto& c : lookups) {
        SCOPED_TRACE(c.what);
        set_actor_on_path(chr, path(c.path));
        // Step and direction are written straight into the record, so each row starts where it
        // says and not where set_actor_on_path put the chr.
        chr->act_patrol.step = c.step;
        chr->act_patrol.forward = c.forward;
        // The function changes the direction it is handed, so it gets a copy. The last two checks
        // then show that the patrol itself did not move.
        uint8_t forward = c.forward;
        EXPECT_EQ(chrlvPatrolCalculateStep(chr, &forward, c.n), c.want);
        EXPECT_EQ(forward, c.wantForward);
        EXPECT_EQ(chrlvGetPatrolStepPad(chr, c.n), pad(path(c.path)->pads[c.want]));
        EXPECT_EQ(chr->act_patrol.step, c.step);
        EXPECT_EQ(chr->act_patrol.forward, c.forward);
    }
}

// ---- Finding a way around obstacles ----

TEST_F(ChrRoute, APassageBetweenEqualPointsNeedsNoLineTest) {
    ChrRecord* chr = create(300, 500);
    ASSERT_NE(chr, nullptr);
    const Coord3d p = {300, 0, 500};
    // Marker values: the edge is written only when something blocks the way, so they have to come
    // through unchanged.
    Coord3d a = {1, 2, 3}, b = {4, 5, 6};
    // The saved collision tile is shared by the line tests, and it must be left alone when no line
    // is tested.
    stanSavedColl_tile = chr->prop->floorTile;
    // No tile: any line test would fail.
    EXPECT_EQ(chrlvTestPassage(chr, &p, nullptr, &p, &a, &b, -20, 20, 0x10), 1);
    EXPECT_EQ(chrlvTestPassageNearest(chr, &p, nullptr, &p, &a, &b, -20, 20, 0x10), 1);
    EXPECT_EQ(stanSavedColl_tile, chr->prop->floorTile);
    EXPECT_EQ(a.x, 1.0f);
    EXPECT_EQ(b.z, 6.0f);
    EXPECT_EQ(chrlvWideLineClear(chr, &p, nullptr, &p, 20, 0x10), 1);
}

TEST_F(ChrRoute, APassageThroughTheWallGivesItsEdgeOrdered) {
    ChrRecord* chr = create(300, 500);
    ASSERT_NE(chr, nullptr);
    const Coord3d from = chr->prop->pos;
    // The last row stops at x 385, just 15 from the wall at 400 and so less than the 20 handed to
    // the test: the end point needs clearance too, not just the line to it.
    const struct {
        const char* what;
        Coord3d to;
        int32_t want;
    } cases[] = {
        {"across the open pocket", {300, 0, 250}, 1},
        {"through the wall at x 400", {700, 0, 500}, 0},
        {"ending too near the wall", {385, 0, 500}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Coord3d a{}, b{};
        EXPECT_EQ(chrlvTestPassage(chr, &from, chr->prop->floorTile, &c.to, &a, &b, 0, 20, 0x10), c.want);
        // Checked for clear and blocked ways alike. A bit left behind would take the chr out of
        // other collision tests for good.
        EXPECT_EQ(chr->hidden & ChrHiddenFlag::NO_COLLISION_TESTS, 0);
        if (c.want) continue;
        // The wall along x 400, ordered against the way (+x): a before b in z.
        EXPECT_EQ(a.x, 400.0f);
        EXPECT_EQ(b.x, 400.0f);
        EXPECT_LT(a.z, b.z);
    }
    // (b.z - a.z) u.x - (b.x - a.x) u.z: -10 swaps, then 10 keeps.
    Coord3d a = {0, 0, 10}, b = {0, 0, 0};
    const Coord3d u = {1, 0, 0};
    // The second pass starts from points already in order, which shows that ordering twice changes
    // nothing.
    for (int i = 0; i < 2; ++i) {
        chrlvSwapIfDiffArg2Determinate(&a, &b, &u);
        EXPECT_EQ(a.z, 0.0f);
        EXPECT_EQ(b.z, 10.0f);
    }
}

// The corner lies straight east of the chr, so the expected points can be read off the axes. The
// side decides whether the detour goes to lower or higher z.
TEST_F(ChrRoute, ACornerTryPlacesTheDetourBesideTheCorner) {
    ChrRecord* chr = create(700, 800);
    ASSERT_NE(chr, nullptr);
    const float r = 30.0f, c45 = std::cos(3.14159265f / 4);
    // The game's arc cosine of 1 is 58 pi / 65535, not 0: at k 1 the point lies that angle off the chr.
    const float k1 = r * std::sin(58 * 3.14159265f / 65535) + 1e-3f;
    // At 10 from the corner the chr is inside the clearance of 30, and the detour lies at 45
    // degrees, about 21.2 back along each axis. At exactly 30 it falls on the chr's own spot, 730
    // - 30 = 700, give or take about 0.08.
    const struct {
        const char* what;
        float cornerDx; // corner east of the chr by this
        int32_t side;
        float wantX, wantZ; // relative to the corner
        float tolerance;
    } cases[] = {
        {"inside the clearance, side 1", 10, 1, -r * c45, -r * c45, 1e-3f},
        {"inside the clearance, side 0", 10, 0, -r * c45, r * c45, 1e-3f},
        {"k exactly 1, side 1", r, 1, -r, 0, k1},
        {"k exactly 1, side 0", r, 0, -r, 0, k1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A zeroed state for each row, so a detour seen afterwards was set by this very call.
        TravelState t{};
        Coord3d corner = {700 + c.cornerDx, 0, 800}, scratch{};
        const Coord3d target = {700, 0, 600};
        ASSERT_EQ(chrlvTryCornerDetour(chr, &corner, c.side, &scratch, r, 1, &target, &t, 0, 0x10, 0), 1);
        EXPECT_EQ(t.hasdetour, 1);
        EXPECT_NEAR(t.detour.x, corner.x + c.wantX, c.tolerance);
        EXPECT_NEAR(t.detour.z, corner.z + c.wantZ, c.tolerance);
        // With the steer flag the point goes to the steering target instead.
        TravelState s{};
        // The same corner with the last argument set: the flag for a detour stays clear and the
        // steering is marked as locked instead, on the same point.
        ASSERT_EQ(chrlvTryCornerDetour(chr, &corner, c.side, &scratch, r, 0, &target, &s, 0, 0x10, 1), 1);
        EXPECT_EQ(s.hasdetour, 0);
        EXPECT_EQ(s.steerlocked, 1);
        EXPECT_NEAR(s.steer.x, t.detour.x, 1e-4f);
        EXPECT_NEAR(s.steer.z, t.detour.z, 1e-4f);
    }
    // A chr on the corner itself has nothing to try.
    TravelState t{};
    // With no distance between chr and corner there is no direction to work from, so the call
    // gives 0 and sets no detour.
    Coord3d corner = chr->prop->pos, scratch{};
    EXPECT_EQ(chrlvTryCornerDetour(chr, &corner, 1, &scratch, r, 0, &corner, &t, 0, 0x10, 0), 0);
    EXPECT_EQ(t.hasdetour, 0);
}

// Five failed steps leave the mode as it is and the sixth changes it: mode 1 falls back to 2,
// while mode 3 gives up and returns to 0.
TEST_F(ChrRoute, FailedCornerSearchesFallBackThenHeadStraightForTheAimPoint) {
    ChrRecord* chr = create(500, 500);
    ASSERT_NE(chr, nullptr);
    chr->width = 2000; // no try fits anywhere on the grid
    const Coord3d p = {900, 0, 900};
    const struct {
        uint8_t mode;
        uint8_t after5, after6;
    } cases[] = {{1, 1, 2}, {3, 3, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.mode));
        TravelState t{};
        t.mode = c.mode;
        // Both marks are set beforehand, so the checks at the end can tell that giving up clears
        // them.
        t.hasdetour = 1;
        t.steerlocked = 1;
        t.edgea = {400, 0, 200};
        t.edgeb = {400, 0, 600};
        for (int i = 0; i < 5; ++i) chrlvTravelDetourStep(chr, &t, &p, 0x801D);
        EXPECT_EQ(t.mode, c.after5);
        chrlvTravelDetourStep(chr, &t, &p, 0x801D);
        EXPECT_EQ(t.mode, c.after6);
        // Only mode 3 has run out of tries here, so only then do detour and steering have to be
        // the aim point itself. Mode 1 still has mode 2 to go through.
        if (c.mode == 3) {
            EXPECT_EQ(t.hasdetour, 0);
            EXPECT_EQ(t.steerlocked, 0);
            EXPECT_EQ(t.detour.x, p.x);
            EXPECT_EQ(t.steer.z, p.z);
        }
    }
}

TEST_F(ChrRoute, TheLShapedWallIsPassedByACornerDetour) {
    // From the pocket (waypoint 0) to waypoint 1 across the wall: the chr goes where each settled steering
    // point sends it, as the walk would, until the way to the aim point is clear.
    ChrRecord* chr = create(kPadAt[0][0], kPadAt[0][1]);
    ASSERT_NE(chr, nullptr);
    const Coord3d p = {kPadAt[1][0], 0, kPadAt[1][1]};
    TravelState t{};
    // Points the fresh state at the target; the steps below work from it.
    chrlvTravelAim(chr, &t, &p);
    std::vector<Coord3d> hops;
    bool arrived = false;
    // The limit makes a search that goes round in circles fail at the arrival check and not run
    // on.
    for (int tick = 0; tick < 200 && !arrived; ++tick) {
        // The mode is read before the step, because what counts is the change from 4 to 0 within
        // one step: that is when a steering point has been settled.
        const uint8_t mode = t.mode;
        chrlvTravelDetourStep(chr, &t, &p, 0x801D);
        if (mode != 4 || t.mode != 0) continue;
        // Mode 4 passed: the chr walks to its detour.
        const Coord3d from = chr->prop->pos;
        // The chr is about to be moved there without walking, so the test first makes sure that a
        // straight walk would have been clear.
        ASSERT_EQ(chrlvLineClearToTile(chr, &from, chr->prop->floorTile, &t.steer, nullptr, 0x801D), 1);
        moveTo(chr, t.steer.x, t.steer.z);
        ASSERT_NE(chr->prop->floorTile, nullptr);
        hops.push_back(t.steer);
        // An exact comparison is enough, since heading straight for the target means steering at
        // the target's own coordinates.
        arrived = t.steer.x == p.x && t.steer.z == p.z;
        // Aims again from the new place; otherwise the next steps would go on with the detour just
        // used.
        chrlvTravelAim(chr, &t, &p);
    }
    ASSERT_TRUE(arrived);
    // Down along the wall and round its south end (x 400, z 200): some hop passes below it on the near side.
    ASSERT_GE(hops.size(), 2u);
    // One hop west of x 400 and south of z 200 is proof enough that the way led round the wall's
    // end and not through it.
    bool rounded = false;
    for (const Coord3d& h : hops) rounded |= h.x < 400.0f && h.z < 200.0f;
    EXPECT_TRUE(rounded);
}

// ---- Lookups ----

TEST_F(ChrRoute, APointInsideAChrsOutlineIsNotClear) {
    ChrRecord* chr = create(700, 800);
    ASSERT_NE(chr, nullptr);
    // Registers the prop in the rooms it stands in before the points are tested against it.
    chrUpdatePropRooms(chr->prop);
    PlanePoint* outline = nullptr;
    int32_t count = 0;
    float lo = 0, hi = 0;
    // Called to bring the chr's outline up to date; the values it hands back are not used here.
    chrUpdateCollisionBounds(chr->prop, &outline, &count, &hi, &lo);
    // The outline is a diamond, so the first point, 5 off on each axis, lies inside it, while 25
    // along x is past its corner. The last point is nowhere near the chr.
    const struct {
        Coord3d point;
        int32_t want;
    } cases[] = {{{705, 0, 805}, 0}, {{700 + 25, 0, 800}, 1}, {{100, 0, 100}, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.point.x);
        EXPECT_EQ(chrlvPointClearOfChrs(&c.point, chr->prop->floorTile), c.want);
    }
}

// Either switch turns the trace on by itself. A value of 0, an empty value and no value leave it
// off.
TEST_F(ChrRoute, PlanningIsTracedWhenTheMoveTraceIsOn) {
    const struct {
        const char* move;
        const char* verbose;
        bool on;
    } cases[] = {
        {"1", nullptr, true}, {nullptr, "1", true}, {nullptr, "0", false}, {"", nullptr, false}, {nullptr, "", false},
        {nullptr, nullptr, false},
    };
    ChrRecord* chr = create(110, 110);
    ASSERT_NE(chr, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.move ? c.move : "-") + "/" + (c.verbose ? c.verbose : "-"));
        // The switches live inside the loop body, so each row's settings end before the next row
        // begins.
        testsupport::ScopedSwitch move("HALVO_TRACE_AI_MOVE", c.move);
        testsupport::ScopedSwitch verbose("HALVO_VERBOSE", c.verbose);
        EXPECT_EQ(chrlvMoveTraceOn(), c.on);
        // Capturing starts just before the planning, so the text holds that call's output alone.
        testing::internal::CaptureStderr();
        const Coord3d target = {310, 0, 910};
        plot_course_for_actor(chr, &target, tileAt(310, 910), 0);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.find("[PLOT_COURSE] chr=") != std::string::npos, c.on) << err;
        if (c.on) {
            EXPECT_NE(err.find(" route=6 pos=(110.0,0.0,110.0) dest=(310.0,0.0,910.0) "), std::string::npos);
        }
    }
}

// ---- Indexes that name nothing ----

class ChrRouteBadSetup : public ChrRoute {
protected:
    // Replaces the base SetUp and does not call it, so only this setup is loaded. Waypoint 6 names
    // pad 500, path 1 has the entry 99 in the middle, and path 2 is a loop that leads through
    // waypoint 6.
    void SetUp() override {
        fixture::FxSetupOptions o = navSetup();
        o.waypointPads = {0, 1, 2, 3, 4, 5, 500};
        o.patrolPaths = {{{3, 4, 99, 5}, 1, false}, {{5, 6}, 2, true}};
        start(o);
    }
};

// A bad entry counts as the end of the path. Path 1 is cut to its first two entries, the 5 after
// the 99 is not reached, and the patrol goes to and fro between steps 0 and 1.
TEST_F(ChrRouteBadSetup, AnEntryOutsideTheListEndsThePathAndAPadOutsideIsNoTarget) {
    ChrRecord* chr = create(560, 60);
    ASSERT_NE(chr, nullptr);
    set_actor_on_path(chr, path(1));
    std::vector<int32_t> seen = {chr->act_patrol.step};
    for (int i = 0; i < 4; ++i) {
        ASSERT_NE(chrlvPatrolAdvanceStep(chr), nullptr);
        seen.push_back(chr->act_patrol.step);
    }
    EXPECT_EQ(seen, (std::vector<int32_t>{0, 1, 0, 1, 0}));

    // Waypoint 6 names pad 500: its path ends before it, so the patrol stays on waypoint 5.
    set_actor_on_path(chr, path(2));
    // With waypoint 6 cut off, the loop has a single step, so advancing gives the same pad again
    // and the step stays 0.
    EXPECT_EQ(chrlvPatrolAdvanceStep(chr), pad(5));
    EXPECT_EQ(chr->act_patrol.step, 0);
    // Near where it would lead, the position's waypoint is 5, never 6.
    const Coord3d p = {850, 0, 850};
    EXPECT_EQ(indexOf(chrlvStanPathRelated(&p, tileAt(850, 850))), 5);
    // Tries the middle of each of the 25 tiles, which are 200 wide: 7, for instance, gives column
    // 2 and row 1, so (500, 300). No tile may lead to the waypoint without a pad.
    for (int i = 0; i < 25; ++i)
        EXPECT_NE(get_ptrpreset_in_table_matching_tile(tileAt(float(i % 5) * 200 + 100, float(i / 5) * 200 + 100)), wp(6));
}

} // namespace
