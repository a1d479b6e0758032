// text_diag.cpp -- the text audit (JSON lines of drawn text and glyphs) and the glyph dump (PGM files)
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "game/text/text_local.h"
#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "platform/fs/regular_file.h"
#include "platform/fs/run_outputs.h"

namespace {

// Records drawn text as JSON lines and writes font glyphs out as greyscale pictures, both
// controlled by environment switches. The drawing code asks textAuditActive first; that call opens
// or replaces the log when the switches have changed and checks the budget and frame range. The
// render and glyph writers then use the file in s_audit without testing it, so they may be called
// only after a true answer. textDumpGlyphs is separate and shares none of that state.
constexpr int32_t kDefaultBudget = 12000;
// Counts source bytes, not the longer escaped output.
constexpr size_t kAuditTextBytes = 512;
constexpr int kDumpMaxSide = 128;

struct Audit {
    uint32_t generation = 0; // the registry's generation the switches were read at (0: never)
    std::string path;        // the file open now
    bool closeHooked = false;
    FILE* file = nullptr;
    int32_t budget = 0;
    int32_t frameMin = 0;
    int32_t frameMax = INT_MAX;
    bool glyphs = false;
};
Audit s_audit;

// The switch's decimal number (unset or empty: the fallback), kept within 32 bits.
int32_t envInt(const PortSwitchDec& s, int32_t fallback) {
    // The number is clamped as 64-bit before narrowing, so 5000000000 becomes INT32_MAX instead of
    // wrapping.
    return int32_t(std::clamp<int64_t>(s.loose().value_or(fallback), INT32_MIN, INT32_MAX));
}

// Runs both on a change of path and at exit, so it must cope with no open file. The stream is
// taken off the tracking list before fclose makes the pointer invalid.
void closeAudit() {
    if (s_audit.file != nullptr) {
        platformForgetOutputStream(s_audit.file);
        std::fclose(s_audit.file);
    }
    s_audit.file = nullptr;
}

// Opens the file the switch names now. A reading of the same path keeps the open file and what is
// left of its budget, so a change to an unrelated switch never truncates a run's audit.
void openAudit() {
    // Stored before anything can fail, so a path that does not open is tried again only after the
    // switches change, not at each drawn string.
    s_audit.generation = g_port_env_generation;
    const char* named = sw::HALVO_TEXT_AUDIT.text();
    const std::string path = named != nullptr ? named : "";
    // The budget, frame range and glyph switches are not read again on this path; they take effect
    // when a file is next opened.
    if (s_audit.file != nullptr && path == s_audit.path) return;
    closeAudit();
    s_audit.path.clear();
    if (path.empty()) return;
    s_audit.file = platformOpenOutputStream(path.c_str(), false);
    if (s_audit.file == nullptr) {
        // The reason is taken from errno straight away, before the fprintf below can change it.
        const char* why = platformOpenRegularFileReason(errno);
        std::fprintf(stderr, "[TEXT-AUDIT] failed to open %s: %s\n", path.c_str(), why);
        platformOutputFailed(nullptr, path.c_str(), why);
        return;
    }
    s_audit.path = path;
    platformTrackOutputStream(s_audit.file, path.c_str());
    // The exit hook is registered once, however often the file is replaced.
    if (!s_audit.closeHooked) std::atexit(closeAudit);
    s_audit.closeHooked = true;
    s_audit.budget = envInt(sw::HALVO_TEXT_AUDIT_BUDGET, kDefaultBudget);
    // Zero or a negative number means practically no limit.
    if (s_audit.budget <= 0) s_audit.budget = INT_MAX;
    s_audit.frameMin = envInt(sw::HALVO_TEXT_AUDIT_FRAME_MIN, 0);
    s_audit.frameMax = envInt(sw::HALVO_TEXT_AUDIT_FRAME_MAX, INT_MAX);
    s_audit.glyphs = sw::HALVO_TEXT_GLYPH_AUDIT.present();
    // This line is not charged to the budget, as it does not go through spend.
    std::fprintf(s_audit.file, "{\"scope\":\"text\",\"event\":\"meta\",\"frame\":%d,\"budget\":%d}\n",
                 g_frame_count_diag, s_audit.budget);
    std::fflush(s_audit.file);
}

// Flushing after each record keeps the log complete up to the last one if the program stops
// abruptly. Render and glyph records draw on the same budget.
void spend() {
    std::fflush(s_audit.file);
    s_audit.budget--;
}

void writeJsonText(FILE* f, const char* text) {
    std::fputc('"', f);
    size_t n = 0;
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(text); *p != 0; p++, n++) {
        // Tested before the byte is written, so a text of exactly 512 bytes is complete and gets
        // no dots.
        if (n == kAuditTextBytes) {
            std::fputs("...", f);
            break;
        }
        switch (*p) {
        case '\t': std::fputs("\\t", f); break;
        case '\n': std::fputs("\\n", f); break;
        case '\r': std::fputs("\\r", f); break;
        case '"': std::fputs("\\\"", f); break;
        case '\\': std::fputs("\\\\", f); break;
        default:
            if (*p >= 0x20) {
                // Bytes from 0x80 up are written raw, so two-byte characters appear in the log as
                // their original bytes.
                std::fputc(*p, f);
            } else {
                std::fprintf(f, "\\u%04x", *p);
            }
        }
    }
    std::fputc('"', f);
}

// Recognises a font by the address of its glyph table, so a copy elsewhere in memory is reported
// as unknown.
const char* fontName(const FontChar* chars) {
    if (chars != nullptr && chars == ptrFontSmallChars) return "small";
    if (chars != nullptr && chars == ptrFontLargeChars) return "large";
    return "unknown";
}

} // namespace

bool textAuditActive() {
    if (s_audit.generation != g_port_env_generation) openAudit();
    return s_audit.file != nullptr && s_audit.budget > 0 && g_frame_count_diag >= s_audit.frameMin &&
           g_frame_count_diag <= s_audit.frameMax;
}

// Current only after textAuditActive has run, and it can stay true after the file is closed, so
// test both.
bool textAuditGlyphsOn() { return s_audit.glyphs; }

// Some keys differ from the argument names: view_x and view_y hold the clip size cut to 16 bits
// (40000 shows as -25536), and clip_x holds the vertical offset.
void textAuditRender(const char* kind, int32_t x, int32_t y, int32_t clipWidth, int32_t clipHeight, int32_t yOffset,
                     int32_t lineHeight, uint32_t color, uint32_t glow, const FontChar* chars, const char* text) {
    std::fprintf(s_audit.file,
                 "{\"scope\":\"text\",\"event\":\"render\",\"kind\":\"%s\",\"frame\":%d,\"x\":%d,\"y\":%d,"
                 "\"view_x\":%d,\"view_y\":%d,\"clip_x\":%d,\"lineheight\":%d,\"color\":\"0x%08X\",\"glow\":\"0x%08X\","
                 "\"font\":\"%s\",\"text\":",
                 kind, g_frame_count_diag, x, y, int16_t(clipWidth), int16_t(clipHeight), yOffset, lineHeight, color,
                 glow, fontName(chars));
    writeJsonText(s_audit.file, text);
    std::fputs("}\n", s_audit.file);
    spend();
}

// Here y is the pen plus the vertical offset, before the glyph's baseline is added. A glow glyph
// is logged once, not once per copy.
void textAuditGlyph(const char* kind, int32_t x, int32_t y, const FontChar* g) {
    std::fprintf(s_audit.file,
                 "{\"scope\":\"text\",\"event\":\"glyph\",\"kind\":\"%s\",\"frame\":%d,\"x\":%d,\"y\":%d,\"index\":%u,"
                 "\"baseline\":%d,\"width\":%u,\"height\":%u,\"kerningindex\":%d,\"pixeldata\":\"%p\"}\n",
                 kind, g_frame_count_diag, x, y, g->index, g->baseline, uint32_t(g->width), g->height, g->kerningindex,
                 static_cast<const void*>(g->pixeldata));
    spend();
}

void textDumpGlyphs(const char* font, const FontChar* chars) {
    const char* dir = sw::HALVO_DUMP_TEXT_GLYPHS.text();
    const char* only = sw::HALVO_DUMP_TEXT_GLYPH_CHARS.text();
    if (dir == nullptr || *dir == 0 || chars == nullptr) return;
    std::error_code ec;
    // An error here is not reported at once; a folder that could not be made shows up as a failed
    // open for each glyph.
    std::filesystem::create_directories(dir, ec);
    std::string all;
    if (only == nullptr) {
        for (int c = fontfmt::kFirstChar; c <= fontfmt::kLastChar; c++) all.push_back(char(c));
    }
    const char* list = only != nullptr ? only : all.c_str();
    for (const uint8_t* p = reinterpret_cast<const uint8_t*>(list); *p != 0; p++) {
        // Keeps the table index in range when the list holds spaces or other bytes the font lacks.
        if (*p < fontfmt::kFirstChar || *p > fontfmt::kLastChar) continue;
        const FontChar& g = chars[*p - fontfmt::kFirstChar];
        if (g.pixeldata == nullptr || g.width <= 0 || g.height == 0 || g.width > kDumpMaxSide ||
            g.height > uint32_t(kDumpMaxSide)) {
            continue;
        }
        char path[4096];
        // The character is written as hex because some, such as '/', cannot stand in a file name;
        // '/' becomes 2F.
        std::snprintf(path, sizeof path, "%s/%s_%02X.pgm", dir, font, unsigned(*p));
        FILE* f = platformOpenOutputStream(path, false);
        if (f == nullptr) {
            platformOutputFailed("[TEXT-AUDIT]", path, platformOpenRegularFileReason(errno));
            continue;
        }
        std::fprintf(f, "P5\n%u %u\n255\n", unsigned(g.width), g.height);
        const uint32_t row = fontfmt::rowBytes(uint32_t(g.width));
        // Steps by the stored row size but writes only the visible width, so any row padding stays
        // out of the picture.
        for (uint32_t r = 0; r < g.height; r++) std::fwrite(g.pixeldata + r * row, 1, size_t(g.width), f);
        // A short write (a full disk) leaves a cut picture: the run was asked for it, so it fails.
        const bool shortWrite = std::ferror(f) != 0;
        // fclose stands first so that it runs even after a failed write, and because its final
        // flush can fail too; ferror had to be read before it.
        if (std::fclose(f) != 0 || shortWrite) platformOutputFailed("[TEXT-AUDIT]", path, "write error");
    }
}
