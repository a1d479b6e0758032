// Sight tests and movement orders of chrs on the sight ground: noticing the player with its memory,
// range, field of view and random gate; the able test; the side, jog and attack-on-the-move orders
// with their cooldown, distance and space rules; going to pads; and the crowd that stops chases.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "game/anim/anim.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/fog/fog.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "support/chr_body.h"
#include "support/mp_settings.h"
#include "support/k44_difficulty.h"
#include "support/prop_stage.h"
#include "support/sight_stage.h"

namespace {

constexpr float kPiChrOrder = 3.14159265f;
constexpr int32_t kPistolChrOrder = 4;
// The clock the stage starts at. Ages are subtracted from it, so it has to stay well above the
// largest age used (600 ticks), because a stored sighting time of 0 stands for never seen.
constexpr int32_t kNowChrOrder = 10000;

using testsupport::kNarrowAt;
using testsupport::kOpenAt;
using testsupport::sightTileAt;

// Puts a sight stage, a working pistol and known global settings around each test. SetUp
// overwrites state that outlives a test, the item statistics and the fog intensity, so it saves
// both first and TearDown puts them back. The helpers place the player relative to a chr's facing
// and steer the random generator, so that a test can tell beforehand what a random step will do.
class ChrOrders : public testsupport::SightStageTest {
protected:
    void SetUp() override {
        startSightStage(kNowChrOrder);
        ASSERT_EQ(g_SetupPadCount, testsupport::kSightPads);
        ASSERT_EQ(g_SetupBoundPadCount, testsupport::kSightBoundPads);
        g_VisibleToGuardsFlag = 1;
        savedFog_ = g_ScaledFarFogIntensity;
        g_ScaledFarFogIntensity = 100000.0f;
        testsupport::k44Reset();
        weapon_ = WeaponObject{};
        weaponProp_ = PropRecord{};
        weaponProp_.type = 4;
        weaponProp_.record = &weapon_;
        // This points into the shared statistics table, so the whole record is copied to
        // savedStats_ before the flags are overwritten.
        WeaponStats* stats = get_ptr_item_statistics(kPistolChrOrder);
        savedStats_ = *stats;
        // Bit 0x200 is what the attack orders look for: a later test leaves 0x100 alone and the
        // armed chr is refused.
        stats->flags = 0x300;
    }
    // The fixture's own changes are undone first, while the stage still stands, and the base class
    // takes the stage down last.
    void TearDown() override {
        *get_ptr_item_statistics(kPistolChrOrder) = savedStats_;
        g_ScaledFarFogIntensity = savedFog_;
        testsupport::mpSetupReset();
        SightStageTest::TearDown();
    }
    // A standing chr of speed rating 0 that has not travelled.
    ChrRecord* create(float x, float z, float yaw = 0.0f) {
        ChrRecord* chr = SightStageTest::create(x, z, yaw);
        if (!chr) return nullptr;
        // Rating 0 gives the random gate of a sighting its largest modulus, h + 1, so tests that
        // want an easier gate raise the rating themselves.
        chr->speedrating = 0;
        chrlvStartStandAction(chr, 0);
        // With the clock at 10000 this reads as 10000 ticks since the last travel, well past the
        // 180 tick cooldown. Tests of the cooldown set their own value.
        chr->lastwalk60 = 0;
        return chr;
    }
    // The player at a distance from the chr, at an angle from its facing (yaw 0 looks along +z).
    void placePlayerFrom(const ChrRecord* chr, float distance, float degrees) {
        // The angle is added to the facing, and x takes the sine and z the cosine. For a chr at
        // yaw 0, 90 degrees and 300 units put the player 300 units along +x at the same z.
        const float a = getsubroty(chr->model) + degrees * kPiChrOrder / 180.0f;
        placePlayer(chr->prop->pos.x + distance * std::sin(a), chr->prop->pos.z + distance * std::cos(a));
    }
    // There is one weapon in the fixture, so chrs armed in turn share the same record.
    void arm(ChrRecord* chr) {
        weapon_.weaponnum = uint8_t(kPistolChrOrder);
        chr->weaponprops[0] = &weaponProp_;
    }
    // The next random number; the generator is put back.
    static uint32_t peekRandom() {
        // The whole generator state is saved and written back, so the next real draw returns the
        // same number that was peeked.
        const uint64_t seed = g_randomSeed;
        const uint32_t r = randomGetNext();
        g_randomSeed = seed;
        return r;
    }
    // Draws until the next number leaves a remainder of 1 modulo 2.
    static void seedForOdd() {
        while (peekRandom() % 2 != 1) randomGetNext();
    }

    // The weapon and its prop belong together: SetUp resets both and points weaponProp_.record at
    // weapon_. A chr that is armed holds a pointer to weaponProp_, not a copy.
    WeaponObject weapon_{};
    PropRecord weaponProp_{};
    WeaponStats savedStats_{};
    float savedFog_ = 0.0f;
};

// ---- Noticing ----

TEST_F(ChrOrders, NoticingHasMemoryRangeFieldOfViewAndARandomGate) {
    ChrRecord* chr = create(kOpenAt[0], kOpenAt[1]);
    ASSERT_NE(chr, nullptr);
    // The rows show the order of the steps. A sighting less than 600 ticks old passes at once;
    // then come range and field of view, which refuse without a draw; the random gate is last and
    // takes one draw. The gate passes when the draw is divisible by k, here h + 1: 530 units give
    // h = 0 and k = 1, 540 and 1000 units give h = 1 and k = 2.
    const struct {
        const char* what;
        float distance, degrees;
        int32_t sightingAge; // 0: never seen
        // Not a distance in world units: 250 lets the player through the range step at 1000 units,
        // while 1 still passes at 199 by the close range rule and fails at 201.
        float visionrange;
        bool oddDraw; // the next draw leaves 1 modulo 2 (a gate of k = 2 shuts)
        int32_t expected;
        uint64_t draws;
    } cases[] = {
        {"seen 599 ticks ago: no draw, out of range and still noticed", 1000, 0, 599, 1.0f, true, 1, 0},
        {"seen 600 ticks ago: the range step applies again", 1000, 0, 600, 1.0f, true, 0, 0},
        {"seen 600 ticks ago, in range: the gate (k = 2) shuts on an odd draw", 1000, 0, 600, 250.0f, true, 0, 1},
        {"nearer than 533.3 units: k = 1 passes any draw", 530, 0, 0, 250.0f, true, 1, 1},
        {"540 units: k = 2 shuts on an odd draw", 540, 0, 0, 250.0f, true, 0, 1},
        {"540 units: k = 2 opens on an even draw", 540, 0, 0, 250.0f, false, 1, 1},
        {"straight behind: 0 without a draw", 300, 180, 0, 250.0f, false, 0, 0},
        {"111 degrees aside: outside the field of view", 300, 111, 0, 250.0f, false, 0, 0},
        {"109 degrees aside, near: inside", 300, 109, 0, 250.0f, true, 1, 1},
        {"199 units with vision range 1: the close range passes", 199, 0, 0, 1.0f, true, 1, 1},
        {"201 units with vision range 1: out of range, no draw", 201, 0, 0, 1.0f, true, 0, 0},
    };
    // One chr serves all rows, so the player's place, the vision range, the last sighting and the
    // parity of the next draw are set anew each time. The row at 109 degrees also shows that the
    // angle does not harden the gate at 300 units: the far rule of the next test would make k = 6,
    // which no odd draw passes.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        placePlayerFrom(chr, c.distance, c.degrees);
        chr->visionrange = c.visionrange;
        // An age of 0 has to become a stored 0, since subtracting it would give 10000, a sighting
        // in this very tick. An age of 599 becomes 9401.
        chr->lastseetarget60 = c.sightingAge ? kNowChrOrder - c.sightingAge : 0;
        if (c.oddDraw) seedForOdd();
        else
            while (peekRandom() % 2 != 0) randomGetNext();
        // Read after the generator has been steered, so the draws of the peeking loops stay out of
        // the difference checked below.
        const uint64_t before = pcRandomGetNextCallCount();
        EXPECT_EQ(chrCheckTargetInSight(chr), c.expected);
        EXPECT_EQ(pcRandomGetNextCallCount() - before, c.draws);
        // A successful sighting refreshes the memory with the time, place and tile. This also
        // holds for the row that passed on memory alone, so a chr that keeps seeing the player
        // keeps extending its 600 ticks.
        if (c.expected) {
            EXPECT_EQ(chr->lastseetarget60, kNowChrOrder);
            EXPECT_EQ(chr->lastseetargetpos.z, player_.pos.z);
            EXPECT_EQ(chr->lastseetargettile, player_.floorTile);
        }
    }
}

TEST_F(ChrOrders, AFarSightingIsGatedHarderOffTheFacing) {
    // 1100 units: h = 2. Beyond 45 degrees off the facing h grows by int((e - 45) x 24 / 360) + 1, and
    // k = (100 - speed rating) x h / 100 + 1. The player stays 15 degrees east of north; the chr turns.
    ChrRecord* chr = create(kOpenAt[0], 50.0f);
    ASSERT_NE(chr, nullptr);
    // At 30 degrees h stays 2, so k is 100 x 2 / 100 + 1 = 3, and rating 100 brings it down to 1.
    // At 70 degrees h grows by int(25 x 24 / 360) + 1 = 2 to 4, so k is 5. Rating 50 halves the
    // part before the + 1, which turns 9 into 5 at 100 degrees.
    const struct {
        float degrees;
        int8_t speed;
        uint32_t k;
    } cases[] = {{30, 0, 3}, {30, 100, 1}, {70, 0, 5}, {100, 0, 9}, {100, 50, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.degrees);
        // The yaw and the angle passed on the next line add up to 375 degrees, which is 15 again,
        // so the player's spot and the line of sight stay the same in each row. The added 360
        // keeps the yaw positive: 100 degrees off gives 275.
        setsubroty(chr->model, (15.0f - c.degrees + 360.0f) * kPiChrOrder / 180.0f);
        placePlayerFrom(chr, 1100, c.degrees);
        chr->speedrating = c.speed;
        for (int draw = 0; draw < 12; ++draw) {
            // Without this, the first draw that passes would leave a fresh sighting, and the
            // following calls would succeed on memory without reaching the gate.
            chr->lastseetarget60 = 0;
            // The peek shows the number that the call below then draws, which also moves the
            // generator on to a new number for the next round.
            const uint32_t r = peekRandom();
            EXPECT_EQ(chrCheckTargetInSight(chr), r % c.k == 0 ? 1 : 0) << int(c.speed);
        }
    }
    // A rating above 100 would give a zero modulus; it passes like a rating of 100.
    chr->speedrating = 127;
    // Cleared once more so that a sighting from the loop cannot answer in place of the gate.
    chr->lastseetarget60 = 0;
    EXPECT_EQ(chrCheckTargetInSight(chr), 1);
}

TEST_F(ChrOrders, AnInvisiblePlayerOrAWallHidesThePlayer) {
    ChrRecord* chr = create(kNarrowAt[0], kNarrowAt[1]);
    ASSERT_NE(chr, nullptr);
    placePlayerFrom(chr, 200, 0);
    // Ten ticks is well inside the 600 tick memory, so the refusals below show that the visibility
    // flag and the walls are tested before the memory is consulted.
    chr->lastseetarget60 = kNowChrOrder - 10;
    EXPECT_EQ(chrCanSeeTavo(chr), 1);
    g_VisibleToGuardsFlag = 0;
    EXPECT_EQ(chrCanSeeTavo(chr), 0);
    EXPECT_EQ(chrCheckTargetInSight(chr), 0);
    g_VisibleToGuardsFlag = 1;
    // Through the wall east of the narrow tile.
    placePlayer(600, kNarrowAt[1]);
    EXPECT_EQ(chrCanSeeTavo(chr), 0);
    EXPECT_EQ(chrCheckTargetInSight(chr), 0);
    // The time is also unchanged after the successful chrCanSeeTavo above, so that function is a
    // plain test, and it is chrCheckTargetInSight that records sightings.
    EXPECT_EQ(chr->lastseetarget60, kNowChrOrder - 10) << "nothing remembered";
}

// ---- The able test ----

TEST_F(ChrOrders, TheAbleTestByAction) {
    ChrRecord* chr = create(kOpenAt[0], kOpenAt[1]);
    ASSERT_NE(chr, nullptr);
    // Able and dead are not opposites: a chr in PREARGH, or in ARGH without the interruptible
    // flag, is neither. The flag makes ARGH able.
    const struct {
        ChrAction action;
        uint32_t chrflags;
        int32_t able, dead;
    } cases[] = {
        {ChrAction::STAND, 0, 1, 0},   {ChrAction::DIE, 0, 0, 1},
        {ChrAction::DEAD, 0, 0, 1},    {ChrAction::PREARGH, 0x200, 0, 0},
        {ChrAction::ARGH, 0, 0, 0},    {ChrAction::ARGH, ChrFlag::INTERRUPTIBLE_ARGH, 1, 0},
        {ChrAction::GOPOS, 0, 1, 0},
    };
    for (const auto& c : cases) {
        // The action is written directly, without its start function, so the answers can depend on
        // little more than this byte and the flags.
        chr->action = uint8_t(c.action);
        chr->chrflags = c.chrflags;
        EXPECT_EQ(chrIsNotDeadOrShot(chr), c.able) << int(c.action);
        EXPECT_EQ(chrIsDead(chr), c.dead) << int(c.action);
    }
}

TEST_F(ChrOrders, AChrReelingFromAHitRefusesEveryOrderUnlessItMayBreakOff) {
    ChrRecord* chr = create(kOpenAt[0], kOpenAt[1]);
    ASSERT_NE(chr, nullptr);
    arm(chr);
    // At 1200 units, straight ahead, armed and long at rest, the chr meets the distance, angle,
    // weapon and cooldown rules of the orders below, so those rules cannot be what refuses them.
    placePlayerFrom(chr, 1200, 0);
    const std::vector<std::pair<const char*, std::function<int32_t()>>> orders = {
        {"step", [&] { return actor_steps_sideways(chr); }},
        {"hop", [&] { return actor_hops_sideways(chr); }},
        {"jog", [&] { return actor_jogs_sideways(chr); }},
        {"walk and fire", [&] { return actor_walks_and_fires(chr); }},
        {"run and fire", [&] { return actor_runs_and_fires(chr); }},
        {"roll", [&] { return actor_rolls_fires_crouched(chr); }},
        {"stand still", [&] { return check_set_actor_standing_still(chr, 1, 2); }},
        {"go to pad", [&] { return chrGoToPad(chr, 2, 0); }},
        {"patrol", [&] { return if_actor_able_set_on_path(chr, pathFindById(7)); }},
        {"go to player", [&] { return chrGoToTavo(chr, 0); }},
        {"go to chr", [&] { return chrGoToChr(chr, 0xFD, 0); }},
        {"stop animation", [&] { return chraiStopAnimation(chr); }},
    };
    for (const auto& [what, order] : orders) {
        chr->action = uint8_t(ChrAction::ARGH);
        chr->chrflags &= ~ChrFlag::INTERRUPTIBLE_ARGH;
        // A refusal has to come before any draw. An order that drew a number first would shift the
        // random sequence for whatever draws next, even though nothing was started.
        const uint64_t before = pcRandomGetNextCallCount();
        EXPECT_EQ(order(), 0) << what;
        EXPECT_EQ(chr->action, uint8_t(ChrAction::ARGH)) << what;
        EXPECT_EQ(pcRandomGetNextCallCount(), before) << what;
    }
    // The action is still ARGH from the last round, so this flag alone turns the refusal into an
    // acceptance.
    chr->chrflags |= ChrFlag::INTERRUPTIBLE_ARGH;
    ASSERT_EQ(check_set_actor_standing_still(chr, 3, 7), 1);
    EXPECT_EQ(chr->action, uint8_t(ChrAction::STAND));
    EXPECT_EQ(chr->act_stand.face_type, 3);
    EXPECT_EQ(chr->act_stand.face_id, 7);
    EXPECT_EQ(chr->act_stand.reaim, 0);
    EXPECT_EQ(chr->act_stand.checkwall, 0);
}

TEST_F(ChrOrders, StandingStillKeepsAStandAndGetsAKneelerUp) {
    ChrRecord* chr = create(kOpenAt[0], kOpenAt[1]);
    ASSERT_NE(chr, nullptr);
    chrlvStartStandAction(chr, 0);
    // A marker value. Starting a new stand would overwrite it, so finding it afterwards proves
    // that the running stand was kept and just its facing order and checkwall were changed.
    chr->act_stand.wallcount = 1234;
    chr->act_stand.checkwall = 1;
    ASSERT_EQ(check_set_actor_standing_still(chr, 1, 5), 1);
    EXPECT_EQ(chr->act_stand.wallcount, 1234) << "the stand goes on";
    EXPECT_EQ(chr->act_stand.checkwall, 0);
    chrKneelChooseAnimation(chr);
    // Makes sure the chr really kneels, since otherwise the next order would take the path for a
    // chr that already stands.
    ASSERT_EQ(chr->action, uint8_t(ChrAction::KNEEL));
    ASSERT_EQ(check_set_actor_standing_still(chr, 1, 5), 1);
    EXPECT_EQ(chr->action, uint8_t(ChrAction::STAND));
    EXPECT_EQ(chr->act_stand.prestand, 1) << "getting up";
}

// ---- Side orders, jogs and attacks on the move ----

TEST_F(ChrOrders, OrdersCheckCooldownDistanceFacingAndSpace) {
    struct Case {
        const char* what;
        const float* at;
        float distance, degrees; // of the player
        int32_t walkAge;         // ticks since the last travelling tick
        std::function<int32_t(ChrRecord*)> order;
        int32_t expected;
        ChrAction action; // started when accepted
    };
    // The limits are strict on the cooldown: 180 ticks refuse and 181 accept. The distances are
    // tested one unit to either side of 1000 and 200, so nothing here settles the exact value.
    // Steps are accepted with the player near the line ahead or behind (40 and 140 degrees) and
    // refused at 90, although both sides are free, so it is the angle that decides there.
    const Case cases[] = {
        {"jog 180 ticks after travelling", kOpenAt, 600, 0, 180, actor_jogs_sideways, 0, ChrAction::STAND},
        {"jog 181 ticks after travelling", kOpenAt, 600, 0, 181, actor_jogs_sideways, 1, ChrAction::RUNPOS},
        {"walk and fire 180 ticks after travelling", kOpenAt, 1100, 0, 180, actor_walks_and_fires, 0,
         ChrAction::STAND},
        {"walk and fire, the player 999 units away", kOpenAt, 999, 0, 500, actor_walks_and_fires, 0,
         ChrAction::STAND},
        {"walk and fire, the player 1001 units away", kOpenAt, 1001, 0, 500, actor_walks_and_fires, 1,
         ChrAction::ATTACKWALK},
        {"run and fire, the player 999 units away", kOpenAt, 999, 0, 500, actor_runs_and_fires, 0, ChrAction::STAND},
        {"step, the player 90 degrees aside, both sides free", kOpenAt, 300, 90, 500, actor_steps_sideways, 0,
         ChrAction::STAND},
        {"step, the player ahead", kOpenAt, 300, 40, 500, actor_steps_sideways, 1, ChrAction::SIDESTEP},
        {"step, the player behind", kOpenAt, 300, 140, 500, actor_steps_sideways, 1, ChrAction::SIDESTEP},
        {"hop, the player 50 degrees aside", kOpenAt, 300, 50, 500, actor_hops_sideways, 0, ChrAction::STAND},
        {"roll, the player 199 units away", kOpenAt, 199, 0, 500, actor_rolls_fires_crouched, 0, ChrAction::STAND},
        {"roll, the player 201 units away", kOpenAt, 201, 0, 500, actor_rolls_fires_crouched, 1,
         ChrAction::ATTACKROLL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ChrRecord* chr = create(c.at[0], c.at[1]);
        ASSERT_NE(chr, nullptr);
        arm(chr);
        placePlayerFrom(chr, c.distance, c.degrees);
        // An age of 180 is stored as 9820. The distance rows use 500 so that the cooldown cannot
        // be the reason for a refusal.
        chr->lastwalk60 = kNowChrOrder - c.walkAge;
        EXPECT_EQ(c.order(chr), c.expected);
        // create leaves the chr standing, so STAND in a refused row means that the order changed
        // nothing.
        EXPECT_EQ(chr->action, uint8_t(c.action));
        // The fixture's one weapon is detached before the chr's prop goes to the call below, and
        // the next row hands it to a new chr.
        chr->weaponprops[0] = nullptr;
        disable_sounds_attached_to_player_then_something(chr->prop);
    }
}

TEST_F(ChrOrders, AnUnarmedChrNeitherAttacksOnTheMoveNorRolls) {
    ChrRecord* chr = create(kOpenAt[0], kOpenAt[1]);
    ASSERT_NE(chr, nullptr);
    placePlayerFrom(chr, 1100, 0);
    // Together with the 1100 units this satisfies the cooldown and the distance rules of the three
    // orders, so the missing weapon is the one thing left to refuse them.
    chr->lastwalk60 = kNowChrOrder - 500;
    EXPECT_EQ(actor_walks_and_fires(chr), 0);
    EXPECT_EQ(actor_runs_and_fires(chr), 0);
    EXPECT_EQ(actor_rolls_fires_crouched(chr), 0);
    // A weapon that does not fire does not count.
    get_ptr_item_statistics(kPistolChrOrder)->flags = 0x100;
    arm(chr);
    EXPECT_EQ(actor_walks_and_fires(chr), 0);
    chr->weaponprops[0] = nullptr;
}

TEST_F(ChrOrders, SideOrdersTakeTheSideWithRoomAndRefuseWithoutIt) {
    // The narrow tile: the west wall 100 units away, the east one 250. A step or hop needs its distance
    // plus 1.2 x width (24) of room.
    const struct {
        const char* what;
        float x;
        std::function<int32_t(ChrRecord*)> order;
        int32_t expected;
    } cases[] = {
        {"step: only east has room", kNarrowAt[0], actor_steps_sideways, 1},
        {"hop: only east has room", kNarrowAt[0], actor_hops_sideways, 1},
        {"hop 175 from both walls: no room", 175.0f, actor_hops_sideways, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The parity of the next draw names the side that is tried first. Both values must give
        // the same result, which shows that an order falls back to the other side when the drawn
        // one is blocked, and fails when neither has room.
        for (uint32_t parity : {0u, 1u}) {
            ChrRecord* chr = create(c.x, kNarrowAt[1]);
            ASSERT_NE(chr, nullptr);
            placePlayerFrom(chr, 200, 0);
            while (peekRandom() % 2 != parity) randomGetNext();
            EXPECT_EQ(c.order(chr), c.expected);
            disable_sounds_attached_to_player_then_something(chr->prop);
        }
    }
    // East is side 1, across the facing.
    ChrRecord* chr = create(kNarrowAt[0], kNarrowAt[1]);
    ASSERT_NE(chr, nullptr);
    // The room needed is the distance plus 24. A distance of 100 needs 124, which fits the 250 on
    // the east but not the 100 on the west; 220 needs 244 and fits; 230 needs 254 and does not.
    EXPECT_EQ(chrlvSideClear(chr, 1, 100), 1);
    EXPECT_EQ(chrlvSideClear(chr, 0, 100), 0);
    EXPECT_EQ(chrlvSideClear(chr, 1, 220), 1);
    EXPECT_EQ(chrlvSideClear(chr, 1, 230), 0);
    // The chr must not block its own space test, and whoever sets this flag for the test has to
    // clear it again, or the chr would stay out of collision.
    EXPECT_EQ(chr->hidden & ChrHiddenFlag::NO_COLLISION_TESTS, 0) << "back in collision";
}

TEST_F(ChrOrders, AJogRunsAcrossTheLineToThePlayerAndMirrorsWhenBlocked) {
    ChrRecord* chr = create(kNarrowAt[0], kNarrowAt[1]);
    ASSERT_NE(chr, nullptr);
    placePlayerFrom(chr, 200, 0);
    chr->lastwalk60 = kNowChrOrder - 500;
    // The jog goes 200 to 400 units (the first draw) to the side the second draw names, else the other:
    // only the east has room, and only for a distance below 250 - 24.
    auto distanceDrawn = [] { return 200.0f + 200.0f * (float(peekRandom()) / 4294967296.0f); };
    // With room the distance drawn must be below 226, which the first draw gives in about 13 of
    // 100 cases; without room it is 226 or more, and then even the east side is blocked.
    for (const bool room : {true, false}) {
        SCOPED_TRACE(room);
        for (uint32_t parity : {0u, 1u}) {
            // An accepted jog leaves the chr in RUNPOS. No tick runs in between, so the chr stays
            // where it is and the targets are measured from the same spot.
            chrlvStartStandAction(chr, 0);
            // Looks for a generator state whose first draw gives the wanted distance and whose
            // second has the wanted parity. Each attempt restores the state it started from, so on
            // a match the order will draw exactly this pair; otherwise the search moves on by one
            // number.
            while (true) {
                const uint64_t seed = g_randomSeed;
                const float e = distanceDrawn();
                randomGetNext();
                const bool odd = peekRandom() % 2 == 1;
                g_randomSeed = seed;
                if ((e + 24.0f < 250.0f) == room && uint32_t(odd) == parity) break;
                randomGetNext();
            }
            // The generator has not moved since the match, so this peek repeats the distance that
            // the order is about to draw.
            const float e = distanceDrawn();
            ASSERT_EQ(actor_jogs_sideways(chr), room ? 1 : 0);
            if (!room) {
                EXPECT_EQ(chr->action, uint8_t(ChrAction::STAND));
                continue;
            }
            ASSERT_EQ(chr->action, uint8_t(ChrAction::RUNPOS));
            EXPECT_NEAR(chr->act_runpos.targetpos.x, kNarrowAt[0] + e, 0.01f) << "east, whichever side was drawn";
            // The player is straight along +z, so a jog across that line changes x and leaves z as
            // it was.
            EXPECT_EQ(chr->act_runpos.targetpos.z, kNarrowAt[1]);
        }
    }
}

// ---- Going to pads ----

TEST_F(ChrOrders, GoingToAPadFindsItsGoal) {
    // The pad number has three forms: a plain index, 9000 for the chr's own padpreset1, and 10000
    // plus an index for a bound pad, so 10003 is index 3. Numbers beyond either list are refused,
    // and so are 9000 with a preset of -1 and a negative number, even when a preset is there.
    const struct {
        const char* what;
        int32_t pad;
        int16_t preset;
        int32_t expected;
        float x, z; // the goal
    } cases[] = {
        {"pad 2", 2, -1, 1, testsupport::kSightPadAt[2][0], testsupport::kSightPadAt[2][1]},
        {"9000: the preset pad", 9000, 2, 1, testsupport::kSightPadAt[2][0], testsupport::kSightPadAt[2][1]},
        {"10003: the fourth bound pad", 10003, -1, 1, testsupport::kSightBoundPadAt[3][0],
         testsupport::kSightBoundPadAt[3][1]},
        {"a wall pad: 1.1 x width out along its up vector", testsupport::kSightWallPad, -1, 1,
         testsupport::kSightPadAt[testsupport::kSightWallPad][0] - 1.1f * 20.0f,
         testsupport::kSightPadAt[testsupport::kSightWallPad][1]},
        {"one past the bound pads", 10004, -1, 0, 0, 0},
        {"one past the pads", testsupport::kSightPads, -1, 0, 0, 0},
        {"far past the bound pads", 12000, -1, 0, 0, 0},
        {"9000 without a preset", 9000, -1, 0, 0, 0},
        {"a negative pad", -1, 2, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ChrRecord* chr = create(kNarrowAt[0], kNarrowAt[1]);
        ASSERT_NE(chr, nullptr);
        // The expected goal of the wall pad is written for this width: 1.1 x 20 puts it 22 units
        // from the pad, towards -x.
        ASSERT_FLOAT_EQ(chr->width, 20.0f);
        chr->padpreset1 = c.preset;
        EXPECT_EQ(chrGoToPad(chr, c.pad, 1), c.expected);
        if (c.expected) {
            EXPECT_EQ(chr->action, uint8_t(ChrAction::GOPOS));
            EXPECT_NEAR(chr->act_gopos.targetpos.x, c.x, 0.001f);
            EXPECT_NEAR(chr->act_gopos.targetpos.z, c.z, 0.001f);
            // Goal and tile have to agree. For the wall pad the tile is the one under the shifted
            // goal, looked up from its own coordinates.
            EXPECT_EQ(chr->act_gopos.targettile, sightTileAt(c.x, c.z));
            EXPECT_EQ(chr->act_gopos.speed, 1);
        } else {
            EXPECT_EQ(chr->action, uint8_t(ChrAction::STAND));
        }
        disable_sounds_attached_to_player_then_something(chr->prop);
    }
}

TEST_F(ChrOrders, TenChrsThatSawThePlayerStopEveryChaseInThatFrame) {
    // Ten slots; the ordering chr is one of the ten.
    ASSERT_EQ(g_NumChrSlots, 10);
    std::vector<ChrRecord*> chrs;
    chrs.push_back(create(kNarrowAt[0], kNarrowAt[1]));
    for (int i = 1; i < 10; ++i) chrs.push_back(create(100.0f + 90.0f * i, 1950.0f));
    for (ChrRecord* c : chrs) ASSERT_NE(c, nullptr);
    ChrRecord* chr = chrs[0];
    ChrRecord* target = chrs[9];
    // The target is moved by hand, so its floor tile has to be set along with its position, or the
    // route would be planned to the wrong tile.
    target->prop->pos = {testsupport::kSightPadAt[2][0] + 50.0f, 0.0f, testsupport::kSightPadAt[2][1]};
    target->prop->floorTile = sightTileAt(target->prop->pos.x, target->prop->pos.z);
    placePlayer(testsupport::kSightPadAt[2][0], testsupport::kSightPadAt[2][1] + 50.0f);
    const struct {
        int32_t lastAge; // of the tenth sighting; the others are 50 ticks old
        int32_t count;
        int32_t expected;
    } cases[] = {{119, 10, 0}, {120, 9, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.lastAge);
        for (ChrRecord* o : chrs) o->lastseetarget60 = kNowChrOrder - 50;
        chrs[9]->lastseetarget60 = kNowChrOrder - c.lastAge;
        // The orders go by a stored count that this tick brings up to date; changing the sighting
        // times alone would not affect them.
        chrlvAllChrTick();
        EXPECT_EQ(g_SeenTavoRecentlyGuardCount, c.count);
        const std::vector<std::pair<const char*, std::function<int32_t()>>> chases = {
            {"player", [&] { return chrGoToTavo(chr, 1); }},
            {"chr", [&] { return chrGoToChr(chr, target->chrnum, 1); }},
            {"pad", [&] { return chrGoToPad(chr, 2, 1); }},
        };
        for (const auto& [what, chase] : chases) {
            // An accepted chase leaves the chr in GOPOS, so without a fresh stand the next refusal
            // could not be told from a chase still running.
            chrlvStartStandAction(chr, 0);
            EXPECT_EQ(chase(), c.expected) << what;
            EXPECT_EQ(chr->action, uint8_t(c.expected ? ChrAction::GOPOS : ChrAction::STAND)) << what;
        }
    }
    // A patrol is no chase.
    chrs[9]->lastseetarget60 = kNowChrOrder - 1;
    chrlvAllChrTick();
    ASSERT_EQ(g_SeenTavoRecentlyGuardCount, 10);
    EXPECT_EQ(if_actor_able_set_on_path(chr, pathFindById(7)), 1);
    EXPECT_EQ(chr->action, uint8_t(ChrAction::PATROL));
    // A path lookup may come back empty, and the order then refuses a null path even though the
    // chr is able.
    EXPECT_EQ(if_actor_able_set_on_path(chr, nullptr), 0);
}

TEST_F(ChrOrders, AChaseThatCannotBePlannedFails) {
    ChrRecord* chr = create(kNarrowAt[0], kNarrowAt[1]);
    ASSERT_NE(chr, nullptr);
    // The player beside the chr's own waypoint: a route of one waypoint plans nothing.
    placePlayer(kNarrowAt[0] + 30.0f, kNarrowAt[1]);
    EXPECT_EQ(chrGoToTavo(chr, 2), 0);
    EXPECT_EQ(chr->action, uint8_t(ChrAction::STAND));
    // A failed lookup of the target counts as a refused order, like a failed plan.
    EXPECT_EQ(chrGoToChr(chr, 0x77, 0), 0) << "nobody of that number";
}

// ---- Position tests ----

TEST_F(ChrOrders, PositionTestsFollowTheWallsAndTheFacing) {
    ChrRecord* chr = create(kNarrowAt[0], kNarrowAt[1]);
    ASSERT_NE(chr, nullptr);
    // The chr stands at x = 100 and looks along +z, with one point in front, one at its back and
    // one past the east wall at x = 350.
    const Coord3d ahead = {kNarrowAt[0], 0, 900}, behind = {kNarrowAt[0], 0, 200}, beyond = {600, 0, kNarrowAt[1]};
    StanTile* aheadTile = sightTileAt(ahead.x, ahead.z);
    EXPECT_EQ(check_if_position_in_same_room(chr, &ahead, aheadTile), 1);
    // The position is the one that just passed, so the tile matters by itself: it must be the one
    // in which the line from the chr ends.
    EXPECT_EQ(check_if_position_in_same_room(chr, &ahead, chr->prop->floorTile), 0) << "another tile";
    EXPECT_EQ(check_if_position_in_same_room(chr, &beyond, sightTileAt(beyond.x, beyond.z)), 0) << "the wall";
    EXPECT_EQ(chrlvMaybeSameRoom(chr, &ahead, aheadTile), 1);
    // The same point passes the plain test on the next line, so this function adds a facing
    // condition to the wall test.
    EXPECT_EQ(chrlvMaybeSameRoom(chr, &behind, sightTileAt(behind.x, behind.z)), 0) << "behind the chr";
    EXPECT_EQ(check_if_position_in_same_room(chr, &behind, sightTileAt(behind.x, behind.z)), 1);

    placePlayer(kNarrowAt[0], 900);
    EXPECT_EQ(chrlvPlayerHasLineToChr(chr), 1);
    // The player is taken out of collision while the line is traced and has to be put back, or
    // later collision tests would miss the player.
    EXPECT_EQ(g_CurrentPlayer->collisionEnabled, 1) << "the player back in collision";
    placePlayer(600, kNarrowAt[1]);
    EXPECT_EQ(chrlvPlayerHasLineToChr(chr), 0);

    // The chr's own position as goal is a corridor of no length and counts as clear.
    EXPECT_EQ(chrlvCorridorClearToward(chr->prop, &chr->prop->pos), 1);
    const Coord3d east = {330, 0, kNarrowAt[1]}, eastFar = {600, 0, kNarrowAt[1]};
    EXPECT_EQ(chrlvCorridorClearToward(chr->prop, &east), 0) << "330 + 24 is past the wall at 350";
    const Coord3d nearEast = {200, 0, kNarrowAt[1]};
    // 200 + 24 = 224 stays short of the wall at 350.
    EXPECT_EQ(chrlvCorridorClearToward(chr->prop, &nearEast), 1);
    EXPECT_EQ(chrlvCorridorClearToward(chr->prop, &eastFar), 0);

    // Sides of the line to the player: the player ahead (+z) puts side 1 to the east.
    placePlayer(kNarrowAt[0], 900);
    Coord3d u{};
    chrlvNormDistanceToPlayer(chr, 1, &u);
    EXPECT_FLOAT_EQ(u.x, 1.0f);
    EXPECT_FLOAT_EQ(u.z, 0.0f);
    chrlvNormDistanceToPlayer(chr, 0, &u);
    EXPECT_FLOAT_EQ(u.x, -1.0f);
    // The margin of 24 applies here too: 200 + 24 fits the 250 on the east, 50 + 24 fits the 100
    // on the west, and 80 + 24 = 104 does not.
    EXPECT_EQ(chrlvSideOfPlayerClear(chr, 1, 200), 1);
    EXPECT_EQ(chrlvSideOfPlayerClear(chr, 0, 50), 1);
    EXPECT_EQ(chrlvSideOfPlayerClear(chr, 0, 80), 0);
    chrlvModelRotyRelated(chr, 1, &u);
    EXPECT_NEAR(u.x, 1.0f, 1e-6f);
    EXPECT_NEAR(u.z, 0.0f, 1e-6f);
}

// The test works in the x and z plane and ignores height, so a direction straight up counts as
// none, and then it matters whether the origin lies inside the circle. The centre (3, 4) is 5
// units away: radius 5 passes, so touching counts as inside, and 4.9 fails. The direction need not
// have unit length, as the row with (0, 0, 2) shows.
TEST_F(ChrOrders, ARayMeetsACircleOnlyAhead) {
    const struct {
        const char* what;
        Coord3d o, v, c;
        float r;
        int32_t expected;
    } cases[] = {
        {"straight at it", {0, 0, 0}, {0, 0, 1}, {0, 0, 100}, 10, 1},
        {"passing within the radius", {0, 0, 0}, {0, 0, 2}, {9, 0, 100}, 10, 1},
        {"passing outside", {0, 0, 0}, {0, 0, 1}, {11, 0, 100}, 10, 0},
        {"behind the origin", {0, 0, 0}, {0, 0, 1}, {0, 0, -100}, 10, 0},
        {"no direction, inside", {0, 0, 0}, {0, 5, 0}, {3, 0, 4}, 5, 1},
        {"no direction, outside", {0, 0, 0}, {0, 0, 0}, {3, 0, 4}, 4.9f, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(chrlvRayHitsCircle2D(&c.o, &c.v, &c.c, c.r), c.expected) << c.what;
}

TEST_F(ChrOrders, StoppedChrsAndShufflingFeet) {
    ChrRecord* chr = create(kOpenAt[0], kOpenAt[1]);
    ASSERT_NE(chr, nullptr);
    chrlvStartStandAction(chr, 0);
    EXPECT_EQ(chrHasStoppedOrPatroling(chr), 1);
    // A stand that is still turning to aim does not count as stopped, so the action alone is not
    // enough to tell.
    chr->act_stand.reaim = 1;
    EXPECT_EQ(chrHasStoppedOrPatroling(chr), 0);
    chr->action = uint8_t(ChrAction::GOPOS);
    EXPECT_EQ(chrHasStoppedOrPatroling(chr), 0);
    chr->action = uint8_t(ChrAction::PATROL);
    EXPECT_EQ(chrHasStoppedOrPatroling(chr), 1);

    // The player within 10 degrees of straight ahead: surprise.
    placePlayerFrom(chr, 300, 9);
    chr->action = uint8_t(ChrAction::GOPOS);
    // Set to something other than 0 so that the check below proves the surprise clears it.
    chr->aimangles[5] = 1.0f;
    chrlvActorShuffleFeet(chr);
    EXPECT_EQ(chr->action, uint8_t(ChrAction::SURPRISED));
    EXPECT_EQ(chr->sleep, 0);
    EXPECT_EQ(chr->aimblendcount, 10);
    EXPECT_EQ(chr->aimangles[5], 0.0f);
    // Elsewhere a moving chr comes to rest; a patrolling one is left alone.
    placePlayerFrom(chr, 300, 30);
    chr->action = uint8_t(ChrAction::GOPOS);
    chrlvActorShuffleFeet(chr);
    EXPECT_EQ(chr->action, uint8_t(ChrAction::STAND));
    // The player is still at 30 degrees, outside the surprise angle, so this exercises the branch
    // that puts a GOPOS chr to rest but spares a patrol.
    chr->action = uint8_t(ChrAction::PATROL);
    chrlvActorShuffleFeet(chr);
    EXPECT_EQ(chr->action, uint8_t(ChrAction::PATROL));
}

TEST_F(ChrOrders, RetargetingOnlyARunningAttackThatAllowsIt) {
    ChrRecord* chr = create(kOpenAt[0], kOpenAt[1]);
    ASSERT_NE(chr, nullptr);
    EXPECT_EQ(actor_fire_or_aim_at_target_update(chr, 0x4, 3), 0) << "not attacking";
    chr->action = uint8_t(ChrAction::ATTACK);
    // Starts from a zeroed record, so the target id and flags found at the end can only come from
    // the update.
    chr->act_attack = AttackAction{};
    chr->act_attack.attackflags = 0x1;
    EXPECT_EQ(actor_fire_or_aim_at_target_update(chr, 0x4, 3), 0);
    // Bit 0x40 is what permits a new target; the flags 0x1 just before did not.
    chr->act_attack.attackflags = 0x40;
    EXPECT_EQ(actor_fire_or_aim_at_target_update(chr, 0x4, 3), 1);
    // The new flags replace the old ones instead of being merged with them, so bit 0x40 is gone
    // unless the caller passes it again.
    EXPECT_EQ(chr->act_attack.attackflags, 0x4);
    EXPECT_EQ(chr->act_attack.targetid, 3);
}

} // namespace
