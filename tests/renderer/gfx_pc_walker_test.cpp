// The PC walker's own diagnostic lines: each switched on over a small list, its first line's fields and
// its budget; with every switch off, none of them.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_settex.h"
#include "support/renderer_fixture.h"
#include "support/switches.h"
#include "support/text_lines.h"

namespace {

Gfx cmd(uint32_t w0, uint64_t w1 = 0) { return Gfx{w0, w1}; }
Gfx callDl(const void* target) { return cmd(0x06000000u, reinterpret_cast<uintptr_t>(target)); }
const Gfx kEnd = cmd(0xB8000000u);

std::string fmt(const char* f, auto... args) {
    char b[512];
    std::snprintf(b, sizeof b, f, args...);
    return b;
}
const void* vp(const void* p) { return p; }

// A fixed-point matrix whose diagonal is 1.5, 2, -1, 1: integer halves in words 0-7, fractions in 8-15,
// element i in word i / 2 (the high half for even i).
uint32_t g_fixed[16] = {1u << 16, 0, 2, 0, 0, 0xFFFFu << 16, 0, 1, 0x8000u << 16};
float g_float[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4, 0, 0, 0, 0, 1};

// The fixed matrix loaded, then six float ones: five lines in all.
Gfx g_matrices[] = {
    cmd(0x01020000u, reinterpret_cast<uintptr_t>(g_fixed)), cmd(0x010A0000u, reinterpret_cast<uintptr_t>(g_float)),
    cmd(0x010A0000u, reinterpret_cast<uintptr_t>(g_float)), cmd(0x010A0000u, reinterpret_cast<uintptr_t>(g_float)),
    cmd(0x010A0000u, reinterpret_cast<uintptr_t>(g_float)), cmd(0x010A0000u, reinterpret_cast<uintptr_t>(g_float)),
    cmd(0x010A0000u, reinterpret_cast<uintptr_t>(g_float)), kEnd,
};

// Seven texture images in segment 5, which has no base: five lines a frame.
constexpr uint64_t kBadImage = 0x05000010u;
Gfx g_images[] = {
    cmd(0xE7000000u, 0x11),           cmd(0xFD100000u, kBadImage), cmd(0xFD100000u, kBadImage),
    cmd(0xFD100000u, kBadImage), cmd(0xFD100000u, kBadImage), cmd(0xFD100000u, kBadImage),
    cmd(0xFD100000u, kBadImage), cmd(0xFD100000u, kBadImage), kEnd,
};

// Three hand-overs a frame to one console list (big-endian: one end command).
uint8_t g_console[16] = {0xB8};
Gfx g_arena[4] = {callDl(g_console), callDl(g_console), callDl(g_console), kEnd};

// Two calls a frame to a static list.
Gfx g_leaf[] = {kEnd};
Gfx g_calls[] = {callDl(g_leaf), callDl(g_leaf), kEnd};

// What the frames write on both streams.
std::string run(Gfx* root, int frames, int firstFrame = 1) {
    g_frame_count_diag = firstFrame - 1;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    for (int i = 0; i < frames; i++) {
        if (root == g_arena) {
            gfx_set_pc_dl_range(g_arena, sizeof g_arena);
            gfx_register_qzo_dl_region(g_console, sizeof g_console); // the frame's end forgets it
        }
        gfx_run_dl(root);
    }
    std::string out = testing::internal::GetCapturedStdout();
    return out + testing::internal::GetCapturedStderr();
}

const char* const kPrefixes[] = {"[PC_MTX_", "[GFX-BAD] G_SETTIMG_PC:", "[GFX-BAD-CONTEXT]", "[DL_STATS]",
                                 "[BOOT-GDL-PC]"};

class PcWalkerDiag : public testsupport::RendererTest {
protected:
    void SetUp() override {
        RendererTest::SetUp();
        settex_active = false;
        settex_texturenum = -1;
        gfx_init_with_backend(&gfx_recording_api, testsupport::rendererGameImports());
        gfx_register_static_pc_dl(g_leaf, sizeof g_leaf);
    }
};

} // namespace

TEST_F(PcWalkerDiag, EachLineCarriesItsFieldsWithinItsBudget) {
    const uintptr_t leaf = reinterpret_cast<uintptr_t>(g_leaf);
    const struct Row {
        const char* name;
        const char* sw;
        Gfx* root;
        int frames, firstFrame;
        const char* prefix;
        std::string first; // the first line with the prefix
        size_t lines;      // lines with the prefix over the frames
    } rows[] = {
        {"matrices, the first five of the run", "HALVO_VERBOSE", g_matrices, 2, 1, "[PC_MTX_",
         fmt("[PC_MTX_1] params=0x02 float=0 addr=%p raw_diag=(0x00018000,0x00020000,0xFFFF0000,0x00010000)",
             vp(g_fixed)),
         5},
        {"a float matrix shows its diagonal", "HALVO_VERBOSE", g_matrices, 1, 1, "[PC_MTX_2]",
         fmt("[PC_MTX_2] params=0x0A float=1 addr=%p diag=(2.0000,3.0000,4.0000,1.0000)", vp(g_float)), 1},
        {"unplaced texture images, five a frame", "HALVO_VERBOSE", g_images, 2, 1, "[GFX-BAD] G_SETTIMG_PC:",
         fmt("[GFX-BAD] G_SETTIMG_PC: cmd=%p class=unknown effect=none w0=0xFD100000 w1=0x0000000005000010 seg=5 "
             "frame=1 prev=(0xE7000000,0x0000000000000011) next=(0xFD100000,0x0000000005000010) prop=%p obj=0 pad=0 "
             "room=0 pass=0 alpha=0 model=%p texpool=%p start=%p left=%p right=%p end=%p",
             vp(&g_images[1]), vp(nullptr), vp(nullptr), vp(nullptr), vp(nullptr), vp(nullptr), vp(nullptr),
             vp(nullptr)),
         10},
        // The first image's neighbours: nothing before the list's start, two after it.
        {"their neighbours", "HALVO_VERBOSE", g_images, 1, 1, "[GFX-BAD-CONTEXT]",
         fmt("[GFX-BAD-CONTEXT] rel=-1 cmd=%p w0=0xE7000000 w1=0x0000000000000011", vp(&g_images[0])), 3 + 4 * 4},
        {"console hand-overs, one line a frame for the frame before", "HALVO_VERBOSE", g_arena, 3, 1, "[DL_STATS]",
         "[DL_STATS] frame=1 qzo_dl_dispatches=3", 2},
        {"calls in the boot window only", "HALVO_DEBUG", g_calls, 10, 488, "[BOOT-GDL-PC]",
         fmt("[BOOT-GDL-PC] frame=490 depth=1 cmd=%p w0=0x06000000 w1=0x%llX target=%p kind=pc", vp(&g_calls[0]),
             static_cast<unsigned long long>(leaf), vp(g_leaf)),
         12},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        testsupport::clearAllSwitches();
        testsupport::resetRendererModules();
        gfx_register_static_pc_dl(g_leaf, sizeof g_leaf);
        testsupport::setSwitch(r.sw, "1");
        const std::vector<std::string> lines = testsupport::linesWith(run(r.root, r.frames, r.firstFrame), r.prefix);
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front(), r.first);
        EXPECT_EQ(lines.size(), r.lines);
    }
}

TEST_F(PcWalkerDiag, NothingIsPrintedWithEverySwitchOff) {
    std::string out;
    for (Gfx* root : {g_matrices, g_images, g_arena}) out += run(root, 3);
    out += run(g_calls, 10, 488);
    for (const char* prefix : kPrefixes) EXPECT_EQ(testsupport::countOf(out, prefix), 0u) << prefix;
}
