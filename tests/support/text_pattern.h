// text_pattern.h -- regular expressions for tests that check text, compiled once in the support
// library: a test file that includes <regex> itself spends seconds of every cold build on it.
#pragma once
#include <memory>
#include <string>
#include <vector>

namespace testsupport {

// One pattern in the ECMAScript grammar (std::regex's default).
class TextPattern {
public:
    explicit TextPattern(const std::string& pattern);
    ~TextPattern();
    TextPattern(const TextPattern&) = delete;
    TextPattern& operator=(const TextPattern&) = delete;

    // Whether the pattern matches the whole text.
    bool matchesWhole(const std::string& text) const;
    // The first match in the text: the matched text, then each group ("" for a group that took no
    // part); empty when nothing matches.
    std::vector<std::string> search(const std::string& text) const;
    // Every match in order, each as search gives it.
    std::vector<std::vector<std::string>> searchAll(const std::string& text) const;

private:
    struct Compiled;
    std::unique_ptr<Compiled> compiled_;
};

} // namespace testsupport
