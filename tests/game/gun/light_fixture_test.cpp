// What the rooms ask of the light fixtures: which textures are lights, and the switch that turns
// shootable lights off, read once for the run.
#include <gtest/gtest.h>

#include <cstdlib>

#include "game/gun/gun.h"
#include "support/switches.h"

namespace {

TEST(LightFixtures, TheTenLightTexturesAreLightsAndTheirNeighboursAreNot) {
    for (int32_t t : {201, 203, 205, 252, 254, 255, 256, 428, 982, 1383}) EXPECT_NE(check_if_imageID_is_light(t), 0) << t;
    for (int32_t t : {0, 200, 202, 204, 253, 257, 427, 429, 981, 1382, 1384, -201}) EXPECT_EQ(check_if_imageID_is_light(t), 0) << t;
}

TEST(LightFixtures, TheShootOutSwitchIsOnUnlessItBeginsWithZeroAndIsReadOnce) {
    const struct {
        const char* value; // null: not set
        int32_t on;
    } cases[] = {{nullptr, 1}, {"1", 1}, {"", 1}, {"yes", 1}, {"0", 0}, {"0x1", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        testsupport::setSwitch("HALVO_SHOOT_OUT_LIGHTS", c.value);
        EXPECT_EQ(halvo_shoot_out_lights_enabled(), c.on);
        // A later change of the environment is not seen.
        setenv("HALVO_SHOOT_OUT_LIGHTS", c.on ? "0" : "1", 1);
        EXPECT_EQ(halvo_shoot_out_lights_enabled(), c.on);
    }
    testsupport::setSwitch("HALVO_SHOOT_OUT_LIGHTS", nullptr);
}

} // namespace
