// The textured-triangle probe against a real GL 3.3 context: for the filter the renderer chose, the
// CPU model's fragment is what the generated shader wrote.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "renderer/gfx_frame.h"
#include "renderer/gfx_state.h"
#include "support/flat_window_test.h"
#include "support/gfx_test_list.h"
#include "support/switches.h"
#include "support/text_lines.h"

namespace {

using testsupport::setSwitch;

// Texture 6: 4 x 4 RGBA16 texels, each one different.
bool gradientTexture(uint32_t n, GfxTexPoolHit* out) {
    static const std::array<uint16_t, 128> texels = [] {
        std::array<uint16_t, 128> t{};
        for (int y = 0; y < 4; y++)
            for (int x = 0; x < 4; x++)
                t[size_t(y * 4 + x)] = uint16_t((x * 8 + 2) << 11 | (y * 8 + 3) << 6 | (16 - x * 3) << 1 | 1);
        return t;
    }();
    if (n != 6) return false;
    *out = GfxTexPoolHit{reinterpret_cast<uintptr_t>(texels.data()), 0, 4, 4, 0, 2, false, 0};
    return true;
}

class SettexProbeWindow : public testsupport::FlatWindowTest {
protected:
    void SetUp() override {
        FlatWindowTest::SetUp();
        testsupport::rendererGame().texPoolLoadNumber = gradientTexture;
    }
};

// (texel0 - texel1) x shade + texel1, one cycle, opaque: both units sample the bound texture.
constexpr uint64_t kTwoUnitWord = 1u | 2u << 4 | 4u << 8 | 2u << 13 | 7u << 16 | 7u << 19 | 7u << 22 | 1u << 25;

// The lower-left half of the view, the texture once across it, shaded (200, 120, 255).
void drawTexturedHalf(uint32_t filterBits) {
    auto vtx = [](int16_t x, int16_t y) {
        GfxVertex v = testsupport::listVertex(x, y, 200, 120, 255);
        v.s = int16_t((x + 100) * 128 / 200);
        v.t = int16_t((100 - y) * 128 / 200);
        return v;
    };
    static GfxVertex verts[3];
    verts[0] = vtx(-100, -100);
    verts[1] = vtx(100, -100);
    verts[2] = vtx(-100, 100);
    zlu.combine_mode = kTwoUnitWord;
    zlu.other_mode_l = zlu.other_mode_l_effective = 0;
    zlu.other_mode_h = 1u << 19 | filterBits;
    zcu.texture_scale_s = zcu.texture_scale_t = 0xFFFF;
    zcu.geometry_mode = 0;
    Gfx list[] = {testsupport::listVtx(verts, 3), testsupport::listSettex(6), testsupport::listTri(0, 1, 2),
                  gfxMakeCommand(G_ENDDL)};
    gfx_run_dl(list);
}

TEST_F(SettexProbeWindow, PredictedFragmentForTheChosenFilterMatchesThePixel) {
    struct Case {
        const char* name;
        uint32_t filterBits;
        int x, y;
    };
    // A framebuffer pixel covers 5 x 5 logical ones: targets at 5k + 2 share its centre, so the model
    // samples where the shader did.
    const Case cases[] = {
        {"point", 0, 102, 162},
        {"bilinear", 0x2000, 102, 162},
        {"bilinear across the wrapped edge", 0x2000, 32, 212},
    };
    for (const Case& c : cases) {
        SetUp();
        setSwitch("HALVO_TRACE_SETTEX_PIXEL", "1");
        setSwitch("HALVO_TRACE_SETTEX_PIXEL_X", std::to_string(c.x).c_str());
        setSwitch("HALVO_TRACE_SETTEX_PIXEL_Y", std::to_string(c.y).c_str());
        const uint32_t bits = c.filterBits;
        const std::string err = testsupport::captured([bits] { drawTexturedHalf(bits); });
        std::vector<nlohmann::json> lines;
        for (const std::string& l : testsupport::linesOf(err))
            if (l.rfind("[SETTEX-PIXEL] ", 0) == 0) lines.push_back(nlohmann::json::parse(l.substr(15)));
        ASSERT_EQ(lines.size(), 1u) << c.name << "\n" << err;
        const nlohmann::json& j = lines[0];
        ASSERT_EQ(j["status"], "ok") << c.name;
        EXPECT_EQ(j["texnum"], 6) << c.name;
        EXPECT_EQ(j["src_valid"], 1) << c.name;
        const uint32_t opts = std::stoul(j["opts"].get<std::string>(), nullptr, 16);
        const char* chosen = (opts & 0x1000) ? "shaderP_frag" : (c.filterBits ? "shaderL_frag" : "shaderN_frag");
        for (int k = 0; k < 3; k++)
            EXPECT_NEAR(j[chosen][k].get<int>(), j["post"][k].get<int>(), 1)
                << c.name << " " << chosen << " channel " << k << "\n" << j.dump();
        EXPECT_EQ(j["changed"], 1) << c.name;
        TearDown();
    }
}

} // namespace
