// The projectile and embedment pools: allocation with reuse of the oldest flight, the object links
// (ensure, drop, fall, sticky, embed, release) with the flight sounds on the real player, the displayed
// damage, and the gravity and spin steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/obj/obj.h"
#include "game/obj/obj_local.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/snd/snd.h"
#include "game/stan/stan.h"
#include "support/fresh_process.h"
#include "support/held_sound_bank.h"
#include "support/sound_player.h"
#include "support/temp_dir.h"
#include "support/text_lines.h"

namespace {

// The pools are globals that outlive each test, so every test starts from wholly free pools and
// from objects without a flight. Tests rely on this when they expect records by index, starting at
// 0.
class Projectiles : public ::testing::Test {
protected:
    // Freeing needs the explicit flag: a record with flags 0 counts as in use, so zeroing alone
    // would leave the pool full. The fall test also calls this directly between its cases.
    void SetUp() override {
        for (ProjectileRecord& p : g_Projectiles) {
            p = ProjectileRecord{};
            p.flags = PROJECTILE_FREE;
        }
        for (EmbedmentRecord& e : g_Embedments) e = EmbedmentRecord{EMBEDMENT_FREE, {}, nullptr};
        // Objects and props point at each other because the functions under test enter from either
        // side: objEnsureProjectile takes the prop, objFall the object.
        for (int i = 0; i < kObjects; ++i) {
            objects[i] = ObjectRecord{};
            props[i] = PropRecord{};
            props[i].type = 1;
            props[i].record = &objects[i];
            objects[i].prop = &props[i];
        }
    }
    // Two more than the flight pool holds, so each flight can have an owner of its own with
    // objects to spare.
    static constexpr int kObjects = PROP_PROJECTILES + 2;
    ObjectRecord objects[kObjects];
    PropRecord props[kObjects];
};

TEST_F(Projectiles, AFreshFlightHasTheStartValues) {
    g_Projectiles[0].flags = 0; // in use
    // A leftover in a free record: the -1 expected below shows that allocation sets the start
    // values itself and does not rely on how the record was released.
    g_Projectiles[1].knifeSoundStart = 7;
    ProjectileRecord* p = projectileAllocate();
    ASSERT_EQ(p, &g_Projectiles[1]);
    EXPECT_EQ(p->flags, 0u);
    EXPECT_EQ(p->settleFrac, 1.0f);
    EXPECT_EQ(p->elasticity, 0.05f);
    EXPECT_EQ(p->knifeSoundStart, -1);
    EXPECT_EQ(p->lastBounceFrame, -1);
    EXPECT_EQ(p->droppedMode, 1u);
    EXPECT_EQ(p->axisScale[2], 1.0f);
    EXPECT_EQ(p->owner, nullptr);
    // The room list ends at PROP_NO_ROOM, so having it in the first entry means an empty list.
    EXPECT_EQ(p->flightRooms[0], PROP_NO_ROOM);
}

TEST_F(Projectiles, WithEveryRecordFlyingTheOldestFlightIsTakenFromItsOwner) {
    // Records are handed out in index order. Each keeps flags 0 after allocation and still counts
    // as taken, or the next call would return the same index again.
    for (int i = 0; i < PROP_PROJECTILES; ++i) {
        ProjectileRecord* p = projectileAllocate();
        ASSERT_EQ(p, &g_Projectiles[i]);
        p->owner = &objects[i];
        p->launchStamp = uint32_t(100 + i);
        objects[i].projectile = p;
        objects[i].runtimeflags = OBJ_RUNTIME_FLYING;
    }
    // Record 5 launched first, record 6 at the same frame but later in pool order.
    g_Projectiles[5].launchStamp = 10;
    // Both stamps are 10 while the others are 100 or more. Record 5 wins the tie, so a later
    // record must be strictly older to be chosen.
    g_Projectiles[6].launchStamp = 10;
    ProjectileRecord* p = projectileAllocate();
    EXPECT_EQ(p, &g_Projectiles[5]);
    EXPECT_EQ(p->owner, nullptr);
    EXPECT_EQ(p->flags, 0u);
    EXPECT_EQ(objects[5].projectile, nullptr);
    // The former owner loses its pointer and its flying flag together and is marked to be freed on
    // the next tick, so nothing still refers to the record that now serves another flight.
    EXPECT_EQ(objects[5].runtimeflags, OBJ_RUNTIME_FREE_NEXT_TICK);
    EXPECT_EQ(objects[6].runtimeflags, OBJ_RUNTIME_FLYING);

    // An embedded owner loses its embedment with the flight.
    EmbedmentRecord* e = embedmentAllocate();
    ASSERT_NE(e, nullptr);
    e->projectile = &g_Projectiles[6];
    // What this field points to depends on runtimeflags: a ProjectileRecord while the object is
    // flying, an EmbedmentRecord while it is hanging. In the second case the flight is one step
    // further, at e->projectile.
    objects[6].projectile = e;
    objects[6].runtimeflags = OBJ_RUNTIME_HANGING;
    // Record 5 is still in use but has no owner now, so it cannot be taken. Of the owned flights,
    // record 6 with stamp 10 is the oldest.
    EXPECT_EQ(projectileAllocate(), &g_Projectiles[6]);
    EXPECT_TRUE(e->flags & EMBEDMENT_FREE);
    EXPECT_EQ(objects[6].projectile, nullptr);
    EXPECT_EQ(objects[6].runtimeflags, OBJ_RUNTIME_FREE_NEXT_TICK);
}

// Only a flight with an owner can be reclaimed. SetUp left every owner null, so a full pool gives
// nullptr here, and callers must cope with that.
TEST_F(Projectiles, WithEveryRecordInUseAndNoOwnerThereIsNone) {
    for (ProjectileRecord& p : g_Projectiles) p.flags = PROJECTILE_IN_FLIGHT;
    EXPECT_EQ(projectileAllocate(), nullptr);
    // An object then gets no flight and stays as it was.
    EXPECT_EQ(objEnsureProjectile(&props[0]), nullptr);
    // The flying flag is set only along with a record; otherwise the object would be marked flying
    // with no flight behind it.
    EXPECT_EQ(objects[0].runtimeflags, 0u);
    objects[0].flags2 = 0;
    objFall(&objects[0]);
    EXPECT_EQ(objects[0].runtimeflags, 0u);
}

TEST_F(Projectiles, EnsureGivesEachKindOfObjectItsFlight) {
    // A plain object gets its own.
    ProjectileRecord* own = objEnsureProjectile(&props[0]);
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(objects[0].projectile, own);
    EXPECT_EQ(objects[0].runtimeflags, OBJ_RUNTIME_FLYING);
    // A flying object keeps it.
    EXPECT_EQ(objEnsureProjectile(&props[0]), own);
    // An embedded object gets one on its embedment; a second call replaces it and the first goes back.
    EmbedmentRecord* e = embedmentAllocate();
    objects[1].projectile = e;
    objects[1].runtimeflags = OBJ_RUNTIME_HANGING;
    // The new flight is stored in the embedment. The object's own pointer and its hanging flag
    // must stay, since they lead to that embedment.
    ProjectileRecord* hung = objEnsureProjectile(&props[1]);
    ASSERT_NE(hung, nullptr);
    EXPECT_EQ(e->projectile, hung);
    EXPECT_EQ(objects[1].projectile, e);
    EXPECT_EQ(objects[1].runtimeflags, OBJ_RUNTIME_HANGING);
    hung->flags = PROJECTILE_IN_FLIGHT;
    ProjectileRecord* again = objEnsureProjectile(&props[1]);
    EXPECT_EQ(e->projectile, again);
    // Either outcome is right: if the old flight is released before the new one is allocated, the
    // same record may come back; if after, the old one must be free.
    EXPECT_TRUE(again == hung || (hung->flags & PROJECTILE_FREE));
}

TEST_F(Projectiles, ADropNeedsAParentAndStoresItsMode) {
    propobjSetDropped(&props[0], 3);
    EXPECT_EQ(objects[0].projectile, nullptr) << "no parent, nothing";
    props[0].parent = &props[1];
    propobjSetDropped(&props[0], 3);
    ASSERT_NE(objects[0].projectile, nullptr);
    // Mode 3 replaces the 1 that allocation puts there, so the mode has to be stored after the
    // flight is obtained.
    EXPECT_EQ(static_cast<ProjectileRecord*>(objects[0].projectile)->droppedMode, 3u);
}

TEST_F(Projectiles, AFallDrawsItsLaunchThenItsSpinInRange) {
    struct Case {
        const char* name;
        // Bit 0x200 suppresses the spin and its three draws, leaving the three for the speed.
        uint32_t flags2;
        int draws;
    } cases[] = {{"with spin", 0, 6}, {"no spin", 0x200, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Without a fresh start the second case would find the first one's flight still linked to
        // the object.
        SetUp();
        objects[0].flags = OBJFLAG_COLLISION_BLOCK | OBJFLAG_MAY_FALL;
        objects[0].flags2 = c.flags2;
        objects[0].runtimeflags = OBJ_RUNTIME_ON_OBJECT;
        randomSetSeed(1234);
        const uint64_t before = pcRandomGetNextCallCount();
        objFall(&objects[0]);
        // The exact count matters because each draw advances the generator: one more or one fewer
        // would change the values later callers get.
        EXPECT_EQ(int(pcRandomGetNextCallCount() - before), c.draws);
        auto* p = static_cast<ProjectileRecord*>(objects[0].projectile);
        ASSERT_NE(p, nullptr);
        EXPECT_TRUE(p->flags & PROJECTILE_IN_FLIGHT);
        EXPECT_GE(p->speed.x, -0.8333333f);
        EXPECT_LT(p->speed.x, 0.8333333f);
        // The y speed is positive whatever is drawn, while x can go either way.
        EXPECT_GE(p->speed.y, 1.6666666f);
        EXPECT_LT(p->speed.y, 5.0f);
        // The fall clears the collision block flag and keeps the other; below, the resting flag
        // gives way to the flying one.
        EXPECT_EQ(objects[0].flags, OBJFLAG_MAY_FALL);
        EXPECT_EQ(objects[0].runtimeflags, OBJ_RUNTIME_FLYING);
        // The spin turns by at most pi/320 about each axis: its diagonal stays near 1.
        for (int k = 0; k < 3; ++k) EXPECT_GT(p->spin.m[k][k], std::cos(3.0f * gmath::kPi / 320.0f));
        // With no spin the matrix holds no turn at all, so this element is exactly 0 and not
        // merely small.
        if (c.flags2) {
            EXPECT_EQ(p->spin.m[0][1], 0.0f);
        }
    }
}

TEST_F(Projectiles, StickyFlightsStartTheirSearchInTheFloorTilesRoom) {
    projectileSetSticky(&props[0]);
    EXPECT_EQ(objects[0].runtimeflags, 0u) << "no flight: nothing";
    ProjectileRecord* p = objEnsureProjectile(&props[0]);
    StanTile tile{};
    tile.room = 3;
    props[0].floorTile = &tile;
    projectileSetSticky(&props[0]);
    EXPECT_TRUE(p->flags & PROJECTILE_BACKGROUND);
    EXPECT_EQ(p->rooms[0], 3);
    EXPECT_EQ(p->rooms[1], PROP_NO_ROOM);
    props[0].floorTile = nullptr;
    projectileSetSticky(&props[0]);
    // The list is rewritten on each call: with no floor tile it becomes empty, and the 3 from the
    // call before does not linger.
    EXPECT_EQ(p->rooms[0], PROP_NO_ROOM);
}

TEST_F(Projectiles, ReleasingTheLinkFreesTheFlightAndTheEmbedment) {
    ProjectileRecord* p = objEnsureProjectile(&props[0]);
    objFreeEmbedmentOrProjectile(&props[0]);
    EXPECT_TRUE(p->flags & PROJECTILE_FREE);
    EXPECT_EQ(objects[0].runtimeflags, 0u);
    EXPECT_EQ(objects[0].projectile, nullptr);

    EmbedmentRecord* e = embedmentAllocate();
    objects[1].projectile = e;
    objects[1].runtimeflags = OBJ_RUNTIME_HANGING;
    ProjectileRecord* hung = objEnsureProjectile(&props[1]);
    // For a hanging object both records of the chain go back to their pools: the embedment and the
    // flight it holds.
    objFreeEmbedmentOrProjectile(&props[1]);
    EXPECT_TRUE(hung->flags & PROJECTILE_FREE);
    EXPECT_TRUE(e->flags & EMBEDMENT_FREE);
    EXPECT_EQ(objects[1].runtimeflags, 0u);
    EXPECT_EQ(embedmentAllocate(), e) << "the lowest free record comes first";
}

TEST_F(Projectiles, EmbeddingNeedsATargetOnScreenAndAFreeEmbedment) {
    ProjectileRecord* p = objEnsureProjectile(&props[0]);
    props[1].flags = 0;
    // A refused embedding returns 0 and leaves the flight linked, so the object simply flies on.
    EXPECT_EQ(objEmbed(&props[0], &props[1], nullptr, nullptr), 0);
    EXPECT_EQ(objects[0].projectile, p);
    EXPECT_EQ(objects[0].runtimeflags, OBJ_RUNTIME_FLYING);
    // Flags 0 means in use here too. Unlike flights, embedments are not reclaimed from their
    // owners: a full pool gives nullptr.
    for (EmbedmentRecord& e : g_Embedments) e.flags = 0;
    EXPECT_EQ(embedmentAllocate(), nullptr);
}

TEST_F(Projectiles, ShotsTakenShowTheDamageLevel) {
    // The destroyed state decides first: 9 of 10 gives 13. Otherwise the level follows damage
    // against maxdamage: 5 of 10 gives 1, 7 gives 2, 10 gives 3. A maxdamage of 0 gives 0.
    struct Case {
        uint8_t state;
        float damage, maxdamage;
        int32_t shots;
    } cases[] = {{OBJSTATE_DESTROYED, 9.0f, 10.0f, 13}, {0, 5.0f, 10.0f, 1}, {0, 7.0f, 10.0f, 2},
                 {0, 10.0f, 10.0f, 3},                  {0, 4.0f, 0.0f, 0}};
    for (const Case& c : cases) {
        objects[0].state = c.state;
        objects[0].damage = c.damage;
        objects[0].maxdamage = c.maxdamage;
        EXPECT_EQ(objGetShotsTaken(&objects[0]), c.shots) << c.damage << " of " << c.maxdamage;
    }
}

TEST(MotionSteps, AStepMovesXAndZAtTheirSpeedAndTurnsOncePerTick) {
    float h4 = 50.0f, v4 = 3.0f;
    // This steps the same start height 50 and speed 3 over 4 ticks, and h4 becomes the height
    // expected below. The test therefore checks that both functions agree, not the strength of
    // gravity.
    motionStepGravityY(&h4, &v4, 4.0f);
    // x and z at their speed; the spin applied once per tick.
    Coord3d pos = {1.0f, 50.0f, 2.0f}, speed = {0.5f, 3.0f, -1.0f};
    Mtxf m, spin;
    matrix_4x4_set_identity(&m);
    matrix_4x4_set_rotation_around_y(0.1f, &spin);
    // Over 4 ticks x goes from 1 to 1 + 4 * 0.5 = 3 and z from 2 to 2 - 4 * 1 = -2. Four turns of
    // 0.1 from the identity make the 0.4 compared below.
    motionStepGravityAndSpin(&pos, &speed, &m, &spin, 4);
    EXPECT_FLOAT_EQ(pos.x, 3.0f);
    EXPECT_FLOAT_EQ(pos.z, -2.0f);
    EXPECT_NEAR(pos.y, h4, 1e-5f);
    Mtxf turned;
    matrix_4x4_set_rotation_around_y(0.4f, &turned);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.m[r][c], turned.m[r][c], 1e-5f);
}

TEST(MotionSteps, ARandomLaunchDrawsSpeedThenRotationInRange) {
    randomSetSeed(99);
    const uint64_t before = pcRandomGetNextCallCount();
    Coord3d speed;
    Mtxf spin;
    motionRandomLaunch(&speed, &spin);
    EXPECT_EQ(pcRandomGetNextCallCount() - before, 6u);
    EXPECT_GE(speed.x, -3.3333333f);
    EXPECT_LT(speed.x, 3.3333333f);
    EXPECT_GE(speed.y, 0.0f);
    EXPECT_LT(speed.y, 6.6666665f);
    // Three turns of at most pi/32 add up to no more than about 0.295 radians, so no diagonal
    // element can fall below the cosine of that, about 0.957.
    for (int k = 0; k < 3; ++k) EXPECT_GT(spin.m[k][k], std::cos(3.0f * gmath::kPi / 32.0f));
}

// The trace switch is read once per run: a fresh process. One flight holds two sustained sounds; the
// first is taken over by another owner before the flight is freed.
void freeAFlightWhoseSoundWasTakenOver() {
    testsupport::TempDir dir;
    const std::string path = (dir / "sfx.jsonl").string();
    // This must come before the first sound call, because a value set after the switch has been
    // read would have no effect.
    setenv("HALVO_SFX_TRACE_JSONL", path.c_str(), 1);
    testsupport::SilentSoundPlayer player;

    SoundBank* bank = testsupport::heldSoundBank();
    CHILD_CHECK(bank);

    ProjectileRecord p{};
    p.flags = PROJECTILE_HAS_SOUNDS;
    sndPlaySfx(bank, 1, &p.flightSound);
    sndPlaySfx(bank, 1, &p.flightSound2);
    player.frames(2);
    // Both sound pointers are copied now because freeing the flight clears its two slots, and the
    // states are still queried afterwards.
    SoundState* const owned = p.flightSound2;
    SoundHandle other = p.flightSound;
    CHILD_CHECK(other && owned && sndGetPlayingState(other) == SND_STATE_PLAYING);
    other->ownerSlot = &other; // the takeover: the flight's copy goes stale, the sound plays on
    char state[32], slot[32];
    std::snprintf(state, sizeof state, "%p", static_cast<void*>(other));
    std::snprintf(slot, sizeof slot, "%p", static_cast<void*>(&p.flightSound));

    // This value appears as the frame number in the expected trace line.
    g_GlobalTimer = 77;
    projectileFree(&p);
    // The stop takes effect as the player runs, so some frames pass before the states are read.
    player.frames(4);

    for (std::string line : testsupport::fileLines(path)) {
        if (line.find("\"event\":\"sndp_") != std::string::npos) continue;
        // Addresses differ from run to run: named when they are the ones expected.
        for (const auto& [address, name] :
             {std::pair{std::string(state), "TAKEN"}, std::pair{std::string(slot), "SLOT"}})
            if (size_t at = line.find("\"" + address + "\""); at != std::string::npos)
                line.replace(at + 1, address.size(), name);
        // The death test matches what the child writes to stderr, so the trace is copied there.
        std::fprintf(stderr, "%s\n", line.c_str());
    }
    // The flight's own sound is stopped and freed (state 0); the taken one keeps its new owner.
    std::fprintf(stderr, "flight slots %d %d, taken %s playing %d, owned state %d\n", p.flightSound != nullptr,
                 p.flightSound2 != nullptr, other ? "kept" : "cleared", sndGetPlayingState(other),
                 sndGetPlayingState(owned));
}

// The pattern is anchored at both ends, so any further trace line fails the test, such as one for
// the sound the flight still owned. Only the sndp_ events are left out beforehand.
TEST(ProjectileSoundsDeathTest, FreeingDropsATakenOverSoundWithALineAndLeavesItPlaying) {
    testsupport::runFresh(freeAFlightWhoseSoundWasTakenOver,
                          "^\\{\"event\":\"owner_stale_clear\",\"frame\":77,\"source\":\"projectile_free\","
                          "\"state\":\"TAKEN\",\"slot\":\"SLOT\"\\}\n"
                          "flight slots 0 0, taken kept playing 1, owned state 0\n$");
}

} // namespace
