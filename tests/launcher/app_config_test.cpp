// app_config_test.cpp -- the launcher's preferences file: escapes, line ends, duplicates, atomic rewrite.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "launcher/app_config.h"
#include "support/temp_dir.h"

namespace {

// Exercises the preferences store against a file in a temporary folder. SetUp redirects
// XDG_DATA_HOME before it asks for the path, so the user's own file is not touched. Values set in
// memory reach the disk through save, and load reads them back, so each round trip covers
// escaping, line splitting and unescaping together.
class Prefs : public ::testing::Test {
protected:
    void SetUp() override {
        setenv("XDG_DATA_HOME", dir.str().c_str(), 1);
        file = AppConfig::path();
        AppConfig::load();
    }
    testsupport::TempDir dir;
    std::string file;
};

TEST_F(Prefs, LivesInTheOrvexPreferenceFolder) {
    EXPECT_EQ(file, dir.str() + "/ORVEX/ORVEX/orvex_app.ini");
}

TEST_F(Prefs, EscapesKeepEveryValueOnOneLineAndRoundTrip) {
    // The literals double every backslash: a\b in memory becomes a\\b in the file.
    EXPECT_EQ(AppConfig::escapeValue("a\\b"), "a\\\\b");
    EXPECT_EQ(AppConfig::escapeValue("one\ntwo\r"), "one\\ntwo\\r");
    EXPECT_EQ(AppConfig::unescapeValue("a\\tb"), "a\\tb"); // unknown escapes stay as written
    EXPECT_EQ(AppConfig::unescapeValue("end\\"), "end\\");

    AppConfig::set("advanced_env", "HALVO_A=1\nHALVO_B=2");
    AppConfig::set("last_rom", "C:\\roms\\a.z64");
    AppConfig::save();
    EXPECT_EQ(testsupport::readFile(file),
              "# ORVEX app preferences\nadvanced_env=HALVO_A=1\\nHALVO_B=2\nlast_rom=C:\\\\roms\\\\a.z64\n");
    // Changed in memory only, so the load that follows must bring back the saved path.
    AppConfig::set("last_rom", "changed");
    AppConfig::load();
    EXPECT_EQ(AppConfig::get("last_rom", ""), "C:\\roms\\a.z64");
    EXPECT_EQ(AppConfig::get("advanced_env", ""), "HALVO_A=1\nHALVO_B=2");
    EXPECT_EQ(AppConfig::get("absent", "dflt"), "dflt");

    // A carriage return anywhere in a value, even last (where a loaded line loses one), comes back.
    for (const char* value : {"one\rtwo", "HALVO_A=1\r\nHALVO_B=2\r", "\r", "ends\\\r", "\\r stays text"}) {
        SCOPED_TRACE(AppConfig::escapeValue(value));
        AppConfig::load();
        AppConfig::set("advanced_env", value);
        AppConfig::save();
        const std::string text = testsupport::readFile(file);
        // The file may hold only the escaped form, since a raw carriage return at the end of a
        // line is dropped on loading.
        EXPECT_EQ(text.find('\r'), std::string::npos) << "written raw";
        AppConfig::load();
        EXPECT_EQ(AppConfig::get("advanced_env", ""), value);
    }
}

TEST_F(Prefs, HandEditedFilesLoadWithCrlfDuplicatesAndOddKeys) {
    // Keys are not trimmed, so " last_rom" with its leading space is a different key from
    // "last_rom". A line that starts with the equals sign sets the empty key.
    testsupport::writeFile(file, "# comment\r\nmode_preset=1\r\n\r\nno equals sign\r\n last_rom=/x.z64\r\n"
                                 "mode_preset=3\r\nodd=a\\tb\r\n=empty key\r\n");
    AppConfig::load();
    EXPECT_EQ(AppConfig::get("mode_preset", ""), "3"); // the last line wins
    EXPECT_EQ(AppConfig::get("last_rom", "none"), "none");
    EXPECT_EQ(AppConfig::get(" last_rom", ""), "/x.z64");
    EXPECT_EQ(AppConfig::get("odd", ""), "a\\tb");
    EXPECT_EQ(AppConfig::get("", ""), "empty key");
    AppConfig::save();
    const std::string saved = testsupport::readFile(file);
    EXPECT_EQ(saved.find("mode_preset=1"), std::string::npos);
    EXPECT_NE(saved.find("mode_preset=3\n"), std::string::npos);
    // The unknown escape was loaded as a backslash and a t, so saving doubles the backslash and
    // the next load yields the same text.
    EXPECT_NE(saved.find("odd=a\\\\tb\n"), std::string::npos);
    // A finished save must leave no temporary file beside the preferences.
    EXPECT_TRUE(testsupport::temporaryFilesIn(std::filesystem::path(file).parent_path()).empty());
}

} // namespace
