// romscan.cpp -- finds candidate cartridge images by name and lists folders for the in-app browser.
#include "launcher/romscan.h"

#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace romscan {

namespace {

// Builds the list of candidate images and the rows of a folder browser, judging files by their
// name and folders by a status query; no image is opened. defaultScanDirs supplies the folders
// that scanDirsForRoms can walk, while listDir reads one folder for browsing and dirName cuts a
// path back to its folder. Nothing is kept between calls. Both walkers skip dot names, which also
// drops the "." and ".." that readdir reports.
constexpr const char* kExtensions[] = {".z64", ".qzo", ".v64"};

bool caseLess(const std::string& a, const std::string& b) { return strcasecmp(a.c_str(), b.c_str()) < 0; }

bool isSeparator(char c) { return c == '/' || c == '\\'; }

bool hidden(const char* name) { return name[0] == '.'; }

// True only when the status query succeeds and reports a folder.
bool statIsDir(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

const char* nonEmpty(const char* s) { return s && *s ? s : nullptr; }

} // namespace

std::string joinPath(const std::string& base, const std::string& name) {
    if (base.empty()) return name;
    // A base that already ends in a separator gets no second one: "/" and "a.z64" give "/a.z64".
    if (isSeparator(base.back())) return base + name;
    return base + "/" + name;
}

bool hasRomExtension(const char* name) {
    if (!name) return false;
    const size_t len = std::strlen(name);
    // Something must stand before the extension, so a bare ".z64" is refused. The check also keeps
    // name + len - 4 inside the string.
    if (len <= 4) return false;
    for (const char* ext : kExtensions)
        if (strcasecmp(name + len - 4, ext) == 0) return true;
    return false;
}

std::vector<std::string> defaultScanDirs(const char* homeOverride) {
    std::vector<std::string> dirs{"."};
    // The override wins, then HOME, then USERPROFILE; an empty value counts as unset and falls
    // through to the next.
    const char* home = nonEmpty(homeOverride);
    if (!home) home = nonEmpty(std::getenv("HOME"));
    if (!home) home = nonEmpty(std::getenv("USERPROFILE"));
    if (!home) return dirs;
    for (const char* sub : {"Downloads", "Documents", "Desktop"}) dirs.push_back(joinPath(home, sub));
    dirs.push_back(home);
    return dirs;
}

std::vector<std::string> scanDirsForRoms(const std::vector<std::string>& dirs, size_t maxResults) {
    std::vector<std::string> result;
    for (const std::string& dir : dirs) {
        if (result.size() >= maxResults) break; // later folders are not even opened
        DIR* d = opendir(dir.c_str());
        if (!d) continue;
        std::vector<std::string> kept;
        while (const dirent* e = readdir(d)) {
            if (hidden(e->d_name) || !hasRomExtension(e->d_name)) continue;
            std::string path = joinPath(dir, e->d_name);
            // A folder can carry an image extension too, so the name alone does not decide.
            if (statIsDir(path)) continue;
            kept.push_back(std::move(path));
        }
        closedir(d);
        std::sort(kept.begin(), kept.end(), caseLess);
        for (std::string& path : kept) {
            if (result.size() >= maxResults) break;
            // Duplicates are found by path text, so a folder given twice yields its files once.
            if (std::find(result.begin(), result.end(), path) == result.end()) result.push_back(std::move(path));
        }
    }
    return result;
}

bool listDir(const std::string& dir, std::vector<Entry>& out, bool withParent) {
    // Cleared before the folder is opened, so a failure leaves an empty list and not the previous
    // rows.
    out.clear();
    DIR* d = opendir(dir.c_str());
    if (!d) return false;
    std::vector<Entry> folders, files;
    while (const dirent* e = readdir(d)) {
        if (hidden(e->d_name)) continue;
        std::string path = joinPath(dir, e->d_name);
        if (statIsDir(path))
            folders.push_back({e->d_name, std::move(path), true});
        else if (hasRomExtension(e->d_name))
            files.push_back({e->d_name, std::move(path), false});
    }
    closedir(d);
    auto byName = [](const Entry& a, const Entry& b) { return caseLess(a.name, b.name); };
    std::sort(folders.begin(), folders.end(), byName);
    std::sort(files.begin(), files.end(), byName);

    if (withParent && !dir.empty()) {
        // Trailing separators go first, or the cut would only strip those: "/home/u/" becomes
        // "/home/u", then "/home". A cut at 0, as in "/home", means the root, and a bare "roms"
        // gets no parent row.
        std::string p = dir;
        while (p.size() > 1 && isSeparator(p.back())) p.pop_back();
        const size_t cut = p.find_last_of("/\\");
        std::string parent;
        if (cut == 0)
            parent = "/";
        else if (cut != std::string::npos)
            parent = p.substr(0, cut);
        if (!parent.empty()) out.push_back({"..", parent, true});
    }
    out.insert(out.end(), folders.begin(), folders.end());
    out.insert(out.end(), files.begin(), files.end());
    return true;
}

std::string dirName(const std::string& path) {
    const size_t cut = path.find_last_of("/\\");
    if (cut == std::string::npos) return ".";
    // The separator is kept at first so that "/a.z64" gives "/" and not an empty string;
    // "roms//a.z64" is trimmed to "roms".
    std::string dir = path.substr(0, cut + 1);
    while (dir.size() > 1 && isSeparator(dir.back())) dir.pop_back();
    return dir;
}

} // namespace romscan
