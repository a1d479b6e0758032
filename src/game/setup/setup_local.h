// setup_local.h -- what the setup module's own files share: the load's token switches, the placing
// steps that follow the conversion, where each object type keeps the fields the loader reads and writes
// in its native record, and the loader's traces.
#pragma once
#include <cstdint>
#include <cstddef>
#include <cstring>

#include "game/lv/lv.h"
#include "game/obj/obj.h"
#include "game/setup/setup.h"

// Read by every load from the command tokens: "-nochr"/"-noprop" turn characters off,
// "-noobj"/"-noprop" objects.
extern bool g_SetupCharactersOn;
extern bool g_SetupObjectsOn;

// After the conversion: counts the object list, sizes the character slots and the inventories, places
// and links the objects and makes the global-action characters.
void setupPlaceAndLinkObjects(int32_t stage);

// The switches the conversion reads (each once, cached by the registry).
bool setupDebugOn(); // HALVO_DEBUG present

// ---- Native record fields by type (byte offsets; the object base is ObjectRecord) ----
namespace setuprec {

// Unaligned-safe access to a record's field.
template <typename T>
T get(const void* record, uint32_t at) {
    T v;
    std::memcpy(&v, static_cast<const uint8_t*>(record) + at, sizeof v);
    return v;
}
template <typename T>
void put(void* record, uint32_t at, T v) {
    std::memcpy(static_cast<uint8_t*>(record) + at, &v, sizeof v);
}
// A 16.16 word turned into a float in place.
inline void fixedToFloat(void* record, uint32_t at, float factor = 1.0f) {
    put<float>(record, at, float(get<int32_t>(record, at)) / 65536.0f * factor);
}

inline constexpr uint32_t kTail = 144; // first byte after the object base

// 1 door: DoorObject (obj.h)
// 2 door scale
inline constexpr uint32_t kDoorScaleValue = 4; // 16.16
// 6 security camera: CctvObject (obj.h)
// 8 weapon
inline constexpr uint32_t kWeaponItem = 144; // byte
// 9 guard
inline constexpr uint32_t kGuardChrnum = 4; // u16
// 10 single monitor
inline constexpr uint32_t kMonitorOwnerOffset = 272;
inline constexpr uint32_t kMonitorOwnerPart = 276;
inline constexpr uint32_t kMonitorImage = 280;
inline constexpr uint32_t kMonitorEmbedment = offsetof(ObjectRecord, projectile); // EmbedmentRecord*
// 11 multiple monitor
inline constexpr uint32_t kMultiImages = 656; // four bytes
// 13 autogun: AutogunObject (obj.h)
inline constexpr uint32_t kGunTracerBytes = 48; // the tracer record, from the stage bank
// 14 dual weapons, 19 switch, 38 lock, 44 safe item: relative indexes in 8-byte slots that take the
// linked pointers
inline constexpr uint32_t kLinkFirst = LV_LINK_FIRST;
inline constexpr uint32_t kLinkSecond = LV_LINK_SECOND;
inline constexpr uint32_t kLinkThird = LV_LINK_THIRD;
// 18 grenade chance
inline constexpr uint32_t kGrenadeChr = 4;
inline constexpr uint32_t kGrenadeChance = 8; // its most significant byte
// 20 ammo box: 13 pairs (model, amount) of 16-bit values
inline constexpr uint32_t kAmmoPairs = 144;
inline constexpr int kAmmoPairCount = 13;
// 21 body armour
inline constexpr uint32_t kArmourValue = 144; // 16.16, then value and maximum as floats
inline constexpr uint32_t kArmourMax = 148;
// 22 tag: TagRecord (objective.h)
// 37 inventory text
inline constexpr uint32_t kTextOffset = 4;
inline constexpr uint32_t kTextObject = 40;
// 39 vehicle, 40 aircraft
inline constexpr uint32_t kCraftAiList = 144; // the list id, then the list's address
inline constexpr uint32_t kCraftAiWord = 152;
inline constexpr uint32_t kCraftRuntime = 156;
// 46
inline constexpr uint32_t kType46Hundredths = 4; // three integers
inline constexpr uint32_t kType46Fixed = 16;     // two 16.16 values
// 47 tinted glass
inline constexpr uint32_t kGlassTint = 144;
inline constexpr uint32_t kGlassCull = 148;
inline constexpr uint32_t kGlassOpacity = 152;
inline constexpr uint32_t kGlassPortal = 156;
inline constexpr uint32_t kGlassFixed = 160;

} // namespace setuprec

// ---- Traces: a line each, within the switch's budget ----
// The load's own hat, monitor and tinted-glass printers share their names with the prop channels but
// keep their own prefixes and budgets.
namespace setuptrace {
void hatTracePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void monitorTracePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void tintedGlassTracePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
} // namespace setuptrace
void setupLinkTracePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void doorSetupTracePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
