// Texture image, tile descriptors, block, tile and palette loads: the load records, their footprints,
// the palette area, and the bounds every load's source is kept within.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/renderer_game.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_address_map.h"
#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_combiner.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_state.h"
#include "renderer/gfx_texture_cache.h"
#include "renderer/gfx_tmem.h"
#include "support/renderer_fixture.h"
#include "support/switches.h"
#include "support/text_lines.h"

namespace {

alignas(16) uint8_t g_image[16384];

uintptr_t imageAt(size_t offset) { return reinterpret_cast<uintptr_t>(g_image) + offset; }

// Cached textures seeded under a source identity (kind 0) or a palette address (kind 1); a probe
// the loads marked for a check of its bytes shows up in marked() as "kind:value".
struct Probe {
    int kind;
    uint64_t value;
    GfxTextureCacheNode* node;
};
std::vector<Probe> g_probes;

void probe(int kind, uint64_t value) {
    GfxTextureKey k{};
    k.key = g_probes.size() + 1;
    (kind == 0 ? k.base_key : k.palette_a) = value;
    GfxTextureCacheNode* n = nullptr;
    gfx_texture_cache_lookup_or_insert(0, k, &n);
    g_probes.push_back(Probe{kind, value, n});
}

std::vector<std::string> marked() {
    std::vector<std::string> out;
    for (const Probe& p : g_probes)
        if (p.node->in_use && p.node->stale) out.push_back(std::to_string(p.kind) + ":" + std::to_string(p.value));
    return out;
}

class TmemLoads : public testsupport::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        gfx_state_clear_all();
        gfx_texture_cache_init();
        g_probes.clear();
        settex_active = false;
        settex_texturenum = -1;
        gfx_register_texture_source_region(g_image, sizeof g_image);
        for (size_t i = 0; i < sizeof g_image; i++) g_image[i] = static_cast<uint8_t>(i * 7 + (i >> 8));
    }

    // An image in the registered buffer, named by the word `identity`.
    static void setImage(uint32_t siz, uint32_t widthField, uintptr_t addr, uint64_t identity = 0x0C001000u,
                         bool game = false) {
        gfx_dp_set_texture_image(0, siz, widthField, addr, identity, game, false);
    }
    static void setTile(uint8_t tile, uint32_t siz, uint32_t line, uint32_t tmem) {
        gfx_dp_set_tile(0, siz, line, tmem, tile, 0, 0, 0, 0, 0, 0, 0);
    }
    static void clearChanged() { zlu.textures_changed[0] = zlu.textures_changed[1] = 0; }
};

TEST_F(TmemLoads, BlockLoadCountsBytesByTexelSize) {
    struct Case { uint32_t siz; uint32_t bytes; };
    for (const Case c : {Case{0, 2048}, Case{1, 2048}, Case{2, 4096}, Case{3, 8192}}) {
        setImage(c.siz, 0, imageAt(0));
        setTile(7, c.siz, 0, 0);
        clearChanged();
        gfx_dp_load_block(7, 2047);
        const GfxTmemLoad& r = zlu.tmem_loads[0];
        EXPECT_EQ(r.orig_size, c.bytes) << "siz " << c.siz;
        EXPECT_EQ(r.full_size, c.bytes);
        EXPECT_EQ(r.size, c.bytes);
        EXPECT_EQ(r.line, c.bytes);
        EXPECT_EQ(r.full_line, c.bytes);
        EXPECT_EQ(r.addr, imageAt(0));
        EXPECT_EQ(r.key, 0x0C001000u);
        EXPECT_EQ(r.base_key, 0x0C001000u);
        EXPECT_EQ(r.src_start, imageAt(0));
        EXPECT_EQ(r.src_end, imageAt(sizeof g_image));
        EXPECT_EQ(zlu.textures_changed[0] + zlu.textures_changed[1], 2);
    }
}

TEST_F(TmemLoads, TileLoadStartsAtTheRectangleCornerOfTheWholeImage) {
    setImage(2, 63, imageAt(0)); // 64 texels of 16 bits a row
    setTile(7, 2, 0, 0);
    gfx_dp_load_tile(7, 4, 8, 4 + 4 * 15, 8 + 4 * 3); // 16 x 4 texels from texel (1, 2)
    const GfxTmemLoad& r = zlu.tmem_loads[0];
    EXPECT_EQ(r.full_line, 128u);
    EXPECT_EQ(r.line, 32u);
    EXPECT_EQ(r.addr, imageAt(258));
    EXPECT_EQ(r.key, 0x0C001000u + 258);
    EXPECT_EQ(r.base_key, 0x0C001000u);
    EXPECT_EQ(r.orig_size, 4u * 32);
    EXPECT_EQ(r.full_size, 4u * 128);
    // Width and height from the lower-right corner alone.
    EXPECT_EQ(zlu.tiles[7].width, 17);
    EXPECT_EQ(zlu.tiles[7].height, 6);

    // An inverted rectangle empties the record.
    gfx_dp_load_tile(7, 8, 8, 4, 12);
    EXPECT_EQ(zlu.tmem_loads[0].addr, 0u);
    EXPECT_EQ(zlu.tmem_loads[0].size, 0u);
    EXPECT_EQ(zlu.tiles[7].width, 0);
    EXPECT_EQ(zlu.tiles[7].lrs, 4);
}

TEST_F(TmemLoads, TileAddressesFrom512OnUseRecordZero) {
    setImage(1, 0, imageAt(64));
    setTile(3, 1, 0, 600);
    gfx_dp_load_block(3, 15);
    EXPECT_EQ(zlu.tmem_loads[0].addr, imageAt(64));
    EXPECT_EQ(zlu.tmem_loads[0].size, 16u);
}

TEST_F(TmemLoads, TileSizeFootprints) {
    struct Case {
        const char* what;
        uint32_t siz, blockLrs, line, widthTexels, heightTexels;
        const char* env; const char* envValue;
        const char* decision;
        uint32_t decodeSize, renderLine, decodeLine;
    };
    const Case cases[] = {
        // 2,048 bytes drawn as 32 rows of 32 bytes: the rows lie 64 bytes apart in the block.
        {"block of wide rows", 1, 2047, 4, 32, 32, nullptr, nullptr, "strided_loadblock", 1024, 32, 64},
        {"strided case off", 1, 2047, 4, 32, 32, "HALVO_DISABLE_LOADBLOCK_STRIDED_FOOTPRINT", "", "render_line_full",
         2048, 32, 32},
        // 64 bytes for a 32 x 8 rectangle read with 16-byte rows: only four rows exist.
        {"short sub-load", 1, 63, 2, 32, 8, nullptr, nullptr, "subload_clamp", 64, 16, 16},
        {"short sub-load, clamp off", 1, 63, 2, 32, 8, "HALVO_TILESIZE_CLAMP_SUBLOAD", "0", "tile_rect", 256, 32, 32},
    };
    for (const Case& c : cases) {
        SetUp();
        if (c.env) testsupport::setSwitch(c.env, c.envValue);
        setImage(c.siz, 0, imageAt(0));
        setTile(7, c.siz, 0, 0);
        gfx_dp_load_block(7, c.blockLrs);
        setTile(0, c.siz, c.line, 0);
        clearChanged();
        gfx_dp_set_tile_size(0, 0, 0, static_cast<uint16_t>((c.widthTexels - 1) * 4),
                             static_cast<uint16_t>((c.heightTexels - 1) * 4));
        const GfxTmemLoad& r = zlu.tmem_loads[0];
        EXPECT_STREQ(gfx_tmem_last_footprint_decision(), c.decision) << c.what;
        EXPECT_EQ(r.decode_size, c.decodeSize) << c.what;
        EXPECT_EQ(r.render_line, c.renderLine) << c.what;
        EXPECT_EQ(r.decode_line, c.decodeLine) << c.what;
        EXPECT_EQ(zlu.tiles[0].width, c.widthTexels) << c.what;
        EXPECT_EQ(zlu.textures_changed[0] + zlu.textures_changed[1], 2) << c.what;
        TearDown();
    }
}

TEST_F(TmemLoads, TileSizeOfARectangleCutFromAWiderImageStepsByTheImageRow) {
    setImage(2, 63, imageAt(0));
    setTile(7, 2, 0, 0);
    gfx_dp_load_tile(7, 0, 0, 4 * 15, 4 * 15); // 16 x 16 texels of a 64-texel image
    setTile(0, 2, 4, 0);
    gfx_dp_set_tile_size(0, 0, 0, 4 * 15, 4 * 15);
    const GfxTmemLoad& r = zlu.tmem_loads[0];
    EXPECT_STREQ(gfx_tmem_last_footprint_decision(), "render_line_full");
    EXPECT_EQ(r.render_line, 32u);
    EXPECT_EQ(r.decode_line, 128u);
    EXPECT_EQ(r.decode_size, 512u);

    // An inverted size leaves no rectangle and no footprint.
    gfx_dp_set_tile_size(0, 8, 0, 4, 4);
    EXPECT_EQ(zlu.tiles[0].width, 0);
    EXPECT_EQ(zlu.tiles[0].height, 0);
    EXPECT_EQ(r.decode_size, 0u);
    EXPECT_EQ(r.render_line, 0u);
    EXPECT_EQ(r.decode_line, 0u);
}

TEST_F(TmemLoads, LevelTileReadsAWindowOfTheLevelZeroBlock) {
    zlu.tex_lod_enabled = 1;
    zlu.texture_levels = 1;
    setImage(2, 0, imageAt(0));
    setTile(7, 2, 0, 0);
    gfx_dp_load_block(7, 2047); // 4,096 bytes: 32 x 32 then smaller levels
    setTile(1, 2, 4, 256);      // 16 x 16 level at word 256 (byte 2,048)
    probe(0, 0x0C001000u + 2048);
    probe(0, 0x0C001000u);
    gfx_dp_set_tile_size(1, 0, 0, 4 * 15, 4 * 15);
    const GfxTmemLoad& w = zlu.tmem_loads[256];
    EXPECT_EQ(w.addr, imageAt(2048));
    EXPECT_EQ(w.key, 0x0C001000u + 2048);
    EXPECT_EQ(w.base_key, 0x0C001000u);
    EXPECT_EQ(w.size, 512u);
    EXPECT_EQ(w.line, 32u);
    EXPECT_EQ(w.src_end, imageAt(sizeof g_image));
    EXPECT_STREQ(gfx_tmem_last_footprint_decision(), "lod_render_line");
    EXPECT_EQ(w.decode_size, 512u);
    EXPECT_EQ(marked(), (std::vector<std::string>{"0:" + std::to_string(0x0C001000u + 2048)}));
}

TEST_F(TmemLoads, PaletteLoadFillsTheAreaFromTheTilesAddress) {
    // Entries are big-endian in image memory.
    for (int i = 0; i < 256; i++) {
        g_image[1024 + 2 * i] = static_cast<uint8_t>(i);
        g_image[1024 + 2 * i + 1] = 0x80;
    }
    setImage(2, 0, imageAt(1024));
    struct Case { uint32_t tmem; int first; };
    for (const Case c : {Case{256 + 16, 16}, Case{100, 0}}) {
        std::fill(std::begin(zlu.palette_entries), std::end(zlu.palette_entries), uint16_t{0xEEEE});
        setTile(7, 0, 0, c.tmem);
        gfx_dp_load_tlut(7, 0, 0, 15, 0);
        for (int i = 0; i < 256; i++) {
            const bool filled = i >= c.first && i < c.first + 16;
            EXPECT_EQ(zlu.palette_entries[i], filled ? (i - c.first) << 8 | 0x80 : 0xEEEE) << "tmem " << c.tmem;
        }
        EXPECT_EQ(zlu.palette_src[0], 0u);
        EXPECT_EQ(zlu.palette_src[1], imageAt(1024));
    }

    // A whole palette at 256 keys both halves; the next palette load first forgets both.
    setTile(7, 0, 0, 256);
    gfx_dp_load_tlut(7, 0, 0, 255, 0);
    EXPECT_EQ(zlu.palette_src[0], imageAt(1024));
    EXPECT_EQ(zlu.palette_src[1], imageAt(1024 + 256));
    EXPECT_EQ(zlu.palette_entries[255], 255 << 8 | 0x80);
    for (size_t off : {1024, 1024 + 256, 4096}) probe(1, imageAt(off));
    setImage(2, 0, imageAt(4096));
    gfx_dp_load_tlut(7, 0, 0, 15, 0);
    EXPECT_EQ(marked(), (std::vector<std::string>{"1:" + std::to_string(imageAt(1024)),
                                                      "1:" + std::to_string(imageAt(1024 + 256))}));
}

TEST_F(TmemLoads, PaletteOfAGameTextureComesFromThePoolsStore) {
    static uint16_t pal[8];
    for (int i = 0; i < 8; i++) pal[i] = static_cast<uint16_t>(0x1000 + i);
    testsupport::rendererGame().paletteTexture = 77; // the pool's palette store holds texture 77's
    testsupport::rendererGame().palette = pal;
    testsupport::rendererGame().paletteCount = 8;
    setImage(2, 0, imageAt(0), (1ull << 63) | 77, true);
    setTile(7, 0, 0, 256);
    gfx_dp_load_tlut(7, 2, 0, 17, 0); // 16 entries from entry 2: cut to the 6 that exist
    for (int i = 0; i < 6; i++) EXPECT_EQ(zlu.palette_entries[i], 0x1002 + i);
    EXPECT_EQ(zlu.palette_entries[6], 0);
    EXPECT_EQ(zlu.palette_src[0], reinterpret_cast<uintptr_t>(pal + 2));
}

TEST_F(TmemLoads, ReadsStopAtTheEndOfTheMemoryTheImageLiesIn) {
    // A block running past the end of its region is cut there.
    setImage(1, 0, imageAt(sizeof g_image - 100));
    setTile(7, 1, 0, 0);
    gfx_dp_load_block(7, 2047);
    EXPECT_EQ(zlu.tmem_loads[0].addr, imageAt(sizeof g_image - 100));
    EXPECT_EQ(zlu.tmem_loads[0].size, 100u);
    EXPECT_EQ(zlu.tmem_loads[0].orig_size, 2048u);

    // A tile whose first byte lies past the region is refused: a null source.
    setImage(2, 1023, imageAt(sizeof g_image - 64));
    gfx_dp_load_tile(7, 0, 4 * 8, 4 * 3, 4 * 8);
    EXPECT_EQ(zlu.tmem_loads[0].addr, 0u);
    EXPECT_EQ(zlu.tmem_loads[0].src_end, 0u);
    EXPECT_EQ(g_gfx_tmem_refused_loads, 1u);

    // An image in no known memory at all.
    static uint8_t stray[64];
    setImage(1, 0, reinterpret_cast<uintptr_t>(stray));
    gfx_dp_load_block(7, 63);
    EXPECT_EQ(zlu.tmem_loads[0].addr, 0u);
    EXPECT_EQ(g_gfx_tmem_refused_loads, 2u);

    // A palette running past the end keeps what lies inside and zero-fills the rest.
    g_image[sizeof g_image - 2] = 0x12;
    g_image[sizeof g_image - 1] = 0x34;
    setImage(2, 0, imageAt(sizeof g_image - 2));
    setTile(7, 0, 0, 256);
    gfx_dp_load_tlut(7, 0, 0, 3, 0);
    EXPECT_EQ((std::vector<int>{zlu.palette_entries[0], zlu.palette_entries[1], zlu.palette_entries[3]}),
              (std::vector<int>{0x1234, 0, 0}));
    setImage(2, 0, reinterpret_cast<uintptr_t>(stray));
    gfx_dp_load_tlut(7, 0, 0, 3, 0);
    EXPECT_EQ(zlu.palette_entries[0], 0);
    EXPECT_EQ(zlu.palette_src[0], 0u);
    EXPECT_EQ(g_gfx_tmem_refused_loads, 3u);

    // The texture pool is known memory too.
    testsupport::rendererGame().texPoolStart = reinterpret_cast<uintptr_t>(stray);
    testsupport::rendererGame().texPoolEnd = reinterpret_cast<uintptr_t>(stray) + sizeof stray;
    setImage(1, 0, reinterpret_cast<uintptr_t>(stray + 16));
    setTile(7, 1, 0, 0);
    gfx_dp_load_block(7, 63);
    EXPECT_EQ(zlu.tmem_loads[0].size, 48u);
}

// A small region registered first over the start of a larger one cuts loads at its own end until it
// is forgotten; forgetting keeps the others in their order.
TEST_F(TmemLoads, AForgottenSourceRegionNoLongerCutsLoadsStartingInIt) {
    gfx_tmem_reset();
    gfx_register_texture_source_region(g_image, 64);
    gfx_register_texture_source_region(g_image, sizeof g_image);
    setImage(1, 0, imageAt(32));
    setTile(7, 1, 0, 0);
    gfx_dp_load_block(7, 255);
    EXPECT_EQ(zlu.tmem_loads[0].size, 32u) << "cut at the small region's end";

    gfx_unregister_texture_source_region(g_image, 48); // not registered so: nothing forgotten
    gfx_dp_load_block(7, 255);
    EXPECT_EQ(zlu.tmem_loads[0].size, 32u);

    gfx_unregister_texture_source_region(g_image, 64);
    gfx_dp_load_block(7, 255);
    EXPECT_EQ(zlu.tmem_loads[0].size, 256u);
    GfxSourceRegion reg{};
    ASSERT_TRUE(gfx_tmem_source_region(imageAt(0), &reg));
    EXPECT_EQ(reg.end, imageAt(sizeof g_image));
}

TEST_F(TmemLoads, LoadsMarkCachedCopiesOfNonGameImagesForACheck) {
    probe(0, 0x0C001000u);
    probe(0, (1ull << 63) | 12);
    setTile(7, 1, 0, 0);
    setImage(1, 0, imageAt(0), 0x0C001000u);
    gfx_dp_load_block(7, 15);
    setImage(1, 0, imageAt(0), (1ull << 63) | 12, true);
    gfx_dp_load_block(7, 15);
    setImage(1, 0, 0, 0);
    gfx_dp_load_block(7, 15);
    EXPECT_EQ(marked(), (std::vector<std::string>{"0:" + std::to_string(0x0C001000u)}));
    EXPECT_EQ(zlu.tmem_loads[0].addr, 0u); // a null image records a null source
    EXPECT_EQ(zlu.tmem_loads[0].size, 16u);
}

// What the next draw samples after each kind of load: an image that named nothing keeps the texture
// bound, but one refused for its memory must not draw with the texture of an earlier load.
TEST_F(TmemLoads, ARefusedLoadDrawsUntexturedAndAnUnnamedImageKeepsTheBinding) {
    gfx_rapi = &gfx_recording_api;
    gfx_recording_reset();
    static uint8_t stray[128];
    setTile(0, 2, 0, 0); // RGBA, 16-bit
    const auto drawAfterLoading = [](uintptr_t image) {
        setImage(2, 63, image);
        gfx_dp_load_block(0, 63);
        import_texture(0, 0);
        return rendering_state.texture_ids[0];
    };
    const uint32_t bound = drawAfterLoading(imageAt(0));
    ASSERT_NE(bound, 0u);
    EXPECT_EQ(drawAfterLoading(0), bound) << "an image that named nothing";
    EXPECT_EQ(drawAfterLoading(reinterpret_cast<uintptr_t>(stray)), 0u) << "refused";
    EXPECT_EQ(rendering_state.texture_nodes[0], nullptr);
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::select_texture).back(), "select_texture(0,0)");
    EXPECT_EQ(drawAfterLoading(imageAt(0)), bound) << "the earlier texture stayed cached";
    EXPECT_EQ(gfx_texture_cache.count, 1);
}

TEST_F(TmemLoads, LoadAfterAnImageKeptBackForTheBoundTextureDoesNothing) {
    setTile(7, 1, 0, 0);
    setImage(1, 0, imageAt(0));
    gfx_dp_load_block(7, 15);
    settex_active = true;
    settex_texturenum = 9;
    zlu.texture_to_load.skip = 1;
    clearChanged();
    gfx_dp_load_tile(7, 0, 0, 4, 4);
    EXPECT_EQ(zlu.texture_to_load.skip, 0);
    EXPECT_EQ(zlu.tmem_loads[0].size, 16u);
    EXPECT_EQ(zlu.textures_changed[0], 0);
    EXPECT_TRUE(settex_active);

    // A load that does load ends the binding.
    gfx_dp_load_block(7, 31);
    EXPECT_EQ(zlu.tmem_loads[0].size, 32u);
    EXPECT_FALSE(settex_active);
    EXPECT_EQ(settex_texturenum, -1);

    // A new image clears the skip flag; a palette load leaves a binding alone.
    settex_active = true;
    zlu.texture_to_load.skip = 1;
    setImage(1, 0, imageAt(0));
    EXPECT_EQ(zlu.texture_to_load.skip, 0);
    gfx_dp_load_tlut(7, 0, 0, 3, 0);
    EXPECT_TRUE(settex_active);
}

TEST_F(TmemLoads, ListCommandsReachTheRecords) {
    // Image, tile, block load and tile size through the display-list walker.
    gfx_init_with_backend(&gfx_recording_api, testsupport::rendererGameImports());
    gfx_register_texture_source_region(g_image, sizeof g_image); // the start forgot the fixture's
    gfx_segment_table[5] = reinterpret_cast<uintptr_t>(g_image);
    const Gfx list[] = {
        Gfx{0xFD100000u, 0x05000100u},                         // 16-bit image at segment 5 + 256
        Gfx{0xF5100000u | (4 << 9), 7u << 24},                 // tile 7, 32-byte rows, word 0
        Gfx{0xF3000000u, 7u << 24 | 255u << 12},               // 256 texels
        Gfx{0xF2000000u, 7u << 24 | (4 * 15) << 12 | (4 * 31)}, // 16 x 32
        Gfx{0xB8000000u, 0},
    };
    gfx_run_dl(const_cast<Gfx*>(list));
    const GfxTmemLoad& r = zlu.tmem_loads[0];
    EXPECT_EQ(r.addr, imageAt(256));
    EXPECT_EQ(r.key, 0x05000100u);
    EXPECT_EQ(r.size, 512u);
    EXPECT_EQ(zlu.tiles[7].width, 16);
    EXPECT_EQ(zlu.tiles[7].height, 32);
    EXPECT_EQ(r.decode_size, 512u);
    gfx_segment_table[5] = 0;
}

} // namespace

// The eye strip's row commands, one line each while its combiner is set, within the run's budget; the
// row's last command leaves the tile the eye-strip material.
TEST_F(TmemLoads, EyeTileTraceFollowsTheStripsCommandsWithinItsBudget) {
    const struct Case {
        const char* name;
        bool traced;
        uint64_t combine;
        size_t lines; // over 30 rows of four commands
    } cases[] = {
        {"traced under the eye-strip combiner", true, GFX_CC_WORD_EYE_STRIP, 96},
        {"another combiner", true, 0x11, 0},
        {"switch off", false, GFX_CC_WORD_EYE_STRIP, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::resetRendererModules(); // the run's budget starts afresh
        gfx_register_texture_source_region(g_image, sizeof g_image);
        testsupport::setSwitch("HALVO_TRACE_EYE_TILE", c.traced ? "1" : nullptr);
        zlu.combine_mode = c.combine;
        const std::string err = testsupport::captured([&] {
            for (int row = 0; row < 30; row++) {
                setImage(2, 219, imageAt(440 * size_t(row)), 0x0C002000u + 440 * row); // 440 bytes as 16-bit words
                gfx_dp_set_tile(0, 2, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0);
                gfx_dp_load_block(7, 219);
                gfx_dp_set_tile(4, 1, 55, 0, 0, 0, 0, 0, 0, 0, 0, 0); // 8-bit intensity, 440-byte rows
                gfx_dp_set_tile_size(0, 0, 0, 439 * 4, 0);
            }
        });
        const std::vector<std::string> lines = testsupport::linesWith(err, "[EYE-TILE]");
        ASSERT_EQ(lines.size(), c.lines);
        if (lines.empty()) continue;
        EXPECT_EQ(lines[0], "[EYE-TILE] frame=0 cmd=settile tile=7 fmt=0 siz=2 line=0 tmem=0 size=0x0 load_addr=(nil) "
                            "load_size=0 load_line=0 eye=0");
        char want[256];
        std::snprintf(want, sizeof want,
                      "[EYE-TILE] frame=0 cmd=settilesize tile=0 fmt=4 siz=1 line=440 tmem=0 size=440x1 load_addr=%p "
                      "load_size=440 load_line=440 eye=1",
                      reinterpret_cast<void*>(imageAt(0)));
        EXPECT_EQ(lines[3], want);
    }
}
