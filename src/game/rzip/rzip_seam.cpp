// rzip_seam.cpp -- stand-in for the game's own DEFLATE decoder until it lands: the same calls over
// the system zlib, bounded by the source length and the destination capacity.
#include "game/rzip/rzip.h"

#include <zlib.h>

uint32_t rz_last_error = 0;

namespace {
const uint8_t* s_rest = nullptr;
}

uint32_t decompressdata(const uint8_t* src, uint32_t srcLen, uint8_t* dst, uint32_t dstCap, RzWorkArea*) {
    s_rest = src;
    if (srcLen < 2) {
        rz_last_error = 1;
        return 0;
    }
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK) {
        rz_last_error = 1;
        return 0;
    }
    zs.next_in = const_cast<Bytef*>(src + 2);
    zs.avail_in = srcLen - 2;
    zs.next_out = dst;
    zs.avail_out = dstCap;
    int rc = inflate(&zs, Z_FINISH);
    uint32_t written = uint32_t(zs.total_out);
    s_rest = src + 2 + zs.total_in;
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) {
        rz_last_error = rc == Z_BUF_ERROR && zs.avail_out == 0 ? 2 : 3;
        return 0;
    }
    rz_last_error = 0;
    return written;
}

const uint8_t* rzipGetSomething() { return s_rest; }
