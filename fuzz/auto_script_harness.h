// auto_script_harness.h -- feeds arbitrary text to the automation item parser (every field kind,
// each frame form, the separator sets, the player, camera, chr and guard-spawn lists in their own
// records), to the button-pattern parser, the mode readers and the solo-unlock list, and checks that
// they keep to their capacities, never touch the records past them and never read past the text's end.
// Shared by the libFuzzer target and the short fuzz test of the suite.
// Input: one byte choosing the array capacity (1 to 64 records), then the text.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/automation/automation.h"

namespace autofuzz {

// A record with a field of every kind, the largest an item fills.
struct Record {
    AutoEventHead ev;
    int32_t i[4];
    uint32_t u;
    uint64_t w;
    float r[3];
    int32_t word;
    int32_t given;
};

constexpr unsigned char kCanary = 0xA5;
constexpr int kGuardRecords = 2;

inline bool modeWord(const char* text, const char** end, int32_t* value) {
    static const char* const kWords[] = {"left", "right", "cover", "sidestep"};
    for (int k = 0; k < 4; k++) {
        const size_t n = std::strlen(kWords[k]);
        if (std::strncmp(text, kWords[k], n) == 0) {
            *end = text + n;
            *value = k + 1;
            return true;
        }
    }
    return false;
}

inline const AutoSyntax* syntaxes(int* count) {
    using K = AutoFieldKind;
    static const AutoSyntax kSyntaxes[] = {
        // frame:int[:real] with the plain separators
        {AUTO_SEPARATORS, 10, AutoFrames::One, 2, offsetof(Record, given),
         {{K::Int, 0, offsetof(Record, i), nullptr}, {K::Real, AUTO_FIELD_OPTIONAL, offsetof(Record, r), nullptr}}},
        // frame:wide in the automatic base, semicolons too
        {AUTO_SEPARATORS_SEMICOLON, 10, AutoFrames::One, 1, -1, {{K::Wide, AUTO_FIELD_BASE0, offsetof(Record, w), nullptr}}},
        // the sound list's separators and automatic-base frames
        {AUTO_SEPARATORS_SOUND, 0, AutoFrames::One, 1, -1, {{K::Int, AUTO_FIELD_BASE0, offsetof(Record, i), nullptr}}},
        // a range in either order, then eight fields of every kind, lenient ones last
        {AUTO_SEPARATORS_SEMICOLON, 10, AutoFrames::EitherOrder, 8, offsetof(Record, given),
         {{K::Int, 0, offsetof(Record, i), nullptr},
          {K::Unsigned, AUTO_FIELD_BASE0, offsetof(Record, u), nullptr},
          {K::Real, 0, offsetof(Record, r), nullptr},
          {K::Word, 0, offsetof(Record, word), modeWord},
          {K::Int, AUTO_FIELD_OPTIONAL | AUTO_FIELD_BASE0, offsetof(Record, i) + 4, nullptr},
          {K::Real, AUTO_FIELD_LENIENT, offsetof(Record, r) + 4, nullptr},
          {K::Int, AUTO_FIELD_LENIENT, offsetof(Record, i) + 8, nullptr},
          {K::Int, AUTO_FIELD_LENIENT | AUTO_FIELD_EMPTY_IS_ABSENT, offsetof(Record, i) + 12, nullptr}}},
        // a range low to high only
        {AUTO_SEPARATORS, 10, AutoFrames::Ascending, 2, -1,
         {{K::Real, 0, offsetof(Record, r), nullptr}, {K::Word, AUTO_FIELD_LENIENT, offsetof(Record, word), modeWord}}},
        // a range low to high only, then three reals: the shot-direction list
        {AUTO_SEPARATORS, 10, AutoFrames::Ascending, 3, -1,
         {{K::Real, 0, offsetof(Record, r), nullptr},
          {K::Real, 0, offsetof(Record, r) + 4, nullptr},
          {K::Real, 0, offsetof(Record, r) + 8, nullptr}}},
    };
    *count = int(sizeof kSyntaxes / sizeof kSyntaxes[0]);
    return kSyntaxes;
}

inline void checkGuard(const unsigned char* bytes, size_t size) {
    for (size_t k = 0; k < size; k++)
        if (bytes[k] != kCanary) std::abort();
}

// One of the player and camera lists parsed twice into its own records, as a script and its
// _SCRIPT_EXTRA are, with guard records after the array.
template <class Event>
void runList(const char* text, const AutoSyntax& syntax, int capacity, const Event* prototype) {
    std::vector<Event> events(size_t(capacity + kGuardRecords));
    std::memset(events.data(), kCanary, events.size() * sizeof(Event));
    AutoEventList list{events.data(), sizeof(Event), capacity, 0};
    const int32_t first = autoParseItems(text, syntax, &list, prototype, "HALVO_FUZZ_SCRIPT");
    const int32_t second = autoParseItems(text, syntax, &list, prototype, "HALVO_FUZZ_SCRIPT_EXTRA");
    if (first < 0 || second < 0 || list.count != first + second || list.count > capacity) std::abort();
    checkGuard(reinterpret_cast<const unsigned char*>(events.data() + capacity), kGuardRecords * sizeof(Event));
    for (int32_t k = 0; k < list.count; k++)
        if (events[size_t(k)].ev.done != 0) std::abort();
}

// A typed parser behind a span one record shorter than its array: the count stays inside the span
// and the record after it is untouched.
template <class Event, class Parser>
void runTyped(Parser parse, const char* text, int capacity, const char* name) {
    std::vector<Event> events(size_t(capacity + 1));
    std::memset(events.data(), kCanary, events.size() * sizeof(Event));
    int32_t count = 0;
    parse(text, std::span(events.data(), size_t(capacity)), &count, name);
    if (count < 0 || count > capacity) std::abort();
    checkGuard(reinterpret_cast<const unsigned char*>(events.data() + capacity), sizeof(Event));
}

inline void runPlayerLists(const char* text, int capacity) {
    runList<PcScriptedAutoAimEvent>(text, g_autoAutoAimSyntax, capacity, nullptr);
    runList<PcScriptedWarpEvent>(text, g_autoWarpSyntax, capacity, nullptr);
    runList(text, g_autoWarpChrSyntax, capacity, &g_autoWarpChrDefaults);
    runList<PcScriptedFaceChrEvent>(text, g_autoFaceChrSyntax, capacity, nullptr);
    runList<PcScriptedFaceCoordEvent>(text, g_autoFaceCoordSyntax, capacity, nullptr);
    runList<PcScriptedTankFaceCoordEvent>(text, g_autoTankFaceSyntax, capacity, nullptr);
    runList(text, g_autoForcePlayerSyntax, capacity, &g_autoForcePlayerDefaults);
    runList<PcScriptedHandAmmoEvent>(text, g_autoHandAmmoSyntax, capacity, nullptr);

    // The typed parsers behind spans shorter than their arrays.
    runTyped<PcScriptedFaceCoordEvent>(pcParseScriptedFaceCoordEvents, text, capacity, "HALVO_FUZZ_COORDS");
    runTyped<PcScriptedForcePlayerEvent>(pcParseScriptedForcePlayerEvents, text, capacity, "HALVO_FUZZ_FORCE");

    int32_t mode = -1;
    if (autoCameraModeFromText(text, &mode) && (mode < 3 || mode > 7)) std::abort();
}

// A mode reader must name a mode of its table and end inside the text, after where it started.
inline void checkModeReader(int32_t (*reader)(const char*, const char**), const char* text, int32_t last) {
    const char* end = text;
    const int32_t mode = reader(text, &end);
    if (mode < 0 || mode > last) std::abort();
    if (mode != 0 && (end <= text || end > text + std::strlen(text))) std::abort();
}

inline void runChrLists(const char* text, int capacity) {
    runList<PcScriptedSetChrAIEvent>(text, g_autoSetChrAISyntax, capacity, nullptr);
    runList<PcScriptedChrFlagEvent>(text, g_autoChrFlagSyntax, capacity, nullptr);
    runList(text, g_autoDamageChrSyntax, capacity, &g_autoDamageChrDefaults);
    runList<PcScriptedAttackRollEvent>(text, g_autoAttackRollSyntax, capacity, nullptr);
    runList<PcScriptedChrModeEvent>(text, g_autoAIMoveSyntax, capacity, nullptr);
    runList<PcScriptedChrModeEvent>(text, g_autoAIReactSyntax, capacity, nullptr);
    runList<PcScriptedChrToPadEvent>(text, g_autoChrToPadSyntax, capacity, nullptr);
    runList(text, g_autoForceChrSyntax, capacity, &g_autoForceChrDefaults);
    runList(text, g_autoGuardSpawnSyntax, capacity, &g_autoGuardSpawnDefaults);

    runTyped<PcScriptedForceChrEvent>(pcParseScriptedForceChrEvents, text, capacity, "HALVO_FUZZ_FORCE_CHR");

    checkModeReader(pcParseScriptedAIMoveMode, text, AUTO_MOVE_FIREROLL);
    checkModeReader(pcParseScriptedAIReactMode, text, AUTO_REACT_DROP_FRESH_RIGHT);

    std::vector<AutoSoloUnlockItem> items(size_t(capacity + 1));
    std::memset(items.data(), kCanary, items.size() * sizeof items[0]);
    int32_t unlocks = -1;
    autoParseSoloUnlocks(text, std::span(items.data(), size_t(capacity)), &unlocks);
    if (unlocks < 0 || unlocks > capacity) std::abort();
    for (int32_t k = 0; k < unlocks; k++) {
        const AutoSoloUnlockItem& it = items[size_t(k)];
        if (it.first < 0 || it.last > AUTO_UNLOCK_LAST_STAGE || it.last < it.first || it.difficulty < 0 ||
            it.difficulty > 3)
            std::abort();
    }
    checkGuard(reinterpret_cast<const unsigned char*>(items.data() + capacity), sizeof items[0]);
}

inline void run(const uint8_t* data, size_t size) {
    if (size < 1) return;
    const int capacity = 1 + data[0] % 64;
    // An exact-size copy: a read past the terminator leaves the allocation.
    char* text = static_cast<char*>(std::malloc(size));
    std::memcpy(text, data + 1, size - 1);
    text[size - 1] = '\0';

    std::vector<Record> records(size_t(capacity + kGuardRecords));
    int syntaxCount = 0;
    const AutoSyntax* all = syntaxes(&syntaxCount);
    for (int s = 0; s < syntaxCount; s++) {
        std::memset(records.data(), kCanary, records.size() * sizeof(Record));
        AutoEventList list{records.data(), sizeof(Record), capacity, 0};
        // Twice into the same array, as a script and its _SCRIPT_EXTRA are.
        const int32_t first = autoParseItems(text, all[s], &list, nullptr, "HALVO_FUZZ_SCRIPT");
        const int32_t second = autoParseItems(text, all[s], &list, nullptr, "HALVO_FUZZ_SCRIPT_EXTRA");
        if (first < 0 || second < 0 || list.count != first + second || list.count > capacity) std::abort();
        checkGuard(reinterpret_cast<const unsigned char*>(records.data() + capacity), kGuardRecords * sizeof(Record));
        for (int32_t k = 0; k < list.count; k++) {
            if (records[size_t(k)].ev.done != 0) std::abort();
            if (all[s].givenOffset >= 0 && (records[size_t(k)].given < 0 || records[size_t(k)].given > all[s].fieldCount))
                std::abort();
        }
    }

    runPlayerLists(text, capacity);
    runChrLists(text, capacity);

    // The typed object-tag parser behind a span shorter than its array.
    runTyped<PcScriptedObjectTagEvent>(
        [](const char* t, std::span<PcScriptedObjectTagEvent> events, int32_t* count, const char* name) {
            return pcParseScriptedObjectTagEvents(t, events, count, 5.0f, name);
        },
        text, capacity, "HALVO_FUZZ_TAGS");

    struct GuardedPattern {
        PcScriptedPattern pattern;
        unsigned char guard[64];
    } gp;
    std::memset(&gp, kCanary, sizeof gp);
    autoParsePattern(&gp.pattern, text, "HALVO_FUZZ_PATTERN");
    if (gp.pattern.parsed != 1 || gp.pattern.count < 0 || gp.pattern.count > AUTO_PATTERN_MAX_RANGES) std::abort();
    for (int k = 0; k < gp.pattern.count; k++)
        if (gp.pattern.first[k] > gp.pattern.last[k]) std::abort();
    checkGuard(gp.guard, sizeof gp.guard);
    std::free(text);
}

} // namespace autofuzz
