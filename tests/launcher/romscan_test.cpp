// romscan_test.cpp -- finding images by name and listing folders for the in-app browser.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "launcher/romscan.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;

namespace {

// Runs the romscan functions on small folder trees built under a temporary directory and compares
// names, order and paths exactly. Every file is created empty, so an image can be recognised by
// its name alone. The tests go from the extension check to the default folders, the scan over
// several folders, the listing that the browser shows, and last the path helpers. The
// default-folder test changes the process environment; the others depend on nothing but the tree
// they make.
void touch(const fs::path& p) { testsupport::writeFile(p, ""); }

TEST(RomScan, ExtensionNeedsANameBeforeItAndIgnoresCase) {
    struct Case {
        const char* name;
        bool expected;
    };
    const Case cases[] = {{"game.z64", true}, {"GAME.Z64", true}, {"a.qzo", true}, {"a.V64", true},
                          {".v64", false},    {"x.z6", false},    {"game.z64.bak", false}, {"z64", false},
                          {nullptr, false}};
    for (const Case& c : cases) EXPECT_EQ(romscan::hasRomExtension(c.name), c.expected) << (c.name ? c.name : "null");
}

TEST(RomScan, DefaultFoldersStartWithTheWorkingDirectoryThenHome) {
    const char* home = std::getenv("HOME");
    // Copied into a string because the pointer from getenv may no longer be valid once the
    // variable is changed.
    const std::string savedHome = home ? home : "";
    unsetenv("HOME");
    unsetenv("USERPROFILE");
    EXPECT_EQ(romscan::defaultScanDirs(nullptr), std::vector<std::string>{"."});
    // USERPROFILE serves when HOME is unset, and an empty argument counts the same as null.
    setenv("USERPROFILE", "/users/q", 1);
    EXPECT_EQ(romscan::defaultScanDirs(""),
              (std::vector<std::string>{".", "/users/q/Downloads", "/users/q/Documents", "/users/q/Desktop", "/users/q"}));
    // HOME wins while both variables are set, and its trailing slash is not doubled in the joined
    // path.
    setenv("HOME", "/home/q/", 1);
    EXPECT_EQ(romscan::defaultScanDirs(nullptr)[1], "/home/q/Downloads");
    // An explicit home beats the environment; index 4 is the home itself, after "." and its three
    // subfolders.
    EXPECT_EQ(romscan::defaultScanDirs("/elsewhere")[4], "/elsewhere");
    unsetenv("USERPROFILE");
    if (home) setenv("HOME", savedHome.c_str(), 1);
}

TEST(RomScan, ScanKeepsFilesOnlySortsPerFolderAndStopsAtTheMaximum) {
    testsupport::TempDir dir;
    const fs::path many = dir / "many";
    const fs::path later = dir / "later";
    fs::create_directories(many);
    fs::create_directories(later);
    for (int i = 0; i < 100; ++i) {
        char name[32];
        // Odd numbers get "Rom", even ones "rom": sorted by byte value, all the capitals would
        // come first and Rom001 would lead.
        std::snprintf(name, sizeof name, "%s%03d.z64", i % 2 ? "Rom" : "rom", i);
        touch(many / name);
    }
    touch(later / "late.z64");
    const std::vector<std::string> found = romscan::scanDirsForRoms({many.string(), later.string()}, 64);
    ASSERT_EQ(found.size(), 64u);
    EXPECT_EQ(found.front(), (many / "rom000.z64").string());
    EXPECT_EQ(found[1], (many / "Rom001.z64").string()); // case-insensitive order
    // Numbers 000 to 063 make 64 entries, so the folder was sorted before it was cut, and late.z64
    // in the second folder is not reached.
    EXPECT_EQ(found.back(), (many / "Rom063.z64").string());

    const fs::path mixed = dir / "mixed";
    fs::create_directories(mixed / "folder.z64");
    touch(mixed / "b.V64");
    touch(mixed / "A.qzo");
    // Left out of the result although its extension matches, because its name starts with a dot.
    touch(mixed / ".hidden.z64");
    touch(mixed / "notes.txt");
    const std::vector<std::string> twice =
        romscan::scanDirsForRoms({mixed.string(), mixed.string() + "/", mixed.string() + "/."}, 64);
    // The same folder again adds nothing; another spelling of it is another path and is kept.
    EXPECT_EQ(twice, (std::vector<std::string>{(mixed / "A.qzo").string(), (mixed / "b.V64").string(),
                                               mixed.string() + "/./A.qzo", mixed.string() + "/./b.V64"}));
    EXPECT_TRUE(romscan::scanDirsForRoms({(dir / "missing").string()}, 64).empty());
}

TEST(RomScan, ListingPutsParentThenFoldersThenImages) {
    testsupport::TempDir dir;
    fs::create_directories(dir / "zeta");
    // A folder with an image's extension is still a folder, so it sorts among the folders, ahead
    // of zeta regardless of case.
    fs::create_directories(dir / "Alpha.z64");
    touch(dir / "game.v64");
    touch(dir / "readme.txt");
    std::vector<romscan::Entry> out;
    ASSERT_TRUE(romscan::listDir(dir.str() + "/", out, true));
    ASSERT_EQ(out.size(), 4u);
    EXPECT_EQ(out[0].name, "..");
    EXPECT_EQ(out[0].path, dir.path().parent_path().string());
    EXPECT_TRUE(out[0].isDir);
    EXPECT_EQ(out[1].name, "Alpha.z64");
    EXPECT_TRUE(out[1].isDir);
    EXPECT_EQ(out[2].name, "zeta");
    EXPECT_EQ(out[3].name, "game.v64");
    EXPECT_EQ(out[3].path, dir.str() + "/game.v64");
    EXPECT_FALSE(out[3].isDir);

    // The same vector is passed again: a listing replaces the old rows instead of adding to them.
    ASSERT_TRUE(romscan::listDir((dir / "zeta").string(), out, true));
    ASSERT_EQ(out.size(), 1u); // an empty folder shows only its parent
    EXPECT_EQ(out[0].path, dir.str());

    ASSERT_TRUE(romscan::listDir("/", out, true));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out[0].name, "..");
    EXPECT_EQ(out[0].path, "/");

    ASSERT_TRUE(romscan::listDir(".", out, true));
    EXPECT_TRUE(out.empty() || out[0].name != ".."); // no separator, no parent row

    // A failed listing must empty the vector too, or the caller would go on showing rows of
    // another folder.
    out.push_back({"stale", "stale", false});
    EXPECT_FALSE(romscan::listDir((dir / "missing").string(), out, true));
    EXPECT_TRUE(out.empty());
}

TEST(RomScan, FolderPartOfAPath) {
    EXPECT_EQ(romscan::dirName("/x.z64"), "/");
    EXPECT_EQ(romscan::dirName("/roms//x.z64"), "/roms");
    EXPECT_EQ(romscan::dirName("C:\\roms\\x.z64"), "C:\\roms");
    EXPECT_EQ(romscan::dirName("x.z64"), ".");
    // An empty folder adds no separator, which would otherwise turn a relative name into one at
    // the root.
    EXPECT_EQ(romscan::joinPath("", "a"), "a");
    EXPECT_EQ(romscan::joinPath("C:\\", "a"), "C:\\a");
    EXPECT_EQ(romscan::joinPath("/r", "a"), "/r/a");
}

} // namespace
