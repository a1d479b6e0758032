// lent_rom.h -- a fixture image lent to the platform as the loaded cartridge image for a scope; the
// image the platform had is handed back when the scope ends. Header-only, platform level: tests of
// code that reads the image directly (the audio sample fetches) use it without the game's loaders.
#pragma once
#include <cstdint>

#include "platform/rom/rom.h"
#include "tools/fixture/fixture.h"

namespace testsupport {

class LentRom {
public:
    LentRom() = default;
    ~LentRom() { giveBack(); }
    LentRom(const LentRom&) = delete;
    LentRom& operator=(const LentRom&) = delete;

    // Points the platform at the image; false when the image is empty.
    bool lend(const fixture::Image& img) {
        if (img.bytes.empty()) return false;
        if (!lent_) {
            ownData_ = g_romData;
            ownSize_ = g_romSize;
            lent_ = true;
        }
        g_romData = const_cast<uint8_t*>(img.bytes.data());
        g_romSize = uint32_t(img.bytes.size());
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
