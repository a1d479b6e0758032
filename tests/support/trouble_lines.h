// trouble_lines.h -- the lines of a log that report something wrong: any line holding a trouble word
// (in any case) or starting with a prefix that only trouble prints, unless the allow list names it.
// Header-only.
#pragma once
#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <string_view>

namespace testsupport {

// Words that only a line about something wrong holds.
inline constexpr const char* kTroubleWords[] = {
    "error", "warning", "fatal", "failed", "not placed", "skipped", "outside", "out of range", "malformed",
};

// Lines that report something wrong without any of the words.
inline constexpr const char* kTroublePrefixes[] = {
    "[ZLIB]",                    // a compressed stream the decoder refused
    "[OB]",                      // a read past the end of a file
    "[LANG]",                    // a text asked for that is not there
    "[MEMP]",                    // an allocation or resize refused
    "[TEXLOAD][RENDER-HEALTH]",  // a texture that is not in the table or does not decode
    "[DYN][RENDER-HEALTH]",      // a display-list arena that overflowed
    "[TEXPOOL] hard overflow",   // a texture that found no room
    "[TEX-REJECT]", "[TEX-UPLOAD-FAIL]", "[TEX-DECODE-OOM]", // textures the renderer could not import
    "[GFX-BAD]", "[GFX-DL]", "[SEG_ADDR]", // display lists the walkers refused
    "[CRASH",
    "[HALVO-PC] Invalid", "[HALVO-PC] Unknown", "[SDL] Ignoring", "[tolvex] Ignoring",
};

// A line that holds a trouble word but is no trouble: the start of the line, and why it is allowed.
struct AllowedLine {
    const char* start;
    const char* reason;
};
// Runs of the standard image print no such line today: the always-printed diagnostic lines (the
// colour-scale and coverage lines of the renderer, the setup's list counts) hold none of the words.
// A line added here needs its reason.
inline constexpr std::array<AllowedLine, 0> kAllowedLines{};

inline bool isTroubleLine(std::string_view line) {
    for (const AllowedLine& a : kAllowedLines)
        if (line.starts_with(a.start)) return false;
    for (const char* prefix : kTroublePrefixes)
        if (line.starts_with(prefix)) return true;
    std::string lower(line);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    for (const char* word : kTroubleWords)
        if (lower.find(word) != std::string::npos) return true;
    return false;
}

// The log's trouble lines, each with its newline.
inline std::string troubleLines(std::string_view log) {
    std::string found;
    size_t at = 0;
    while (at < log.size()) {
        size_t end = log.find('\n', at);
        if (end == std::string_view::npos) end = log.size();
        const std::string_view line = log.substr(at, end - at);
        if (isTroubleLine(line)) found.append(line).append("\n");
        at = end + 1;
    }
    return found;
}

} // namespace testsupport
