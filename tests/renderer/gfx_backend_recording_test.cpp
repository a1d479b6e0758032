// The recording backend: every call kept with its arguments, queries answered from what a test set.
#include <gtest/gtest.h>

#include "renderer/gfx_backend_recording.h"

namespace {

// Calls the recording backend through its function table and checks both the answers and the log.
// Answers are set first, the calls follow, and the recorded texts are compared last, because they
// accumulate from the reset onwards.
TEST(RecordingBackend, RecordsCallsAndAnswersQueries) {
    gfx_recording_reset();
    GfxBackendApi& api = gfx_recording_api;
    auto& a = gfx_recording_answers();
    a.upload_ok = false;
    a.program_inputs = 3;
    a.fb_w = 2;
    a.fb_h = 1;
    // Two RGB pixels in one row; pixel (1,0) starts at byte 3, which holds 4.
    a.fb_rgb = {1, 2, 3, 4, 5, 6};

    api.set_viewport(0, 0, 1280, 960);
    const uint32_t t1 = api.new_texture(), t2 = api.new_texture();
    EXPECT_NE(t1, t2);
    EXPECT_FALSE(api.upload_texture(nullptr, 4, 4));
    EXPECT_EQ(api.lookup_shader(7, 1), nullptr);
    GfxShaderProgram* p1 = api.create_and_load_new_shader(7, 1);
    GfxShaderProgram* p2 = api.create_and_load_new_shader(7, 2);
    EXPECT_EQ(api.lookup_shader(7, 2), p2);
    EXPECT_EQ(api.lookup_shader(7, 1), p1);
    uint8_t inputs = 0;
    // Both start true, so a false afterwards must have been written by the call.
    bool used[2] = {true, true};
    api.shader_get_info(p1, &inputs, used);
    EXPECT_EQ(inputs, 3);
    EXPECT_FALSE(used[0]);
    uint8_t px[6] = {};
    EXPECT_TRUE(api.read_framebuffer_rgb(1, 0, 1, 1, px));
    EXPECT_EQ(px[0], 4);
    api.set_depth_mode(true, false, true, false, 0xC00);

    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::set_viewport), std::vector<std::string>{"set_viewport(0,0,1280,960)"});
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::set_depth_mode), std::vector<std::string>{"set_depth_mode(1,0,1,0,3072)"});
    EXPECT_EQ(gfx_recording_texts(GfxRecSlot::create_and_load_new_shader),
              (std::vector<std::string>{"create_and_load_new_shader(7,1)", "create_and_load_new_shader(7,2)"}));
    // Queries are logged too: 1 viewport, 2 textures, 1 upload, 3 lookups, 2 creations, 1 info, 1
    // read and 1 depth mode make 12.
    EXPECT_EQ(gfx_recording_count(), 12u);
    EXPECT_EQ(gfx_recording_texts().front(), "set_viewport(0,0,1280,960)");
}

} // namespace
