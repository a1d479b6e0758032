// The built program on the fixture stage whose tagged object explodes when destroyed: the automation
// destroys it, a picture soon after shows fire around it (drawn as octagons) and one after the explosion
// the scorch mark's dark grey on the floor; the same run without the damage shows neither.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/run_program.h"
#include "support/standard_image.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_stage.h"

namespace {

constexpr int kDamageFrame = 30;

uint32_t le32(const std::string& s, size_t at) {
    return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
           uint32_t(uint8_t(s[at + 3])) << 24;
}

struct Counts {
    int fire = -1;     // orange: red high, green between, little blue
    int darkGrey = -1; // near-black greys, as the scorch draws
};

Counts count(const std::string& bmp) {
    Counts c;
    if (bmp.size() < 54 || bmp.compare(0, 2, "BM") != 0) return c;
    const int w = int(le32(bmp, 18)), h = int(le32(bmp, 22));
    const size_t row = (size_t(w) * 3 + 3) & ~size_t(3);
    if (w <= 0 || h <= 0 || bmp.size() < 54 + row * size_t(h)) return c;
    c.fire = c.darkGrey = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t at = 54 + size_t(y) * row + size_t(x) * 3;
            const int b = uint8_t(bmp[at]), g = uint8_t(bmp[at + 1]), r = uint8_t(bmp[at + 2]);
            if (r > 170 && g > 70 && g < r - 50 && b < g) ++c.fire;
            if (r < 70 && g < 70 && b < 70 && r > 4 && std::abs(r - g) < 14 && std::abs(g - b) < 14) ++c.darkGrey;
        }
    return c;
}

Counts run(bool damage, int frame) {
    testsupport::TempDir dir;
    fixture::Image img = testsupport::standardImage();
    EXPECT_TRUE(fixture::fxPutStageSetups(img, fixture::fxExplodingStageSetup(), fixture::fxStageMpSetup()))
        << img.error;
    std::string err;
    EXPECT_TRUE(fixture::fxWriteFile(img, (dir / "fixture.z64").string(), fixture::ByteOrder::Z64, &err)) << err;
    testsupport::ProgramOptions options;
    // The shaded octagons: their orange does not depend on how the renderer blends the fire textures.
    options.setEnv = {"SDL_AUDIODRIVER=dummy", "HALVO_NATIVE_EXPLOSION_FALLBACK=1"};
    options.unsetEnv = {"HALVO_AUTO_DAMAGE_TAG", "HALVO_AUTO_DAMAGE_TAG_FRAME", "HALVO_AUTO_DAMAGE_TAG_AMOUNT",
                        "HALVO_DISABLE_SCORCH_MARKS", "HALVO_ORIGINAL_EXPLOSION_TEXTURES"};
    if (damage) {
        options.setEnv.push_back("HALVO_AUTO_DAMAGE_TAG=1");
        options.setEnv.push_back("HALVO_AUTO_DAMAGE_TAG_FRAME=" + std::to_string(kDamageFrame));
        options.setEnv.push_back("HALVO_AUTO_DAMAGE_TAG_AMOUNT=100");
    }
    const testsupport::ProgramRun r = testsupport::runProgram(
        dir.str(),
        {"fixture.z64", "--savedir", ".", "--level", "facility", "--deterministic", "--screenshot-frame",
         std::to_string(frame), "--screenshot-exit", "--config-override", "Video.RemasterFX=0", "--config-override",
         "Video.WindowWidth=320", "--config-override", "Video.WindowHeight=240", "--config-override",
         "Video.RenderScale=1"},
        options);
    EXPECT_EQ(r.exitCode, 0) << r.log;
    const Counts c = count(testsupport::readFile(dir / "screenshot_000.bmp"));
    EXPECT_GE(c.fire, 0) << r.log;
    return c;
}

TEST(ExplosionProgram, TheDestroyedObjectBurnsAndLeavesAScorchOnTheFloor) {
    const Counts before = run(false, kDamageFrame + 8);
    const Counts burning = run(true, kDamageFrame + 8);
    const Counts after = run(true, kDamageFrame + 170);
    EXPECT_GT(burning.fire, before.fire + 20) << "fire around the object";
    EXPECT_GT(after.darkGrey, before.darkGrey + 20) << "the scorch's dark grey";
}

} // namespace
