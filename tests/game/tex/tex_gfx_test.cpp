// The texture pool's answers to the renderer: texture words resolve through them in the given order.
#include <gtest/gtest.h>

#include "game/gfximports/gfx_imports.h"
#include "game/tex/tex.h"
#include "renderer/gfx_address_map.h"
#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_command.h"
#include "support/lent_image.h"
#include "tools/fixture/fixture_tex.h"

namespace {

class AddressMap : public ::testing::Test {
protected:
    // The renderer asks the game's texture pool through the import record the boot hands it.
    void SetUp() override { gfx_init_with_backend(&gfx_recording_api, gameGfxImports()); }
};

TEST_F(AddressMap, TextureWordsResolveThroughThePoolInTheGivenOrder) {
    // Game textures come from the fixture image, decoded into the main pool on first use.
    testsupport::LentImage lent;
    ASSERT_TRUE(lent.lend()) << testsupport::textureImage().error;
    set_mt_tex_alloc();
    auto dataOf = [](int n) {
        const TexPoolEntry* e = texFindInPool(n, nullptr);
        return e ? reinterpret_cast<uintptr_t>(e->data) : uintptr_t(0);
    };
    GfxTexImageResolution r{};

    const int levels = fixture::kFxTexBpStored, flat = fixture::kFxTexZlibCI4;
    const uintptr_t withLevels = gfx_resolve_texture_image_token(GFX_TEXTURE_TOKEN_BASE + levels, &r);
    EXPECT_NE(withLevels, 0u);
    EXPECT_EQ(withLevels, dataOf(levels));
    EXPECT_EQ(r.key, uint64_t(levels) | (1ull << 63));
    EXPECT_TRUE(r.is_game_texture);
    EXPECT_TRUE(r.has_levels);

    const uintptr_t flatData = gfx_resolve_texture_image_token(GFX_TEXTURE_TOKEN_BASE + flat, &r);
    EXPECT_NE(flatData, 0u);
    EXPECT_EQ(flatData, dataOf(flat));
    EXPECT_FALSE(r.has_levels);
    EXPECT_EQ(gfx_resolve_texture_image_token(GFX_TEXTURE_TOKEN_BASE + 3001, &r), 0u);

    // Segment first, then the token map.
    gfx_segment_table[2] = 0x700000000ull;
    EXPECT_EQ(gfx_resolve_texture_image_token(0x02000010, &r), 0x700000010ull);
    EXPECT_EQ(r.key, 0x02000010u);
    EXPECT_FALSE(r.is_game_texture);
    gfx_ptr_token_addr(0x80BCDEF00ull);
    EXPECT_EQ(gfx_resolve_texture_image_token(0x0BCDEF00, &r), 0x80BCDEF00ull);
    gfx_segment_table[2] = 0;

    // A data pointer's low half is in the token map once the loader hands it out; without the map,
    // the pool's low-32 lookup supplies the pointer and the key.
    EXPECT_EQ(gfx_resolve_texture_image_token(uint32_t(flatData), &r), flatData);
    EXPECT_EQ(r.key, uint32_t(flatData));
    gfx_address_map_reset();
    EXPECT_EQ(gfx_resolve_texture_image_token(uint32_t(flatData), &r), flatData);
    EXPECT_EQ(r.key, flatData);

    // A bare small number is a texture number.
    EXPECT_EQ(gfx_resolve_texture_image_token(uint32_t(levels), &r), withLevels);
    EXPECT_EQ(gfx_resolve_texture_image_token(3001, &r), 0u);
}

} // namespace
