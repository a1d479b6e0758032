// file_dialog_test.cpp -- the open-file dialog layer: argument vectors and a stand-in dialog program.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "launcher/file_dialog.h"
#include "support/temp_dir.h"

namespace {

// The folder's spaces and semicolon must stay inside one element, with a slash added at its end.
// Each extension appears in lower and upper case, so z64 yields both *.z64 and *.Z64.
TEST(FileDialog, FilterAndStartFolderAreSeparateArguments) {
    const std::vector<std::string> z = fileDialogArgs("zenity", "Ostra console ROM", "z64,qzo,v64", "/my roms; rm -rf x");
    EXPECT_EQ(z, (std::vector<std::string>{"zenity", "--file-selection", "--title=Choose a cartridge image",
                                           "--file-filter=Ostra console ROM | *.z64 *.Z64 *.qzo *.QZO *.v64 *.V64",
                                           "--filename=/my roms; rm -rf x/"}));
    // kdialog takes the folder and filter by position, so a null start still needs a placeholder,
    // ".", to keep the filter in its slot. Here the patterns come before the bar and the label
    // after it, the reverse of zenity.
    const std::vector<std::string> k = fileDialogArgs("kdialog", "Ostra console ROM", "z64,qzo,v64", nullptr);
    EXPECT_EQ(k, (std::vector<std::string>{"kdialog", "--getopenfilename", ".",
                                           "*.z64 *.Z64 *.qzo *.QZO *.v64 *.V64|Ostra console ROM"}));
}

// kdialog gets the folder as a bare argument, where a leading dash would look like an option.
// "-roms" therefore becomes "./-roms", while "/data/-x" starts with a slash and passes unchanged.
TEST(FileDialog, AStartFolderNeverReadsAsAnOption) {
    struct Case {
        const char* start;
        std::vector<std::string> open, folder;
    };
    const Case cases[] = {
        {"-roms", {"kdialog", "--getopenfilename", "./-roms", "*.z64 *.Z64|F"}, {"kdialog", "--getexistingdirectory", "./-roms"}},
        {"/data/-x", {"kdialog", "--getopenfilename", "/data/-x", "*.z64 *.Z64|F"}, {"kdialog", "--getexistingdirectory", "/data/-x"}},
        {nullptr, {"kdialog", "--getopenfilename", ".", "*.z64 *.Z64|F"}, {"kdialog", "--getexistingdirectory", "."}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fileDialogArgs("kdialog", "F", "z64", c.start), c.open);
        EXPECT_EQ(fileDialogFolderArgs("kdialog", c.start), c.folder);
    }
    // zenity takes it behind its option's own "=".
    EXPECT_EQ(fileDialogFolderArgs("zenity", "-roms"),
              (std::vector<std::string>{"zenity", "--file-selection", "--directory", "--title=Choose a folder",
                                        "--filename=-roms/"}));
}

// Points PATH at a temporary folder for the length of each test, so the lookup finds only the
// programs that install() put there, even on a machine with real dialogs.
class FakeDialog : public ::testing::Test {
protected:
    void SetUp() override {
        const char* p = std::getenv("PATH");
        // Copied before setenv, which may invalidate the pointer getenv returned.
        savedPath = p ? p : "";
        // PATH is replaced, not extended, so the scripts have to make do with what the shell has
        // built in, such as printf, echo and exit.
        setenv("PATH", dir.str().c_str(), 1);
    }
    void TearDown() override { setenv("PATH", savedPath.c_str(), 1); }
    void install(const std::string& name, const std::string& script) {
        const std::string path = (dir / name).string();
        testsupport::writeFile(path, "#!/bin/sh\n" + script);
        // The script needs its execute bit to be run as a program.
        chmod(path.c_str(), 0755);
    }
    testsupport::TempDir dir;
    std::string savedPath;
};

// Unavailable must leave the caller's string untouched, which is why it starts with a marker text.
TEST_F(FakeDialog, WithoutADialogProgramNothingIsAvailable) {
    std::string out = "unchanged";
    EXPECT_EQ(fileDialogTool(), "");
    EXPECT_EQ(fileDialogOpen("f", "z64", nullptr, &out), FileDialogResult::Unavailable);
    EXPECT_EQ(out, "unchanged");
}

TEST_F(FakeDialog, ThePrintedPathIsChosenAndAFailingExitIsACancel) {
    // The stand-in answers with its argument count and the filter, so the test sees that no shell split them.
    install("zenity", "printf '/picked/%s/%s\\n' \"$#\" \"$3\"\n");
    std::string out;
    // Without a start folder zenity gets three arguments after its name: the mode, the title and
    // the filter. The script thus prints 3 and the filter with its spaces intact, and the newline
    // it adds must be gone from the result.
    ASSERT_EQ(fileDialogOpen("Ostra console ROM", "z64", nullptr, &out), FileDialogResult::Chosen);
    EXPECT_EQ(out, "/picked/3/--file-filter=Ostra console ROM | *.z64 *.Z64");

    install("zenity", "exit 1\n");
    EXPECT_EQ(fileDialogOpen("f", "z64", nullptr, &out), FileDialogResult::Cancelled);
}

TEST_F(FakeDialog, KdialogServesWhenZenityIsAbsent) {
    // The second argument is the start folder, after --getopenfilename, so echoing it shows that
    // "/start" arrived in its position.
    install("kdialog", "echo \"$2\"\n");
    std::string out;
    ASSERT_EQ(fileDialogOpen("F", "v64", "/start", &out), FileDialogResult::Chosen);
    EXPECT_EQ(out, "/start");
}

} // namespace
