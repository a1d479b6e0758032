// config_store.cpp -- typed values parsed from text, and reading and writing halvo.ini.
#include <cerrno>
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
#include <unordered_map>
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
    // The text the settings file held for this key; written back in place of a value that
    // came from the environment, so the environment never changes the file.
    std::string fileValue;
    bool hasFileValue;
    // A value stored for this run only (configPinForRun): while the entry still holds pinnedValue,
    // saves write the file's text, else the value it held before the pin.
    bool pinned;
    SettingValue pinnedValue;
    SettingValue prePinValue;
};

// A line of the settings file whose key nobody registered, kept as written for the next save.
struct ConfigUnknownEntry {
    std::string key; // the full key as read ("Section.Key", or the bare key before any section)
    size_t sectionLen;
    std::string value;
};

ConfigEntry s_entries[CONFIG_MAX_ENTRIES];
int s_numEntries = 0;
std::vector<ConfigUnknownEntry> s_unknownEntries;
std::unordered_map<std::string, size_t> s_unknownIndex; // lower-case key -> entry
bool s_configSaveSuppressed = false;

int32_t sectionLengthOf(const char* key) {
    const char* dot = std::strrchr(key, '.');
    return dot ? static_cast<int32_t>(dot - key) : 0;
}

std::string lowerCase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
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

int32_t clampLongToInt(long v) {
    if (v < INT32_MIN) return INT32_MIN;
    if (v > INT32_MAX) return INT32_MAX;
    return static_cast<int32_t>(v);
}

void setInt(ConfigEntry& e, const char* text) {
    int32_t v = clampLongToInt(std::strtol(text, nullptr, 0));
    if (e.min.i < e.max.i) v = v < e.min.i ? e.min.i : (v > e.max.i ? e.max.i : v);
    if (e.storage) *static_cast<int32_t*>(e.storage) = v;
}

void setUInt(ConfigEntry& e, const char* text) {
    unsigned long read = std::strtoul(text, nullptr, 0);
    uint32_t v = read > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(read);
    if (e.min.u < e.max.u) v = v < e.min.u ? e.min.u : (v > e.max.u ? e.max.u : v);
    if (e.storage) *static_cast<uint32_t*>(e.storage) = v;
}

void setFloat(ConfigEntry& e, const char* key, const char* text) {
    float v = static_cast<float>(std::strtod(text, nullptr));
    if (!std::isfinite(v)) {
        std::fprintf(stderr, "[config] WARNING: '%s=%s' is not a finite number; keeping previous value.\n", key, text);
        return;
    }
    if (e.min.f < e.max.f) v = v < e.min.f ? e.min.f : (v > e.max.f ? e.max.f : v);
    if (e.storage) *static_cast<float*>(e.storage) = v;
}

void setEnum(ConfigEntry& e, const char* key, const char* text) {
    for (int i = 0; i < e.optionCount && e.options; ++i) {
        if (e.options[i].token && strcasecmp(e.options[i].token, text) == 0) {
            if (e.storage) *static_cast<int32_t*>(e.storage) = e.options[i].value;
            return;
        }
    }
    char* end = nullptr;
    long n = std::strtol(text, &end, 0);
    if (end != text) {
        for (int i = 0; i < e.optionCount && e.options; ++i) {
            if (e.options[i].value == n) {
                if (e.storage) *static_cast<int32_t*>(e.storage) = e.options[i].value;
                return;
            }
        }
    }
    std::fprintf(stderr, "[config] WARNING: '%s=%s' is not a recognized option; keeping previous value.\n", key, text);
}

void setString(ConfigEntry& e, const char* text) {
    if (!e.storage || e.capacity == 0) return;
    char* buf = static_cast<char*>(e.storage);
    size_t n = std::strlen(text);
    if (n > e.capacity - 1) n = static_cast<size_t>(e.capacity - 1);
    for (size_t i = 0; i < n; ++i) buf[i] = (text[i] == '\r' || text[i] == '\n') ? ' ' : text[i];
    buf[n] = '\0';
}

void parseInto(ConfigEntry& e, const char* key, const char* text) {
    switch (e.type) {
    case CFG_INT: setInt(e, text); break;
    case CFG_FLOAT: setFloat(e, key, text); break;
    case CFG_UINT: setUInt(e, text); break;
    case CFG_ENUM: setEnum(e, key, text); break;
    case CFG_STRING: setString(e, text); break;
    default: break;
    }
}

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; }

std::string strip(const std::string& s) {
    size_t b = 0, e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

void keepUnknown(const std::string& key, const std::string& value) {
    const std::string lower = lowerCase(key);
    auto it = s_unknownIndex.find(lower);
    if (it != s_unknownIndex.end()) {
        s_unknownEntries[it->second].value = value;
        return;
    }
    const size_t dot = key.rfind('.');
    s_unknownIndex.emplace(lower, s_unknownEntries.size());
    s_unknownEntries.push_back({key, dot == std::string::npos ? 0 : dot, value});
}

void clearUnknown() {
    s_unknownEntries.clear();
    s_unknownIndex.clear();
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

// The value line for a numeric or enum value given as its 32 bits, or for a string's text.
void appendValueLine(std::string& out, const ConfigEntry& e, SettingValue v, const char* text) {
    const char* name = keyAfterSection(e.key, static_cast<size_t>(e.sectionLen));
    switch (e.type) {
    case CFG_INT:
        if (e.min.i < e.max.i) v.i = v.i < e.min.i ? e.min.i : (v.i > e.max.i ? e.max.i : v.i);
        appendf(out, "%s=%d\n", name, v.i);
        break;
    case CFG_FLOAT:
        if (std::isnan(v.f)) v.f = e.min.f;
        if (e.min.f < e.max.f) v.f = v.f < e.min.f ? e.min.f : (v.f > e.max.f ? e.max.f : v.f);
        appendf(out, "%s=%g\n", name, static_cast<double>(v.f));
        break;
    case CFG_UINT:
        if (e.min.u < e.max.u) v.u = v.u < e.min.u ? e.min.u : (v.u > e.max.u ? e.max.u : v.u);
        appendf(out, "%s=%u\n", name, v.u);
        break;
    case CFG_ENUM: {
        const ConfigEnumOption* match = nullptr;
        for (int i = 0; i < e.optionCount && e.options && !match; ++i)
            if (e.options[i].value == v.i) match = &e.options[i];
        if (match && match->token) appendf(out, "%s=%s\n", name, match->token);
        else appendf(out, "%s=%d\n", name, v.i);
        break;
    }
    case CFG_STRING: appendf(out, "%s=%s\n", name, text ? text : ""); break;
    default: break;
    }
}

SettingValue currentValue(const ConfigEntry& e) {
    SettingValue v{};
    if (!e.storage || e.type == CFG_STRING) return v;
    std::memcpy(&v, e.storage, sizeof v);
    return v;
}

bool sameBits(SettingValue a, SettingValue b) { return std::memcmp(&a, &b, sizeof a) == 0; }

void appendEntry(std::string& out, const ConfigEntry& e) {
    const SettingRecord* rec = settingsFind(e.key);
    if (rec) {
        if (rec->label) appendf(out, "# %s\n", rec->label);
        if (rec->help) appendf(out, "# %s\n", rec->help);
        char def[SETTINGS_FORMAT_SIZE], range[SETTINGS_FORMAT_SIZE];
        settingsFormatDefaultValue(rec, def);
        settingsFormatRange(rec, range);
        appendf(out, "# type=%s scope=%s default=%s range=%s\n", settingsTypeName(rec->type),
                settingsScopeName(rec->scope), def, range);
    }
    const char* name = keyAfterSection(e.key, static_cast<size_t>(e.sectionLen));
    if (rec && rec->overrideSource == SETTING_SOURCE_ENV) {
        // The environment's value stays out of the file: keep what the file said, else the default.
        if (e.hasFileValue) appendf(out, "%s=%s\n", name, e.fileValue.c_str());
        else appendValueLine(out, e, rec->defaultValue, rec->defaultText);
        return;
    }
    if (e.pinned && sameBits(currentValue(e), e.pinnedValue)) {
        // A value pinned for this run stays out of the file too, unless the user changed it since.
        if (e.hasFileValue) appendf(out, "%s=%s\n", name, e.fileValue.c_str());
        else appendValueLine(out, e, e.prePinValue, nullptr);
        return;
    }
    const char* text = (e.type == CFG_STRING && e.storage) ? static_cast<const char*>(e.storage) : nullptr;
    appendValueLine(out, e, currentValue(e), text);
}

// The kept lines grouped by section (compared without regard to case), in the order the file gave.
struct UnknownSections {
    std::vector<std::string> order;                                  // lower-case names
    std::unordered_map<std::string, std::vector<size_t>> entries;   // lower-case name -> entries
    std::unordered_map<std::string, bool> written;
};

UnknownSections groupUnknowns() {
    UnknownSections g;
    for (size_t i = 0; i < s_unknownEntries.size(); ++i) {
        const ConfigUnknownEntry& u = s_unknownEntries[i];
        const std::string lower = lowerCase(sectionOf(u.key.c_str(), u.sectionLen));
        auto& list = g.entries[lower];
        if (list.empty()) g.order.push_back(lower);
        list.push_back(i);
    }
    return g;
}

void appendUnknownsOf(std::string& out, UnknownSections& g, const std::string& section) {
    const std::string lower = lowerCase(section);
    auto it = g.entries.find(lower);
    if (it == g.entries.end() || g.written[lower]) return;
    for (size_t i : it->second) {
        const ConfigUnknownEntry& u = s_unknownEntries[i];
        out += keyAfterSection(u.key.c_str(), u.sectionLen);
        out += '=';
        out += u.value;
        out += '\n';
    }
    g.written[lower] = true;
}

std::string buildFileText() {
    std::string out;
    out += "# ORVEX -- Ostra game engine port -- configuration\n";
    out += "# Edit values below or delete this file to reset defaults.\n\n";
    UnknownSections unknowns = groupUnknowns();
    bool havePrev = false;
    std::string prev;
    for (int i = 0; i < s_numEntries; ++i) {
        const ConfigEntry& e = s_entries[i];
        std::string section = sectionOf(e.key, static_cast<size_t>(e.sectionLen));
        if (!havePrev || strcasecmp(section.c_str(), prev.c_str()) != 0) {
            if (havePrev) appendUnknownsOf(out, unknowns, prev);
            appendf(out, "\n[%s]\n", section.c_str());
            prev = section;
            havePrev = true;
        }
        appendEntry(out, e);
    }
    if (havePrev) appendUnknownsOf(out, unknowns, prev);
    // Sections nobody registered, each under one header of the spelling the file first used.
    for (const std::string& lower : unknowns.order) {
        if (unknowns.written[lower]) continue;
        const ConfigUnknownEntry& first = s_unknownEntries[unknowns.entries[lower].front()];
        out += "\n[" + sectionOf(first.key.c_str(), first.sectionLen) + "]\n";
        appendUnknownsOf(out, unknowns, lower);
    }
    return out;
}

enum class LoadResult { Loaded, Missing, TooLarge };

void printTooLarge(const char* path) {
    std::printf("[CONFIG] %s is larger than %d bytes; it is neither loaded nor rewritten.\n", path,
                CONFIG_FILE_MAX_BYTES);
}

// The whole file, read only when it is a regular file within the size limit.
LoadResult readSettingsFile(const char* path, std::string* text) {
    const int fd = platformOpenRegularFileAt(AT_FDCWD, path, 0);
    if (fd < 0) return LoadResult::Missing;
    struct stat st;
    if (fstat(fd, &st) == 0 && st.st_size > CONFIG_FILE_MAX_BYTES) {
        close(fd);
        return LoadResult::TooLarge;
    }
    // Read one byte past the limit so that a file that grew since fstat is still caught.
    text->resize(static_cast<size_t>(CONFIG_FILE_MAX_BYTES) + 1);
    size_t got = 0;
    while (got < text->size()) {
        const ssize_t n = read(fd, text->data() + got, text->size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    close(fd);
    if (got > static_cast<size_t>(CONFIG_FILE_MAX_BYTES)) return LoadResult::TooLarge;
    text->resize(got);
    return LoadResult::Loaded;
}

void parseLine(const std::string& raw, std::string& section, bool& haveSection, bool& sawMaster, bool& sawSfx) {
    const std::string s = strip(raw);
    if (s.empty() || s[0] == '#' || s[0] == ';') return;
    if (s[0] == '[') {
        const size_t close = s.find(']');
        if (close == std::string::npos) return;
        section = s.substr(1, close - 1);
        haveSection = true;
        return;
    }
    const size_t eq = s.find('=');
    if (eq == std::string::npos) return;
    const std::string key = strip(s.substr(0, eq));
    const std::string value = strip(s.substr(eq + 1));
    const std::string fullKey = haveSection ? section + "." + key : key;

    // The one-time volume migration looks at the exact spelling the file used.
    if (fullKey == "Audio.MasterVolume") sawMaster = true;
    if (fullKey == "Audio.SfxVolume") sawSfx = true;

    if (ConfigEntry* e = findEntry(fullKey.c_str())) {
        parseInto(*e, fullKey.c_str(), value.c_str());
        e->fileValue = value;
        e->hasFileValue = true;
    } else {
        keepUnknown(fullKey, value);
    }
}

LoadResult loadSettings(const char* path) {
    if (!path) return LoadResult::Missing;
    std::string text;
    const LoadResult r = readSettingsFile(path, &text);
    if (r == LoadResult::TooLarge) printTooLarge(path);
    if (r != LoadResult::Loaded) return r;
    clearUnknown();
    for (int i = 0; i < s_numEntries; ++i) {
        s_entries[i].hasFileValue = false;
        s_entries[i].fileValue.clear();
    }

    // A byte-order mark some editors put first is not part of the first line.
    size_t pos = text.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    std::string section;
    bool haveSection = false, sawMaster = false, sawSfx = false;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        parseLine(text.substr(pos, end - pos), section, haveSection, sawMaster, sawSfx);
        pos = end + 1;
    }

    if (sawMaster && !sawSfx) {
        ConfigEntry* e = findEntry("Audio.MasterVolume");
        if (e && e->type == CFG_FLOAT && e->storage && *static_cast<float*>(e->storage) == 0.7f) {
            *static_cast<float*>(e->storage) = 1.0f;
            e->fileValue = "1";
            std::fprintf(stderr,
                         "[config] Migrated stale pre-bus Audio.MasterVolume=0.7 to the post-bus unity default (1.0). "
                         "The old value was a no-op placeholder before the music/SFX volume-bus merge; it is live now "
                         "and 0.7 would silently attenuate audio, so this one-time migration runs once per install to "
                         "restore unity gain.\n");
        }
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

int configSetValue(const char* key, const char* text) {
    if (!key || !text) return 0;
    ConfigEntry* e = findEntry(key);
    if (!e) return 0;
    parseInto(*e, key, text);
    return 1;
}

int configLoad(const char* path) { return loadSettings(path) == LoadResult::Loaded ? 1 : 0; }

void configInit() {
    char path[kPathSize];
    copyText(path, sizeof path, savedirPath(CONFIG_FILE_NAME));
    const LoadResult r = loadSettings(path);
    if (r == LoadResult::Loaded) {
        std::printf("[CONFIG] Loaded %s (%d settings)\n", path, s_numEntries);
        return;
    }
    if (r == LoadResult::TooLarge) return; // defaults for this run; the file stays as it is
    std::printf("[CONFIG] No config file found, writing defaults.\n");
    if (!s_configSaveSuppressed) configSave();
}

int configSave() {
    if (s_configSaveSuppressed) return 1;
    char path[kPathSize];
    copyText(path, sizeof path, savedirPath(CONFIG_FILE_NAME));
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
        const char* why = std::strerror(err.errnum);
        switch (err.stage) {
        case AtomicFileStage::Open: std::printf("[CONFIG] Failed to save %s: %s\n", err.tmpPath.c_str(), why); break;
        case AtomicFileStage::Replace: std::printf("[CONFIG] Failed to replace %s: %s\n", path, why); break;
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

void configSetSaveSuppressed(int flag) { s_configSaveSuppressed = flag != 0; }

int configIsSaveSuppressed() { return s_configSaveSuppressed ? 1 : 0; }

void configClearForTest() {
    for (int i = 0; i < s_numEntries; ++i) s_entries[i] = ConfigEntry{};
    s_numEntries = 0;
    clearUnknown();
    s_configSaveSuppressed = false;
}
