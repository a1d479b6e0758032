// savedir.cpp -- choosing the save folder: override, existing saves here, APPDATA, here, HOME/.halvo.
#include "platform/savedir/savedir.h"

#include "platform/fs/regular_file.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Picks one save folder and builds file paths from it. savedirInit makes the choice; savedirPath
// and savedirGet make it without an override when none has been made yet, so an override has to be
// given before either is called. s_saveDir holds the folder as a prefix to which a file name is
// appended directly, empty for the working directory. savedirOpenTraceFile goes through
// savedirPath and so overwrites its shared buffer.
char s_saveDir[SAVEDIR_MAX_PATH];
bool s_initialized = false;
char s_pathBuf[SAVEDIR_MAX_PATH];

bool isDirectory(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool isRegularFile(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

bool dirExistsOrCreate(const char* path) {
    if (isDirectory(path)) return true;
    // mkdir makes only the last folder of the path. The second isDirectory accepts a folder that
    // someone else created between the two calls.
    return mkdir(path, 0755) == 0 || isDirectory(path);
}

// Creates path and every missing folder above it; false with errno set when one cannot be made.
bool makeFolders(const char* path) {
    char part[SAVEDIR_MAX_PATH];
    std::snprintf(part, sizeof part, "%s", path);
    // Starting at the second character keeps a leading "/" from being taken as an empty name. For
    // "/a/b/" the loop cuts the string at "/a", then at "/a/b", and stops there because nothing
    // follows the last slash.
    for (char* p = part + 1; ; ++p) {
        if (*p != '/' && *p != '\0') continue;
        const char keep = *p;
        *p = '\0';
        if (!isDirectory(part) && mkdir(part, 0755) != 0 && !(errno == EEXIST && isDirectory(part))) {
            if (errno == EEXIST) errno = ENOTDIR; // a file where a folder should be
            return false;
        }
        *p = keep;
        if (keep == '\0' || p[1] == '\0') return true;
    }
}

void useWorkingDir(const char* line) {
    s_saveDir[0] = '\0';
    std::printf("%s\n", line);
}

// "%s/%s/" of an environment folder and a sub-folder; true when it exists or was made.
bool tryEnvFolder(const char* base, const char* sub) {
    char path[SAVEDIR_MAX_PATH];
    int n = std::snprintf(path, sizeof path, "%s/%s/", base, sub);
    // n is the full length wanted, so a value at or above the buffer size means the path was cut;
    // it is refused, not used shortened.
    if (n < 0 || n >= static_cast<int>(sizeof path)) return false;
    if (!dirExistsOrCreate(path)) return false;
    std::memcpy(s_saveDir, path, static_cast<size_t>(n) + 1);
    std::printf("[SAVEDIR] Using %s\n", s_saveDir);
    return true;
}

bool workingDirWritable() {
    char probe[SAVEDIR_MAX_PATH];
    // The process id in the name keeps two running copies from probing with the same file.
    std::snprintf(probe, sizeof probe, "%s%shalvo_wtest_%d.tmp", ".", "/", static_cast<int>(getpid()));
    FILE* f = std::fopen(probe, "w");
    if (!f) return false;
    bool ok = std::fclose(f) == 0;
    std::remove(probe);
    return ok;
}

void chooseDefault() {
    // Tested before the other places, so files already in the working directory keep being used
    // even when APPDATA is set.
    if (isRegularFile("halvo_eeprom.bin") || isRegularFile("halvo.ini")) {
        useWorkingDir("[SAVEDIR] Using CWD (existing save files found)");
        return;
    }
    if (const char* appData = std::getenv("APPDATA")) {
        if (tryEnvFolder(appData, "halvo")) return;
    }
    if (workingDirWritable()) {
        useWorkingDir("[SAVEDIR] Using CWD");
        return;
    }
    const char* home = std::getenv("HOME");
    // USERPROFILE is consulted only when HOME is unset, not when the folder under HOME cannot be
    // made.
    if (!home) home = std::getenv("USERPROFILE");
    if (home && tryEnvFolder(home, ".halvo")) return;
    // Reached only after the write probe has failed, so writing here may fail as well.
    useWorkingDir("[SAVEDIR] Falling back to CWD");
}

void ensureChosen() {
    if (!s_initialized) savedirInit(nullptr);
}

} // namespace

bool savedirInit(const char* overrideDir) {
    if (s_initialized) return true;
    // Set before the choice is made, so a failed override also counts as chosen and the next call
    // returns true. The caller has to act on the first false.
    s_initialized = true;
    if (overrideDir && *overrideDir) {
        std::snprintf(s_saveDir, sizeof s_saveDir, "%s", overrideDir);
        size_t len = std::strlen(s_saveDir);
        // The slash is added only when there is room for it and the terminator.
        if (s_saveDir[len - 1] != '/' && len < SAVEDIR_MAX_PATH - 1) {
            s_saveDir[len] = '/';
            s_saveDir[len + 1] = '\0';
        }
        if (!isDirectory(s_saveDir) && !makeFolders(s_saveDir)) {
            std::fprintf(stderr, "[SAVEDIR] Cannot create the save folder %s: %s\n", s_saveDir, std::strerror(errno));
            return false;
        }
        std::printf("[SAVEDIR] Using override: %s\n", s_saveDir);
        return true;
    }
    chooseDefault();
    return true;
}

const char* savedirPath(const char* fileName) {
    ensureChosen();
    // A null name yields the folder prefix alone, and a result that is too long is cut to the
    // buffer.
    std::snprintf(s_pathBuf, sizeof s_pathBuf, "%s%s", s_saveDir, fileName ? fileName : "");
    return s_pathBuf;
}

const char* savedirGet() {
    ensureChosen();
    return s_saveDir;
}

void savedirResetForTest() {
    s_initialized = false;
    s_saveDir[0] = '\0';
    s_pathBuf[0] = '\0';
}

FILE* savedirOpenTraceFile(const char* tag, const char* switchName, const char* name) {
    if (!name || !*name) return nullptr;
    if (std::strchr(name, '/') || std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
        std::fprintf(stderr, "%s %s must name a file in the save folder, not \"%s\"\n", tag, switchName, name);
        return nullptr;
    }
    return platformOpenTraceFile(savedirPath(name), false);
}
