// standard_image.h -- the standard fixture image for tests: read from the copy the build writes once
// with the fixture builder ($HALVO_BINARY_DIR/fixture/standard.z64, the variable ctest sets), so a
// test process does not build it again. A binary run without that copy builds the image itself. The
// path is read at run time, not compiled in, so test objects do not depend on the build folder.
// Header-only: only executables that link the fixture builder include it.
#pragma once
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

#include "formats/rom_image_format.h"
#include "tools/fixture/fixture.h"

namespace testsupport {

// The build's copy of the standard image, or an empty image when it cannot be read whole.
inline fixture::Image readBuiltStandardImage() {
    fixture::Image img;
    const char* bin = std::getenv("HALVO_BINARY_DIR");
    if (!bin || !*bin) return img;
    std::ifstream in(std::string(bin) + "/fixture/standard.z64", std::ios::binary);
    if (in) img.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (img.bytes.size() != romfmt::kImageSize) img.bytes.clear();
    return img;
}

// The standard image, once per process: the builder's output, byte for byte.
inline const fixture::Image& standardImage() {
    static const fixture::Image img = [] {
        fixture::Image built = readBuiltStandardImage();
        return built.bytes.empty() ? fixture::fxStandardImage() : built;
    }();
    return img;
}

} // namespace testsupport
