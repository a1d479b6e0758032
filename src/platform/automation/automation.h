// automation.h -- scripted automation's shared half: the HALVO_AUTO_* variables read once, the one
// item syntax every family's list is parsed with, the firing test, and the frame-range button
// patterns. The schedule and the actions that call the game live in the engine (engine/auto_events.h).
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/env/switches.h"

// ---- Capacities ----
constexpr int AUTO_EVENT_SCRIPT_MAX = 1024;
constexpr int AUTO_AIM_EVENT_MAX = 32;
constexpr int AUTO_RNG_EVENT_MAX = 64;
constexpr int AUTO_SFX_EVENT_MAX = 32;
constexpr int AUTO_PATTERN_MAX_RANGES = 128;
// Fields of one item after its frame (force player and guard spawn have eight).
constexpr int AUTO_ITEM_MAX_FIELDS = 9;

// ---- Separator sets skipped before an item ----
constexpr const char* AUTO_SEPARATORS = " \t,";
// The auto-aim, force-character and random-seed lists.
constexpr const char* AUTO_SEPARATORS_SEMICOLON = " \t,;";
// The scripted-sound list has its own set.
constexpr const char* AUTO_SEPARATORS_SOUND = " ,;";

// ---- Events ----

// Every family's event record begins with this, as its member `ev`.
struct AutoEventHead {
    int32_t frame; // negative: never
    int32_t done;
};

enum class AutoFieldKind : uint8_t {
    Int,      // int32_t
    Unsigned, // uint32_t
    Wide,     // uint64_t
    Real,     // float, decimal notation only
    Word,     // int32_t from the field's word reader
};

enum : uint8_t {
    AUTO_FIELD_BASE0 = 1,    // automatic base: 0x hexadecimal, leading 0 octal, else decimal
    AUTO_FIELD_OPTIONAL = 2, // may be left out, with the fields after it
    AUTO_FIELD_LENIENT = 4,  // optional, and given without digits it reads 0 and the item stays
    AUTO_FIELD_EMPTY_IS_ABSENT = 8, // with LENIENT: given without digits it counts as left out
};

struct AutoField {
    AutoFieldKind kind;
    uint8_t flags;
    uint16_t offset; // of the value inside the event record
    // Word fields: true with the value and the end of the word when the text starts with one.
    bool (*word)(const char* text, const char** end, int32_t* value);
};

// What the frame field may be besides one number: two decimal numbers joined by '-' for one event
// per frame, either low-high only (high-low ends the list) or in either order.
enum class AutoFrames : uint8_t { One, Ascending, EitherOrder };

struct AutoSyntax {
    const char* separators;
    int32_t frameBase; // 10, or 0 for the automatic base
    AutoFrames frames;
    int32_t fieldCount;
    int32_t givenOffset; // int32_t in the record receiving how many fields the item gave, or -1
    AutoField fields[AUTO_ITEM_MAX_FIELDS];
};

// A family's fixed event array: `capacity` records of `stride` bytes, each beginning with an
// AutoEventHead.
struct AutoEventList {
    void* events;
    size_t stride;
    int32_t capacity;
    int32_t count;
};

inline AutoEventHead* autoEventAt(const AutoEventList& list, int32_t i) {
    return reinterpret_cast<AutoEventHead*>(static_cast<unsigned char*>(list.events) + size_t(i) * list.stride);
}

// A family's list over its own fixed array, and one of its records by its own type.
template <class Event, size_t N>
constexpr AutoEventList autoEventListOf(Event (&events)[N]) {
    return AutoEventList{events, sizeof(Event), static_cast<int32_t>(N), 0};
}

template <class Event>
Event& autoEventAs(void* event) {
    return *static_cast<Event*>(event);
}

// True for a text that switches a list off: null, empty or exactly "0".
bool autoTextIsOff(const char* text);

// Appends the items of `text` to `list` and returns how many events it added. Each new record
// starts as a copy of `prototype` (the family's defaults; null for zeros) and then takes the item's
// fields. The list ends at the first malformed item and stops when the array is full (a frame range
// is cut there); either prints one "[AUTO]" line naming `varName`. An off text adds nothing.
int32_t autoParseItems(const char* text, const AutoSyntax& syntax, AutoEventList* list, const void* prototype,
                       const char* varName);

// ---- Families ----

// How an event's frame is compared with the automation frame number.
enum class AutoFire : uint8_t {
    AtFrame,    // exactly at its frame
    FromFrame,  // at the first frame at or after its frame, and later until it acts
    AfterFrame, // at the first frame after its frame
};

// True when a pending event is to be tried at automation frame `frame`.
bool autoEventDue(const AutoEventHead& event, int32_t frame, AutoFire rule);

// One family: its variables, syntax and event array, and the action the engine fires.
struct AutoFamily {
    const PortSwitchText* script;      // the _SCRIPT variable, or null
    const PortSwitchText* scriptExtra; // the _SCRIPT_EXTRA variable appended after it, or null
    const AutoSyntax* syntax;
    const void* prototype;   // a new event's defaults, or null
    // Builds the one event of the fallback variables into `event` (which starts as the prototype);
    // false when they give none. Asked only when the scripts gave no event; null when there is none.
    bool (*fallback)(void* event);
    // Acts on a due event; true when it acted (the event is then done).
    bool (*act)(void* event, int32_t frame);
    AutoFire rule;
    AutoEventList list;
    bool read;
};

// Reads the family's variables at the first call, in any mode; later calls do nothing.
void autoFamilyRead(AutoFamily* family);
// Forgets what the family read (tests start each case clean).
void autoFamilyReset(AutoFamily* family);

// ---- Variables ----

// A script variable's text, read once for the run; null when it is off (unset, empty or "0").
const char* autoScriptText(const PortSwitchText* script);
// Fallback variables, read once for the run: true with the value when the variable holds a whole
// number (or real) and nothing else. Unset or empty gives false quietly; any other text gives false
// and one "[AUTO]" line.
bool autoEnvInt(const PortSwitchText& var, int base, int32_t* out);
bool autoEnvWide(const PortSwitchText& var, uint64_t* out);
bool autoEnvReal(const PortSwitchText& var, float* out);

// The variable's value, or `def` when it is unset or malformed.
inline int32_t autoEnvIntOr(const PortSwitchText& var, int base, int32_t def) {
    int32_t v = def;
    return autoEnvInt(var, base, &v) ? v : def;
}

inline float autoEnvRealOr(const PortSwitchText& var, float def) {
    float v = def;
    return autoEnvReal(var, &v) ? v : def;
}

// ---- Button patterns ----

// One pattern variable, parsed at its first use.
struct PcScriptedPattern {
    int32_t parsed;
    int32_t count;
    int32_t first[AUTO_PATTERN_MAX_RANGES];
    int32_t last[AUTO_PATTERN_MAX_RANGES];
};

// Parses `text` into the pattern: items start[:length] separated by commas, blanks and tabs before
// an item skipped; the length defaults to 2 and counts as 1 when 0 or less or missing after the
// colon; the rest of an item up to the next comma is skipped. Parsing stops at an item that does not
// start with a number (one "[AUTO]" line naming `varName`) or after the last range that fits.
void autoParsePattern(PcScriptedPattern* pattern, const char* text, const char* varName);

// 1 when `frame` lies in one of the ranges the variable lists, else 0; the variable is parsed at
// the first call.
int pcScriptedInputPatternActive(PcScriptedPattern* state, const PortSwitchText* var, int32_t frame);

// ---- Object-tag and stage-flag lists ----

struct PcScriptedObjectTagEvent {
    AutoEventHead ev;
    int32_t tag;
    float amount;
};

// Separators tab, blank and comma; frame and tag in the automatic base, the amount real.
extern const AutoSyntax g_autoObjectTagSyntax;
extern const AutoSyntax g_autoStageFlagSyntax;

// Appends frame:tag[:amount] items (frame and tag automatic base, amount real, `defaultAmount`
// when left out) after the `*count` events already in `events`; returns how many it added.
int32_t pcParseScriptedObjectTagEvents(const char* text, std::span<PcScriptedObjectTagEvent> events, int32_t* count,
                                       float defaultAmount, const char* varName);

struct PcScriptedStageFlagEvent {
    AutoEventHead ev;
    uint32_t flags;
};

// Appends frame:flags items (both automatic base, flags unsigned); returns how many it added.
int32_t pcParseScriptedStageFlagEvents(const char* text, std::span<PcScriptedStageFlagEvent> events, int32_t* count,
                                       const char* varName);

// ---- Guard spawn ----

// Guard spawn modes: a new guard next to the target chr, or a clone of it.
constexpr int32_t AUTO_GUARD_SPAWN_NEXT_TO = 1;
constexpr int32_t AUTO_GUARD_SPAWN_CLONE = 2;

struct PcScriptedGuardSpawnEvent {
    AutoEventHead ev;
    int32_t kind; // AUTO_GUARD_SPAWN_*
    int32_t chrNum;    // source
    int32_t newChrNum; // target
    int32_t body;   // -1: the target's
    int32_t head;   // -1: chosen
    int32_t aiList; // -1: the target's (clones: list 12)
    uint32_t flags;
    int32_t allowSeen; // spawn or clone beside a chr that has been on screen (non-zero is 1)
};

// frame:mode:source:target[:body[:head[:list[:flags[:clear-seen]]]]], all in the automatic base.
extern const AutoSyntax g_autoGuardSpawnSyntax;
extern const PcScriptedGuardSpawnEvent g_autoGuardSpawnDefaults;

// "clone" (2), "chr" (1), or the number 1 or 2 in the automatic base.
bool autoGuardSpawnModeWord(const char* text, const char** end, int32_t* value);

// Reads the guard-spawn variables at the first call; the controller read applies the events.
void pcInitScriptedGuardSpawn();
int pcScriptedGuardSpawnCount();
PcScriptedGuardSpawnEvent* pcScriptedGuardSpawnEvents();
// Forgets the guard-spawn events read (start-up and tests).
void autoGuardSpawnReset();

// ---- Character lists ----

struct PcScriptedSetChrAIEvent {
    AutoEventHead ev;
    int32_t chrNum;
    int32_t listId;
};

struct PcScriptedChrFlagEvent {
    AutoEventHead ev;
    int32_t chrNum;
    uint32_t set;
    uint32_t clear;
};

struct PcScriptedDamageChrEvent {
    AutoEventHead ev;
    int32_t chrNum;
    float amount; // 0 or less deals the default
};

// Side 1 rolls left, anything else right.
struct PcScriptedAttackRollEvent {
    AutoEventHead ev;
    int32_t chrNum;
    int32_t side;
};

// Move modes 1-8 and reaction modes 1-6 (the words below).
struct PcScriptedChrModeEvent {
    AutoEventHead ev;
    int32_t chrNum;
    int32_t mode;
};

struct PcScriptedChrToPadEvent {
    AutoEventHead ev;
    int32_t chrNum;
    int32_t pad;
    int32_t stop; // non-zero: the stand order after the move
};

struct PcScriptedForceChrEvent {
    AutoEventHead ev;
    int32_t chrNum;
    float x, y, z;
    float yaw; // degrees
    int32_t pad; // -1 none
    int32_t stop;
};

constexpr float AUTO_DAMAGE_CHR_DEFAULT = 3.0f;
constexpr int32_t AUTO_ROLL_LEFT = 1, AUTO_ROLL_RIGHT = 0;

// Move modes.
enum : int32_t {
    AUTO_MOVE_RUNFROM = 1,
    AUTO_MOVE_COVER,
    AUTO_MOVE_SIDESTEP,
    AUTO_MOVE_SIDEHOP,
    AUTO_MOVE_SIDERUN,
    AUTO_MOVE_FIREWALK,
    AUTO_MOVE_FIRERUN,
    AUTO_MOVE_FIREROLL,
};
// Reaction modes.
enum : int32_t {
    AUTO_REACT_POINT = 1,
    AUTO_REACT_LOOK,
    AUTO_REACT_SURRENDER,
    AUTO_REACT_ALARM,
    AUTO_REACT_DROP_SURRENDER,
    AUTO_REACT_DROP_FRESH_RIGHT,
};

// The mode a word at the start of `text` names, 0 for none; `end` gets where the word ended. Move:
// "sidestep" .. "fireroll", their short forms and the orders' two-digit hexadecimal codes (the words
// "runfrom" and "cover" are the list reader's). Reaction: "surrender" .. "drop_fresh_right" or a
// number 1 to 6 in the automatic base ("point" and "look" are the list reader's).
int32_t pcParseScriptedAIMoveMode(const char* text, const char** end);
int32_t pcParseScriptedAIReactMode(const char* text, const char** end);
// The list readers: the words the modes' own readers leave out first, then those readers.
bool autoAIMoveModeWord(const char* text, const char** end, int32_t* value);
bool autoAIReactModeWord(const char* text, const char** end, int32_t* value);
// The attack-roll side: L or R in either case (left 1, right 0), or a decimal number.
bool autoRollSideWord(const char* text, const char** end, int32_t* value);

extern const AutoSyntax g_autoSetChrAISyntax;    // frame:chr:list, automatic base
extern const AutoSyntax g_autoChrFlagSyntax;     // frame:chr:set:clear, automatic base
extern const AutoSyntax g_autoDamageChrSyntax;   // frame:chr[:amount]
extern const AutoSyntax g_autoAttackRollSyntax;  // frame:chr[:side]
extern const AutoSyntax g_autoAIMoveSyntax;      // frame:chr:mode
extern const AutoSyntax g_autoAIReactSyntax;     // frame:chr:mode
extern const AutoSyntax g_autoChrToPadSyntax;    // frame:chr:pad[:stop], automatic base
extern const AutoSyntax g_autoForceChrSyntax;    // frame or F-G either way:chr:x:y:z:yaw[:pad[:stop]], semicolons too

extern const PcScriptedDamageChrEvent g_autoDamageChrDefaults;
extern const PcScriptedForceChrEvent g_autoForceChrDefaults;

// Appends force-chr items after the `*count` events already in `events`; returns how many it added.
int32_t pcParseScriptedForceChrEvents(const char* text, std::span<PcScriptedForceChrEvent> events, int32_t* count,
                                      const char* varName);

// ---- Player and camera lists ----

// Auto-aim: enabled 0 or 1 (any non-zero number is 1).
struct PcScriptedAutoAimEvent {
    AutoEventHead ev;
    int32_t enabled;
};

// Warp to a pad (10000 and up: bound pads); fieldsGiven counts the fields after the frame, and two or
// more (a right offset) select the offset form, the missing offsets 0.
struct PcScriptedWarpEvent {
    AutoEventHead ev;
    int32_t pad;
    float right;
    float forward;
    float height;
    int32_t fieldsGiven;
};

// Warp near a chr: three fields given (an angle) select the angle form.
struct PcScriptedWarpChrEvent {
    AutoEventHead ev;
    int32_t chrNum;
    float distance;
    float angle;
    int32_t fieldsGiven;
};

struct PcScriptedFaceChrEvent {
    AutoEventHead ev;
    int32_t chrNum;
    float yawOffset;
};

struct PcScriptedFaceCoordEvent {
    AutoEventHead ev;
    float x, y, z;
    float yawOffset;
    float pitchOffset;
};

struct PcScriptedTankFaceCoordEvent {
    AutoEventHead ev;
    float x, y, z;
};

// Force player: six fields given (a height) select the given height; pad -1 is none.
struct PcScriptedForcePlayerEvent {
    AutoEventHead ev;
    float x, y, z;
    float yaw, pitch;
    float height;
    int32_t pad;
    int32_t fieldsGiven;
};

struct PcScriptedCameraModeEvent {
    AutoEventHead ev;
    int32_t mode;
    int32_t posendPad; // -1 none
};

struct PcScriptedHandAmmoEvent {
    AutoEventHead ev;
    int32_t hand;
    int32_t magazine;
    int32_t reserve;
};

// Warp-near-chr distance when the item leaves it out.
constexpr float AUTO_WARP_CHR_DEFAULT_DISTANCE = 96.0f;
// Fields given from which an item carries its optional part.
constexpr int32_t AUTO_WARP_OFFSET_FIELDS = 2;
constexpr int32_t AUTO_WARP_CHR_ANGLE_FIELDS = 3;
constexpr int32_t AUTO_FORCE_PLAYER_HEIGHT_FIELDS = 6;

extern const AutoSyntax g_autoAutoAimSyntax;    // frame:enabled, semicolons too
extern const AutoSyntax g_autoWarpSyntax;       // frame:pad[:right:forward[:height]]
extern const AutoSyntax g_autoWarpChrSyntax;    // frame:chr[:distance[:angle]]
extern const AutoSyntax g_autoFaceChrSyntax;    // frame:chr[:yaw offset]
extern const AutoSyntax g_autoFaceCoordSyntax;  // frame or F-G:x:y:z[:yaw offset[:pitch offset]]
extern const AutoSyntax g_autoTankFaceSyntax;   // frame:x:y:z
extern const AutoSyntax g_autoForcePlayerSyntax; // frame or F-G:x:y:z:yaw:pitch[:height[:pad]]
extern const AutoSyntax g_autoHandAmmoSyntax;   // frame:hand:magazine:reserve

// The defaults a new force-player or warp-near-chr event starts from (pad -1, distance 96).
extern const PcScriptedForcePlayerEvent g_autoForcePlayerDefaults;
extern const PcScriptedWarpChrEvent g_autoWarpChrDefaults;

// Append the items of `text` after the `*count` events already in `events`; return how many they added.
int32_t pcParseScriptedFaceCoordEvents(const char* text, std::span<PcScriptedFaceCoordEvent> events, int32_t* count,
                                       const char* varName);
int32_t pcParseScriptedForcePlayerEvents(const char* text, std::span<PcScriptedForcePlayerEvent> events,
                                         int32_t* count, const char* varName);

// The camera mode a whole text names: "swirl" 3, "fp" 4, "death" and "death_sp" 5, "death_mp" 6,
// "posend" and "end" 7, else a number in the automatic base from 3 to 7. False for anything else.
bool autoCameraModeFromText(const char* text, int32_t* mode);

// ---- Mission end and solo unlocks ----

enum : int32_t {
    AUTO_MISSION_SUCCESS = 0,
    AUTO_MISSION_FAIL = 1,
    AUTO_MISSION_ABORT = 2,
    AUTO_MISSION_KIA = 3,
};

// The result a whole text names: unset or empty is success; false for a word outside the list.
bool autoMissionResultFromText(const char* text, int32_t* result);

// Characters of the unlock list kept; items it can hold.
constexpr int AUTO_UNLOCK_TEXT_MAX = 255;
constexpr int AUTO_UNLOCK_ITEM_MAX = 128;
constexpr int32_t AUTO_UNLOCK_LAST_STAGE = 19;
constexpr int32_t AUTO_UNLOCK_DEFAULT_DIFFICULTY = 2;
constexpr int32_t AUTO_UNLOCK_DEFAULT_TIME = 99999999;

struct AutoSoloUnlockItem {
    int32_t first, last; // stages, 0 to 19
    int32_t difficulty;  // 0 to 3
    int32_t time;
};

// Reads the unlock list's items ("all" or first[-last], then [:difficulty[:time]]) up to the first
// invalid one; false when the list ended at one (the items before it stay in `items`).
bool autoParseSoloUnlocks(const char* text, std::span<AutoSoloUnlockItem> items, int32_t* count);

