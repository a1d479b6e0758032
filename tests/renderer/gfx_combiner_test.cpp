// Combiner identifiers: normalised selectors, input numbering, the two-cycle rule and the record pool.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/renderer_game.h"
#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_batch.h"
#include "renderer/gfx_cc_features.h"
#include "renderer/gfx_combiner.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_state.h"
#include "support/renderer_fixture.h"

namespace {

// One cycle's fields in the packed layout.
uint64_t cycle(int ca, int cb, int cc, int cd, int aa = 0, int ab = 0, int ac = 0, int ad = 0) {
    // The fields are not equally wide. Colour c has five bits, which puts d at 13 instead of 12,
    // and the alpha fields have three bits each from 16 on. A cycle thus takes 28 bits, unlike the
    // four-bit codes of a finished identifier.
    return uint64_t(ca) | uint64_t(cb) << 4 | uint64_t(cc) << 8 | uint64_t(cd) << 13 | uint64_t(aa) << 16 |
           uint64_t(ab) << 19 | uint64_t(ac) << 22 | uint64_t(ad) << 25;
}
// The second cycle starts right after the 28 bits of the first.
uint64_t twoCycles(uint64_t c1, uint64_t c2) { return c1 | c2 << 28; }

// Nibbles 0-3 are the first cycle's colour a, b, c, d and 4-7 its alpha; the second cycle's colour
// starts at nibble 8.
int nibble(GfxCombinerId id, int n) { return int((id >> (4 * n)) & 0xF); }

std::vector<int> list(const uint8_t l[GFX_CC_MAX_INPUTS]) {
    std::vector<int> out;
    // A zero entry ends the list early, so a full list needs no terminator and the length check
    // must come first.
    for (int k = 0; k < GFX_CC_MAX_INPUTS && l[k]; k++) out.push_back(l[k]);
    return out;
}

} // namespace

TEST(CombinerIds, TextureOnlyWordWithAlphaNumbersTheDroppedAlphaTerm) {
    uint8_t in[2][GFX_CC_MAX_INPUTS];
    const GfxCombinerId id = gfx_cc_compute_id(GFX_CC_WORD_TEXTURE_ONLY, SHADER_OPT_ALPHA, in);
    // In the alpha half a and b are both 0, so the product vanishes, yet operand c still gets
    // input number 1 and an entry in the alpha list.
    EXPECT_EQ(id, 0x81008000ull); // colour 0,0,0,8; alpha 0,0,1,8
    EXPECT_EQ(list(in[0]), std::vector<int>{});
    EXPECT_EQ(list(in[1]), std::vector<int>{13});
}

TEST(CombinerIds, InputsAreNumberedInFirstUseOrderAcrossCycles) {
    uint8_t in[2][GFX_CC_MAX_INPUTS];
    // The first cycle is shade (4) times one (6), with 15 and 7 reading as zero. The second
    // multiplies its result (0) by primitive (3). Shade is met first and becomes input 1,
    // primitive becomes input 2, giving 0xC01 and 0x20D for the two colour halves.
    const uint64_t word = twoCycles(cycle(4, 15, 6, 7), cycle(0, 15, 3, 7));
    const GfxCombinerId id = gfx_cc_compute_id(word, SHADER_OPT_2CYC, in);
    EXPECT_EQ(list(in[0]), (std::vector<int>{4, 3}));
    EXPECT_EQ(id, 0x0000020D00000C01ull); // shade x one; then cycle 1 x primitive
}

TEST(CombinerIds, SecondCycleThatIgnoresTheFirstDropsIt) {
    uint8_t in[2][GFX_CC_MAX_INPUTS];
    const uint64_t word = twoCycles(cycle(4, 15, 6, 7), cycle(1, 15, 4, 7)); // texel 0 x shade
    const GfxCombinerId id = gfx_cc_compute_id(word, SHADER_OPT_2CYC, in);
    // Nothing in the second cycle reads the first one's result, so the low half, which would
    // describe the first cycle, is left zero.
    EXPECT_EQ(id & 0xFFFFFFFFull, 0u);
    EXPECT_EQ(nibble(id, 8), 8);
    EXPECT_EQ(nibble(id, 10), 1);

    // texel 0 minus texel 0 drops the term: nibbles a, b, c read cycle 1, so it is kept.
    const uint64_t dropped = twoCycles(cycle(4, 15, 6, 7), cycle(1, 1, 4, 2));
    const GfxCombinerId kept = gfx_cc_compute_id(dropped, SHADER_OPT_2CYC, in);
    // The code for the first cycle's result fills a, b and c. The product (13 - 13) * 13 is still
    // zero, so only texel 1 (code 10) in d reaches the output, while the first cycle remains part
    // of the identifier.
    EXPECT_EQ(nibble(kept, 8), 13);
    EXPECT_EQ(nibble(kept, 9), 13);
    EXPECT_EQ(nibble(kept, 10), 13);
    EXPECT_EQ(nibble(kept, 11), 10);
    EXPECT_EQ(nibble(kept, 0), 1);
}

TEST(CombinerIds, OneCycleKeyNeverReadsTheSecondCycle) {
    uint8_t in[2][GFX_CC_MAX_INPUTS];
    const uint64_t c1 = cycle(1, 4, 3, 5, 1, 0, 4, 3);
    const GfxCombinerId a = gfx_cc_compute_id(c1, SHADER_OPT_ALPHA, in);
    // Every bit of the second cycle's fields is set, so reading any of them would be likely to
    // change the identifier.
    const GfxCombinerId b = gfx_cc_compute_id(c1 | uint64_t(0xFFFFFFF) << 28, SHADER_OPT_ALPHA, in);
    EXPECT_EQ(a, b);
    EXPECT_EQ(a >> 32, 0u);
    // colour: texel 0, shade (1), primitive (2), environment (3); alpha: texel 0, 0, shade (1), primitive (2)
    EXPECT_EQ(a, 0x21083218ull);
    EXPECT_EQ(list(in[0]), (std::vector<int>{4, 3, 5}));
    // Colour and alpha keep separate lists. Alpha has no environment operand, so its list stops
    // after shade and primitive.
    EXPECT_EQ(list(in[1]), (std::vector<int>{4, 3}));
}

TEST(CombinerIds, RawFeaturesAndWrapTest) {
    const GfxCcRawFeatures t0 = gfx_cc_id_raw_features(cycle(8, 15, 13, 7), 0);
    EXPECT_TRUE(t0.uses_texel0);
    EXPECT_FALSE(t0.uses_texel1);
    EXPECT_TRUE(t0.uses_lod_fraction);
    // Cycle 2 counts only for two-cycle options.
    const uint64_t w = twoCycles(cycle(15, 15, 0, 7), cycle(15, 15, 0, 2));
    EXPECT_FALSE(gfx_cc_id_raw_features(w, 0).uses_texel1);
    EXPECT_TRUE(gfx_cc_id_raw_features(w, SHADER_OPT_2CYC).uses_texel1);

    EXPECT_TRUE(gfx_raw_mode_has_xlu_wrap_color_on_coverage(0x49c8));
    // Adding bit 12 alone ends the match, so the predicate also depends on a bit that must be
    // clear.
    EXPECT_FALSE(gfx_raw_mode_has_xlu_wrap_color_on_coverage(0x49c8 | 0x1000));
}

class CombinerPool : public testsupport::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        gfx_init_with_backend(&gfx_recording_api, testsupport::rendererGameImports());
        // The log is cleared after initialisation, so that calls made while starting up cannot
        // enter the counts.
        gfx_recording_reset();
    }

    // A triangle waiting in the batch, so that a flush shows as a draw.
    static void pendTriangle() {
        // Twelve floats are three vertices of four floats each, the size of one untextured
        // triangle.
        buf_vbo_len = 12;
        buf_vbo_num_tris = 1;
        buf_vbo_tri_sortable[0] = 0;
    }
    static size_t flushes() { return gfx_recording_texts(GfxRecSlot::draw_triangles).size(); }
};

TEST_F(CombinerPool, RecordsAreReusedAndProgramsSharedByIdentifier) {
    const uint64_t a = cycle(1, 15, 4, 7);
    pendTriangle();
    GfxColorCombiner* first = gfx_lookup_or_create_color_combiner(a, 0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->combine_word, a);
    EXPECT_NE(first->prg, nullptr);
    EXPECT_EQ(rendering_state.shader_program, first->prg);
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::create_and_load_new_shader).size(), 1u);
    // The pending triangle was drawn before the new combiner took over, so it kept the state it
    // was submitted with.
    EXPECT_EQ(flushes(), 1u);

    pendTriangle();
    EXPECT_EQ(gfx_lookup_or_create_color_combiner(a, 0), first); // the previous record
    const uint64_t b = a | uint64_t(0x7) << 28;                   // differs only where one cycle never reads
    GfxColorCombiner* second = gfx_lookup_or_create_color_combiner(b, 0);
    EXPECT_NE(second, first);
    // Records are keyed by the raw word and options, programs by the computed identifier. The
    // words a and b differ, but their one-cycle identifiers are equal, so two records share one
    // program.
    EXPECT_EQ(second->prg, first->prg);
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::create_and_load_new_shader).size(), 1u);
    EXPECT_EQ(gfx_lookup_or_create_color_combiner(a, 0), first); // found in the pool
    // One triangle was pending across the last three lookups, so it adds one draw even though the
    // record changed twice.
    EXPECT_EQ(flushes(), 2u);
    EXPECT_EQ(color_combiner_pool_size, 2u);
}

TEST_F(CombinerPool, PoolGrowsFromTheConfiguredCapacityKeepingRecordsInOrder) {
    // The switch is set ahead of the pool reset so that the reset pool starts with room for one
    // record.
    testsupport::setSwitch("HALVO_CC_POOL_INITIAL", "1");
    gfx_combiner_pool_reset();
    // The word stays the same and the options are 0, 2 and 4, which is enough to make three
    // separate records.
    for (int k = 0; k < 3; k++) ASSERT_NE(gfx_lookup_or_create_color_combiner(cycle(1, 15, 4, 7), uint32_t(k) << 1), nullptr);
    EXPECT_EQ(color_combiner_pool_size, 3u);
    // Three records would fit in a capacity of 3; asking for 4 expects growth by doubling, 1 to 2
    // to 4.
    EXPECT_GE(color_combiner_pool_capacity, 4u);
    for (int k = 0; k < 3; k++)
        EXPECT_EQ(color_combiner_pool[k].key_options, uint32_t(k) << 1);
}

using CombinerSwitches = testsupport::RendererTest;

TEST_F(CombinerSwitches, K4K5ConversionKeepsSelectors15And7AsInputs) {
    // Colour a = shade, b = 15, c = 1 (constant one), d = 7; alpha shade.
    const uint64_t word = 4 | 15ull << 4 | 6ull << 8 | 7ull << 13 | 4ull << 25;
    uint8_t plain[2][GFX_CC_MAX_INPUTS], converted[2][GFX_CC_MAX_INPUTS];
    // This identifier has to be computed before the switch is set, as it is the baseline for the
    // converted one.
    const GfxCombinerId a = gfx_cc_compute_id(word, 0, plain);
    testsupport::setSwitch("HALVO_DIAG_CONVERT_K4K5", "");
    // The notice is printed during the next identifier computation, so capturing starts just
    // before it.
    testing::internal::CaptureStdout();
    const GfxCombinerId b = gfx_cc_compute_id(word, 0, converted);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[tolvex] DIAG K4/K5 CONVERT ENABLED (HALVO_DIAG_CONVERT_K4K5)\n");
    EXPECT_EQ(plain[0][0], 4);
    EXPECT_EQ(plain[0][1], 0); // 15 reads zero and 7 noise
    EXPECT_EQ(converted[0][0], 4);
    EXPECT_EQ(converted[0][1], 15);
    EXPECT_EQ(converted[0][2], 7);
    // Different identifiers keep the converted and the plain equation from sharing a shader
    // program.
    EXPECT_NE(a, b);
}
