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
    // Collapsing null and "" here lets each reader below return false without printing, so the
    // "[AUTO]" line is kept for text that is present but unusable.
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
    // The scan alone would accept "12x" as 12, so the end must also sit on the terminating NUL.
    // Blanks before the number pass and blanks after it do not. `*out` is written only on success.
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
    // Set before any work, so a family whose list is unusable or whose scripts hold nothing also
    // counts as read and is not parsed again until autoFamilyReset.
    family->read = true;
    AutoEventList& list = family->list;
    list.count = 0;
    // The stride must cover an AutoEventHead, because the parser and the fallback below write
    // `frame` and `done` through that type.
    if (!list.events || list.capacity <= 0 || list.stride < sizeof(AutoEventHead)) return;
    std::memset(list.events, 0, size_t(list.capacity) * list.stride);
    if (family->syntax) {
        // Both variables append to the same list, the extra one after the first. A malformed item
        // ends only the text it stands in, so `scriptExtra` is still parsed after an error in
        // `script`.
        if (family->script)
            autoParseItems(autoScriptText(family->script), *family->syntax, &list, family->prototype,
                           family->script->name());
        if (family->scriptExtra)
            autoParseItems(autoScriptText(family->scriptExtra), *family->syntax, &list, family->prototype,
                           family->scriptExtra->name());
    }
    // The test is on events gathered, not on whether a script was set: a script whose very first
    // item is malformed also leads here.
    if (list.count == 0 && family->fallback) {
        if (family->prototype) std::memcpy(list.events, family->prototype, list.stride);
        // The fallback fills slot 0 in place. When it returns false the count stays 0, so whatever
        // it wrote there is not an event.
        if (family->fallback(list.events)) {
            autoEventAt(list, 0)->done = 0;
            list.count = 1;
        }
    }
}

void autoFamilyReset(AutoFamily* family) {
    if (!family) return;
    // The records keep their bytes; the next autoFamilyRead clears the array before it parses.
    family->read = false;
    family->list.count = 0;
}

int pcScriptedInputPatternActive(PcScriptedPattern* state, const PortSwitchText* var, int32_t frame) {
    if (!state) return 0;
    // A null `var` gives a null text, which parses to an empty pattern and still sets `parsed`, so
    // the answer is then 0 for every frame.
    if (!state->parsed) autoParsePattern(state, autoScriptText(var), var ? var->name() : nullptr);
    for (int i = 0; i < state->count; i++) {
        // Both ends are inclusive: "10:3" is stored as 10 to 12 and matches frames 10, 11 and 12.
        if (frame >= state->first[i] && frame <= state->last[i]) return 1;
    }
    return 0;
}

// ---- Guard spawn ----

namespace {

PcScriptedGuardSpawnEvent s_guardSpawnEvents[AUTO_EVENT_SCRIPT_MAX];

// An invalid mode drops the event; unset is a spawn next to the target.
bool guardSpawnFallback(void* out) {
    auto& e = autoEventAs<PcScriptedGuardSpawnEvent>(out);
    int32_t frame = -1, source = -1, target = -1;
    const bool haveFrame = autoEnvInt(sw::HALVO_AUTO_GUARD_SPAWN_FRAME, 0, &frame);
    const bool haveSource = autoEnvInt(sw::HALVO_AUTO_GUARD_SPAWN_SOURCE_CHRNUM, 0, &source);
    const bool haveTarget = autoEnvInt(sw::HALVO_AUTO_GUARD_SPAWN_TARGET_CHRNUM, 0, &target);
    // All three variables are needed for an event. Chr numbers must be 0 or more, while a negative
    // frame is let through and autoEventDue treats it as never due.
    if (!haveFrame || !haveSource || !haveTarget || source < 0 || target < 0) return false;
    // With no mode set, `e.kind` keeps the value autoFamilyRead copied in from
    // g_autoGuardSpawnDefaults, so the record must be prefilled before this call.
    if (const char* mode = valueText(sw::HALVO_AUTO_GUARD_SPAWN_MODE)) {
        const char* end = mode;
        // The word reader matches prefixes, so the end check is what refuses a text such as
        // "clones".
        if (!autoGuardSpawnModeWord(mode, &end, &e.kind) || *end != '\0') {
            reportNotNumber(sw::HALVO_AUTO_GUARD_SPAWN_MODE.name(), mode);
            return false;
        }
    }
    e.ev.frame = frame;
    e.chrNum = source;
    e.newChrNum = target;
    e.body = autoEnvIntOr(sw::HALVO_AUTO_GUARD_SPAWN_BODY, 0, -1);
    e.head = autoEnvIntOr(sw::HALVO_AUTO_GUARD_SPAWN_HEAD, 0, -1);
    e.aiList = autoEnvIntOr(sw::HALVO_AUTO_GUARD_SPAWN_AI_LIST, 0, -1);
    e.flags = static_cast<uint32_t>(autoEnvIntOr(sw::HALVO_AUTO_GUARD_SPAWN_FLAGS, 0, 0));
    e.allowSeen = autoEnvIntOr(sw::HALVO_AUTO_GUARD_SPAWN_CLEAR_SEEN, 0, 0) != 0 ? 1 : 0;
    return true;
}

// `act` is null: this family has no action of its own, and its events are handed out through the
// accessors below.
AutoFamily s_guardSpawn = {&sw::HALVO_AUTO_GUARD_SPAWN_SCRIPT, nullptr, &g_autoGuardSpawnSyntax,
                           &g_autoGuardSpawnDefaults, guardSpawnFallback, nullptr, AutoFire::AtFrame,
                           autoEventListOf(s_guardSpawnEvents), false};

} // namespace

void pcInitScriptedGuardSpawn() { autoFamilyRead(&s_guardSpawn); }

// Stays 0 until pcInitScriptedGuardSpawn has run. The array pointer below is valid either way, so
// callers must bound their loop with this count.
int pcScriptedGuardSpawnCount() { return s_guardSpawn.read ? s_guardSpawn.list.count : 0; }

PcScriptedGuardSpawnEvent* pcScriptedGuardSpawnEvents() { return s_guardSpawnEvents; }

void autoGuardSpawnReset() { autoFamilyReset(&s_guardSpawn); }
