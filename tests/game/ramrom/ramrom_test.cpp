// Demos: names, the header's bytes, starting and setting up a playback, the block step and the playback
// hook's checks and stop events, recording through a live ring, the alignment aids, the host-area starts
// and the demo traces.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "formats/ramrom_format.h"
#include "game/chr/chr.h"
#include "game/clock/clock.h"
#include "game/file/file.h"
#include "game/front/front.h"
#include "game/front/front_local.h"
#include "game/front/front_rules.h"
#include "game/joy/joy.h"
#include "game/player/player.h"
#include "game/ramrom/ramrom.h"
#include "game/ramromplay/ramromplay.h"
#include "game/random/random.h"
#include "game/tavoview/tavoview.h"
#include "platform/sdl/platform_sdl.h"
#include "support/demo_playback.h"
#include "support/fake_host.h"
#include "support/standard_image.h"
#include "support/switches.h"
#include "support/text_lines.h"

namespace {

using fixture::FxDemo;
using fixture::FxDemoBlock;
using testsupport::linesWith;

// The hook table takes plain function pointers, so this wraps the game's flag in a function of the
// matching shape.
int demoPlaying() { return get_is_ramrom_flag(); }
// The entries are matched by position: the playing query must stay third, and the null hooks are
// ones these tests give no function.
const PlatformGameHooks kHooks = {nullptr, nullptr, demoPlaying, nullptr, nullptr, nullptr};

// The default is one sample set for one controller with stick and buttons at zero. Such a block
// takes 8 bytes in the stream: a 4-byte head and 4 bytes for the sample. The check byte is left
// alone, which gives a block that passes; a test that wants a bad one sets `check` itself.
FxDemoBlock block(uint8_t speed, uint8_t seed, std::vector<std::vector<std::array<uint8_t, 4>>> sets = {{{0, 0, 0, 0}}}) {
    FxDemoBlock b;
    b.speed = speed;
    b.seed = seed;
    b.sets = std::move(sets);
    return b;
}

// With `terminator` false the stream just ends after its last block, for tests that place the end
// of the data themselves.
FxDemo demoOf(const ramromfmt::Header& header, std::vector<FxDemoBlock> blocks, bool terminator = true) {
    FxDemo d;
    d.header = header;
    d.blocks = std::move(blocks);
    d.terminator = terminator;
    return d;
}

// Drives playback by hand, without the game's main loop. A playback test calls play() first and
// then frame() once for each game frame; recording tests skip both and call the recorder directly.
// The state under test is global, so SetUp and TearDown both reset it.
class Demo : public ::testing::Test {
protected:
    void SetUp() override {
        ramromReset();
        joyResetForTest(); // controller 1's ring active, as at boot (scripted pads leave the playback ring)
        joyInit();
        platformSetGameHooks(&kHooks);
        // Both timers start at zero because the end of a demo is judged from the timer and from
        // how far it moved this frame.
        g_GlobalTimer = g_ClockTimer = 0;
        // A stop switches the camera to the end fade, so starting from first person lets a test
        // tell a stopped demo from a running one.
        g_CameraMode = CAMERA_FIRST_PERSON;
    }
    void TearDown() override {
        // The demo is ended while its image is still lent, and the image is given back after that.
        testsupport::endDemo();
        rom_.giveBack();
        platformSetGameHooks(nullptr);
        g_GlobalTimer = g_ClockTimer = 0;
        joyInit();
        testsupport::clearSwitches({"HALVO_TRACE_RAMROM_BLOCKS", "HALVO_TRACE_RAMROM_LOOP",
                                    "HALVO_TRACE_RAMROM_LOOP_BUDGET", "HALVO_TRACE_RAMROM_UPCOMING"});
    }
    // Plays the demo from a blank image that holds it, set up as at the stage load.
    void play(const FxDemo& demo) {
        // The image is held in a member so that it lives on through the frames that read from it
        // after play() returns. A failed ASSERT below leaves play() but not the calling test.
        img_ = testsupport::demoImage(demo);
        ASSERT_TRUE(rom_.lend(img_));
        ASSERT_TRUE(testsupport::startDemo(img_));
        // Ring 1 is the one playback fills; ring 0 stays the live controllers' ring.
        ring_ = joyGetContData(1);
    }
    // One game frame of playback: the block step, then the hook, with the generator's low byte made the
    // block's seed byte unless told otherwise.
    void frame(bool matchSeed = true) {
        // The block step has to come first: it loads the block whose seed, check and samples the
        // hook then works on.
        iterate_ramrom_entries_handle_camera_out();
        // Most tests are not about the generator, so the seed is made to agree with the loaded
        // block just before the hook compares them. Passing false leaves the seed as the test set
        // it.
        if (matchSeed) setSeedLow(current().blockRandSeed);
        // The hook returns the ring slot it filled last, and that becomes the starting point for
        // the next frame.
        index_ = ramrom_replay_handler(ring_->samples, index_);
    }
    // Playback compares the low byte alone, so the upper 56 bits are kept: 0x0102030405060708 with
    // low 0x44 becomes 0x0102030405060744. A negative value leaves the seed untouched.
    static void setSeedLow(int32_t low) {
        if (low >= 0) g_randomSeed = (g_randomSeed & ~uint64_t(0xFF)) | uint64_t(low);
    }
    // Returns a snapshot. A saved copy does not follow the playback, so it must be fetched again
    // after each step that is to be checked.
    static RamromTraceState current() {
        RamromTraceState st{};
        pcRamromGetTraceState(&st);
        return st;
    }
    testsupport::LentRom rom_;
    fixture::Image img_;
    // Null until play() has run.
    ContData* ring_ = nullptr;
    // Last filled slot. It is not reset by play(), so a test that plays several demos carries it
    // over and should compare against an earlier value.
    int32_t index_ = 0;
};

// ---- Names ----

TEST(DemoNames, MatchByLettersAndDigitsInAnyCase) {
    // The "ramrom" prefix may be left out, but a demo's number belongs to its name: "facility"
    // alone matches nothing, while "ramrom_Train" is complete without one. "dam3" is well formed
    // and still names no demo.
    const struct {
        const char* name;
        int valid;
    } cases[] = {
        {"Facility_3", 1}, {"facility-3", 1}, {"FACILITY3", 1}, {"ramromfacility3", 1}, {"ramrom_Train", 1},
        {"dam3", 0},       {"", 0},           {"facility", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(pcRamromReplayNameIsValid(c.name), c.valid) << c.name;
    EXPECT_EQ(pcRamromReplayNameIsValid(nullptr), 0);
}

// A null name takes the same path as an unknown one and is printed as an empty string. The last
// check shows that neither call left a stage waiting to run.
TEST(DemoNames, AnUnknownNamePrintsTheLineAndStartsNothing) {
    ramromReset();
    testing::internal::CaptureStderr();
    EXPECT_EQ(pcRamromStartReplayByName("nosuch"), 0);
    EXPECT_EQ(pcRamromStartReplayByName(nullptr), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[RAMROM-PC] unknown RAMROM demo 'nosuch'\n[RAMROM-PC] unknown RAMROM demo ''\n");
    EXPECT_EQ(interface_menu0B_runstage(), 0);
}

// ---- Header bytes ----

TEST(DemoHeader, FieldsSitAtTheirOffsetsBigEndianAndTheSlotsWordsAreConverted) {
    ramromfmt::Header h{};
    h.randomSeed = 0x0102030405060708ull;
    h.stage = 34;
    h.controllers = 2;
    h.saveSlot[0] = 0x11; // checksum word 0, little-endian in memory: 0x44332211
    h.saveSlot[1] = 0x22;
    h.saveSlot[2] = 0x33;
    h.saveSlot[3] = 0x44;
    h.saveSlot[8] = 0x99; // a byte: as it is
    h.saveSlot[12] = 0x3A; // options 0x013A
    h.saveSlot[13] = 0x01;
    h.totalTime = 0x1234;
    h.team[3] = -2;
    uint8_t raw[ramromfmt::kHeaderBytes];
    // Filling the buffer with 0xEE first proves the encoder writes its zeros itself: the four zero
    // bytes expected at 228 could not be left over from an untouched buffer.
    std::memset(raw, 0xEE, sizeof raw);
    ramromfmt::encodeHeader(h, raw);
    // The save slot starts at 28, so its byte 8 lands at 36 and its options at 40. The multi-byte
    // values in it change order on the way out, 0x013A being stored as 01 3A, while the single
    // byte 0x99 is copied as it is. Team 3 shows a negative number in two's complement.
    const std::vector<std::pair<size_t, std::vector<uint8_t>>> expected = {
        {0, {1, 2, 3, 4, 5, 6, 7, 8}},    {16, {0, 0, 0, 34}},         {24, {0, 0, 0, 2}},
        {28, {0x44, 0x33, 0x22, 0x11}},   {36, {0x99}},                {40, {0x01, 0x3A}},
        {124, {0, 0, 0x12, 0x34}},        {224, {0xFF, 0xFF, 0xFF, 0xFE}}, {228, {0, 0, 0, 0}},
    };
    for (const auto& [at, bytes] : expected)
        EXPECT_EQ(std::vector<uint8_t>(raw + at, raw + at + bytes.size()), bytes) << "offset " << at;
    // Decoding must undo the conversion of the slot's words too, or the byte-for-byte comparison
    // of the slots would fail.
    ramromfmt::Header back{};
    ramromfmt::decodeHeader(raw, &back);
    EXPECT_EQ(back.randomSeed, h.randomSeed);
    EXPECT_EQ(0, std::memcmp(back.saveSlot, h.saveSlot, sizeof h.saveSlot));
    EXPECT_EQ(back.team[3], -2);
}

// ---- Starting ----

TEST_F(Demo, StartingReadsTheHeaderAndTheStageLoadSetsThePlaybackUp) {
    // Saved so the end of the test can show that stopping puts the player's own weapon set back.
    const int32_t weaponSet = getMPWeaponSet();
    FxDemo demo = demoOf(fixture::fxDemoHeader(1, 120), {block(1, 0)});
    demo.header.difficulty = 2;
    demo.header.weaponSet = 4;
    img_ = testsupport::demoImage(demo);
    ASSERT_TRUE(rom_.lend(img_));
    // Cleared so that the MENU_RUN_STAGE seen below can only come from the start.
    menu_update = MENU_NONE;
    // Starting has two halves. This one reads the header, picks stage and difficulty and leaves
    // the demo pending; the playing flag stays 0 until the stage load takes it up.
    ASSERT_EQ(replay_recorded_ramrom_at_address(testsupport::kDam1Offset), 1);
    EXPECT_EQ(interface_menu0B_runstage(), 1);
    EXPECT_EQ(get_is_ramrom_flag(), 0);
    EXPECT_EQ(menu_update, MENU_RUN_STAGE);
    EXPECT_EQ(selected_stage, fixture::kFxStage);
    EXPECT_EQ(selected_difficulty, 2);
    RamromTraceState st = current();
    EXPECT_STREQ(st.symbol, "ramrom_Dam_1");
    EXPECT_EQ(st.baseOffset, testsupport::kDam1Offset);
    // The cursor stands just past the 232-byte header. The input-stream offset counts from there,
    // so it is 0 at the first block.
    EXPECT_EQ(st.cursorOffset, 232u);
    EXPECT_EQ(st.inputStreamOffset, 0u);
    EXPECT_EQ(st.totalTime, 120);
    // -1 means no block has been loaded yet.
    EXPECT_EQ(st.blockCount, -1);

    // The stage load replaces the generator's seed with the recorded one, so the value before it
    // is kept to compare after the stop.
    const uint64_t seedBefore = g_randomSeed;
    // The second half of the start: the pending demo becomes the playing one, the header's seeds
    // and weapon set are put in force and the playback ring is selected.
    test_if_recording_demos_this_stage_load(fixture::kFxStage, 2);
    EXPECT_EQ(get_is_ramrom_flag(), 1);
    EXPECT_EQ(interface_menu0B_runstage(), 0);
    EXPECT_EQ(g_randomSeed, demo.header.randomSeed);
    EXPECT_EQ(g_chrObjRandomSeed, demo.header.chrObjRandomSeed);
    EXPECT_EQ(getMPWeaponSet(), 4);
    EXPECT_EQ(selected_folder_num, 100);
    EXPECT_EQ(joyGetContDataIndex(), 1);
    EXPECT_EQ(joyGetControllerCount(), 1);
    st = current();
    EXPECT_EQ(st.demoRelated, 1);
    EXPECT_EQ(st.callsSinceRestore, 0u);
    EXPECT_EQ(st.restoredSeed, demo.header.randomSeed);

    // Stopping undoes the set-up: the flag, the weapon set, the seed and the selected ring return
    // to what they were before the stage load.
    stop_demo_playback();
    EXPECT_EQ(get_is_ramrom_flag(), 0);
    EXPECT_EQ(getMPWeaponSet(), weaponSet);
    EXPECT_EQ(g_randomSeed, seedBefore);
    EXPECT_EQ(joyGetContDataIndex(), 0);
}

// Each case spoils one field of a header that would otherwise be accepted, so the name in the
// message has to be that field's. Negative values are tried as well as large ones, and a stage
// must match a row of the table, not merely fall between its first and last.
TEST_F(Demo, AHeaderOutsideTheTablesIsRefusedWithOneLine) {
    const struct {
        const char* name;
        void (*spoil)(ramromfmt::Header&);
    } cases[] = {
        {"stage", [](ramromfmt::Header& h) { h.stage = 999; }},
        {"stage", [](ramromfmt::Header& h) { h.stage = 21; }}, // between two rows of the table
        {"difficulty", [](ramromfmt::Header& h) { h.difficulty = 4; }},
        {"difficulty", [](ramromfmt::Header& h) { h.difficulty = -1; }},
        {"controllers", [](ramromfmt::Header& h) { h.controllers = 5; }},
        {"character", [](ramromfmt::Header& h) { h.chars[2] = 64; }},
        {"handicap", [](ramromfmt::Header& h) { h.handicap[0] = 11; }},
        {"control_style", [](ramromfmt::Header& h) { h.style[1] = 8; }},
        {"scenario", [](ramromfmt::Header& h) { h.scenario = 8; }},
        {"mp_stage", [](ramromfmt::Header& h) { h.mpStage = 12; }},
        {"game_length", [](ramromfmt::Header& h) { h.gameLength = -1; }},
        {"aim", [](ramromfmt::Header& h) { h.aim = 4; }},
        {"weapon_set", [](ramromfmt::Header& h) { h.weaponSet = 14; }},
        {"players", [](ramromfmt::Header& h) { h.players = 5; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left behind, so the check that nothing is pending speaks
        // for this case alone.
        ramromReset();
        FxDemo demo = demoOf(fixture::fxDemoHeader(), {block(1, 0)});
        c.spoil(demo.header);
        img_ = testsupport::demoImage(demo);
        ASSERT_TRUE(rom_.lend(img_));
        testing::internal::CaptureStderr();
        EXPECT_EQ(replay_recorded_ramrom_at_address(testsupport::kDam1Offset), 0);
        const std::string log = testing::internal::GetCapturedStderr();
        // Comparing the whole log, not searching in it, also proves that one refusal prints one
        // line.
        EXPECT_EQ(log, "[RAMROM-PC] demo header at 0x2bf2d0 refused: " + std::string(c.name) +
                           " out of range; no demo starts\n");
        EXPECT_EQ(interface_menu0B_runstage(), 0);
    }
}

// Both ways of starting from the host area end at the same address, 0xf00000, which cannot be read
// from the image. The second first talks to the host, which says the file exists, so the refusal
// comes from reading the header and not from a missing file.
TEST_F(Demo, TheHostAreaLiesOutsideTheImageSoItsStartsStartNothing) {
    ASSERT_TRUE(rom_.lend(testsupport::builtInDemoImage()));
    testing::internal::CaptureStderr();
    replay_recorded_ramrom_from_host();
    {
        testsupport::FakeHostLink link;
        link.host().replyExists(1, 600);
        load_ramrom_from_devtool();
        const std::string sent(link.host().sent.begin(), link.host().sent.end());
        // The first and the last place of the name differ when it was sent at least twice.
        EXPECT_NE(sent.find("replay/demo.load"), sent.rfind("replay/demo.load")) << "asked about it, then for it";
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(interface_menu0B_runstage(), 0);
    // One line for each of the two starts.
    EXPECT_EQ(linesWith(log, "[RAMROM-PC] demo header at 0xf00000 cannot be read").size(), 2u) << log;
}

// ---- The block step and the hook ----

TEST_F(Demo, AnEmptyBlockMovesTheStreamFourBytesAndTheGameItsFrames) {
    // The first block has no sample sets, so it is its 4-byte head alone; the second has one set
    // for one controller, 4 + 4 = 8 bytes.
    play(demoOf(fixture::fxDemoHeader(), {block(3, 0, {}), block(2, 0)}));
    const int32_t before = index_;
    frame();
    EXPECT_EQ(current().cursorOffset, 232u + 4u);
    // The block's speed byte becomes the number of frames the game advances.
    EXPECT_EQ(speedgraphframes, 3);
    EXPECT_EQ(index_, before) << "no samples";
    EXPECT_EQ(current().stopEventCount, 0);
    frame();
    EXPECT_EQ(current().cursorOffset, 232u + 4u + 8u);
    EXPECT_EQ(speedgraphframes, 2);
    // One sample set moves the index one slot, wrapping at the end of the ring.
    EXPECT_EQ(index_, (before + 1) % JOY_RING_SLOTS);
}

// The outer list holds sample sets and the inner one controllers. A sample is stick X, stick Y,
// then the buttons with the low byte first: 0xF6 is -10, 0xB0 is -80, and the bytes 0x01, 0x40
// make 0x4001.
TEST_F(Demo, SamplesFillTheRingForTheRecordedControllersAndClearTheRest) {
    // Two controllers, two sample sets.
    play(demoOf(fixture::fxDemoHeader(2), {block(1, 0, {{{10, 0xF6, 0x00, 0x80}, {0xB0, 80, 0x01, 0x40}},
                                                   {{1, 2, 0x20, 0x10}, {3, 4, 0, 0}}})}));
    // Dirtied beforehand, so the zero expected later has to come from the hook clearing the slot.
    ContPad& stale = ring_->samples[2][3];
    stale.buttons = 0xFFFF;
    frame();
    // The index started at 0, so the two sets went into slots 1 and 2.
    EXPECT_EQ(index_, 2);
    const ContPad& a = ring_->samples[1][0];
    EXPECT_EQ(a.stickX, 10);
    EXPECT_EQ(a.stickY, -10);
    EXPECT_EQ(a.buttons, 0x8000);
    const ContPad& b = ring_->samples[1][1];
    EXPECT_EQ(b.stickX, -80);
    EXPECT_EQ(b.stickY, 80);
    EXPECT_EQ(b.buttons, 0x4001);
    EXPECT_EQ(ring_->samples[2][0].buttons, 0x1020);
    EXPECT_EQ(ring_->samples[2][3].buttons, 0) << "controllers not recorded are cleared";
    EXPECT_EQ(current().stopEventCount, 0) << "its check passes";
}

// A draw that lands on the next block's seed byte marks that block as already validated, and the
// hook then accepts it even if the seed has moved on since. Without the draw, the same change of
// seed stops the demo.
TEST_F(Demo, AWrongSeedByteStopsUnlessTheBlockWasPrevalidated) {
    for (const bool prevalidate : {false, true}) {
        SCOPED_TRACE(prevalidate);
        testsupport::endDemo();
        g_CameraMode = CAMERA_FIRST_PERSON;
        // The second block's seed byte is the generator's low byte one draw after the first block.
        uint64_t state = fixture::fxDemoHeader().randomSeed;
        const uint8_t first = uint8_t(state);
        const uint8_t second = uint8_t(randomGetNextFrom(&state));
        play(demoOf(fixture::fxDemoHeader(), {block(1, first), block(1, second), block(1, 0)}));
        // Puts the generator where the expected bytes were computed from: its low byte is `first`,
        // and one draw later it is `second`.
        g_randomSeed = fixture::fxDemoHeader().randomSeed;
        // The seed is left as it is here, since forcing it would hide what this test is about.
        frame(false);
        ASSERT_EQ(current().stopEventCount, 0);
        testsupport::setSwitch("HALVO_TRACE_RAMROM_UPCOMING", "1");
        testing::internal::CaptureStderr();
        if (prevalidate) randomGetNext(); // the draw meets the next block's seed: it is marked
        const std::string upcoming = testing::internal::GetCapturedStderr();
        // The XOR flips four bits of the low byte, so after a matching draw it can no longer equal
        // the block's seed byte.
        g_randomSeed ^= 0x5A; // the seed moves on without a draw
        frame(false);
        const RamromTraceState st = current();
        if (prevalidate) {
            // The cursor is at 240, the 232-byte header plus the first 8-byte block. The upcoming
            // block therefore spans stream offsets 8 to 16 while the current one spans 0 to 8.
            EXPECT_EQ(upcoming.rfind("[RAMROM-UPCOMING] event=seed_match source=random_get_next symbol=ramrom_Dam_1 "
                                     "cursor_offset=240 input_stream_offset=8 upcoming_stream_offset=8 "
                                     "upcoming_stream_offset_after_block=16 current_block_stream_offset=0 "
                                     "current_block_after_offset=8 block_load_count=1 ",
                                     0),
                      0u)
                << upcoming;
            EXPECT_NE(upcoming.find(" prevalidated=1 "), std::string::npos) << upcoming;
            EXPECT_EQ(st.stopEventCount, 0);
            EXPECT_EQ(tavoviewGetCameraMode(), CAMERA_FIRST_PERSON);
        } else {
            EXPECT_STREQ(st.stopReason, "randseed_mismatch");
            EXPECT_EQ(st.randSeedExpected, second);
            EXPECT_EQ(st.randSeedActual, int32_t(g_randomSeed & 0xFF));
            // The stop came from the seed, so no checksum is reported and the field stays at -1.
            EXPECT_EQ(st.checksumExpected, -1);
            // Both blocks had been read when the second was rejected: 8 + 8 bytes.
            EXPECT_EQ(st.stopInputStreamOffset, 16u);
            EXPECT_EQ(tavoviewGetCameraMode(), CAMERA_DEMO_END_FADE);
        }
    }
}

// frame() makes the seed agree, so the check is the one thing left to fail. The true value is the
// sample bytes, the speed, the set count and the seed added up in 8 bits: 10 + 2 + 1 + 0x21 =
// 0x2E, against the 0x77 stored in the block.
TEST_F(Demo, AWrongCheckStopsWithBothValues) {
    FxDemoBlock bad = block(2, 0x21, {{{1, 2, 3, 4}}});
    bad.check = 0x77;
    play(demoOf(fixture::fxDemoHeader(), {bad}));
    frame();
    const RamromTraceState st = current();
    EXPECT_STREQ(st.stopReason, "checksum_mismatch");
    EXPECT_EQ(st.checksumExpected, 0x77);
    EXPECT_EQ(st.checksumActual, (1 + 2 + 3 + 4 + 2 + 1 + 0x21) & 0xFF);
    EXPECT_EQ(st.randSeedExpected, 0x21);
    EXPECT_EQ(st.randSeedActual, 0x21);
    EXPECT_EQ(tavoviewGetCameraMode(), CAMERA_DEMO_END_FADE);
}

// The header's total time is any 32-bit value: the lowest ends nothing early (the sanitizer build
// stops on the margin's subtraction when it is taken in 32 bits).
TEST_F(Demo, TheLowestTotalTimeEndsNothing) {
    // The end point is the total less 60, which lies below the smallest 32-bit value. The timer at
    // 61 was already past it the frame before, at 59, so nothing is crossed and the demo plays on.
    play(demoOf(fixture::fxDemoHeader(1, INT32_MIN), {block(2, 0), block(2, 0), block(2, 0)}));
    g_GlobalTimer = 61;
    g_ClockTimer = 2;
    frame();
    EXPECT_EQ(current().stopEventCount, 0);
}

// The end is a crossing, not a level: the timer must be at or past the end point now and, less
// this frame's clock, still before it. With the end at 60, 60 after 2 counts because 58 came
// before, while 60 after 0 does not.
TEST_F(Demo, ItEndsOnTheFrameTheTimerReachesSixtyTicksBeforeItsTotalTime) {
    const struct {
        int32_t timer, clock;
        bool stops;
    } cases[] = {
        {59, 2, false}, // one tick short
        {60, 2, true},  // exactly 60 before the total of 120
        {60, 0, false}, // already there the frame before: not crossed now
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.timer << " after " << c.clock);
        testsupport::endDemo();
        // The old image is given back before play() builds the next one in the same member.
        rom_.giveBack();
        play(demoOf(fixture::fxDemoHeader(1, 120), {block(2, 0), block(2, 0)}));
        g_GlobalTimer = c.timer;
        g_ClockTimer = c.clock;
        frame();
        EXPECT_EQ(current().stopEventCount, c.stops ? 1 : 0);
    }
}

TEST_F(Demo, ItEndsSixtyTicksBeforeItsTotalTimeOrAtTheTerminator) {
    // Total time 120: the end comes when the timer crosses 60.
    play(demoOf(fixture::fxDemoHeader(1, 120), {block(2, 0), block(2, 0), block(2, 0)}));
    g_GlobalTimer = 58;
    g_ClockTimer = 2;
    frame();
    EXPECT_EQ(current().stopEventCount, 0);
    // 61 - 2 = 59 lies before the end point of 60 and 61 past it, so this frame crosses it.
    g_GlobalTimer = 61;
    frame();
    EXPECT_STREQ(current().stopReason, "total_time");
    EXPECT_EQ(current().stopEventCount, 1);
    // 63 - 2 = 61 is already past 60, so the same end is not reported again.
    g_GlobalTimer = 63;
    frame();
    EXPECT_EQ(current().stopEventCount, 1) << "the timer crossed 60 once";
    // The three blocks are used up, so this step meets the terminator.
    frame();
    EXPECT_STREQ(current().stopReason, "terminator");
    const uint32_t at = current().cursorOffset;
    frame();
    EXPECT_EQ(current().cursorOffset, at) << "the terminator does not advance";
}

// While a demo plays, the hook also watches ring 0 for a person pressing a button. The first frame
// has none pressed and must play on; the second has a press and must stop.
TEST_F(Demo, ANewButtonOnTheLiveRingStopsIt) {
    play(demoOf(fixture::fxDemoHeader(), {block(1, 0), block(1, 0)}));
    prev_keypresses = 0;
    joyGetContData(0)->forcedCount = 1;
    joyGetContData(0)->pressed[0] = 0;
    frame();
    EXPECT_EQ(current().stopEventCount, 0);
    joyGetContData(0)->pressed[0] = CONT_B | CONT_C_UP;
    frame();
    const RamromTraceState st = current();
    EXPECT_STREQ(st.stopReason, "abort_buttons");
    // B is 0x4000 and C-up is 0x0008; the trace keeps every button that was down in the one value.
    EXPECT_EQ(st.abortButtons, 0x4008);
    EXPECT_EQ(prev_keypresses, 1);
    // The hook has to look at the live ring to see the press, and must leave the playback ring
    // selected when it is done.
    EXPECT_EQ(joyGetContDataIndex(), 1) << "the playback ring is selected again";
    EXPECT_EQ(tavoviewGetCameraMode(), CAMERA_DEMO_END_FADE);
}

TEST_F(Demo, AReadOutsideTheImageStopsThePlaybackInsteadOfReplayingAStaleBlock) {
    // A header that ends two bytes before the image does: its first block cannot be read whole.
    img_ = fixture::fxNewImage();
    const std::vector<uint8_t> stream = fixture::fxDemoBytes(demoOf(fixture::fxDemoHeader(), {}, false));
    // Leaves room for the whole header and two more bytes. The start therefore succeeds, and the
    // failure comes at the first block, whose head alone needs four.
    const uint32_t at = uint32_t(img_.bytes.size()) - ramromfmt::kHeaderBytes - 2;
    std::memcpy(img_.bytes.data() + at, stream.data(), ramromfmt::kHeaderBytes);
    ASSERT_TRUE(rom_.lend(img_));
    ASSERT_EQ(replay_recorded_ramrom_at_address(at), 1);
    test_if_recording_demos_this_stage_load(fixture::kFxStage, 0);
    testing::internal::CaptureStderr();
    // The block step is called on its own because it is what must notice the failed read; there is
    // no block for the hook to check.
    iterate_ramrom_entries_handle_camera_out();
    testing::internal::GetCapturedStderr();
    EXPECT_STREQ(current().stopReason, "read_failed");
    EXPECT_EQ(current().blockCount, -1) << "no block was taken";
    EXPECT_EQ(tavoviewGetCameraMode(), CAMERA_DEMO_END_FADE);
}

// ---- Alignment aids ----

TEST_F(Demo, FirstBlockDrawsWaitUntilTheFirstBlockPassesAndBoundaryTicksForTheSecond) {
    // Three different seed bytes, so each comparison below can match one particular block.
    const FxDemo demo = demoOf(fixture::fxDemoHeader(), {block(1, 0x10), block(1, 0x20), block(1, 0x30)});
    play(demo);
    EXPECT_TRUE(pcRamromShouldDeferFirstBlockRngConsumers());
    // Calls the two halves of a frame separately, to look at the state between loading the first
    // block and checking it.
    iterate_ramrom_entries_handle_camera_out();
    EXPECT_FALSE(pcRamromShouldDeferFirstBlockRngConsumers()) << "a block is loaded";
    setSeedLow(0x20);
    EXPECT_TRUE(pcRamromShouldDeferUpcomingBlockBoundaryActionTick()) << "the next block's seed byte is the seed's";
    setSeedLow(0x21);
    EXPECT_FALSE(pcRamromShouldDeferUpcomingBlockBoundaryActionTick());
    // Back to the first block's own seed byte, or the hook would stop the demo on a mismatch.
    setSeedLow(0x10);
    index_ = ramrom_replay_handler(ring_->samples, index_);
    frame();
    EXPECT_EQ(current().stopEventCount, 0);
    // The seed matches the third block just as it matched the second before, but the first
    // boundary has passed, so the tick is no longer held back.
    setSeedLow(0x30);
    EXPECT_FALSE(pcRamromShouldDeferUpcomingBlockBoundaryActionTick()) << "only at the first boundary";
}

// ---- Recording ----

TEST_F(Demo, RecordingWritesTheHeaderABlockPerConsumeAndAtTheStopTheTerminator) {
    joyGetContData(0)->forcedCount = 1;
    setRamRomRecordSlot(3);
    g_randomSeed = 0x55555555555555A1ull;
    test_if_recording_demos_this_stage_load(fixture::kFxStage, 1);
    EXPECT_EQ(get_recording_ramrom_flag(), 1);
    EXPECT_EQ(check_ramrom_flags(), 3);
    // The recorder reads the ring it is handed, so a local one gives full control over which slots
    // hold new samples.
    ContSampleSlot ring[JOY_RING_SLOTS] = {};
    // Slots 19 and 0 are neighbours across the wrap, so this also tests that the sets are written
    // in ring order and not in slot order.
    ring[19][0] = {0x8000, 5, -5, 0};
    ring[0][0] = {0x0010, 1, 2, 0};
    speedgraphframes = 2;
    record_player_input_as_packet(ring, 18, 0); // two new sets, slots 19 and 0
    // A consume with nothing new still writes a block, a head with a count of 0, so that playback
    // advances the same number of frames.
    record_player_input_as_packet(ring, 0, 0);  // nothing new
    g_GlobalTimer = 50;
    g_ClockTimer = 2;
    stop_demo_playback();
    EXPECT_EQ(get_recording_ramrom_flag(), 0);

    const std::span<const uint8_t> area = ramromRecordingArea();
    // Twelve bytes for the first block, four for the empty one and four zeros as the terminator.
    // Each head is speed, count, seed and check; the first check adds up to 568, which is 0x38 in
    // 8 bits.
    const std::vector<uint8_t> blocks = {2, 2, 0xA1, uint8_t(2 + 2 + 0xA1 + 5 + 0xFB + 0x00 + 0x80 + 1 + 2 + 0x10), 5,
                                         0xFB, 0x00, 0x80, 1, 2, 0x10, 0x00, 2, 0, 0xA1, uint8_t(2 + 0xA1), 0, 0, 0, 0};
    ASSERT_GE(area.size(), 232u + blocks.size());
    EXPECT_EQ(std::vector<uint8_t>(area.begin() + 232, area.begin() + 232 + long(blocks.size())), blocks);
    ramromfmt::Header h{};
    ramromfmt::decodeHeader(area.data(), &h);
    EXPECT_EQ(h.stage, fixture::kFxStage);
    EXPECT_EQ(h.difficulty, 1);
    EXPECT_EQ(h.controllers, 1);
    EXPECT_EQ(h.recordSlot, 3);
    EXPECT_EQ(h.randomSeed, 0x55555555555555A1ull);
    // The timer at the stop less that frame's clock: 50 - 2.
    EXPECT_EQ(h.totalTime, 48);
    EXPECT_EQ(h.streamLength, int32_t(232 + blocks.size()));
}

TEST_F(Demo, ARecordingHoldsBackTheFirstBlocksDrawsAsPlaybackDoesAndMakesThemRightAfterIt) {
    // Playback makes the stage set-up's idle draws once the first block has passed its seed test; a
    // recording that made them earlier would write a first seed byte its own playback never sees.
    static PlayerRecord player{};
    PlayerRecord* const was = g_CurrentPlayer;
    // The held-back roll needs a current player to work on; the previous one is put back at the
    // end.
    g_CurrentPlayer = &player;
    joyGetContData(0)->forcedCount = 1;
    // A second take shows that the hold-back is armed again for each recording and not once per
    // run.
    for (int take = 0; take < 2; ++take) {
        SCOPED_TRACE(take);
        setRamRomRecordSlot(0);
        test_if_recording_demos_this_stage_load(fixture::kFxStage, 0);
        EXPECT_TRUE(pcRamromShouldDeferFirstBlockRngConsumers());
        EXPECT_EQ(pcTheadDeferRamromFirstBlockIdleRoll(), 1) << "the set-up's idle roll waits";
        g_randomSeed = 0x55555555555555A7ull;
        // Draws are counted from here, so the earlier ones of the stage load do not matter.
        const uint64_t calls = pcRandomGetNextCallCount();
        ContSampleSlot ring[JOY_RING_SLOTS] = {};
        // The order inside this call is the point: the block is written with the seed as it
        // stands, and the four held-back draws follow.
        record_player_input_as_packet(ring, 0, 1);
        EXPECT_EQ(pcRandomGetNextCallCount() - calls, 4u) << "the held-back roll, right after the block";
        EXPECT_FALSE(pcRamromShouldDeferFirstBlockRngConsumers());
        EXPECT_EQ(pcTheadDeferRamromFirstBlockIdleRoll(), 0);
        // Taken after the draws, this is the byte the second block has to carry.
        const uint8_t seedAfter = uint8_t(g_randomSeed);
        record_player_input_as_packet(ring, 1, 2);
        EXPECT_EQ(pcRandomGetNextCallCount() - calls, 4u) << "once per recording";
        stop_recording_ramrom();
        EXPECT_FALSE(pcRamromShouldDeferFirstBlockRngConsumers()) << "nothing records or plays";
        const std::span<const uint8_t> area = ramromRecordingArea();
        // Two blocks with one set for one controller each, 8 bytes apiece, behind the header.
        ASSERT_GE(area.size(), 232u + 16u);
        EXPECT_EQ(area[232 + ramromfmt::kSeedAt], 0xA7) << "the seed before the held-back draws";
        EXPECT_EQ(area[232 + 8 + ramromfmt::kSeedAt], seedAfter);
    }
    g_CurrentPlayer = was;
}

TEST_F(Demo, ARecordingGoesToTheFirstNameTheHostDoesNotHave) {
    joyGetContData(0)->forcedCount = 1;
    setRamRomRecordSlot(0);
    test_if_recording_demos_this_stage_load(fixture::kFxStage, 0);
    stop_recording_ramrom();
    testsupport::FakeHostLink link;
    // The replies are used in order: the first name is reported as existing, the second as absent,
    // and so the second is the one written to.
    link.host().replyExists(1, 100); // demo.1 is taken
    link.host().replyExists(0, 0);
    link.host().reply(testsupport::FakeHost::header(10, 24));
    save_ramrom_to_devtool();
    const std::string sent(link.host().sent.begin(), link.host().sent.end());
    // The last mention of the name is in the write; an earlier one belongs to the question whether
    // it exists.
    const size_t dump = sent.rfind("replay/demo.2");
    ASSERT_NE(dump, std::string::npos);
    EXPECT_EQ(link.host().sentHeader(dump - 40).a, 276u + 236u) << "the header and the terminator";
}

// ---- Traces ----

TEST_F(Demo, BlockLinesFollowEachLoadAndCheck) {
    testsupport::setSwitch("HALVO_TRACE_RAMROM_BLOCKS", "1");
    play(demoOf(fixture::fxDemoHeader(), {block(2, 0x44)}));
    testing::internal::CaptureStderr();
    frame();
    const std::string log = testing::internal::GetCapturedStderr();
    const std::vector<std::string> lines = linesWith(log, "[RAMROM-");
    // The block step prints the load line and the hook the check line, in that order.
    ASSERT_EQ(lines.size(), 2u) << log;
    EXPECT_EQ(lines[0].rfind("[RAMROM-BLOCK] phase=load stream_offset=0 stream_offset_after_block=8 call_count=", 0), 0u);
    // 68 is the block's seed byte, 0x44, printed in decimal.
    EXPECT_NE(lines[0].find(" block_count=1 speedframes=2 randseed=68 check="), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1].rfind("[RAMROM-CHECK] phase=handler stream_offset=0 stream_offset_after_block=8 ", 0), 0u);
    EXPECT_NE(lines[1].find(" seed_low=68 "), std::string::npos) << "after the seed was matched: " << lines[1];
}

// The budget is shared by all phases. The call without a demo prints nothing and costs nothing,
// the set-up in play() takes two lines, the explicit call takes the third, and frame() then has
// none left.
TEST_F(Demo, LoopLinesPrintOnlyAroundADemoAndWithinTheirBudget) {
    testsupport::setSwitch("HALVO_TRACE_RAMROM_LOOP", "1");
    testsupport::setSwitch("HALVO_TRACE_RAMROM_LOOP_BUDGET", "3");
    testing::internal::CaptureStderr();
    pcRamromTraceLoopPhase("mainloop_before_joy_poll");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "no demo";
    play(demoOf(fixture::fxDemoHeader(), {block(1, 0)}));
    testing::internal::CaptureStderr();
    pcRamromTraceLoopPhaseWithDetails("joy_playback_func_before", 1, 2, 3);
    frame();
    const std::vector<std::string> lines = linesWith(testing::internal::GetCapturedStderr(), "[RAMROM-LOOP]");
    ASSERT_EQ(lines.size(), 1u) << "the set-up spent two of the three lines";
    EXPECT_EQ(lines[0].rfind("[RAMROM-LOOP] phase=joy_playback_func_before detail0=1 detail1=2 detail2=3 active=1 "
                             "playback_pending=0 demo_related=1 recording=0 symbol=ramrom_Dam_1 cursor_offset=232 "
                             "input_stream_offset=0 ",
                             0),
              0u)
        << lines[0];
}

// ---- Attract mode ----

TEST_F(Demo, TheAttractModeDrawsADemoTheUnlockedStagesReach) {
    // The standard image holds every built-in demo (a blank one's empty headers are refused).
    ASSERT_TRUE(rom_.lend(testsupport::standardImage()));
    // Draws one of the built-in demos and leaves it pending, as a start by name would.
    select_ramrom_to_play();
    EXPECT_EQ(interface_menu0B_runstage(), 1);
    // Copied into a string, as the comparison below is by content.
    const std::string symbol = current().symbol;
    const int32_t highest = fileGetHighestStageUnlockedAnyFolder();
    bool reachable = false;
    // A demo may be drawn when its lowest stage is no higher than the highest one unlocked in any
    // folder. A symbol missing from the table leaves the flag false and fails the test too.
    for (const ramromfmt::BuiltInDemo& d : ramromfmt::kBuiltInDemos)
        if (symbol == d.name) reachable = d.minStage <= highest;
    EXPECT_TRUE(reachable) << symbol << " with stage " << highest << " unlocked";
}

} // namespace
