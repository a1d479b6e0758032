// Sampling policy of loaded tiles: texture coordinates, shader mask and clamp tests, mask periods
// and the filter policy.
#include <gtest/gtest.h>

#include <cstdlib>

#include "renderer/gfx_emit.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_state.h"
#include "renderer/gfx_texunits.h"
#include "support/renderer_fixture.h"

namespace {

// Sets up one 16-bit load on record 0 and reads it through tile 0, so each test can vary one tile
// field, mode bit or switch and check the sampling answer that follows from it.
class TexUnits : public testsupport::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        gfx_state_clear_all();
        settex_active = false;
        // The filter test changes the rectangle mode and the draw class, so every test starts
        // again from the same values.
        g_texrect_uv_mode = 0;
        g_texrect_tile_override = -1;
        g_current_draw_class = 0;
    }
    // A 16-bit load of `width` texels by `rows` on record 0, drawn through tile 0.
    static void load(uint32_t width, uint32_t rows) {
        GfxTmemLoad& l = zlu.tmem_loads[0];
        l = GfxTmemLoad{};
        l.addr = 0x1000;
        // Size over line gives back the row count: 64 by 4 texels is 512 bytes in 128-byte rows.
        l.size = width * 2 * rows;
        l.line = width * 2;
        zlu.tiles[0].siz = 2;
    }
};

} // namespace

TEST_F(TexUnits, CoordinateTakesShiftOriginPerspectiveAndFilterIntoAccount) {
    zlu.tiles[0].uls = 8; // 2 texels
    GfxLoadedVertex v{};
    v.u = 320; // 10 texels
    const GfxUnitDims d{16, 16, 16, 16};
    struct Case { uint32_t modeH; float want; };
    // Texel 10 less origin 2 is 8, and 8/16 is 0.5. Without bit 19 the distance halves to 4/16.
    // Bit 0x2000 adds half a texel after the halving: 8.5/16 and 4.5/16.
    for (const Case c : {Case{1u << 19, 0.5f}, Case{0, 0.25f}, Case{1u << 19 | 0x2000, 0.53125f},
                         Case{0x2000, 0.28125f}}) {
        zlu.other_mode_h = c.modeH;
        float s = 0, t = 0;
        gfx_compute_vbo_texcoord_for_unit(0, &v, &d, &s, &t);
        EXPECT_FLOAT_EQ(s, c.want) << std::hex << c.modeH;
    }
    // Shift codes: 11 multiplies by 32, 10 divides by 1,024.
    zlu.other_mode_h = 1u << 19;
    // With the origin at zero, the shift alone scales the 10 texels.
    zlu.tiles[0].uls = 0;
    float s = 0, t = 0;
    zlu.tiles[0].shifts = 11;
    gfx_compute_vbo_texcoord_for_unit(0, &v, &d, &s, &t);
    EXPECT_FLOAT_EQ(s, 10.0f * 32 / 16);
    zlu.tiles[0].shifts = 10;
    gfx_compute_vbo_texcoord_for_unit(0, &v, &d, &s, &t);
    EXPECT_FLOAT_EQ(s, 10.0f / 1024 / 16);
}

TEST_F(TexUnits, MaskWrapsOnlyWhenTheLoadIsWiderThanItsPeriod) {
    load(64, 4);
    zlu.tiles[0].masks = 5;
    EXPECT_TRUE(gfx_shader_tile_mask_needed_for_loaded_tile(0, 0, false));
    EXPECT_FLOAT_EQ(gfx_get_shader_tile_mask_period(0, 0), 32.0f);
    zlu.tiles[0].cms = 1;
    // A negative period marks mirroring; its magnitude is still 2^5 texels.
    EXPECT_FLOAT_EQ(gfx_get_shader_tile_mask_period(0, 0), -32.0f);
    zlu.tiles[0].cms = 2;
    EXPECT_FALSE(gfx_shader_tile_mask_needed_for_loaded_tile(0, 0, false));
    // A period of 2^6 equals the 64 texels loaded, so nothing is left to wrap. The clamp bit is
    // cleared too, since it alone would give false.
    zlu.tiles[0].masks = 6;
    zlu.tiles[0].cms = 0;
    EXPECT_FALSE(gfx_shader_tile_mask_needed_for_loaded_tile(0, 0, false));

    // Clamp on t: needed only when the tile's height differs from the rows loaded.
    zlu.tiles[0].cmt = 2;
    zlu.tiles[0].height = 4;
    EXPECT_FALSE(gfx_shader_clamp_needed_for_loaded_tile(0, 1, false));
    zlu.tiles[0].height = 3;
    EXPECT_TRUE(gfx_shader_clamp_needed_for_loaded_tile(0, 1, false));
}

TEST_F(TexUnits, RoomPointFilterKeepsLinearOnlyForTextureRectangles) {
    EXPECT_TRUE(gfx_apply_material_texture_filter_policy(true));
    testsupport::setSwitch("HALVO_FORCE_ROOM_POINT_FILTER", "1");
    g_current_draw_class = GFX_DRAW_CLASS_ROOM;
    EXPECT_FALSE(gfx_apply_material_texture_filter_policy(true));
    // The rectangle mode outranks the room switch even while the draw class is still room.
    g_texrect_uv_mode = 1;
    EXPECT_TRUE(gfx_apply_material_texture_filter_policy(true));
    g_texrect_uv_mode = 0;
    g_current_draw_class = GFX_DRAW_CLASS_HUD;
    EXPECT_TRUE(gfx_apply_material_texture_filter_policy(true));
    // Unlike the room switch, this one also reaches HUD draws.
    testsupport::setSwitch("HALVO_FORCE_POINT_FILTER", "1");
    EXPECT_FALSE(gfx_apply_material_texture_filter_policy(true));
}
