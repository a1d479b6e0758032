// cast_roll_table.h -- the cast roll's roster kept in data/cast_roll.def, read by the front end and by
// the fixture builder (which writes a model for every body and head it names).
#pragma once
#include <cstdint>

namespace castroll {

struct Row {
    int32_t body; // -1 in the end row
    int32_t head; // -1 none, kRandomHead a random one
    uint16_t line1, line2, line3; // TextIds
    int32_t fullOnly;
};

inline constexpr int32_t kRandomHead = -97;

inline constexpr Row kRows[] = {
#define CAST_ROW(body, head, line1, line2, line3, fullOnly) {body, head, line1, line2, line3, fullOnly},
#include "data/cast_roll.def"
#undef CAST_ROW
};
inline constexpr int32_t kRowCount = int32_t(sizeof kRows / sizeof kRows[0]); // the end row included
static_assert(kRowCount == 35);

} // namespace castroll

namespace castroll {

// The animations a visit plays: a number of the first animation list, the start frame, the speed and
// the class of the weapon in hand (0 none, 1 pistol, 2 rifle).
struct AnimRow {
    int32_t anim;
    float startFrame;
    float speed;
    int32_t weaponClass;
};
inline constexpr AnimRow kAnims[] = {
    {63, 98.0f, 1.0f, 0},   {66, 21.0f, 1.0f, 1},   {67, 26.0f, 1.0f, 1},   {72, 0.0f, 1.0f, 1},
    {76, 0.0f, 1.0f, 1},    {89, 0.0f, 0.91f, 1},   {98, 31.0f, 1.0f, 1},   {99, 0.0f, 1.0f, 1},
    {100, 0.0f, 1.0f, 1},   {102, 0.0f, 1.0f, 1},   {103, 0.0f, 1.0f, 1},   {153, 248.0f, 1.0f, 0},
    {163, 150.0f, 1.0f, 0}, {70, 0.0f, 0.9f, 1},    {74, 0.0f, 0.9f, 1},    {80, 0.0f, 0.9f, 1},
    {97, 51.0f, 1.0f, 1},   {150, 0.0f, 0.9f, 1},   {151, 0.0f, 0.9f, 1},   {152, 37.0f, 1.0f, 2},
    {161, 300.0f, 1.0f, 2}, {160, 120.0f, 1.0f, 2}, {-1, 0.0f, 0.0f, 0},
};
inline constexpr int32_t kAnimCount = int32_t(sizeof kAnims / sizeof kAnims[0]) - 1; // before the end row
static_assert(kAnimCount == 22);
inline constexpr int32_t kWeaponNone = 0, kWeaponPistol = 1, kWeaponRifle = 2;

// Rows of the prop model table a weapon is drawn from; repeats make some likelier.
inline constexpr int32_t kPistols[] = {191, 204, 193, 195, 195, 205, 205, 190, 187, 208};
inline constexpr int32_t kRifles[] = {184, 188, 197, 207, 185, 210};
// The pistols that need progress in some save folder.
inline constexpr int32_t kPistolNeedsCradle = 190, kPistolNeedsAztec = 187, kPistolNeedsEgypt = 208;
inline constexpr int32_t kPistolFallback = 191;

} // namespace castroll
