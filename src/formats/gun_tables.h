// gun_tables.h -- the weapon module's tables kept under data/: the model files and watch-page columns of
// the item table and the hand's keyframed motions. The game builds its item entries and key arrays from these rows.
#pragma once
#include <cstdint>

namespace gunfmt {

// ---- Watch-page columns of the item table (data/item_watch.def) ----------------------------------

inline constexpr int kItemCount = 89;

struct ItemWatchRow {
    int32_t item;
    uint16_t titleLine1, titleLine2;
    float vertical, lateral, depth;
    float rotX, rotY; // degrees
    uint16_t longText, shortText;
    float inventoryOffsetX, inventoryOffsetY, inventoryDepth;
};

inline constexpr ItemWatchRow kItemWatchRows[] = {
#define ITEM_WATCH(id, t1, t2, v, l, d, rx, ry, lt, st, ix, iy, iz) {id, t1, t2, v, l, d, rx, ry, lt, st, ix, iy, iz},
#include "data/item_watch.def"
#undef ITEM_WATCH
};

constexpr bool itemWatchRowsInIdOrder() {
    for (int i = 0; i < kItemCount; ++i)
        if (kItemWatchRows[i].item != i) return false;
    return true;
}
static_assert(sizeof kItemWatchRows / sizeof kItemWatchRows[0] == kItemCount && itemWatchRowsInIdOrder(),
              "one watch row per item, in id order");

// ---- First-person model files of the item table (data/item_models.def) ---------------------------

// Ids 1 to kLastWeaponItem are weapons; above it, gadgets and mission items.
inline constexpr int kLastWeaponItem = 32;

struct ItemModelRow {
    int32_t item;
    const char* file; // null: the item has no model
};

inline constexpr ItemModelRow kItemModelRows[] = {
#define ITEM_MODEL(id, file) {id, file},
#include "data/item_models.def"
#undef ITEM_MODEL
};

constexpr bool itemModelRowsInIdOrder() {
    for (int i = 0; i < kItemCount; ++i)
        if (kItemModelRows[i].item != i) return false;
    return true;
}
static_assert(sizeof kItemModelRows / sizeof kItemModelRows[0] == kItemCount && itemModelRowsInIdOrder(),
              "one model row per item, in id order");

// ---- Keyframed hand motions (data/gun_keyframes.def) ---------------------------------------------

enum class KeyframePath : int32_t {
#define GUN_KEYFRAME_PATH(name) name,
#define GUN_KEYFRAME_KEY(last, x, y, z, rx, ry, rz, tension, ticks)
#include "data/gun_keyframes.def"
#undef GUN_KEYFRAME_KEY
#undef GUN_KEYFRAME_PATH
};

struct KeyframeKeyRow {
    int32_t last;
    float x, y, z;
    float rotX, rotY, rotZ; // degrees
    float tension;
    float ticks;
};

inline constexpr KeyframeKeyRow kKeyframeKeys[] = {
#define GUN_KEYFRAME_PATH(name)
#define GUN_KEYFRAME_KEY(last, x, y, z, rx, ry, rz, tension, ticks) {last, x, y, z, rx, ry, rz, tension, ticks},
#include "data/gun_keyframes.def"
#undef GUN_KEYFRAME_KEY
#undef GUN_KEYFRAME_PATH
};

inline constexpr int kKeyframeKeyCount = int(sizeof kKeyframeKeys / sizeof kKeyframeKeys[0]);
inline constexpr int kKeyframePathCount = 0
#define GUN_KEYFRAME_PATH(name) +1
#define GUN_KEYFRAME_KEY(last, x, y, z, rx, ry, rz, tension, ticks)
#include "data/gun_keyframes.def"
#undef GUN_KEYFRAME_KEY
#undef GUN_KEYFRAME_PATH
    ;

// Paths lie back to back, each ended by its one last key; the first key of a path follows the last of
// the one before.
constexpr int keyframePathStart(KeyframePath path) {
    int wanted = int(path), start = 0;
    for (int i = 0; i < kKeyframeKeyCount && wanted > 0; ++i) {
        if (kKeyframeKeys[i].last) {
            --wanted;
            start = i + 1;
        }
    }
    return start;
}
constexpr int keyframePathKeys(KeyframePath path) {
    int start = keyframePathStart(path), n = 0;
    while (start + n < kKeyframeKeyCount && !kKeyframeKeys[start + n].last) ++n;
    return n + 1;
}

constexpr bool keyframePathsEndWithTheirLastKey() {
    int ends = 0;
    for (const KeyframeKeyRow& k : kKeyframeKeys) ends += k.last ? 1 : 0;
    // The pose needs the lead-in, two points and the last one.
    for (int p = 0; p < kKeyframePathCount; ++p)
        if (keyframePathKeys(KeyframePath(p)) < 4) return false;
    return ends == kKeyframePathCount && kKeyframeKeys[kKeyframeKeyCount - 1].last;
}
static_assert(keyframePathsEndWithTheirLastKey(), "every path ends with one last key");

} // namespace gunfmt
