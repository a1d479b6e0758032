// Texture cache and import: one backend texture per distinct load, the RGBA8 conversions, font
// coverage, rejected footprints and least-recently-used eviction, over the recording backend.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_state.h"
#include "renderer/gfx_texture_cache.h"
#include "renderer/gfx_tmem.h"
#include "support/renderer_fixture.h"
#include "support/switches.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"

namespace {

alignas(16) uint8_t g_src[8192];

struct Rgba {
    uint8_t r, g, b, a;
    bool operator==(const Rgba&) const = default;
};

class TexImport : public testsupport::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        gfx_state_clear_all();
        gfx_rapi = &gfx_recording_api;
        gfx_recording_reset();
        gfx_texture_cache_init();
        std::memset(g_src, 0, sizeof g_src);
    }

    // Record 0 over g_src + offset: `size` bytes of rows `line` bytes long, drawn through tile 0.
    void load(int fmt, int siz, size_t offset, uint32_t size, uint32_t line, uint32_t fullLine = 0,
              uint64_t key = 0x0C000000u) {
        GfxTmemLoad& l = zlu.tmem_loads[0];
        l = GfxTmemLoad{};
        l.addr = reinterpret_cast<uintptr_t>(g_src) + offset;
        l.key = key + offset;
        l.base_key = key;
        l.size = size;
        l.orig_size = l.full_size = size;
        l.line = line;
        l.full_line = fullLine;
        l.src_start = reinterpret_cast<uintptr_t>(g_src);
        l.src_end = reinterpret_cast<uintptr_t>(g_src) + sizeof g_src;
        zlu.tiles[0] = GfxTileDescriptor{};
        zlu.tiles[0].fmt = static_cast<uint8_t>(fmt);
        zlu.tiles[0].siz = static_cast<uint8_t>(siz);
    }

    static size_t count(GfxRecSlot slot) { return gfx_recording_texts(slot).size(); }

    // Texels of the last upload.
    static std::vector<Rgba> uploaded(int* w = nullptr, int* h = nullptr) {
        const GfxRecCall* last = nullptr;
        for (size_t i = 0; i < gfx_recording_count(); i++)
            if (gfx_recording_calls()[i].slot == GfxRecSlot::upload_texture) last = &gfx_recording_calls()[i];
        if (!last) return {};
        if (w) *w = int(last->args[1]);
        if (h) *h = int(last->args[2]);
        const auto* px = reinterpret_cast<const Rgba*>(last->args[0]);
        return std::vector<Rgba>(px, px + last->args[1] * last->args[2]);
    }
};

} // namespace

TEST_F(TexImport, OneLoadImportedTwiceMakesOneTextureAndAnotherTileSizeMakesAnother) {
    load(0, 2, 0, 64, 16);
    import_texture(0, 0);
    const uint32_t first = rendering_state.texture_ids[0];
    EXPECT_NE(first, 0u);
    import_texture(0, 0);
    EXPECT_EQ(count(GfxRecSlot::new_texture), 1u);
    EXPECT_EQ(count(GfxRecSlot::upload_texture), 1u);
    EXPECT_EQ(rendering_state.texture_ids[0], first);

    zlu.tmem_loads[0].decode_size = 32; // the same image through a smaller tile
    import_texture(0, 0);
    EXPECT_EQ(count(GfxRecSlot::new_texture), 2u);
    EXPECT_EQ(gfx_texture_cache.count, 2);
    int w = 0, h = 0;
    uploaded(&w, &h);
    EXPECT_EQ(w, 8);
    EXPECT_EQ(h, 2);
}

// An image loaded again keeps its texture while its bytes, and for colour-indexed texels its palette,
// are what the texture was made from; changed, they go into the same texture.
TEST_F(TexImport, AnImageLoadedAgainKeepsItsTextureUntilItsBytesChange) {
    struct Step {
        const char* what;
        int change;     // 0 nothing, 1 a texel byte, 2 a palette entry
        bool reloaded;  // the load marked it for a check
        size_t uploads; // uploads after the step, in all
    };
    const Step steps[] = {
        {"imported", 0, false, 1},       {"loaded again, same bytes", 0, true, 1},
        {"a texel byte changed", 1, true, 2}, {"changed but not loaded again", 1, false, 2},
        {"a palette entry changed", 2, true, 3},
    };
    load(2, 1, 0, 64, 16); // 8-bit colour-indexed
    g_src[0] = 1;
    for (uint16_t& e : zlu.palette_entries) e = 0x0001;
    zlu.palette_entries[1] = 0xF801; // red
    zlu.palette_entries[2] = 0x07C1; // green
    import_texture(0, 0);
    const uint32_t id = rendering_state.texture_ids[0];
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.change == 1) g_src[0] = g_src[0] == 1 ? 2 : 1;
        if (s.change == 2) zlu.palette_entries[g_src[0]] = 0x003F; // blue
        if (s.reloaded) gfx_texture_cache_mark_stale(gfx_texture_cache_match_texture_key, 0x0C000000u);
        import_texture(0, 0);
        EXPECT_EQ(rendering_state.texture_ids[0], id);
        EXPECT_EQ(count(GfxRecSlot::new_texture), 1u);
        EXPECT_EQ(count(GfxRecSlot::upload_texture), s.uploads);
    }
    EXPECT_EQ(uploaded()[0], (Rgba{0, 0, 255, 255}));
}

TEST_F(TexImport, EveryFormatConvertsToRgba8) {
    struct Case {
        const char* name;
        int fmt, siz;
        std::vector<uint8_t> bytes; // one 8-byte row
        Rgba first, second;
    };
    const std::vector<Case> cases = {
        {"RGBA16", 0, 2, {0xF8, 0x01, 0x08, 0x42}, {255, 0, 0, 255}, {8, 8, 8, 0}},
        {"RGBA32", 0, 3, {1, 2, 3, 4, 5, 6, 7, 8}, {1, 2, 3, 4}, {5, 6, 7, 8}},
        {"IA16", 3, 2, {0x80, 0x40, 0, 0}, {128, 128, 128, 64}, {0, 0, 0, 0}},
        {"IA8", 3, 1, {0x8F, 0x10}, {136, 136, 136, 255}, {17, 17, 17, 0}},
        {"IA4", 3, 0, {0xF1}, {252, 252, 252, 255}, {0, 0, 0, 255}},
        {"I8", 4, 1, {0x7F, 0x01}, {127, 127, 127, 127}, {1, 1, 1, 1}},
        {"I4", 4, 0, {0x3C}, {51, 51, 51, 51}, {204, 204, 204, 204}},
    };
    for (const Case& c : cases) {
        SetUp();
        std::memcpy(g_src, c.bytes.data(), c.bytes.size());
        load(c.fmt, c.siz, 0, 8, 8);
        import_texture(0, 0);
        const auto px = uploaded();
        ASSERT_GE(px.size(), 2u) << c.name;
        EXPECT_EQ(px[0], c.first) << c.name;
        EXPECT_EQ(px[1], c.second) << c.name;
    }
}

TEST_F(TexImport, Rgba16ChannelsWidenTimes255Over31AcrossTheirRange) {
    // Texel i: red i, green 31 - i, blue 7i mod 32, alpha bit i mod 2; big-endian in the source.
    for (int i = 0; i < 32; i++) {
        const uint16_t v = uint16_t(i << 11 | (31 - i) << 6 | (7 * i % 32) << 1 | (i & 1));
        g_src[2 * i] = uint8_t(v >> 8);
        g_src[2 * i + 1] = uint8_t(v);
    }
    load(0, 2, 0, 64, 64);
    import_texture(0, 0);
    const auto px = uploaded();
    ASSERT_EQ(px.size(), 32u);
    auto widen = [](int c) { return uint8_t(c * 255 / 31); };
    for (int i = 0; i < 32; i++) {
        EXPECT_EQ(px[size_t(i)], (Rgba{widen(i), widen(31 - i), widen(7 * i % 32), uint8_t(i & 1 ? 255 : 0)}))
            << "texel " << i;
    }
}

TEST_F(TexImport, ColourIndexTexelsReadTheLoadedPalette) {
    for (int i = 0; i < 256; i++) zlu.palette_entries[i] = static_cast<uint16_t>(i == 33 ? 0xF801 : 0x0001);
    g_src[0] = 0x01; // indexes 0 and 1 of palette 2: entries 32 and 33
    load(2, 0, 0, 8, 8);
    zlu.tiles[0].palette = 2;
    import_texture(0, 0);
    auto px = uploaded();
    EXPECT_EQ(px[0], (Rgba{0, 0, 0, 255}));
    EXPECT_EQ(px[1], (Rgba{255, 0, 0, 255}));

    // The IA16 palette mode reads entries as intensity and alpha; a new mode is a new texture.
    zlu.palette_entries[0x40] = 0x80FF;
    g_src[0] = 0x40;
    zlu.tlut_mode = 0xC000;
    load(2, 1, 0, 8, 8);
    import_texture(0, 0);
    EXPECT_EQ(uploaded()[0], (Rgba{128, 128, 128, 255}));
    EXPECT_EQ(count(GfxRecSlot::new_texture), 2u);
}

TEST_F(TexImport, FontCoverageRampsBetweenCutoffAndWhitePoint) {
    EXPECT_EQ(gfx_font_i8_coverage(32), 0);
    EXPECT_EQ(gfx_font_i8_coverage(224), 255);
    EXPECT_EQ(gfx_font_i8_coverage(128), 128);
    testsupport::setSwitch("HALVO_FONT_ALPHA_CUTOFF", "100");
    testsupport::setSwitch("HALVO_FONT_ALPHA_WHITE_POINT", "50"); // not above the cutoff: cutoff + 1
    EXPECT_EQ(gfx_font_i8_coverage(100), 0);
    EXPECT_EQ(gfx_font_i8_coverage(101), 255);
}

TEST_F(TexImport, BadFootprintsAreRejectedAndLeaveTheUnitUnbound) {
    load(0, 2, 0, 64, 16);
    import_texture(0, 0);
    ASSERT_NE(rendering_state.texture_ids[0], 0u);
    struct Case {
        const char* name;
        uint32_t size, line, decodeSize, fullLine;
        size_t offset;
    };
    for (const Case c : {Case{"not a whole number of rows", 4096, 48, 4096, 0, 0},
                         Case{"beyond the decode limit", 4096, 16, 8192, 0, 0},
                         Case{"stride below the row", 64, 16, 64, 8, 0},
                         // Rows spaced 2,048 bytes apart run past the end of the image's memory.
                         Case{"rows past the source region", 64, 16, 64, 2048, 4096}}) {
        load(0, 2, c.offset, c.size, c.line, c.fullLine, 0x0D000000u);
        zlu.tmem_loads[0].decode_size = c.decodeSize;
        import_texture(0, 0);
        EXPECT_EQ(rendering_state.texture_ids[0], 0u) << c.name;
        EXPECT_EQ(rendering_state.texture_nodes[0], nullptr) << c.name;
        EXPECT_EQ(gfx_recording_texts(GfxRecSlot::select_texture).back(), "select_texture(0,0)") << c.name;
    }
    EXPECT_EQ(gfx_texture_cache.count, 0); // the texture bound to the unit went with the rejection

    // A null source changes nothing.
    load(0, 2, 0, 64, 16);
    import_texture(0, 0);
    const uint32_t bound = rendering_state.texture_ids[0];
    zlu.tmem_loads[0].addr = 0;
    import_texture(0, 0);
    EXPECT_EQ(rendering_state.texture_ids[0], bound);
}

TEST_F(TexImport, InvalidFormatOfAPlainImageFailsTheUpload) {
    load(1, 2, 0, 64, 16); // YUV
    import_texture(0, 0);
    EXPECT_EQ(rendering_state.texture_ids[0], 0u);
    EXPECT_EQ(gfx_texture_cache.count, 0);
    EXPECT_EQ(count(GfxRecSlot::upload_texture), 0u);
}

TEST_F(TexImport, OddRowsOfPoolTexturesWithLevelsAreReadExchanged) {
    // 16-bit, host order, stride 16: row 1's first texel lies at byte 16 + 4.
    const uint16_t a = 0xF801, b = 0x07C1;
    std::memcpy(g_src + 16 + 4, &a, 2);
    std::memcpy(g_src + 16 + 0, &b, 2);
    load(0, 2, 0, 32, 16, 0, 1ull << 63 | 40);
    zlu.tmem_loads[0].has_levels = 1;
    import_texture(0, 0);
    const auto px = uploaded();
    ASSERT_EQ(px.size(), 16u);
    EXPECT_EQ(px[8], (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(px[10], (Rgba{0, 255, 0, 255}));
}

TEST_F(TexImport, DeletionsAndEvictionUnbindAndFreeTheBackendTexture) {
    GfxTextureKey k{};
    GfxTextureCacheNode* n = nullptr;
    std::vector<GfxTextureCacheNode*> nodes;
    for (int i = 0; i < GFX_TEXTURE_CACHE_SIZE; i++) {
        k.key = static_cast<uint64_t>(i);
        k.base_key = 100 + static_cast<uint64_t>(i);
        gfx_texture_cache_lookup_or_insert(0, k, &n);
        nodes.push_back(n);
    }
    EXPECT_EQ(nodes[0]->node_index, 0);
    k.key = 0;
    k.base_key = 100;
    EXPECT_TRUE(gfx_texture_cache_lookup_or_insert(0, k, &n)); // touches the oldest
    const uint32_t secondId = nodes[1]->texture_id;
    k.key = 5000;
    k.base_key = 9999;
    EXPECT_FALSE(gfx_texture_cache_lookup_or_insert(1, k, &n));
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::delete_texture),
              (std::vector<std::string>{"delete_texture(" + std::to_string(secondId) + ")"}));
    EXPECT_EQ(gfx_texture_cache.count, GFX_TEXTURE_CACHE_SIZE);

    // Deleting the texture bound to unit 1 unbinds unit 1 only.
    zlu.textures_changed[0] = zlu.textures_changed[1] = 0;
    gfx_recording_forget_calls();
    gfx_texture_cache_delete_matching(gfx_texture_cache_match_texture_key, k.base_key);
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::select_texture), (std::vector<std::string>{"select_texture(1,0)"}));
    EXPECT_EQ(zlu.textures_changed[1], 1);
    EXPECT_EQ(zlu.textures_changed[0], 0);
    EXPECT_EQ(gfx_texture_cache.count, GFX_TEXTURE_CACHE_SIZE - 1);
}

TEST_F(TexImport, Ia8DiagnosticModesChangeTheChannelsOfTheTexturesTheyName) {
    // Texel 0x8F: intensity 8 (136), alpha 15 (255); the key of the load below is 0x0C000000.
    struct Case {
        const char* mode;
        const char* swap;
        Rgba first;
    };
    const Case cases[] = {
        {nullptr, nullptr, {136, 136, 136, 255}},
        {"rgb_from_alpha", nullptr, {255, 255, 255, 255}},
        {"alpha-intensity", nullptr, {136, 136, 136, 136}},
        {"swap", nullptr, {255, 255, 255, 136}},
        {"swap:0x0C000000", nullptr, {255, 255, 255, 136}},
        {"swap:5;6", nullptr, {136, 136, 136, 255}},
        {nullptr, "1", {255, 255, 255, 136}},
        {nullptr, "0", {136, 136, 136, 255}},
        {nullptr, "0x0C000000", {255, 255, 255, 136}},
        {nullptr, "7", {136, 136, 136, 255}},
        {"alpha", "1", {136, 136, 136, 136}}, // the channel mode goes first
    };
    for (const Case& c : cases) {
        SetUp();
        testsupport::setSwitch("HALVO_DIAG_IA8_CHANNEL_MODE", c.mode);
        testsupport::setSwitch("HALVO_DIAG_SWAP_IA8_NIBBLES", c.swap);
        g_src[0] = 0x8F;
        load(3, 1, 0, 8, 8);
        testing::internal::CaptureStdout();
        import_texture(0, 0);
        testing::internal::GetCapturedStdout();
        const auto px = uploaded();
        ASSERT_GE(px.size(), 1u);
        EXPECT_EQ(px[0], c.first) << (c.mode ? c.mode : "-") << " / " << (c.swap ? c.swap : "-");
    }
    // Other formats are left alone.
    SetUp();
    testsupport::setSwitch("HALVO_DIAG_IA8_CHANNEL_MODE", "swap");
    g_src[0] = 0x80;
    g_src[1] = 0x40;
    load(3, 2, 0, 8, 8);
    testing::internal::CaptureStdout();
    import_texture(0, 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(uploaded()[0], (Rgba{128, 128, 128, 64}));
}

// With the dump bypassing the cache, a texture whose dump is on is converted, uploaded and dumped again at
// every import; a texture the dump leaves alone keeps its cached copy, and so does the copy the other unit
// draws with.
TEST_F(TexImport, DumpBypassingTheCacheImportsItsTexturesAgain) {
    const struct Case {
        const char* name;
        const char* bypass;
        const char* dumped; // the dump's key list
        size_t uploads;     // over three imports in three frames
    } cases[] = {
        {"dump alone: cached after the first import", nullptr, "*", 1},
        {"bypassing the cache: every import", "1", "*", 3},
        {"bypassing, but this texture is not dumped", "1", "0x1234", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        testsupport::TempDir dir;
        testsupport::setSwitch("HALVO_DUMP_LOADED_TEXTURE_DIR", dir.str().c_str());
        testsupport::setSwitch("HALVO_DUMP_LOADED_TEXTURES", c.dumped);
        testsupport::setSwitch("HALVO_DUMP_LOADED_TEXTURES_BYPASS_CACHE", c.bypass);
        g_src[0] = 0xF8;
        g_src[1] = 0x01;
        load(0, 2, 0, 64, 16);
        const std::string err = testsupport::captured([&] {
            for (int frame = 10; frame < 13; frame++) {
                g_frame_count_diag = frame;
                import_texture(0, 0);
            }
        });
        EXPECT_EQ(count(GfxRecSlot::upload_texture), c.uploads);
        EXPECT_EQ(testsupport::countOf(err, "[LOADED_TEX_DUMP]"), std::string(c.dumped) == "*" ? c.uploads : 0u);
        EXPECT_EQ(uploaded()[0], (Rgba{255, 0, 0, 255})); // the same texels every time
        const uint32_t bound = rendering_state.texture_ids[0];
        ASSERT_NE(bound, 0u);

        // Unit 1 takes the same texture: unit 0 keeps drawing with its copy.
        import_texture(1, 0);
        EXPECT_EQ(rendering_state.texture_ids[0], bound);
        EXPECT_EQ(rendering_state.texture_ids[1], bound);
        EXPECT_EQ(count(GfxRecSlot::upload_texture), c.uploads);
    }
}
