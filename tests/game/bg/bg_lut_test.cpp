// The combine/render-mode rewrite of console and native display lists.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "formats/big_endian.h"
#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/boss/boss.h"
#include "platform/env/port_env.h"
#include "renderer/gfx_command.h"
#include "support/switches.h"
#include "tools/fixture/fixture_bg.h"

namespace {

using namespace fixture;

std::vector<uint8_t> list(std::initializer_list<std::pair<uint32_t, uint32_t>> cmds) {
    std::vector<uint8_t> l;
    for (auto [w0, w1] : cmds) fxGfxWords(l, w0, w1);
    return l;
}
std::pair<uint32_t, uint32_t> cmd(const std::vector<uint8_t>& l, size_t i) {
    return {bigendian::read32(l.data() + 8 * i), bigendian::read32(l.data() + 8 * i + 4)};
}
constexpr std::pair<uint32_t, uint32_t> p(const uint32_t w[2]) { return {w[0], w[1]}; }

} // namespace

// The combine command of the fixture's lists is a row of tables 0, 5, 6 and 7 with different
// replacements: only the table asked for applies.
TEST(BgLut, OnlyTheTableAskedForRewrites) {
    struct Case {
        int32_t index;
        std::pair<uint32_t, uint32_t> expected;
    } cases[] = {
        {0, p(fxbg::kCombineUnknownTable)}, {6, p(fxbg::kCombineRewritten)}, {7, p(fxbg::kCombineRewritten)},
        {5, p(fxbg::kCombineRewritten)},    {1, p(fxbg::kCombine)},          {3, p(fxbg::kCombine)},
        {-1, p(fxbg::kCombine)},            {10, p(fxbg::kCombine)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.index);
        std::vector<uint8_t> l = list({p(fxbg::kCombine), {0xB8000000, 0}});
        bgLoadFromDynamicCCRMLUT(l.data(), nullptr, c.index);
        EXPECT_EQ(cmd(l, 0), c.expected);
    }
}

TEST(BgLut, AnOpenListStopsAtItsEndCommandAndABoundedOneAtItsBound) {
    std::vector<uint8_t> open = list({p(fxbg::kCombine), {0xB8000000, 0}, p(fxbg::kCombine)});
    bgLoadFromDynamicCCRMLUT(open.data(), nullptr, 6);
    EXPECT_EQ(cmd(open, 0), p(fxbg::kCombineRewritten));
    EXPECT_EQ(cmd(open, 2), p(fxbg::kCombine));

    // With an end the whole range is rewritten, end commands included, and nothing at or past it.
    std::vector<uint8_t> bounded = list({p(fxbg::kCombine), {0xB8000000, 0}, p(fxbg::kCombine), p(fxbg::kCombine)});
    bgLoadFromDynamicCCRMLUT(bounded.data(), bounded.data() + 3 * 8, 6);
    EXPECT_EQ(cmd(bounded, 2), p(fxbg::kCombineRewritten));
    EXPECT_EQ(cmd(bounded, 3), p(fxbg::kCombine));
}

// Rows are compared with the command as it was before it was visited: table 7 holds the combine row
// twice, and both match, rewriting to the same words (two replacements in the summary).
// The verbose switch is a value switch: any text but "" and "0" turns the report on.
TEST(BgLut, TheVerboseReportNeedsAValueOtherThanZero) {
    struct Case {
        const char* value; // null: unset
        bool report;
    } cases[] = {{nullptr, false}, {"", false}, {"0", false}, {"1", true}, {"00", true}, {"yes", true}};
    gameReset();
    for (const Case& c : cases) {
        testsupport::setSwitch("HALVO_VERBOSE", c.value);
        std::vector<uint8_t> l = list({p(fxbg::kCombine), {0xB8000000, 0}});
        testing::internal::CaptureStdout();
        bgLoadFromDynamicCCRMLUT(l.data(), nullptr, 7);
        const std::string out = testing::internal::GetCapturedStdout();
        EXPECT_EQ(out.find("[CCRM_MATCH]") != std::string::npos, c.report) << (c.value ? c.value : "unset") << out;
        EXPECT_EQ(cmd(l, 0), p(fxbg::kCombineRewritten)) << "the rewrite does not depend on the report";
    }
    testsupport::setSwitch("HALVO_VERBOSE", nullptr);
}

TEST(BgLut, RowsCompareTheOriginalWordsAndTheVerboseReportCountsEveryMatch) {
    gameReset(); // the report's lines are a run's: earlier lists may have spent them
    setenv("HALVO_VERBOSE", "1", 1);
    port_env_reset_for_tests();
    std::vector<uint8_t> l = list({p(fxbg::kCombine), p(fxbg::kSecondaryCombine), {0xB8000000, 0}});
    testing::internal::CaptureStdout();
    bgLoadFromDynamicCCRMLUT(l.data(), nullptr, 7);
    const std::string out = testing::internal::GetCapturedStdout();
    unsetenv("HALVO_VERBOSE");
    port_env_reset_for_tests();
    EXPECT_EQ(cmd(l, 0), p(fxbg::kCombineRewritten));
    EXPECT_EQ(cmd(l, 1), p(fxbg::kSecondaryCombineRewritten));
    // The running total counts the whole process's replacements.
    const size_t total = out.find("total_global=");
    ASSERT_NE(total, std::string::npos) << out;
    const size_t eol = out.find('\n', total);
    EXPECT_GE(std::stoi(out.substr(total + 13, eol - total - 13)), 4);
    EXPECT_EQ(out.substr(0, total) + out.substr(eol),
              "[CCRM_MATCH] lut=7 cmd#0: 0xFC26A004_1F1093FF \u2192 0xFC26A004_1F1493FF\n"
              "[CCRM_MATCH] lut=7 cmd#0: 0xFC26A004_1F1093FF \u2192 0xFC26A004_1F1493FF\n"
              "[CCRM_MATCH] lut=7 cmd#1: 0xFC121824_FF33FFFF \u2192 0xFC121A24_FF37FFFF\n"
              "[CCRM_MATCH] lut=7 cmd#1: 0xFC121824_FF33FFFF \u2192 0xFC121A24_FF37FFFF\n"
              "[CCRM_LUT] index=7 commands=2 replacements=4 \n"
              "  LUT[0]: w0=0xFC26A004 w1=0x1F1093FF (search)  sizeof(Gfx)=16\n"
              "  LUT[1]: w0=0xFC26A004 w1=0x1F1493FF (replace)\n");
}

TEST(BgLut, NativeFogRewriteComparesBothWholeWordsInItsRange) {
    Gfx cmds[4] = {
        {fxbg::kFogRenderMode[0], fxbg::kFogRenderMode[1]},
        {0x100000000ull | fxbg::kFogRenderMode[0], fxbg::kFogRenderMode[1]}, // high bits differ
        {fxbg::kCombine[0], fxbg::kCombine[1]},                             // not a row of table 1
        {fxbg::kFogRenderMode[0], fxbg::kFogRenderMode[1]},                 // past the range
    };
    bgApplyPrimaryFogLutNative(cmds, cmds + 3);
    EXPECT_EQ(cmds[0].w0, fxbg::kFogRenderModeRewritten[0]);
    EXPECT_EQ(cmds[0].w1, fxbg::kFogRenderModeRewritten[1]);
    EXPECT_EQ(cmds[1].w1, fxbg::kFogRenderMode[1]);
    EXPECT_EQ(cmds[2].w1, fxbg::kCombine[1]);
    EXPECT_EQ(cmds[3].w1, fxbg::kFogRenderMode[1]);
}

// Five reports a run, the first three with their match lines; the game's reset starts a new run's.
TEST(BgLut, TheReportPrintsFiveTimesARunAndTheGamesResetRestartsIt) {
    gameReset();
    testsupport::setSwitch("HALVO_VERBOSE", "1");
    auto report = [] {
        std::vector<uint8_t> l = list({p(fxbg::kCombine), {0xB8000000, 0}});
        testing::internal::CaptureStdout();
        bgLoadFromDynamicCCRMLUT(l.data(), nullptr, 7);
        const std::string out = testing::internal::GetCapturedStdout();
        return std::pair{out.find("[CCRM_MATCH]") != std::string::npos, out.find("[CCRM_LUT]") != std::string::npos};
    };
    const std::pair<bool, bool> want[] = {{true, true},  {true, true},   {true, true},
                                          {false, true}, {false, true}, {false, false}};
    for (size_t i = 0; i < std::size(want); ++i) EXPECT_EQ(report(), want[i]) << "list " << i;
    gameReset();
    EXPECT_EQ(report(), (std::pair{true, true}));
    testsupport::setSwitch("HALVO_VERBOSE", nullptr);
}
