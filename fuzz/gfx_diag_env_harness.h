// gfx_diag_env_harness.h -- takes arbitrary bytes as the text of a diagnostic switch (the first byte
// picks the syntax and the key) and runs the parsers over an exact-size copy that ends at a guard
// page, so a read past the text's end faults. Shared by the libFuzzer target and the suite's short run.
#pragma once
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz/guarded_arena.h"
#include "renderer/gfx_diag.h"

namespace diagenvfuzz {

constexpr size_t kMaxText = 1 << 12;

inline fuzzsupport::GuardedArena& arena() {
    static fuzzsupport::GuardedArena a = fuzzsupport::makeGuardedArena(kMaxText + 1);
    return a;
}

inline void run(const uint8_t* data, size_t size) {
    if (size < 1 || size > kMaxText) return;
    const uint8_t pick = data[0];
    const size_t len = size - 1;
    fuzzsupport::GuardedArena& a = arena();
    uint8_t* readable = a.map + a.page;
    if (mprotect(readable, a.fileBytes, PROT_READ | PROT_WRITE) != 0) std::abort();
    char* text = reinterpret_cast<char*>(readable + a.fileBytes - (len + 1));
    std::memcpy(text, data + 1, len);
    text[len] = '\0';
    if (mprotect(readable, a.fileBytes, PROT_READ) != 0) std::abort();

    const uint64_t key = pick * 0x9E3779B97F4A7C15ull >> (pick & 63);
    switch (pick % 8) {
    case 0: gfx_diag_u64_matches_list(text, key); break;
    case 1: gfx_diag_texture_key_matches_list(text, key); break;
    case 2: gfx_diag_texturenum_matches_list(text, static_cast<int32_t>(key)); break;
    case 3: gfx_diag_size_matches_list(text, pick & 0x3F, pick >> 2); break;
    case 4: {
        uint64_t lo = 0, hi = 0;
        if (gfx_parse_addr_range(text, &lo, &hi) && lo > hi) std::abort();
        break;
    }
    case 5: {
        int32_t room = -1;
        uint64_t lo = 0, hi = 0;
        if (gfx_parse_room_range(text, &room, &lo, &hi) && (room < 0 || lo > hi)) std::abort();
        break;
    }
    case 6: {
        uint8_t rgba[4];
        gfx_parse_rgba(text, rgba);
        break;
    }
    default: gfx_diag_spec_matches(text, key); break;
    }
}

} // namespace diagenvfuzz
