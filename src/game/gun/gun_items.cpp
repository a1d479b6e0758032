// gun_items.cpp -- the item table, the weapon statistics, the ammo table and their getters.
#include <bit>

#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "platform/env/switches.h"

// Holds the per-item data and answers lookups by item id. Each WeaponStats row is reached through
// kItemStats, which itemEntry joins with the model and watch columns to fill gitem_structs during
// static initialisation. The statistics getters go through get_ptr_item_statistics, so an unknown
// id or an item without a row reads the shared default row instead of failing. Model lookups take
// a separate path that first swaps in the player's unarmed model and gives null for an unknown id.
// Ammo limits and icon offsets sit in g_AmmoTable, indexed by the ammo type in a statistics row.
ModelFileHeader cartridge_header{}, cartrifle_header{}, cartblue_header{}, cartshell_header{};

namespace {
constexpr float kPistolSlide = 29.999998f;
constexpr float kServicePistolSlide = 59.999998f;
// Gives the null casing pointer a readable name in the long rows below.
ModelFileHeader* const kNoCasing = nullptr;
} // namespace

// Fields in record order: flash, hand position, ammo, magazine, automatic rate, firing pose ticks, shoot
// through, sound trigger rate, sound, casing, damage, inaccuracy, zoom, crosshair and gun smoothing,
// sway, motion bytes, motion distance and angle, slide, spread min/max/per shot, recovery and decay
// seconds, force, flags.
// clang-format off
WeaponStats default_weaponstats{1, {0, 0, 0}, 0, 0, 255, 0, 1, 0, 0, kNoCasing, 1, 0, 0, 0.8f, 0.9f, 1, {-1, 0, 0, 0}, 0, 0, 0, 0, 0, 0, 2, 4, 0, 0x000110};
// Ammo type 0 stands for no ammo: the HUD draws no count for such a row, and tavowalkItemHasAmmo
// does not look at the reserve.
WeaponStats fists_stats{1, {11, -50, -33}, 0, 0, 255, 6, 1, 0, 0, kNoCasing, 2, 0, 0, 0.8f, 0.85f, 1, {0, 0, 0, 0}, 0, 0, 0, 0, 1, 1, 2, 4, 0, 0x064d91};
WeaponStats knife_stats{1, {14, -24.8f, -34}, 0, 0, 255, 6, 1, 0, 0, kNoCasing, 3, 0, 0, 0.8f, 0.85f, 1, {0, 0, 0, 0}, 0, 0, 0, 0, 1, 1, 2, 4, 0, 0x160d91};
// Same hold and damage as knife_stats, but thrown from ammo type 10. Flag 0x400000 gives it one
// number on the HUD, and with 0x200000 clear the hand display shows the reserve alone.
WeaponStats throwknife_stats{1, {14, -24.8f, -34}, 10, 1, 255, 6, 1, 0, 0, kNoCasing, 3, 0, 0, 0.8f, 0.85f, 1, {0, 0, 0, 0}, 0, 0, 0, 0, 1, 1, 2, 4, 1, 0x560d83};
WeaponStats wppk_stats{1, {11, -20.8f, -33.5f}, 1, 7, 255, 16, 1, 0, 0x6b, &cartridge_header, 1, 1, 0, 0.8f, 0.85f, 1, {0, 3, 8, 4}, 3, 10, kPistolSlide, 1, 12, 2, 2, 4, 0, 0x170fb9};
// Shares ammo type, magazine and damage with wppk_stats; it differs in sound, inaccuracy, recoil
// motion and a narrower spread of 0 to 5.
WeaponStats wppksil_stats{1, {11, -20.8f, -33.5f}, 1, 7, 255, 16, 1, 0, 0x2e, &cartridge_header, 1, 3, 0, 0.8f, 0.85f, 1, {0, 3, 8, 4}, 1.5f, 5, kPistolSlide, 0, 5, 1, 2, 4, 0, 0x170fb9};
WeaponStats svcpistol_stats{1, {11, -20.8f, -33.5f}, 1, 8, 255, 16, 1, 0, 0x70, &cartridge_header, 1, 6, 0, 0.8f, 0.85f, 1, {0, 3, 8, 4}, 5, 10, kServicePistolSlide, 2, 16, 3, 2, 4, 0, 0x170fb9};
// Shares ammo type 1 with the other pistols and submachine guns, so they all draw on one reserve.
WeaponStats mpistol_stats{2, {11.5f, -25, -27.5f}, 1, 20, 3, 0, 1, 11, 0x6a, &cartridge_header, 0.6f, 15, 0, 0.8f, 0.89f, 1, {6, 0, 0, 0}, 0, 0, 0, 2, 20, 2, 2, 4, 0, 0x170b79};
WeaponStats arifle_stats{2, {11, -19, -16}, 3, 30, 3, 0, 1, 4, 0x6d, &cartrifle_header, 1, 10, 30, 0.8f, 0.91f, 1, {6, 0, 12, 4}, 4.5f, 2, 0, 2, 20, 2, 2, 4, 3, 0x171a7c};
WeaponStats smg32_stats{3, {11, -24.5f, -37}, 1, 32, 2, 0, 1, 4, 0x6e, &cartridge_header, 1, 9, 0, 0.8f, 0.88f, 1, {6, 0, 18, 6}, 4, 3, 0, 2, 20, 2, 2, 4, 0, 0x171b79};
WeaponStats csmg_stats{2, {11, -26.4f, -35}, 1, 30, 3, 0, 1, 4, 0x75, &cartridge_header, 1, 7, 0, 0.8f, 0.89f, 1, {6, 0, 18, 6}, 4, 3, 0, 2, 20, 2, 2, 4, 0, 0x171a79};
WeaponStats csmgsil_stats{2, {11, -26.4f, -35}, 1, 30, 3, 0, 1, 4, 0x2e, &cartridge_header, 1, 9, 0, 0.8f, 0.89f, 1, {6, 0, 18, 6}, 3.5f, 2, 0, 0, 7, 1.2f, 2, 4, 0, 0x171a79};
WeaponStats smg50_stats{2, {11, -21.9f, -35}, 1, 50, 3, 0, 1, 4, 0x6d, &cartridge_header, 1.4f, 12, 0, 0.8f, 0.89f, 1, {6, 0, 12, 4}, 4.5f, 2, 0, 2, 20, 2, 2, 4, 0, 0x171a79};
// Uses ammo type 3 like arifle_stats, and differs from it in shooting through 2 objects and in a
// zoom of 20 where that row has 30.
WeaponStats scoperifle_stats{6, {11, -19.2f, -21.5f}, 3, 30, 2, 0, 2, 5, 0x71, &cartblue_header, 1.4f, 6, 20, 0.8f, 0.91f, 0.5f, {8, 2, 18, 6}, 5, 2, 0, 2, 20, 2, 2, 4, 4, 0x171a7c};
WeaponStats pdw_stats{4, {12.5f, -25.3f, -32.5f}, 1, 80, 2, 0, 3, 2, 0xfd, &cartridge_header, 1.8f, 6, 0, 0.8f, 0.87f, 1, {3, 0, 8, 4}, 3.5f, 2, 0, 2, 20, 2, 2, 4, 4, 0x171a78};
WeaponStats pumpshot_stats{4, {11, -20.6f, -19.5f}, 4, 5, 255, 10, 1, 0, 0x79, &cartshell_header, 0.4f, 20, 0, 0.8f, 0.9f, 1, {12, 8, 18, 8}, 9, 10, 0, 2, 25, 4, 2, 4, 5, 0x170af9};
WeaponStats autoshot_stats{4, {12, -24.1f, -19}, 4, 5, 255, 10, 1, 0, 0x74, kNoCasing, 0.6f, 16, 0, 0.8f, 0.9f, 1, {12, 8, 18, 8}, 4.5f, 3, 0, 2, 20, 3, 2, 4, 5, 0x170af9};
WeaponStats sniperrifle_stats{6, {11, -20.7f, -31.5f}, 3, 8, 255, 16, 1, 0, 0x2e, &cartblue_header, 1, 0, 15, 0.8f, 0.91f, 0.25f, {0, 0, 0, 0}, 0, 0, 0, 0, 7, 1.2f, 2, 4, 0, 0x178a70};
// Ammo type 12 is used by no other row, so its reserve is its own. It shoots through 10 objects,
// where most rows have 1.
WeaponStats magnum_stats{2, {12, -20.8f, -33.5f}, 12, 6, 255, 20, 10, 0, 0x6f, kNoCasing, 2, 0, 0, 0.8f, 0.86f, 1, {-1, 0, 16, 8}, 12, 35, 0, 2, 20, 3, 2, 4, 6, 0x170fb9};
WeaponStats velmgun_stats{1, {11, -20.8f, -33.5f}, 13, 1, 255, 0, 1, 0, 0x75, kNoCasing, 100, 0, 0, 0.8f, 0.85f, 1, {-1, 0, 8, 4}, 5, 10, 0, 1, 9, 1.5f, 2, 4, 0, 0x170f99};
// The wppk_stats row with damage raised to 2 and shoot-through to 10.
WeaponStats silverpistol_stats{1, {11, -20.8f, -33.5f}, 1, 7, 255, 16, 10, 0, 0x6b, &cartridge_header, 2, 1, 0, 0.8f, 0.85f, 1, {0, 3, 8, 4}, 3, 10, kPistolSlide, 1, 12, 2, 2, 4, 0, 0x170fb9};
// The wppk_stats row with damage raised to 100 and nothing else changed.
WeaponStats goldpistol_stats{1, {11, -20.8f, -33.5f}, 1, 7, 255, 16, 1, 0, 0x6b, &cartridge_header, 100, 1, 0, 0.8f, 0.85f, 1, {0, 3, 8, 4}, 3, 10, kPistolSlide, 1, 12, 2, 2, 4, 0, 0x170fb9};
WeaponStats laser_stats{1, {11, -19.5f, -28}, 0, 0, 255, 6, 2, 0, 0xe4, kNoCasing, 2, 0, 0, 0.8f, 0.89f, 1, {6, 6, 0, 6}, 0, 0, 0, 2, 16, 2, 2, 4, 2, 0x170b99};
// Flags 0x400000 and 0x200000 are both set, so the hand display shows magazine and reserve as one
// sum. Ammo type 24 has no icon, which leaves the number standing alone.
WeaponStats watchlaser_stats{1, {-2, -21.5f, -19}, 24, 1000, 255, 0, 1, 0, 0, kNoCasing, 2, 0, 0, 0.8f, 0.89f, 1, {-1, 0, 0, 0}, 0, 0, 0, 1, 4, 0.2f, 1, 4, 0, 0x600f91};
WeaponStats glaunch_stats{1, {9.5f, -18, -18.5f}, 11, 6, 255, 20, 1, 0, 0xc, kNoCasing, 1, 0, 0, 0.8f, 0.92f, 1, {-1, 0, 16, 8}, 10.5f, 15, 0, 2, 20, 2, 2, 4, 0, 0x120af1};
WeaponStats rlaunch_stats{1, {10.5f, -22.2f, -14.5f}, 6, 1, 255, 20, 1, 0, 0, kNoCasing, 1, 0, 0, 0.8f, 0.92f, 0.5f, {-1, 0, 0, 0}, 0, 0, 0, 2, 25, 10, 2, 4, 0, 0x120ff1};
WeaponStats grenade_stats{1, {11, -41.8f, -33}, 5, 1, 255, 0, 1, 0, 0, kNoCasing, 1, 0, 0, 0.8f, 0.85f, 1, {-1, 0, 0, 0}, 0, 0, 0, 0, 2, 2, 2, 4, 0, 0x422982};
// The three mine rows are identical but for their ammo types 9, 8 and 7, which give each its own
// reserve and icon. A change to one probably belongs in all three.
WeaponStats timedmine_stats{1, {11, -21, -37}, 9, 1, 255, 6, 1, 0, 0, kNoCasing, 1, 0, 0, 0.8f, 0.85f, 1, {0, 0, 0, 0}, 0, 0, 0, 0, 2, 2, 2, 4, 0, 0x422d82};
WeaponStats proxmine_stats{1, {11, -21, -37}, 8, 1, 255, 6, 1, 0, 0, kNoCasing, 1, 0, 0, 0.8f, 0.85f, 1, {0, 0, 0, 0}, 0, 0, 0, 0, 2, 2, 2, 4, 0, 0x422d82};
WeaponStats remotemine_stats{1, {11, -21, -37}, 7, 1, 255, 6, 1, 0, 0, kNoCasing, 1, 0, 0, 0.8f, 0.85f, 1, {0, 0, 0, 0}, 0, 0, 0, 0, 2, 2, 2, 4, 0, 0x422d82};
WeaponStats detonator_stats{1, {-2, -21.5f, -19}, 0, 0, 255, 255, 1, 0, 0, kNoCasing, 1, 0, 0, 0.8f, 0.85f, 1, {0, 0, 0, 0}, 0, 0, 0, 0, 0, 2, 2, 4, 0, 0x000890};
WeaponStats taser_stats{1, {16, -16.7f, -22}, 0, 0, 255, 0, 1, 0, 0x64, kNoCasing, 1, 0, 0, 0.8f, 0.9f, 1, {-1, 0, 0, 0}, 0, 0, 0, 2, 10, 2, 2, 4, 0, 0x620f70};
// Ammo type 28 is the one whose icon offset in g_AmmoTable is -1, which lifts the icon a pixel
// above the baseline.
WeaponStats tank_stats{1, {8, -19.2f, -11.5f}, 28, 1, 255, 20, 1, 0, 0xb, kNoCasing, 1, 0, 0, 0.8f, 0.92f, 1, {-1, 120, 0, 120}, 0, 0, 0, 2, 25, 10, 2, 4, 0, 0x076781};
WeaponStats bombcase_stats{1, {11, -21, -37}, 16, 1, 255, 6, 1, 0, 0, kNoCasing, 1, 0, 0, 0.8f, 0.85f, 1, {0, 0, 0, 0}, 0, 0, 0, 0, 2, 2, 2, 4, 0, 0x402d82};
WeaponStats plastique_stats{1, {11, -21, -37}, 23, 1, 255, 6, 1, 0, 0, kNoCasing, 1, 0, 0, 0.8f, 0.85f, 1, {0, 0, 0, 0}, 0, 0, 0, 0, 2, 2, 2, 4, 0, 0x422d82};
// This row and the next repeat glaunch_stats with a magazine of 1, their own ammo types 17 and 18,
// and different flags.
WeaponStats flarepistol_stats{1, {9.5f, -18, -18.5f}, 17, 1, 255, 20, 1, 0, 0xc, kNoCasing, 1, 0, 0, 0.8f, 0.92f, 1, {-1, 0, 16, 8}, 10.5f, 15, 0, 2, 20, 2, 2, 4, 0, 0x000af1};
WeaponStats pitongun_stats{1, {9.5f, -18, -18.5f}, 18, 1, 255, 20, 1, 0, 0xc, kNoCasing, 1, 0, 0, 0.8f, 0.92f, 1, {-1, 0, 16, 8}, 10.5f, 15, 0, 2, 20, 2, 2, 4, 0, 0x000af1};
WeaponStats camera_stats{1, {11, -41.8f, -33}, 0, 0, 255, 255, 1, 0, 0xf4, kNoCasing, 1, 0, 20, 0.8f, 0.85f, 1, {-1, 0, 0, 0}, 0, 0, 0, 0, 0, 1, 1, 1, 0, 0x00a990};
WeaponStats bug_stats{1, {11, -21, -37}, 20, 1, 255, 0, 1, 0, 0, kNoCasing, 1, 0, 0, 0.8f, 0.85f, 1, {-1, 0, 0, 0}, 0, 0, 0, 0, 0, 2, 2, 4, 0, 0x402982};
WeaponStats microcam_stats{1, {11, -21, -37}, 21, 1, 255, 0, 1, 0, 0, kNoCasing, 1, 0, 0, 0.8f, 0.85f, 1, {-1, 0, 0, 0}, 0, 0, 0, 0, 0, 2, 2, 4, 0, 0x402982};
// Carries both count flags like watchlaser_stats, so its magazine of 10 is part of the number
// shown in the hand display.
WeaponStats watchmagnet_stats{1, {11, -41.8f, -33}, 25, 10, 255, 255, 1, 0, 0, kNoCasing, 1, 0, 0, 0.8f, 0.85f, 1, {-1, 0, 0, 0}, 0, 0, 0, 0, 0, 1, 1, 4, 0, 0x602980};
// Flag 0x80000 is set here and in token_stats, which keeps both off the hand and watch ammo
// displays although they have an ammo type.
WeaponStats titlekey_stats{1, {11, -41.8f, -33}, 22, 1, 255, 0, 1, 0, 0, kNoCasing, 1, 0, 0, 0.8f, 0.85f, 1, {-1, 0, 0, 0}, 0, 0, 0, 0, 0, 2, 2, 4, 0, 0x482982};
WeaponStats suithand_stats{1, {0, 0, 0}, 0, 0, 255, 0, 1, 0, 0, kNoCasing, 1, 0, 0, 0.8f, 0.9f, 1, {-1, 0, 0, 0}, 0, 0, 0, 0, 0, 2, 2, 4, 0, 0x000110};
WeaponStats controller_stats{1, {0, 0, 0}, 0, 0, 255, 0, 1, 0, 0, kNoCasing, 1, 0, 0, 0.8f, 0.9f, 1, {-1, 0, 0, 0}, 0, 0, 0, 0, 0, 2, 2, 4, 0, 0x000110};
// Ammo types 6 and 11 are those of rlaunch_stats and glaunch_stats, here with a magazine of 0.
WeaponStats nullitem1_stats{1, {0, 0, 0}, 6, 0, 255, 0, 1, 0, 0, kNoCasing, 1, 0, 0, 0.8f, 0.9f, 1, {-1, 0, 0, 0}, 0, 0, 0, 0, 0, 2, 2, 4, 0, 0x000110};
WeaponStats nullitem2_stats{1, {0, 0, 0}, 11, 0, 255, 0, 1, 0, 0, kNoCasing, 1, 0, 0, 0.8f, 0.9f, 1, {-1, 0, 0, 0}, 0, 0, 0, 0, 0, 2, 2, 4, 0, 0x000110};
// Type 29 is the last row of g_AmmoTable and the highest the HUD's range checks let through.
WeaponStats token_stats{1, {11, -41.8f, -33}, 29, 0, 255, 0, 1, 0, 0, kNoCasing, 1, 0, 0, 0.8f, 0.85f, 1, {-1, 0, 0, 0}, 0, 0, 0, 0, 0, 2, 2, 4, 0, 0x082182};
// clang-format on

namespace {
// Statistics by item id (null: none); the model files are data/item_models.def's.
WeaponStats* const kItemStats[ITEM_COUNT] = {
    nullptr, &fists_stats, &knife_stats, &throwknife_stats,                             // 0
    &wppk_stats, &wppksil_stats, &svcpistol_stats, &mpistol_stats,                      // 4
    &arifle_stats, &smg32_stats, &csmg_stats, &csmgsil_stats,                           // 8
    &smg50_stats, &scoperifle_stats, &pdw_stats, &pumpshot_stats,                       // 12
    &autoshot_stats, &sniperrifle_stats, &magnum_stats, &velmgun_stats,                 // 16
    &silverpistol_stats, &goldpistol_stats, &laser_stats, &watchlaser_stats,            // 20
    &glaunch_stats, &rlaunch_stats, &grenade_stats, &timedmine_stats,                   // 24
    &proxmine_stats, &remotemine_stats, &detonator_stats, &taser_stats,                 // 28
    &tank_stats, &bombcase_stats, &plastique_stats, &flarepistol_stats,                 // 32
    &pitongun_stats, nullptr, nullptr, nullptr,                                         // 36
    &camera_stats, nullptr, nullptr, nullptr,                                           // 40
    nullptr, nullptr, nullptr, &bug_stats,                                              // 44
    &microcam_stats, nullptr, nullptr, nullptr,                                         // 48
    nullptr, nullptr, nullptr, nullptr,                                                 // 52
    nullptr, nullptr, nullptr, nullptr,                                                 // 56
    &watchmagnet_stats, &titlekey_stats, nullptr, nullptr,                              // 60
    nullptr, nullptr, nullptr, nullptr,                                                 // 64
    nullptr, nullptr, nullptr, nullptr,                                                 // 68
    nullptr, nullptr, nullptr, nullptr,                                                 // 72
    nullptr, nullptr, nullptr, nullptr,                                                 // 76
    nullptr, nullptr, nullptr, nullptr,                                                 // 80
    &suithand_stats, &controller_stats, &nullitem1_stats, &nullitem2_stats,             // 84
    &token_stats,                                                                       // 88
};

// An item id indexes the model and watch rows as well as the arrays here, so the two counts have
// to agree.
static_assert(ITEM_COUNT == gunfmt::kItemCount);
// Storage for the headers that gitem_structs points into. It is defined ahead of that table
// because the table's initialisers write to it.
ModelFileHeader g_itemModelHeaders[ITEM_COUNT];

// An entry: statistics from the rows above, model and watch columns from data/item_models.def and
// data/item_watch.def.
ItemEntry itemEntry(int32_t id) {
    // The id is used as an index without a check, so it must lie in 0 to ITEM_COUNT - 1.
    const char* file = gunfmt::kItemModelRows[id].file;
    WeaponStats* stats = kItemStats[id];
    const gunfmt::ItemWatchRow& w = gunfmt::kItemWatchRows[id];
    ItemEntry e{};
    // Without a model file the header and name stay null from the empty initialiser, and the model
    // getters pass that null on.
    if (file) {
        g_itemModelHeaders[id] = modelStaticHeader(file);
        e.modelHeader = &g_itemModelHeaders[id];
        e.modelFileName = file;
    }
    // Set exactly when the pointer is null, which is what lets get_ptr_item_statistics return the
    // pointer unchecked. Id 37 has no row, so it gets 1 here and reads the default statistics.
    e.noStatistics = stats ? 0 : 1;
    // The entry points at the shared row and does not copy it, so a later change to a row is seen
    // through the table.
    e.statistics = stats;
    e.titleLine1 = w.titleLine1;
    e.titleLine2 = w.titleLine2;
    e.watchVertical = w.vertical;
    e.watchLateral = w.lateral;
    e.watchDepth = w.depth;
    e.watchRotX = w.rotX;
    e.watchRotY = w.rotY;
    e.watchLongText = w.longText;
    e.watchShortText = w.shortText;
    e.inventoryOffsetX = w.inventoryOffsetX;
    e.inventoryOffsetY = w.inventoryOffsetY;
    e.inventoryDepth = w.inventoryDepth;
    return e;
}
} // namespace

// E4 writes out four consecutive ids: E4(0) to E4(84) cover 0 to 87, and the last call adds 88. If
// ITEM_COUNT grows, extend this list as well, because an id left out would not go through
// itemEntry.
ItemEntry gitem_structs[ITEM_COUNT] = {
#define E4(n) itemEntry(n), itemEntry(n + 1), itemEntry(n + 2), itemEntry(n + 3)
    E4(0),  E4(4),  E4(8),  E4(12), E4(16), E4(20), E4(24), E4(28), E4(32), E4(36), E4(40),
    E4(44), E4(48), E4(52), E4(56), E4(60), E4(64), E4(68), E4(72), E4(76), E4(80), E4(84), itemEntry(88),
#undef E4
};

namespace {
constexpr AmmoEntry ammoRow(int32_t maximum, float icon) {
    // The float's bits are stored as two 16-bit halves: -2 is 0xC0000000, kept as 0xC000 and 0.
    // ammoIconOffset joins them again, so the two functions must agree on which half is high.
    uint32_t bits = std::bit_cast<uint32_t>(icon);
    return AmmoEntry{maximum, 0, uint16_t(bits >> 16), uint16_t(bits & 0xffff)};
}
} // namespace

// Indexed by ammo type; the first number is the maximum and the second the icon's vertical offset
// in pixels. Type 3 allows 400 and raises its icon by 2. Row 0 fills the place of "no ammo" so
// that real types can start at 1.
const AmmoEntry g_AmmoTable[AMMO_TYPES] = {
    ammoRow(0, 0),    ammoRow(800, 0),  ammoRow(200, 0), ammoRow(400, -2), ammoRow(100, 0),
    ammoRow(12, 0),   ammoRow(3, -2),   ammoRow(10, 1),  ammoRow(10, 1),   ammoRow(10, 1),
    ammoRow(10, 0),   ammoRow(12, 0),   ammoRow(200, 0), ammoRow(100, 0),  ammoRow(50, 0),
    ammoRow(10, 0),   ammoRow(2, 0),    ammoRow(8, 0),   ammoRow(6, 0),    ammoRow(10, 0),
    ammoRow(10, 0),   ammoRow(10, 0),   ammoRow(1, 0),   ammoRow(10, 0),   ammoRow(1000, 0),
    ammoRow(10, 0),   ammoRow(10, 0),   ammoRow(10, 0),  ammoRow(50, -1),  ammoRow(1, 0),
};

float ammoIconOffset(const AmmoEntry& row) {
    // The high half is widened to unsigned before the shift, so a set top bit, as in 0xC000, does
    // not go through a signed int.
    return std::bit_cast<float>(uint32_t(row.iconOffsetHigh) << 16 | row.iconOffsetLow);
}

namespace {
bool validItem(int32_t item) { return item >= 0 && item < ITEM_COUNT; }

// Item 1 draws the player's unarmed model item (the sniper rifle when carried).
int32_t modelItem(int32_t item) {
    // With no current player the id passes through unchanged.
    return item == ITEM_UNARMED && g_CurrentPlayer ? g_CurrentPlayer->unarmedModelItem : item;
}
} // namespace

// The result is not null for any id, so callers may read it directly. It is the shared, writable
// row: writing through it would change every item that uses that row, and for an unknown id the
// default row itself.
WeaponStats* get_ptr_item_statistics(int32_t item) {
    if (!validItem(item) || gitem_structs[item].noStatistics) return &default_weaponstats;
    return gitem_structs[item].statistics;
}
// An id without its own row reads the default here, a damage of 1.
float tavowalkItemGetDestructionAmount(int32_t item) { return get_ptr_item_statistics(item)->destructionAmount; }
float tavowalkItemGetForceOfImpact(int32_t item) { return get_ptr_item_statistics(item)->impactForce; }
// The default row gives 255, the same value as the pistols and shotguns; the rows that differ have
// 2 or 3.
uint8_t tavowalkItemGetAutomaticFiringRate(int32_t item) {
    return get_ptr_item_statistics(item)->automaticFiringRate;
}
uint8_t tavowalkItemGetSoundTriggerRate(int32_t item) { return get_ptr_item_statistics(item)->soundTriggerRate; }
int32_t tavowalkItemGetObjectsShootThrough(int32_t item) {
    return get_ptr_item_statistics(item)->objectsShootThrough;
}
uint16_t tavowalkItemGetSound(int32_t item) { return get_ptr_item_statistics(item)->fireSound; }
// True when at least one of the given bits is set, not only when all are. Flags 0x110 tested with
// 0x011 give 1, because bit 0x010 matches.
int32_t tavowalkItemCheckBitflags(int32_t item, uint32_t bits) {
    return (get_ptr_item_statistics(item)->flags & bits) != 0 ? 1 : 0;
}
// Reads 0 for items whose row has no magazine, so check before dividing by it.
int16_t gunItemMagazineSize(int32_t item) { return get_ptr_item_statistics(item)->magazineSize; }

// Looks at the reserve alone: a loaded magazine with nothing behind it gives 0.
int32_t tavowalkItemHasAmmo(int32_t item) {
    const WeaponStats* s = get_ptr_item_statistics(item);
    if (!(s->flags & ITEM_FLAG_CAN_HAVE_AMMO)) return 0;
    // An item that may have ammo but whose type is 0 uses none, so it counts as supplied. The test
    // also keeps row 0 of the reserve from being read.
    if (s->ammoType == 0) return 1;
    return g_CurrentPlayer && g_CurrentPlayer->ammoReserve[s->ammoType] > 0 ? 1 : 0;
}

// Ids outside the table (from setup overrides and intro records) read as an entry with no model.
const char* get_ptr_item_text_call_line(int32_t item) {
    // The swap comes before the range check, so the player's unarmed model id is checked too and
    // not just the id passed in.
    item = modelItem(item);
    return validItem(item) ? gitem_structs[item].modelFileName : nullptr;
}
// Follows the same steps as the model name lookup, so name and header always belong to the same
// item.
const ModelFileHeader* get_ptr_weapon_model_header_line(int32_t item) {
    item = modelItem(item);
    return validItem(item) ? gitem_structs[item].modelHeader : nullptr;
}

// Sorts by item id: 15 and 16 are the shotgun rows and give 2, 22 and 23 the laser rows and give
// 3, the other ids from 4 to 23 give 1. Ids outside that span, such as the knives at 2 and 3 or
// the launchers at 24 and 25, give 0.
int32_t weaponBulletTypeClassify(int32_t item, int32_t legacyAutomaticShotgun) {
    if (item < 4 || item > 23) return 0;
    if (item == 15) return 2;
    // The legacy argument affects this one item, turning its 2 into a 1.
    if (item == 16) return legacyAutomaticShotgun ? 1 : 2;
    if (item == 22 || item == 23) return 3;
    return 1;
}
int32_t weaponBulletTypeForFiring(int32_t item) {
    // The switch counts by being present. Keeping the lookup here leaves weaponBulletTypeClassify
    // dependent on its arguments alone.
    const int32_t legacy = sw::HALVO_NO_AUTOSHOT_BULLETTYPE_FIX.present() ? 1 : 0;
    return weaponBulletTypeClassify(item, legacy);
}
