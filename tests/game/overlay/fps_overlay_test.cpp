// The frame-rate box: its texts from the platform's frame statistics on a scripted clock, when it hides,
// and its rectangles and text calls, command by command and through the renderer's recording backend.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "game/gfximports/gfx_imports.h"
#include "game/overlay/overlay.h"
#include "game/overlay/overlay_lists.h"
#include "game/text/text.h"
#include "game/text/text_fixture.h"
#include "game/vi/vi.h"
#include "platform/boot/crash.h"
#include "platform/config/config.h"
#include "platform/config/settings_storage.h"
#include "platform/rom/rom.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_frame.h"
#include "support/switches.h"
#include "support/temp_dir.h"

namespace {

// A performance counter in microseconds that the test moves.
struct StatsClock {
    // Static because PlatformClock holds plain function pointers, which carry no object. The value
    // outlives a test, so SetUp sets it again.
    static inline uint64_t now = 0;
    static uint64_t perf() { return now; }
    static uint64_t freq() { return 1000000; }
    // Milliseconds from the same counter, so the two clocks cannot drift apart.
    static uint32_t ticks() { return uint32_t(now / 1000); }
    // Does not move the clock: time passes only where a test changes now.
    static void delay(uint32_t) {}
    static uint32_t count() { return 0; }
};

class FpsOverlay : public testing::Test {
protected:
    void SetUp() override {
        // If the fonts fail to load, SetUp stops here and the test body is skipped, but TearDown
        // still runs.
        ASSERT_NO_FATAL_FAILURE(textFixtureLoadFontsAndResetRenderer());
        platformReset();
        overlayReset();
        // Static so that the pointer given to platformSetClock stays valid after SetUp returns.
        static const PlatformClock clock = {StatsClock::perf, StatsClock::freq, StatsClock::ticks, StatsClock::delay,
                                            StatsClock::count};
        StatsClock::now = 1000000;
        platformSetClock(&clock);
        platformFrameStatsTick(); // the first tick only starts the statistics
        savedOverlay = g_pcFpsOverlay;
        savedDeterministic = g_deterministic;
        // The box is hidden in several modes, so SetUp puts each of them in the state that shows
        // it.
        g_pcFpsOverlay = 1;
        g_deterministic = 0;
        g_screenshotFrameSessionActive = 0;
        // The box is drawn once per value of this counter. A test that draws again has to raise it
        // or call overlayReset().
        g_frame_count_diag = 100;
        setFrame(320, 240);
        testsupport::clearSwitches({"HALVO_BACKGROUND", "HALVO_TEXT_AUDIT"});
    }
    void TearDown() override {
        testsupport::clearSwitches({"HALVO_BACKGROUND", "HALVO_TEXT_AUDIT"});
        platformSetClock(nullptr);
        g_pcFpsOverlay = savedOverlay;
        g_deterministic = savedDeterministic;
        overlayReset();
        platformReleaseRom();
    }
    static void setFrame(int16_t x, int16_t y) {
        g_ViBackData->x = x;
        g_ViBackData->y = y;
    }
    // `frames` frames of `ms` each reach the statistics.
    static void run(double ms, int frames) {
        for (int i = 0; i < frames; ++i) {
            // Adding 0.5 rounds to the nearest microsecond, so 0.8 ms becomes 800 even if the
            // product falls slightly short.
            StatsClock::now += uint64_t(ms * 1000.0 + 0.5);
            platformFrameStatsTick();
        }
    }
    // The texts one drawing of the box passes to the text renderer, through the text audit.
    std::vector<testsupport::AuditedText> drawnTexts() {
        // Also sets end, one past the last command written, and uses up the frame's one drawing.
        return overlaytest::auditedTexts(dir, [&] { end = pcFpsOverlayRender(list.data()); });
    }
    std::vector<std::string> drawnLines() {
        std::vector<std::string> lines;
        for (const auto& t : drawnTexts()) lines.push_back(t.text);
        return lines;
    }

    testsupport::TempDir dir;
    // Sized once, because the overlay writes through a raw pointer and cannot grow it.
    std::vector<Gfx> list = std::vector<Gfx>(2048);
    Gfx* end = nullptr;
    // The starting values are what TearDown writes back if SetUp stops before saving the real
    // ones.
    int32_t savedOverlay = 1, savedDeterministic = 0;
};

TEST_F(FpsOverlay, LinesFollowThePublishedStatistics) {
    struct Case {
        const char* what;
        double ms;
        int frames;
        const char* line1;
        const char* line2;
    };
    // The statistics publish once a quarter second has gathered, and each row has just enough
    // frames: 313 of 0.8 ms make 250.4 ms, 15 of 16.7 ms make 250.5, and the third of 123.4 ms
    // passes 250 after 246.8. History carries over between rows: in the last, 3 of 331 frames are
    // the slowest 1%, so the low drops to 8.
    const Case cases[] = {
        {"nothing published yet", 0, 0, "  0 FPS  0.0ms", "1% low   0"},
        {"a fast run widens the rate field", 0.8, 313, "1250 FPS  0.8ms", "1% low 1250"},
        // From here on the last two seconds hold 100 frames or more: the 1% low is of the slowest 1%.
        {"60 frames a second", 16.7, 15, " 60 FPS 16.7ms", "1% low  60"},
        {"a slow frame widens the time field", 123.4, 3, "  8 FPS 123.4ms", "1% low   8"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        overlayReset();
        run(c.ms, c.frames);
        ++g_frame_count_diag;
        EXPECT_EQ(drawnLines(), (std::vector<std::string>{c.line1, c.line2}));
    }
}

TEST_F(FpsOverlay, TheOnePercentLowIsTheRateOfTheSlowestFrames) {
    // Under 100 frames in the last two seconds: the single slowest, 40 ms, gives 25 frames a second.
    run(10, 22);
    // This frame takes the total from 220 to 260 ms, which publishes. 260 ms over 23 frames is
    // 11.3 ms each, or 88 a second.
    run(40, 1);
    EXPECT_EQ(drawnLines(), (std::vector<std::string>{" 88 FPS 11.3ms", "1% low  25"}));
}

TEST_F(FpsOverlay, TextsChangeOnlyWhenTheStatisticsPublish) {
    run(16.7, 15);
    EXPECT_EQ(drawnLines()[0], " 60 FPS 16.7ms");
    // 200 ms of slow frames: not yet a quarter second, so the box repeats what it showed.
    run(100, 2);
    ++g_frame_count_diag;
    EXPECT_EQ(drawnLines()[0], " 60 FPS 16.7ms");
    // The third slow frame brings the gathered time to 300 ms. The average covers only the frames
    // since the last publication, so the earlier 16.7 ms frames do not pull it below 100 ms.
    run(100, 1);
    ++g_frame_count_diag;
    EXPECT_EQ(drawnLines(), (std::vector<std::string>{" 10 FPS 100.0ms", "1% low  10"}));
}

TEST_F(FpsOverlay, HiddenByTheRunsModesTheBackgroundSwitchAndTheSetting) {
    struct Case {
        const char* what;
        void (*set)();
        bool drawn;
    };
    // For the background switch, unset, empty and "0" all leave the box visible; any other text,
    // even "x", hides it.
    const Case cases[] = {
        {"nothing set", [] {}, true},
        {"HALVO_BACKGROUND=0", [] { testsupport::setSwitch("HALVO_BACKGROUND", "0"); }, true},
        {"HALVO_BACKGROUND empty", [] { testsupport::setSwitch("HALVO_BACKGROUND", ""); }, true},
        {"HALVO_BACKGROUND=1", [] { testsupport::setSwitch("HALVO_BACKGROUND", "1"); }, false},
        {"HALVO_BACKGROUND=x", [] { testsupport::setSwitch("HALVO_BACKGROUND", "x"); }, false},
        {"a deterministic run", [] { g_deterministic = 1; }, false},
        {"a screenshot-frame session", [] { g_screenshotFrameSessionActive = 1; }, false},
        {"Video.FpsOverlay=0", [] { g_pcFpsOverlay = 0; }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Also forgets that this frame already had its box. Without it the second row would draw
        // nothing, since the frame counter does not move in this loop.
        overlayReset();
        testsupport::clearSwitches({"HALVO_BACKGROUND"});
        // Every mode is put back before the row sets its own, so a row tests one cause alone.
        g_deterministic = g_screenshotFrameSessionActive = 0;
        g_pcFpsOverlay = 1;
        c.set();
        // A hidden box writes no command and returns the pointer it was given, which is how the
        // checks tell the two apart.
        Gfx* out = pcFpsOverlayRender(list.data());
        if (c.drawn)
            EXPECT_GT(out, list.data());
        else
            EXPECT_EQ(out, list.data());
    }
    EXPECT_EQ(pcFpsOverlayRender(nullptr), nullptr);
}

TEST_F(FpsOverlay, TheSettingIsReadAsTheCommandLineWritesIt) {
    // The setting has to be registered before an argument can name it.
    platformRegisterConfig();
    ASSERT_EQ(pcApplyConfigArg("Video.FpsOverlay=0", 1), 1);
    EXPECT_EQ(pcFpsOverlayRender(list.data()), list.data());
    ASSERT_EQ(pcApplyConfigArg("Video.FpsOverlay=1", 1), 1);
    // Draws in the same frame as the hidden call above, so a call that draws nothing does not use
    // up the frame's box.
    EXPECT_GT(pcFpsOverlayRender(list.data()), list.data());
}

TEST_F(FpsOverlay, OnlyTheFirstPlayerViewOfAFrameGetsTheBox) {
    EXPECT_GT(pcFpsOverlayRender(list.data()), list.data()) << "first view";
    EXPECT_EQ(pcFpsOverlayRender(list.data()), list.data()) << "second view, same frame";
    ++g_frame_count_diag;
    EXPECT_GT(pcFpsOverlayRender(list.data()), list.data()) << "next frame";
}

TEST_F(FpsOverlay, BoxMarksAndLinesAtTheRightEdgeOfEachFrameWidth) {
    run(16.7, 15);
    for (const std::array<int16_t, 2> frame : {std::array<int16_t, 2>{320, 240}, {640, 480}}) {
        const int32_t x = frame[0], h = frame[1];
        SCOPED_TRACE(x);
        // Lets the second frame size draw without moving the frame counter.
        overlayReset();
        setFrame(frame[0], frame[1]);
        const auto texts = drawnTexts();
        // Taken after drawnTexts(), which sets end.
        const std::vector<Gfx> got(list.data(), end);

        // Positions are counted from the right edge: at width 320 the box spans 206 to 314 and the
        // text starts at 210. Each mark is one unit wide and begins one above its line's y, 8 for
        // 9 and 20 for 21.
        const std::vector<overlaytest::Fill> wantFills = {
            {0x00000090, {x - 114, 6, x - 6, 36}},
            {0, {x - 110, 8, x - 109, 10}},
            {0, {x - 110, 20, x - 109, 22}},
        };
        EXPECT_EQ(overlaytest::fillsOf(got.data(), got.data() + got.size()), wantFills);
        ASSERT_EQ(texts.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(texts[i].x, x - 110);
            EXPECT_EQ(texts[i].y, i == 0 ? 9 : 21);
            EXPECT_EQ(texts[i].colour, "0xFFFFFFFF");
            EXPECT_EQ(texts[i].font, "large");
            EXPECT_EQ(texts[i].clipW, x) << "clipped to the console frame";
            EXPECT_EQ(texts[i].clipH, h);
        }

        // The same list, command for command, as the prologue, the box, each mark before its line, the
        // two lines and the epilogue produce it.
        std::vector<Gfx> want(2048);
        // Passed to textRender by pointer, so both are set again before the second line.
        int32_t tx = x - 110, ty = 9;
        Gfx* w = microcode_constructor(want.data());
        w = microcode_constructor_related_to_menus(w, x - 114, 6, x - 6, 36, 0x00000090);
        w = microcode_constructor_related_to_menus(w, x - 110, 8, x - 109, 10, 0);
        w = textRender(w, &tx, &ty, " 60 FPS 16.7ms", ptrFontLargeChars, ptrFontLarge, 0xFFFFFFFF, x, h, 0, 0);
        tx = x - 110, ty = 21;
        w = microcode_constructor_related_to_menus(w, x - 110, 20, x - 109, 22, 0);
        w = textRender(w, &tx, &ty, "1% low  60", ptrFontLargeChars, ptrFontLarge, 0xFFFFFFFF, x, h, 0, 0);
        w = combiner_bayer_lod_perspective(w);
        // Equal lengths are required first, so the loop compares only commands that both lists
        // wrote.
        ASSERT_EQ(got.size(), size_t(w - want.data()));
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].w0, want[i].w0) << "command " << i;
            EXPECT_EQ(got[i].w1, want[i].w1) << "command " << i;
        }
    }
}

TEST_F(FpsOverlay, TheRendererDrawsTheBoxTheMarksAndEveryGlyph) {
    gfx_recording_reset(); // only this frame's draws are counted
    gfx_init_with_backend(&gfx_recording_api, gameGfxImports());
    gfx_recording_answers().program_textures[0] = true;
    run(16.7, 15);
    Gfx* out = pcFpsOverlayRender(list.data());
    int glyphs = 0;
    // Each glyph is one command with opcode 0xE4, so the count comes from the list itself and need
    // not change with the text.
    for (const Gfx* g = list.data(); g < out; ++g) glyphs += overlaytest::opOf(*g) == 0xE4;
    // Guards the final check, which a list without text could otherwise pass.
    ASSERT_GT(glyphs, 10);
    *out = Gfx{0xB8000000u, 0};
    // The overlay leaves its list open for further commands, so the end command written at out is
    // what stops the renderer here.
    gfx_run_dl(list.data());

    int64_t triangles = 0;
    // The recorded count may exceed the stored calls, so the loop stops at the capacity.
    for (size_t i = 0; i < std::min(gfx_recording_count(), GFX_REC_CAPACITY); ++i)
        if (gfx_recording_calls()[i].slot == GfxRecSlot::draw_triangles) triangles += gfx_recording_calls()[i].args[1];
    // The 3 is the box and its two marks. Each of them and each glyph is a rectangle made of two
    // triangles.
    EXPECT_EQ(triangles, 2 * (3 + glyphs)) << "two triangles for each rectangle";
}

} // namespace
