// settings_registry.cpp -- the catalogue of user settings: registration, lookup, overrides, listings.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "platform/config/config_local.h"
#include "platform/env/port_env.h"

namespace {

// Keeps the settings in one fixed table, in registration order, and passes each registration on to
// the config layer. A record points at its owner's variable, so current values are read from there
// and not stored here. Overrides go through configSetValue and leave a source mark on the record,
// which the listings print. Registration has to come first: overrides and marks for a key that is
// not in the table do nothing.
SettingRecord s_settings[SETTINGS_MAX];
int s_numSettings = 0;

constexpr size_t kDumpSectionSize = 65; // a section of at most 64 characters

// The existing record for the key, or a fresh one; none once the table is full.
SettingRecord* recordFor(const char* key) {
    // Registering a key again reuses its record, so indexes stay stable and keys stay unique
    // without regard to case. The first spelling of the key is kept.
    if (SettingRecord* r = settingsFind(key)) return r;
    if (s_numSettings >= SETTINGS_MAX) return nullptr;
    // The slot is claimed first and cleared next, because after settingsClearForTest it may still
    // hold an old record.
    SettingRecord* r = &s_settings[s_numSettings++];
    *r = SettingRecord{};
    r->key = key;
    return r;
}

void fillCommon(SettingRecord* r, int32_t type, int32_t scope, void* storage, const char* envVar, const char* cliHint,
                const char* label, const char* help) {
    // Pointers are stored, not copies, so the storage and the texts must outlive the record.
    // overrideSource and advanced are left alone, so both survive a second registration of the
    // same key.
    r->type = type;
    r->scope = scope;
    r->storage = storage;
    r->envVar = envVar;
    r->cliHint = cliHint;
    r->label = label;
    r->help = help;
}

void formatCurrentValue(const SettingRecord* r, char* buf, size_t size) {
    switch (r->type) {
    // With no storage this prints 0, not the registered default.
    case SETTING_INT: std::snprintf(buf, size, "%d", r->storage ? *static_cast<int32_t*>(r->storage) : 0); break;
    case SETTING_UINT: std::snprintf(buf, size, "%u", r->storage ? *static_cast<uint32_t*>(r->storage) : 0u); break;
    case SETTING_FLOAT:
        std::snprintf(buf, size, "%g", r->storage ? static_cast<double>(*static_cast<float*>(r->storage)) : 0.0);
        break;
    case SETTING_ENUM:
        std::snprintf(buf, size, "%s",
                      r->storage ? settingsEnumTokenForValue(r, *static_cast<int32_t*>(r->storage)) : "?");
        break;
    case SETTING_STRING:
        std::snprintf(buf, size, "%s", (r->storage && r->capacity) ? static_cast<const char*>(r->storage) : "");
        break;
    default: std::snprintf(buf, size, "?"); break;
    }
}

SettingRecord* applyPresetValue(const char* key, const char* text, int32_t source) {
    SettingRecord* r = key ? settingsFind(key) : nullptr;
    if (!r || !text) return nullptr;
    // The source is marked only once the value has been accepted, so a refused preset leaves the
    // earlier mark in place. Environment overrides differ: they mark the record even when the
    // value is refused.
    if (!configSetValue(key, text)) return nullptr;
    r->overrideSource = source;
    return r;
}

} // namespace

namespace {

// The three number kinds differ only in their union member and their config registration.
template <typename T>
void registerNumber(int32_t type, T SettingValue::*member, void (*configRegister)(const char*, T*, T, T),
                    const char* key, T* storage, T def, T min, T max, int32_t scope, const char* envVar,
                    const char* cliHint, const char* label, const char* help) {
    if (!key) return;
    // A full table skips only the record; the config registration below still runs.
    if (SettingRecord* r = recordFor(key)) {
        fillCommon(r, type, scope, storage, envVar, cliHint, label, help);
        // member picks the union field that belongs to the type, such as u for SETTING_UINT.
        // Readers must choose the same field from r->type.
        r->defaultValue.*member = def;
        r->min.*member = min;
        r->max.*member = max;
    }
    // def is neither passed on nor written to storage here, so the owner's variable should already
    // start at its default.
    configRegister(key, storage, min, max);
}

} // namespace

void settingsRegisterInt(const char* key, int32_t* storage, int32_t def, int32_t min, int32_t max, int32_t scope,
                         const char* envVar, const char* cliHint, const char* label, const char* help) {
    // The member pointer and the config function must agree on the number type, as both fix T.
    registerNumber(SETTING_INT, &SettingValue::i, configRegisterInt, key, storage, def, min, max, scope, envVar,
                   cliHint, label, help);
}

void settingsRegisterUInt(const char* key, uint32_t* storage, uint32_t def, uint32_t min, uint32_t max, int32_t scope,
                          const char* envVar, const char* cliHint, const char* label, const char* help) {
    registerNumber(SETTING_UINT, &SettingValue::u, configRegisterUInt, key, storage, def, min, max, scope, envVar,
                   cliHint, label, help);
}

void settingsRegisterFloat(const char* key, float* storage, float def, float min, float max, int32_t scope,
                           const char* envVar, const char* cliHint, const char* label, const char* help) {
    registerNumber(SETTING_FLOAT, &SettingValue::f, configRegisterFloat, key, storage, def, min, max, scope, envVar,
                   cliHint, label, help);
}

void settingsRegisterEnum(const char* key, int32_t* storage, int32_t def, const ConfigEnumOption* options, int32_t count,
                          int32_t scope, const char* envVar, const char* cliHint, const char* label, const char* help) {
    if (!key) return;
    // A missing option list is treated as zero options, so the count never promises entries that
    // are not there.
    if (!options || count < 0) count = 0;
    if (SettingRecord* r = recordFor(key)) {
        fillCommon(r, SETTING_ENUM, scope, storage, envVar, cliHint, label, help);
        r->defaultValue.i = def;
        r->min.i = 0;
        // min and max are positions, so three options give 0..2, whereas defaultValue holds an
        // option's value.
        r->max.i = count > 0 ? count - 1 : 0;
        r->options = options;
        r->optionCount = count;
    }
    configRegisterEnum(key, storage, options, count);
}

void settingsRegisterString(const char* key, char* buffer, size_t capacity, const char* defaultText, int32_t scope,
                            const char* envVar, const char* cliHint, const char* label, const char* help) {
    if (!key) return;
    if (SettingRecord* r = recordFor(key)) {
        fillCommon(r, SETTING_STRING, scope, buffer, envVar, cliHint, label, help);
        r->defaultText = defaultText;
        r->capacity = capacity;
    }
    // The default is written into the buffer at once, cut to capacity - 1 characters; a null
    // default leaves the buffer as it was. defaultText must not point into buffer, since snprintf
    // does not allow overlap and the later reset reads it again.
    if (buffer && capacity > 0 && defaultText) std::snprintf(buffer, capacity, "%s", defaultText);
    configRegisterString(key, buffer, capacity);
}

int settingsCount() { return s_numSettings; }

// Gives a pointer into the table itself, so changes made through it are seen by every later
// lookup.
SettingRecord* settingsAt(int i) { return (i < 0 || i >= s_numSettings) ? nullptr : &s_settings[i]; }

SettingRecord* settingsFind(const char* key) {
    if (!key) return nullptr;
    // A linear scan that ignores case: "video.renderscale" finds "Video.RenderScale".
    for (int i = 0; i < s_numSettings; ++i)
        if (strcasecmp(s_settings[i].key, key) == 0) return &s_settings[i];
    return nullptr;
}

const char* settingsTypeName(int32_t type) {
    switch (type) {
    case SETTING_INT: return "int";
    case SETTING_UINT: return "uint";
    case SETTING_FLOAT: return "float";
    case SETTING_ENUM: return "enum";
    case SETTING_STRING: return "string";
    default: return "unknown";
    }
}

const char* settingsScopeName(int32_t scope) {
    switch (scope) {
    case SETTING_SCOPE_LIVE: return "live";
    case SETTING_SCOPE_RESTART: return "restart";
    default: return "unknown";
    }
}

const char* settingsOverrideSourceName(int32_t source) {
    switch (source) {
    case SETTING_SOURCE_NONE: return "none";
    case SETTING_SOURCE_ENV: return "env";
    case SETTING_SOURCE_CLI: return "cli";
    case SETTING_SOURCE_FAITHFUL: return "faithful";
    case SETTING_SOURCE_REMASTER: return "remaster";
    default: return "unknown";
    }
}

const char* settingsEnumTokenForValue(const SettingRecord* rec, int32_t value) {
    if (!rec || !rec->options) return "?";
    // Options without a token are passed over, so a later option with the same value can still
    // supply the name. The result is never null, which lets callers print it directly.
    for (int i = 0; i < rec->optionCount; ++i)
        if (rec->options[i].value == value && rec->options[i].token) return rec->options[i].token;
    return "?";
}

void settingsFormatEnumOptions(const SettingRecord* rec, char* buf, size_t size) {
    if (!buf || size == 0) return;
    buf[0] = '\0';
    if (!rec || !rec->options || rec->optionCount <= 0) {
        std::snprintf(buf, size, "?");
        return;
    }
    size_t used = 0;
    for (int i = 0; i < rec->optionCount; ++i) {
        const char* parts[2] = {i > 0 ? "|" : "", rec->options[i].token ? rec->options[i].token : "?"};
        for (const char* part : parts) {
            size_t n = std::strlen(part);
            // used stays below size, so there is always a byte left for the terminator. With size
            // 6 and used 4, the part "high" gives 4 + 4 >= 6, so one character is copied and the
            // terminator goes into byte 5.
            if (used + n >= size) {
                // What does not fit is cut at the end of the buffer and ends the text.
                std::memcpy(buf + used, part, size - 1 - used);
                buf[size - 1] = '\0';
                return;
            }
            std::memcpy(buf + used, part, n);
            used += n;
            buf[used] = '\0';
        }
    }
}

void settingsFormatDefaultValue(const SettingRecord* rec, char* buf) {
    if (!buf) return;
    // The size is not a parameter: buf must have room for SETTINGS_FORMAT_SIZE bytes.
    const size_t size = SETTINGS_FORMAT_SIZE;
    if (!rec) {
        std::snprintf(buf, size, "?");
        return;
    }
    switch (rec->type) {
    case SETTING_INT: std::snprintf(buf, size, "%d", rec->defaultValue.i); break;
    case SETTING_UINT: std::snprintf(buf, size, "%u", rec->defaultValue.u); break;
    case SETTING_FLOAT: std::snprintf(buf, size, "%g", static_cast<double>(rec->defaultValue.f)); break;
    case SETTING_STRING: std::snprintf(buf, size, "%s", rec->defaultText ? rec->defaultText : ""); break;
    case SETTING_ENUM: std::snprintf(buf, size, "%s", settingsEnumTokenForValue(rec, rec->defaultValue.i)); break;
    default: std::snprintf(buf, size, "?"); break;
    }
}

void settingsFormatRange(const SettingRecord* rec, char* buf) {
    if (!buf) return;
    // As with the default value, buf must hold SETTINGS_FORMAT_SIZE bytes.
    const size_t size = SETTINGS_FORMAT_SIZE;
    if (!rec) {
        std::snprintf(buf, size, "?");
        return;
    }
    switch (rec->type) {
    case SETTING_INT: std::snprintf(buf, size, "%d..%d", rec->min.i, rec->max.i); break;
    case SETTING_UINT: std::snprintf(buf, size, "%u..%u", rec->min.u, rec->max.u); break;
    case SETTING_FLOAT:
        std::snprintf(buf, size, "%g..%g", static_cast<double>(rec->min.f), static_cast<double>(rec->max.f));
        break;
    // The capacity includes the terminator, so "len<64" means at most 63 characters.
    case SETTING_STRING: std::snprintf(buf, size, "len<%u", static_cast<unsigned>(rec->capacity)); break;
    // Enums list their tokens instead of the position range held in min and max.
    case SETTING_ENUM: settingsFormatEnumOptions(rec, buf, size); break;
    default: std::snprintf(buf, size, "?"); break;
    }
}

void settingsMarkCliOverride(const char* key) {
    // Only the mark is set here; the value itself has to be applied separately.
    if (SettingRecord* r = settingsFind(key)) r->overrideSource = SETTING_SOURCE_CLI;
}

void settingsMarkAdvanced(const char* key) {
    // Has to follow the registration of the key, because an unknown key is ignored.
    if (SettingRecord* r = settingsFind(key)) r->advanced = 1;
}

int settingsApplyEnvOverrides() {
    for (int i = 0; i < s_numSettings; ++i) {
        SettingRecord& r = s_settings[i];
        if (!r.envVar) continue;
        const char* text = port_env_text(r.envVar, r.label);
        // An empty variable counts as unset, so it neither changes the setting nor marks it.
        if (!text || !*text) continue;
        // A value the setting refuses still marks it, so the save writes the file's text, not this one.
        if (!configHasKey(r.key)) continue;
        (void)configSetValue(r.key, text);
        r.overrideSource = SETTING_SOURCE_ENV;
    }
    return s_numSettings;
}

int settingsApplyFaithfulValue(const char* key, const char* text) {
    // Returns 1 only if the key is registered and the value was accepted.
    return applyPresetValue(key, text, SETTING_SOURCE_FAITHFUL) ? 1 : 0;
}

int settingsApplyRemasterValue(const char* key, const char* text) {
    return applyPresetValue(key, text, SETTING_SOURCE_REMASTER) ? 1 : 0;
}

void settingsResetAllToDefaults() {
    // Defaults are written straight to storage below, not through configSetValue, so the config
    // layer is told separately to drop the file texts it kept. Override marks are not cleared.
    configDropKeptFileTexts();
    for (int i = 0; i < s_numSettings; ++i) {
        SettingRecord& r = s_settings[i];
        if (r.type == SETTING_STRING) {
            // A string without a default text is emptied here, although registration leaves its
            // buffer untouched.
            if (r.storage && r.capacity > 0)
                std::snprintf(static_cast<char*>(r.storage), r.capacity, "%s", r.defaultText ? r.defaultText : "");
            continue;
        }
        // Copies the whole union whatever the number type, which relies on it being as wide as the
        // 4-byte variables. A wider member added to SettingValue would make this write past them.
        if (r.storage) std::memcpy(r.storage, &r.defaultValue, sizeof r.defaultValue);
    }
}

void settingsPrintList(FILE* out) {
    std::fprintf(out, "Registered settings (%d):\n", s_numSettings);
    for (int i = 0; i < s_numSettings; ++i) {
        const SettingRecord& r = s_settings[i];
        // Both formatters assume buffers of exactly this size. The list shows defaults and ranges,
        // while current values appear only in the dump.
        char def[SETTINGS_FORMAT_SIZE], range[SETTINGS_FORMAT_SIZE];
        settingsFormatDefaultValue(&r, def);
        settingsFormatRange(&r, range);
        std::fprintf(out, "%s\n", r.key);
        std::fprintf(out, "  type=%s scope=%s default=%s range=%s\n", settingsTypeName(r.type),
                     settingsScopeName(r.scope), def, range);
        if (r.envVar || r.cliHint)
            std::fprintf(out, "  override env=%s cli=%s\n", r.envVar ? r.envVar : "-", r.cliHint ? r.cliHint : "-");
        if (r.overrideSource != SETTING_SOURCE_NONE)
            std::fprintf(out, "  active_override=%s\n", settingsOverrideSourceName(r.overrideSource));
        if (r.label) std::fprintf(out, "  label=%s\n", r.label);
        if (r.help) std::fprintf(out, "  help=%s\n", r.help);
    }
}

void settingsPrintDump(FILE* out) {
    std::fprintf(out, "# ORVEX settings dump\n");
    std::fprintf(out, "# This shows the current value after loading halvo.ini.\n");
    std::fprintf(out,
                 "# Runtime/debug flags such as --rom, --level, and --deterministic are not persistent settings.\n");
    char lastSection[kDumpSectionSize] = "";
    bool haveLast = false;
    for (int i = 0; i < s_numSettings; ++i) {
        const SettingRecord& r = s_settings[i];
        // Splits at the last dot, so "A.B.C" goes under [A.B] as C. The launcher's descriptor
        // splits at the first dot instead.
        const char* dot = std::strrchr(r.key, '.');
        char section[kDumpSectionSize];
        if (dot) {
            size_t n = static_cast<size_t>(dot - r.key);
            // Longer section names are cut to 64 characters, so neighbours that differ only after
            // that share one header.
            if (n > kDumpSectionSize - 1) n = kDumpSectionSize - 1;
            std::memcpy(section, r.key, n);
            section[n] = '\0';
        } else {
            std::snprintf(section, sizeof section, "General");
        }
        // Only the previous record's section is compared, so settings registered in the order
        // Video, Audio, Video print [Video] twice. haveLast forces a header for the first record,
        // whatever lastSection holds.
        if (!haveLast || std::strcmp(section, lastSection) != 0) {
            std::fprintf(out, "\n[%s]\n", section);
            std::memcpy(lastSection, section, sizeof section);
            haveLast = true;
        }
        // Current string values may be long; the dump shows them whole.
        char small[SETTINGS_FORMAT_SIZE];
        const char* value = small;
        // Strings are printed from the owner's buffer without a length limit, so that buffer must
        // be terminated.
        if (r.type == SETTING_STRING) value = (r.storage && r.capacity) ? static_cast<const char*>(r.storage) : "";
        else formatCurrentValue(&r, small, sizeof small);
        char def[SETTINGS_FORMAT_SIZE], range[SETTINGS_FORMAT_SIZE];
        settingsFormatDefaultValue(&r, def);
        settingsFormatRange(&r, range);
        if (r.label) std::fprintf(out, "# %s\n", r.label);
        if (r.help) std::fprintf(out, "# %s\n", r.help);
        std::fprintf(out, "# type=%s scope=%s default=%s range=%s\n", settingsTypeName(r.type),
                     settingsScopeName(r.scope), def, range);
        if (r.overrideSource != SETTING_SOURCE_NONE)
            std::fprintf(out, "# active_override=%s\n", settingsOverrideSourceName(r.overrideSource));
        std::fprintf(out, "%s=%s\n", dot ? dot + 1 : r.key, value);
    }
}

void settingsClearForTest() {
    // Only the count is reset; recordFor clears each slot when it is used again. Record pointers
    // obtained earlier must not be kept, as their slots will go to other settings.
    s_numSettings = 0;
    configClearForTest();
}
