// Textures bound by number: the cache and its uploads, conversion of pool textures, tile states,
// the room-list queries, the manifest, and how loads and texture images interplay with a binding.
#include <gtest/gtest.h>

#include <stb_image_write.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/gfximports/gfx_imports.h"
#include "game/memp/memp.h"
#include "game/ob/ob.h"
#include "game/tex/tex.h"
#include "game/vi/vi.h"
#include "platform/boot/crash.h"
#include "platform/config/settings_storage.h"
#include "platform/fs/run_outputs.h"
#include "platform/rom/rom.h"
#include "renderer/gfx_address_map.h"
#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_emit.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_settex.h"
#include "renderer/gfx_state.h"
#include "renderer/gfx_texunits.h"
#include "renderer/texture_pack.h"
#include "support/file_size_limit.h"
#include "support/settings_override.h"
#include "support/switches.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"
#include "tools/fixture/fixture_tex.h"
#include "support/lent_image.h"
#include "support/renderer_fixture.h"
#include "support/boot_fixture.h"

namespace {

// The recording backend, keeping a copy of the last upload's pixels.
GfxBackendApi s_api;
std::vector<uint8_t> s_upload;
int s_uploadW = 0, s_uploadH = 0;
int s_refuseWidth = -1; // uploads of this width fail
bool captureUpload(const uint8_t* px, int w, int h) {
    s_upload.assign(px, px + static_cast<size_t>(w) * h * 4);
    s_uploadW = w;
    s_uploadH = h;
    return gfx_recording_api.upload_texture(px, w, h) && w != s_refuseWidth;
}

std::vector<uint8_t> rgbaAt(int x, int y) {
    const size_t o = (static_cast<size_t>(y) * s_uploadW + x) * 4;
    return {s_upload[o], s_upload[o + 1], s_upload[o + 2], s_upload[o + 3]};
}

class Settex : public testsupport::RendererTest {
protected:
    testsupport::LentImage lent;
    void SetUp() override {
        RendererTest::SetUp();
        ASSERT_TRUE(lent.lend()) << testsupport::textureImage().error;
        set_mt_tex_alloc();

        s_api = gfx_recording_api;
        s_api.upload_texture = captureUpload;
        gfx_init_with_backend(&s_api, gameGfxImports());
        g_texrect_uv_mode = 0;
        g_texrect_tile_override = -1;
        g_diag_current_cmd_addr = nullptr;
        gfx_recording_reset();
        s_upload.clear();
        s_refuseWidth = -1;
    }
    void TearDown() override {
        cleanup_rooms();
        gfx_settex_cache_clear();
        g_diag_current_cmd_addr = nullptr;
        lent.giveBack();
        RendererTest::TearDown();
    }

    // A decoded texture placed in the main pool the way the loader leaves one: padded rows at
    // the data end, its entry at the low end of the entry area.
    static void poolTexture(int n, int w, int h, int fmt, int siz, int levels, int paletteMode,
                            const std::vector<uint8_t>& rows) {
        TexPool& p = g_MainTexPool;
        const size_t bytes = (rows.size() + 7) & ~size_t(7);
        ASSERT_GT(static_cast<size_t>(p.entryCursor - p.dataCursor), bytes + sizeof(TexPoolEntry));
        std::memcpy(p.dataCursor, rows.data(), rows.size());
        uint8_t* data = p.dataCursor;
        p.dataCursor += bytes;
        p.entryCursor -= sizeof(TexPoolEntry);
        auto* e = reinterpret_cast<TexPoolEntry*>(p.entryCursor);
        *e = TexPoolEntry{};
        e->texturenum = uint16_t(n);
        e->width = uint8_t(w);
        e->height = uint8_t(h);
        e->levelInfo = uint8_t(levels | fmt << 3 | siz << 6);
        e->modeInfo = uint8_t(paletteMode);
        e->data = data;
    }
    static size_t calls(GfxRecSlot slot) { return gfx_recording_texts(slot).size(); }
};

} // namespace

TEST_F(Settex, SecondBindOfANumberUploadsNothing) {
    const int n = fixture::kFxTexZlibCI8Ia; // 8x4 CI8 with an IA16 palette
    gfx_handle_settex(0xC0000000u, uint32_t(n));
    ASSERT_TRUE(settex_active);
    EXPECT_EQ(settex_texturenum, n);
    EXPECT_EQ(settex_tex_w, 8.0f);
    EXPECT_EQ(settex_tex_h, 4.0f);
    EXPECT_EQ(calls(GfxRecSlot::new_texture), 1u);
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::select_texture).back(),
              "select_texture(0," + std::to_string(settex_gl_tex_id) + ")");
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::set_sampler_parameters).back(), "set_sampler_parameters(0,0,0,0)");
    ASSERT_EQ(s_uploadW, 8);
    ASSERT_EQ(s_uploadH, 4);
    // Index i sits at texel i; palette entry i has intensity 12 i and alpha 255.
    for (int i : {0, 5, 19, 27})
        EXPECT_EQ(rgbaAt(i % 8, i / 8), (std::vector<uint8_t>{uint8_t(12 * (i % 20)), uint8_t(12 * (i % 20)),
                                                               uint8_t(12 * (i % 20)), 255}))
            << i;

    const uint32_t id = settex_gl_tex_id;
    gfx_settex_end_binding();
    gfx_recording_forget_calls();
    gfx_handle_settex(0xC0000000u, uint32_t(n));
    EXPECT_EQ(gfx_recording_count(), 0u);
    EXPECT_TRUE(settex_active);
    EXPECT_EQ(settex_gl_tex_id, id);
    EXPECT_TRUE(settex_tile_state[0].valid);
    EXPECT_EQ(settex_cache_count, 1);
}

// Pool rows are padded; textures with levels keep odd rows in texture-memory order.
TEST_F(Settex, PoolTexturesConvertFromTheirPaddedRows) {
    const uint16_t pal4[] = {0xF801, 0x07C1, 0x003F, 0xFFFF}; // red, green, blue, white
    texStorePalette(902, pal4, 4);
    const uint16_t palIa[] = {0x8040, 0x20FF};
    texStorePalette(906, palIa, 2);
    auto u16 = [](uint16_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)}; }; // host order
    auto cat = [](std::initializer_list<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const std::vector<uint8_t> z2(2, 0), z4(4, 0);
    struct Case {
        const char* name;
        int n, w, h, fmt, siz, levels, paletteMode;
        std::vector<uint8_t> rows;
        int x, y;
        std::vector<uint8_t> want;
    };
    const Case cases[] = {
        // RGBA16 3x2, 8-byte rows: the odd row's texel 1 is read from bytes 6-7 (2 XOR 4).
        {"rgba16 exchanged", 901, 3, 2, 0, 2, 1, 0,
         cat({u16(0), u16(0), u16(0), z2, u16(0), u16(0), u16(0), u16(0xF801)}), 1, 1, {255, 0, 0, 255}},
        {"rgba16 plain", 901, 3, 2, 0, 2, 0, 0,
         cat({u16(0), u16(0), u16(0), z2, u16(0), u16(0x07C1), u16(0), z2}), 1, 1, {0, 255, 0, 255}},
        // CI8 with a four-entry palette: index 9 is beyond it and takes entry 0.
        {"ci8 beyond palette", 902, 2, 1, 2, 1, 0, 2, {2, 9, 0, 0, 0, 0, 0, 0}, 1, 0, {255, 0, 0, 255}},
        {"ci8 in palette", 902, 2, 1, 2, 1, 0, 2, {2, 9, 0, 0, 0, 0, 0, 0}, 0, 0, {0, 0, 255, 255}},
        // CI4 with an IA palette: index 1 (low nibble of byte 0) gives intensity 0x20, alpha 0xFF.
        {"ci4 ia palette", 906, 2, 1, 2, 0, 0, 3, {0x01, 0, 0, 0, 0, 0, 0, 0}, 1, 0, {0x20, 0x20, 0x20, 0xFF}},
        // Colour-indexed without a stored palette: grey index, opaque.
        {"ci8 no palette", 903, 2, 1, 2, 1, 0, 2, {7, 200, 0, 0, 0, 0, 0, 0}, 1, 0, {200, 200, 200, 255}},
        {"ci4 no palette", 903, 2, 1, 2, 0, 0, 2, {0x3C, 0, 0, 0, 0, 0, 0, 0}, 1, 0, {204, 204, 204, 255}},
        // I4 5 wide: three bytes a row in an 8-byte pitch; texel 4 of row 1 is the high nibble of byte 10.
        {"i4 odd width", 904, 5, 2, 4, 0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0, 0, 0, 0, 0}, 4, 1,
         {170, 170, 170, 170}},
        {"ia8", 904, 1, 1, 3, 1, 0, 0, {0x3C, 0, 0, 0, 0, 0, 0, 0}, 0, 0, {51, 51, 51, 204}},
        {"ia16", 904, 1, 1, 3, 2, 0, 0, cat({u16(0x8040), z2, z4}), 0, 0, {0x80, 0x80, 0x80, 0x40}},
        // RGBA32 2x2, 16-byte rows: the odd row exchanges 8-byte halves.
        {"rgba32 exchanged", 905, 2, 2, 0, 3, 1, 0,
         cat({std::vector<uint8_t>(16, 0), z4, z4, {0x44, 0x33, 0x22, 0x11}, z4}), 0, 1, {0x11, 0x22, 0x33, 0x44}},
    };
    for (const Case& c : cases) {
        gfx_settex_cache_clear();
        set_mt_tex_alloc();
        texStorePalette(902, pal4, 4);
        texStorePalette(906, palIa, 2);
        poolTexture(c.n, c.w, c.h, c.fmt, c.siz, c.levels, c.paletteMode, c.rows);
        s_upload.clear();
        gfx_handle_settex(0xC0000000u, uint32_t(c.n));
        ASSERT_EQ(s_uploadW, c.w) << c.name;
        EXPECT_EQ(rgbaAt(c.x, c.y), c.want) << c.name;
    }
}

TEST_F(Settex, LinearisedAndInPlaceConversionAgree) {
    std::vector<uint8_t> rows(16 * 4);
    for (size_t i = 0; i < rows.size(); ++i) rows[i] = uint8_t(i * 7 + 3);
    poolTexture(910, 6, 4, 0, 2, 2, 0, rows); // RGBA16, 12 of 16 bytes a row used, odd rows exchanged
    gfx_handle_settex(0xC0000000u, 910);
    const std::vector<uint8_t> tight = s_upload;
    gfx_settex_cache_clear();
    testsupport::setSwitch("HALVO_DIAG_NO_SETTEX_LINEARIZE", "1");
    gfx_handle_settex(0xC0000000u, 910);
    testsupport::setSwitch("HALVO_DIAG_NO_SETTEX_LINEARIZE", nullptr);
    EXPECT_EQ(s_upload, tight);
}

TEST_F(Settex, TileStatesFromTheCommandWordsAndTheTextureSize) {
    struct Case {
        const char* name;
        uint32_t w0;
        uint32_t w, h, siz;
        uint8_t levels, stored;
        int unit;
        uint8_t cms, masks, maskt, shifts;
        uint16_t uls, lrs, lrt;
        uint32_t width, line;
    };
    const Case cases[] = {
        {"32x16 unit 0", 0, 32, 16, 2, 0, 0, 0, 0, 5, 4, 0, 0, 124, 60, 32, 64},
        {"s clamp reaches unit 1 only: unit 0", 1u << 22, 8, 8, 2, 0, 0, 0, 0, 3, 3, 0, 0, 28, 28, 8, 16},
        {"s clamp reaches unit 1 only: unit 1", 1u << 22, 8, 8, 2, 0, 0, 1, 2, 3, 3, 0, 0, 28, 28, 8, 16},
        {"s mirror", 2u << 22, 8, 8, 2, 0, 0, 1, 1, 3, 3, 0, 0, 28, 28, 8, 16},
        {"single-level shift of s", 5u << 14, 8, 8, 2, 0, 0, 0, 0, 3, 3, 5, 0, 28, 28, 8, 16},
        {"origin code 2", 2u << 18, 8, 8, 2, 0, 0, 0, 0, 3, 3, 0, 2, 30, 30, 8, 16},
        {"origin code 2 with stored levels", 2u << 18, 8, 8, 2, 0, 1, 0, 0, 3, 3, 0, 0, 28, 28, 8, 16},
        {"two-level next level", 2u | 1u << 22, 32, 32, 2, 6, 0, 1, 2, 4, 4, 1, 0, 60, 60, 16, 32},
        {"two-level unit 0 takes the wrap", 2u | 1u << 22, 32, 32, 2, 6, 0, 0, 2, 5, 5, 0, 0, 124, 124, 32, 64},
        {"two-level one level copies unit 0", 4u, 32, 32, 2, 1, 0, 1, 0, 5, 5, 0, 0, 124, 124, 32, 64},
        {"4-bit line", 0, 24, 2, 0, 0, 0, 0, 0, 5, 1, 0, 0, 92, 4, 24, 16},
        {"8-bit line", 0, 9, 1, 1, 0, 0, 0, 0, 4, 0, 0, 0, 32, 0, 9, 16},
        {"32-bit line counts as 16-bit", 0, 5, 3, 3, 0, 0, 0, 0, 3, 2, 0, 0, 16, 8, 5, 16},
        {"mask capped at 8", 0, 1000, 1, 1, 0, 0, 0, 0, 8, 0, 0, 0, 3996, 0, 1000, 1000},
    };
    for (const Case& c : cases) {
        gfx_settex_configure_tiles(c.w0, 0, 4095, c.w, c.h, 0, c.siz, c.levels, c.stored);
        const GfxSettexTileState& s = settex_tile_state[c.unit];
        EXPECT_TRUE(s.valid) << c.name;
        EXPECT_EQ(s.cms, c.cms) << c.name;
        EXPECT_EQ(s.masks, c.masks) << c.name;
        EXPECT_EQ(s.maskt, c.maskt) << c.name;
        EXPECT_EQ(s.shifts, c.shifts) << c.name;
        EXPECT_EQ(s.uls, c.uls) << c.name;
        EXPECT_EQ(s.ult, c.uls) << c.name;
        EXPECT_EQ(s.lrs, c.lrs) << c.name;
        EXPECT_EQ(s.lrt, c.lrt) << c.name;
        EXPECT_EQ(s.width, c.width) << c.name;
        EXPECT_EQ(s.line, c.line) << c.name;
    }
    gfx_settex_configure_tiles(0x5u, 0x7F000000u, 4095, 0, 8, 0, 2, 0, 0);
    EXPECT_EQ(settex_type, 5);
    EXPECT_EQ(settex_min_lod, 0x7F);
    EXPECT_FALSE(settex_tile_state[0].valid);
    EXPECT_FALSE(settex_tile_state[1].valid);
}

TEST_F(Settex, TextureTableNarrowsTheSingleLevelTileOfUnitZero) {
    const TextureTableEntry saved = g_Textures[21];
    g_Textures[21].placement = 0x13;
    g_Textures[21].mask = 0x62; // t narrowed by 6 (stops at 0), s by 2
    gfx_settex_configure_tiles(0, 0, 21, 32, 16, 0, 2, 0, 0);
    g_Textures[21] = saved;
    EXPECT_EQ(settex_tile_state[0].masks, 3);
    EXPECT_EQ(settex_tile_state[0].maskt, 0);
    EXPECT_EQ(settex_tile_state[0].tmem, 1 * 64 / 8 + 3);
    EXPECT_EQ(settex_tile_state[1].masks, 5);
    EXPECT_EQ(settex_tile_state[1].maskt, 4);
    EXPECT_EQ(settex_tile_state[1].tmem, 0);
}

TEST_F(Settex, FullCacheDropsTheOldestAndDeletesItsTexture) {
    std::vector<uint8_t> texel = {0x01, 0xF8, 0, 0, 0, 0, 0, 0}; // RGBA16 1x1
    for (int n = 1; n <= GFX_SETTEX_CACHE_SIZE + 1; ++n) poolTexture(n, 1, 1, 0, 2, 0, 0, texel);
    for (int n = 1; n <= GFX_SETTEX_CACHE_SIZE; ++n) gfx_handle_settex(0xC0000000u, uint32_t(n));
    ASSERT_EQ(settex_cache_count, GFX_SETTEX_CACHE_SIZE);
    const uint32_t oldest = settex_cache[0].texture_id;
    gfx_handle_settex(0xC0000000u, 1); // used again: still the oldest
    rendering_state.texture_ids[1] = oldest;
    zlu.textures_changed[1] = 0;
    gfx_recording_forget_calls();

    gfx_handle_settex(0xC0000000u, GFX_SETTEX_CACHE_SIZE + 1);
    EXPECT_EQ(settex_cache_count, GFX_SETTEX_CACHE_SIZE);
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::delete_texture),
              std::vector<std::string>{"delete_texture(" + std::to_string(oldest) + ")"});
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::select_texture).back(), "select_texture(1,0)");
    EXPECT_EQ(rendering_state.texture_ids[1], 0u);
    EXPECT_EQ(zlu.textures_changed[1], 1);
    EXPECT_EQ(settex_cache[0].texture_number, 2u);
    EXPECT_EQ(settex_cache[GFX_SETTEX_CACHE_SIZE - 1].texture_number, uint32_t(GFX_SETTEX_CACHE_SIZE + 1));
    EXPECT_EQ(settex_texturenum, GFX_SETTEX_CACHE_SIZE + 1);
    EXPECT_TRUE(settex_tile_state[0].valid);

    gfx_recording_forget_calls();
    gfx_handle_settex(0xC0000000u, 1); // gone: decoded and uploaded again
    EXPECT_EQ(calls(GfxRecSlot::upload_texture), 1u);
}

TEST_F(Settex, FailuresClearTheBinding) {
    const int n = fixture::kFxTexZlibCI8Ia;
    gfx_handle_settex(0xC0000000u, uint32_t(n));
    ASSERT_TRUE(settex_active);
    gfx_handle_settex(0xC0000000u, 4000); // beyond the table: no pool texture
    EXPECT_FALSE(settex_active);
    EXPECT_EQ(settex_texturenum, -1);
    EXPECT_EQ(settex_gl_tex_id, 0u);
    EXPECT_FALSE(settex_tile_state[0].valid);
    EXPECT_FALSE(settex_tile_state[1].valid);

    // A failed upload deletes the new texture and leaves unit 0 unbound.
    gfx_recording_forget_calls();
    gfx_recording_answers().upload_ok = false;
    gfx_handle_settex(0xC0000000u, fixture::kFxTexBpRgba32);
    gfx_recording_answers().upload_ok = true;
    const std::vector<std::string> news = gfx_recording_texts(GfxRecSlot::new_texture);
    ASSERT_EQ(news.size(), 1u);
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::delete_texture).size(), 1u);
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::select_texture).back(), "select_texture(0,0)");
    EXPECT_FALSE(settex_active);
    EXPECT_EQ(rendering_state.texture_ids[0], 0u);
    EXPECT_EQ(zlu.textures_changed[0], 1);
    EXPECT_EQ(settex_cache_count, 1);

    testsupport::setSwitch("HALVO_DISABLE_SETTEX", "");
    gfx_recording_forget_calls();
    gfx_handle_settex(0xC0000000u, uint32_t(n));
    testsupport::setSwitch("HALVO_DISABLE_SETTEX", nullptr);
    EXPECT_FALSE(settex_active);
    EXPECT_EQ(gfx_recording_count(), 0u);
}

TEST_F(Settex, ImageOfTheBoundNumberKeepsItAndAnotherImageEndsIt) {
    const int n = fixture::kFxTexZlibCI8Ia;
    auto cmd = [](uint32_t w0, uint64_t w1) { return Gfx{w0, w1}; };
    const Gfx end = cmd(0xB8000000u, 0);
    const Gfx loadBlock = cmd(0xF3000000u, 7u << 24 | 15u << 12);
    Gfx bind[] = {cmd(0xC0000000u, uint32_t(n)), cmd(0xFD100000u, uint32_t(n)), loadBlock, end};
    gfx_run_dl(bind);
    EXPECT_TRUE(settex_active);
    EXPECT_EQ(settex_texturenum, n);
    EXPECT_EQ(zlu.texture_to_load.skip, 0);
    EXPECT_EQ(zlu.tmem_loads[zlu.tiles[7].tmem].size, 0u); // the load did nothing

    gfx_segment_table[2] = 0x300000000ull;
    Gfx other[] = {cmd(0xFD100000u, 0x02000040u), loadBlock, end};
    gfx_run_dl(other);
    EXPECT_FALSE(settex_active);
    EXPECT_EQ(settex_texturenum, -1);
    EXPECT_FALSE(settex_tile_state[0].valid);
    EXPECT_EQ(settex_cache_count, 1); // the cache keeps it
    gfx_segment_table[2] = 0;
}

TEST_F(Settex, RoomListTileIsAuthoritativeWhenItDescribesTheTexture) {
    // The fixture stage's background loaded as a stage loads it, room 3 with it, then the textures.
    ASSERT_TRUE(testsupport::freshPool());
    testsupport::patchFileTable();
    obInit();
    load_bg_file(fixture::kFxStage);
    bgLoadRoom(3);
    ASSERT_NE(g_BgRoomInfo[3].primaryList, nullptr);
    set_mt_tex_alloc();

    gfx_handle_settex(0xC0000000u | 1u << 22, fixture::kFxTexZlibCI8Ia); // 8x4 CI8, s clamp on unit 1
    ASSERT_TRUE(settex_active);
    const GfxSettexTileState u1 = settex_tile_state[1];
    GfxTileDescriptor& t = zlu.tiles[1];
    t = GfxTileDescriptor{};
    t.fmt = u1.fmt;
    t.siz = u1.siz;
    t.cms = u1.cms;
    t.masks = u1.masks;
    t.maskt = u1.maskt;
    t.lrs = 60; // not compared
    t.width = 8;
    t.height = 4;
    t.line_size_bytes = u1.line * 2;
    // A command of room 3's opaque list.
    g_diag_current_cmd_addr = g_BgRoomInfo[3].primaryList + 8;

    GfxSettexTileState st;
    EXPECT_EQ(gfx_get_settex_effective_tile_state(0, 1, &st), 0); // line differs
    EXPECT_EQ(st.lrs, u1.lrs);
    t.line_size_bytes = u1.line;
    EXPECT_NE(gfx_get_settex_effective_tile_state(0, 1, &st), 0);
    EXPECT_EQ(st.lrs, 60);
    uint32_t w = 0, h = 0;
    gfx_get_settex_authoritative_render_dimensions(0, 1, &w, &h);
    EXPECT_EQ(w, 8u); // one 8-byte line of 8-bit texels
    EXPECT_EQ(h, 4u);
    // On a match only the clamp bit counts.
    EXPECT_TRUE(gfx_shader_clamp_needed_for_settex(0, 1, 0, &st));

    // Outside room lists the unit's own state; clamp alone needs the shader only when sizes differ.
    static uint8_t cmdByte;
    g_diag_current_cmd_addr = &cmdByte;
    EXPECT_EQ(gfx_get_settex_effective_tile_state(0, 1, &st), 0);
    w = h = 0;
    gfx_get_settex_authoritative_render_dimensions(0, 1, &w, &h);
    EXPECT_EQ(w, 0u);
    EXPECT_FALSE(gfx_shader_clamp_needed_for_settex(0, 1, 0, &st));
    st.width = 6;
    EXPECT_TRUE(gfx_shader_clamp_needed_for_settex(0, 1, 0, &st));
    st.width = 8;
    st.cms = 3;
    EXPECT_TRUE(gfx_shader_clamp_needed_for_settex(0, 1, 0, &st));
    st.cms = 0;
    EXPECT_FALSE(gfx_shader_clamp_needed_for_settex(0, 1, 0, &st));
}

TEST_F(Settex, ManifestHasItsHeaderOnceAndOneRowPerNumber) {
    testsupport::TempDir tmp;
    const std::filesystem::path dir = tmp / "dumps";
    testsupport::setSwitch("HALVO_DUMP_TEXMANIFEST", "1");
    testsupport::setSwitch("HALVO_DUMP_SETTEX_DIR", dir.c_str());
    g_current_draw_class = 1;

    // The folder is missing: nothing written, the number stays unmarked, and the run fails.
    platformRunOutputsReset();
    gfx_handle_settex(0xC0000000u, fixture::kFxTexZlibCI8Ia);
    EXPECT_FALSE(std::filesystem::exists(dir / "halvo.texmanifest.csv"));
    EXPECT_EQ(platformRunExitCode(0), PLATFORM_EXIT_OUTPUT_FAILED);
    platformRunOutputsReset();

    std::filesystem::create_directory(dir);
    gfx_settex_cache_clear();
    gfx_handle_settex(0xC0000000u, fixture::kFxTexZlibCI8Ia);
    gfx_settex_cache_clear();
    gfx_handle_settex(0xC0000000u, fixture::kFxTexZlibCI8Ia); // decoded again, already written
    gfx_handle_settex(0xC0000000u, fixture::kFxTexBpRgba32);
    testsupport::setSwitch("HALVO_DUMP_TEXMANIFEST", nullptr);
    testsupport::setSwitch("HALVO_DUMP_SETTEX_DIR", nullptr);
    g_current_draw_class = 0;

    const std::string text = testsupport::readFile(dir / "halvo.texmanifest.csv");
    // CI8 indexes 0-19 then 0-11 over intensities 12 i: mean (12 * (190 + 66)) / 32 = 96.
    EXPECT_EQ(text, "token,w,h,fmt,siz,avgRGB,tileable,draw_class\n"
                    "tok0011,8,4,2,1,606060,0,room\n"
                    "tok0016,4,4,0,3,1f5f9f,0,room\n"); // channel planes 4 i + 1 over 16 texels each
}

// A disk that fills while the manifest is written: one line naming it, no row after it (even once
// there is room again), and the run fails.
TEST_F(Settex, AManifestWriteThatFailsStopsTheManifestAndFailsTheRun) {
    testsupport::TempDir dir;
    const std::filesystem::path file = dir / "halvo.texmanifest.csv";
    // An earlier run's manifest, appended to. (The limit is as large as it so that the captured lines
    // below, themselves a file, still fit.)
    std::string before = "token,w,h,fmt,siz,avgRGB,tileable,draw_class\n";
    for (int i = 0; i < 100; ++i) before += "tok4000,1,1,0,0,000000,0,room\n";
    ASSERT_TRUE(testsupport::writeFile(file, before));
    testsupport::setSwitch("HALVO_DUMP_TEXMANIFEST", "1");
    testsupport::setSwitch("HALVO_DUMP_SETTEX_DIR", dir.str().c_str());
    platformRunOutputsReset();
    const std::string said = testsupport::captured([&] {
        {
            testsupport::FileSizeLimit disk(before.size() + 4); // part of a row fits
            gfx_handle_settex(0xC0000000u, fixture::kFxTexZlibCI8Ia);
        }
        gfx_handle_settex(0xC0000000u, fixture::kFxTexBpRgba32);
    });
    testsupport::setSwitch("HALVO_DUMP_TEXMANIFEST", nullptr);
    testsupport::setSwitch("HALVO_DUMP_SETTEX_DIR", nullptr);
    EXPECT_EQ(said, "gfx_texmanifest_emit: cannot write " + file.string() + ": File too large\n");
    EXPECT_EQ(testsupport::readFile(file), before + "tok0");
    EXPECT_EQ(platformRunExitCode(0), PLATFORM_EXIT_OUTPUT_FAILED);
    platformRunOutputsReset();
}

TEST_F(Settex, ManifestRowAveragesVisibleTexelsAndTellsTileable) {
    auto image = [](uint32_t w, uint32_t h, uint8_t edgeRight) {
        std::vector<uint8_t> px(size_t(w) * h * 4, 0);
        for (uint32_t i = 0; i < w * h; ++i) {
            uint8_t* p = &px[i * 4];
            p[0] = 100;
            p[1] = 50;
            p[2] = 10;
            p[3] = 255;
            if (i % w == w - 1) p[0] = edgeRight;
        }
        return px;
    };
    struct Case {
        uint32_t w, h;
        uint8_t edgeRight;
        const char* want;
    };
    const Case cases[] = {
        {8, 8, 100, "tok0007,8,8,0,2,64320a,1,hud"},
        {7, 64, 100, "tok0007,7,64,0,2,64320a,0,hud"}, // too narrow, however uniform
        {8, 8, 220, "tok0007,8,8,0,2,73320a,0,hud"},   // right column differs by 120/3 = 40
        {8, 8, 150, "tok0007,8,8,0,2,6a320a,1,hud"},   // 50/3 is below 20
    };
    char row[128];
    for (const Case& c : cases) {
        const std::vector<uint8_t> px = image(c.w, c.h, c.edgeRight);
        gfx_texmanifest_format_row(7, px.data(), c.w, c.h, 0, 2, 5, row, sizeof row);
        EXPECT_STREQ(row, c.want);
    }
    std::vector<uint8_t> clear(16 * 4, 0);
    gfx_texmanifest_format_row(1234, clear.data(), 4, 4, 4, 1, 9, row, sizeof row);
    EXPECT_STREQ(row, "tok1234,4,4,4,1,000000,0,unknown");
}

TEST_F(Settex, BoundTextureDrivesUnitBindingCoordinatesAndMaskPeriods) {
    // 32x16 RGBA16 bound two-level with mirror on s and origin code 2: unit 1 describes the 16x8
    // next level.
    poolTexture(920, 32, 16, 0, 2, 3, 0, std::vector<uint8_t>(64 * 16, 0x11));
    gfx_handle_settex(0xC0000000u | 2u | 2u << 22 | 2u << 18, 920);
    ASSERT_TRUE(settex_active);
    const uint32_t id = settex_gl_tex_id;
    gfx_recording_reset();
    zlu.other_mode_h = 1u << 19; // perspective, point sampling
    const bool sampled[2] = {true, true};
    const uint32_t opt = gfx_emit_texture_option_bits(true, true, false);
    GfxUnitDims dims[2];
    gfx_emit_bind_texture_units(sampled, opt, dims);
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::select_texture),
              (std::vector<std::string>{"select_texture(0," + std::to_string(id) + ")",
                                        "select_texture(1," + std::to_string(id) + ")"}));
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::set_sampler_parameters),
              (std::vector<std::string>{"set_sampler_parameters(0,0,1,0)", "set_sampler_parameters(1,0,1,0)"}));
    EXPECT_FLOAT_EQ(dims[0].tex_w, 32.0f);
    EXPECT_FLOAT_EQ(dims[1].clamp_w, 16.0f);
    // Mirror without clamp wraps at the mask period on s: 32 for unit 0, 16 for unit 1 (both
    // at or below the width, so only unit 1 needs the shader's mask).
    EXPECT_EQ(opt & 0x2000000u, 0u);
    EXPECT_EQ(opt & 0x8000000u, 0x8000000u);
    EXPECT_FLOAT_EQ(gfx_get_shader_tile_mask_period(0, 0), -32.0f);
    EXPECT_FLOAT_EQ(gfx_get_shader_tile_mask_period(1, 0), -16.0f);
    EXPECT_FLOAT_EQ(gfx_get_shader_tile_mask_period(1, 1), 8.0f);
    // Origin code 2 puts the tile origin half a texel in; unit 1 halves by its shift first.
    GfxLoadedVertex v{};
    v.u = 320; // 10 texels
    float s = 0, t = 0;
    gfx_compute_vbo_texcoord_for_unit(0, &v, &dims[0], &s, &t);
    EXPECT_FLOAT_EQ(s, 9.5f / 32);
    gfx_compute_vbo_texcoord_for_unit(1, &v, &dims[1], &s, &t);
    EXPECT_FLOAT_EQ(s, 4.5f / 32);

    // The same state again costs no backend call.
    gfx_recording_forget_calls();
    gfx_emit_bind_texture_units(sampled, opt, dims);
    EXPECT_EQ(gfx_recording_count(), 0u);
}

TEST_F(Settex, FootprintIsTheLargestTexelDerivative) {
    zlu.other_mode_h = 1u << 19;
    GfxLoadedVertex a{}, b{}, c{};
    b.u = 32 * 32; // 32 texels across the screen width
    c.v = 48 * 32; // 48 texels down the screen height
    const GfxLoadedVertex* const tri[3] = {&a, &b, &c};
    const GfxUnitDims dims{64, 64, 0, 0};
    GfxTriMetrics m{};
    m.valid = 1;
    const float ndc[3][2] = {{-1, 1}, {1, 1}, {-1, -1}};
    std::memcpy(m.ndc, ndc, sizeof ndc);
    GfxTexFootprint fp;
    ASSERT_TRUE(gfx_compute_texcoord_footprint_for_unit(tri, &m, 0, &dims, &fp));
    const float W = viGetX() < 1 ? 320.0f : float(viGetX()), H = viGetY() < 1 ? 240.0f : float(viGetY());
    EXPECT_FLOAT_EQ(fp.dsdx, 32.0f / W);
    EXPECT_FLOAT_EQ(fp.dtdy, 48.0f / H);
    EXPECT_FLOAT_EQ(fp.dtdx, 0.0f);
    EXPECT_FLOAT_EQ(fp.footprint, std::max(32.0f / W, 48.0f / H));

    const float line[3][2] = {{-1, -1}, {0, 0}, {1, 1}};
    std::memcpy(m.ndc, line, sizeof line);
    EXPECT_FALSE(gfx_compute_texcoord_footprint_for_unit(tri, &m, 0, &dims, &fp));
    EXPECT_FALSE(fp.valid);
    m.valid = 0;
    std::memcpy(m.ndc, ndc, sizeof ndc);
    EXPECT_FALSE(gfx_compute_texcoord_footprint_for_unit(tri, &m, 0, &dims, &fp));
}

TEST_F(Settex, PackImageReplacesTheUploadAndFallsBackWhenItsUploadFails) {
    testsupport::TempDir pack;
    std::filesystem::create_directory(pack / "textures");
    const std::vector<uint8_t> px(3 * 2 * 4, 0x5A);
    ASSERT_TRUE(stbi_write_png((pack / "textures" / "tok0011.png").c_str(), 3, 2, 4, px.data(), 3 * 4));
    const std::string setting = "Video.TexturePack=" + pack.str();
    ASSERT_TRUE(testsupport::configOverride({setting.c_str()}));
    texture_pack_reset();

    gfx_handle_settex(0xC0000000u, fixture::kFxTexZlibCI8Ia);
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::upload_texture).size(), 1u);
    EXPECT_EQ(s_uploadW, 3);
    EXPECT_EQ(s_upload, px);
    EXPECT_EQ(settex_tex_w, 8.0f); // sampled as the texture's own size

    gfx_settex_cache_clear();
    gfx_recording_forget_calls();
    s_refuseWidth = 3;
    gfx_handle_settex(0xC0000000u, fixture::kFxTexZlibCI8Ia);
    const std::vector<std::string> uploads = gfx_recording_texts(GfxRecSlot::upload_texture);
    ASSERT_EQ(uploads.size(), 2u);
    EXPECT_EQ(s_uploadW, 8); // the converted pixels
    EXPECT_TRUE(settex_active);

    ASSERT_TRUE(testsupport::configOverride({"Video.TexturePack="}));
    texture_pack_reset();
}

// Two numbers whose pack files are one picture (a hard link) share one texture, made and uploaded once
// and deleted once, after the last entry holding it; two files of the same bytes are two textures.
TEST_F(Settex, APackPictureLinkedUnderTwoNumbersIsUploadedOnceAndDeletedOnce) {
    struct Case {
        const char* name;
        bool linked;
        size_t textures;
    };
    const Case cases[] = {{"hard link", true, 1}, {"copy", false, 2}};
    const int32_t numbers[2] = {static_cast<int32_t>(fixture::kFxTexZlibCI8Ia & 0xFFF),
                                static_cast<int32_t>(fixture::kFxTexBpRgba32 & 0xFFF)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::TempDir pack;
        std::filesystem::create_directory(pack / "textures");
        char names[2][16];
        for (int i = 0; i < 2; ++i) std::snprintf(names[i], sizeof names[i], "tok%04d.png", numbers[i]);
        const std::vector<uint8_t> px(5 * 3 * 4, 0x33);
        ASSERT_TRUE(stbi_write_png((pack / "textures" / names[0]).c_str(), 5, 3, 4, px.data(), 5 * 4));
        if (c.linked) std::filesystem::create_hard_link(pack / "textures" / names[0], pack / "textures" / names[1]);
        else std::filesystem::copy_file(pack / "textures" / names[0], pack / "textures" / names[1]);
        const std::string setting = "Video.TexturePack=" + pack.str();
        ASSERT_TRUE(testsupport::configOverride({setting.c_str()}));
        texture_pack_reset();
        gfx_settex_cache_clear();
        gfx_recording_forget_calls();

        gfx_handle_settex(0xC0000000u, fixture::kFxTexZlibCI8Ia);
        gfx_handle_settex(0xC0000000u, fixture::kFxTexBpRgba32);
        ASSERT_EQ(settex_cache_count, 2);
        EXPECT_EQ(gfx_recording_texts(GfxRecSlot::new_texture).size(), c.textures);
        EXPECT_EQ(gfx_recording_texts(GfxRecSlot::upload_texture).size(), c.textures);
        EXPECT_EQ(settex_cache[0].texture_id == settex_cache[1].texture_id, c.linked);
        EXPECT_EQ(s_uploadW, 5);
        // Each number is still sampled as its own texture's size.
        EXPECT_NE(settex_cache[0].width, settex_cache[1].width);

        gfx_settex_cache_clear();
        EXPECT_EQ(gfx_recording_texts(GfxRecSlot::delete_texture).size(), c.textures);
        ASSERT_TRUE(testsupport::configOverride({"Video.TexturePack="}));
        texture_pack_reset();
    }
}

namespace {
// What the GPU check reads back: nothing, the texels uploaded, or those with texel (1, 1)'s blue changed.
enum class ReadBack { Fails, Intact, Altered };
ReadBack s_readBack = ReadBack::Intact;
bool readTextureBack(uint32_t id, int w, int h, uint8_t* out) {
    gfx_recording_api.read_texture_rgba(id, w, h, out); // recorded
    if (s_readBack == ReadBack::Fails || w != s_uploadW || h != s_uploadH) return false;
    std::copy(s_upload.begin(), s_upload.end(), out);
    if (s_readBack == ReadBack::Altered) out[(1 * w + 1) * 4 + 2] ^= 0x10;
    return true;
}
} // namespace

// Texture 1988's upload is read back and compared under the switch, once per upload; nothing else is.
TEST_F(Settex, GpuCheckReadsBackTexture1988AndNamesTheFirstDifferingTexel) {
    const struct Case {
        const char* name;
        bool on;
        int n;
        ReadBack readBack;
        const char* line; // after "[VERIFY-GPU] tex=<n> id=<id> size=2x2 "; null: no line, no read-back
    } cases[] = {
        {"intact", true, 1988, ReadBack::Intact, "mismatches=0"},
        {"one texel differs", true, 1988, ReadBack::Altered,
         "mismatches=1 first=(1,1) cpu=(255,255,255,255) gpu=(255,255,239,255)"},
        {"read-back fails", true, 1988, ReadBack::Fails, "read-back failed"},
        {"another texture", true, 1989, ReadBack::Intact, nullptr},
        {"switch off", false, 1988, ReadBack::Intact, nullptr},
    };
    // 2 x 2 RGBA16 texels in host order, rows padded to 8 bytes: red, green / blue, white.
    auto texel = [](uint16_t v) { return std::vector<uint8_t>{uint8_t(v), uint8_t(v >> 8)}; };
    std::vector<uint8_t> rows;
    for (uint16_t v : {0xF801, 0x07C1, 0, 0, 0x003F, 0xFFFF, 0, 0}) {
        const auto b = texel(v);
        rows.insert(rows.end(), b.begin(), b.end());
    }
    poolTexture(1988, 2, 2, 0, 2, 0, 0, rows);
    poolTexture(1989, 2, 2, 0, 2, 0, 0, rows);
    s_api.read_texture_rgba = readTextureBack;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx_settex_cache_clear();
        gfx_recording_reset();
        testsupport::setSwitch("HALVO_VERIFY_GPU", c.on ? "1" : nullptr);
        s_readBack = c.readBack;
        const std::string err = testsupport::captured([&] { gfx_handle_settex(0xC0000000u, uint32_t(c.n)); });
        ASSERT_TRUE(settex_active);
        ASSERT_EQ(s_uploadW, 2);
        const std::vector<std::string> lines = testsupport::linesWith(err, "[VERIFY-GPU]");
        if (!c.line) {
            EXPECT_TRUE(lines.empty());
            EXPECT_EQ(calls(GfxRecSlot::read_texture_rgba), 0u);
            continue;
        }
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0], "[VERIFY-GPU] tex=" + std::to_string(c.n) + " id=" + std::to_string(settex_gl_tex_id) +
                                " size=2x2 " + c.line);
        EXPECT_EQ(gfx_recording_texts(GfxRecSlot::read_texture_rgba),
                  (std::vector<std::string>{"read_texture_rgba(" + std::to_string(settex_gl_tex_id) + ",2,2)"}));

        // Bound again from the cache: nothing is uploaded, so nothing is read back.
        gfx_settex_end_binding();
        const std::string again = testsupport::captured([&] { gfx_handle_settex(0xC0000000u, uint32_t(c.n)); });
        EXPECT_EQ(testsupport::countOf(again, "[VERIFY-GPU]"), 0u);
    }
}
