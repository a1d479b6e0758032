// standard_image.h -- the standard fixture image for tests: read from the copy the build writes once
// with the fixture builder (HALVO_STANDARD_IMAGE), so a test process does not build it again. A binary
// built without that copy, or run where it is missing, builds the image itself. Header-only: only
// executables that link the fixture builder include it.
#pragma once
#include <fstream>
#include <iterator>

#include "formats/rom_image_format.h"
#include "tools/fixture/fixture.h"

namespace testsupport {

// The build's copy of the standard image, or an empty image when it cannot be read whole.
inline fixture::Image readBuiltStandardImage() {
    fixture::Image img;
#ifdef HALVO_STANDARD_IMAGE
    std::ifstream in(HALVO_STANDARD_IMAGE, std::ios::binary);
    if (in) img.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (img.bytes.size() != romfmt::kImageSize) img.bytes.clear();
#endif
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
