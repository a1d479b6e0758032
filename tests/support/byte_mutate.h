// byte_mutate.h -- the short fuzz passes' mutator: a few flips, overwrites, cuts and insertions.
#pragma once
#include <cstdint>
#include <random>
#include <vector>

namespace testsupport {

inline std::vector<uint8_t> mutateBytes(std::vector<uint8_t> s, std::mt19937& rng) {
    const int edits = 1 + int(rng() % 6);
    for (int e = 0; e < edits && !s.empty(); ++e) {
        const size_t at = rng() % s.size();
        switch (rng() % 5) {
        case 0: s[at] ^= uint8_t(1u << (rng() % 8)); break;
        case 1: s[at] = uint8_t(rng()); break;
        case 2: s.resize(at); break;
        case 3: s.insert(s.begin() + long(at), uint8_t(rng())); break;
        default: s[at] = (rng() & 1) ? 0xFE : 0xFF; break;
        }
    }
    return s;
}

} // namespace testsupport
