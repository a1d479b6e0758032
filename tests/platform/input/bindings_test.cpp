// The keyboard and gamepad binding tables and files: value rules, forced defaults, the working
// folder fallback, and saves that never leave a half-written file.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "platform/fs/atomic_file.h"
#include "platform/input/input.h"
#include "platform/savedir/savedir.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Runs the keyboard and gamepad binding loaders and savers on real files in a temporary save
// folder and checks what the tables then answer. The load cases write a file under save, load it
// and read back a scancode or button name; the save cases compare the file left on disk. The save
// directory, the binding tables and the injected write fault are shared by the whole process, so
// SetUp and TearDown reset them. SetUp must point the save directory at the folder before a test
// loads or saves.
class Bindings : public ::testing::Test {
protected:
    void SetUp() override {
        savedirResetForTest();
        testing::internal::CaptureStdout();
        savedirInit((save / "").string().c_str());
        testing::internal::GetCapturedStdout();
        inputReset();
    }
    void TearDown() override {
        platformAtomicFileInjectFault(AtomicFileStage::None, 0);
        inputReset();
        savedirResetForTest();
    }
    TempDir save;
};

// Action 0 is forward and 26 its default, so 26 means the line was refused. The key must match
// exactly, from the first column and in lower case, while the value may have blanks, a plus sign
// and trailing text: "  +44xyz" gives 44. Of two lines for one action the last wins.
TEST_F(Bindings, KeyboardFileValuesOutsideTheRangeAreIgnored) {
    struct Case {
        const char* text;
        int32_t forward;
    } cases[] = {
        {"forward=0\n", 26},     {"forward=600\n", 26},     {"forward=44\n", 44},   {" forward=44\n", 26},
        {"Forward=44\n", 26},    {"# forward=44\n", 26},    {"forward=  +44xyz\n", 44},
        {"forward=44\nforward=45\n", 45},
        // Numbers beyond 32 bits are refused, never wrapped onto a valid code (4294967297 onto 1).
        {"forward=4294967297\n", 26}, {"forward=-4294967270\n", 26}, {"forward=99999999999999999999\n", 26},
    };
    for (const Case& c : cases) {
        // Without this, a 44 taken by one row would still be in the table when a later row expects
        // the default.
        inputReset();
        writeFile(save / "halvo_bindings.ini", c.text);
        testing::internal::CaptureStderr();
        inputBindingLoad();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(inputBindingScancode(0), c.forward) << c.text;
    }
}

// Only known actions count as refused. In the first row 4294967297, 600 and 0 are refused and 44
// is taken, which makes 3; in the last row the huge number belongs to an unknown action and adds
// nothing.
TEST_F(Bindings, RefusedNumbersAreReportedWithOneLineAFile) {
    const struct {
        const char* file;
        const char* text;
        int refused;
    } cases[] = {
        {"halvo_bindings.ini", "forward=4294967297\nback=600\nleft=44\nfire=0\n", 3},
        {"halvo_gp_bindings.ini", "aim=4294968301\npause=4\njump=-1\n", 2}, // 4294968301 wraps onto 1005
        {"halvo_bindings.ini", "forward=44\nnobody=999999999999\n", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        inputReset();
        writeFile(save / c.file, c.text);
        testing::internal::CaptureStderr();
        inputBindingLoad();
        gamepadBindingLoad();
        const std::string err = testing::internal::GetCapturedStderr();
        // A file left behind would be loaded again by the next row and add its own line to that
        // row's output.
        fs::remove(save / c.file);
        const std::string line = c.refused == 0 ? ""
                                                : "[INPUT] Ignored " + std::to_string(c.refused) + " binding(s) in " +
                                                      (save / c.file).string() + ": number outside the allowed values.\n";
        EXPECT_EQ(err, line);
        EXPECT_STREQ(gamepadBindingName(1), "Left Trigger");
    }
}

// A file may not give an action button 4 (Back) or 5 (Guide), so pause and reload keep Start and
// B, whereas -1 is accepted and unbinds crouch.
TEST_F(Bindings, GamepadFileRefusesBackAndGuide) {
    writeFile(save / "halvo_gp_bindings.ini", "pause=4\nreload=5\ncrouch=-1\nfire=1004\naim=1003\n");
    gamepadBindingLoad();
    EXPECT_STREQ(gamepadBindingName(6), "Start");
    EXPECT_STREQ(gamepadBindingName(5), "B");
    EXPECT_STREQ(gamepadBindingName(9), "None");
    EXPECT_STREQ(gamepadBindingName(0), "Left Trigger");
    EXPECT_STREQ(gamepadBindingName(1), "Left Trigger"); // 1003 refused: the default stays
    // The setter takes the Back button that the file loader refuses. Axis 3 is no trigger, so the
    // call after it leaves Back in place.
    gamepadBindingSetButton(6, 4);
    EXPECT_STREQ(gamepadBindingName(6), "Back");
    gamepadBindingSetTrigger(6, 3);
    EXPECT_STREQ(gamepadBindingName(6), "Back");
    EXPECT_STREQ(gamepadBindingName(14), "?");
}

// Forcing defaults hides the table without changing it: forward reads as 26 while the 44 set
// before is what the save writes. A save under forced defaults therefore does not lose the
// player's bindings.
TEST_F(Bindings, ForcedDefaultsAnswerReadsButSavesWriteTheTable) {
    inputBindingSet(0, 44);
    inputBindingForceDefaults(1);
    EXPECT_EQ(inputBindingScancode(0), 26);
    inputBindingSave();
    std::string text = readFile(save / "halvo_bindings.ini");
    // Searching backwards from position 0 can match only at the start, so this checks how the file
    // begins.
    EXPECT_EQ(text.rfind("# ORVEX input bindings (action=SDL_scancode)\nforward=44\nback=22\n", 0), 0u) << text;
    EXPECT_NE(text.find("lean_r=8\n"), std::string::npos);

    gamepadBindingSave();
    std::string gp = readFile(save / "halvo_gp_bindings.ini");
    EXPECT_EQ(gp.rfind("# ORVEX gamepad bindings (action=encoded: button index, or 1000+axis for LT/RT, -1=none)\n"
                       "fire=1005\naim=1004\n",
                       0),
              0u)
        << gp;
}

TEST_F(Bindings, KeyboardFileFallsBackToTheWorkingFolder) {
    TempDir cwd;
    fs::path old = fs::current_path();
    // The save folder holds no binding file here, so a value of 44 can only come from the working
    // folder. Fire is action 4 in the keyboard table but action 0 in the gamepad table.
    fs::current_path(cwd.path());
    writeFile(cwd / "halvo_bindings.ini", "fire=44\n");
    writeFile(cwd / "halvo_gp_bindings.ini", "fire=0\n");
    inputBindingLoad();
    gamepadBindingLoad();
    fs::current_path(old);
    EXPECT_EQ(inputBindingScancode(4), 44);
    EXPECT_STREQ(gamepadBindingName(0), "Right Trigger"); // never looked for there
}

TEST_F(Bindings, FailedSaveReportsAndKeepsTheOldFile) {
    writeFile(save / "halvo_bindings.ini", "forward=30\n");
    // The fault stays armed until TearDown clears it, and the save fails as it would on a full
    // disk.
    platformAtomicFileInjectFault(AtomicFileStage::Write, ENOSPC);
    testing::internal::CaptureStderr();
    inputBindingSave();
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("[INPUT] Failed to save keyboard bindings to "), std::string::npos) << err;
    EXPECT_EQ(readFile(save / "halvo_bindings.ini"), "forward=30\n");
    EXPECT_TRUE(testsupport::temporaryFilesIn(save.path()).empty());
}

// A binding file that is there but cannot be read (a loop of links here, which stops root too) is
// not taken for a missing one: the defaults hold and the file is never written over.
TEST_F(Bindings, AnUnreadableFileIsReportedAndNeverSavedOver) {
    const struct {
        const char* file;
        void (*load)();
        void (*save)();
    } cases[] = {
        {"halvo_bindings.ini", inputBindingLoad, inputBindingSave},
        {"halvo_gp_bindings.ini", gamepadBindingLoad, gamepadBindingSave},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path file = save / c.file;
        // The link's target is its own name, resolved in the same folder, so opening it loops.
        fs::create_symlink(c.file, file);
        testing::internal::CaptureStderr();
        c.load();
        c.save();
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find("[INPUT] Cannot read " + file.string() + ": Too many levels of symbolic links"),
                  std::string::npos)
            << err;
        EXPECT_NE(err.find("[INPUT] Not saving " + file.string()), std::string::npos) << err;
        // A save that renamed a new file into place would have replaced the link with a regular
        // file.
        EXPECT_TRUE(fs::is_symlink(file));
        EXPECT_EQ(inputBindingScancode(0), 26); // the default
    }
}

} // namespace
