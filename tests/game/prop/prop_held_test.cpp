// Using held items on the fixture stage: what each item does when its hand fires, the order of the two
// hands, and the punch and knife stab: reach, the line over the tiles, several chrs in one swing and
// the sound of a missed punch.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/chr/chr.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lang/lang.h"
#include "game/music/music.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/snd/snd.h"
#include "game/stan/stan.h"
#include "support/chr_body.h"
#include "support/game_sound_player.h"
#include "support/gun_stage.h"
#include "support/player_standin.h"
#include "support/prop_stage.h"
#include "support/shot_registers.h"

namespace {

// Every shot ray takes its spread from four draws of the shared generator, so the draws count the rays.
constexpr int kDrawsPerRay = 4;

// Item numbers as a hand's heldItem holds them. The first two go through chraiFistAttackHandler,
// while the pistol sends one ray for each use.
constexpr int32_t kFist = 1, kKnife = 2, kPistol = 4;

// Each test starts with idle hands and an empty on-screen list, then arms a hand with fire() or
// places targets with chr() and onScreen(). Results are read from globals: the sound list, the
// shot registers, the random generator's call count and each target's numarghs.
class UsingHeldItems : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(testsupport::propStageBoot(), "");
        testsupport::propStageLoad(1);
        langInit();
        ASSERT_TRUE(testsupport::gameSoundPlayerStart());
        set_cur_player(0);
        ASSERT_NE(g_CurrentPlayer, nullptr);
        self_ = get_curplayer_positiondata();
        ASSERT_NE(self_, nullptr);
        ASSERT_NE(self_->floorTile, nullptr);
        for (HandRecord& h : g_CurrentPlayer->hands) h.firing = 0;
        g_CurrentPlayer->unarmedModelItem = kFist;
        g_CurrentPlayer->crouchPos = g_CurrentPlayer->maxCrouchPos = 2;
        // The magnet's use sets this to 0, so starting from -1 lets a test see that it acted.
        g_CurrentPlayer->magnetHumTicks = -1;
        g_RemoteMineOwnerTriggerFlag = 0;
        onScreen({});
        testsupport::gunStageReset();
    }
    void TearDown() override {
        // The list points at props whose chr records live in this fixture, so it is emptied before
        // they go.
        onScreen({});
        g_RemoteMineOwnerTriggerFlag = 0;
        testsupport::gameSoundPlayerStop();
        testsupport::gunStageReset();
        platformReleaseRom();
    }
    // Arms one hand and leaves the other as it was. Using the item does not lower the flag: a
    // second chraiCheckUseHeldItems call acts again until the test clears it.
    static void fire(int32_t hand, int32_t item) {
        g_CurrentPlayer->hands[hand].heldItem = item;
        g_CurrentPlayer->hands[hand].firing = 1;
    }
    // The on-screen list, farthest first.
    static void onScreen(std::initializer_list<PropRecord*> props) {
        int n = 0;
        for (PropRecord* p : props) g_OnScreenPropList[n++] = p;
        // The list ends in a null, and the last-prop pointer is set to that null, one past the
        // farthest-first entries: with two props it points at entry 2.
        g_OnScreenPropList[n] = nullptr;
        g_LastOnScreenProp = &g_OnScreenPropList[n];
    }
    // A dead chr beside the player, its box `ahead` units in front of the camera (depth 2 deep) and
    // straddling the line of sight unless moved aside: a hit on it counts without reacting.
    PropRecord* chr(int i, float ahead, float aside = 0.0f) {
        // View space looks along -z. The box is 2 deep and centred one unit beyond `ahead`, so its
        // front face lies exactly at `ahead`: for 50 the centre is at -51 and the face at -50.
        models_[i].build({aside, 0.0f, -ahead - 1.0f}, 10.0f, 10.0f);
        ChrRecord& c = chrs_[i];
        // The slots are used again from case to case, so the record is cleared to bring numarghs
        // back to 0.
        c = ChrRecord{};
        c.model = &models_[i].instance;
        c.action = uint8_t(ChrAction::DEAD);
        PropRecord* p = chrpropAllocate();
        EXPECT_NE(p, nullptr);
        p->type = kPropChr;
        p->record = &c;
        // World position and tile are separate from the view-space box above: these two serve the
        // line over the tiles, the box serves the line of sight. The index keeps two targets from
        // standing on the same spot.
        p->pos = {self_->pos.x + 1.0f + float(i), self_->pos.y, self_->pos.z};
        p->floorTile = self_->floorTile;
        p->viewDepth = ahead;
        c.prop = p;
        return p;
    }
    static int32_t arghs(PropRecord* p) { return static_cast<ChrRecord*>(p->record)->numarghs; }
    // The sound numbers started by the call.
    template <typename Call>
    static std::vector<int32_t> soundsOf(Call&& call) {
        // New sounds go in at the head of the list, so those in front of the old head were started
        // by the call.
        SoundState* const before = g_sndAllocList;
        call();
        std::vector<int32_t> out;
        const BankInstrument* inst = g_musicSfxBufferPtr->instruments[0];
        // The step limit ends the walk even if the old head has left the list during the call and
        // is never met.
        int steps = 0;
        for (SoundState* s = g_sndAllocList; s && s != before && steps < 64; s = s->next, ++steps)
            for (int32_t n = 1; n <= inst->soundCount; ++n)
                if (inst->sounds[n - 1] == s->sound) out.insert(out.begin(), n);
        return out;
    }
    // Trigger pulls counted (register 0), not what the shots hit.
    static size_t shotCounts(const testsupport::ShotRegisterWatch& watch) {
        const std::vector<int32_t> raised = watch.raised();
        // A register appears once for each time it was raised, so raised values 0, 2, 0 count as
        // two shots.
        return size_t(std::count(raised.begin(), raised.end(), 0));
    }
    PropRecord* self_ = nullptr;
    // Props and the on-screen list point into these arrays, so chr() takes an index from 0 to 3
    // and a second call with the same index overwrites the first target.
    ChrRecord chrs_[4];
    testsupport::BoxModel models_[4];
};

// ---- What each item does ----

TEST_F(UsingHeldItems, EachItemDoesItsOwnThing) {
    struct Case {
        int32_t item;
        int32_t shotsCounted, rays;
        const char* call; // a stand-in call it makes, or null
    } cases[] = {
        {kPistol, 1, 1, nullptr},
        {15, 1, 5, nullptr},
        {16, 1, 5, nullptr},
        {0, 1, 0, nullptr}, // the resolver returns at once
        {95, 1, 1, nullptr},
        {3, 0, 0, nullptr},
        {26, 0, 0, nullptr},
        {29, 0, 0, nullptr},
        {33, 0, 0, nullptr},
        {88, 0, 0, nullptr},
        {32, 0, 0, "gunFireTankShell(0)"},
        {40, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        testsupport::gunStageReset();
        g_NumSmokeEntries = 0;
        fire(0, c.item);
        // Naming the item makes it count whatever its own flags say, so a 0 in the table means
        // that no shot was reported. The watch has to exist before the item is used.
        const testsupport::ShotRegisterWatch shots({c.item});
        const uint64_t draws = pcRandomGetNextCallCount();
        chraiCheckUseHeldItems();
        EXPECT_EQ(shotCounts(shots), size_t(c.shotsCounted));
        // The generator's count runs on through the cases, so only the difference matters: item 15
        // with five rays must take 4 * 5 = 20 draws.
        EXPECT_EQ(pcRandomGetNextCallCount() - draws, uint64_t(kDrawsPerRay * c.rays));
        // The tank's shell shakes the view.
        EXPECT_EQ(g_NumExplosionEntries == 6 && g_NumSmokeEntries == 6, c.call != nullptr);
        EXPECT_EQ(g_RemoteMineOwnerTriggerFlag, 0);
    }
}

TEST_F(UsingHeldItems, TheDetonatorAndTheMagnetActForTheCurrentPlayer) {
    fire(0, ITEM_DETONATOR);
    EXPECT_EQ(soundsOf([] { chraiCheckUseHeldItems(); }), std::vector<int32_t>{243});
    EXPECT_EQ(g_RemoteMineOwnerTriggerFlag, 1);
    fire(0, 60);
    const uint64_t draws = pcRandomGetNextCallCount();
    chraiCheckUseHeldItems();
    EXPECT_EQ(g_CurrentPlayer->magnetHumTicks, 0);
    EXPECT_EQ(pcRandomGetNextCallCount(), draws) << "no ray";
}

TEST_F(UsingHeldItems, OnlyFiringHandsActHandZeroFirst) {
    fire(0, 15);
    fire(1, kPistol);
    testsupport::ShotRegisterWatch shots;
    const uint64_t draws = pcRandomGetNextCallCount();
    chraiCheckUseHeldItems();
    EXPECT_EQ(shotCounts(shots), 2u);
    // Five rays from item 15 and one from the pistol make 4 * 6 = 24 draws.
    EXPECT_EQ(pcRandomGetNextCallCount() - draws, uint64_t(kDrawsPerRay * 6));
    g_CurrentPlayer->hands[0].firing = 0;
    // Drops the two shots already seen, so that the next count is hand 1's alone.
    shots.reset();
    chraiCheckUseHeldItems();
    EXPECT_EQ(shotCounts(shots), 1u);
}

// ---- The punch and the knife ----

TEST_F(UsingHeldItems, TheFistReachesFiftyUnitsOrAHundredWithTheSniperRifle) {
    // Both limits are inclusive: 50 and 100 still hit. The distance of 60 tells the two reaches
    // apart.
    struct Case {
        float ahead;
        int32_t unarmed;
        bool hit;
    } cases[] = {
        {40.0f, kFist, true},   {50.0f, kFist, true},   {60.0f, kFist, false},
        {60.0f, 17, true},      {100.0f, 17, true},     {110.0f, 17, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.ahead) + " ahead, unarmed item " + std::to_string(c.unarmed));
        g_CurrentPlayer->unarmedModelItem = c.unarmed;
        PropRecord* target = chr(0, c.ahead);
        onScreen({target});
        // The item passed is the fist in every case; the reach follows unarmedModelItem, set
        // above.
        const std::vector<int32_t> sounds = soundsOf([] { chraiFistAttackHandler(0, kFist); });
        EXPECT_EQ(arghs(target), c.hit ? 1 : 0);
        EXPECT_EQ(sounds, c.hit ? std::vector<int32_t>{} : std::vector<int32_t>{105});
        chrpropFree(target);
    }
}

TEST_F(UsingHeldItems, OnlyChrsInFrontAndReachableOverTheTilesArePunched) {
    StanTile* elsewhere = nullptr;
    // Any chr slot's prop on a tile other than the player's will do; the first one found ends the
    // search.
    for (int i = 0; i < g_NumChrSlots && !elsewhere; ++i)
        if (g_ChrSlots[i].prop && g_ChrSlots[i].prop->floorTile != self_->floorTile)
            elsewhere = g_ChrSlots[i].prop->floorTile;
    ASSERT_NE(elsewhere, nullptr) << "the guard stands in another room";
    // Each case spoils one thing about a target 30 ahead, which is well within the fist's reach. A
    // null function stands for the box moved 20 aside.
    struct Case {
        const char* name;
        void (*spoil)(PropRecord* p, StanTile* elsewhere);
    } cases[] = {
        {"500 deep in the view", [](PropRecord* p, StanTile*) { p->viewDepth = 500.0f; }},
        {"beside the line of sight", nullptr},
        {"behind the wall", [](PropRecord* p, StanTile*) { p->pos.x += 100000.0f; }},
        {"on a tile the line does not end on", [](PropRecord* p, StanTile* t) { p->floorTile = t; }},
        {"a player's body without a record", [](PropRecord* p, StanTile*) {
             p->type = kPropPlayer;
             p->record = nullptr;
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PropRecord* target = c.spoil ? chr(0, 30.0f) : chr(0, 30.0f, 20.0f);
        // Taken before the spoiling, because the last case clears target->record and arghs() would
        // then read through null.
        ChrRecord* record = static_cast<ChrRecord*>(target->record);
        if (c.spoil) c.spoil(target, elsewhere);
        onScreen({target});
        chraiFistAttackHandler(0, kFist);
        EXPECT_EQ(record->numarghs, 0);
        chrpropFree(target);
    }
}

TEST_F(UsingHeldItems, OneSwingHitsEveryChrInReach) {
    PropRecord* far = chr(0, 45.0f);
    PropRecord* nearer = chr(1, 20.0f);
    onScreen({far, nearer});
    // A marker value put in beforehand, so that hitHookRan() can tell whether the hits' hook has
    // run.
    g_DebugHitTextureNum = testsupport::kNoHitTexture;
    const std::vector<int32_t> sounds = soundsOf([] { chraiFistAttackHandler(1, kFist); });
    EXPECT_EQ(arghs(far), 1);
    EXPECT_EQ(arghs(nearer), 1);
    EXPECT_TRUE(sounds.empty()) << "something was hit";
    EXPECT_TRUE(testsupport::hitHookRan()) << "the hits' hook ran";
}

TEST_F(UsingHeldItems, AMissedPunchIsHeardAMissedStabIsNot) {
    // SetUp left the on-screen list empty, so both attacks here have nothing to hit.
    fire(0, kFist);
    EXPECT_EQ(soundsOf([] { chraiCheckUseHeldItems(); }), std::vector<int32_t>{105});
    fire(0, kKnife);
    const testsupport::ShotRegisterWatch shots({kFist, kKnife});
    EXPECT_TRUE(soundsOf([] { chraiCheckUseHeldItems(); }).empty());
    EXPECT_EQ(shotCounts(shots), 0u) << "close combat counts no shot";
}

TEST_F(UsingHeldItems, TheHitPartFollowsTheCrouch) {
    struct Case {
        int32_t crouch;
        int32_t counted; // the register the hit part counts under
    } cases[] = {{2, 2}, {1, 3}, {0, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.crouch);
        g_CurrentPlayer->crouchPos = g_CurrentPlayer->maxCrouchPos = c.crouch;
        PropRecord* target = chr(0, 30.0f);
        onScreen({target});
        // The knife's own flags keep it out of the statistics; made to count, it shows the part's register.
        const testsupport::ShotRegisterWatch shots({kKnife});
        chraiFistAttackHandler(0, kKnife);
        // The whole list is compared, so the stab must raise the part's register exactly once and
        // no other, register 0 for shots included.
        EXPECT_EQ(shots.raised(), std::vector<int32_t>{c.counted});
        chrpropFree(target);
    }
}

} // namespace
