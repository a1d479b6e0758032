// Thrown weapons and explosives on the fixture stage: fuses by item and frame step, proximity mines and
// their table, remote detonation, where an object prop explodes (free or carried), the ticks of riding
// and embedded props, the thrown-weapon searches and the ammo-crate records.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/chr/chr.h"
#include "game/dyn/dyn.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/player/player_local.h"
#include "game/prop/prop.h"
#include "game/snd/snd.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "support/chr_body.h"
#include "support/game_sound_player.h"
#include "support/gun_stage.h"
#include "support/prop_stage.h"

namespace {

// Runs weapon props tick by tick on a loaded fixture stage and checks when they explode, with
// which type and where. A test takes a weapon record from the fixture, sets its timer, flags or
// owner, ticks it, and then reads the explosion calls that the test support recorded. The timer
// carries the state of a fuse or mine: it counts down by g_ClockTimer, and -1 marks one that has
// gone off. The clock step, the mine table and the remote trigger mask are globals, so the fixture
// resets them around each test. The stage must be loaded before the player's prop is fetched,
// because new weapons copy their place, tile and rooms from it.
constexpr int kRecords = 40;
// Serves as the result of a tick without an explosion; the explosion types expected here are all
// positive, so the two cannot be confused.
constexpr int32_t kNone = -1;

// Gives a pointer as a number, so it can be written in decimal into the expected text of a
// recorded explosion call.
int64_t ptr(const void* p) { return int64_t(reinterpret_cast<uintptr_t>(p)); }

class Explosives : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(testsupport::propStageBoot(), "");
        testsupport::propStageLoad(1);
        ASSERT_EQ(lvlGetCurrentStageToLoad(), testsupport::kPropStage);
        set_cur_player(0);
        // This points at the loaded stage's player prop, so a test that loads the stage again must
        // fetch it again before calling weapon().
        self_ = get_curplayer_positiondata();
        ASSERT_NE(self_, nullptr);
        ASSERT_NE(self_->floorTile, nullptr);
        savedClock_ = g_ClockTimer;
        // With a step of 1 a tick takes 1 off a running fuse, unless a test sets its own step.
        g_ClockTimer = 1;
        g_RemoteMineOwnerTriggerFlag = 0;
        clock_drawn_flag = 1;
        initialize_temp_mine_table();
        testsupport::gunStageReset();
        testsupport::explosionsReset();
        used_ = 0;
    }
    void TearDown() override {
        g_ClockTimer = savedClock_;
        g_RemoteMineOwnerTriggerFlag = 0;
        // Tests put local records into the mine table, so the slots must be emptied before another
        // test walks them.
        initialize_temp_mine_table();
        // The carried grenade test hands the player a matrix on its own stack; the pointer is
        // dropped here.
        currentPlayerSetMatrix10D4(nullptr);
        testsupport::gunStageReset();
        platformReleaseRom();
    }
    // A weapon of the item lying `away` units along x from the player, on the player's tile and in its
    // rooms, on the active list.
    WeaponObject* weapon(int32_t item, int16_t timer, float away = 1000.0f) {
        // Records are handed out in order and not reused within a test. Nothing checks the index,
        // so one test may take at most kRecords weapons.
        WeaponObject& w = records_[used_++];
        w = WeaponObject{};
        w.base.type = 8;
        w.weaponnum = uint8_t(item);
        w.timer = timer;
        PropRecord* p = chrpropAllocate();
        EXPECT_NE(p, nullptr);
        p->type = kPropWeapon;
        p->record = &w;
        // The prop's position and the record's runtimepos start out equal; tests move one of them
        // to tell which of the two the code reads.
        p->pos = {self_->pos.x + away, self_->pos.y, self_->pos.z};
        p->floorTile = self_->floorTile;
        std::copy(std::begin(self_->rooms), std::end(self_->rooms), std::begin(p->rooms));
        w.base.prop = p;
        w.base.runtimepos = p->pos;
        chrpropActivate(p);
        chrpropEnable(p);
        return &w;
    }
    static PropRecord* prop(WeaponObject* w) { return w->base.prop; }
    static void owner(WeaponObject* w, int32_t player) { objWriteOwner(&w->base, player); }
    // An explosion marks the record for freeing on a later tick, so a test can still read its
    // timer and prop right after the tick.
    static bool freed(const WeaponObject* w) { return w->base.runtimeflags & OBJ_RUNTIME_FREE_NEXT_TICK; }
    // An explosion is noticed by the change in the count, not in the type, so two explosions of
    // type 13 in a row are both seen. If one tick made several, the type of the last would be
    // returned.
    static int32_t tick(WeaponObject* w) {
        const int32_t before = testsupport::explosionCount();
        chrobjWeaponTick(w->base.prop);
        return testsupport::explosionCount() == before ? kNone : testsupport::lastExplosionType();
    }
    // Makes the prop ride on `carrier` (off the active list).
    static void ride(PropRecord* rider, PropRecord* carrier) {
        // The same next link serves the active list and a carrier's chain of riders, so the prop
        // must leave the list before the link is rewritten. The new rider goes to the head of the
        // chain.
        chrpropDelist(rider);
        rider->parent = carrier;
        rider->next = carrier->child;
        carrier->child = rider;
    }
    WeaponObject records_[kRecords];
    int used_ = 0;
    PropRecord* self_ = nullptr;
    int32_t savedClock_ = 1;
};

// ---- Fuses ----

TEST_F(Explosives, EachItemRunsItsOwnFuse) {
    // A grenade goes off when its timer falls below 0: 2 - 3 = -1 explodes, 3 - 3 = 0 does not
    // yet, and -1 is spent and stays still. The rocket and the plastique do not count down: they
    // wait at 5 and go off at 0. The big flag turns type 13 into 17.
    struct Case {
        const char* name;
        int32_t item;
        int16_t timer;
        uint32_t flags2;
        int32_t step;
        int32_t explosion; // kNone: none
        int16_t timerAfter;
    } cases[] = {
        {"hand grenade, runs out", 26, 2, 0, 3, 13, -1},
        {"hand grenade, reaches 0", 26, 3, 0, 3, kNone, 0},
        {"hand grenade, spent", 26, -1, 0, 3, kNone, -1},
        {"launched grenade, big", 87, 0, OBJFLAG2_BIG_EXPLOSION, 2, 17, -2},
        {"timed mine", 27, 1, 0, 3, 13, -1},
        {"bomb case", 33, 0, 0, 1, 13, -1},
        {"rocket at 0", 86, 0, 0, 1, 13, 0},
        {"rocket still flying", 86, 5, 0, 1, kNone, 5},
        {"plastique waiting", 34, 5, 0, 1, kNone, 5},
        {"an item without a fuse", 5, 0, 0, 1, kNone, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_ClockTimer = c.step;
        WeaponObject* w = weapon(c.item, c.timer);
        w->base.flags2 = c.flags2;
        EXPECT_EQ(tick(w), c.explosion);
        EXPECT_EQ(w->timer, c.timerAfter);
        EXPECT_EQ(freed(w), c.explosion != kNone);
    }
}

// The first tick takes 3 - 3 = 0 and leaves the grenade whole; the second falls below 0 and sets
// it off.
TEST_F(Explosives, AGrenadeAtZeroExplodesTheNextFrame) {
    g_ClockTimer = 3;
    WeaponObject* w = weapon(26, 3);
    EXPECT_EQ(tick(w), kNone);
    EXPECT_EQ(w->timer, 0) << "0 is not negative";
    EXPECT_EQ(tick(w), 13);
    EXPECT_TRUE(freed(w));
}

// The weapon tick runs once for each player in a frame, but the fuse may lose only one step for
// the pair: after three frames and six ticks the timer is 7, not 4.
TEST_F(Explosives, WithTwoPlayersAFuseRunsOnceAFrame) {
    testsupport::propStageLoad(2);
    array_PLAYER_IDs[0] = 1;
    array_PLAYER_IDs[1] = 0;
    set_cur_player(0);
    // The stage was loaded again, so the prop fetched in SetUp no longer serves.
    self_ = get_curplayer_positiondata();
    WeaponObject* w = weapon(27, 10);
    for (int frame = 1; frame <= 3; ++frame) {
        for (int rank = 0; rank < 2; ++rank) {
            set_cur_player(get_nth_player_from_shuffled(rank));
            chrobjWeaponTick(prop(w));
        }
        EXPECT_EQ(w->timer, 10 - frame);
    }
}

TEST_F(Explosives, AShotAmmoClipExplodesWithItsOwnType) {
    for (uint32_t flags : {0u, 0x10000000u}) {
        SCOPED_TRACE(flags);
        WeaponObject* w = weapon(0, 0);
        // The type is changed to 7 after weapon() has set it to 8, while the prop stays a weapon
        // prop. The flag bit then decides whether the tick explodes it, with type 12.
        w->base.type = 7;
        w->base.flags = flags;
        EXPECT_EQ(tick(w), flags ? 12 : kNone);
        EXPECT_EQ(freed(w), flags != 0);
    }
}

TEST_F(Explosives, PlastiqueSurroundsThePlayerAndHidesTheClock) {
    WeaponObject* w = weapon(34, 0);
    g_SurroundTavoWithExplosionsFlag = 0;
    EXPECT_EQ(tick(w), 17);
    EXPECT_TRUE(freed(w));
    EXPECT_EQ(g_SurroundTavoWithExplosionsFlag, 1);
    // The surrounding explosions get an end time, 120 ticks after the current global time, not a
    // countdown.
    EXPECT_EQ(g_SurroundTavoWithExplosionsTicks, g_GlobalTimer + 120);
    g_SurroundTavoWithExplosionsFlag = 0;
    // Hiding adds bit 2 and keeps the bit that was already set, so separate reasons to hide or
    // show the clock do not overwrite each other.
    EXPECT_EQ(clock_drawn_flag, 1 | 2);
}

// ---- Proximity mines ----

TEST_F(Explosives, AProximityMineArmsIntoTheFirstFreeSlot) {
    WeaponObject* other = weapon(28, 1);
    // Slot 0 is taken beforehand, so the new mine must find slot 1.
    temp_mine_table[0] = other;
    g_ClockTimer = 3;
    // With a step of 3 the timer runs 7, 4, 1. At 1 the mine is armed and holds, at 0 it has been
    // triggered, and the tick after that explodes it and sets -1.
    WeaponObject* w = weapon(28, 7);
    EXPECT_EQ(tick(w), kNone);
    EXPECT_EQ(w->timer, 4) << "still arming";
    EXPECT_EQ(temp_mine_table[1], nullptr);
    EXPECT_EQ(tick(w), kNone);
    EXPECT_EQ(w->timer, 1) << "armed";
    EXPECT_EQ(temp_mine_table[1], w);
    // Out of the player's reach it waits; the player's approach sets it off at the next tick.
    EXPECT_EQ(tick(w), kNone);
    EXPECT_EQ(w->timer, 1);
    // Just the prop is moved, to 249 units from the player; the record's runtimepos is left as
    // weapon() set it.
    prop(w)->pos.x = self_->pos.x + 249.0f;
    EXPECT_EQ(tick(w), kNone);
    EXPECT_EQ(w->timer, 0);
    EXPECT_EQ(tick(w), 13);
    EXPECT_EQ(w->timer, -1);
    EXPECT_EQ(temp_mine_table[1], nullptr) << "its slot is cleared";
    EXPECT_EQ(temp_mine_table[0], other);
}

TEST_F(Explosives, AMineArmedWithTheTableFullStillGoesOffNearThePlayer) {
    // These records fill the table and lie a million units off, so they take no part in what
    // follows. The new mine finds no slot but still arms, since 2 - 1 = 1.
    WeaponObject others[PROP_MINE_SLOTS] = {};
    for (int i = 0; i < PROP_MINE_SLOTS; ++i) {
        others[i].timer = 1;
        others[i].base.runtimepos = {1e6f, 0.0f, 0.0f};
        temp_mine_table[i] = &others[i];
    }
    WeaponObject* w = weapon(28, 2, 100.0f);
    EXPECT_EQ(tick(w), kNone);
    EXPECT_EQ(w->timer, 1);
    EXPECT_EQ(std::count(std::begin(temp_mine_table), std::end(temp_mine_table), w), 0);
    // Nothing but the player's approach reaches it.
    detonate_proxmine_In_range(&w->base.runtimepos);
    EXPECT_EQ(w->timer, 1);
    EXPECT_EQ(tick(w), kNone);
    EXPECT_EQ(w->timer, 0);
    EXPECT_EQ(tick(w), 13);
    // The mine's explosion must not clear a slot that belongs to another mine.
    for (int i = 0; i < PROP_MINE_SLOTS; ++i) EXPECT_EQ(temp_mine_table[i], &others[i]) << i;
}

TEST_F(Explosives, APositionSetsOffEveryArmedMineWithinReach) {
    WeaponObject mines[4] = {};
    // The distances from the origin are 100, 200, 260 and 0. The last mine lies right on the point
    // but its timer is 5, so being armed counts as well as being near.
    const float xs[4] = {100.0f, -200.0f, 260.0f, 0.0f};
    const int16_t timers[4] = {1, 1, 1, 5};
    for (int i = 0; i < 4; ++i) {
        mines[i].timer = timers[i];
        mines[i].base.runtimepos = {xs[i], 0.0f, 0.0f};
        // Starting at slot 3 leaves empty slots in front, which the walk must pass over without
        // stopping.
        temp_mine_table[i + 3] = &mines[i];
    }
    const Coord3d at = {0.0f, 0.0f, 0.0f};
    detonate_proxmine_In_range(&at);
    EXPECT_EQ(mines[0].timer, 0);
    EXPECT_EQ(mines[1].timer, 0) << "both near mines in one call";
    EXPECT_EQ(mines[2].timer, 1) << "out of reach";
    EXPECT_EQ(mines[3].timer, 5) << "not armed";
}

TEST_F(Explosives, OnlyCharactersThatHaveBeenActiveSetOffMines) {
    ASSERT_NE(g_ChrSlots, nullptr);
    ASSERT_GT(g_NumChrSlots, 0);
    ChrRecord* guard = nullptr;
    for (int i = 0; i < g_NumChrSlots && !guard; ++i)
        if (g_ChrSlots[i].model && g_ChrSlots[i].prop) guard = &g_ChrSlots[i];
    ASSERT_NE(guard, nullptr) << "the fixture stage's guard";
    // The flag is cleared on every slot, so no other character can set off the mine before the
    // chosen guard is marked.
    for (int i = 0; i < g_NumChrSlots; ++i) g_ChrSlots[i].hidden &= uint16_t(~ChrHiddenFlag::ACTIVE_LAST_FRAME);
    Coord3d at;
    chrlvGetPatrolPercentOrPosition(guard, &at);
    WeaponObject mine{};
    mine.timer = 1;
    // The mine is placed 10 units from the position the game reports for the guard, well within
    // reach, so the flag is the one thing that changes between the two checks.
    mine.base.runtimepos = {at.x + 10.0f, at.y, at.z};
    temp_mine_table[0] = &mine;
    check_guard_detonate_proxmine();
    EXPECT_EQ(mine.timer, 1) << "never active";
    guard->hidden |= ChrHiddenFlag::ACTIVE_LAST_FRAME;
    check_guard_detonate_proxmine();
    EXPECT_EQ(mine.timer, 0);
}

// ---- Remote mines ----

TEST_F(Explosives, ARemoteMineGoesOffAtItsOwnersRequestEvenWhileArming) {
    // The trigger flag holds one bit per player. With owner 1, bit 0 is ignored and the timer
    // merely runs from 50 to 49; bit 1 sets the mine off at once, though it is far from armed.
    // Type 19 belongs to the fixture stage, and the big flag overrides it with 17.
    struct Case {
        const char* name;
        int32_t stage;
        uint32_t flags2;
        int32_t explosion;
    } cases[] = {
        {"on the fixture stage", testsupport::kPropStage, 0, 19},
        {"on another stage", 33, 0, 13},
        {"big", testsupport::kPropStage, OBJFLAG2_BIG_EXPLOSION, 17},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Just the stage number is changed, without a load, so the number must be put back after
        // the loop.
        g_CurrentStageToLoad = c.stage;
        WeaponObject* w = weapon(29, 50);
        w->base.flags2 = c.flags2;
        owner(w, 1);
        g_RemoteMineOwnerTriggerFlag = 1 << 0;
        EXPECT_EQ(tick(w), kNone) << "another player's request";
        EXPECT_EQ(w->timer, 49);
        g_RemoteMineOwnerTriggerFlag = 1 << 1;
        EXPECT_EQ(tick(w), c.explosion);
        EXPECT_EQ(w->timer, -1);
        EXPECT_TRUE(freed(w));
    }
    g_CurrentStageToLoad = testsupport::kPropStage;
}

TEST_F(Explosives, ARemoteMineArmsToOneAndWaitsForItsRequest) {
    g_ClockTimer = 5;
    // The count stops at 1: 3 - 5 would give -2, which for a grenade or timed mine means an
    // explosion.
    WeaponObject* w = weapon(29, 3);
    EXPECT_EQ(tick(w), kNone);
    EXPECT_EQ(w->timer, 1);
    EXPECT_EQ(tick(w), kNone);
    EXPECT_EQ(w->timer, 1);
    // A timer of 0 sets the mine off without any request.
    w->timer = 0;
    EXPECT_EQ(tick(w), 19);
}

TEST_F(Explosives, TwoPlayersDetonatorsInOneFrameSetOffOnlyTheirOwnMines) {
    testsupport::propStageLoad(3);
    ASSERT_TRUE(testsupport::gameSoundPlayerStart());
    set_cur_player(0);
    self_ = get_curplayer_positiondata();
    // The three mines start armed at 1 and differ in their owner, so what goes off depends on the
    // request bits alone.
    WeaponObject* mines[3];
    for (int p = 0; p < 3; ++p) {
        mines[p] = weapon(29, 1);
        owner(mines[p], p);
    }
    for (int p : {0, 1}) {
        set_cur_player(p);
        // A new sound goes to the head of the allocation list, so a changed head shows that one
        // was started, and the head's sound tells which.
        SoundState* before = g_sndAllocList;
        trigger_remote_mine_detonation();
        ASSERT_NE(g_sndAllocList, before) << "the trigger sound plays";
        const BankInstrument* inst = g_musicSfxBufferPtr->instruments[0];
        ASSERT_GE(inst->soundCount, 243);
        EXPECT_EQ(g_sndAllocList->sound, inst->sounds[242]);
    }
    // The second request is added to the first: bit 0 and bit 1 make 3. Overwriting would lose the
    // first player's request.
    EXPECT_EQ(g_RemoteMineOwnerTriggerFlag, 0x3);
    // The mines are ticked as the first player in the shuffled order, standing for one pass of the
    // frame.
    set_cur_player(get_nth_player_from_shuffled(0));
    for (int p = 0; p < 3; ++p) EXPECT_EQ(tick(mines[p]), p < 2 ? 19 : kNone) << "player " << p;
    testsupport::gameSoundPlayerStop();
}

// ---- Where an object prop explodes ----

TEST_F(Explosives, AFreePropExplodesAtItsObjectScorchingOnlyAFloorItStandsOn) {
    struct Case {
        const char* name;
        uint32_t flags;
        uint8_t propFlags;
        int32_t scorch, inherit;
    } cases[] = {
        {"on the floor", 0, 0, 1, 0},
        {"on a wall", OBJFLAG_ON_WALL, 0, 0, 0},
        {"hanging", OBJFLAG_UPSIDE_DOWN, 0, 0, 0},
        {"at pad height", OBJFLAG_KEEP_PAD_HEIGHT, 0, 0, 0},
        {"rooms set by hand", 0, PROPFLAG_ROOMS_EXPLICIT, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The record of calls is emptied for each case, because the comparison below expects
        // exactly one call.
        testsupport::explosionsReset();
        WeaponObject* w = weapon(26, 0);
        w->base.flags = c.flags;
        prop(w)->flags |= c.propFlags;
        // This differs from the prop's own position, so the check on the explosion's place shows
        // that the object's position is used.
        w->base.runtimepos = {1.0f, 2.0f, 3.0f};
        owner(w, 2);
        propExplode(prop(w), 13);
        // The expected call names the player's tile, type 13, the scorch setting, owner 2 and the
        // first room.
        const std::string expected = "explosionCreate(0," + std::to_string(ptr(self_->floorTile)) + ",13," +
                                     std::to_string(c.scorch) + ",2," + std::to_string(self_->rooms[0]) + ")";
        EXPECT_EQ(testsupport::explosionsMade(), std::vector<std::string>{expected});
        EXPECT_EQ(testsupport::lastExplosionOffTile(), c.inherit);
        EXPECT_EQ(testsupport::lastExplosionPos()[0], 1.0f);
        EXPECT_EQ(testsupport::lastExplosionPos()[2], 3.0f);
    }
}

TEST_F(Explosives, ACarriedGrenadeExplodesWhereItsTopCarrierHoldsIt) {
    // The carrier stands 30 units from the player, while the two props riding above it keep
    // positions 1000 units away. An explosion at the carrier therefore proves that the chain was
    // followed to its top.
    WeaponObject* carrier = weapon(5, 0, 30.0f);
    WeaponObject* middle = weapon(5, 0);
    WeaponObject* w = weapon(26, 0);
    ride(prop(middle), prop(carrier));
    ride(prop(w), prop(middle));
    // The middle prop has no tile, so the tile in the expected call cannot come from it.
    prop(middle)->floorTile = nullptr;
    const Coord3d& top = prop(carrier)->pos;

    // Off screen: at the top carrier, scorching its floor.
    EXPECT_EQ(tick(w), 13);
    EXPECT_EQ(testsupport::lastExplosionPos()[0], top.x);
    EXPECT_EQ(testsupport::lastExplosionPos()[2], top.z);
    EXPECT_EQ(testsupport::explosionsMade().back(),
              "explosionCreate(0," + std::to_string(ptr(self_->floorTile)) + ",13,1,0," +
                  std::to_string(self_->rooms[0]) + ")");
    EXPECT_EQ(testsupport::lastExplosionOffTile(), 0);

    // On screen: at its drawn root, brought from view space by the camera matrix.
    Mtxf camToWorld{}, root{};
    // Both matrices start as identity. The camera matrix then moves by the carrier's position and
    // the root by (5, 0, -7), so the explosion is expected at the carrier's x + 5 and z - 7.
    for (int i = 0; i < 4; ++i) camToWorld.m[i][i] = root.m[i][i] = 1.0f;
    camToWorld.m[3][0] = top.x;
    camToWorld.m[3][1] = top.y;
    camToWorld.m[3][2] = top.z;
    root.m[3][0] = 5.0f;
    root.m[3][2] = -7.0f;
    currentPlayerSetMatrix10D4(&camToWorld);
    ModelInstance model{};
    model.renderPos = &root;
    w->base.model = &model;
    prop(w)->flags |= PROPFLAG_ONSCREEN;
    // The function is called directly, because the tick above has spent the grenade's timer.
    propExplode(prop(w), 13);
    EXPECT_FLOAT_EQ(testsupport::lastExplosionPos()[0], top.x + 5.0f);
    EXPECT_FLOAT_EQ(testsupport::lastExplosionPos()[2], top.z - 7.0f);

    // Held beyond the walls: no scorch, the inherited flag, on the last tile the walk reached.
    root.m[3][0] = 100000.0f;
    testsupport::explosionsReset();
    propExplode(prop(w), 13);
    const std::vector<std::string> calls = testsupport::explosionsMade();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_NE(calls[0].find(",13,0,0,"), std::string::npos) << calls[0];
    EXPECT_EQ(calls[0].find("explosionCreate(0,0,"), std::string::npos) << "a tile is given";
    EXPECT_EQ(testsupport::lastExplosionOffTile(), 1);
    // The model is a local variable and the record outlives it, so the pointer is dropped here.
    w->base.model = nullptr;
}

// ---- Riding and embedded props ----

TEST_F(Explosives, ARiderLinkedToItselfIsTickedOnceAndTheLinkIsCut) {
    WeaponObject* carrier = weapon(5, 0);
    WeaponObject* w = weapon(26, 0);
    // The carrier must be off the active list, since the attached tick passes over props that are
    // on it.
    chrpropDelist(prop(carrier));
    ride(prop(w), prop(carrier));
    // The link to itself would keep a plain walk along the riders going forever.
    prop(w)->next = prop(w);
    prop(w)->flags |= PROPFLAG_ONSCREEN;
    objTickAttachedChild(prop(carrier));
    EXPECT_EQ(testsupport::explosionCount(), 1);
    EXPECT_EQ(prop(w)->next, nullptr);
    EXPECT_FALSE(prop(w)->flags & PROPFLAG_ONSCREEN) << "a rider is off screen";
}

// Each case takes a rider that would be ticked and breaks one condition. The grenade's timer is 0,
// so a single tick would both change it and cause an explosion.
TEST_F(Explosives, ARiderIsTickedOnlyWhenItIsALiveRiderOfThePool) {
    struct Case {
        const char* name;
        void (*spoil)(PropRecord* rider);
    } cases[] = {
        {"on the active list", [](PropRecord* p) { chrpropActivate(p); }},
        {"a record that does not point back", [](PropRecord* p) { static_cast<ObjectRecord*>(p->record)->prop = nullptr; }},
        {"a chr prop", [](PropRecord* p) { p->type = kPropChr; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeaponObject* w = weapon(26, 0);
        chrpropDelist(prop(w));
        PropRecord* p = prop(w);
        c.spoil(p);
        objTickAttachedChild(p);
        EXPECT_EQ(w->timer, 0);
        EXPECT_EQ(testsupport::explosionCount(), 0);
    }
    // This prop is not part of the pool and has no record; both calls must return without using
    // it.
    PropRecord outside{};
    objTickAttachedChild(&outside);
    objTickEmbedded(&outside);
}

TEST_F(Explosives, AFreeRequestReleasesARidersProp) {
    WeaponObject* carrier = weapon(5, 0);
    WeaponObject* w = weapon(26, 0);
    // The prop is kept in a local variable, because freeing clears the weapon's own pointer to it.
    PropRecord* p = prop(w);
    ride(p, prop(carrier));
    w->base.runtimeflags |= OBJ_RUNTIME_FREE_NEXT_TICK;
    objTickAttachedChild(p);
    EXPECT_EQ(w->base.prop, nullptr);
    EXPECT_TRUE(propIsOnFreeList(p));
    // The timer is 0, so a fuse that ran would have exploded: the request to free is handled
    // first.
    EXPECT_EQ(testsupport::explosionCount(), 0) << "no fuse runs";
}

TEST_F(Explosives, AnEmbeddedRiderFollowsItsAttachNode) {
    dynInitMemory(); // the frame's matrices
    testsupport::BoxModel host, rider;
    host.build({5.0f, 0.0f, -100.0f}, 10.0f, 10.0f);
    rider.build({0.0f, 0.0f, 0.0f}, 1.0f, 1.0f);
    // The rider starts without matrices, so the ones checked below must have been made by the
    // tick.
    rider.instance.renderPos = nullptr;
    EmbedmentRecord embedment{};
    for (int i = 0; i < 4; ++i) embedment.matrix.m[i][i] = 1.0f;
    // The embedding offset of -10 in z adds to the host's -100, giving -110, while x stays at the
    // host's 5.
    embedment.matrix.m[3][2] = -10.0f;
    WeaponObject* carrier = weapon(5, 0);
    WeaponObject* w = weapon(26, 0);
    ride(prop(w), prop(carrier));
    w->base.model = &rider.instance;
    w->base.projectile = &embedment;
    w->base.runtimeflags |= OBJ_RUNTIME_HANGING;
    rider.instance.attachedTo = &host.instance;
    rider.instance.attachedNode = &host.root;

    objTickEmbedded(prop(w));
    EXPECT_TRUE(prop(w)->flags & PROPFLAG_ONSCREEN);
    ASSERT_NE(rider.instance.renderPos, nullptr);
    EXPECT_FLOAT_EQ(rider.instance.renderPos[0].m[3][0], 5.0f);
    EXPECT_FLOAT_EQ(rider.instance.renderPos[0].m[3][2], -110.0f);
    EXPECT_EQ(testsupport::explosionCount(), 1) << "its fuse ran";

    // Without the node's matrix this frame it is off screen, and its fuse still runs.
    host.instance.renderPos = nullptr;
    // The first tick spent the fuse and asked for freeing. The timer goes back to 0 and the
    // request is cleared, or the next tick would release the prop instead of running the fuse.
    w->timer = 0;
    w->base.runtimeflags &= ~OBJ_RUNTIME_FREE_NEXT_TICK;
    objTickEmbedded(prop(w));
    EXPECT_FALSE(prop(w)->flags & PROPFLAG_ONSCREEN);
    EXPECT_EQ(testsupport::explosionCount(), 2);
    w->base.model = nullptr;
}

// ---- Finding thrown weapons ----

TEST_F(Explosives, AThrownKnifeIsFoundLyingOrStuckInAGuard) {
    // Stuck in a guard: a child of a chr prop.
    PropRecord* guard = chrpropAllocate();
    guard->type = kPropChr;
    chrpropActivate(guard);
    WeaponObject* stuck = weapon(24, 0);
    // The guard's prop becomes the carrier, so the knife is off the active list and can be reached
    // only through the guard's chain of children.
    ride(prop(stuck), guard);
    EXPECT_EQ(weaponFindThrown(24), stuck);
    EXPECT_EQ(check_if_entry_is_collectable(24, guard), stuck);
    EXPECT_EQ(check_if_entry_is_collectable(25, guard), nullptr);

    // One passed over: the search of that guard's children ends, and the knife on the floor is found.
    stuck->base.runtimeflags |= 0x80000000u;
    EXPECT_EQ(weaponFindThrown(24), nullptr);
    WeaponObject* lying = weapon(24, 0);
    EXPECT_EQ(weaponFindThrown(24), lying);
    lying->base.runtimeflags |= 0x80000000u;
    EXPECT_EQ(weaponFindThrown(24), nullptr);
}

// One prop points to itself as its neighbour and back to the carrier as its child. Neither search
// has a match to stop at, so both must end by themselves with null.
TEST_F(Explosives, TheSearchUnderAPropSurvivesLoopedLinks) {
    WeaponObject* carrier = weapon(5, 0);
    WeaponObject* a = weapon(5, 0);
    ride(prop(a), prop(carrier));
    prop(a)->next = prop(a);
    prop(a)->child = prop(carrier); // a loop back up
    EXPECT_EQ(check_if_entry_is_collectable(24, prop(carrier)), nullptr);
    EXPECT_EQ(weaponFindThrown(24), nullptr);
}

// ---- Ammo crates ----

TEST_F(Explosives, ACrateRecordIsFreeOrTheFirstLooseOneOffScreenFirst) {
    for (AmmoCrateObject& c : g_AmmoCrates) c = AmmoCrateObject{};
    EXPECT_EQ(ammocrateAllocate(), &g_AmmoCrates[0]) << "free records first";

    // Every record in use: 0 flying, 1 respawnable, 2 held, 3 on screen, 4 loose and off screen.
    PropRecord* props[PROP_AMMO_CRATES];
    // Each record gets a prop on the active list and starts out flying, which rules it out. The
    // test then clears the flag on records 1 to 4 and gives the first three another reason to be
    // kept or to wait.
    for (int i = 0; i < PROP_AMMO_CRATES; ++i) {
        AmmoCrateObject& c = g_AmmoCrates[i];
        c.base.type = 7;
        props[i] = chrpropAllocate();
        ASSERT_NE(props[i], nullptr);
        props[i]->type = kPropObject;
        props[i]->record = &c;
        c.base.prop = props[i];
        chrpropActivate(props[i]);
        c.base.runtimeflags = OBJ_RUNTIME_FLYING; // all flying but those the test frees
    }
    WeaponObject* holder = weapon(5, 0);
    g_AmmoCrates[1].base.runtimeflags = 0;
    g_AmmoCrates[1].base.state = OBJSTATE_RESPAWNABLE;
    g_AmmoCrates[2].base.runtimeflags = 0;
    ride(props[2], prop(holder));
    g_AmmoCrates[3].base.runtimeflags = 0;
    props[3]->flags |= PROPFLAG_ONSCREEN;
    g_AmmoCrates[4].base.runtimeflags = 0;

    // Record 3 comes earlier but is on screen, so the later record 4 is taken.
    EXPECT_EQ(ammocrateAllocate(), &g_AmmoCrates[4]);
    EXPECT_EQ(g_AmmoCrates[4].base.prop, nullptr) << "freed first";
    EXPECT_TRUE(propIsOnFreeList(props[4]));
    // Record 4 is free now; with it taken again, the loose one on screen follows.
    g_AmmoCrates[4].base.prop = props[4] = chrpropAllocate();
    props[4]->type = kPropObject;
    props[4]->record = &g_AmmoCrates[4];
    g_AmmoCrates[4].base.runtimeflags = OBJ_RUNTIME_FLYING;
    chrpropActivate(props[4]);
    EXPECT_EQ(ammocrateAllocate(), &g_AmmoCrates[3]);
    g_AmmoCrates[3].base.prop = props[3] = chrpropAllocate();
    props[3]->record = &g_AmmoCrates[3];
    g_AmmoCrates[3].base.runtimeflags = OBJ_RUNTIME_FLYING;
    // When nothing loose is left the result is null, so callers must be ready to get no crate.
    EXPECT_EQ(ammocrateAllocate(), nullptr) << "flying, respawnable or held";
    // The crate records are global, so they are cleared for whatever test runs next.
    for (AmmoCrateObject& c : g_AmmoCrates) c = AmmoCrateObject{};
}

} // namespace
