// switch_table_test.cpp -- every environment switch is declared once, in the switch table: the
// program's sources name no switch in a string literal of their own, read no switch by name, keep
// no switch reading in a static, and the table holds no row that nothing reads and no second
// meaning outside the short list below.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/text_pattern.h"
#include "support/tree_dirs.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kTable = "src/platform/env/switches.def";

// Files that may spell variable names: the table, and the settings, whose own variables
// (HALVO_ and the key) are declared where the settings are, by the schema and the audio rows.
const std::set<std::string> kNameFiles = {kTable, "src/platform/config/settings_schema.cpp",
                                          "src/platform/audio/audio_config.cpp"};

// Where reading a variable by its name is the job: the registry, and the settings registry
// reading each setting's own variable.
// Names that keep a second row, each with its reason. Any other second meaning is a second name.
const std::set<std::string> kSecondMeanings = {
    // Automation runs turn the background mode on with their own write; the user's setting is
    // whether it was there before, whatever its value.
    "HALVO_BACKGROUND",
    // Likewise for the input grab.
    "HALVO_NO_INPUT_GRAB",
    // The shader's nearest threshold is announced whenever it is set, as 1 when its text is no number.
    "HALVO_DIAG_Ostra_FILTER_NEAREST_THRESHOLD",
};

bool readsByNameAllowed(const std::string& rel) {
    return rel.rfind("src/platform/env/", 0) == 0 || rel == "src/platform/config/settings_registry.cpp";
}

struct Literal {
    std::string text;
    int line;
};

// The code with its comments blanked, and its string literals (raw ones too).
void scan(const std::string& src, std::string* code, std::vector<Literal>* literals) {
    code->assign(src.size(), ' ');
    int line = 1;
    size_t i = 0;
    auto copy = [&](size_t from, size_t to) {
        for (size_t k = from; k < to && k < src.size(); ++k) {
            (*code)[k] = src[k];
            if (src[k] == '\n') ++line;
        }
    };
    while (i < src.size()) {
        const char c = src[i];
        if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
            while (i < src.size() && src[i] != '\n')
                ++i;
        } else if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
            const size_t end = src.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? src.size() : end + 2;
            for (size_t k = i; k < stop; ++k)
                if (src[k] == '\n') (*code)[k] = '\n', ++line;
            i = stop;
        } else if (c == 'R' && i + 1 < src.size() && src[i + 1] == '"' &&
                   (i == 0 || !(std::isalnum(static_cast<unsigned char>(src[i - 1])) || src[i - 1] == '_'))) {
            const size_t open = src.find('(', i + 2);
            if (open == std::string::npos) break;
            const std::string close = ")" + src.substr(i + 2, open - i - 2) + "\"";
            const size_t end = src.find(close, open);
            const size_t stop = end == std::string::npos ? src.size() : end + close.size();
            literals->push_back({src.substr(open + 1, (end == std::string::npos ? src.size() : end) - open - 1), line});
            copy(i, stop);
            i = stop;
        } else if (c == '"' || c == '\'') {
            size_t k = i + 1;
            while (k < src.size() && src[k] != c && src[k] != '\n')
                k += src[k] == '\\' ? 2 : 1;
            if (c == '"') literals->push_back({src.substr(i + 1, k - i - 1), line});
            copy(i, k + 1);
            i = k + 1;
        } else {
            copy(i, i + 1);
            ++i;
        }
    }
}

bool namesASwitch(const std::string& literal) {
    for (const char* prefix : {"HALVO_", "BG_VIS_", "BG_RENDER_"})
        if (literal.rfind(prefix, 0) == 0) return true;
    return false;
}

// A static whose initialiser reads a switch keeps the first reading for the run, hiding later
// writes and resets; the row already caches its reading. Lambdas are not readings.
const testsupport::TextPattern kStaticReading(R"(\bstatic\b[^;{}()\[]*(=|\{)[^;\[]*\bsw::\w+\s*\.\s*\w+\s*\()");
// The same through a lambda called where it stands.
const testsupport::TextPattern kStaticCalledLambda(
    R"(\bstatic\b[^;{}()\[]*=\s*\[[^\]]*\]\s*(\(\s*\))?\s*\{[^}]*\bsw::\w+\s*\.\s*\w+\s*\([^}]*\}\s*\(\s*\))");
// A variable that holds -1 until the first reading fills it, which then stands for the switch.
const testsupport::TextPattern kSentinelCache(R"(\bif\s*\(\s*(\w+)\s*<\s*0\s*\)\s*\{?\s*\1\s*=[^;]*\bsw::\w+\s*\.)");

int lineAt(const std::string& text, size_t offset) {
    return 1 + int(std::count(text.begin(), text.begin() + std::ptrdiff_t(std::min(offset, text.size())), '\n'));
}

// One line per fault found in the tree at `root`.
std::vector<std::string> switchTableFaults(const fs::path& root,
                                           const std::set<std::string>& secondMeanings = kSecondMeanings) {
    std::vector<std::string> faults;
    std::set<std::string> rows;
    {
        std::string code;
        std::vector<Literal> unused;
        scan(testsupport::readFile(root / kTable), &code, &unused);
        const testsupport::TextPattern row(R"(PORT_SWITCH(_ALSO)?\(\s*(\w+)\s*,\s*(\w+)\s*,)");
        for (const std::vector<std::string>& m : row.searchAll(code)) {
            rows.insert(!m[1].empty() ? m[2] + "_" + m[3] : m[2]);
            if (!m[1].empty() && !secondMeanings.count(m[2]))
                faults.push_back("row " + m[2] + "_" + m[3] + ": a second meaning of " + m[2] +
                                 " (one meaning per switch; another meaning is another name)");
        }
    }
    if (rows.empty()) faults.push_back(std::string(kTable) + ": no rows");

    const testsupport::TextPattern byName(R"(\bport_env_(bool|int|float|text|present|is|on|text_now)\s*\()");
    const testsupport::TextPattern reader(R"(\bsw::(\w+))");
    std::set<std::string> read;
    for (const char* area : {"src", "renderer", "launcher"}) {
        if (!fs::exists(root / area)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / area)) {
            if (!entry.is_regular_file()) continue;
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h" && ext != ".def" && ext != ".inc") continue;
            const std::string rel = fs::relative(entry.path(), root).generic_string();
            std::string code;
            std::vector<Literal> literals;
            scan(testsupport::readFile(entry.path()), &code, &literals);
            if (!kNameFiles.count(rel)) {
                for (const Literal& l : literals)
                    if (namesASwitch(l.text))
                        faults.push_back(rel + ":" + std::to_string(l.line) + ": \"" + l.text + "\" outside the table");
            }
            if (!readsByNameAllowed(rel) && !byName.search(code).empty())
                faults.push_back(rel + ": reads a switch by its name instead of by its row");
            if (rel == kTable) continue;
            for (const std::vector<std::string>& m : reader.searchAll(code)) read.insert(m[1]);
            for (const testsupport::TextPattern* frozen : {&kStaticReading, &kStaticCalledLambda, &kSentinelCache})
                for (const std::vector<std::string>& m : frozen->searchAll(code))
                    faults.push_back(rel + ":" + std::to_string(lineAt(code, code.find(m[0]))) +
                                     (frozen == &kSentinelCache ? ": a -1 cache keeps a switch reading"
                                                                : ": a static keeps a switch reading") +
                                     " (read the row each time)");
        }
    }
    // Benchmarks and fuzz harnesses set switches through the table's names too; their other
    // HALVO_ texts (build folders, log labels) are not switches.
    for (const char* area : {"bench", "fuzz"}) {
        if (!fs::exists(root / area)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / area)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h")) continue;
            const std::string rel = fs::relative(entry.path(), root).generic_string();
            std::string code;
            std::vector<Literal> literals;
            scan(testsupport::readFile(entry.path()), &code, &literals);
            for (const Literal& l : literals)
                if (rows.count(l.text.substr(0, l.text.find('='))))
                    faults.push_back(rel + ":" + std::to_string(l.line) + ": \"" + l.text +
                                     "\" names a switch (use its row's name)");
        }
    }
    for (const std::string& r : rows)
        if (!read.count(r)) faults.push_back("row " + r + ": nothing reads it");
    return faults;
}

std::string joined(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    return all;
}

TEST(SwitchTable, TheProgramDeclaresEverySwitchInTheTableAndReadsEveryRow) {
    const std::vector<std::string> faults = switchTableFaults(testsupport::sourceDir());
    EXPECT_TRUE(faults.empty()) << joined(faults);
}

// A small tree with one planted fault (or none) per case, checked the same way.
TEST(SwitchTable, PlantedFaultsAreFound) {
    const std::string table = "PORT_SWITCH(HALVO_READ, Present, \"a switch\")\n"
                              "PORT_SWITCH_ALSO(HALVO_READ, On, \"its second meaning\")\n";
    const std::string reader = "bool a() { return sw::HALVO_READ.present() && sw::HALVO_READ_On.on(); }\n";
    struct CaseSwitchTable {
        const char* what;
        const char* file;
        std::string text;
        std::string table;
        const char* fault; // null: none
    };
    const CaseSwitchTable cases[] = {
        {"clean", "src/game/x.cpp", "", table, nullptr},
        {"literal", "src/game/x.cpp", "const char* n = \"HALVO_PLANTED\";\n", table,
         "src/game/x.cpp:1: \"HALVO_PLANTED\" outside the table"},
        {"literal in the renderer", "renderer/y.h", "\n#define N \"HALVO_X=1\"\n", table, "renderer/y.h:2:"},
        {"literal in the launcher", "launcher/z.cpp", "auto n = R\"(HALVO_RAW)\";\n", table, "launcher/z.cpp:1:"},
        {"the visibility names", "src/game/bg/v.cpp", "f(\"BG_VIS_TRACE\");\n", table, "\"BG_VIS_TRACE\""},
        {"a name inside a log text", "src/game/x.cpp", "puts(\"[X] set HALVO_Y=1\");\n", table, nullptr},
        {"a name in a comment", "src/game/x.cpp", "// \"HALVO_Z\"\n/* \"HALVO_W\" */\n", table, nullptr},
        {"a settings variable in the schema", "src/platform/config/settings_schema.cpp", "{\"HALVO_VSYNC\"};\n", table,
         nullptr},
        {"a read by name", "src/game/x.cpp", "bool b(const char* n) { return port_env_present(n, \"\"); }\n", table,
         "src/game/x.cpp: reads a switch by its name"},
        {"a row nothing reads", "src/game/x.cpp", "", table + "PORT_SWITCH(HALVO_UNREAD, Text, \"unread\")\n",
         "row HALVO_UNREAD: nothing reads it"},
        {"a second meaning nothing reads", "src/game/x.cpp", "",
         table + "PORT_SWITCH_ALSO(HALVO_READ, Text, \"unread\")\n", "row HALVO_READ_Text: nothing reads it"},
        {"a second meaning outside the list", "src/game/x.cpp",
         "bool b() { return sw::HALVO_TWO_Text.text() && sw::HALVO_TWO.on(); }\n",
         table + "PORT_SWITCH(HALVO_TWO, On, \"one\")\nPORT_SWITCH_ALSO(HALVO_TWO, Text, \"two\")\n",
         "row HALVO_TWO_Text: a second meaning of HALVO_TWO"},
        {"a function static", "src/game/x.cpp",
         "int f() {\n  static const int32_t n = sw::HALVO_READ.present() ? 1 : 0;\n  return n;\n}\n", table,
         "src/game/x.cpp:2: a static keeps a switch reading"},
        {"a static with braces", "renderer/y.cpp", "\nstatic bool s_on{sw::HALVO_READ_On.on()};\n", table,
         "renderer/y.cpp:2: a static keeps a switch reading"},
        {"a static filled by a lambda called at once", "src/game/x.cpp",
         "uint32_t f() {\n  static const uint32_t n = [] {\n    const char* t = sw::HALVO_READ.text();\n"
         "    return t ? 1u : 0u;\n  }();\n  return n;\n}\n",
         table, "src/game/x.cpp:2: a static keeps a switch reading"},
        {"a -1 cache", "src/game/x.cpp",
         "int32_t s_on = -1;\nbool f() {\n  if (s_on < 0) s_on = sw::HALVO_READ.present() ? 1 : 0;\n  return s_on;\n}\n",
         table, "src/game/x.cpp:3: a -1 cache keeps a switch reading"},
        {"a -1 cache filled in a block", "src/platform/x.cpp",
         "bool f() {\n  if (s_on < 0) {\n    s_on = sw::HALVO_READ.integer(0);\n  }\n  return s_on;\n}\n", table,
         "src/platform/x.cpp:2: a -1 cache keeps a switch reading"},
        {"a sign test beside a reading", "src/game/x.cpp",
         "int f(int v) {\n  if (v < 0) v = 0;\n  return v + sw::HALVO_READ.integer(0);\n}\n", table, nullptr},
        {"a static holding a reader, not a reading", "src/game/x.cpp",
         "static Channel s_c{[] { return sw::HALVO_READ.present(); }};\n", table, nullptr},
        {"a static cast of a reading", "src/game/x.cpp", "int f() { return static_cast<int>(sw::HALVO_READ.present()); }\n",
         table, nullptr},
        {"a switch set by its text in a benchmark", "bench/b.cpp", "\nstd::string e = \"HALVO_READ=1\";\n", table,
         "bench/b.cpp:2: \"HALVO_READ=1\" names a switch"},
        {"a switch unset by its text in a fuzz harness", "fuzz/h.h", "void f() { unsetenv(\"HALVO_READ\"); }\n", table,
         "fuzz/h.h:1:"},
        {"a log label in a fuzz harness", "fuzz/h.h", "void f() { parse(t, \"HALVO_FUZZ_LABEL\"); }\n", table, nullptr},
        {"a reading into a local", "src/game/x.cpp", "bool f() { const bool on = sw::HALVO_READ.present(); return on; }\n",
         table, nullptr},
    };
    for (const CaseSwitchTable& c : cases) {
        testsupport::TempDir dir;
        const fs::path root = dir.path();
        fs::create_directories(root / "src/platform/env");
        ASSERT_TRUE(testsupport::writeFile(root / kTable, c.table));
        fs::create_directories(root / "src/engine");
        ASSERT_TRUE(testsupport::writeFile(root / "src/engine/reader.cpp", reader));
        fs::create_directories((root / c.file).parent_path());
        ASSERT_TRUE(testsupport::writeFile(root / c.file, c.text));
        const std::vector<std::string> faults = switchTableFaults(root, {"HALVO_READ"});
        if (!c.fault) {
            EXPECT_TRUE(faults.empty()) << c.what << "\n" << joined(faults);
        } else {
            ASSERT_EQ(faults.size(), 1u) << c.what << "\n" << joined(faults);
            EXPECT_NE(faults[0].find(c.fault), std::string::npos) << c.what << "\n" << faults[0];
        }
    }
}

} // namespace
