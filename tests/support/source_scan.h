// source_scan.h -- the program's sources as tree tests read them: each file's code with its comments
// blanked, so a rule written in a comment is never taken for code.
#pragma once
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace testsupport {

struct SourceFile {
    std::string rel;  // path from the tree root, '/' separated
    std::string code; // the text with comments turned into spaces (line breaks kept)
};

// Comments blanked to spaces, line breaks kept; string and character literals stay as written.
std::string withoutComments(const std::string& text);

// Every .cpp, .h, .inc and .def file under the named folders of root (those that exist), by path.
std::vector<SourceFile> sourceFiles(const std::filesystem::path& root, std::initializer_list<const char*> folders);

// The 1-based line of an offset into text.
int lineAt(const std::string& text, size_t offset);

// The offset just past the brace that closes the block whose opening brace is at `open` (the text's
// end when it never closes).
size_t blockEnd(const std::string& code, size_t open);

// Lines joined for a failure message.
std::string joinedLines(const std::vector<std::string>& lines);

// A planted case's verdict: no fault when `fault` is null, else exactly one fault holding its text.
inline ::testing::AssertionResult plantedCaseHolds(const char* what, const std::vector<std::string>& faults,
                                                  const char* fault) {
    if (!fault && faults.empty()) return ::testing::AssertionSuccess();
    if (fault && faults.size() == 1 && faults[0].find(fault) != std::string::npos)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << what << ": expected " << (fault ? fault : "no fault") << "\n"
                                         << joinedLines(faults);
}

} // namespace testsupport
