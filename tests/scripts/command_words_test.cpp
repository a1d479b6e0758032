// command_words_test.cpp -- the game's display-list command words are named once, in
// formats/gfx_qzo_words.h: no game file keeps a word of its own as a named constant, a table of
// words or a function that returns one, nor writes one inline where a list's first word goes.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "support/source_scan.h"
#include "support/temp_dir.h"
#include "support/text_pattern.h"
#include "support/tree_dirs.h"

namespace {

namespace fs = std::filesystem;

// Files that may keep words of their own for now, each with its reason.
const std::set<std::string> kWordExceptions = {};

// First bytes of the commands the game writes (the console's opcodes, formats/gfx_qzo_command.h).
// The colour and depth image commands (0xFE, 0xFF) are left out: their bytes are those of opaque
// colours.
bool isCommandByte(unsigned op) {
    static const std::set<unsigned> kOps = {0x01, 0x03, 0x04, 0x06, 0xB1, 0xB3, 0xB4, 0xB6, 0xB7, 0xB8, 0xB9,
                                            0xBA, 0xBB, 0xBC, 0xBD, 0xBF, 0xC0, 0xC1, 0xD9, 0xE4, 0xE5, 0xE6,
                                            0xE7, 0xE8, 0xE9, 0xED, 0xEF, 0xF0, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6,
                                            0xF7, 0xF8, 0xFA, 0xFB, 0xFC, 0xFD};
    return kOps.count(op) != 0;
}

// A word: eight hex digits starting with a command byte. A single bit is a flag, and a constant
// named as a colour or a flag holds one, whatever its first byte.
bool spellsAWord(const std::string& name, const std::string& literal) {
    const unsigned long v = std::stoul(literal, nullptr, 16);
    if ((v & (v - 1)) == 0) return false;
    std::string lower;
    for (const char c : name)
        lower += char(std::tolower(static_cast<unsigned char>(c)));
    for (const char* not_a_word : {"colour", "color", "flag"})
        if (lower.find(not_a_word) != std::string::npos) return false;
    return isCommandByte(unsigned(v >> 24));
}

// A constant (or a table) whose initialiser starts with the literal, later names of the same
// declaration, a function that returns a literal, and a macro.
const testsupport::TextPattern kDeclaration(
    R"(\b(?:constexpr|const)\b[^;(){}=]*?\b(\w+)\s*(?:\[[^\]]*\]\s*)*(?:=|\{)(?:\s*\{)*\s*0x([0-9A-Fa-f]{8})[uU]?\b)");
const testsupport::TextPattern kWholeDeclaration(R"(\b(?:constexpr|const)\b[^;]*;)");
const testsupport::TextPattern kLaterName(R"(,\s*(\w+)\s*=\s*0x([0-9A-Fa-f]{8})[uU]?\b)");
const testsupport::TextPattern kFunction(R"(\b(\w+)\s*\([^()]*\)\s*(?:const\s*)?\{\s*return\s+0x([0-9A-Fa-f]{8})[uU]?\b)");
// A variable (not a constant) that starts as a word.
const testsupport::TextPattern kVariable(R"(\b(?:uint32_t|uint64_t|unsigned|auto)\s+(\w+)\s*=\s*0x([0-9A-Fa-f]{8})[uU]?\b)");
const testsupport::TextPattern kMacro(R"(#\s*define\s+(\w+)\s+\(?\s*0x([0-9A-Fa-f]{8}))");

bool isIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// An eight-digit hex literal at `at` (with its suffix): its digits and the offset just past it.
bool hexWordAt(const std::string& code, size_t at, std::string* hex, size_t* end) {
    if (code.compare(at, 2, "0x") != 0 && code.compare(at, 2, "0X") != 0) return false;
    if (at > 0 && (isIdentifierChar(code[at - 1]) || code[at - 1] == '.')) return false;
    size_t i = at + 2;
    while (i < code.size() && std::isxdigit(static_cast<unsigned char>(code[i])))
        ++i;
    if (i - at - 2 != 8) return false;
    *hex = code.substr(at + 2, 8);
    while (i < code.size() && std::strchr("uUlL", code[i]) && code[i] != '\0')
        ++i;
    if (i < code.size() && isIdentifierChar(code[i])) return false;
    *end = i;
    return true;
}

// Where an argument or element that ends at `end` stops inside its opener: true when a comma at
// its own depth follows (another argument or element comes after it); `close` gets the offset just
// past the closer when none does.
bool anotherFollows(const std::string& code, size_t end, size_t* close) {
    int depth = 0;
    for (size_t j = end; j < code.size(); ++j) {
        const char c = code[j];
        if (c == '(' || c == '[' || c == '{') {
            ++depth;
        } else if (c == ')' || c == ']' || c == '}') {
            if (depth-- == 0) {
                *close = j + 1;
                return false;
            }
        } else if (depth == 0 && c == ',') {
            return true;
        } else if (depth == 0 && c == ';') {
            break;
        }
    }
    *close = code.size();
    return false;
}

bool commaAtDepthZero(const std::string& code, size_t from, size_t to) {
    int depth = 0;
    for (size_t j = from; j < to; ++j) {
        const char c = code[j];
        if (c == '(' || c == '[' || c == '{') ++depth;
        else if (c == ')' || c == ']' || c == '}') --depth;
        else if (depth == 0 && c == ',') return true;
    }
    return false;
}

// The word before an opener: a called function's name, or "" for a cast's '>' and the like.
std::string nameBefore(const std::string& code, size_t open) {
    size_t k = open;
    while (k > 0 && std::isspace(static_cast<unsigned char>(code[k - 1])))
        --k;
    const size_t last = k;
    while (k > 0 && isIdentifierChar(code[k - 1]))
        --k;
    return code.substr(k, last - k);
}

// A literal that sits where a list's first word goes: an argument of a call that another argument
// follows (the first of a writer's two words; a one-argument call is a cast or a grouping and is
// looked through), or the first element of a braced list of more than one, unless the list is
// declared as colours or flags.
bool inFirstWordPlace(const std::string& code, size_t at, size_t end) {
    int depth = 0;
    for (size_t i = at; i-- > 0;) {
        const char c = code[i];
        if (c == ')' || c == ']' || c == '}') {
            ++depth;
            continue;
        }
        if (depth == 0 && c == ';') return false;
        if (c != '(' && c != '[' && c != '{') continue;
        if (depth > 0) {
            --depth;
            continue;
        }
        if (c == '[') return false;
        size_t close = 0;
        const bool more = anotherFollows(code, end, &close);
        const bool before = commaAtDepthZero(code, i + 1, at);
        if (c == '{') {
            if (before || !more) return false;
            // The declared name before "= {" or "[n] = {".
            size_t k = i;
            while (k > 0 && (std::isspace(static_cast<unsigned char>(code[k - 1])) || code[k - 1] == '='))
                --k;
            while (k > 0 && code[k - 1] == ']') {
                k = code.rfind('[', k - 1);
                if (k == std::string::npos) k = 0;
            }
            std::string owner = nameBefore(code, k);
            for (char& ch : owner)
                ch = char(std::tolower(static_cast<unsigned char>(ch)));
            for (const char* not_a_word : {"colour", "color", "flag"})
                if (owner.find(not_a_word) != std::string::npos) return false;
            return true;
        }
        static const std::set<std::string> kNotCalls = {"if", "while", "for", "switch", "return", "sizeof"};
        const std::string name = nameBefore(code, i);
        if (more || before) return more && !name.empty() && !kNotCalls.count(name);
        // A cast, a grouping or a one-argument call: the literal's argument is the one around it.
        end = close;
    }
    return false;
}

// A word written inline: stored to a command's first word, passed where a writer takes its first
// word, or first in a braced pair. Literals inside `named` (the statements of words already reported
// by name) are not reported again.
void inlineWordFaults(const testsupport::SourceFile& f, const std::vector<std::pair<size_t, size_t>>& named,
                      std::vector<std::string>& faults) {
    const std::string& code = f.code;
    std::vector<std::pair<size_t, size_t>> stores; // the right-hand sides of stores to a first word
    for (size_t at = code.find("w0"); at != std::string::npos; at = code.find("w0", at + 2)) {
        if (at > 0 && isIdentifierChar(code[at - 1])) continue;
        size_t k = at;
        while (k > 0 && std::isspace(static_cast<unsigned char>(code[k - 1])))
            --k;
        if (!(k >= 1 && code[k - 1] == '.') && !(k >= 2 && code.compare(k - 2, 2, "->") == 0)) continue;
        size_t e = at + 2;
        while (e < code.size() && std::isspace(static_cast<unsigned char>(code[e])))
            ++e;
        if (e + 1 >= code.size() || code[e] != '=' || code[e + 1] == '=') continue;
        stores.emplace_back(e + 1, code.find(';', e));
    }
    std::set<int> lines;
    for (size_t at = code.find('0'); at != std::string::npos; at = code.find('0', at + 1)) {
        std::string hex;
        size_t end = 0;
        if (!hexWordAt(code, at, &hex, &end) || !spellsAWord("", hex)) continue;
        bool stored = false, reported = false;
        for (const auto& [from, to] : stores)
            stored = stored || (at >= from && at < to);
        for (const auto& [from, to] : named)
            reported = reported || (at >= from && at < to);
        if (reported) continue;
        if (!stored && !inFirstWordPlace(code, at, end)) continue;
        const int line = testsupport::lineAt(code, at);
        if (!lines.insert(line).second) continue;
        faults.push_back(f.rel + ":" + std::to_string(line) + ": the command word 0x" + hex +
                         " is written inline (name it in formats/gfx_qzo_words.h)");
    }
}

std::vector<std::string> commandWordFaults(const fs::path& root) {
    std::vector<std::string> faults;
    for (const testsupport::SourceFile& f : testsupport::sourceFiles(root, {"src/game"})) {
        if (kWordExceptions.count(f.rel)) continue;
        std::set<std::string> seen;
        std::vector<std::pair<size_t, size_t>> named;
        auto report = [&](const std::string& code, size_t at, const std::string& name, const std::string& hex) {
            if (!spellsAWord(name, hex) || !seen.insert(name).second) return;
            named.emplace_back(at, code.find(';', at));
            faults.push_back(f.rel + ":" + std::to_string(testsupport::lineAt(code, at)) + ": " + name +
                             " spells the command word 0x" + hex + " (name it in formats/gfx_qzo_words.h)");
        };
        const std::string& code = f.code;
        for (const testsupport::TextPattern* p : {&kDeclaration, &kVariable, &kFunction, &kMacro}) {
            size_t from = 0;
            for (const std::vector<std::string>& m : p->searchAll(code)) {
                const size_t at = code.find(m[0], from);
                from = at + 1;
                report(code, at, m[1], m[2]);
            }
        }
        size_t from = 0;
        for (const std::vector<std::string>& d : kWholeDeclaration.searchAll(code)) {
            const size_t at = code.find(d[0], from);
            from = at + 1;
            for (const std::vector<std::string>& m : kLaterName.searchAll(d[0]))
                report(code, at + d[0].find(m[0]) + m[0].find(m[1]), m[1], m[2]);
        }
        inlineWordFaults(f, named, faults);
    }
    return faults;
}

TEST(CommandWords, GameFilesNameTheirCommandWordsInTheWordsHeader) {
    const std::vector<std::string> faults = commandWordFaults(testsupport::sourceDir());
    EXPECT_TRUE(faults.empty()) << testsupport::joinedLines(faults);
}

TEST(CommandWords, PlantedWordsAreFound) {
    struct CaseWord {
        const char* what;
        const char* file;
        const char* text;
        const char* fault; // null: none
    };
    const CaseWord cases[] = {
        {"words through the header", "src/game/a/a.cpp",
         "Gfx* f(Gfx* g) {\n  g = gfxPutWords(g, qzo::kPipeSync, 0);\n  return gfxPutWords(g, qzo::vertexLoad(4), 0);\n}\n",
         nullptr},
        {"a private word", "src/game/a/a.cpp", "namespace {\nconstexpr uint32_t kCycleType = 0xBA001402u;\n}\n",
         "src/game/a/a.cpp:2: kCycleType spells the command word 0xBA001402"},
        {"a later name of one declaration", "src/game/a/a.h",
         "constexpr uint32_t kScale = 0x0D800D80u,\n                   kEnd = 0xB8000000u;\n", "src/game/a/a.h:2: kEnd"},
        {"a word pair", "src/game/a/a.cpp", "constexpr Combine kShade{0xFCFFFFFFu, 0xFFFE793Cu};\n", "kShade spells"},
        {"a table of words", "src/game/a/a.cpp",
         "constexpr uint32_t kState[][2] = {\n    {0xE7000000u, 0}, {0xBA001402u, 0}};\n", "kState spells the command word 0xE7000000"},
        {"a local word", "src/game/a/a.cpp", "void f() {\n  const uint32_t w0 = 0xB1000000u | 3;\n}\n", "a.cpp:2: w0"},
        {"a function returning a word", "src/game/a/a.cpp",
         "uint32_t segmentWord(int n) { return 0xBC000006u | uint32_t(n) << 10; }\n", "segmentWord spells"},
        {"a macro", "src/game/a/a.h", "#define G_END_WORD 0xB8000000\n", "G_END_WORD spells"},
        {"operands", "src/game/a/a.cpp",
         "constexpr uint32_t kFlatRenderMode = 0x00504DD8u, kSlots = 0x00000A14u;\nconstexpr uint64_t kCycle2 = 0x100000;\n",
         nullptr},
        {"a colour", "src/game/a/a.cpp", "constexpr uint32_t kDotColour = 0xE6E6E6FFu;\n", nullptr},
        {"a flag", "src/game/a/a.h", "constexpr uint32_t OBJFLAG_X = 0x04000000;\nconstexpr uint32_t kBit = 0x01000000;\n",
         nullptr},
        {"an opaque colour", "src/game/a/a.cpp", "constexpr uint32_t kWhite = 0xFFFFFFFFu;\n", nullptr},
        {"a word in a comment", "src/game/a/a.cpp", "// constexpr uint32_t kEnd = 0xB8000000u;\n", nullptr},
        {"outside the game", "renderer/r.cpp", "constexpr uint32_t kEnd = 0xB8000000u;\n", nullptr},
        {"a word stored inline", "src/game/a/a.cpp",
         "void f(Gfx* gdl, uint32_t x) {\n  gdl->w0 = 0xED000000u | x;\n  gdl->w1 = 0;\n}\n",
         "src/game/a/a.cpp:2: the command word 0xED000000 is written inline"},
        {"a word passed inline", "src/game/a/a.cpp",
         "Gfx* f(Gfx* g) {\n  g = put(g, qzo::kPipeSync, 0);\n  return gfxPutWords(g, 0xBA001402u, 0);\n}\n",
         "src/game/a/a.cpp:3: the command word 0xBA001402 is written inline"},
        {"a word built on an inline literal", "src/game/a/a.cpp",
         "Gfx* f(Gfx* g, uint32_t x) {\n  return put(g, uint32_t(0xF6000000u) | x << 12, 0);\n}\n",
         "a.cpp:2: the command word 0xF6000000"},
        {"either word of a choice", "src/game/a/a.cpp",
         "Gfx* f(Gfx* g, bool fl, const void* m) {\n  return put(g, fl ? 0x010B0040u : 0x01030040u, ptr(m));\n}\n",
         "a.cpp:2: the command word 0x010B0040"},
        {"a word in a braced initialiser", "src/game/a/a.cpp",
         "void f(Gfx* out) {\n  Gfx list[2] = {{qzo::kPipeSync, 0},\n                 {0xB8000000u, 0}};\n}\n",
         "src/game/a/a.cpp:3: the command word 0xB8000000 is written inline"},
        {"a variable that starts as a word", "src/game/a/a.cpp", "void f(uint32_t extra) {\n  uint32_t w = 0xBB000001u | extra;\n}\n",
         "a.cpp:2: w spells the command word 0xBB000001"},
        {"words from named parts, colours and operands inline", "src/game/a/a.cpp",
         "Gfx* f(Gfx* g, uint32_t w) {\n"
         "  g = put(g, qzo::kSetTile | qzo::texel(qzo::kFmtI, qzo::kSize8) | qzo::tileLayout(w), 0x07000000u);\n"
         "  g = gfxPutWords(g, qzo::kPrimColor, 0xE6E6E600u);\n"
         "  g = textDraw(g, &x, &y, text, 0xE6E6E6FFu);\n"
         "  g = put(g, qzo::kRdpHalf2, 0x04000400);\n"
         "  return gfxPutWords(g, qzo::kTri4 | 0x76u, 0x5454u);\n}\n",
         nullptr},
        {"a flag and a comparison inline", "src/game/a/a.cpp",
         "void f(Obj* o) {\n  objSetFlag(o, 0x04000000u, true);\n  if (o->flags == 0xE7000000u) objClear(o, 0);\n}\n",
         nullptr},
        {"colours in a braced table", "src/game/a/a.cpp", "uint32_t kBarColours[2] = {0xE6E6E6FFu, 0xB4B4B4FFu};\n",
         nullptr},
    };
    for (const CaseWord& c : cases) {
        testsupport::TempDir dir;
        fs::create_directories((dir.path() / c.file).parent_path());
        ASSERT_TRUE(testsupport::writeFile(dir.path() / c.file, c.text));
        const std::vector<std::string> faults = commandWordFaults(dir.path());
        EXPECT_TRUE(testsupport::plantedCaseHolds(c.what, faults, c.fault));
    }
}

} // namespace
