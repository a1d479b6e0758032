// The hands' first-person models on the fixture stage: loading into the hand's buffer and its
// countdown, bad models, the drawable instance and its reuse, the pose corrections, flashes, the
// revolver, trigger and slide, the stage teardown's release and the view-model trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "fp_image.h"
#include "formats/gun_tables.h"
#include "game/dyn/dyn.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "support/prop_stage.h"
#include "support/settings_override.h"

namespace {

using namespace guntest;

// Loads first-person models into the hands of a player on a fixture stage and compares the
// matrices, switch values and override tables that result. SetUp boots the image, loads the stage
// and empties both hands; prepare() then runs the real preparation with a fixed pose, and the
// helpers find a switch's node and its matrix in the hand's current instance. Expected matrices
// are built by hand with then(), at() and rotated(), from the model's own offsets up to the root.
// The instances and the override tables are shared by the whole process, so TearDown releases the
// models and puts the settings back.
class FpModel : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(testsupport::propStageBoot(fpImage()), "");
        testsupport::propStageLoad(1);
        dynInitMemory();
        gunResetViewmodelPose();
        // Read only after the stage is loaded, since loading may replace the current player.
        p = g_CurrentPlayer;
        ASSERT_NE(p, nullptr);
        ASSERT_NE(p->handModelBuffer[0], nullptr);
        for (int h = 0; h < 2; ++h) {
            // State 0 with item 0 means nothing is loaded, and a pending item of -1 means nothing
            // is queued, so each test starts without a model or a countdown.
            p->handModelState[h] = 0;
            p->handModelItem[h] = 0;
            p->pendingModelItem[h] = -1;
            p->handModelHidden[h] = 0;
            p->hands[h].heldItem = 0;
            p->hands[h].fireAttempted = 0;
        }
        matrix_4x4_set_identity(&pose);
        // Three different values, so a swapped or lost axis in the translation shows up in the
        // comparisons.
        pose.m[3][0] = 10.0f;
        pose.m[3][1] = -20.0f;
        pose.m[3][2] = -30.0f;
    }
    void TearDown() override {
        gunFreeFirstPersonModels();
        testsupport::settingsDefaults();
    }

    // Sets the held item and prepares it in one call. If the hand has another item's model, the
    // preparation loads the new one itself, without the queue's countdown. The result is null when
    // there is no model to draw.
    ModelInstance* prepare(int hand, int item) {
        HandRecord& r = p->hands[hand];
        r.heldItem = item;
        return portPrepareFirstPersonWeaponModel(&r, hand, item, &p->handItemHeader[hand], &pose);
    }
    ModelNode* switchNode(int hand, int n) { return modelGetSwitchNodeSafe(&p->handItemHeader[hand], n); }
    // Looks the matrix up in the hand's current instance. Each preparation uses new matrices, so a
    // pointer taken before another prepare() no longer belongs to what is drawn. The callers
    // dereference the result unchecked, so they may only ask for switches their model has.
    Mtxf* nodeMatrix(int hand, int n) {
        ModelInstance* in = p->hands[hand].fpInstance;
        const int32_t i = modelFindNodeMtxIndex(switchNode(hand, n), 0);
        return in && i >= 0 ? &in->renderPos[i] : nullptr;
    }
    // Pose rows 0 to 2 and the translation, as the preparation leaves render matrix 0.
    static std::vector<float> rows(const Mtxf& m) {
        std::vector<float> out;
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 3; ++c) out.push_back(m.m[r][c]);
        return out;
    }
    static void expectNear(const Mtxf& a, const Mtxf& b, const char* what) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-4f) << what << " [" << r << "][" << c << "]";
    }
    // a x b, a applied first.
    static Mtxf then(const Mtxf& a, const Mtxf& b) {
        Mtxf out;
        // The multiply takes the transform applied last as its first argument. Points are row
        // vectors with the translation in row 3, so a part's offset goes in `a` and its parent in
        // `b`.
        matrix_4x4_multiply(&b, &a, &out);
        return out;
    }
    static Mtxf at(const float (&pos)[3]) {
        Mtxf m;
        matrix_4x4_set_identity(&m);
        m.m[3][0] = pos[0], m.m[3][1] = pos[1], m.m[3][2] = pos[2];
        return m;
    }
    // Axis 0 is x, 1 is y and anything else z. The position is written after the rotation is
    // built, so the part turns about its own origin and the position itself is not rotated.
    static Mtxf rotated(int axis, float angle, const float (&pos)[3]) {
        Mtxf m;
        if (axis == 0) matrix_4x4_set_rotation_around_x(angle, &m);
        else if (axis == 1) matrix_4x4_set_rotation_around_y(angle, &m);
        else matrix_4x4_set_rotation_around_z(angle, &m);
        m.m[3][0] = pos[0], m.m[3][1] = pos[1], m.m[3][2] = pos[2];
        return m;
    }
    // Counts the entries that belong to one instance. When this equals the table's total, no entry
    // of a released instance is left.
    static int32_t entriesOf(const ModelNodeOverride* e, int32_t count, const ModelInstance* instance) {
        return int32_t(std::count_if(e, e + count, [&](const ModelNodeOverride& o) { return o.instance == instance; }));
    }

    PlayerRecord* p = nullptr;
    Mtxf pose;
};

TEST_F(FpModel, AQueuedModelWaitsTwoStepsBehindALoadedOneAndACancelKeepsTheOldOne) {
    // This call loads at once, which gives the hand an old model for the queued one to wait
    // behind.
    portLoadFirstPersonHandItemNow(0, kPistol);
    ASSERT_NE(p->handItemHeader[0].root, nullptr);
    // Queuing sets the state to -1. Two steps count it down to -2 and -3 while the pistol stays,
    // and the third loads the rifle and sets the state to 1.
    place_item_in_hand_swap_and_make_visible(0, kRifle);
    EXPECT_EQ(p->handModelState[0], -1);
    for (int32_t want : {-2, -3}) {
        used_to_load_1st_person_model_on_demand(0);
        EXPECT_EQ(p->handModelState[0], want);
        EXPECT_EQ(p->handModelItem[0], kPistol) << "the old model stays drawn";
    }
    used_to_load_1st_person_model_on_demand(0);
    EXPECT_EQ(p->handModelState[0], 1);
    EXPECT_EQ(p->handModelItem[0], kRifle);
    EXPECT_EQ(p->pendingModelItem[0], -1);
    EXPECT_EQ(p->handItemHeader[0].skeleton, &skeleton_gun_zq8);

    // The loaded item asked for during the countdown cancels it.
    place_item_in_hand_swap_and_make_visible(0, kPistol);
    // One step into the countdown the hand still has the rifle, so asking for the rifle again puts
    // the state straight back to 1, and the following step must not load the pistol.
    used_to_load_1st_person_model_on_demand(0);
    place_item_in_hand_swap_and_make_visible(0, kRifle);
    EXPECT_EQ(p->handModelState[0], 1);
    EXPECT_EQ(p->handModelItem[0], kRifle);
    used_to_load_1st_person_model_on_demand(0);
    EXPECT_EQ(p->handModelState[0], 1);

    // With nothing loaded the next step loads at once.
    place_item_in_hand_swap_and_make_visible(1, kPistol);
    used_to_load_1st_person_model_on_demand(1);
    EXPECT_EQ(p->handModelState[1], 1);
    EXPECT_EQ(p->handModelItem[1], kPistol);
    EXPECT_NE(p->handItemHeader[1].root, nullptr);
}

TEST_F(FpModel, TheModelTakesItsPartOfTheBufferAndTheTexturePoolTheRest) {
    struct Case {
        int32_t item, part;
    };
    // An ordinary weapon's model gets 30,000 bytes, while these three other items get a larger
    // part. The size depends on the item, so the start of the texture pool does too.
    for (const Case c : {Case{kPistol, 30000}, Case{ITEM_WATCH_LASER, 45008}, Case{ITEM_DETONATOR, 45008},
                         Case{ITEM_SUIT_HAND, 48496}}) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(gunHandModelPartBytes(c.item), c.part);
    }
    portLoadFirstPersonHandItemNow(0, kPistol);
    uint8_t* b = p->handModelBuffer[0];
    const ModelFileHeader& h = p->handItemHeader[0];
    EXPECT_EQ(h.fileData, b);
    EXPECT_LE(h.fileSize, 30000u);
    // The pool starts exactly where the model part ends and runs to the end of the hand's buffer,
    // so textures and model cannot overlap.
    EXPECT_EQ(p->handTexturePool[0].start, b + 30000);
    EXPECT_EQ(p->handTexturePool[0].end, b + size_item_buffer[0]);
    EXPECT_EQ(h.switchCount, 36);
}

TEST_F(FpModel, BadModelsLeaveTheHandReadyAndUndrawnAndWriteNothingPastTheModelPart) {
    // A model too large for the part: one line, nothing past the part.
    uint8_t* b = p->handModelBuffer[0];
    // The known byte makes any write past the model part visible. The model inflates to more than
    // 40,000 bytes, so an unchecked load would run over the mark at 30,000.
    std::memset(b, 0xA5, size_t(size_item_buffer[0]));
    // Both streams are captured, so the count of messages holds whichever one the loader prints
    // to.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    portLoadFirstPersonHandItemNow(0, kOversized);
    const std::string out = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    size_t named = 0;
    for (size_t at = out.find("GsvcpistolZ"); at != std::string::npos; at = out.find("GsvcpistolZ", at + 1)) ++named;
    EXPECT_EQ(named, 1u) << "one line names the file: " << out;
    EXPECT_TRUE(std::all_of(b + 30000, b + size_item_buffer[0], [](uint8_t v) { return v == 0xA5; }));
    // A failed load still ends in state 1 with the item recorded. Only the null root tells that
    // there is nothing to draw, and the preparation has to check it.
    EXPECT_EQ(p->handModelState[0], 1);
    EXPECT_EQ(p->handModelItem[0], kOversized);
    EXPECT_EQ(p->handItemHeader[0].root, nullptr);
    EXPECT_EQ(prepare(0, kOversized), nullptr);

    // A file the image does not hold.
    portLoadFirstPersonHandItemNow(0, kNoModel);
    EXPECT_EQ(p->handModelState[0], 1);
    EXPECT_EQ(prepare(0, kNoModel), nullptr);

    // A multiplayer left hand has no buffer: ready, nothing loaded.
    p->handModelBuffer[1] = nullptr;
    // The header is cleared first, so the null root checked below cannot be confused with a model
    // left from before.
    p->handItemHeader[1] = ModelFileHeader{};
    portLoadFirstPersonHandItemNow(1, kPistol);
    EXPECT_EQ(p->handModelState[1], 1);
    EXPECT_EQ(p->handModelItem[1], kPistol);
    EXPECT_EQ(p->handItemHeader[1].root, nullptr);

    // A switch the model lacks is skipped: the revolver has no trigger or slide.
    ASSERT_NE(prepare(0, kRevolver), nullptr);
    EXPECT_EQ(switchNode(0, 6), nullptr);
}

TEST_F(FpModel, TheInstanceIsKeptWithinAFrameAndRebuiltForAnotherItem) {
    ModelInstance* first = prepare(0, kPistol);
    ASSERT_NE(first, nullptr);
    // Kept to show that the instance survives the second call while its matrices do not.
    Mtxf* firstMatrices = p->hands[0].fpRenderMatrices;
    first->userWord = 0x5EED; // survives only while the instance is kept
    ModelInstance* again = prepare(0, kPistol);
    EXPECT_EQ(again, first);
    EXPECT_EQ(again->userWord, 0x5EEDu);
    EXPECT_NE(p->hands[0].fpRenderMatrices, firstMatrices) << "new matrices each call";
    EXPECT_EQ(again->renderPos, p->hands[0].fpRenderMatrices);
    EXPECT_EQ(p->hands[0].fpBuiltHeader, &p->handItemHeader[0]);

    ModelInstance* other = prepare(0, kRifle);
    ASSERT_NE(other, nullptr);
    // The header belongs to the hand and not to the item, so its address is the same for both
    // models. Comparing headers alone would therefore miss the change; the cleared userWord shows
    // that the instance was built again.
    EXPECT_EQ(p->hands[0].fpBuiltHeader, &p->handItemHeader[0]) << "the same header";
    EXPECT_EQ(other->userWord, 0u) << "rebuilt";
    EXPECT_EQ(p->handModelItem[0], kRifle);
}

TEST_F(FpModel, EveryStageTeardownReleasesTheHandsInstancesAndTheirEntries) {
    for (int stage = 0; stage < 3; ++stage) {
        SCOPED_TRACE(stage);
        // The first pass uses the stage from SetUp. Later passes unload it and load it again,
        // which is where entries of old instances could stay behind.
        if (stage > 0) {
            // Captured and thrown away, to keep the unload's messages out of the test's output.
            testing::internal::CaptureStdout();
            testing::internal::CaptureStderr();
            lvlUnloadStageTextData();
            testing::internal::GetCapturedStderr();
            testing::internal::GetCapturedStdout();
            testsupport::propStageLoad(1);
            dynInitMemory();
            // The player has to be read again after the load, and its hand marked as empty so that
            // the preparation loads the pistol anew.
            p = g_CurrentPlayer;
            p->handModelState[0] = p->handModelItem[0] = 0;
        }
        // On, off and on again makes the toggle change in both directions on one instance, so an
        // entry that was added twice or not updated would show.
        for (const uint8_t flash : {1, 0, 1}) {
            p->hands[0].fireAttempted = flash;
            ModelInstance* in = prepare(0, kPistol);
            ASSERT_NE(in, nullptr);
            ModelNode* s1 = switchNode(0, 1);
            int32_t value = -1;
            EXPECT_TRUE(modelFindToggleOverride(in, modelNodeRelativeOffset(&p->handItemHeader[0], s1), &value));
            EXPECT_EQ(value, flash);
            // The toggle works on the tree itself: the flash node's child is linked only while the
            // flash is on.
            EXPECT_EQ(s1->child != nullptr, flash == 1) << "the flash toggles";
        }
        int32_t toggles = 0, suppressed = 0;
        const ModelNodeOverride* t = modelToggleOverrides(&toggles);
        const ModelNodeOverride* s = modelRenderSuppressions(&suppressed);
        // The tables are shared by all instances, so every entry in them must belong to the one
        // the hand has now.
        const ModelInstance* live = p->hands[0].fpInstance;
        EXPECT_EQ(entriesOf(t, toggles, live), toggles) << "only the live instance's entries";
        EXPECT_EQ(entriesOf(s, suppressed, live), suppressed);
    }
    // Releasing the models must also empty both tables, because an entry left behind would point
    // at an instance that is gone.
    gunFreeFirstPersonModels();
    int32_t toggles = 0, suppressed = 0;
    modelToggleOverrides(&toggles);
    modelRenderSuppressions(&suppressed);
    EXPECT_EQ(toggles, 0);
    EXPECT_EQ(suppressed, 0);
    EXPECT_EQ(p->hands[0].fpInstance, nullptr);
}

TEST_F(FpModel, ThePoseCorrectionsTurnEachKindOfWeaponAndMirrorTheLeftPistol) {
    constexpr float kDeg = gmath::kPi / 180.0f;
    struct Case {
        const char* what;
        int32_t hand, item;
        bool mirrored;
        float yaw, pitch, roll, scale;
    };
    // The rifle's angles are 180.5, -1 and 3.5 degrees in radians. A zero angle means that turn is
    // left out.
    const Case cases[] = {
        {"pistol", 0, kPistol, false, 180.0f * kDeg, 0, 0, 1.0f},
        {"left pistol, mirrored first", 1, kPistol, true, 180.0f * kDeg, 0, 0, 1.0f},
        {"rifle, a long gun", 0, kRifle, false, 3.1503193f, -0.017453292f, 0.061086524f, 1.0f},
        {"sniper rifle, 2 % larger", 0, kSniper, false, 0, 0, 0, 1.02f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(prepare(c.hand, c.item), nullptr);
        Mtxf want = pose;
        // The mirror flips the x axis before any turn. Flipped after the turns, it would act on
        // the turned axes instead.
        if (c.mirrored)
            for (float& v : want.m[0]) v = -v;
        Mtxf r;
        // The order is yaw, pitch, roll. Turns about different axes do not commute, so another
        // order gives another root for the rifle.
        if (c.yaw != 0) matrix_4x4_set_rotation_around_y(c.yaw, &r), want = then(want, r);
        if (c.pitch != 0) matrix_4x4_set_rotation_around_x(c.pitch, &r), want = then(want, r);
        if (c.roll != 0) matrix_4x4_set_rotation_around_z(c.roll, &r), want = then(want, r);
        // The turns above also swing the translation about the view's origin. Putting the pose's
        // own back makes the weapon turn in place.
        for (int i = 0; i < 3; ++i) want.m[3][i] = pose.m[3][i];
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) want.m[i][j] *= 0.1f * c.scale;
        expectNear(p->hands[c.hand].fpRenderMatrices[0], want, "root");
    }
    // The mirrored pistol's x axis points the other way from the right hand's.
    ASSERT_NE(prepare(0, kPistol), nullptr);
    // The half turn takes the right pistol's x axis to -0.1. The left one is flipped first and
    // ends at +0.1. The left hand's matrices are still those from the loop above.
    EXPECT_NEAR(p->hands[0].fpRenderMatrices[0].m[0][0], -p->hands[1].fpRenderMatrices[0].m[0][0], 1e-6f);
}

TEST_F(FpModel, WithTheFlashOffTheSecondaryFlashIsAPointButTheRiflesSecondFlashKeepsItsMatrix) {
    p->hands[0].fireAttempted = 0;
    ASSERT_NE(prepare(0, kPistol), nullptr);
    // A copy, because the root is needed below as a value to build the expected matrix.
    const Mtxf root = p->hands[0].fpRenderMatrices[0];
    const Mtxf& s2 = *nodeMatrix(0, 2);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_EQ(s2.m[r][c], 0.0f) << r << c;
    // Zero axes with a 1 in the corner send every vertex of the flash to one point, here the
    // flash's own offset under the root, so nothing of it covers any area.
    Mtxf point{};
    point.m[3][3] = 1.0f;
    for (int i = 0; i < 3; ++i) point.m[3][i] = fixture::fxfp::kSecondaryFlash[i];
    expectNear(s2, then(point, root), "secondary flash");
    // The anchor is never drawn; it places the muzzle.
    ModelInstance* pistol = p->hands[0].fpInstance;
    // Hidden by a suppression entry, not by its matrix, which has to stay valid because the muzzle
    // depth is read from it.
    EXPECT_TRUE(modelIsNodeRenderSuppressed(pistol, modelNodeRelativeOffset(&p->handItemHeader[0], switchNode(0, 3))));
    const Mtxf& anchor = *nodeMatrix(0, 3);
    // The view looks along negative z, so the depth is the anchor's z with its sign changed.
    EXPECT_FLOAT_EQ(p->hands[0].muzzleDepth, -anchor.m[3][2]);

    // The rifle's second flash works the other way round from the pistol's: its matrix is built
    // even with the flash off, and a suppression entry keeps it from being drawn.
    ASSERT_NE(prepare(0, kRifle), nullptr);
    ModelInstance* rifle = p->hands[0].fpInstance;
    const Mtxf& second = *nodeMatrix(0, 4);
    float axes = 0.0f;
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) axes += std::fabs(second.m[r][c]);
    EXPECT_GT(axes, 0.0f) << "the second flash gets its flash matrix";
    EXPECT_TRUE(modelIsNodeRenderSuppressed(rifle, modelNodeRelativeOffset(&p->handItemHeader[0], switchNode(0, 4))))
        << "but is hidden";
    p->hands[0].fireAttempted = 1;
    // The same item is prepared again, so the instance is kept and the `rifle` pointer still names
    // it. The suppression must now be gone, or the flash would stay hidden while firing.
    ASSERT_NE(prepare(0, kRifle), nullptr);
    EXPECT_FALSE(modelIsNodeRenderSuppressed(rifle, modelNodeRelativeOffset(&p->handItemHeader[0], switchNode(0, 4))));
}

TEST_F(FpModel, TheRevolversCylinderTurnsASixthPerSpentRound) {
    struct Case {
        int32_t magazine;
        float degrees;
    };
    // The angle is (6 - magazine) x 60 degrees: 5 rounds left give 60 and 3 give 180.
    for (const Case c : {Case{6, 0.0f}, Case{5, 60.0f}, Case{3, 180.0f}}) {
        SCOPED_TRACE(c.magazine);
        p->hands[0].state = 0;
        p->hands[0].magazine = c.magazine;
        ASSERT_NE(prepare(0, kRevolver), nullptr);
        const Mtxf root = p->hands[0].fpRenderMatrices[0];
        // The cylinder turns about z around its own offset and then follows the root, so its
        // centre does not move as it turns.
        expectNear(*nodeMatrix(0, 4), then(rotated(2, c.degrees * gmath::kPi / 180.0f, fixture::fxfp::kCylinder), root),
                   "cylinder");
        expectNear(*nodeMatrix(0, 5), then(at(fixture::fxfp::kHammer), root), "hammer at rest");
    }
}

TEST_F(FpModel, FullSightingWithFullRecoilReductionStillsTheTriggerAndTheSlide) {
    using fixture::fxfp::kSlide;
    using fixture::fxfp::kTrigger;
    p->isAiming = 1;
    p->firingHand = 0;
    // A duration of 0 makes the sights blend exactly 1, which this case needs for the reduction to
    // act in full.
    p->zoomDuration = 0.0f;
    HandRecord& r = p->hands[0];
    r.magazine = 7;
    r.trigger = 1;
    for (const bool reduce : {false, true}) {
        SCOPED_TRACE(reduce);
        ASSERT_TRUE(testsupport::configOverride(
            {"Input.AdsEnabled=1", reduce ? "Input.AdsRecoilReduce=1" : "Input.AdsRecoilReduce=0"}));
        // The angle builds up in the hand record, so it is cleared for the second pass to start
        // like the first.
        r.triggerAngle = 0.0f;
        // The kick has to start before the preparation, which is what moves the slide and the
        // trigger and then builds their matrices.
        gunStartSlideKick(0);
        ASSERT_NE(prepare(0, kPistol), nullptr);
        // Both movements must be running in either pass. Otherwise parts that stand still under
        // the reduction would prove nothing.
        ASSERT_GT(r.triggerAngle, 0.0f);
        ASSERT_GT(r.slideOffset, 0.0f);
        const Mtxf root = r.fpRenderMatrices[0];
        const Mtxf still = then(at(kTrigger), root);
        // The slide moves back along z by its offset. With the reduction on, the record still has
        // that offset but the slide is drawn at rest.
        const float slideZ[3] = {kSlide[0], kSlide[1], kSlide[2] - (reduce ? 0.0f : r.slideOffset)};
        expectNear(*nodeMatrix(0, 7), then(at(slideZ), root), "slide");
        // The trigger turns about y around its own offset, and with the reduction on it keeps only
        // the offset.
        if (reduce) expectNear(*nodeMatrix(0, 6), still, "trigger");
        else expectNear(*nodeMatrix(0, 6), then(rotated(1, r.triggerAngle, kTrigger), root), "trigger");
    }
}

TEST_F(FpModel, SwitchValuesFollowTheHandsShellsAndThrowable) {
    p->hands[0].spareRoundsShown = 3;
    ModelInstance* in = prepare(0, kShotgun);
    ASSERT_NE(in, nullptr);
    for (int k = 0; k < 5; ++k) {
        SCOPED_TRACE(k);
        // The shells fill from the last switch backwards: with 3 shown, k = 0 and 1 fail (3 > 4, 3
        // > 3) and k = 2, 3 and 4 pass. Switches 18 to 22 and 23 to 27 carry the same pattern.
        const int want = 3 > 4 - k ? 1 : 0;
        EXPECT_EQ(*modelNodeOwnRwBytes(in, switchNode(0, 18 + k)), want);
        EXPECT_EQ(*modelNodeOwnRwBytes(in, switchNode(0, 23 + k)), want);
    }
    // Going from 1 to 0 shows that both switches are written on every preparation and not only set
    // once.
    for (const uint8_t finished : {1, 0}) {
        p->hands[0].throwFinished = finished;
        in = prepare(0, kGrenade);
        ASSERT_NE(in, nullptr);
        EXPECT_EQ(*modelNodeOwnRwBytes(in, switchNode(0, 14)), finished);
        EXPECT_EQ(*modelNodeOwnRwBytes(in, switchNode(0, 15)), finished);
    }
}

TEST_F(FpModel, ThePreparationFillsTheHandsTraceAndOtherHandsReadZeros) {
    p->hands[0].fireAttempted = 1;
    p->hands[0].spareRoundsShown = 0;
    ASSERT_NE(prepare(0, kPistol), nullptr);
    ViewmodelTrace t{};
    portGetViewmodelTrace(0, &t);
    EXPECT_EQ(t.valid, 1);
    EXPECT_EQ(t.item, kPistol);
    EXPECT_EQ(t.switches, 36);
    EXPECT_EQ(t.switch1, 1);
    EXPECT_EQ(t.flash, 1);
    EXPECT_EQ(t.count, 8);
    EXPECT_EQ(t.sampled, 8);
    // The expected value is taken from the costume the stage gave the player, so the check holds
    // for any costume.
    EXPECT_EQ(t.cuff[0], p->costume == 3 ? 1 : 0) << "switch 29, the first sleeve, shows for costume 3 only";
    EXPECT_EQ(t.cuff[1], -1) << "switch 30 is absent";
    EXPECT_FLOAT_EQ(t.root[2], pose.m[3][2]);
    EXPECT_FLOAT_EQ(t.depth, p->hands[0].muzzleDepth);
    // After a reset the trace must read as not valid until the hand is prepared again.
    portResetViewmodelTrace(0, kPistol, 0);
    portGetViewmodelTrace(0, &t);
    EXPECT_EQ(t.valid, 0);
    // Filled with 0xFF so that the zeros can only come from the call. Hand 2 does not exist, and
    // the whole block must still be written, not just the valid flag.
    std::vector<uint8_t> other(VIEWMODEL_TRACE_BYTES, 0xFF);
    portGetViewmodelTrace(2, other.data());
    EXPECT_TRUE(std::all_of(other.begin(), other.end(), [](uint8_t v) { return v == 0; }));
}

// The standard image holds a model for every weapon a hand can hold, the unarmed hand's among them, so
// cycling through the weapons on its stages always has one to draw, and no load complains.
TEST(FpStandardImage, EveryWeaponAHandCanHoldHasAModel) {
    ASSERT_EQ(testsupport::propStageBoot(), "");
    testsupport::propStageLoad(1);
    PlayerRecord* p = g_CurrentPlayer;
    ASSERT_NE(p, nullptr);
    testing::internal::CaptureStdout();
    // Every check in the loop is an EXPECT, so one missing model does not hide the ones after it.
    for (int32_t item = 1; item <= gunfmt::kLastWeaponItem; ++item) {
        // A row without a file has no model to load, so it is passed over.
        if (!gunfmt::kItemModelRows[item].file) continue;
        p->handModelHidden[0] = 0;
        // Loads straight away without the countdown, so the item and the root can be checked on
        // the next lines.
        portLoadFirstPersonHandItemNow(0, item);
        EXPECT_EQ(p->handModelItem[0], item);
        EXPECT_NE(p->handItemHeader[0].root, nullptr) << "item " << item << ", " << gunfmt::kItemModelRows[item].file;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    // A load that complains names its item in this output, so the whole text is shown when the
    // check fails.
    EXPECT_EQ(out.find("[LOAD-RES]"), std::string::npos) << out;
    gunFreeFirstPersonModels();
}

} // namespace
