// qelt_config.cpp -- the launcher's plain-data window onto the settings registry.
#include "platform/config/qelt_config.h"

#include <cstdio>
#include <cstring>

#include "platform/audio/audio_config.h"
#include "platform/config/config.h"
#include "platform/savedir/savedir.h"

namespace {

// Turns calls with plain values into lookups and edits of the registry's records. qelt_config_init
// comes first, as it runs the registration and config start-up the other calls rely on. Reads find
// a record by index or key and copy from it, while the setters and the reset turn a value into
// text and hand it to configSetValue. The by-key calls expect the descriptor's fullKey, not its
// shortened key.
constexpr int kNumberTextSize = 32; // "%d", "%u" or "%g" of one value

// Copies at most dstSize - 1 characters of the first n of src.
void copyCut(char* dst, size_t dstSize, const char* src, size_t n) {
    // dstSize must be at least 1, because dstSize - 1 is unsigned and would wrap at 0. A
    // 40-character section going into section[32] keeps 31 characters and the terminator.
    if (n > dstSize - 1) n = dstSize - 1;
    std::memcpy(dst, src, n);
    dst[n] = '\0';
}

void copyCut(char* dst, size_t dstSize, const char* src) { copyCut(dst, dstSize, src, std::strlen(src)); }

int32_t currentInt(const SettingRecord* r) {
    if (!r->storage) return r->defaultValue.i;
    int32_t v;
    std::memcpy(&v, r->storage, sizeof v); // uint settings read back as their 32 bits
    return v;
}

float currentFloat(const SettingRecord* r) {
    return r->storage ? *static_cast<const float*>(r->storage) : r->defaultValue.f;
}

bool hasStorage(const SettingRecord* r) {
    // A string buffer of capacity 0 has no room even for a terminator, so it counts as no storage.
    return r->storage && (r->type != SETTING_STRING || r->capacity > 0);
}

// index is a position in the options, not an option's value. A null record gives null, so callers
// pass the result of settingsFind straight in.
const ConfigEnumOption* optionAt(const SettingRecord* r, int index) {
    if (!r || r->type != SETTING_ENUM || !r->options || index < 0 || index >= r->optionCount) return nullptr;
    const ConfigEnumOption* o = &r->options[index];
    return o->token ? o : nullptr;
}

} // namespace

void qelt_config_init() {
    savedirInit(nullptr);
    platformRegisterConfig();
    portAudioRegisterConfig();
    configInit();
}

int qelt_config_save() { return configSave() ? 1 : 0; }

int qelt_config_count() { return settingsCount(); }

int qelt_config_get(int index, QeltConfigDesc* desc) {
    const SettingRecord* r = settingsAt(index);
    if (!r || !desc) return 0;
    *desc = QeltConfigDesc{};

    const char* key = r->key ? r->key : "";
    const char* dot = std::strchr(key, '.');
    // The split is at the first dot: "Video.RenderScale" gives section "Video" and key
    // "RenderScale", while "A.B.C" gives "A" and "B.C".
    const char* name = dot ? dot + 1 : key;
    if (dot) copyCut(desc->section, sizeof desc->section, key, static_cast<size_t>(dot - key));
    else copyCut(desc->section, sizeof desc->section, "General");
    copyCut(desc->key, sizeof desc->key, name);
    copyCut(desc->fullKey, sizeof desc->fullKey, key);
    copyCut(desc->label, sizeof desc->label, (r->label && *r->label) ? r->label : name);
    copyCut(desc->help, sizeof desc->help, r->help ? r->help : "");

    // The switch below tests the record's own type, so a type above SETTING_STRING is reported as
    // a string with capacity 0.
    desc->type = r->type > SETTING_STRING ? SETTING_STRING : r->type;
    desc->live = r->scope == SETTING_SCOPE_LIVE ? 1 : 0;
    desc->advanced = r->advanced ? 1 : 0;
    switch (r->type) {
    case SETTING_INT:
        // Limits travel as floats, which hold every whole number exactly only up to 16777216;
        // curInt carries the current value without that rounding.
        desc->min = static_cast<float>(r->min.i);
        desc->max = static_cast<float>(r->max.i);
        desc->def = static_cast<float>(r->defaultValue.i);
        desc->curInt = currentInt(r);
        break;
    case SETTING_UINT:
        desc->min = static_cast<float>(r->min.u);
        desc->max = static_cast<float>(r->max.u);
        desc->def = static_cast<float>(r->defaultValue.u);
        desc->curInt = currentInt(r);
        break;
    case SETTING_FLOAT:
        desc->min = r->min.f;
        desc->max = r->max.f;
        desc->def = r->defaultValue.f;
        desc->curFloat = currentFloat(r);
        break;
    case SETTING_ENUM: {
        const int count = r->options ? r->optionCount : 0;
        desc->max = count > 0 ? static_cast<float>(count - 1) : 0.0f;
        desc->curInt = currentInt(r);
        desc->enumCount = count;
        for (int i = 0; i < count; ++i) {
            // curInt is an option's value and enumIndex its position: with option values 10, 20,
            // 30 and a current 20, curInt is 20, enumIndex 1 and max 2.
            if (r->options[i].value == desc->curInt) {
                desc->enumIndex = i;
                break;
            }
        }
        break;
    }
    case SETTING_STRING: desc->capacity = hasStorage(r) ? static_cast<uint32_t>(r->capacity) : 0; break;
    default: break;
    }
    return 1;
}

int32_t qelt_config_get_int(const char* key, int32_t fallback) {
    const SettingRecord* r = settingsFind(key);
    // Unlike the descriptor, a setting without storage gives the caller's fallback here, not its
    // registered default.
    if (!r || !r->storage) return fallback;
    if (r->type != SETTING_INT && r->type != SETTING_UINT && r->type != SETTING_ENUM) return fallback;
    return currentInt(r);
}

float qelt_config_get_float(const char* key, float fallback) {
    const SettingRecord* r = settingsFind(key);
    if (!r || !r->storage || r->type != SETTING_FLOAT) return fallback;
    return currentFloat(r);
}

int qelt_config_get_string(const char* key, char* buf, int size) {
    if (!buf || size <= 0) return 0;
    // Emptied before the lookup, so a failed call still leaves a terminated buffer.
    buf[0] = '\0';
    const SettingRecord* r = settingsFind(key);
    if (!r || r->type != SETTING_STRING || !hasStorage(r)) return 0;
    // The owner's buffer is bounded by its capacity, not by a terminator we trust.
    const char* text = static_cast<const char*>(r->storage);
    // Two limits apply: strnlen stops at the owner's capacity and copyCut at size - 1. A text that
    // was cut still returns 1.
    copyCut(buf, static_cast<size_t>(size), text, strnlen(text, r->capacity));
    return 1;
}

const char* qelt_config_enum_token(const char* key, int optionIndex) {
    const ConfigEnumOption* o = optionAt(settingsFind(key), optionIndex);
    return o ? o->token : "";
}

int qelt_config_set_int(const char* key, int32_t value) {
    char text[kNumberTextSize];
    std::snprintf(text, sizeof text, "%d", value);
    return configSetValue(key, text);
}

int qelt_config_set_float(const char* key, float value) {
    char text[kNumberTextSize];
    // %g keeps six significant digits, so 0.1234567 is sent as "0.123457".
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return configSetValue(key, text);
}

int qelt_config_set_enum(const char* key, int optionIndex) {
    const ConfigEnumOption* o = optionAt(settingsFind(key), optionIndex);
    return o ? configSetValue(key, o->token) : 0;
}

int qelt_config_set_string(const char* key, const char* text) { return configSetValue(key, text ? text : ""); }

int qelt_config_reset_default(const char* key) {
    const SettingRecord* r = settingsFind(key);
    if (!r) return 0;
    char text[kNumberTextSize];
    switch (r->type) {
    case SETTING_FLOAT: std::snprintf(text, sizeof text, "%g", static_cast<double>(r->defaultValue.f)); break;
    case SETTING_INT: std::snprintf(text, sizeof text, "%d", r->defaultValue.i); break;
    case SETTING_UINT: std::snprintf(text, sizeof text, "%u", r->defaultValue.u); break;
    case SETTING_ENUM: return configSetValue(key, settingsEnumTokenForValue(r, r->defaultValue.i));
    // Passed on directly, since a default text may be longer than the number buffer.
    case SETTING_STRING: return configSetValue(key, r->defaultText ? r->defaultText : "");
    default: return 0;
    }
    return configSetValue(key, text);
}
