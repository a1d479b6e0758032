// tree_dirs.h -- the source tree and the build folder a test reads files from.
#pragma once
#include <string>

namespace testsupport {

// The build folder: $HALVO_BINARY_DIR (ctest sets it); empty when unset.
std::string binaryDir();
// The source tree: $HALVO_SOURCE_DIR (ctest sets it), else the tree the build folder was configured
// from, so a test program run by hand with only HALVO_BINARY_DIR still finds it; empty when neither.
std::string sourceDir();

} // namespace testsupport
