// The chr tick on the fixture stage with the test walk's tiles: release, hidden chrs, moves with their
// slides, the fall off a ledge and the filter up a step, the walk animation driving the body, manual
// stepping, the frozen view, flinch, aim blending, visibility with the renderer's regions, held-item
// drops, hearing, the animation rate, the debug mode and the hat switch.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/anim/anim.h"
#include "game/bg/bg.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/dyn/dyn.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/stan/stan.h"
#include "platform/config/config.h"
#include "platform/env/switches.h"
#include "renderer/gfx_regions.h"
#include "support/chr_body.h"
#include "support/player_standin.h"
#include "support/prop_stage.h"
#include "support/switches.h"
#include "tools/fixture/fixture_anim.h"
#include "tools/fixture/fixture_model.h"
#include "tools/fixture/fixture_stan.h"

namespace {

using fixture::kFxWalkLedge;
using fixture::kFxWalkStep;

// Fixture for the tick tests. SetUp puts the clocks at one tick a frame and clears the debug
// flags. TearDown restores the clocks and resets the debug flags, animation rate, view mode and
// room flags. These are globals, so a value left behind would reach the next test.
class ChrTick : public ::testing::Test {
protected:
    void SetUp() override {
        // Booting the stage returns an error text; the empty string means success.
        ASSERT_EQ(testsupport::propStageBoot(), "");
        // The table is loaded only while its pointer is null, so a test can run with a table that
        // an earlier one loaded.
        if (!ptr_animation_table) alloc_load_expand_ani_table();
        ASSERT_NE(ptr_animation_table, nullptr);
        testsupport::propStageLoad(1);
        dynInitMemory(); // visible chrs take their matrices from the frame arena
        ASSERT_TRUE(testsupport::loadFixtureBody(&body_));
        // The tile bytes are kept in a member, not a local, so the memory handed to the stan
        // loader stays alive for the whole test.
        stanBytes_ = fixture::fxStanBytes(fixture::fxStanChrWalk());
        stanDetermineEOF(stanBytes_.data(), uint32_t(stanBytes_.size()));
        stanLoadFile(stanBytes_.data());
        savedClock_ = g_ClockTimer;
        savedDelta_ = g_GlobalTimerDelta;
        g_ClockTimer = 1;
        g_GlobalTimerDelta = 1.0f;
        g_AnimDebugOn = 0;
        g_AnimDebugManualStep = g_AnimDebugStepPressed = 0;
    }
    void TearDown() override {
        g_ClockTimer = savedClock_;
        g_GlobalTimerDelta = savedDelta_;
        g_AnimDebugOn = 0;
        g_AnimDebugManualStep = g_AnimDebugStepPressed = 0;
        g_AnimationRate = 1.0f;
        if (g_CurrentPlayer) g_CurrentPlayer->viewMode = 0;
        for (RoomInfo& r : g_BgRoomInfo) r.rendered = 0;
        platformReleaseRom();
    }

    // The search starts at height 1000, above the walk's floors, so it finds the tile under (x, z)
    // whatever that floor's height is.
    static StanTile* tileAt(float x, float z) {
        const Coord3d p = {x, 1000.0f, z};
        return stanFindTileBelowPoint(&p, nullptr, nullptr);
    }
    // Builds a chr from the shared body on the tile under the point and activates its prop. It
    // returns null when no prop could be allocated, so callers assert the result before they use
    // it.
    ChrRecord* create(float x, float z, float yaw = 0.0f) {
        ModelInstance* m = get_aircraft_obj_instance_controller(&body_);
        EXPECT_NE(m, nullptr);
        const Coord3d pos = {x, 0.0f, z};
        PropRecord* prop = chrAllocate(m, &pos, yaw, tileAt(x, z), nullptr);
        EXPECT_NE(prop, nullptr);
        if (!prop) return nullptr;
        chrpropActivate(prop);
        // Kneeling acts without touching the animation; the running AI timer counts the action ticks.
        auto* chr = static_cast<ChrRecord*>(prop->record);
        chr->action = uint8_t(ChrAction::KNEEL);
        chr->hidden |= ChrHiddenFlag::TIMER_RUNNING;
        return chr;
    }
    // The action ticks a chr has had, at one tick a frame.
    static int32_t actionTicks(const ChrRecord* chr) { return chr->timer60; }
    // One root move from where the chr stands by (dx, dz); the corrected end point.
    static Coord3d move(ChrRecord* chr, float dx, float dz) {
        const Coord3d from = chr->prop->pos;
        Coord3d to = {from.x + dx, from.y, from.z + dz};
        // The callback corrects the end point in place and updates the chr's ground height. Only x
        // and z go back to the prop: y stays as it was, so the lift from the smoothed ground can
        // be read from the returned point.
        chrRootMoveCallback(chr->model, &from, &to, &chr->ground);
        chr->prop->pos.x = to.x;
        chr->prop->pos.z = to.z;
        return to;
    }
    static AnimHeader* walk() { return reinterpret_cast<AnimHeader*>(ptr_animation_table + fixture::kFxAnimWalk); }
    // A chr counts as on screen only in a rendered room, so this switch, together with the camera,
    // decides whether a chr is drawn.
    static void renderRooms(bool on) {
        for (RoomInfo& r : g_BgRoomInfo) r.rendered = on ? 1 : 0;
    }
    static void placeCamera(const ChrRecord* chr) {
        // The eye stands 300 units behind the chr in z and 100 up, so the chr lies straight ahead
        // in the view.
        const Coord3d eye = {chr->prop->pos.x, 100.0f, chr->prop->pos.z - 300.0f};
        testsupport::placeCamera(get_cur_playernum(), eye, 0.0f, 0.0f); // looking along +z at the chr
    }

    ModelFileHeader body_{};
    std::vector<uint8_t> stanBytes_;
    int32_t savedClock_ = 0;
    float savedDelta_ = 0.0f;
};

// ---- Release and hidden chrs ----

TEST_F(ChrTick, AChrMarkedForRemovalIsReleasedWhateverItsAction) {
    // The removal mark is tried with an idle, an attacking and a dying chr, because the release
    // must not depend on the action in progress.
    for (ChrAction action : {ChrAction::STAND, ChrAction::ATTACK, ChrAction::DIE}) {
        SCOPED_TRACE(int(action));
        ChrRecord* chr = create(60.0f, 250.0f);
        ASSERT_NE(chr, nullptr);
        chr->action = uint8_t(action);
        chr->hidden |= ChrHiddenFlag::REMOVE;
        // The tick returns 1 for a released chr and 0 for one that stays. The record is still read
        // afterwards, so the checks expect an emptied slot: no model, chrnum -1 and an action
        // timer that never ran.
        EXPECT_EQ(chrTickBeams(chr->prop), 1);
        EXPECT_EQ(chr->model, nullptr);
        EXPECT_EQ(chr->chrnum, -1);
        EXPECT_EQ(actionTicks(chr), 0);
    }
}

// Three separate permissions are checked. The animation advances in every case, the action needs a
// shown chr or leave to tick, and firing, dropping and drawing need a shown chr.
TEST_F(ChrTick, HiddenChrsAnimateButActOnlyWithLeaveToTick) {
    const struct {
        const char* name;
        uint32_t chrflags;
        int32_t actionTicks;
        // One expected value serves two checks: the fire request being taken and the held key
        // being let go.
        size_t fires;
    } cases[] = {
        {"shown", 0, 1, 1},
        {"hidden", ChrFlag::CHRFLAG_HIDDEN, 0, 0},
        {"hidden with leave to tick", ChrFlag::CHRFLAG_HIDDEN | ChrFlag::CHRFLAG_TICK_WHEN_HIDDEN, 1, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChrRecord* chr = create(60.0f, 250.0f);
        ASSERT_NE(chr, nullptr);
        modelSetAnimation(chr->model, walk(), 0, 0.0f, 0.5f, 0.0f);
        chr->chrflags |= c.chrflags;
        // A request to fire hand 0: the fire step takes it (and clears it) only for a chr that is not hidden.
        chr->hidden |= ChrHiddenFlag::DROP_HELD_ITEMS | ChrHiddenFlag::FIRE_HAND0;
        // A held key on the chr's prop (a drop always lets a key go), to be dropped only by a chr that is not
        // hidden.
        static ObjectRecord item;
        // The record is static and so outlives the loop body; it is reset here because the
        // previous case has already let it go or changed it.
        item = ObjectRecord{};
        item.type = 4;
        PropRecord* held = chrpropAllocate();
        held->type = 1;
        held->record = &item;
        item.prop = held;
        chrpropReparent(held, chr->prop);
        // Rooms and camera favour drawing in all cases, so the hidden flag alone can keep the chr
        // off screen.
        renderRooms(true);
        placeCamera(chr);
        const float before = chr->model->frame;

        EXPECT_EQ(chrTickBeams(chr->prop), 0);

        EXPECT_GT(chr->model->frame, before) << "it animates";
        EXPECT_EQ(actionTicks(chr), c.actionTicks);
        // The request bit is the evidence that the fire step ran: cleared means taken, still set
        // means the step was skipped.
        EXPECT_EQ((chr->hidden & ChrHiddenFlag::FIRE_HAND0) == 0, c.fires == 1);
        EXPECT_EQ(held->parent == nullptr, c.fires == 1) << "the held item let go";
        const bool drawn = (chr->prop->flags & PROPFLAG_ONSCREEN) != 0;
        EXPECT_EQ(drawn, c.chrflags == 0);
        EXPECT_EQ(chr->jointlist != nullptr, c.chrflags == 0);
        disable_sounds_attached_to_player_then_something(chr->prop);
    }
}

// ---- Moves ----

TEST_F(ChrTick, MovesSlideAlongWallsStopInCornersAndRecordClearMoves) {
    // The results are 0 for a clear move, 2 for a slide and 1 for no move at all. In the slide,
    // (30, 100) by (-15, 10) loses its x part to the west wall and keeps its z part, ending at
    // (30, 110). In the corner both parts are stopped.
    const struct {
        const char* name;
        Coord3d start;
        float dx, dz;
        int8_t result;
        Coord3d end;
        bool recorded;
    } cases[] = {
        {"clear", {120, 0, 150}, 5, 0, 0, {125, 0, 150}, true},
        {"into the west wall, slides along it", {30, 0, 100}, -15, 10, 2, {30, 0, 110}, false},
        {"into the concave corner, stays", {21, 0, 379}, -6, 6, 1, {21, 0, 379}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ChrRecord* chr = create(c.start.x, c.start.z);
        ASSERT_NE(chr, nullptr);
        // The values -1 and 77 are none of the expected results, so a field that the move failed
        // to write, or wrote wrongly, shows up.
        chr->moveresult = -1;
        chr->lastmoveok60 = 77;
        // A clear move stamps lastmoveok60 with this time; a slide or a stop leaves the 77 in
        // place.
        g_GlobalTimer = 500;
        const Coord3d end = move(chr, c.dx, c.dz);
        EXPECT_EQ(chr->moveresult, c.result);
        EXPECT_FLOAT_EQ(end.x, c.end.x);
        EXPECT_FLOAT_EQ(end.z, c.end.z);
        EXPECT_EQ(chr->lastmoveok60, c.recorded ? 500 : 77);
        EXPECT_EQ(chr->hidden & ChrHiddenFlag::NO_COLLISION_TESTS, 0) << "the chr collides again";
        disable_sounds_attached_to_player_then_something(chr->prop);
    }
}

TEST_F(ChrTick, OffTheLedgeTheSmoothedGroundFallsUnderGravityToTheFloor) {
    // The chr starts at x 390 on the upper tile; the 20 units of the first move take it over the
    // edge.
    ChrRecord* chr = create(390.0f, 200.0f);
    ASSERT_NE(chr, nullptr);
    const float top = float(kFxWalkStep), floor = float(kFxWalkStep - kFxWalkLedge);
    ASSERT_EQ(chr->manground, top);
    Coord3d end = move(chr, 20.0f, 0.0f);
    EXPECT_EQ(chr->ground, floor) << "the chr's tile is the ledge's";
    // The count starts at 1 because the move over the edge is already the first tick of the fall.
    // Gravity is 0.2777778 a tick squared, so 26 ticks fall 93.9 units and 27 ticks 101.25, which
    // is past the drop of 100.
    int ticks = 1;
    // The fall speed returns to zero on landing and so ends the loop; the limit of 100 ends it if
    // the landing never comes.
    while (chr->fallspeed.y != 0.0f && ticks < 100) {
        // Height fallen after t ticks from rest: g t^2 / 2.
        EXPECT_NEAR(chr->manground, top - MOTION_GRAVITY * float(ticks * ticks) / 2.0f, 1e-3f) << ticks;
        EXPECT_NEAR(end.y - chr->prop->pos.y, chr->manground - floor, 1e-3f) << "the root is lifted by the gap";
        // A move of no length still advances the smoothed ground by a tick, so the fall goes on
        // while the chr stands still.
        end = move(chr, 0.0f, 0.0f);
        ++ticks;
    }
    // 20 - g t^2 / 2 first reaches -80 at t = 27.
    EXPECT_EQ(ticks, 27);
    EXPECT_NEAR(chr->manground, floor, 0.01f);
}

TEST_F(ChrTick, UpAStepTheSmoothedGroundFollowsTheFilterEachTick) {
    ChrRecord* chr = create(190.0f, 200.0f);
    ASSERT_NE(chr, nullptr);
    ASSERT_EQ(chr->manground, 0.0f);
    move(chr, 20.0f, 0.0f);
    EXPECT_EQ(chr->ground, float(kFxWalkStep));
    float sum = 0.0f;
    // Each tick the sum keeps nine tenths of itself and gains the ground height, and the smoothed
    // ground is a tenth of it. With a step of 20 the sum runs 20, 38, 54.2 and the smoothed height
    // 2, 3.8, 5.42, closing in on 20.
    for (int t = 1; t <= 5; ++t) {
        sum = sum * 0.9f + float(kFxWalkStep);
        // Sum and height are compared exactly, so the test has to repeat the same float operations
        // in the same order and with the same constants.
        EXPECT_EQ(chr->groundsum, sum) << t;
        EXPECT_EQ(chr->manground, sum * 0.100000016f) << t;
        // Going up is left to the filter alone; a fall speed here would mean that gravity had
        // taken over.
        EXPECT_EQ(chr->fallspeed.y, 0.0f);
        move(chr, 0.0f, 0.0f);
    }
    sum = sum * 0.9f + 20.0f; // the loop's last move
    // Two ticks at once filter twice.
    g_ClockTimer = 2;
    move(chr, 0.0f, 0.0f);
    sum = sum * 0.9f + 20.0f;
    sum = sum * 0.9f + 20.0f;
    EXPECT_EQ(chr->groundsum, sum);
}

TEST_F(ChrTick, ASlideDiesAwayAndKeepHeightLeavesTheGroundAlone) {
    ChrRecord* chr = create(150.0f, 100.0f);
    ASSERT_NE(chr, nullptr);
    // Only the x part is set: a sideways push with no fall in it.
    chr->fallspeed = {2.0f, 0.0f, 0.0f};
    const Coord3d end = move(chr, 0.0f, 0.0f);
    // The push of 2 moves the chr 2 units in the tick and then shrinks to nine tenths, 1.8.
    EXPECT_FLOAT_EQ(end.x, 152.0f);
    EXPECT_FLOAT_EQ(chr->fallspeed.x, 1.8f);
    // From 1.8, about 28 ticks at nine tenths bring the speed below 0.1, where it is set to zero;
    // 40 leave room to spare.
    for (int i = 0; i < 40; ++i) move(chr, 0.0f, 0.0f);
    EXPECT_EQ(chr->fallspeed.x, 0.0f) << "stopped once below 0.1";

    chr->chrflags |= ChrFlag::KEEP_HEIGHT;
    // No tile here has a floor at 55, so the value survives the move only if the ground is not
    // looked up.
    chr->ground = 55.0f;
    move(chr, 5.0f, 0.0f);
    EXPECT_EQ(chr->ground, 55.0f);
}

// ---- The walk and the tick's step ----

TEST_F(ChrTick, TheWalkCarriesTheBodyForwardAndManualSteppingHoldsIt) {
    ChrRecord* chr = create(150.0f, 100.0f);
    ASSERT_NE(chr, nullptr);
    modelSetAnimation(chr->model, walk(), 0, 0.0f, 0.5f, 0.0f);
    // At a speed of 0.5 the four ticks advance the walk by two frames, and the root motion of
    // those frames moves the prop.
    for (int i = 0; i < 4; ++i) chrTickBeams(chr->prop);
    const Coord3d walked = chr->prop->pos;
    EXPECT_GT(walked.z, 100.0f) << "yaw 0 walks along +z";
    EXPECT_EQ(chr->moveresult, 0);
    // The previous position lags behind the current one by the last move.
    EXPECT_LT(chr->prevpos.z, walked.z);

    g_AnimDebugManualStep = 1;
    g_AnimDebugStepPressed = 0;
    const float frame = chr->model->frame;
    // With manual stepping on and no step pressed, the ticks leave both frame and position alone.
    for (int i = 0; i < 3; ++i) chrTickBeams(chr->prop);
    EXPECT_EQ(chr->model->frame, frame);
    EXPECT_EQ(chr->prop->pos.z, walked.z);
    g_AnimDebugStepPressed = 1;
    g_ClockTimer = 3; // the button steps one tick whatever the frame's step
    chrTickBeams(chr->prop);
    // One step adds 0.5; three ticks would have added 1.5.
    EXPECT_FLOAT_EQ(chr->model->frame, frame + 0.5f);
}

// The hold needs the magic patrol, the active-last-frame mark and the frozen view together. The
// second half lifts only the freeze, and the same chr animates and is drawn again.
TEST_F(ChrTick, AMagicPatrolActiveLastFrameHoldsWhileTheViewIsFrozen) {
    ChrRecord* chr = create(150.0f, 100.0f);
    ASSERT_NE(chr, nullptr);
    modelSetAnimation(chr->model, walk(), 0, 0.0f, 0.5f, 0.0f);
    chr->action = uint8_t(ChrAction::PATROL);
    chr->act_patrol.travel.mode = TRAVEL_MODE_MAGIC;
    chr->hidden |= ChrHiddenFlag::ACTIVE_LAST_FRAME;
    chr->sleep = 100; // asleep: its action tick keeps the bit, which a full action tick clears
    // Rooms and camera would let the chr be drawn, so its missing on-screen flag in the first tick
    // comes from the hold.
    renderRooms(true);
    placeCamera(chr);
    ASSERT_NE(g_CurrentPlayer, nullptr);
    g_CurrentPlayer->viewMode = 1;
    const float frame = chr->model->frame;
    chrTickBeams(chr->prop);
    EXPECT_EQ(chr->model->frame, frame);
    EXPECT_EQ(chr->prop->flags & PROPFLAG_ONSCREEN, 0);

    g_CurrentPlayer->viewMode = 0;
    chrTickBeams(chr->prop);
    EXPECT_GT(chr->model->frame, frame);
    EXPECT_NE(chr->prop->flags & PROPFLAG_ONSCREEN, 0);
}

// ---- Flinch and aim ----

TEST_F(ChrTick, AFlinchDrawsItsPoseAndRunsItsCourseBeforeTheNext) {
    // The pose comes from two random draws, so several seeds are used to vary the combinations.
    for (uint64_t seed : {1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 9u}) {
        SCOPED_TRACE(seed);
        randomSetSeed(seed);
        // The expected pose is found by making the two draws beforehand; seeding again lets the
        // function see the same numbers. The first draw picks 0x1000, 0x2000 or nothing, the
        // second 0x4000, 0x8000 or nothing. Draws of 0 and 2 therefore give 0x1000 alone.
        const uint32_t r1 = randomGetNext() % 3, r2 = randomGetNext() % 3;
        randomSetSeed(seed);
        ChrRecord chr{};
        // A count of -1 means that no flinch is running, which is what lets a new one start.
        chr.flinchcount = -1;
        // All four pose bits start out set, so the check shows that old pose bits are cleared
        // while the unrelated removal bit is kept.
        chr.hidden = 0xF000 | ChrHiddenFlag::REMOVE;
        chrSetHiddenToRandom(&chr);
        const uint16_t want = uint16_t((r1 == 0 ? 0x1000 : r1 == 1 ? 0x2000 : 0) |
                                       (r2 == 0 ? 0x4000 : r2 == 1 ? 0x8000 : 0) | ChrHiddenFlag::REMOVE);
        EXPECT_EQ(chr.hidden, want);
        EXPECT_EQ(chr.flinchcount, 1);
    }

    ChrRecord chr{};
    // The factors fit a quarter sine up over 10 ticks and a slower one down over the next 20. At 5
    // the factor is sin 45 degrees, 0.7071; at 20, half way down, it is 1 - sin 45 degrees,
    // 0.2929.
    const struct {
        int8_t counter;
        float factor;
    } factors[] = {{0, 0.0f}, {5, 0.70710677f}, {9, 0.98768836f}, {10, 1.0f}, {20, 0.29289323f}, {29, 0.0030826663f}};
    for (const auto& f : factors) {
        chr.flinchcount = f.counter;
        EXPECT_NEAR(chrGetFlinchFactor(&chr), f.factor, 1e-6f) << int(f.counter);
    }

    // Through the tick: no second flinch until the first ends at 30.
    ChrRecord* c = create(150.0f, 100.0f);
    ASSERT_NE(c, nullptr);
    randomSetSeed(1);
    chrSetHiddenToRandom(c);
    const uint16_t pose = c->hidden & 0xF000;
    // From 1 the count goes 8, 15, 22, 29 in four ticks of 7. The fifth tick passes 30, which ends
    // the flinch, sets the count to -1 and clears the pose.
    g_ClockTimer = 7;
    for (int i = 0; i < 4; ++i) {
        chrTickBeams(c->prop);
        chrSetHiddenToRandom(c);
        EXPECT_EQ(c->hidden & 0xF000, pose) << i;
    }
    EXPECT_EQ(c->flinchcount, 29);
    chrTickBeams(c->prop);
    EXPECT_EQ(c->flinchcount, -1);
    EXPECT_EQ(c->hidden & 0xF000, 0);
    chrSetHiddenToRandom(c);
    EXPECT_EQ(c->flinchcount, 1) << "a later hit flinches again";
}

TEST_F(ChrTick, AimAnglesBlendTowardTheirTargets) {
    ChrRecord chr{};
    // Entries 0 to 3 are the current angles and 4 to 7 their targets, here 1 to 4.
    for (int i = 0; i < 4; ++i) chr.aimangles[4 + i] = float(i + 1);
    chr.aimblendcount = 4;
    // Two of the four remaining ticks pass at once, so each angle covers half its way: 0 to 0.5
    // and 0 to 2. The returned value is the count left.
    g_GlobalTimerDelta = 2.0f;
    g_ClockTimer = 2;
    EXPECT_EQ(chrUpdateAimProperties(&chr), 2);
    EXPECT_FLOAT_EQ(chr.aimangles[0], 0.5f);
    EXPECT_FLOAT_EQ(chr.aimangles[3], 2.0f);
    EXPECT_EQ(chrUpdateAimProperties(&chr), 0);
    EXPECT_FLOAT_EQ(chr.aimangles[0], 1.0f) << "a step as long as the count finishes";
    chr.aimangles[4] = 9.0f;
    chrUpdateAimProperties(&chr);
    EXPECT_EQ(chr.aimangles[0], 9.0f) << "no count: the target at once";
}

// ---- Visibility ----

TEST_F(ChrTick, AVisibleChrRegistersItsModelAndMatricesWithTheRenderer) {
    ChrRecord* chr = create(60.0f, 250.0f);
    ASSERT_NE(chr, nullptr);
    modelSetAnimation(chr->model, walk(), 0, 0.0f, 0.5f, 0.0f);
    placeCamera(chr);
    // Regions of earlier frames are dropped, so the address checks below see what this chr
    // registers.
    gfx_regions_reset();

    // The unseen tick comes first, to show that neither the joint list nor the model's region
    // exists before the chr is drawn.
    renderRooms(false);
    chrTickBeams(chr->prop);
    EXPECT_EQ(chr->prop->flags & PROPFLAG_ONSCREEN, 0);
    EXPECT_EQ(chr->jointlist, nullptr);
    EXPECT_FALSE(gfx_addr_in_guard_dl_region(uintptr_t(body_.fileData)));

    renderRooms(true);
    chrTickBeams(chr->prop);
    EXPECT_NE(chr->prop->flags & PROPFLAG_ONSCREEN, 0);
    EXPECT_NE(chr->chrflags & ChrFlag::WAS_ON_SCREEN, 0u);
    ASSERT_NE(chr->jointlist, nullptr);
    ASSERT_NE(chr->model->renderPos, nullptr);
    const uintptr_t file = uintptr_t(body_.fileData);
    // A header without a file size is taken as 131072 bytes, and the region checks below use that
    // length.
    const size_t fileBytes = body_.fileSize ? size_t(body_.fileSize) : 131072;
    EXPECT_TRUE(gfx_addr_in_guard_dl_region(file));
    // The region is half open: its last byte belongs to it, the address one past it does not.
    EXPECT_TRUE(gfx_addr_in_guard_dl_region(file + fileBytes - 1));
    EXPECT_FALSE(gfx_addr_in_guard_dl_region(file + fileBytes));
    uintptr_t end = 0;
    // The lookup also gives the end of the matrix region, which must lie exactly 64 bytes per
    // render position after the start.
    ASSERT_TRUE(gfx_addr_in_guard_matrix_region(uintptr_t(chr->model->renderPos), &end));
    EXPECT_EQ(end - uintptr_t(chr->model->renderPos), size_t(modelGetRenderPosCount(chr->model)) * 64);
    EXPECT_GT(chr->prop->viewDepth, 0.0f) << "in front of the camera";
    // Nothing held or worn: every entry of the list is the chr's own model.
    for (JointListEntry* e = chr->jointlist; e; e = e->next) EXPECT_EQ(e->instance, chr->model);

    // The next tick releases the list before building a new one.
    JointListEntry* first = chr->jointlist;
    renderRooms(false);
    chrTickBeams(chr->prop);
    EXPECT_EQ(chr->jointlist, nullptr);
    // The released entries go back for reuse: the old list's first entry is now the head of the
    // free list.
    EXPECT_EQ(g_jointlistFreeHead, first);
}

TEST_F(ChrTick, TheHatJoinsTheJointListUnlessTheSwitchOrTheFaithfulPresetSaysNo) {
    // Unset, the switch follows the preset: on normally, off when faithful. A set value wins over
    // the preset, so "0" turns the list off and "1" turns it on even when faithful.
    const struct {
        const char* value; // null: unset
        int32_t faithful;
        int32_t on;
    } cases[] = {{nullptr, 0, 1}, {nullptr, 1, 0}, {"0", 0, 0}, {"1", 1, 1}, {"2", 0, 1}};
    const int32_t saved = g_pcFaithfulSim;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.value ? c.value : "unset") + (c.faithful ? " faithful" : ""));
        testsupport::ScopedSwitch env(sw::HALVO_HAT_HIT_LIST.name(), c.value);
        g_pcFaithfulSim = c.faithful;
        EXPECT_EQ(chrHatHitListEnabled(), c.on);
    }
    g_pcFaithfulSim = saved;
}

// ---- Held items ----

TEST_F(ChrTick, DropsMarkCarriedItemsAndLetGoOfKeysAtOnceThenEverythingNextTick) {
    ChrRecord* chr = create(60.0f, 250.0f);
    ASSERT_NE(chr, nullptr);
    // The props point at these records, so they are static, and they are reset on the next line
    // because statics keep their values between runs.
    static ObjectRecord key, kept, other, gun;
    key = kept = other = gun = ObjectRecord{};
    key.type = 4;
    kept.flags = 0x2000;
    PropRecord* props[4];
    ObjectRecord* objs[4] = {&key, &kept, &other, &gun};
    for (int i = 0; i < 4; ++i) {
        props[i] = chrpropAllocate();
        props[i]->type = 1;
        props[i]->record = objs[i];
        objs[i]->prop = props[i];
        chrpropReparent(props[i], chr->prop);
    }
    // Being in a weapon hand is what sets the gun apart from the plain carried item, which is
    // otherwise the same record.
    chr->weaponprops[0] = props[3];

    chrDropItems(chr);
    // Marked dropped: a flight in drop mode 1 for the key and the other item, none for the kept one or the
    // held weapon.
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const bool marked = i == 0 || i == 2;
        EXPECT_EQ((objs[i]->runtimeflags & OBJ_RUNTIME_FLYING) != 0, marked);
        if (marked) {
            // The projectile must exist before its drop mode is read, so a missing one stops the
            // test here.
            ASSERT_NE(objs[i]->projectile, nullptr);
            EXPECT_EQ(static_cast<ProjectileRecord*>(objs[i]->projectile)->droppedMode, 1u);
        }
    }
    // Only the key is let go at once.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(props[i]->parent, i == 0 ? nullptr : chr->prop) << i;
    EXPECT_NE(chr->hidden & ChrHiddenFlag::DROP_HELD_ITEMS, 0);

    chrDropPendingHeldItems(chr);
    // Every held item is offered a drop: the marked one flies off; a resting weapon or kept item is no key
    // and stays.
    EXPECT_EQ(props[2]->parent, nullptr);
    EXPECT_EQ(props[1]->parent, chr->prop);
    EXPECT_EQ(props[3]->parent, chr->prop);
    EXPECT_EQ(chr->hidden & ChrHiddenFlag::DROP_HELD_ITEMS, 0);
}

// ---- Hearing, rate, debug mode ----

TEST_F(ChrTick, AShotIsHeardWithinNoiseTimesHundredTimesTheHearingScale) {
    PropRecord* player = chrpropAllocate();
    player->type = 6;
    player->pos = {40.0f, 0.0f, -100.0f};
    ASSERT_NE(g_CurrentPlayer, nullptr);
    g_CurrentPlayer->prop = player;
    // The player is at z -100 and the noise is 2, which carries 200 units at a hearing scale of 1.
    // The distances are 198 for the near chr and 202 for the far one. The keen chr is 390 away but
    // hears up to 400 with its scale of 2.
    ChrRecord* near = create(40.0f, 98.0f);
    ChrRecord* far = create(40.0f, 102.0f);
    ChrRecord* keen = create(40.0f, 290.0f);
    ASSERT_TRUE(near && far && keen);
    keen->hearingscale = 2.0f;
    g_GlobalTimer = 4321;
    chrCheckGuardsHeardSound(2.0f);
    // A chr that heard it is alerted to where the player is.
    for (const ChrRecord* c : {near, far, keen}) {
        const bool heard = c != far;
        EXPECT_EQ((c->hidden & ChrHiddenFlag::HEARD_TARGET) != 0, heard) << c->chrnum;
        EXPECT_EQ(c->lastheartarget60 == 4321, heard) << c->chrnum;
        if (heard) { EXPECT_EQ(c->lastseetargetpos.z, -100.0f) << c->chrnum; }
    }
    // The player's prop was set for this test alone; it is taken back so that the player does not
    // keep pointing at it.
    g_CurrentPlayer->prop = nullptr;
}

TEST_F(ChrTick, TheAnimationRateRampsEveryChrOver600Ticks) {
    ChrRecord* chr = create(60.0f, 250.0f);
    ASSERT_NE(chr, nullptr);
    setAnimationRate(4.0f);
    EXPECT_EQ(getAnimationRate(), 4.0f);
    // A chr that already exists gets a target and a ramp length; its own speed is still 1 because
    // no tick has run since.
    EXPECT_EQ(chr->model->playSpeedTarget, 4.0f);
    EXPECT_EQ(chr->model->playSpeedRampTicks, 600.0f);
    EXPECT_EQ(chr->model->playSpeed, 1.0f) << "ramped, not set";
    ChrRecord* later = create(150.0f, 200.0f);
    EXPECT_EQ(later->model->playSpeed, 4.0f) << "a new chr takes it at once";
}

TEST_F(ChrTick, TheDebugModeStepsThroughTheTableAndPlaysTheSelectedAnimation) {
    // A null entry ends the table; the loop stops at the index just before it.
    int32_t last = 0;
    while (animation_table_ptrs1[last + 1]) ++last;
    // Index 0 is the lower end of the table, so one step down must wrap to the last entry and one
    // step up from there must come back to 0.
    g_AnimationTablePointerCountRelated = 0;
    chrDecrementAnimationTablePointerCount();
    EXPECT_EQ(g_AnimationTablePointerCountRelated, last);
    chrIncrementAnimationTablePointerCount();
    EXPECT_EQ(g_AnimationTablePointerCountRelated, 0);
    chrIncrementAnimationTablePointerCount();
    EXPECT_EQ(g_AnimationTablePointerCountRelated, 1);

    ChrRecord* chr = create(60.0f, 250.0f);
    ASSERT_NE(chr, nullptr);
    setanimationdebugflag(1);
    g_AnimationTablePointerCountRelated = 0;
    chrTickBeams(chr->prop);
    // The table holds its pointers as 64-bit integers, so the model's animation pointer is
    // converted for the comparison.
    EXPECT_EQ(reinterpret_cast<uint64_t>(objecthandlerGetModelAnim(chr->model)), animation_table_ptrs1[0]);
    EXPECT_EQ(chr->model->speed, 0.5f);
    EXPECT_EQ(actionTicks(chr), 0) << "the debug mode replaces the action";

    chrToggleAnimDebugManualStep();
    EXPECT_EQ(g_AnimDebugManualStep, 1);
    chrSetAnimDebugStepPressed(1);
    EXPECT_EQ(g_AnimDebugStepPressed, 1);
    chrSetAnimDebugStepPressed(0);
    EXPECT_EQ(g_AnimDebugStepPressed, 0);
}

TEST(ChrMotion, TheGravityStepIsExactForAnyStepLength) {
    // From rest, one tick gives a speed of -0.2777778 and half of that as the fall, 0.1388889: the
    // average speed over the tick, not its end speed.
    float h = 10.0f, v = 0.0f;
    motionStepGravityY(&h, &v, 1.0f);
    EXPECT_FLOAT_EQ(h, 10.0f - 0.1388889f);
    EXPECT_FLOAT_EQ(v, -0.2777778f);
    // From height 50 and speed 3, two steps of 2 and one step of 4 both end at about 59.778 with
    // speed 1.889. Moving by the end speed of each step would make the height depend on how the
    // time is cut.
    float h2 = 50.0f, v2 = 3.0f, h4 = 50.0f, v4 = 3.0f;
    motionStepGravityY(&h2, &v2, 2.0f);
    motionStepGravityY(&h2, &v2, 2.0f);
    motionStepGravityY(&h4, &v4, 4.0f);
    EXPECT_FLOAT_EQ(h2, h4);
    EXPECT_FLOAT_EQ(v2, v4);
}

} // namespace
