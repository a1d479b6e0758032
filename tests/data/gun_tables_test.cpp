// gun_tables_test.cpp -- the weapon tables under data/: the hand motions keep their key counts and
// durations, and the watch-page rows keep the placements the watch relies on.
#include <gtest/gtest.h>

#include <algorithm>
#include <string_view>
#include <vector>

#include "formats/gun_tables.h"
#include "formats/model_format.h"
#include "formats/rom_image_format.h"

using namespace gunfmt;

TEST(GunKeyframeTables, KeyCountsAndDurationsAreTheHandMotions) {
    const struct {
        KeyframePath path;
        std::vector<float> ticks;
    } cases[] = {
        {KeyframePath::KnifeSwingA, {8, 8, 8, 8, 8, 10, 10, 20, 20, 0}},
        {KeyframePath::KnifeSwingB, {8, 8, 8, 8, 8, 10, 10, 20, 20, 0}},
        {KeyframePath::ThrowKnifeWindUp, {8, 8, 8, 8, 8, 0}},
        {KeyframePath::ThrowKnifeFollowThrough, {8, 8, 8, 20, 20, 0}},
        {KeyframePath::Item25WindUp, {4, 4, 4, 10, 10, 0}},
        {KeyframePath::Item25FollowThrough, {10, 10, 10, 10, 10, 0}},
        {KeyframePath::ThrowWindUp, {4, 4, 4, 8, 8, 0}},
        {KeyframePath::ThrowFollowThrough, {8, 8, 8, 8, 20, 20, 0}},
        {KeyframePath::PunchA, {10, 10, 10, 10, 10, 1, 1, 20, 20, 0}},
        {KeyframePath::PunchB, {10, 10, 10, 10, 10, 1, 1, 20, 20, 0}},
        {KeyframePath::RifleButtA, {9, 8, 8, 8, 7, 7, 7, 15, 20, 20, 0}},
        {KeyframePath::RifleButtB, {9, 8, 8, 8, 7, 7, 7, 7, 20, 20, 0}},
        {KeyframePath::TaserWindUp, {8, 8, 8, 8, 8, 0}},
        {KeyframePath::TaserRecoil, {8, 8, 8, 8, 8, 0}},
    };
    ASSERT_EQ(kKeyframePathCount, int(std::size(cases)));
    int keys = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.path));
        const int start = keyframePathStart(c.path);
        EXPECT_EQ(start, keys);
        ASSERT_EQ(keyframePathKeys(c.path), int(c.ticks.size()));
        for (size_t i = 0; i < c.ticks.size(); ++i) {
            const KeyframeKeyRow& k = kKeyframeKeys[start + int(i)];
            EXPECT_EQ(k.ticks, c.ticks[i]) << "key " << i;
            EXPECT_EQ(k.last, i + 1 == c.ticks.size() ? 1 : 0) << "key " << i;
        }
        keys += int(c.ticks.size());
    }
    EXPECT_EQ(keys, kKeyframeKeyCount);
}

namespace {
bool atRest(const KeyframeKeyRow& k) {
    return k.x == 0 && k.y == 0 && k.z == 0 && k.rotX == 0 && k.rotY == 0 && k.rotZ == 0;
}
bool samePose(const KeyframeKeyRow& a, const KeyframeKeyRow& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.rotX == b.rotX && a.rotY == b.rotY && a.rotZ == b.rotZ;
}
// The first key a path reaches, and the one it holds once it has run.
const KeyframeKeyRow& firstReached(KeyframePath p) { return kKeyframeKeys[keyframePathStart(p) + 1]; }
const KeyframeKeyRow& held(KeyframePath p) { return kKeyframeKeys[keyframePathStart(p) + keyframePathKeys(p) - 3]; }
} // namespace

// The hand has no pose in the idle state: a motion begun from idle starts at rest, one that returns to
// idle ends at rest, and a follow-through starts where its wind-up holds.
TEST(GunKeyframeTables, MotionsJoinTheRestPoseAndEachOther) {
    for (KeyframePath p : {KeyframePath::KnifeSwingA, KeyframePath::KnifeSwingB, KeyframePath::PunchA,
                           KeyframePath::PunchB, KeyframePath::RifleButtA, KeyframePath::RifleButtB}) {
        EXPECT_TRUE(atRest(firstReached(p))) << int(p);
        EXPECT_TRUE(atRest(held(p))) << int(p);
    }
    const struct {
        KeyframePath windUp, followThrough;
    } pairs[] = {{KeyframePath::ThrowKnifeWindUp, KeyframePath::ThrowKnifeFollowThrough},
                 {KeyframePath::Item25WindUp, KeyframePath::Item25FollowThrough},
                 {KeyframePath::ThrowWindUp, KeyframePath::ThrowFollowThrough},
                 {KeyframePath::TaserWindUp, KeyframePath::TaserRecoil}};
    for (const auto& pr : pairs) {
        SCOPED_TRACE(int(pr.windUp));
        EXPECT_TRUE(atRest(firstReached(pr.windUp)));
        EXPECT_FALSE(atRest(held(pr.windUp)));
        EXPECT_TRUE(samePose(held(pr.windUp), firstReached(pr.followThrough)));
        EXPECT_TRUE(atRest(held(pr.followThrough)));
    }
}

TEST(ItemWatchTable, PlacementsTheWatchReliesOn) {
    const struct {
        int item;
        float vertical, lateral, depth, rotX, rotY, invX, invY, invDepth;
    } cases[] = {
        {4, 20, 97, 579, 0, 0, 94, 2, 356},          // compact pistol
        {27, 8, 0, 364, 90, 0, 0, -3, 179},          // the mines
        {28, 8, 0, 364, 90, 0, 0, -3, 179},
        {29, 8, 0, 364, 90, 0, 0, -3, 179},
        {23, 82, 0, 2860, 0, 90, 0, -40, 1380},      // the watch items
        {60, 82, 0, 2860, 0, 90, 0, -40, 1380},
        {0, 0, 0, 1000, 0, 0, 10, 10, 1000},         // no model, or the watch's own hand and pad
        {84, 0, 0, 1000, 0, 0, 10, 10, 1000},
        {85, 0, 0, 1000, 0, 0, 10, 10, 1000},
        {86, 0, 0, 1000, 0, 0, 10, 10, 1000},
        {87, 0, 0, 1000, 0, 0, 10, 10, 1000},
        {32, 0, 0, 1000, 0, 0, 0, 0, 1000},
        {88, 0, 0, 1000, 0, 0, 0, 0, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        const ItemWatchRow& r = kItemWatchRows[c.item];
        EXPECT_EQ(r.vertical, c.vertical);
        EXPECT_EQ(r.lateral, c.lateral);
        EXPECT_EQ(r.depth, c.depth);
        EXPECT_EQ(r.rotX, c.rotX);
        EXPECT_EQ(r.rotY, c.rotY);
        EXPECT_EQ(r.inventoryOffsetX, c.invX);
        EXPECT_EQ(r.inventoryOffsetY, c.invY);
        EXPECT_EQ(r.inventoryDepth, c.invDepth);
    }
}

TEST(ItemWatchTable, TextsAreDistinctIdsOfTheWeaponBank) {
    constexpr int kWeaponBank = 38, kBankTexts = 1024;
    std::vector<int> seen;
    for (const ItemWatchRow& r : kItemWatchRows) {
        for (int id : {r.titleLine1, r.titleLine2, r.longText, r.shortText}) {
            EXPECT_EQ(id / kBankTexts, kWeaponBank) << r.item;
            EXPECT_EQ(std::count(seen.begin(), seen.end(), id), 0) << r.item << " " << id;
            seen.push_back(id);
        }
    }
    // Indexes 216 to 222 of the bank are the statistics captions.
    for (int id : seen) EXPECT_FALSE(id % kBankTexts >= 216 && id % kBankTexts <= 222) << id;
}

TEST(ItemModelHeaders, EveryHandModelFileHasAHeaderRowAndASlot) {
    // The first-person model files of the item table and the suit hand.
    for (const char* file : {"GsniperZ", "GknifeZ", "GwppkZ", "GmagnumZ", "GgrenadeZ", "GremotemineZ", "GcameraZ",
                             "GwatchmagnetZ", "GtitlekeyZ", "GremoteZ", "GcontrollerZ", "CsuithandZ"}) {
        SCOPED_TRACE(file);
        const modelfmt::ModelHeaderRow* row = modelfmt::headerRow(file);
        ASSERT_NE(row, nullptr);
        bool inImage = false;
        for (const romfmt::RomFileRow& f : romfmt::kRomFiles) inImage = inImage || std::string_view(f.name) == file;
        EXPECT_TRUE(inImage);
        // Switches 14 and 15 (the throwable in the hand) and 29 (the sleeve) must have slots.
        if (file[0] == 'G') {
            EXPECT_EQ(row->switchCount, 36);
        }
    }
}
