// temp_dir.cpp -- temporary folders and whole-file helpers for tests.
#include "support/temp_dir.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <system_error>

namespace testsupport {

TempDir::TempDir() {
    // mkdtemp writes the folder's name over the six X's in place, so the template has to be a
    // writable string of its own.
    std::string tmpl = (std::filesystem::temp_directory_path() / "halvo-test-XXXXXX").string();
    // When no folder can be made, path_ stays empty and the destructor removes nothing.
    if (char* made = mkdtemp(tmpl.data())) path_ = made;
}

TempDir::~TempDir() {
    // The error_code form of remove_all reports failure without throwing, which a destructor must
    // not do.
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
}

std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool writeFile(const std::filesystem::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

std::vector<std::string> temporaryFilesIn(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& e : std::filesystem::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        // The length test keeps size() - 4 from wrapping on short names. "a.tmp" counts, a bare
        // ".tmp" does not.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".tmp") == 0) names.push_back(name);
    }
    return names;
}

} // namespace testsupport
