// Objects in flight on the fixture stage: settling and sliding at rest, landings and the one boosted hop,
// what a knife, a rocket or a stopping mine makes of a hit, bounce sounds, proximity mines passed and the
// flight-time limit. Flights move through the stage's real rooms: the side wall and the floor of room 1,
// a chr the camera sees standing in the path, and the stage's crate in room 1.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/anim/anim.h"
#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/dyn/dyn.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/music/music.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/snd/snd.h"
#include "game/stan/stan.h"
#include "support/chr_audio_lines.h"
#include "support/chr_body.h"
#include "support/mp_settings.h"
#include "support/game_sound_player.h"
#include "support/gun_stage.h"
#include "support/player_standin.h"
#include "support/prop_stage.h"
#include "tools/fixture/fixture_anim.h"
#include "tools/fixture/fixture_stage.h"

namespace {

constexpr int32_t kKnife = 3, kGrenade = 26, kTimedMine = 27, kProximityMine = 28, kRocket = 86,
                  kLaunchedGrenade = 87;
constexpr uint32_t kThrow = PROJECTILE_IN_FLIGHT | PROJECTILE_BACKGROUND | PROJECTILE_THROWN;

union AnyObject {
    ObjectRecord base;
    WeaponObject weapon;
    KeyObject key;
};

class Flights : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(testsupport::chrStageLoad(), "");
        ASSERT_TRUE(testsupport::loadFixtureBody(&body_));
        floor_ = stanMatchTileName("p1a");
        ASSERT_NE(floor_, nullptr);
        floorY_ = stanGetPositionYValue(floor_, kX, kZ);
        if (g_ChrSlots[0].prop) g_ChrSlots[0].prop->pos = {0.0f, 0.0f, 100000.0f};
        g_ClockTimer = 1;
        g_GlobalTimerDelta = 1.0f;
        g_StageFramesRun = 101;
        g_GlobalTimer = 100;
        lvlSetControlsLockedFlag(0);
        testing::internal::CaptureStderr();
        for (int32_t r = 1; r < g_MaxNumRooms; ++r) bgLoadRoom(r);
        testing::internal::GetCapturedStderr();
        dynInitMemory(); // what the camera sees takes its matrices from the frame arena
        // The camera behind the start looks along +z down room 1, every room drawn.
        testsupport::placeCamera(get_cur_playernum(), {kX + 20.0f, 60.0f, 0.0f}, 0.0f, 0.0f);
        for (RoomInfo& r : g_BgRoomInfo) r.rendered = 1;
        for (WeaponObject*& mine : temp_mine_table) mine = nullptr;
        testsupport::explosionsReset();
    }
    void TearDown() override {
        for (RoomInfo& r : g_BgRoomInfo) r.rendered = 0;
        testsupport::removeCamera(get_cur_playernum());
        for (WeaponObject*& mine : temp_mine_table) mine = nullptr;
        testsupport::mpSetupReset();
        testsupport::gunStageReset();
        chrProgramTablesReset();
        g_GlobalTimer = 0;
        g_StageFramesRun = 0;
        platformReleaseRom();
    }

    // An object of the type (a weapon of the item for type 8) at the point above the floor, thrown as the
    // weapon code throws: in flight through the rooms, tilted, with its spin at rest.
    PropRecord* thrown(uint8_t type, int32_t item, Coord3d at, uint32_t flags = kThrow) {
        PropRecord* prop = chrpropAllocate();
        EXPECT_NE(prop, nullptr);
        AnyObject& o = objects_[next_++ % kObjects];
        o = AnyObject{};
        o.base.type = type;
        if (type == 8) {
            o.weapon.weaponnum = uint8_t(item);
            o.weapon.timer = 100;
        }
        o.base.prop = prop;
        o.base.flags = OBJFLAG_KEEP_SHADE;
        o.base.flags2 = OBJFLAG2_ROOM_BY_TILE;
        matrix_4x4_set_rotation_around_z(0.5f, &o.base.mtx);
        o.base.runtimepos = at;
        prop->type = type == 8 ? kPropWeapon : kPropObject;
        prop->record = &o.base;
        prop->pos = at;
        prop->floorTile = floor_;
        prop->rooms[0] = uint8_t(floor_->room);
        prop->rooms[1] = PROP_NO_ROOM;
        ProjectileRecord* p = objEnsureProjectile(prop);
        EXPECT_NE(p, nullptr);
        p->flags = flags;
        p->rooms[0] = uint8_t(floor_->room); // where the swept move's room search starts
        p->rooms[1] = PROP_NO_ROOM;
        matrix_4x4_set_identity(&p->spin);
        return prop;
    }
    static ObjectRecord* obj(PropRecord* prop) { return static_cast<ObjectRecord*>(prop->record); }
    static WeaponObject* weapon(PropRecord* prop) { return static_cast<WeaponObject*>(prop->record); }
    static ProjectileRecord* flight(PropRecord* prop) {
        ObjectRecord* o = obj(prop);
        return (o->runtimeflags & OBJ_RUNTIME_FLYING) ? static_cast<ProjectileRecord*>(o->projectile) : nullptr;
    }
    Coord3d above(float height) const { return {kX, floorY_ + height, kZ}; }
    // One frame of the flight step.
    static int32_t step(PropRecord* prop) {
        ++g_StageFramesRun;
        ++g_GlobalTimer;
        return objTickFlight(prop);
    }
    // A chr standing in the flight's path at kChrZ, facing it, seen by the camera: its tick drew it, so
    // a move through it meets its parts.
    ChrRecord* chrInPath() {
        ModelInstance* m = get_aircraft_obj_instance_controller(&body_);
        EXPECT_NE(m, nullptr);
        const Coord3d pos = {kX, floorY_, kChrZ};
        PropRecord* prop = chrAllocate(m, &pos, 0.0f, floor_, nullptr);
        EXPECT_NE(prop, nullptr);
        ChrRecord* chr = static_cast<ChrRecord*>(prop->record);
        chr->maxdamage = 100.0f;
        chr->damage = 0.0f;
        modelSetAnimation(chr->model, reinterpret_cast<AnimHeader*>(ptr_animation_table + fixture::kFxAnimWalk), 0,
                          0.0f, 0.0f, 0.0f);
        chrTickBeams(prop);
        EXPECT_TRUE(prop->flags & PROPFLAG_ONSCREEN);
        EXPECT_NE(chr->jointlist, nullptr);
        return chr;
    }
    // Takes a chr out of the way of the next case.
    static void chrGone(ChrRecord* chr) {
        disable_sounds_attached_to_player_then_something(chr->prop);
        chr->prop->flags &= uint8_t(~PROPFLAG_ONSCREEN);
        chr->hidden |= ChrHiddenFlag::NO_COLLISION_TESTS;
    }
    // The stage's crate in room 1, resting on the floor, drawn by its tick as the camera sees it. A plain
    // object's tick builds render matrix 0 only, and the crate keeps its box and lists under a group of
    // matrix 1 at the model's origin: the test gives that group matrix 0's placement, which is what a
    // shot or a flight needs to meet the crate's faces.
    static PropRecord* stageCrate() {
        const auto& at = fixture::fxstage::kCrate[0].pos;
        for (PropRecord& p : pos_data_entry) {
            auto* o = static_cast<ObjectRecord*>(p.record);
            if (p.type != kPropObject || !o || o->prop != &p) continue;
            if (p.pos.x == at[0] && p.pos.z == at[2]) {
                o->flags2 |= OBJFLAG2_ALWAYS_VISIBLE; // the test's view need not frame it by fog and box
                object_interaction(&p);
                EXPECT_TRUE(p.flags & PROPFLAG_ONSCREEN);
                EXPECT_NE(o->model->renderPos, nullptr);
                EXPECT_EQ(modelGetRenderPosCount(o->model), 2);
                if (o->model->renderPos) o->model->renderPos[1] = o->model->renderPos[0];
                return &p;
            }
        }
        ADD_FAILURE() << "no crate in room 1";
        return nullptr;
    }

    static constexpr float kX = 0.0f, kZ = 200.0f, kChrZ = 300.0f;
    static constexpr float kWall = float(fixture::fxstage::kHalfWidth); // room 1's side wall, at +x
    static constexpr int kObjects = 8;
    ModelFileHeader body_{};
    StanTile* floor_ = nullptr;
    float floorY_ = 0.0f;
    AnyObject objects_[kObjects]{};
    int next_ = 0;
};

// ---- At rest ----

TEST_F(Flights, ALandingWithoutHorizontalSpeedTurnsFlatAndGivesItsFlightBackTheFrameAfterSettling) {
    PropRecord* key = thrown(4, 0, above(2.0f));
    ProjectileRecord* p = flight(key);
    p->speed = {0.0f, -3.0f, 0.0f};
    p->elasticity = 0.0f;
    step(key);
    ASSERT_EQ(flight(key), p);
    EXPECT_FALSE(p->flags & PROJECTILE_IN_FLIGHT) << "landed and settling";
    EXPECT_EQ(p->settleFrac, 0.0f);
    EXPECT_FLOAT_EQ(key->pos.y, floorY_ + 4.0f) << "no box: its origin 4 above the floor";
    EXPECT_TRUE(obj(key)->runtimeflags & OBJ_RUNTIME_LANDED);
    int frames = 0;
    while (p->settleFrac < 1.0f && frames++ < 100) {
        step(key);
        ASSERT_EQ(flight(key), p) << "kept while settling, frame " << frames;
    }
    EXPECT_EQ(p->settleFrac, 1.0f);
    EXPECT_NEAR(obj(key)->mtx.m[1][1], 1.0f, 1e-5f) << "flat";
    EXPECT_NEAR(obj(key)->mtx.m[0][1], 0.0f, 1e-5f);
    step(key);
    EXPECT_EQ(flight(key), nullptr);
    EXPECT_FALSE(obj(key)->runtimeflags & OBJ_RUNTIME_FLYING);
    EXPECT_TRUE(p->flags & PROJECTILE_FREE);
}

TEST_F(Flights, ASettledSlideLosesSpeedByFrictionAndStopsBelowATenth) {
    struct Case {
        const char* name;
        float friction;
        float wantAfterOne; // speed x after one tick from 1.0
        int ticksToStop;    // ticks until both speeds are 0
    } cases[] = {
        {"no friction keeps nine tenths", 0.0f, 0.9f, 22}, // 0.9^22 < 0.1 < 0.9^21
        {"friction above the speed stops within the tick", 5.0f, 0.0f, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PropRecord* crate = thrown(3, 0, above(0.0f), 0);
        ProjectileRecord* p = flight(crate);
        p->speed = {1.0f, 0.0f, 0.5f};
        p->friction = c.friction;
        step(crate);
        EXPECT_FLOAT_EQ(crate->pos.x, kX + 1.0f) << "moved by the speed before the friction";
        EXPECT_FLOAT_EQ(crate->pos.y, floorY_ - 4.0f) << "a sliding object lies 4 below the floor";
        EXPECT_NEAR(p->speed.x, c.wantAfterOne, 1e-6f);
        EXPECT_NEAR(p->speed.z, c.wantAfterOne * 0.5f, 1e-6f);
        int ticks = 1;
        while ((p->speed.x != 0.0f || p->speed.z != 0.0f) && ticks < 100) {
            step(crate);
            ++ticks;
        }
        EXPECT_EQ(ticks, c.ticksToStop);
        ASSERT_EQ(flight(crate), p) << "still for one frame";
        step(crate);
        EXPECT_EQ(flight(crate), nullptr) << "still: the flight is given back";
    }
}

// ---- Landings ----

TEST_F(Flights, APlayersThrowHopsOnceMoreAfterASoftFirstLandingAndThenSettles) {
    struct Case {
        const char* name;
        uint32_t flags;
        bool hops;
    } cases[] = {
        {"thrown by the player", kThrow | PROJECTILE_THROWN_BY_PLAYER, true},
        {"thrown by a chr", kThrow, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PropRecord* key = thrown(4, 0, above(1.0f), c.flags);
        ProjectileRecord* p = flight(key);
        p->speed = {0.0f, -5.0f, 0.0f};
        p->elasticity = 0.1f;
        step(key);
        EXPECT_EQ(p->bounceCount, 1);
        EXPECT_EQ((p->flags & PROJECTILE_IN_FLIGHT) != 0, c.hops);
        if (!c.hops) continue;
        EXPECT_FLOAT_EQ(p->speed.y, 2.2222223f) << "the rebound of 0.5 is raised";
        int frames = 0;
        while ((p->flags & PROJECTILE_IN_FLIGHT) && frames++ < 100) step(key);
        EXPECT_EQ(p->bounceCount, 2) << "the second soft landing settles";
        EXPECT_EQ(p->settleFrac, 0.0f);
    }
}

// ---- Knives, rockets and mines ----

TEST_F(Flights, AKnifeHurtsAChrOnlyBeforeItHasBounced) {
    WeaponStats* stats = get_ptr_item_statistics(kKnife);
    const WeaponStats saved = *stats;
    stats->destructionAmount = 1.0f;
    for (int32_t bounces : {0, 1}) {
        SCOPED_TRACE(bounces);
        g_DebugHitTextureNum = testsupport::kNoHitTexture;
        testsupport::explosionsReset();
        ChrRecord* chr = chrInPath();
        PropRecord* knife = thrown(8, kKnife, {kX, floorY_ + 50.0f, kChrZ - 15.0f});
        obj(knife)->runtimeflags |= OBJ_RUNTIME_KNIFE_SOUND;
        ProjectileRecord* p = flight(knife);
        p->speed = {0.0f, 0.0f, 20.0f};
        p->elasticity = 0.1f;
        p->bounceCount = bounces;
        step(knife);
        EXPECT_EQ(g_ProjectileHitProp, chr->prop) << "the move met the chr";
        EXPECT_EQ(chr->damage > 0.0f, bounces == 0);
        EXPECT_EQ(testsupport::hitHookRan(), bounces == 0);
        if (bounces == 0) {
            EXPECT_EQ(p->bounceCount, 1);
            EXPECT_LT(p->speed.z, 0.0f) << "reflected off the chr";
        }
        chrGone(chr);
    }
    *stats = saved;
}

TEST_F(Flights, ARocketIsSetOffByAWallAndBlastsAChrItHits) {
    const float saved = g_AiHealthModifier;
    g_AiHealthModifier = 1.0f;
    struct Case {
        const char* name;
        bool chr;
        Coord3d from, speed;
    } cases[] = {
        // Half a unit from the side wall, drifting into it on its way along z.
        {"grazing a wall", false, {kWall - 0.5f, floorY_ + 50.0f, kZ}, {1.0f, 0.0f, 10.0f}},
        {"hitting a chr", true, {kX, floorY_ + 50.0f, kChrZ - 15.0f}, {0.0f, 0.0f, 20.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChrRecord* chr = c.chr ? chrInPath() : nullptr;
        PropRecord* rocket = thrown(8, kRocket, c.from, kThrow | PROJECTILE_NO_GRAVITY);
        ProjectileRecord* p = flight(rocket);
        p->speed = c.speed;
        p->elasticity = 0.1f;
        step(rocket);
        EXPECT_EQ(weapon(rocket)->timer, 0) << "explodes at its next fuse tick";
        EXPECT_EQ(g_ProjectileHitProp, chr ? chr->prop : nullptr);
        // Put where it struck: the move's hit point, not where the move stopped short.
        EXPECT_EQ(obj(rocket)->runtimepos.x, rocket->pos.x);
        EXPECT_EQ(obj(rocket)->runtimepos.z, rocket->pos.z);
        if (!chr) {
            EXPECT_NEAR(rocket->pos.x, kWall, 0.1f);
            EXPECT_NEAR(rocket->pos.z, kZ + 5.0f, 0.1f) << "where its path crossed the wall";
        }
        if (chr) {
            EXPECT_EQ(rocket->pos.z, g_ProjectileHitPos.z) << "at the chr's part it struck";
            EXPECT_EQ(rocket->pos.x, g_ProjectileHitPos.x);
            // Blast damage 2 at the rocket's position throws the chr at 5 units a tick per unit, away
            // from the rocket.
            EXPECT_EQ(chr->action, uint8_t(ChrAction::DIE));
            const Coord3d& at = obj(rocket)->runtimepos;
            const Coord3d away = {chr->prop->pos.x - at.x, chr->prop->pos.y - at.y, chr->prop->pos.z - at.z};
            const float len = std::sqrt(away.x * away.x + away.y * away.y + away.z * away.z);
            EXPECT_NEAR(chr->fallspeed.x, away.x / len * 10.0f, 1e-4f);
            EXPECT_NEAR(chr->fallspeed.y, away.y / len * 10.0f, 1e-4f);
            EXPECT_NEAR(chr->fallspeed.z, away.z / len * 10.0f, 1e-4f);
            chrGone(chr);
        }
    }
    g_AiHealthModifier = saved;
}

class FlightSounds : public Flights {
protected:
    void SetUp() override {
        Flights::SetUp();
        ASSERT_TRUE(testsupport::gameSoundPlayerStart());
    }
    void TearDown() override {
        testsupport::gameSoundPlayerStop();
        Flights::TearDown();
    }
    // The effect bank's number of the sound a state plays (0 none).
    static int32_t soundNumber(const void* state) {
        const BankInstrument* inst = g_musicSfxBufferPtr->instruments[0];
        const auto* s = static_cast<const SoundState*>(state);
        for (int32_t n = 1; s && n <= inst->soundCount; ++n)
            if (inst->sounds[n - 1] == s->sound) return n;
        return 0;
    }
    static std::vector<int32_t> numbers(const std::vector<testsupport::PositionedSound>& sounds) {
        std::vector<int32_t> out;
        for (const auto& s : sounds) out.push_back(soundNumber(s.state));
        return out;
    }
};

TEST_F(FlightSounds, ATimedMineSticksToAWallOrEmbedsInARestingCrateButNotInAChr) {
    const auto& crateAt = fixture::fxstage::kCrate[0].pos;
    struct Case {
        const char* name;
        int target; // 0 wall, 1 resting crate on screen, 2 chr
        Coord3d from, speed;
        bool sticks;
        int32_t tickResult;
    } cases[] = {
        {"a wall", 0, {kWall - 5.0f, floorY_ + 20.0f, kZ}, {10.0f, 0.0f, 0.0f}, true, PropTickOpNone},
        // The crate's near face is 20 in front of its middle.
        {"a resting crate on screen", 1, {crateAt[0], floorY_ + 20.0f, crateAt[2] - 25.0f}, {0.0f, 0.0f, 10.0f},
         true, PropTickOpHandled},
        {"a chr", 2, {kX, floorY_ + 50.0f, kChrZ - 15.0f}, {0.0f, 0.0f, 20.0f}, false, PropTickOpNone},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PropRecord* target = c.target == 1 ? stageCrate() : c.target == 2 ? chrInPath()->prop : nullptr;
        testsupport::BoxModel mineModel;
        mineModel.build(c.from, 2.0f, 2.0f);
        PropRecord* mine = thrown(8, kTimedMine, c.from);
        obj(mine)->model = &mineModel.instance;
        obj(mine)->flags2 |= OBJFLAG2_HIDDEN_WHEN_HELD; // out of view: no render matrices needed
        chrpropActivate(mine);
        flight(mine)->speed = c.speed;
        int32_t result = -1;
        EXPECT_EQ(object_interaction(mine), PropTickOpMoveToTail);
        const auto sounds = numbers(testsupport::positionedSounds([&] { result = object_interaction(mine); }));
        EXPECT_EQ(g_ProjectileHitProp, target) << "what the move met";
        EXPECT_EQ(result, c.tickResult);
        EXPECT_EQ(flight(mine) == nullptr, c.sticks);
        EXPECT_EQ(sounds, c.sticks ? std::vector<int32_t>{241} : std::vector<int32_t>{});
        EXPECT_EQ((obj(mine)->runtimeflags & OBJ_RUNTIME_HANGING) != 0, c.target == 1) << "embedded";
        if (c.target == 0) { EXPECT_NEAR(obj(mine)->runtimepos.x + 2.0f, kWall, 0.2f) << "its box against the wall"; }
        if (c.target == 2) chrGone(static_cast<ChrRecord*>(target->record));
        if (c.target != 1) chrpropDelist(mine);
    }
}

// The grenade flies at the side wall, bounces off it, drifts back for the gap, and is sent at the wall
// again.
TEST_F(FlightSounds, BouncesInConsecutiveFramesPlayOneSound) {
    struct Case {
        const char* name;
        int gap; // frames between the two bounces
        std::vector<int32_t> sounds;
    } cases[] = {
        {"next frame", 1, {45}},
        {"two frames on", 2, {45}},
        {"three frames on", 3, {45, 45}},
    };
    const Coord3d atTheWall = {10.0f, 0.5f, 0.0f};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PropRecord* grenade = thrown(8, kGrenade, {kWall - 5.0f, floorY_ + 100.0f, kZ}, kThrow | PROJECTILE_NO_GRAVITY);
        ProjectileRecord* p = flight(grenade);
        p->speed = atTheWall;
        p->elasticity = 0.3f;
        std::vector<testsupport::PositionedSound> heard = testsupport::positionedSounds([&] {
            step(grenade);
            EXPECT_EQ(p->bounceCount, 1);
            EXPECT_LT(p->speed.x, 0.0f) << "off the wall";
            for (int f = 1; f < c.gap; ++f) step(grenade);
            EXPECT_EQ(p->bounceCount, 1) << "drifting back meets nothing";
            p->speed = atTheWall;
            step(grenade);
        });
        EXPECT_EQ(p->bounceCount, 2);
        EXPECT_EQ(numbers(heard), c.sounds);
        EXPECT_EQ(p->lastBounceFrame, g_StageFramesRun);
    }
}

// ---- What every step ends with ----

TEST_F(Flights, AFlightWithin250UnitsOfAnArmedProximityMineSetsItOff) {
    struct Case {
        float distance;
        int16_t timer; // of the mine, after
    } cases[] = {{249.0f, 0}, {251.0f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        PropRecord* minep = thrown(8, kProximityMine, above(c.distance), 0);
        objFreeEmbedmentOrProjectile(minep);
        weapon(minep)->timer = 1;
        temp_mine_table[3] = weapon(minep);
        PropRecord* key = thrown(4, 0, above(0.0f), kThrow | PROJECTILE_NO_GRAVITY);
        step(key);
        EXPECT_EQ(weapon(minep)->timer, c.timer);
        temp_mine_table[3] = nullptr;
    }
}

TEST_F(Flights, AfterTwoThousandFourHundredTicksOfFlightTheObjectIsFreed) {
    PropRecord* key = thrown(4, 0, above(500.0f), kThrow | PROJECTILE_NO_GRAVITY);
    flight(key)->flightTime = 2399;
    step(key);
    EXPECT_FALSE(obj(key)->runtimeflags & OBJ_RUNTIME_FREE_NEXT_TICK);
    step(key);
    EXPECT_TRUE(obj(key)->runtimeflags & OBJ_RUNTIME_FREE_NEXT_TICK);
}

TEST_F(Flights, TheLaunchedGrenadeAndTheRocketTrailSmokeAndTheLiftLeavesExhaustFire) {
    PropRecord* grenade = thrown(8, kLaunchedGrenade, above(500.0f), kThrow | PROJECTILE_NO_GRAVITY);
    step(grenade);
    PropRecord* rocket = thrown(8, kRocket, above(500.0f), kThrow | PROJECTILE_NO_GRAVITY);
    step(rocket);
    const std::string at = std::to_string(int(kX)) + "," + std::to_string(int(floorY_ + 500.0f)) + "," +
                           std::to_string(int(kZ)) + ",";
    const std::string tail;
    const std::string room = std::to_string(floor_->room);
    EXPECT_EQ(testsupport::smokesMade(),
              (std::vector<std::string>{"explosionCreateSmoke(" + at + tail + "9," + room + ",0)",
                                        "explosionCreateSmoke(" + at + tail + "8," + room + ",0)"}));
    // Lifted by a script: fire every 8 frames, smoke as well every 40.
    testsupport::explosionsReset();
    testsupport::effectPoolsReset();
    PropRecord* lifted = thrown(3, 0, above(500.0f), PROJECTILE_IN_FLIGHT | PROJECTILE_BACKGROUND |
                                                         PROJECTILE_NO_GRAVITY | PROJECTILE_EXHAUST);
    g_StageFramesRun = 0;
    for (int f = 0; f < 80; ++f) step(lifted);
    EXPECT_EQ(testsupport::explosionsMade().size(), 10u);
    // Frame 40 puts it 400 back in z, frame 80 (a multiple of 16) 400 ahead.
    const std::string fire = std::to_string(int(kX + 400.0f)) + "," + std::to_string(int(floorY_ + 500.0f - 1800.0f)) + ",";
    EXPECT_EQ(testsupport::smokesMade(),
              (std::vector<std::string>{
                  "explosionCreateSmoke(" + fire + std::to_string(int(kZ - 400.0f)) + "," + tail + "10," + room + ",1)",
                  "explosionCreateSmoke(" + fire + std::to_string(int(kZ + 400.0f)) + "," + tail + "10," + room + ",1)"}));
}

} // namespace

namespace {

// The draws a seeded generator will give, without taking them.
std::vector<uint32_t> peekDraws(int n) {
    const uint64_t saved = g_randomSeed;
    std::vector<uint32_t> out;
    for (int i = 0; i < n; ++i) out.push_back(randomGetNext());
    g_randomSeed = saved;
    return out;
}

TEST_F(FlightSounds, KnifeSoundsAlternateSlotsAndASlotWaitsSixTicksDrawingEveryFrame) {
    PropRecord* knife = thrown(8, kKnife, above(50.0f));
    obj(knife)->runtimeflags |= OBJ_RUNTIME_KNIFE_SOUND;
    ProjectileRecord* p = flight(knife);
    randomSetSeed(7);
    const std::vector<uint32_t> draws = peekDraws(4);
    auto frame = [&](int32_t timer) {
        g_GlobalTimer = timer;
        return numbers(testsupport::positionedSounds([&] { projectileUpdateFlightSound(obj(knife)); }));
    };
    EXPECT_EQ(frame(100), std::vector<int32_t>{Throwing_knife_SFX[draws[0] % 3]});
    SoundHandle a = p->flightSound;
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(p->flightSound2, nullptr);
    EXPECT_EQ(frame(101), std::vector<int32_t>{Throwing_knife_SFX[draws[1] % 3]}) << "the other slot";
    ASSERT_NE(p->flightSound2, nullptr);
    EXPECT_EQ(p->knifeSoundStart, 101);
    EXPECT_TRUE(frame(107).empty()) << "slot A within 6 ticks of the last start";
    EXPECT_EQ(p->flightSound, a);
    EXPECT_EQ(g_randomSeed, [&] {
        randomSetSeed(7);
        for (int i = 0; i < 3; ++i) randomGetNext();
        return g_randomSeed;
    }()) << "drawn although nothing started";
    EXPECT_TRUE(frame(108).empty()) << "past the wait it is stopped, to be reused once let go";
    EXPECT_EQ(p->knifeSoundSlot, 0u);
    // Landing stops it all.
    p->flags &= ~PROJECTILE_IN_FLIGHT;
    EXPECT_TRUE(frame(109).empty());
    EXPECT_EQ(p->flightSound, nullptr);
    EXPECT_EQ(p->flightSound2, nullptr);
    EXPECT_FALSE(obj(knife)->runtimeflags & OBJ_RUNTIME_KNIFE_SOUND);
}

} // namespace
