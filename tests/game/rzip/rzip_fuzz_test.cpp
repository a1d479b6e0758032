// A short deterministic fuzz run of the decoder: mutated hand-made and zlib streams, and random bytes,
// through separate buffers and in place. The sanitizer build turns any stray access into a failure.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "game/rzip/rzip.h"
#include "tests/game/rzip/rzip_streams.h"
#include "tools/fixture/fixture.h"

namespace {

RzWorkArea g_fuzzWork;

// Decodes one input both ways and checks what must hold whatever the bytes are.
void decodeBothWays(const std::vector<uint8_t>& stream, uint32_t cap) {
    {
        std::vector<uint8_t> src(stream); // exact size: no slack to read into
        std::vector<uint8_t> out(cap);
        uint32_t n = decompressdata(src.data(), uint32_t(src.size()), out.data(), cap, &g_fuzzWork);
        ASSERT_LE(n, cap);
        if (rz_last_error) {
            ASSERT_EQ(n, 0u);
        }
        if (src.size() >= 2) {
            ASSERT_GE(rzipGetSomething(), src.data() + 2);
            ASSERT_LE(rzipGetSomething(), src.data() + src.size());
        }
    }
    {
        uint32_t len = uint32_t(stream.size());
        uint32_t r8 = (len + 7) & ~7u;
        std::vector<uint8_t> buf(cap + r8 + 8);
        uint8_t* src = buf.data() + buf.size() - r8;
        if (len) std::memcpy(src, stream.data(), len);
        uint32_t n = decompressdata(src, len, buf.data(), uint32_t(buf.size()), &g_fuzzWork);
        ASSERT_LE(n, buf.size());
    }
}

std::vector<std::vector<uint8_t>> seeds() {
    std::vector<std::vector<uint8_t>> s;
    for (auto& [name, bytes] : rzstreams::seedCorpus()) s.push_back(bytes);
    std::mt19937 rng(77);
    std::vector<uint8_t> text, bin(3000);
    const char* words[] = {"door ", "guard ", "alarm ", "key ", "room "};
    while (text.size() < 3000) {
        const char* w = words[rng() % 5];
        text.insert(text.end(), w, w + std::strlen(w));
    }
    for (auto& b : bin) b = uint8_t(rng() % 16);
    for (int level : {0, 1, 6, 9}) {
        s.push_back(fixture::fxRzipCompress(text, level));
        s.push_back(fixture::fxRzipCompress(bin, level));
    }
    return s;
}

} // namespace

TEST(InflateFuzz, MutatedAndRandomStreamsNeverEscapeTheirBuffers) {
    testing::internal::CaptureStderr(); // overlap refusals are expected and would flood the log
    std::mt19937 rng(20261214);
    const auto corpus = seeds();
    for (int round = 0; round < 4000; ++round) {
        std::vector<uint8_t> s;
        if (round % 5 == 4) {
            s.resize(2 + rng() % 300);
            for (auto& b : s) b = uint8_t(rng());
            s[0] = 0x11;
            s[1] = 0x72;
        } else {
            s = corpus[rng() % corpus.size()];
            int edits = 1 + int(rng() % 4);
            for (int e = 0; e < edits && s.size() > 2; ++e) {
                size_t at = 2 + rng() % (s.size() - 2);
                switch (rng() % 4) {
                case 0: s[at] ^= uint8_t(1u << (rng() % 8)); break;
                case 1: s[at] = uint8_t(rng()); break;
                case 2: s.resize(at); break;
                default: s.insert(s.begin() + long(at), uint8_t(rng())); break;
                }
            }
        }
        uint32_t cap = 1 + rng() % 65536;
        decodeBothWays(s, cap);
        if (HasFatalFailure()) {
            testing::internal::GetCapturedStderr();
            FAIL() << "round " << round;
        }
    }
    testing::internal::GetCapturedStderr();
}
