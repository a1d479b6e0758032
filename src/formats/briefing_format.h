// briefing_format.h -- a stage's briefing file: four page texts, then ten objectives, each a text and the
// lowest difficulty it applies from; big-endian u16 fields, 48 bytes. Used by the front end and the fixture
// builder alike.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "formats/big_endian.h"

namespace briefingfmt {

inline constexpr int kPages = 4;
inline constexpr int kObjectives = 10;
inline constexpr size_t kBytes = 48;

constexpr size_t pageOffset(int page) { return size_t(2 * page); }
constexpr size_t objectiveTextOffset(int i) { return size_t(8 + 4 * i); }
constexpr size_t objectiveDifficultyOffset(int i) { return size_t(10 + 4 * i); }

struct Objective {
    uint16_t text;       // TextId; 0 = no objective
    uint16_t difficulty; // applies at this difficulty and above
};

// The file's fields in native order.
struct Record {
    uint16_t page[kPages];
    Objective objective[kObjectives];
};
static_assert(sizeof(Record) == kBytes);

// Fields the data does not reach read 0: a short file is a file with fewer fields.
inline Record parse(const uint8_t* data, size_t size) {
    uint8_t bytes[kBytes] = {};
    if (data) std::memcpy(bytes, data, size < kBytes ? size : kBytes);
    Record r{};
    for (int p = 0; p < kPages; p++) r.page[p] = bigendian::read16(bytes + pageOffset(p));
    for (int i = 0; i < kObjectives; i++) {
        r.objective[i].text = bigendian::read16(bytes + objectiveTextOffset(i));
        r.objective[i].difficulty = bigendian::read16(bytes + objectiveDifficultyOffset(i));
    }
    return r;
}

inline std::vector<uint8_t> build(const Record& r) {
    std::vector<uint8_t> out(kBytes, 0);
    for (int p = 0; p < kPages; p++) bigendian::write16(&out[pageOffset(p)], r.page[p]);
    for (int i = 0; i < kObjectives; i++) {
        bigendian::write16(&out[objectiveTextOffset(i)], r.objective[i].text);
        bigendian::write16(&out[objectiveDifficultyOffset(i)], r.objective[i].difficulty);
    }
    return out;
}

} // namespace briefingfmt
