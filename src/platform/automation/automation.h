// automation.h -- the parsers of scripted automation driven by HALVO_AUTO_* variables: frame-range
// button patterns and object-tag, stage-flag and guard-spawn event scripts. The events that act on
// the game run in the engine (engine/auto_events.h).
#pragma once
#include <cstdint>

constexpr int AUTO_PATTERN_MAX_RANGES = 128;
constexpr int AUTO_EVENT_SCRIPT_MAX = 1024;

// One pattern variable, parsed on first use.
struct PcScriptedPattern {
    int32_t parsed;
    int32_t count;
    int32_t start[AUTO_PATTERN_MAX_RANGES];
    int32_t length[AUTO_PATTERN_MAX_RANGES];
};

// 1 when `frame` lies in one of the ranges start .. start + length - 1 the variable lists
// ("start" or "start:length", length 2 by default and at least 1), else 0.
int pcScriptedInputPatternActive(PcScriptedPattern* state, const char* varName, int32_t frame);

struct PcScriptedObjectTagEvent {
    int32_t frame;
    int32_t tag;
    float amount;
    int32_t done;
};

// Parses entries frame:tag[:amount] into `out`; returns how many. Parsing stops at the first
// malformed entry; an empty text or exactly "0" gives none.
int pcParseScriptedObjectTagEvents(const char* text, float defaultAmount, PcScriptedObjectTagEvent* out,
                                   int capacity);

struct PcScriptedStageFlagEvent {
    int32_t frame;
    uint32_t flags;
    int32_t done;
};

// Parses entries frame:flags (flags in any base); returns how many.
int pcParseScriptedStageFlagEvents(const char* text, PcScriptedStageFlagEvent* out, int capacity);

// Guard spawn and clone events (kind 2 clones).
struct PcScriptedGuardSpawnEvent {
    int32_t frame;
    int32_t kind;
    int32_t chrNum;
    int32_t newChrNum;
    int32_t pad;
    int32_t body;
    int32_t head;
    int32_t aiList;
    uint32_t flags;
    int32_t done;
};

void pcInitScriptedGuardSpawn();
int pcScriptedGuardSpawnCount();
PcScriptedGuardSpawnEvent* pcScriptedGuardSpawnEvents();
