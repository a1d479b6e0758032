// text_lines.h -- a captured output or file split into its lines, without their newlines; the lines that
// carry a tag; what a call writes to standard error; how often a text occurs in an output.
#pragma once

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace testsupport {

inline std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines of `text` that contain `tag` anywhere, in order.
inline std::vector<std::string> linesWith(const std::string& text, const std::string& tag) {
    std::vector<std::string> out;
    for (std::string& line : linesOf(text))
        if (line.find(tag) != std::string::npos) out.push_back(std::move(line));
    return out;
}

// The lines of a file; none when it cannot be read.
inline std::vector<std::string> fileLines(const std::filesystem::path& path) { return linesOf(readFile(path)); }

// What f writes to standard error.
std::string captured(auto&& f) {
    testing::internal::CaptureStderr();
    f();
    return testing::internal::GetCapturedStderr();
}

// How often `what` occurs in `text` (overlapping occurrences count).
inline size_t countOf(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

} // namespace testsupport
