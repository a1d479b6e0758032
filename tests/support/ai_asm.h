// ai_asm.h -- AI lists for tests, assembled from mnemonic text by the byte code's own assembler
// (formats/ai_format.h): "label 1 yield goto_first 1 endlist". A text that does not assemble fails the
// test that wrote it.
#pragma once
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

#include "formats/ai_format.h"

namespace testsupport {

inline std::vector<uint8_t> aiAsm(std::string_view text) {
    std::vector<uint8_t> out;
    const aifmt::AsmResult r = aifmt::assemble(text, [&](uint8_t b) { out.push_back(b); });
    if (!r.ok) ADD_FAILURE() << "AI text does not assemble: " << r.error << " at " << r.at << " in \"" << text << "\"";
    return out;
}

} // namespace testsupport
