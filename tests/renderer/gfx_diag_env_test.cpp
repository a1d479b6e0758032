// The renderer's diagnostic switches: what each kind and syntax makes of its text, the announcements,
// the guard-triangle budget, and which triangles the skip, only, tint and focus choices pick.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "renderer/gfx_diag.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_sky.h"
#include "renderer/gfx_state.h"
#include "support/renderer_fixture.h"
#include "support/renderer_rooms.h"
#include "support/switches.h"

namespace {

using testsupport::setSwitch;

// Sets switches through setSwitch and checks what the renderer makes of them along two paths. Cell
// tests call readCells, which runs gfx_check_diag_env and leaves its results in g_diag_no_fog and
// g_diag_env; the rest call a parser, matcher or query function directly. The DiagSelect fixture
// further down adds installed rooms and fills the renderer's globals by hand, so that a choice can
// be asked about a triangle without drawing one. Switches and globals are state shared between the
// steps of a test, so a switch has to be set before the call that reads it.
class DiagEnv : public testsupport::RendererTest {
protected:
    // Reads the cells with the switches now set; the announcements are returned.
    static std::string readCells() {
        // GoogleTest allows one stdout capture at a time, so readCells must not be called while a
        // test holds a capture of its own.
        testing::internal::CaptureStdout();
        gfx_check_diag_env();
        return testing::internal::GetCapturedStdout();
    }
};

// Two rules side by side on the same texts. The fog switch counts as on once it is set at all, so
// "" and "0" give 1. The nibble switch is off for unset, empty and exactly "0"; "00" and "0x" are
// other texts and turn it on, though both would read as zero if taken as numbers.
TEST_F(DiagEnv, PresenceSwitchesTakeAnyValueAndValueSwitchesNotExactlyZero) {
    struct Case {
        const char* value;
        int32_t noFog, swap;
    } cases[] = {
        {nullptr, 0, 0},
        {"", 1, 0},
        {"0", 1, 0},
        {"00", 1, 1},
        {"0x", 1, 1},
        {"1", 1, 1},
    };
    for (const Case& c : cases) {
        setSwitch("HALVO_NO_FOG", c.value);
        setSwitch("HALVO_DIAG_SWAP_IA8_NIBBLES", c.value);
        readCells();
        EXPECT_EQ(g_diag_no_fog, c.noFog) << (c.value ? c.value : "unset");
        EXPECT_EQ(g_diag_env.swap_ia8_nibbles, c.swap) << (c.value ? c.value : "unset");
    }
}

// Bounds may come in either order and are stored low first: "010:0" reads 010 as octal 8 and gives
// 0 to 8. A single number is a range of one, so "0x10" gives 16 to 16. A leading blank or minus
// sign is refused, although strtoull by itself would take both, and a hyphen does not separate
// bounds here as it does in the number lists.
TEST_F(DiagEnv, RangesAreOneOrTwoNumbersWithNothingAfter) {
    struct Case {
        const char* text;
        bool ok;
        uint64_t lo, hi;
    } cases[] = {
        {"9:5", true, 5, 9},     {"5:9", true, 5, 9},  {"0x10", true, 16, 16}, {"010:0", true, 0, 8},
        {"5:", false, 0, 0},     {"5:9x", false, 0, 0}, {"", false, 0, 0},      {" 5", false, 0, 0},
        {"-5", false, 0, 0},     {"5-9", false, 0, 0},
    };
    for (const Case& c : cases) {
        // 77 appears in no row's expected bounds, so finding it afterwards shows that a refused
        // text wrote to neither output.
        uint64_t lo = 77, hi = 77;
        EXPECT_EQ(gfx_parse_addr_range(c.text, &lo, &hi), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(lo, c.lo) << c.text;
            EXPECT_EQ(hi, c.hi) << c.text;
        } else {
            EXPECT_EQ(lo, 77u) << c.text; // left alone
        }
    }
}

// The first number is the room and what follows is an offset range under the same rules as above:
// "12:0x80:0x40" comes back as 0x40 to 0x80, and "3:8" as offset 8 alone. A bare room, an empty
// offset and an empty upper bound are all refused.
TEST_F(DiagEnv, RoomRangesNeedARoomOfZeroOrMoreAndAColon) {
    struct Case {
        const char* text;
        bool ok;
        int32_t room;
        uint64_t lo, hi;
    } cases[] = {
        {"12:0x40:0x80", true, 12, 0x40, 0x80}, {"12:0x80:0x40", true, 12, 0x40, 0x80},
        {"3:8", true, 3, 8, 8},                 {"0:0", true, 0, 0, 0},
        {"-1:5", false, 0, 0, 0},               {"12", false, 0, 0, 0},
        {"12:", false, 0, 0, 0},                {"12:5:", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        int32_t room = -9;
        uint64_t lo = 0, hi = 0;
        EXPECT_EQ(gfx_parse_room_range(c.text, &room, &lo, &hi), c.ok) << c.text;
        // The outputs are compared for accepted texts alone; what a refused room range leaves in
        // them is not fixed by this test.
        if (!c.ok) continue;
        EXPECT_EQ(room, c.room) << c.text;
        EXPECT_EQ(lo, c.lo) << c.text;
        EXPECT_EQ(hi, c.hi) << c.text;
    }
    // A switch whose room range does not parse stays off.
    setSwitch("HALVO_SKIP_ROOM_CMD_RANGE", "-1:5");
    setSwitch("HALVO_TINT_ROOM_CMD_RANGE", "2:16");
    readCells();
    EXPECT_EQ(g_diag_env.skip_room_cmd.on, 0);
    // "2:16" has one offset, so both bounds are 16: offset 16 is held and 17 is already outside.
    EXPECT_TRUE(g_diag_env.tint_room_cmd.holds(2, 16));
    EXPECT_FALSE(g_diag_env.tint_room_cmd.holds(2, 17));
}

// Items may be numbers or ranges, with a colon or a hyphen between the bounds and the bounds in
// either order: "5:3" holds 3, 4 and 5, and "9-7" holds 8. A range whose second half is not a
// number shrinks to its first, so "7-x" holds 7 but not 8. Text without digits is passed over and
// must not count as 0, which is why "abc,8" is also tried with key 0. The two matchers part at the
// semicolon: in "1;2" the texture-key matcher reaches the 2, the plain one does not.
TEST_F(DiagEnv, NumberListsMatchItemsRangesAndStars) {
    struct Case {
        const char* list;
        uint64_t key;
        bool u64, textureKey;
    } cases[] = {
        {"5:3, 9", 3, true, true},   {"5:3, 9", 4, true, true},   {"5:3, 9", 5, true, true},
        {"5:3, 9", 9, true, true},   {"5:3, 9", 6, false, false}, {"5:3, 9", 2, false, false},
        {"7-x", 7, true, true},      {"7-x", 8, false, false},    {"abc,8", 8, true, true},
        {"abc,8", 0, false, false},  {"*x", 12345, true, true},   {"", 0, false, false},
        {"0x20\t012", 10, true, true}, {"1;2", 2, false, true},   {"1;2", 1, true, true},
        {"9-7", 8, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(gfx_diag_u64_matches_list(c.list, c.key), c.u64) << c.list << " / " << c.key;
        EXPECT_EQ(gfx_diag_texture_key_matches_list(c.list, c.key), c.textureKey) << c.list << " / " << c.key;
    }
    // Texture numbers are matched as signed values, so -3 to -1 is an ordinary range that holds -2
    // and ends before 0. A null list matches nothing, not even key 0.
    EXPECT_TRUE(gfx_diag_texturenum_matches_list("-3:-1", -2));
    EXPECT_FALSE(gfx_diag_texturenum_matches_list("-3:-1", 0));
    EXPECT_FALSE(gfx_diag_u64_matches_list(nullptr, 0));
}

// The order is width, then height, so "64x32" does not match 32 by 64. The separator may be a
// capital X. An item that is not a size is skipped up to the next comma, a size without its second
// number matches nothing, and a star matches any pair.
TEST_F(DiagEnv, SizeListsMatchBothNumbers) {
    EXPECT_TRUE(gfx_diag_size_matches_list("64x32", 64, 32));
    EXPECT_FALSE(gfx_diag_size_matches_list("64x32", 32, 64));
    EXPECT_TRUE(gfx_diag_size_matches_list("8x8, 16X16", 16, 16));
    EXPECT_TRUE(gfx_diag_size_matches_list("8x8 16x16", 16, 16)); // a blank ends a size that does not match
    EXPECT_TRUE(gfx_diag_size_matches_list("junk,16x16", 16, 16));
    EXPECT_FALSE(gfx_diag_size_matches_list("16x", 16, 16));
    EXPECT_TRUE(gfx_diag_size_matches_list("*", 3, 5));
}

// "0" and "1" are whole-spec words before they are numbers. "0" means off, so it does not match
// key 0, and "1" means all, so it matches key 99. Other texts such as "3:5" go by their items.
TEST_F(DiagEnv, SpecsAreOffAllOrAList) {
    struct Case {
        const char* spec;
        uint64_t key;
        bool match;
    } cases[] = {
        {nullptr, 1, false}, {"", 1, false},   {"0", 0, false},  {"1", 99, true},
        {"*", 99, true},     {"3:5", 4, true}, {"3:5", 6, false}, {"01", 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gfx_diag_spec_matches(c.spec, c.key), c.match) << (c.spec ? c.spec : "unset") << " / " << c.key;
}

// Without a fourth number alpha becomes 255, also after a trailing comma, while an explicit 0 is
// kept. A fifth number is ignored. Hexadecimal and octal are read by prefix, so "0x10,010" gives
// 16 and 8. Fewer than three numbers, a value above 255, or letters after a number refuse the
// whole text.
TEST_F(DiagEnv, ColoursTakeThreeOrFourBytes) {
    struct Case {
        const char* text;
        bool ok;
        uint8_t rgba[4];
    } cases[] = {
        {"1,2,3", true, {1, 2, 3, 255}},     {"1,2,3,", true, {1, 2, 3, 255}},  {"1,2,3,4,5", true, {1, 2, 3, 4}},
        {"0x10,010,9,0", true, {16, 8, 9, 0}}, {"1,2", false, {}},            {"1,2,256", false, {}},
        {"", false, {}},                      {"a,b,c", false, {}},            {"1,2,3x", false, {}},
    };
    for (const Case& c : cases) {
        // The 7s show whether a refused text wrote anything: "1,2,256" fails at its third number,
        // and the 1 and 2 read before it must not have reached the output.
        uint8_t out[4] = {7, 7, 7, 7};
        EXPECT_EQ(gfx_parse_rgba(c.text, out), c.ok) << c.text;
        for (int i = 0; i < 4; i++) EXPECT_EQ(out[i], c.ok ? c.rgba[i] : 7) << c.text << " component " << i;
    }
    // The tint keeps its default when its text does not parse; the clear colour is left alone.
    setSwitch("HALVO_TINT_RGBA", "1,2");
    setSwitch("HALVO_CLEAR_RGBA", "#ff0000");
    readCells();
    EXPECT_EQ(g_diag_env.tint_rgba[0], 255);
    EXPECT_EQ(g_diag_env.tint_rgba[1], 0);
    EXPECT_EQ(g_diag_env.tint_rgba[2], 255);
    EXPECT_EQ(g_diag_env.tint_rgba[3], 255);
    EXPECT_EQ(g_diag_env.clear_override, 0);
}

// One text goes through three switches with different rules. The LOD fraction is a whole number
// held to 0 to 255, with -1 for no override: "300" gives 255, "-4" gives 0, and "nan" counts as 0
// because the switch is set. The scales stop at 4, so "9" gives 4.0, but negative and non-finite
// texts fall back to 1.0 instead of the nearest bound; "inf" does not become 4.
TEST_F(DiagEnv, ScalesFractionsAndNamesKeepTheirBounds) {
    struct Case {
        const char* text;
        int32_t lod;
        float scale;
    } cases[] = {
        {nullptr, -1, 1.0f}, {"", -1, 1.0f},   {"300", 255, 4.0f}, {"-4", 0, 1.0f},
        {"nan", 0, 1.0f},    {"9", 9, 4.0f},   {"0.5", 0, 0.5f},   {"inf", 0, 1.0f},
    };
    for (const Case& c : cases) {
        setSwitch("HALVO_DIAG_LOD_FRACTION", c.text);
        setSwitch("HALVO_DIAG_SHADE_SCALE", c.text);
        setSwitch("HALVO_DIAG_ROOM_ALPHA_ENV_SCALE", c.text);
        readCells();
        const char* shown = c.text ? c.text : "unset";
        EXPECT_EQ(g_diag_env.lod_fraction, c.lod) << shown;
        // Exact comparison of floats works because the expected scales, 0.5, 1 and 4, have exact
        // binary forms.
        EXPECT_EQ(g_diag_env.shade_scale, c.scale) << shown;
        testing::internal::CaptureStderr();
        EXPECT_EQ(gfx_diag_room_alpha_env_scale(), c.scale) << shown;
        // The second call must return the same scale without printing again; the captured text is
        // compared with a single line below. A scale of 1.0 changes nothing and prints nothing.
        EXPECT_EQ(gfx_diag_room_alpha_env_scale(), c.scale) << shown;
        const std::string err = testing::internal::GetCapturedStderr();
        if (c.scale == 1.0f) {
            EXPECT_EQ(err, "") << shown;
        } else {
            char line[128];
            std::snprintf(line, sizeof line,
                          "[tolvex] DIAG ROOM ALPHA ENV SCALE %.4f (HALVO_DIAG_ROOM_ALPHA_ENV_SCALE)\n", c.scale);
            EXPECT_EQ(err, line) << shown; // once
        }
    }
    struct Kind {
        const char* text;
        int32_t kind;
    } kinds[] = {{"primary", 1}, {"secondary", 2}, {"all", 3}, {"All", 0}, {"both", 0}, {"", 0}};
    // Kind names are matched by case, so "All" is no kind and gives 0, as do "both" and the empty
    // text.
    for (const Kind& k : kinds) EXPECT_EQ(gfx_diag_room_dl_kind(k.text), k.kind) << k.text;
}

// Several spellings lead to one mode: "rgb" and "rgb-alpha" give 1, "alpha" and
// "alpha_from_intensity" give 2. A colon after the name limits the mode to the listed keys, so
// "swap:5;7" gives 3 for key 7 and 0 for key 6. An empty list after the colon sets no limit. An
// unknown name gives 0 even when its key matches.
TEST_F(DiagEnv, Ia8ChannelModeNamesAndKeys) {
    struct Case {
        const char* text;
        uint64_t key;
        int32_t mode;
    } cases[] = {
        {nullptr, 1, 0},          {"default", 1, 0},     {"0", 1, 0},           {"rgb", 1, 1},
        {"rgb-alpha", 1, 1},      {"alpha", 1, 2},       {"alpha_from_intensity", 1, 2},
        {"swap_nibbles", 1, 3},   {"swap:5;7", 7, 3},    {"swap:5;7", 6, 0},    {"swap:", 6, 3},
        {"mirror:5", 5, 0},
    };
    for (const Case& c : cases) {
        setSwitch("HALVO_DIAG_IA8_CHANNEL_MODE", c.text);
        // Asking for the mode can print its announcement, so stdout is captured and dropped here;
        // the wording is checked in the next test.
        testing::internal::CaptureStdout();
        EXPECT_EQ(gfx_diag_ia8_channel_mode_for(c.key), c.mode) << (c.text ? c.text : "unset");
        testing::internal::GetCapturedStdout();
    }
}

// The switches are set in another order than they are announced: HALVO_TRACE_FRAME is set first
// and printed last. Fifteen are set but fourteen lines come out, because the tint colour has no
// line of its own and appears inside the TINT TEX line. The lines show values after parsing, so
// 9:5 prints as 5:9, LOD 300 as 255, and a single raw mode as a range with equal ends.
TEST_F(DiagEnv, TheReaderAnnouncesTheSwitchesSetOnceInItsOrder) {
    const char* const set[][2] = {
        {"HALVO_TRACE_FRAME", "7"},
        {"HALVO_DEBUG_DL_ROOM", "4"},
        {"HALVO_CLEAR_RGBA", "10,20,30"},
        {"HALVO_SKIP_SKY", "0"},
        {"HALVO_TINT_TEX", "9:5"},
        {"HALVO_TINT_RGBA", "1,2,3"},
        {"HALVO_SKIP_ROOM_DL", "secondary"},
        {"HALVO_DEBUG_ROOM_CMD_RANGE", "2:0x80:0x40"},
        {"HALVO_DIAG_IA8_CHANNEL_MODE", "swap:0x10;0x20"},
        {"HALVO_TRACE_SHARDS_AFTER_FRAME", "3"},
        {"HALVO_TRACE_SHARDS", "1"},
        {"HALVO_DIAG_LOD_FRACTION", "300"},
        {"HALVO_WIREFRAME", ""},
        {"HALVO_NO_FOG", "0"},
        {"HALVO_SKIP_RAW_MODE", "0x00552048"},
    };
    for (const auto& s : set) setSwitch(s[0], s[1]);
    // C++ does not fix which operand of the plus runs first. The sum is the same either way,
    // because one read prints all the lines and the other prints none.
    const std::string out = readCells() + readCells();
    EXPECT_EQ(out, "[tolvex] FOG DISABLED (HALVO_NO_FOG)\n"
                   "[tolvex] DIAG LOD FRACTION OVERRIDE 255 (HALVO_DIAG_LOD_FRACTION)\n"
                   "[tolvex] WIREFRAME MODE (HALVO_WIREFRAME)\n"
                   "[tolvex] SHARD TRACE ENABLED (HALVO_TRACE_SHARDS)\n"
                   "[tolvex] SHARD TRACE AFTER FRAME 3 (HALVO_TRACE_SHARDS_AFTER_FRAME)\n"
                   "[tolvex] DIAG IA8 CHANNEL MODE mode=swap keys=0x10;0x20 (HALVO_DIAG_IA8_CHANNEL_MODE)\n"
                   "[tolvex] DEBUG ROOM CMD RANGE room=2 0x40:0x80 (HALVO_DEBUG_ROOM_CMD_RANGE)\n"
                   "[tolvex] SKIP ROOM DL kind=secondary (HALVO_SKIP_ROOM_DL)\n"
                   "[tolvex] SKIP RAW MODE 0x00552048:0x00552048 (HALVO_SKIP_RAW_MODE)\n"
                   "[tolvex] TINT TEX 5:9 rgba=(1,2,3,255) (HALVO_TINT_TEX)\n"
                   "[tolvex] SKIP SKY (HALVO_SKIP_SKY)\n"
                   "[tolvex] CLEAR RGBA override=(10,20,30,255) (HALVO_CLEAR_RGBA)\n"
                   "[tolvex] DEBUG DL ROOM 4 (HALVO_DEBUG_DL_ROOM)\n"
                   "[tolvex] TRACE on frame 7 (HALVO_TRACE_FRAME)\n");
    EXPECT_EQ(readCells(), ""); // read once
}

// An unset frame or fraction is -1, since 0 would be a usable value. The trace budgets are not
// zero by default: they hold their full allowance even while no switch is set.
TEST_F(DiagEnv, NoSwitchSetAnnouncesNothingAndSelectsNothing) {
    EXPECT_EQ(readCells(), "");
    EXPECT_EQ(g_diag_no_fog, 0);
    EXPECT_EQ(g_diag_env.any_skip, 0);
    EXPECT_EQ(g_diag_env.any_tint, 0);
    EXPECT_EQ(g_diag_env.lod_fraction, -1);
    EXPECT_EQ(g_diag_env.trace_frame, -1);
    EXPECT_EQ(g_diag_env.displaycast_budget, 240);
    EXPECT_EQ(g_diag_env.texgen_budget, 96);
    EXPECT_EQ(g_diag_env.glass_coverage_budget, 120);
    EXPECT_FALSE(gfx_trace_vtx_source_enabled());
}

// A slot needs the switch, a guard's list being executed, and budget left in the current frame.
// The count belongs to g_frame_count_diag, so 60 requests in frame 5 yield 48 and moving to frame
// 6 allows more.
TEST_F(DiagEnv, GuardTriangleLinesStopAt48AFrame) {
    g_executing_guard_dl = true;
    g_frame_count_diag = 5;
    EXPECT_FALSE(gfx_guard_tri_trace_slot()); // switch off
    setSwitch("HALVO_TRACE_GUARD_TRIS", "");
    int granted = 0;
    for (int i = 0; i < 60; i++) granted += gfx_guard_tri_trace_slot();
    EXPECT_EQ(granted, 48);
    g_frame_count_diag = 6;
    EXPECT_TRUE(gfx_guard_tri_trace_slot());
    g_executing_guard_dl = false;
    // Frame 6 has used one slot of 48, so this refusal comes from the flag and not from an empty
    // budget.
    EXPECT_FALSE(gfx_guard_tri_trace_slot()); // only inside a guard's list
}

// The functions take a key and match it against their own switch as a spec: 0x11 lies in 0x10 to
// 0x12 and 0x13 does not. The first is called twice yet prints one line, and the two that are off,
// by "0" and by being unset, print none.
TEST_F(DiagEnv, BlendExperimentsMatchTheirKeyAndAnnounceOnce) {
    setSwitch("HALVO_DIAG_XLU_ZLU_MEMORY_BLEND_CC", "0x10:0x12");
    setSwitch("HALVO_DIAG_XLU_COVERAGE_A2C", "*");
    setSwitch("HALVO_DIAG_XLU_COVERAGE_STENCIL_CC", "0");
    testing::internal::CaptureStderr();
    EXPECT_TRUE(gfx_diag_xlu_zlu_memory_blend_cc_enabled(0x11));
    EXPECT_FALSE(gfx_diag_xlu_zlu_memory_blend_cc_enabled(0x13));
    EXPECT_TRUE(gfx_diag_xlu_coverage_a2c_enabled(0x00504888u));
    EXPECT_FALSE(gfx_diag_xlu_coverage_stencil_cc_enabled(0x11));
    EXPECT_FALSE(gfx_diag_xlu_zlu_cvg_memory_blend_cc_enabled(0x11));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[tolvex] DIAG XLU ZLU MEMORY BLEND CC ENABLED spec=0x10:0x12 (HALVO_DIAG_XLU_ZLU_MEMORY_BLEND_CC)\n"
              "[tolvex] DIAG XLU COVERAGE A2C ENABLED spec=* (HALVO_DIAG_XLU_COVERAGE_A2C)\n");
}

TEST_F(DiagEnv, TextTextureTraceOnlyForBytesInsideTheLoadedFonts) {
    static uint8_t font[64];
    testsupport::rendererGame().fontSmallRaw = font;
    const uintptr_t inside = reinterpret_cast<uintptr_t>(font) + 8;
    EXPECT_FALSE(gfx_trace_text_tex_active(inside)); // switch off
    setSwitch("HALVO_TRACE_TEXT_TEX", "0");
    EXPECT_TRUE(gfx_trace_text_tex_active(inside));
    // The cast comes before the subtraction, so this is one byte before the font and not one whole
    // array before it.
    EXPECT_FALSE(gfx_trace_text_tex_active(reinterpret_cast<uintptr_t>(&font) - 1));
    EXPECT_FALSE(gfx_trace_tex_pipeline_enabled());
    testsupport::rendererGame().fontSmallRaw = nullptr;
}

// ---- Which triangles the choices pick ----

class DiagSelect : public DiagEnv {
protected:
    void SetUp() override {
        DiagEnv::SetUp();
        rooms().install();
    }
    // Built on first use and kept until the process ends, so command pointers taken from it stay
    // valid across tests; SetUp installs the same rooms again for each test.
    static const testsupport::FixtureRooms& rooms() {
        static const testsupport::FixtureRooms r(3);
        return r;
    }
    // Nothing about the triangle is passed in, so in these tests the answer rests on the globals:
    // the current command, the mode words, the bound texture and the sky flag.
    static bool skipped() { return gfx_diag_triangle_skipped(nullptr, nullptr, nullptr); }
    static bool tinted() {
        uint8_t rgba[4];
        return gfx_diag_triangle_tinted(rgba);
    }
    static inline const Gfx s_outside{};
};

// Room offsets are in bytes with 8 to a command, so command 2 sits at 16: "1:16" and the inclusive
// end of "1:0:16" hold it, "1:17:30" does not. An "only" switch works by skipping whatever it does
// not hold, which is why its rows expect a skip for the outside command and for the other mode. A
// room mode needs room and mode to agree. An unknown kind such as "both" selects nothing.
TEST_F(DiagSelect, SkipOnlyAndTintFollowTheCommandItsRoomItsModeAndItsTexture) {
    const uint8_t* primary1 = rooms().primaryCmd(1, 2);     // room 1, offset 16
    const uint8_t* secondary1 = rooms().secondaryCmd(1, 1); // room 1, offset 8
    const void* outside = &s_outside;
    struct Case {
        const char* name;
        const char* value;
        const void* cmd;
        uint32_t raw;
        int32_t texture; // -1: no texture bound by number
        bool sky;
        bool skip, tint;
    } cases[] = {
        {"HALVO_SKIP_ROOM_CMD_RANGE", "1:16", primary1, 0, -1, false, true, false},
        {"HALVO_SKIP_ROOM_CMD_RANGE", "1:17:30", primary1, 0, -1, false, false, false},
        {"HALVO_SKIP_ROOM_CMD_RANGE", "2:16", primary1, 0, -1, false, false, false},
        {"HALVO_ONLY_ROOM_CMD_RANGE", "1:0:16", primary1, 0, -1, false, false, false},
        {"HALVO_ONLY_ROOM_CMD_RANGE", "1:0:16", outside, 0, -1, false, true, false},
        {"HALVO_SKIP_ROOM_DL", "secondary", secondary1, 0, -1, false, true, false},
        {"HALVO_SKIP_ROOM_DL", "secondary", primary1, 0, -1, false, false, false},
        {"HALVO_SKIP_ROOM_DL", "all", primary1, 0, -1, false, true, false},
        {"HALVO_SKIP_ROOM_DL", "both", primary1, 0, -1, false, false, false},
        {"HALVO_SKIP_RAW_MODE", "0x00552048", outside, 0x00552048u, -1, false, true, false},
        {"HALVO_SKIP_ROOM_MODE", "1:0x00552048", primary1, 0x00552048u, -1, false, true, false},
        {"HALVO_SKIP_ROOM_MODE", "1:0x00552048", outside, 0x00552048u, -1, false, false, false},
        {"HALVO_ONLY_ROOM_MODE", "1:0x00552048", primary1, 0x00502078u, -1, false, true, false},
        {"HALVO_SKIP_TEX", "5", outside, 0, 5, false, true, false},
        {"HALVO_SKIP_TEX", "5", outside, 0, 6, false, false, false},
        {"HALVO_SKIP_SKY", "", outside, 0, -1, true, true, false},
        {"HALVO_SKIP_SKY", "", outside, 0, -1, false, false, false},
        {"HALVO_TINT_TEX", "4:6", outside, 0, 5, false, false, true},
        {"HALVO_TINT_TEX", "4:6", outside, 0, -1, false, false, false},
        {"HALVO_TINT_ROOM_DL", "primary", primary1, 0, -1, false, false, true},
        {"HALVO_TINT_ROOM_CMD_RANGE", "1:8", secondary1, 0, -1, false, false, true},
        {"HALVO_TINT_RAW_MODE", "0x10:0x20", outside, 0x18, -1, false, false, true},
        {"HALVO_TINT_SKY", "0", outside, 0, -1, true, false, true},
    };
    for (const Case& c : cases) {
        setSwitch(c.name, c.value);
        g_diag_current_cmd_addr = c.cmd;
        // Both mode words get the row's value, so a row does not depend on which of the two a
        // choice looks at.
        zlu.other_mode_l = c.raw;
        zlu.other_mode_l_effective = c.raw;
        settex_active = c.texture >= 0;
        settex_texturenum = c.texture;
        g_sky_tri_mode = c.sky;
        g_gfx_room_cmd_cache_generation++;
        EXPECT_EQ(skipped(), c.skip) << c.name << "=" << c.value;
        EXPECT_EQ(tinted(), c.tint) << c.name << "=" << c.value;
        // Unset before the next row; a leftover skip or only switch would also act on the rows
        // after it.
        setSwitch(c.name, nullptr);
    }
    settex_active = false;
    g_sky_tri_mode = false;
    g_diag_current_cmd_addr = nullptr;
}

// An address range focuses on the command even when the room is unknown, given as -1. A debug room
// of "-1" does not match that unknown room, as a negative number selects no room. With a room
// range both parts must fit: the command is at offset 8 of room 2, so 2:0:8 holds it while 2:9:20
// and 1:0:8 do not.
TEST_F(DiagSelect, FocusByCommandRangeRoomOrOffsetInsideTheRoomsLists) {
    const uint8_t* cmd = rooms().primaryCmd(2, 1); // room 2, offset 8
    const uintptr_t a = reinterpret_cast<uintptr_t>(cmd);
    char range[64];
    std::snprintf(range, sizeof range, "0x%llx", static_cast<unsigned long long>(a));
    struct Case {
        const char* name;
        const char* value;
        int32_t room;
        bool focus;
    } cases[] = {
        {"HALVO_DEBUG_CMD_RANGE", range, -1, true},
        {"HALVO_DEBUG_DL_ROOM", "2", 2, true},
        {"HALVO_DEBUG_DL_ROOM", "2", 1, false},
        {"HALVO_DEBUG_DL_ROOM", "-1", -1, false},
        {"HALVO_DEBUG_ROOM_CMD_RANGE", "2:0:8", 2, true},
        {"HALVO_DEBUG_ROOM_CMD_RANGE", "2:9:20", 2, false},
        {"HALVO_DEBUG_ROOM_CMD_RANGE", "1:0:8", 2, false},
    };
    for (const Case& c : cases) {
        setSwitch(c.name, c.value);
        EXPECT_EQ(gfx_diag_focus_matches(cmd, c.room), c.focus) << c.name << "=" << c.value;
        setSwitch(c.name, nullptr);
    }
    EXPECT_FALSE(gfx_diag_focus_matches(cmd, 2)); // nothing set
}

} // namespace
