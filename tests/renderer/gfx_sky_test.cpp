// The frame's sky queue: batches and triangles with their limits and once-per-frame drop line, the
// marker commands, the switches that turn the queue off, and the replay of a marker with its batch's
// texture, colour and fixed sky state, walked in its own frame and in a later one.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_public.h"
#include "renderer/gfx_settex.h"
#include "renderer/gfx_sky.h"
#include "renderer/gfx_state.h"
#include "support/switches.h"
#include "support/renderer_fixture.h"
#include "support/renderer_game.h"

namespace {

// Queues one fixed triangle, ten numbers to a corner, and returns what the queue answers: the
// triangle's number, counted from 1 across all batches of the frame, or 0 when it was dropped or
// the queue is off.
int tri(float w = 1) {
    return gfx_draw_sky_clip_triangle(-1, -1, 0.5f, w, 200, 100, 50, 255, 0, 0, 1, -1, 0.5f, w, 200, 100, 50, 255, 32,
                                      0, 0, 1, 0.5f, w, 200, 100, 50, 255, 0, 32);
}

// The first word tells a marker from other commands; the second is the one-based triangle number.
bool isMarker(const Gfx& g, uint64_t n) { return g.w0 == GFX_SKY_MARKER_W0 && g.w1 == n; }

// The events of the sky-preparation probe's lines in `text`, in order.
std::vector<std::string> eventsIn(const std::string& text) {
    std::vector<std::string> out;
    const std::string key = "\"event\":\"";
    // Each search resumes one character past the last tag, so a tag is taken once. From a line
    // holding "event":"queue_tri" the text up to the closing quote, queue_tri, is kept.
    for (size_t at = text.find("[SKY-PREP-PIXEL] "); at != std::string::npos;
         at = text.find("[SKY-PREP-PIXEL] ", at + 1)) {
        const size_t start = text.find(key, at) + key.size();
        out.push_back(text.substr(start, text.find('"', start) - start));
    }
    return out;
}

// Each test runs with the sky probe on at one pixel, its stderr kept in a file the probe's lines are
// read back from.
class SkyQueue : public testsupport::RendererTest {
protected:
    // Empties the queue, so that batch and triangle numbers start afresh, and sets the scene size
    // by hand. Stderr is redirected last, which keeps the start-up's own output out of the probe
    // file.
    void SetUp() override {
        RendererTest::SetUp();
        gfx_init_with_backend(&gfx_recording_api, testsupport::rendererGameImports());
        gfx_recording_answers().drawable_w = 1280;
        gfx_recording_answers().drawable_h = 960;
        gfx_recording_reset();
        gfx_sky_queue_reset_frame();
        gfx_current_dimensions.width = 1280;
        gfx_current_dimensions.height = 960;
        testsupport::setSwitch("HALVO_TRACE_SKY_PREP_PIXEL", "1");
        testsupport::setSwitch("HALVO_TRACE_SKY_PREP_PIXEL_X", "0");
        testsupport::setSwitch("HALVO_TRACE_SKY_PREP_PIXEL_Y", "0");
        testsupport::setSwitch("HALVO_TRACE_SKY_PREP_PIXEL_BUDGET", "-1");
        // Anything still buffered has to reach the old stderr before descriptor 2 changes hands.
        std::fflush(stderr);
        // The duplicate is the only way back to the real stderr once dup2 has replaced descriptor
        // 2; TearDown restores from it.
        savedStderr_ = dup(2);
        lines_ = std::tmpfile();
        dup2(fileno(lines_), 2);
    }
    void TearDown() override {
        // The order matters: pending text is flushed while descriptor 2 still points at the file,
        // then the old stderr is put back, and only then are the duplicate and the file closed.
        std::fflush(stderr);
        dup2(savedStderr_, 2);
        close(savedStderr_);
        std::fclose(lines_);
        gfx_sky_queue_reset_frame();
        RendererTest::TearDown();
    }
    // The probe's events since the last call.
    std::vector<std::string> probeEvents() {
        std::fflush(stderr);
        std::string text;
        char buf[4096];
        // Descriptor 2 was duplicated from this file, so both share one file position and the seek
        // moves the writer too. Reading on to the end of the file puts the position back where the
        // next probe line has to be appended.
        std::fseek(lines_, read_, SEEK_SET);
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, lines_)) > 0;) text.append(buf, n);
        // Moves the start of the next read past what was consumed, so two calls never return the
        // same event.
        read_ += static_cast<long>(text.size());
        return eventsIn(text);
    }
    // Holds the duplicate of the real stderr between SetUp and TearDown; -1 means none has been
    // taken.
    int savedStderr_ = -1;
    std::FILE* lines_ = nullptr;
    // Byte offset in the file up to which events have been handed out.
    long read_ = 0;
};

TEST_F(SkyQueue, TheFirstTriangleOfAFrameIsNumberOneAndItsMarkerNamesIt) {
    gfx_prepare_sky_rendering(2228, 16, 48, 96, 10, 20, 300, 200);
    ASSERT_EQ(g_native_sky_batch_count, 1u);
    // The reference is kept on purpose: the triangle count read through it further down must show
    // the triangles queued after this point.
    const GfxSkyBatch& b = g_native_sky_batches[0];
    EXPECT_EQ(b.texture, 2228);
    EXPECT_EQ(b.env_r, 16);
    EXPECT_EQ(b.env_b, 96);
    // The call passes only red, green and blue; the batch fills in an opaque alpha itself.
    EXPECT_EQ(b.env_a, 255);
    EXPECT_FLOAT_EQ(b.width, 300);
    // first_tri is a zero-based index, while the numbers returned for triangles and written into
    // markers count from 1.
    EXPECT_EQ(b.first_tri, 0u);

    const int n = tri();
    EXPECT_EQ(n, 1);
    // Starts from junk values, so both words are seen to be overwritten.
    Gfx cmd{0xDEAD, 0xBEEF};
    gfx_write_sky_triangle_marker(&cmd, n);
    EXPECT_EQ(cmd.w0, 0x00534B59u);
    EXPECT_EQ(cmd.w1, 1u);
    EXPECT_EQ(tri(), 2);
    EXPECT_EQ(b.tri_count, 2u);
    EXPECT_EQ(g_native_sky_tris[1].needs_clip, 1);

    // A second batch starts at the triangles already queued.
    gfx_prepare_sky_rendering(1509, 1, 2, 3, 0, 0, 320, 240);
    // Numbering runs on across batches: the third triangle of the frame is number 3 at index 2,
    // and the second batch, index 1, records 2 as its first triangle.
    EXPECT_EQ(tri(), 3);
    EXPECT_EQ(g_native_sky_batches[1].first_tri, 2u);
    EXPECT_EQ(g_native_sky_tris[2].batch, 1);

    // A dropped triangle's marker, and a null command, write nothing that draws.
    gfx_write_sky_triangle_marker(&cmd, 0);
    EXPECT_EQ(cmd.w0, 0u);
    EXPECT_EQ(cmd.w1, 0u);
    gfx_write_sky_triangle_marker(nullptr, 3);
    // Two prepares and three triangles make five events; writing markers adds none.
    EXPECT_EQ(probeEvents(), (std::vector<std::string>{"queue_prepare", "queue_tri", "queue_tri", "queue_prepare",
                                                       "queue_tri"}));
}

// Fills the batch table with one triangle per batch, then goes past it, and checks that the frame
// prints one drop line however many batches and triangles are lost.
TEST_F(SkyQueue, ABatchBeyondTheLimitDropsWithItsTrianglesUntilTheNextFrame) {
    testing::internal::CaptureStdout();
    EXPECT_EQ(tri(), 0); // no batch yet
    for (int i = 0; i < int(GFX_SKY_BATCHES_MAX); i++) {
        gfx_prepare_sky_rendering(i, 0, 0, 0, 0, 0, 320, 240);
        ASSERT_EQ(tri(), i + 1);
    }
    gfx_prepare_sky_rendering(99, 0, 0, 0, 0, 0, 320, 240);
    // A refused batch leaves no current batch. Without that, the triangles that follow would join
    // the last accepted batch and be drawn with its texture and colour.
    EXPECT_EQ(g_native_sky_current_batch, -1);
    EXPECT_EQ(tri(), 0);
    EXPECT_EQ(tri(), 0);
    gfx_prepare_sky_rendering(100, 0, 0, 0, 0, 0, 320, 240);
    EXPECT_EQ(tri(), 0);
    EXPECT_EQ(g_native_sky_batch_count, GFX_SKY_BATCHES_MAX);
    // One triangle went into each of the 64 accepted batches, and those offered after the refused
    // ones were not counted.
    EXPECT_EQ(g_native_sky_tri_count, GFX_SKY_BATCHES_MAX);
    const std::string out = testing::internal::GetCapturedStdout();
    // One line a frame: the triangle without a batch at the start took it.
    EXPECT_EQ(out, "[tolvex] native sky queue dropped triangle without batch (batches=0/64 tris=0/1024)\n");

    // The reset empties the queue and also allows a new drop line. This time the refused batch
    // comes first and takes it.
    gfx_sky_queue_reset_frame();
    testing::internal::CaptureStdout();
    // The bound is inclusive, so 65 batches are prepared for 64 places.
    for (int i = 0; i <= int(GFX_SKY_BATCHES_MAX); i++) gfx_prepare_sky_rendering(i, 0, 0, 0, 0, 0, 320, 240);
    EXPECT_EQ(tri(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[tolvex] native sky queue dropped batch (batches=64/64 tris=0/1024)\n");

    // The next frame queues again.
    gfx_sky_queue_reset_frame();
    gfx_prepare_sky_rendering(7, 0, 0, 0, 0, 0, 320, 240);
    EXPECT_EQ(tri(), 1);
}

TEST_F(SkyQueue, TheTriangleBeyondTheLimitReturnsZeroAndItsMarkerIsANoOp) {
    gfx_prepare_sky_rendering(5, 0, 0, 0, 0, 0, 320, 240);
    // A single batch may hold the whole frame's triangles: numbers 1 to 1024 are all given out
    // under batch 0.
    for (size_t i = 1; i <= GFX_SKY_TRIS_MAX; i++) ASSERT_EQ(tri(), int(i));
    testing::internal::CaptureStdout();
    // Triangle 1025 and the one after it are both dropped, yet the captured output holds one line.
    const int n = tri();
    EXPECT_EQ(tri(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "[tolvex] native sky queue dropped triangle (batches=1/64 tris=1024/1024)\n");
    EXPECT_EQ(n, 0);
    Gfx cmd{1, 2};
    gfx_write_sky_triangle_marker(&cmd, n);
    EXPECT_EQ(cmd.w0, 0u);
    EXPECT_EQ(cmd.w1, 0u);
    // The batch's own count stays at the limit too, so it never covers triangles that were not
    // stored.
    EXPECT_EQ(g_native_sky_batches[0].tri_count, GFX_SKY_TRIS_MAX);
}

TEST_F(SkyQueue, AMarkerDrawsInItsFrameAndIsIgnoredInALaterOne) {
    // A marker and an end command make the smallest list that can draw the queued triangle.
    std::vector<Gfx> list(2);
    gfx_prepare_sky_rendering(5, 10, 20, 30, 0, 0, 320, 240);
    gfx_write_sky_triangle_marker(&list[0], tri());
    list[1] = gfxMakeCommand(G_ENDDL);
    ASSERT_TRUE(isMarker(list[0], 1));

    gfx_run_dl(list.data());
    EXPECT_FALSE(gfx_recording_texts(GfxRecSlot::draw_triangles).empty());
    EXPECT_EQ(g_native_sky_tri_count, 0u); // emptied after the frame
    EXPECT_EQ(g_native_sky_batch_count, 0u);
    EXPECT_EQ(g_native_sky_current_batch, -1);

    // Clears the recorded calls of the first run, so an empty draw list below can only come from
    // the second.
    gfx_recording_forget_calls();
    testsupport::ScopedSwitch debug("HALVO_DEBUG", "1");
    testing::internal::CaptureStderr();
    // The list still says triangle 1, but the queue was emptied after the first run. Number 1 is
    // above a count of 0, so the marker is reported and nothing is drawn.
    gfx_run_dl(list.data());
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(gfx_recording_texts(GfxRecSlot::draw_triangles).empty());
    EXPECT_NE(err.find("[tolvex] invalid native sky marker=1 tri_count=0 frame="), std::string::npos) << err;
}

// The texture the replay binds is checked where the game's texture pool answers (the sky tests).
TEST_F(SkyQueue, AReplayedTriangleTakesItsBatchState) {
    gfx_prepare_sky_rendering(123, 10, 20, 30, 8, 16, 160, 120);
    tri();
    // With all bits set beforehand, the result 0xFFFFEFFF shows that the replay cleared bit 12
    // alone.
    zlu.other_mode_h = 0xFFFFFFFFu;
    zlu.combine_mode = 0;
    // Throws away the events of queueing, so the list checked below holds the replay's alone.
    probeEvents();

    // Calls the replay directly, without a display list, so the queue is not emptied and its count
    // can be checked afterwards.
    gfx_sky_replay_native_marker(1);
    EXPECT_EQ(zlu.env_color.r, 10);
    EXPECT_EQ(zlu.env_color.g, 20);
    EXPECT_EQ(zlu.env_color.b, 30);
    EXPECT_EQ(zlu.env_color.a, 255);
    EXPECT_EQ(zlu.combine_mode, 0x00800A154800A154ull);
    EXPECT_EQ(zlu.other_mode_l, 0x0C192078u);
    EXPECT_EQ(zlu.other_mode_h, 0xFFFFEFFFu); // bilinear filter, the other bits kept
    EXPECT_TRUE(g_sky_viewport_valid);
    EXPECT_FLOAT_EQ(g_sky_viewport_left, 8);
    EXPECT_FLOAT_EQ(g_sky_viewport_height, 120);
    EXPECT_FALSE(g_native_sky_replaying);
    EXPECT_EQ(probeEvents(), (std::vector<std::string>{"replay_prepare_begin", "replay_after_flush",
                                                       "replay_after_settex", "replay_after_state", "sky_tri_begin",
                                                       "sky_tri_before_sp", "emit_before_depth", "emit_after_depth",
                                                       "emit_after_viewport", "emit_after_program_blend",
                                                       "emit_after_textures"}));
    EXPECT_EQ(g_native_sky_tri_count, 1u); // replaying queues nothing

    // Markers beyond the queue, or naming a missing batch, are ignored.
    gfx_sky_replay_native_marker(2);
    // Only one batch exists, so index 9 names none. The missing events below show that both
    // markers are turned away before the replay's first step.
    g_native_sky_tris[0].batch = 9;
    gfx_sky_replay_native_marker(1);
    EXPECT_TRUE(probeEvents().empty());
}

// The two switches read their values differently. HALVO_SKY_QUEUE turns the queue off only for
// exactly "0", so "00" leaves it on; HALVO_DISABLE_SKY_QUEUE turns it off for "1" and "00", but
// not for "0" or an empty value.
TEST_F(SkyQueue, TheSwitchesTurnTheQueueOffOnlyForTheirExactValues) {
    struct Case {
        const char* disable;
        const char* queue;
        bool on;
    };
    const Case cases[] = {
        {nullptr, nullptr, true}, {nullptr, "0", false}, {nullptr, "00", true}, {nullptr, "1", true},
        {"0", nullptr, true},     {"00", nullptr, false}, {"1", nullptr, false}, {"", nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.disable ? c.disable : "-") + " / " + (c.queue ? c.queue : "-"));
        testsupport::setSwitch("HALVO_DISABLE_SKY_QUEUE", c.disable);
        testsupport::setSwitch("HALVO_SKY_QUEUE", c.queue);
        // Whatever the query prints is swallowed; only its answer matters here.
        testing::internal::CaptureStderr();
        EXPECT_EQ(gfx_native_sky_queue_is_enabled(), c.on);
        testing::internal::GetCapturedStderr();
    }
    testsupport::clearSwitches({"HALVO_DISABLE_SKY_QUEUE", "HALVO_SKY_QUEUE"});
}

TEST_F(SkyQueue, WithTheQueueOffTheSkyStateAppliesAndTrianglesDrawAtOnce) {
    testsupport::ScopedSwitch off("HALVO_SKY_QUEUE", "0");
    // This capture takes descriptor 2 over from the fixture's file, so the probe lines are read
    // from the captured text and not through probeEvents.
    testing::internal::CaptureStderr();
    gfx_prepare_sky_rendering(321, 40, 50, 60, 0, 0, 320, 240);
    EXPECT_EQ(zlu.env_color.g, 50);
    EXPECT_EQ(zlu.combine_mode, 0x00800A154800A154ull);
    EXPECT_EQ(g_native_sky_batch_count, 0u);
    // Zero does not mean a lost triangle here: it is drawn without the queue, and a marker for it
    // would have nothing to name.
    const int n = tri();
    EXPECT_EQ(n, 0);
    EXPECT_EQ(g_native_sky_tri_count, 0u);
    Gfx cmd{1, 2};
    // With the queue off even a valid-looking number such as 5 gives an empty command.
    gfx_write_sky_triangle_marker(&cmd, 5);
    EXPECT_EQ(cmd.w0, 0u);
    tri();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[tolvex] native sky queue disabled (HALVO_DISABLE_SKY_QUEUE/HALVO_SKY_QUEUE)\n"),
              std::string::npos)
        << err;
    // Sends out what the two triangles left in the renderer's batch before the recorded draws are
    // looked at.
    gfx_flush();
    EXPECT_FALSE(gfx_recording_texts(GfxRecSlot::draw_triangles).empty());
    const std::vector<std::string> drawn = {"sky_tri_begin",       "sky_tri_before_sp",        "emit_before_depth",
                                            "emit_after_depth",    "emit_after_viewport",      "emit_after_program_blend",
                                            "emit_after_textures"};
    std::vector<std::string> expected = {"prepare_begin", "prepare_after_flush", "prepare_after_settex",
                                         "prepare_after_state"};
    // The drawing steps are expected twice, once for each tri call, after a single preparation.
    expected.insert(expected.end(), drawn.begin(), drawn.end());
    expected.insert(expected.end(), drawn.begin(), drawn.end());
    EXPECT_EQ(eventsIn(err), expected);
}

} // namespace
