// anim_layout_test.cpp -- the animation table's byte layouts against bytes written out by hand, and the
// authored offset lists keep the shape the loader and the fixture depend on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "formats/anim_format.h"
#include "formats/chr_tables.h"
#include "tools/fixture/fixture_anim.h"

using namespace animfmt;

namespace {

// The fixture's odd-frame animation as stored: frames at 0x101 of the frame block, 10 frames, 12 bits a
// component, no flags, the standing descriptors at 0xE500, no root bits, 72 bits a frame, stream at
// 0xE530.
const std::vector<uint8_t> kOddHeader = {
    0x00, 0x00, 0x01, 0x01, // frame data
    0x00, 0x0A,             // frame count
    0x0C,                   // bits per rotation component
    0x00,                   // flags
    0x00, 0x00, 0xE5, 0x00, // root descriptors
    0x00, 0x00,             // root bits per frame
    0x00, 0x48,             // frame size in bits
    0x00, 0x00, 0xE5, 0x30, // root stream
};

} // namespace

TEST(AnimLayout, HeaderBytesReadAndWriteAsWrittenByHand) {
    const Header h = readHeader(kOddHeader.data());
    EXPECT_EQ(h.frameData, 0x101u);
    EXPECT_EQ(h.frameCount, 10);
    EXPECT_EQ(h.bitsPerComponent, 12);
    EXPECT_EQ(h.flags, 0);
    EXPECT_EQ(h.rootDescriptors, 0xE500u);
    EXPECT_EQ(h.rootBitsPerFrame, 0);
    EXPECT_EQ(h.frameSize, 72);
    EXPECT_EQ(h.rootStream, 0xE530u);
    EXPECT_EQ(frameBytes(h.frameSize), 9u);
    std::vector<uint8_t> out(kHeaderBytes);
    writeHeader(out.data(), fixture::fxAnimHeader(fixture::kFxAnimOdd));
    EXPECT_EQ(out, kOddHeader);
    // The resident one carries bit 31 and its table offset; the looping one flag bit 0.
    writeHeader(out.data(), fixture::fxAnimHeader(fixture::kFxAnimResident));
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), (std::vector<uint8_t>{0x80, 0x00, 0xE1, 0x00}));
    writeHeader(out.data(), fixture::fxAnimHeader(fixture::kFxAnimLooping));
    EXPECT_EQ(out[7], 0x01);
}

TEST(AnimLayout, FixtureTableHoldsHeadersDescriptorsAndStreamWhereTheLayoutSays) {
    fixture::Image img = fixture::fxNewImage();
    ASSERT_TRUE(fixture::fxPutAnimations(img)) << img.error;
    const uint8_t* table = img.bytes.data() + kTableOffset;
    EXPECT_TRUE(std::equal(kOddHeader.begin(), kOddHeader.end(), table + fixture::kFxAnimOdd));
    // Root descriptor 2 (z): bit offset 0, 8 bits, base 0; descriptor 3 (the angle): the base alone.
    const uint8_t z[6] = {0x00, 0x00, 0x08, 0x00, 0x00, 0x00};
    const uint8_t angle[6] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
    EXPECT_TRUE(std::equal(z, z + 6, table + fixture::kFxAnimDescriptors + 2 * kDescriptorBytes));
    EXPECT_TRUE(std::equal(angle, angle + 6, table + fixture::kFxAnimDescriptors + 3 * kDescriptorBytes));
    EXPECT_EQ(table[fixture::kFxAnimRootStream + 3], 0x04);
    // The standing animations' y descriptor: the base alone, 0, or the gait's stand height for the rifle
    // idle (1650 = 0x0672).
    const uint8_t still[6] = {0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, stand[6] = {0x00, 0x00, 0x00, 0x00, 0x06, 0x72};
    EXPECT_TRUE(std::equal(still, still + 6, table + fixture::kFxStillDescriptors + 1 * kDescriptorBytes));
    EXPECT_TRUE(std::equal(stand, stand + 6, table + fixture::kFxHeadStillDescriptors + 1 * kDescriptorBytes));
    // Frame 0 of the odd set at image offset 0x124AC0 + 0x101: components 0x006 and 0x016, 12 bits each.
    const uint8_t* frame = img.bytes.data() + kFrameDataBase + fixture::kFxAnimOddFrameData;
    EXPECT_EQ(frame[0], 0x00);
    EXPECT_EQ(frame[1], 0x60);
    EXPECT_EQ(frame[2], 0x16);
    // The broken variant's descriptors and stream lie past the table.
    ASSERT_TRUE(fixture::fxBreakAnimHeader(img));
    const Header broken = readHeader(table + fixture::kFxAnimBroken);
    EXPECT_GT(broken.rootStream, kTableBytes);
}

TEST(AnimLists, CountsAndPlaceholders) {
    EXPECT_EQ(kList1Entries, 183u);
    EXPECT_EQ(std::count(kList1, kList1 + kList1Entries, kPlaceholder), 12);
    EXPECT_EQ(kList2Entries, 3u);
    EXPECT_EQ(std::count(kList2, kList2 + kList2Entries, kPlaceholder), 0);
}

TEST(AnimLists, EveryHeaderLiesAlignedInsideTheTableWithoutOverlapBeforeTheFixtureData) {
    std::set<uint64_t> first;
    for (uint64_t e : kList1) {
        if (e == kPlaceholder) continue;
        EXPECT_TRUE(first.insert(e).second) << std::hex << e << " named twice";
    }
    std::set<uint64_t> all(first);
    all.insert(kList2, kList2 + kList2Entries);
    uint64_t last = 0;
    bool any = false;
    for (uint64_t e : all) {
        EXPECT_NE(e, 0u);
        EXPECT_EQ(e % 4, 0u) << std::hex << e;
        if (any) {
            EXPECT_GE(e, last + kHeaderBytes) << std::hex << e << " overlaps " << last;
        }
        last = e;
        any = true;
    }
    EXPECT_LE(last + kHeaderBytes, fixture::kFxAnimDescriptors);
    EXPECT_LE(uint64_t(fixture::kFxAnimResidentFrames) + fixture::kFxAnimFrames * frameBytes(fixture::kFxAnimFrameBits),
              kTableBytes);
    // The second list's second entry is named by the first list too; the others only by it.
    EXPECT_EQ(first.count(kList2[0]), 0u);
    EXPECT_EQ(first.count(kList2[1]), 1u);
    EXPECT_EQ(first.count(kList2[2]), 0u);
}

TEST(AnimLists, OffsetsOtherCodeUsesByNumberAreListed) {
    for (uint64_t offset : {0x1C,   0x4018, 0x4070, 0x40D4, 0x4144, 0x777C, 0x77D4, 0x8204, 0x84C4, 0x8520,
                            0x8194, 0x6C18, 0x0B84, 0x5744, 0x5964, 0x5D10, 0x4384, 0x4504, 0x5EF0, 0x2F94,
                            0x54A0, 0x5554, 0x3D9C, 0x4A40, 0x47BC, 0x540C, 0x5684, 0x6254, 0xB9A8})
        EXPECT_NE(std::find(kList1, kList1 + kList1Entries, offset), kList1 + kList1Entries) << std::hex << offset;
    // The player's twelve death animations: listed, so no header of ours overlaps them.
    for (uint64_t offset : {0x30B8, 0x31DC, 0x32C8, 0x33AC, 0x34D4, 0x35C8, 0x36D8, 0x384C, 0x39C0, 0x3AF0, 0x3C10,
                            0x3D04})
        EXPECT_NE(std::find(kList1, kList1 + kList1Entries, offset), kList1 + kList1Entries) << std::hex << offset;
    for (uint32_t offset : {fixture::kFxAnimWalk, fixture::kFxAnimResident, fixture::kFxAnimOdd,
                            fixture::kFxAnimLooping, fixture::kFxAnimBroken, fixture::kFxAnimShared})
        EXPECT_NE(std::find(kList1, kList1 + kList1Entries, offset), kList1 + kList1Entries) << std::hex << offset;
    EXPECT_EQ(fixture::kFxAnimShared, kList2[1]);
    EXPECT_EQ(fixture::kFxAnimOnlyList2, kList2[0]);
}

// The chr actions play these frames of their animations; the attack records name theirs. The gait
// animations keep the frame counts the head bob depends on, so the idle at 0x1C is not listed.
TEST(AnimLists, ActionAnimationsHaveMoreFramesThanTheActionsUse) {
    struct Use {
        uint32_t offset;
        float lastFrame;
    };
    const Use uses[] = {
        {0x8194, 0.0f},  {0x6C18, 140.0f}, {0x0B84, 151.0f}, {0x5744, 82.0f},  {0x5964, 193.0f},
        {0x5D10, 52.0f}, {0x4384, 30.0f},  {0x4504, 80.0f},  {0x5EF0, 96.0f},  {0x2F94, 40.0f},
        {0x54A0, 32.0f}, {0x5554, 34.0f},  {0x3D9C, 27.0f},  {0x4A40, 173.0f}, {0x47BC, 136.0f},
        {0x540C, 0.0f},  {0x5684, 51.0f},  {0x6254, 131.0f}, {0xB9A8, 42.0f},  {0x40D4, 0.0f},
        {0x777C, 0.0f},
    };
    auto frames = [](uint32_t offset) -> float {
        EXPECT_NE(std::find(kList1, kList1 + kList1Entries, offset), kList1 + kList1Entries) << std::hex << offset;
        return float(fixture::fxAnimHeader(offset).frameCount);
    };
    for (const Use& u : uses) EXPECT_GT(frames(u.offset), u.lastFrame) << std::hex << u.offset;
    // Every frame an attack record names, -1 (none) aside.
    auto recordLast = [](std::initializer_list<float> f) { return std::max(f); };
#define CHR_ATTACK_RECORD(anim, turn, unused, yaw, start, end, fs, fe, ss, se, as, ae, ...) \
    EXPECT_GT(frames(anim), recordLast({turn, start, end, fs, fe, ss, se, as, ae})) << std::hex << anim;
#define CHR_ATTACK_WALK CHR_ATTACK_RECORD
#define CHR_ATTACK_ROLL CHR_ATTACK_RECORD
#include "data/chr_attack_anims.def"
#undef CHR_ATTACK_WALK
#undef CHR_ATTACK_ROLL
#undef CHR_ATTACK_RECORD
    for (const chrtables::FiringRecordRow& r : chrtables::kFiringRecords)
        EXPECT_GT(frames(r.anim), recordLast({r.turnuntil, r.startframe, r.endframe, r.firestart, r.fireend, r.shotstart,
                                              r.shotend, r.aimstart, r.aimend}))
            << std::hex << r.anim;
}
