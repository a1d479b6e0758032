// mp_chr_table.h -- the multiplayer character table kept in data/mp_characters.def, read by the front
// end and by the fixture builder (which writes the names the title bank owns).
#pragma once
#include <cstdint>

namespace mpchr {

struct Row {
    uint16_t name; // TextId
    uint8_t gender; // 1 male, 0 female
    uint8_t portrait;
    uint16_t body; // rows of the character body and head table
    uint16_t head;
    float height;
};

inline constexpr Row kRows[] = {
#define MP_CHR(name, gender, portrait, body, head, height) {name, gender, portrait, body, head, height},
#include "data/mp_characters.def"
};
inline constexpr int kRowCount = int(sizeof kRows / sizeof kRows[0]);
static_assert(kRowCount == 64);

struct Name {
    uint16_t text; // TextId
    const char* value;
};
inline constexpr Name kNames[] = {
#define MP_CHR_NAME(id, text) {id, text},
#include "data/mp_characters.def"
};
inline constexpr int kNameCount = int(sizeof kNames / sizeof kNames[0]);

} // namespace mpchr
