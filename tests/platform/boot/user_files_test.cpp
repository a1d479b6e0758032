// The program run against the user's files the way hostile or careless use meets them: a FIFO where a
// file should be, two instances saving the settings at once, and the settings a scripted run leaves.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "tools/fixture/fixture.h"

namespace fs = std::filesystem;

namespace {

using testsupport::ProgramOptions;
using testsupport::ProgramRun;
using testsupport::readFile;
using testsupport::runProgram;
using testsupport::TempDir;
using testsupport::writeFile;

// Common ground for the runs: HOME is the test's own folder, and field of view variables from the
// tester's environment are removed because they would take the place of the values in the settings
// file. Tests that run the image raise the limit to 120 seconds.
ProgramOptions quickRun(const TempDir& dir) {
    ProgramOptions o;
    o.unsetEnv = {"APPDATA", "HALVO_FOV_Y", "HALVO_CUTSCENE_FOV_Y"};
    o.setEnv = {"HOME=" + dir.str()};
    o.limit = std::chrono::seconds(30);
    return o;
}

// Puts the standard image into the run's folder as fixture.z64, the name the command lines below
// use. The result is false when the write fails; the error text is dropped, so callers assert on
// the result alone.
bool writeFixture(const TempDir& dir) {
    std::string err;
    return fixture::fxWriteFile(testsupport::standardImage(), (dir / "fixture.z64").string(), fixture::ByteOrder::Z64,
                                &err);
}

using testsupport::fileLines;
using testsupport::linesOf;

} // namespace

// Opening a FIFO for reading blocks until a writer comes, and here none does, so a plain open
// would hang the run. An image or the main settings file that turns out to be a FIFO ends the run
// with 1, while a FIFO in place of a bindings file still lets the settings be saved and gives 0.
TEST(UserFiles, AFifoInPlaceOfAFileIsRefusedWithoutWaitingOnIt) {
    const struct {
        const char* fifo;
        std::vector<std::string> args;
        int exitCode;
        const char* line;
    } cases[] = {
        {"fifo.z64", {"--rom", "fifo.z64", "--deterministic", "--screenshot-frame", "3", "--screenshot-exit"}, 1,
         "[ROM] Failed to open: fifo.z64"},
        {"halvo.z64", {"--deterministic", "--screenshot-frame", "3", "--screenshot-exit"}, 1,
         "[HALVO-PC] No Quellspar ROM found."},
        // There but not readable: not taken for missing, and not written over.
        {"halvo.ini", {"--savedir", ".", "--config-set", "Video.FovY=70"}, 1,
         "[CONFIG] Cannot read ./halvo.ini: not a regular file; running on the defaults"},
        {"halvo_bindings.ini", {"--savedir", ".", "--config-set", "Video.FovY=70"}, 0, "[CONFIG] Saved"},
        {"halvo_gp_bindings.ini", {"--savedir", ".", "--config-set", "Video.FovY=70"}, 0, "[CONFIG] Saved"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fifo);
        TempDir dir;
        // Each case gets a fresh folder in which the FIFO is the one thing present, so the log
        // line can be put down to it.
        ASSERT_EQ(mkfifo((dir / c.fifo).c_str(), 0600), 0);
        const ProgramRun run = runProgram(dir.str(), c.args, quickRun(dir));
        EXPECT_EQ(run.exitCode, c.exitCode) << run.log;
        EXPECT_NE(run.log.find(c.line), std::string::npos) << run.log;
    }
}

TEST(UserFiles, TwoInstancesSavingAtOnceLeaveOneWholeSettingsFile) {
    TempDir dir;
    // Two edits whose files differ in length, so that a mix of the two would show.
    const std::vector<std::string> edits[2] = {
        {"--savedir", ".", "--config-set", "Video.TexturePack=" + std::string(900, 'p')},
        {"--savedir", ".", "--config-set", "Video.FovY=80"},
    };
    // A run on its own first gives the reference: the file as one undisturbed save writes it.
    // Every round below is compared with its lines.
    ASSERT_EQ(runProgram(dir.str(), edits[1], quickRun(dir)).exitCode, 0);
    const std::vector<std::string> whole = fileLines(dir / "halvo.ini");
    // Guards the comparison itself; against an empty or tiny reference the loop below would prove
    // nothing.
    ASSERT_GT(whole.size(), 10u);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        // Starting from -1 means that a run whose code was not stored cannot pass for a success.
        int codes[2] = {-1, -1};
        // One instance runs on a second thread so that both processes are alive together. Each
        // thread writes its own element of codes, and the join comes before codes[0] is read.
        std::thread other([&] { codes[0] = runProgram(dir.str(), edits[0], quickRun(dir)).exitCode; });
        codes[1] = runProgram(dir.str(), edits[1], quickRun(dir)).exitCode;
        other.join();
        EXPECT_EQ(codes[0], 0);
        EXPECT_EQ(codes[1], 0);
        // One complete text: every line of a whole file once, in order (only the values differ).
        const std::vector<std::string> now = fileLines(dir / "halvo.ini");
        // This must stop the test on a mismatch, because the loop indexes whole by the positions
        // of now.
        ASSERT_EQ(now.size(), whole.size());
        for (size_t i = 0; i < now.size(); ++i) {
            // For a setting, only the part up to and including the equals sign is compared: in
            // "FovY=80" the sign is at 4, so the first five characters, "FovY=", must match. The
            // value may be that of either instance. Comments, section headers, blank lines and
            // lines without the sign must be identical.
            const size_t eq = whole[i].find('=');
            if (whole[i].empty() || whole[i][0] == '#' || whole[i][0] == '[' || eq == std::string::npos)
                EXPECT_EQ(now[i], whole[i]);
            else
                EXPECT_EQ(now[i].substr(0, eq + 1), whole[i].substr(0, eq + 1));
        }
        // Both instances write at once, so each must also have cleared away its own temporary
        // file, whichever of them saved last.
        EXPECT_TRUE(testsupport::temporaryFilesIn(dir.path()).empty());
    }
}

// A deterministic run uses its own field of view and says so in the log when the user's value
// differs, but the file must keep what the user had. A value given with --config-override is taken
// instead: no message about it appears, and 80 is what ends up in the file. The cutscene value has
// no override in either case, so its message is expected in both.
TEST(UserFiles, ADeterministicRunKeepsTheUsersFieldOfViewAndAnOverrideIsSaved) {
    const struct {
        std::vector<std::string> extra;
        const char* fovLine;
        bool pinned;
    } cases[] = {
        {{}, "FovY=75", true},
        {{"--config-override", "Video.FovY=80"}, "FovY=80", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fovLine);
        TempDir dir;
        ASSERT_TRUE(writeFixture(dir));
        ASSERT_TRUE(writeFile(dir / "halvo.ini", "[Video]\nFovY=75\nCutsceneFovY=70\n"));
        std::vector<std::string> args = {"fixture.z64", "--savedir", ".", "--deterministic", "--screenshot-frame", "2",
                                         "--screenshot-exit"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        ProgramOptions o = quickRun(dir);
        o.limit = std::chrono::seconds(120);
        const ProgramRun run = runProgram(dir.str(), args, o);
        ASSERT_EQ(run.exitCode, 0) << run.log;
        // Comparing "message found" with the expected flag lets one line check both its presence
        // in the first case and its absence in the second.
        EXPECT_EQ(run.log.find("[CONFIG] --deterministic: Video.FovY=75.000 differs") != std::string::npos, c.pinned)
            << run.log;
        EXPECT_NE(run.log.find("[CONFIG] --deterministic: Video.CutsceneFovY=70.000 differs"), std::string::npos);
        const std::vector<std::string> saved = fileLines(dir / "halvo.ini");
        // The search is for a whole line. A substring search for "FovY=" would also hit the
        // CutsceneFovY line.
        EXPECT_NE(std::find(saved.begin(), saved.end(), c.fovLine), saved.end());
        EXPECT_NE(std::find(saved.begin(), saved.end(), "CutsceneFovY=70"), saved.end());
    }
}

// Saving by renaming a new file over halvo.ini would replace the link and leave the user's real
// file with the old value. The save therefore has to work on the file the link leads to.
TEST(UserFiles, ALinkedSettingsFileStaysALinkAndItsTargetGetsTheChange) {
    TempDir dir;
    fs::create_directory(dir / "dotfiles");
    ASSERT_TRUE(writeFile(dir / "dotfiles" / "halvo.ini", "[Video]\nFovY=75\n"));
    // The target is relative, so it is resolved from the folder of the link. read_symlink later
    // returns this stored text as it stands, which shows that the link was not made anew with a
    // resolved path.
    fs::create_symlink("dotfiles/halvo.ini", dir / "halvo.ini");
    const ProgramRun run = runProgram(dir.str(), {"--savedir", ".", "--config-set", "Video.FovY=80"}, quickRun(dir));
    ASSERT_EQ(run.exitCode, 0) << run.log;
    EXPECT_TRUE(fs::is_symlink(dir / "halvo.ini"));
    EXPECT_EQ(fs::read_symlink(dir / "halvo.ini"), "dotfiles/halvo.ini");
    const std::vector<std::string> saved = fileLines(dir / "dotfiles" / "halvo.ini");
    EXPECT_NE(std::find(saved.begin(), saved.end(), "FovY=80"), saved.end());
    EXPECT_TRUE(testsupport::temporaryFilesIn(dir.path()).empty());
    // Both folders are checked, since a temporary file could lie beside the link or beside its
    // target.
    EXPECT_TRUE(testsupport::temporaryFilesIn(dir / "dotfiles").empty());
}

// A save that renames a finished file into place would turn a device into a regular file, which
// for a root user could be the system's null device. The run gets a device as the hash output and
// a FIFO as the tape, and must refuse both, say why and end with 1.
TEST(UserFiles, ADeviceOrFifoNamedAsAnOutputIsNeverReplaced) {
    if (geteuid() != 0) { GTEST_SKIP() << "mknod needs root"; }
    TempDir dir;
    ASSERT_TRUE(writeFixture(dir));
    // The machine's null device, made again in the run's folder.
    ASSERT_EQ(mknod((dir / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ASSERT_EQ(mkfifo((dir / "tape.fifo").c_str(), 0600), 0);
    ProgramOptions o = quickRun(dir);
    o.limit = std::chrono::seconds(120);
    const ProgramRun run =
        runProgram(dir.str(),
                   {"fixture.z64", "--savedir", ".", "--level", "facility", "--deterministic", "--screenshot-frame",
                    "2", "--screenshot-exit", "--sim-state-hash-out", "null", "--record-tape", "tape.fifo"},
                   o);
    EXPECT_EQ(run.exitCode, 1) << run.log; // "an output could not be written"
    struct stat st {};
    // lstat looks at the name itself, so a link put in its place would be noticed and not
    // followed.
    ASSERT_EQ(lstat((dir / "null").c_str(), &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
    // The device numbers are compared as well, because another character device would pass the
    // type check alone.
    EXPECT_EQ(st.st_rdev, makedev(1, 3));
    ASSERT_EQ(lstat((dir / "tape.fifo").c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
    EXPECT_NE(run.log.find("[SIM-HASH] cannot write null: not a regular file"), std::string::npos) << run.log;
    EXPECT_NE(run.log.find("cannot replace tape.fifo: not a regular file"), std::string::npos) << run.log;
    // The two refused outputs do not cost the run its other work: the screenshot is still written.
    EXPECT_TRUE(fs::is_regular_file(dir / "screenshot_000.bmp"));
}

// Tests run as root here, where permissions do not stop a read: a loop of links and a folder in the
// file's place make the open fail for root too; the permission case runs for other users.
TEST(UserFiles, ASettingsFileThatCannotBeReadIsLeftExactlyAsItIs) {
    const struct {
        const char* what;
        bool rootToo;
        // Puts the obstacle at the settings path. The lambdas capture nothing, which is what lets
        // them convert to this function pointer.
        void (*make)(const fs::path& ini);
        const char* reason;
    } cases[] = {
        {"a loop of links", true, [](const fs::path& ini) { fs::create_symlink("halvo.ini", ini); },
         "Too many levels of symbolic links"},
        {"a folder", true,
         [](const fs::path& ini) {
             // The file inside gives the snapshot something to compare, so a folder that was
             // emptied or made anew would show.
             fs::create_directory(ini);
             writeFile(ini / "keep", "mine");
         },
         "Is a directory"},
        {"no permission", false,
         [](const fs::path& ini) {
             writeFile(ini, "[Video]\nFovY=75\n");
             fs::permissions(ini, fs::perms::none);
         },
         "Permission denied"},
    };
    for (const auto& c : cases) {
        // Root reads a file whatever its mode, so for root the open would succeed and the expected
        // message would not appear.
        if (!c.rootToo && geteuid() == 0) continue;
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_TRUE(writeFixture(dir));
        const fs::path ini = dir / "halvo.ini";
        c.make(ini);
        // Sums up the settings path as text: the type of the entry, then the link's target, the
        // marker file's content or the file's own text. symlink_status is used because following
        // the loop of links would fail.
        auto snapshot = [&] {
            std::string s = std::to_string(static_cast<int>(fs::symlink_status(ini).type()));
            if (fs::is_symlink(ini)) s += fs::read_symlink(ini).string();
            else if (fs::is_directory(ini)) s += readFile(ini / "keep");
            else {
                // The file has to be readable for a moment to be compared. The mode is taken away
                // again straight after, since the next run must meet the same unreadable file.
                fs::permissions(ini, fs::perms::owner_read, fs::perm_options::add);
                s += readFile(ini);
                fs::permissions(ini, fs::perms::none);
            }
            return s;
        };
        const std::string before = snapshot();
        // One run only lists the settings, the other plays the image and ends after a screenshot.
        // Both load the settings, so both must give the reason and leave the path alone.
        const std::vector<std::vector<std::string>> runs = {
            {"--savedir", ".", "--list-settings"},
            {"fixture.z64", "--savedir", ".", "--level", "facility", "--deterministic", "--screenshot-frame", "2",
             "--screenshot-exit"},
        };
        for (const auto& args : runs) {
            // The last argument is enough to tell the two runs apart in a failure message.
            SCOPED_TRACE(args.back());
            ProgramOptions o = quickRun(dir);
            o.limit = std::chrono::seconds(120);
            const ProgramRun run = runProgram(dir.str(), args, o);
            // Unreadable settings do not fail a run that was not asked to change any. With
            // --config-set the FIFO case further up ends with 1 instead.
            EXPECT_EQ(run.exitCode, 0) << run.log;
            EXPECT_NE(run.log.find("[CONFIG] Cannot read ./halvo.ini: " + std::string(c.reason) +
                                   "; running on the defaults and saving no settings this run.\n"),
                      std::string::npos)
                << run.log;
            EXPECT_EQ(run.log.find("[CONFIG] Saved"), std::string::npos) << run.log;
            // Compared after each run and not once at the end, so that a failure names the run
            // that changed something.
            EXPECT_EQ(snapshot(), before);
        }
        EXPECT_TRUE(testsupport::temporaryFilesIn(dir.path()).empty());
    }
}

// Each line has its own kind of slip, such as a decimal comma, a letter O for a zero, an empty
// value or a number out of range. The run goes on with another value, but the file keeps the typed
// text for the user to correct. WindowHeight=100000, for instance, runs as 2160 and is still
// 100000 in the saved file.
TEST(UserFiles, TypedValuesThatCannotBeTakenAreReportedAndKeptAsTyped) {
    const struct {
        const char* line;  // as the user typed it under [Video]
        const char* said;  // the one line about it
    } cases[] = {
        {"Gamma=1,3", "./halvo.ini: Video.Gamma=1,3 is not a number; the default is used for this run"},
        {"FovY=7O", "./halvo.ini: Video.FovY=7O is not a number"},
        {"RenderScale=two", "./halvo.ini: Video.RenderScale=two is not a number"},
        {"WindowWidth=", "./halvo.ini: Video.WindowWidth= is not a whole number"},
        {"WindowHeight=100000", "./halvo.ini: Video.WindowHeight=100000 is outside 240 to 2160; 2160 is used"},
        {"VSync=sometimes", "./halvo.ini: Video.VSync=sometimes is not one of its options"},
    };
    TempDir dir;
    std::string text = "[Video]\n";
    // All the lines go into one file, so a single run has to report each of them; one bad value
    // must not hide the next.
    for (const auto& c : cases) text += std::string(c.line) + "\n";
    ASSERT_TRUE(writeFile(dir / "halvo.ini", text));
    // Another setting changed and saved: every line above keeps its text through the rewrite.
    const ProgramRun run = runProgram(dir.str(), {"--savedir", ".", "--config-set", "Video.Display=1"}, quickRun(dir));
    ASSERT_EQ(run.exitCode, 0) << run.log;
    const std::vector<std::string> saved = fileLines(dir / "halvo.ini");
    // Shows that the file really was rewritten. Without this, the kept lines could simply mean
    // that nothing was saved.
    EXPECT_NE(std::find(saved.begin(), saved.end(), "Display=1"), saved.end());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        size_t said = 0;
        // The comparison adds 0 or 1 per log line. A total of exactly one rules out both silence
        // and a warning given twice, for example on load and again on save.
        for (const std::string& l : linesOf(run.log)) said += l.find(c.said) != std::string::npos;
        EXPECT_EQ(said, 1u) << run.log;
        EXPECT_NE(std::find(saved.begin(), saved.end(), c.line), saved.end());
    }
}

TEST(UserFiles, AnImageThatIsNotTheGameIsNamedAsSuchOnTheHeadlessPath) {
    TempDir dir;
    // 12 << 20 is 12,582,912 bytes, all zero, so the file has the name and bulk of an image but no
    // valid header.
    ASSERT_TRUE(writeFile(dir / "zeros.z64", std::string(12 << 20, '\0')));
    ProgramOptions o = quickRun(dir);
    o.limit = std::chrono::seconds(120);
    const ProgramRun run = runProgram(
        dir.str(), {"zeros.z64", "--savedir", ".", "--deterministic", "--screenshot-frame", "2", "--screenshot-exit"}, o);
    size_t said = 0;
    // The whole line must be equal, not just contain the text, so a variant with anything added in
    // front or behind is not counted.
    for (const std::string& l : linesOf(run.log)) said += l == "[ROM] zeros.z64: Not a recognized Ostra ROM (bad magic).";
    EXPECT_EQ(said, 1u) << run.log;
}

// A game run rewrites only the lines of settings it changed: comments, blank lines, lines it cannot read,
// sections and keys of its own and values as the user spelled them stay, line by line. A setting's own
// variable never reaches the file, an override does, and a preset session writes nothing at all. A file
// whose text does not change is not touched at all; a rewrite keeps its private mode.
TEST(UserFiles, AGameRunKeepsEveryLineOfTheSettingsFileItDidNotChange) {
    // The spaces in "FovY = 70" and the last zero of "Gamma=1.30" are there on purpose: writing
    // the parsed numbers back would lose them, while keeping the lines retains them.
    const std::string userFile = "# my settings\n"
                                 "; tuned by hand\n"
                                 "\n"
                                 "[Video]\n"
                                 "FovY = 70\n"
                                 "a line without an equals sign\n"
                                 "[Unclosed section\n"
                                 "Gamma=1.30\n"
                                 "[Audio]\n"
                                 "MasterVolume=0.7\n"
                                 "[Mods]\n"
                                 "Custom=keep me\n";
    // Builds the expected file from the user's text with one passage exchanged. The passage must
    // occur in the text; otherwise find returns npos and replace throws. "FovY = 70" becomes "FovY
    // = 80" with its spaces kept.
    auto replaced = [&](const std::string& from, const std::string& to) {
        std::string text = userFile;
        text.replace(text.find(from), from.size(), to);
        return text;
    };
    const struct {
        const char* what;
        bool fileBefore;
        std::vector<std::string> args;
        std::vector<std::string> env;
        std::string after; // empty: no file afterwards
    } cases[] = {
        {"no change", true, {}, {}, userFile},
        {"an override", true, {"--config-override", "Video.FovY=80"}, {}, replaced("FovY = 70", "FovY = 80")},
        {"the setting's variable", true, {}, {"HALVO_FOV_Y=80", "HALVO_MASTER_VOLUME=0.2"}, userFile},
        {"a preset", true, {"--faithful", "--config-override", "Video.FovY=80"}, {}, userFile},
        {"a preset without a file", false, {"--remaster"}, {}, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        ASSERT_TRUE(writeFixture(dir));
        // A private file, an old one: a rewrite would show in its inode, its mode and its time.
        struct stat before {};
        // Without a file there is nothing to note. That case leaves the loop before the notes in
        // before are used.
        if (c.fileBefore) {
            ASSERT_TRUE(writeFile(dir / "halvo.ini", userFile));
            ASSERT_EQ(chmod((dir / "halvo.ini").c_str(), 0600), 0);
            // A time far in the past, the same for access and modification, so that a write made
            // now differs in whole seconds however coarse the file system's clock is.
            const struct timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
            // The time is set after the write, which would otherwise put the present one back, and
            // the notes are taken last.
            ASSERT_EQ(utimensat(AT_FDCWD, (dir / "halvo.ini").c_str(), old, 0), 0);
            ASSERT_EQ(stat((dir / "halvo.ini").c_str(), &before), 0);
        }
        std::vector<std::string> args = {"fixture.z64", "--savedir", ".", "--screenshot-frame", "2", "--screenshot-exit"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ProgramOptions o = quickRun(dir);
        // A volume variable in the tester's environment is removed; the one case that needs it
        // brings its own.
        o.unsetEnv.push_back("HALVO_MASTER_VOLUME");
        // A small window through the settings' own variables, which never reach the file.
        o.setEnv.insert(o.setEnv.end(), {"HALVO_WINDOW_WIDTH=320", "HALVO_WINDOW_HEIGHT=240", "HALVO_RENDER_SCALE=1"});
        o.setEnv.insert(o.setEnv.end(), c.env.begin(), c.env.end());
        o.limit = std::chrono::seconds(120);
        const ProgramRun run = runProgram(dir.str(), args, o);
        ASSERT_EQ(run.exitCode, 0) << run.log;
        // A preset run must not create a settings file either, and without one there is nothing
        // more to compare.
        if (c.after.empty()) {
            EXPECT_FALSE(fs::exists(dir / "halvo.ini")) << run.log;
            continue;
        }
        const std::vector<std::string> want = linesOf(c.after), got = fileLines(dir / "halvo.ini");
        // Runs to the longer of the two lists and fills the gaps with a marker, so a lost or added
        // line is shown with its number and the remaining lines are still compared.
        for (size_t i = 0; i < std::max(want.size(), got.size()); ++i)
            EXPECT_EQ(i < got.size() ? got[i] : "(no line)", i < want.size() ? want[i] : "(no line)") << "line " << i + 1;
        struct stat after {};
        ASSERT_EQ(stat((dir / "halvo.ini").c_str(), &after), 0);
        // The mask drops the file type and leaves the permission bits. In the override case this
        // looks at a newly written file, which must have taken over the 0600 of the old one.
        EXPECT_EQ(after.st_mode & 07777, 0600u);
        const bool untouched = c.after == userFile;
        // Compared in both directions: an unchanged text must keep its inode, and the override
        // must bring a new one, because the new text goes into another file that then takes the
        // name. The modification time below follows the same rule.
        EXPECT_EQ(after.st_ino == before.st_ino, untouched);
        EXPECT_EQ(after.st_mtim.tv_sec == before.st_mtim.tv_sec, untouched);
    }
}
