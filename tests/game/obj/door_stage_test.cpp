// Doors as the stage load places them from the fixture's door setup: the door models read back, their
// links, portal and locks, and the door code run on them: rings and the interlock, the start-open door,
// the clipped copy of the collision node, the swing, the falling door's release and the leaf poses.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "formats/bg_format.h"
#include "formats/big_endian.h"
#include "game/bg/bg.h"
#include "game/dyn/dyn.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj_local.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "platform/rom/rom.h"
#include "support/prop_stage.h"
#include "support/standard_image.h"
#include "tools/fixture/fixture_model.h"
#include "tools/fixture/fixture_setup.h"
#include "tools/fixture/fixture_stage.h"

namespace {

using namespace fixture::fxdoors;

// The stage's portals run from the one between rooms 1 and 2.
constexpr int kRoomOneTwoPortal = 0;

class DoorStage : public ::testing::Test {
protected:
    void SetUp() override {
        savedTimer_ = g_GlobalTimer;
        savedClock_ = g_ClockTimer;
        fixture::Image img = testsupport::standardImage();
        ASSERT_TRUE(fixture::fxPutStageSetups(img, fixture::fxDoorStageSetup(), fixture::fxStageMpSetup())) << img.error;
        ASSERT_EQ(testsupport::propStageBoot(img), "");
        const std::string err = testsupport::propStageLoad(1);
        EXPECT_EQ(err.find("[SETUP]"), std::string::npos) << err;
        g_GlobalTimer = 1000;
        g_ClockTimer = 1;
    }
    void TearDown() override {
        g_GlobalTimer = savedTimer_;
        g_ClockTimer = savedClock_;
        platformReleaseRom();
    }

    static ObjectRecord* record(int32_t k) { return setupCommandGetObject(testsupport::kPropStage, kFirstRecord + k); }
    static DoorObject& door(int32_t k) { return *reinterpret_cast<DoorObject*>(record(k)); }

    // Ticks the doors one game tick at a time until every one of them rests, at most `limit` ticks.
    static void tickUntilIdle(std::initializer_list<DoorObject*> doors, int limit = 100) {
        for (int tick = 0; tick < limit; ++tick) {
            bool moving = false;
            for (DoorObject* d : doors) moving |= d->doorState != DOORSTATE_IDLE;
            if (!moving) return;
            ++g_GlobalTimer;
            for (DoorObject* d : doors) doorTick(d);
        }
    }

    int32_t savedTimer_ = 0, savedClock_ = 0;
};

TEST_F(DoorStage, EveryDoorStandsOnItsModelWithItsRingPortalAndLock) {
    struct Case {
        const char* name;
        int32_t k;
        const ModelSkeleton* skeleton;
        int32_t linked; // the next door of its ring, -1 none
    } cases[] = {
        {"portal door", kPortalDoor, &skeleton_door, -1},    {"pair A", kPairA, &skeleton_door, kPairB},
        {"pair B", kPairB, &skeleton_door, kPairA},          {"ring A", kRingA, &skeleton_door, kRingB},
        {"ring B", kRingB, &skeleton_door, kRingC},          {"ring C", kRingC, &skeleton_door, kRingA},
        {"interlock A", kInterlockA, &skeleton_door, kInterlockB}, {"interlock B", kInterlockB, &skeleton_door, kInterlockA},
        {"start open", kStartOpen, &skeleton_door, -1},      {"clipped", kClipped, &skeleton_door, -1},
        {"swing", kSwing, &skeleton_door, -1},               {"falling", kFalling, &skeleton_door, -1},
        {"eyelid", kEyelid, &skeleton_eyelid_door, -1},      {"iris", kIris, &skeleton_iris_door, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DoorObject& d = door(c.k);
        ASSERT_EQ(d.base.type, 1);
        ASSERT_NE(d.base.prop, nullptr);
        EXPECT_EQ(d.base.prop->type, kPropDoor);
        ASSERT_NE(d.base.model, nullptr);
        EXPECT_EQ(d.base.model->header->skeleton, c.skeleton);
        EXPECT_NE(doorCollisionNode(&d), nullptr) << "the box's first child is the collision quads";
        EXPECT_EQ(d.linkedDoor, c.linked < 0 ? nullptr : &door(c.linked));
        EXPECT_NEAR(d.base.prop->pos.x, kDoorAt[c.k][0], 1e-3f);
        EXPECT_NEAR(d.base.prop->pos.z, kDoorAt[c.k][1], 1e-3f);
        EXPECT_EQ(d.openPos, c.k == kStartOpen ? d.maxFrac : 0.0f);
        EXPECT_EQ(d.portal, c.k == kPortalDoor ? kRoomOneTwoPortal : -1);
    }
    // The portal door's portal is shut with it; the falling door is held by its intact lock.
    EXPECT_TRUE(g_BgPortals[kRoomOneTwoPortal].control & bgfmt::kPortalClosed);
    EXPECT_TRUE(door(kFalling).base.runtimeflags & OBJ_RUNTIME_LOCKED_DOOR);
    EXPECT_EQ(doorIsPadlockFree(&door(kFalling).base), 0);
    EXPECT_NE(door(kClipped).clipVertices, nullptr);
    EXPECT_EQ(door(kPairA).clipVertices, nullptr);
}

TEST_F(DoorStage, APairAndARingOpenTogetherOnceATickAndTheDoorwayOpensWithItsDoor) {
    for (int32_t first : {kPairA, kRingB}) {
        SCOPED_TRACE(first == kPairA ? "pair" : "ring");
        std::vector<DoorObject*> ring = {&door(first)};
        for (DoorObject* d = ring[0]->linkedDoor; d && d != ring[0]; d = d->linkedDoor) ring.push_back(d);
        ASSERT_EQ(ring.size(), first == kPairA ? 2u : 3u);
        doorActivate(ring[0], DOORSTATE_OPENING);
        for (DoorObject* d : ring) EXPECT_EQ(d->doorState, DOORSTATE_OPENING);
        ++g_GlobalTimer;
        for (DoorObject* d : ring) doorTick(d);
        for (DoorObject* d : ring) EXPECT_FLOAT_EQ(d->openPos, d->accel) << "one step for the whole ring";
        for (int tick = 0; tick < 40; ++tick) {
            ++g_GlobalTimer;
            for (DoorObject* d : ring) doorTick(d);
        }
        for (DoorObject* d : ring) {
            EXPECT_EQ(d->doorState, DOORSTATE_IDLE);
            EXPECT_EQ(d->openPos, d->maxFrac);
        }
    }
    DoorObject& portalDoor = door(kPortalDoor);
    doorActivate(&portalDoor, DOORSTATE_OPENING);
    EXPECT_FALSE(g_BgPortals[kRoomOneTwoPortal].control & bgfmt::kPortalClosed) << "opened as the door starts";
    tickUntilIdle({&portalDoor});
    doorActivate(&portalDoor, DOORSTATE_CLOSING);
    tickUntilIdle({&portalDoor});
    EXPECT_EQ(portalDoor.openPos, 0.0f);
    EXPECT_TRUE(g_BgPortals[kRoomOneTwoPortal].control & bgfmt::kPortalClosed) << "shut as the door shuts";
}

TEST_F(DoorStage, AnInterlockedDoorWaitsUntilItsOpenPartnerHasShut) {
    DoorObject& a = door(kInterlockA);
    DoorObject& b = door(kInterlockB);
    // Its partner shut already, the first waits one tick and opens.
    doorActivate(&a, DOORSTATE_OPENING);
    EXPECT_EQ(a.doorState, DOORSTATE_WAITING);
    tickUntilIdle({&a, &b});
    ASSERT_EQ(a.openPos, a.maxFrac);
    // The other now waits for it to shut before it moves.
    doorActivate(&b, DOORSTATE_OPENING);
    EXPECT_EQ(b.doorState, DOORSTATE_WAITING);
    EXPECT_EQ(a.doorState, DOORSTATE_CLOSING);
    bool movedEarly = false;
    for (int tick = 0; tick < 100 && b.doorState != DOORSTATE_IDLE; ++tick) {
        ++g_GlobalTimer;
        doorTick(&b);
        doorTick(&a);
        movedEarly |= b.openPos > 0.0f && a.openPos > 0.0f;
    }
    EXPECT_FALSE(movedEarly) << "never open while its partner is";
    EXPECT_EQ(a.openPos, 0.0f);
    EXPECT_EQ(b.openPos, b.maxFrac);
}

TEST_F(DoorStage, AStartOpenDoorStaysOpenLongAfterItsCloseDelay) {
    DoorObject& d = door(kStartOpen);
    EXPECT_TRUE(d.base.flags & OBJFLAG_STARTS_OPEN);
    EXPECT_EQ(static_cast<ObjCollisionBlock*>(d.base.collision)->count, 0u) << "open beyond perimFrac";
    d.openedTime = uint32_t(g_GlobalTimer);
    g_GlobalTimer += int32_t(kAutoClose) * 3;
    doorTick(&d);
    EXPECT_EQ(d.doorState, DOORSTATE_IDLE);
    EXPECT_EQ(d.openPos, d.maxFrac);
}

// The clipped door (type 4) moves the top of its box down: at half open y max is 0, so every vertex of
// the model's upper face (y 5) lands on 0 while the lower face (y -5) stays, in a copy of eight
// 16-byte vertices taken from the frame's vertex arena.
TEST_F(DoorStage, AClippedDoorCopiesItsCollisionQuadsClippedAtTheMovingEdge) {
    DoorObject& d = door(kClipped);
    d.openPos = 0.5f;
    doorUpdateCollisionBbox(&d);
    dynInitMemory();
    auto* start = reinterpret_cast<uint8_t*>(dynAllocateVertices(0));
    ASSERT_NE(start, nullptr);
    doorClipModelVertices(&d);
    auto* end = reinterpret_cast<uint8_t*>(dynAllocateVertices(0));
    EXPECT_EQ(end - start, fixture::fxdoor::kColVertexCount * 16);
    void* vtx = nullptr;
    modelGetDlColRuntimePointers(d.base.model, doorCollisionNode(&d), &vtx, nullptr);
    ASSERT_EQ(vtx, start);
    for (int v = 0; v < fixture::fxdoor::kColVertexCount; ++v) {
        // The copy keeps the model file's big-endian words, as the renderer reads them.
        int16_t xyz[3];
        for (int k = 0; k < 3; ++k) xyz[k] = int16_t(bigendian::read16(start + 16 * v + 2 * k));
        SCOPED_TRACE("vertex " + std::to_string(v));
        EXPECT_EQ(std::abs(xyz[0]), 40);
        EXPECT_EQ(xyz[1], v < 4 ? 0 : -5);
        EXPECT_EQ(std::abs(xyz[2]), 40);
    }
}

TEST_F(DoorStage, ASwingingDoorTurnsAQuarterAboutItsHingeAtTheBoxsLowSide) {
    DoorObject& d = door(kSwing);
    d.openPos = 90.0f;
    Mtxf m;
    doorGetModelMatrix(&d, &m);
    // The hinge stands at the pad's x minus 40; the door's middle, 40 beyond it, swings round to beside it.
    const float hingeX = kDoorAt[kSwing][0] - 40.0f;
    EXPECT_NEAR(m.m[3][0], hingeX, 1e-2f);
    EXPECT_NEAR(std::fabs(m.m[3][2] - kDoorAt[kSwing][1]), 40.0f, 1e-2f);
}

TEST_F(DoorStage, AFallingDoorWaitsForItsLockToBreakThenFallsAway) {
    DoorObject& d = door(kFalling);
    ++g_GlobalTimer;
    doorTick(&d);
    EXPECT_EQ(d.doorState, DOORSTATE_IDLE) << "held by its lock";
    float at[3] = {};
    maybe_detonate_object(record(kLock), 100.0f, at, 19 /* pistol */, 0);
    ASSERT_EQ(doorIsPadlockFree(&d.base), 1);
    ++g_GlobalTimer;
    doorTick(&d);
    EXPECT_EQ(d.doorState, DOORSTATE_OPENING);
    EXPECT_TRUE(d.base.flags & OBJFLAG_UNUSABLE);
    EXPECT_EQ(static_cast<ObjCollisionBlock*>(d.base.collision)->count, 0u) << "no longer in the way";
    tickUntilIdle({&d});
    EXPECT_EQ(d.openPos, d.maxFrac);
    EXPECT_NE(d.base.projectile, nullptr) << "fully open, it flies";
}

// Leaf n turns about the leaf group's place (kLeafY up the model) into matrix n: the eyelid's two by
// the angle left to open and its opposite, the iris's odd leaves by the late angle and its even ones by
// the opening itself.
TEST_F(DoorStage, TheEyelidAndIrisLeavesTurnWithTheOpening) {
    Mtxf matrices[13];
    const auto leafTurn = [&](DoorObject& d) {
        for (Mtxf& m : matrices) matrix_4x4_set_identity(&m);
        d.base.model->renderPos = matrices;
        d.openPos = 45.0f;
        doorUpdatePartMatrices(&d, 0, 0.0f);
        d.base.model->renderPos = nullptr;
    };
    const float deg = gmath::kTwoPi / 360.0f;
    leafTurn(door(kEyelid));
    ASSERT_EQ(modelGetRenderPosCount(door(kEyelid).base.model), 3);
    for (int n : {1, 2}) {
        SCOPED_TRACE("eyelid leaf " + std::to_string(n));
        EXPECT_NEAR(matrices[n].m[3][1], fixture::fxdoor::kLeafY, 1e-4f);
        EXPECT_NEAR(matrices[n].m[1][1], std::cos(45.0f * deg), 1e-4f);
    }
    EXPECT_NEAR(matrices[1].m[1][2], -matrices[2].m[1][2], 1e-4f) << "the two lids turn opposite ways";
    EXPECT_NE(matrices[1].m[1][2], 0.0f);

    DoorObject& iris = door(kIris);
    leafTurn(iris);
    ASSERT_EQ(modelGetRenderPosCount(iris.base.model), 13);
    const float t = 0.3f * iris.maxFrac;
    const float late = (45.0f - t) * iris.maxFrac / (iris.maxFrac - t);
    for (int n = 1; n <= fixture::fxdoor::kIrisLeaves; ++n) {
        SCOPED_TRACE("iris leaf " + std::to_string(n));
        EXPECT_NEAR(matrices[n].m[3][1], fixture::fxdoor::kLeafY, 1e-4f);
        EXPECT_NEAR(matrices[n].m[0][0], std::cos((n % 2 ? late : 45.0f) * deg), 1e-4f);
    }
}

} // namespace
