// The one-shot stage dumps on the fixture stage: the frame a dump waits for, written once with its
// meta line first, and the stage chr dump's lines.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sstream>
#include <string>
#include <vector>

#include "game/boss/boss.h"
#include "game/chr/chr.h"
#include "game/lv/lv.h"
#include "game/trace/trace.h"
#include "platform/diag/diag.h"
#include "support/prop_stage.h"
#include "support/switches.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture_stage.h"

namespace {

using nlohmann::json;

constexpr const char* kStageDumpSwitches[] = {"HALVO_DUMP_STAGE_CHRS", "HALVO_DUMP_STAGE_CHRS_FRAME", "HALVO_TRACE_STATE"};

class TraceDumps : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::clearSwitches(kStageDumpSwitches);
        ASSERT_EQ(testsupport::propStageBoot(), "");
        testsupport::propStageLoad(1);
        traceEventsReset();
        traceReset();
    }
    void TearDown() override {
        traceReset();
        traceEventsReset();
        lvlSetSelectedDifficulty(0);
        testsupport::clearSwitches(kStageDumpSwitches);
    }

    // Runs the dumps for traced frames 1 to `frames` into a fresh file; its lines, parsed.
    std::vector<json> chrDump(int32_t frames) {
        const std::string path = (dir_ / "chrs.jsonl").string();
        testsupport::setSwitch("HALVO_DUMP_STAGE_CHRS", path.c_str());
        testing::internal::CaptureStderr();
        traceInit();
        for (int32_t f = 1; f <= frames; ++f) traceStageDumps(f);
        portTraceShutdown();
        testing::internal::GetCapturedStderr();
        std::vector<json> lines;
        std::istringstream in(testsupport::readFile(path));
        for (std::string line; std::getline(in, line);) lines.push_back(json::parse(line));
        return lines;
    }

    testsupport::TempDir dir_;
};

TEST_F(TraceDumps, TheDumpWaitsForItsFrameAndIsWrittenOnce) {
    const struct {
        const char* frame; // HALVO_DUMP_STAGE_CHRS_FRAME
        int32_t dumpedAt;
    } cases[] = {{nullptr, 1}, {"0", 1}, {"-3", 1}, {"abc", 1}, {"3", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frame ? c.frame : "unset");
        testsupport::setSwitch("HALVO_DUMP_STAGE_CHRS_FRAME", c.frame);
        traceReset();
        traceEventsReset();
        const std::vector<json> lines = chrDump(5);
        ASSERT_FALSE(lines.empty());
        int metas = 0;
        for (const json& l : lines) metas += l["scope"] == "meta" ? 1 : 0;
        EXPECT_EQ(metas, 1);
        EXPECT_EQ(lines[0]["scope"], "meta");
        EXPECT_EQ(lines[0]["frame"], c.dumpedAt);
    }
}

TEST_F(TraceDumps, MetaLineNamesTheStageAndTheDifficultyBit) {
    lvlSetSelectedDifficulty(2);
    const std::vector<json> lines = chrDump(1);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].dump(), json::parse(R"({"scope":"meta","kind":"stage","level":)" +
                                           std::to_string(bossGetStageNum()) +
                                           R"(,"difficulty":2,"difficulty_mask":"0x00000040","frame":1})")
                                   .dump());
}

TEST_F(TraceDumps, StageChrsListEachGuardOnceWithItsProp) {
    const ChrRecord* guard = chrFindByLiteralId(fixture::fxstage::kGuardChrnum);
    ASSERT_NE(guard, nullptr);
    const std::vector<json> lines = chrDump(1);
    int found = 0;
    for (const json& l : lines) {
        if (l["scope"] == "meta") continue;
        EXPECT_EQ(l["scope"], "stage");
        EXPECT_TRUE(l["kind"] == "chr" || l["kind"] == "active_chr") << l.dump();
        if (l["kind"] != "chr" || l["chrnum"] != guard->chrnum) continue;
        ++found;
        EXPECT_EQ(l["prop"]["present"], 1);
        EXPECT_NEAR(l["prop"]["x"].get<float>(), guard->prop->pos.x, 0.006f);
        EXPECT_EQ(l["alive"], guard->maxdamage > guard->damage ? 1 : 0);
        EXPECT_EQ(l["ai"]["offset"], guard->aioffset);
        EXPECT_EQ(l["ai"]["cmd"], guard->ailist ? guard->ailist[guard->aioffset] : -1);
    }
    EXPECT_EQ(found, 1);
}

} // namespace
