// The object tick: flying objects ticked after every other prop, type logic once a frame in the handling
// view, landing damage, sounds and drops only with render matrices to spare, and hidden objects that still
// run their logic and children.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "game/dyn/dyn.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/player/player_local.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "support/boot_fixture.h"
#include "support/gun_stage.h"
#include "support/player_standin.h"
#include "support/prop_rooms.h"

namespace {

constexpr int kObjects = 16;

// Every record is big enough for any object type the tests give it.
union AnyObjectObjTick {
    ObjectRecord base;
    DoorObject door;
    CctvObject camera;
    AutogunObject autogun;
    VehicleObject vehicle;
    AircraftObject aircraft;
    TintedGlassObject glass;
};
AnyObjectObjTick s_objs[kObjects];
ModelInstance s_models[kObjects];
ModelFileHeader s_header;
ProjectileRecord s_flight;

// The owners of the explosions made, in order.
std::vector<int> explosionOwners() {
    std::vector<int> owners;
    for (const std::string& c : testsupport::explosionsMade()) {
        size_t at = c.find('(');
        for (int field = 0; field < 4 && at != std::string::npos; ++field) at = c.find(',', at + 1);
        owners.push_back(at == std::string::npos ? -1 : std::stoi(c.substr(at + 1)));
    }
    return owners;
}
constexpr uint8_t kClip = 7;
constexpr uint32_t kClipExplodes = 0x10000000; // an ammo clip that goes off at its next fuse tick
// The flight steps taken since the flight was set up: each adds the frame's one tick to its flight time.
size_t flightSteps() { return s_flight.flightTime; }

class ObjTick : public ::testing::Test {
protected:
    void SetUp() override {
        savedRooms_ = g_MaxNumRooms;
        ASSERT_TRUE(testsupport::freshPool());
        ASSERT_TRUE(testsupport::propStageStart(8));
        dynInitMemory();
        testsupport::explosionsReset();
        testsupport::playerViewStandInReset();
        testsupport::gunStageReset();
        players(1);
        s_header = ModelFileHeader{};
        s_header.renderPosCount = 2; // matrix 0 and one part
        savedClock_ = g_ClockTimer;
        g_ClockTimer = 1;
        // In flight through the rooms.
        s_flight = ProjectileRecord{};
        s_flight.flags = PROJECTILE_IN_FLIGHT | PROJECTILE_BACKGROUND;
        lvlSetControlsLockedFlag(0);
    }
    void TearDown() override {
        if (restoreTimer_) g_GlobalTimer = savedTimer_;
        for (PropRecord& p : pos_data_entry) p = PropRecord{};
        g_MaxNumRooms = savedRooms_;
        g_ClockTimer = savedClock_;
        testsupport::playerViewStandInReset();
        reset_play_data_ptrs();
        lvlSetControlsLockedFlag(0);
    }
    static void players(int n) {
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(n);
    }
    // An object prop of object type `type` with a model, in the active list; always visible unless the
    // test hides it.
    static PropRecord* object(uint8_t type = 3, uint8_t propType = kPropObject) {
        PropRecord* p = chrpropAllocate();
        const int i = int(p - pos_data_entry) % kObjects;
        s_objs[i] = AnyObjectObjTick{};
        ObjectRecord& o = s_objs[i].base;
        o.type = type;
        o.prop = p;
        o.flags2 = OBJFLAG2_ALWAYS_VISIBLE;
        o.maxdamage = 1.0f;
        s_models[i] = ModelInstance{};
        s_models[i].header = &s_header;
        o.model = &s_models[i];
        p->type = propType;
        p->record = &o;
        chrpropActivateThisFrame(p);
        chrpropEnable(p);
        return p;
    }
    static ObjectRecord& obj(PropRecord* p) { return *static_cast<ObjectRecord*>(p->record); }
    // A door on its way open, one hundredth a tick; its logic moves it once a timer value.
    void openingDoor(DoorObject& door) {
        door.doorState = DOORSTATE_OPENING;
        door.maxFrac = 1;
        door.perimFrac = 1;
        door.accel = door.decel = door.maxSpeed = 0.01f;
        savedTimer_ = g_GlobalTimer;
        g_GlobalTimer = 10;
        restoreTimer_ = true;
    }
    bool restoreTimer_ = false;
    int32_t savedTimer_ = 0;
    // A child riding on the parent, outside the active list: a key, which a drop always lets go.
    static PropRecord* child(PropRecord* parent) {
        PropRecord* c = object(4);
        chrpropDelist(c);
        c->parent = parent;
        c->next = parent->child;
        parent->child = c;
        return c;
    }
    int32_t savedRooms_ = 0;
    int32_t savedClock_ = 0;
};

// ---- Flying objects ----

TEST_F(ObjTick, AFlyingObjectTicksAfterEveryOtherPropOfTheList) {
    PropRecord* flyer = object(kClip);
    PropRecord* a = object(kClip);
    PropRecord* b = object(kClip);
    obj(flyer).runtimeflags = OBJ_RUNTIME_FLYING | (3u << OBJ_RUNTIME_PLAYER_SHIFT);
    obj(flyer).projectile = &s_flight;
    obj(a).runtimeflags = 1u << OBJ_RUNTIME_PLAYER_SHIFT;
    obj(b).runtimeflags = 2u << OBJ_RUNTIME_PLAYER_SHIFT;
    for (PropRecord* p : {flyer, a, b}) obj(p).flags = kClipExplodes;
    determing_type_of_object_and_detection();
    // Each object's fuse goes off in its call, so the explosions' owners give the order of the calls.
    EXPECT_EQ(explosionOwners(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(flightSteps(), 1u);
    EXPECT_FALSE(obj(flyer).runtimeflags & OBJ_RUNTIME_SENT_TO_TAIL) << "ready for the next frame";
    EXPECT_EQ(ptr_obj_pos_list_current_entry, a);
}

// (An embedding flight's result 5 is the flight tests' to check.)
TEST_F(ObjTick, TheFirstCallOfAFrameSendsAFlyingObjectToTheTailAndTheSecondMovesIt) {
    PropRecord* p = object();
    obj(p).runtimeflags = OBJ_RUNTIME_FLYING;
    obj(p).projectile = &s_flight;
    p->flags |= PROPFLAG_ONSCREEN;
    EXPECT_EQ(object_interaction(p), PropTickOpMoveToTail);
    EXPECT_FALSE(p->flags & PROPFLAG_ONSCREEN);
    EXPECT_EQ(flightSteps(), 0u);
    EXPECT_EQ(object_interaction(p), PropTickOpNone);
    EXPECT_EQ(flightSteps(), 1u);
    EXPECT_FALSE(obj(p).runtimeflags & OBJ_RUNTIME_SENT_TO_TAIL);
}

TEST_F(ObjTick, AnObjectWithoutAFlightOnlyClearsTheTailMark) {
    PropRecord* p = object();
    obj(p).runtimeflags = OBJ_RUNTIME_FLYING | OBJ_RUNTIME_SENT_TO_TAIL; // no projectile
    EXPECT_EQ(object_interaction(p), PropTickOpNone);
    EXPECT_EQ(obj(p).runtimeflags, OBJ_RUNTIME_FLYING);
}

TEST_F(ObjTick, AFreeRequestFreesTheObjectKeepingARespawnableOne) {
    for (uint8_t state : {uint8_t(0), OBJSTATE_RESPAWNABLE}) {
        SCOPED_TRACE(int(state));
        testsupport::explosionsReset();
        PropRecord* p = object(kClip);
        obj(p).state = state;
        obj(p).flags = kClipExplodes;
        obj(p).runtimeflags = OBJ_RUNTIME_FREE_NEXT_TICK;
        EXPECT_EQ(object_interaction(p), PropTickOpFree);
        // A respawnable object keeps its prop for the respawn; another lets it go (the walk frees it).
        EXPECT_EQ(obj(p).prop, state ? p : nullptr);
        EXPECT_EQ(testsupport::explosionsMade().size(), 0u) << "no fuse runs";
    }
}

// ---- The handling view ----

// Two players in the shuffled order 1, 0: the door moves in player 1's view only; both views draw it.
TEST_F(ObjTick, WithTwoPlayersADoorsLogicRunsOnceAFrameInTheFirstRankedView) {
    players(2);
    array_PLAYER_IDs[0] = 1;
    array_PLAYER_IDs[1] = 0;
    PropRecord* p = object(1, kPropDoor);
    DoorObject& door = s_objs[int(p - pos_data_entry) % kObjects].door;
    openingDoor(door);
    for (int frame = 0; frame < 2; ++frame) {
        g_GlobalTimer = 10 + frame;
        for (int rank = 0; rank < 2; ++rank) {
            testsupport::explosionsReset();
            set_cur_player(get_nth_player_from_shuffled(rank));
            if (!p->child) child(p); // something to let go, seen only by the view that drops
            SCOPED_TRACE("frame " + std::to_string(frame) + " player " + std::to_string(get_cur_playernum()));
            const float before = door.openPos;
            EXPECT_EQ(object_interaction(p), PropTickOpNone);
            const bool handled = get_cur_playernum() == 1;
            EXPECT_EQ(door.openPos > before, handled);
            EXPECT_EQ(p->child == nullptr, handled) << "the handling view lets go of the rider";
            EXPECT_TRUE(p->flags & PROPFLAG_ONSCREEN);
        }
    }
}

// A flight moves in its thrower's view; without a throwing player, in the handling view.
TEST_F(ObjTick, WithTwoPlayersAFlightMovesInItsThrowersView) {
    players(2);
    array_PLAYER_IDs[0] = 0;
    array_PLAYER_IDs[1] = 1;
    PropRecord thrower{};
    g_playerPointers[1]->prop = &thrower;
    struct Case {
        const char* name;
        PropRecord* thrower;
        int32_t mover;
    } cases[] = {{"thrown by player 1", &thrower, 1}, {"no player threw it", nullptr, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PropRecord* p = object();
        obj(p).runtimeflags = OBJ_RUNTIME_FLYING;
        obj(p).projectile = &s_flight;
        s_flight = ProjectileRecord{};
        s_flight.flags = PROJECTILE_IN_FLIGHT | PROJECTILE_BACKGROUND;
        s_flight.thrower = c.thrower;
        for (int player = 0; player < 2; ++player) {
            const size_t before = flightSteps();
            set_cur_player(player);
            object_interaction(p);
            object_interaction(p);
            EXPECT_EQ(flightSteps() - before, player == c.mover ? 1u : 0u) << "player " << player;
        }
    }
    g_playerPointers[1]->prop = nullptr;
}

// ---- Drawing, children and the end of the tick ----

TEST_F(ObjTick, WithoutRenderMatricesNothingAfterTheVisibilityStepHappens) {
    struct Case {
        const char* name;
        bool exhausted;
    } cases[] = {{"matrices to spare", false}, {"the frame's matrices used up", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dynSwapBuffers();
        testsupport::explosionsReset();
        PropRecord* p = object(1, kPropDoor);
        PropRecord* rider = child(p);
        rider->flags |= PROPFLAG_ONSCREEN;
        ObjectRecord& o = obj(p);
        o.runtimeflags = OBJ_RUNTIME_LANDED | (2u << OBJ_RUNTIME_PLAYER_SHIFT);
        o.flags = 0x01000000; // harm without an item hurts it
        o.maxdamage = 1e9f;
        o.runtimepos = {10.0f, 20.0f, -300.0f};
        o.mtx = Mtxf{};
        for (int i = 0; i < 4; ++i) o.mtx.m[i][i] = 1.0f;
        // The camera 100 units back along z.
        Mtxf view{};
        for (int i = 0; i < 4; ++i) view.m[i][i] = 1.0f;
        view.m[3][2] = -100.0f;
        currentPlayerSetMatrix10CC(&view);
        o.shadecol[0] = 0;
        o.nextcol[0] = 100;
        o.shadecol[1] = 100;
        o.nextcol[1] = 0;
        if (c.exhausted) {
            testing::internal::CaptureStderr();
            dynAllocate(uint32_t(dynGetFreeVtx()) & ~15u);
            testing::internal::GetCapturedStderr();
        }
        testing::internal::CaptureStderr();
        EXPECT_EQ(object_interaction(p), PropTickOpNone);
        testing::internal::GetCapturedStderr();
        if (c.exhausted) {
            EXPECT_FALSE(p->flags & PROPFLAG_ONSCREEN);
            EXPECT_EQ(o.model->renderPos, nullptr);
            EXPECT_TRUE(o.runtimeflags & OBJ_RUNTIME_LANDED) << "the landing waits for a drawn call";
            EXPECT_TRUE(rider->flags & PROPFLAG_ONSCREEN) << "the rider was not ticked";
            EXPECT_EQ(o.damage, 0.0f);
            EXPECT_EQ(rider->parent, p) << "nothing let go";
            currentPlayerSetMatrix10CC(nullptr);
            continue;
        }
        EXPECT_TRUE(p->flags & PROPFLAG_ONSCREEN);
        ASSERT_NE(o.model->renderPos, nullptr);
        // Matrix 0 is the world-to-camera matrix times the placement.
        EXPECT_FLOAT_EQ(o.model->renderPos[0].m[3][0], 10.0f);
        EXPECT_FLOAT_EQ(o.model->renderPos[0].m[3][2], -400.0f);
        EXPECT_FLOAT_EQ(p->viewDepth, 400.0f);
        // Shade eases by an eighth, rounded toward plus infinity: up to its target, down to 7 above it.
        EXPECT_EQ(o.shadecol[0], 13);
        EXPECT_EQ(o.shadecol[1], 88);
        // Not embedded, the rider was ticked as riding: off screen.
        EXPECT_FALSE(rider->flags & PROPFLAG_ONSCREEN);
        EXPECT_FALSE(o.runtimeflags & OBJ_RUNTIME_LANDED);
        // Damage 2 to 6 without an item, which a door flagged for it takes; the owner from bits 17-18.
        EXPECT_GE(o.damage, 500.0f);
        EXPECT_LT(o.damage, 1500.0f);
        EXPECT_EQ((o.runtimeflags & OBJ_RUNTIME_PLAYER_MASK) >> OBJ_RUNTIME_PLAYER_SHIFT, 2u);
        EXPECT_EQ(rider->parent, nullptr) << "the rider was let go";
        currentPlayerSetMatrix10CC(nullptr);
    }
}

// An idle gun that is still firing: its tick draws a new wander target and leaves `firing`, so a fire
// step shows as a turned shot toggle.
void idleFiringGun(AutogunObject& gun) {
    gun.base.flags2 |= 0x80000000;
    gun.firing = 1;
    gun.restYaw = gun.yaw = 0.0f;
    gun.targetPitch = gun.pitch = 0.0f;
    gun.nextSoundTime = 1 << 30; // no sound
}
bool gunTicked(const AutogunObject& gun) { return gun.restYaw != 0.0f || gun.targetPitch != 0.0f; }

// A hidden object is off screen but keeps its logic, its riders' ticks and its sounds; an autogun fires
// unless the controls are locked.
TEST_F(ObjTick, AHiddenObjectStillRunsItsLogicAndChildren) {
    struct Case {
        const char* name;
        uint8_t type, propType;
        uint32_t runtime, flags2;
        bool locked;
        bool fires;
    } cases[] = {
        {"a hidden door", 1, kPropDoor, OBJ_RUNTIME_NOT_DRAWN, 0, false, false},
        {"a never-visible autogun", 13, kPropObject, 0, OBJFLAG2_HIDDEN_WHEN_HELD, false, true},
        {"a hidden autogun with the controls locked", 13, kPropObject, OBJ_RUNTIME_NOT_DRAWN, 0, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::explosionsReset();
        lvlSetControlsLockedFlag(c.locked ? 1 : 0);
        PropRecord* p = object(c.type, c.propType);
        PropRecord* rider = child(p);
        rider->flags |= PROPFLAG_ONSCREEN;
        obj(p).runtimeflags = c.runtime;
        obj(p).flags2 = c.flags2;
        p->flags |= PROPFLAG_ONSCREEN;
        DoorObject& door = s_objs[int(p - pos_data_entry) % kObjects].door;
        if (c.type == 1) openingDoor(door);
        AutogunObject& gun = s_objs[int(p - pos_data_entry) % kObjects].autogun;
        if (c.type == 13) idleFiringGun(gun);
        EXPECT_EQ(object_interaction(p), PropTickOpNone);
        if (c.type == 1) { EXPECT_GT(door.openPos, 0.0f) << "the hidden door still moves"; }
        EXPECT_FALSE(p->flags & PROPFLAG_ONSCREEN);
        EXPECT_EQ(obj(p).model->renderPos, nullptr);
        if (c.type == 13) {
            EXPECT_TRUE(gunTicked(gun));
            EXPECT_EQ(gun.shotToggle, c.fires ? 1u : 0u);
        }
        EXPECT_EQ(rider->parent, nullptr) << "the rider was let go";
        EXPECT_FALSE(rider->flags & PROPFLAG_ONSCREEN) << "the rider was ticked";
    }
}

// Cameras and autoguns switched off keep still; vehicles and aircraft run their logic in the handling
// view; tinted glass updates its opacity.
TEST_F(ObjTick, TheTypeDispatchesItsLogic) {
    struct Case {
        uint8_t type;
        uint32_t flags;
        bool logic; // the type's logic ran
    } cases[] = {
        {6, 0, true},   {6, 0x10000000, false}, {13, 0, true}, {13, 0x10000000, false}, {39, 0, true},
        {40, 0, true},  {45, 0, false},         {12, 0, false}, {47, 0, true},          {3, 0, false},
    };
    // The viewer tinted glass measures from.
    PropRecord viewer{};
    viewer.pos = {0.0f, 0.0f, 500.0f};
    PropRecord* const savedViewer = g_CurrentPlayer->prop;
    g_CurrentPlayer->prop = &viewer;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " flags " + std::to_string(c.flags));
        PropRecord* p = object(c.type);
        obj(p).flags = c.flags;
        AnyObjectObjTick& any = s_objs[int(p - pos_data_entry) % kObjects];
        // A camera at the limit it turns toward, due to turn back; an idle gun due a new wander target;
        // craft at the end of a ramp, which their logic takes to its target.
        if (c.type == 6) any.camera.sweepDir = 0;
        if (c.type == 13) idleFiringGun(any.autogun);
        if (c.type == 39) any.vehicle.targetSpeed = 0.0f, any.vehicle.speed = 2.0f, any.vehicle.speedRampTime = 0.0f;
        if (c.type == 40) any.aircraft.rotorTargetSpeed = 2.0f, any.aircraft.rotorRampTime = 0.0f;
        object_interaction(p);
        bool ran = false;
        if (c.type == 6) ran = any.camera.sweepDir == 1;
        if (c.type == 13) ran = gunTicked(any.autogun);
        if (c.type == 39) ran = any.vehicle.speed == 0.0f;
        if (c.type == 40) ran = any.aircraft.rotorSpeed == 2.0f;
        if (c.type == 47) ran = any.glass.opacity == 255;
        EXPECT_EQ(ran, c.logic);
    }
    g_CurrentPlayer->prop = savedViewer;
}

TEST_F(ObjTick, AWeaponsPartMatricesAreIdentity) {
    PropRecord* p = object(8, kPropWeapon);
    obj(p).runtimepos = {1.0f, 2.0f, 3.0f};
    object_interaction(p);
    ASSERT_NE(obj(p).model->renderPos, nullptr);
    const Mtxf& part = obj(p).model->renderPos[1];
    for (int r = 0; r < 4; ++r)
        for (int k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(part.m[r][k], r == k ? 1.0f : 0.0f);
}

} // namespace
