// A vehicle's pose on its four wheel points, placed by the real stage load of the fixture stage: tilted
// onto the floors its wheels find, level at the floor under its prop when a wheel lies beyond a wall,
// and left alone when its model has no wheel points.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/lv/lv.h"
#include "game/memp/memp.h"
#include "game/ob/ob.h"
#include "game/obj/obj.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/tex/tex.h"
#include "game/vi/vi.h"
#include "platform/rom/rom.h"
#include "renderer/gfx_address_map.h"
#include "support/boot_fixture.h"
#include "support/player_standin.h"
#include "tools/fixture/fixture_model.h"
#include "tools/fixture/fixture_setup.h"
#include "tools/fixture/fixture_stage.h"

namespace {

using namespace fixture;
constexpr int32_t kStage = 34;
constexpr float kHeading = 0.5f;

class VehiclePose : public ::testing::Test {
protected:
    void TearDown() override { platformReleaseRom(); }

    // The fixture stage with one object at pad 1 (0, 0, 900 in a room 600 wide), loaded as the stage
    // loop loads it; the object.
    ObjectRecord* load(int model) {
        std::vector<uint32_t> w = fxObjectWords(39, uint16_t(model), 1);
        FxSetupOptions o = fxStageSetup();
        o.patternRecords = false;
        o.extraPropDefs = {w};
        Image img = testsupport::standardImage();
        EXPECT_TRUE(fxPutStageSetups(img, o, o)) << img.error;
        EXPECT_EQ(testsupport::bootImage(img), "");
        image_entries_load();
        EXPECT_TRUE(testsupport::freshPool());
        gfx_address_map_reset();
        viInit();
        viInitVideoSettings();
        testsupport::playerViewStandInReset();
        mempResetBank(MEMP_BANK_STAGE);
        obBlankResourcesLoadedInBank(MEMP_BANK_STAGE);
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(1);
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        lvlStageLoad(kStage);
        testing::internal::GetCapturedStderr();
        testing::internal::GetCapturedStdout();
        ObjectRecord* obj = setupCommandGetObject(kStage, 0);
        EXPECT_NE(obj, nullptr);
        EXPECT_NE(obj ? obj->prop : nullptr, nullptr);
        // The heading its AI would steer to.
        if (obj) reinterpret_cast<VehicleObject*>(obj)->heading = kHeading;
        return obj;
    }
};

void expectRow(const Mtxf& m, int r, Coord3d want, float scale) {
    EXPECT_NEAR(m.m[r][0], want.x * scale, 1e-4f) << "row " << r;
    EXPECT_NEAR(m.m[r][1], want.y * scale, 1e-4f) << "row " << r;
    EXPECT_NEAR(m.m[r][2], want.z * scale, 1e-4f) << "row " << r;
}

TEST_F(VehiclePose, OnAFlatFloorAllFourWheelsFindIt) {
    ObjectRecord* obj = load(kFxVehiclePropModel);
    ASSERT_TRUE(obj && obj->prop && obj->model);
    auto* vehicle = reinterpret_cast<VehicleObject*>(obj);
    const float s = obj->model->scale;
    EXPECT_EQ(vehicleUpdateGroundPose(vehicle), 1);
    expectRow(obj->mtx, 0, {std::cos(kHeading), 0, -std::sin(kHeading)}, s);
    expectRow(obj->mtx, 1, {0, 1, 0}, s);
    expectRow(obj->mtx, 2, {std::sin(kHeading), 0, std::cos(kHeading)}, s);
    // Its box's bottom (-10) and wheel 1's point (-5) are lifted onto the floor at 0.
    EXPECT_NEAR(obj->runtimepos.y, 15.0f * s, 1e-4f);
    EXPECT_EQ(obj->prop->pos.y, obj->runtimepos.y);
}

TEST_F(VehiclePose, AWheelBeyondAWallLeavesItLevelAtTheFloorUnderItsProp) {
    ObjectRecord* obj = load(kFxVehiclePropModel);
    ASSERT_TRUE(obj && obj->prop && obj->model);
    // Near the east wall (x 300): the right-hand wheels lie beyond it.
    obj->prop->pos.x = obj->runtimepos.x = 280.0f;
    obj->runtimepos.y = obj->prop->pos.y = 77.0f;
    const float s = obj->model->scale;
    EXPECT_EQ(vehicleUpdateGroundPose(reinterpret_cast<VehicleObject*>(obj)), 0);
    expectRow(obj->mtx, 1, {0, 1, 0}, s);
    expectRow(obj->mtx, 2, {std::sin(kHeading), 0, std::cos(kHeading)}, s);
    EXPECT_NEAR(obj->runtimepos.y, 0.0f - (-10.0f + -5.0f) * s, 1e-4f);
}

TEST_F(VehiclePose, AModelWithoutWheelPointsIsLeftAlone) {
    ObjectRecord* obj = load(kFxBoxPropModel);
    ASSERT_TRUE(obj && obj->prop);
    const Mtxf before = obj->mtx;
    const float y = obj->runtimepos.y;
    EXPECT_EQ(vehicleUpdateGroundPose(reinterpret_cast<VehicleObject*>(obj)), 0);
    EXPECT_EQ(obj->runtimepos.y, y);
    EXPECT_EQ(std::memcmp(&before, &obj->mtx, sizeof before), 0);
}

} // namespace
