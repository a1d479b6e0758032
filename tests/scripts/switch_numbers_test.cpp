// switch_numbers_test.cpp -- a number is read through a number row (Int, Float, Dec), not kept as a
// Text row whose every read goes straight into a number parser: the row then says what it holds, and
// the parse is the registry's one, not a private one per file.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/source_scan.h"
#include "support/temp_dir.h"
#include "support/text_pattern.h"
#include "support/tree_dirs.h"

namespace {

namespace fs = std::filesystem;

// Finds switch rows declared Text whose every read in the sources goes straight into a number
// parser. The switch table first yields the names of its Text rows; each read of such a name is
// then counted, once as a read and once more if a parser takes it. A row is a fault only when the
// two counts are equal, so a single other use clears it. One test runs this over the real tree,
// the other over small planted trees.
constexpr const char* kSwitchRows = "src/platform/env/switches.def";

// Matched against a whole call name, with or without std::, while kParserCall looks for the same
// names anywhere in a function body.
const testsupport::TextPattern kStdParser(R"((?:std::)?(?:ato(?:i|l|ll|f)|strto(?:l|ll|ul|ull|f|d|ld)|sto(?:i|l|ll|ul|ull|f|d)))");
const testsupport::TextPattern kParserCall(R"(\b(?:ato(?:i|l|ll|f)|strto(?:l|ll|ul|ull|f|d|ld)|sto(?:i|l|ll|ul|ull|f|d))\s*\()");
const testsupport::TextPattern kTextCall(R"(^\s*\.\s*text\s*\(\s*\))");

// The name of the call whose first argument starts at `at`, or "" when none does.
std::string callBefore(const std::string& code, size_t at) {
    // Walks backwards from the argument over blanks, the opening parenthesis and the name. For
    // strtol(sw::HALVO_N.text(), nullptr, 10) it gives "strtol"; a read after a comma or an equals
    // sign gives "".
    size_t i = at;
    while (i > 0 && std::isspace(static_cast<unsigned char>(code[i - 1])))
        --i;
    if (i == 0 || code[i - 1] != '(') return "";
    --i;
    while (i > 0 && std::isspace(static_cast<unsigned char>(code[i - 1])))
        --i;
    size_t start = i;
    while (start > 0 && (std::isalnum(static_cast<unsigned char>(code[start - 1])) || code[start - 1] == '_' ||
                         code[start - 1] == ':'))
        --start;
    return code.substr(start, i - start);
}

// Whether `name` is a function of this file whose body parses a number.
bool parsesANumber(const std::string& code, const std::string& name) {
    // The name holds only letters, digits, underscores and colons, so it needs no escaping in the
    // pattern. Requiring the brace after the parameter list keeps plain calls and declarations
    // from matching.
    const testsupport::TextPattern definition("\\b" + name + "\\s*\\([^;{)]*\\)\\s*(?:const\\s*)?\\{");
    const std::vector<std::string> m = definition.search(code);
    if (m.empty()) return false;
    // The pattern allows no brace before the body's own, so the first one from the match onwards
    // opens the body.
    const size_t open = code.find('{', code.find(m[0]));
    const size_t end = testsupport::blockEnd(code, open);
    return !kParserCall.search(code.substr(open, end - open)).empty();
}

std::vector<std::string> numberTextFaults(const fs::path& root) {
    std::set<std::string> textRows;
    {
        const std::string table = testsupport::withoutComments(testsupport::readFile(root / kSwitchRows));
        const testsupport::TextPattern row(R"(PORT_SWITCH(_ALSO)?\(\s*(\w+)\s*,\s*(\w+)\s*,)");
        // A second meaning is read under its name plus its kind, so PORT_SWITCH_ALSO(HALVO_D,
        // Text, ...) is entered as HALVO_D_Text, apart from the Dec row HALVO_D.
        for (const std::vector<std::string>& m : row.searchAll(table))
            if (m[3] == "Text") textRows.insert(!m[1].empty() ? m[2] + "_Text" : m[2]);
    }
    struct Reads {
        int all = 0, numeric = 0;
        std::string first;
    };
    std::map<std::string, Reads> reads;
    const testsupport::TextPattern reader(R"(\bsw::(\w+)\b)");
    for (const testsupport::SourceFile& f : testsupport::sourceFiles(root, {"src", "renderer", "launcher"})) {
        if (f.rel == kSwitchRows) continue;
        const std::string& code = f.code;
        size_t from = 0;
        for (const std::vector<std::string>& m : reader.searchAll(code)) {
            // The matches carry text but no offset, so each is found again from the end of the one
            // before. The cursor must move even for rows that are not Text, or a repeated name
            // would be found at an earlier place.
            const size_t at = code.find(m[0], from);
            from = at + m[0].size();
            if (!textRows.count(m[1])) continue;
            Reads& r = reads[m[1]];
            if (r.all++ == 0) r.first = f.rel + ":" + std::to_string(testsupport::lineAt(code, at));
            const std::string call = callBefore(code, at);
            // The read is already in the total, so one that is no call's first argument, such as a
            // text kept in a local, clears the row.
            if (call.empty()) continue;
            const bool asText = !kTextCall.search(code.substr(from, 32)).empty();
            // A standard parser counts only when given .text() directly; a function defined in the
            // same file may take the row or its text, as long as its body parses.
            if (kStdParser.matchesWhole(call) ? asText : parsesANumber(code, call)) r.numeric++;
        }
    }
    std::vector<std::string> faults;
    // With atoi and puts each reading HALVO_N once, the counts are 2 and 1, and nothing is
    // reported.
    for (const auto& [name, r] : reads)
        if (r.all > 0 && r.numeric == r.all)
            faults.push_back(r.first + ": " + name +
                             " is a Text row read only as a number (make it an Int, Float or Dec row)");
    return faults;
}

TEST(SwitchNumbers, NoTextRowIsReadOnlyAsANumber) {
    const std::vector<std::string> faults = numberTextFaults(testsupport::sourceDir());
    EXPECT_TRUE(faults.empty()) << testsupport::joinedLines(faults);
}

TEST(SwitchNumbers, PlantedNumberRowsAreFound) {
    // HALVO_D has both a Dec row and a Text meaning, so the cases can tell the two names apart.
    const std::string table = "PORT_SWITCH(HALVO_N, Text, \"n\")\nPORT_SWITCH(HALVO_D, Dec, \"d\")\n"
                              "PORT_SWITCH(HALVO_P, Text, \"a path\")\nPORT_SWITCH_ALSO(HALVO_D, Text, \"d as text\")\n";
    struct CaseNumber {
        const char* what;
        const char* text;
        const char* fault; // null: none
    };
    const CaseNumber cases[] = {
        {"a number row", "int f() { return int(sw::HALVO_D.value().value_or(3)); }\n", nullptr},
        {"straight into atoi", "int f() {\n  return std::atoi(sw::HALVO_N.text());\n}\n",
         "src/game/x.cpp:2: HALVO_N is a Text row read only as a number"},
        {"straight into strtol", "long f() { return strtol(sw::HALVO_N.text(), nullptr, 10); }\n", "HALVO_N"},
        {"a second meaning into strtod", "double f() { return std::strtod(sw::HALVO_D_Text.text(), nullptr); }\n",
         "HALVO_D_Text is a Text row"},
        {"through a private parser taking the row",
         "long envLong(const PortSwitchText& s, long d) {\n  const char* v = s.text();\n  return v ? strtol(v, nullptr, 10) : d;\n}\n"
         "long f() { return envLong(sw::HALVO_N, 5); }\n",
         "src/game/x.cpp:5: HALVO_N"},
        {"through a private parser taking the text",
         "int atoiOr(const char* t, int d) { return t ? atoi(t) : d; }\nint f() { return atoiOr(sw::HALVO_N.text(), 0); }\n",
         "HALVO_N"},
        {"one read for its text too",
         "int f() { return atoi(sw::HALVO_N.text()); }\nvoid g() { puts(sw::HALVO_N.text()); }\n", nullptr},
        {"a path handed to an opener", "FILE* f() { return fopen(sw::HALVO_P.text(), \"r\"); }\n", nullptr},
        {"a text kept in a local first", "int f() {\n  const char* v = sw::HALVO_N.text();\n  return v ? atoi(v) : 0;\n}\n",
         nullptr},
        {"a helper that parses nothing", "bool on(const char* t) { return t && *t; }\nbool f() { return on(sw::HALVO_N.text()); }\n",
         nullptr},
    };
    for (const CaseNumber& c : cases) {
        // Each case gets its own tree, so its faults come from its text alone.
        testsupport::TempDir dir;
        fs::create_directories(dir.path() / "src/platform/env");
        fs::create_directories(dir.path() / "src/game");
        ASSERT_TRUE(testsupport::writeFile(dir.path() / kSwitchRows, table));
        ASSERT_TRUE(testsupport::writeFile(dir.path() / "src/game/x.cpp", c.text));
        const std::vector<std::string> faults = numberTextFaults(dir.path());
        EXPECT_TRUE(testsupport::plantedCaseHolds(c.what, faults, c.fault));
    }
}

} // namespace
