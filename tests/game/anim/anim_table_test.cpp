// The animation table read back through the boot loader from fixture images: header and descriptor
// conversion, list pointers and rebasing, refused headers; frame loads into the pool and their bounds;
// the draw step that loads an instance's frames before building its matrices.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "formats/anim_format.h"
#include "game/anim/anim.h"
#include "game/math/gmath.h"
#include "game/memp/memp.h"
#include "platform/rom/rom.h"
#include "support/standard_image.h"
#include "support/text_lines.h"
#include "tests/game/anim/anim_boot.h"
#include "tests/game/model/model_files.h"
#include "tools/fixture/fixture_anim.h"

using namespace fixture;

namespace {

using testsupport::captured;

constexpr float kUnit = 6.2831855f / 65536.0f;
constexpr uint32_t kWalkFrameBytes = animfmt::frameBytes(kFxAnimFrameBits);

struct AnimTable : modeltest::ModelTest {
    std::string bootLog;

    void boot(bool broken = false) { ASSERT_TRUE(animtest::bootTable(broken, &bootLog)); }
    void TearDown() override {
        ModelTest::TearDown();
        platformReleaseRom();
    }

    static AnimHeader* at(uint32_t offset) { return reinterpret_cast<AnimHeader*>(ptr_animation_table + offset); }
    // The first-list entry for an offset, or -1.
    static int listIndex(uint32_t offset) {
        for (size_t i = 0; i < animfmt::kList1Entries; ++i)
            if (animfmt::kList1[i] == offset) return int(i);
        return -1;
    }
    static const uint8_t* image(uint32_t offset) { return g_romData + offset; }
};

// The table is refused when the image cannot hold it; these stand-alone headers point anywhere.
AnimHeader imageHeader(uint32_t frameData, uint16_t frameBytes) {
    AnimHeader h{};
    h.frameData = frameData;
    h.frameCount = 4;
    h.bitsPerComponent = kFxAnimBits;
    h.frameSize = uint16_t(frameBytes * 8);
    return h;
}

} // namespace

// ---- Boot -----------------------------------------------------------------------------------------

TEST_F(AnimTable, BootConvertsTheListedHeadersAndRebasesImageFramesOnly) {
    boot();
    EXPECT_EQ(bootLog, "");
    EXPECT_TRUE(mempPtrIsInBank(ptr_animation_table, MEMP_BANK_PERMANENT, ANIM_TABLE_BYTES));
    const AnimHeader* walk = at(kFxAnimWalk);
    EXPECT_EQ(walk->frameData, animfmt::kFrameDataBase + kFxAnimFrameData);
    EXPECT_EQ(walk->frameCount, kFxAnimFrames);
    EXPECT_EQ(walk->bitsPerComponent, kFxAnimBits);
    EXPECT_EQ(walk->flags, 0);
    EXPECT_EQ(walk->rootDescriptors, kFxAnimDescriptors);
    EXPECT_EQ(walk->rootBitsPerFrame, kFxAnimRootBits);
    EXPECT_EQ(walk->frameSize, kFxAnimFrameBits);
    EXPECT_EQ(walk->rootStream, kFxAnimRootStream);
    EXPECT_EQ(at(kFxAnimLooping)->flags, animfmt::kFlagLoops);
    EXPECT_EQ(at(kFxAnimOdd)->frameData, animfmt::kFrameDataBase + kFxAnimOddFrameData);
    // Resident frames keep their table offset.
    EXPECT_EQ(at(kFxAnimResident)->frameData, animfmt::kResident | kFxAnimResidentFrames);
    // Named by both lists, rebased once; named by the second alone, rebased too.
    EXPECT_EQ(at(kFxAnimShared)->frameData, animfmt::kFrameDataBase + kFxAnimFrameData);
    EXPECT_EQ(at(kFxAnimOnlyList2)->frameData, animfmt::kFrameDataBase + kFxAnimFrameData);
    // The shared descriptors read in host order: z is the stream's +4 at any frame.
    EXPECT_EQ(modelReadRootComponent(walk, 2, 3 * kFxAnimRootBits), kFxAnimRootZ);
    EXPECT_EQ(modelReadRootComponent(walk, 0, 3 * kFxAnimRootBits), 0);
}

TEST_F(AnimTable, TheFirstListBecomesHeaderPointersAndTheSecondKeepsOffsets) {
    boot();
    const uintptr_t base = reinterpret_cast<uintptr_t>(ptr_animation_table);
    int placeholders = 0;
    for (int i = 0; i < ANIM_PTRS1_ENTRIES; ++i) {
        if (animfmt::kList1[i] == animfmt::kPlaceholder) {
            ++placeholders;
            EXPECT_EQ(animation_table_ptrs1[i], ANIM_PLACEHOLDER) << i;
        } else {
            EXPECT_EQ(animation_table_ptrs1[i], base + animfmt::kList1[i]) << i;
        }
    }
    EXPECT_EQ(placeholders, 12);
    EXPECT_EQ(animation_table_ptrs1[ANIM_PTRS1_ENTRIES], 0u);
    for (int i = 0; i < ANIM_PTRS2_ENTRIES; ++i) EXPECT_EQ(animation_table_ptrs2[i], animfmt::kList2[i]) << i;
    EXPECT_EQ(animation_table_ptrs2[ANIM_PTRS2_ENTRIES], 0u);
}

TEST_F(AnimTable, APlaceholderEntryIsNeitherConvertedNorRebased) {
    boot();
    ASSERT_EQ(animfmt::kList1[1], animfmt::kPlaceholder);
    EXPECT_EQ(animation_table_ptrs1[1], ANIM_PLACEHOLDER);
    // A header at offset 1 would span bytes 1 to 20: they are as the image stores them.
    EXPECT_EQ(std::memcmp(ptr_animation_table + 1, image(animfmt::kTableOffset + 1), animfmt::kHeaderBytes), 0);
}

TEST_F(AnimTable, AHeaderWhoseRootDataLeavesTheTableIsSkippedWithItsLineAndTheOthersConvert) {
    boot(true);
    EXPECT_EQ(bootLog, "[ANIM] table entry 0x53c skipped: root data outside the table\n");
    const int i = listIndex(kFxAnimBroken);
    ASSERT_GE(i, 0);
    EXPECT_EQ(animation_table_ptrs1[i], ANIM_PLACEHOLDER);
    // Left as stored: no conversion, no rebase.
    EXPECT_EQ(std::memcmp(at(kFxAnimBroken), image(animfmt::kTableOffset + kFxAnimBroken), animfmt::kHeaderBytes), 0);
    EXPECT_EQ(animation_table_ptrs1[listIndex(kFxAnimWalk)], reinterpret_cast<uintptr_t>(at(kFxAnimWalk)));
    EXPECT_EQ(at(kFxAnimWalk)->frameCount, kFxAnimFrames);
}

TEST_F(AnimTable, TheTableIsAlignedWhenTheBankIsOffItsGrid) {
    ASSERT_EQ(testsupport::loadImageFile(animtest::animImage(false)), "");
    ASSERT_TRUE(testsupport::freshPool());
    // A trimmed load leaves the permanent bank at an odd position.
    void* loaded = mempAllocBytesInBank(32, MEMP_BANK_PERMANENT);
    ASSERT_EQ(mempAddEntryOfSizeToBank(loaded, 17, MEMP_BANK_PERMANENT), 1);
    alloc_load_expand_ani_table();
    ASSERT_NE(ptr_animation_table, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ptr_animation_table) % 16, 0u);
    EXPECT_GE(ptr_animation_table, static_cast<uint8_t*>(loaded) + 17);
    EXPECT_EQ(animation_table_ptrs1[listIndex(kFxAnimWalk)], reinterpret_cast<uintptr_t>(at(kFxAnimWalk)));
    EXPECT_EQ(at(kFxAnimWalk)->frameCount, kFxAnimFrames);
}

TEST_F(AnimTable, TheStandardImageCarriesTheTable) {
    static const Image standard = testsupport::standardImage();
    ASSERT_FALSE(standard.bytes.empty()) << standard.error;
    const animfmt::Header h = animfmt::readHeader(standard.bytes.data() + animfmt::kTableOffset + kFxAnimOdd);
    EXPECT_EQ(h.frameData, kFxAnimOddFrameData);
    EXPECT_EQ(h.frameCount, kFxAnimFrames);
}

// ---- Frames ---------------------------------------------------------------------------------------

TEST_F(AnimTable, AResidentAnimationNeverTouchesThePool) {
    boot();
    std::memset(animations_frame_buffer, 0xCD, ANIM_FRAME_POOL_BYTES);
    const uint8_t* f = loadAnimationFrame(at(kFxAnimResident), 3, nullptr);
    EXPECT_EQ(f, ptr_animation_table + kFxAnimResidentFrames + 3 * kWalkFrameBytes);
    for (uint32_t i = 0; i < ANIM_FRAME_POOL_BYTES; ++i) ASSERT_EQ(animations_frame_buffer[i], 0xCD) << i;
    // The cursor did not move: the next image frame lands at the pool's start.
    EXPECT_EQ(loadAnimationFrame(at(kFxAnimWalk), 0, nullptr), animations_frame_buffer);
}

TEST_F(AnimTable, AnOddSourceCopiesFromTheByteBeforeAndReturnsOnePastTheDestination) {
    boot();
    const uint32_t source = animfmt::kFrameDataBase + kFxAnimOddFrameData + 2 * kWalkFrameBytes;
    ASSERT_EQ(source & 1, 1u);
    const uint8_t* f = loadAnimationFrame(at(kFxAnimOdd), 2, nullptr);
    ASSERT_EQ(f, animations_frame_buffer + 1);
    EXPECT_EQ(animations_frame_buffer[0], *image(source - 1));
    EXPECT_EQ(std::memcmp(f, image(source), kWalkFrameBytes), 0);
    // The joint reader sees the frame's own components.
    ModelSkeleton const* skel = modelfmt::skeleton(0);
    Coord3d r;
    modelReadJointRotation(0, 0, skel, at(kFxAnimOdd), f, &r);
    EXPECT_FLOAT_EQ(r.x, float(fxAnimComponent(kFxAnimOdd, 2, 0) << 4) * kUnit);
    EXPECT_FLOAT_EQ(r.z, float(fxAnimComponent(kFxAnimOdd, 2, 2) << 4) * kUnit);
    // 9 bytes from an odd source take 16 bytes; the next (even) frame starts at the next 16-byte step.
    EXPECT_EQ(loadAnimationFrame(at(kFxAnimWalk), 2, nullptr), animations_frame_buffer + 16);
    animFramePoolReset();
    EXPECT_EQ(loadAnimationFrame(at(kFxAnimWalk), 2, nullptr), animations_frame_buffer);
}

TEST_F(AnimTable, FramesOutsideTheImageOrTheTableAreRefusedWithOneLinePerAnimation) {
    boot();
    struct Case {
        const char* what;
        AnimHeader anim;
        int32_t frame;
        const char* line;
    };
    std::array<Case, 4> cases = {{
        {"past the image", imageHeader(g_romSize - 4, 9), 0, "[ANIM] romCopy OOB: addr=0xbffffc frame=0"},
        {"a later frame past the image", imageHeader(g_romSize - 40, 9), 5, "[ANIM] romCopy OOB: addr=0xbfffd8 frame=5"},
        // Odd, 16 bytes: the copy from the byte before runs 32 bytes, 15 of them past the image.
        {"an odd copy's tail past the image", imageHeader(g_romSize - 17, 16), 0, "[ANIM] romCopy OOB: addr=0xbfffef"},
        {"resident past the table", imageHeader(animfmt::kResident | (ANIM_TABLE_BYTES - 8), 9), 0,
         "[ANIM] resident frame outside the table"},
    }};
    for (Case& c : cases) {
        const std::string log = captured([&] {
            EXPECT_EQ(loadAnimationFrame(&c.anim, c.frame, nullptr), nullptr) << c.what;
            EXPECT_EQ(loadAnimationFrame(&c.anim, c.frame, nullptr), nullptr) << c.what;
        });
        EXPECT_EQ(log.rfind(c.line, 0), 0u) << c.what << ": " << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.what << ": " << log;
    }
}

TEST_F(AnimTable, AFrameTooLargeForThePoolIsRefusedAndBytesAfterThePoolStayIntact) {
    boot();
    alignas(16) static uint8_t area[ANIM_FRAME_POOL_BYTES + 64];
    std::memset(area, 0xEE, sizeof area);
    AnimFramePool pool{0, area, area};
    animSetFrameContext(&pool, nullptr, nullptr);
    // The pool lives on this test's stack: the next reset would write through a context left on it.
    struct Forget {
        ~Forget() { animSetFrameContext(nullptr, nullptr, nullptr); }
    } forget;

    AnimHeader big = imageHeader(animfmt::kFrameDataBase, 800);
    std::string log = captured([&] { EXPECT_EQ(loadAnimationFrame(&big, 0, nullptr), nullptr); });
    EXPECT_EQ(log.rfind("[ANIM] frame pool full:", 0), 0u) << log;
    // Frames of 200 bytes take 208: three fit, the fourth does not.
    AnimHeader mid = imageHeader(animfmt::kFrameDataBase, 200);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(loadAnimationFrame(&mid, i, nullptr), area + 208 * i) << i;
    log = captured([&] { EXPECT_EQ(loadAnimationFrame(&mid, 3, nullptr), nullptr); });
    EXPECT_NE(log.find("bytes=208 room=112"), std::string::npos) << log;
    for (size_t i = ANIM_FRAME_POOL_BYTES; i < sizeof area; ++i) ASSERT_EQ(area[i], 0xEE) << i;
    for (size_t i = 3 * 208; i < ANIM_FRAME_POOL_BYTES; ++i) ASSERT_EQ(area[i], 0xEE) << i;
}

// ---- The draw step ---------------------------------------------------------------------------------

struct AnimDraw : AnimTable {
    modeltest::Converted c;
    std::vector<Mtxf> mtx = std::vector<Mtxf>(16);
    Mtxf base{};
    ModelRenderContext ctx{};

    void SetUp() override {
        // The boot resets the stage bank, which frees converted models: convert after it.
        boot();
        c = modeltest::convert(fixture::fxStandardModel(), modeltest::headerFor(fixture::kFxStandardModelFile));
        modelCalculateRwDataLen(&c.header);
        matrix_4x4_set_identity(&base);
        ctx.baseMtx = &base;
        ctx.mtxList = mtx.data();
    }
};

TEST_F(AnimDraw, FracZeroLoadsOnlyFrameAAndMergeFracZeroOnlyMergeFrameA) {
    modeltest::Instance i(&c.header);
    static const uint8_t sentinel[1] = {0};
    i.inst.anim = at(kFxAnimWalk);
    // Even walk frames and odd-set frames start at even and odd image offsets.
    i.inst.frameA = 2;
    i.inst.frameB = 4;
    i.inst.frac = 0.0f;
    i.inst.frameBData = sentinel;
    i.inst.mergeAnim = at(kFxAnimOdd);
    i.inst.mergeFrameA = 4;
    i.inst.mergeFrameB = 6;
    i.inst.mergeFrac = 0.0f;
    i.inst.mergeFrameBData = sentinel;
    subcalcmatrices(&ctx, &i.inst);
    EXPECT_EQ(i.inst.frameAData, animations_frame_buffer);
    EXPECT_EQ(i.inst.frameBData, sentinel);
    EXPECT_EQ(i.inst.mergeFrameAData, animations_frame_buffer + 16 + 1);
    EXPECT_EQ(i.inst.mergeFrameBData, sentinel);
    EXPECT_EQ(i.inst.renderPos, mtx.data());

    // With fractions every frame loads, after the pool was reset by the draw before.
    i.inst.frac = 0.5f;
    i.inst.mergeFrac = 0.25f;
    ctx.mtxList = mtx.data();
    subcalcmatrices(&ctx, &i.inst);
    EXPECT_EQ(i.inst.frameAData, animations_frame_buffer);
    EXPECT_EQ(i.inst.frameBData, animations_frame_buffer + 16);
    EXPECT_EQ(i.inst.mergeFrameAData, animations_frame_buffer + 32 + 1);
    EXPECT_EQ(i.inst.mergeFrameBData, animations_frame_buffer + 48 + 1);

    // Each frame B follows its own fraction: the current animation's never the merge one's.
    struct Case { float frac, mergeFrac; };
    for (const Case& k : {Case{0.5f, 0.0f}, Case{0.0f, 0.25f}}) {
        SCOPED_TRACE(testing::Message() << "frac " << k.frac << " mergeFrac " << k.mergeFrac);
        i.inst.frac = k.frac;
        i.inst.mergeFrac = k.mergeFrac;
        i.inst.frameBData = sentinel;
        i.inst.mergeFrameBData = sentinel;
        ctx.mtxList = mtx.data();
        subcalcmatrices(&ctx, &i.inst);
        const uint8_t* next = animations_frame_buffer + 16;
        EXPECT_EQ(i.inst.frameAData, animations_frame_buffer);
        if (k.frac != 0.0f) {
            EXPECT_EQ(i.inst.frameBData, next);
            next += 16;
        } else {
            EXPECT_EQ(i.inst.frameBData, sentinel);
        }
        EXPECT_EQ(i.inst.mergeFrameAData, next + 1);
        EXPECT_EQ(i.inst.mergeFrameBData, k.mergeFrac != 0.0f ? next + 16 + 1 : sentinel);
    }
}

TEST_F(AnimDraw, TheJointMatrixComesFromTheLoadedFrame) {
    modeltest::Instance i(&c.header);
    i.inst.anim = at(kFxAnimWalk);
    i.inst.frameA = i.inst.frameB = 7;
    subcalcmatrices(&ctx, &i.inst);
    Coord3d angles{float(fxAnimComponent(kFxAnimWalk, 7, 0) << 4) * kUnit,
                   float(fxAnimComponent(kFxAnimWalk, 7, 1) << 4) * kUnit,
                   float(fxAnimComponent(kFxAnimWalk, 7, 2) << 4) * kUnit};
    const Coord3d pos{1.0f, 2.0f, 3.0f};
    Mtxf want;
    matrix_4x4_set_position_and_rotation_around_xyz(&pos, &angles, &want);
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_NEAR(mtx[1].m[r][k], want.m[r][k], 1e-5f) << r << "," << k;
}

TEST_F(AnimDraw, AFrameAThatCannotLoadLeavesTheMatricesUnbuilt) {
    modeltest::Instance i(&c.header);
    AnimHeader outside = imageHeader(g_romSize - 4, 9);
    i.inst.anim = &outside;
    const std::string log = captured([&] { subcalcmatrices(&ctx, &i.inst); });
    EXPECT_EQ(i.inst.frameAData, nullptr);
    EXPECT_EQ(i.inst.renderPos, nullptr);
    EXPECT_EQ(ctx.mtxList, mtx.data());
    // Without an animation the matrices are built directly.
    i.inst.anim = nullptr;
    subcalcmatrices(&ctx, &i.inst);
    EXPECT_EQ(i.inst.renderPos, mtx.data());
}
