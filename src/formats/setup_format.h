// setup_format.h -- the stage setup file: the header of list offsets, the console records of every list
// and their native sizes, the intro and object-list record tables, and the setup name table. Big-endian
// in the image. Used by the setup loader and by the fixture builder alike.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace setupfmt {

// ---- Header: eight big-endian words, each a list's byte offset from the start of the file (0 none) ----
inline constexpr int kHeaderWords = 8;
inline constexpr uint32_t kHeaderBytes = kHeaderWords * 4;
enum HeaderWord : int {
    kWaypoints = 0,
    kWaygroups = 1,
    kIntro = 2,
    kPropDefs = 3,
    kPatrolPaths = 4,
    kAiLists = 5,
    kPads = 6,
    kBoundPads = 7,
};

// At most this many records may precede a list's end record.
inline constexpr int32_t kMaxRecords = 10000;

// ---- Pads: position, up, look (floats), name offset, one word not read ----
inline constexpr uint32_t kPadBytes = 44;
inline constexpr uint32_t kPadPos = 0;
inline constexpr uint32_t kPadUp = 12;
inline constexpr uint32_t kPadLook = 24;
inline constexpr uint32_t kPadName = 36; // 0 ends the list
inline constexpr uint32_t kPadPcBytes = 56;
// Bound pads: a pad, then x min, x max, y min, y max, z min, z max along the pad's own axes.
inline constexpr uint32_t kBoundPadBytes = 68;
inline constexpr uint32_t kBoundPadBox = 44;
inline constexpr uint32_t kBoundPadPcBytes = 80;
// Bound pads are numbered from here.
inline constexpr int32_t kFirstBoundPad = 10000;

// ---- Waypoints: pad number (negative ends), neighbour list offset, waygroup, distance mark ----
inline constexpr uint32_t kWaypointBytes = 16;
inline constexpr uint32_t kWaypointPcBytes = 24;
// Waygroups: neighbour-group list offset (0 ends), waypoint list offset, distance mark.
inline constexpr uint32_t kWaygroupBytes = 12;
inline constexpr uint32_t kWaygroupPcBytes = 24;
// Patrol paths: pad list offset (0 ends), id byte, flags byte, 2 bytes not read.
inline constexpr uint32_t kPatrolPathBytes = 8;
inline constexpr uint32_t kPatrolPathPcBytes = 16;
// AI lists: byte-code offset (0 ends), list id.
inline constexpr uint32_t kAiListBytes = 8;
inline constexpr uint32_t kAiListPcBytes = 16;
// AI list ids above this are global lists.
inline constexpr int32_t kLastLocalAiList = 4095;

// ---- Intro records: a type word 0-9 first; 9 ends ----
inline constexpr uint32_t kIntroEnd = 9;
inline constexpr uint32_t kIntroTypes = 10;
inline constexpr std::array<uint32_t, kIntroTypes> kIntroBytes = {12, 16, 16, 32, 8, 8, 40, 12, 8, 4};
inline constexpr std::array<uint32_t, kIntroTypes> kIntroPcBytes = {12, 16, 16, 32, 8, 8, 56, 12, 8, 4};
// Type 6 (camera): console word 7 holds two 16-bit values that land apart; word 8 moves; word 9 is dropped.
inline constexpr uint32_t kIntro6Halves = 28;
inline constexpr uint32_t kIntro6FirstHalfPc = 32;
inline constexpr uint32_t kIntro6SecondHalfPc = 34;
inline constexpr uint32_t kIntro6Word8 = 32;
inline constexpr uint32_t kIntro6Word8Pc = 40;

// ---- Object list: a 4-byte head (u16, byte, type byte) then the type's tail; type 48 ends ----
inline constexpr uint32_t kHeadBytes = 4;
inline constexpr uint32_t kHeadPcBytes = 8; // a head alone, for types outside 1 to 47 and the end
inline constexpr uint32_t kHeadType = 3;
inline constexpr uint8_t kPropDefEnd = 48;
inline constexpr uint8_t kFirstSizedType = 1;
inline constexpr uint8_t kLastSizedType = 47;
// The object base every object type starts with.
inline constexpr uint32_t kObjectBaseBytes = 128;
inline constexpr uint32_t kObjectBasePcBytes = 144;

// One step of a record's conversion: `count` fields from console offset `from` to native offset `to`.
enum class Op : uint8_t {
    Words,  // 32-bit values, byte-swapped
    Halves, // 16-bit values, byte-swapped
    Bytes,  // bytes copied as they are
    Base,   // the 128-byte object base into 144 bytes (kObjectBaseOps)
};
struct Step {
    Op op;
    uint16_t from, to, count;
};

// The object base. Pointer slots (console 16-23 and 104-111) become zero 8-byte pointers.
inline constexpr Step kObjectBaseOps[] = {
    {Op::Halves, 0, 0, 1}, {Op::Bytes, 2, 2, 2},     {Op::Halves, 4, 4, 2},   {Op::Words, 8, 8, 2},
    {Op::Words, 24, 32, 20}, {Op::Words, 112, 128, 2}, {Op::Bytes, 120, 136, 8},
};
// Native offsets of the object base's fields the loader and the objects read.
inline constexpr uint32_t kObjModel = 4;
inline constexpr uint32_t kObjPad = 6;
inline constexpr uint32_t kObjFlags = 8;
inline constexpr uint32_t kObjFlags2 = 12;
// Flag bit of a weapon carried by a guard: its pad field is the chr number.
inline constexpr uint32_t kObjFlagCarried = 0x00004000;
inline constexpr uint32_t kObjProp = 16;
inline constexpr uint32_t kObjModelInstance = 24;

struct TypeLayout {
    uint16_t bytes;   // console size
    uint16_t pcBytes; // native size
    std::span<const Step> steps; // after the head, which every record converts alike
};

namespace detail {
inline constexpr Step kBase[] = {{Op::Base, 0, 0, 0}};
inline constexpr Step kDoor[] = {{Op::Base, 0, 0, 0},       {Op::Words, 128, 144, 6}, {Op::Halves, 152, 168, 2},
                                 {Op::Words, 156, 172, 8},  {Op::Bytes, 188, 204, 2}, {Op::Halves, 190, 206, 1},
                                 {Op::Words, 192, 208, 1},  {Op::Halves, 196, 212, 1}, {Op::Bytes, 198, 214, 2},
                                 {Op::Words, 208, 232, 9},  {Op::Words, 252, 288, 1}};
inline constexpr Step kW1[] = {{Op::Words, 4, 4, 1}};
inline constexpr Step kBaseW1[] = {{Op::Base, 0, 0, 0}, {Op::Words, 128, 144, 1}};
inline constexpr Step kCamera[] = {{Op::Base, 0, 0, 0}, {Op::Words, 128, 144, 27}};
inline constexpr Step kWeapon[] = {{Op::Base, 0, 0, 0}, {Op::Bytes, 128, 144, 2}, {Op::Halves, 130, 146, 1}};
inline constexpr Step kGuard[] = {{Op::Halves, 4, 4, 8}, {Op::Halves, 20, 20, 1}, {Op::Halves, 22, 22, 1}};
inline constexpr Step kMonitor[] = {{Op::Base, 0, 0, 0}, {Op::Words, 244, 272, 3}};
inline constexpr Step kMultiMonitor[] = {{Op::Base, 0, 0, 0}, {Op::Bytes, 592, 656, 4}};
inline constexpr Step kAutogun[] = {{Op::Base, 0, 0, 0}, {Op::Words, 128, 144, 17}, {Op::Words, 208, 240, 2}};
inline constexpr Step kLink2[] = {{Op::Words, 4, 8, 1}, {Op::Words, 8, 16, 1}};
inline constexpr Step kNone[] = {{Op::Bytes, 0, 0, 0}};
inline constexpr Step kW2[] = {{Op::Words, 4, 4, 2}};
inline constexpr Step kW3[] = {{Op::Words, 4, 4, 3}};
inline constexpr Step kW6[] = {{Op::Words, 4, 4, 6}};
inline constexpr Step kW8[] = {{Op::Words, 4, 4, 8}};
inline constexpr Step kAmmoBox[] = {{Op::Base, 0, 0, 0}, {Op::Halves, 128, 144, 24}, {Op::Halves, 176, 192, 2}};
inline constexpr Step kBaseW2[] = {{Op::Base, 0, 0, 0}, {Op::Words, 128, 144, 2}};
inline constexpr Step kTag[] = {{Op::Halves, 4, 4, 1}, {Op::Halves, 6, 6, 1}};
inline constexpr Step kVehicle[] = {{Op::Base, 0, 0, 0},      {Op::Words, 128, 144, 1}, {Op::Halves, 132, 152, 2},
                                    {Op::Words, 136, 156, 7}, {Op::Words, 168, 192, 1}};
inline constexpr Step kAircraft[] = {{Op::Base, 0, 0, 0}, {Op::Words, 128, 144, 1}, {Op::Halves, 132, 152, 2},
                                     {Op::Words, 136, 156, 9}};
inline constexpr Step kSafeItem[] = {{Op::Words, 4, 8, 1}, {Op::Words, 8, 16, 1}, {Op::Words, 12, 24, 1}};
inline constexpr Step kTank[] = {{Op::Base, 0, 0, 0}, {Op::Words, 132, 152, 23}};
inline constexpr Step kTintedGlass[] = {{Op::Base, 0, 0, 0}, {Op::Words, 128, 144, 5}};
} // namespace detail

// Types 1 to 47 by type number (index 0 unused); any other type is a head alone (4 console, 8 native bytes).
inline constexpr TypeLayout kTypeLayouts[kLastSizedType + 1] = {
    {4, 8, detail::kNone},                // 0 (not sized; kept for indexing)
    {256, 296, detail::kDoor},            // 1 door
    {8, 8, detail::kW1},                  // 2 door scale
    {128, 144, detail::kBase},            // 3 object
    {132, 152, detail::kBaseW1},          // 4 key
    {128, 144, detail::kBase},            // 5 alarm
    {236, 272, detail::kCamera},          // 6 security camera
    {132, 152, detail::kBaseW1},          // 7 ammo clip
    {136, 160, detail::kWeapon},          // 8 weapon
    {28, 32, detail::kGuard},             // 9 guard
    {256, 288, detail::kMonitor},         // 10 single monitor
    {596, 664, detail::kMultiMonitor},    // 11 multiple monitor
    {128, 144, detail::kBase},            // 12 object
    {216, 248, detail::kAutogun},         // 13 autogun
    {12, 32, detail::kLink2},             // 14 dual-weapon link
    {4, 8, detail::kNone},                // 15
    {4, 8, detail::kNone},                // 16
    {128, 144, detail::kBase},            // 17 hat
    {12, 16, detail::kW2},                // 18 chr grenade chance
    {16, 32, detail::kLink2},             // 19 switch-door link (console 12-15 dropped)
    {180, 200, detail::kAmmoBox},         // 20 ammo box
    {136, 152, detail::kBaseW2},          // 21 body armour
    {16, 24, detail::kTag},               // 22 tag
    {16, 16, detail::kW3},                // 23 objective
    {4, 8, detail::kNone},                // 24 end of objective
    {8, 8, detail::kW1},                  // 25 destroy object
    {8, 8, detail::kW1},                  // 26 complete flags
    {8, 8, detail::kW1},                  // 27 fail flags
    {8, 8, detail::kW1},                  // 28 collect object
    {8, 8, detail::kW1},                  // 29 drop object
    {16, 24, detail::kW2},                // 30 objective photograph
    {4, 8, detail::kNone},                // 31 no effect
    {16, 24, detail::kW2},                // 32 objective enter room
    {20, 24, detail::kW3},                // 33 objective deposit
    {4, 8, detail::kNone},                // 34 key analyser
    {16, 24, detail::kW2},                // 35 briefing
    {128, 144, detail::kBase},            // 36 object
    {40, 48, detail::kW8},                // 37 inventory text
    {16, 32, detail::kLink2},             // 38 lock link (console 12-15 dropped)
    {176, 208, detail::kVehicle},         // 39 vehicle
    {180, 208, detail::kAircraft},        // 40 aircraft
    {128, 144, detail::kBase},            // 41 object
    {128, 144, detail::kBase},            // 42 object
    {128, 144, detail::kBase},            // 43 object
    {20, 40, detail::kSafeItem},          // 44 safe-item link
    {224, 248, detail::kTank},            // 45 tank
    {28, 32, detail::kW6},                // 46
    {148, 168, detail::kTintedGlass},     // 47 tinted glass
};

constexpr bool isSizedType(uint32_t type) { return type >= kFirstSizedType && type <= kLastSizedType; }
constexpr uint32_t consoleBytes(uint32_t type) { return isSizedType(type) ? kTypeLayouts[type].bytes : kHeadBytes; }
constexpr uint32_t pcBytes(uint32_t type) { return isSizedType(type) ? kTypeLayouts[type].pcBytes : kHeadPcBytes; }

// Every step of every type stays inside both of its records.
constexpr bool layoutsFit() {
    auto fits = [](const Step& s, uint32_t bytes, uint32_t pc) {
        const uint32_t unit = s.op == Op::Words ? 4 : s.op == Op::Halves ? 2 : 1;
        if (s.op == Op::Base) return bytes >= kObjectBaseBytes && pc >= kObjectBasePcBytes;
        return s.from + unit * s.count <= bytes && s.to + unit * s.count <= pc;
    };
    for (uint32_t t = kFirstSizedType; t <= kLastSizedType; ++t)
        for (const Step& s : kTypeLayouts[t].steps)
            if (!fits(s, kTypeLayouts[t].bytes, kTypeLayouts[t].pcBytes)) return false;
    for (const Step& s : kObjectBaseOps)
        if (!fits(s, kObjectBaseBytes, kObjectBasePcBytes)) return false;
    return true;
}
static_assert(layoutsFit(), "a conversion step leaves its record");

// ---- The setup name table: LEVELIDs 0 to 58 ----
inline constexpr int32_t kLastSetupStage = 58;
struct SetupNameRow {
    int32_t levelId;
    const char* name;
};
inline constexpr SetupNameRow kSetupNames[] = {
#define SETUP_NAME(id, name) {id, name},
#include "data/setup_names.def"
#undef SETUP_NAME
};

// The stage's plain setup name, or null when it has none.
constexpr const char* setupName(int32_t stage) {
    if (stage < 0 || stage > kLastSetupStage) return nullptr;
    for (const SetupNameRow& r : kSetupNames)
        if (r.levelId == stage) return r.name;
    return nullptr;
}

// The multiplayer form of a setup name: "mp_" after the first letter. False when it does not fit.
inline bool multiplayerName(const char* plain, char* out, size_t capacity) {
    size_t n = 0;
    while (plain[n]) ++n;
    if (n == 0 || n + 4 > capacity) return false;
    out[0] = plain[0];
    out[1] = 'm';
    out[2] = 'p';
    out[3] = '_';
    for (size_t i = 1; i <= n; ++i) out[i + 3] = plain[i];
    return true;
}
inline constexpr size_t kMaxNameBytes = 32;

} // namespace setupfmt
