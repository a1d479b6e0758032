// file_dialog.cpp -- the system's open-file and choose-folder dialogs through zenity or kdialog, run
// without a shell.
#include "launcher/file_dialog.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

// Finds a dialog program on PATH, builds its argument vector and runs it as a child process whose
// standard output is the user's answer. Both public dialog calls take the same path: pick the
// tool, report Unavailable when there is none, build that tool's arguments, then hand them to one
// shared runner. The runner blocks the calling thread until the child has exited. Nothing is kept
// between calls, so PATH is searched again for each dialog.
extern char** environ;

namespace {

// Compared before a chunk is appended, so the kept text may pass it by part of one read: at 65535
// bytes a full 4096-byte chunk still goes in, giving 69631.
constexpr size_t kMaxReplyBytes = 65536;

bool executableOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    if (!path || !*path) return false;
    std::string dirs = path;
    size_t start = 0;
    // The equality lets a trailing colon yield one last empty entry: for "/bin:" start becomes 5,
    // the size, and the empty piece is searched as the current directory.
    while (start <= dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(start, end - start);
        if (dir.empty()) dir.assign(1, '.'); // GCC 12 at -O3 misreads "." assigned here as an overlapping copy
        if (access((dir + "/" + name).c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// "z64,qzo,v64" as glob patterns, upper case too since the dialogs match case-sensitively.
std::string patterns(const char* extensions) {
    std::string out;
    std::string list = extensions ? extensions : "";
    size_t start = 0;
    while (start < list.size()) {
        size_t end = list.find(',', start);
        if (end == std::string::npos) end = list.size();
        std::string ext = list.substr(start, end - start);
        std::string upper = ext;
        // toupper is undefined for negative values other than EOF, so a plain char has to pass
        // through unsigned char first.
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        // Appended piece by piece: GCC 12 at -O3 misreads "*." + ext as an overlapping copy.
        if (!ext.empty()) {
            if (!out.empty()) out += ' ';
            out.append("*.").append(ext).append(" *.").append(upper);
        }
        start = end + 1;
    }
    return out;
}

// kdialog takes its start folder as a plain argument: one beginning with "-" would read as an option.
std::string kdialogStart(const char* startDir) {
    if (!startDir || !*startDir) return ".";
    return startDir[0] == '-' ? std::string("./") + startDir : std::string(startDir);
}

// Unavailable means the pipe or the spawn failed; a non-zero exit, a death by signal and an empty
// reply all count as Cancelled. *out is written only for Chosen and may be null.
FileDialogResult runDialog(const std::vector<std::string>& args, std::string* out) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0) return FileDialogResult::Unavailable;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's write end must be closed before the read loop: read reports end of file only
    // when no write end is left open, so keeping this one would hang the loop.
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return FileDialogResult::Unavailable;
    }
    std::string text;
    char buf[4096];
    for (;;) {
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n > 0) {
            // A path, not a stream: keep a bounded amount and drain the rest.
            if (text.size() < kMaxReplyBytes) text.append(buf, static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        break;
    }
    close(fds[0]);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || text.empty()) return FileDialogResult::Cancelled;
    if (out) *out = text;
    return FileDialogResult::Chosen;
}

} // namespace

std::string fileDialogTool() {
    for (const char* tool : {"zenity", "kdialog"})
        if (executableOnPath(tool)) return tool;
    return {};
}

std::vector<std::string> fileDialogArgs(const std::string& tool, const char* filterName, const char* extensions,
                                        const char* startDir) {
    const std::string name = filterName ? filterName : "";
    const bool hasStart = startDir && *startDir;
    // The two tools want the filter in opposite order: for "Images" and "z64", kdialog gets "*.z64
    // *.Z64|Images" and zenity "Images | *.z64 *.Z64".
    if (tool == "kdialog") return {tool, "--getopenfilename", kdialogStart(startDir), patterns(extensions) + "|" + name};
    std::vector<std::string> args{tool, "--file-selection", "--title=Choose a cartridge image",
                                  "--file-filter=" + name + " | " + patterns(extensions)};
    // The closing slash makes zenity open the folder instead of preselecting it as a file name.
    if (hasStart) args.push_back(std::string("--filename=") + startDir + "/");
    return args;
}

std::vector<std::string> fileDialogFolderArgs(const std::string& tool, const char* startDir) {
    if (tool == "kdialog") return {tool, "--getexistingdirectory", kdialogStart(startDir)};
    std::vector<std::string> args{tool, "--file-selection", "--directory", "--title=Choose a folder"};
    if (startDir && *startDir) args.push_back(std::string("--filename=") + startDir + "/");
    return args;
}

FileDialogResult fileDialogOpen(const char* filterName, const char* extensions, const char* startDir, std::string* out) {
    const std::string tool = fileDialogTool();
    if (tool.empty()) return FileDialogResult::Unavailable;
    return runDialog(fileDialogArgs(tool, filterName, extensions, startDir), out);
}

FileDialogResult fileDialogChooseFolder(const char* startDir, std::string* out) {
    const std::string tool = fileDialogTool();
    if (tool.empty()) return FileDialogResult::Unavailable;
    return runDialog(fileDialogFolderArgs(tool, startDir), out);
}
