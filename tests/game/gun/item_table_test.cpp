// The item and weapon tables: records written out field by field, the flag words against the lists of
// items each bit is set on, the fallbacks of every getter, ammunition checks and bullet kinds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include "formats/gun_tables.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "support/switches.h"

namespace {

// The items that carry statistics, in table order.
std::vector<int32_t> itemsWithStatistics() {
    // Ids 1 to 36 plus the ten listed singly make 46, the same number of records that the count in
    // the default-record test arrives at. An item that gains or loses statistics has to be changed
    // here as well, because the flag test takes its items from this list.
    std::vector<int32_t> ids;
    for (int32_t id = 1; id <= 36; ++id) ids.push_back(id);
    for (int32_t id : {40, 47, 48, 60, 61, 84, 85, 86, 87, 88}) ids.push_back(id);
    return ids;
}

// Each field has its own EXPECT, so one run reports every field that differs instead of stopping
// at the first. Floats are compared exactly, with no tolerance, and the casing by address: it must
// be the very same header, not one with equal contents.
void expectStats(const WeaponStats& got, const WeaponStats& want) {
    EXPECT_EQ(got.flashLength, want.flashLength);
    EXPECT_EQ(got.handPosition.x, want.handPosition.x);
    EXPECT_EQ(got.handPosition.y, want.handPosition.y);
    EXPECT_EQ(got.handPosition.z, want.handPosition.z);
    EXPECT_EQ(got.ammoType, want.ammoType);
    EXPECT_EQ(got.magazineSize, want.magazineSize);
    EXPECT_EQ(got.automaticFiringRate, want.automaticFiringRate);
    EXPECT_EQ(got.firingPoseTicks, want.firingPoseTicks);
    EXPECT_EQ(got.objectsShootThrough, want.objectsShootThrough);
    EXPECT_EQ(got.soundTriggerRate, want.soundTriggerRate);
    EXPECT_EQ(got.fireSound, want.fireSound);
    EXPECT_EQ(got.casing, want.casing);
    EXPECT_EQ(got.destructionAmount, want.destructionAmount);
    EXPECT_EQ(got.inaccuracy, want.inaccuracy);
    EXPECT_EQ(got.zoomFov, want.zoomFov);
    EXPECT_EQ(got.crosshairSmoothing, want.crosshairSmoothing);
    EXPECT_EQ(got.gunSmoothing, want.gunSmoothing);
    EXPECT_EQ(got.swayScale, want.swayScale);
    // The index is streamed so that a failure tells which of the four motion entries differs.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(got.firingMotion[i], want.firingMotion[i]) << i;
    EXPECT_EQ(got.firingMotionDistance, want.firingMotionDistance);
    EXPECT_EQ(got.firingMotionAngle, want.firingMotionAngle);
    EXPECT_EQ(got.slideTravel, want.slideTravel);
    EXPECT_EQ(got.spreadMin, want.spreadMin);
    EXPECT_EQ(got.spreadMax, want.spreadMax);
    EXPECT_EQ(got.spreadPerShot, want.spreadPerShot);
    EXPECT_EQ(got.spreadRecoverySeconds, want.spreadRecoverySeconds);
    EXPECT_EQ(got.spreadDecaySeconds, want.spreadDecaySeconds);
    EXPECT_EQ(got.impactForce, want.impactForce);
    EXPECT_EQ(got.flags, want.flags);
}

TEST(ItemTable, RecordsWrittenOutByHandEqualTheBuiltOnes) {
    // The braces zero the whole record first. A field that is not assigned below is therefore
    // still compared, and the table has to hold zero there.
    WeaponStats pistol{};
    pistol.flashLength = 1;
    pistol.handPosition = {11, -20.8f, -33.5f};
    pistol.ammoType = 1;
    pistol.magazineSize = 7;
    pistol.automaticFiringRate = 255;
    pistol.firingPoseTicks = 16;
    pistol.objectsShootThrough = 1;
    pistol.soundTriggerRate = 0;
    pistol.fireSound = 0x6b;
    pistol.casing = &cartridge_header;
    pistol.destructionAmount = 1;
    pistol.inaccuracy = 1;
    pistol.zoomFov = 0;
    pistol.crosshairSmoothing = 0.8f;
    pistol.gunSmoothing = 0.85f;
    pistol.swayScale = 1;
    const int8_t pistolMotion[4] = {0, 3, 8, 4};
    std::memcpy(pistol.firingMotion, pistolMotion, 4);
    pistol.firingMotionDistance = 3;
    pistol.firingMotionAngle = 10;
    // Close to 30 a float moves in steps of about 0.0000019, so this literal is the value one step
    // below 30. The comparison is exact, and writing 30 here would fail.
    pistol.slideTravel = 29.999998f;
    pistol.spreadMin = 1;
    pistol.spreadMax = 12;
    pistol.spreadPerShot = 2;
    pistol.spreadRecoverySeconds = 2;
    pistol.spreadDecaySeconds = 4;
    pistol.impactForce = 0;
    // The word can be rebuilt from the lists in the flag test. Item 4 is in those for 0x1, 0x8,
    // 0x10, 0x20 and 0x80, which make 0xb9, in the four from 0x100 to 0x800, which make 0xf00, and
    // in 0x10000, 0x20000, 0x40000 and 0x100000, which make 0x170000.
    pistol.flags = 0x170fb9;

    // Inaccuracy, spreadMin, soundTriggerRate and the firing motion are not assigned for this
    // record, so they are expected to be zero, where the pistol has 1 for the first two.
    WeaponStats sniper{};
    sniper.flashLength = 6;
    sniper.handPosition = {11, -20.7f, -31.5f};
    sniper.ammoType = 3;
    sniper.magazineSize = 8;
    sniper.automaticFiringRate = 255;
    sniper.firingPoseTicks = 16;
    sniper.objectsShootThrough = 1;
    sniper.fireSound = 0x2e;
    sniper.casing = &cartblue_header;
    sniper.destructionAmount = 1;
    sniper.zoomFov = 15;
    sniper.crosshairSmoothing = 0.8f;
    sniper.gunSmoothing = 0.91f;
    sniper.swayScale = 0.25f;
    sniper.spreadMax = 7;
    sniper.spreadPerShot = 1.2f;
    sniper.spreadRecoverySeconds = 2;
    sniper.spreadDecaySeconds = 4;
    sniper.flags = 0x178a70;

    WeaponStats fallback{};
    fallback.flashLength = 1;
    fallback.automaticFiringRate = 255;
    fallback.objectsShootThrough = 1;
    fallback.destructionAmount = 1;
    fallback.crosshairSmoothing = 0.8f;
    fallback.gunSmoothing = 0.9f;
    fallback.swayScale = 1;
    // The other three motion entries stay zero, so the expected default motion is -1, 0, 0, 0.
    fallback.firingMotion[0] = -1;
    fallback.spreadRecoverySeconds = 2;
    fallback.spreadDecaySeconds = 4;
    // This is 0x100 together with 0x10. The test of items without statistics depends on it: there
    // the check for 0x100 must answer 1 and the one for 0x200 must answer 0.
    fallback.flags = 0x110;

    {
        SCOPED_TRACE("compact pistol");
        expectStats(*get_ptr_item_statistics(4), pistol);
    }
    {
        SCOPED_TRACE("sniper rifle");
        expectStats(*get_ptr_item_statistics(17), sniper);
        // Equal contents would not be enough here: the item has to point at the named record
        // itself, so that code using either one sees the same data.
        EXPECT_EQ(get_ptr_item_statistics(17), &sniperrifle_stats);
    }
    {
        SCOPED_TRACE("default");
        expectStats(default_weaponstats, fallback);
    }
    EXPECT_EQ(get_ptr_item_statistics(6)->slideTravel, 59.999998f);
    // The literal 59.999998 lies between two floats, 60 and the one about 0.0000038 below it, and
    // is slightly nearer to the lower. This line makes sure that it did not round up to 60, which
    // would empty the exact comparison above of its meaning.
    EXPECT_LT(get_ptr_item_statistics(6)->slideTravel, 60.0f);
    EXPECT_EQ(camera_stats.zoomFov, 20.0f);
}

TEST(ItemTable, EveryFlagWordMatchesTheItemsEachBitIsSetOn) {
    // Both ends are included: range(4, 6) gives 4, 5, 6.
    auto range = [](int32_t a, int32_t b) {
        std::vector<int32_t> v;
        for (int32_t i = a; i <= b; ++i) v.push_back(i);
        return v;
    };
    auto join = [](std::initializer_list<std::vector<int32_t>> parts) {
        std::vector<int32_t> v;
        for (const auto& p : parts) v.insert(v.end(), p.begin(), p.end());
        return v;
    };
    // Gives the complement within the items that carry statistics, not within all ids. It suits
    // bits that are set nearly everywhere, where the few exceptions are shorter to write down.
    auto except = [&](std::vector<int32_t> out) {
        std::vector<int32_t> v;
        for (int32_t id : itemsWithStatistics())
            if (std::find(out.begin(), out.end(), id) == out.end()) v.push_back(id);
        return v;
    };
    // Each row pairs one bit with the full list of items that have it. An id that appeared twice
    // in a row would do no harm, since the lists are only searched. When an item's flags change,
    // every row whose bit changed needs the edit.
    const std::vector<std::pair<uint32_t, std::vector<int32_t>>> bits = {
        {0x1, join({range(1, 7), range(9, 12), {15, 16}, range(18, 25), {32, 35, 36}})},
        {0x2, join({{3}, range(26, 29), {33, 34, 47, 48, 61, 88}})},
        {0x4, {8, 13}},
        {0x8, join({range(4, 16), range(18, 22)})},
        {0x10, join({{1, 2}, range(4, 25), {30, 31, 35, 36, 40}, range(84, 87)})},
        {0x20, join({range(4, 18), {20, 21, 24, 25, 31, 35, 36}})},
        {0x40, join({range(7, 17), {24, 25, 31, 35, 36}})},
        {0x80, except(join({range(7, 14), {17, 31}, range(84, 87)}))},
        {0x100, join({range(1, 7), {9}, range(18, 23), range(25, 29), range(31, 34), {40, 47, 48, 60, 61},
                      range(84, 88)})},
        {0x200, join({range(4, 25), {31, 32, 35, 36}})},
        {0x400, join({range(1, 6), range(18, 21), {23, 25}, range(27, 29), range(31, 34)})},
        {0x800, except(join({{32}, range(84, 88)}))},
        {0x1000, range(8, 14)},
        {0x2000, join({range(26, 29), range(32, 34), {40, 47, 48, 60, 61, 88}})},
        {0x4000, {1, 32}},
        {0x8000, {17, 40}},
        {0x10000, join({range(4, 22), {32}})},
        {0x20000, join({range(1, 22), range(24, 29), {31, 32, 34}})},
        {0x40000, join({range(1, 22), {32}})},
        {0x80000, {61, 88}},
        {0x100000, join({range(2, 22), {24, 25}})},
        {0x200000, {23, 31, 60}},
        {0x400000, join({{3, 23}, range(26, 29), {31, 33, 34, 47, 48, 60, 61}})},
    };
    for (int32_t id : itemsWithStatistics()) {
        // The expected word is gathered from the rows and compared whole, so a bit that is set in
        // the table but has no row here fails too. Item 88, for example, is found under 0x2, 0x80,
        // 0x100, 0x2000 and 0x80000, which gives 0x82182.
        uint32_t want = 0;
        for (const auto& [mask, ids] : bits)
            if (std::find(ids.begin(), ids.end(), id) != ids.end()) want |= mask;
        EXPECT_EQ(get_ptr_item_statistics(id)->flags, want) << "item " << id;
    }
    // The loop does not reach the default record, as it belongs to none of the listed items.
    EXPECT_EQ(default_weaponstats.flags, 0x110u);
}

TEST(ItemTable, ItemsWithoutStatisticsAndInvalidIdsReadTheDefaultRecord) {
    // The list mixes ids below, inside and beyond the range of items with statistics. All must
    // give the address of the shared default record, never null, so callers can read a field
    // without a check.
    for (int32_t id : {0, 37, 45, 83, 89, 1000, -1}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(get_ptr_item_statistics(id), &default_weaponstats);
        EXPECT_EQ(tavowalkItemGetAutomaticFiringRate(id), 255);
        EXPECT_EQ(tavowalkItemGetObjectsShootThrough(id), 1);
        EXPECT_EQ(tavowalkItemCheckBitflags(id, 0x100), 1);
        EXPECT_EQ(tavowalkItemCheckBitflags(id, 0x200), 0);
    }
    int32_t records = 0;
    for (int32_t id = 0; id < ITEM_COUNT; ++id) {
        // Having a record is judged by address, and the table's own noStatistics mark must agree
        // with it. The inner loop then compares the record with those of all lower ids, which
        // covers each pair once.
        bool has = get_ptr_item_statistics(id) != &default_weaponstats;
        EXPECT_EQ(gitem_structs[id].noStatistics, has ? 0 : 1) << id;
        // Each item with statistics has its own record.
        for (int32_t other = 0; has && other < id; ++other)
            EXPECT_NE(get_ptr_item_statistics(other), get_ptr_item_statistics(id)) << id << " " << other;
        records += has;
    }
    // The 46 items with a record of their own and the shared default make 47. A record added for
    // another item changes this number.
    EXPECT_EQ(records + 1, 47);
}

TEST(ItemTable, GettersReadTheirOwnColumn) {
    // The sample items have values that stand out in their columns, such as 100 or 0xfd, so a
    // getter that read a neighbouring field would be noticed. The last check, item 99, expects the
    // default record's magazine size of 0.
    EXPECT_EQ(tavowalkItemGetDestructionAmount(19), 100.0f);
    EXPECT_EQ(tavowalkItemGetForceOfImpact(18), 6.0f);
    EXPECT_EQ(tavowalkItemGetAutomaticFiringRate(9), 2);
    EXPECT_EQ(tavowalkItemGetSoundTriggerRate(7), 11);
    EXPECT_EQ(tavowalkItemGetObjectsShootThrough(14), 3);
    EXPECT_EQ(tavowalkItemGetObjectsShootThrough(30), 1);
    EXPECT_EQ(tavowalkItemGetSound(14), 0xfd);
    EXPECT_EQ(gunItemMagazineSize(23), 1000);
    EXPECT_EQ(gunItemMagazineSize(99), 0);
}

TEST(ItemTable, ModelNamesAndTheUnarmedHandFollowThePlayer) {
    static PlayerRecord player;
    // The record is static and outlives the test body, so it is cleared here; otherwise a repeated
    // run in the same process would start with the values left by the last one.
    player = PlayerRecord{};
    // The lookups read the player through this global. It is put back below, and as the checks in
    // between are of the kind that do not end the test, that line is always reached.
    PlayerRecord* saved = g_CurrentPlayer;
    g_CurrentPlayer = &player;
    // Item 1 has no fixed model: its name and header are those of the item named in this field,
    // here 17. Setting the field to 1 below must lead to item 1's own header.
    player.unarmedModelItem = 17;
    EXPECT_STREQ(get_ptr_item_text_call_line(1), "GsniperZ");
    EXPECT_EQ(get_ptr_weapon_model_header_line(1), gitem_structs[17].modelHeader);
    player.unarmedModelItem = 1;
    EXPECT_EQ(get_ptr_weapon_model_header_line(1), gitem_structs[1].modelHeader);
    g_CurrentPlayer = saved;

    EXPECT_STREQ(get_ptr_item_text_call_line(4), "GwppkZ");
    EXPECT_STREQ(get_ptr_item_text_call_line(84), "CsuithandZ");
    // Having statistics does not imply having a model: 32, 86, 87 and 88 have records of their
    // own, yet both lookups must return null for them, as they do for ids outside the table.
    for (int32_t id : {0, 32, 86, 87, 88, 89, -5}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(get_ptr_item_text_call_line(id), nullptr);
        EXPECT_EQ(get_ptr_weapon_model_header_line(id), nullptr);
    }
    for (int32_t id = 1; id < ITEM_COUNT; ++id) {
        const char* name = gitem_structs[id].modelFileName;
        if (!name) continue;
        size_t n = std::strlen(name);
        EXPECT_TRUE((name[0] == 'G' || id == 84) && name[n - 1] == 'Z') << id << " " << name;
    }
}

TEST(AmmoTable, MaximaAndIconOffsets) {
    const struct {
        int32_t type, maximum;
        float icon;
    } rows[] = {{0, 0, 0},  {1, 800, 0}, {3, 400, -2}, {4, 100, 0}, {6, 3, -2},    {7, 10, 1},
                {9, 10, 1}, {12, 200, 0}, {16, 2, 0},  {24, 1000, 0}, {28, 50, -1}, {29, 1, 0}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        EXPECT_EQ(g_AmmoTable[r.type].maximum, r.maximum);
        // The function has to join the two 16-bit halves into the bits of a float. Taken in the
        // wrong order, -2 would become 0x0000C000, a number too close to zero to be mistaken for
        // it.
        EXPECT_EQ(ammoIconOffset(g_AmmoTable[r.type]), r.icon);
    }
    // -2 is 0xC0000000: the halves are stored apart.
    EXPECT_EQ(g_AmmoTable[3].iconOffsetHigh, 0xC000);
    EXPECT_EQ(g_AmmoTable[3].iconOffsetLow, 0);
}

TEST(ItemTable, HasAmmoLooksAtTheFlagAndTheReserveOnly) {
    static PlayerRecord player;
    player = PlayerRecord{};
    PlayerRecord* saved = g_CurrentPlayer;
    g_CurrentPlayer = &player;
    player.hands[0].heldItem = 4;
    player.hands[0].magazine = 7;
    // Item 1 counts as having ammunition while every reserve is still empty.
    EXPECT_EQ(tavowalkItemHasAmmo(1), 1);
    EXPECT_EQ(tavowalkItemHasAmmo(4), 0); // rounds in the magazine, none in reserve
    // Item 4 uses ammunition type 1, so a single round in that reserve turns its answer from 0 to
    // 1 while the hand is left as it was.
    player.ammoReserve[1] = 1;
    EXPECT_EQ(tavowalkItemHasAmmo(4), 1);
    player.ammoReserve[24] = 1000;
    // Rounds were put in a reserve just before this check and the one for item 26, and the answer
    // must still be 0 for both.
    EXPECT_EQ(tavowalkItemHasAmmo(23), 0);
    player.ammoReserve[5] = 12;
    EXPECT_EQ(tavowalkItemHasAmmo(26), 0);
    EXPECT_EQ(tavowalkItemHasAmmo(22), 1);
    EXPECT_EQ(tavowalkItemHasAmmo(89), 0);
    g_CurrentPlayer = saved;
}

TEST(ItemTable, BulletKinds) {
    // The columns are the item, the legacy argument and the expected kind. Item 16 goes from 2 to
    // 1 when legacy is set, while item 15 stays at 2 either way. The invalid ids -1 and 89 must
    // give 0.
    const struct {
        int32_t item, legacy, kind;
    } cases[] = {{16, 0, 2}, {16, 1, 1}, {3, 0, 0}, {24, 0, 0}, {23, 0, 3}, {15, 0, 2}, {15, 1, 2},
                 {4, 0, 1},  {22, 1, 3}, {21, 0, 1}, {-1, 0, 0}, {89, 0, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(weaponBulletTypeClassify(c.item, c.legacy), c.kind) << c.item << " " << c.legacy;
}

TEST(ItemTable, WatchColumnsComeFromTheWatchRows) {
    for (int32_t id = 0; id < ITEM_COUNT; ++id) {
        SCOPED_TRACE(id);
        const ItemEntry& e = gitem_structs[id];
        // Both tables are indexed by the item id, so the watch rows must keep the order of the
        // items; a row inserted in one place shifts every later item.
        const gunfmt::ItemWatchRow& w = gunfmt::kItemWatchRows[id];
        EXPECT_EQ(e.titleLine1, w.titleLine1);
        EXPECT_EQ(e.titleLine2, w.titleLine2);
        EXPECT_EQ(e.watchVertical, w.vertical);
        EXPECT_EQ(e.watchLateral, w.lateral);
        EXPECT_EQ(e.watchDepth, w.depth);
        EXPECT_EQ(e.watchRotX, w.rotX);
        EXPECT_EQ(e.watchRotY, w.rotY);
        EXPECT_EQ(e.watchLongText, w.longText);
        EXPECT_EQ(e.watchShortText, w.shortText);
        EXPECT_EQ(e.inventoryOffsetX, w.inventoryOffsetX);
        EXPECT_EQ(e.inventoryOffsetY, w.inventoryOffsetY);
        EXPECT_EQ(e.inventoryDepth, w.inventoryDepth);
    }
    // The compact pistol and a mine, as the watch places them.
    EXPECT_EQ(gitem_structs[4].watchVertical, 20.0f);
    EXPECT_EQ(gitem_structs[4].watchLateral, 97.0f);
    EXPECT_EQ(gitem_structs[4].watchDepth, 579.0f);
    EXPECT_EQ(gitem_structs[4].inventoryOffsetX, 94.0f);
    // The loop compares one table with the other and would pass if a value were wrong in both.
    // These literals tie a few rows to known numbers.
    EXPECT_EQ(gitem_structs[28].watchRotX, 90.0f);
    EXPECT_EQ(gitem_structs[28].inventoryDepth, 179.0f);
}

TEST(ItemTable, ModelHeadersCarryTheirRowsValues) {
    const struct {
        int32_t item;
        int16_t switches, images, matrices;
        float radius;
        bool skeleton;
    } cases[] = {{4, 36, 4, 8, 40.0f, false},  {17, 36, 4, 8, 70.0f, false}, {26, 36, 2, 4, 25.0f, false},
                 {40, 36, 2, 2, 25.0f, false}, {84, 10, 0, 4, 100.0f, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const ModelFileHeader* h = get_ptr_weapon_model_header_line(c.item);
        // The header is read right below, so a null one has to end the test here.
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(h->switchCount, c.switches);
        EXPECT_EQ(h->imageCount, c.images);
        EXPECT_EQ(h->matrixCount, c.matrices);
        EXPECT_EQ(h->radius, c.radius);
        EXPECT_EQ(h->skeleton != nullptr, c.skeleton);
    }
    // Every item with a model file has a header row: none is left with zero switches.
    for (int32_t id = 2; id < ITEM_COUNT; ++id) {
        // Items without a model have a null header and are passed over.
        if (gitem_structs[id].modelHeader) {
            EXPECT_GT(gitem_structs[id].modelHeader->switchCount, 0) << id;
        }
    }
}

} // namespace

// The legacy automatic shotgun switch is read once per process, when the first shot is classified:
// each case runs in a fresh child, and changing the switch afterwards changes nothing.
TEST(ItemTableDeathTest, AutomaticShotgunBulletKindFollowsTheSwitchAtEveryShot) {
    // Each row gives the value of the switch and the kind expected from the first shot. Unset
    // gives 2, and "0" gives 1 just as "1" does: what counts is that the switch is set, not what
    // it says.
    const struct {
        const char* value;
        int first;
    } cases[] = {{nullptr, 2}, {"0", 1}, {"1", 1}, {"", 1}};
    // The threadsafe style starts the test program again for each child, so no state kept by the
    // parent process reaches it. The flag is global to the test program, which is why the old
    // style is saved and put back at the end.
    const std::string style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        testsupport::setSwitch("HALVO_NO_AUTOSHOT_BULLETTYPE_FIX", c.value);
        // The child packs its results into the exit code, as the parent cannot see its variables.
        // It classifies item 16, flips the switch and classifies again, and the second shot must
        // follow the new setting: unset first gives 2 then 1, code 21; set first gives 1 then 2,
        // code 12. Items 15 and 4 must give 2 and 1, or the code is 99, which no case expects.
        EXPECT_EXIT(
            {
                const int first = weaponBulletTypeForFiring(16);
                testsupport::setSwitch("HALVO_NO_AUTOSHOT_BULLETTYPE_FIX", c.value ? nullptr : "1");
                const int again = weaponBulletTypeForFiring(16);
                // The pump shotgun and the pistol never depend on it.
                const int others = weaponBulletTypeForFiring(15) * 10 + weaponBulletTypeForFiring(4);
                std::exit(others == 21 ? first * 10 + again : 99);
            },
            testing::ExitedWithCode(c.first * 10 + (c.first == 2 ? 1 : 2)), "");
    }
    // The last case leaves the switch set in the parent process, so it is removed here for the
    // tests that follow.
    testsupport::setSwitch("HALVO_NO_AUTOSHOT_BULLETTYPE_FIX", nullptr);
    GTEST_FLAG_SET(death_test_style, style);
}
