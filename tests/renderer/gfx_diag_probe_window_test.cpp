// What the pixel probes and the capture read back from a real GL 3.3 context: a hand-built list
// with a textured triangle over the target, a triangle behind it and a degenerate one, and a
// translucent room batch that the flush defers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_batch.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_geometry.h"
#include "renderer/gfx_state.h"
#include "support/gfx_test_list.h"
#include "support/flat_window_test.h"
#include "support/gl_window.h"
#include "support/renderer_fixture.h"
#include "support/renderer_rooms.h"
#include "support/settings_override.h"
#include "support/switches.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"

namespace {

using testsupport::setSwitch;

using testsupport::listSettex;
using testsupport::listTri;
using testsupport::listVtx;

GfxVertex probeWinVertex(int16_t x, int16_t y, int16_t z, uint8_t r, uint8_t g, uint8_t b) {
    return testsupport::listVertex(x, y, r, g, b, z);
}

std::vector<nlohmann::json> probeLinesOf(const std::string& err, const std::string& tag) {
    std::vector<nlohmann::json> out;
    for (const std::string& l : testsupport::linesOf(err))
        if (l.rfind(tag + " ", 0) == 0) out.push_back(nlohmann::json::parse(l.substr(tag.size() + 1)));
    return out;
}

const testsupport::FixtureRooms& probeWinRooms() {
    static const testsupport::FixtureRooms r(8, 4);
    return r;
}

// Logical 320 x 240 on a 64 x 48 window: logical (100, 160) is framebuffer (20, 32), read back at (20, 15).
class ProbeWindow : public testsupport::FlatWindowTest {};

// A textured triangle over the target (near), a green one behind it (far, drawn after), a degenerate one.
void drawProbeList() {
    static const GfxVertex verts[9] = {
        probeWinVertex(-100, -100, -50, 255, 255, 255), probeWinVertex(100, -100, -50, 255, 255, 255),
        probeWinVertex(-100, 100, -50, 255, 255, 255),  probeWinVertex(-100, -100, 50, 255, 255, 255),
        probeWinVertex(100, -100, 50, 255, 255, 255),   probeWinVertex(-100, 100, 50, 255, 255, 255),
        probeWinVertex(-50, -50, 0, 255, 0, 0),         probeWinVertex(0, 0, 0, 255, 0, 0),
        probeWinVertex(50, 50, 0, 255, 0, 0),
    };
    zlu.combine_mode = uint64_t(1) << 13 | uint64_t(1) << 25; // texel 0, colour and alpha
    zlu.other_mode_l = zlu.other_mode_l_effective = 0x30;     // depth compare and update
    zcu.geometry_mode = 0x1;
    Gfx list[] = {listVtx(verts, 9), listSettex(4), listTri(0, 1, 2), listSettex(5),
                  listTri(3, 4, 5),  listTri(6, 7, 8), gfxMakeCommand(G_ENDDL)};
    gfx_run_dl(list);
}

TEST_F(ProbeWindow, TriangleProbeReadsWhatEachTriangleDid) {
    setSwitch("HALVO_TRACE_TRI_PIXEL", "1");
    setSwitch("HALVO_TRACE_TRI_PIXEL_X", "100");
    setSwitch("HALVO_TRACE_TRI_PIXEL_Y", "160");
    setSwitch("HALVO_TRACE_TRI_PIXEL_INSIDE_ONLY", "0");
    const auto lines = probeLinesOf(testsupport::captured([] { drawProbeList(); }), "[TRI-PIXEL]");
    ASSERT_EQ(lines.size(), 3u);
    for (const auto& j : lines) {
        EXPECT_EQ(j["status"], "ok");
        EXPECT_EQ(j["fb"], nlohmann::json::array({20, 32}));
        EXPECT_EQ(j["gl"], nlohmann::json::array({20, 15}));
        for (int k = 0; k < 3; k++)
            EXPECT_EQ(j["delta"][k].get<int>(), j["post"][k].get<int>() - j["pre"][k].get<int>());
    }
    // The textured triangle turns the clear colour blue.
    EXPECT_EQ(lines[0]["inside"], 1);
    EXPECT_EQ(lines[0]["texnum"], 4);
    EXPECT_EQ(lines[0]["wh"], nlohmann::json::array({4, 4}));
    EXPECT_EQ(lines[0]["changed"], 1);
    EXPECT_LT(lines[0]["pre"][2].get<int>(), 40);
    EXPECT_GT(lines[0]["post"][2].get<int>(), 200);
    EXPECT_LT(lines[0]["post"][1].get<int>(), 40);
    // The one behind fails the depth test; the degenerate one covers nothing.
    EXPECT_EQ(lines[1]["inside"], 1);
    EXPECT_EQ(lines[1]["texnum"], 5);
    EXPECT_EQ(lines[1]["changed"], 0);
    EXPECT_EQ(lines[2]["inside"], 0);
    EXPECT_EQ(lines[2]["changed"], 0);
    EXPECT_EQ(lines[2]["pre"], lines[0]["post"]);
}

// The picture is the same with the probe as without it.
TEST_F(ProbeWindow, ProbedPictureIsUnchanged) {
    drawProbeList();
    const uint32_t plain[2] = {win_.readPixel(20, 15), win_.readPixel(50, 40)};
    setSwitch("HALVO_TRACE_TRI_PIXEL", "1");
    setSwitch("HALVO_TRACE_TRI_PIXEL_X", "100");
    setSwitch("HALVO_TRACE_TRI_PIXEL_Y", "160");
    setSwitch("HALVO_TRACE_SETTEX_FB_CAPTURE", "1");
    testsupport::captured([] { drawProbeList(); });
    EXPECT_EQ(win_.readPixel(20, 15), plain[0]);
    EXPECT_EQ(win_.readPixel(50, 40), plain[1]);
}

// A translucent room batch deferred by the flush, drawn in a frame as the frame driver draws it.
TEST_F(ProbeWindow, DeferredBatchProbeReadsTheBlendedPixel) {
    drawProbeList(); // sizes the scene as a frame does
    setSwitch("HALVO_TRACE_ROOM_XLU_DEFER_PIXEL", "1");
    setSwitch("HALVO_TRACE_ROOM_XLU_DEFER_PIXEL_X", "60");
    setSwitch("HALVO_TRACE_ROOM_XLU_DEFER_PIXEL_Y", "180");
    probeWinRooms().install();
    const std::string err = testsupport::captured([] {
        gfx_rapi->start_frame();
        gfx_state_forget_sent_state();
        g_diag_current_cmd_addr = probeWinRooms().secondaryCmd(7, 0);
        zcu.level_is_room[0] = 1;
        zcu.geometry_mode = 0x1;
        zlu.combine_mode = uint64_t(4) << 13 | uint64_t(4) << 25; // shade
        zlu.other_mode_l = zlu.other_mode_l_effective = 0x00504A50u;
        GfxLoadedVertex v[3]{};
        const float xy[3][2] = {{-1, -1}, {1, -1}, {-1, 1}};
        for (int i = 0; i < 3; i++) {
            v[i].x = xy[i][0];
            v[i].y = xy[i][1];
            v[i].z = 0.0f;
            v[i].w = 1.0f;
            v[i].r = 255;
            v[i].a = 128;
        }
        GfxTriMetrics m{};
        gfx_tri_compute_ndc_metrics(&v[0], &v[1], &v[2], &m);
        gfx_emit_accepted_triangle(&v[0], &v[1], &v[2], 0, 0, &m);
        gfx_flush();
        EXPECT_EQ(room_xlu_deferred_count, 1u);
        gfx_room_xlu_deferred_draw_pending();
        g_diag_current_cmd_addr = nullptr;
        gfx_rapi->end_frame();
    });
    const auto lines = probeLinesOf(err, "[ROOM-XLU-DEFER-PIXEL]");
    ASSERT_EQ(lines.size(), 1u) << err;
    EXPECT_EQ(lines[0]["status"], "ok");
    EXPECT_EQ(lines[0]["inside_bbox"], 1);
    EXPECT_EQ(lines[0]["gl"], nlohmann::json::array({12, 11}));
    // Half-transparent red over the clear colour.
    EXPECT_EQ(lines[0]["changed"], 1);
    EXPECT_GT(lines[0]["delta"][0].get<int>(), 60);
    EXPECT_LT(lines[0]["post"][0].get<int>(), 250);
}

// The capture's files against the picture: the textured triangle covers the lower-left half of its
// box, so the file's top-right corner is clear and its bottom-left corner blue.
TEST_F(ProbeWindow, CaptureFilesShowTheRectangleUpright) {
    testsupport::TempDir dir;
    setSwitch("HALVO_TRACE_SETTEX_FB_CAPTURE", "1");
    setSwitch("HALVO_TRACE_SETTEX_FB_CAPTURE_PAD", "0");
    setSwitch("HALVO_TRACE_SETTEX_FB_CAPTURE_DIR", dir.str().c_str());
    setSwitch("HALVO_TRACE_SETTEX_FB_CAPTURE_TEXNUM", "4");
    const std::string err = testsupport::captured([] { drawProbeList(); });
    std::string line;
    for (const std::string& l : testsupport::linesOf(err))
        if (l.rfind("[SETTEX-FB-CAPTURE] ", 0) == 0) line = l;
    ASSERT_NE(line.find("status=ok"), std::string::npos) << err;
    EXPECT_NE(line.find(" rect=[0,0,64,48] gl_rect=[0,0,64,48] "), std::string::npos) << line;
    const size_t at = line.find(" post_ppm=");
    ASSERT_NE(at, std::string::npos);
    const std::string post = line.substr(at + 10);
    const std::string bytes = testsupport::readFile(post);
    const std::string header = std::string("P6") + "\x0a" + "64 48\x0a" + "255\x0a";
    ASSERT_EQ(bytes.size(), header.size() + 64u * 48u * 3u) << post;
    auto filePx = [&](int x, int y) {
        const size_t o = header.size() + (size_t(y) * 64 + x) * 3;
        return std::array<int, 3>{uint8_t(bytes[o]), uint8_t(bytes[o + 1]), uint8_t(bytes[o + 2])};
    };
    const auto topRight = filePx(60, 2), bottomLeft = filePx(3, 45);
    EXPECT_LT(topRight[2], 40);
    EXPECT_GT(bottomLeft[2], 200);
    // The same corners of the window (read back from the bottom).
    EXPECT_LT(win_.readPixel(60, 45) >> 8 & 0xFF, 40u);
    EXPECT_GT(win_.readPixel(3, 2) >> 8 & 0xFF, 200u);
}

} // namespace
