// lent_image.h -- the fixture texture image lent to the image loader for a scope. The loader frees
// what its pointer holds, so the pointer it had is handed back when the scope ends. Header-only: only
// executables that link the engine and the fixture builder include it.
#pragma once
#include <cstdint>

#include "game/tex/tex.h"
#include "platform/rom/rom.h"
#include "tools/fixture/fixture_tex.h"

namespace testsupport {

// The texture image every test shares; empty bytes (and an error) when it could not be built.
inline const fixture::Image& textureImage() {
    static const fixture::Image img = fixture::fxTextureImage();
    return img;
}

class LentImage {
public:
    LentImage() = default;
    ~LentImage() { giveBack(); }
    LentImage(const LentImage&) = delete;
    LentImage& operator=(const LentImage&) = delete;

    // Points the loader at the image and reads its file table; false when the image is empty.
    bool lend(const fixture::Image& img = textureImage()) {
        if (img.bytes.empty()) return false;
        if (!lent_) {
            ownData_ = g_romData;
            ownSize_ = g_romSize;
            lent_ = true;
        }
        g_romData = const_cast<uint8_t*>(img.bytes.data());
        g_romSize = uint32_t(img.bytes.size());
        image_entries_load();
        return true;
    }
    void giveBack() {
        if (!lent_) return;
        g_romData = ownData_;
        g_romSize = ownSize_;
        lent_ = false;
    }

private:
    uint8_t* ownData_ = nullptr;
    uint32_t ownSize_ = 0;
    bool lent_ = false;
};

} // namespace testsupport
