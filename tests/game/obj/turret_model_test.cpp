// The fixture stage's surveillance camera and automatic guns, loaded with their models through the
// stage loader and drawn through the object tick under an identity view: the camera's head at its last
// yaw, the gun's part matrices and its muzzles, and the gun's pose trace.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/dyn/dyn.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "support/ai_run.h"
#include "support/gun_stage.h"
#include "support/prop_stage.h"
#include "support/switches.h"
#include "tools/fixture/fixture_model.h"

namespace {

namespace fs = fixture::fxstage;

Coord3d apply(const Mtxf& m, const float (&p)[3]) {
    Coord3d out;
    for (int c = 0; c < 3; ++c) (&out.x)[c] = p[0] * m.m[0][c] + p[1] * m.m[1][c] + p[2] * m.m[2][c] + m.m[3][c];
    return out;
}
Coord3d translation(const Mtxf& m) { return {m.m[3][0], m.m[3][1], m.m[3][2]}; }

void expectNear(const Coord3d& a, const Coord3d& b, float tolerance = 1e-3f) {
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

class TurretModelTest : public AiRunTest {
protected:
    void SetUp() override {
        Mtxf* worldToCam = camGetWorldToScreenMtxf();
        Mtxf* camToWorld = currentPlayerGetMatrix10D4();
        // The records a test adds follow the stage's own and the second guard.
        load({}, std::move(extraRecords_));
        dynInitMemory();
        matrix_4x4_set_identity(&identity_);
        savedWorldToCam_ = worldToCam;
        savedCamToWorld_ = camToWorld;
        currentPlayerSetMatrix10CC(&identity_);
        currentPlayerSetMatrix10D4(&identity_);
        savedClock_ = g_ClockTimer;
        savedDelta_ = g_GlobalTimerDelta;
        g_ClockTimer = 1;
        g_GlobalTimerDelta = 1.0f;
        g_GlobalTimer = 1000;
    }
    void TearDown() override {
        currentPlayerSetMatrix10CC(savedWorldToCam_);
        currentPlayerSetMatrix10D4(savedCamToWorld_);
        g_ClockTimer = savedClock_;
        g_GlobalTimerDelta = savedDelta_;
        AiRunTest::TearDown();
    }

    template <typename T>
    T* record(int32_t index) {
        ObjectRecord* o = setupCommandGetObject(testsupport::kPropStage, index);
        EXPECT_NE(o, nullptr);
        if (!o) return nullptr;
        EXPECT_NE(o->prop, nullptr);
        EXPECT_NE(o->model, nullptr);
        // Drawn whatever the view, so every tick builds its part matrices.
        o->flags2 |= OBJFLAG2_ALWAYS_VISIBLE;
        return reinterpret_cast<T*>(o);
    }
    // One frame of the object's tick, its matrices from a fresh frame's memory.
    Mtxf* parts(ObjectRecord& o) {
        dynSwapBuffers();
        object_interaction(o.prop);
        EXPECT_TRUE(o.prop->flags & PROPFLAG_ONSCREEN);
        EXPECT_NE(o.model->renderPos, nullptr);
        return o.model->renderPos ? o.model->renderPos : none_;
    }
    // Out of every gun's range, so a gun switched on holds still and does not fire by itself.
    void playerAway() { get_curplayer_positiondata()->pos = {0.0f, 0.0f, 2300.0f}; }

    std::vector<std::vector<uint32_t>> extraRecords_;
    Mtxf identity_{};
    Mtxf none_[8]{}; // what a failed tick hands back, so a test fails rather than crashes
    Mtxf* savedWorldToCam_ = nullptr;
    Mtxf* savedCamToWorld_ = nullptr;
    int32_t savedClock_ = 0;
    float savedDelta_ = 0.0f;
};

// The head turns about y by the yaw at the lens point; switched off, the sweep stops and the head stays
// drawn at the yaw it had reached.
TEST_F(TurretModelTest, ASwitchedOffCameraDrawsItsHeadAtTheLastYaw) {
    auto* cam = record<CctvObject>(fs::kCamera.record);
    ASSERT_TRUE(cam && cam->base.model && cam->base.model->header);
    ASSERT_EQ(cam->base.model->header->skeleton, modelfmt::skeleton(modelfmt::kSkeletonCctv));
    EXPECT_EQ(cam->base.flags & fs::kSwitchedOff, fs::kSwitchedOff);
    EXPECT_NEAR(cam->yaw, fs::kCameraYaw * gmath::kTwoPi, 1e-5f);

    // At yaw 0 for reference.
    cam->yaw = 0.0f;
    const Mtxf atZero = parts(cam->base)[1];
    const Coord3d lens = {cam->base.runtimepos.x + fixture::fxcctv::kLens[0] * cam->base.mtx.m[0][0] +
                              fixture::fxcctv::kLens[1] * cam->base.mtx.m[1][0] + fixture::fxcctv::kLens[2] * cam->base.mtx.m[2][0],
                          cam->base.runtimepos.y + fixture::fxcctv::kLens[0] * cam->base.mtx.m[0][1] +
                              fixture::fxcctv::kLens[1] * cam->base.mtx.m[1][1] + fixture::fxcctv::kLens[2] * cam->base.mtx.m[2][1],
                          cam->base.runtimepos.z + fixture::fxcctv::kLens[0] * cam->base.mtx.m[0][2] +
                              fixture::fxcctv::kLens[1] * cam->base.mtx.m[1][2] + fixture::fxcctv::kLens[2] * cam->base.mtx.m[2][2]};
    expectNear(translation(atZero), lens);

    // Switched on with a lower limit, it sweeps down; switched off again it keeps the yaw it reached.
    cam->base.flags &= ~fs::kSwitchedOff;
    cam->yaw = cam->yawLimit1;
    cam->yawLimit0 = 0.0f;
    cam->yawMaxSpeed = 0.01f;
    for (int i = 0; i < 40; ++i) parts(cam->base);
    const float last = cam->yaw;
    ASSERT_LT(last, cam->yawLimit1) << "the head swept";
    ASSERT_GT(last, 0.0f);
    cam->base.flags |= fs::kSwitchedOff;
    Mtxf head{};
    for (int i = 0; i < 40; ++i) head = parts(cam->base)[1];
    EXPECT_EQ(cam->yaw, last);

    // The head is the yaw-0 head turned about y by the last yaw, still at the lens.
    Mtxf turn, expected;
    matrix_4x4_set_rotation_around_y(last, &turn);
    matrix_4x4_multiply(&turn, &atZero, &expected);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(head.m[r][c], expected.m[r][c], 1e-4f) << r << "," << c;
    expectNear(translation(head), lens);
}

// The monitor trace names the camera's model file, its look pad and where the head is drawn.
TEST_F(TurretModelTest, TheCameraHeadWritesItsMonitorTraceLine) {
    testsupport::ScopedSwitch trace("HALVO_MONITOR_TRACE", "1");
    auto* cam = record<CctvObject>(fs::kCamera.record);
    ASSERT_TRUE(cam && cam->base.model);
    testing::internal::CaptureStderr();
    const Mtxf head = parts(cam->base)[1];
    const std::string err = testing::internal::GetCapturedStderr();
    char at[96];
    std::snprintf(at, sizeof at, "screenPos=(%.2f,%.2f,%.2f)", double(head.m[3][0]), double(head.m[3][1]),
                  double(head.m[3][2]));
    EXPECT_NE(err.find("[MONITOR_TRACE] kind=cctv obj=" + std::to_string(cam->base.modelnum)), std::string::npos) << err;
    EXPECT_NE(err.find(std::string(" name=") + fixture::kFxCctvModelFile + " switch0="), std::string::npos) << err;
    EXPECT_NE(err.find(std::string(" targetPad=0 ") + at), std::string::npos) << err;
}

// The base turns with the yaw at its place, the barrel pitches on the base, the spinning groups turn
// about the barrel's axis at the muzzles and the fixed part does not spin.
TEST_F(TurretModelTest, TheGunsPartsFollowYawPitchAndBarrelSpin) {
    using namespace fixture::fxautogun;
    playerAway();
    auto* gun = record<AutogunObject>(fs::kAutogun.record);
    ASSERT_TRUE(gun && gun->base.model && gun->base.model->header);
    ASSERT_EQ(modelGetRenderPosCount(gun->base.model), kMatrices);
    gun->base.flags &= ~fs::kSwitchedOff;
    gun->restYaw = gun->yaw = 0.3f;
    gun->targetPitch = gun->pitch = 0.2f;
    gun->barrelAngle = 0.0f;
    const Mtxf* m = parts(gun->base);
    ASSERT_EQ(gun->yaw, 0.3f) << "at rest, it holds still";
    ASSERT_EQ(gun->barrelAngle, 0.0f);
    const std::vector<Mtxf> still(m, m + kMatrices);

    Coord3d placed = {kBaseAt[0], kBaseAt[1], kBaseAt[2]};
    mtx4TransformVecInPlace(&gun->base.mtx, &placed);
    const Coord3d base = {placed.x + gun->base.runtimepos.x, placed.y + gun->base.runtimepos.y, placed.z + gun->base.runtimepos.z};
    expectNear(translation(still[1]), base);
    // Turned by yaw + pi/2 about y, the base's x axis lies level against the heading, so the barrels
    // point along the heading.
    const Coord3d heading = {std::sin(0.3f), 0.0f, std::cos(0.3f)};
    EXPECT_NEAR(still[1].m[0][1], 0.0f, 1e-5f);
    EXPECT_NEAR(still[1].m[0][0] * heading.x + still[1].m[0][2] * heading.z, -1.0f, 1e-5f);
    // The barrel sits on the base and is tilted by the pitch out of the base's level plane.
    expectNear(translation(still[2]), apply(still[1], kBarrelAt));
    EXPECT_NEAR(std::fabs(still[2].m[0][1]), std::sin(0.2f), 1e-4f);
    expectNear(translation(still[3]), apply(still[2], kMuzzleA));
    expectNear(translation(still[5]), apply(still[2], kMuzzleB));
    expectNear(translation(still[4]), translation(still[2]));

    gun->barrelAngle = 0.5f;
    gun->barrelSpeed = 0.0f;
    m = parts(gun->base);
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[4].m[r][c], still[4].m[r][c], 1e-4f) << "the fixed part";
    // The spinning groups turned about the barrel's x axis: their y axes moved, their x axes did not, and
    // they stayed at the muzzles.
    for (int n : {3, 5}) {
        SCOPED_TRACE(n);
        float dot = 0.0f;
        for (int c = 0; c < 3; ++c) dot += m[n].m[1][c] * still[n].m[1][c];
        EXPECT_NEAR(dot, std::cos(0.5f), 1e-4f);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(m[n].m[0][c], still[n].m[0][c], 1e-4f);
        expectNear(translation(m[n]), translation(still[n]));
    }
}

// Where each shot of six firing frames hit the side wall, with the flash byte of switch node 5.
struct Shots {
    std::vector<Coord3d> sparks;
    std::vector<int> flash;
};

class TurretMuzzleTest : public TurretModelTest {
protected:
    void SetUp() override {
        // On the start pad: a gun of the one-muzzle model, and one of the crate's, which has no switches.
        extraRecords_.push_back(fixture::fxObjectWords(13, uint16_t(fixture::kFxOneMuzzleAutogunPropModel), 0));
        extraRecords_.push_back(fixture::fxObjectWords(13, uint16_t(fixture::kFxCratePropModel), 0));
        TurretModelTest::SetUp();
    }
    Shots fire(AutogunObject* gun) {
        Shots out;
        gun->base.flags &= ~fs::kSwitchedOff;
        gun->restYaw = gun->yaw = gmath::kPi / 2.0f; // at the +x wall
        gun->targetPitch = gun->pitch = 0.0f;
        gun->nextSoundTime = 1 << 30; // no sound
        for (int i = 0; i < 6; ++i) {
            ++g_GlobalTimer;
            gun->firing = 0;
            parts(gun->base);
            gun->firing = 1;
            testsupport::gunStageReset();
            autogunFire(gun);
            for (const SparkRecord* spark : testsupport::liveSparks()) out.sparks.push_back(spark->pos);
            ModelNode* node = modelGetSwitchNodeSafe(gun->base.model->header, 5);
            out.flash.push_back(node ? *static_cast<uint8_t*>(modelGetNodeRwData(gun->base.model, node)) : -1);
        }
        return out;
    }
};

// With switch node 5 the gun fires every frame, its shots leaving from the two muzzles in turn and the
// flash on every other frame; without it, every other frame from the one muzzle.
TEST_F(TurretMuzzleTest, TheSecondMuzzleDoublesTheRateAndAlternates) {
    playerAway();
    auto* two = record<AutogunObject>(fs::kAutogun.record);
    auto* one = record<AutogunObject>(fs::kListRecords + 1);
    ASSERT_TRUE(two && one && one->base.model);
    ASSERT_EQ(one->base.type, 13);
    ASSERT_EQ(modelGetSwitchNodeSafe(one->base.model->header, 5), nullptr);

    const Shots a = fire(two);
    ASSERT_EQ(a.sparks.size(), 6u) << "every frame";
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(a.sparks[i].x, a.sparks[0].x, 1e-2f) << "the same wall";
        expectNear(a.sparks[i], a.sparks[i & 1], 1e-2f);
        EXPECT_EQ(a.flash[i], i & 1 ? 1 : 0) << "flash A on the frames whose toggle is 0";
    }
    const float dy = a.sparks[1].y - a.sparks[0].y, dz = a.sparks[1].z - a.sparks[0].z;
    EXPECT_NEAR(std::sqrt(dy * dy + dz * dz), fixture::fxautogun::kMuzzleA[2] - fixture::fxautogun::kMuzzleB[2], 0.05f)
        << "the muzzles lie that far apart";

    const Shots b = fire(one);
    ASSERT_EQ(b.sparks.size(), 3u) << "every other frame";
    for (const Coord3d& s : b.sparks) expectNear(s, b.sparks[0], 1e-2f);
    for (int f : b.flash) EXPECT_EQ(f, -1);
}

// Pose lines go to models named for the channel only: the fixture gun's file name prints nothing until
// the model carries such a name; a model without the base and barrel switches prints the missing layout
// and draws its parts at identity.
TEST_F(TurretMuzzleTest, ThePoseTracePrintsForNamedGunsOnly) {
    testsupport::ScopedSwitch trace("HALVO_TRACE_AUTOGUN_POSE", "1");
    playerAway();
    auto* gun = record<AutogunObject>(fs::kAutogun.record);
    ASSERT_TRUE(gun && gun->base.model);
    ModelFileHeader* header = gun->base.model->header;
    testing::internal::CaptureStderr();
    parts(gun->base);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    const char* fileName = header->name;
    header->name = "roofgun_test";
    testing::internal::CaptureStderr();
    const Mtxf* m = parts(gun->base);
    const std::string err = testing::internal::GetCapturedStderr();
    header->name = fileName;
    char want[256];
    std::snprintf(want, sizeof want,
                  "[AUTOGUN_POSE] name=roofgun_test model=%p layout=ok base=(0.00,20.00,0.00) barrel=(0.00,15.00,0.00) "
                  "slot0_t=(%.2f,%.2f,%.2f) slot1_t=(%.2f,%.2f,%.2f) slot1_r0=(%.4f,%.4f,%.4f)\n",
                  static_cast<void*>(header), double(m[1].m[3][0]), double(m[1].m[3][1]), double(m[1].m[3][2]),
                  double(m[2].m[3][0]), double(m[2].m[3][1]), double(m[2].m[3][2]), double(m[2].m[0][0]),
                  double(m[2].m[0][1]), double(m[2].m[0][2]));
    EXPECT_EQ(err, want);

    auto* bare = record<AutogunObject>(fs::kListRecords + 2);
    ASSERT_TRUE(bare && bare->base.model && bare->base.model->header);
    ModelFileHeader* crate = bare->base.model->header;
    ASSERT_GT(modelGetRenderPosCount(bare->base.model), 1);
    const char* crateName = crate->name;
    crate->name = "roofgun";
    testing::internal::CaptureStderr();
    m = parts(bare->base);
    const std::string missing = testing::internal::GetCapturedStderr();
    crate->name = crateName;
    char head[160];
    std::snprintf(head, sizeof head, "[AUTOGUN_POSE] name=roofgun model=%p obj=%p layout=missing file=%p ",
                  static_cast<void*>(crate), static_cast<void*>(bare), static_cast<void*>(crate->fileData));
    EXPECT_EQ(missing.rfind(head, 0), 0u) << missing;
    EXPECT_NE(missing.find(" numSwitches=0 matrices=" + std::to_string(modelGetRenderPosCount(bare->base.model)) +
                           " sw1=(nil) sw1data=(nil) sw2=(nil) sw2data=(nil) safe1=(nil) safe2=(nil)\n"),
              std::string::npos)
        << missing;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) EXPECT_EQ(m[1].m[r][c], r == c ? 1.0f : 0.0f);
}

} // namespace
