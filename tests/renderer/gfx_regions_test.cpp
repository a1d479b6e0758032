// The memory-region registries, draw classes, effect labels, prop context and the display-list
// plausibility tests.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_settex.h"
#include "support/renderer_fixture.h"

namespace {

alignas(16) uint8_t g_mem[0x10000];
uint8_t* at(size_t off) { return g_mem + off; }
uintptr_t ua(size_t off) { return reinterpret_cast<uintptr_t>(g_mem + off); }

class Regions : public testsupport::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        std::memset(g_mem, 0, sizeof g_mem);
    }
};

TEST_F(Regions, ConsoleRegionsMergeOverlapsButNotTouchingRanges) {
    gfx_register_qzo_dl_region(at(0x1000), 0x1000);
    gfx_register_qzo_dl_region(at(0x1800), 0x1000);
    EXPECT_EQ(gfx_qzo_region_count(), 1);
    EXPECT_EQ(gfx_qzo_region_end(ua(0x1000)), ua(0x2800));
    EXPECT_EQ(gfx_qzo_region_end(ua(0x27FF)), ua(0x2800));

    gfx_register_qzo_dl_region(at(0x2800), 0x800); // touches only
    EXPECT_EQ(gfx_qzo_region_count(), 2);
    EXPECT_EQ(gfx_qzo_region_end(ua(0x2800)), ua(0x3000));

    gfx_register_qzo_dl_region(at(0x4000), 0x100);
    gfx_register_qzo_dl_region(at(0x27F0), 0x1900); // overlaps all three
    EXPECT_EQ(gfx_qzo_region_count(), 1);
    EXPECT_EQ(gfx_qzo_region_end(ua(0x1000)), ua(0x4100));

    gfx_register_qzo_dl_region(nullptr, 16);
    gfx_register_qzo_dl_region(at(0x8000), 0);
    EXPECT_EQ(gfx_qzo_region_count(), 1);
}

TEST_F(Regions, ForgettingAConsoleRangeCutsItOutOfEveryRegion) {
    // Registered: [0x1000, 0x2000). Each case forgets one range; afterwards the probes say what is left.
    const struct Case {
        const char* name;
        size_t start, length;
        std::vector<size_t> held, freed;
    } cases[] = {
        {"the whole region", 0x1000, 0x1000, {}, {0x1000, 0x1FFF}},
        {"more than the region", 0x0800, 0x2000, {}, {0x1000, 0x1FFF}},
        {"its start", 0x1000, 0x400, {0x1400, 0x1FFF}, {0x1000, 0x13FF}},
        {"its end", 0x1C00, 0x800, {0x1000, 0x1BFF}, {0x1C00, 0x1FFF}},
        {"its middle splits it", 0x1400, 0x400, {0x1000, 0x13FF, 0x1800, 0x1FFF}, {0x1400, 0x17FF}},
        {"a range beside it", 0x2000, 0x100, {0x1000, 0x1FFF}, {0x2000}},
        {"a null start", 0, 0, {0x1000, 0x1FFF}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gfx_clear_qzo_dl_regions();
        gfx_register_qzo_dl_region(at(0x1000), 0x1000);
        gfx_unregister_qzo_dl_region(c.start ? at(c.start) : nullptr, c.length);
        for (size_t off : c.held) EXPECT_TRUE(gfx_addr_in_qzo_region(ua(off))) << std::hex << off;
        for (size_t off : c.freed) EXPECT_FALSE(gfx_addr_in_qzo_region(ua(off))) << std::hex << off;
    }
    // The split parts end where the forgotten range begins and where the region ended.
    EXPECT_EQ(gfx_qzo_region_end(ua(0x1000)), ua(0x2000)) << "the last case left the region whole";
    gfx_unregister_qzo_dl_region(at(0x1400), 0x400);
    EXPECT_EQ(gfx_qzo_region_end(ua(0x1000)), ua(0x1400));
    EXPECT_EQ(gfx_qzo_region_end(ua(0x1800)), ua(0x2000));
}

TEST_F(Regions, FullConsoleTableDropsTheRangeWithOneLine) {
    for (int i = 0; i < GFX_MAX_QZO_DL_REGIONS; i++) gfx_register_qzo_dl_region(at(size_t(i) * 2), 1);
    testing::internal::CaptureStderr();
    gfx_register_qzo_dl_region(at(0x9000), 8);
    gfx_register_qzo_dl_region(at(0x9100), 8);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[GFX] Ostra DL region table full (1024 entries)\n");
    EXPECT_FALSE(gfx_addr_in_qzo_region(ua(0x9000)));
    // A range that merges with an entry still fits.
    gfx_register_qzo_dl_region(at(0), 4);
    EXPECT_TRUE(gfx_addr_in_qzo_region(ua(3)));
}

TEST_F(Regions, ClearingEmptiesConsoleAndVertexRegionsAndTheSettexCache) {
    gfx_register_qzo_dl_region(at(0), 64);
    gfx_register_pc_vertex_region(at(0x100), 64);
    gfx_register_extra_pc_dl(at(0x200), 64);
    gfx_rapi = &gfx_recording_api;
    gfx_recording_reset();
    settex_cache[0] = GfxSettexCacheEntry{};
    settex_cache[0].texture_number = 7;
    settex_cache[0].texture_id = 31;
    settex_cache[0].valid = 1;
    settex_cache_count = 1;
    gfx_clear_qzo_dl_regions();
    EXPECT_FALSE(gfx_addr_in_qzo_region(ua(0)));
    EXPECT_FALSE(gfx_addr_in_pc_vertex_region(ua(0x100)));
    EXPECT_TRUE(gfx_addr_is_pc_dynamic_data_range(ua(0x200))); // extra lists live for the run
    EXPECT_EQ(settex_cache_count, 0);
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::delete_texture), std::vector<std::string>{"delete_texture(31)"});
}

struct KeyedCase {
    const char* name;
    void (*reg)(const void*, size_t);
    bool (*has)(uintptr_t);
    int capacity;
};
bool guardMtx(uintptr_t a) { return gfx_addr_in_guard_matrix_region(a); }
bool visScaled(uintptr_t a) { return gfx_addr_is_visibility_scaled_matrix(a); }

TEST_F(Regions, SameStartUpdatesTheEndAndFullTablesIgnoreNewStarts) {
    const KeyedCase cases[] = {
        {"guard lists", gfx_register_guard_dl_region, gfx_addr_in_guard_dl_region, GFX_MAX_GUARD_DL_REGIONS},
        {"guard matrices", gfx_register_guard_matrix_region, guardMtx, GFX_MAX_GUARD_MATRIX_REGIONS},
        {"weapon lists", gfx_register_weapon_dl_region, gfx_addr_in_weapon_dl_region, GFX_MAX_WEAPON_DL_REGIONS},
    };
    for (const KeyedCase& c : cases) {
        SCOPED_TRACE(c.name);
        gfx_regions_reset();
        for (int i = 0; i < c.capacity; i++) c.reg(at(size_t(i) * 64), 16);
        EXPECT_FALSE(c.has(ua(16)));
        c.reg(at(0), 48); // same start, longer
        EXPECT_TRUE(c.has(ua(47)));
        EXPECT_FALSE(c.has(ua(48)));
        c.reg(at(size_t(c.capacity) * 64), 16); // one too many
        EXPECT_FALSE(c.has(ua(size_t(c.capacity) * 64)));
        c.reg(nullptr, 16);
        c.reg(at(0x8000), 0);
        EXPECT_FALSE(c.has(ua(0x8000)));
    }
}

TEST_F(Regions, VisibilityScaledRegistryGrowsAndIsForgottenAfterTheFrame) {
    constexpr int kMany = 3000; // beyond the first capacity and one doubling
    for (int i = 0; i < kMany; i++) gfx_register_visibility_scaled_matrix_region(at(size_t(i) * 16), 8);
    EXPECT_TRUE(visScaled(ua(0)));
    EXPECT_TRUE(visScaled(ua(size_t(kMany - 1) * 16 + 7)));
    EXPECT_FALSE(visScaled(ua(size_t(kMany - 1) * 16 + 8)));
    gfx_clear_visibility_scaled_matrices();
    EXPECT_FALSE(visScaled(ua(0)));
}

TEST_F(Regions, EveryStaticListOfTheProgramIsRecognised) {
    // More static lists than the extra-list table holds, all registered the way the texture module does.
    constexpr int kLists = 40;
    for (int i = 0; i < kLists; i++) {
        uint8_t* l = at(size_t(i) * 32);
        l[3] = 0x02; // an opcode no list starts with: only a static list passes unscanned
        gfx_register_extra_pc_dl(l, 32);
    }
    for (int i = 0; i < kLists; i++) {
        SCOPED_TRACE(i);
        const uintptr_t l = ua(size_t(i) * 32);
        EXPECT_TRUE(gfx_addr_is_pc_dynamic_data_range(l) || gfx_addr_is_static_pc_dl(l));
    }
}

// The texture module fills the extra-list table at every stage load; a list registered after that and
// then forgotten (its memory about to hold console data) must not stay a static list.
TEST_F(Regions, AnExtraListForgottenAfterTheTableFilledIsForgottenEverywhere) {
    for (int i = 0; i < GFX_MAX_EXTRA_PC_DLS; i++) gfx_register_extra_pc_dl(at(size_t(i) * 32), 32);
    uint8_t* late = at(0x4000);
    gfx_register_extra_pc_dl(late, 64);
    ASSERT_TRUE(gfx_addr_is_static_pc_dl(ua(0x4000)));
    gfx_unregister_extra_pc_dl(late, 64);
    EXPECT_FALSE(gfx_addr_is_static_pc_dl(ua(0x4000)));
    EXPECT_FALSE(gfx_addr_in_extra_pc_dl(ua(0x4000), 8));
    EXPECT_TRUE(gfx_addr_in_extra_pc_dl(ua(0), 8)) << "the others stay";
}

TEST_F(Regions, DrawClassRangesJoinWithinAClassAndTheNewestWins) {
    gfx_register_draw_class_dl_range(GFX_DRAW_CLASS_ROOM, at(0), at(0x100));
    gfx_register_draw_class_dl_range(GFX_DRAW_CLASS_ROOM, at(0x100), at(0x200));
    gfx_register_draw_class_dl_range(GFX_DRAW_CLASS_HUD, at(0x200), at(0x300));
    gfx_register_draw_class_dl_range(0, at(0x400), at(0x500));
    gfx_register_draw_class_dl_range(7, at(0x400), at(0x500));
    gfx_register_draw_class_dl_range(GFX_DRAW_CLASS_WEAPON, at(0x600), at(0x600));
    EXPECT_EQ(gfx_draw_class_at(ua(0x1FF), -1), GFX_DRAW_CLASS_ROOM);
    EXPECT_EQ(gfx_draw_class_at(ua(0x200), -1), GFX_DRAW_CLASS_HUD);
    EXPECT_EQ(gfx_draw_class_at(ua(0x400), -1), -1);
    EXPECT_EQ(gfx_draw_class_at(ua(0x600), -1), -1);
    gfx_register_draw_class_dl_range(GFX_DRAW_CLASS_EFFECT, at(0x80), at(0x90)); // newer, inside the room range
    EXPECT_EQ(gfx_draw_class_at(ua(0x88), -1), GFX_DRAW_CLASS_EFFECT);
    gfx_regions_clear_frame_ranges();
    EXPECT_EQ(gfx_draw_class_at(ua(0x10), 0), 0);
    EXPECT_STREQ(gfx_draw_class_name(3), "chrprop");
    EXPECT_STREQ(gfx_draw_class_name(9), "unknown");
}

TEST_F(Regions, EffectLabelIsTheSmallestContainingRange) {
    static const char smoke[] = "smoke", spark[] = "spark";
    gfx_register_effect_dl_range(smoke, at(0), at(0x100));
    gfx_register_effect_dl_range(spark, at(0x40), at(0x60));
    gfx_register_effect_dl_range(smoke, at(0x100), at(0x180)); // extends the first
    EXPECT_EQ(gfx_effect_label_for_call(ua(0x50), nullptr), spark);
    EXPECT_EQ(gfx_effect_label_for_call(ua(0x170), nullptr), smoke);
    EXPECT_EQ(gfx_effect_label_for_call(ua(0x200), "inherited"), std::string("inherited"));
}

TEST_F(Regions, PropContextIsValidOnlyBetweenSetAndClear) {
    gfx_set_prop_context(nullptr, 3, 7, 12, 0x10, 0x20, nullptr, 4, 5, 1, 255);
    EXPECT_TRUE(g_current_prop_context.valid);
    EXPECT_EQ(g_current_prop_context.obj, 7);
    EXPECT_EQ(g_current_prop_context.alpha, 255);
    gfx_clear_prop_context();
    EXPECT_FALSE(g_current_prop_context.valid);
    EXPECT_EQ(g_current_prop_context.room, 0);
}

// Console commands, big-endian: opcode first.
void putQzo(size_t off, uint8_t op) { g_mem[off] = op; }

struct PlausibleCase {
    const char* name;
    std::vector<uint8_t> opcodes; // one per 8-byte command
    size_t regionBytes;
    bool plausible;
};

TEST_F(Regions, ConsoleStartPlausibility) {
    const PlausibleCase cases[] = {
        {"sixteen no-ops", std::vector<uint8_t>(16, 0x00), 128, true},
        {"no-ops into the region's end", std::vector<uint8_t>(15, 0x00), 120, false},
        {"an unused opcode", {0x00, 0x02}, 64, false},
        {"a triangle decides", {0x00, 0xBF, 0x02}, 64, true},
        {"texture rectangle with its halves", {0xE4, 0xB4, 0xB3}, 64, true},
        {"texture rectangle then B4, B1", {0xE4, 0xB4, 0xB1}, 64, false},
        {"command straddling the end", {0x00, 0x00}, 12, false},
    };
    for (const PlausibleCase& c : cases) {
        SCOPED_TRACE(c.name);
        gfx_regions_reset();
        std::memset(g_mem, 0xEE, 0x200); // a harmless opcode outside the case's commands
        for (size_t i = 0; i < c.opcodes.size(); i++) putQzo(i * 8, c.opcodes[i]);
        gfx_register_qzo_dl_region(at(0), c.regionBytes);
        EXPECT_EQ(gfx_qzo_dl_start_is_plausible(ua(0)), c.plausible);
    }
}

void putPc(size_t off, uint8_t op) {
    const uint64_t w0 = uint64_t(op) << 24;
    std::memcpy(at(off), &w0, sizeof w0);
}

TEST_F(Regions, PcStartPlausibilityAndTheDynamicRange) {
    gfx_set_pc_dl_range(at(0), 0x100);
    gfx_set_pc_vtx_range(at(0x1000), 0x100);
    EXPECT_FALSE(gfx_addr_is_pc_dynamic_data_range(ua(0x100 - 15)));
    EXPECT_TRUE(gfx_addr_is_pc_dynamic_data_range(ua(0x100 - 16)));
    EXPECT_FALSE(gfx_addr_is_pc_dynamic_data_range(ua(0x100)));

    putPc(0x1000, 0x02);
    EXPECT_FALSE(gfx_pc_dl_start_is_plausible(ua(0x1000)));
    putPc(0x1000, 0xB8);
    EXPECT_TRUE(gfx_pc_dl_start_is_plausible(ua(0x1000)));

    // No-ops running out of the arena before a decision.
    for (size_t off = 0x80; off < 0x100; off += 16) putPc(off, 0x00);
    EXPECT_FALSE(gfx_pc_dl_start_is_plausible(ua(0x80)));
    // A static list is taken without looking at it.
    putPc(0x3000, 0x02);
    EXPECT_FALSE(gfx_pc_dl_start_is_plausible(ua(0x3000)));
    gfx_register_static_pc_dl(at(0x3000), 16);
    EXPECT_TRUE(gfx_pc_dl_start_is_plausible(ua(0x3000)));
}

} // namespace
