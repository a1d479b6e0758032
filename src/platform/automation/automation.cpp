// automation.cpp -- the HALVO_AUTO_* variables: each read once through the switch registry, a family's
// lists and fallback read at its first call, and the button patterns tested against a frame.
#include <cstdio>
#include <cstring>

#include "platform/automation/automation.h"
#include "platform/automation/automation_local.h"
#include "platform/env/switches.h"

namespace {

// The variable's text when it holds something; null for unset or empty.
const char* valueText(const PortSwitchText& var) {
    const char* text = var.text();
    return text && *text ? text : nullptr;
}

void reportNotNumber(const char* name, const char* text) {
    std::fprintf(stderr, "[AUTO] %s: '%.48s' is not a number; ignored\n", name, text);
}

} // namespace

const char* autoScriptText(const PortSwitchText* script) {
    const char* text = script ? script->text() : nullptr;
    return autoTextIsOff(text) ? nullptr : text;
}

bool autoEnvInt(const PortSwitchText& var, int base, int32_t* out) {
    const char* text = valueText(var);
    if (!text) return false;
    long long v = 0;
    const char* end = text;
    if (!autoScanInt(text, base, INT32_MIN, INT32_MAX, &v, &end) || *end != '\0') {
        reportNotNumber(var.name(), text);
        return false;
    }
    *out = static_cast<int32_t>(v);
    return true;
}

bool autoEnvWide(const PortSwitchText& var, uint64_t* out) {
    const char* text = valueText(var);
    if (!text) return false;
    uint64_t v = 0;
    const char* end = text;
    if (!autoScanWide(text, &v, &end) || *end != '\0') {
        reportNotNumber(var.name(), text);
        return false;
    }
    *out = v;
    return true;
}

bool autoEnvReal(const PortSwitchText& var, float* out) {
    const char* text = valueText(var);
    if (!text) return false;
    float v = 0.0f;
    const char* end = text;
    if (!autoScanReal(text, &v, &end) || *end != '\0') {
        reportNotNumber(var.name(), text);
        return false;
    }
    *out = v;
    return true;
}

void autoFamilyRead(AutoFamily* family) {
    if (!family || family->read) return;
    family->read = true;
    AutoEventList& list = family->list;
    list.count = 0;
    if (!list.events || list.capacity <= 0 || list.stride < sizeof(AutoEventHead)) return;
    std::memset(list.events, 0, size_t(list.capacity) * list.stride);
    if (family->syntax) {
        if (family->script)
            autoParseItems(autoScriptText(family->script), *family->syntax, &list, family->prototype,
                           family->script->name());
        if (family->scriptExtra)
            autoParseItems(autoScriptText(family->scriptExtra), *family->syntax, &list, family->prototype,
                           family->scriptExtra->name());
    }
    if (list.count == 0 && family->fallback) {
        if (family->prototype) std::memcpy(list.events, family->prototype, list.stride);
        if (family->fallback(list.events)) {
            autoEventAt(list, 0)->done = 0;
            list.count = 1;
        }
    }
}

void autoFamilyReset(AutoFamily* family) {
    if (!family) return;
    family->read = false;
    family->list.count = 0;
}

int pcScriptedInputPatternActive(PcScriptedPattern* state, const PortSwitchText* var, int32_t frame) {
    if (!state) return 0;
    if (!state->parsed) autoParsePattern(state, autoScriptText(var), var ? var->name() : nullptr);
    for (int i = 0; i < state->count; i++) {
        if (frame >= state->first[i] && frame <= state->last[i]) return 1;
    }
    return 0;
}
