// config_store.cpp -- typed values parsed from text, and reading and writing halvo.ini.
#include <cerrno>
#include <cstdarg>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>

#include "platform/config/config_local.h"
#include "platform/fs/atomic_file.h"
#include "platform/savedir/savedir.h"

namespace {

// The store's own type numbers.
enum : int32_t { CFG_INT = 1, CFG_FLOAT = 2, CFG_UINT = 3, CFG_ENUM = 4, CFG_STRING = 5 };

constexpr int kLineChunk = 2048;       // one read: 2,047 characters and the terminator
constexpr int kSectionSize = 64;       // a section header from the file: 63 characters
constexpr int kFileKeySize = 128;      // a full key read from the file: 127 characters
constexpr int kSavedSectionMax = 64;   // longer sections are written under "General"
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
    char fileValue[CONFIG_VALUE_SIZE];
    bool hasFileValue;
};

struct ConfigUnknownEntry {
    char key[CONFIG_KEY_SIZE];
    int32_t sectionLen;
    char value[CONFIG_VALUE_SIZE];
};

ConfigEntry s_entries[CONFIG_MAX_ENTRIES];
int s_numEntries = 0;
ConfigUnknownEntry s_unknownEntries[CONFIG_MAX_UNKNOWN];
int s_numUnknownEntries = 0;
bool s_configSaveSuppressed = false;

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

char* strip(char* s) {
    while (*s == ' ' || *s == '\t' || *s == '\r' || *s == '\n' || *s == '\v' || *s == '\f') ++s;
    size_t n = std::strlen(s);
    while (n > 0 && (s[n - 1] == ' ' || s[n - 1] == '\t' || s[n - 1] == '\r' || s[n - 1] == '\n' ||
                     s[n - 1] == '\v' || s[n - 1] == '\f'))
        s[--n] = '\0';
    return s;
}

void keepUnknown(const char* key, const char* value) {
    for (int i = 0; i < s_numUnknownEntries; ++i) {
        if (strcasecmp(s_unknownEntries[i].key, key) == 0) {
            copyText(s_unknownEntries[i].value, sizeof s_unknownEntries[i].value, value);
            return;
        }
    }
    if (s_numUnknownEntries >= CONFIG_MAX_UNKNOWN) return;
    ConfigUnknownEntry& u = s_unknownEntries[s_numUnknownEntries++];
    copyText(u.key, kFileKeySize, key);
    u.sectionLen = sectionLengthOf(u.key);
    copyText(u.value, sizeof u.value, value);
}

// ---- saving

std::string sectionOf(const char* key, int32_t sectionLen) {
    if (sectionLen >= 1 && sectionLen <= kSavedSectionMax) return std::string(key, static_cast<size_t>(sectionLen));
    return "General";
}

const char* keyAfterSection(const char* key, int32_t sectionLen) {
    return sectionLen > 0 ? key + sectionLen + 1 : key;
}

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
    const char* name = keyAfterSection(e.key, e.sectionLen);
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
    if (rec && rec->overrideSource == SETTING_SOURCE_ENV) {
        // The environment's value stays out of the file: keep what the file said, else the default.
        const char* name = keyAfterSection(e.key, e.sectionLen);
        if (e.hasFileValue) appendf(out, "%s=%s\n", name, e.fileValue);
        else appendValueLine(out, e, rec->defaultValue, rec->defaultText);
        return;
    }
    const char* text = (e.type == CFG_STRING && e.storage) ? static_cast<const char*>(e.storage) : nullptr;
    appendValueLine(out, e, currentValue(e), text);
}

void appendUnknownsOf(std::string& out, const std::string& section, bool* written) {
    for (int i = 0; i < s_numUnknownEntries; ++i) {
        const ConfigUnknownEntry& u = s_unknownEntries[i];
        if (written[i] || strcasecmp(sectionOf(u.key, u.sectionLen).c_str(), section.c_str()) != 0) continue;
        appendf(out, "%s=%s\n", keyAfterSection(u.key, u.sectionLen), u.value);
        written[i] = true;
    }
}

std::string buildFileText() {
    std::string out;
    out += "# ORVEX -- Ostra game engine port -- configuration\n";
    out += "# Edit values below or delete this file to reset defaults.\n\n";
    bool written[CONFIG_MAX_UNKNOWN] = {};
    bool havePrev = false;
    std::string prev;
    for (int i = 0; i < s_numEntries; ++i) {
        const ConfigEntry& e = s_entries[i];
        std::string section = sectionOf(e.key, e.sectionLen);
        if (!havePrev || strcasecmp(section.c_str(), prev.c_str()) != 0) {
            if (havePrev) appendUnknownsOf(out, prev, written);
            appendf(out, "\n[%s]\n", section.c_str());
            prev = section;
            havePrev = true;
        }
        appendEntry(out, e);
    }
    if (havePrev) appendUnknownsOf(out, prev, written);
    for (int i = 0; i < s_numUnknownEntries; ++i) {
        if (written[i]) continue;
        const ConfigUnknownEntry& u = s_unknownEntries[i];
        appendf(out, "\n[%s]\n%s=%s\n", sectionOf(u.key, u.sectionLen).c_str(), keyAfterSection(u.key, u.sectionLen),
                u.value);
        written[i] = true;
    }
    return out;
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

int configLoad(const char* path) {
    if (!path) return 0;
    FILE* f = std::fopen(path, "r");
    if (!f) return 0;
    s_numUnknownEntries = 0;
    for (int i = 0; i < s_numEntries; ++i) s_entries[i].hasFileValue = false;

    char line[kLineChunk];
    char section[kSectionSize] = "";
    bool haveSection = false;
    bool sawMaster = false, sawSfx = false;
    while (std::fgets(line, sizeof line, f)) {
        char* s = strip(line);
        if (*s == '\0' || *s == '#' || *s == ';') continue;
        if (*s == '[') {
            char* close = std::strchr(s, ']');
            if (!close) continue;
            *close = '\0';
            copyText(section, sizeof section, s + 1);
            haveSection = true;
            continue;
        }
        char* eq = std::strchr(s, '=');
        if (!eq) continue;
        *eq = '\0';
        const char* key = strip(s);
        const char* value = strip(eq + 1);
        char fullKey[kFileKeySize];
        if (haveSection) std::snprintf(fullKey, sizeof fullKey, "%s.%s", section, key);
        else copyText(fullKey, sizeof fullKey, key);

        // The one-time volume migration looks at the exact spelling the file used.
        if (std::strcmp(fullKey, "Audio.MasterVolume") == 0) sawMaster = true;
        if (std::strcmp(fullKey, "Audio.SfxVolume") == 0) sawSfx = true;

        if (ConfigEntry* e = findEntry(fullKey)) {
            parseInto(*e, fullKey, value);
            copyText(e->fileValue, sizeof e->fileValue, value);
            e->hasFileValue = true;
        } else {
            keepUnknown(fullKey, value);
        }
    }
    std::fclose(f);

    if (sawMaster && !sawSfx) {
        ConfigEntry* e = findEntry("Audio.MasterVolume");
        if (e && e->type == CFG_FLOAT && e->storage && *static_cast<float*>(e->storage) == 0.7f) {
            *static_cast<float*>(e->storage) = 1.0f;
            copyText(e->fileValue, sizeof e->fileValue, "1");
            std::fprintf(stderr,
                         "[config] Migrated stale pre-bus Audio.MasterVolume=0.7 to the post-bus unity default (1.0). "
                         "The old value was a no-op placeholder before the music/SFX volume-bus merge; it is live now "
                         "and 0.7 would silently attenuate audio, so this one-time migration runs once per install to "
                         "restore unity gain.\n");
        }
    }
    return 1;
}

void configInit() {
    char path[kPathSize];
    copyText(path, sizeof path, savedirPath(CONFIG_FILE_NAME));
    if (configLoad(path)) {
        std::printf("[CONFIG] Loaded %s (%d settings)\n", path, s_numEntries);
        return;
    }
    std::printf("[CONFIG] No config file found, writing defaults.\n");
    if (!s_configSaveSuppressed) configSave();
}

int configSave() {
    if (s_configSaveSuppressed) return 1;
    char path[kPathSize];
    copyText(path, sizeof path, savedirPath(CONFIG_FILE_NAME));
    std::string text = buildFileText();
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

void configSetSaveSuppressed(int flag) { s_configSaveSuppressed = flag != 0; }

int configIsSaveSuppressed() { return s_configSaveSuppressed ? 1 : 0; }

void configClearForTest() {
    s_numEntries = 0;
    s_numUnknownEntries = 0;
    s_configSaveSuppressed = false;
}
