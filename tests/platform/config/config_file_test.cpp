// The configuration store and halvo.ini: parsing and clamping, unknown keys, bounds, migration, saving.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "config_test_schema.h"
#include "platform/audio/audio_config.h"
#include "platform/config/config.h"
#include "platform/fs/atomic_file.h"
#include "platform/savedir/savedir.h"
#include "support/temp_dir.h"
#include "support/switches.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Runs the configuration store against a real halvo.ini in a temporary save directory. A test
// usually writes text with load(), changes settings through configSetValue(), calls save(), then
// compares the file byte for byte or by fragment. The settings registry, the save directory and
// the injected file fault are process-wide, so SetUp() builds them afresh and TearDown() undoes
// them. Both helpers capture a standard stream, so the messages are tested along with the values.
class ConfigFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The save directory has to point at the temporary one before a test calls configSave() or
        // configInit(), which take no path.
        savedirResetForTest();
        testing::internal::CaptureStdout();
        savedirInit(dir.str().c_str());
        testing::internal::GetCapturedStdout();
        testschema::registerAll();
    }
    void TearDown() override {
        // Disarms a fault that a failure test left set, so the next test's saves reach the disk.
        platformAtomicFileInjectFault(AtomicFileStage::None, 0);
        // Environment switches outlive a test, and settingsApplyEnvOverrides() would pick them up
        // in a later one.
        testsupport::clearSwitches({"HALVO_FOV_Y", "HALVO_GAMMA", "HALVO_MASTER_VOLUME"});
        settingsClearForTest();
        savedirResetForTest();
    }
    fs::path ini() const { return dir / "halvo.ini"; }
    // Loads the text as halvo.ini; returns what went to standard error.
    std::string load(const std::string& text) {
        // EXPECT rather than ASSERT: a fatal assertion returns without a value, which does not
        // compile in a function returning a string.
        EXPECT_TRUE(writeFile(ini(), text));
        testing::internal::CaptureStderr();
        EXPECT_EQ(configLoad(ini().c_str()), 1);
        return testing::internal::GetCapturedStderr();
    }
    // Saves; returns what went to standard output.
    std::string save(int expectedResult = 1) {
        // Tests of refused or failed saves pass 0 and still get the message back for comparison.
        testing::internal::CaptureStdout();
        EXPECT_EQ(configSave(), expectedResult);
        return testing::internal::GetCapturedStdout();
    }

    // As a fixture member it is constructed before SetUp() and destroyed after TearDown(), so the
    // directory exists for the whole test.
    TempDir dir;
};

} // namespace

TEST_F(ConfigFile, ValuesAreParsedClampedOrRefusedByType) {
    const std::string notNumber = "is not a number; the default is used for this run and the file keeps the text.";
    const std::string notWhole = "is not a whole number; the default is used for this run and the file keeps the text.";
    const std::string notOption = "is not one of its options; the default is used for this run and the file keeps the "
                                  "text.";
    // Only the common tail of the warning; rows using it rely on the value columns to show which
    // bound was applied.
    const std::string outside = "the file keeps the text.";
    // One row is one file text, the values all six settings must then have, and a fragment of the
    // warning. Out-of-range numbers go to the nearer bound: -70.5e-1 is -7.05, so FovY becomes 45,
    // and -1 gives Mask 0 instead of wrapping to a large unsigned number. Text that is not a value
    // gives the default. Lives=010 shows that a leading zero does not mean octal: octal 8 would be
    // in range, but decimal 10 is cut to 9.
    const struct {
        const char* line;
        float fovY;
        float gamma;
        int32_t vsync;
        int32_t frameCap;
        int32_t lives;
        uint32_t mask;
        std::string warning;
    } cases[] = {
        {"[Video]\nFovY=200", 105.0f, 1.0f, 2, 60, 3, 0xFF, "FovY=200 is outside 45 to 105; 105 is used"},
        {"[video]\nfovy = 70", 70.0f, 1.0f, 2, 60, 3, 0xFF, ""},
        {"[Video]\nFovY=10", 45.0f, 1.0f, 2, 60, 3, 0xFF, outside},
        {"[Video]\nFovY=-70.5e-1", 45.0f, 1.0f, 2, 60, 3, 0xFF, outside},
        {"[Video]\nGamma=1.5", 50.0f, 1.5f, 2, 60, 3, 0xFF, ""},
        {"[Video]\nGamma=nan", 50.0f, 1.0f, 2, 60, 3, 0xFF, notNumber},
        {"[Video]\nGamma=inf", 50.0f, 1.0f, 2, 60, 3, 0xFF, notNumber},
        {"[Video]\nGamma=1e999", 50.0f, 1.0f, 2, 60, 3, 0xFF, notNumber},
        {"[Video]\nGamma=1,3", 50.0f, 1.0f, 2, 60, 3, 0xFF, "Video.Gamma=1,3 " + notNumber},
        {"[Video]\nFovY=7O", 50.0f, 1.0f, 2, 60, 3, 0xFF, notNumber},
        {"[Video]\nFovY=", 50.0f, 1.0f, 2, 60, 3, 0xFF, notNumber},
        // A bad line after a good one gives the default, not the earlier line's value.
        {"[Video]\nFovY=80\nFovY=two", 50.0f, 1.0f, 2, 60, 3, 0xFF, notNumber},
        {"[Video]\nVSync=ADAPTIVE", 50.0f, 1.0f, 2, 60, 3, 0xFF, ""},
        {"[Video]\nVSync=1", 50.0f, 1.0f, 1, 60, 3, 0xFF, ""},
        {"[Video]\nVSync=5", 50.0f, 1.0f, 2, 60, 3, 0xFF, notOption},
        {"[Video]\nVSync=fast", 50.0f, 1.0f, 2, 60, 3, 0xFF, notOption},
        {"[Video]\nFrameCap=0x3C", 50.0f, 1.0f, 2, 60, 3, 0xFF, ""},
        {"[Video]\nFrameCap=display", 50.0f, 1.0f, 2, 0, 3, 0xFF, ""},
        {"[Game]\nLives=lots", 50.0f, 1.0f, 2, 60, 3, 0xFF, notWhole},
        {"[Game]\nLives=2.5", 50.0f, 1.0f, 2, 60, 3, 0xFF, notWhole},
        {"[Game]\nLives=7", 50.0f, 1.0f, 2, 60, 7, 0xFF, ""},
        {"[Game]\nLives=010", 50.0f, 1.0f, 2, 60, 9, 0xFF, "Lives=010 is outside 1 to 9; 9 is used"}, // decimal
        {"[Game]\nLives=99999999999999999999", 50.0f, 1.0f, 2, 60, 9, 0xFF, outside},
        {"[Game]\nMask=0x1234", 50.0f, 1.0f, 2, 60, 3, 0x1234, ""},
        {"[Game]\nMask=-1", 50.0f, 1.0f, 2, 60, 3, 0, "Mask=-1 is outside 0 to 65535; 0 is used"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        // Rows share one fixture, so the variables go back to their defaults first; a row that
        // sets only Lives still expects FovY 50.
        testschema::registerAll();
        std::string err = load(c.line);
        EXPECT_EQ(testschema::fovY, c.fovY);
        EXPECT_EQ(testschema::gamma, c.gamma);
        EXPECT_EQ(testschema::vsync, c.vsync);
        EXPECT_EQ(testschema::frameCap, c.frameCap);
        EXPECT_EQ(testschema::lives, c.lives);
        EXPECT_EQ(testschema::mask, c.mask);
        if (c.warning.empty()) {
            EXPECT_EQ(err, "");
        } else {
            EXPECT_NE(err.find(c.warning), std::string::npos) << err;
            // Exactly one line per load: the row with FovY=80 followed by FovY=two must not warn
            // twice.
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        }
    }
}

TEST_F(ConfigFile, TextsASettingCouldNotTakeAreWrittenBackAsTheUserTypedThem) {
    // Four texts that cannot be parsed and one, Lives=12, that parses but is cut to 9. The save
    // must keep all five, not the values in use.
    const std::string text = "[Video]\nFovY=7O\nGamma=1,3\nVSync=fast\n[Game]\nLives=12\nMask=\n";
    load(text);
    EXPECT_EQ(testschema::lives, 9);
    save();
    const std::string saved = readFile(ini());
    // The line end is part of the search, so a longer value that merely starts the same way does
    // not pass.
    for (const char* line : {"FovY=7O\n", "Gamma=1,3\n", "VSync=fast\n", "Lives=12\n", "Mask=\n"})
        EXPECT_NE(saved.find(line), std::string::npos) << line << "\n" << saved;
    // A value set since the load is saved as set.
    ASSERT_EQ(configSetValue("Video.FovY", "60"), 1);
    // 9 is already the value in use, cut from 12, yet setting it must replace the text. A save
    // that only compared the value before and after the set would leave Lives=12.
    ASSERT_EQ(configSetValue("Game.Lives", "9"), 1);
    save();
    const std::string again = readFile(ini());
    EXPECT_NE(again.find("FovY=60\n"), std::string::npos) << again;
    EXPECT_NE(again.find("Lives=9\n"), std::string::npos) << again;
    // Gamma was not set, so its unusable text survives a second save as well.
    EXPECT_NE(again.find("Gamma=1,3\n"), std::string::npos) << again;
    // A reset writes the defaults.
    settingsResetAllToDefaults();
    // Gamma was already 1 in memory because its text was refused. The reset still counts as a
    // change, so Gamma=1,3 becomes Gamma=1.
    save();
    EXPECT_NE(readFile(ini()).find("Gamma=1\n"), std::string::npos) << readFile(ini());
}

TEST_F(ConfigFile, ASetThatCannotBeTakenChangesNothingAndSaysSo) {
    // A value outside the range is taken and cut, so it returns 1 with a message; text that is not
    // a value returns 0 and leaves the setting alone. An unknown key also returns 0, but prints
    // nothing.
    const struct {
        const char* key;
        const char* text;
        int taken;
        const char* line;
    } cases[] = {
        {"Video.FovY", "7O", 0, "[CONFIG] Video.FovY=7O is not a number; the value is not changed.\n"},
        {"Game.Lives", "", 0, "[CONFIG] Game.Lives= is not a whole number; the value is not changed.\n"},
        {"Video.VSync", "fast", 0, "[CONFIG] Video.VSync=fast is not one of its options; the value is not changed.\n"},
        {"Game.Lives", "40", 1, "[CONFIG] Game.Lives=40 is outside 1 to 9; 9 is used.\n"},
        {"Video.Nothing", "1", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + "=" + c.text);
        testschema::registerAll();
        testing::internal::CaptureStderr();
        EXPECT_EQ(configSetValue(c.key, c.text), c.taken);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.line);
        EXPECT_EQ(testschema::fovY, 50.0f);
        EXPECT_EQ(testschema::vsync, 2);
        // The only row that is taken sets Lives=40, which ends at 9; after the others it must
        // still be 3.
        EXPECT_EQ(testschema::lives, c.taken ? 9 : 3);
    }
}

TEST_F(ConfigFile, StringValuesLoseLineBreaksAndStopAtCapacity) {
    ASSERT_EQ(configSetValue("Video.TexturePack", "a\rb\nc"), 1);
    // A line break inside a value would split it into two lines of the file, so each one becomes a
    // space.
    EXPECT_STREQ(testschema::texturePack, "a b c");
    std::string longText(2000, 'p');
    ASSERT_EQ(configSetValue("video.texturepack", longText.c_str()), 1);
    // The buffer holds 1024 characters including the terminating zero, so 1023 of the 2000 remain.
    // The lower-case key in the call also shows that names match without regard to case.
    EXPECT_EQ(std::string(testschema::texturePack), longText.substr(0, 1023));
    EXPECT_EQ(configSetValue("Video.Unknown", "1"), 0);
    // A null key or a null value is refused with 0, just like an unknown key.
    EXPECT_EQ(configSetValue(nullptr, "1"), 0);
    EXPECT_EQ(configSetValue("Video.FovY", nullptr), 0);
}

TEST_F(ConfigFile, AFreshFileHoldsEveryEntryInRegistrationOrderWithItsComments) {
    // Loading a missing file returns 0 and leaves no lines to preserve, so the save below writes
    // the full template.
    EXPECT_EQ(configLoad((dir / "absent.ini").c_str()), 0);
    ASSERT_EQ(configSetValue("Video.FovY", "70"), 1);
    ASSERT_EQ(configSetValue("Game.Lives", "5"), 1);
    std::string out = save();
    EXPECT_EQ(out, "[CONFIG] Saved " + ini().string() + "\n");
    // Settings follow registration order, not the alphabet. Each has an optional label line, an
    // optional description line, a type line and its value; Gamma has neither of the first two.
    // FovY=70 and Lives=5 are the current values, while default= still shows 50 and 3. Enums are
    // written by option name, not number.
    EXPECT_EQ(readFile(ini()),
              "# ORVEX -- Ostra game engine port -- configuration\n"
              "# Edit values below or delete this file to reset defaults.\n"
              "\n"
              "\n[Video]\n"
              "# VSync\n# type=enum scope=live default=adaptive range=off|on|adaptive\nVSync=adaptive\n"
              "# Frame cap\n# type=enum scope=live default=60 range=30|60|display\nFrameCap=60\n"
              "# type=float scope=live default=1 range=0.5..2.5\nGamma=1\n"
              "# Vertical FOV\n# Gameplay vertical field of view.\n"
              "# type=float scope=live default=50 range=45..105\nFovY=70\n"
              "# HD texture pack\n# type=string scope=restart default= range=len<1024\nTexturePack=\n"
              "\n[Game]\n"
              "# type=int scope=restart default=3 range=1..9\nLives=5\n"
              "# type=uint scope=live default=255 range=0..65535\nMask=255\n");
    // The save goes through a temporary file, which must be gone once it has succeeded.
    EXPECT_TRUE(testsupport::temporaryFilesIn(dir.path()).empty());
}

TEST_F(ConfigFile, ASaveChangesOnlyTheLinesOfChangedSettings) {
    // A setting added to an existing file brings its comment lines with it, so the expected text
    // is the whole block.
    const std::string gammaBlock = "# type=float scope=live default=1 range=0.5..2.5\nGamma=2\n";
    const std::string livesBlock = "# type=int scope=restart default=3 range=1..9\nLives=7\n";
    // Each row loads a text, applies the sets in order and compares the entire file. Unchanged
    // lines keep their spacing, line ends, byte-order mark and even a missing final line break. In
    // a changed line only the value is replaced: "  fovy = 70 \r\n" becomes "  fovy = 80\r\n",
    // keeping the indent and the carriage return. Gamma set to 2 and then 1.5 equals the file's
    // 1.50 again, so that line stays. A new setting goes in before the blank line that ends its
    // section.
    const struct {
        const char* what;
        std::string before;
        std::vector<std::pair<const char*, const char*>> sets;
        std::string after;
    } cases[] = {
        {"nothing changed: every byte stays",
         "\xEF\xBB\xBF# mine\n\n; also mine\nbroken line\n[Unclosed\n  fovy = 70  \r\n[Mods]\nK=v\n[Game]\nSecret=42\n"
         "Lives = 05",
         {},
         "\xEF\xBB\xBF# mine\n\n; also mine\nbroken line\n[Unclosed\n  fovy = 70  \r\n[Mods]\nK=v\n[Game]\nSecret=42\n"
         "Lives = 05"},
        {"a changed value is written into its own line",
         "[Video]\n  fovy = 70 \r\nGamma=1.30\n# after\n", {{"Video.FovY", "80"}},
         "[Video]\n  fovy = 80\r\nGamma=1.30\n# after\n"},
        {"a value set back to the file's keeps the file's spelling", "[Video]\nGamma=1.50\n",
         {{"Video.Gamma", "2"}, {"Video.Gamma", "1.5"}}, "[Video]\nGamma=1.50\n"},
        {"of two lines for one key, the one read last is rewritten", "[Video]\nFovY=60\nFovY=70\n",
         {{"Video.FovY", "80"}}, "[Video]\nFovY=60\nFovY=80\n"},
        {"a setting the file lacks goes after its section's last line", "[Video]\nFovY=70\n\n[Game]\nLives=5\n",
         {{"Video.Gamma", "2"}}, "[Video]\nFovY=70\n" + gammaBlock + "\n[Game]\nLives=5\n"},
        {"a setting of a section the file lacks goes at the end", "[Video]\nFovY=70",
         {{"Game.Lives", "7"}}, "[Video]\nFovY=70\n\n[Game]\n" + livesBlock},
        {"a setting at its default is not added", "[Video]\nFovY=70\n", {{"Video.Gamma", "1"}}, "[Video]\nFovY=70\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testschema::registerAll();
        load(c.before);
        // A set that is refused would make the comparison below meaningless, so it ends the test
        // here.
        for (const auto& [key, value] : c.sets) ASSERT_EQ(configSetValue(key, value), 1) << key;
        save();
        EXPECT_EQ(readFile(ini()), c.after);
    }
}

TEST_F(ConfigFile, EveryLineTheUserWroteSurvivesARewrite) {
    // A byte-order mark before the first header, 200 keys of the user's own, a 2,000-character value,
    // a line far longer than any read buffer, and section and key names longer than the store's own.
    std::string text = "\xEF\xBB\xBF[Video]\nGamma=1.3\n";
    std::string mods = "[Mods]\n";
    // Keys with no registered setting have to be carried through as text, however many there are.
    for (int i = 0; i < 200; ++i) mods += "K" + std::to_string(i) + "=" + std::to_string(i) + "\n";
    mods += "Custom=keepme\nLong=" + std::string(2000, 'v') + "\nLonger=" + std::string(5000, 'w') + "\n";
    const std::string longSection(70, 's'), longKey(200, 'k');
    const std::string other = "[" + longSection + "]\n" + longKey + "=x\n";
    // A second [Mods] section must stay where it is and not be merged into the first.
    const std::string loose = "[General]\nLoose=1\n[Mods]\nLate=after another section\n";
    load(text + mods + other + loose);
    // The exact comparison holds because the text must parse to the float nearest 1.3. Had the
    // mark been read as part of the header, Gamma would have stayed at 1.
    EXPECT_EQ(testschema::gamma, 1.3f) << "the byte-order mark hid the section header";
    ASSERT_EQ(configSetValue("Video.Gamma", "1.4"), 1);
    save();
    // Only the Gamma line differs from the input; everything else is compared byte for byte.
    EXPECT_EQ(readFile(ini()), "\xEF\xBB\xBF[Video]\nGamma=1.4\n" + mods + other + loose);
}

TEST_F(ConfigFile, AFileBeyondTheSizeLimitIsNeitherLoadedNorRewritten) {
    // The padding is a single comment line that pushes the file past the limit, after a valid
    // FovY=70. Reading just the first part of the file would therefore show up as 70 instead of
    // 50.
    const std::string big = "[Video]\nFovY=70\n# " + std::string(CONFIG_FILE_MAX_BYTES, 'x') + "\n";
    ASSERT_TRUE(writeFile(ini(), big));
    testing::internal::CaptureStdout();
    // A file that is too large must not be treated as missing, or configInit() would write
    // defaults over it.
    configInit();
    std::string out = testing::internal::GetCapturedStdout();
    const std::string refused = "[CONFIG] " + ini().string() + " is larger than 1048576 bytes; it is neither loaded "
                                "nor rewritten.\n";
    EXPECT_EQ(out, refused);
    EXPECT_EQ(testschema::fovY, 50.0f);
    EXPECT_EQ(configLoad(ini().c_str()), 0);
    // The refusal also covers a later explicit save, which returns 0 and leaves the bytes alone.
    EXPECT_EQ(save(0), "[CONFIG] Not saving " + ini().string() +
                           ": settings files are limited to 1048576 bytes; the file is left untouched.\n");
    EXPECT_EQ(readFile(ini()), big);
}

// A master volume of 0.7 is the user's: it is neither changed at load nor rewritten.
TEST_F(ConfigFile, AMasterVolumeOfPointSevenIsKeptAsWritten) {
    // Swaps the test schema for the audio settings, so the load runs against the registration the
    // audio code itself makes.
    settingsClearForTest();
    portAudioRegisterConfig();
    const std::string text = "[Audio]\nMasterVolume=0.7\n";
    EXPECT_EQ(load(text), "");
    // The registry keeps an untyped pointer to the variable, so the cast must match the registered
    // type, here float.
    EXPECT_EQ(*static_cast<float*>(settingsFind("Audio.MasterVolume")->storage), 0.7f);
    save();
    EXPECT_EQ(readFile(ini()), text);
}

TEST_F(ConfigFile, EnvironmentValuesNeverReachTheFileButCommandLineValuesDo) {
    load("[Video]\nFovY=70\n");
    testsupport::setSwitch("HALVO_FOV_Y", "90");
    testsupport::setSwitch("HALVO_GAMMA", "2"); // the file had no Gamma: none is written
    // Applied after the load, so the environment wins over the file's 70 in memory.
    settingsApplyEnvOverrides();
    EXPECT_EQ(testschema::fovY, 90.0f);
    EXPECT_EQ(testschema::gamma, 2.0f);
    save();
    // The file keeps its own 70, not the 90 in use, and gains no Gamma line although 2 differs
    // from the default.
    EXPECT_EQ(readFile(ini()), "[Video]\nFovY=70\n");

    ASSERT_EQ(pcApplyConfigArg("Game.Lives=7", 1), 1);
    // The recorded source is what tells this value apart from an environment one; it is saved like
    // a setting changed by the user.
    EXPECT_EQ(settingsFind("Game.Lives")->overrideSource, SETTING_SOURCE_CLI);
    save();
    EXPECT_NE(readFile(ini()).find("\nLives=7\n"), std::string::npos);
}

TEST_F(ConfigFile, FailedReplaceKeepsTheOldFileAndReportsFailure) {
    const std::string old = "[Video]\nFovY=70\n";
    load(old);
    // Gives the save a changed value to write, so an untouched file afterwards proves that the
    // failure protected it.
    configSetValue("Video.FovY", "90");
    // EXDEV is the error rename() gives across file systems. It strikes at the last step, after
    // the new content has been written.
    platformAtomicFileInjectFault(AtomicFileStage::Replace, EXDEV);
    std::string out = save(0);
    EXPECT_EQ(out, "[CONFIG] Failed to replace " + ini().string() + ": " + std::strerror(EXDEV) + "\n");
    EXPECT_EQ(readFile(ini()), old);
    EXPECT_TRUE(testsupport::temporaryFilesIn(dir.path()).empty());

    // The other lines name the writer's own temporary file: "<file>.<process id>.<sequence>.tmp".
    const std::string tmp = "(" + ini().string() + "\\." + std::to_string(getpid()) + "\\.[0-9]+\\.tmp)";
    platformAtomicFileInjectFault(AtomicFileStage::Open, EACCES);
    EXPECT_THAT(save(0), testing::MatchesRegex("\\[CONFIG\\] Failed to save " + tmp + ": " + std::strerror(EACCES) + "\n"));
    platformAtomicFileInjectFault(AtomicFileStage::Write, ENOSPC);
    EXPECT_THAT(save(0), testing::MatchesRegex("\\[CONFIG\\] Failed to finish writing " + tmp + ": " +
                                               std::strerror(ENOSPC) + "\n"));
    // Whichever step fails, the old file is intact, because the new text goes to the temporary
    // file first.
    EXPECT_EQ(readFile(ini()), old);
}

TEST_F(ConfigFile, SuppressedSavingWritesNothingAndSucceeds) {
    const std::string old = "[Video]\nFovY=70\n";
    load(old);
    configSetValue("Video.FovY", "90");
    configSetSaveSuppressed(1);
    // The pending FovY=90 is skipped silently and the call still reports success, so callers need
    // no special case.
    EXPECT_EQ(save(1), "");
    EXPECT_EQ(readFile(ini()), old);
    // The flag belongs to the process, not to this fixture, so it is switched off again here.
    configSetSaveSuppressed(0);
    EXPECT_EQ(configIsSaveSuppressed(), 0);
}

TEST_F(ConfigFile, InitWritesDefaultsWhenThereIsNoFileAndLoadsItOtherwise) {
    testing::internal::CaptureStdout();
    configInit();
    std::string out = testing::internal::GetCapturedStdout();
    // Two messages in this order: the missing file is noticed first, then the save reports its
    // path.
    EXPECT_EQ(out, "[CONFIG] No config file found, writing defaults.\n[CONFIG] Saved " + ini().string() + "\n");
    EXPECT_NE(readFile(ini()).find("\nFovY=50\n"), std::string::npos);

    ASSERT_TRUE(writeFile(ini(), "[Video]\nFovY=80\n"));
    testing::internal::CaptureStdout();
    configInit();
    out = testing::internal::GetCapturedStdout();
    // The count is of registered settings, five in Video and two in Game, not of the single line
    // in the file.
    EXPECT_EQ(out, "[CONFIG] Loaded " + ini().string() + " (7 settings)\n");
    EXPECT_EQ(testschema::fovY, 80.0f);
}

TEST_F(ConfigFile, MissingFileIsNotAnError) {
    EXPECT_EQ(configLoad((dir / "absent.ini").c_str()), 0);
    // Must come before configInit(), which would otherwise create the file with defaults.
    configSetSaveSuppressed(1);
    testing::internal::CaptureStdout();
    configInit();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[CONFIG] No config file found; this session writes none.\n");
    EXPECT_FALSE(fs::exists(ini()));
}
