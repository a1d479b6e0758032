// The stall watchdog, its thread's seconds stepped by the test: the threshold, arming and pause, when
// reports come, what they hold, the active-list walk and its integrity lines, the report's size limit,
// the log file and the synthetic stall.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "platform/boot/crash.h"
#include "platform/watchdog/watchdog.h"
#include "platform/watchdog/watchdog_local.h"
#include "support/switches.h"
#include "support/temp_dir.h"
#include "support/watchdog_steps.h"

namespace {

using testsupport::ScopedSwitch;
using testsupport::SteppedWatchdog;

// A prop pool as the game lays it out: records of 88 bytes, the next link at byte 64.
constexpr int kRecordBytes = 88;
// A link is stored as a raw pointer. On a 64-bit build it takes bytes 64 to 71, well inside the
// 88-byte record.
constexpr int kNextAt = 64;

// Backing bytes for an active list that a test wires up itself, sound or broken. The bytes start
// as zero, so a record never linked ends the list. Links and views are plain pointers into
// `bytes_`, which keeps its size after construction; the pool has to outlive whatever walks them.
class Pool {
public:
    explicit Pool(int records) : records_(records), bytes_(size_t(records) * kRecordBytes) {}
    // Only computes an address and checks nothing, so tests can ask for bad ones on purpose: slot
    // 600 of a 600-record pool is just past the end, and a nonzero byte points into the middle of
    // a record.
    const void* at(int slot, int byte = 0) const { return bytes_.data() + size_t(slot) * kRecordBytes + byte; }
    // Copies the pointer in as bytes, since the storage is an unsigned char array and holds no
    // pointer objects. The target may be any address, on a record or not.
    void link(int from, const void* to) {
        std::memcpy(bytes_.data() + size_t(from) * kRecordBytes + kNextAt, &to, sizeof to);
    }
    // Links the slots in order, the last one's link left as it is; the first is the head.
    const void* chain(std::initializer_list<int> slots) {
        // The list must not be empty, as its first slot is read for the head. {5, 9, 2} links 5 to
        // 9 and 9 to 2, and slot 2 ends the list if nothing linked it before. {7, 8, 7} links 7 to
        // 8 and 8 back to 7, a cycle.
        const int* s = slots.begin();
        for (size_t i = 0; i + 1 < slots.size(); ++i) link(s[i], at(s[i + 1]));
        return at(*s);
    }
    // The head is passed in because one pool can hold several separate chains; each view picks the
    // one to walk.
    WatchdogPropPool view(const void* head) const {
        return WatchdogPropPool{bytes_.data(), records_, kRecordBytes, kNextAt, head};
    }

private:
    int records_;
    std::vector<unsigned char> bytes_;
};

// What the game hands each breadcrumb in these tests.
WatchdogGameState s_game;
// Installed as the game hook by `SetUp`. It copies `s_game` as it stands at the call, so a test
// changes what the next breadcrumb holds by editing `s_game` between frames.
void gameState(WatchdogGameState* out) { *out = s_game; }

// Counts the places where `what` begins. The search moves on by one character, so overlapping
// matches count too; `what` must not be empty.
int count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Resets the process-wide switches, hook and counters around each test. The tests drive the
// watchdog from both sides: `frames` plays the game thread, and `seconds` of the stepped watchdog
// stands for the time its own thread would see pass.
class Watchdog : public ::testing::Test {
protected:
    void SetUp() override {
        // A switch set in the environment of the test run would otherwise change thresholds or
        // turn the watchdog off.
        testsupport::clearSwitches({"HALVO_NO_WATCHDOG", "HALVO_WATCHDOG_STALL_SECS", "HALVO_WATCHDOG_TEST"});
        // Also drops any pool view left by an earlier test, whose pool no longer exists.
        s_game = WatchdogGameState{};
        portWatchdogSetGameHook(gameState);
        g_frame_count_diag = 0;
        g_portWatchdogAiChrnum = -1;
        g_portWatchdogAiOpcode = -1;
        g_portWatchdogDynVtxUsed = 0;
    }
    void TearDown() override {
        portWatchdogSetGameHook(nullptr);
        testsupport::clearSwitches({"HALVO_NO_WATCHDOG", "HALVO_WATCHDOG_STALL_SECS", "HALVO_WATCHDOG_TEST"});
    }
    static void frames(int n) {
        for (int i = 0; i < n; ++i) {
            // The frame counter moves before the tick, so the first breadcrumb pairs heartbeat 0
            // with frame 1. The two counters are separate, and a test may start the frame counter
            // elsewhere.
            ++g_frame_count_diag;
            portWatchdogFrameTick();
        }
    }
    // n frames within one of the thread's seconds: its check sees the heartbeat move, and a stall
    // counts from the next.
    static void play(SteppedWatchdog& w, int n) {
        frames(n);
        w.seconds(1);
    }
    // The dumps in the log after each of n seconds.
    static std::vector<int> dumpsEachSecond(SteppedWatchdog& w, int n) {
        // Each entry is the total in the log so far, not the number new in that second: {0, 0, 0,
        // 0, 1, 1} means one report, in the fifth second.
        std::vector<int> out;
        for (int i = 0; i < n; ++i) {
            w.seconds(1);
            out.push_back(count(w.log(), "SIM STALL"));
        }
        return out;
    }
};

// Unset, empty and non-numeric text fall back to 5 seconds, numbers below 2 are raised to 2, and a
// 0x prefix is read as hexadecimal.
TEST_F(Watchdog, TheThresholdIsTheSwitchsSecondsAndNeverBelowTwo) {
    const struct {
        const char* value;
        int seconds;
    } cases[] = {{nullptr, 5}, {"", 5}, {"0", 2}, {"1", 2}, {"-3", 2}, {"2", 2}, {"7", 7}, {"0x3", 3}, {"soon", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        // Declared before the watchdog, so the switch is in place when it starts and is taken back
        // only after it is gone.
        const ScopedSwitch secs("HALVO_WATCHDOG_STALL_SECS", c.value);
        SteppedWatchdog w;
        portWatchdogLoadEnd();
        play(w, 1);
        testing::internal::CaptureStderr();
        // Checks the edge from both sides: no report one second short of the threshold, and one as
        // soon as it is reached. For the value "1" that is silence after one second and a report
        // after two.
        w.seconds(c.seconds - 1);
        EXPECT_EQ(w.log(), "");
        w.seconds(1);
        testing::internal::GetCapturedStderr();
        EXPECT_NE(w.log().find("heartbeat frozen for ~" + std::to_string(c.seconds) + "s (hb=1 "), std::string::npos)
            << w.log();
    }
}

TEST_F(Watchdog, SwitchedOffOrWithoutItsThreadItNeitherBeatsNorReports) {
    const struct {
        const char* name;
        const char* noWatchdog;
        bool threadStarts;
        bool armed;
    } cases[] = {
        {"on by default", nullptr, true, true},   {"empty is the default", "", true, true},
        {"\"0...\" leaves it on", "0off", true, true}, {"\"1\" turns it off", "1", true, false},
        {"any other text too", "yes", true, false}, {"the thread cannot start", nullptr, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ScopedSwitch off("HALVO_NO_WATCHDOG", c.noWatchdog);
        testing::internal::CaptureStderr();
        SteppedWatchdog w(c.threadStarts);
        const std::string startLines = testing::internal::GetCapturedStderr();
        const std::string failed = "[WATCHDOG] SDL_CreateThread failed: no threads here (watchdog disabled)\n";
        EXPECT_EQ(startLines, c.threadStarts ? "" : failed);
        EXPECT_EQ(watchdogArmed(), c.armed);
        portWatchdogLoadEnd();
        // Pausing and resuming must not wake a watchdog that is off: `watchdogRunning` stays false
        // and the heartbeat stays 0. With an armed one the pair leaves it running again.
        portWatchdogSetPaused(1);
        portWatchdogSetPaused(0);
        frames(3);
        EXPECT_EQ(watchdogHeartbeat(), c.armed ? 3u : 0u);
        EXPECT_EQ(watchdogRunning(), c.armed);
        testing::internal::CaptureStderr();
        // Far past the default threshold of 5 seconds, so an armed watchdog has to speak and a
        // silent one is really off.
        w.seconds(30);
        EXPECT_EQ(testing::internal::GetCapturedStderr().empty(), !c.armed);
        EXPECT_EQ(w.log().empty(), !c.armed);
    }
}

// No frame is played after the load ends, so the count has to start at `portWatchdogLoadEnd`.
// Counted from the last frame, the 20 seconds of loading would bring a report in the first second.
TEST_F(Watchdog, AStallDuringALoadIsNoneAndTheCountStartsAgainOnceArmed) {
    SteppedWatchdog w;
    portWatchdogLoadEnd();
    play(w, 3);
    portWatchdogLoadBegin();
    EXPECT_EQ(dumpsEachSecond(w, 20), std::vector<int>(20, 0));
    portWatchdogLoadEnd();
    testing::internal::CaptureStderr();
    EXPECT_EQ(dumpsEachSecond(w, 6), (std::vector<int>{0, 0, 0, 0, 1, 1}));
    testing::internal::GetCapturedStderr();
}

TEST_F(Watchdog, APausedGameIsNoStallAndTheCountStartsAgainOnResuming) {
    SteppedWatchdog w;
    portWatchdogLoadEnd();
    play(w, 2);
    // Three seconds of a stall that the pause must wipe out. If they were kept, the report would
    // come two seconds after resuming instead of five.
    w.seconds(3);
    portWatchdogSetPaused(1);
    EXPECT_TRUE(watchdogPaused());
    EXPECT_EQ(dumpsEachSecond(w, 15), std::vector<int>(15, 0));
    portWatchdogSetPaused(0);
    testing::internal::CaptureStderr();
    EXPECT_EQ(dumpsEachSecond(w, 5), (std::vector<int>{0, 0, 0, 0, 1}));
    testing::internal::GetCapturedStderr();
}

TEST_F(Watchdog, AStallGetsTwoReportsThenSilenceAndANewStallStartsOver) {
    SteppedWatchdog w;
    portWatchdogLoadEnd();
    play(w, 4);
    testing::internal::CaptureStderr();
    // The first report comes at the threshold, 5 seconds, and the second at twice that, 10
    // seconds. Nothing follows, however long the stall lasts.
    std::vector<int> expected = {0, 0, 0, 0, 1, 1, 1, 1, 1, 2, 2, 2};
    EXPECT_EQ(dumpsEachSecond(w, 12), expected);
    EXPECT_EQ(dumpsEachSecond(w, 30), std::vector<int>(30, 2));
    // One frame ends the old stall, so the next one has both of its reports again. Its first
    // raises the total from 2 to 3 after five more seconds.
    play(w, 1);
    EXPECT_EQ(dumpsEachSecond(w, 5), (std::vector<int>{2, 2, 2, 2, 3}));
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string log = w.log();
    // Standard error and the log get the same bytes.
    EXPECT_EQ(err, log);
    EXPECT_EQ(count(log, "heartbeat frozen for ~5s (hb=4 frame=4 stage=0, dump 1/2)"), 1);
    EXPECT_EQ(count(log, "heartbeat frozen for ~10s (hb=4 frame=4 stage=0, dump 2/2)"), 1);
    EXPECT_EQ(count(log, "heartbeat frozen for ~5s (hb=5 frame=5 stage=0, dump 1/2)"), 1);
    EXPECT_EQ(count(log, "[WATCHDOG] end of stall dump 1/2 (process left running for capture)\n\n"), 2);
    EXPECT_EQ(count(log, "[WATCHDOG] end of stall dump 2/2 (process left running for capture)\n\n"), 1);
}

// Without a single frame there is no breadcrumb to take values from, yet the head line still shows
// frame 42 and stage 34. The whole report is compared, which also fixes the order of its parts.
TEST_F(Watchdog, AStallBeforeTheFirstFrameShowsTheEmptyRangeAndNoBreadcrumb) {
    g_frame_count_diag = 42;
    s_game.stage = 34;
    SteppedWatchdog w;
    portWatchdogLoadEnd();
    testing::internal::CaptureStderr();
    w.seconds(5);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(w.log(), "\n[WATCHDOG] SIM STALL: heartbeat frozen for ~5s (hb=0 frame=42 stage=34, dump 1/2)\n"
                       "[WATCHDOG] active-list integrity: OK (0 node(s), no cycle)\n"
                       "[WATCHDOG] breadcrumb ring (oldest -> newest, 0..0):\n"
                       "[WATCHDOG] thread sampling unavailable on this platform (breadcrumbs + stall block only)\n"
                       "[WATCHDOG] end of stall dump 1/2 (process left running for capture)\n\n");
}

// The ring keeps the last 120 frames. After 130 frames, heartbeats 0 to 129, the first ten are
// overwritten and 10..129 remain. One frame gives the range 0..0, the same as an empty ring, so
// the number of lines is checked as well.
TEST_F(Watchdog, TheRingListsTheFramesItStillHoldsFromTheOldest) {
    const struct {
        int frames;
        const char* range;
        int lines;
        const char* oldest;
        const char* newest;
    } cases[] = {
        {1, "0..0", 1, "0 ", "0 "},
        {3, "0..2", 3, "0 ", "2 "},
        {120, "0..119", 120, "0 ", "119 "},
        {130, "10..129", 120, "10 ", "129 "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        SteppedWatchdog w;
        portWatchdogLoadEnd();
        play(w, c.frames);
        testing::internal::CaptureStderr();
        w.seconds(5);
        testing::internal::GetCapturedStderr();
        const std::string log = w.log();
        EXPECT_EQ(count(log, std::string("(oldest -> newest, ") + c.range + "):\n"), 1) << log;
        EXPECT_EQ(count(log, "[WATCHDOG]   hb="), c.lines);
        const size_t first = log.find("[WATCHDOG]   hb=");
        const size_t last = log.rfind("[WATCHDOG]   hb=");
        ASSERT_NE(first, std::string::npos);
        const size_t hb = std::strlen("[WATCHDOG]   hb=");
        // Compares the text straight after "hb=". The expected number ends in a space, so "1 "
        // would not pass for "10 ".
        EXPECT_EQ(log.compare(first + hb, std::strlen(c.oldest), c.oldest), 0) << log.substr(first, 40);
        EXPECT_EQ(log.compare(last + hb, std::strlen(c.newest), c.newest), 0) << log.substr(last, 40);
    }
}

TEST_F(Watchdog, ABreadcrumbHoldsTheFramesGameStateAndTheLastAiCommand) {
    // Declared before the watchdog so that it outlives it: `s_game` holds pointers into the pool
    // that are followed at each frame.
    Pool pool(600);
    s_game = WatchdogGameState{34, 2, 4, 1, pool.view(pool.chain({5, 9, 2}))};
    SteppedWatchdog w;
    portWatchdogLoadEnd();
    // Set to 10 so that frame and heartbeat differ in the report: the first frame played is
    // heartbeat 0 and frame 11.
    g_frame_count_diag = 10;
    g_portWatchdogAiChrnum = 3;
    g_portWatchdogAiOpcode = 0x2A;
    g_portWatchdogDynVtxUsed = 112;
    frames(1);
    g_portWatchdogAiChrnum = -1;
    g_portWatchdogAiOpcode = 7;
    // Changed between the two frames, so the first breadcrumb must keep its own walk of 3 props
    // while the second meets the cycle 1, 4, 1. On a cycle the prop count runs up to the cap of
    // 600.
    s_game.props.head = pool.chain({1, 4, 1});
    play(w, 1);
    testing::internal::CaptureStderr();
    w.seconds(5);
    testing::internal::GetCapturedStderr();
    const std::string log = w.log();
    EXPECT_NE(log.find("[WATCHDOG]   hb=0 frame=11 stage=34 clk=2 props=3 walk=0 chrs=4 ai_chr=3 ai_op=0x2A "
                       "dynvtx=112 dynovf=1\n"
                       "[WATCHDOG]   hb=1 frame=12 stage=34 clk=2 props=600 walk=1 chrs=4 ai_chr=-1 ai_op=0x07 "
                       "dynvtx=112 dynovf=1\n"),
              std::string::npos)
        << log;
    // The head and the integrity line are the last frame's.
    EXPECT_NE(log.find("(hb=2 frame=12 stage=34, dump 1/2)\n"
                       "[WATCHDOG] active-list integrity: CYCLE \u2014 slot 1 revisited after 2 node(s)\n"),
              std::string::npos)
        << log;
}

// Calls the walk directly, without a running watchdog. A pointer that is not on the start of a
// record inside the pool must stop the walk before it is read, and the prop count then holds only
// the good nodes before it.
TEST_F(Watchdog, TheWalkFollowsOnlyPointersOnTheRecordsOfThePool) {
    Pool pool(600);
    const void* clean = pool.chain({5, 9, 2});
    const void* cycle = pool.chain({7, 8, 7});
    const void* midRecord = pool.chain({20, 21});
    pool.link(21, pool.at(30, 44));
    const void* pastTheEnd = pool.chain({40});
    pool.link(40, pool.at(600));
    Pool big(602);
    // Links slots 0 to 600, which makes 601 nodes with a null after the last. The pool has 602
    // records, so each pointer is good and only the cap of 600 nodes can stop the walk.
    for (int i = 0; i + 1 < 601; ++i) big.link(i, big.at(i + 1));

    // The report prints the bad address with %p, which differs from run to run, so the expected
    // lines are formatted from the same pointers.
    char expectInvalid[128], expectPastEnd[128];
    std::snprintf(expectInvalid, sizeof expectInvalid,
                  "[WATCHDOG] active-list integrity: INVALID pointer %p after 2 node(s)\n", pool.at(30, 44));
    std::snprintf(expectPastEnd, sizeof expectPastEnd,
                  "[WATCHDOG] active-list integrity: INVALID pointer %p after 1 node(s)\n", pool.at(600));
    const struct {
        const char* name;
        WatchdogPropPool view;
        int props, status;
        std::string line;
    } cases[] = {
        {"empty list", pool.view(nullptr), 0, 0, "[WATCHDOG] active-list integrity: OK (0 node(s), no cycle)\n"},
        {"clean list", pool.view(clean), 3, 0, "[WATCHDOG] active-list integrity: OK (3 node(s), no cycle)\n"},
        {"two-node cycle", pool.view(cycle), 600, 1,
         "[WATCHDOG] active-list integrity: CYCLE \u2014 slot 7 revisited after 2 node(s)\n"},
        {"pointer into a record", pool.view(midRecord), 2, 2, expectInvalid},
        {"pointer past the pool", pool.view(pastTheEnd), 1, 2, expectPastEnd},
        {"601 linked nodes", big.view(big.at(0)), 600, 1,
         "[WATCHDOG] active-list integrity: walk exceeded pool size (600) without NULL \u2014 corrupt\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // `dumpActiveListIntegrity` appends to the shared report buffer. Emptying it first leaves
        // just this case's line to compare.
        watchdogReset();
        const WatchdogWalk walk = watchdogWalkActiveList(c.view);
        EXPECT_EQ(walk.props, c.props);
        EXPECT_EQ(walk.status, c.status);
        dumpActiveListIntegrity(walk);
        EXPECT_EQ(std::string(watchdogDumpText()), c.line);
    }
    watchdogReset();
}

TEST_F(Watchdog, TheDashIsWrittenInUtf8) {
    watchdogReset();
    WatchdogWalk walk;
    walk.integrity = WatchdogIntegrity::Cycle;
    dumpActiveListIntegrity(walk);
    EXPECT_NE(std::string(watchdogDumpText()).find("CYCLE \xE2\x80\x94 slot"), std::string::npos);
    watchdogReset();
}

TEST_F(Watchdog, AReportPastItsBufferIsCutAt49151Bytes) {
    SteppedWatchdog w;
    portWatchdogLoadEnd();
    play(w, 130);
    const std::string block(1000, 'x');
    // Puts 40,000 bytes into the buffer ahead of the report. That leaves 9,151 of the 49,151, too
    // few for the 120 breadcrumb lines that follow, so the report is cut short.
    for (int i = 0; i < 40; ++i) dumpf("%s", block.c_str());
    testing::internal::CaptureStderr();
    w.seconds(5);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string log = w.log();
    EXPECT_EQ(log.size(), 49151u);
    EXPECT_EQ(err, log);
    EXPECT_EQ(log.compare(0, 40000, std::string(40000, 'x')), 0);
    // The buffer is emptied once the report is out, so the next report starts from nothing.
    EXPECT_EQ(watchdogDumpLength(), 0);

    // Once full, nothing more is added.
    for (int i = 0; i < 60; ++i) dumpf("%s", block.c_str());
    EXPECT_EQ(watchdogDumpLength(), 49151);
    dumpf("more");
    EXPECT_EQ(watchdogDumpLength(), 49151);
    EXPECT_EQ(std::strlen(watchdogDumpText()), 49151u);
}

TEST_F(Watchdog, TheLogIsAppendedAndOnlyItsOwnerReadsIt) {
    SteppedWatchdog w;
    ASSERT_TRUE(testsupport::writeFile(w.dir() / "stall_watchdog.log", "earlier run\n"));
    portWatchdogLoadEnd();
    play(w, 1);
    testing::internal::CaptureStderr();
    w.seconds(10);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(w.log().rfind("earlier run\n\n[WATCHDOG] SIM STALL", 0), 0u);
    EXPECT_EQ(count(w.log(), "SIM STALL"), 2);

    // A log made by the report itself.
    std::remove((w.dir() / "stall_watchdog.log").c_str());
    // Ends the stall that has already used up its two reports. Without this frame the watchdog
    // would stay silent and no new log would be made.
    play(w, 1);
    testing::internal::CaptureStderr();
    w.seconds(5);
    testing::internal::GetCapturedStderr();
    struct stat st {};
    ASSERT_EQ(::stat((w.dir() / "stall_watchdog.log").c_str(), &st), 0);
    // Checked on a log the report created itself, since the earlier one got its permissions from
    // the test's own `writeFile`.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(count(w.log(), "SIM STALL"), 1);
}

// Both lengths fit three thresholds plus 2 seconds: 3 * 5 + 2 = 17 and 3 * 2 + 2 = 8. The second
// report is due at twice the threshold, after 10 or 4 seconds, so it falls within the sleep.
TEST_F(Watchdog, TheSyntheticStallSleepsOnceAtHeartbeat600LongEnoughForBothReports) {
    const struct {
        const char* secs;
        uint32_t ms;
    } cases[] = {{nullptr, 17000}, {"2", 8000}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.secs ? c.secs : "(default)");
        const ScopedSwitch test("HALVO_WATCHDOG_TEST", "1");
        const ScopedSwitch secs("HALVO_WATCHDOG_STALL_SECS", c.secs);
        SteppedWatchdog w;
        portWatchdogLoadEnd();
        testing::internal::CaptureStderr();
        // 600 frames use heartbeats 0 to 599, so nothing sleeps yet. The next tick is the one at
        // heartbeat 600.
        frames(600);
        EXPECT_TRUE(SteppedWatchdog::sleeps().empty());
        frames(1);
        const std::string lines = testing::internal::GetCapturedStderr();
        EXPECT_EQ(SteppedWatchdog::sleeps(), std::vector<uint32_t>{c.ms});
        EXPECT_EQ(lines, "[WATCHDOG-TEST] synthetic sim stall: sleeping " + std::to_string(c.ms) +
                             " ms at heartbeat 600\n[WATCHDOG-TEST] synthetic stall over; sim resumes\n");
        // The heartbeat has moved past 600, and further frames must not sleep again.
        frames(200);
        EXPECT_EQ(SteppedWatchdog::sleeps().size(), 1u);
    }
    // Without the switch the game never sleeps.
    SteppedWatchdog w;
    portWatchdogLoadEnd();
    frames(700);
    EXPECT_TRUE(SteppedWatchdog::sleeps().empty());
}

} // namespace
