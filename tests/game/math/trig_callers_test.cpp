// trig_callers_test.cpp -- game code reaches the inverse trigonometry only through the game's tables
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/text_lines.h"
#include "support/tree_dirs.h"
namespace {

// A call of acos/asin/atan2 (any float or double spelling) that is not
// qualified with gmath:: gets the C library's exact results, and every
// angle derived from it drifts from the game's.
std::string findBareInverseTrig(const std::string& line) {
    // Names are tried in this order, so a line with several bare calls reports the first name in
    // the list, not the leftmost call.
    static const char* names[] = {"acosf", "asinf", "atan2f", "acos", "asin", "atan2"};
    for (const char* name : names) {
        const std::string n = name;
        // A rejected match moves the search on by one character, so in "gmath::acos(x) + acos(y)"
        // the second call is still found.
        for (size_t at = line.find(n); at != std::string::npos; at = line.find(n, at + 1)) {
            size_t after = at + n.size();
            // A longer identifier is not this name: "acos" is rejected inside "acosf(" and
            // "acos_table", and "acosf(" is reported under its own spelling.
            if (after < line.size() && (std::isalnum(static_cast<unsigned char>(line[after])) || line[after] == '_'))
                continue;
            while (after < line.size() && line[after] == ' ') after++;
            if (after >= line.size() || line[after] != '(') continue;
            // Rejects names such as myacosf and member calls through '.' or '->'. A ':' is let
            // through, so std:: and :: calls are reported.
            if (at > 0 && (std::isalnum(static_cast<unsigned char>(line[at - 1])) || line[at - 1] == '_' ||
                           line[at - 1] == '.' || line[at - 1] == '>'))
                continue;
            // The prefix is seven characters long; the check on at keeps the unsigned at - 7 from
            // wrapping near the start of the line.
            if (at >= 7 && line.compare(at - 7, 7, "gmath::") == 0) continue;
            return n;
        }
    }
    return {};
}

TEST(TrigCallers, DetectorCatchesLibraryCalls) {
    EXPECT_EQ(findBareInverseTrig("float a = atan2f(y, x);"), "atan2f");
    EXPECT_EQ(findBareInverseTrig("float a = std::acos(x);"), "acos");
    EXPECT_EQ(findBareInverseTrig("float a = ::asinf (x);"), "asinf");
    EXPECT_EQ(findBareInverseTrig("float a = gmath::atan2f(y, x);"), "");
    EXPECT_EQ(findBareInverseTrig("int acos_table[3];"), "");
    EXPECT_EQ(findBareInverseTrig("float a = myacosf(x);"), "");
}

TEST(TrigCallers, GameSourcesUseTheTableVersions) {
    const std::string root = testsupport::sourceDir();
    // An empty root would turn the path below into one relative to the working directory.
    ASSERT_NE(root, "");
    const std::filesystem::path game = std::filesystem::path(root) / "src" / "game";
    for (const auto& entry : std::filesystem::recursive_directory_iterator(game)) {
        if (!entry.is_regular_file()) continue;
        const auto ext = entry.path().extension();
        if (ext != ".cpp" && ext != ".h") continue;
        if (entry.path().parent_path().filename() == "math") continue;  // the tables themselves
        int n = 0;
        for (std::string line : testsupport::fileLines(entry.path())) {
            ++n;
            // Cutting at the first "//" keeps names in line comments from counting; line is a
            // copy, so it can be shortened.
            const size_t comment = line.find("//");
            if (comment != std::string::npos) line.resize(comment);
            const std::string bad = findBareInverseTrig(line);
            EXPECT_EQ(bad, "") << entry.path() << ":" << n << ": " << line;
        }
    }
}

}  // namespace
