// tree_dirs.cpp -- finds the source tree and the build folder at run time.
#include "support/tree_dirs.h"

#include <cstdlib>
#include <fstream>

namespace testsupport {

std::string binaryDir() {
    const char* bin = std::getenv("HALVO_BINARY_DIR");
    return bin ? bin : "";
}

std::string sourceDir() {
    if (const char* src = std::getenv("HALVO_SOURCE_DIR"); src && *src) return src;
    const std::string bin = binaryDir();
    if (bin.empty()) return "";
    // Read at run time rather than compiled in, so test objects do not depend on the tree's path.
    std::ifstream cache(bin + "/CMakeCache.txt");
    const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
    for (std::string line; std::getline(cache, line);)
        if (line.rfind(key, 0) == 0) return line.substr(key.size());
    return "";
}

} // namespace testsupport
