// Vehicles, aircraft, tanks and tinted glass on the fixture stage with its craft, loaded by the real stage
// load: the vehicle's stop at an obstacle and its ramp back, its stop at the end of its path, its engine
// heard only near a player; the aircraft's root turn per stage and animation; the glass's opacity and
// portal; the tank's turret parts and footprint.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/anim/anim.h"
#include "game/bg/bg.h"
#include "game/dyn/dyn.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/memp/memp.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/ob/ob.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/snd/snd.h"
#include "game/vi/vi.h"
#include "platform/al/al.h"
#include "platform/rom/rom.h"
#include "renderer/gfx_address_map.h"
#include "support/boot_fixture.h"
#include "support/player_standin.h"
#include "support/prop_stage.h"
#include "support/sound_player.h"
#include "tools/fixture/fixture_audio.h"
#include "tools/fixture/fixture_model.h"
#include "tools/fixture/fixture_vehicle.h"

namespace {

using namespace fixture;
// The stage number under which the tests look up their records. The aircraft test also uses 34 as
// the stage where the root has no turn.
constexpr int32_t kStage = 34;
// A bit of an object's flags. The waypoint test sets it before the drive and expects it to be gone
// by the time the path ends.
constexpr uint32_t kRetakeHeading = 0x20000000;

// Holds what the craft tests share. Each test calls load itself, since some need two players, a
// cut-down tank model or several loads in a row. SetUp and TearDown only keep the globals that the
// tests overwrite from leaking into the next test.
class Craft : public ::testing::Test {
protected:
    // Taken before load, which sets both timers. The aircraft test later changes the stage number
    // as well.
    void SetUp() override {
        savedDelta_ = g_GlobalTimerDelta;
        savedClock_ = g_ClockTimer;
        savedStage_ = g_CurrentStageToLoad;
    }
    // Undoes what load and the tests changed. The player's prop has to be put back because viewer_
    // is a member of the fixture and is destroyed with it, which would leave the player holding a
    // dead pointer.
    void TearDown() override {
        g_GlobalTimerDelta = savedDelta_;
        g_ClockTimer = savedClock_;
        g_CurrentStageToLoad = savedStage_;
        // The engine test points this at its own sound bank, so it is cleared for the tests that
        // follow.
        g_musicSfxBufferPtr = nullptr;
        if (g_CurrentPlayer) g_CurrentPlayer->prop = savedPlayerProp_;
        platformReleaseRom();
    }

    // The stage with its craft, loaded as the stage loop loads it, one frame of one tick a frame; the tank's
    // model written without switch entry `tankWithout` when that is not -1.
    void load(int players = 1, int tankWithout = -1) {
        Image img = testsupport::standardImage();
        // A failed ASSERT here leaves only load, not the test that called it. That is why the
        // tests check the looked-up records before they use them.
        if (tankWithout >= 0) { ASSERT_TRUE(fxPutModel(img, kFxTankModelFile, fxTankModel(tankWithout))); }
        const FxSetupOptions o = fxCraftStageSetup();
        ASSERT_TRUE(fxPutStageSetups(img, o, o)) << img.error;
        ASSERT_EQ(testsupport::propStageBoot(img), "");
        image_entries_load();
        testsupport::propStageLoad(players);
        alloc_load_expand_ani_table();
        dynInitMemory();
        // With one tick a frame, a ramp of 60 stands at 59 after a single call, so the tests can
        // count calls as ticks.
        g_GlobalTimerDelta = 1.0f;
        g_ClockTimer = 1;
        // The viewer stands at the start unless a test moves it.
        if (g_CurrentPlayer && g_CurrentPlayer->prop != &viewer_) savedPlayerProp_ = g_CurrentPlayer->prop;
        viewer_ = PropRecord{};
        viewer_.pos = {-60.0f, 0.0f, 150.0f};
        if (g_CurrentPlayer) g_CurrentPlayer->prop = &viewer_;
    }
    // Finds a record by its index in the stage's setup. The callers cast the result to the full
    // craft type, which works because the common object record comes first in each of them.
    static ObjectRecord* object(int32_t record) { return setupCommandGetObject(kStage, record); }
    // The vehicle, its list taken away so only the test drives it.
    static VehicleObject* vehicle() {
        auto* v = reinterpret_cast<VehicleObject*>(object(fxcraft::kVehicleRecord));
        // Left in place, the list would run on the first tick, choose a path and start a ramp, and
        // so overwrite the speeds a test has set.
        if (v) v->ailist = nullptr;
        return v;
    }

    // The current player's prop points here during a test, so moving its position moves the viewer
    // for both the engine's sound and the glass's opacity.
    PropRecord viewer_{};
    PropRecord* savedPlayerProp_ = nullptr;
    float savedDelta_ = 0.0f;
    int32_t savedClock_ = 0, savedStage_ = 0;
};

// ---- Records ----

TEST_F(Craft, TheLoaderGivesTheCraftTheirListsAndNoRampsAndTheGlassItsPortal) {
    load();
    auto* v = reinterpret_cast<VehicleObject*>(object(fxcraft::kVehicleRecord));
    auto* a = reinterpret_cast<AircraftObject*>(object(fxcraft::kAircraftRecord));
    auto* g = reinterpret_cast<TintedGlassObject*>(object(fxcraft::kGlassRecord));
    ASSERT_TRUE(v && a && g);
    // The type numbers confirm that the casts above fit the records, before any field specific to
    // a craft is read.
    EXPECT_EQ(v->base.type, 39);
    EXPECT_EQ(v->ailist, ailistFindById(fxcraft::kVehicleList));
    // -1 means that no ramp is running. 0 is a different state: the rotor test ends with its ramp
    // at 0 and one tick still to come.
    EXPECT_EQ(v->speedRampTime, -1.0f);
    EXPECT_EQ(v->path, nullptr);
    EXPECT_EQ(a->base.type, 40);
    EXPECT_EQ(a->rotorRampTime, -1.0f);
    EXPECT_EQ(a->ramp2Time, -1.0f);
    EXPECT_EQ(g->tint, fxcraft::kTint);
    EXPECT_EQ(g->cull, fxcraft::kCull);
    EXPECT_FLOAT_EQ(g->unk90, fxcraft::kNear);
    EXPECT_GE(g->portal, 0) << "the portal its pad's up crosses";
}

// ---- The vehicle's drive ----

// The vehicle's own stage list, run by its first tick, puts it on patrol path 7 and starts its ramp.
TEST_F(Craft, TheVehiclesListTakesItsPathAndRampsItsSpeed) {
    load();
    // Taken with object and not with vehicle, which would remove the very list this test is about.
    auto* v = reinterpret_cast<VehicleObject*>(object(fxcraft::kVehicleRecord));
    ASSERT_TRUE(v && v->base.prop);
    vehicleTick(v);
    ASSERT_NE(v->path, nullptr);
    EXPECT_EQ(v->path, pathFindById(fxcraft::kVehiclePath));
    // The list gives its speed in its own units, and the drive stores it times 100 / 15360. A list
    // value of 1536 would become 10.
    EXPECT_FLOAT_EQ(v->targetSpeed, fxcraft::kSpeed * 100.0f / 15360.0f);
    EXPECT_GT(v->speed, 0.0f) << "the ramp's first tick";
    // The tick that starts the ramp also counts it down, so less than the full length is left.
    EXPECT_LT(v->speedRampTime, float(fxcraft::kRampTicks));
}

// With no path and no list the vehicle keeps its heading and runs into the crate. The stop sets
// the speed to 0 but leaves the old speed as the target, so the ramp started at the stop is what
// brings the vehicle back.
TEST_F(Craft, AVehicleThatMeetsACrateStopsThenRampsBackToItsSpeedOverSixtyTicks) {
    load();
    VehicleObject* v = vehicle();
    ASSERT_TRUE(v && v->base.prop);
    // Speed and target are equal, so nothing ramps before the crate is met.
    v->speed = v->targetSpeed = 8.0f;
    const float heading = v->heading;
    int frames = 0;
    // The limit makes a vehicle that misses the crate fail the test and not hang it. More than one
    // frame must pass, or the vehicle would have been blocked where it started.
    while (v->speed > 0.0f && frames < 100) {
        vehicleTick(v);
        ++frames;
    }
    ASSERT_LT(frames, 100) << "never reached the crate";
    EXPECT_GT(frames, 1);
    const float stoppedAt = v->base.prop->pos.z;
    // The vehicle travels towards larger z, so a stop short of the crate has the smaller z.
    EXPECT_LT(stoppedAt, fxcraft::kCrateAt[2]);
    EXPECT_EQ(v->speed, 0.0f);
    EXPECT_EQ(v->targetSpeed, 8.0f) << "the old speed";
    EXPECT_EQ(v->speedRampTime, 60.0f);
    EXPECT_EQ(v->heading, heading);

    // It tries again on the next tick, creeping on along the ramp it started.
    vehicleTick(v);
    EXPECT_EQ(v->speedRampTime, 59.0f);
    // The ramp closes the gap in equal steps: 8 / 60, about 0.133, after one tick, 4 after 30 and
    // 8 after 60.
    EXPECT_NEAR(v->speed, 8.0f / 60.0f, 1e-6f);
    EXPECT_LT(v->base.prop->pos.z - stoppedAt, 8.0f);

    // The crate gone, it speeds up along the ramp and is back at its old speed 60 ticks after the stop.
    objSetCollisionEnabled(object(fxcraft::kCrateRecord)->prop, 0);
    // Counting starts at 2 because the tick above was the first of the 60. After 30 of them the
    // speed is 30 x 8 / 60 = 4.
    for (int t = 2; t <= 30; ++t) vehicleTick(v);
    EXPECT_NEAR(v->speed, 4.0f, 1e-3f);
    EXPECT_GT(v->base.prop->pos.z, stoppedAt);
    for (int t = 31; t <= 60; ++t) vehicleTick(v);
    EXPECT_FLOAT_EQ(v->speed, 8.0f);
}

// Arriving at the last waypoint clears the path and sets the target to 0 with a ramp of 60 ticks.
// The vehicle therefore rolls on for a while after its path has gone, and must not turn while it
// does.
TEST_F(Craft, AtTheLastWaypointAVehicleStopsOverSixtyTicksKeepingItsHeading) {
    load();
    VehicleObject* v = vehicle();
    ASSERT_TRUE(v && v->base.prop);
    // Waypoint 2 of the stage (its pad in room 3), then the end.
    int32_t entries[] = {2, -1};
    // The path and its entries live on the test's stack. Arrival clears v->path, so the vehicle
    // holds no pointer to them once the drive is over.
    PatrolPath path{entries, 9, 0, 1, 0};
    v->path = &path;
    v->pathIndex = 0;
    v->speed = v->targetSpeed = 4.0f;
    // Set by hand so that its absence afterwards shows that the drive cleared it.
    v->base.flags |= kRetakeHeading;
    int frames = 0;
    // The drive itself ends this loop by clearing the path. The limit only catches a vehicle that
    // never gets there.
    while (v->path && frames < 300) {
        vehicleTick(v);
        ++frames;
    }
    ASSERT_EQ(v->path, nullptr) << "never arrived";
    EXPECT_EQ(v->base.flags & kRetakeHeading, 0u);
    // The index has moved past the entry for waypoint 2 and stands on the -1 that ends the list.
    EXPECT_EQ(v->pathIndex, 1u);
    EXPECT_EQ(v->targetSpeed, 0.0f);
    EXPECT_EQ(v->speedRampTime, 60.0f);
    const PadRecord& pad = g_CurrentSetup.pads[g_CurrentSetup.waypoints[2].padnum];
    const Coord3d& at = v->base.prop->pos;
    // Less than half the starting distance must be left. This shows that the vehicle drove to the
    // pad without tying the test to an exact arrival radius.
    EXPECT_LT(std::hypot(pad.pos.x - at.x, pad.pos.z - at.z),
              std::hypot(pad.pos.x - fxcraft::kVehicleAt[0], pad.pos.z - fxcraft::kVehicleAt[2]) / 2.0f);
    const float heading = v->heading;
    // The speed falls from 4 to 0 in steps of 4 / 60, and the heading is compared on each tick so
    // that a turn and a turn back cannot cancel out.
    for (int t = 1; t <= 60; ++t) {
        vehicleTick(v);
        EXPECT_EQ(v->heading, heading) << "tick " << t;
    }
    EXPECT_EQ(v->speed, 0.0f);
    // A copy, unlike the reference above, so the place before the next tick can be compared with
    // the place after it.
    const Coord3d stopped = v->base.prop->pos;
    vehicleTick(v);
    EXPECT_EQ(v->base.prop->pos.x, stopped.x);
    EXPECT_EQ(v->base.prop->pos.z, stopped.z);
}

TEST_F(Craft, APathEntryNamingNoWaypointEndsThePathAsItsEndWould) {
    load();
    VehicleObject* v = vehicle();
    ASSERT_TRUE(v);
    // The stage has no waypoint 99, so the entry must be rejected and not used as an index into
    // the waypoint table.
    int32_t entries[] = {99, -1};
    PatrolPath path{entries, 9, 0, 1, 0};
    v->path = &path;
    v->speed = v->targetSpeed = 4.0f;
    // One tick is enough, because the entry is looked up at the start of the drive to it and not
    // on arrival.
    vehicleTick(v);
    EXPECT_EQ(v->path, nullptr);
    EXPECT_EQ(v->targetSpeed, 0.0f);
    EXPECT_EQ(v->speedRampTime, 60.0f);
}

// Sound 65 of a bank of held sounds keeps playing while the engine runs.
SoundBank* engineBank() {
    const FxSound held{FxEnvelope{0, -1, 20000, 127, 127}, FxKeyMap{},
                       FxWaveTable{0, 64, 1, FxLoop{0, 32, 0xFFFFFFFF, {}}, std::nullopt}};
    FxInstrument inst;
    // 66 equal sounds fill the indices 0 to 65, so the engine's sound 65 is the last one in the
    // bank.
    inst.sounds.assign(66, held);
    FxBank b;
    b.instruments = {inst};
    FxBankFile f;
    f.banks = {b};
    // Static because the bank handed back is looked up from these bytes and is still in use after
    // the function has returned.
    static std::vector<uint8_t> file = fxBankFileBytes(f);
    portSetBankCtlSize(int32_t(file.size()));
    alBnkfNew(file.data(), 0x1000);
    return native_alBnkfBank(file.data(), 0);
}

TEST_F(Craft, AVehicleMoreThanThreeThousandUnitsFromEveryPlayerIsSilent) {
    load();
    testsupport::SilentSoundPlayer player;
    g_musicSfxBufferPtr = engineBank();
    ASSERT_NE(g_musicSfxBufferPtr, nullptr);
    VehicleObject* v = vehicle();
    ASSERT_TRUE(v);
    // The low speed keeps the vehicle close to the spot from which each distance is measured. Even
    // half a unit nearer, 3001 is still beyond the limit of 3000.
    v->speed = v->targetSpeed = 0.5f;
    // A reference to the live position, so each new place for the viewer is measured from where
    // the vehicle is at that moment.
    const Coord3d& at = v->base.prop->pos;
    viewer_.pos = {at.x, at.y, at.z + 3001.0f};
    vehicleTick(v);
    EXPECT_EQ(v->engineSound, nullptr) << "out of earshot";
    viewer_.pos = {at.x, at.y, at.z + 1500.0f};
    vehicleTick(v);
    ASSERT_NE(v->engineSound, nullptr);
    player.frames(1);
    EXPECT_NE(sndGetPlayingState(v->engineSound), SND_STATE_FREE);
    viewer_.pos = {at.x, at.y, at.z + 3500.0f};
    vehicleTick(v);
    EXPECT_EQ(v->engineSound, nullptr) << "stopped once out of earshot";
}

TEST_F(Craft, TheWheelsRollTwiceTheirTurnPerHandledFrameAndSitAtTheirPoints) {
    load();
    VehicleObject* v = vehicle();
    ASSERT_TRUE(v && v->base.model);
    ModelInstance* model = v->base.model;
    Mtxf* m = modelAllocRenderPos(model);
    ASSERT_NE(m, nullptr);
    // Matrix 0 is the body and 1 to 4 are the wheels, so at least five are needed.
    ASSERT_GE(modelGetRenderPosCount(model), 5);
    model->renderPos = m;
    // With the body at the identity, the wheel matrices hold the wheels' own offsets and can be
    // compared with the fixture's points directly.
    matrix_4x4_set_identity(&m[0]);
    v->speed = 3.0f;
    // The wheel's diameter in world units, from the box's extent times the model's scale.
    const float d = model->scale * (fxvehicle::kWheelBox[3] - fxvehicle::kWheelBox[2]);
    // The distance divided by the circumference, as an angle. It reduces to 2 x speed / d, so a
    // diameter of 6 at speed 3 would give 1 radian.
    const float roll = v->speed * gmath::kTwoPi / (d * gmath::kTwoPi * 0.5f);
    vehicleUpdatePartMatrices(v, 1);
    // The second argument says whether the frame is handled. A handled frame adds the roll twice,
    // while an unhandled one rebuilds the matrices from the angle as it stands.
    EXPECT_NEAR(v->wheelAngle, 2.0f * roll, 1e-5f);
    vehicleUpdatePartMatrices(v, 0);
    EXPECT_NEAR(v->wheelAngle, 2.0f * roll, 1e-5f) << "only the handled frame rolls";
    for (int k = 0; k < 4; ++k) {
        SCOPED_TRACE(k);
        const Mtxf& w = m[k + 1];
        EXPECT_FLOAT_EQ(w.m[3][0], fxvehicle::kWheel[k][0]);
        EXPECT_FLOAT_EQ(w.m[3][1], fxvehicle::kWheel[k][1]);
        EXPECT_FLOAT_EQ(w.m[3][2], fxvehicle::kWheel[k][2]);
    }
    // Rear wheels only roll about x: their x axis stays put, their y axis turns by the wheel angle.
    EXPECT_NEAR(m[3].m[0][0], 1.0f, 1e-6f);
    EXPECT_NEAR(m[3].m[1][1], std::cos(v->wheelAngle), 1e-5f);
    // The absolute value leaves the direction of rotation open and checks only how far the wheel
    // has turned.
    EXPECT_NEAR(std::fabs(m[3].m[1][2]), std::sin(v->wheelAngle), 1e-5f);
}

// ---- The aircraft ----

TEST_F(Craft, TheAircraftsRootTurnsByStageAndTheLongAnimationScalesTenfold) {
    load();
    auto* a = reinterpret_cast<AircraftObject*>(object(fxcraft::kAircraftRecord));
    ASSERT_TRUE(a && a->base.model && ptr_animation_table);
    // Without its list the aircraft keeps the animation that each case gives it.
    a->ailist = nullptr;
    // The yaw depends on both stage and animation: entry 0 turns the root differently on 22, 26
    // and 34, and entry 1 on stage 22 gives half a turn. Entry 1 also moves at 10.438, ten times
    // the usual 1.0438.
    struct Case {
        int32_t stage;
        int entry; // of animation_table_ptrs2
        float scale, yaw;
    } cases[] = {
        {22, 0, 1.0438f, 3.0f * gmath::kPi / 4.0f},
        {26, 0, 1.0438f, 5.0f * gmath::kPi / 4.0f},
        {34, 0, 1.0438f, 0.0f},
        {22, 1, 10.438f, gmath::kPi},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.stage) + " entry " + std::to_string(c.entry));
        // The table holds offsets from the start of the loaded animation data, which is why load
        // has to set that data up first.
        auto* anim = reinterpret_cast<AnimHeader*>(ptr_animation_table + animation_table_ptrs2[c.entry]);
        modelSetAnimation(a->base.model, anim, 0, 0.0f, 0.5f, 0.0f);
        // Only the number changes. The stage in memory is still the fixture's, and TearDown
        // restores the value.
        g_CurrentStageToLoad = c.stage;
        aircraftTick(a);
        EXPECT_FLOAT_EQ(a->base.model->animTransScale, c.scale);
        EXPECT_NEAR(getsubroty(a->base.model), c.yaw, 1e-5f);
        EXPECT_EQ(a->base.prop->pos.x, a->base.runtimepos.x);
        EXPECT_EQ(a->base.prop->pos.y, a->base.runtimepos.y);
    }
}

TEST_F(Craft, TheRotorRampsAndTurnsOnlyOnHandledFrames) {
    load();
    auto* a = reinterpret_cast<AircraftObject*>(object(fxcraft::kAircraftRecord));
    ASSERT_TRUE(a && a->base.model);
    a->ailist = nullptr;
    // From 0 to 0.2 in 2 ticks makes steps of 0.1. At the target the ramp time is 0 and not yet
    // back at -1.
    a->rotorTargetSpeed = 0.2f;
    a->rotorRampTime = 2.0f;
    aircraftTick(a);
    EXPECT_FLOAT_EQ(a->rotorSpeed, 0.1f);
    aircraftTick(a);
    EXPECT_FLOAT_EQ(a->rotorSpeed, 0.2f);
    EXPECT_EQ(a->rotorRampTime, 0.0f) << "one more tick ends the ramp";

    ModelInstance* model = a->base.model;
    Mtxf* m = modelAllocRenderPos(model);
    ASSERT_NE(m, nullptr);
    ASSERT_GT(modelGetRenderPosCount(model), 4);
    model->renderPos = m;
    matrix_4x4_set_identity(&m[0]);
    // One handled and one unhandled frame at speed 0.2 leave the angle at 0.2. Unlike the wheels,
    // the rotor adds its step once.
    aircraftUpdatePartMatrices(a, 1);
    aircraftUpdatePartMatrices(a, 0);
    EXPECT_FLOAT_EQ(a->rotorAngle, 0.2f);
    // Rotor about y above the body, tail rotor about x behind it, the fixed part unturned.
    EXPECT_FLOAT_EQ(m[2].m[3][1], fxaircraft::kRotorY);
    EXPECT_NEAR(m[2].m[0][0], std::cos(0.2f), 1e-6f);
    EXPECT_NEAR(m[3].m[0][0], 1.0f, 1e-6f);
    EXPECT_NEAR(m[3].m[1][1], std::cos(0.2f), 1e-6f);
    EXPECT_FLOAT_EQ(m[3].m[3][2], fxaircraft::kTailZ);
    EXPECT_FLOAT_EQ(m[4].m[3][1], fxaircraft::kSkidY);
    EXPECT_FLOAT_EQ(m[4].m[1][1], 1.0f);
}

// ---- Tinted glass ----

TEST_F(Craft, TintedGlassIsAtItsLeastOpacityUpToTintAndRisesLinearlyToOpaqueAtCull) {
    load();
    auto* g = reinterpret_cast<TintedGlassObject*>(object(fxcraft::kGlassRecord));
    ASSERT_TRUE(g);
    // Between tint and cull the opacity is 0.25 + 0.75 x (distance - tint) / (cull - tint), times
    // 255 and cut to a whole number. At 600 in 300 to 900 that is 0.625 x 255 = 159.4, so 159.
    // With tint above cull, tint alone decides: 400 against 500/300 is still 63.
    struct Case {
        int32_t tint, cull;
        float distance;
        int32_t opacity;
    } cases[] = {
        {300, 900, 100.0f, 63}, // 0.25 x 255
        {300, 900, 300.0f, 63},
        {300, 900, 600.0f, 159},
        {300, 900, 899.0f, 254},
        {300, 900, 901.0f, 255},
        // No range to fade over: the least opacity up to tint, opaque beyond it.
        {300, 300, 300.0f, 63},
        {300, 300, 301.0f, 255},
        {500, 300, 400.0f, 63},
        {500, 300, 501.0f, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.tint) + "/" + std::to_string(c.cull) + " at " + std::to_string(c.distance));
        g->tint = c.tint;
        g->cull = c.cull;
        // The viewer is moved along z alone, so the offset is the whole distance.
        viewer_.pos = {g->base.runtimepos.x, g->base.runtimepos.y, g->base.runtimepos.z - c.distance};
        tintedGlassUpdateOpacity(g);
        EXPECT_EQ(g->opacity, c.opacity);
    }
}

TEST_F(Craft, ALonePlayersGlassClosesItsPortalWhenOpaqueAndTwoPlayersNeverChangeIt) {
    for (int players : {1, 2}) {
        SCOPED_TRACE(players);
        load(players);
        auto* g = reinterpret_cast<TintedGlassObject*>(object(fxcraft::kGlassRecord));
        ASSERT_TRUE(g && g->portal >= 0);
        // Bit 0 is 1 for a closed portal. It is read before the first update, as two players must
        // find it unchanged later.
        const int32_t before = bgGetDataPortalsControlBytes1Bit1(g->portal) & 1;
        const Coord3d& at = g->base.runtimepos;
        viewer_.pos = {at.x, at.y, at.z - 2000.0f};
        tintedGlassUpdateOpacity(g);
        EXPECT_EQ(g->opacity, 255);
        EXPECT_EQ(bgGetDataPortalsControlBytes1Bit1(g->portal) & 1, players == 1 ? 1 : before);
        viewer_.pos = {at.x, at.y, at.z - 100.0f};
        tintedGlassUpdateOpacity(g);
        EXPECT_LT(g->opacity, 255);
        EXPECT_EQ(bgGetDataPortalsControlBytes1Bit1(g->portal) & 1, players == 1 ? 0 : before);
        // The next pass boots and loads everything again, so the ROM is released here and not only
        // in TearDown.
        platformReleaseRom();
    }
}

// ---- The tank ----

class TankPose : public Craft {
protected:
    // The tank of the model written without switch entry `without` (-1: whole), its matrices allocated with
    // matrix 0 at the hull's place.
    TankObject* tank(int without) {
        load(1, without);
        auto* t = reinterpret_cast<TankObject*>(object(fxcraft::kTankRecord));
        // A function that returns a value cannot use ASSERT, so failure comes back as null and the
        // tests assert on the result.
        if (!t || !t->base.model) return nullptr;
        ModelInstance* model = t->base.model;
        Mtxf* m = modelAllocRenderPos(model);
        if (!m) return nullptr;
        model->renderPos = m;
        matrix_4x4_set_identity(&m[0]);
        // The shift in x makes the hull's place visible: a part that rides on the hull inherits
        // the 10, and one that does not stays at 0.
        m[0].m[3][0] = 10.0f;
        return t;
    }
};

TEST_F(TankPose, TheTurretTurnsOnTheHullAndTheGunOnTheTurretWithTheTurretsFootprintWritten) {
    TankObject* t = tank(-1);
    ASSERT_TRUE(t && t->tankBlock);
    t->turret_y = 0.5f;
    t->turret_x = -0.25f;
    t->firing = 0x101;
    // Cleared first, so the 4 found afterwards can only come from the update.
    t->tankBlock->count = 0;
    tankUpdatePartMatrices(t);
    const Mtxf* m = t->base.model->renderPos;
    // Matrix 1: y turned by -0.5 at the turret's place on the hull.
    EXPECT_NEAR(m[1].m[0][0], std::cos(0.5f), 1e-6f);
    EXPECT_NEAR(std::fabs(m[1].m[0][2]), std::sin(0.5f), 1e-6f);
    EXPECT_FLOAT_EQ(m[1].m[3][0], 10.0f);
    EXPECT_FLOAT_EQ(m[1].m[3][1], fxtank::kTurretY);
    // Matrix 3: the gun pitched by 0.25 on the turret, kGunZ ahead along the turret's turned z.
    EXPECT_NEAR(m[3].m[3][1], fxtank::kTurretY, 1e-4f);
    // The yaw spreads the gun's offset over x and z, so its length in the plane is checked and not
    // each part.
    EXPECT_NEAR(std::hypot(m[3].m[3][0] - 10.0f, m[3].m[3][2]), fxtank::kGunZ, 1e-4f);
    // The dot product of the gun's y axis and the turret's z axis. It would be 0 without pitch and
    // has the size of sin(0.25) with it.
    EXPECT_NEAR(std::fabs(m[3].m[1][0] * m[1].m[2][0] + m[3].m[1][1] * m[1].m[2][1] + m[3].m[1][2] * m[1].m[2][2]),
                std::sin(0.25f), 1e-5f);
    // Matrix 2 rides on the turret unturned.
    EXPECT_FLOAT_EQ(m[2].m[0][0], m[1].m[0][0]);
    EXPECT_NEAR(m[2].m[3][1], fxtank::kTurretY + fxtank::kHatchY, 1e-4f);
    EXPECT_EQ(t->tankBlock->count, 4u) << "the turret box turned only about y";
    ModelFileHeader* header = t->base.model->header;
    // Reads the first byte of a switch node's changeable data, which is where the update leaves
    // its on or off value.
    auto rw = [&](int n) { return *static_cast<uint8_t*>(modelGetNodeRwData(t->base.model, modelGetSwitchNodeSafe(header, n))); };
    EXPECT_EQ(rw(7), 1) << "the low byte of firing";
    EXPECT_EQ(rw(8), 0);
}

TEST_F(TankPose, AModelMissingATurretEntryDrawsItsPartsAtTheHullAndWritesNoFootprint) {
    // Taking out one of the entries 1 to 4 at a time shows that each of them is needed on its own.
    for (int without : {1, 2, 3, 4}) {
        SCOPED_TRACE(without);
        TankObject* t = tank(without);
        ASSERT_TRUE(t && t->tankBlock);
        t->turret_y = 0.5f;
        // A marker that no footprint here would produce. It must still be there after the update.
        t->tankBlock->count = 77;
        tankUpdatePartMatrices(t);
        const Mtxf* m = t->base.model->renderPos;
        // Each matrix after the hull's must be the plain identity, with 0 in its translation and
        // not the hull's 10.
        for (int i = 1; i < modelGetRenderPosCount(t->base.model); ++i)
            for (int r = 0; r < 4; ++r)
                for (int k = 0; k < 4; ++k) EXPECT_EQ(m[i].m[r][k], r == k ? 1.0f : 0.0f) << i;
        EXPECT_EQ(t->tankBlock->count, 77u);
        platformReleaseRom();
    }
}

} // namespace
