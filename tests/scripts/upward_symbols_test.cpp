// upward_symbols_test.cpp -- the built area libraries against their order: no library takes a symbol
// that only a library above it defines. The include test sees what a file names; this one sees what
// the linker resolves (a declaration written by hand, an extern reached without its header).
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/text_lines.h"

namespace {

// One library's symbols as `nm` lists them.
struct LibSymbols {
    std::string name;
    std::set<std::string> defined;   // strong definitions (text, data, bss, read-only)
    std::set<std::string> undefined; // taken from elsewhere
};

// Reads `nm -g` output: "<address> <type> <name>" for a definition, "U <name>" for a reference.
// Weak and unique definitions (inline functions, templates) are copies every user makes, not owners.
LibSymbols parseNm(const std::string& name, const std::string& text) {
    LibSymbols lib{name, {}, {}};
    for (const std::string& line : testsupport::linesOf(text)) {
        std::istringstream fields(line);
        std::vector<std::string> f;
        for (std::string w; fields >> w;) f.push_back(w);
        if (f.size() == 2 && f[0] == "U") lib.undefined.insert(f[1]);
        if (f.size() == 3 && f[1].size() == 1 && std::string("TDBRC").find(f[1][0]) != std::string::npos)
            lib.defined.insert(f[2]);
    }
    return lib;
}

// Libraries bottom to top; one line per symbol a library takes from a higher one and defines
// neither itself nor below.
std::vector<std::string> upwardSymbols(const std::vector<LibSymbols>& libs) {
    std::vector<std::string> found;
    for (size_t i = 0; i < libs.size(); ++i) {
        for (const std::string& sym : libs[i].undefined) {
            bool here = false;
            for (size_t j = 0; j <= i && !here; ++j) here = libs[j].defined.count(sym) > 0;
            if (here) continue;
            for (size_t j = i + 1; j < libs.size(); ++j)
                if (libs[j].defined.count(sym)) {
                    found.push_back(libs[i].name + " takes " + sym + " from " + libs[j].name);
                    break;
                }
        }
    }
    return found;
}

bool runNm(const std::string& path, std::string* out) {
    const std::string cmd = "nm -g --no-sort '" + path + "' 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) return false;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) out->append(buf, n);
    return pclose(p) == 0;
}

TEST(UpwardSymbols, NoAreaLibraryTakesASymbolFromAHigherOne) {
    // Bottom to top, as the build links them (paths from the build, see tests/CMakeLists.txt).
    const std::vector<std::pair<std::string, std::string>> areas = {
        {"platform", HALVO_LIB_PLATFORM}, {"renderer", HALVO_LIB_RENDERER}, {"game", HALVO_LIB_GAME},
        {"engine", HALVO_LIB_ENGINE},     {"launcher", HALVO_LIB_LAUNCHER}};
    std::vector<LibSymbols> libs;
    for (const auto& [name, path] : areas) {
        std::string text;
        ASSERT_TRUE(runNm(path, &text)) << "nm could not read " << path;
        libs.push_back(parseNm(name, text));
        EXPECT_FALSE(libs.back().defined.empty()) << path;
    }
    std::string all;
    for (const std::string& line : upwardSymbols(libs)) all += line + "\n";
    EXPECT_TRUE(all.empty()) << all;
}

TEST(UpwardSymbols, PlantedReferencesAreFound) {
    const std::string platform = "0000000000000000 T osInit\n"
                                 "                 U memcpy\n";
    const std::string game = "0000000000000010 T gameTick\n"
                             "0000000000000000 W _ZN6inlineEv\n"
                             "0000000000000000 B g_GameState\n"
                             "                 U osInit\n";
    struct Case {
        const char* what;
        std::string extraPlatform;
        const char* fault; // null: none
    };
    const Case cases[] = {
        {"downward only", "", nullptr},
        {"a function from above", "                 U gameTick\n", "platform takes gameTick from game"},
        {"a global from above", "                 U g_GameState\n", "platform takes g_GameState from game"},
        {"a weak copy above is no owner", "                 U _ZN6inlineEv\n", nullptr},
        {"defined in the same library", "0000000000000020 T gameTick\n                 U gameTick\n", nullptr},
        {"from the system", "                 U printf\n", nullptr},
    };
    for (const Case& c : cases) {
        const std::vector<LibSymbols> libs = {parseNm("platform", platform + c.extraPlatform), parseNm("game", game)};
        const std::vector<std::string> found = upwardSymbols(libs);
        if (!c.fault) {
            EXPECT_TRUE(found.empty()) << c.what << ": " << (found.empty() ? "" : found[0]);
        } else {
            ASSERT_EQ(found.size(), 1u) << c.what;
            EXPECT_EQ(found[0], c.fault) << c.what;
        }
    }
}

} // namespace
