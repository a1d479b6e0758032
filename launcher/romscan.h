// romscan.h -- finds candidate cartridge images by name and lists folders for the in-app browser.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

namespace romscan {

struct Entry {
    std::string name; // ".." for the parent row
    std::string path;
    bool isDir;
};

// ".", then (with a home folder) its Downloads, Documents and Desktop, and the home folder itself.
std::vector<std::string> defaultScanDirs(const char* homeOverride);
// Image files by name in the given folders (not recursive): folder order, then name order; no file is opened.
std::vector<std::string> scanDirsForRoms(const std::vector<std::string>& dirs, size_t maxResults);
// Folders first, then image files, each sorted by name; an optional ".." row leads to the parent.
bool listDir(const std::string& dir, std::vector<Entry>& out, bool withParent);
bool hasRomExtension(const char* name);
// The folder part of a path ("." without a separator), used by the Game ROM panel.
std::string dirName(const std::string& path);
std::string joinPath(const std::string& base, const std::string& name);

} // namespace romscan
