// chr_tables_test.cpp -- the characters' program tables under data/ keep the shape the engine builds
// from, and every animation they name is one the fixture's animation table holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "formats/anim_format.h"
#include "formats/chr_tables.h"
#include "formats/model_format.h"
#include "formats/rom_image_format.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_anim.h"
#include "tools/fixture/fixture_fpmodel.h"
#include "tools/fixture/fixture_model.h"

using namespace chrtables;

namespace {

// Every animation the tables name.
std::vector<uint32_t> namedAnimations() {
    // Gathers the animation values of six tables into one list, keeping duplicates. A new table
    // that names animations has to be added here, or its entries go unchecked by the fixture test
    // below.
    std::vector<uint32_t> out;
    for (const FiringRecordRow& r : kFiringRecords) out.push_back(r.anim);
    for (const TurnListRow& r : kTurnLists) out.push_back(r.anim);
    for (const HitAnimRow& r : kHitAnims) out.push_back(r.anim);
    for (const WallDeathRow& r : kWallDeaths) out.push_back(r.anim);
    for (const BlastDeathRow& r : kBlastDeaths) out.push_back(r.anim);
    for (uint32_t a : kOffsetList) out.push_back(a);
    return out;
}

} // namespace

// The negative entry marks the end of a list, so one placed earlier would cut the list short and a
// missing one would leave it without an end.
TEST(ChrTables, BodyAndHeadListsEndWithTheirOnlyNegativeEntry) {
    const struct {
        const char* name;
        const int32_t* list;
        size_t entries;
    } lists[] = {{"bodies", kBodies, kBodyEntries},
                 {"male heads", kMaleHeads, kMaleHeadEntries},
                 {"female heads", kFemaleHeads, kFemaleHeadEntries}};
    for (const auto& l : lists) {
        SCOPED_TRACE(l.name);
        EXPECT_LT(l.list[l.entries - 1], 0);
        // Comparing i + 1 with the entry count leaves out the last entry, the terminator tested
        // just above.
        for (size_t i = 0; i + 1 < l.entries; ++i) EXPECT_GE(l.list[i], 0) << i;
    }
}

TEST(ChrTables, GroupsAndRecordsAreNumberedWithoutGapsAndSlotsAreUnique) {
    std::set<int> groups;
    for (const FiringRecordRow& r : kFiringRecords) {
        groups.insert(r.group);
        EXPECT_GT(r.turnuntil, 0.0f); // the span the boot measures the turn rate over
    }
    // Together these two checks rule out gaps in numbers counted from 0. For three groups, {0, 1,
    // 3} has the right size but the wrong largest number, and {0, 2} has the right largest but the
    // wrong size.
    EXPECT_EQ(int(groups.size()), kGroups);
    EXPECT_EQ(*groups.rbegin(), kGroups - 1);
    // Every slot of every array is named exactly once.
    std::set<std::pair<int, int>> slots;
    for (const FiringSlotRow& r : kFiringSlotRows) {
        EXPECT_TRUE(r.array >= 0 && r.array < kFiringArrays) << r.array;
        // A row covers the slots from first to last, both included, so first may equal last for a
        // single slot.
        EXPECT_TRUE(r.first >= 0 && r.first <= r.last && r.last < kFiringSlots) << r.first << ".." << r.last;
        EXPECT_TRUE(r.group >= 0 && r.group < kGroups) << r.group;
        for (int slot = r.first; slot <= r.last; ++slot)
            EXPECT_TRUE(slots.insert({r.array, slot}).second) << r.array << "/" << slot;
    }
    // The rows have been shown to stay in range and not to repeat a slot. Reaching the full
    // product of arrays and slots therefore means that no slot was left out.
    EXPECT_EQ(slots.size(), size_t(kFiringArrays * kFiringSlots));
    std::set<int> lists;
    // The insert runs before the range test, so a repeated list number fails even when it is
    // valid. With the size check after it, the table must have exactly two rows, one for list 1
    // and one for list 2.
    for (const TurnListRow& r : kTurnLists) EXPECT_TRUE(lists.insert(r.list).second && (r.list == 1 || r.list == 2));
    EXPECT_EQ(lists.size(), 2u);
    std::set<int32_t> parts;
    for (const HitPartRow& r : kHitParts) EXPECT_TRUE(parts.insert(r.part).second) << r.part;
    for (const HitAnimRow& r : kHitAnims) {
        // A hit animation refers to a body part by value, so that part must have a row in
        // kHitParts.
        EXPECT_EQ(parts.count(r.part), 1u) << r.part;
        EXPECT_TRUE(r.list == 0 || r.list == 1);
    }
    // Every blast record is picked by exactly one direction.
    std::multiset<int> picked;
    // A multiset keeps repeats, so count gives how many sectors pick a record. Both 0, a record
    // that is never reached, and 2, one shared by two sectors, fail the test for exactly 1.
    for (const BlastSectorRow& r : kBlastSectors) {
        EXPECT_TRUE(r.sector >= 0 && r.sector < kBlastSectorCount) << r.sector;
        picked.insert(r.record);
    }
    for (int rec = 0; rec < kBlastDeathRows; ++rec) EXPECT_EQ(picked.count(rec), 1u) << rec;
    EXPECT_GT(kOffsetListRows, 0u);
}

TEST(ChrTables, EveryNamedAnimationIsListedAndWrittenByTheFixture) {
    fixture::Image img = fixture::fxNewImage();
    // The headers are read straight from the image bytes below, so the test stops here if the
    // fixture could not write them.
    ASSERT_TRUE(fixture::fxPutAnimations(img)) << img.error;
    const uint8_t* table = img.bytes.data() + animfmt::kTableOffset;
    // A named animation is a byte offset from the start of the animation table. It is looked up in
    // kList1 and then used to read the header the fixture wrote, whose root stream must match the
    // fixture's own description.
    for (uint32_t a : namedAnimations()) {
        SCOPED_TRACE(::testing::Message() << std::hex << a);
        EXPECT_NE(a, 0u);
        EXPECT_NE(std::find(animfmt::kList1, animfmt::kList1 + animfmt::kList1Entries, a),
                  animfmt::kList1 + animfmt::kList1Entries);
        const animfmt::Header h = animfmt::readHeader(table + a);
        EXPECT_GT(h.frameCount, 0);
        EXPECT_EQ(h.rootStream, fixture::fxAnimHeader(a).rootStream);
    }
}

TEST(ChrTables, TheGuardSkeletonAndTheHeadBobTreeFitTogether) {
    const ModelSkeleton* guard = modelfmt::skeleton(modelfmt::kSkeletonGuard);
    ASSERT_NE(guard, nullptr);
    // The root joint's four root components are the first ones, mirrored or not.
    EXPECT_EQ(guard->joints[0].first, 0);
    EXPECT_EQ(guard->joints[0].firstMirror, 0);
    // The skeleton has three components per joint in a frame, so a change to its joint count must
    // come with a matching component count.
    EXPECT_EQ(uint32_t(guard->jointCount) * 3, guard->componentsPerFrame);
    // Guards the reads of node 0 and requires at least one node below the root.
    ASSERT_GT(kGaitNodeCount, 1);
    EXPECT_EQ(kGaitNodes[0].type, kGaitHEADER);
    EXPECT_EQ(kGaitNodes[0].parent, -1);
    EXPECT_EQ(kGaitNodes[0].matrix, 0);
    std::set<int> matrices;
    for (int i = 0; i < kGaitNodeCount; ++i) {
        const GaitNodeRow& n = kGaitNodes[i];
        EXPECT_TRUE(matrices.insert(n.matrix).second) << i;
        // Node 0 is the root, with parent -1 and the header type, so the rules for group nodes
        // below don't apply to it.
        if (i == 0) continue;
        // A parent must come earlier in the table than its child. One pass in table order then
        // meets the parent first, and the tree can't contain a loop.
        EXPECT_TRUE(n.parent >= 0 && n.parent < i) << i;
        EXPECT_EQ(n.type, kGaitGROUP);
        EXPECT_TRUE(n.joint >= 0 && n.joint < guard->jointCount) << i;
    }
    // Matrix 1 holds the head the head offsets are measured to.
    EXPECT_EQ(matrices.count(1), 1u);
}

TEST(ChrTables, ListsNameRowsOfTheirKindAndEveryRowsFileIsInTheImage) {
    // The terminator is left out here. It is negative, so it would pass this upper bound without
    // meaning anything.
    for (size_t i = 0; i + 1 < kBodyEntries; ++i) EXPECT_LT(kBodies[i], kFirstHeadRow) << i;
    const struct {
        const char* name;
        const int32_t* list;
        size_t entries;
        uint8_t male;
    } heads[] = {{"male heads", kMaleHeads, kMaleHeadEntries, 1}, {"female heads", kFemaleHeads, kFemaleHeadEntries, 0}};
    for (const auto& l : heads) {
        SCOPED_TRACE(l.name);
        for (size_t i = 0; i + 1 < l.entries; ++i) {
            // This has to be an ASSERT because the entry is used as an index into kChrModels on
            // the next line.
            ASSERT_TRUE(l.list[i] >= kFirstHeadRow && l.list[i] < kChrModelRows) << l.list[i];
            EXPECT_EQ(kChrModels[l.list[i]].male, l.male) << l.list[i];
        }
    }
    // Indexed by the male flag and then by the ownHead flag, so counts[1][0] is the number of male
    // rows without a head of their own. The four expected totals add up to 43 + 24 + 8 + 5 = 80
    // rows, and a row added to the table must be added to one of them.
    int counts[2][2] = {};
    std::set<std::string> files;
    for (int32_t row = 0; row < kChrModelRows; ++row) {
        const ChrModelRow& r = kChrModels[row];
        SCOPED_TRACE(r.file);
        ++counts[r.male][r.ownHead];
        // A model file may belong to one row only; insert reports false for a name already seen.
        EXPECT_TRUE(files.insert(r.file).second);
        EXPECT_TRUE(std::any_of(std::begin(romfmt::kRomFiles), std::end(romfmt::kRomFiles),
                                [&](const romfmt::RomFileRow& f) { return std::string(f.name) == r.file; }));
        if (row >= kFirstHeadRow) {
            EXPECT_EQ(r.ownHead, 1);
        }
    }
    EXPECT_EQ(counts[1][1], 43);
    EXPECT_EQ(counts[1][0], 24);
    EXPECT_EQ(counts[0][1], 8);
    EXPECT_EQ(counts[0][0], 5);
}

// A shot first tests a sphere of the body's radius round its root (at the feet), then the body's hit
// box: the fixture's body must lie inside both, or a guard in the crosshair is never hit.
TEST(ChrTables, EachBodysRadiusAndTheFixturesHitBoxHoldAllTheBodyDraws) {
    using namespace fixture::fxchr;
    // The point of a box farthest from the origin is one of its corners, so testing the eight
    // corners of the legs, torso and face covers everything inside them.
    for (const fixture::FxBoxSpan& span : {kLegs, kTorso, kFace}) {
        for (int corner = 0; corner < 8; ++corner) {
            float p[3], d2 = 0.0f;
            for (int k = 0; k < 3; ++k) {
                // Bits 0, 1 and 2 of the corner number choose the high or low side on x, y and z.
                // Corner 5 is binary 101, which takes high x, low y and high z.
                p[k] = float((corner >> k) & 1 ? span.hi[k] : span.lo[k]);
                d2 += p[k] * p[k];
                // The hit box stores a low and a high bound for each axis in turn, so axis k has
                // its low bound at 2k and its high bound at 2k + 1.
                EXPECT_GE(p[k], kHitBox[2 * k]) << corner;
                EXPECT_LE(p[k], kHitBox[2 * k + 1]) << corner;
            }
            for (int32_t row = 0; row < kFirstHeadRow; ++row) {
                const std::string file = kChrModels[row].file;
                // Two rows are exempt from the radius rule: the bare body row and the row whose
                // file is the suit hand.
                if (row == kBareBodyRow || file == fixture::fxfp::kSuitHandFile) continue;
                const modelfmt::ModelHeaderRow* h = modelfmt::headerRow(file.c_str());
                ASSERT_NE(h, nullptr) << file;
                // Both sides are squared distances from the origin, which avoids a square root.
                EXPECT_GE(h->radius * h->radius, d2) << file << " corner " << corner;
            }
        }
    }
}
