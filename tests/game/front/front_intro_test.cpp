// front_intro_test.cpp -- the title intro: the run-length decoders, the studio logo's fade and length,
// the gun-barrel hole, the eye rows, the eye image from the cartridge and its dump, and the lengths of
// the intro's modes.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "formats/big_endian.h"
#include "formats/rom_image_format.h"
#include "game/dyn/dyn.h"
#include "game/front/front.h"
#include "game/front/front_local.h"
#include "game/front/front_rle.h"
#include "game/memp/memp.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/player/player.h"
#include "game/vi/vi.h"
#include "platform/savedir/savedir.h"
#include "renderer/gfx_command.h"
#include "renderer/gfx_public.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_tmem.h"
#include "support/boot_fixture.h"
#include "support/fresh_process.h"
#include "support/sound_player.h"
#include "support/standard_image.h"
#include "support/switches.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "tests/game/gun/numbered_bank.h"
#include "tests/game/lv/lv_stage.h"
#include "tools/fixture/fixture_intro.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---- Decoders ----

// A stream: the 10-byte header (width and height big-endian, six bytes unread), then the runs.
Bytes stream(uint16_t width, uint16_t height, std::initializer_list<uint8_t> runs) {
    // The six bytes that are skipped hold 9 and not 0, so a decoder that started its runs too
    // early would write pixels no case expects.
    Bytes b = {uint8_t(width >> 8), uint8_t(width), uint8_t(height >> 8), uint8_t(height), 9, 9, 9, 9, 9, 9};
    b.insert(b.end(), runs);
    return b;
}

// Three limits end a decode, whichever comes first: width times height, the destination's
// capacity, and the end of the source. Runs are pairs of count and value. A count of 0 still
// writes a pixel without adding to the total, so streams made only of zero counts need the other
// limits to stop.
TEST(IntroDecoders, EightBitRunsStopAtTheTotalTheCapacityOrTheInputsEnd) {
    constexpr uint8_t kUntouched = 0xEE;
    const struct Case {
        const char* name;
        Bytes src;
        size_t capacity;
        Bytes expect; // the destination's first bytes afterwards
    } cases[] = {
        {"two runs fill a 2 x 2 image", stream(2, 2, {2, 0x10, 2, 0x20}), 8, {0x10, 0x10, 0x20, 0x20, kUntouched}},
        {"a count of 0 writes one pixel and counts nothing", stream(1, 2, {0, 0xAA, 1, 0xBB}), 8,
         {0xAA, 0xBB, kUntouched}},
        {"zero counts alone end at the image's pixels", stream(2, 1, {0, 1, 0, 2, 0, 3, 0, 4}), 8,
         {1, 2, kUntouched}},
        {"zero counts alone end at the capacity", stream(100, 100, {0, 1, 0, 2, 0, 3, 0, 4}), 3, {1, 2, 3, kUntouched}},
        {"a header claiming 1000 x 1000 stops at the capacity", stream(1000, 1000, {255, 7, 255, 8}), 6,
         {7, 7, 7, 7, 7, 7, kUntouched}},
        {"a run past the total writes only up to it", stream(3, 1, {5, 0x42}), 8, {0x42, 0x42, 0x42, kUntouched}},
        {"a truncated stream stops at its end", stream(4, 1, {1, 1, 1, 2, 5}), 8, {1, 2, kUntouched}},
        {"a header alone writes nothing", stream(4, 1, {}), 8, {kUntouched}},
        {"a short header writes nothing", Bytes{0, 4, 0, 1, 0, 0, 0, 0, 0}, 8, {kUntouched}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Larger than any capacity in the table, so that a write past the capacity lands inside
        // this vector, where the marker byte reveals it.
        Bytes dst(16, kUntouched);
        const size_t written = rleDecode8(c.src.data(), c.src.size(), dst.data(), c.capacity);
        // Each expectation ends with one untouched marker, which is not a written pixel, hence the
        // - 1.
        EXPECT_EQ(written, c.expect.size() - 1);
        EXPECT_EQ(Bytes(dst.begin(), dst.begin() + long(c.expect.size())), c.expect);
    }
}

// A null source or destination gives 0 pixels, even with a nonzero size beside it. The destination
// keeps its 1 where only the source is null.
TEST(IntroDecoders, NullPointersDoNothing) {
    const Bytes src = stream(2, 1, {2, 5});
    uint8_t dst[4] = {1, 1, 1, 1};
    EXPECT_EQ(rleDecode8(nullptr, src.size(), dst, sizeof dst), 0u);
    EXPECT_EQ(rleDecode8(src.data(), src.size(), nullptr, 4), 0u);
    EXPECT_EQ(rleDecodeRgba5551(nullptr, src.size(), dst, sizeof dst), 0u);
    EXPECT_EQ(rleDecodeRgba8888(src.data(), src.size(), nullptr, 4), 0u);
    EXPECT_EQ(dst[0], 1);
}

TEST(IntroDecoders, ColourRunsAreBlueGreenRed) {
    // Blue 0xF8, green 0x08, red 0xFF: 5-5-5-1 red 31, green 1, blue 31, alpha 1.
    const Bytes src = stream(2, 1, {2, 0xF8, 0x08, 0xFF});
    // Capacities are in bytes but results are in pixels. Eight bytes hold two 4-byte pixels; five
    // hold two 2-byte texels and leave the fifth byte at its marker.
    Bytes wide(8, 0), narrow(5, 0xEE);
    EXPECT_EQ(rleDecodeRgba8888(src.data(), src.size(), wide.data(), wide.size()), 2u);
    EXPECT_EQ(wide, (Bytes{0xFF, 0x08, 0xF8, 0xFF, 0xFF, 0x08, 0xF8, 0xFF}));
    // Five bytes hold two whole texels.
    EXPECT_EQ(rleDecodeRgba5551(src.data(), src.size(), narrow.data(), narrow.size()), 2u);
    // Red 31, green 1, blue 31 and alpha 1 pack to 11111 00001 11111 1, which is 0xF87F, stored
    // high byte first.
    EXPECT_EQ(narrow, (Bytes{0xF8, 0x7F, 0xF8, 0x7F, 0xEE}));
}

TEST(IntroDecoders, TheFixtureEyeImageDecodesToItsGradient) {
    const Bytes src = fixture::fxEyeImageStream();
    Bytes dst(0x40400, 0xEE);
    ASSERT_EQ(rleDecode8(src.data(), src.size(), dst.data(), dst.size()), size_t(440 * 299));
    // Samples the first and last pixel of nine rows, 0 to 296. A row stride other than 440 would
    // move one of the two into a neighbouring row.
    for (int32_t row = 0; row < 299; row += 37) {
        SCOPED_TRACE(row);
        EXPECT_EQ(dst[size_t(row) * 440], fixture::fxintro::eyeRowValue(row));
        EXPECT_EQ(dst[size_t(row) * 440 + 439], fixture::fxintro::eyeRowValue(row));
    }
    EXPECT_EQ(dst[440 * 299 - 1], 255);
    // The first byte after 440 * 299 = 131560 pixels; the decode must end there although the
    // destination has room for more.
    EXPECT_EQ(dst[440 * 299], 0xEE);
}

// ---- Geometry and the eye rows (no image needed) ----

TEST(IntroHole, ThirtyVerticesShadedFromBottomToTopInTwoLoads) {
    // Two more than the hole uses. They stay zero, so a write past the thirtieth vertex shows.
    GfxVertex v[32] = {};
    createGunbarrelRenderHole(v, 30);
    EXPECT_EQ(v[0].x, 0);
    EXPECT_EQ(v[0].y, -64);
    EXPECT_EQ(v[0].cn[0], 254);
    EXPECT_EQ(v[0].cn[3], 255) << "opaque, as the renderer blends the hole's mode";
    EXPECT_EQ(v[29].x, 0);
    EXPECT_EQ(v[29].y, 64);
    EXPECT_EQ(v[29].cn[2], 32);
    // Between the bottom vertex and the top one lie 14 pairs, each a right point and its mirror
    // image on the left, climbing from y = -64 to 64. This order lets any three consecutive
    // vertices form a triangle of the strip.
    for (int k = 1; k < 29; k += 2) {
        SCOPED_TRACE(k);
        EXPECT_GT(v[k].x, 0);
        EXPECT_EQ(v[k + 1].x, -v[k].x);
        EXPECT_EQ(v[k + 1].y, v[k].y);
        EXPECT_GE(v[k].y, v[k - 1].y);
    }
    EXPECT_EQ(v[30].x, 0) << "nothing past the thirty";

    Gfx list[64] = {};
    const Gfx* end = gunbarrelHoleDL(list, v, 30);
    // Sixteen vertices give 14 triangles, so two loads give the 28 that thirty vertices need; the
    // end command makes 31.
    ASSERT_EQ(end - list, 1 + 14 + 1 + 14 + 1);
    EXPECT_EQ(gfxOpcode(list[0]), G_VTX);
    // 0xF is the vertex count less one and 0x100 the byte length, 16 vertices of 16 bytes each.
    EXPECT_EQ(list[0].w0 & 0xFFFFFF, 0xF00100u) << "16 vertices, 256 bytes";
    EXPECT_EQ(list[0].w1, reinterpret_cast<uintptr_t>(&v[0]));
    // Triangle commands hold vertex indexes times 10: 0, 1, 2 become 0x00, 0x0A, 0x14. The load's
    // last triangle uses 13, 14 and 15.
    EXPECT_EQ(list[1].w1, 0x000A14u);
    EXPECT_EQ(list[14].w1, uint64_t(13 * 10) << 16 | 14 * 10 << 8 | 15 * 10);
    EXPECT_EQ(gfxOpcode(list[15]), G_VTX);
    // Vertices 14 and 15 are loaded twice because the strip goes on with the triangle 14, 15, 16;
    // without the overlap the disc would have a gap between the loads.
    EXPECT_EQ(list[15].w1, reinterpret_cast<uintptr_t>(&v[14])) << "two vertices overlap";
    EXPECT_EQ(gfxOpcode(list[30]), G_ENDDL);
}

TEST(IntroLogo, FadeInHoldAndFadeOut) {
    // The level climbs for 70 frames, holds at 255 and falls for 70 more from 160. At 35 it is 255
    // * 35 / 70 = 127, and at 200 it is 255 less 255 * 40 / 70 = 145, so 110. From 230 to the
    // logo's last counter, 289, the screen is black.
    const struct {
        int32_t counter, level;
    } cases[] = {{0, 0}, {35, 127}, {70, 255}, {160, 255}, {200, 110}, {230, 0}, {289, 0}};
    for (const auto& c : cases) EXPECT_EQ(pelkFadeLevel(c.counter), c.level) << "counter " << c.counter;
}

// Runs eyeImageRowsDL on a blank 440 x 299 image without booting anything. The row trace depends
// on the global mode and a switch, so both are put back after each test.
class IntroEyeRows : public ::testing::Test {
protected:
    void SetUp() override { image.resize(440 * 299 + 8); }
    void TearDown() override {
        gunbarrel_mode = 0;
        testsupport::clearSwitches({"HALVO_TRACE_EYE_DL"});
    }
    std::vector<Gfx> emit(int32_t offset) {
        // Room for twelve commands a row; the list is then cut to what was really written, so the
        // searches don't run into blank commands.
        std::vector<Gfx> out(299 * 12);
        Gfx* end = eyeImageRowsDL(out.data(), image.data(), offset, 0x000000FF, 0xFFFFFFFF);
        out.resize(size_t(end - out.data()));
        return out;
    }
    // The pointers lead into the list passed in, which must outlive them. Callers also step from a
    // rectangle to the commands after it, as in rects[i][1].
    static std::vector<const Gfx*> withOpcode(const std::vector<Gfx>& list, uint8_t opcode) {
        std::vector<const Gfx*> found;
        for (const Gfx& g : list)
            if (gfxOpcode(g) == opcode) found.push_back(&g);
        return found;
    }
    std::vector<uint8_t> image;
};

TEST_F(IntroEyeRows, EveryRowIsOneTexelPerPixelTintedDownToWhite) {
    const std::vector<Gfx> list = emit(0);
    const auto rects = withOpcode(list, G_TEXRECT), colours = withOpcode(list, G_SETPRIMCOLOR),
               images = withOpcode(list, G_SETTIMG);
    ASSERT_EQ(rects.size(), 299u);
    ASSERT_EQ(colours.size(), 299u);
    ASSERT_EQ(images.size(), 299u);
    for (int32_t i : {0, 1, 150, 298}) {
        SCOPED_TRACE(i);
        // The tint divides by 299, so the last row gets 255 * 298 / 299 = 254 and not quite white.
        // Row 150 gets 127.
        const uint32_t grey = uint32_t(255 * i / 299);
        EXPECT_EQ(colours[size_t(i)]->w1, grey << 24 | grey << 16 | grey << 8 | 0xFF);
        EXPECT_EQ(images[size_t(i)]->w1, reinterpret_cast<uintptr_t>(image.data() + 440 * i));
        // The image starts 16 pixels down the frame, and rectangle coordinates are in quarter
        // pixels: row 0 runs from 64 to 67.
        const uint32_t top = uint32_t(16 + i) * 4;
        EXPECT_EQ(rects[size_t(i)]->w0 & 0xFFF, top + 3) << "three quarters of a pixel high";
        EXPECT_EQ(rects[size_t(i)]->w0 >> 12 & 0xFFF, 1759u) << "to x = 439.75";
        EXPECT_EQ(rects[size_t(i)]->w1, uint64_t(top)) << "from x = 0";
        EXPECT_EQ(gfxOpcode(rects[size_t(i)][1]), G_RDPHALF_1);
        EXPECT_EQ(rects[size_t(i)][1].w1, 0u) << "texture s from 0";
        EXPECT_EQ(rects[size_t(i)][2].w1, 0x04000400u) << "one texel a pixel";
    }
}

TEST_F(IntroEyeRows, AnOffsetMovesTheRowsOrTheirTexture) {
    const struct {
        // A positive offset moves the left edge, 28 pixels being 112 quarter pixels. A negative
        // one keeps the edge at 0 and starts further into the row instead; texture coordinates
        // have five fraction bits, so 28 texels are 896. At -439 the start is the last texel of
        // the row.
        int32_t offset;
        uint64_t left, s;
    } cases[] = {{28, 28 * 4, 0}, {-28, 0, 28 << 5}, {-439, 0, 439 << 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        const std::vector<Gfx> list = emit(c.offset);
        const auto rects = withOpcode(list, G_TEXRECT);
        ASSERT_EQ(rects.size(), 299u);
        EXPECT_EQ(rects[0]->w1 >> 12, c.left);
        EXPECT_EQ(rects[0][1].w1 >> 16, c.s);
    }
}

TEST_F(IntroEyeRows, TheRowTraceWritesAtMost24LinesWhileTheIntroRuns) {
    testsupport::setSwitch("HALVO_TRACE_EYE_DL", "1");
    // Outside the running intro the trace stays silent. These two passes emit 598 rows, and they
    // must not use up the 24 lines expected afterwards.
    for (int mode : {0, 9}) {
        gunbarrel_mode = uint8_t(mode);
        testing::internal::CaptureStderr();
        emit(0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "mode " << mode;
    }
    gunbarrel_mode = 3;
    image[440] = 0xAB; // row 1's first byte
    testing::internal::CaptureStderr();
    // Two passes in a row, because the limit of 24 holds across calls and doesn't start again with
    // each image.
    emit(0);
    emit(0);
    const std::string err = testing::internal::GetCapturedStderr();
    size_t lines = 0;
    for (size_t at = err.find("[EYE-DL-WRITE] mode=3 "); at != std::string::npos;
         at = err.find("[EYE-DL-WRITE] mode=3 ", at + 1))
        ++lines;
    EXPECT_EQ(lines, 24u) << err;
    EXPECT_NE(err.find("i=2 i_prev=1 "), std::string::npos);
    // Each trace line shows eight bytes of a row; row 1 begins with the 0xAB set above, followed
    // by zeros.
    EXPECT_NE(err.find("bytes=ab00000000000000"), std::string::npos) << err;
}

// ---- On the standard image ----

constexpr size_t kIntroBuffer = 0x78000;

// Boots the standard image and sets up what the intro's pictures need: a stage, a player, the 440
// x 330 view, display-list memory and the intro's matrices. The buffer stands for the one the
// menus share, in which logo, hole and eye image are placed over one another.
class IntroOnImage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(testsupport::bootImage(testsupport::standardImage()), "");
        ASSERT_TRUE(lvtest::freshStage());
        // The bank is emptied before alloc_intro_matrices takes its memory, so that earlier tests
        // don't use it up.
        mempResetBank(FRONT_TITLE_BANK);
        init_player_data_ptrs_construct_viewports(1);
        set_cur_player(0);
        viSetXY(440, 330);
        dynInitMemory();
        alloc_intro_matrices();
        buffer.assign(kIntroBuffer, 0);
    }
    void TearDown() override {
        // Must run while the buffer still exists: the intro registers address ranges inside it
        // with the renderer, and a leftover range would change how later data at the same address
        // is read.
        eyeIntroCleanup();
        testsupport::clearSwitches(kSkips);
        testsupport::clearSwitches({"HALVO_DUMP_EYE_BUFFER"});
        gunbarrel_mode = 0;
    }
    // One frame of a picture into the arena; the commands it wrote.
    template <typename Picture>
    std::vector<Gfx> frame(Picture picture) {
        // Moves on to the next frame's display-list memory. The commands are returned as a copy,
        // since that memory is used again by later frames.
        dynSwapBuffers();
        Gfx* start = dynGetMasterDisplayList();
        Gfx* end = picture(start);
        return std::vector<Gfx>(start, end);
    }
    // One switch for each layer of the intro. The same list sets them in the mode-length test and
    // clears them in TearDown.
    static constexpr const char* kSkips[] = {"HALVO_SKIP_INTRO_BACKDROP",       "HALVO_SKIP_INTRO_SNIPER",
                                             "HALVO_SKIP_INTRO_TAVO",           "HALVO_SKIP_INTRO_BLOOD_OVERLAY",
                                             "HALVO_SKIP_INTRO_FLASH_OVERLAY", "HALVO_SKIP_INTRO_FADE_OVERLAY"};
    std::vector<uint8_t> buffer;
};

TEST_F(IntroOnImage, TheStudioLogoIsCopiedAndRuns290Frames) {
    pelkLogoInit(buffer.data(), uint32_t(buffer.size()));
    EXPECT_EQ(gunbarrel_mode, 0);
    EXPECT_EQ(g_TitleX, 880.0f);
    const Bytes segment = fixture::fxStudioLogoSegment();
    ASSERT_EQ(std::memcmp(buffer.data(), segment.data(), segment.size()), 0);

    const std::vector<Gfx> first = frame(retrieve_display_pelkwane_logo);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first[0].w1, reinterpret_cast<uintptr_t>(buffer.data())) << "segment 2 is the copy";
    EXPECT_EQ(gfx_segment_table[2], reinterpret_cast<uintptr_t>(buffer.data()));
    std::vector<uint64_t> calls;
    // The top byte of the address is the segment number, so this picks the calls into the logo's
    // own lists and passes over those at plain addresses.
    for (const Gfx& g : first)
        if (gfxOpcode(g) == G_DL && g.w1 >> 24 == 2) calls.push_back(g.w1);
    EXPECT_EQ(calls, (std::vector<uint64_t>{0x02000000 + fixture::fxintro::kList0, 0x02000000 + fixture::fxintro::kList0b,
                                            0x02000000 + fixture::fxintro::kList1}));
    EXPECT_EQ(pelkwane_logo_angle, -38.0f);

    // Starts at 1 because the frame examined above already counted. The limit of 1000 ends the
    // loop if the mode never changes.
    int frames = 1;
    while (gunbarrel_mode == 0 && frames < 1000) {
        frame(retrieve_display_pelkwane_logo);
        ++frames;
    }
    EXPECT_EQ(frames, 290);
    EXPECT_EQ(gunbarrel_mode, 2);
    EXPECT_EQ(frame(retrieve_display_pelkwane_logo).size(), 1u) << "only the segment once finished";
}

TEST_F(IntroOnImage, TheEyeImageComesFromTheCartridgeAndItsDumpIsAGreyMap) {
    testsupport::TempDir dir;
    // The dump goes to the save directory, so that is pointed at the temporary one, and reset
    // again before the directory is deleted.
    savedirResetForTest();
    testing::internal::CaptureStdout();
    savedirInit(dir.str().c_str());
    testing::internal::GetCapturedStdout();
    testsupport::setSwitch("HALVO_DUMP_EYE_BUFFER", "1");
    uint8_t* cursor = buffer.data();
    int32_t remaining = int32_t(buffer.size());
    // The loader takes its memory from the front of the buffer and moves both variables: the
    // decoded image gets the first 0x40400 bytes, and the compressed copy lies after it, where the
    // cursor is left for reuse.
    ASSERT_TRUE(introEyeImageLoad(&cursor, &remaining));
    savedirResetForTest();
    EXPECT_EQ(intro_eye_image, buffer.data());
    EXPECT_EQ(cursor, buffer.data() + 0x40400) << "left on the compressed copy";
    EXPECT_EQ(remaining, int32_t(kIntroBuffer - 0x40400));
    for (int32_t row : {0, 100, 298})
        EXPECT_EQ(intro_eye_image[size_t(row) * 440 + 200], fixture::fxintro::eyeRowValue(row)) << row;

    const std::string dump = testsupport::readFile(dir / "halvo_eye_buffer_runtime.pgm");
    // 15 bytes of header and 440 * 299 = 131560 bytes of pixels.
    ASSERT_EQ(dump.size(), 131575u);
    EXPECT_EQ(dump.substr(0, 15), "P5\n440 299\n255\n");
    EXPECT_EQ(std::memcmp(dump.data() + 15, intro_eye_image, 440 * 299), 0);
    EXPECT_TRUE(testsupport::temporaryFilesIn(dir.path()).empty());
}

TEST_F(IntroOnImage, NoRoomForTheEyeImageLoadsNothing) {
    uint8_t* cursor = buffer.data();
    // Exactly the decoded image's area, which leaves nothing for the compressed copy. The load
    // must refuse before it moves the cursor or sets the image pointer.
    int32_t remaining = 0x40400;
    testing::internal::CaptureStderr();
    EXPECT_FALSE(introEyeImageLoad(&cursor, &remaining));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("[EYE]"), std::string::npos);
    EXPECT_EQ(cursor, buffer.data());
    EXPECT_EQ(intro_eye_image, nullptr);
}

// The frames each mode lasted, from the gun-barrel preparation to mode 9.
struct ModeRun {
    int frames[10] = {};
    // Where the sight stood in the first frame in which the character ticked and in the frame
    // before it. 0 in the first field also means that this hasn't happened yet.
    float sightAtFirstCharacter = 0.0f, sightBeforeFirstCharacter = 0.0f;
    bool holeCalledAfterDots = false, eyeDrawnAfterDots = false;
};

// Runs the whole intro twice, with its layers and with all six skipped, and expects the same mode
// lengths both times: timing must not depend on what is drawn. Mode 5 is only required to last at
// least one frame.
TEST_F(IntroOnImage, EveryModeKeepsItsLengthWithOrWithoutItsLayers) {
    for (bool skipAll : {false, true}) {
        SCOPED_TRACE(skipAll ? "all six skipped" : "every layer");
        for (const char* s : kSkips) testsupport::setSwitch(s, skipAll ? "1" : nullptr);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        initializeGunBarrelIntro(buffer.data(), int32_t(buffer.size()));
        ASSERT_EQ(gunbarrel_mode, 2);
        ModeRun run;
        int32_t ticks = intro_anim_ticks;
        float before = g_TitleX;
        for (int n = 0; n < 2000 && gunbarrel_mode != 9; ++n) {
            // Mode and sight position are read before the frame, since building it can change
            // both. The frame is counted under the mode it started in.
            const uint8_t mode = gunbarrel_mode;
            const float x = g_TitleX;
            const std::vector<Gfx> list = frame(eyeIntroConstructor);
            run.frames[mode] += 1;
            if (intro_anim_ticks != ticks && run.sightAtFirstCharacter == 0.0f) {
                run.sightAtFirstCharacter = x;
                run.sightBeforeFirstCharacter = before;
            }
            ticks = intro_anim_ticks;
            before = x;
            // The dots of mode 2 are drawn with the same hole list, so only calls in later modes
            // tell whether the backdrop's hole was drawn.
            if (mode == 2) continue;
            for (const Gfx& g : list) {
                if (gfxOpcode(g) == G_DL && g.w1 == reinterpret_cast<uintptr_t>(gunbarrelgfxListPointer))
                    run.holeCalledAfterDots = true;
                if (gfxOpcode(g) == G_TEXRECT) run.eyeDrawnAfterDots = true;
            }
        }
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(gunbarrel_mode, 9);
        EXPECT_EQ(run.frames[2], 237);
        EXPECT_EQ(run.frames[3], 234);
        EXPECT_EQ(run.frames[4], 21);
        EXPECT_GE(run.frames[5], 1);
        EXPECT_EQ(run.frames[6], 108);
        EXPECT_EQ(run.frames[7], 31);
        EXPECT_EQ(run.frames[8], 31);
        EXPECT_EQ(run.holeCalledAfterDots, !skipAll);
        EXPECT_EQ(run.eyeDrawnAfterDots, !skipAll);
        if (!skipAll) {
            // The sight moves left here, and the character starts in the first frame with x below
            // 600: the frame before was still at 600 or more.
            EXPECT_LT(run.sightAtFirstCharacter, 600.0f);
            EXPECT_GE(run.sightBeforeFirstCharacter, 600.0f);
        } else {
            EXPECT_EQ(intro_anim_ticks, 0) << "the character never ticks when it is skipped";
        }
        // The next round initialises the intro again in the same buffer, so this round's
        // registrations must go first.
        eyeIntroCleanup();
    }
}

// The title logo loads its console-format model into the buffer the hole used: the renderer must read
// it as console data again once the intro is left.
TEST_F(IntroOnImage, LeavingTheIntroForgetsTheHolesNativeRanges) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    initializeGunBarrelIntro(buffer.data(), int32_t(buffer.size()));
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    const uintptr_t vertices = reinterpret_cast<uintptr_t>(buffer.data());
    // Taken before the cleanup, which sets the global pointer to null; the later checks need the
    // old address.
    const uintptr_t list = reinterpret_cast<uintptr_t>(gunbarrelgfxListPointer);
    // Once a stage load has filled the extra-list table, the list is kept as a static one.
    const auto pcList = [list] {
        return gfx_addr_in_extra_pc_dl(list, sizeof(Gfx)) || gfx_addr_is_static_pc_dl(list, sizeof(Gfx));
    };
    // Checks that both ranges were registered at all, without which finding them gone afterwards
    // would prove nothing.
    ASSERT_TRUE(gfx_addr_in_pc_vertex_region(vertices));
    ASSERT_TRUE(pcList());

    eyeIntroCleanup();
    EXPECT_FALSE(gfx_addr_in_pc_vertex_region(vertices));
    // 256 bytes on is the seventeenth vertex, so the range must be gone as a whole and not just at
    // its start.
    EXPECT_FALSE(gfx_addr_in_pc_vertex_region(vertices + 256));
    EXPECT_FALSE(pcList());
    EXPECT_EQ(gunbarrelgfxListPointer, nullptr);
}

// The eye intro places its image over the studio logo's segment in the same buffer: once menu 2 is left,
// every eye row must be read whole from the eye image, none cut at the old segment's end.
TEST_F(IntroOnImage, LeavingTheStudioLogoForgetsItsSegmentSoNoEyeRowIsCut) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    pelkLogoInit(buffer.data(), uint32_t(buffer.size()));
    const uintptr_t base = reinterpret_cast<uintptr_t>(buffer.data());
    ASSERT_TRUE(gfx_addr_in_qzo_region(base));
    // Leaving the logo's menu is what drops the segment's range. The intro then starts in the same
    // buffer, as it does in the game's menu order.
    update_menu02_pelkwane();
    initializeGunBarrelIntro(buffer.data(), int32_t(buffer.size()));
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    ASSERT_NE(intro_eye_image, nullptr);

    EXPECT_FALSE(gfx_addr_in_qzo_region(base)) << "the hole's native vertices lie there now";
    const uintptr_t segmentEnd = base + romfmt::romRegion(romfmt::RomRegion::StudioLogo).length;
    const uintptr_t eye = reinterpret_cast<uintptr_t>(intro_eye_image);
    // If the eye image began past the old segment, the loop below would pass without testing
    // anything.
    ASSERT_LT(eye, segmentEnd) << "the fixture places eye rows over the old segment";
    for (uintptr_t row = eye; row < eye + 440 * 299; row += 440) {
        GfxSourceRegion reg{};
        ASSERT_TRUE(gfx_tmem_source_region(row, &reg)) << (row - eye) / 440;
        // The region found for the row's first byte must reach to the row's end, 440 bytes on; a
        // leftover segment range would end inside one of the rows.
        EXPECT_GE(reg.end, row + 440) << "row " << (row - eye) / 440;
    }
}

// Whether a switch node of the instance is shown, read the way the switch setter writes it.
bool switchShown(ModelInstance* instance, int32_t index) {
    ModelNode* node = modelGetSwitchNodeSafe(instance->header, index);
    if (!node) return false;
    const int32_t rel = modelNodeRelativeOffset(instance->header, node);
    int32_t value = 1;
    // An override, keyed by the node's offset in the model, wins over the instance's own data.
    // Without one, the first byte of the node's writable data decides, and a node without such
    // data counts as hidden.
    if (rel >= 0 && modelFindToggleOverride(instance, rel, &value)) return value != 0;
    const auto* rw = static_cast<const uint8_t*>(modelGetNodeRwData(instance, node));
    return rw && *rw != 0;
}

TEST_F(IntroOnImage, ThePistolFlashesOnlyInTheFrameOfTheShot) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    initializeGunBarrelIntro(buffer.data(), int32_t(buffer.size()));
    ASSERT_NE(chrModelInstance, nullptr);
    ASSERT_NE(gunModelInstance, nullptr);
    EXPECT_EQ(gunModelInstance->attachedTo, chrModelInstance);
    EXPECT_NE(gunModelInstance->attachedNode, nullptr) << "the body's hand";
    std::vector<int32_t> flashTicks;
    for (int n = 0; n < 2000 && gunbarrel_mode != 9; ++n) {
        const int32_t before = intro_anim_ticks;
        frame(eyeIntroConstructor);
        // Looks at the flash only after a frame that moved the character, so each entry in
        // flashTicks is a separate tick and frames before its entrance are left out.
        if (intro_anim_ticks == before) continue;
        const bool shown = switchShown(gunModelInstance, 0);
        EXPECT_EQ(switchShown(gunModelInstance, 2), shown) << "both flash nodes together";
        if (shown) flashTicks.push_back(intro_anim_ticks);
    }
    testing::internal::GetCapturedStdout();
    testing::internal::GetCapturedStderr();
    // Two ticks a frame from 0: the shot at tick 191 falls in the frame that ends at 192.
    EXPECT_EQ(flashTicks, std::vector<int32_t>{192});
}

// The sound trace is opened at the first sound and read once, so the intro runs in a fresh process
// that sets the switch first; the scenario prints each submitted sound with its source line and the
// character tick the frame ended on.
std::string s_introTracePath;
// Reuses the fixture outside gtest's own run, so the scenario calls SetUp and TearDown itself. The
// empty TestBody is needed because gtest's is pure virtual, and the scenario is static so that it
// can be passed as a plain function.
class IntroShot : public IntroOnImage {
public:
    void TestBody() override {}
    static void scenario() {
        // Has to come before anything plays, since the switch is read once at the first sound.
        setenv("HALVO_SFX_TRACE_JSONL", s_introTracePath.c_str(), 1);
        setenv("HALVO_SKIP_INTRO_SNIPER", "1", 1);
        testsupport::SilentSoundPlayer player;
        IntroShot intro;
        intro.SetUp();
        g_musicSfxBufferPtr = guntest::numberedBank();
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        initializeGunBarrelIntro(intro.buffer.data(), int32_t(intro.buffer.size()));
        std::string found;
        // How many submitted sounds have been reported so far. The whole trace is read again after
        // each frame, and k counts past the known ones, so a new entry is paired with the tick of
        // the frame that produced it.
        size_t seen = 0;
        for (int n = 0; n < 2000 && gunbarrel_mode != 9; ++n) {
            intro.frame(eyeIntroConstructor);
            size_t k = 0;
            for (const std::string& line : testsupport::fileLines(s_introTracePath)) {
                if (line.find("\"sndp_submit\"") == std::string::npos || k++ < seen) continue;
                int sound = 0, at = 0;
                const size_t s = line.find("\"sound\":"), l = line.find("\"line\":");
                if (s != std::string::npos) std::sscanf(line.c_str() + s, "\"sound\":%d", &sound);
                if (l != std::string::npos) std::sscanf(line.c_str() + l, "\"line\":%d", &at);
                found += std::to_string(sound) + " " + std::to_string(at) + " " + std::to_string(intro_anim_ticks) + "\n";
                seen = k;
            }
        }
        testing::internal::GetCapturedStdout();
        testing::internal::GetCapturedStderr();
        intro.TearDown();
        // Printed in one piece after the captures have ended, because the parent matches the
        // process's error output.
        std::fprintf(stderr, "sounds:\n%s", found.c_str());
    }
};

TEST(IntroShotDeathTest, TheShotSoundsOnceOnTick191) {
    // Each expected record is the sound, the place in the source that submitted it, and the tick.
    // The middle number changes when code is added or removed above that call. The closing $ rules
    // out a second sound.
    testsupport::TempDir dir;
    s_introTracePath = (dir / "sfx.jsonl").string();
    // Two ticks a frame from 0: tick 191 falls in the frame that ends on 192.
    testsupport::runFresh(IntroShot::scenario, "sounds:\n111 289 192\n$");
}

TEST_F(IntroOnImage, TheDotsJumpAndTheSightStartsAtTheRight) {
    testing::internal::CaptureStdout();
    initializeGunBarrelIntro(buffer.data(), int32_t(buffer.size()));
    testing::internal::GetCapturedStdout();
    std::vector<int> jumps;
    for (int n = 1; gunbarrel_mode == 2 && n < 400; ++n) {
        // The trailing dot stands still between jumps, so a changed position after the frame marks
        // one. It lands 12 units behind the leading dot's new position.
        const float trailing = titleTransitionX;
        frame(eyeIntroConstructor);
        if (titleTransitionX != trailing) {
            jumps.push_back(n);
            EXPECT_EQ(titleTransitionX, g_TitleX - 12.0f);
        }
    }
    ASSERT_GE(jumps.size(), 3u);
    // The first jump comes in frame 13 and the next one 35 frames later. When mode 2 ends, the
    // sight is placed at x = 1276, near the right edge of the 1280-unit frame.
    EXPECT_EQ(jumps[0], 13);
    EXPECT_EQ(jumps[1] - jumps[0], 35);
    EXPECT_EQ(g_TitleX, 1276.0f);
}

} // namespace
