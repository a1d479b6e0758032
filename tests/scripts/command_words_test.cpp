// command_words_test.cpp -- the game's display-list command words are named once, in
// formats/gfx_qzo_words.h: no game file keeps a word of its own as a named constant, a table of
// words or a function that returns one.
#include <gtest/gtest.h>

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
const testsupport::TextPattern kMacro(R"(#\s*define\s+(\w+)\s+\(?\s*0x([0-9A-Fa-f]{8}))");

std::vector<std::string> commandWordFaults(const fs::path& root) {
    std::vector<std::string> faults;
    for (const testsupport::SourceFile& f : testsupport::sourceFiles(root, {"src/game"})) {
        if (kWordExceptions.count(f.rel)) continue;
        std::set<std::string> seen;
        auto report = [&](const std::string& code, size_t at, const std::string& name, const std::string& hex) {
            if (!spellsAWord(name, hex) || !seen.insert(name).second) return;
            faults.push_back(f.rel + ":" + std::to_string(testsupport::lineAt(code, at)) + ": " + name +
                             " spells the command word 0x" + hex + " (name it in formats/gfx_qzo_words.h)");
        };
        const std::string& code = f.code;
        for (const testsupport::TextPattern* p : {&kDeclaration, &kFunction, &kMacro}) {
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
