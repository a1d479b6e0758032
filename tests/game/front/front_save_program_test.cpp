// The built program and the save file: a direct boot in an empty save folder leaves the four default
// folders in halvo_eeprom.bin, a second run leaves the file as it was, a file cut after position 1
// keeps folders 0 and 1 byte for byte, and a file longer than the device is never written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_save.h"

namespace fs = std::filesystem;
using testsupport::readFile;

namespace {

testsupport::ProgramRun runStage(const testsupport::TempDir& dir) {
    testsupport::ProgramOptions options;
    options.unsetEnv = {"APPDATA"}; // the working folder is the save folder
    return testsupport::runProgram(
        dir.str(), {"fixture.z64", "--level", "facility", "--deterministic", "--screenshot-frame", "12", "--screenshot-exit"},
        options);
}

TEST(SaveFileProgram, DirectBootsWriteTheFoldersOnceAndKeepWhatTheFileHolds) {
    testsupport::TempDir empty, cut, foreign;
    std::string err;
    for (const testsupport::TempDir* d : {&empty, &cut, &foreign})
        ASSERT_TRUE(fixture::fxWriteFile(testsupport::standardImage(), (*d / "fixture.z64").string(),
                                         fixture::ByteOrder::Z64, &err))
            << err;
    fixture::FxSave kept = fixture::fxFreshSave();
    kept.positions[0]->times = {{2, 1, 140}};
    kept.positions[1]->times = {{0, 0, 95}, {19, 2, 600}};
    kept.positions[1]->cheats = 0x80001;
    kept.length = savefmt::positionAt(2);
    ASSERT_TRUE(fixture::fxWriteSaveFile(kept, cut.str(), &err)) << err;

    const std::string notOurs(2049, '\x42');
    ASSERT_TRUE(testsupport::writeFile(foreign / "halvo_eeprom.bin", notOurs));

    testsupport::ProgramRun first, fromCut, fromForeign;
    std::thread cutRun([&] { fromCut = runStage(cut); });
    std::thread foreignRun([&] { fromForeign = runStage(foreign); });
    first = runStage(empty);
    cutRun.join();
    foreignRun.join();
    ASSERT_EQ(first.exitCode, 0) << first.log;
    ASSERT_EQ(fromCut.exitCode, 0) << fromCut.log;
    ASSERT_EQ(fromForeign.exitCode, 0) << fromForeign.log;

    const fs::path file = empty / "halvo_eeprom.bin";
    const std::string bytes = readFile(file);
    ASSERT_EQ(bytes.size(), 2048u);
    EXPECT_EQ(bytes.substr(0, 9), std::string("\x33\x38\x24\x89\x48\x78\x52\x87\x42", 9));
    const unsigned char folderBytes[] = {0x00, 0x21, 0x42, 0x63, 0x80};
    for (int p = 0; p < 5; ++p) EXPECT_EQ(uint8_t(bytes[32 + 96 * p + 8]), folderBytes[p]) << "position " << p;
    const std::vector<uint8_t> fresh = fixture::fxSaveBytes(fixture::fxFreshSave());
    EXPECT_EQ(bytes, std::string(fresh.begin(), fresh.end()));

    const std::string repaired = readFile(cut / "halvo_eeprom.bin");
    ASSERT_EQ(repaired.size(), 2048u) << fromCut.log;
    const std::vector<uint8_t> original = fixture::fxSaveBytes(kept);
    EXPECT_EQ(repaired.substr(0, original.size()), std::string(original.begin(), original.end()));
    EXPECT_EQ(uint8_t(repaired[32 + 96 * 2 + 8]), 0x42);
    EXPECT_EQ(uint8_t(repaired[32 + 96 * 3 + 8]), 0x63);

    // Start-up would have written it: one line says the saves are skipped.
    EXPECT_EQ(readFile(foreign / "halvo_eeprom.bin"), notOurs);
    const std::string& log = fromForeign.log;
    EXPECT_NE(log.find("is longer than 2048 bytes; this run starts blank and saves nothing."), std::string::npos) << log;
    EXPECT_NE(log.find("[HALVO-PC] EEPROM save skipped: "), std::string::npos) << log;
    EXPECT_EQ(log.find("EEPROM save skipped"), log.rfind("EEPROM save skipped")) << log;

    const fs::file_time_type written = fs::last_write_time(file);
    const testsupport::ProgramRun second = runStage(empty);
    ASSERT_EQ(second.exitCode, 0) << second.log;
    EXPECT_EQ(readFile(file), bytes);
    EXPECT_EQ(fs::last_write_time(file), written);
}

} // namespace
