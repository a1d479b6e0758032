// Explosions: what creation fills in, the frame's parts and damage cadence, the end of an explosion and
// the view shake.
#include <gtest/gtest.h>

#include <cmath>

#include "game/bg/bg.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lv/lv.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/vi/vi.h"
#include "platform/boot/crash.h"
#include "support/boot_fixture.h"
#include "support/chr_audio_lines.h"
#include "support/gun_stage.h"
#include "support/switches.h"

namespace {

// Room lists end with 255, so this one names two rooms and the next none.
const uint8_t kRooms[] = {3, 4, 255};
const uint8_t kNoRooms[] = {255};

class Explosion : public ::testing::Test {
protected:
    // With the clock at 1 each explosionTick advances an explosion by one tick, which the ages
    // expected below rely on. The old clock value is kept so that TearDown can put it back.
    void SetUp() override {
        ASSERT_TRUE(testsupport::freshPool());
        init_load_objpos_table();
        testsupport::gunStageReset();
        savedClock_ = g_ClockTimer;
        g_ClockTimer = 1;
        // In spite of their names, this and g_NumExplosionEntries are counters of shake frames
        // still to run, not numbers of live smokes or explosions.
        g_NumSmokeEntries = 0;
    }
    // The counters and the view's shake are global, so they are cleared here to keep a shake from
    // running on into the next test.
    void TearDown() override {
        g_ClockTimer = savedClock_;
        g_NumExplosionEntries = 0;
        g_NumSmokeEntries = 0;
        viShake(0.0f);
    }
    // The owner is always player 2. The result is the last live explosion, which is sure to be the
    // new one only if none was live before; when creation is refused with others live, an older
    // one comes back.
    static ExplosionRecord* make(int type, const Coord3d& at = {100, 0, 200}, const uint8_t* rooms = kNoRooms,
                                 int32_t offTile = 0) {
        explosionCreate(nullptr, &at, nullptr, int16_t(type), 0, 2, rooms, offTile);
        return testsupport::liveExplosions().empty() ? nullptr : testsupport::liveExplosions().back();
    }
    // A part is in use while its frame is not 0, which is why new parts start at frame 1.
    static int liveParts(const ExplosionRecord& e) {
        int n = 0;
        for (const ExplosionPart& p : e.parts) n += p.frame != 0;
        return n;
    }
    int32_t savedClock_ = 0;
};

// Rows written out from the type table field by field, so a mistyped row cannot hide behind the code
// that reads it.
TEST(ExplosionTypes, RowsWrittenOutByHandEqualTheBuiltOnes) {
    struct Row {
        int type;
        ExplosionType want;
    };
    // spreadH, spreadV, growth H and V, part size, damage box start and end, duration, parts per frame,
    // anim ticks, debris count, size, spread, speed H and V, smoke type, sound, damage
    const Row rows[] = {
        {4, {60, 80, 1, 0.3f, 100, 150, 280, 120, 2, 5, 80, 8, 30, 2, 6, 1, 172, 1}},
        {10, {40, 40, 0.4f, 0.2f, 70, 100, 180, 170, 4, 5, 120, 6, 30, 2.5f, 6, 4, 174, 1}},
        {17, {80, 60, 15, 5, 1500, 2200, 3600, 300, 1, 2, 0, 0, 0, 0, 0, 0, 173, 4}},
        {19, {90, 75, 2.5f, 0.87f, 250, 375, 600, 180, 2, 5, 200, 6, 30, 6, 15, 6, 173, 4}},
    };
    // Values are compared one field at a time so that a failure names the field, and without
    // tolerance, so a fraction such as 0.87f has to match exactly.
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        const ExplosionType& got = g_ExplosionTypes[r.type];
        const ExplosionType& want = r.want;
        EXPECT_EQ(got.spreadH, want.spreadH);
        EXPECT_EQ(got.spreadV, want.spreadV);
        EXPECT_EQ(got.spreadGrowthH, want.spreadGrowthH);
        EXPECT_EQ(got.spreadGrowthV, want.spreadGrowthV);
        EXPECT_EQ(got.partSize, want.partSize);
        EXPECT_EQ(got.damageRadiusStart, want.damageRadiusStart);
        EXPECT_EQ(got.damageRadiusEnd, want.damageRadiusEnd);
        EXPECT_EQ(got.duration, want.duration);
        EXPECT_EQ(got.partsPerFrame, want.partsPerFrame);
        EXPECT_EQ(got.animTicks, want.animTicks);
        EXPECT_EQ(got.particleCount, want.particleCount);
        EXPECT_EQ(got.particleSize, want.particleSize);
        EXPECT_EQ(got.particleSpread, want.particleSpread);
        EXPECT_EQ(got.particleSpeedH, want.particleSpeedH);
        EXPECT_EQ(got.particleSpeedV, want.particleSpeedV);
        EXPECT_EQ(got.smokeType, want.smokeType);
        EXPECT_EQ(got.sound, want.sound);
        EXPECT_EQ(got.damage, want.damage);
    }
}

TEST_F(Explosion, CreationFillsTheSlotAndItsPropWithOneFirePartAtTheCentre) {
    ExplosionRecord* e = make(4, {100, 0, 200}, kRooms, 1);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e, &g_ExplosionBuffer[0]) << "the first free slot";
    EXPECT_EQ(e->type, 4);
    EXPECT_EQ(e->age, 0);
    // -1 means no damage round has been dealt yet; the value moves on with the first round.
    EXPECT_EQ(e->nextDamageAge, -1);
    EXPECT_EQ(e->owner, 2);
    EXPECT_EQ(e->source, nullptr);
    // The x coordinate alone carries the mark for "no scorch point"; y and z mean nothing while it
    // is set.
    EXPECT_EQ(e->scorchPos.x, EXPLOSION_NO_SCORCH);
    PropRecord* prop = e->prop;
    EXPECT_EQ(prop->type, kPropExplosion);
    EXPECT_EQ(prop->record, e);
    EXPECT_EQ(prop->flags & 0x0A, 0x0A) << "off its tile";
    EXPECT_EQ(prop->rooms[0], 3);
    EXPECT_EQ(prop->rooms[1], 4);
    EXPECT_EQ(prop->rooms[2], 255);
    EXPECT_EQ(liveParts(*e), 1);
    EXPECT_EQ(e->parts[0].frame, 1);
    EXPECT_EQ(e->parts[0].pos.x, 100.0f);
    // The size is a rotated vector, so only its length can be checked: type 4's part size of 100
    // times a factor from 1 up to 1.5. The small margin allows for rounding in the rotation.
    const float size = std::hypot(e->parts[0].size[0], e->parts[0].size[1]);
    EXPECT_GE(size, 100.0f);
    EXPECT_LT(size, 150.0f + 1e-3f);
}

TEST_F(Explosion, EveryTypeButTheImpactPuffAndTheBurstRestartsTheShake) {
    for (int type = 0; type < EXPLOSION_TYPES; ++type) {
        SCOPED_TRACE(type);
        // Zeroed for every type, so a 6 can only come from the creation that follows.
        g_NumExplosionEntries = 0;
        testsupport::explosionsReset();
        make(type);
        EXPECT_EQ(g_NumExplosionEntries, type == 1 || type == 16 ? 0 : 6);
    }
}

TEST_F(Explosion, TheSeventeenthIsDroppedYetShakesTheView) {
    // Type 1 fills the buffer because it leaves the shake counter alone.
    for (int i = 0; i < GUN_EXPLOSIONS; ++i) make(1);
    ASSERT_EQ(testsupport::explosionCount(), GUN_EXPLOSIONS);
    // The head of the free props is noted before the refused creation. Taking a prop and only then
    // finding no slot would move it.
    PropRecord* const nextFree = ptr_obj_pos_list_final_entry;
    g_NumExplosionEntries = 0;
    make(2);
    EXPECT_EQ(testsupport::explosionCount(), GUN_EXPLOSIONS);
    EXPECT_EQ(ptr_obj_pos_list_final_entry, nextFree) << "no prop taken";
    EXPECT_EQ(g_NumExplosionEntries, 6);
}

// Type 2 (duration 80, anim 3): damage rounds at 8, 28, 48 and 68, smoke at 60, the end at 128.
TEST_F(Explosion, ATypeTwoDealsFourRoundsSmokesTwentyBeforeItsEndAndEndsAfterItsPartsBurnOut) {
    ExplosionRecord* e = make(2);
    ASSERT_NE(e, nullptr);
    // Kept in a local because the last tick clears e->prop, and that null is also what marks the
    // slot free.
    PropRecord* prop = e->prop;
    std::vector<int> rounds;
    int16_t next = e->nextDamageAge;
    int smokeAge = -1;
    int endAge = -1;
    // The limit only stops the loop if the explosion never ends; 128 ticks are expected.
    for (int frame = 0; frame < 200 && endAge < 0; ++frame) {
        // The tick advances the age. Damage rounds are listed by the age before the tick, smoke
        // and end by the age after it.
        const int age = e->age;
        const size_t smokes = testsupport::smokesMade().size();
        if (explosionTick(prop) == 1) endAge = e->age;
        // A round shows only as a change of nextDamageAge. Rounds come 20 ticks apart from age 8,
        // and the one due at 88 is never dealt because the duration of 80 is over.
        if (e->nextDamageAge != next) rounds.push_back(age);
        next = e->nextDamageAge;
        if (testsupport::smokesMade().size() != smokes) smokeAge = e->age;
    }
    EXPECT_EQ(rounds, (std::vector<int>{8, 28, 48, 68}));
    EXPECT_EQ(smokeAge, 60);
    // 48 ticks after the duration, which is longer than the 15 x 3 = 45 frames a part is shown, so
    // the last parts can burn out before the slot is freed.
    EXPECT_EQ(endAge, 128);
    EXPECT_EQ(e->prop, nullptr) << "the slot is free again";
}

TEST_F(Explosion, APausedFrameChangesNothing) {
    ExplosionRecord* e = make(2);
    // A clock of 0 is a paused frame: the tick must neither age the explosion nor advance its
    // parts.
    g_ClockTimer = 0;
    EXPECT_EQ(explosionTick(e->prop), 0);
    EXPECT_EQ(e->age, 0);
    EXPECT_EQ(e->parts[0].frame, 1);
}

// n + 1 parts a frame with n = partsPerFrame x age / duration: type 4 spawns one at age 8, two at 60.
TEST_F(Explosion, PartsPerFrameGrowWithAge) {
    // The division is in whole numbers: 2 x 8 / 120 is 0, so one part; 2 x 60 / 120 is 1, so two;
    // 119 still gives 1. At 120 the duration is reached and nothing is spawned.
    const struct {
        int16_t age;
        int spawned;
    } cases[] = {{7, 0}, {8, 1}, {60, 2}, {119, 2}, {120, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        testsupport::explosionsReset();
        ExplosionRecord* e = make(4);
        e->age = c.age;
        // Frees the part made at creation, so that the count below holds only what this tick
        // spawned.
        e->parts[0].frame = 0;
        explosionTick(e->prop);
        EXPECT_EQ(liveParts(*e), c.spawned);
    }
}

TEST_F(Explosion, TheShakeRunsSixFramesRequestedWhereTheCountHasBitOneClear) {
    make(4, {0, 0, 1500});
    Coord3d camera = {0, 0, 0};
    std::vector<int32_t> shakes;
    for (int i = 0; i < 7; ++i) {
        explosionScreenShake(&camera);
        shakes.push_back(g_ViShakeIntensity);
    }
    // partSize 100 x 15 / 1500 = 1 per count: 5, 4 and 1; the other frames stop it.
    EXPECT_EQ(shakes, (std::vector<int32_t>{5, 4, 0, 0, 1, 0, 0}));
    EXPECT_EQ(g_NumExplosionEntries, 0);
}

// The debris a creation throws: particleCount shards from the centre with the row's spread, speeds and size.
TEST_F(Explosion, CreationThrowsTheTypesDebris) {
    const struct {
        int type;
        int shards;
    } cases[] = {{2, 40}, {13, 200}, {16, 100}, {17, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        testsupport::explosionsReset();
        // Empties the shard buffer, so that this creation's shards start at index 0 where the loop
        // below reads them.
        testsupport::gunStageReset();
        make(c.type, {100, 20, 200});
        EXPECT_EQ(testsupport::shardCount(), c.shards);
        const ExplosionType& row = g_ExplosionTypes[c.type];
        for (int i = 0; i < c.shards; ++i) {
            const FlyingParticleRecord& f = g_FlyingParticlesBuffer[i];
            const float e = 1e-3f;
            EXPECT_LE(std::fabs(f.pos.x - 100.0f), row.particleSpread + e);
            // Shards start at most 0.12 of the spread below the centre but up to the whole spread
            // above it: for a spread of 30, from 3.6 below to 30 above.
            EXPECT_GE(f.pos.y - 20.0f, -0.12f * row.particleSpread - e);
            EXPECT_LE(f.pos.y - 20.0f, row.particleSpread + e);
            EXPECT_LE(std::fabs(f.vel.z), row.particleSpeedH + e);
            EXPECT_LE(f.vel.y, row.particleSpeedV + e);
            // A shard is 0.75 to 1.5 times the row's size, held in whole units, and one unit of
            // slack is left at the lower end. A size of 8 accepts 5 to 12.
            EXPECT_GE(f.verts[0].x, int(0.75f * row.particleSize) - 1);
            EXPECT_LE(f.verts[0].x, int(1.5f * row.particleSize));
        }
    }
}

TEST_F(Explosion, WithoutAPropTheSoundIsStillPlacedAndTheSlotStaysFree) {
    // Uses up every prop. Creation then has nothing to attach an explosion to and must leave no
    // slot or debris behind, while sound and shake still happen.
    while (chrpropAllocate()) {
    }
    const Coord3d at = {100, 0, 200};
    const auto sounds = testsupport::positionedSounds([&] { explosionCreate(nullptr, &at, nullptr, 2, 0, 0, kNoRooms, 0); });
    EXPECT_EQ(sounds.size(), 1u);
    EXPECT_EQ(testsupport::explosionCount(), 0);
    EXPECT_EQ(testsupport::shardCount(), 0);
    EXPECT_EQ(g_NumExplosionEntries, 6);
    // A type without a sound places none.
    EXPECT_TRUE(testsupport::positionedSounds([&] { explosionCreate(nullptr, &at, nullptr, 1, 0, 0, kNoRooms, 0); })
                    .empty());
}

// Type 14 rises 10 a tick up to age 31, then spreads flat (3 x age + 40 wide, capped at 300, 20 high).
TEST_F(Explosion, TheRisingTypeClimbsThenSpreadsItsPartsFlat) {
    ExplosionRecord* e = make(14, {0, 100, 0});
    ASSERT_NE(e, nullptr);
    PropRecord* prop = e->prop;
    while (e->age < 33) explosionTick(prop);
    // That is 24 ticks of 10, so the prop ends at 340. Ticking on to age 33 shows that it no
    // longer rises after 31.
    EXPECT_EQ(prop->pos.y, 100.0f + 10.0f * (31 - 8 + 1)) << "ages 8 to 31";
    // Age 40 gives 3 x 40 + 40 = 160 and 4 x 40 / 150 = 1, so two parts. Age 120 would give 400,
    // capped at 300, and 4 x 120 / 150 = 3, so four parts.
    const struct {
        int16_t age;
        float width;
        int parts; // n + 1 with n = 4 x age / 150
    } cases[] = {{40, 160.0f, 2}, {120, 300.0f, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.age);
        // Setting the age directly skips the ticks between, so the prop stays where the climb left
        // it; the offsets below are taken from there.
        e->age = c.age;
        for (ExplosionPart& part : e->parts) part.frame = 0;
        explosionTick(prop);
        ASSERT_EQ(liveParts(*e), c.parts);
        for (const ExplosionPart& part : e->parts) {
            if (!part.frame) continue;
            // The width is the full extent, so a part may lie half of it to either side, and half
            // of the height of 20 above or below.
            EXPECT_LE(std::fabs(part.pos.x - prop->pos.x), c.width / 2);
            EXPECT_LE(std::fabs(part.pos.z - prop->pos.z), c.width / 2);
            EXPECT_LE(std::fabs(part.pos.y - prop->pos.y), 10.0f);
        }
    }
}

// The smoke starts at age 15 for type 14, 20 ticks before the end for the others, never when that is
// before the first tick; it takes the row's smoke type.
TEST_F(Explosion, SmokeStartsAtFifteenForTheRisingTypeElseTwentyBeforeTheEnd) {
    // Type 4 lasts 120 ticks, so its smoke starts at 100. Type 14 ignores its duration and uses
    // 15.
    const struct {
        int type;
        int age; // -1: none
    } cases[] = {{14, 15}, {4, 100}, {1, 10}, {0, -1}, {16, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        testsupport::explosionsReset();
        testsupport::effectPoolsReset();
        ExplosionRecord* e = make(c.type);
        ASSERT_NE(e, nullptr);
        int smokeAge = -1;
        for (int frame = 0; frame < 300 && e->prop; ++frame) {
            PropRecord* prop = e->prop;
            explosionTick(prop);
            // Only the first smoke's age is kept; the count checked after the loop shows that no
            // second one followed.
            if (smokeAge < 0 && !testsupport::smokesMade().empty()) smokeAge = e->age;
        }
        EXPECT_EQ(smokeAge, c.age);
        const auto calls = testsupport::smokesMade();
        ASSERT_EQ(calls.size(), c.age < 0 ? 0u : 1u);
        // Where the prop stands then (type 14 has risen 70 by age 15), in no room.
        const int y = c.type == 14 ? 70 : 0;
        // The rise of 70 is the seven ticks at ages 8 to 14, 10 each. The smoke is therefore
        // placed after that tick's climb.
        if (!calls.empty()) {
            EXPECT_EQ(calls[0], "explosionCreateSmoke(100," + std::to_string(y) + ",200," +
                                    std::to_string(g_ExplosionTypes[c.type].smokeType) + ",255,0)");
        }
    }
}

// Halfway through, an explosion asked for a scorch leaves one of four times its part size at its point.
TEST_F(Explosion, TheScorchIsLeftAtHalfTheDuration) {
    // A scorch needs both the request and a valid point: the second case lacks the first, the
    // third has the no-scorch mark in x.
    const struct {
        uint8_t makeScorch;
        float scorchX;
        bool left;
    } cases[] = {{1, 50.0f, true}, {0, 50.0f, false}, {1, EXPLOSION_NO_SCORCH, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.makeScorch));
        testsupport::explosionsReset();
        testsupport::effectPoolsReset();
        ExplosionRecord* e = make(2);
        // Set by hand because make() neither asks for a scorch nor finds a point for one.
        e->makeScorch = c.makeScorch;
        e->scorchPos = {c.scorchX, 4.0f, 60.0f};
        e->scorchRoom = 3;
        std::vector<int> ages;
        while (e->prop) {
            const int32_t before = testsupport::scorchCount();
            explosionTick(e->prop);
            if (testsupport::scorchCount() != before) ages.push_back(e->age);
        }
        if (!c.left) {
            EXPECT_TRUE(ages.empty());
            continue;
        }
        // Half of type 2's duration of 80, and exactly once: a second mark would add another age
        // to the list.
        EXPECT_EQ(ages, std::vector<int>{40});
        // Four times the part size of 30, at the point in room 3's background units.
        const ScorchRecord& mark = g_ScorchBuffer[0];
        const float L = get_room_data_float1();
        const float* o = getRoomPositionByIndex(3);
        EXPECT_EQ(mark.room, 3);
        // World coordinates are scaled by L first and the room's origin is subtracted after that,
        // so the origin is already in scaled units.
        EXPECT_FLOAT_EQ(mark.pos.x, L * 50.0f - o[0]);
        EXPECT_FLOAT_EQ(mark.pos.z, L * 60.0f - o[2]);
        // The size varies from 0.8 to 1 times 4 x 30 = 120, so from 96 to 120 before the scaling
        // by L.
        EXPECT_GE(mark.size, 0.8f * 120.0f * L - 1e-3f);
        EXPECT_LE(mark.size, 120.0f * L + 1e-3f);
    }
}

// In multiplayer a new explosion ends the emission of every live smoke but the shot puffs and trails.
TEST_F(Explosion, InMultiplayerANewExplosionCutsOtherSmokesShort) {
    SmokeRecord smokes[GUN_SMOKES] = {};
    PropRecord smokeProps[GUN_SMOKES] = {};
    const int16_t types[] = {2, 7, 4, 8, 9, 1, 6};
    for (int players : {1, 2, 4}) {
        SCOPED_TRACE(players);
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(players);
        std::fill(std::begin(smokes), std::end(smokes), SmokeRecord{});
        for (size_t i = 0; i < std::size(types); ++i) {
            smokes[i].prop = &smokeProps[i];
            smokes[i].smokeType = types[i];
            smokes[i].age = 5;
        }
        // This slot has a type that would be cut but no prop. It is the missing prop that marks it
        // free, so code that looked at the type alone would change its age.
        smokes[std::size(types)].smokeType = 2; // a free slot
        g_SmokeBuffer = smokes;
        testsupport::explosionsReset();
        make(4);
        for (size_t i = 0; i < std::size(types); ++i) {
            const bool cut = players > 1 && types[i] != 7 && types[i] != 8 && types[i] != 9;
            // Cutting a smoke short means setting its age to its type's duration; its slot and
            // prop are kept. Types 7, 8 and 9 are spared, and with one player all are.
            EXPECT_EQ(smokes[i].age, cut ? g_SmokeTypes[types[i]].duration : 5) << "type " << types[i];
        }
        EXPECT_EQ(smokes[std::size(types)].age, 0) << "a free slot is left alone";
    }
    // The buffer pointer refers to this function's local array, so it has to be cleared before the
    // function returns. The one-player set-up is then restored for the tests that follow.
    g_SmokeBuffer = nullptr;
    reset_play_data_ptrs();
    init_player_data_ptrs_construct_viewports(1);
}

TEST_F(Explosion, TheTankShellStartsBothShakeCounters) {
    reset_play_data_ptrs();
    init_player_data_ptrs_construct_viewports(1);
    ASSERT_NE(g_CurrentPlayer, nullptr);
    // The shell is fired from hand 0, so that is the hand that gets the tank as its item.
    g_CurrentPlayer->hands[0].heldItem = ITEM_TANK;
    gunFireTankShell(0);
    EXPECT_EQ(g_NumExplosionEntries, 6);
    EXPECT_EQ(g_NumSmokeEntries, 6);
}

TEST_F(Explosion, TheCreationTraceGivesTheArgumentsSourceAndRooms) {
    PropRecord source{};
    source.type = kPropObject;
    source.pos = {1, 2, 3};
    const Coord3d at = {100, 0, 200};
    const struct {
        const char* value;
        // This text is used as a printf format: %d takes the frame number, and a literal percent
        // sign would have to be doubled. The trace has four room places, and those after the end
        // of the list read -1.
        const char* want; // null: no line
    } cases[] = {
        {"1", "[EXPLOSION_TRACE] frame=%d type=4 player=2 arg4=1 arg7=1 source_type=1 source_pos=(1.00,2.00,3.00) "
              "pos=(100.00,0.00,200.00) rooms=[3,4,-1,-1]\n"},
        {"0", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        testsupport::ScopedSwitch on("HALVO_EXPLOSION_TRACE", c.value);
        testsupport::explosionsReset();
        testing::internal::CaptureStderr();
        explosionCreate(&source, &at, nullptr, 4, 1, 2, kRooms, 1);
        const std::string err = testing::internal::GetCapturedStderr();
        // Both "0" and an empty value leave the trace off, so for them no trace line at all may
        // appear.
        if (!c.want) {
            EXPECT_EQ(err.find("[EXPLOSION_TRACE]"), std::string::npos) << err;
            continue;
        }
        char want[512];
        // The frame counter is read after the creation, so the expected line matches because
        // creating an explosion does not advance it.
        std::snprintf(want, sizeof want, c.want, g_frame_count_diag);
        EXPECT_NE(err.find(want), std::string::npos) << err;
    }
}

} // namespace
