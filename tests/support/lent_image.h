// lent_image.h -- the fixture texture image lent to the image loader for a scope. The loader frees
// what its pointer holds, so the pointer it had is handed back when the scope ends. Header-only: only
// executables that link the engine and the fixture builder include it.
#pragma once
#include <cstdint>

#include "game/tex/tex.h"
#include "support/lent_rom.h"
#include "support/standard_image.h"
#include "tools/fixture/fixture_tex.h"

namespace testsupport {

// The texture image every test shares; empty bytes (and an error) when it could not be built.
inline const fixture::Image& textureImage() {
    static const fixture::Image img = fixture::fxTextureImage(standardImage());
    return img;
}

class LentImage {
public:
    // Points the loader at the image and reads its file table; false when the image is empty.
    bool lend(const fixture::Image& img = textureImage()) {
        if (!rom_.lend(img)) return false;
        image_entries_load();
        return true;
    }
    void giveBack() { rom_.giveBack(); }

private:
    LentRom rom_;
};

} // namespace testsupport
