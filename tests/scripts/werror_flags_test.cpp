// werror_flags_test.cpp -- the program, its tools and its tests fail their build on a warning: every
// target this build makes from src/, renderer/, launcher/, tools/ and tests/ compiles with -Werror, so a
// target added without it is caught here rather than by the next warning that slips through.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct TargetOptions {
    const char* name;
    const char* options; // blank-separated, as the build gives them
};

const TargetOptions kProductTargets[] = {
#include "product_compile_options.inc"
};

// Targets that are not ours to keep free of warnings, each with why.
const std::map<std::string, std::string> kWarningExempt = {
    {"halvo_imgui", "the packaged Dear ImGui backends, compiled as shipped (warnings silenced)"},
};

// One line per target that would build with warnings left standing.
std::vector<std::string> targetsWithoutWerror(const std::vector<TargetOptions>& targets,
                                              const std::map<std::string, std::string>& exempt) {
    std::vector<std::string> found;
    for (const TargetOptions& t : targets) {
        if (exempt.count(t.name)) continue;
        std::istringstream words(t.options);
        bool werror = false;
        for (std::string w; words >> w;) werror = werror || w == "-Werror";
        if (!werror) found.push_back(std::string(t.name) + ": no -Werror (" + t.options + ")");
    }
    return found;
}

TEST(WarningFlags, EveryProgramAndTestTargetOfThisBuildFailsOnWarnings) {
    if (!HALVO_WERROR_ON) { GTEST_SKIP() << "configured with HALVO_WERROR off"; }
    const std::vector<TargetOptions> targets(std::begin(kProductTargets), std::end(kProductTargets));
    std::vector<std::string> names;
    for (const TargetOptions& t : targets) names.push_back(t.name);
    // The list comes from the build itself; these must be in it for the check to mean anything.
    for (const char* area : {"halvo_platform", "halvo_renderer", "halvo_game", "halvo_engine", "halvo_launcher",
                             "halvo_fixture", "halvo", "halvo_testsupport", "halvo_tests_platform",
                             "halvo_tests_game", "halvo_tests_engine", "halvo_tests_launcher", "halvo_tests_scripts"})
        EXPECT_NE(std::find(names.begin(), names.end(), area), names.end()) << area;
    std::string text;
    for (const std::string& f : targetsWithoutWerror(targets, kWarningExempt)) text += f + "\n";
    EXPECT_TRUE(text.empty()) << text;
}

TEST(WarningFlags, ATargetWithoutWerrorIsNamedUnlessExempt) {
    const struct {
        const char* what;
        TargetOptions target;
        bool named;
    } cases[] = {
        {"with -Werror", {"halvo_x", "-Wall -Wextra -Werror"}, false},
        {"warnings only", {"halvo_x", "-Wall -Wextra"}, true},
        {"no options", {"halvo_x", ""}, true},
        {"a longer flag is not -Werror", {"halvo_x", "-Wall -Werror=format"}, true},
        {"exempt", {"halvo_imgui", "-Wall"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<std::string> found = targetsWithoutWerror({c.target}, kWarningExempt);
        ASSERT_EQ(found.size(), c.named ? 1u : 0u);
        if (c.named) {
            EXPECT_EQ(found[0].rfind("halvo_x: no -Werror", 0), 0u) << found[0];
        }
    }
}

} // namespace
