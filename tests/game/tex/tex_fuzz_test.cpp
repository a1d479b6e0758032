// Both texture decoders fed pseudo-random and mutated records: they must stay inside the record and
// the destination whatever the bytes say.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "game/tex/tex.h"
#include "tools/fixture/fixture_tex.h"

namespace {

constexpr size_t kGuardTexFuzz = 64;
constexpr uint8_t kGuardByte = 0xCD;

// Decodes one record the way the loader does, into a destination of `cap` bytes followed by a guard.
void decodeOnce(const std::vector<uint8_t>& record, uint32_t cap) {
    ASSERT_FALSE(record.empty());
    // The payload sits in its own allocation so a read past its end is caught by the sanitizers.
    std::vector<uint8_t> payload(record.begin() + 1, record.end());
    const uint8_t* p = payload.data();
    std::vector<uint8_t> dst(cap + kGuardTexFuzz, kGuardByte);
    alignas(8) uint8_t entryRoom[sizeof(TexPoolEntry)] = {};
    TexPool pool{entryRoom, entryRoom + sizeof entryRoom, entryRoom, entryRoom};
    reinterpret_cast<TexPoolEntry*>(entryRoom)->texturenum = 7;
    const uint8_t header = record[0];
    const uint32_t n = (header & 0x40)
                           ? texInflateZlib(p, p + payload.size(), dst.data(), cap, header >> 7, header & 0x3F, &pool)
                           : texInflateNonZlib(p, p + payload.size(), dst.data(), cap, header >> 7, header & 0x3F, &pool);
    ASSERT_LE(n, cap);
    ASSERT_EQ(n % 8, 0u);
    for (size_t i = cap; i < dst.size(); ++i) ASSERT_EQ(dst[i], kGuardByte) << "write past the destination at " << i;
}

} // namespace

TEST(TexDecoderFuzz, RandomAndMutatedRecordsStayInBounds) {
    std::mt19937 rng(0x7E18);
    std::vector<std::vector<uint8_t>> seeds;
    for (const auto& [n, rec] : fixture::fxTexStandardRecords()) seeds.push_back(rec);
    seeds.push_back(fixture::fxTexIndexOverflowRecord());

    for (int iter = 0; iter < 20000; ++iter) {
        std::vector<uint8_t> rec;
        const int kind = int(rng() % 4);
        if (kind == 0) {
            rec.resize(1 + rng() % 600);
            for (uint8_t& b : rec) b = uint8_t(rng());
        } else {
            rec = seeds[rng() % seeds.size()];
            const int flips = 1 + int(rng() % 6);
            for (int f = 0; f < flips; ++f) {
                size_t at = rng() % rec.size();
                if (kind == 1) rec[at] ^= uint8_t(1u << (rng() % 8));
                else if (kind == 2) rec[at] = uint8_t(rng());
                else rec.resize(std::max<size_t>(1, at));
            }
        }
        const uint32_t cap = (iter % 5 == 0) ? rng() % 256 : 8192 + rng() % 32768;
        decodeOnce(rec, cap);
        if (HasFatalFailure()) {
            ADD_FAILURE() << "iteration " << iter;
            return;
        }
    }
}
