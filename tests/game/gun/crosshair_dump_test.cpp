// crosshair_dump_test.cpp -- the sight's one-time texture dump goes to the save directory
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/tex/tex.h"
#include "platform/savedir/savedir.h"
#include "support/temp_dir.h"
#include "support/switches.h"

namespace {

// Checks where the sight's texture dump is written and that it happens at most once in a run. The
// path comes from one switch or else from the save directory, and a second switch turns the dump
// on. The run-once state outlives a test, so the fixture resets it before and after.
class CrosshairDump : public ::testing::Test {
protected:
    void SetUp() override { gunResetCrosshairDump(); }
    void TearDown() override {
        testsupport::setSwitch("HALVO_DUMP_CROSSHAIR_TEXTURE", nullptr);
        testsupport::setSwitch("HALVO_DUMP_CROSSHAIR_TEXTURE_PATH", nullptr);
        gunResetCrosshairDump();
    }
};

TEST_F(CrosshairDump, DefaultPathIsInTheSaveDirectory) {
    testsupport::setSwitch("HALVO_DUMP_CROSSHAIR_TEXTURE", "1");
    testsupport::setSwitch("HALVO_DUMP_CROSSHAIR_TEXTURE_PATH", "");
    testsupport::TempDir save;
    savedirResetForTest();
    // What savedirInit prints is caught and dropped.
    testing::internal::CaptureStdout();
    savedirInit(save.str().c_str());
    testing::internal::GetCapturedStdout();
    const std::string expect = (save.path() / "halvo_crosshair.ppm").string();
    EXPECT_EQ(std::string(gunCrosshairDumpPath()), expect);

    set_mt_tex_alloc(); // a stage's texture pool exists when the sight is drawn
    // One capture spans both calls, so the exact comparison below also proves that the second call
    // printed nothing.
    testing::internal::CaptureStderr();
    const int rc = gunDumpCrosshairOnce(42);
    EXPECT_EQ(gunDumpCrosshairOnce(42), 1);  // only the first drawing of the run dumps
    const std::string err = testing::internal::GetCapturedStderr();
    // The result itself is left open; the line only has to report the same rc the call returned.
    EXPECT_EQ(err, "[CROSSHAIR_DUMP] tex=42 path=" + expect + " rc=" + std::to_string(rc) + "\n");
}

TEST_F(CrosshairDump, ExplicitPathAndSwitchOff) {
    testsupport::setSwitch("HALVO_DUMP_CROSSHAIR_TEXTURE_PATH", "out/cross.ppm");
    EXPECT_STREQ(gunCrosshairDumpPath(), "out/cross.ppm");
    testing::internal::CaptureStderr();
    // With the switch off the call returns 1, just as after a finished dump, so the empty output
    // is what shows that nothing was tried.
    EXPECT_EQ(gunDumpCrosshairOnce(7), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

}  // namespace
