// Decoder throughput against zlib's inflate on the same streams (text-like and binary-like data).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstring>
#include <random>
#include <vector>

#include "game/rzip/rzip.h"
#include "tools/fixture/fixture.h"

namespace {

// Text-like: words from a small vocabulary. Binary-like: mostly small structured records with noise.
std::vector<uint8_t> sample(size_t n, bool text) {
    // The fixed seed gives both decoders the same bytes for a given size and kind, in every run.
    std::mt19937 rng(1234);
    std::vector<uint8_t> v;
    // The loops overshoot n by less than one word or one 16-byte record, so 64 spare bytes rule
    // out a reallocation.
    v.reserve(n + 64);
    if (text) {
        static const char* words[] = {"the ",   "guard ", "opens ", "door ", "in ",     "room ",  "with ",
                                      "a ",     "key ",   "card\n", "alarm ", "sounds ", "when ",  "camera ",
                                      "sees ",  "you, ",  "agent. ", "Run ",   "to ",     "exit\n"};
        while (v.size() < n) {
            const char* w = words[rng() % (sizeof words / sizeof *words)];
            v.insert(v.end(), w, w + std::strlen(w));
        }
    } else {
        while (v.size() < n) {
            // A 16-byte vertex-like record: small coordinates, a flag, texture coordinates, colour.
            int16_t rec[8];
            // The cast to int comes before the subtraction, so the result is signed: -1024 to
            // 1023.
            for (int i = 0; i < 3; ++i) rec[i] = int16_t(int(rng() % 2048) - 1024);
            rec[3] = 0;
            // Multiples of 32, from 0 to 2016.
            rec[4] = int16_t(rng() % 64 * 32);
            rec[5] = int16_t(rng() % 64 * 32);
            rec[6] = int16_t(0xFFFF);
            // About one record in four ends in random bits; the rest repeat 0x7F7F, which
            // compresses well.
            rec[7] = int16_t(rng() % 4 == 0 ? rng() : 0x7F7F);
            const uint8_t* p = reinterpret_cast<const uint8_t*>(rec);
            v.insert(v.end(), p, p + sizeof rec);
        }
    }
    // Cuts the overshoot, perhaps in the middle of a word, to give exactly n bytes.
    v.resize(n);
    return v;
}

struct Case {
    std::vector<uint8_t> data;
    std::vector<uint8_t> stream; // tag then raw DEFLATE
    std::vector<uint8_t> out;
};

Case makeCase(size_t n, bool text) {
    Case c;
    c.data = sample(n, text);
    c.stream = fixture::fxRzipCompress(c.data, 9);
    c.out.resize(n);
    return c;
}

void BM_RzipDecode(benchmark::State& state) {
    Case c = makeCase(size_t(state.range(0)), state.range(1) != 0);
    // One work area is reused by every iteration and every case, so setting it aside is not timed.
    static RzWorkArea work;
    for (auto _ : state) {
        uint32_t n = decompressdata(c.stream.data(), uint32_t(c.stream.size()), c.out.data(), uint32_t(c.out.size()), &work);
        benchmark::DoNotOptimize(n);
        if (n != c.data.size()) state.SkipWithError("decode failed");
    }
    // Both decoders count decompressed bytes, so their rates compare directly.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.data.size()));
}

void BM_ZlibInflate(benchmark::State& state) {
    Case c = makeCase(size_t(state.range(0)), state.range(1) != 0);
    z_stream zs{};
    // Negative window bits select raw DEFLATE with a 32 KiB window and no zlib header or checksum,
    // which is what follows the tag.
    inflateInit2(&zs, -15);
    for (auto _ : state) {
        // A finished stream must be reset before it can decode again; this keeps the allocated
        // state, so setup stays outside the loop.
        inflateReset(&zs);
        // Steps over the two-byte tag, and avail_in shrinks by the same two.
        zs.next_in = c.stream.data() + 2;
        zs.avail_in = uInt(c.stream.size() - 2);
        zs.next_out = c.out.data();
        zs.avail_out = uInt(c.out.size());
        // The output buffer holds the whole result, so a single Z_FINISH call should reach the end
        // of the stream.
        int rc = inflate(&zs, Z_FINISH);
        benchmark::DoNotOptimize(rc);
        if (rc != Z_STREAM_END) state.SkipWithError("inflate failed");
    }
    inflateEnd(&zs);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(c.data.size()));
}

void sizes(benchmark::internal::Benchmark* b) {
    // Three sizes, 64 KiB to 1 MiB, each as text and then binary: six runs per decoder, read back
    // as range(0) and range(1).
    for (int64_t n : {64 << 10, 256 << 10, 1 << 20})
        for (int64_t text : {1, 0}) b->Args({n, text});
    b->ArgNames({"bytes", "text"});
}

} // namespace

BENCHMARK(BM_RzipDecode)->Apply(sizes);
BENCHMARK(BM_ZlibInflate)->Apply(sizes);
