// The built program on the fixture stage whose tagged object explodes when destroyed: the automation
// destroys it, a picture soon after shows fire around it (the textured billboards, and the octagons
// when those are switched on) and one after the explosion the scorch mark's dark grey on the floor;
// the same run without the damage shows neither.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/bmp_picture.h"
#include "support/run_program.h"
#include "support/stage_run.h"
#include "support/standard_image.h"
#include "tools/fixture/fixture_stage.h"

namespace {

constexpr int kDamageFrame = 30;

struct Counts {
    int fire = -1;     // orange: red high, green between, little blue
    int darkGrey = -1; // near-black greys, as the scorch draws
};

Counts count(const std::string& bmp) {
    Counts c;
    const testsupport::BmpPicture pic(bmp);
    if (!pic.ok()) return c;
    c.fire = c.darkGrey = 0;
    for (int y = 0; y < pic.height(); ++y)
        for (int x = 0; x < pic.width(); ++x) {
            const auto [r, g, b] = pic.at(x, y);
            if (r > 170 && g > 70 && g < r - 50 && b < g) ++c.fire;
            if (r < 70 && g < 70 && b < 70 && r > 4 && std::abs(r - g) < 14 && std::abs(g - b) < 14) ++c.darkGrey;
        }
    return c;
}

Counts run(bool damage, int frame, bool octagons = false) {
    fixture::Image img = testsupport::standardImage();
    EXPECT_TRUE(fixture::fxPutStageSetups(img, fixture::fxExplodingStageSetup(), fixture::fxStageMpSetup()))
        << img.error;
    testsupport::ProgramOptions options;
    options.setEnv = {"SDL_AUDIODRIVER=dummy"};
    options.unsetEnv = {"HALVO_AUTO_DAMAGE_TAG", "HALVO_AUTO_DAMAGE_TAG_FRAME", "HALVO_AUTO_DAMAGE_TAG_AMOUNT",
                        "HALVO_DISABLE_SCORCH_MARKS", "HALVO_ORIGINAL_EXPLOSION_TEXTURES"};
    if (octagons)
        options.setEnv.push_back("HALVO_NATIVE_EXPLOSION_FALLBACK=1");
    else
        options.unsetEnv.push_back("HALVO_NATIVE_EXPLOSION_FALLBACK");
    if (damage) {
        options.setEnv.push_back("HALVO_AUTO_DAMAGE_TAG=1");
        options.setEnv.push_back("HALVO_AUTO_DAMAGE_TAG_FRAME=" + std::to_string(kDamageFrame));
        options.setEnv.push_back("HALVO_AUTO_DAMAGE_TAG_AMOUNT=100");
    }
    testsupport::ProgramRun r;
    const Counts c = count(testsupport::smallStageShot(img, frame, options, &r));
    EXPECT_GE(c.fire, 0) << r.log;
    return c;
}

TEST(ExplosionProgram, TheDestroyedObjectBurnsAndLeavesAScorchOnTheFloor) {
    const Counts before = run(false, kDamageFrame + 8);
    const Counts burning = run(true, kDamageFrame + 8);
    const Counts octagons = run(true, kDamageFrame + 8, true);
    const Counts after = run(true, kDamageFrame + 170);
    // The textured fire is the shape times the fixture's orange colour texture: dark when either is lost.
    EXPECT_GT(burning.fire, before.fire + 20) << "textured fire around the object";
    EXPECT_GT(octagons.fire, before.fire + 20) << "octagon fire around the object";
    EXPECT_GT(after.darkGrey, before.darkGrey + 20) << "the scorch's dark grey";
}

} // namespace
