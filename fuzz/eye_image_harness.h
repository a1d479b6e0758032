// eye_image_harness.h -- takes arbitrary bytes as a run-length image lying flush against an unreadable
// page and decodes it with each of the three decoders into small destinations that also end at an
// unreadable page. Shared by the libFuzzer target and the short fuzz test of the suite.
#pragma once
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/guarded_arena.h"
#include "game/front/front_rle.h"

namespace eyefuzz {

// Inputs up to this long (the cartridge's eye image is 107,904 bytes) and destinations of at most a page.
constexpr size_t kMaxInput = 1 << 17;
constexpr size_t kDestinations[] = {0, 1, 3, 64, 4096};

inline fuzzsupport::GuardedArena& inputArena() {
    static fuzzsupport::GuardedArena a = fuzzsupport::makeGuardedArena(kMaxInput);
    return a;
}
inline fuzzsupport::GuardedArena& outputArena() {
    static fuzzsupport::GuardedArena a = fuzzsupport::makeGuardedArena(4096);
    return a;
}

inline void run(const uint8_t* data, size_t size) {
    if (size > kMaxInput) return;
    fuzzsupport::GuardedArena& in = inputArena();
    uint8_t* readable = in.map + in.page;
    if (mprotect(readable, in.fileBytes, PROT_READ | PROT_WRITE) != 0) std::abort();
    uint8_t* src = readable + in.fileBytes - size;
    std::memcpy(src, data, size);
    if (mprotect(readable, in.fileBytes, PROT_READ) != 0) std::abort();

    fuzzsupport::GuardedArena& out = outputArena();
    uint8_t* writable = out.map + out.page;
    if (mprotect(writable, out.fileBytes, PROT_READ | PROT_WRITE) != 0) std::abort();
    for (size_t cap : kDestinations) {
        uint8_t* dst = writable + out.fileBytes - cap;
        if (rleDecode8(src, size, dst, cap) > cap) std::abort();
        if (rleDecodeRgba5551(src, size, dst, cap) > cap / 2) std::abort();
        if (rleDecodeRgba8888(src, size, dst, cap) > cap / 4) std::abort();
    }
    mprotect(writable, out.fileBytes, PROT_NONE);
    mprotect(readable, in.fileBytes, PROT_NONE);
}

} // namespace eyefuzz
