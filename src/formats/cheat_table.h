// cheat_table.h -- the cheat table's button sequences kept under data/: ten controller button masks per
// cheat that has one. The game's cheat table points at these rows.
#pragma once
#include <cstdint>

namespace cheatfmt {

// Controller button bits of a mask; the names the rows of data/cheat_sequences.def use.
namespace buttons {
inline constexpr uint16_t A = 0x8000, B = 0x4000, Z = 0x2000, START = 0x1000;
inline constexpr uint16_t DU = 0x0800, DD = 0x0400, DL = 0x0200, DR = 0x0100;
inline constexpr uint16_t L = 0x0020, R = 0x0010;
inline constexpr uint16_t CU = 0x0008, CD = 0x0004, CL = 0x0002, CR = 0x0001;
} // namespace buttons

inline constexpr uint16_t kShoulders = buttons::L | buttons::R;
inline constexpr int kPresses = 10;
inline constexpr int kSequenceCount = 49;

struct CheatSequenceRow {
    int id;
    uint16_t masks[kPresses];
};

namespace detail {
using namespace buttons; // the rows name the buttons bare
inline constexpr CheatSequenceRow kRows[] = {
#define CHEAT_SEQUENCE(id, m0, m1, m2, m3, m4, m5, m6, m7, m8, m9)                                               \
    {id, {uint16_t(m0), uint16_t(m1), uint16_t(m2), uint16_t(m3), uint16_t(m4), uint16_t(m5), uint16_t(m6),      \
          uint16_t(m7), uint16_t(m8), uint16_t(m9)}},
#include "data/cheat_sequences.def"
#undef CHEAT_SEQUENCE
};
} // namespace detail
inline constexpr const auto& kCheatSequences = detail::kRows;
static_assert(sizeof kCheatSequences / sizeof kCheatSequences[0] == kSequenceCount, "49 sequences");

// The index of a cheat id's row, or -1 when the cheat has no sequence. Compile-time tables use the
// index: a pointer into the rows tested for null is no constant expression under the
// undefined-behaviour sanitizer.
constexpr int cheatSequenceIndexFor(int id) {
    for (int i = 0; i < kSequenceCount; ++i)
        if (kCheatSequences[i].id == id) return i;
    return -1;
}

// The row of a cheat id, or null when the cheat has no sequence.
constexpr const CheatSequenceRow* cheatSequenceFor(int id) {
    const int i = cheatSequenceIndexFor(id);
    return i >= 0 ? &kCheatSequences[i] : nullptr;
}

} // namespace cheatfmt
