// The tree's include lines against its layering: areas include only their own or lower areas, the
// rest of the program sees the renderer through its two public headers, and a module's internal
// header stays inside its folder. Run over the real tree, and over small planted trees that show
// each rule fails.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "support/text_pattern.h"
#include "support/tree_dirs.h"

namespace {

namespace fs = std::filesystem;

// An include the rules would refuse but that is allowed for now, with why.
struct LayeringException {
    const char* includer;  // path from the tree root
    const char* included;  // path from the tree root
    const char* reason;
};

// Allowed exceptions. Each one is a debt: mend the include and remove its row.
constexpr std::span<const LayeringException> kLayeringExceptions{};

// Bottom to top. Tools, tests, benchmarks and fuzz targets stand above the program: they may
// include any area of it, and nothing in it may include them.
struct Area {
    const char* prefix;
    int rank;
};
constexpr Area kAreas[] = {
    {"data/", 0},         {"src/formats/", 0}, {"src/platform/", 1}, {"renderer/", 2},
    {"src/game/", 3},     {"src/engine/", 4},  {"launcher/", 5},     {"tools/", 6},
    {"tests/", 7},        {"bench/", 7},       {"fuzz/", 7},
};
constexpr int kFirstHarnessRank = 7;

// What the rest of the program may include of the renderer.
constexpr std::string_view kRendererPublic[] = {"renderer/gfx_public.h", "renderer/gfx_command.h"};

std::optional<int> areaRank(const std::string& rel) {
    for (const Area& a : kAreas)
        if (rel.starts_with(a.prefix)) return a.rank;
    return std::nullopt;
}

bool isSource(const fs::path& p) {
    const std::string ext = p.extension().string();
    return ext == ".cpp" || ext == ".c" || ext == ".h" || ext == ".inc" || ext == ".def";
}

std::string folderOf(const std::string& rel) {
    const size_t slash = rel.rfind('/');
    return slash == std::string::npos ? std::string() : rel.substr(0, slash);
}

// Includes resolve as the build's include paths do: a quoted one beside the file first, then both
// forms at the tree root, src/ and tests/. One that resolves nowhere (a system or generated header)
// is not checked.
std::optional<std::string> resolveInclude(const fs::path& root, const std::string& includerRel,
                                          const std::string& name, bool quoted) {
    const fs::path bases[] = {root / folderOf(includerRel), root, root / "src", root / "tests"};
    for (const fs::path& base : std::span(bases).subspan(quoted ? 0 : 1)) {
        std::error_code ec;
        const fs::path found = fs::weakly_canonical(base / name, ec);
        if (ec || !fs::is_regular_file(found, ec)) continue;
        const fs::path rel = found.lexically_relative(fs::weakly_canonical(root));
        if (!rel.empty() && *rel.begin() != "..") return rel.generic_string();
    }
    return std::nullopt;
}

bool excepted(std::span<const LayeringException> exceptions, const std::string& from, const std::string& to) {
    return std::any_of(exceptions.begin(), exceptions.end(), [&](const LayeringException& e) {
        return from == e.includer && to == e.included;
    });
}

// One line per refused include: "<file>:<line>: <included>: <rule>".
std::vector<std::string> layeringViolations(const fs::path& root, std::span<const LayeringException> exceptions) {
    static const testsupport::TextPattern includeLine(R"re(^\s*#\s*include\s*(["<])([^">]+)[">])re");
    std::vector<std::string> found;
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name == "build" || name.starts_with("."))) {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_regular_file() && isSource(it->path())) files.push_back(it->path());
    }
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files) {
        const std::string from = file.lexically_relative(root).generic_string();
        const std::optional<int> fromRank = areaRank(from);
        if (!fromRank) continue;
        const bool harness = *fromRank >= kFirstHarnessRank;
        int lineNo = 0;
        for (const std::string& line : testsupport::fileLines(file)) {
            ++lineNo;
            const std::vector<std::string> m = includeLine.search(line);
            if (m.empty()) continue;
            const std::optional<std::string> to = resolveInclude(root, from, m[2], m[1] == "\"");
            if (!to || excepted(exceptions, from, *to)) continue;
            const std::string where = from + ":" + std::to_string(lineNo) + ": " + *to + ": ";
            const std::optional<int> toRank = areaRank(*to);
            if (toRank && *toRank > *fromRank) found.push_back(where + "includes a higher area");
            // Tests and benchmarks reach into the modules they measure; the program does not.
            if (harness) continue;
            if (to->starts_with("renderer/") && !from.starts_with("renderer/") &&
                std::find(std::begin(kRendererPublic), std::end(kRendererPublic), *to) == std::end(kRendererPublic))
                found.push_back(where + "includes a renderer header that is not public");
            if (to->ends_with("_local.h") && folderOf(*to) != folderOf(from))
                found.push_back(where + "includes another folder's internal header");
        }
    }
    return found;
}

TEST(Layering, TheTreeKeepsItsLayers) {
    const fs::path tree = testsupport::sourceDir();
    ASSERT_TRUE(fs::is_directory(tree / "src" / "platform")) << "HALVO_SOURCE_DIR is not the tree";
    const std::vector<std::string> found = layeringViolations(tree, kLayeringExceptions);
    std::string text;
    for (const std::string& v : found) text += v + "\n";
    EXPECT_TRUE(found.empty()) << text;
}

// Each row plants one include in an otherwise clean tree; `rule` is the refusal expected, or empty
// where the include is allowed.
struct Planted {
    const char* includer;
    const char* included;
    const char* rule;
};

void PrintTo(const Planted& p, std::ostream* os) { *os << p.includer << " includes " << p.included; }

class LayeringPlanted : public testing::TestWithParam<Planted> {};

TEST_P(LayeringPlanted, RefusesWhatTheRulesRefuse) {
    const Planted& p = GetParam();
    testsupport::TempDir tree;
    const char* headers[] = {"src/formats/fmt.h",      "src/platform/os/os.h",     "src/platform/os/os_local.h",
                             "renderer/gfx_public.h",  "renderer/gfx_command.h",   "renderer/gfx_state.h",
                             "renderer/gfx_diag_local.h", "src/game/bg/bg.h",      "src/game/bg/bg_local.h",
                             "src/engine/engine.h",    "launcher/app.h",           "tools/fixture/fixture.h",
                             "tests/support/helper.h"};
    for (const char* h : headers) {
        fs::create_directories((tree.path() / h).parent_path());
        ASSERT_TRUE(testsupport::writeFile(tree.path() / h, "#pragma once\n"));
    }
    const fs::path includer = tree.path() / p.includer;
    fs::create_directories(includer.parent_path());
    const std::string line = p.included[0] == '<' ? p.included : std::string("\"") + p.included + "\"";
    ASSERT_TRUE(testsupport::writeFile(includer, "// planted\n#include <vector>\n#include " + line + "\n"));

    const std::vector<std::string> found = layeringViolations(tree.path(), kLayeringExceptions);
    if (p.rule[0] == '\0') {
        EXPECT_TRUE(found.empty()) << found.front();
        return;
    }
    ASSERT_EQ(found.size(), 1u);
    EXPECT_TRUE(found[0].starts_with(std::string(p.includer) + ":3: ")) << found[0];
    EXPECT_TRUE(found[0].ends_with(p.rule)) << found[0];

    // A row in the exceptions table naming the include as resolved lets exactly that include through.
    const size_t at = found[0].find(": ") + 2;
    const std::string to = found[0].substr(at, found[0].find(": ", at) - at);
    const LayeringException allow[] = {{p.includer, to.c_str(), "planted"}};
    EXPECT_TRUE(layeringViolations(tree.path(), allow).empty()) << to;
    const LayeringException other[] = {{p.includer, "src/formats/fmt.h", "planted"}};
    EXPECT_EQ(layeringViolations(tree.path(), other).size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LayeringPlanted,
    testing::Values(
        // A higher area, at each step of the order.
        Planted{"src/platform/os/os.cpp", "game/bg/bg.h", "includes a higher area"},
        Planted{"src/formats/fmt2.h", "platform/os/os.h", "includes a higher area"},
        Planted{"renderer/gfx_state.cpp", "engine/engine.h", "includes a higher area"},
        Planted{"src/game/bg/bg.cpp", "engine/engine.h", "includes a higher area"},
        Planted{"src/engine/engine.cpp", "launcher/app.h", "includes a higher area"},
        Planted{"launcher/app.cpp", "tools/fixture/fixture.h", "includes a higher area"},
        // Angle brackets name tree headers as well.
        Planted{"src/platform/os/os.cpp", "<game/bg/bg.h>", "includes a higher area"},
        Planted{"renderer/gfx_state.cpp", "<src/game/bg/bg.h>", "includes a higher area"},
        Planted{"src/game/sky/sky.cpp", "<game/bg/bg_local.h>", "includes another folder's internal header"},
        // The renderer's internals from outside it.
        Planted{"src/game/bg/bg.cpp", "renderer/gfx_state.h", "includes a renderer header that is not public"},
        Planted{"launcher/app.cpp", "renderer/gfx_state.h", "includes a renderer header that is not public"},
        // Another folder's internal header.
        Planted{"src/game/sky/sky.cpp", "game/bg/bg_local.h", "includes another folder's internal header"},
        Planted{"src/platform/fs/fs.cpp", "platform/os/os_local.h", "includes another folder's internal header"},
        // Allowed: downward, the renderer's public headers, a folder's own internal header, and the
        // harness reaching into what it tests.
        Planted{"src/game/bg/bg.cpp", "platform/os/os.h", ""},
        Planted{"src/game/bg/bg.cpp", "renderer/gfx_public.h", ""},
        Planted{"src/engine/engine.cpp", "renderer/gfx_command.h", ""},
        Planted{"src/game/bg/bg_load.cpp", "bg_local.h", ""},
        Planted{"renderer/gfx_state.cpp", "renderer/gfx_diag_local.h", ""},
        Planted{"tests/renderer/gfx_test.cpp", "renderer/gfx_state.h", ""},
        Planted{"tests/game/bg/bg_test.cpp", "game/bg/bg_local.h", ""},
        Planted{"bench/bg_bench.cpp", "tools/fixture/fixture.h", ""},
        Planted{"tools/fixture/fixture.cpp", "formats/fmt.h", ""},
        Planted{"src/game/bg/bg.cpp", "<platform/os/os.h>", ""},
        // An angle include is not looked up beside the file.
        Planted{"src/game/bg/bg_load.cpp", "<bg_local.h>", ""}));

} // namespace
