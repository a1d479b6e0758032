// rzip_fuzz.cpp -- libFuzzer target for the raw DEFLATE decoder, in separate-buffer and in-place use.
// Input: one control byte (bit 7: in place; bits 0-6: destination capacity in KiB, +1 byte), then the
// compressed file (tag and stream). Seeds: fuzz/corpus/rzip.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "game/rzip/rzip.h"

namespace {
RzWorkArea g_work;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > (1u << 20)) return 0;
    const uint8_t control = data[0];
    const uint32_t len = uint32_t(size - 1);
    const uint32_t cap = uint32_t(control & 0x7F) * 1024 + 1;

    if (control & 0x80) {
        // In place: the stored bytes end the buffer, the output grows from its start.
        uint32_t r8 = (len + 7) & ~7u;
        uint32_t bufSize = cap + r8 + 8;
        std::vector<uint8_t> buf(bufSize);
        uint8_t* src = buf.data() + bufSize - r8;
        std::memcpy(src, data + 1, len);
        uint32_t n = decompressdata(src, len, buf.data(), bufSize, &g_work);
        if (n > bufSize) std::abort();
        const uint8_t* rest = rzipGetSomething();
        if (len >= 2 && (rest < src + 2 || rest > src + len)) std::abort();
        return 0;
    }
    // Exact-size heap copies so that any read or write past either buffer is caught.
    std::vector<uint8_t> src(data + 1, data + size);
    std::vector<uint8_t> out(cap);
    uint32_t n = decompressdata(src.data(), len, out.data(), cap, &g_work);
    if (n > cap || (n && rz_last_error)) std::abort();
    const uint8_t* rest = rzipGetSomething();
    if (len >= 2 && (rest < src.data() + 2 || rest > src.data() + len)) std::abort();
    return 0;
}
