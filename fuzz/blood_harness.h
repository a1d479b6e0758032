// blood_harness.h -- takes arbitrary bytes as a blood stream lying flush against an unreadable page,
// validates it as the loader does, then decodes every frame that passed and transposes, smooths and
// packs the first few, as the animation does. Shared by the libFuzzer target and the short fuzz test of the suite.
#pragma once
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "fuzz/guarded_arena.h"
#include "game/blood/blood.h"

namespace bloodfuzz {

// Streams up to this long; the cartridge's is 2,524 bytes.
constexpr size_t kMaxStream = 1 << 12;
// Frames taken through the whole animation path (transpose, smoothing, packing); the frames after them
// are only decoded, which is all it takes to walk the stream to its end.
constexpr int32_t kFramesDrawn = 4;

inline fuzzsupport::GuardedArena& arena() {
    static fuzzsupport::GuardedArena a = fuzzsupport::makeGuardedArena(kMaxStream);
    return a;
}

inline void run(const uint8_t* data, size_t size) {
    if (size > kMaxStream) return;
    fuzzsupport::GuardedArena& a = arena();
    uint8_t* readable = a.map + a.page;
    if (mprotect(readable, a.fileBytes, PROT_READ | PROT_WRITE) != 0) std::abort();
    uint8_t* end = readable + a.fileBytes; // the guard page after the span
    uint8_t* stream = end - size;
    std::memcpy(stream, data, size);
    // Read-only while it is walked: the stream is never written.
    if (mprotect(readable, a.fileBytes, PROT_READ) != 0) std::abort();

    int32_t valid = 0;
    const int32_t frames = bloodValidateStream(std::span<const uint8_t>(stream, size), &valid);
    if (frames >= 0 && frames != valid) std::abort();
    static uint8_t scratch[bloodfmt::kFrameBytes], image[bloodfmt::kFrameBytes];
    const uint8_t* frame = stream;
    for (int32_t i = 0; i < valid; ++i) {
        uint8_t base = 0;
        const uint8_t* next =
            decrypt_bleeding_animation_data(frame, bloodfmt::kFrameWidth, bloodfmt::kFrameRows, scratch, &base);
        if (next <= frame || next > end || base != frame[0]) std::abort();
        frame = next;
        if (i >= kFramesDrawn) continue;
        for (const uint8_t v : scratch)
            if (v != 0x00 && v != 0xFF) std::abort();
        bloodTranspose(scratch, bloodfmt::kFrameWidth, bloodfmt::kFrameRows, image);
        bloodSmoothForward(image, bloodfmt::kFrameWidth, image);
        bloodSmoothBackward(image, bloodfmt::kFrameWidth, image);
        bloodPackNibbles(image, int32_t(bloodfmt::kTextureBytes), image);
    }
    // A valid stream's last frame ends exactly where the stream does.
    if (frames >= 0 && frame != end) std::abort();
    mprotect(readable, a.fileBytes, PROT_NONE);
}

} // namespace bloodfuzz
