// source_scan.cpp -- reading the program's sources for tree tests
#include "support/source_scan.h"

#include <algorithm>
#include <cctype>

#include "support/temp_dir.h"

namespace testsupport {

namespace fs = std::filesystem;

// Scans src and writes blanks only into the copy, so both keep the same length and an offset found
// in the result fits lineAt on either text.
std::string withoutComments(const std::string& src) {
    std::string code = src;
    size_t i = 0;
    while (i < src.size()) {
        const char c = src[i];
        if (c == '/' && i + 1 < src.size() && src[i + 1] == '/') {
            while (i < src.size() && src[i] != '\n')
                code[i++] = ' ';
        } else if (c == '/' && i + 1 < src.size() && src[i + 1] == '*') {
            const size_t end = src.find("*/", i + 2);
            const size_t stop = end == std::string::npos ? src.size() : end + 2;
            for (; i < stop; ++i)
                if (src[i] != '\n') code[i] = ' ';
        } else if (c == 'R' && i + 1 < src.size() && src[i + 1] == '"' &&
                   (i == 0 || !(std::isalnum(static_cast<unsigned char>(src[i - 1])) || src[i - 1] == '_'))) {
            // In R"x(a)x" the delimiter is x, so the literal ends at )x" and quotes, backslashes
            // or comment marks before that are passed over.
            const size_t open = src.find('(', i + 2);
            if (open == std::string::npos) break;
            // Built by appends: GCC 12 warns falsely (-Wrestrict) on a literal + std::string.
            std::string close(1, ')');
            close.append(src, i + 2, open - i - 2);
            close += '"';
            const size_t end = src.find(close, open);
            i = end == std::string::npos ? src.size() : end + close.size();
        } else if (c == '"' || c == '\'') {
            // A digit separator (1'000) is not a character literal.
            if (c == '\'' && i > 0 && std::isxdigit(static_cast<unsigned char>(src[i - 1]))) {
                // Hex digits count, as in 0xFF'FF; taken for an opening quote, the separator would
                // hide a comment start further along the line.
                ++i;
                continue;
            }
            size_t k = i + 1;
            // A backslash takes the next character with it, so an escaped quote does not end the
            // literal; an unclosed one ends at the line break.
            while (k < src.size() && src[k] != c && src[k] != '\n')
                k += src[k] == '\\' ? 2 : 1;
            i = k + 1;
        } else {
            ++i;
        }
    }
    return code;
}

std::vector<SourceFile> sourceFiles(const fs::path& root, std::initializer_list<const char*> folders) {
    std::vector<SourceFile> files;
    for (const char* folder : folders) {
        if (!fs::exists(root / folder)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            if (!entry.is_regular_file()) continue;
            const std::string ext = entry.path().extension().string();
            if (ext != ".cpp" && ext != ".h" && ext != ".inc" && ext != ".def") continue;
            files.push_back({fs::relative(entry.path(), root).generic_string(), withoutComments(readFile(entry.path()))});
        }
    }
    // Directory iteration has no specified order, so sorting keeps results the same between
    // machines.
    std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.rel < b.rel; });
    return files;
}

int lineAt(const std::string& text, size_t offset) {
    return 1 + int(std::count(text.begin(), text.begin() + std::ptrdiff_t(std::min(offset, text.size())), '\n'));
}

// Depth starts at 0, so `open` must be on the brace itself: "{a{}b}" from 0 returns 6.
size_t blockEnd(const std::string& code, size_t open) {
    int depth = 0;
    for (size_t i = open; i < code.size(); ++i) {
        if (code[i] == '{') ++depth;
        if (code[i] == '}' && --depth == 0) return i + 1;
    }
    return code.size();
}

std::string joinedLines(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines)
        all += l + "\n";
    return all;
}

} // namespace testsupport
