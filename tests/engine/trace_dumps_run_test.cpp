// The stage dumps as scripts ask for them: the built program on the fixture stage with the three dump
// files, each due at traced frame 60, and the state trace's stage slots in the same run.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_stage.h"

namespace {

using nlohmann::json;
namespace fxstage = fixture::fxstage;

// The dumps fall due 30 frames before the run ends, so a dump written again on a later frame would
// have time to show up.
constexpr int kDumpsRunDumpFrame = 60, kDumpsRunLastFrame = 90;

// Parsing runs without exceptions: a bad line becomes a discarded value, which is reported with
// its text and still stored, so the result keeps one entry per line. The check is an EXPECT
// because ASSERT cannot be used in a function that returns a value.
std::vector<json> dumpJsonLines(const std::string& text) {
    std::vector<json> out;
    for (const std::string& line : testsupport::linesOf(text)) {
        out.push_back(json::parse(line, nullptr, false));
        EXPECT_FALSE(out.back().is_discarded()) << line;
    }
    return out;
}

size_t countLines(const std::vector<json>& lines, const char* kind, const char* key, int value) {
    size_t n = 0;
    // The conditional binds loosest, so a line adds 1 only when both its kind and its value match.
    // A line without the key counts as -2, which keeps it from matching a search for pad 0.
    for (const json& l : lines) n += l["kind"] == kind && l.value(key, -2) == value ? 1 : 0;
    return n;
}

TEST(TraceDumpsRun, EachDumpIsWrittenOnceAtItsFrameBesideTheStageSlots) {
    testsupport::TempDir dir;
    ASSERT_TRUE(
        fixture::fxWriteFile(testsupport::standardImage(), (dir / "image.z64").string(), fixture::ByteOrder::Z64));
    testsupport::ProgramOptions options;
    // The flow-only trace leaves out members such as "alarm" that the end of this test looks for,
    // so an inherited switch would fail it.
    options.unsetEnv = {"HALVO_TRACE_FLOW_ONLY", "HALVO_TRACE_MINIMAL", "HALVO_TRACE_CHRNUM",
                        "HALVO_GUARD_ORACLE_TRACE"};
    const std::string frame = std::to_string(kDumpsRunDumpFrame);
    options.setEnv = {"HALVO_DUMP_MISSION_GATES=gates.jsonl", "HALVO_DUMP_STAGE_PADS=pads.jsonl",
                      "HALVO_DUMP_STAGE_CHRS=chrs.jsonl",     "HALVO_DUMP_MISSION_GATES_FRAME=" + frame,
                      "HALVO_DUMP_STAGE_PADS_FRAME=" + frame, "HALVO_DUMP_STAGE_CHRS_FRAME=" + frame,
                      "HALVO_TRACE_OBJECTIVES=1"};
    options.limit = std::chrono::seconds(300);
    const testsupport::ProgramRun run = testsupport::runProgram(
        dir.str(),
        {"image.z64", "--level", "facility", "--deterministic", "--savedir", (dir / "save").string(), "--trace-state",
         "s.jsonl", "--screenshot-frame", std::to_string(kDumpsRunLastFrame), "--screenshot-exit", "--config-override",
         "Video.WindowWidth=320", "--config-override", "Video.WindowHeight=240"},
        options);
    ASSERT_EQ(run.exitCode, 0) << run.log;

    for (const char* file : {"gates.jsonl", "pads.jsonl", "chrs.jsonl"}) {
        SCOPED_TRACE(file);
        const std::vector<json> lines = dumpJsonLines(testsupport::readFile(dir / file));
        // Has to stop here when a dump is missing or empty, since the next lines read its first
        // entry.
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines[0]["scope"], "meta");
        EXPECT_EQ(lines[0]["frame"], kDumpsRunDumpFrame);
        // One meta line heads a dump, so counting them over the whole file shows that it was not
        // written a second time.
        size_t metas = 0;
        for (const json& l : lines) metas += l["scope"] == "meta" ? 1 : 0;
        EXPECT_EQ(metas, 1u);
    }

    const std::vector<json> pads = dumpJsonLines(testsupport::readFile(dir / "pads.jsonl"));
    const fixture::FxSetupOptions setup = fixture::fxStageSetup();
    for (int pad = 0; pad < int(setup.pads.size()); ++pad) EXPECT_EQ(countLines(pads, "pad", "pad", pad), 1u) << pad;
    // The bound is inclusive because the stage has one bound pad more than the extra ones: with
    // two extra pads, 0, 1 and 2 are each expected once.
    for (int pad = 0; pad <= int(setup.extraBoundPads.size()); ++pad)
        EXPECT_EQ(countLines(pads, "boundpad", "pad", pad), 1u) << pad;
    EXPECT_EQ(countLines(pads, "object", "index", fxstage::kObject[2].record), 1u);

    const std::vector<json> gates = dumpJsonLines(testsupport::readFile(dir / "gates.jsonl"));
    size_t setupKeys = 0;
    // Only setup lines are counted here. The count by pad below ignores the scope and therefore
    // finds the same key twice.
    for (const json& l : gates) setupKeys += l["scope"] == "setup" && l["kind"] == "key" ? 1 : 0;
    EXPECT_EQ(setupKeys, 1u);
    EXPECT_EQ(countLines(gates, "key", "pad", fxstage::kObject[2].pad), 2u); // its setup and active lines

    const std::vector<json> chrs = dumpJsonLines(testsupport::readFile(dir / "chrs.jsonl"));
    EXPECT_EQ(countLines(chrs, "chr", "chrnum", fxstage::kGuardChrnum), 1u);

    const std::vector<json> trace = dumpJsonLines(testsupport::readFile(dir / "s.jsonl"));
    ASSERT_GE(trace.size(), 2u);
    // Looks at the last two lines only, when the stage has long been in play. The size check above
    // also keeps the unsigned subtraction from wrapping round.
    for (size_t k = trace.size() - 2; k < trace.size(); ++k) {
        EXPECT_TRUE(trace[k].contains("obj")) << trace[k].dump().substr(0, 200);
        EXPECT_TRUE(trace[k].contains("alarm"));
        EXPECT_TRUE(trace[k].contains("save"));
        EXPECT_TRUE(trace[k].contains("ramrom"));
    }
}

} // namespace
