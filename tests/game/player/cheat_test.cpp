// The cheats: the per-player ring of presses with its shoulder rule, matching by context, on and off per
// player, the effects of the table's rows, the save-folder unlocks and the menu texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/cheat_table.h"
#include "formats/text_bank_format.h"
#include "game/chr/chr.h"
#include "game/deb/debmenu.h"
#include "game/gun/gun.h"
#include "game/joy/joy.h"
#include "game/lang/lang.h"
#include "game/lv/lv.h"
#include "game/player/player.h"
#include "game/player/player_local.h"
#include "game/tavoview/tavoview.h"
#include "support/mp_settings.h"
#include "support/hud_messages.h"
#include "support/inventory.h"
#include "support/save_folder.h"
#include "tests/game/tavoview/tavoview_players.h"

namespace {

using namespace cheatfmt::buttons;
// The ids the tests expect run from 45056 (44 * 1024) to 45123, indices 0 to 67 of this bank, so
// the 128 texts built in SetUp cover them.
constexpr int kCheatBank = 44;
constexpr int32_t kPlayStage = 34;

// Cheats act on globals as well as on the player records, so SetUp and TearDown both put those
// globals back to neutral values. A test that sets a global not listed there has to undo it
// itself.
class Cheats : public tavoviewtest::Players {
protected:
    void SetUp() override {
        Players::SetUp();
        savedStage_ = g_CurrentStageToLoad;
        g_CurrentStageToLoad = kPlayStage;
        initCheatTextBuffer();
        joyResetForTest();
        testsupport::mpSetupReset();
        testsupport::hudMessagesReset();
        selected_folder_num = 0;
        tavoinvSetAllGunsFlag(0);
        tavoviewSetVisibleToGuardsFlag(1);
        set_debug_fast_tavo_flag(0);
        setAnimationRate(1.0f);
        // Bank 44 with each text reading its own id.
        std::vector<std::string> texts(128);
        // Text 15 of the bank reads "45071", so comparing a shown message with text(45071) tells
        // exactly which id the cheat code asked for.
        for (int i = 0; i < 128; ++i) texts[size_t(i)] = std::to_string(textbankfmt::textId(kCheatBank, i));
        bank_ = textbankfmt::build(texts);
        langSetBank(kCheatBank, bank_.data(), uint32_t(bank_.size()));
    }
    void TearDown() override {
        langSetBank(kCheatBank, nullptr, 0);
        initCheatTextBuffer();
        joyResetForTest();
        testsupport::mpSetupReset();
        tavoinvSetAllGunsFlag(0);
        tavoviewSetVisibleToGuardsFlag(1);
        set_debug_fast_tavo_flag(0);
        setAnimationRate(1.0f);
        g_CurrentStageToLoad = savedStage_;
        Players::TearDown();
    }

    // The controller of `player` this frame: buttons held and buttons that went down.
    static void pad(int player, uint16_t held, uint16_t pressed) {
        ContData* ring = joyGetContData(joyGetContDataIndex());
        ring->forcedCount = 4;
        ring->samples[ring->newestConsumed][player].buttons = held;
        ring->pressed[player] = pressed;
    }
    // One frame of the player's cheat input.
    static void frame(int player, uint16_t held, uint16_t pressed) {
        // Cheat input is read for the current player, and that player stays current after the
        // frame; a test that then asks about another player must switch first.
        set_cur_player(player);
        pad(player, held, pressed);
        cheat_buttons_mp_related();
    }
    // One entry of a sequence: its shoulders already held, its button pressed, then released.
    static void press(int player, uint16_t mask) {
        const uint16_t shoulders = mask & cheatfmt::kShoulders;
        // For L|R|CD the first frame holds all three and reports just CD as newly pressed; the
        // second keeps L and R held with CD up.
        frame(player, mask, uint16_t(mask & ~shoulders));
        frame(player, shoulders, 0);
    }
    // The default of -1 matches no index, so the sequence goes in as the table has it; an index
    // from 0 to 9 spoils that one press.
    static void enter(int player, int id, int changedPress = -1) {
        const cheatfmt::CheatSequenceRow* row = cheatfmt::cheatSequenceFor(id);
        ASSERT_NE(row, nullptr) << id;
        for (int i = 0; i < cheatfmt::kPresses; ++i) {
            uint16_t m = row->masks[i];
            // The shoulders stay and the face button becomes B where the entry had A, and A
            // otherwise. The press is still well formed, so it fails on its button alone.
            if (i == changedPress) m = uint16_t((m & cheatfmt::kShoulders) | (m & A ? B : A));
            press(player, m);
        }
    }
    static std::string text(int id) { return std::to_string(id); }
    static PlayerRecord& of(int player) { return *g_playerPointers[player]; }

    std::vector<uint8_t> bank_;
    int32_t savedStage_ = 0;
};

TEST(CheatTable, RowsFollowTheIdsAndSequencesComeFromTheDataTable) {
    int withSequence = 0;
    for (int id = 1; id <= 74; ++id) {
        // Ids start at 1 and rows at 0, so id 74 is row 73. Row 74, checked after the loop,
        // carries id 0 and closes the table.
        const CheatInfo& c = g_CheatInfo[size_t(id - 1)];
        SCOPED_TRACE(id);
        EXPECT_EQ(c.id, id);
        const cheatfmt::CheatSequenceRow* row = cheatfmt::cheatSequenceFor(id);
        // Compares addresses: the row has to point into the sequence table itself. A cheat without
        // a sequence has a null pointer and a count of 0.
        EXPECT_EQ(c.sequence, row ? row->masks : nullptr);
        EXPECT_EQ(c.pressCount, row ? 10 : 0);
        withSequence += row != nullptr;
    }
    EXPECT_EQ(withSequence, 49);
    EXPECT_EQ(g_CheatInfo[74].id, 0);
    // A text of 0 means the row has no menu text of its own; the last test shows such a row, cheat
    // 1, falling back to text 45096.
    const struct {
        int id;
        uint32_t flags;
        uint16_t text;
    } rows[] = {{1, 0x31, 0},      {2, 0x06, 45056},  {6, 0x34, 0},  {7, 0x66, 45111}, {10, 0x62, 45060},
                {12, 0x26, 45063}, {14, 0x02, 45064}, {22, 0x04, 0}, {23, 0x64, 45123}, {25, 0x20, 0},
                {26, 0x72, 45121}, {28, 0x01, 45113}, {34, 0x12, 45119}, {35, 0x11, 0},  {74, 0x11, 0}};
    for (const auto& r : rows) {
        EXPECT_EQ(g_CheatInfo[size_t(r.id - 1)].flags, r.flags) << r.id;
        EXPECT_EQ(g_CheatInfo[size_t(r.id - 1)].menuText, r.text) << r.id;
    }
}

TEST(CheatTable, BitsSetCountsTheMasksButtons) {
    const struct {
        uint16_t mask;
        int32_t bits;
    } cases[] = {{0, 0}, {A, 1}, {uint16_t(L | R | CU), 3}, {0xFFFF, 16}, {0x8001, 2}};
    for (const auto& c : cases) EXPECT_EQ(cheatButtonCountBitsSet(c.mask), c.bits) << c.mask;
}

TEST_F(Cheats, ThePressRingKeepsOneFaceButtonWithTheShouldersHeld) {
    // A frame can do three things: store the press (2 becomes 3), change nothing (stays 2), or
    // empty the ring (0), which happens when a second face button is down in the frame of a press.
    const struct {
        const char* what;
        uint16_t held, pressed;
        int count;      // entries after the frame (two already in the ring)
        uint16_t entry; // the newest entry when one was written
    } cases[] = {
        {"one press", A, A, 3, A},
        {"one press with both shoulders held", uint16_t(L | R | CD), CD, 3, uint16_t(L | R | CD)},
        {"a shoulder going down alone", L, L, 2, 0},
        {"no press", B, 0, 2, 0},
        {"two buttons going down at once", uint16_t(A | B), uint16_t(A | B), 0, 0},
        {"a press while another face button is held", uint16_t(A | DU), A, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        initCheatTextBuffer();
        of(0).cheatPressCount = 0;
        // Starting at slot 19 of 20 makes the writes wrap: DL lands in 19, DR in 0 and the press
        // under test in 1.
        of(0).cheatPressWriteIndex = 19;
        press(0, DL);
        press(0, DR);
        frame(0, c.held, c.pressed);
        EXPECT_EQ(of(0).cheatPressCount, c.count);
        // The write index names the next slot to fill, so the newest entry is one behind it.
        // Adding 19 modulo 20 steps back without going negative: 0 gives 19.
        if (c.entry) { EXPECT_EQ(of(0).cheatPressRing[(of(0).cheatPressWriteIndex + 19) % 20], c.entry); }
    }
}

TEST_F(Cheats, AnotherFaceButtonBetweenTwoPressesSpoilsTheSequence) {
    const cheatfmt::CheatSequenceRow* row = cheatfmt::cheatSequenceFor(2);
    for (int i = 0; i < 5; ++i) press(0, row->masks[i]);
    EXPECT_EQ(of(0).cheatPressCount, 5);
    // The sixth press comes with a second face button held, which empties the ring. The four
    // presses left are too few for a sequence of ten, so the cheat stays off.
    frame(0, uint16_t(row->masks[5] | (row->masks[5] & A ? B : A)), uint16_t(row->masks[5] & ~cheatfmt::kShoulders));
    EXPECT_EQ(of(0).cheatPressCount, 0);
    for (int i = 6; i < 10; ++i) press(0, row->masks[i]);
    EXPECT_EQ(cheatIsActive(2), 0);
}

TEST_F(Cheats, TheInvincibilitySequenceWithItsShouldersTurnsItOnAndEmptiesTheRing) {
    // The same sequence works as a switch, on and then off, with a message of its own each way:
    // 45071 and 45086.
    enter(0, 2);
    EXPECT_EQ(cheatIsActive(2), 1);
    EXPECT_EQ(of(0).invincible, 1);
    EXPECT_EQ(of(0).cheatPressCount, 0);
    EXPECT_EQ(testsupport::lastBottomMessage(0), text(45071));
    // The ring starts afresh: a second entry turns it off.
    enter(0, 2);
    EXPECT_EQ(cheatIsActive(2), 0);
    EXPECT_EQ(of(0).invincible, 0);
    EXPECT_EQ(testsupport::lastBottomMessage(0), text(45086));
    // One press changed: nothing.
    enter(0, 2, 4);
    EXPECT_EQ(cheatIsActive(2), 0);
}

TEST_F(Cheats, TheLastPressesOfOneSequenceNeverStartAnother) {
    // After a match the ring holds only the presses made since.
    enter(0, 3);
    EXPECT_EQ(cheatIsActive(3), 1);
    EXPECT_EQ(of(0).cheatPressCount, 0);
    const cheatfmt::CheatSequenceRow* row = cheatfmt::cheatSequenceFor(3);
    // Nine of the ten presses. A count of 9 shows nothing was left over from the first entry; a
    // match here would have switched the cheat off and emptied the ring.
    for (int i = 0; i < 9; ++i) press(0, row->masks[i]);
    EXPECT_EQ(of(0).cheatPressCount, 9);
    EXPECT_EQ(cheatIsActive(3), 1);
}

TEST_F(Cheats, InATwoPlayerGameACheatIsPerPlayerAndSoloOnlyRowsDoNothing) {
    start(2);
    initCheatTextBuffer();
    enter(1, 2);
    set_cur_player(1);
    EXPECT_EQ(cheatIsActive(2), 1);
    set_cur_player(0);
    EXPECT_EQ(cheatIsActive(2), 0);
    EXPECT_EQ(of(1).invincible, 1);
    EXPECT_EQ(of(0).invincible, 0);
    enter(1, 2);
    set_cur_player(1);
    EXPECT_EQ(cheatIsActive(2), 0);
    EXPECT_EQ(of(1).invincible, 0);
    // All guns has no multiplayer flag.
    enter(0, 3);
    EXPECT_EQ(cheatIsActive(3), 0);
    EXPECT_EQ(tavoinvGetAllGunsFlag(), 0);
    // Nor does the menu turn it on in multiplayer; a row with 0x04 and without 0x20 goes to each player.
    cheatButtonTurnOnCheatForPlayers(3);
    EXPECT_EQ(cheatIsActive(3), 0);
    set_cur_player(1);
    // Player 1 is current, yet both players become invincible: cheat 2 has flags 0x06, so 0x04 is
    // set and 0x20 is clear. The call goes round the players and then makes player 1 current
    // again.
    cheatButtonTurnOnCheatForPlayers(2);
    EXPECT_EQ(get_cur_playernum(), 1);
    EXPECT_EQ(of(0).invincible, 1);
    EXPECT_EQ(of(1).invincible, 1);
}

TEST_F(Cheats, AnAllPlayersCheatSetsEveryPlayersBitAndSheddingItClearsThem) {
    start(3);
    initCheatTextBuffer();
    set_cur_player(1);
    cheatButtonHandleCheatsTurnedOn(11);
    // The array is indexed by the id itself, not id - 1, and holds one bit a player: players 0, 1
    // and 2 give 1 + 2 + 4 = 7.
    EXPECT_EQ(uint8_t(g_CheatPlayerTextRelated[11]), 0x07);
    cheatButtonHandleCheatsTurnedOff(11);
    EXPECT_EQ(uint8_t(g_CheatPlayerTextRelated[11]), 0);
}

TEST_F(Cheats, MaximumAmmoEnteredTwiceFillsTwiceAndNeverReadsAsOn) {
    const int32_t type = 1;
    for (int round = 0; round < 2; ++round) {
        // Emptied in each round so that the second entry has something to fill. Had the first
        // entry left the cheat on, the second would switch it off instead.
        give_cur_player_ammo(type, 0);
        enter(0, 4);
        EXPECT_EQ(currentPlayerGetAmmoCount(type), get_max_ammo_for_type(type)) << round;
        EXPECT_EQ(cheatIsActive(4), 0);
    }
    EXPECT_EQ(testsupport::bottomMessageCount(0), 2);
    EXPECT_EQ(testsupport::lastBottomMessage(0), text(45073));
}

// A folder with the stages of `done` (bit s for stage s) timed at the easiest difficulty.
fixture::FxSave timedAtAgent(int32_t folder, uint32_t done) {
    fixture::FxSave save = fixture::fxFreshSave();
    // The test reads as (done >> s) & 1, so done = 5 times stages 0 and 2. An entry is the stage,
    // difficulty 0 and a time of 60.
    for (int32_t s = 0; s < 20; ++s)
        if (done >> s & 1u) save.positions[size_t(folder)]->times.push_back({s, 0, 60});
    return save;
}
// The stages timed at the easiest difficulty in the folder's copy, as bits.
uint32_t agentTimes(int32_t folder) {
    const SaveSlot* copy = fileGetSaveForFoldernum(folder);
    uint32_t done = 0;
    // A null copy ends the loop before its first step and reads as no stage done; otherwise any
    // time but 0 counts as done.
    for (int32_t s = 0; copy && s < 20; ++s)
        if (fileGetSaveStageDifficultyTime(copy, s, 0)) done |= 1u << s;
    return done;
}

TEST_F(Cheats, SequencesMatchOnlyInTheirContext) {
    // Cheat 57 belongs to the title stage; invincibility to play.
    testsupport::SaveFolder folder;
    ASSERT_TRUE(folder.load(timedAtAgent(0, 1))); // stage 0 done
    enter(0, 57);
    EXPECT_EQ(agentTimes(0), 1u);
    g_CurrentStageToLoad = LV_TITLE_STAGE;
    enter(0, 2);
    EXPECT_EQ(cheatIsActive(2), 0);
    enter(0, 57);
    // 3 is bits 0 and 1: stage 0 was timed beforehand, and in the title stage cheat 57 now opens
    // stage 1.
    EXPECT_EQ(agentTimes(0), 3u);
}

TEST_F(Cheats, StageOpeningsFollowTheFolderAndCheatOptionsUnlockInIt) {
    // An opened stage is marked done without a time (1023) and written to the file at once.
    const struct {
        const char* what;
        int32_t folder;
        uint32_t done;
        int id;
        uint32_t after;
        int32_t opened; // the stage marked, -1 none
    } cases[] = {
        {"cheat 57 after stage 0", 0, 1, 57, 3, 1},
        {"cheat 57 with nothing done", 0, 0, 57, 0, -1},
        {"cheat 56 opens stage 0", 2, 0, 56, 1, 0},
        {"cheat 58 with stage 1 missing", 0, 1, 58, 1, -1},
        {"the replay slot", 100, 1, 57, 1, -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Folder 100 is outside the file's folders 0 to 3, so that case stores its stages in
        // folder 0 and checks that they are left as they were.
        const int32_t f = c.folder <= 3 ? c.folder : 0;
        testsupport::SaveFolder folder;
        ASSERT_TRUE(folder.load(timedAtAgent(f, c.done)));
        const std::string before = folder.file();
        selected_folder_num = c.folder;
        cheatButtonHandleCheatsTurnedOn(c.id);
        EXPECT_EQ(agentTimes(f), c.after);
        if (c.opened >= 0) {
            EXPECT_EQ(fileGetSaveStageDifficultyTime(fileGetSaveForFoldernum(f), c.opened, 0), 1023);
        }
        EXPECT_EQ(folder.file() != before, c.opened >= 0);
        EXPECT_EQ(cheatIsActive(c.id), 0);
    }
    testsupport::SaveFolder folder;
    ASSERT_TRUE(folder.load());
    selected_folder_num = 1;
    // The option is the id less 35 here: 42 unlocks option 7 in folder 1, and 35 further down
    // would unlock option 0.
    cheatButtonHandleCheatsTurnedOn(35 + 7);
    EXPECT_TRUE(fileGetIsCheatUnlocked(fileGetSaveForFoldernum(1), 7));
    const std::string unlocked = folder.file();
    // With no folder selected the cheat has nowhere to write: the file keeps its bytes and option
    // 0 stays locked in all four folders.
    selected_folder_num = -1;
    cheatButtonHandleCheatsTurnedOn(35);
    EXPECT_TRUE(folder.file() == unlocked);
    for (int32_t f = 0; f < 4; ++f) EXPECT_FALSE(fileGetIsCheatUnlocked(fileGetSaveForFoldernum(f), 0)) << f;
}

TEST_F(Cheats, DisableAllTurnsOffOnlyTheRowsMarkedForIt) {
    start(2);
    initCheatTextBuffer();
    // 0x66 is 0x40 + 0x20 + 0x06. Cheats 7 and 24 have the 0x40 part and go off; 2 (0x06) and 25
    // (0x20) lack it and stay on.
    cheatButtonTurnOnCheatForPlayers(7);  // 0x66
    cheatButtonTurnOnCheatForPlayers(2);  // 0x06
    cheatButtonHandleCheatsTurnedOn(25); // 0x20
    set_cur_player(1);
    cheatButtonTurnOnCheatForPlayers(24); // 0x66
    EXPECT_EQ(get_debug_VisCVG_flag(), 1);
    cheatDisableAllCheats();
    EXPECT_EQ(get_cur_playernum(), 1);
    for (int p = 0; p < 2; ++p) {
        set_cur_player(p);
        EXPECT_EQ(cheatIsActive(7), 0) << p;
        EXPECT_EQ(cheatIsActive(24), 0) << p;
        EXPECT_EQ(cheatIsActive(2), 1) << p;
        EXPECT_EQ(cheatIsActive(25), 1) << p;
    }
    EXPECT_EQ(get_debug_VisCVG_flag(), 0);
    EXPECT_EQ(get_debug_fast_tavo_flag(), 0);
    EXPECT_EQ(get_debug_testingmanpos_flag(), 1);
    // Cheat 25 is still on at this point, and its flag is not among those SetUp and TearDown
    // reset, so it is cleared here for the tests that follow.
    set_debug_testingmanpos_flag(0);
}

TEST_F(Cheats, TheTinyCheatHalvesTheSizeAndModelScaleAndItsRepeatRestoresThem) {
    ModelInstance body{};
    body.scale = 0.1f;
    of(0).bodyModel = &body;
    g_playerPerm->sizeScale = 1.0f;
    cheatButtonTurnOnCheatForPlayers(14);
    EXPECT_EQ(cheatIsActive(14), 1);
    EXPECT_EQ(g_playerPerm->sizeScale, 0.5f);
    EXPECT_FLOAT_EQ(body.scale, 0.05f);
    EXPECT_EQ(testsupport::lastBottomMessage(0), text(45081));
    cheatButtonTurnOnCheatForPlayers(14); // already small: nothing more
    // A second halving would have given 0.025.
    EXPECT_FLOAT_EQ(body.scale, 0.05f);
    cheatButtonHandleCheatsTurnedOff(14);
    EXPECT_EQ(cheatIsActive(14), 0);
    EXPECT_EQ(g_playerPerm->sizeScale, 1.0f);
    EXPECT_FLOAT_EQ(body.scale, 0.1f);
    EXPECT_EQ(testsupport::lastBottomMessage(0), text(45092));
    // The model is a local of this test, so the player record must let go of it before the test
    // ends.
    of(0).bodyModel = nullptr;
}

TEST_F(Cheats, RowsApplyTheirEffectsInSoloPlay) {
    testsupport::InventoryPool<16> pool;
    pool.attach(of(0));
    of(0).healthScale = of(0).armourScale = 1.0f;
    // Each row in turn: its message ("" none) and what it changed.
    auto on = [](int id) {
        // Messages are cleared before each cheat, so an empty answer means this cheat showed none
        // rather than that an older one was read.
        testsupport::hudMessagesReset();
        cheatButtonTurnOnCheatForPlayers(id);
        return testsupport::lastBottomMessage(0);
    };
    EXPECT_EQ(on(8), text(45074));
    EXPECT_EQ(of(0).healthScale, 2.0f);
    EXPECT_EQ(of(0).health, 1.0f);
    EXPECT_EQ(on(16), ""); // health is full and the scale is no longer 1
    EXPECT_EQ(of(0).healthScale, 2.0f);
    EXPECT_EQ(on(9), text(45075));
    EXPECT_EQ(of(0).armourScale, 2.0f);
    EXPECT_EQ(of(0).armour, 1.0f);
    EXPECT_EQ(on(10), text(45076));
    EXPECT_EQ(tavoviewGetVisibleToGuardsFlag(), 0);
    EXPECT_EQ(on(26), text(45108));
    EXPECT_EQ(getAnimationRate(), 4.0f);
    EXPECT_EQ(on(27), text(45106));
    EXPECT_EQ(getAnimationRate(), 0.25f);
    EXPECT_EQ(on(13), text(45080));
    for (int32_t item : {18, 22, 19, 20, 21}) EXPECT_EQ(tavoinvHasInvItem(item), 1) << item;
    EXPECT_EQ(currentPlayerGetAmmoCount(13), get_max_ammo_for_type(13));
    EXPECT_EQ(on(13), ""); // nothing new
    EXPECT_EQ(on(31), "");
    EXPECT_EQ(tavoinvHasDualWeapon(14, 14), 1);
    // These act once and keep no on state, so they can be used again; cheat 10 stays on until it
    // is switched off.
    for (int id : {8, 9, 13, 16, 26, 27, 31}) EXPECT_EQ(cheatIsActive(id), 0) << id;
    EXPECT_EQ(cheatIsActive(10), 1);
    cheatButtonHandleCheatsTurnedOff(10);
    EXPECT_EQ(tavoviewGetVisibleToGuardsFlag(), 1);
    // The pool is a local, so the player's pointers into its slots are cleared before it goes.
    of(0).invSlots = nullptr;
    of(0).invSlotCount = 0;
    of(0).invHead = nullptr;
}

TEST_F(Cheats, IdsOutsideTheTableReadOffTurnNothingOnAndNameTheDefaultText) {
    // -1 and 0 lie below the table's ids, 75 is the first id past them, and 96 and 255 lie further
    // out.
    for (int32_t id : {-1, 0, 75, 96, 255}) {
        SCOPED_TRACE(id);
        cheatButtonTurnOnCheatForPlayers(id);
        cheatButtonHandleCheatsTurnedOn(id);
        EXPECT_EQ(cheatIsActive(id), 0);
        EXPECT_EQ(cheatCheckIfMPCheat(id), 0);
        EXPECT_EQ(cheatGetMenuTextPointer(id), text(45096));
    }
    for (char b : g_CheatPlayerTextRelated) EXPECT_EQ(b, 0);
    EXPECT_EQ(cheatGetMenuTextPointer(1), text(45096));
    EXPECT_EQ(cheatGetMenuTextPointer(2), text(45056));
    EXPECT_EQ(cheatCheckIfMPCheat(2), 1);
    EXPECT_EQ(cheatCheckIfMPCheat(3), 0);
    EXPECT_TRUE(cheatIsEnemyRockets(28));
    EXPECT_FALSE(cheatIsEnemyRockets(27));
}

} // namespace
