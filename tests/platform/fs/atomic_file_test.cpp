// Replacing files through a temporary file: the old file survives every failed step, writers racing
// on one file never mix their texts, and only dead writers' temporaries are cleared.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>

#include "platform/fs/atomic_file.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using testsupport::readFile;
using testsupport::TempDir;
using testsupport::temporaryFilesIn;
using testsupport::writeFile;

namespace {

// Replaces files in a fresh temporary folder, then checks the target's text and metadata, the
// reported error and whether temporary files remain. The short call reports a failure as text, the
// Ex call as a stage, an error number and the temporary's path. Injected faults are process-wide
// and stay armed after a failed write, so TearDown disarms them before another test writes. Some
// tests fork, and their children leave through _exit so that they never run the parent's remaining
// tests or exit handlers.
class AtomicFile : public ::testing::Test {
protected:
    void TearDown() override { platformAtomicFileInjectFault(AtomicFileStage::None, 0); }
    TempDir dir;
};

// The id of a process that has ended and been reaped.
pid_t goneProcessId() {
    pid_t pid = fork();
    if (pid == 0) _exit(0);
    // Until it is reaped, an ended child still occupies its process id and would look alive to an
    // existence check.
    waitpid(pid, nullptr, 0);
    return pid;
}

// Sets access and modification time to a whole second in the past. It returns void because the
// ASSERT macros can be used only in such functions; a failure here ends the helper, not the
// calling test.
void setAge(const fs::path& p, long seconds) {
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = std::time(nullptr) - seconds;
    times[0].tv_nsec = times[1].tv_nsec = 0;
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, 0), 0);
}

} // namespace

TEST_F(AtomicFile, ReplacesTheTargetAndLeavesNoTemporaryFile) {
    fs::path target = dir / "halvo.ini";
    // The old text is longer than the new one, so writing over it in place without truncating
    // would leave a visible tail.
    ASSERT_TRUE(writeFile(target, "old contents that are longer\n"));
    std::string err;
    const std::string fresh = "new\n";
    ASSERT_TRUE(platformWriteFileAtomic(target.c_str(), fresh.data(), fresh.size(), &err)) << err;
    EXPECT_EQ(readFile(target), fresh);
    EXPECT_TRUE(temporaryFilesIn(dir.path()).empty());
}

TEST_F(AtomicFile, TemporaryNamesCarryTheWriterAndStayWithinTheNameLimit) {
    // The name is the target's path, then the process id, a number and .tmp. It stays in the
    // target's folder, so the final rename doesn't cross file systems.
    EXPECT_EQ(platformAtomicTempPath("/s/halvo.ini", 4242, 7), "/s/halvo.ini.4242.7.tmp");
    EXPECT_EQ(platformAtomicTempPath("halvo.ini", 1, 0), "halvo.ini.1.0.tmp");
    EXPECT_EQ(platformAtomicTempPath("/halvo.ini", 1, 0), "/halvo.ini.1.0.tmp");
    const std::string longName(NAME_MAX, 'n');
    // The largest numbers give the longest ending: ".2147483647.4294967295.tmp" is 26 characters.
    // The target's name already fills NAME_MAX, so it has to be shortened to make room.
    const std::string tmp = platformAtomicTempPath(("/s/" + longName).c_str(), INT_MAX, UINT_MAX);
    EXPECT_LE(fs::path(tmp).filename().string().size(), size_t(NAME_MAX));

    // A target whose own name is as long as names may be is still replaced.
    const fs::path target = dir / longName;
    ASSERT_TRUE(platformWriteFileAtomic(target.c_str(), "x", 1, nullptr));
    EXPECT_EQ(readFile(target), "x");
}

TEST_F(AtomicFile, EveryFailedStepKeepsTheOldFileAndRemovesTheTemporary) {
    const struct {
        AtomicFileStage stage;
        int errnum;
    } cases[] = {{AtomicFileStage::Open, EACCES},  {AtomicFileStage::Write, ENOSPC}, {AtomicFileStage::Flush, EIO},
                 {AtomicFileStage::Close, EIO}, {AtomicFileStage::Replace, EXDEV}};
    // The part of the temporary's name known beforehand: target and process id. The number after
    // it is left open.
    const std::string ownPrefix = (dir / "halvo_eeprom.bin").string() + "." + std::to_string(getpid()) + ".";
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.stage));
        fs::path target = dir / "halvo_eeprom.bin";
        ASSERT_TRUE(writeFile(target, "intact"));
        // One injection has to fail both writes below, the short call and the Ex call.
        platformAtomicFileInjectFault(c.stage, c.errnum);
        std::string err;
        EXPECT_FALSE(platformWriteFileAtomic(target.c_str(), "replacement", 11, &err));
        EXPECT_EQ(err, std::strerror(c.errnum));
        EXPECT_EQ(readFile(target), "intact");
        EXPECT_TRUE(temporaryFilesIn(dir.path()).empty());

        AtomicFileError detail;
        EXPECT_FALSE(platformWriteFileAtomicEx(target.c_str(), "replacement", 11, &detail));
        EXPECT_EQ(detail.stage, c.stage);
        // rfind with position 0 tests for a prefix. The path is reported for the message even
        // though the file itself has been removed.
        EXPECT_EQ(detail.tmpPath.rfind(ownPrefix, 0), 0u) << detail.tmpPath;
        EXPECT_EQ(fs::path(detail.tmpPath).extension(), ".tmp");
    }
}

// No fault is injected here: the temporary would go into the missing folder, so the system itself
// refuses to create it with ENOENT.
TEST_F(AtomicFile, MissingFolderFailsAtOpenWithTheSystemsReason) {
    fs::path target = dir / "no-such-folder" / "file.bin";
    AtomicFileError detail;
    EXPECT_FALSE(platformWriteFileAtomicEx(target.c_str(), "x", 1, &detail));
    EXPECT_EQ(detail.stage, AtomicFileStage::Open);
    EXPECT_EQ(detail.errnum, ENOENT);
}

TEST_F(AtomicFile, ALinkIsFollowedAndStaysALink) {
    // A settings file kept in a dotfiles folder: absolute, relative and two-step links.
    fs::create_directory(dir / "dotfiles");
    const fs::path real = dir / "dotfiles" / "halvo.ini";
    const struct {
        const char* what;
        void (*make)(const fs::path& dir, const fs::path& real);
    } cases[] = {
        {"absolute", [](const fs::path& d, const fs::path& r) { fs::create_symlink(r, d / "halvo.ini"); }},
        {"relative", [](const fs::path& d, const fs::path&) { fs::create_symlink("dotfiles/halvo.ini", d / "halvo.ini"); }},
        {"two links",
         [](const fs::path& d, const fs::path&) {
             // A relative link is resolved from the folder that holds it, not from the working
             // directory, so these targets are written relative to the test folder.
             fs::create_symlink("dotfiles/halvo.ini", d / "step");
             fs::create_symlink("step", d / "halvo.ini");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removing a symbolic link removes the link and not its target, and removing a path that
        // isn't there is no error, so this also works in the first round.
        fs::remove(dir / "halvo.ini");
        fs::remove(dir / "step");
        ASSERT_TRUE(writeFile(real, "old\n"));
        c.make(dir.path(), real);
        ASSERT_TRUE(platformWriteFileAtomic((dir / "halvo.ini").c_str(), "new\n", 4, nullptr));
        EXPECT_TRUE(fs::is_symlink(dir / "halvo.ini"));
        EXPECT_EQ(readFile(real), "new\n");
        // Both folders are searched, since a temporary could have been made beside the link or
        // beside the real file.
        EXPECT_TRUE(temporaryFilesIn(dir.path()).empty());
        EXPECT_TRUE(temporaryFilesIn(dir / "dotfiles").empty());
    }
    // A link to a file not there yet creates it where the link points.
    fs::remove(dir / "halvo.ini");
    fs::remove(real);
    fs::create_symlink("dotfiles/halvo.ini", dir / "halvo.ini");
    ASSERT_TRUE(platformWriteFileAtomic((dir / "halvo.ini").c_str(), "made\n", 5, nullptr));
    EXPECT_EQ(readFile(real), "made\n");
    EXPECT_TRUE(fs::is_symlink(dir / "halvo.ini"));
}

TEST_F(AtomicFile, OnlyRegularFilesAreReplaced) {
    const struct {
        const char* what;
        bool (*make)(const fs::path& p);
        AtomicFileStage stage;
        // A std::string, because strerror may reuse its buffer on the next call and the table
        // calls it more than once.
        std::string reason;
    } cases[] = {
        {"a folder", [](const fs::path& p) { return fs::create_directory(p); }, AtomicFileStage::Target,
         std::strerror(EISDIR)},
        {"a FIFO", [](const fs::path& p) { return mkfifo(p.c_str(), 0600) == 0; }, AtomicFileStage::Target,
         "not a regular file (a device, FIFO or socket is never replaced)"},
        {"a loop of links", [](const fs::path& p) { return symlink(p.filename().c_str(), p.c_str()) == 0; },
         AtomicFileStage::Open, std::strerror(ELOOP)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path target = dir / c.what;
        ASSERT_TRUE(c.make(target));
        // symlink_status does not follow links, so the loop can be examined as a link; following
        // it would fail.
        const fs::file_status before = fs::symlink_status(target);
        AtomicFileError detail;
        EXPECT_FALSE(platformWriteFileAtomicEx(target.c_str(), "x", 1, &detail));
        EXPECT_EQ(detail.stage, c.stage);
        EXPECT_EQ(platformAtomicFileReason(detail), c.reason);
        EXPECT_EQ(fs::symlink_status(target).type(), before.type());
        std::string err;
        EXPECT_FALSE(platformWriteFileAtomic(target.c_str(), "x", 1, &err));
        EXPECT_EQ(err, c.reason);
    }
    EXPECT_TRUE(temporaryFilesIn(dir.path()).empty());
}

// Each child replaces the file 300 times while the parent keeps reading it. A rename swaps the
// name in one step, and a reader that already has the old file open goes on reading that one, so
// each read must equal one text in full.
TEST_F(AtomicFile, TwoProcessesReplacingOneFileNeverMixTheirTexts) {
    constexpr int kRounds = 300;
    const fs::path target = dir / "halvo.ini";
    // Long enough that a write takes many system calls' worth of time; unlike at every position.
    const std::string texts[2] = {std::string(256 * 1024, 'a') + "\n", std::string(192 * 1024, 'b') + "\n"};
    ASSERT_TRUE(writeFile(target, texts[0]));
    pid_t writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w] = fork();
        if (writers[w] == 0) {
            bool ok = true;
            for (int r = 0; r < kRounds; ++r)
                ok &= platformWriteFileAtomic(target.c_str(), texts[w].data(), texts[w].size(), nullptr);
            _exit(ok ? 0 : 1);
        }
    }
    int mixed = 0, reads = 0;
    for (int done = 0; done < 2;) {
        const std::string now = readFile(target);
        ++reads;
        if (now != texts[0] && now != texts[1]) ++mixed;
        int status = 0;
        for (pid_t& w : writers) {
            // WNOHANG returns 0 while the child still runs, so the parent goes on reading. A
            // reaped child's slot is set to 0, and the w > 0 test then skips it; waitpid with 0
            // would wait for any child in the process group.
            if (w > 0 && waitpid(w, &status, WNOHANG) == w) {
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
                w = 0;
                ++done;
            }
        }
    }
    EXPECT_EQ(mixed, 0) << "of " << reads << " reads";
    const std::string last = readFile(target);
    // Which writer renames last is left to the scheduler, so either text is right.
    EXPECT_TRUE(last == texts[0] || last == texts[1]);
    EXPECT_TRUE(temporaryFilesIn(dir.path()).empty());
}

TEST_F(AtomicFile, OnlyTemporariesOfGoneOrOldWritersAreCleared) {
    const pid_t gone = goneProcessId();
    const pid_t live = getppid(); // the test runner's parent outlives the test
    const std::string self = std::to_string(getpid());
    // A leftover goes when its writer is gone or when it is over an hour old: a live writer's file
    // stays at 3540 seconds and goes at 7200. The name must match this target and carry both
    // process id and number; the last row lacks the number and stays whatever its age.
    const struct {
        std::string name;
        long ageSeconds;
        bool removed;
    } cases[] = {
        {"halvo.ini." + std::to_string(gone) + ".0.tmp", 0, true},              // its writer crashed
        {"halvo.ini." + std::to_string(live) + ".3.tmp", 0, false},             // a live writer's
        {"halvo.ini." + self + ".9.tmp", 0, false},                            // this process's own
        {"halvo.ini." + std::to_string(live) + ".4.tmp", 2 * 3600, true},      // live id, but hours old
        {"halvo.ini." + std::to_string(live) + ".5.tmp", 3600 - 60, false},    // not yet an hour old
        {"other.ini." + std::to_string(gone) + ".0.tmp", 2 * 3600, false},      // another file's
        {"halvo.ini.notes.tmp", 2 * 3600, false},                               // not a temporary name
        {"halvo.ini." + std::to_string(gone) + ".tmp", 2 * 3600, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(writeFile(dir / c.name, "half"));
        // The age is set after writing, because writing would bring the modification time back to
        // now.
        setAge(dir / c.name, c.ageSeconds);
    }
    const fs::path target = dir / "halvo.ini";
    // The clearing is a side effect of an ordinary write to the same target; there is no separate
    // call for it.
    ASSERT_TRUE(platformWriteFileAtomic(target.c_str(), "whole\n", 6, nullptr));
    for (const auto& c : cases) EXPECT_EQ(!fs::exists(dir / c.name), c.removed) << c.name;
    EXPECT_EQ(readFile(target), "whole\n");
}

namespace {

// lstat describes a link itself and not what it points to. The word struct is needed because the
// function stat hides the type of the same name. EXPECT is used since ASSERT can't be used in a
// function that returns a value.
struct stat statOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
    return st;
}

} // namespace

TEST_F(AtomicFile, AFileThatHoldsTheTextIsLeftAloneAndAReplacementKeepsItsMode) {
    const struct {
        mode_t mode;
        const char* now;  // what the file holds
        const char* text; // what is written
    } cases[] = {
        {0600, "[Video]\nFovY=75\n", "[Video]\nFovY=75\n"}, // the same text: nothing happens
        {0600, "[Video]\nFovY=75\n", "[Video]\nFovY=80\n"}, // same length, other bytes
        {0640, "[Video]\nFovY=75\n", "[Video]\nFovY=75\nGamma=1\n"},
        {0444, "", "x"},   // read-only stays read-only
        {0755, "", ""},    // empty to empty is the same text too
        {0600, "abc", ""}, // emptied
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.now) + " -> " + c.text);
        const fs::path target = dir / "halvo.ini", link = dir / "hard-link";
        fs::remove(target);
        fs::remove(link);
        ASSERT_TRUE(writeFile(target, c.now));
        ASSERT_EQ(chmod(target.c_str(), c.mode), 0);
        // The second name keeps the old inode alive after a replacement, so its number can't be
        // given to the new file and comparing inode numbers below is reliable. It also keeps the
        // old text readable.
        ASSERT_EQ(::link(target.c_str(), link.c_str()), 0);
        // Ten minutes back, so that a rewrite shows as a changed time even at whole-second
        // precision.
        setAge(target, 600);
        const struct stat before = statOf(target);

        std::string err;
        ASSERT_TRUE(platformWriteFileAtomic(target.c_str(), c.text, std::strlen(c.text), &err)) << err;
        const struct stat after = statOf(target);
        EXPECT_EQ(readFile(target), c.text);
        EXPECT_EQ(after.st_mode & 07777, c.mode);
        const bool same = std::string(c.now) == c.text;
        EXPECT_EQ(after.st_ino == before.st_ino, same);
        EXPECT_EQ(after.st_mtim.tv_sec == before.st_mtim.tv_sec, same);
        // An untouched file still has both names. A replacement is a new inode with the target's
        // name alone, so its count is 1.
        EXPECT_EQ(after.st_nlink, same ? 2u : 1u);
        EXPECT_EQ(readFile(link), c.now); // a replacement cuts a hard link; that is the rename's nature
        EXPECT_TRUE(temporaryFilesIn(dir.path()).empty());
    }

    // A new file takes the mode the user's umask gives.
    const mode_t mask = umask(022);
    const fs::path fresh = dir / "fresh.ini";
    ASSERT_TRUE(platformWriteFileAtomic(fresh.c_str(), "x", 1, nullptr));
    umask(mask);
    EXPECT_EQ(statOf(fresh).st_mode & 07777, 0644u);
}

TEST_F(AtomicFile, AReplacementKeepsTheOwnerWhereTheProcessMayGiveIt) {
    if (geteuid() != 0) GTEST_SKIP() << "only root may give a file to another user";
    const fs::path target = dir / "halvo_eeprom.bin";
    ASSERT_TRUE(writeFile(target, "old"));
    // The ids need no matching accounts. User and group differ, so exchanging the two would be
    // noticed.
    ASSERT_EQ(chown(target.c_str(), 4321, 4322), 0);
    ASSERT_EQ(chmod(target.c_str(), 0620), 0);
    ASSERT_TRUE(platformWriteFileAtomic(target.c_str(), "new", 3, nullptr));
    const struct stat st = statOf(target);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
    EXPECT_EQ(st.st_mode & 07777, 0620u);
    EXPECT_EQ(readFile(target), "new");
}
