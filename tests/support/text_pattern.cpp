// text_pattern.cpp -- the one place tests compile std::regex.
#include "support/text_pattern.h"

#include <regex>

namespace testsupport {

struct TextPattern::Compiled {
    std::regex re;
};

namespace {

// A group that took no part still fills its place, so indexes keep matching the pattern's group
// numbers: "(a)|(b)" on "b" gives "b", "", "b".
std::vector<std::string> groups(const std::smatch& m) {
    std::vector<std::string> out;
    out.reserve(m.size());
    for (const auto& g : m) out.push_back(g.matched ? g.str() : std::string());
    return out;
}

} // namespace

// A malformed pattern throws std::regex_error here, not at the first match.
TextPattern::TextPattern(const std::string& pattern) : compiled_(new Compiled{std::regex(pattern)}) {}

// Defined here because unique_ptr can only delete Compiled where its full type is known.
TextPattern::~TextPattern() = default;

bool TextPattern::matchesWhole(const std::string& text) const { return std::regex_match(text, compiled_->re); }

std::vector<std::string> TextPattern::search(const std::string& text) const {
    // The match holds iterators into text, so groups copies the strings out.
    std::smatch m;
    return std::regex_search(text, m, compiled_->re) ? groups(m) : std::vector<std::string>();
}

std::vector<std::vector<std::string>> TextPattern::searchAll(const std::string& text) const {
    std::vector<std::vector<std::string>> out;
    for (std::sregex_iterator m(text.begin(), text.end(), compiled_->re), end; m != end; ++m) out.push_back(groups(*m));
    return out;
}

} // namespace testsupport
