// Monitor screens: the command lists (moves, fades, turns, waits, jumps, the step limit and the corrupt
// fallback), the built-in lists, and the display list a screen emits for its four vertices.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/dyn/dyn.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/obj/obj_local.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/tex/tex.h"
#include "renderer/gfx_public.h"
#include "support/switches.h"
#include "tests/game/model/model_files.h"
#include "tools/fixture/fixture_monitor.h"

namespace {

// Half of pi, in radians; list angles count 65536 to the turn, so 16384 gives this.
constexpr float kQuarterTurn = 1.5707964f;
// Valid rows are 0 to 49, which makes 50 the first row past the table.
constexpr int32_t kImageRows = 50;
constexpr uint64_t kRow = 5; // 64 x 32
// First word of the command that opens a drawn screen. The four-screen test counts screens by it.
constexpr uint32_t kBranch = 0x06010000u;

// List words are 64 bits wide and can hold a host address, as jump targets do.
uint64_t word(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }

// Swaps the image table and the two clocks for controlled ones, and puts the old values back
// afterwards. Each test then runs lists on `screen` and, where drawing matters, emits into `list`.
struct MonitorTest : modeltest::ModelTest {
    std::vector<Mtxf> matrices = std::vector<Mtxf>(4);
    ImageEntry images[kImageRows]{};
    ImageEntry* savedImages = nullptr;
    int32_t savedClock = 0;
    float savedDelta = 0.0f;
    modeltest::Converted model;
    // Declared after the model it refers to, so it is destroyed first.
    std::unique_ptr<modeltest::Instance> instance;
    MonitorScreen screen{};
    Gfx* list = nullptr;

    void SetUp() override {
        savedImages = monitorimages;
        savedClock = g_ClockTimer;
        savedDelta = g_GlobalTimerDelta;
        // One tick per frame on both clocks. Waits count down by the integer clock, while moves
        // and turns scale with the float one, so a test can change either alone.
        g_ClockTimer = 1;
        g_GlobalTimerDelta = 1.0f;
        // Texture words that are no texture numbers, so selecting them loads nothing.
        for (int32_t i = 0; i < kImageRows; ++i)
            images[i] = ImageEntry{0x80001000u + uint32_t(i), 32, 16, 0, 0, 2, 0, 0, 0};
        // Unlike the other rows, this one has different sides from the default, so using the wrong
        // row changes the texture coordinates.
        images[kRow].width = 64;
        images[kRow].height = 32;
        monitorimages = images;
        dynInitMemory();
        // Read after dynInitMemory, which sets up the buffers.
        list = g_GfxBuffers[0];
        screen = g_InitialMonitorAnimController;
        // A fixed seed makes chance commands take the same branches in each run.
        randomSetSeed(7);
        load(1);
    }
    void TearDown() override {
        monitorimages = savedImages;
        g_ClockTimer = savedClock;
        g_GlobalTimerDelta = savedDelta;
        // The instance goes before the base class cleans up, while the model behind it is still
        // there.
        instance.reset();
        ModelTest::TearDown();
    }
    void load(int32_t screens, int32_t missing = fixture::fxmonitor::kNoneMissing,
              int32_t vertices = fixture::fxmonitor::kVertices) {
        // The old instance points at model.header, which the next line overwrites, so it has to go
        // first.
        instance.reset();
        model = modeltest::convert(fixture::fxMonitorModel(screens, missing, vertices));
        // The skeleton must match the number of screens, and is set before the writable data is
        // sized and the instance built on it.
        model.header.skeleton = screens == 1 ? &skeleton_console_one_screen : &skeleton_console_four_screen;
        modelCalculateRwDataLen(&model.header);
        instance = std::make_unique<modeltest::Instance>(&model.header);
        // The emitted list holds the address of these matrices, which the display list test
        // checks.
        instance->inst.renderPos = matrices.data();
    }
    ModelNode* screenNode(uint32_t k = 0) const { return model.node(fixture::fxmonitor::screenNode(k)); }
    Gfx* draw(int32_t option1 = 1, int32_t option2 = 1) {
        return process_monitor_animation_microcode(&instance->inst, screenNode(), &screen, list, option1, option2);
    }
    // The words are copied into a member because the screen keeps only a pointer to them; a list
    // passed as a temporary would be gone by the first run.
    void start(const std::vector<uint64_t>& words) {
        program = words;
        save_ptr_monitor_ani_code_to_obj_ani_slot(&screen, program.data());
        // Setting a list leaves the counter at 0, which a wait takes as one already running. Below
        // zero no wait is pending, so a first wait loads its own operand.
        screen.waitcount = -1;
    }
    std::vector<uint64_t> program;
};

// ---- Commands ----

TEST_F(MonitorTest, CommandsMoveTheirChannelsOverTheirTicks) {
    // Operands are in 1/1024: 2048 is 2.0 and 512 is 0.5. Moves run after the frame's commands, so
    // a stop that follows a move in the same frame leaves the value where it was.
    const struct {
        const char* name;
        std::vector<uint64_t> words;
        int frames;
        float MonitorScreen::*scalar; // null: check `channel`
        float (MonitorScreen::*channel)[5];
        // The speed is the share of the way covered per tick, not a distance. Moving v from 0.5 to
        // 0 over 2 ticks gives 0.5, and after one tick v has gone half the way, to 0.25. It
        // returns to 0 on arrival.
        float current, speed;
    } cases[] = {
        {"scale x to 2 over 4 ticks, one tick in", {5, 2048, 4, 12}, 1, nullptr, &MonitorScreen::scaleX, 1.25f, 0.25f},
        {"scale x reached and stopped", {5, 2048, 4, 12}, 4, nullptr, &MonitorScreen::scaleX, 2.0f, 0.0f},
        {"scale y at once", {6, 512, 0, 12}, 1, nullptr, &MonitorScreen::scaleY, 0.5f, 0.0f},
        {"scroll u by a quarter, relative", {1, 256, 2, 12}, 2, nullptr, &MonitorScreen::scrollU, 0.75f, 0.0f},
        {"scroll v by minus one relative", {2, uint32_t(-1024), 0, 12}, 1, nullptr,
         &MonitorScreen::scrollV, -0.5f, 0.0f},
        {"move u to 2", {3, 2048, 0, 12}, 1, nullptr, &MonitorScreen::scrollU, 2.0f, 0.0f},
        {"move v to 0 over 2 ticks", {4, 0, 2, 12}, 1, nullptr, &MonitorScreen::scrollV, 0.25f, 0.5f},
        {"opcode 0 stops a scroll where it stands", {3, 2048, 10, 0, 12}, 3, nullptr, &MonitorScreen::scrollU, 0.5f,
         0.0f},
        {"angle: half a turn", {14, 32768, 12}, 1, &MonitorScreen::angle, nullptr, 3.1415927f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the initial values, such as scale 1 and scroll 0.5, on which the
        // expected results depend.
        screen = g_InitialMonitorAnimController;
        start(c.words);
        for (int f = 0; f < c.frames; ++f) monitorRunScreen(&screen);
        // The angle is a single float with no speed to compare, so its case ends here.
        if (c.scalar) {
            EXPECT_NEAR(screen.*c.scalar, c.current, 1e-5f);
            continue;
        }
        EXPECT_NEAR((screen.*c.channel)[0], c.current, 1e-5f);
        // Slot 2 holds the speed. The expected values 0, 0.25 and 0.5 are exact in binary, so no
        // tolerance is needed.
        EXPECT_EQ((screen.*c.channel)[2], c.speed);
    }
}

TEST_F(MonitorTest, AFadeWithoutTicksReachesItsColourInTheSameFrame) {
    start({13, 0x10203040, 0, 12});
    monitorRunScreen(&screen);
    // The operand is read as red, green, blue and alpha from the top byte down. The current value
    // of each lies in slots 0, 3, 6 and 9.
    EXPECT_EQ(screen.colour[0], 0x10);
    EXPECT_EQ(screen.colour[3], 0x20);
    EXPECT_EQ(screen.colour[6], 0x30);
    EXPECT_EQ(screen.colour[9], 0x40);
    // Over 4 ticks from there to white: a quarter of the way, whole bytes.
    start({13, 0xFFFFFFFF, 4, 12});
    monitorRunScreen(&screen);
    // The fade starts from the colour reached before, as start() does not reset it. Red goes from
    // 16 by 239 / 4 = 59 to 75, with the fraction dropped.
    EXPECT_EQ(screen.colour[0], 0x10 + (0xFF - 0x10) / 4);
    EXPECT_EQ(screen.colour[9], 0x40 + (0xFF - 0x40) / 4);
}

TEST_F(MonitorTest, ATurnAtASpeedOf16384IsAQuarterTurnPerTickKeptInOneTurn) {
    // A wait of 0 yields in the frame that loads it and falls below zero in the next, so the
    // restart gives exactly one turn command per frame.
    start({15, 16384, 8, 0, 11}); // turn, wait a frame, again
    for (int f = 1; f <= 3; ++f) {
        monitorRunScreen(&screen);
        EXPECT_NEAR(screen.angle, kQuarterTurn * float(f), 1e-5f) << f;
    }
    monitorRunScreen(&screen);
    // The fourth quarter completes the circle, and the angle comes back as 0, not as two pi.
    EXPECT_NEAR(screen.angle, 0.0f, 1e-5f);
    // Only the float clock doubles: the same command now turns by two quarters in the frame.
    g_GlobalTimerDelta = 2.0f;
    monitorRunScreen(&screen);
    EXPECT_NEAR(screen.angle, 2.0f * kQuarterTurn, 1e-5f);
}

TEST_F(MonitorTest, AnImageIsSignExtended) {
    // The word holds 0xFFFFFFFD in its low half and zeroes above, so the upper half of the
    // expected image can only come from sign extension.
    start({7, uint32_t(-3), 12});
    monitorRunScreen(&screen);
    EXPECT_EQ(screen.image, uint64_t(int64_t(-3)));
}

TEST_F(MonitorTest, AWaitEndsInTheFrameItsCounterFallsBelowZeroAndRunsOn) {
    g_ClockTimer = 2;
    start({8, 60, 13, 0xFF0000FF, 0, 12});
    // A result of 1 means that the list yielded by itself, at a wait or a halt; 0 means that it
    // was cut off.
    EXPECT_EQ(monitorRunScreen(&screen), 1) << "the wait loads and yields";
    EXPECT_EQ(screen.waitcount, 60);
    // Thirty frames at 2 ticks take the counter from 60 to exactly 0. That is not yet below zero,
    // so the list still stands on the wait.
    for (int f = 2; f <= 31; ++f) monitorRunScreen(&screen);
    EXPECT_EQ(screen.waitcount, 0);
    EXPECT_EQ(screen.position, 0);
    EXPECT_EQ(screen.colour[3], 255) << "still white";
    monitorRunScreen(&screen); // frame 32: 0 - 2 < 0
    EXPECT_EQ(screen.position, 5) << "on the halt";
    EXPECT_EQ(screen.colour[3], 0) << "the fade after the wait ran in the same frame";

    // A list just set counts down the cleared counter, not its operand.
    save_ptr_monitor_ani_code_to_obj_ani_slot(&screen, program.data());
    // start() would set -1 next; here the 0 is left in place, so the first run makes it -2 and
    // passes the wait without loading 60.
    EXPECT_EQ(screen.waitcount, 0);
    monitorRunScreen(&screen);
    EXPECT_EQ(screen.position, 5);
}

// A chance operand of 65536 always jumps and 0 never does. The target sets image 9 and halts at
// word 2, so its position and image show that it ran in the same frame as the jump.
TEST_F(MonitorTest, JumpsAndChancesPickTheirListOrHalt) {
    const std::vector<uint64_t> target = {7, 9, 12};
    const uint64_t to = word(target.data());
    const struct {
        const char* name;
        std::vector<uint64_t> words;
        bool onTarget;
        uint16_t position;
        int32_t yielded;
    } cases[] = {
        {"jump", {9, to}, true, 2, 1},
        {"null jump halts on itself", {9, 0}, false, 0, 1},
        {"chance always taken", {10, to, 65536}, true, 2, 1},
        {"chance never taken goes on", {10, to, 0, 7, 4, 12}, false, 5, 1},
        {"a taken chance of a null list halts", {10, 0, 65536, 12}, false, 0, 1},
        {"restart", {7, 4, 11}, false, 0, 0}, // loops on without a wait: the step limit ends it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screen = g_InitialMonitorAnimController;
        start(c.words);
        // The restart case runs two commands per round, so the limit of 128 falls after 64 whole
        // rounds, which is why its position is 0 again.
        EXPECT_EQ(monitorRunScreen(&screen), c.yielded);
        EXPECT_EQ(screen.cmdlist, c.onTarget ? target.data() : program.data());
        if (c.onTarget) { EXPECT_EQ(screen.image, 9u); }
        EXPECT_EQ(screen.position, c.position);
    }
}

TEST_F(MonitorTest, TwoHundredCommandsWithoutAWaitRun128AFrame) {
    // Opcode 0 takes one word, so here the position equals the number of commands run: 128 in the
    // first frame, the other 72 and the halt in the second.
    std::vector<uint64_t> words(200, 0);
    words.push_back(12);
    start(words);
    EXPECT_EQ(monitorRunScreen(&screen), 0) << "ended by the step limit";
    EXPECT_EQ(screen.position, MONITOR_MAX_STEPS);
    EXPECT_EQ(monitorRunScreen(&screen), 1) << "ended by the halt";
    EXPECT_EQ(screen.position, 200);
}

TEST_F(MonitorTest, ACorruptListTurnsTheScreenOpaqueBlack) {
    const struct {
        const char* name;
        uint16_t position;
        uint64_t opcode;
        bool corrupt;
    } cases[] = {
        {"an opcode above 15", 0, 16, true},
        {"only the low 32 bits are the opcode", 0, 0x100000000ull | 12, false},
        {"a position past 4096 words", 4097, 12, true},
        {"a position of 4096 words", 4096, 12, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Filled with halts and longer than the limit, so the word at position 4096 is real and
        // the accepted cases stop where they start.
        std::vector<uint64_t> words(4200, 12);
        words[c.position] = c.opcode;
        screen = g_InitialMonitorAnimController;
        start(words);
        // Set after start(), which puts the position back to 0.
        screen.position = c.position;
        // The corrupt run only switches to the black list and answers 0; that list's commands take
        // effect in the next run.
        EXPECT_EQ(monitorRunScreen(&screen), c.corrupt ? 0 : 1);
        EXPECT_EQ(screen.cmdlist, c.corrupt ? monAnim33BlackSolid : program.data());
        EXPECT_EQ(screen.position, c.corrupt ? 0 : c.position);
        if (!c.corrupt) continue;
        monitorRunScreen(&screen);
        EXPECT_EQ(screen.image, 0u);
        EXPECT_EQ(screen.colour[0] | screen.colour[3] | screen.colour[6], 0);
        EXPECT_EQ(screen.colour[9], 255);
    }
}

// ---- Setting a screen and the built-in lists ----

TEST_F(MonitorTest, ImageNumbersSelectTheBuiltInListsAndOthersListZero) {
    const struct {
        int32_t number;
        const uint64_t* list;
    } cases[] = {
        {0, monAnim00Tavo}, {11, monAnim0BRadar}, {51, monAnim33BlackSolid}, {52, monAnim00Tavo},
        {255, monAnim00Tavo}, {-1, monAnim00Tavo},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        screen.position = 9;
        // The wait counter survives this call, unlike with
        // save_ptr_monitor_ani_code_to_obj_ani_slot, which clears it.
        screen.waitcount = 33;
        monitorSetImageByNum(&screen, c.number);
        EXPECT_EQ(screen.cmdlist, c.list);
        EXPECT_EQ(screen.position, 0);
        EXPECT_EQ(screen.waitcount, 33) << "a running wait is not cleared";
    }
    save_img_index_to_obj_ani_slot(&screen, 17);
    EXPECT_EQ(screen.image, 17u);
}

TEST(MonitorLists, TheBlackListIsAnImageAFadeToOpaqueBlackAndAHalt) {
    // The colour word 0x000000FF is zero in red, green and blue with alpha 255, and the fade's 0
    // ticks make it apply at once.
    const std::vector<uint64_t> black(monAnim33BlackSolid, monAnim33BlackSolid + g_MonitorBuiltinLists[51].count);
    EXPECT_EQ(black, (std::vector<uint64_t>{7, 0, 13, 0x000000FF, 0, 12}));
    EXPECT_STREQ(g_MonitorBuiltinLists[51].name, "monAnim33BlackSolid");
    EXPECT_STREQ(g_MonitorBuiltinLists[0].name, "monAnim00Tavo");
}

// Each list run 600 ticks from its start stays inside the words of the built-in list it is on, never
// falls back to black and names only rows of the image table.
TEST_F(MonitorTest, EveryBuiltInListStaysInsideItsWordsFor600Ticks) {
    // A jump changes cmdlist to the start of another list while position counts words from there,
    // so comparing start addresses finds the list in use.
    auto listIndex = [](const uint64_t* words) {
        for (int32_t i = 0; i < MONITOR_BUILTIN_LISTS; ++i)
            if (g_MonitorBuiltinLists[i].words == words) return i;
        return -1;
    };
    for (int32_t n = 0; n < MONITOR_BUILTIN_LISTS; ++n) {
        SCOPED_TRACE(g_MonitorBuiltinLists[n].name);
        screen = g_InitialMonitorAnimController;
        monitorSetImageByNum(&screen, n);
        for (int tick = 0; tick < 600; ++tick) {
            monitorRunScreen(&screen);
            const int32_t on = listIndex(screen.cmdlist);
            ASSERT_GE(on, 0) << "tick " << tick;
            ASSERT_LT(screen.position, g_MonitorBuiltinLists[on].count) << "tick " << tick;
            // List 51 is also the fallback for corrupt lists, so only a screen that was set to it
            // may be on it.
            ASSERT_TRUE(on != 51 || n == 51) << "fell back to black at tick " << tick;
            // The comparison is unsigned, so a negative image number, sign-extended, fails as
            // well.
            ASSERT_LT(screen.image, uint64_t(kImageRows)) << "tick " << tick;
        }
    }
}

// ---- The display list ----

TEST_F(MonitorTest, AScreenEmitsItsSubListBehindABranchAndRecordsIt) {
    for (const uint8_t alpha : {uint8_t(255), uint8_t(0x80)}) {
        SCOPED_TRACE(int(alpha));
        screen = g_InitialMonitorAnimController;
        // The fade of 0 ticks puts the alpha in place before the screen is drawn in this same
        // frame.
        start({7, kRow, 13, 0xFFFFFF00u | alpha, 0, 12});
        Gfx* end = draw(8, 1);
        // The texture commands are texSelect's own, with option 2 as 2 when the colour is translucent.
        std::vector<Gfx> tex(64);
        // The expected texture commands are produced by texSelect into a scratch buffer, so this
        // test follows changes to texSelect and checks only how the monitor calls it.
        Gfx* t = tex.data();
        texSelect(&t, &images[kRow], alpha == 255 ? 1 : 2, 8, 2);
        const size_t texCount = size_t(t - tex.data());

        void* vtx = nullptr;
        void* gdl = nullptr;
        modelGetDlColRuntimePointers(&instance->inst, screenNode(), &vtx, &gdl);
        ASSERT_NE(vtx, nullptr);
        // The first command is a branch to the end of the sub-list, so the caller's list passes
        // over it. The sub-list itself starts one command later, and that is what the node
        // records.
        EXPECT_EQ(gdl, list + 1);
        // Segment 4 must point at the new vertices, because the vertex command in the sub-list
        // addresses them as 0x04000000.
        EXPECT_EQ(gfx_segment_table[4], reinterpret_cast<uintptr_t>(vtx));
        std::vector<std::pair<uint32_t, uint64_t>> want = {{kBranch, word(end)}, {0xB7000000u, 0x2000}};
        for (size_t i = 0; i < texCount; ++i) want.push_back({uint32_t(tex[i].w0), uint64_t(tex[i].w1)});
        want.insert(want.end(), {{0x010A0040u, word(matrices.data())},
                                 {0xBC001006u, word(vtx)},
                                 {0x04300040u, 0x04000000u},
                                 {0xB1000032u, 0x2010u},
                                 {0xB8000000u, 0}});
        // A fatal check, since the loop indexes both sequences by the expected size.
        ASSERT_EQ(size_t(end - list), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(uint32_t(list[i].w0), want[i].first) << i;
            EXPECT_EQ(uint64_t(list[i].w1), want[i].second) << i;
        }
    }
}

TEST_F(MonitorTest, TheVerticesTakeTheScrollScaleTurnAndColour) {
    const struct {
        const char* name;
        std::vector<uint64_t> words;
        // Texture coordinates in 1/32 of a texel. At half scale and scroll 1, u runs from 0.75 to
        // 1.25, so s is 1536 to 2560; v runs from -0.25 to 0.25, so t is -256 to 256.
        int16_t st[4][2];
    } cases[] = {
        // The whole 64 x 32 image, centred: (u +- 1/2) x 64 x 32 and (v +- 1/2) x 32 x 32.
        {"whole image", {7, kRow, 12}, {{2048, 1024}, {0, 1024}, {0, 0}, {2048, 0}}},
        {"half scale, scrolled to (1, 0)",
         {7, kRow, 5, 512, 0, 6, 512, 0, 3, 1024, 0, 4, 0, 0, 12},
         {{2560, 256}, {1536, 256}, {1536, -256}, {2560, -256}}},
        // A quarter turn: a and c vanish, b and d are half the side times 1.4142.
        {"a quarter turn", {7, kRow, 14, 16384, 12}, {{1024, 1236}, {-424, 512}, {1024, -212}, {2472, 512}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        screen = g_InitialMonitorAnimController;
        start(c.words);
        // Written straight into the current-value slots; no list here fades, so the draw must pass
        // them on unchanged. Alpha keeps its initial 255.
        screen.colour[0] = 10, screen.colour[3] = 20, screen.colour[6] = 30;
        draw();
        void* vtx = nullptr;
        modelGetDlColRuntimePointers(&instance->inst, screenNode(), &vtx, nullptr);
        const auto* v = static_cast<const GfxVertex*>(vtx);
        ASSERT_NE(v, nullptr);
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            // One unit of tolerance absorbs the rounding of sines and products to whole
            // coordinates.
            EXPECT_NEAR(v[i].s, c.st[i][0], 1);
            EXPECT_NEAR(v[i].t, c.st[i][1], 1);
            // Only coordinates and colours are replaced; the corners must still be those of the
            // model.
            EXPECT_EQ(v[i].x, fixture::fxmonitor::kCorner[i][0]);
            EXPECT_EQ(v[i].y, fixture::fxmonitor::kCorner[i][1]);
            EXPECT_EQ(v[i].cn[0], 10);
            EXPECT_EQ(v[i].cn[1], 20);
            EXPECT_EQ(v[i].cn[2], 30);
            EXPECT_EQ(v[i].cn[3], 255);
        }
    }
}

TEST_F(MonitorTest, WithTheVertexArenaSpentTheScreenKeepsItsGeometry) {
    start({7, kRow, 12});
    // A normal draw first, so that there are recorded vertices and a list to be kept.
    draw();
    void* before = nullptr;
    void* beforeList = nullptr;
    modelGetDlColRuntimePointers(&instance->inst, screenNode(), &before, &beforeList);
    // The start of the next buffer is the end of the active one, so no vertex fits any more.
    g_GfxMemPos = g_VtxBuffers[g_GfxActiveBufferIndex + 1];
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    Gfx* end = draw();
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    // An unmoved pointer means that not even the branch was written.
    EXPECT_EQ(end, list);
    void* after = nullptr;
    void* afterList = nullptr;
    modelGetDlColRuntimePointers(&instance->inst, screenNode(), &after, &afterList);
    EXPECT_EQ(after, before);
    EXPECT_EQ(afterList, beforeList);
}

// The position afterwards separates two stages: a missing list or wrong node is caught before any
// command runs, the other faults only after the list reached its halt at word 2.
TEST_F(MonitorTest, WhatCannotBeDrawnEmitsNothing) {
    enum class Bad { NoList, NotAScreenNode, RowPastTheTable, NoImageTable, ThreeVertices };
    const struct {
        const char* name;
        Bad bad;
        bool runs; // whether the list still ran
    } cases[] = {
        {"no list", Bad::NoList, false},
        {"a node that is no collision node", Bad::NotAScreenNode, false},
        {"image row 50", Bad::RowPastTheTable, true},
        {"no image table", Bad::NoImageTable, true},
        {"a screen of three vertices", Bad::ThreeVertices, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh instance for each case, so a list recorded by an earlier one cannot affect the
        // check at the end.
        load(1, fixture::fxmonitor::kNoneMissing, c.bad == Bad::ThreeVertices ? 3 : 4);
        // Assigned in both directions, as the case after the missing table needs it back.
        monitorimages = c.bad == Bad::NoImageTable ? nullptr : images;
        screen = g_InitialMonitorAnimController;
        start({7, c.bad == Bad::RowPastTheTable ? 50u : kRow, 12});
        if (c.bad == Bad::NoList) screen.cmdlist = nullptr;
        ModelNode* node = c.bad == Bad::NotAScreenNode ? model.node(fixture::fxmonitor::switchNode(0)) : screenNode();
        EXPECT_EQ(process_monitor_animation_microcode(&instance->inst, node, &screen, list, 1, 1), list);
        EXPECT_EQ(screen.position, c.runs ? 2 : 0);
        void* gdl = nullptr;
        modelGetDlColRuntimePointers(&instance->inst, screenNode(), nullptr, &gdl);
        // A drawn screen would have recorded the command right after its branch, at list + 1.
        EXPECT_NE(gdl, static_cast<void*>(list + 1)) << "no runtime list recorded";
    }
}

TEST_F(MonitorTest, EveryScreenTracesItsRun) {
    // The switch is on only while this object lives.
    testsupport::ScopedSwitch trace("HALVO_MONITOR_TRACE", "1");
    start({7, kRow, 13, 0x11223344, 0, 12});
    testing::internal::CaptureStderr();
    draw();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("kind=monitor_cmd model="), std::string::npos) << err;
    // The position after the run: two words for the image and three for the fade leave it on the
    // halt at 5. The pause is the -1 from start(), since the list has no wait.
    EXPECT_NE(err.find(" offset=5 pause=-1 "), std::string::npos) << err;
    EXPECT_NE(err.find(" idx=5 wh=64x32 lvl=0 fmt=0 depth=2 rgba=17,34,51,68 scale=1.000,1.000 mid=0.500,0.500 "
                       "yielded=1"),
              std::string::npos)
        << err;
}

// The object drawing runs a screen per switch node of the model; a switch node the model lacks has none.
TEST_F(MonitorTest, AFourScreenMonitorWithoutSwitchNodeTwoDrawsScreensZeroOneAndThree) {
    // Four screens, with the switch node of number 2 left out of the model.
    load(4, 2);
    MultiMonitorObject mon{};
    PropRecord prop{};
    mon.base.type = 11;
    mon.base.model = &instance->inst;
    mon.base.prop = &prop;
    prop.type = kPropObject;
    prop.record = &mon.base;
    prop.flags = PROPFLAG_ONSCREEN;
    for (MonitorScreen& s : mon.screens) {
        // Screens start white, and the red list takes green to 0, so the green slot tells whether
        // a screen's list ran.
        s = g_InitialMonitorAnimController;
        monitorSetImageByNum(&s, 49); // red
    }
    ObjRenderState state{};
    state.gdl = list;
    state.partMode = 1;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    chrobjDrawObjectModel(&prop, &state, 0);
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    int branches = 0;
    // Counts the branches up to the pointer that drawing advanced; each drawn screen writes one.
    for (const Gfx* g = list; g < state.gdl; ++g) branches += uint32_t(g->w0) == kBranch;
    EXPECT_EQ(branches, 3);
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(mon.screens[k].colour[3], k == 2 ? 255 : 0) << "red only where the list ran";
        ModelNode* node = screenNode(uint32_t(k));
        void* gdl = nullptr;
        modelGetDlColRuntimePointers(&instance->inst, node, nullptr, &gdl);
        // The undrawn screen still has the list from its model record, while the drawn ones have
        // been switched to their new sub-lists.
        EXPECT_EQ(gdl == static_cast<ModelNodeDlCollisionRecord*>(node->data)->gdl, k == 2) << "its own sub-list";
    }
}

} // namespace
