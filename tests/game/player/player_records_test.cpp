// Player records and the current player: creation from the stage bank, the count, the lookup by prop,
// the shuffled order and its draws, the spawn-pad cursors, held-weapon models and objects, and the
// favourite weapons at the end of a stage.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/chr/chr.h"
#include "game/front/front_rules.h"
#include "game/lv/lv.h"
#include "game/memp/memp.h"
#include "game/ob/ob.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/player/player_local.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/setup/setup.h"
#include "game/vi/vi.h"
#include "support/prop_stage.h"
#include "tools/fixture/fixture_stage.h"
#include "tools/fixture/fixture_model.h"
#include "support/standard_image.h"
#include "support/text_lines.h"
#include "tests/game/lv/lv_stage.h"

namespace {

using testsupport::countOf;

// Each test starts on a fresh stage with the record pointers cleared, so no player exists until
// the test calls players(). The pointers are globals, so they are cleared again afterwards and
// cannot carry a dead record into a later test.
class PlayerRecords : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lvtest::freshStage());
        reset_play_data_ptrs();
    }
    void TearDown() override { reset_play_data_ptrs(); }
    // Records as a stage start makes them: the stage bank emptied first.
    static void players(int32_t count) {
        mempResetBank(MEMP_BANK_STAGE);
        // Emptying the bank gives up the memory of the earlier records, so the pointers to them
        // are dropped before new ones are made. A test may call players() several times, but it
        // has to fetch its pointers and references again after each call.
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(count);
    }
};

TEST_F(PlayerRecords, TheTitleStageMakesOneRecordWithTheVideoLayersView) {
    // Four different numbers, so that a mix-up of left with top or of position with size would
    // show in the checks below.
    viSetViewPosition(12, 34);
    viSetViewSize(296, 180);
    // A count of 0 still yields one record, and getPlayerCount() then gives 1, not the 0 passed
    // in.
    players(0);
    EXPECT_EQ(getPlayerCount(), 1);
    ASSERT_NE(g_CurrentPlayer, nullptr);
    EXPECT_EQ(g_CurrentPlayer, g_playerPointers[0]);
    EXPECT_EQ(g_playerPerm, &g_playerPlayerData[0]);
    EXPECT_EQ(get_cur_playernum(), 0);
    int16_t w = 0, h = 0, l = 0, t = 0;
    playerGetCurrentView(&w, &h, &l, &t);
    EXPECT_EQ(w, 296);
    EXPECT_EQ(h, 180);
    EXPECT_EQ(l, 12);
    EXPECT_EQ(t, 34);
    // A counted stage keeps the record's own rectangle.
    players(1);
    // The test has not touched the video layer since, so 100 by 100 at 0, 0 can only come from the
    // record.
    playerGetCurrentView(&w, &h, &l, &t);
    EXPECT_EQ(w, 100);
    EXPECT_EQ(h, 100);
    EXPECT_EQ(l, 0);
    EXPECT_EQ(t, 0);
}

TEST_F(PlayerRecords, TheCountIsTheRecordsMadeAndNoneBeforeTheFirstStage) {
    // SetUp has cleared the pointers and players() has not run yet, which is the state before the
    // first stage.
    EXPECT_EQ(getPlayerCount(), 0);
    EXPECT_EQ(g_CurrentPlayer, nullptr);
    for (int32_t n = 1; n <= 4; ++n) {
        players(n);
        EXPECT_EQ(getPlayerCount(), n);
        for (int32_t p = 0; p < 4; ++p) {
            // One comparison covers both halves: for n = 2, slots 0 and 1 must be set and slots 2
            // and 3 must be null.
            EXPECT_EQ(g_playerPointers[p] != nullptr, p < n) << "player " << p << " of " << n;
            if (p < n) { EXPECT_TRUE(mempPtrIsInBank(g_playerPointers[p], MEMP_BANK_STAGE, sizeof(PlayerRecord))); }
        }
    }
}

// The values a new record starts with, one field of each kind; the rest is zero.
TEST_F(PlayerRecords, ANewRecordHoldsItsCreationValues) {
    players(1);
    const PlayerRecord& r = *g_playerPointers[0];
    EXPECT_EQ(r.camLookAt.z, 1.0f);
    EXPECT_EQ(r.camUp.y, 1.0f);
    EXPECT_EQ(r.crouchPos, 2);
    EXPECT_EQ(r.collisionEnabled, 1);
    EXPECT_EQ(r.health, 1.0f);
    EXPECT_EQ(r.armour, 0.0f);
    EXPECT_EQ(r.damageShowTimer, -1);
    EXPECT_EQ(r.autoAimYHold, -1);
    EXPECT_EQ(r.pitch, -4.0f);
    EXPECT_EQ(r.pitch360, 0.0f);
    EXPECT_EQ(r.chrFadeDuration, -1.0f);
    EXPECT_EQ(r.watchPosePosition.z, -25.0f);
    // The floats are compared exactly, without a tolerance, so a value such as 9.999998f must not
    // be tidied to 10 on either side.
    EXPECT_EQ(r.smoothPosAcc.z, 9.999998f);
    EXPECT_EQ(r.fadeToBlue, 255);
    EXPECT_EQ(r.fadeAlpha, 0.0f);
    EXPECT_EQ(r.fadeDuration, -1.0f);
    EXPECT_EQ(r.deathAnimPending, 1);
    EXPECT_EQ(r.headUpAcc.y, 14.285716f);
    // The arrays are copied into vectors so that one comparison covers all four entries and a
    // failure prints them.
    for (const PlayerViewport& v : r.viewports) {
        EXPECT_EQ(std::vector<int16_t>(v.scale, v.scale + 4), (std::vector<int16_t>{640, 480, 511, 0}));
        EXPECT_EQ(std::vector<int16_t>(v.trans, v.trans + 4), (std::vector<int16_t>{640, 480, 511, 0}));
    }
    EXPECT_EQ(r.weaponShade[2], 255);
    EXPECT_EQ(r.weaponShade[3], 0);
    EXPECT_EQ(r.crosshairAngles.y, -3.1415927f);
    EXPECT_EQ(r.baseRoom, -1);
    EXPECT_EQ(r.c_perspfovy, 46.0f);
    EXPECT_EQ(r.c_lodscalezu32, 65536u);
    EXPECT_EQ(r.screenBox[2], 320.0f);
    EXPECT_EQ(r.screenBox[3], 240.0f);
    EXPECT_EQ(r.zoomTo, 60.0f);
    // The record keeps more than one field of view: c_perspfovy starts at 46, while the one read
    // here starts at 60, the same as zoomTo.
    EXPECT_EQ(playerGetCurrentFovY(), 60.0f);
    EXPECT_EQ(playerGetCurrentAspect(), 1.3333334f);
    EXPECT_EQ(r.bottomMsgTimer, -1);
    EXPECT_EQ(r.healthDisplayRow, 7);
    EXPECT_EQ(r.damageDisplayRow, 7);
    EXPECT_EQ(r.recentKillTimes[3], -1);
    EXPECT_EQ(r.maxCrouchPos, 2);
    EXPECT_EQ(r.registeredRoom, 0);
    EXPECT_EQ(r.unarmedModelItem, 1);
    EXPECT_EQ(r.armourScale, 1.0f);
    EXPECT_EQ(r.pendingModelItem[1], -1);
    EXPECT_EQ(r.controlStyle.settled, 1);
    EXPECT_EQ(r.controlStyle.selected, 0);
    // These two are globals and not fields of the record, so one value serves all the players.
    EXPECT_EQ(g_VisibleToGuardsFlag, 1);
    EXPECT_EQ(obj_collision_flag, 1);
}

TEST_F(PlayerRecords, ThePlayerOfAPropIsFoundAmongTheRecordsBelowTheCount) {
    // Blank props are enough: they hold the same contents, so the lookup can only tell them apart
    // by address.
    PropRecord props[4] = {};
    PropRecord stranger{};
    for (int32_t n = 1; n <= 4; ++n) {
        SCOPED_TRACE(n);
        // Records past the count are null: looking at one would fault.
        players(n);
        for (int32_t p = 0; p < n; ++p) g_playerPointers[p]->prop = &props[p];
        // For n = 2, props[0] and props[1] give 0 and 1, while props[2] and props[3], which belong
        // to no record, give -1.
        for (int32_t p = 0; p < 4; ++p) EXPECT_EQ(getPlayerPointerIndex(&props[p]), p < n ? p : -1);
        EXPECT_EQ(getPlayerPointerIndex(&stranger), -1);
        // Each record below the count has been given a prop, so null matches none of them.
        EXPECT_EQ(getPlayerPointerIndex(nullptr), -1);
    }
    reset_play_data_ptrs();
    EXPECT_EQ(getPlayerPointerIndex(&props[0]), -1);
}

// The shuffle walks i = 0, 1, 2 and swaps entry i with i + draw mod (4 - i), three draws whatever the
// count.
TEST_F(PlayerRecords, TheShuffleTakesThreeDrawsAndIsAForwardFisherYates) {
    for (int32_t n : {1, 4}) {
        for (uint64_t seed : {uint64_t(1), uint64_t(0x12345678), uint64_t(0xBEEF)}) {
            SCOPED_TRACE(testing::Message() << n << " players, seed " << seed);
            players(n);
            randomSetSeed(seed);
            // The expected order is worked out on a copy of the seed, which leaves the game's own
            // generator where it was for the real shuffle.
            uint64_t copy = g_randomSeed;
            // The expected order starts from 0, 1, 2, 3 on each pass, so the result of the
            // previous seed must not carry over.
            int32_t want[4] = {0, 1, 2, 3};
            for (uint32_t i = 0; i < 3; ++i) {
                // Entry i is swapped with itself or a later one, and after i = 2 the last entry is
                // settled, so no fourth draw is needed. A draw of 10 at i = 1 gives j = 1 + 10 % 3
                // = 2. The unsigned cast keeps the remainder from going negative.
                const uint32_t j = i + uint32_t(randomGetNextFrom(&copy)) % (4 - i);
                std::swap(want[i], want[j]);
            }
            // Read after the predicted draws, so that whatever those do to the counter is not
            // taken for the shuffle's own.
            const uint64_t before = pcRandomGetNextCallCount();
            shuffle_player_ids();
            EXPECT_EQ(pcRandomGetNextCallCount() - before, 3u);
            EXPECT_EQ(std::vector<int32_t>(array_PLAYER_IDs, array_PLAYER_IDs + 4),
                      std::vector<int32_t>(want, want + 4));
            // Equal seeds show that the shuffle draws from the shared generator and leaves it
            // exactly three steps further on.
            EXPECT_EQ(g_randomSeed, copy);
        }
    }
}

TEST_F(PlayerRecords, TheOrderSkipsAbsentPlayersAndCountsThoseAhead) {
    players(2);
    const int32_t order[4] = {3, 1, 0, 2}; // 3 and 2 have no record
    // The order is written by hand in place of a shuffle, with the absent players at both ends, so
    // that skipping is tested before and after the present ones.
    std::copy(order, order + 4, array_PLAYER_IDs);
    // Without 3 and 2 the order reads 1, 0, so n = 0 gives player 1 and n = 1 gives player 0. Any
    // larger n tried here runs out of players and gives 0.
    const struct {
        int32_t n, nth;
    } nths[] = {{0, 1}, {1, 0}, {2, 0}, {3, 0}, {7, 0}};
    for (const auto& c : nths) EXPECT_EQ(get_nth_player_from_shuffled(c.n), c.nth) << "n " << c.n;
    // The rank is the number of present players ahead in the order. Player 1 has only the absent 3
    // before it and gets 0, player 0 has one ahead, and the absent 2 has both. Player 9 is not in
    // the order, so the whole of it is counted and gives 2.
    const struct {
        int32_t player, rank;
    } ranks[] = {{3, 0}, {1, 0}, {0, 1}, {2, 2}, {9, 2}};
    for (const auto& c : ranks) EXPECT_EQ(playerGetShuffledRank(c.player), c.rank) << "player " << c.player;
}

// A stage load with two players: each record takes the stage's random byte in turn.
TEST_F(PlayerRecords, PlayersTakeConsecutiveSpawnPadCursorsFromTheStagesRandomByte) {
    ASSERT_EQ(testsupport::bootImage(testsupport::standardImage()), "");
    // SetUp made its stage before the image was booted, so a fresh one is made on top of it.
    ASSERT_TRUE(lvtest::freshStage());
    for (uint64_t seed : {uint64_t(7), uint64_t(0x5150)}) {
        SCOPED_TRACE(seed);
        randomSetSeed(seed);
        uint64_t copy = g_randomSeed;
        // The prediction takes the first draw after seeding as the stage's byte, cut to 0 to 255.
        // A draw added earlier in the load would break it.
        const int32_t first = int32_t(uint32_t(randomGetNextFrom(&copy)) & 0xFF);
        mempResetBank(MEMP_BANK_STAGE);
        obBlankResourcesLoadedInBank(MEMP_BANK_STAGE);
        reset_play_data_ptrs();
        // The records have to exist before the load, because the load hands each of them its
        // spawn-pad cursor.
        init_player_data_ptrs_construct_viewports(2);
        // What the load prints is swallowed and not checked.
        testing::internal::CaptureStderr();
        lvlStageLoad(lvtest::kFixtureStage);
        testing::internal::GetCapturedStderr();
        ASSERT_EQ(getPlayerCount(), 2);
        // Then each start pad choice moved its cursor on by the pads it tried: player 0's first was free,
        // player 1's first lay within reach of player 0, so it tried the next as well.
        EXPECT_EQ(g_playerPointers[0]->spawnPadCursor, first + 1);
        EXPECT_EQ(g_playerPointers[1]->spawnPadCursor, first + 1 + 2);
        // The byte moves on by one for each player, whatever number of pads they try. With a first
        // byte of 10, player 0 takes 10 and ends at 11, player 1 takes 11 and ends at 13, and the
        // byte itself stands at 12.
        EXPECT_EQ(random_byte, first + 2);
        lvlUnloadStageTextData();
    }
}

TEST_F(PlayerRecords, ABankWithRoomForOneRecordLeavesTheLaterPlayersOut) {
    // A full stage bank borrows from the permanent one: fill the first and leave the second room for one.
    mempResetBank(MEMP_BANK_STAGE);
    // The record's size rounded up to a multiple of 16, so a size of 100 would count as (100 + 15)
    // & ~15 = 112.
    const uint32_t record = (uint32_t(sizeof(PlayerRecord)) + 15) & ~15u;
    ASSERT_NE(mempAllocBytesInBank(mempGetBankSizeLeft(MEMP_BANK_STAGE), MEMP_BANK_STAGE), nullptr);
    const uint32_t left = mempGetBankSizeLeft(MEMP_BANK_PERMANENT);
    // The sizes are unsigned, so the subtraction below would wrap round to a huge number if the
    // bank were nearly full. This check rules that out.
    ASSERT_GT(left, 2 * record);
    // Leaves the rounded size of one record and 16 bytes over, too little for a second.
    ASSERT_NE(mempAllocBytesInBank(left - record - 16, MEMP_BANK_PERMANENT), nullptr);
    reset_play_data_ptrs();
    testing::internal::CaptureStderr();
    init_player_data_ptrs_construct_viewports(4);
    const std::string err = testing::internal::GetCapturedStderr();
    // Three of the four players are missing, yet one message is expected: the shortage is reported
    // once, not for each player left out.
    EXPECT_EQ(countOf(err, "[PLAYER]"), 1u) << err;
    // The count follows the records that were made, not the number asked for.
    EXPECT_EQ(getPlayerCount(), 1);
    EXPECT_NE(g_playerPointers[0], nullptr);
    for (int p = 1; p < 4; ++p) EXPECT_EQ(g_playerPointers[p], nullptr) << p;
}

TEST_F(PlayerRecords, WithoutACurrentPlayerEveryRoutineReturnsAtOnce) {
    ASSERT_EQ(g_CurrentPlayer, nullptr);
    int16_t w = 7, h = 7, l = 7, t = 7;
    playerGetCurrentView(&w, &h, &l, &t);
    // The four outputs start at 7 and must be left alone, so their sum stays 28.
    EXPECT_EQ(w + h + l + t, 28);
    // Without a record the setters leave nothing to read back, so getting past them without a
    // fault is the check.
    set_cur_player_screen_size(1, 2);
    set_cur_player_viewport_size(3, 4);
    set_cur_player_fovy(10);
    set_cur_player_aspect(2);
    EXPECT_EQ(currentPlayerGetProp(), nullptr);
    EXPECT_EQ(currentPlayerGetCollisionPos(), nullptr);
    currentPlayerFlagHeldWeaponObject(0);
    EXPECT_EQ(currentPlayerMakeHeldWeaponObject(1), 1);
    set_favorite_weapon_for_every_player();
}

TEST_F(PlayerRecords, HeldWeaponModels) {
    // The items are chosen on both sides of each change between having a model and having none,
    // such as 1 and 2 or 88 and 89. The last is what an item of -1 becomes as an unsigned number,
    // and it has no model either.
    const struct {
        uint32_t item;
        int32_t model;
    } cases[] = {{0, -1},  {1, -1},  {2, 186}, {3, 209},  {22, 187}, {23, -1},          {24, 185},
                 {29, 199}, {30, -1}, {87, -1}, {88, 333}, {89, -1},  {0xFFFFFFFFu, -1}};
    for (const auto& c : cases) EXPECT_EQ(getPropForHeldItem(c.item), c.model) << "item " << c.item;
}

// The current player's body: the fixture stage's guard behind the player's prop, its hands emptied. The
// fixture's gun model stands in for the held-weapon models of items 2 and 88.
class HeldWeaponObject : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(testsupport::propStageBoot(), "");
        testsupport::propStageLoad(1);
        chr_ = chrFindByLiteralId(fixture::fxstage::kGuardChrnum);
        ASSERT_NE(chr_, nullptr);
        // The loop takes references so that it clears the guard's own slots. A prop left in a slot
        // would make that hand count as full.
        for (PropRecord*& held : chr_->weaponprops) {
            if (held) chrpropDetach(held);
            held = nullptr;
        }
        // Loaded first, so that its row has a header for the two borrowed rows to share.
        modelLoad(fixture::kFxGunPropModel);
        // The order of the rows matters: TearDown puts saved_[0] back into row 186 and saved_[1]
        // into row 333.
        for (int32_t row : {186, 333}) {
            saved_.push_back(PitemZ_entries[row].header);
            PitemZ_entries[row].header = PitemZ_entries[fixture::kFxGunPropModel].header;
        }
        body_.type = 6;
        // The prop carries the guard as its record, so what the player holds ends up in the
        // guard's hands, where the tests look for it.
        body_.record = chr_;
        g_CurrentPlayer->prop = &body_;
    }
    void TearDown() override {
        // The model table is global, so the borrowed headers are taken out again before another
        // test can use them.
        PitemZ_entries[186].header = saved_[0];
        PitemZ_entries[333].header = saved_[1];
        reset_play_data_ptrs();
        platformReleaseRom();
    }
    static WeaponObject* weaponIn(ChrRecord* chr, int hand) {
        PropRecord* p = chr->weaponprops[hand];
        // A prop's record depends on its type, so the type is checked before the cast. An empty
        // hand or a prop of another type gives null.
        return p && p->type == 4 ? static_cast<WeaponObject*>(p->record) : nullptr;
    }
    ChrRecord* chr_ = nullptr;
    PropRecord body_{};
    std::vector<ModelFileHeader*> saved_;
};

TEST_F(HeldWeaponObject, AnEmptyHandWithAHeldModelGetsItsObject) {
    PropRecord held{};
    const struct {
        const char* name;
        uint32_t hand;
        bool holding;
        int32_t item;
        // What the call returns: 1 when the hand was already full, otherwise the item's number,
        // whether or not an object was made.
        int32_t result;
        int32_t model; // of the object made, -1 none
    } cases[] = {
        {"already holding", 1, true, 2, 1, -1},
        {"no model for 23", 0, false, 23, 23, -1},
        {"no model for 40", 1, false, 40, 40, -1},
        {"right hand", 0, false, 2, 2, 186},
        {"left hand", 1, false, 88, 88, 333},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (PropRecord*& p : chr_->weaponprops) {
            // Objects made by earlier cases are detached properly. The blank prop was only written
            // into its slot and never attached, so it is simply dropped.
            if (p && p != &held) chrpropDetach(p);
            p = nullptr;
        }
        if (c.holding) chr_->weaponprops[c.hand] = &held;
        g_CurrentPlayer->hands[c.hand].heldItem = c.item;
        EXPECT_EQ(currentPlayerMakeHeldWeaponObject(c.hand), c.result);
        // Item 2 has a model, so the full hand is the only reason that nothing new is made.
        if (c.holding) {
            EXPECT_EQ(chr_->weaponprops[c.hand], &held);
            continue;
        }
        WeaponObject* made = weaponIn(chr_, int(c.hand));
        if (c.model < 0) {
            EXPECT_EQ(made, nullptr);
            continue;
        }
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->base.modelnum, c.model);
        EXPECT_EQ(made->weaponnum, c.item);
        // This flag bit is set on the object for hand 1 and stays clear for hand 0.
        EXPECT_EQ(made->base.flags & 0x10000000u, c.hand == 1 ? 0x10000000u : 0u);
        EXPECT_EQ(weaponIn(chr_, 1 - int(c.hand)), nullptr);
    }
    // A player whose prop carries no body makes nothing.
    body_.record = nullptr;
    EXPECT_EQ(currentPlayerMakeHeldWeaponObject(0), 0);
}

TEST_F(HeldWeaponObject, FlaggingMarksTheObjectInThatHandToBeFreed) {
    g_CurrentPlayer->hands[1].heldItem = 88;
    ASSERT_EQ(currentPlayerMakeHeldWeaponObject(1), 88);
    WeaponObject* left = weaponIn(chr_, 1);
    ASSERT_NE(left, nullptr);
    const uint32_t before = left->base.runtimeflags;
    // Hand 0 is empty, so this call has nothing to mark and must not reach over to the other hand.
    currentPlayerFlagHeldWeaponObject(0);
    EXPECT_EQ(left->base.runtimeflags, before);
    currentPlayerFlagHeldWeaponObject(1);
    // The object is only marked and stays in the hand. Comparing with the earlier flags shows that
    // one bit was added and the others were kept.
    EXPECT_EQ(left->base.runtimeflags, before | 0x04u);
}

TEST_F(PlayerRecords, EachPlayersFavouriteWeaponIsStoredAndTheCurrentPlayerKept) {
    players(3);
    // Player 0's pair 7, 7 wins with 300 ticks over 100. Player 1's single entry sits in slot 4,
    // so the search has to go beyond the first slots.
    g_playerPointers[0]->heldTimes[0] = HeldTimeEntry{5, 0, 100};
    g_playerPointers[0]->heldTimes[1] = HeldTimeEntry{7, 7, 300};
    g_playerPointers[1]->heldTimes[4] = HeldTimeEntry{3, 0, 20};
    // Entries without a right-hand item get -1 ticks, which puts them below any time really held.
    // Player 2 is left with nothing but such entries.
    for (PlayerRecord* r : {g_playerPointers[0], g_playerPointers[1], g_playerPointers[2]})
        for (HeldTimeEntry& e : r->heldTimes)
            if (e.rightItem == 0) e.ticks = -1;
    set_cur_player(2);
    // The -1 marks rows that were not written. Player 2 has no weapon and gets 0, 0, while row 3
    // has no player and keeps -1, -1.
    for (auto& pair : array_favweapon) pair[0] = pair[1] = -1;
    set_favorite_weapon_for_every_player();
    const int32_t want[4][2] = {{7, 7}, {3, 0}, {0, 0}, {-1, -1}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(array_favweapon[i][0], want[i][0]) << i;
        EXPECT_EQ(array_favweapon[i][1], want[i][1]) << i;
    }
    EXPECT_EQ(get_cur_playernum(), 2);
    EXPECT_EQ(g_CurrentPlayer, g_playerPointers[2]);
}

TEST_F(PlayerRecords, TheViewSettersWriteTheCurrentRecord) {
    players(2);
    // Player 1 is made current so that a setter writing to the first record by mistake would show
    // in the checks on player 0.
    set_cur_player(1);
    set_cur_player_screen_size(159, 109);
    set_cur_player_viewport_size(161, 121);
    set_cur_player_fovy(45.5f);
    set_cur_player_aspect(1.5f);
    const PlayerRecord& r = *g_playerPointers[1];
    EXPECT_EQ(r.viewWidth, 159);
    EXPECT_EQ(r.viewHeight, 109);
    // Despite its name, set_cur_player_viewport_size() sets the position: 161 and 121 arrive as
    // left and top.
    EXPECT_EQ(r.viewLeft, 161);
    EXPECT_EQ(r.viewTop, 121);
    EXPECT_EQ(get_cur_player_fovy(), 45.5f);
    EXPECT_EQ(playerGetCurrentAspect(), 1.5f);
    // Still the creation values, so player 0's record was not touched.
    EXPECT_EQ(g_playerPointers[0]->viewWidth, 100);
    EXPECT_EQ(g_playerPointers[0]->fovY, 60.0f);
    // The control style belongs to the record.
    cur_player_set_control_type(3);
    set_cur_player(0);
    EXPECT_EQ(cur_player_get_control_type(), 0);
    set_cur_player(1);
    EXPECT_EQ(cur_player_get_control_type(), 3);
}

TEST_F(PlayerRecords, TheMultiplayerMenuHoldsBackActionsAndCountsWhileItsDelayRuns) {
    // Actions are held back only with two players and the menu open. A solo player's menu flag
    // does not stop actions but still counts as a menu up. During the closing delay of 60 the
    // player may act again, although the menu still counts as up.
    const struct {
        const char* name;
        int32_t players, open, delay;
        int32_t mayAct, menuUp;
    } cases[] = {
        {"solo, menu flag set", 1, 1, 0, 1, 1}, {"two, closed", 2, 0, 0, 1, 0}, {"two, open", 2, 1, 0, 0, 1},
        {"two, closing", 2, 0, 60, 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        players(c.players);
        // Set after players(), which makes new records and would lose these values.
        g_CurrentPlayer->mpMenuOpen = c.open;
        g_CurrentPlayer->mpMenuCloseDelay = c.delay;
        EXPECT_EQ(disablePlayerActionsWhenPausedOrInMpMenu(), c.mayAct);
        EXPECT_EQ(mpwatchPlayerMenuActive(), c.menuUp);
    }
}

} // namespace
