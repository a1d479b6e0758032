// config_store.cpp -- typed values parsed from text, and reading and writing halvo.ini.
#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "platform/config/config_local.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/regular_file.h"
#include "platform/savedir/savedir.h"

namespace {

// The store's own type numbers.
enum : int32_t { CFG_INT = 1, CFG_FLOAT = 2, CFG_UINT = 3, CFG_ENUM = 4, CFG_STRING = 5 };

constexpr int kPathSize = 1024;

struct ConfigEntry {
    char key[CONFIG_KEY_SIZE];
    int32_t sectionLen;
    int32_t type;
    void* storage;
    SettingValue min;
    SettingValue max;
    const ConfigEnumOption* options;
    int32_t optionCount;
    uint64_t capacity;
    // The text the settings file held for this key, and the line (of SettingsFile::lines) it came from.
    std::string fileValue;
    bool hasFileValue;
    int fileLine = -1;
    // What that text left in the setting, and whether it was taken as written: while the setting still
    // holds it, saves leave the file's line as the user spelled it.
    SettingValue loadedValue;
    std::string loadedText;
    bool loadedExactly;
    // A value stored for this run only (configPinForRun): while the entry still holds pinnedValue,
    // saves write the file's text, else the value it held before the pin.
    bool pinned;
    SettingValue pinnedValue;
    SettingValue prePinValue;
    // The file's text could not be taken as written (not a number, not an option, out of range):
    // while the entry still holds keptValue, saves write the user's text back unchanged.
    bool keepFileText;
    SettingValue keptValue;
};

// How a text was taken by a setter.
enum class Taken { Exactly, Clamped, Refused };

// halvo.ini as read: a save rewrites only the lines of settings whose values changed and keeps every
// other line (comments, blank lines, lines it cannot parse, keys and sections nobody registered) as it
// was, in its place.
struct FileLine {
    std::string text; // without its line feed; a carriage return before it stays
    std::string section;
    bool header;
};

struct SettingsFile {
    bool loaded = false; // false: a save writes a fresh file with every setting
    bool byteOrderMark = false;
    bool finalNewline = true;
    std::vector<FileLine> lines;
};

ConfigEntry s_entries[CONFIG_MAX_ENTRIES];
int s_numEntries = 0;
SettingsFile s_file;
bool s_configSaveSuppressed = false;
// halvo.ini exists but could not be read: the run goes on with the defaults and never writes it.
bool s_configUnreadable = false;

int32_t sectionLengthOf(const char* key) {
    const char* dot = std::strrchr(key, '.');
    return dot ? static_cast<int32_t>(dot - key) : 0;
}

void copyText(char* dst, size_t size, const char* src) { std::snprintf(dst, size, "%s", src ? src : ""); }

ConfigEntry* findEntry(const char* key) {
    for (int i = 0; i < s_numEntries; ++i)
        if (strcasecmp(s_entries[i].key, key) == 0) return &s_entries[i];
    return nullptr;
}

ConfigEntry* registerEntry(const char* key, int32_t type, void* storage) {
    if (!key) return nullptr;
    char cut[CONFIG_KEY_SIZE];
    copyText(cut, sizeof cut, key);
    ConfigEntry* e = findEntry(cut);
    if (!e) {
        if (s_numEntries >= CONFIG_MAX_ENTRIES) return nullptr;
        e = &s_entries[s_numEntries++];
        *e = ConfigEntry{};
        copyText(e->key, sizeof e->key, cut);
        e->sectionLen = sectionLengthOf(e->key);
    }
    e->type = type;
    e->storage = storage;
    return e;
}

// A whole integer: an optional sign, then decimal digits or "0x" and hex digits, nothing else.
bool wholeInteger(const char* text, long long* out) {
    const char* p = text;
    if (*p == '+' || *p == '-') ++p;
    const bool hex = p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    const char* digits = hex ? p + 2 : p;
    if (!std::isxdigit(static_cast<unsigned char>(*digits)) || (!hex && !std::isdigit(static_cast<unsigned char>(*digits))))
        return false;
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, hex ? 16 : 10);
    if (*end != '\0') return false;
    *out = errno == ERANGE ? (text[0] == '-' ? LLONG_MIN : LLONG_MAX) : v;
    return true;
}

// A whole finite decimal number ("1,3", "7O", "two", "" and "nan" are not).
bool wholeFloat(const char* text, double* out) {
    const char* p = text;
    if (*p == '+' || *p == '-') ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p)) && !(*p == '.' && std::isdigit(static_cast<unsigned char>(p[1]))))
        return false;
    char* end = nullptr;
    const double v = std::strtod(text, &end);
    if (*end != '\0' || !std::isfinite(v) || std::fabs(v) > FLT_MAX) return false;
    *out = v;
    return true;
}

// Where a refused or clamped value came from, for its line: the settings file, or a set made by
// the command line, the environment or the launcher (source null).
struct SetSource {
    const char* file;
};

void printRefused(const SetSource& src, const char* key, const char* text, const char* what) {
    if (src.file)
        std::fprintf(stderr, "[CONFIG] %s: %s=%s is not %s; the default is used for this run and the file keeps the "
                             "text.\n", src.file, key, text, what);
    else std::fprintf(stderr, "[CONFIG] %s=%s is not %s; the value is not changed.\n", key, text, what);
}

void printClamped(const SetSource& src, const char* key, const char* text, const char* range, const char* used) {
    if (src.file)
        std::fprintf(stderr, "[CONFIG] %s: %s=%s is outside %s; %s is used for this run and the file keeps the text.\n",
                     src.file, key, text, range, used);
    else std::fprintf(stderr, "[CONFIG] %s=%s is outside %s; %s is used.\n", key, text, range, used);
}

template <typename T>
Taken store(ConfigEntry& e, T v) {
    if (e.storage) *static_cast<T*>(e.storage) = v;
    return Taken::Exactly;
}

// An integer setting of type T, limited to [lo, hi].
template <typename T>
Taken setWhole(ConfigEntry& e, const char* key, const char* text, const SetSource& src, long long lo, long long hi) {
    long long read = 0;
    if (!wholeInteger(text, &read)) {
        printRefused(src, key, text, "a whole number");
        return Taken::Refused;
    }
    const T v = static_cast<T>(read < lo ? lo : read > hi ? hi : read);
    store(e, v);
    if (static_cast<long long>(v) == read) return Taken::Exactly;
    char range[64], used[32];
    std::snprintf(range, sizeof range, "%lld to %lld", lo, hi);
    std::snprintf(used, sizeof used, "%lld", static_cast<long long>(v));
    printClamped(src, key, text, range, used);
    return Taken::Clamped;
}

Taken setInt(ConfigEntry& e, const char* key, const char* text, const SetSource& src) {
    const bool ranged = e.min.i < e.max.i;
    return setWhole<int32_t>(e, key, text, src, ranged ? e.min.i : INT32_MIN, ranged ? e.max.i : INT32_MAX);
}

Taken setUInt(ConfigEntry& e, const char* key, const char* text, const SetSource& src) {
    const bool ranged = e.min.u < e.max.u;
    return setWhole<uint32_t>(e, key, text, src, ranged ? e.min.u : 0, ranged ? e.max.u : UINT32_MAX);
}

Taken setFloat(ConfigEntry& e, const char* key, const char* text, const SetSource& src) {
    double read = 0;
    if (!wholeFloat(text, &read)) {
        printRefused(src, key, text, "a number");
        return Taken::Refused;
    }
    float v = static_cast<float>(read);
    if (e.min.f < e.max.f) v = v < e.min.f ? e.min.f : (v > e.max.f ? e.max.f : v);
    store(e, v);
    if (static_cast<double>(v) == static_cast<double>(static_cast<float>(read))) return Taken::Exactly;
    char range[64], used[32];
    std::snprintf(range, sizeof range, "%g to %g", static_cast<double>(e.min.f), static_cast<double>(e.max.f));
    std::snprintf(used, sizeof used, "%g", static_cast<double>(v));
    printClamped(src, key, text, range, used);
    return Taken::Clamped;
}

Taken setEnum(ConfigEntry& e, const char* key, const char* text, const SetSource& src) {
    for (int i = 0; i < e.optionCount && e.options; ++i)
        if (e.options[i].token && strcasecmp(e.options[i].token, text) == 0) return store(e, e.options[i].value);
    long long n = 0;
    if (wholeInteger(text, &n)) {
        for (int i = 0; i < e.optionCount && e.options; ++i)
            if (e.options[i].value == n) return store(e, e.options[i].value);
    }
    printRefused(src, key, text, "one of its options");
    return Taken::Refused;
}

Taken setString(ConfigEntry& e, const char* text) {
    if (!e.storage || e.capacity == 0) return Taken::Exactly;
    char* buf = static_cast<char*>(e.storage);
    size_t n = std::strlen(text);
    if (n > e.capacity - 1) n = static_cast<size_t>(e.capacity - 1);
    for (size_t i = 0; i < n; ++i) buf[i] = (text[i] == '\r' || text[i] == '\n') ? ' ' : text[i];
    buf[n] = '\0';
    return Taken::Exactly;
}

Taken parseInto(ConfigEntry& e, const char* key, const char* text, const SetSource& src) {
    switch (e.type) {
    case CFG_INT: return setInt(e, key, text, src);
    case CFG_FLOAT: return setFloat(e, key, text, src);
    case CFG_UINT: return setUInt(e, key, text, src);
    case CFG_ENUM: return setEnum(e, key, text, src);
    case CFG_STRING: return setString(e, text);
    default: return Taken::Exactly;
    }
}

// A file value refused outright gives the setting its default (a value an earlier line of the
// file set would not be the default).
void useDefault(ConfigEntry& e) {
    const SettingRecord* rec = settingsFind(e.key);
    if (rec && e.storage && e.type != CFG_STRING) std::memcpy(e.storage, &rec->defaultValue, sizeof rec->defaultValue);
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string strip(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

// ---- saving

std::string sectionOf(const char* key, size_t sectionLen) {
    return sectionLen >= 1 ? std::string(key, sectionLen) : std::string("General");
}

const char* keyAfterSection(const char* key, size_t sectionLen) { return sectionLen > 0 ? key + sectionLen + 1 : key; }

void appendf(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    va_list ap2;
    va_copy(ap2, ap);
    int n = std::vsnprintf(nullptr, 0, fmt, ap);
    va_end(ap);
    if (n > 0) {
        size_t old = out.size();
        out.resize(old + static_cast<size_t>(n) + 1);
        std::vsnprintf(out.data() + old, static_cast<size_t>(n) + 1, fmt, ap2);
        out.resize(old + static_cast<size_t>(n));
    }
    va_end(ap2);
}

// A numeric or enum value given as its 32 bits, or a string's text, as a save writes it.
std::string valueText(const ConfigEntry& e, SettingValue v, const char* text) {
    std::string out;
    switch (e.type) {
    case CFG_INT:
        if (e.min.i < e.max.i) v.i = v.i < e.min.i ? e.min.i : (v.i > e.max.i ? e.max.i : v.i);
        appendf(out, "%d", v.i);
        break;
    case CFG_FLOAT:
        if (std::isnan(v.f)) v.f = e.min.f;
        if (e.min.f < e.max.f) v.f = v.f < e.min.f ? e.min.f : (v.f > e.max.f ? e.max.f : v.f);
        appendf(out, "%g", static_cast<double>(v.f));
        break;
    case CFG_UINT:
        if (e.min.u < e.max.u) v.u = v.u < e.min.u ? e.min.u : (v.u > e.max.u ? e.max.u : v.u);
        appendf(out, "%u", v.u);
        break;
    case CFG_ENUM: {
        const ConfigEnumOption* match = nullptr;
        for (int i = 0; i < e.optionCount && e.options && !match; ++i)
            if (e.options[i].value == v.i) match = &e.options[i];
        if (match && match->token) out = match->token;
        else appendf(out, "%d", v.i);
        break;
    }
    case CFG_STRING: out = text ? text : ""; break;
    default: break;
    }
    return out;
}

SettingValue currentValue(const ConfigEntry& e) {
    SettingValue v{};
    if (!e.storage || e.type == CFG_STRING) return v;
    std::memcpy(&v, e.storage, sizeof v);
    return v;
}

const char* currentText(const ConfigEntry& e) {
    return (e.type == CFG_STRING && e.storage) ? static_cast<const char*>(e.storage) : "";
}

bool sameBits(SettingValue a, SettingValue b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// What a save writes for one setting: the file's own line unchanged, or a value.
struct SaveChoice {
    bool keepFileLine;
    SettingValue value;
    std::string text; // string settings
};

SaveChoice chooseSaved(const ConfigEntry& e) {
    const SettingRecord* rec = settingsFind(e.key);
    if (rec && rec->overrideSource == SETTING_SOURCE_ENV) {
        // The environment's value stays out of the file: keep what the file said, else the default.
        return {e.hasFileValue, rec->defaultValue, rec->defaultText ? rec->defaultText : ""};
    }
    const SettingValue now = currentValue(e);
    if (e.keepFileText && e.hasFileValue && sameBits(now, e.keptValue)) return {true, now, {}};
    if (e.pinned && sameBits(now, e.pinnedValue)) {
        // A value pinned for this run stays out of the file too, unless the user changed it since.
        return {e.hasFileValue, e.prePinValue, {}};
    }
    if (e.hasFileValue && e.loadedExactly) {
        const bool unchanged = e.type == CFG_STRING ? e.loadedText == currentText(e) : sameBits(now, e.loadedValue);
        if (unchanged) return {true, now, {}};
    }
    return {false, now, currentText(e)};
}

// A setting the file does not hold is added only when its value is not the default: the file then
// reads back the same without growing lines the user never wrote.
bool worthAdding(const ConfigEntry& e, const SaveChoice& c) {
    const SettingRecord* rec = settingsFind(e.key);
    if (!rec) return true;
    if (e.type == CFG_STRING) return c.text != (rec->defaultText ? rec->defaultText : "");
    return valueText(e, c.value, nullptr) != valueText(e, rec->defaultValue, nullptr);
}

// The comment lines and the value line of one setting, as a fresh file holds them.
void appendEntryBlock(std::string& out, const ConfigEntry& e, const SaveChoice& c) {
    if (const SettingRecord* rec = settingsFind(e.key)) {
        if (rec->label) appendf(out, "# %s\n", rec->label);
        if (rec->help) appendf(out, "# %s\n", rec->help);
        char def[SETTINGS_FORMAT_SIZE], range[SETTINGS_FORMAT_SIZE];
        settingsFormatDefaultValue(rec, def);
        settingsFormatRange(rec, range);
        appendf(out, "# type=%s scope=%s default=%s range=%s\n", settingsTypeName(rec->type),
                settingsScopeName(rec->scope), def, range);
    }
    const char* name = keyAfterSection(e.key, static_cast<size_t>(e.sectionLen));
    const std::string value = c.keepFileLine ? e.fileValue : valueText(e, c.value, c.text.c_str());
    appendf(out, "%s=%s\n", name, value.c_str());
}

// Every setting in registration order with its comments: the file written when there was none.
std::string buildFreshFileText() {
    std::string out;
    out += "# ORVEX -- Ostra game engine port -- configuration\n";
    out += "# Edit values below or delete this file to reset defaults.\n\n";
    bool havePrev = false;
    std::string prev;
    for (int i = 0; i < s_numEntries; ++i) {
        const ConfigEntry& e = s_entries[i];
        std::string section = sectionOf(e.key, static_cast<size_t>(e.sectionLen));
        if (!havePrev || strcasecmp(section.c_str(), prev.c_str()) != 0) {
            appendf(out, "\n[%s]\n", section.c_str());
            prev = section;
            havePrev = true;
        }
        appendEntryBlock(out, e, chooseSaved(e));
    }
    return out;
}

bool blankLine(const std::string& s) {
    for (char c : s)
        if (!isBlank(c)) return false;
    return true;
}

// The line with its value replaced: the key, the "=" and the spacing the user wrote stay.
std::string withValue(const std::string& line, const std::string& value) {
    size_t at = line.find('=') + 1;
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
    std::string out = line.substr(0, at) + value;
    if (!line.empty() && line.back() == '\r') out += '\r';
    return out;
}

// Where a setting of `section` that the file lacks goes: after the last line of the last block of that
// section that is not blank; -1 when the file has no such section.
int sectionEnd(const std::string& section) {
    const std::vector<FileLine>& lines = s_file.lines;
    int end = -1;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].header) {
            if (strcasecmp(lines[i].section.c_str(), section.c_str()) == 0) end = static_cast<int>(i);
        } else if (end >= 0 && strcasecmp(lines[i].section.c_str(), section.c_str()) == 0 && !blankLine(lines[i].text)) {
            end = static_cast<int>(i);
        }
    }
    return end;
}

// The file as read, each changed setting's line rewritten in place and the settings it lacks added
// under their sections.
std::string buildRewrittenFileText() {
    const std::vector<FileLine>& lines = s_file.lines;
    std::vector<std::string> text(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) text[i] = lines[i].text;
    std::vector<std::string> after(lines.size()); // blocks added after line i
    std::string atEnd;                             // sections the file does not have
    std::string openSection;
    for (int i = 0; i < s_numEntries; ++i) {
        const ConfigEntry& e = s_entries[i];
        const SaveChoice c = chooseSaved(e);
        if (e.hasFileValue && e.fileLine >= 0 && static_cast<size_t>(e.fileLine) < lines.size()) {
            if (!c.keepFileLine) text[e.fileLine] = withValue(lines[e.fileLine].text, valueText(e, c.value, c.text.c_str()));
            continue;
        }
        if (c.keepFileLine || !worthAdding(e, c)) continue;
        const std::string section = sectionOf(e.key, static_cast<size_t>(e.sectionLen));
        const int end = sectionEnd(section);
        if (end >= 0) {
            appendEntryBlock(after[end], e, c);
            continue;
        }
        if (strcasecmp(openSection.c_str(), section.c_str()) != 0) {
            appendf(atEnd, "\n[%s]\n", section.c_str());
            openSection = section;
        }
        appendEntryBlock(atEnd, e, c);
    }
    std::string out = s_file.byteOrderMark ? "\xEF\xBB\xBF" : "";
    for (size_t i = 0; i < lines.size(); ++i) {
        out += text[i];
        if (i + 1 < lines.size() || s_file.finalNewline || !after[i].empty() || !atEnd.empty()) out += '\n';
        out += after[i];
    }
    if (!atEnd.empty() && !lines.empty() && blankLine(lines.back().text) && atEnd[0] == '\n') atEnd.erase(0, 1);
    out += atEnd;
    return out;
}

std::string buildFileText() { return s_file.loaded ? buildRewrittenFileText() : buildFreshFileText(); }

enum class LoadResult { Loaded, Missing, TooLarge, Unreadable };

void printTooLarge(const char* path) {
    std::printf("[CONFIG] %s is larger than %d bytes; it is neither loaded nor rewritten.\n", path,
                CONFIG_FILE_MAX_BYTES);
}

// The whole file, read only when it is a regular file within the size limit. Only a file that is
// not there is missing; one that is there but cannot be read (permissions, a loop of links, a
// folder or FIFO in its place, an I/O error) is Unreadable, with errno's value in *errnum.
LoadResult readSettingsFile(const char* path, std::string* text, int* errnum) {
    const int fd = platformOpenRegularFileAt(AT_FDCWD, path, 0);
    if (fd < 0) {
        *errnum = errno;
        return errno == ENOENT ? LoadResult::Missing : LoadResult::Unreadable;
    }
    struct stat st {};
    if (fstat(fd, &st) == 0 && st.st_size > CONFIG_FILE_MAX_BYTES) {
        close(fd);
        return LoadResult::TooLarge;
    }
    // Read one byte past the limit so that a file that grew since fstat is still caught. The buffer
    // follows the file's size, not the limit: filling a megabyte for a file of a few hundred bytes cost
    // more than reading it.
    const size_t cap = static_cast<size_t>(CONFIG_FILE_MAX_BYTES) + 1;
    text->clear();
    size_t got = 0;
    for (size_t want = st.st_size > 0 ? static_cast<size_t>(st.st_size) + 1 : 4096;; want *= 2) {
        text->resize(want < cap ? want : cap);
        bool end = false;
        while (got < text->size()) {
            const ssize_t n = read(fd, text->data() + got, text->size() - got);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                *errnum = errno;
                close(fd);
                return LoadResult::Unreadable;
            }
            if (n == 0) {
                end = true;
                break;
            }
            got += static_cast<size_t>(n);
        }
        if (end || text->size() >= cap) break;
    }
    close(fd);
    if (got > static_cast<size_t>(CONFIG_FILE_MAX_BYTES)) return LoadResult::TooLarge;
    text->resize(got);
    return LoadResult::Loaded;
}

// Reads one line into the settings; the line itself is kept in s_file whatever it holds.
void parseLine(const char* path, const std::string& raw, std::string& section, bool& haveSection) {
    const int lineIndex = static_cast<int>(s_file.lines.size());
    s_file.lines.push_back(FileLine{raw, haveSection ? section : std::string(), false});
    const std::string s = strip(raw);
    if (s.empty() || s[0] == '#' || s[0] == ';') return;
    if (s[0] == '[') {
        const size_t close = s.find(']');
        if (close == std::string::npos) return;
        section = s.substr(1, close - 1);
        haveSection = true;
        s_file.lines.back().section = section;
        s_file.lines.back().header = true;
        return;
    }
    const size_t eq = s.find('=');
    if (eq == std::string::npos) return;
    const std::string key = strip(s.substr(0, eq));
    const std::string value = strip(s.substr(eq + 1));
    const std::string fullKey = haveSection ? section + "." + key : key;
    ConfigEntry* e = findEntry(fullKey.c_str());
    if (!e) return; // a key nobody registered: its line stays as it is
    const Taken taken = parseInto(*e, fullKey.c_str(), value.c_str(), SetSource{path});
    if (taken == Taken::Refused) useDefault(*e);
    e->fileValue = value;
    e->hasFileValue = true;
    e->fileLine = lineIndex;
    e->loadedValue = currentValue(*e);
    e->loadedText = currentText(*e);
    e->loadedExactly = taken == Taken::Exactly;
    e->keepFileText = taken != Taken::Exactly;
    e->keptValue = e->loadedValue;
}

void forgetFile() {
    s_file = SettingsFile{};
    for (int i = 0; i < s_numEntries; ++i) {
        ConfigEntry& e = s_entries[i];
        e.hasFileValue = false;
        e.keepFileText = false;
        e.loadedExactly = false;
        e.fileLine = -1;
        e.fileValue.clear();
        e.loadedText.clear();
    }
}

LoadResult loadSettings(const char* path, int* errnum) {
    if (!path) return LoadResult::Missing;
    std::string text;
    const LoadResult r = readSettingsFile(path, &text, errnum);
    if (r == LoadResult::TooLarge) printTooLarge(path);
    if (r == LoadResult::Missing) forgetFile();
    if (r != LoadResult::Loaded) return r;
    forgetFile();
    s_file.loaded = true;

    // A byte-order mark some editors put first is not part of the first line.
    s_file.byteOrderMark = text.compare(0, 3, "\xEF\xBB\xBF") == 0;
    size_t pos = s_file.byteOrderMark ? 3 : 0;
    s_file.finalNewline = text.empty() || text.back() == '\n';
    std::string section;
    bool haveSection = false;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        parseLine(path, text.substr(pos, end - pos), section, haveSection);
        pos = end + 1;
    }
    return LoadResult::Loaded;
}

} // namespace

void configRegisterInt(const char* key, int32_t* storage, int32_t min, int32_t max) {
    if (ConfigEntry* e = registerEntry(key, CFG_INT, storage)) {
        e->min.i = min;
        e->max.i = max;
    }
}

void configRegisterUInt(const char* key, uint32_t* storage, uint32_t min, uint32_t max) {
    if (ConfigEntry* e = registerEntry(key, CFG_UINT, storage)) {
        e->min.u = min;
        e->max.u = max;
    }
}

void configRegisterFloat(const char* key, float* storage, float min, float max) {
    if (ConfigEntry* e = registerEntry(key, CFG_FLOAT, storage)) {
        e->min.f = min;
        e->max.f = max;
    }
}

void configRegisterEnum(const char* key, int32_t* storage, const ConfigEnumOption* options, int count) {
    if (ConfigEntry* e = registerEntry(key, CFG_ENUM, storage)) {
        e->options = options;
        e->optionCount = options ? count : 0;
    }
}

void configRegisterString(const char* key, char* buffer, size_t capacity) {
    if (ConfigEntry* e = registerEntry(key, CFG_STRING, buffer)) e->capacity = capacity;
}

int configHasKey(const char* key) { return key && findEntry(key) ? 1 : 0; }

int configSetValue(const char* key, const char* text) {
    if (!key || !text) return 0;
    ConfigEntry* e = findEntry(key);
    if (!e) return 0;
    const Taken taken = parseInto(*e, key, text, SetSource{nullptr});
    if (taken == Taken::Refused) return 0;
    e->keepFileText = false; // a value set since the load is saved as it is
    return 1;
}

int configLoad(const char* path) {
    int errnum = 0;
    return loadSettings(path, &errnum) == LoadResult::Loaded ? 1 : 0;
}

void configInit() {
    char path[kPathSize];
    copyText(path, sizeof path, savedirPath(CONFIG_FILE_NAME));
    int errnum = 0;
    const LoadResult r = loadSettings(path, &errnum);
    s_configUnreadable = r == LoadResult::Unreadable;
    if (r == LoadResult::Loaded) {
        std::printf("[CONFIG] Loaded %s (%d settings)\n", path, s_numEntries);
        return;
    }
    if (r == LoadResult::TooLarge) return; // defaults for this run; the file stays as it is
    if (r == LoadResult::Unreadable) {
        std::fprintf(stderr, "[CONFIG] Cannot read %s: %s; running on the defaults and saving no settings this run.\n",
                     path, platformOpenRegularFileReason(errnum));
        return;
    }
    if (s_configSaveSuppressed) {
        std::printf("[CONFIG] No config file found; this session writes none.\n");
        return;
    }
    std::printf("[CONFIG] No config file found, writing defaults.\n");
    configSave();
}

int configSave() {
    if (s_configSaveSuppressed) return 1;
    char path[kPathSize];
    copyText(path, sizeof path, savedirPath(CONFIG_FILE_NAME));
    if (s_configUnreadable) {
        std::printf("[CONFIG] Not saving %s: it could not be read, so it is left as it is.\n", path);
        return 0;
    }
    std::string text = buildFileText();
    struct stat st;
    const bool bigTarget = stat(path, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > CONFIG_FILE_MAX_BYTES;
    if (bigTarget || text.size() > static_cast<size_t>(CONFIG_FILE_MAX_BYTES)) {
        std::printf("[CONFIG] Not saving %s: settings files are limited to %d bytes; the file is left untouched.\n",
                    path, CONFIG_FILE_MAX_BYTES);
        return 0;
    }
    AtomicFileError err;
    if (!platformWriteFileAtomicEx(path, text.data(), text.size(), &err)) {
        const char* why = platformAtomicFileReason(err);
        switch (err.stage) {
        case AtomicFileStage::Open: std::printf("[CONFIG] Failed to save %s: %s\n", err.tmpPath.c_str(), why); break;
        case AtomicFileStage::Replace:
        case AtomicFileStage::Target: std::printf("[CONFIG] Failed to replace %s: %s\n", path, why); break;
        default: std::printf("[CONFIG] Failed to finish writing %s: %s\n", err.tmpPath.c_str(), why); break;
        }
        return 0;
    }
    std::printf("[CONFIG] Saved %s\n", path);
    return 1;
}

int configPinForRun(const char* key, SettingValue value) {
    ConfigEntry* e = key ? findEntry(key) : nullptr;
    if (!e || !e->storage || e->type == CFG_STRING) return 0;
    if (!e->pinned) e->prePinValue = currentValue(*e);
    e->pinned = true;
    e->pinnedValue = value;
    std::memcpy(e->storage, &value, sizeof value);
    return 1;
}

void configDropKeptFileTexts() {
    for (int i = 0; i < s_numEntries; ++i) s_entries[i].keepFileText = false;
}

void configSetSaveSuppressed(int flag) { s_configSaveSuppressed = flag != 0; }

int configIsSaveSuppressed() { return s_configSaveSuppressed ? 1 : 0; }

void configClearForTest() {
    for (int i = 0; i < s_numEntries; ++i) s_entries[i] = ConfigEntry{};
    s_numEntries = 0;
    s_file = SettingsFile{};
    s_configSaveSuppressed = false;
    s_configUnreadable = false;
}
