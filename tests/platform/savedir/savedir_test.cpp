// Choosing the save folder: override, existing saves in the working directory, APPDATA, HOME/.halvo.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>

#include "platform/savedir/savedir.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using testsupport::TempDir;
using testsupport::writeFile;

namespace {

// Sets or unsets an environment variable for one test and restores it afterwards.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The text is copied because setenv may invalidate the pointer from getenv. An empty old_
        // means the variable was unset, which differs from one set to an empty string.
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value, 1);
        else unsetenv(name);
    }
    ~ScopedEnv() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object, as the literals used here do.
    const char* name_;
    std::optional<std::string> old_;
};

// Runs each test in an empty work folder with APPDATA and USERPROFILE unset, so the choice depends
// on what the test sets up. The chosen folder outlasts a test, hence the reset on both sides.
class Savedir : public ::testing::Test {
protected:
    void SetUp() override {
        savedirResetForTest();
        oldCwd = fs::current_path();
        fs::create_directory(work);
        fs::current_path(work);
    }
    void TearDown() override {
        // The process has to leave the work folder before the destructor of root removes the tree.
        fs::current_path(oldCwd);
        savedirResetForTest();
    }
    // A null override starts the ordinary search. The returned text is the line naming the choice.
    std::string chooseAndCapture(const char* overrideDir = nullptr) {
        testing::internal::CaptureStdout();
        savedirInit(overrideDir);
        return testing::internal::GetCapturedStdout();
    }

    // Declared before work, whose initialiser uses it.
    TempDir root;
    fs::path work = root / "work";
    fs::path oldCwd;
    ScopedEnv appData{"APPDATA", nullptr};
    ScopedEnv userProfile{"USERPROFILE", nullptr};
};

} // namespace

TEST_F(Savedir, OverrideGetsOneTrailingSlashAndIsCreated) {
    const std::string plain = (root / "saves").string();
    EXPECT_EQ(chooseAndCapture(plain.c_str()), "[SAVEDIR] Using override: " + plain + "/\n");
    EXPECT_EQ(std::string(savedirGet()), plain + "/");
    EXPECT_TRUE(fs::is_directory(root / "saves"));
    EXPECT_EQ(std::string(savedirPath("halvo.ini")), plain + "/halvo.ini");

    // The first choice stands, so without a reset the slashed path would be ignored.
    savedirResetForTest();
    const std::string slashed = plain + "/";
    chooseAndCapture(slashed.c_str());
    EXPECT_EQ(std::string(savedirGet()), slashed);
}

TEST_F(Savedir, TheFirstChoiceStands) {
    chooseAndCapture((root / "first").c_str());
    chooseAndCapture((root / "second").c_str());
    EXPECT_EQ(std::string(savedirGet()), (root / "first").string() + "/");
    // The ignored override must not even be created on disk.
    EXPECT_FALSE(fs::exists(root / "second"));
}

TEST_F(Savedir, ExistingSettingsFileHereWinsOverApplicationData) {
    fs::create_directory(root / "appdata");
    ScopedEnv env("APPDATA", (root / "appdata").c_str());
    ASSERT_TRUE(writeFile(work / "halvo.ini", "[Video]\n"));
    EXPECT_EQ(chooseAndCapture(), "[SAVEDIR] Using CWD (existing save files found)\n");
    // An empty folder string means the working directory, so savedirPath returns the bare file
    // name.
    EXPECT_STREQ(savedirGet(), "");
    EXPECT_STREQ(savedirPath("halvo.ini"), "halvo.ini");
    EXPECT_FALSE(fs::exists(root / "appdata" / "halvo"));
}

TEST_F(Savedir, AFolderNamedLikeTheEepromFileDoesNotCount) {
    // A check for mere existence would take this folder for a save file and choose the working
    // directory.
    fs::create_directory(work / "halvo_eeprom.bin");
    ScopedEnv env("APPDATA", (root / "appdata").c_str());
    fs::create_directory(root / "appdata");
    const std::string expected = (root / "appdata").string() + "/halvo/";
    EXPECT_EQ(chooseAndCapture(), "[SAVEDIR] Using " + expected + "\n");
    EXPECT_EQ(std::string(savedirGet()), expected);
    EXPECT_TRUE(fs::is_directory(root / "appdata" / "halvo"));
}

TEST_F(Savedir, WritableWorkingDirectoryIsUsedWithoutApplicationData) {
    EXPECT_EQ(chooseAndCapture(), "[SAVEDIR] Using CWD\n");
    EXPECT_STREQ(savedirGet(), "");
    EXPECT_TRUE(fs::is_empty(work)); // the probe file is gone again
}

TEST_F(Savedir, UnwritableWorkingDirectoryFallsToHomeThenToTheWorkingDirectory) {
    // A removed working directory refuses new files even to root.
    fs::remove(work);
    fs::create_directory(root / "home");
    {
        // APPDATA is unset and the removed folder takes no probe file, so HOME is the next
        // candidate.
        ScopedEnv home("HOME", (root / "home").c_str());
        const std::string expected = (root / "home").string() + "/.halvo/";
        EXPECT_EQ(chooseAndCapture(), "[SAVEDIR] Using " + expected + "\n");
        EXPECT_TRUE(fs::is_directory(root / "home" / ".halvo"));
    }
    savedirResetForTest();
    {
        // Without HOME no candidate is left, and the working directory is chosen although it
        // cannot be written.
        ScopedEnv home("HOME", nullptr);
        EXPECT_EQ(chooseAndCapture(), "[SAVEDIR] Falling back to CWD\n");
        EXPECT_STREQ(savedirGet(), "");
    }
}

TEST_F(Savedir, PathIsChosenOnFirstUse) {
    // No savedirInit call comes first: savedirPath has to make the choice itself, here the empty,
    // writable work folder.
    EXPECT_STREQ(savedirPath("halvo_eeprom.bin"), "halvo_eeprom.bin");
}
