// tex_fuzz.cpp -- libFuzzer target for both texture record decoders.
// Input: one control byte (destination capacity in 256-byte steps, +8 bytes), then the texture record
// (header byte and payload), as the loader hands it over.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "game/tex/tex.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > 4008) return 0;
    const uint32_t cap = uint32_t(data[0]) * 256 + 8;
    const uint8_t header = data[1];
    // Payload and destination in allocations of their own, so any stray access is caught.
    std::vector<uint8_t> payload(data + 2, data + size);
    std::vector<uint8_t> dst(cap);
    alignas(8) uint8_t entryRoom[sizeof(TexPoolEntry)] = {};
    TexPool pool{entryRoom, entryRoom + sizeof entryRoom, entryRoom, entryRoom};
    reinterpret_cast<TexPoolEntry*>(entryRoom)->texturenum = 7;
    const uint8_t* p = payload.data();
    const uint8_t* end = p + payload.size();
    const uint32_t n = (header & 0x40) ? texInflateZlib(p, end, dst.data(), cap, header >> 7, header & 0x3F, &pool)
                                       : texInflateNonZlib(p, end, dst.data(), cap, header >> 7, header & 0x3F, &pool);
    if (n > cap || n % 8) std::abort();
    return 0;
}
