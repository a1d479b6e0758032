// The drawing fixture walked by the frame driver on the recording backend: every node list reaches
// the console walker through the segments the model set, and a list outside the model's file, which
// drawing accepts, is followed only once its memory is registered.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_regions.h"
#include "tests/game/model/model_draw_scene.h"

using namespace modeltest;
namespace fxdraw = fixture::fxdraw;

namespace {

struct ModelDrawFrame : ModelTest {
    DrawScene s;
    size_t firstCall = 0; // the backend's first call of the last frame
    void SetUp() override {
        gfx_recording_reset();
        s.start(&gfx_recording_api);
    }
    // One frame; returns the renderer's standard error.
    std::string frame() {
        s.build();
        firstCall = gfx_recording_count();
        testing::internal::CaptureStderr();
        gfx_run_dl(s.root);
        return testing::internal::GetCapturedStderr();
    }
    // Triangles the backend was asked to draw in the last frame.
    int64_t trianglesDrawn() const {
        int64_t n = 0;
        for (size_t i = firstCall; i < std::min(gfx_recording_count(), GFX_REC_CAPACITY); ++i)
            if (gfx_recording_calls()[i].slot == GfxRecSlot::draw_triangles) n += gfx_recording_calls()[i].args[1];
        return n;
    }
};

} // namespace

TEST_F(ModelDrawFrame, EveryListOfTheModelReachesTheBackend) {
    frame();
    // Six DL triangles and the collision node's; the rotating-texture renderer is a stand-in.
    EXPECT_EQ(trianglesDrawn(), 7);
    EXPECT_EQ(g_resolve_failures[GFX_RESOLVE_PC_CALL_UNREGISTERED], 0u);
    EXPECT_EQ(g_bad_cmd_count, 0);
}

TEST_F(ModelDrawFrame, AListOutsideTheFileIsCalledButFollowedOnlyIntoRegisteredMemory) {
    // The collision node's replacement list lives outside the file, in memory nobody registered.
    const size_t bytes = 40;
    alignas(16) static uint8_t outside[64];
    std::memcpy(outside, s.blob(fxdraw::kColAltList), bytes);
    modelSetDlColRuntimePointers(&s.inst, s.c.node(fxdraw::kDlCol), s.blob(fxdraw::kColAltVertices), outside);
    std::string err = frame();
    bool called = false;
    for (const Gfx* g = s.root; g < s.ctx.gdl; ++g) called |= g->w0 == 0x06000000 && g->w1 == uint64_t(uintptr_t(outside));
    EXPECT_TRUE(called);
    EXPECT_EQ(g_resolve_failures[GFX_RESOLVE_PC_CALL_UNREGISTERED], 1u);
    EXPECT_EQ(trianglesDrawn(), 6);
    EXPECT_NE(err.find("[GFX-DL] unregistered addr="), std::string::npos) << err;

    // Registered as console list memory, it draws.
    gfx_register_qzo_dl_region(outside, bytes);
    frame();
    EXPECT_EQ(g_resolve_failures[GFX_RESOLVE_PC_CALL_UNREGISTERED], 0u);
    EXPECT_EQ(trianglesDrawn(), 7);
}
