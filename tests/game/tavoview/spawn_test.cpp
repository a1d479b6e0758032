// Spawning on the fixture stage: the per-life reset, the starting loadout, the start pad choice, the
// multiplayer respawn with its body fade, the placement on a pad (and its turn-round switch) and the
// preload of the models thrown and launched items need.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "game/chr/chr.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "platform/config/config.h"
#include "platform/rom/rom.h"
#include "support/prop_stage.h"
#include "support/switches.h"
#include "tools/fixture/fixture_model.h"
#include "tools/fixture/fixture_setup.h"
#include "tools/fixture/fixture_stage.h"

namespace {

using namespace fixture;

constexpr const char* kSpawnSwitches[] = {"HALVO_PAD_LOOK_PI", "HALVO_DISABLE_LEVEL_INTRO", "HALVO_VERBOSE"};
constexpr float kTwoPi = 6.2831855f;

// Four start pads, one per room down the row, each looking along +z.
FxSetupOptions fourPads() {
    FxSetupOptions o = fxStageSetup();
    std::vector<std::vector<uint32_t>> intro;
    for (int k = 0; k < 4; ++k) {
        o.pads.push_back({{0, 0, float(fxstage::kLength * k + fxstage::kLength / 2)}, {0, 1, 0}, {0, 0, 1},
                          "p" + std::to_string(k + 1) + "a"});
        intro.push_back(fxIntroStartPad(int32_t(o.pads.size()) - 1));
    }
    intro.push_back(fxIntroWeapon(5, -1));
    intro.push_back(fxIntroWeapon(6, 6));
    intro.push_back(fxIntroAmmo(1, 40));
    o.intro = intro;
    return o;
}

class Spawn : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::clearSwitches(kSpawnSwitches);
        savedDeterministic_ = g_deterministic;
        g_deterministic = 1;
    }
    void TearDown() override {
        testsupport::clearSwitches(kSpawnSwitches);
        g_deterministic = savedDeterministic_;
        platformReleaseRom();
    }
    static void load(const FxSetupOptions& o, int players) {
        Image img = testsupport::standardImage();
        ASSERT_TRUE(fxPutStageSetups(img, o, o)) << img.error;
        ASSERT_EQ(testsupport::propStageBoot(img), "");
        testsupport::propStageLoad(players);
        set_cur_player(0);
        ASSERT_NE(g_CurrentPlayer, nullptr);
    }
    static int32_t startPadOf(const PlayerRecord* r) {
        for (int32_t k = 0; k < startpadcount; ++k)
            if (g_Startpad[k]->pos.x == r->collisionPos.x && g_Startpad[k]->pos.z == r->collisionPos.z) return k;
        return -1;
    }
    int32_t savedDeterministic_ = 0;
};

// The respawn skips a start pad another player stands within 1,000 units of: with the other player 900
// units beside pad c + 1, the respawn after cursor c takes pad c + 2.
TEST_F(Spawn, TheRespawnPassesOverAPadAnotherPlayerStandsNear) {
    load(fourPads(), 2);
    ASSERT_EQ(startpadcount, 4);
    for (int32_t c = 0; c < 4; ++c) {
        SCOPED_TRACE(c);
        PlayerRecord* other = g_playerPointers[1];
        ASSERT_NE(other->prop, nullptr);
        const PadRecord* near = g_Startpad[(c + 1) % 4];
        other->prop->pos = {near->pos.x + 900.0f, 0.0f, near->pos.z};
        set_cur_player(0);
        g_CurrentPlayer->spawnPadCursor = c;
        mp_respawn_handler();
        EXPECT_EQ(startPadOf(g_CurrentPlayer), (c + 2) % 4);
        EXPECT_EQ(g_CurrentPlayer->spawnPadCursor, c + 2);
    }
}

// With every pad taken the choice is random; without start pads it is 0, with nothing divided.
TEST_F(Spawn, ThePadChoiceIsRandomWhenAllAreTakenAndZeroWithoutPads) {
    load(fourPads(), 2);
    PlayerRecord* other = g_playerPointers[1];
    other->prop->pos = {0.0f, 0.0f, float(2 * fxstage::kLength)}; // within 1,000 of all four
    set_cur_player(0);
    g_CurrentPlayer->spawnPadCursor = 0;
    const int32_t pick = tavoviewGetRandomSpawnPadIndex();
    EXPECT_GE(pick, 0);
    EXPECT_LT(pick, 4);
    EXPECT_EQ(g_CurrentPlayer->spawnPadCursor, 4); // one step, then three more candidates tried
    startpadcount = 0;
    EXPECT_EQ(tavoviewGetRandomSpawnPadIndex(), 0);
}

// The respawn resets the life, gives the setup's loadout back with nothing else and stands the player
// on the floor of the pad facing a random way; a body on the prop fades in over 120 ticks from where its
// opacity stands.
TEST_F(Spawn, TheRespawnResetsTheLifeAndLoadoutAndFadesTheBodyIn) {
    load(fourPads(), 2);
    set_cur_player(0);
    PlayerRecord* r = g_CurrentPlayer;
    static ChrRecord body{};
    body.fadealpha = 51;
    r->prop->record = &body;
    r->isDead = 1;
    r->health = 0.0f;
    r->deathAnimPending = 0;
    r->deathFadeStarted = r->deathBloodDone = 1;
    r->hudHideBits = 0xFF;
    tavoinvAddInvItem(7);
    r->ammoReserve[3] = 9;
    r->ammoReserve[1] = 2;
    mission_timer = 1234;
    mp_respawn_handler();
    r->prop->record = nullptr;

    EXPECT_EQ(r->isDead, 0);
    EXPECT_EQ(r->health, 1.0f);
    EXPECT_EQ(r->deathAnimPending, 1);
    EXPECT_EQ(r->deathFadeStarted, 0);
    EXPECT_EQ(r->deathBloodDone, 0);
    EXPECT_EQ(r->hudHideBits, 0u);
    EXPECT_EQ(r->sightHideMask, 2);
    EXPECT_EQ(r->healthDisplayRow, 7);
    EXPECT_EQ(r->lifeStartTime, 1234);
    EXPECT_FALSE(tavoinvHasInvItem(7));
    EXPECT_TRUE(tavoinvHasInvItem(5));
    EXPECT_TRUE(tavoinvHasDualWeapon(6, 6));
    EXPECT_EQ(r->ammoReserve[3], 0);
    EXPECT_EQ(r->ammoReserve[1], 40);
    EXPECT_EQ(r->fallSpeed, -0.0001f);
    const int32_t pad = startPadOf(r);
    ASSERT_GE(pad, 0);
    EXPECT_EQ(r->stanTile, g_Startpad[pad]->stan);
    EXPECT_EQ(r->collisionPos.y, r->feetHeight + r->eyeStandHeight);
    EXPECT_EQ(r->prop->pos.x, r->collisionPos.x);
    EXPECT_NEAR(r->facingDir.x, -std::sin(r->yaw * kTwoPi / 360.0f), 1e-5f);
    EXPECT_NEAR(r->facingDir.z, std::cos(r->yaw * kTwoPi / 360.0f), 1e-5f);

    EXPECT_EQ(r->chrFadeElapsed, 0.0f);
    EXPECT_EQ(r->chrFadeDuration, 120.0f);
    EXPECT_EQ(r->chrFadeFrom, 0.2f);
    EXPECT_EQ(r->chrFadeTo, 1.0f);
}

// One player never takes the pad choice: every respawn stands on pad 0 and the cursor stays.
TEST_F(Spawn, OnePlayerAlwaysRespawnsOnPadZero) {
    load(fourPads(), 1);
    PlayerRecord* r = g_CurrentPlayer;
    const int32_t cursor = r->spawnPadCursor;
    for (int n = 0; n < 3; ++n) {
        mp_respawn_handler();
        EXPECT_EQ(startPadOf(r), 0);
    }
    EXPECT_EQ(r->spawnPadCursor, cursor);
}

// A pad spawn faces along the pad's look vector; HALVO_PAD_LOOK_PI turns it round.
TEST_F(Spawn, APadSpawnFacesThePadsLookAndTheSwitchTurnsItRound) {
    load(fourPads(), 1);
    const struct {
        const char* pi;
        float facingZ;
    } cases[] = {{nullptr, 1.0f}, {"0", -1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pi ? c.pi : "<unset>");
        testsupport::setSwitch("HALVO_PAD_LOOK_PI", c.pi);
        portApplySpawnStateFromPad(g_Startpad[1]);
        const PlayerRecord* r = g_CurrentPlayer;
        EXPECT_EQ(r->collisionPos.z, g_Startpad[1]->pos.z);
        EXPECT_NEAR(r->facingDir.z, c.facingZ, 1e-5f);
        EXPECT_NEAR(r->facingDir.x, 0.0f, 1e-5f);
        EXPECT_NEAR(std::cos(r->yaw * kTwoPi / 360.0f), c.facingZ, 1e-5f);
        EXPECT_EQ(r->prop->pos.z, r->collisionPos.z);
        EXPECT_EQ(r->prevCollisionPos.z, r->collisionPos.z);
    }
}

// The starting loadout: the fist, the starting weapon queued for the hands, the eye from the size.
TEST_F(Spawn, TheStartingLoadoutQueuesTheStartingWeapon) {
    load(fourPads(), 1);
    PlayerRecord* r = g_CurrentPlayer;
    mission_timer = 77;
    EXPECT_EQ(tavoviewPlayerSpawnRelated(), 175.0f);
    EXPECT_EQ(r->lifeStartTime, 77);
    EXPECT_TRUE(tavoinvHasInvItem(1));
    EXPECT_EQ(r->pendingModelItem[0], 5);
    EXPECT_EQ(r->handModelState[0], -1);
    EXPECT_EQ(r->handModelItem[0], 0);
    EXPECT_EQ(r->handModelHidden[0], 0);
    EXPECT_EQ(r->handModelHidden[1], 0);
}

// The per-life reset's values that matter to the first frames.
TEST_F(Spawn, ThePerLifeResetStartsAFreshLife) {
    load(fourPads(), 1);
    PlayerRecord* r = g_CurrentPlayer;
    r->health = 0.3f;
    r->armour = 0.5f;
    r->pitch = 20.0f;
    r->crouchPos = 0;
    r->registeredRoom = 3;
    init_player_TAVOdata();
    EXPECT_EQ(r->health, 1.0f);
    EXPECT_EQ(r->armour, 0.0f);
    EXPECT_EQ(r->pitch, -4.0f);
    EXPECT_EQ(r->pitch360, 356.0f);
    EXPECT_EQ(r->crouchPos, 2);
    EXPECT_EQ(r->registeredRoom, -1);
    EXPECT_EQ(r->damageShowTimer, -1);
    EXPECT_EQ(r->fadeDuration, -1.0f);
    EXPECT_EQ(r->fadeRed, 255);
    EXPECT_EQ(r->neckOffset, 15.0f);
    EXPECT_EQ(r->camLookAt.z, 1.0f);
    EXPECT_EQ(r->camUp.y, 1.0f);
}

// Thrown and launched items preload their projectile's model; other items load nothing.
TEST_F(Spawn, OnlyThrownAndLaunchedItemsLoadAProjectileModel) {
    load(fourPads(), 1);
    const struct {
        uint32_t item;
        int32_t model;
    } loads[] = {{26, kFxGrenadePropModel}, {25, kFxRocketPropModel}, {32, kFxRocketPropModel}};
    for (const auto& c : loads) {
        SCOPED_TRACE(c.item);
        ModelFileHeader* header = PitemZ_entries[c.model].header;
        ASSERT_NE(header, nullptr);
        const bool loaded = header->root != nullptr;
        EXPECT_EQ(weaponLoadProjectileModels(c.item), loaded ? 0 : 1);
        EXPECT_NE(header->root, nullptr);
    }
    for (uint32_t item : {0u, 1u, 4u, 30u, 49u, 0xFFFFFFFFu}) {
        SCOPED_TRACE(item);
        testing::internal::CaptureStderr();
        EXPECT_EQ(weaponLoadProjectileModels(item), 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    }
}

} // namespace
