// Routes and steps through the fixture setup's waypoint graphs: seven waypoints in three groups in a
// line, the one-way form and the form with indexes that name nothing, converted by the real loader.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "game/random/random.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/waypoint/waypoint.h"
#include "support/switches.h"
#include "tools/fixture/fixture_setup.h"

namespace {

using namespace fixture;

// The fixture setup with the given graph, converted; freed on destruction.
struct LoadedGraph {
    // Owned heap copy, writable for the converter. It is freed only after the arrays made from it.
    uint8_t* file = nullptr;
    explicit LoadedGraph(FxWaypointGraph graph) {
        FxSetupOptions o;
        o.waypoints = graph;
        const std::vector<uint8_t> bytes = fxSetupBytes(o);
        file = static_cast<uint8_t*>(std::malloc(bytes.size()));
        std::memcpy(file, bytes.data(), bytes.size());
        // Hides the converter's messages. The capture ends inside the constructor because gtest
        // allows one stderr capture at a time and the tests start their own.
        testing::internal::CaptureStderr();
        setupConvertFile(file, uint32_t(bytes.size()));
        testing::internal::GetCapturedStderr();
    }
    ~LoadedGraph() {
        setupFreeConvertedArrays();
        std::free(file);
    }
    // A copy would free the same buffer a second time.
    LoadedGraph(const LoadedGraph&) = delete;
    LoadedGraph& operator=(const LoadedGraph&) = delete;
};

// Maps -1 to null, so the case tables can write "no waypoint" as a plain number.
Waypoint* wp(int32_t i) { return i < 0 ? nullptr : &g_CurrentSetup.waypoints[i]; }

// Seeds the generator so that its next draw modulo n is `start`.
void seedForStart(uint32_t n, uint32_t start) {
    // Tries seeds from 1 upwards and draws from a copy of the state, so on return the generator is
    // seeded but has not advanced and its next real draw is the one tested here. start must be
    // below n, or the loop never ends.
    for (uint64_t seed = 1;; ++seed) {
        randomSetSeed(seed);
        uint64_t state = g_randomSeed;
        if (uint32_t(randomGetNextFrom(&state)) % n == start) return;
    }
}

class WaypointSearch : public ::testing::Test {
protected:
    void SetUp() override {
        // Switches left in the environment could otherwise reseed the generator or add trace
        // output.
        testsupport::clearSwitches({"HALVO_DEBUG", "HALVO_TRACE_TILE_NAME", "HALVO_AUTO_RNG_CALL_SEED_SCRIPT",
                                     "HALVO_AUTO_RNG_CALL_SEED_CALL", "HALVO_AUTO_RNG_CALL_SEED"});
        stanDetermineEOF(nullptr, 0);
        stanLoadFile(nullptr);
        // Starts the draw counter at zero, which the tests rely on when they compare absolute
        // counts.
        pcRandomResetForRun();
    }
};

// One route query. count is the number of slots offered, including the one for the null
// terminator.
struct RouteCase {
    const char* name;
    FxWaypointGraph graph;
    int32_t from, to, count;
    std::vector<int32_t> route; // waypoint indexes before the terminator
};

TEST_F(WaypointSearch, RoutesFollowTheGroupPathAndNeverOverrunTheArray) {
    using G = FxWaypointGraph;
    // The line is split into groups {0, 1, 2}, {3, 4} and {5, 6}. One slot always goes to the
    // terminator, so five slots hold waypoints 0 to 3 and null, and a single slot holds null
    // alone.
    const RouteCase cases[] = {
        {"across three groups", G::ThreeGroups, 0, 6, 10, {0, 1, 2, 3, 4, 5, 6}},
        {"backwards", G::ThreeGroups, 6, 0, 10, {6, 5, 4, 3, 2, 1, 0}},
        {"seven waypoints into five slots", G::ThreeGroups, 0, 6, 5, {0, 1, 2, 3}},
        {"two slots", G::ThreeGroups, 0, 6, 2, {0}},
        {"same group, one slot", G::ThreeGroups, 0, 2, 1, {}},
        {"same group", G::ThreeGroups, 0, 2, 10, {0, 1, 2}},
        {"to itself", G::ThreeGroups, 4, 4, 3, {4}},
        {"across one border", G::ThreeGroups, 2, 3, 10, {2, 3}},
        {"groups one way: no way back to mark", G::OneWay, 0, 6, 10, {}},
        {"waypoints one way: the segment stops", G::OneWay, 0, 2, 10, {0}},
        {"bad indexes skipped", G::BadIndexes, 0, 6, 10, {0, 1, 2, 3, 4, 5, 6}},
        {"the single-group file", G::Line3, 2, 0, 4, {2, 1, 0}},
        {"the next group has no exit: the route ends where it stands", G::NoExit, 0, 6, 10, {0, 1, 2, 3}},
    };
    for (const RouteCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedGraph g(c.graph);
        // Marks untouched slots. It lies far outside the graph's waypoints, so it cannot equal a
        // route entry, and it is only compared. The two extra slots catch writes past count.
        Waypoint* sentinel = wp(0) + 1000;
        std::vector<Waypoint*> out(size_t(c.count) + 2, sentinel);
        testing::internal::CaptureStderr();
        const int32_t used = waypointFindRoute(wp(c.from), wp(c.to), out.data(), c.count);
        testing::internal::GetCapturedStderr();
        // The return value counts the terminator: the full route of seven gives 8, and an empty
        // route gives 1.
        ASSERT_EQ(used, int32_t(c.route.size()) + 1);
        for (size_t k = 0; k < c.route.size(); ++k) EXPECT_EQ(out[k], wp(c.route[k])) << "slot " << k;
        EXPECT_EQ(out[c.route.size()], nullptr);
        for (size_t k = c.route.size() + 1; k < out.size(); ++k) EXPECT_EQ(out[k], sentinel) << "slot " << k;
        EXPECT_EQ(pcRandomGetNextCallCount(), 0u); // routes draw nothing
    }
}

TEST_F(WaypointSearch, RouteLeavesThePathMarksAndWritesNothingWithoutSlots) {
    LoadedGraph g(FxWaypointGraph::ThreeGroups);
    Waypoint* out[8];
    waypointFindRoute(wp(0), wp(6), out, 8);
    // Groups on the route are marked 10000 plus their position along it, so the three groups read
    // 10000, 10001 and 10002.
    for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(g_CurrentSetup.waygroups[i].dist, 10000 + i);
    // The last segment, 5 to 6, left its path marks in group 2.
    EXPECT_EQ(wp(5)->dist, 10000);
    EXPECT_EQ(wp(6)->dist, 10001);

    Waypoint* none = wp(0);
    // With no slots there is no room even for the terminator, so the result is 0 and not 1.
    EXPECT_EQ(waypointFindRoute(wp(0), wp(6), &none, 0), 0);
    EXPECT_EQ(none, wp(0));
}

TEST_F(WaypointSearch, UnreachableTargetInGroupIsMarked9999) {
    LoadedGraph g(FxWaypointGraph::OneWay);
    // Links run only forward here, so the search from 2 never gets to 0. The start keeps its
    // distance of 0 and the target gets the unreachable mark.
    EXPECT_FALSE(waypointMarkPathInGroup(wp(2), wp(0)));
    EXPECT_EQ(wp(0)->dist, 9999);
    EXPECT_EQ(wp(2)->dist, 0);
    // Reached, but waypoint 6 lists no way back: the walk back stops at once.
    EXPECT_TRUE(waypointMarkPathInGroup(wp(5), wp(6)));
    // The target was one step away and had 10000 added. The start still holds its plain distance
    // of 0, because the walk back never got to it.
    EXPECT_EQ(wp(6)->dist, 10001);
    EXPECT_EQ(wp(5)->dist, 0);
}

TEST_F(WaypointSearch, BadIndexesAreReportedAndSkipped) {
    LoadedGraph g(FxWaypointGraph::BadIndexes);
    Waypoint* out[10];
    testing::internal::CaptureStderr();
    // Seven waypoints and the terminator: the bad indexes cost no part of the route.
    EXPECT_EQ(waypointFindRoute(wp(0), wp(6), out, 10), 8);
    const std::string err = testing::internal::GetCapturedStderr();
    for (const char* line : {"[WAYPOINT] ERROR: waygroup index 8 names nothing; skipped\n",
                             "[WAYPOINT] ERROR: waypoint index 99 names nothing; skipped\n",
                             "[WAYPOINT] ERROR: waypoint index 50 names nothing; skipped\n"})
        EXPECT_NE(err.find(line), std::string::npos) << line << err;
}

TEST_F(WaypointSearch, WithoutWaygroupsNothingIsFound) {
    LoadedGraph g(FxWaypointGraph::ThreeGroups);
    Waygroup* groups = g_CurrentSetup.waygroups;
    // Taken away only for the calls below and put back at the end, before the graph is destroyed.
    g_CurrentSetup.waygroups = nullptr;
    Waypoint* out[4] = {wp(1), wp(1), wp(1), wp(1)};
    // The only slot used is the terminator's, which replaces the old entry in out[0].
    EXPECT_EQ(waypointFindRoute(wp(0), wp(2), out, 4), 1);
    EXPECT_EQ(out[0], nullptr);
    EXPECT_EQ(waypointFindStepAwayFrom(wp(1), wp(0)), nullptr);
    g_CurrentSetup.waygroups = groups;
}

// picked is a position in the list and not a waypoint index: position 1 of {3, 4, 5, 6} is
// waypoint 4. It is -1 when nothing matches.
struct PickCase {
    std::vector<int32_t> matches; // list positions whose mark is the wanted one
    uint32_t start;               // the draw modulo 4
    int32_t picked;
};

TEST_F(WaypointSearch, RandomPickScansFromTheDrawThenWraps) {
    LoadedGraph g(FxWaypointGraph::ThreeGroups);
    const int32_t list[] = {3, 4, 5, 6, -1};
    // With matches at 1 and 3, a start of 2 tests 2 and then finds 3. With matches at 0 and 1, the
    // same start tests 2 and 3, wraps and finds 0.
    const PickCase cases[] = {
        {{1}, 2, 1}, {{1}, 0, 1}, {{1}, 1, 1}, {{1, 3}, 2, 3}, {{1, 3}, 0, 1},
        {{0, 1}, 2, 0}, {{0, 1}, 1, 1}, {{}, 3, -1},
    };
    for (const PickCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "start " << c.start << ", first match " << (c.matches.empty() ? -1 : c.matches[0]));
        // Clears the marks of the case before, since all cases share one graph.
        for (int32_t k = 0; k < 4; ++k) wp(list[k])->dist = 3;
        for (int32_t k : c.matches) wp(list[k])->dist = 7;
        seedForStart(4, c.start);
        const uint64_t calls = pcRandomGetNextCallCount();
        EXPECT_EQ(waypointPickRandom(list, 7, false), c.picked);
        // One draw is made even when no entry matches.
        EXPECT_EQ(pcRandomGetNextCallCount(), calls + 1);
    }
    // Group marks for group lists; an empty list draws nothing.
    for (int32_t i = 0; i < 3; ++i) g_CurrentSetup.waygroups[i].dist = i;
    const int32_t groupList[] = {0, 1, 2, -1};
    EXPECT_EQ(waypointPickRandom(groupList, 2, true), 2);
    const int32_t empty[] = {-1};
    const uint64_t calls = pcRandomGetNextCallCount();
    EXPECT_EQ(waypointPickRandom(empty, 3, false), -1);
    EXPECT_EQ(pcRandomGetNextCallCount(), calls);
}

// One query for a step away, with the number of random draws it must use. The count matters
// because an extra draw would shift every later random result.
struct StepCase {
    const char* name;
    int32_t current, avoid, step; // step -1: none
    uint64_t draws;
};

TEST_F(WaypointSearch, StepAwayLeadsAwayFromTheAvoidedWaypoint) {
    // Within the avoided waypoint's own group, 2 has a neighbour outside the group and needs one
    // draw, while 1 and 6 have none and need two. With no farther group to go to, 5 still moves on
    // to 6, but 6 and 0 are at the ends of the line and get no step.
    const StepCase cases[] = {
        {"dead end whose only neighbour is nearer", 6, 5, -1, 2},
        {"same group, one step farther", 1, 0, 2, 2},
        {"same group, a neighbour outside the group", 2, 0, 3, 1},
        {"towards a group farther away, through the group", 3, 0, 4, 1},
        {"towards a group farther away, at the exit", 4, 0, 5, 1},
        {"no farther group: farther from the nearer group's border", 5, 0, 6, 1},
        {"no farther group, at the far end", 6, 0, -1, 1},
        {"no farther group, the far end of the first group", 0, 6, -1, 1},
        {"no farther group, inside the first group", 2, 6, 1, 1},
    };
    for (const StepCase& c : cases) {
        SCOPED_TRACE(c.name);
        LoadedGraph g(FxWaypointGraph::ThreeGroups);
        // Runs after the graph is loaded, so the count below covers this one call.
        pcRandomResetForRun();
        EXPECT_EQ(waypointFindStepAwayFrom(wp(c.current), wp(c.avoid)), wp(c.step));
        EXPECT_EQ(pcRandomGetNextCallCount(), c.draws);
    }
}

TEST_F(WaypointSearch, StepAwayWithoutNeighboursDrawsNothing) {
    LoadedGraph g(FxWaypointGraph::OneWay);
    // Waypoint 6 has no neighbours; group 2 has no neighbour groups.
    EXPECT_EQ(waypointFindStepAwayFrom(wp(6), wp(5)), nullptr);
    // The avoided waypoint is in another group here, so this takes the path that looks for a
    // farther group.
    EXPECT_EQ(waypointFindStepAwayFrom(wp(5), wp(0)), nullptr);
    EXPECT_EQ(pcRandomGetNextCallCount(), 0u);
}

} // namespace
