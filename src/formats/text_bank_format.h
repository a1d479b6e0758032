// text_bank_format.h -- text-bank files: a big-endian u32 offset per text index, then NUL-terminated texts.
// Used by the language module and by the fixture builder alike.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "formats/big_endian.h"

namespace textbankfmt {

inline constexpr int kBankCount = 45;       // bank numbers 0-44
inline constexpr int kIndexCount = 1024;    // text indexes per bank
inline constexpr int kFirstPermanentBank = 38;
inline constexpr int kLastPermanentBank = 44;
inline constexpr uint32_t kOffsetBytes = 4; // one offset per index; 0 = no text

constexpr uint16_t textId(int bank, int index) { return uint16_t(bank * kIndexCount + index); }

// Offset-table entries a bank of `size` bytes can have: up to the lowest nonzero offset (where the
// texts begin) and never past the end of the file. The format carries no count of its own.
inline uint32_t tableEntries(const uint8_t* bank, uint32_t size) {
    uint32_t textsStart = size;
    uint32_t n = 0;
    while ((n + 1) * kOffsetBytes <= textsStart && n < uint32_t(kIndexCount)) {
        const uint32_t off = bigendian::read32(bank + n * kOffsetBytes);
        if (off != 0 && off < textsStart) textsStart = off;
        n++;
    }
    // An entry that reaches into the texts is text, not an offset.
    while (n > 0 && n * kOffsetBytes > textsStart) n--;
    return n;
}

// Writes a bank: texts[i] empty = no text for index i (offset 0). Texts are stored in index order.
inline std::vector<uint8_t> build(const std::vector<std::string>& texts) {
    std::vector<uint8_t> out(texts.size() * kOffsetBytes, 0);
    for (size_t i = 0; i < texts.size(); i++) {
        if (texts[i].empty()) continue;
        const uint32_t off = uint32_t(out.size());
        bigendian::write32(&out[i * kOffsetBytes], off);
        out.insert(out.end(), texts[i].begin(), texts[i].end());
        out.push_back(0);
    }
    return out;
}

} // namespace textbankfmt
