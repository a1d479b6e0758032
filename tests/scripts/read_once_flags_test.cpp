// read_once_flags_test.cpp -- a flag that lets a switch be read (or a trace opened) only the first
// time has a reset in its own file: otherwise a second run in the process, or a test after another,
// keeps the first run's reading and file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/source_scan.h"
#include "support/temp_dir.h"
#include "support/text_pattern.h"
#include "support/tree_dirs.h"

namespace {

namespace fs = std::filesystem;

// `if (!flag) { flag = true; ... }` and `if (flag) return ...; flag = true; ...`.
const testsupport::TextPattern kBlockOnce(R"(\bif\s*\(\s*!\s*(\w+)\s*\)\s*\{\s*\1\s*=\s*(true|1)\s*;)");
// The back-reference requires the flag that is tested to be the one set next: "if (a) return; b =
// true;" does not match. The part up to the semicolon allows a returned value.
const testsupport::TextPattern kReturnOnce(R"(\bif\s*\(\s*(\w+)\s*\)\s*return\b[^;]*;\s*\1\s*=\s*(true|1)\s*;)");

// The end of the block the offset stands in.
size_t enclosingEnd(const std::string& code, size_t from) {
    // The offset is already inside the block, so the first closing brace without a partner takes
    // depth to -1 and ends it. In "x; { y; } z; }" depth goes 1, 0, -1 and the last brace is
    // returned.
    int depth = 0;
    for (size_t i = from; i < code.size(); ++i) {
        if (code[i] == '{') ++depth;
        if (code[i] == '}' && --depth < 0) return i;
    }
    return code.size();
}

// An assignment statement of false or 0 (a declaration's initialiser is not one).
bool hasReset(const std::string& code, const std::string& flag) {
    // The assignment must directly follow a semicolon or a brace. In "bool s_read = false;" the
    // type stands between, so it does not count, and neither does an assignment placed straight
    // after an if condition. The flag comes from a \w+ group and needs no escaping.
    const testsupport::TextPattern reset("[;{}]\\s*" + flag + "\\s*=\\s*(false|0)\\s*;");
    return !reset.search(code).empty();
}

// Finds each once-flag by either form, takes the code that runs only the first time, and reports
// the flag when that code mentions a switch and the file holds no reset for it.
std::vector<std::string> readOnceFlagFaults(const fs::path& root) {
    std::vector<std::string> faults;
    for (const testsupport::SourceFile& f : testsupport::sourceFiles(root, {"src", "renderer", "launcher"})) {
        const std::string& code = f.code;
        for (const testsupport::TextPattern* form : {&kBlockOnce, &kReturnOnce}) {
            // Starts again at 0 for each form, as the second pattern's matches may stand before
            // the first one's.
            size_t at = 0;
            for (const std::vector<std::string>& m : form->searchAll(code)) {
                // The matches come as text without offsets, so each is found again in the code.
                // Searching on from the end of the previous match keeps two identical blocks in
                // one file apart, each with its own line number.
                const size_t start = code.find(m[0], at);
                at = start + m[0].size();
                // The block form guards only its own braces, and the first brace after start is
                // the one in the match. After an early return, everything to the end of the
                // enclosing block runs once.
                const size_t end = form == &kBlockOnce ? testsupport::blockEnd(code, code.find('{', start))
                                                       : enclosingEnd(code, at);
                // Only the guarded stretch counts: a switch read after the once-block is read
                // again on each call and needs no reset.
                if (code.substr(start, end - start).find("sw::") == std::string::npos) continue;
                // The whole file is searched, so the reset may stand in another function, before
                // or after the flag's use.
                if (hasReset(code, m[1])) continue;
                faults.push_back(f.rel + ":" + std::to_string(testsupport::lineAt(code, start)) + ": " + m[1] +
                                 " reads a switch once and nothing in this file resets it (reset it, and close "
                                 "what it opened, in the area's reset)");
            }
        }
    }
    return faults;
}

TEST(ReadOnceFlags, EveryFlagThatReadsASwitchOnceHasAResetInItsFile) {
    const std::vector<std::string> faults = readOnceFlagFaults(testsupport::sourceDir());
    EXPECT_TRUE(faults.empty()) << testsupport::joinedLines(faults);
}

// Each row plants one file, and the rows without a fault matter as much as the others: they show
// that a reset, a flag without a switch or a commented-out pattern is not reported.
TEST(ReadOnceFlags, PlantedFlagsAreFound) {
    struct CaseFlag {
        const char* what;
        const char* file;
        const char* text;
        const char* fault; // null: none
    };
    const CaseFlag cases[] = {
        {"a trace opened once, closed in the reset", "src/platform/a/a.cpp",
         "bool s_read = false;\nFILE* t() {\n  if (!s_read) {\n    s_read = true;\n"
         "    s_f = open(sw::HALVO_T.text());\n  }\n  return s_f;\n}\nvoid aReset() { close(s_f); s_read = false; }\n",
         nullptr},
        {"a trace opened once, never reset", "src/platform/a/a.cpp",
         "bool s_read = false;\nFILE* t() {\n  if (!s_read) {\n    s_read = true;\n"
         "    s_f = open(sw::HALVO_T.text());\n  }\n  return s_f;\n}\n",
         "src/platform/a/a.cpp:3: s_read reads a switch once"},
        {"the early-return form", "src/game/m/m.cpp",
         "void init() {\n  if (g_done) return;\n  g_done = true;\n  const char* p = sw::HALVO_T.text();\n  use(p);\n}\n",
         "src/game/m/m.cpp:2: g_done reads a switch once"},
        {"the early-return form with a value", "renderer/r.cpp",
         "FILE* t() {\n  if (s_read) return s_f;\n  s_read = 1;\n  s_f = open(sw::HALVO_T.text());\n  return s_f;\n}\n",
         "renderer/r.cpp:2: s_read"},
        {"the early-return form, reset", "src/game/m/m.cpp",
         "void init() {\n  if (g_done) return;\n  g_done = true;\n  use(sw::HALVO_T.text());\n}\n"
         "void mReset() {\n  g_done = false;\n}\n",
         nullptr},
        {"a declaration is no reset", "launcher/l.cpp",
         "static bool s_read = false;\nvoid t() {\n  if (!s_read) { s_read = true; use(sw::HALVO_T.on()); }\n}\n",
         "launcher/l.cpp:3:"},
        {"a reset by 0", "src/platform/a/a.cpp",
         "int s_read = 0;\nvoid t() {\n  if (!s_read) { s_read = 1; use(sw::HALVO_T.on()); }\n}\nvoid r() { s_read = 0; }\n",
         nullptr},
        {"a once-flag that reads no switch", "src/platform/a/a.cpp",
         "void t() {\n  if (!s_parsed) {\n    s_parsed = true;\n    parse();\n  }\n}\n", nullptr},
        {"a switch read after the once-block", "src/platform/a/a.cpp",
         "void t() {\n  if (!s_parsed) {\n    s_parsed = true;\n    parse();\n  }\n  use(sw::HALVO_T.on());\n}\n", nullptr},
        {"the pattern in a comment", "src/platform/a/a.cpp",
         "// if (!s_read) { s_read = true; sw::HALVO_T.text(); }\n/* if (x) return; x = true; sw::A */\n", nullptr},
    };
    for (const CaseFlag& c : cases) {
        // A fresh directory for each row, since several rows use the same path and a file left
        // from another row would add its own faults.
        testsupport::TempDir dir;
        // The path has to lie under src, renderer or launcher, the only folders the scan is given.
        fs::create_directories((dir.path() / c.file).parent_path());
        ASSERT_TRUE(testsupport::writeFile(dir.path() / c.file, c.text));
        const std::vector<std::string> faults = readOnceFlagFaults(dir.path());
        EXPECT_TRUE(testsupport::plantedCaseHolds(c.what, faults, c.fault));
    }
}

} // namespace
