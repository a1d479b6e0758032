// text_bank_fuzz.cpp -- libFuzzer entry: arbitrary bytes as a loaded text bank lying flush against an
// unreadable page, every one of its 1,024 texts looked up: a text served from the bank starts inside
// it and ends at a zero byte inside it. Seeds: fuzz/corpus/text_bank.
#include <sys/mman.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "formats/text_bank_format.h"
#include "fuzz/guarded_arena.h"
#include "game/lang/lang.h"

namespace {

constexpr size_t kMaxBank = 1 << 16;
constexpr int32_t kBank = 5;

void check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > kMaxBank) return 0;
    static fuzzsupport::GuardedArena a = fuzzsupport::makeGuardedArena(kMaxBank);
    uint8_t* readable = a.map + a.page;
    check(mprotect(readable, a.fileBytes, PROT_READ | PROT_WRITE) == 0);
    uint8_t* end = readable + a.fileBytes;
    uint8_t* bank = end - size;
    if (size) std::memcpy(bank, data, size);
    check(mprotect(readable, a.fileBytes, PROT_READ) == 0);
    langSetBank(kBank, bank, uint32_t(size));
    for (int i = 0; i < textbankfmt::kIndexCount; ++i) {
        const char* text = langGet(textbankfmt::textId(kBank, i));
        if (!text) continue;
        const auto* p = reinterpret_cast<const uint8_t*>(text);
        if (p < bank || p >= end) continue; // a stand-in text of the program's own
        check(std::memchr(p, 0, size_t(end - p)) != nullptr);
    }
    langSetBank(kBank, nullptr, 0);
    check(mprotect(readable, a.fileBytes, PROT_NONE) == 0);
    return 0;
}
