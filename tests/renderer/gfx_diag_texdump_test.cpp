// Texture dumps through the texture import, and the texture byte trace through the block load: the
// gate, the dump table, the files and their texts, and the byte lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/savedir/savedir.h"
#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_state.h"
#include "renderer/gfx_texture_cache.h"
#include "renderer/gfx_tmem.h"
#include "support/renderer_fixture.h"
#include "support/switches.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"

namespace fs = std::filesystem;
using testsupport::countOf;
using testsupport::readFile;
using testsupport::setSwitch;

// Named, not anonymous: the test batches compile several files as one.
namespace diag_texdump_test {


// Static and shared by the tests, so SetUp refills it each time.
alignas(16) uint8_t g_src[1024];

// Textures of 32-bit texels in g_src: a 1 x 1, a transparent 8 x 8 and a plain 4 x 4, each its own key.
struct Tex {
    // Byte offset into g_src. The three textures take bytes 0 to 3, 16 to 271 and 512 to 575, so
    // none overlaps another.
    size_t offset;
    uint32_t w, h;
    // Becomes the load's key, which the dump switch is matched against and which appears in hex in
    // the file names.
    uint64_t key;
};
constexpr Tex kOne{0, 1, 1, 0x101};
constexpr Tex kClear{16, 8, 8, 0x202};
constexpr Tex kPlain{512, 4, 4, 0x303};

// Runs the real import against the recording backend. SetUp chooses the folder but not the dump
// switch, so nothing is dumped until a test sets HALVO_DUMP_LOADED_TEXTURES.
class TexDump : public testsupport::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        gfx_state_clear_all();
        gfx_rapi = &gfx_recording_api;
        gfx_recording_reset();
        gfx_texture_cache_init();
        std::memset(g_src, 0, sizeof g_src);
        // 1 x 1: one opaque texel; 8 x 8: every alpha 0 over coloured texels; 4 x 4: texel i = (i, 2i, 3i, 255).
        const uint8_t one[4] = {9, 8, 7, 200};
        std::memcpy(g_src + kOne.offset, one, 4);
        // Only the red byte is set; the cleared buffer supplies the zeros, so each texel is (50,
        // 0, 0, 0).
        for (int i = 0; i < 64; i++) g_src[kClear.offset + i * 4] = 50;
        for (int i = 0; i < 16; i++) {
            uint8_t* p = g_src + kPlain.offset + i * 4;
            p[0] = uint8_t(i);
            p[1] = uint8_t(2 * i);
            p[2] = uint8_t(3 * i);
            p[3] = 255;
        }
        // The frame number ends up in the file names as f0005 and is the one the first-frame
        // switch is compared with.
        g_frame_count_diag = 5;
        setSwitch("HALVO_DUMP_LOADED_TEXTURE_DIR", dir.str().c_str());
    }

    // Converts one texture through the import, as a frame's draw would.
    static void import(const Tex& t) {
        // Load 0 and tile 0 are rebuilt from zero on each call, so nothing set for the texture
        // before leaks into this one.
        GfxTmemLoad& l = zlu.tmem_loads[0];
        l = GfxTmemLoad{};
        l.addr = reinterpret_cast<uintptr_t>(g_src) + t.offset;
        l.key = l.base_key = t.key;
        l.size = l.orig_size = l.full_size = t.w * t.h * 4;
        l.line = l.full_line = t.w * 4;
        // The source range is the whole buffer, not just this texture.
        l.src_start = reinterpret_cast<uintptr_t>(g_src);
        l.src_end = reinterpret_cast<uintptr_t>(g_src) + sizeof g_src;
        zlu.tiles[0] = GfxTileDescriptor{};
        zlu.tiles[0].siz = 3;
        import_texture(0, 0);
    }
    // What importing the textures writes to standard error.
    static std::string importAll(std::initializer_list<Tex> ts) {
        return testsupport::captured([&] {
            for (const Tex& t : ts) import(t);
        });
    }
    std::vector<std::string> files() const {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(dir.path())) out.push_back(e.path().filename().string());
        // Directory iteration has no fixed order; sorting lets a test compare the whole list.
        std::sort(out.begin(), out.end());
        return out;
    }
    // The file name without its extension. The index counts the dumps written, not the textures
    // declared: kPlain gets 1 when it is dumped right after kOne.
    static std::string base(int index, const Tex& t) {
        char b[256];
        std::snprintf(b, sizeof b, "halvo_loaded_tex_%04d_f0005_%llx_slot0_td0_%ux%u_fmt0_siz3", index,
                      static_cast<unsigned long long>(t.key), t.w, t.h);
        return b;
    }

    // A member, so each test has a folder of its own and files() sees only that test's dumps.
    testsupport::TempDir dir;
};


TEST_F(TexDump, TheGateFollowsTheKeyListAndTheFirstFrame) {
    struct Case {
        const char* what;
        const char* list;
        const char* after;
        size_t dumps;
    };
    // The keys are 0x101, 0x202 and 0x303, so the range 0x100:0x250 takes the first two. The
    // first-frame switch is inclusive: 5 dumps on frame 5, 6 does not.
    const Case cases[] = {
        {"unset", nullptr, nullptr, 0},
        {"empty", "", nullptr, 0},
        {"every key", "*", nullptr, 3},
        {"1 is the key 1, not all", "1", nullptr, 0},
        {"one key of three", "0x202", nullptr, 1},
        {"a range", "0x100:0x250", nullptr, 2},
        {"after frame 5: dumps on frame 5", "*", "5", 3},
        {"after frame 6: not yet", "*", "6", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case starts with fresh modules and an empty texture cache, so all three textures
        // are converted again. The upload count of 3 below is per case and relies on this.
        testsupport::resetRendererModules();
        gfx_state_clear_all();
        gfx_texture_cache_init();
        g_frame_count_diag = 5;
        setSwitch("HALVO_DUMP_LOADED_TEXTURES", c.list);
        setSwitch("HALVO_DUMP_LOADED_TEXTURES_AFTER_FRAME", c.after);
        const std::string err = importAll({kOne, kClear, kPlain});
        EXPECT_EQ(countOf(err, "[LOADED_TEX_DUMP]"), c.dumps);
        // Drawing goes on whether or not a texture was dumped.
        EXPECT_EQ(gfx_recording_texts(GfxRecSlot::upload_texture).size(), 3u);
        // The next case would write the same names again, so the folder is emptied between cases.
        for (const auto& e : fs::directory_iterator(dir.path())) fs::remove(e.path());
    }
}

TEST_F(TexDump, ATransparentTextureWritesItsFilesAndStatistics) {
    setSwitch("HALVO_DUMP_LOADED_TEXTURES", "*");
    const std::string err = importAll({kClear});
    const std::string b = base(0, kClear);
    EXPECT_EQ(files(), (std::vector<std::string>{b + ".alpha.pgm", b + ".info.txt", b + ".rgba.ppm", b + ".source.bin"}));
    const std::string p = dir.str() + "/" + b;
    // Both formats have a short text header and then raw bytes: three a texel for the colour file,
    // one for the alpha file.
    std::string ppm = "P6\n8 8\n255\n", pgm = "P5\n8 8\n255\n";
    for (int i = 0; i < 64; i++) {
        // The braces build a string of exactly three characters; a literal would end at its first
        // zero byte.
        ppm += std::string{char(50), 0, 0};
        pgm += '\0';
    }
    EXPECT_EQ(readFile(p + ".rgba.ppm"), ppm);
    EXPECT_EQ(readFile(p + ".alpha.pgm"), pgm);
    // The source file holds the texture's raw 256 bytes, alpha included, before any conversion.
    EXPECT_EQ(readFile(p + ".source.bin"), std::string(reinterpret_cast<const char*>(g_src + kClear.offset), 256));
    const std::string info = readFile(p + ".info.txt");
    // Each text ends in a newline, so a longer value such as frame=50 cannot pass for frame=5. The
    // average colour is 0,0,0 although every texel has red 50, because only texels with a nonzero
    // alpha are averaged and there are none.
    for (const char* line : {"frame=5\n", "stage=import_texture_rgba32\n", "slot=0\n", "tile_desc=0\n",
                             "cache_key=0x202\n", "size=8x8\n", "raw_size=256\n", "raw_line=32\n", "decode_size=256\n",
                             "decode_line=32\n", "decode_full_line=32\n", "static_game_texture=0\n", "alpha_min=0\n",
                             "alpha_max=0\n", "alpha_nonzero=0/64\n", "avg_nonzero_rgb=0,0,0\n",
                             "first4_rgba=(50,0,0,0),(50,0,0,0),(50,0,0,0),(50,0,0,0)\n"})
        EXPECT_NE(info.find(line), std::string::npos) << line << info;
    EXPECT_NE(info.find("rgba_path=" + p + ".rgba.ppm\n"), std::string::npos);
    // The line names three of the four files; the source file is not listed.
    EXPECT_NE(err.find("[LOADED_TEX_DUMP] frame=5 stage=import_texture_rgba32 key=0x202 slot=0 td=0 8x8 fmt=0 siz=3 "
                       "alpha[min=0 max=0 nonzero=0/64] paths=" +
                       p + ".rgba.ppm," + p + ".alpha.pgm," + p + ".info.txt\n"),
              std::string::npos)
        << err;
}

TEST_F(TexDump, FirstTexelsArePrintedOnlyBeyondThreeTexels) {
    setSwitch("HALVO_DUMP_LOADED_TEXTURES", "*");
    importAll({kOne, kPlain});
    const std::string one = readFile(dir / (base(0, kOne) + ".info.txt"));
    // A single texel of alpha 200 counts as nonzero, so the average is its own colour.
    EXPECT_NE(one.find("alpha_nonzero=1/1\navg_nonzero_rgb=9,8,7\n"), std::string::npos) << one;
    EXPECT_EQ(one.find("first4_rgba"), std::string::npos);
    const std::string plain = readFile(dir / (base(1, kPlain) + ".info.txt"));
    // The averages are cut, not rounded: the numbers 0 to 15 sum to 120, and 120 / 16 is 7.5,
    // printed as 7; green gives 15 and blue 22.5, printed as 22. Texel 0 is black but counts,
    // since alpha alone decides.
    EXPECT_NE(plain.find("alpha_min=255\nalpha_max=255\nalpha_nonzero=16/16\navg_nonzero_rgb=7,15,22\n"),
              std::string::npos)
        << plain;
    EXPECT_NE(plain.find("first4_rgba=(0,0,0,255),(1,2,3,255),(2,4,6,255),(3,6,9,255)\n"), std::string::npos);
}

TEST_F(TexDump, TheLimitAndTheTableCountConversionsNotCalls) {
    setSwitch("HALVO_DUMP_LOADED_TEXTURES", "*");
    setSwitch("HALVO_DUMP_LOADED_TEXTURE_LIMIT", "2");
    // Three textures pass the key list, and the limit of 2 drops the last.
    EXPECT_EQ(countOf(importAll({kOne, kClear, kPlain}), "[LOADED_TEX_DUMP]"), 2u);

    // One texture converted twice in a frame is dumped once, and again in a later frame.
    testsupport::resetRendererModules();
    // With the limit unset again, only the table of textures already dumped can hold back a
    // repeat.
    setSwitch("HALVO_DUMP_LOADED_TEXTURE_LIMIT", nullptr);
    uint8_t px[4] = {1, 2, 3, 4};
    GfxTexDumpSource src{};
    src.key = 0x77;
    src.addr = reinterpret_cast<uintptr_t>(px);
    src.raw_size = src.source_bytes = 4;
    // Calls the dump directly, past the import and its texture cache, so that the second call
    // really reaches the dump's own table.
    const auto dumpIt = [&] { gfx_diag_dump_loaded_texture("import_texture_rgba32", src, 0, 0, 0, 3, px, 1, 1); };
    g_frame_count_diag = 7;
    EXPECT_EQ(countOf(testsupport::captured([&] { dumpIt(); dumpIt(); }), "[LOADED_TEX_DUMP]"), 1u);
    g_frame_count_diag = 8;
    // The key and bytes are the same as in frame 7; only the new frame number lets the texture be
    // dumped again.
    EXPECT_EQ(countOf(testsupport::captured(dumpIt), "[LOADED_TEX_DUMP] frame=8"), 1u);
}

TEST_F(TexDump, UnwritableFilesStillGiveTheLineAndDrawingGoesOn) {
    setSwitch("HALVO_DUMP_LOADED_TEXTURES", "*");
    // Neither folder of this path exists. The empty listing at the end also shows that the dump
    // does not create them, since files() would list "missing".
    setSwitch("HALVO_DUMP_LOADED_TEXTURE_DIR", (dir.str() + "/missing/deeper").c_str());
    const std::string err = importAll({kPlain});
    EXPECT_EQ(countOf(err, "[LOADED_TEX_DUMP] frame=5"), 1u);
    EXPECT_NE(err.find(dir.str() + "/missing/deeper/halvo_loaded_tex_0000_"), std::string::npos);
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::upload_texture).size(), 1u);
    EXPECT_TRUE(files().empty());
}

TEST_F(TexDump, FilesLandInTheSaveFolderByDefault) {
    testsupport::TempDir save;
    // The save folder is state of the whole process, so it is reset before use and again at the
    // end, when the temporary folder is about to go.
    savedirResetForTest();
    ASSERT_TRUE(savedirInit(save.str().c_str()));
    setSwitch("HALVO_DUMP_LOADED_TEXTURES", "*");
    // SetUp points the dumps at its own folder; unsetting the switch brings the default into play.
    setSwitch("HALVO_DUMP_LOADED_TEXTURE_DIR", nullptr);
    importAll({kOne});
    EXPECT_TRUE(fs::exists(save / (base(0, kOne) + ".rgba.ppm")));
    EXPECT_TRUE(files().empty());
    savedirResetForTest();
}


// Source of the block loads. It is registered as a source region of exactly 64 bytes, which the
// largest load here, 40 bytes, stays within.
alignas(16) uint8_t g_block[64];

class TexBytes : public testsupport::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        gfx_state_clear_all();
        settex_active = false;
        settex_texturenum = -1;
        // Byte i is 0xA0 + i and ends at 0xDF without wrapping, so the smallest and largest values
        // of a load follow from its length: 5 bytes give 160 to 164.
        for (size_t i = 0; i < sizeof g_block; i++) g_block[i] = static_cast<uint8_t>(0xA0 + i);
        gfx_register_texture_source_region(g_block, sizeof g_block);
        setSwitch("HALVO_TRACE_TEX_BYTES", "1");
    }
    // A block load of `bytes` 8-bit texels through tile 7 into texture memory 0, on a frame.
    static std::string blockLoad(int frame, uint32_t bytes) {
        // The image and tile are set before the capture starts, so the returned text is what the
        // load alone writes.
        g_frame_count_diag = frame;
        gfx_dp_set_texture_image(0, 1, 0, reinterpret_cast<uintptr_t>(g_block), 0x0C000000u, false, false);
        gfx_dp_set_tile(0, 1, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0);
        // The command takes the index of the last texel, 4 for five bytes. At least one byte is
        // needed, as 0 would wrap to the largest unsigned value.
        return testsupport::captured([&] { gfx_dp_load_block(7, bytes - 1); });
    }
};


TEST_F(TexBytes, AFiveByteSlotPrintsFiveBytesInsideTheFrameWindow) {
    const std::string err = blockLoad(90, 5);
    char want[256];
    std::snprintf(want, sizeof want,
                  "[TEX-BYTES] stage=loadblock frame=90 slot=0 td=7 addr=%p size=5 line=5 fmt=0 siz=1 tile_wh=0x0 "
                  "min=160 max=164 first=a0a1a2a3a4\n",
                  static_cast<void*>(g_block));
    // Compared whole, so any further output from the load would fail too.
    EXPECT_EQ(err, want);
    EXPECT_EQ(countOf(blockLoad(110, 5), "[TEX-BYTES]"), 1u);
    // Lines are written for frames 90 to 110, both ends included; these are the first frames
    // outside on either side.
    for (int frame : {89, 111}) EXPECT_EQ(blockLoad(frame, 5), "") << frame;
    setSwitch("HALVO_TRACE_TEX_BYTES", nullptr);
    // Frame 100 lies inside the window, so the silence comes from the switch.
    EXPECT_EQ(blockLoad(100, 5), "");
}

TEST_F(TexBytes, AnEmptySlotPrintsEmptyAndLongSlotsSixteenBytes) {
    g_frame_count_diag = 95;
    // Without a tile the given slot is read, line 0.
    EXPECT_EQ(testsupport::captured([] { gfx_trace_texture_bytes("import_i8", 3, 8); }),
              "[TEX-BYTES] stage=import_i8 frame=95 slot=3 td=8 addr=(nil) size=0 line=0 EMPTY\n");
    // The printed bytes stop at 16, a0 to af, while the minimum and maximum cover all 40: 0xA0 +
    // 39 is 199.
    const std::string err = blockLoad(95, 40);
    EXPECT_NE(err.find(" size=40 line=40 "), std::string::npos) << err;
    EXPECT_NE(err.find("first=a0a1a2a3a4a5a6a7a8a9aaabacadaeaf\n"), std::string::npos) << err;
    EXPECT_NE(err.find("min=160 max=199 "), std::string::npos) << err;
}

} // namespace diag_texdump_test

namespace {

// The text-texture line: only loads whose first byte lies inside one of the two fonts, both ranges
// half-open.
TEST(TextTex, LinesOnlyForLoadsStartingInsideAFont) {
    // There is no fixture here, so the switches and modules are cleared by hand, and the switches
    // again at the end for the tests that follow.
    testsupport::clearAllSwitches();
    testsupport::resetRendererModules();
    // The 16 spare bytes keep the address just past a font inside its own array. Without them that
    // address could be the start of the other font, and a line would rightly appear.
    static uint8_t small[9392 + 16], large[13632 + 16];
    testsupport::rendererGame().fontSmallRaw = small;
    testsupport::rendererGame().fontLargeRaw = large;
    // Tile 7 describes 16 x 8 texels of one byte, which matches the load's 128 bytes and line of
    // 16.
    zlu.tiles[7].fmt = 4;
    zlu.tiles[7].siz = 1;
    zlu.tiles[7].width = 16;
    zlu.tiles[7].height = 8;
    struct Case {
        const uint8_t* addr;
        int td;
        bool line;
    };
    // The first and last byte of a font give a line and the byte after it does not. The case with
    // tile 9 is there for the missing descriptor, checked at the end.
    const Case cases[] = {
        {small, 7, true},       {small + 9391, 7, true}, {small + 9392, 7, false},
        {large + 13631, 9, true}, {large + 13632, 7, false}, {nullptr, 7, false},
    };
    const auto run = [](const Case& c) {
        // full_line stays 0, so the raw value prints as 0 while the decoded one takes the line,
        // 16.
        GfxTmemLoad r{};
        r.addr = reinterpret_cast<uintptr_t>(c.addr);
        r.size = 128;
        r.line = 16;
        return testsupport::captured([&] { gfx_trace_text_tex_import("import_i8_font", 1, c.td, r); });
    };
    EXPECT_EQ(run(cases[0]), "") << "off without its switch";
    // An empty value is enough to turn the trace on. The reset after it makes the switch be read
    // afresh, since the run above has already gone through the trace with it unset.
    testsupport::setSwitch("HALVO_TRACE_TEXT_TEX", "");
    gfx_diag_env_reset();
    for (const Case& c : cases) {
        const std::string out = run(c);
        EXPECT_EQ(out.find("[TEXT-TEX] ") == 0, c.line) << (c.addr ? c.addr - small : -1) << out;
    }
    char addr[32];
    // The address is formatted the same way as in the trace, as the look of %p differs between
    // platforms.
    std::snprintf(addr, sizeof addr, "%p", static_cast<const void*>(small));
    EXPECT_EQ(run(cases[0]), "[TEXT-TEX] frame=" + std::to_string(g_frame_count_diag) +
                                 " stage=import_i8_font tile=1 td=7 addr=" + addr +
                                 " raw_size=128 raw_line=16 raw_full_line=0 decode_size=128 decode_line=16 "
                                 "decode_full_line=16 tile_fmt=4 tile_siz=1 tile_wh=16x8\n");
    EXPECT_NE(run(cases[3]).find(" tile_fmt=0 tile_siz=0 tile_wh=0x0\n"), std::string::npos)
        << "no descriptor above 7";
    testsupport::clearAllSwitches();
}

} // namespace
