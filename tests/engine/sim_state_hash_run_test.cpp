// The state hash in the program as users run it: the region listing, which switches and options make
// which lines and files, and a report that cannot be written.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "support/text_pattern.h"
#include "tools/fixture/fixture.h"

namespace {

using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::readFile;
using testsupport::runProgram;
using testsupport::TempDir;

const char* const kRegionNames[] = {
    "pool", "g_ClockTimer", "g_GlobalTimer", "prop_pool", "g_randomSeed", "stan:stan_prefix",
    "stan:firststaninroom", "stan:stan_room_bbox", "stan:dword_CODE_bss_8007B9DC", "stan:dword_CODE_bss_8007B9E0",
    "stan:standTileStart", "stan:ptr_firstroom_0", "stan:D_80040F60", "stan:m_stanRegion", "stan:level_scale",
    "stan:inv_level_scale", "stan:stanSavedColl_tile", "stan:stanSavedColl_pointI", "stan:stanSavedColl_unknown",
    "stan:stanSavedColl_pntA", "stan:stanSavedColl_pntB", "stan:stanSavedColl_someMin",
    "stan:stanSavedColl_posData", "stan:dword_CODE_bss_8007BA08", "stan:dword_CODE_bss_8007BA0C",
    "stan:bfsTileStack", "g_BgRoomInfo"};
// Bytes per region, 27 entries like the names: index 0 gives the pool 8388608 (8 MiB), index 3
// gives prop_pool 52800 and index 26 gives g_BgRoomInfo 15600.
const size_t kRegionSizes[] = {8388608,  4, 4, 52800, 8, 16, 2048, 3072, 4, 4, 8, 8, 8, 4,
                               4,  4, 8, 4,     4, 8, 8,    4,    8, 8, 8, 2816, 15600};

// Clears the three report switches so that one exported in the shell that starts the tests cannot
// change a run's output. A case that turns a switch on has it in both lists, so its expectations
// hold only if the set value wins over the unset.
ProgramOptions optionsSimStateHashRun(std::vector<std::string> env) {
    ProgramOptions o;
    o.unsetEnv = {"HALVO_SIM_HASH_PER_REGION", "HALVO_SIM_HASH_EVERY_FRAME", "HALVO_SIM_HASH_DUMP"};
    o.setEnv = std::move(env);
    o.limit = std::chrono::seconds(300);
    return o;
}

size_t count(const std::string& text, const std::string& what) {
    size_t n = 0;
    // The search resumes one character after the last match, not after its end, so overlapping
    // matches count too: "aa" is found twice in "aaa". The tags searched for here cannot overlap
    // themselves, so each printed tag counts once.
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

TEST(SimStateHashRun, TheListingNamesTheTwentySevenRegionsInOrder) {
    TempDir dir;
    const ProgramRun run = runProgram(dir.str(), {"--print-sim-hash-regions"}, optionsSimStateHashRun({}));
    ASSERT_EQ(run.exitCode, 0) << run.log;
    const std::vector<std::string> lines = testsupport::linesOf(run.log);
    // Must stop the test on a mismatch: the loop uses the line number as an index into both
    // tables, and a 28th line would read past their ends.
    ASSERT_EQ(lines.size(), 27u) << run.log;
    for (size_t i = 0; i < lines.size(); ++i) {
        // The pool is not there yet when options are read: its base is marked, its size given.
        const std::string notYet = " (not yet allocated) ";
        std::string line = lines[i];
        const bool marked = line.find(notYet) != std::string::npos;
        EXPECT_EQ(marked, i == 0) << line;
        // The marker holds spaces, so reading by words would take "(not" for the base and then
        // fail on the size. Swapping it for " 0 " brings the pool's line to the same three words
        // as the others: name, base, size.
        if (marked) line.replace(line.find(notYet), notYet.size(), " 0 ");
        std::istringstream words(line);
        std::string name, base;
        size_t size = 0;
        words >> name >> base >> size;
        EXPECT_EQ(name, kRegionNames[i]);
        EXPECT_EQ(size, kRegionSizes[i]) << name;
        // "(nil)" is how glibc prints a null pointer, so this catches a region listed without an
        // address. The pool's line passes with the 0 put in above.
        EXPECT_NE(base, "(nil)") << name;
    }
}

TEST(SimStateHashRun, OnlyTheReportOptionWritesAndOnlyItsSwitchPrintsEveryFrame) {
    TempDir dir;
    ASSERT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (dir / "fixture.z64").string(),
                                     fixture::ByteOrder::Z64));
    // The pattern covers the whole line with its newline: a signed decimal clock and two hashes of
    // exactly 16 lowercase hex digits. A line in another shape is not matched, and the comparison
    // with the plain tag count below then fails.
    const testsupport::TextPattern frameLine(R"(\[SIM-HASH-FRAME\] global=-?\d+ prop_pool=[0-9a-f]{16} g_BgRoomInfo=[0-9a-f]{16}\n)");
    // Each row pairs options and switches with the output they must cause. The every-frame row
    // sets its switch to 0 and still expects the lines, so it is the switch's presence that
    // counts, not its number. The first row sets the region and dump switches without the report
    // option and expects nothing from either.
    const struct {
        const char* what;
        std::vector<std::string> extra;
        std::vector<std::string> env;
        bool report;      // h.json, the [SIM-HASH] line and the per-region lines when asked for
        bool perRegion;   // the 27 region lines
        bool everyFrame;  // a line per frame
        bool dump;        // pool.bin
    } cases[] = {
        {"no report option, every report switch", {}, {"HALVO_SIM_HASH_PER_REGION=0", "HALVO_SIM_HASH_DUMP=pool.bin"},
         false, false, false, false},
        {"the report with its region lines and pool dump", {"--sim-state-hash-out", "h.json"},
         {"HALVO_SIM_HASH_PER_REGION=", "HALVO_SIM_HASH_DUMP=pool.bin"}, true, true, false, true},
        {"the report alone", {"--sim-state-hash-out", "h.json"}, {}, true, false, false, false},
        {"every frame without a report", {}, {"HALVO_SIM_HASH_EVERY_FRAME=0"}, false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one folder, so files of an earlier case have to go first. Without this,
        // the pool.bin of the second case would still be there in the third, which expects none.
        // Removing a file that does not exist is no error.
        std::filesystem::remove(dir / "h.json");
        std::filesystem::remove(dir / "pool.bin");
        std::vector<std::string> args = {"fixture.z64", "--savedir", ".", "--level", "facility", "--deterministic",
                                         "--screenshot-frame", "3", "--screenshot-exit", "--config-override",
                                         "Video.RenderScale=1"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ProgramRun run = runProgram(dir.str(), args, optionsSimStateHashRun(c.env));
        ASSERT_EQ(run.exitCode, 0) << run.log;
        // Rows without a report rely on readFile giving an empty string for a file that is not
        // there.
        const std::string report = readFile(dir / "h.json");
        EXPECT_EQ(!report.empty(), c.report);
        // The closing bracket and space keep this count apart from the "[SIM-HASH-REGION]" and
        // "[SIM-HASH-FRAME]" lines, which start with the same letters.
        EXPECT_EQ(count(run.log, "[SIM-HASH] "), c.report ? 1u : 0u) << run.log;
        EXPECT_EQ(count(run.log, "[SIM-HASH-REGION] "), c.perRegion ? 27u : 0u) << run.log;
        const auto frames = frameLine.searchAll(run.log).size();
        EXPECT_EQ(count(run.log, "[SIM-HASH-FRAME]"), frames);
        if (c.everyFrame) { EXPECT_GE(frames, 2u) << run.log; }
        else EXPECT_EQ(frames, 0u) << run.log;
        EXPECT_EQ(std::filesystem::exists(dir / "pool.bin"), c.dump);
        if (c.dump) { EXPECT_EQ(std::filesystem::file_size(dir / "pool.bin"), 8388608u); }
        if (c.report) {
            // The frame is the one given to --screenshot-frame, and "replay=" has nothing after it
            // because no replay is passed to the run.
            EXPECT_NE(run.log.find(" frame=3 replay= regions=27 -> h.json\n"), std::string::npos) << run.log;
            for (const char* name : kRegionNames)
                EXPECT_NE(report.find(std::string("{\"name\": \"") + name + "\", \"size\": "), std::string::npos)
                    << name;
            EXPECT_NE(report.find("{\"name\": \"pool\", \"size\": 8388608}"), std::string::npos) << report;
        }
        if (c.perRegion) {
            // The spaces belong to the match: names are padded so that the size column starts at
            // the same place for a short and a longer name. Indices have two digits and count from
            // 00, so the last of 27 regions is 26.
            EXPECT_NE(run.log.find("[SIM-HASH-REGION] 00 pool                 size=8388608 hash="), std::string::npos);
            EXPECT_NE(run.log.find("[SIM-HASH-REGION] 26 g_BgRoomInfo         size=15600 hash="), std::string::npos);
        }
    }
}

TEST(SimStateHashRun, AReportThatCannotBeWrittenIsSaidSoAndTheRunEndsWithTheOutputFailureCode) {
    TempDir dir;
    ASSERT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (dir / "fixture.z64").string(),
                                     fixture::ByteOrder::Z64));
    // Nothing creates the folder "missing" inside the temporary one, so opening the report fails
    // with the system's "No such file or directory", which the expected message repeats.
    const ProgramRun run = runProgram(dir.str(),
                                      {"fixture.z64", "--savedir", ".", "--level", "facility", "--deterministic",
                                       "--screenshot-frame", "2", "--screenshot-exit", "--config-override",
                                       "Video.RenderScale=1", "--sim-state-hash-out", "missing/h.json"},
                                      optionsSimStateHashRun({}));
    EXPECT_EQ(run.exitCode, 1) << run.log; // "an output could not be written"
    EXPECT_NE(run.log.find("[SIM-HASH] cannot write missing/h.json: No such file or directory\n"), std::string::npos)
        << run.log;
    // The hash is still printed, without an arrow to a report that is not there.
    EXPECT_EQ(count(run.log, " replay= regions=27 (not written)\n"), 1u) << run.log;
    EXPECT_EQ(count(run.log, "-> missing/h.json"), 0u) << run.log;
}

} // namespace
