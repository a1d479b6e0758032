// temp_dir.h -- a real temporary folder for a test, removed with everything in it.
#pragma once
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Reads a whole file; empty on failure.
std::string readFile(const std::filesystem::path& p);
bool writeFile(const std::filesystem::path& p, const std::string& bytes);
// Names of the files in dir ending in ".tmp" (temporaries an atomic replace left behind).
std::vector<std::string> temporaryFilesIn(const std::filesystem::path& dir);

} // namespace testsupport
