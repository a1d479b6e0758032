// Travelling chrs on the fixture stage loaded with the navigation tiles and the branching waypoint
// graph: the arrival test, the stuck replan, the crowd rule, doors on the way, turning and animation
// speeds, the locomotion sets, running to a point, and magic travel off screen.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/anim/anim.h"
#include "game/bg/bg.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/chr/chrlv_local.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "platform/log/log_budget.h"
#include "support/chr_body.h"
#include "support/nav_stage.h"
#include "support/prop_stage.h"
#include "support/switches.h"
#include "support/text_lines.h"
#include "tools/fixture/fixture_model.h"
#include "tools/fixture/fixture_setup.h"

namespace {

using testsupport::kNavOpenPath;
constexpr const auto& kPadAtChrTravel = testsupport::kNavPadAt;
constexpr int32_t kPistolChrTravel = 4, kRifleChrTravel = 10;
// The clock starts well above zero, so tests can set stamps in the past, such as 61 ticks ago,
// without going negative.
constexpr int32_t kNow = 1000;
// The door stands across the way from waypoint 2 to waypoint 3, on tile (1, 0).
constexpr float kDoorX = 300.0f, kDoorZ = 100.0f;

// The plain navigation setup plus a bound pad at the door's place and one more prop definition;
// ChrTravelDoor then looks up the resulting door in the prop list.
fixture::FxSetupOptions doorSetup() {
    fixture::FxSetupOptions o = testsupport::navSetup();
    o.boundPad = {{kDoorX, 0, kDoorZ}, {0, 1, 0}, {1, 0, 0}, testsupport::navTileName(1, 0)};
    o.extraPropDefs.push_back(fixture::fxObjectWords(1, uint16_t(fixture::kFxBoxPropModel), 0));
    return o;
}

// Fixture for the travel tests. It loads the stage, renders all rooms, sets the clock to one tick
// at kNow and provides two weapon records for arming chrs. Changed item flags are remembered and
// put back in TearDown, since the item statistics are shared by all tests.
class ChrTravel : public ::testing::Test {
protected:
    void SetUp() override { start(testsupport::navSetup()); }
    // Kept apart from SetUp so that a derived fixture can load the stage with a setup of its own.
    void start(const fixture::FxSetupOptions& setup) {
        ASSERT_EQ(testsupport::navStageLoad(&body_, setup), "");
        renderRooms(true);
        g_ClockTimer = 1;
        g_GlobalTimer = kNow;
        g_GlobalTimerDelta = 1.0f;
        g_SeenTavoRecentlyGuardCount = 0;
        // The weapons are fixture members, cleared and linked to their props by hand instead of
        // being allocated on the stage.
        for (int i = 0; i < 2; ++i) {
            weapons_[i] = WeaponObject{};
            weaponProps_[i] = PropRecord{};
            weaponProps_[i].type = kPropWeapon;
            weaponProps_[i].record = &weapons_[i];
        }
        // The two values differ in bit 0x100 alone. With it the locomotion choice treats the
        // weapon as one-handed, without it as two-handed.
        setItemFlags(kPistolChrTravel, 0x300);
        setItemFlags(kRifleChrTravel, 0x200);
        // Log lines are limited by a budget, so it is refilled here; otherwise lines logged by an
        // earlier test would reduce the number this test counts.
        logBudgetResetAll();
    }
    void TearDown() override {
        // The copies go back in reverse order, so if one item was changed twice, its oldest values
        // are written last and win.
        for (auto it = savedStats_.rbegin(); it != savedStats_.rend(); ++it) *it->first = it->second;
        savedStats_.clear();
        renderRooms(false);
        g_ClockTimer = 0;
        g_GlobalTimer = 0;
        g_SeenTavoRecentlyGuardCount = 0;
        platformReleaseRom();
    }
    void setItemFlags(int32_t item, uint32_t flags) {
        WeaponStats* stats = get_ptr_item_statistics(item);
        // The whole statistics record is copied before the flags change, because TearDown writes
        // it back as a whole.
        savedStats_.emplace_back(stats, *stats);
        stats->flags = flags;
    }
    static void renderRooms(bool on) {
        for (RoomInfo& r : g_BgRoomInfo) r.rendered = on ? 1 : 0;
    }
    static StanTile* tileAt(float x, float z) { return testsupport::navTileAt(x, z); }
    ChrRecord* create(float x, float z, bool onscreen = true) {
        ChrRecord* chr = testsupport::navChr(&body_, x, z, onscreen);
        EXPECT_NE(chr, nullptr);
        // A chr that has just moved freely does not count as stuck; tests of the stuck rule set an
        // older stamp themselves.
        if (chr) chr->lastmoveok60 = kNow;
        return chr;
    }
    // The hand points at a fixture member, so tests that arm a chr empty the hand again when they
    // are done with it.
    void arm(ChrRecord* chr, int32_t hand, int32_t item) {
        weapons_[hand].weaponnum = uint8_t(item);
        chr->weaponprops[hand] = &weaponProps_[hand];
    }
    static AnimHeader* anim(uint32_t offset) { return reinterpret_cast<AnimHeader*>(ptr_animation_table + offset); }
    // Animations are identified by their offset in the table: the model must point at exactly that
    // header.
    static bool plays(ChrRecord* chr, uint32_t offset) { return objecthandlerGetModelAnim(chr->model) == anim(offset); }
    static PadRecord* pad(int i) { return &g_CurrentSetup.pads[i]; }
    static bool idles(ChrRecord* chr) { return plays(chr, CHR_ANIM_IDLE) || plays(chr, CHR_ANIM_IDLE_RIFLE); }
    // An unseen chr patrolling the open path from step 0's pad, its first (empty) segment done: at the pad,
    // heading for step 1 by magic.
    ChrRecord* unseenPatroller() {
        // Magic travel is for chrs out of sight, so the rooms go dark before the chr is put on its
        // path.
        renderRooms(false);
        ChrRecord* chr = create(kPadAtChrTravel[0][0], kPadAtChrTravel[0][1], false);
        if (!chr) return nullptr;
        set_actor_on_path(chr, pathFindById(kNavOpenPath));
        chr->act_patrol.travel.magictotal = 0.0f;
        chrlvTickPatrol(chr);
        EXPECT_EQ(chr->act_patrol.step, 1);
        return chr;
    }
    // A GOPOS chr by waypoint 2 heading for the far corner of the graph.
    ChrRecord* goposChr(int32_t speed = 0, bool onscreen = true) {
        ChrRecord* chr = create(110, 110, onscreen);
        if (!chr) return nullptr;
        const Coord3d target = {310, 0, 910};
        // The result 1 means a route was found; the tests read the route right afterwards and
        // depend on it.
        EXPECT_EQ(plot_course_for_actor(chr, &target, tileAt(310, 910), speed), 1);
        return chr;
    }

    ModelFileHeader body_{};
    WeaponObject weapons_[2];
    PropRecord weaponProps_[2];
    std::vector<std::pair<WeaponStats*, WeaponStats>> savedStats_;
};

// ---- Arrival ----

TEST(ChrTravelArrival, AMoveArrivesWhenItComesWithinTheRadius) {
    const Coord3d target = {100, 0, 100};
    // What counts is the closest point of the last move, measured without height. Passing along z
    // 129 comes within 29 of the target and arrives; along z 131 it is 31 and does not. A move
    // that leads away does not arrive even from 10 units. For a chr standing still the plain
    // distance decides: 22.4 arrives, 32 does not.
    const struct {
        const char* what;
        Coord3d from, to;
        int32_t want;
    } cases[] = {
        {"passing sideways at 29", {0, 0, 129}, {200, 0, 129}, 1},
        {"passing sideways at 31", {0, 0, 131}, {200, 0, 131}, 0},
        {"starting beyond it, moving away", {150, 0, 100}, {250, 0, 100}, 0},
        {"starting inside it, moving away", {110, 0, 100}, {250, 0, 100}, 0},
        {"stopping short of the radius", {0, 0, 100}, {60, 0, 100}, 0},
        {"ending inside the radius", {0, 0, 100}, {80, 0, 100}, 1},
        {"standing within the radius", {120, 0, 110}, {120, 0, 110}, 1},
        {"standing outside the radius", {125, 0, 120}, {125, 0, 120}, 0},
        {"height is ignored", {0, 500, 100}, {200, -500, 100}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(chrlvIsArrivingLaterallyAtPos(&c.from, &c.to, &target, 30.0f), c.want);
    }
}

// ---- GOPOS ----

TEST_F(ChrTravel, AGoposChrPlansAgainOnlyOnceItsLastFreeMoveIsOver60TicksOld) {
    // The two ages lie on either side of the limit: 61 plans again, 60 does not.
    for (const int32_t age : {61, 60}) {
        SCOPED_TRACE(age);
        ChrRecord* chr = goposChr();
        ASSERT_NE(chr, nullptr);
        GoPosAction& g = chr->act_gopos;
        g.routeindex = 1;
        g.magicholdoff60 = kNow; // a fresh plan writes -1 here
        chr->lastmoveok60 = kNow - age;
        chrlvTickGoPos(chr);
        EXPECT_EQ(chr->action, uint8_t(ChrAction::GOPOS));
        // The marker tells the two outcomes apart, since the action stays GOPOS in both:
        // overwritten with -1 after a new plan, untouched without one.
        EXPECT_EQ(g.magicholdoff60, age > 60 ? -1 : kNow);
        disable_sounds_attached_to_player_then_something(chr->prop);
    }
}

// With ten recent sightings, each GOPOS tick ends in standing, whatever the speed or travel mode,
// while a patrolling chr keeps its action. Nine sightings leave GOPOS alone.
TEST_F(ChrTravel, ACrowdThatSawThePlayerStopsEveryGoposChrButNoPatrol) {
    g_SeenTavoRecentlyGuardCount = 10;
    ChrRecord* walker = create(300, 500);
    ASSERT_NE(walker, nullptr);
    set_actor_on_path(walker, pathFindById(kNavOpenPath));
    ChrRecord* chr = goposChr();
    ASSERT_NE(chr, nullptr);
    const Coord3d target = {310, 0, 910};
    testing::internal::CaptureStderr();
    for (int i = 0; i < 25; ++i) {
        // The rule ends the action each time, so a new route is plotted in every round; i % 3 goes
        // through walking, running and sprinting.
        ASSERT_EQ(plot_course_for_actor(chr, &target, tileAt(310, 910), i % 3), 1);
        // Half the chrs travel by magic when the rule strikes: it comes first on every path.
        if (i % 2) chrlvSetGoposSegDistTotal(chr, &chr->act_gopos.travel, &target);
        chrlvTickGoPos(chr);
        EXPECT_EQ(chr->action, uint8_t(ChrAction::STAND));
        EXPECT_EQ(chr->act_stand.checkwall, 1);
        // The chr has not moved: the rule ends the tick before any step is made.
        EXPECT_EQ(chr->prop->pos.x, 110.0f);
        chrlvTickPatrol(walker);
        EXPECT_EQ(walker->action, uint8_t(ChrAction::PATROL));
    }
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string line = "[GOPOS_BLOCKED] chrnum=" + std::to_string(chr->chrnum) +
                             " seenCount=10 >= 10 -> forcing kneel, aborting movement";
    int lines = 0;
    for (const std::string& l : testsupport::linesOf(err))
        if (l.rfind("[GOPOS_BLOCKED]", 0) == 0) {
            EXPECT_EQ(l, line);
            ++lines;
        }
    // The rule strikes 25 times, but the log budget lets only 20 lines through.
    EXPECT_EQ(lines, 20);

    // One below the limit, to show that the count of 10 itself is the first to stop a chr.
    g_SeenTavoRecentlyGuardCount = 9;
    ASSERT_EQ(plot_course_for_actor(chr, &target, tileAt(310, 910), 0), 1);
    chrlvTickGoPos(chr);
    EXPECT_EQ(chr->action, uint8_t(ChrAction::GOPOS));
}

TEST_F(ChrTravel, AChrArrivingAtTheTargetStopsAndAtAWaypointOrPatrolStepMovesOn) {
    ChrRecord* chr = goposChr();
    ASSERT_NE(chr, nullptr);
    GoPosAction& g = chr->act_gopos;
    // A hold-off stamped now keeps magic travel from starting, so the chr stays in ordinary
    // movement for the checks.
    g.magicholdoff60 = kNow;
    g.travel.age = 1; // no shortcut, no door check
    // The last move passed waypoint 2's pad: on to the next entry.
    chr->prevpos = {60, 0, 110};
    chrlvTickGoPos(chr);
    EXPECT_EQ(g.routeindex, 1);
    // The last move ended by the target itself.
    g.routeindex = 5;
    while (g.routeindex > 0 && !g.route[g.routeindex]) --g.routeindex;
    // The loop has gone back over the empty entries to the last waypoint of the route; one
    // further, the route is used up and only the target is left.
    ++g.routeindex;
    // The position is set by hand, so the floor tile has to be set to match it.
    chr->prop->pos = {300, 0, 890};
    chr->prop->floorTile = tileAt(300, 890);
    // The last move runs from z 850 to 890 at x 300. Its end is about 22.4 units from the target
    // at (310, 910), so it counts as an arrival.
    chr->prevpos = {300, 0, 850};
    chrlvTickGoPos(chr);
    EXPECT_EQ(chr->action, uint8_t(ChrAction::STAND));
    EXPECT_EQ(chr->act_stand.checkwall, 1);
    disable_sounds_attached_to_player_then_something(chr->prop);

    // Every traveller arrives within 30 units: a last move that passes its point sideways at 29 counts,
    // one at 31 does not.
    enum class Kind { Target, Waypoint, PatrolStep };
    // The same pass is tried for the three kinds of points a chr heads for, at a distance just
    // inside and just outside the radius.
    for (const Kind kind : {Kind::Target, Kind::Waypoint, Kind::PatrolStep}) {
        for (const float aside : {29.0f, 31.0f}) {
            SCOPED_TRACE(testing::Message() << "kind " << int(kind) << " passing at " << aside);
            const bool arrives = aside < 30.0f;
            ChrRecord* c = kind == Kind::PatrolStep ? create(300, 500) : goposChr();
            ASSERT_NE(c, nullptr);
            Coord3d point{};
            if (kind == Kind::PatrolStep) {
                set_actor_on_path(c, pathFindById(kNavOpenPath));
                c->act_patrol.magicholdoff60 = kNow;
                c->act_patrol.travel.age = 1;
                // This is the pad the patrol is heading for now, so the tick must test the move
                // against this very point.
                point = chrlvGetNextPatrolStepPad(c)->pos;
            } else {
                GoPosAction& gp = c->act_gopos;
                gp.magicholdoff60 = kNow;
                gp.travel.age = 1;
                if (kind == Kind::Target) {
                    while (gp.route[gp.routeindex]) ++gp.routeindex;
                    point = gp.targetpos;
                } else {
                    // The route index is still 0, so the first entry of the route is the point the
                    // chr is heading for.
                    point = chrlvWaypointPad(gp.route[0])->pos;
                }
            }
            const int32_t stepBefore = c->act_patrol.step;
            // The move runs 50 units to either side of the point in x and is offset by the chosen
            // distance in z, so its closest approach is exactly that distance.
            c->prevpos = {point.x - 50, 0, point.z + aside};
            c->prop->pos = {point.x + 50, 0, point.z + aside};
            c->prop->floorTile = tileAt(c->prop->pos.x, c->prop->pos.z);
            // Arrival shows differently for each kind: at the target the action ends in standing,
            // at a waypoint the route index goes up, and on a patrol the step changes.
            switch (kind) {
            case Kind::Target:
                chrlvTickGoPos(c);
                EXPECT_EQ(c->action, uint8_t(arrives ? ChrAction::STAND : ChrAction::GOPOS));
                break;
            case Kind::Waypoint:
                chrlvTickGoPos(c);
                EXPECT_EQ(c->act_gopos.routeindex, arrives ? 1 : 0);
                break;
            case Kind::PatrolStep:
                chrlvTickPatrol(c);
                EXPECT_EQ(c->act_patrol.step != stepBefore, arrives);
                break;
            }
            disable_sounds_attached_to_player_then_something(c->prop);
        }
    }
}

// ---- Turning and locomotion ----

TEST_F(ChrTravel, AnimationSpeedFollowsTheSpeedAndWhetherTheChrStillTurns) {
    // A sprinting chr slows to 0.25 while it turns and the faster-sprint flag has no effect until
    // it faces its way; then the flag gives 0.65 instead of 0.5. A running chr goes from 0.4 to
    // 0.5. Walking leaves the speed as it was.
    const struct {
        const char* what;
        int32_t speed;
        bool facing;
        uint32_t chrflags;
        float want;
    } cases[] = {
        {"sprinting, turning", 2, false, 0, 0.25f},
        {"sprinting, turning, faster sprint", 2, false, ChrFlag::FASTER_SPRINT, 0.25f},
        {"sprinting, facing", 2, true, 0, 0.5f},
        {"sprinting, facing, faster sprint", 2, true, ChrFlag::FASTER_SPRINT, 0.65f},
        {"running, turning", 1, false, 0, 0.4f},
        {"running, facing", 1, true, 0, 0.5f},
        {"walking keeps its speed", 0, false, 0, 0.7f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChrRecord* chr = goposChr(c.speed);
        ASSERT_NE(chr, nullptr);
        chr->chrflags |= c.chrflags;
        TravelState& t = chr->act_gopos.travel;
        t.mode = TRAVEL_MODE_MAGIC; // no corner search
        // An age of 1 is not a tenth tick, so the door check and the restart of the locomotion
        // stay out of this step.
        t.age = 1;
        // With the steering point locked, the step heads for the point set on the next line
        // instead of choosing one.
        t.steerlocked = 1;
        t.steer = {110, 0, 600};
        // The chr is at (110, 110) and steers for (110, 600), so the direction is dx 0, dz 490,
        // which is yaw 0. Adding 3 radians turns it almost fully away, too far to come round in
        // one tick.
        const float toward = gmath::atan2f(0.0f, 490.0f);
        setsubroty(chr->model, c.facing ? toward : toward + 3.0f);
        // The speed of 0.7 is none of the results for running or sprinting, so a speed left unset
        // would be noticed.
        modelSetAnimSpeed(chr->model, 0.7f, 0.0f);
        chrlvTravelTick(chr, &t.steer, tileAt(110, 600), &t);
        EXPECT_FLOAT_EQ(modelGetAnimSpeed(chr->model), c.want);
        disable_sounds_attached_to_player_then_something(chr->prop);
    }
}

TEST_F(ChrTravel, TurningEasesTheYawAndReportsFacingTheTarget) {
    ChrRecord* chr = create(100, 100);
    ASSERT_NE(chr, nullptr);
    const Coord3d ahead = {100, 0, 500}; // yaw 0
    float turnspeed = 0.0f;
    setsubroty(chr->model, 1.0f);
    // The result is 0 while the chr is still turning and 1 once it faces the target.
    EXPECT_EQ(chrlvApplySpeed(chr, &ahead, 0, &turnspeed), 0);
    // The walk accelerates by its rate times the play speed, from rest.
    EXPECT_NEAR(getsubroty(chr->model), 1.0f - 0.0098174773f * chr->model->playSpeed, 1e-6f);
    setsubroty(chr->model, 0.0f);
    turnspeed = 0.0f;
    // The chr already faces the target, so neither its yaw nor its turning speed may change, even
    // at sprint speed.
    EXPECT_EQ(chrlvApplySpeed(chr, &ahead, 2, &turnspeed), 1);
    EXPECT_EQ(getsubroty(chr->model), 0.0f);
    EXPECT_EQ(turnspeed, 0.0f);
}

TEST_F(ChrTravel, TheLocomotionSetFollowsTheHandsAndTheBody) {
    // An item of -1 leaves that hand empty. A single weapon decides the gun hand by the hand that
    // holds it: 1 for hand 1, 0 for hand 0. With both hands armed or both empty the side is
    // random, so it is not checked.
    const struct {
        const char* what;
        int32_t items[2];
        int32_t speed, male;
        uint32_t want;
        int32_t flip; // -1: drawn at random
    } cases[] = {
        {"two-handed weapon in hand 1, running", {-1, kRifleChrTravel}, 1, 1, 0x40D4, 1},
        {"two-handed weapon in hand 0, sprinting", {kRifleChrTravel, -1}, 2, 0, 0x4070, 0},
        {"one-handed weapon in hand 1, walking", {-1, kPistolChrTravel}, 0, 1, 0x8204, 1},
        {"one-handed weapon in hand 0, female, running", {kPistolChrTravel, -1}, 1, 0, 0x8520, 0},
        {"female sprint", {kPistolChrTravel, -1}, 2, 0, 0x77D4, 0},
        {"both hands", {kRifleChrTravel, kRifleChrTravel}, 1, 1, 0x777C, -1},
        {"no weapon, female, walking", {-1, -1}, 0, 0, 0x84C4, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChrRecord* chr = create(100, 100);
        ASSERT_NE(chr, nullptr);
        for (int hand = 0; hand < 2; ++hand)
            if (c.items[hand] >= 0) arm(chr, hand, c.items[hand]);
        // This call starts the locomotion animation for the speed and body given; the checks read
        // it back from the model.
        get_sound_at_range(chr, c.speed, c.male);
        EXPECT_TRUE(plays(chr, c.want));
        if (c.flip >= 0) {
            EXPECT_EQ(objecthandlerGetModelGunhand(chr->model), c.flip);
        }
        EXPECT_EQ(modelGetAnimSpeed(chr->model), 0.5f);
        EXPECT_EQ(objecthandlerGetModelField28(chr->model), 0.0f);
        // The hands are emptied first, because their props belong to the fixture and not to the
        // chr.
        chr->weaponprops[0] = chr->weaponprops[1] = nullptr;
        disable_sounds_attached_to_player_then_something(chr->prop);
    }
}

TEST_F(ChrTravel, ThePatrolWalkIsPacedToTheTwoHandedWalkAndLoops) {
    ChrRecord* chr = create(100, 100);
    ASSERT_NE(chr, nullptr);
    chrlvWalkingAnimationRelated(chr);
    EXPECT_TRUE(plays(chr, 0x8204));
    // The root speed is the divisor of the next check, so it has to be above zero.
    ASSERT_GT(chrAnimRootSpeed4, 0.0f);
    // Animation speed times root speed gives the pace over the ground. Dividing by the walk's own
    // root speed makes that pace equal to 0.5 times the root speed of the two-handed walk.
    EXPECT_FLOAT_EQ(modelGetAnimSpeed(chr->model), 0.5f * chrAnimRootSpeed1 / chrAnimRootSpeed4);
    EXPECT_TRUE(chr->model->looping);
    // With a two-handed weapon the patrol plays that reference walk itself, so the speed is a
    // plain 0.5.
    arm(chr, 1, kRifleChrTravel);
    chrlvWalkingAnimationRelated(chr);
    EXPECT_TRUE(plays(chr, 0x4018));
    EXPECT_EQ(objecthandlerGetModelGunhand(chr->model), 1);
    EXPECT_EQ(modelGetAnimSpeed(chr->model), 0.5f);
    chr->weaponprops[1] = nullptr;
}

TEST_F(ChrTravel, ATravelStepRestartsTheLocomotionOfTheActionOnItsDoorTick) {
    ChrRecord* chr = goposChr(1);
    ASSERT_NE(chr, nullptr);
    // The chr is put into an idle animation first, so that a restart of its locomotion can be
    // seen.
    chrlvIdleAnimationRelated(chr, 0.0f);
    ASSERT_TRUE(idles(chr));
    TravelState& t = chr->act_gopos.travel;
    t.age = 3;
    Coord3d aim = t.detour;
    chrlvTravelTick(chr, &aim, tileAt(aim.x, aim.z), &t);
    EXPECT_TRUE(idles(chr)); // only every tenth tick
    // An age of 10 is a tenth tick, on which the step looks for doors and sets the locomotion
    // going again.
    t.age = 10;
    chr->hidden |= ChrHiddenFlag::IN_DOOR_WAY;
    chrlvTravelTick(chr, &aim, tileAt(aim.x, aim.z), &t);
    // Either running set is accepted: the locomotion test's table has 0x777C for a male and 0x8520
    // for a female body.
    EXPECT_TRUE(plays(chr, 0x777C) || plays(chr, 0x8520));
    EXPECT_TRUE(chr->model->looping);
    EXPECT_EQ(chr->hidden & ChrHiddenFlag::IN_DOOR_WAY, 0); // no door on the way
}

// ---- Doors on the way ----

class ChrTravelDoor : public ChrTravel {
protected:
    void SetUp() override {
        start(doorSetup());
        // The loop stops at the first door in the prop list; this setup adds just the one.
        for (PropRecord* p = ptr_obj_pos_list_current_entry; p && !door_; p = p->next)
            if (p->type == kPropDoor) door_ = p;
        ASSERT_NE(door_, nullptr);
        // A closed door's footprint across the corridor, in the room of the tiles it stands on.
        block_ = ObjCollisionBlock{};
        // The footprint is a box 10 units thick and 180 wide around (300, 100): x 295 to 305, z 10
        // to 190, with a height of -100 to 300 that takes in a chr standing at height 0.
        block_.count = 4;
        block_.points[0] = {kDoorX - 5, kDoorZ - 90};
        block_.points[1] = {kDoorX - 5, kDoorZ + 90};
        block_.points[2] = {kDoorX + 5, kDoorZ + 90};
        block_.points[3] = {kDoorX + 5, kDoorZ - 90};
        block_.ymin = -100;
        block_.ymax = 300;
        auto* obj = static_cast<ObjectRecord*>(door_->record);
        // The object keeps a pointer to the block, which is a fixture member and so lives as long
        // as the test.
        obj->collision = &block_;
        obj->flags |= OBJFLAG_COLLISION_BLOCK;
        door_->pos = {kDoorX, 0, kDoorZ};
        // The door has been moved by hand, so its rooms are registered anew from the tile at the
        // new position; a search by room would otherwise use the old place.
        chrpropDeregisterRooms(door_);
        chrpropRegisterRoom(door_, tileAt(kDoorX, kDoorZ)->room);
    }
    PropRecord* door_ = nullptr;
    ObjCollisionBlock block_{};
};

TEST_F(ChrTravelDoor, AClosedDoorWithinReachIsOpenedAndTheChrWaitsUnlessItBlocksTheDoor) {
    // The door is at x 300. From x 200 it is 100 units away and within reach; from x 90 it is 210
    // away, beyond the limit of 200. A chr standing clear opens it and waits, one in its way opens
    // it and keeps moving, and a door flagged as an obstacle is left alone.
    const struct {
        const char* what;
        float x;
        uint32_t flags2;
        bool inDoorWay, opens, waits;
        uint8_t mode; // after the step: the door blocks the passage only for the types 0x001F
    } cases[] = {
        {"clear of the door", 200, 0, false, true, true, 0},
        {"in the door's way", 200, 0, true, true, false, 5},
        {"beyond 200 units", 90, 0, true, false, false, 5},
        {"a door that is an obstacle", 200, 0x20000000, true, false, false, 5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto* door = static_cast<DoorObject*>(door_->record);
        door->base.flags2 = c.flags2;
        // All cases share the one door, so it is closed again before each of them.
        door->doorState = DOORSTATE_IDLE;
        door->openPos = 0;
        ChrRecord* chr = goposChr(0);
        ASSERT_NE(chr, nullptr);
        chr->prop->pos = {c.x, 0, 100};
        chr->prop->floorTile = tileAt(c.x, 100);
        if (c.inDoorWay) chr->hidden |= ChrHiddenFlag::IN_DOOR_WAY;
        // Thirty ticks without a free move are too few to count as stuck, yet old enough to show
        // whether waiting renews the stamp.
        chr->lastmoveok60 = kNow - 30;
        GoPosAction& g = chr->act_gopos;
        // Opening a door sets this timer to 0; the 500 stays when no door is opened.
        g.replottimer = 500;
        TravelState& t = g.travel;
        // An age of 20 is a tenth tick, the kind on which doors are checked.
        t.age = 20;
        // The step starts in mode 4, which is neither of the outcomes 0 and 5, so each case has to
        // show a change.
        t.mode = 4;
        t.steerlocked = 0;
        t.detour = {kPadAtChrTravel[3][0], 0, kPadAtChrTravel[3][1]};
        Coord3d aim = t.detour;
        chrlvTravelTick(chr, &aim, tileAt(aim.x, aim.z), &t);

        EXPECT_EQ(door->doorState, c.opens ? DOORSTATE_OPENING : DOORSTATE_IDLE);
        EXPECT_EQ(g.replottimer, c.opens ? 0 : 500);
        // Waiting means playing an idle animation and renewing the free-move stamp, which keeps a
        // chr in front of an opening door from being taken for a stuck one.
        EXPECT_EQ(idles(chr), c.waits);
        EXPECT_EQ(chr->lastmoveok60, c.waits ? kNow : kNow - 30);
        // The door-way mark stays only while a door counts.
        EXPECT_EQ((chr->hidden & ChrHiddenFlag::IN_DOOR_WAY) != 0, c.inDoorWay && c.opens);
        EXPECT_EQ(t.mode, c.mode);
        disable_sounds_attached_to_player_then_something(chr->prop);
    }
}

// ---- RUNPOS ----

TEST_F(ChrTravel, RunningToAPointEndsWhenBlockedStuckOrThere) {
    // The action ends on a blocked move, on more than 60 ticks without a free move or on arrival.
    // A slide does not end it. The move from z 560 ends at 580, 20 from the target at 600; the one
    // from 500 ends at 520, still 80 away.
    const struct {
        const char* what;
        int8_t moveresult;
        int32_t sinceFreeMove;
        Coord3d prevpos;
        bool ends;
    } cases[] = {
        {"blocked", 1, 0, {110, 0, 110}, true},
        {"61 ticks without a free move", 0, 61, {110, 0, 110}, true},
        {"60 ticks without a free move", 0, 60, {110, 0, 110}, false},
        {"slid", 2, 0, {110, 0, 110}, false},
        {"the last move reached the target", 0, 0, {110, 0, 560}, true},
        {"the last move stopped short of it", 0, 0, {110, 0, 500}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChrRecord* chr = create(110, 110);
        ASSERT_NE(chr, nullptr);
        const Coord3d target = {110, 0, 600};
        chrlvStartRunPos(chr, &target);
        // The long delay keeps the arrival distance at its starting value of 30, on which the
        // arrival cases rely.
        chr->act_runpos.growdelay = 100;
        chr->moveresult = c.moveresult;
        chr->lastmoveok60 = kNow - c.sinceFreeMove;
        // The last move: from prevpos on by 20 units toward the target.
        chr->prevpos = c.prevpos;
        // A case that starts at z 110 has not moved at all; the others end 20 units further on.
        chr->prop->pos = {c.prevpos.x, 0, c.prevpos.z + (c.prevpos.z > 110 ? 20.0f : 0.0f)};
        chrlvTickRunPos(chr);
        EXPECT_EQ(chr->action, uint8_t(c.ends ? ChrAction::STAND : ChrAction::RUNPOS));
        if (c.ends) {
            EXPECT_EQ(chr->act_stand.checkwall, 1);
        }
        disable_sounds_attached_to_player_then_something(chr->prop);
    }
}

TEST_F(ChrTravel, TheRunsArrivalDistanceGrowsOnceItsDelayHasRunOut) {
    ChrRecord* chr = create(110, 110);
    ASSERT_NE(chr, nullptr);
    const Coord3d target = {110, 0, 900};
    chrlvStartRunPos(chr, &target);
    RunPosAction& r = chr->act_runpos;
    r.growdelay = 2;
    // The first tick uses up the whole delay of 2 while the distance stays 30; growth begins with
    // the second.
    g_ClockTimer = 2;
    chrlvTickRunPos(chr);
    EXPECT_EQ(r.growdelay, 0);
    EXPECT_EQ(r.arrivedist, 30.0f);
    chrlvTickRunPos(chr);
    // The stride depends on which running set was started, so the root speed is chosen by the
    // animation that plays.
    const float stride = plays(chr, 0x777C) ? chrAnimRootSpeed5 : chrAnimRootSpeed2;
    ASSERT_GT(stride, 0.0f);
    // The growth matches the distance the run should have covered: animation speed times the root
    // speed of the set.
    EXPECT_FLOAT_EQ(r.arrivedist, 30.0f + modelGetAbsAnimSpeed(chr->model) * stride);
    EXPECT_EQ(chr->action, uint8_t(ChrAction::RUNPOS));
}

// ---- Magic travel ----

TEST_F(ChrTravel, AMagicSegmentOfNoLengthArrivesAtTheFirstStep) {
    renderRooms(false);
    ChrRecord* chr = create(300, 500, false); // by step 0's pad
    ASSERT_NE(chr, nullptr);
    set_actor_on_path(chr, pathFindById(kNavOpenPath));
    PatrolAction& p = chr->act_patrol;
    ASSERT_EQ(p.travel.mode, TRAVEL_MODE_MAGIC);
    // A total of zero makes the first segment complete at once, so the tick places the chr on the
    // pad instead of moving it along.
    p.travel.magictotal = 0.0f;
    // This is no floor height of the stage, so the later 0 proves that the ground was looked up at
    // the new spot.
    chr->ground = -999.0f;
    chrlvTickPatrol(chr);
    EXPECT_EQ(chr->prop->pos.x, kPadAtChrTravel[0][0]);
    EXPECT_EQ(chr->prop->pos.z, kPadAtChrTravel[0][1]);
    // The chr takes over the tile stored with the pad, so position and tile agree after the jump.
    EXPECT_EQ(chr->prop->floorTile, pad(0)->stan);
    EXPECT_EQ(chr->ground, 0.0f); // the root-move callback found the floor at the spot
    EXPECT_EQ(p.step, 1);
    EXPECT_EQ(p.travel.mode, TRAVEL_MODE_MAGIC);
    EXPECT_EQ(p.travel.magicdone, 0.0f);
    // The next segment starts from zero with the horizontal distance between the two pads as its
    // length.
    EXPECT_FLOAT_EQ(p.travel.magictotal, std::hypot(kPadAtChrTravel[1][0] - kPadAtChrTravel[0][0], kPadAtChrTravel[1][1] - kPadAtChrTravel[0][1]));
    EXPECT_EQ(chr->hidden & ChrHiddenFlag::NO_COLLISION_TESTS, 0);
}

TEST_F(ChrTravel, AMagicPatrolAdvancesOneStepPerSegmentAndTurnsBackAtAnOpenEnd) {
    ChrRecord* chr = unseenPatroller();
    ASSERT_NE(chr, nullptr);
    PatrolAction& p = chr->act_patrol;
    // The patrol heads for step 1 and each arrival picks the next one. On an open path it turns
    // round at step 3 and again at step 0, so it goes 2, 3, 2, 1, 0, 1, 2 and does not jump from
    // one end to the other.
    const int wantSteps[] = {2, 3, 2, 1, 0, 1, 2};
    int from = 1;
    for (int want : wantSteps) {
        SCOPED_TRACE(want);
        ASSERT_EQ(p.travel.mode, TRAVEL_MODE_MAGIC);
        // Half a segment: the chr stays where it is, observers see it half way.
        const float half = p.travel.magictotal / 2.0f;
        // A tick of magic travel covers the distance the walk would: animation speed times root
        // speed.
        const float perTick = modelGetAbsAnimSpeed(chr->model) * chrAnimRootSpeed1;
        ASSERT_GT(perTick, 0.0f);
        // The progress is set one tick short of the middle, so the tick itself brings it to
        // exactly half.
        p.travel.magicdone = half - perTick;
        const Coord3d before = chr->prop->pos;
        chrlvTickPatrol(chr);
        EXPECT_EQ(chr->prop->pos.x, before.x);
        EXPECT_EQ(p.step, from);
        Coord3d seen{};
        // The prop stays at the start of a segment until it is complete; this call gives the point
        // in between that the progress stands for.
        chrlvGetPatrolPercentOrPosition(chr, &seen);
        EXPECT_NEAR(seen.x, (before.x + kPadAtChrTravel[from][0]) / 2.0f, 0.5f);
        EXPECT_NEAR(seen.z, (before.z + kPadAtChrTravel[from][1]) / 2.0f, 0.5f);
        // With the whole length done, the next tick arrives: the chr jumps to the pad and its step
        // changes.
        p.travel.magicdone = p.travel.magictotal;
        chrlvTickPatrol(chr);
        EXPECT_EQ(chr->prop->pos.x, kPadAtChrTravel[from][0]);
        EXPECT_EQ(chr->prop->pos.z, kPadAtChrTravel[from][1]);
        EXPECT_EQ(p.step, want);
        from = want;
    }
}

TEST_F(ChrTravel, ABlockedMagicArrivalLeavesTheChrAtTheSegmentStartAndHoldsOffMagic) {
    ChrRecord* chr = unseenPatroller();
    ASSERT_NE(chr, nullptr);
    PatrolAction& p = chr->act_patrol;
    // A second chr stands on the pad of step 1 and blocks the spot where the magic segment would
    // end.
    ChrRecord* other = create(kPadAtChrTravel[1][0], kPadAtChrTravel[1][1], false);
    ASSERT_NE(other, nullptr);
    const Coord3d start = chr->prop->pos;
    p.travel.magicdone = p.travel.magictotal;
    chrlvTickPatrol(chr);
    // The arrival is undone: position and step are as before, magic mode is left and the hold-off
    // is stamped with the current time.
    EXPECT_EQ(chr->prop->pos.x, start.x);
    EXPECT_EQ(chr->prop->pos.z, start.z);
    EXPECT_EQ(p.step, 1);
    EXPECT_NE(p.travel.mode, TRAVEL_MODE_MAGIC);
    EXPECT_EQ(p.magicholdoff60, kNow);
    Coord3d seen{};
    // Without magic travel there is no point in between, so the call returns the position where
    // the chr really stands.
    chrlvGetPatrolPercentOrPosition(chr, &seen);
    EXPECT_EQ(seen.x, start.x);
    EXPECT_EQ(seen.z, start.z);
    EXPECT_EQ(chr->hidden & ChrHiddenFlag::NO_COLLISION_TESTS, 0);
    // Walking on for 180 ticks before magic may start again.
    g_GlobalTimer = kNow + 180;
    // At exactly 180 ticks after the stamp the chr still walks; the tick after that is the first
    // on which magic may start.
    chrlvTickPatrol(chr);
    EXPECT_NE(p.travel.mode, TRAVEL_MODE_MAGIC);
    g_GlobalTimer = kNow + 181;
    chrlvTickPatrol(chr);
    EXPECT_EQ(p.travel.mode, TRAVEL_MODE_MAGIC);
}

TEST_F(ChrTravel, OnlyASegmentTheTicksOwnTestStartedGetsItsFirstStepOnScreen) {
    // With the rooms dark, a chr can carry the on-screen flag and still pass the tick's own test
    // for magic travel.
    renderRooms(false);
    // The tick's own test starts the segment: the on-screen chr still makes the step.
    ChrRecord* own = goposChr(0, true);
    ASSERT_NE(own, nullptr);
    ASSERT_NE(own->act_gopos.travel.mode, TRAVEL_MODE_MAGIC);
    // A magic step counts as a free move.
    own->lastmoveok60 = kNow - 10;
    // The old stamp and the slide result are there to be overwritten, as the step must leave a
    // current time and a clear move.
    own->moveresult = 2;
    chrlvTickGoPos(own);
    EXPECT_EQ(own->act_gopos.travel.mode, TRAVEL_MODE_MAGIC);
    EXPECT_EQ(own->lastmoveok60, kNow);
    EXPECT_EQ(own->moveresult, 0);
    // A plan started the segment off screen; on screen in the next tick the chr leaves magic mode.
    ChrRecord* planned = goposChr(0, false);
    ASSERT_NE(planned, nullptr);
    ASSERT_EQ(planned->act_gopos.travel.mode, TRAVEL_MODE_MAGIC);
    // The flag is raised between the plan and the tick, as if the chr had come into view in the
    // meantime.
    planned->prop->flags |= PROPFLAG_ONSCREEN;
    planned->lastmoveok60 = kNow - 10;
    chrlvTickGoPos(planned);
    EXPECT_EQ(planned->lastmoveok60, kNow - 10);
    // Leaving magic mode resets the mode and the progress and stamps the hold-off. The stamp of
    // the last free move stays, as no magic step was made.
    EXPECT_EQ(planned->act_gopos.travel.mode, 0);
    EXPECT_EQ(planned->act_gopos.travel.magicdone, 0.0f);
    EXPECT_EQ(planned->act_gopos.magicholdoff60, kNow);
    EXPECT_EQ(planned->prop->pos.x, 110.0f);
}

TEST_F(ChrTravel, AMagicGoposChrWalksItsRouteAndStopsAtTheTarget) {
    renderRooms(false);
    ChrRecord* chr = goposChr(0, false);
    ASSERT_NE(chr, nullptr);
    GoPosAction& g = chr->act_gopos;
    // Completing the segment by hand makes each tick reach the next point of the route. The limit
    // of 12 rounds ends the loop even if the chr never arrives.
    for (int i = 0; i < 12 && chr->action == uint8_t(ChrAction::GOPOS); ++i) {
        ASSERT_EQ(g.travel.mode, TRAVEL_MODE_MAGIC);
        g.travel.magicdone = g.travel.magictotal;
        chrlvTickGoPos(chr);
    }
    EXPECT_EQ(chr->action, uint8_t(ChrAction::STAND));
    EXPECT_EQ(chr->act_stand.checkwall, 1);
    // Magic travel ends on the exact target, not merely within the arrival radius.
    EXPECT_EQ(chr->prop->pos.x, 310.0f);
    EXPECT_EQ(chr->prop->pos.z, 910.0f);
}

// ---- Traces ----

TEST_F(ChrTravel, TheGoposTickTraceCoversChrZeroOnly) {
    // The switch is set for the length of this test, before the first traced tick.
    testsupport::ScopedSwitch trace("HALVO_TRACE_AI_MOVE", "1");
    ChrRecord* chr = goposChr();
    ASSERT_NE(chr, nullptr);
    const int16_t own = chr->chrnum;
    // The hold-off keeps the chr out of magic travel and appears in the trace as unk9c=1000.
    chr->act_gopos.magicholdoff60 = kNow;
    testing::internal::CaptureStderr();
    // One chr is ticked under two numbers, so only the number can explain why the first tick
    // leaves no line.
    for (const int16_t n : {int16_t(5), int16_t(0)}) {
        chr->chrnum = n;
        chrlvTickGoPos(chr);
    }
    const std::string err = testing::internal::GetCapturedStderr();
    // The borrowed number is given back before the checks.
    chr->chrnum = own;
    int lines = 0;
    for (const std::string& l : testsupport::linesOf(err))
        if (l.rfind("[GOPOS_TICK]", 0) == 0) {
            EXPECT_EQ(l.rfind("[GOPOS_TICK] chrnum=0 age=", 0), 0u) << l;
            EXPECT_NE(l.find(" pos=(110.0,0.0,110.0) target=(310.0,0.0,910.0) lastmoveok60=1000 g_GlobalTimer=1000"),
                      std::string::npos)
                << l;
            EXPECT_NE(l.find("unk9c=1000 flags=0x"), std::string::npos) << l;
            EXPECT_NE(l.find("onscreen=1"), std::string::npos) << l;
            ++lines;
        }
    EXPECT_EQ(lines, 1);
}

} // namespace
