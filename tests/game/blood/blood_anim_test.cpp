// blood_anim_test.cpp -- the blood animation on the fixture image: the one load per run with its lines,
// each bad segment failing once for good, stepping, redrawing, the arena running out, two players
// dying together, and the trace.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "game/blood/blood.h"
#include "game/dyn/dyn.h"
#include "game/player/player.h"
#include "renderer/gfx_command.h"
#include "support/boot_fixture.h"
#include "support/lent_rom.h"
#include "support/standard_image.h"
#include "support/switches.h"
#include "tools/fixture/fixture_blood.h"

namespace {

using Bytes = std::vector<uint8_t>;
using fixture::FxBlood;
constexpr int32_t kLastFrameAt = 193 * 13;

class BloodAnim : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::clearSwitches({"HALVO_TRACE_BLOOD_ANIM", "HALVO_DYN_STRESS_LIMIT"});
        g_BloodAnimationLoadState = 0;
        g_BloodAnimationFrameCount = 0;
        g_BloodTraceEnabled = -1;
        g_BloodTraceFrame = 0;
        ASSERT_TRUE(rom_.lend(testsupport::standardImage()));
        startPlayers(1);
    }
    void TearDown() override {
        testsupport::clearSwitches({"HALVO_TRACE_BLOOD_ANIM", "HALVO_DYN_STRESS_LIMIT"});
        set_cur_player(0);
        g_BloodAnimationLoadState = 0;
        g_BloodTraceEnabled = -1;
    }
    static void startPlayers(int n) {
        ASSERT_TRUE(testsupport::freshPool());
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(n);
        set_cur_player(0);
        testing::internal::CaptureStdout();
        dynInitMemory();
        testing::internal::GetCapturedStdout();
    }
    static int32_t offset(const uint8_t* p) { return int32_t(p - g_BloodAnimationData); }
    // One frame's step: the frame arena starts the frame empty, as the frame loop leaves it.
    static int32_t step(int32_t mode) {
        dynSwapBuffers();
        return die_blood_image_routine(mode);
    }
    static const uint8_t* texture() { return g_CurrentPlayer->bloodFrames[g_CurrentPlayer->bloodFrameIndex]; }

    testsupport::LentRom rom_;
};

TEST_F(BloodAnim, FixtureStreamLoadsOnceWithItsTraceLine) {
    testsupport::setSwitch("HALVO_TRACE_BLOOD_ANIM", "1");
    testing::internal::CaptureStderr();
    EXPECT_EQ(bloodAnimationEnsureLoaded(), 1);
    EXPECT_EQ(bloodAnimationEnsureLoaded(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[BLOOD] loaded ROM-backed blood animation frames=194 cdata_offset=0x21990 csegment_offset=0xada0 "
              "size=0x9dc\n");
    EXPECT_EQ(g_BloodAnimationLoadState, 1);
    EXPECT_EQ(g_BloodAnimationFrameCount, fixture::kFxBloodFrames);
    const Bytes stream = fixture::fxBloodStream();
    EXPECT_EQ(Bytes(g_BloodAnimationData, g_BloodAnimationData + bloodfmt::kStreamBytes), stream);
}

TEST_F(BloodAnim, LoadIsSilentWithoutTheTrace) {
    testing::internal::CaptureStderr();
    EXPECT_EQ(bloodAnimationEnsureLoaded(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

struct BadSegment {
    const char* name;
    void (*spoil)(fixture::Image& img); // makes the image's segment bad
    const char* line;                   // what it prints; %p stands for the image's address
};
void PrintTo(const BadSegment& c, std::ostream* os) { *os << c.name; }

void putRawSegment(fixture::Image& img, const Bytes& inflated) {
    ASSERT_TRUE(fixture::fxClearBloodSegment(img));
    ASSERT_TRUE(fixture::fxPutRegion(img, romfmt::RomRegion::RzipSegment, 0, fixture::fxRzipCompress(inflated)));
}

constexpr const char* kValidationLine =
    "[BLOOD] ROM blood animation stream failed validation (offset=0xada0 size=0x9dc)\n";
constexpr const char* kEmptyInflateLine = "[BLOOD] cdata inflate too small for blood animation (got=0x0 need=0xb77c)\n";

const BadSegment kBadSegments[] = {
    {"LastFrameShort", [](fixture::Image& img) { ASSERT_TRUE(fxPutBloodSegment(img, FxBlood::LastFrameShort)); },
     kValidationLine},
    {"LastFrameLong", [](fixture::Image& img) { ASSERT_TRUE(fxPutBloodSegment(img, FxBlood::LastFrameLong)); },
     kValidationLine},
    {"PastCapacity", [](fixture::Image& img) { ASSERT_TRUE(fxPutBloodSegment(img, FxBlood::PastCapacity)); },
     kEmptyInflateLine},
    {"EndsBeforeTheStreamEnds", [](fixture::Image& img) { putRawSegment(img, Bytes(0xB77B, 0)); },
     "[BLOOD] cdata inflate too small for blood animation (got=0xb77b need=0xb77c)\n"},
    // The decoder names its own refusal first.
    {"NoSegment", [](fixture::Image& img) { ASSERT_TRUE(fixture::fxClearBloodSegment(img)); },
     "[ZLIB] inflate safety: too many blocks (4097), aborting\n"
     "[BLOOD] cdata inflate too small for blood animation (got=0x0 need=0xb77c)\n"},
    {"ImageEndsInsideTheSegment", [](fixture::Image& img) { img.bytes.resize(0x33590 - 1); },
     "[BLOOD] missing ROM data for blood animation cdata load (rom=%p size=0x3358f need=0x33590)\n"},
};

class BloodBadSegment : public BloodAnim, public ::testing::WithParamInterface<BadSegment> {};

TEST_P(BloodBadSegment, FailsWithOneLineAndIsNeverTriedAgain) {
    fixture::Image img = testsupport::standardImage();
    GetParam().spoil(img);
    ASSERT_TRUE(rom_.lend(img));
    char line[256];
    std::snprintf(line, sizeof line, GetParam().line, static_cast<void*>(img.bytes.data()));
    testing::internal::CaptureStderr();
    EXPECT_EQ(bloodAnimationEnsureLoaded(), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), line);
    EXPECT_EQ(g_BloodAnimationLoadState, -1);

    // A good image later changes nothing: the failure is kept for the run, and a death moves on at once.
    ASSERT_TRUE(rom_.lend(testsupport::standardImage()));
    static uint8_t stale[4];
    g_CurrentPlayer->bloodCur = g_CurrentPlayer->bloodNext = stale;
    const int32_t freeBefore = dynGetFreeVtx();
    testing::internal::CaptureStderr();
    EXPECT_EQ(bloodAnimationEnsureLoaded(), 0);
    EXPECT_EQ(die_blood_image_routine(0), 1);
    EXPECT_EQ(die_blood_image_routine(1), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(g_CurrentPlayer->bloodCur, nullptr);
    EXPECT_EQ(g_CurrentPlayer->bloodNext, nullptr);
    EXPECT_EQ(dynGetFreeVtx(), freeBefore);
}

INSTANTIATE_TEST_SUITE_P(Segments, BloodBadSegment, ::testing::ValuesIn(kBadSegments),
                         [](const testing::TestParamInfo<BadSegment>& info) { return std::string(info.param.name); });

TEST_F(BloodAnim, MissingImageFailsWithItsLine) {
    rom_.giveBack();
    uint8_t* const own = g_romData;
    const uint32_t ownSize = g_romSize;
    g_romData = nullptr;
    g_romSize = 0;
    testing::internal::CaptureStderr();
    EXPECT_EQ(bloodAnimationEnsureLoaded(), 0);
    const std::string err = testing::internal::GetCapturedStderr();
    g_romData = own;
    g_romSize = ownSize;
    EXPECT_EQ(err, "[BLOOD] missing ROM data for blood animation cdata load (rom=(nil) size=0x0 need=0x33590)\n");
}

TEST_F(BloodAnim, StepsFrameByFrameUntilTheLastThenStops) {
    EXPECT_EQ(step(0), 0);
    EXPECT_EQ(offset(g_CurrentPlayer->bloodCur), 0);
    EXPECT_EQ(offset(g_CurrentPlayer->bloodNext), 13);
    int steps = 0, finished = 0;
    while (!finished && steps < 1000) {
        finished = step(1);
        ++steps;
    }
    EXPECT_EQ(steps, fixture::kFxBloodFrames - 1);
    EXPECT_EQ(offset(g_CurrentPlayer->bloodCur), kLastFrameAt);
    EXPECT_EQ(offset(g_CurrentPlayer->bloodNext), int32_t(bloodfmt::kStreamBytes));

    // Past the end a step draws nothing new: the overlay keeps the last texture.
    const int32_t index = g_CurrentPlayer->bloodFrameIndex;
    const uint8_t* shown = texture();
    dynSwapBuffers();
    const int32_t freeBefore = dynGetFreeVtx();
    EXPECT_EQ(die_blood_image_routine(1), 1);
    EXPECT_EQ(g_CurrentPlayer->bloodFrameIndex, index);
    EXPECT_EQ(texture(), shown);
    EXPECT_EQ(dynGetFreeVtx(), freeBefore);

    // A redraw decodes the last frame again into the other buffer.
    EXPECT_EQ(die_blood_image_routine(2), 1);
    EXPECT_EQ(g_CurrentPlayer->bloodFrameIndex, 1 - index);
    EXPECT_EQ(offset(g_CurrentPlayer->bloodCur), kLastFrameAt);
    EXPECT_LT(dynGetFreeVtx(), freeBefore);
    EXPECT_EQ(std::memcmp(texture(), shown, bloodfmt::kTextureBytes), 0);
}

TEST_F(BloodAnim, FrameTextureHasTheBloodAlongTheTop) {
    step(0);
    for (const uint8_t v : Bytes(texture(), texture() + bloodfmt::kTextureBytes)) ASSERT_EQ(v, 0);
    for (int i = 0; i < 5; ++i) step(1); // frame 5: the first ten columns of every row
    const uint8_t* t = texture();
    for (int col = 0; col < 48; ++col) {
        EXPECT_EQ(t[4 * 48 + col], 0xFF) << col; // texture row 4
        EXPECT_EQ(t[20 * 48 + col], 0x00) << col;
    }
}

TEST_F(BloodAnim, PausedDeathRedrawsTheSameFrame) {
    step(0);
    for (int i = 0; i < 5; ++i) step(1);
    const Bytes frame5(texture(), texture() + bloodfmt::kTextureBytes);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(step(2), 0);
        EXPECT_EQ(offset(g_CurrentPlayer->bloodCur), 5 * 13);
        EXPECT_EQ(Bytes(texture(), texture() + bloodfmt::kTextureBytes), frame5);
    }
    EXPECT_EQ(step(1), 0);
    EXPECT_EQ(offset(g_CurrentPlayer->bloodCur), 6 * 13);
}

TEST_F(BloodAnim, StepWithoutAStartBeginsAtTheFirstFrame) {
    EXPECT_EQ(step(1), 0);
    EXPECT_EQ(offset(g_CurrentPlayer->bloodCur), 0);
    EXPECT_EQ(offset(g_CurrentPlayer->bloodNext), 13);
}

TEST_F(BloodAnim, ExhaustedArenaLeavesNoTextureThatFrame) {
    testsupport::setSwitch("HALVO_DYN_STRESS_LIMIT", "8192"); // room for one frame buffer, not two
    testing::internal::CaptureStdout();
    dynInitMemory();
    testing::internal::GetCapturedStdout();
    testing::internal::CaptureStderr();
    EXPECT_EQ(step(0), 0);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(texture(), nullptr);
    Gfx list[32];
    EXPECT_EQ(gameplayBloodOverlayDL(list), list);
}

TEST_F(BloodAnim, TwoPlayersDyingTogetherKeepTheirOwnFramesAndUploads) {
    startPlayers(2);
    // Player 0 dies three frames before player 1; both step in the last frame.
    for (int frame = 0; frame < 4; ++frame) {
        dynSwapBuffers();
        set_cur_player(0);
        die_blood_image_routine(frame == 0 ? 0 : 1);
        if (frame < 3) continue;
        set_cur_player(1);
        die_blood_image_routine(0);
    }
    EXPECT_EQ(offset(g_CurrentPlayer->bloodCur), 0);
    set_cur_player(0);
    EXPECT_EQ(offset(g_CurrentPlayer->bloodCur), 3 * 13);
    const Bytes frame3(texture(), texture() + bloodfmt::kFrameBytes);

    // Both views are built before either list is drawn.
    Gfx lists[2][32];
    for (int p = 0; p < 2; ++p) {
        set_cur_player(p);
        ASSERT_NE(gameplayBloodOverlayDL(lists[p]), lists[p]);
        EXPECT_EQ(lists[p][10].w1, reinterpret_cast<uintptr_t>(g_BloodOverlayUploadBuffer[p])) << p;
    }
    EXPECT_EQ(Bytes(g_BloodOverlayUploadBuffer[0], g_BloodOverlayUploadBuffer[0] + bloodfmt::kFrameBytes), frame3);
    EXPECT_NE(g_BloodOverlayUploadBuffer[0][2 * 48], 0); // frame 3 has blood on its top rows
    for (uint32_t i = 0; i < bloodfmt::kTextureBytes; ++i) ASSERT_EQ(g_BloodOverlayUploadBuffer[1][i], 0) << i;
}

TEST_F(BloodAnim, TraceLineForEachStep) {
    testsupport::setSwitch("HALVO_TRACE_BLOOD_ANIM", "1");
    testing::internal::CaptureStderr();
    step(0);
    for (int i = 1; i < fixture::kFxBloodFrames; ++i) step(1);
    step(1); // past the end: no line
    step(2);
    step(0); // a new animation numbers its lines from 0 again
    const std::string err = testing::internal::GetCapturedStderr();
    std::vector<std::string> lines;
    for (size_t at = 0, nl; (nl = err.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.push_back(err.substr(at, nl - at));
    ASSERT_EQ(lines.size(), size_t(1 + 1 + fixture::kFxBloodFrames + 1));
    EXPECT_EQ(lines[0].rfind("[BLOOD] loaded ROM-backed blood animation frames=194", 0), 0u);
    EXPECT_EQ(lines[1], "[BLOOD-ANIM] frame=0 arg=0 cur=0x0 next=0xd end=0x9dc finished=0 marker=0 nonzero=0 max=0 "
                        "total_frames=194");
    EXPECT_EQ(lines[194], "[BLOOD-ANIM] frame=193 arg=1 cur=0x9cd next=0x9dc end=0x9dc finished=1 marker=80 "
                          "nonzero=15360 max=15 total_frames=194");
    EXPECT_EQ(lines[195], "[BLOOD-ANIM] frame=194 arg=2 cur=0x9cd next=0x9dc end=0x9dc finished=1 marker=80 "
                          "nonzero=15360 max=15 total_frames=194");
    EXPECT_EQ(lines[196].rfind("[BLOOD-ANIM] frame=0 arg=0 cur=0x0 next=0xd ", 0), 0u);
}

} // namespace
