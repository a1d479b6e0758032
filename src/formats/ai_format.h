// ai_format.h -- the AI byte code: the command table of data/ai_commands.def with every command's
// length, the bounded length of a command inside a list, and the assembler that turns mnemonic text
// into byte code (the built-in lists, the fixture's lists and the tests' lists are written with it).
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace aifmt {

inline constexpr int kCommands = 253; // bytes 0x00 to 0xFC
inline constexpr uint8_t kGotoNext = 0x00;
inline constexpr uint8_t kGotoFirst = 0x01;
inline constexpr uint8_t kLabel = 0x02;
inline constexpr uint8_t kYield = 0x03;
inline constexpr uint8_t kEndList = 0x04;
inline constexpr uint8_t kSetChrList = 0x05;
inline constexpr uint8_t kSetReturnList = 0x06;
inline constexpr uint8_t kReturn = 0x07;
inline constexpr uint8_t kComment = 0xAD;
// Chr id of the running chr.
inline constexpr uint8_t kChrSelf = 0xFD;

struct Command {
    uint8_t op;
    std::string_view name;
    std::string_view widths; // one digit per argument; "T" for the comment's text
};

inline constexpr std::array<Command, kCommands> kCommandTable = {{
#define AI_COMMAND(op, name, widths) Command{op, #name, widths},
#include "data/ai_commands.def"
#undef AI_COMMAND
}};

constexpr bool tableInOrder() {
    for (int i = 0; i < kCommands; ++i)
        if (kCommandTable[size_t(i)].op != i) return false;
    return true;
}
static_assert(tableInOrder(), "ai_commands.def lists every command once, in byte order");

// Length by command byte: 1 + the argument widths; 0 for the comment (its text decides); 1 for the
// three bytes that are no command.
inline constexpr std::array<uint8_t, 256> kItemSize = [] {
    std::array<uint8_t, 256> t{};
    for (int i = 0; i < 256; ++i) t[size_t(i)] = 1;
    for (const Command& c : kCommandTable) {
        if (c.widths == "T") {
            t[c.op] = 0;
            continue;
        }
        int n = 1;
        for (char w : c.widths) n += w - '0';
        t[c.op] = uint8_t(n);
    }
    return t;
}();

// Length of the command at `offset` of a list of `extent` bytes; 0 when it does not fit inside the
// extent (a comment without its NUL, a command cut by the end).
constexpr uint32_t commandLength(const uint8_t* list, uint32_t extent, uint32_t offset) {
    if (offset >= extent) return 0;
    const uint8_t op = list[offset];
    if (op == kComment) {
        for (uint32_t i = offset + 1; i < extent; ++i)
            if (list[i] == 0) return i - offset + 1;
        return 0;
    }
    const uint32_t n = kItemSize[op];
    return n <= extent - offset ? n : 0;
}

// ---- Assembler ----
// Text: commands one after another, each its name (with or without the "ai_" prefix) and then exactly
// as many arguments as it has; numbers are decimal or 0x hex, negative ones in two's complement of
// their width; the comment takes one quoted string (\n, \\ and \" escapes); "byte N" writes one raw
// byte; '#' starts a note to the end of the line. Whitespace separates everything.

struct AsmResult {
    bool ok = true;
    const char* error = "";
    size_t at = 0; // text position of the error
};

namespace detail {

constexpr bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == ';' || c == ','; }

struct Lexer {
    std::string_view s;
    size_t i = 0;
    constexpr void skip() {
        while (i < s.size()) {
            if (isSpace(s[i])) ++i;
            else if (s[i] == '#') {
                while (i < s.size() && s[i] != '\n') ++i;
            } else break;
        }
    }
    constexpr std::string_view word() {
        skip();
        const size_t b = i;
        while (i < s.size() && !isSpace(s[i]) && s[i] != '#') ++i;
        return s.substr(b, i - b);
    }
};

constexpr bool parseNumber(std::string_view w, int64_t* out) {
    bool neg = false;
    if (!w.empty() && w[0] == '-') {
        neg = true;
        w.remove_prefix(1);
    }
    int base = 10;
    if (w.size() > 2 && w[0] == '0' && (w[1] == 'x' || w[1] == 'X')) {
        base = 16;
        w.remove_prefix(2);
    }
    if (w.empty()) return false;
    int64_t v = 0;
    for (char c : w) {
        int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : 99;
        if (d >= base) return false;
        v = v * base + d;
        if (v > 0xFFFFFFFFll) return false;
    }
    *out = neg ? -v : v;
    return true;
}

// An index, not a pointer: under -fsanitize=undefined GCC will not fold a test of a pointer into the
// table, and lists are assembled at compile time.
inline constexpr size_t kNoCommand = ~size_t(0);

constexpr size_t findCommand(std::string_view name) {
    for (size_t i = 0; i < kCommandTable.size(); ++i) {
        const Command& c = kCommandTable[i];
        if (c.name == name) return i;
        if (c.name.size() == name.size() + 3 && c.name.substr(3) == name) return i;
    }
    return kNoCommand;
}

} // namespace detail

// Calls emit(byte) for every byte of the assembled text, in order.
template <class Emit>
constexpr AsmResult assemble(std::string_view text, Emit&& emit) {
    detail::Lexer lx{text};
    auto fail = [&](const char* why) { return AsmResult{false, why, lx.i}; };
    for (;;) {
        const std::string_view name = lx.word();
        if (name.empty()) return {};
        if (name == "byte") {
            int64_t v = 0;
            if (!detail::parseNumber(lx.word(), &v) || v < -128 || v > 255) return fail("byte takes one byte value");
            emit(uint8_t(v));
            continue;
        }
        const size_t at = detail::findCommand(name);
        if (at == detail::kNoCommand) return fail("unknown command");
        const Command& cmd = kCommandTable[at];
        emit(cmd.op);
        if (cmd.widths == "T") {
            lx.skip();
            if (lx.i >= text.size() || text[lx.i] != '"') return fail("a comment takes a quoted text");
            for (++lx.i;; ++lx.i) {
                if (lx.i >= text.size()) return fail("unterminated text");
                char ch = text[lx.i];
                if (ch == '"') break;
                if (ch == '\\') {
                    if (++lx.i >= text.size()) return fail("unterminated text");
                    ch = text[lx.i] == 'n' ? '\n' : text[lx.i];
                }
                if (ch == 0) return fail("a comment's text holds no NUL");
                emit(uint8_t(ch));
            }
            ++lx.i;
            emit(0);
            continue;
        }
        for (char w : cmd.widths) {
            const int width = w - '0';
            int64_t v = 0;
            if (!detail::parseNumber(lx.word(), &v)) return fail("missing or malformed argument");
            const int64_t span = int64_t(1) << (8 * width);
            if (v < -(span / 2) || v >= span) return fail("argument does not fit its width");
            const uint64_t u = uint64_t(v) & uint64_t(span - 1);
            for (int b = width - 1; b >= 0; --b) emit(uint8_t(u >> (8 * b)));
        }
    }
}

constexpr size_t assembledSize(std::string_view text) {
    size_t n = 0;
    const AsmResult r = assemble(text, [&](uint8_t) { ++n; });
    if (!r.ok) throw r.error; // at compile time: the list does not assemble
    return n;
}

template <size_t N>
constexpr std::array<uint8_t, N> assembleArray(std::string_view text) {
    std::array<uint8_t, N> out{};
    size_t n = 0;
    assemble(text, [&](uint8_t b) {
        if (n < N) out[n] = b;
        ++n;
    });
    return out;
}

} // namespace aifmt
