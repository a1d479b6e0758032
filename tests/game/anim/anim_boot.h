// anim_boot.h -- animation tests' shared boot: a fixture image with the animation table (and, on
// request, its broken header) loaded through the image loader, a fresh memory pool and the table's
// boot step. The stage bank reset frees converted models, so models are converted after it.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "game/anim/anim.h"
#include "support/boot_fixture.h"
#include "tools/fixture/fixture_anim.h"

namespace animtest {

inline const fixture::Image& animImage(bool broken) {
    static const fixture::Image plain = [] {
        fixture::Image img = fixture::fxNewImage();
        if (!fixture::fxPutAnimations(img)) img.bytes.clear();
        return img;
    }();
    static const fixture::Image variant = [] {
        fixture::Image img = plain;
        if (!fixture::fxBreakAnimHeader(img)) img.bytes.clear();
        return img;
    }();
    return broken ? variant : plain;
}

// True when the table loaded; `log` receives what the boot step printed.
inline bool bootTable(bool broken = false, std::string* log = nullptr) {
    const fixture::Image& img = animImage(broken);
    if (img.bytes.empty() || !testsupport::loadImageFile(img).empty() || !testsupport::freshPool()) return false;
    testing::internal::CaptureStderr();
    alloc_load_expand_ani_table();
    const std::string out = testing::internal::GetCapturedStderr();
    if (log) *log = out;
    return ptr_animation_table != nullptr;
}

// A header of the loaded table.
inline AnimHeader* tableAnim(uint32_t offset) { return reinterpret_cast<AnimHeader*>(ptr_animation_table + offset); }

} // namespace animtest
