// The stage initialisers and clean-up, the setup loader's allocations, the boot steps over the
// animation table (body and head counts, turn rates, groups, locomotion speeds) and each player's record
// defaults with the head-bob model, checked by what they leave in the state they own.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "formats/chr_tables.h"
#include "game/anim/anim.h"
#include "game/bg/bg.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/dyn/dyn.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/memp/memp.h"
#include "game/obj/obj.h"
#include "game/objective/objective.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "game/random/random.h"
#include "game/setup/setup.h"
#include "game/snd/snd.h"
#include "game/tex/tex.h"
#include "support/switches.h"
#include "support/text_lines.h"
#include "tests/game/anim/anim_boot.h"
#include "tools/fixture/fixture_anim.h"
#include "tools/fixture/fixture_setup.h"

namespace {

using testsupport::captured;
using testsupport::countOf;

// A full turn in radians. The turn-rate cases use it to convert root angles, which count 65536 to
// the turn.
constexpr float kTwoPi = 6.2831855f;

// Boot turns an animation's offset into its address in the loaded table. The expectations are
// written as offsets and converted here, so they do not depend on where the table was loaded.
uintptr_t tableAddress(uint32_t offset) { return reinterpret_cast<uintptr_t>(ptr_animation_table + offset); }

// Gives each case a new pool, the program's own character tables, an empty setup and no players.
// Many cases write straight into globals; what this fixture does not reset, such as g_MaxNumRooms
// or the explosion buffers, a case has to put back itself.
class StageInit : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::freshPool());
        chrProgramTablesReset();
        g_CurrentSetup = SetupFile{};
        reset_play_data_ptrs();
    }
    // Repeats the reset after the case, because g_CurrentSetup may still point into a vector local
    // to the test and the character tables may hold edited entries.
    void TearDown() override {
        chrProgramTablesReset();
        g_CurrentSetup = SetupFile{};
        reset_play_data_ptrs();
    }
    // The animation table of the fixture, as the boot loads it.
    static void bootTable(bool broken = false) { ASSERT_TRUE(animtest::bootTable(broken)); }
    // Drops the old player pointers before making n new records, so a case can call this again
    // with another count, as the loop over one and two players does.
    static void players(int n) {
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(n);
    }
    // Walks the free list from its head: the records it holds (at most one past the pool).
    static int freeListLength(PropRecord** last) {
        // The bound keeps a looped list from hanging the test: the walk stops once n reaches
        // PROP_POOL_SIZE + 1, a length no sound list can have, and the comparison then fails. For
        // an empty list the result is 0 and *last stays null.
        int n = 0;
        *last = nullptr;
        for (PropRecord* p = ptr_obj_pos_list_final_entry; p && n <= PROP_POOL_SIZE; p = p->next) {
            *last = p;
            ++n;
        }
        return n;
    }
};

// ---- The prop and joint-list pools ---------------------------------------------------------------

TEST_F(StageInit, ThePropFreeListHoldsEveryRecordAndEndsWithANullLinkWhateverTheLastStageLeft) {
    // The first two links would make the free list endless if the reset trusted what it found; the
    // third is already right and must stay so.
    const struct {
        const char* name;
        PropRecord* last; // what record 599 was left pointing at
    } cases[] = {{"a loop", &pos_data_entry[3]}, {"itself", &pos_data_entry[599]}, {"nothing", nullptr}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        pos_data_entry[599].next = c.last;
        // Left in place, this link would jump from record 10 to record 400 and lose the 389
        // records between them.
        pos_data_entry[10].next = &pos_data_entry[400]; // a stale active-list link
        ptr_obj_pos_list_current_entry = ptr_obj_pos_list_first_entry = &pos_data_entry[10];
        // The on-screen list is made to look as if seven props were drawn, with its end pointer at
        // slot 7. After the reset the count is 0, slot 0 is null and the end pointer is back at
        // slot 0.
        g_OnScreenPropCount = 7;
        g_OnScreenPropList[0] = &pos_data_entry[1];
        g_LastOnScreenProp = &g_OnScreenPropList[7];
        difficulty = 0.25f;
        // Has to relink the records from scratch: 0 to 1, 1 to 2 and so on up to 599, which gets
        // the null link. Both ends of the active list become null, since no prop is in use.
        init_load_objpos_table();
        PropRecord* last = nullptr;
        EXPECT_EQ(freeListLength(&last), PROP_POOL_SIZE);
        EXPECT_EQ(ptr_obj_pos_list_final_entry, &pos_data_entry[0]);
        EXPECT_EQ(last, &pos_data_entry[599]);
        EXPECT_EQ(pos_data_entry[599].next, nullptr);
        EXPECT_EQ(pos_data_entry[10].next, &pos_data_entry[11]);
        EXPECT_EQ(ptr_obj_pos_list_current_entry, nullptr);
        EXPECT_EQ(ptr_obj_pos_list_first_entry, nullptr);
        EXPECT_EQ(g_OnScreenPropCount, 0);
        EXPECT_EQ(g_OnScreenPropList[0], nullptr);
        EXPECT_EQ(g_LastOnScreenProp, &g_OnScreenPropList[0]);
        EXPECT_EQ(difficulty, 1.0f);
    }
}

// Checks that the three buffers lie wholly inside the stage bank, which is emptied between stages,
// so the initialiser must allocate them again for each load. Entries are 16 bits wide, hence the
// factor of 2 in the sizes.
TEST_F(StageInit, TheRoomPropListsAreFreshStageBankBuffers) {
    init_load_objpos_table();
    ASSERT_NE(RoomPropListChunks, nullptr);
    const struct {
        const char* name;
        const void* buffer;
        size_t bytes;
    } buffers[] = {{"lookup", ptr_list_object_lookup_indices, PROP_LOOKUP_ENTRIES * 2},
                   {"first chunks", RoomPropListChunkIndexes, PROP_ROOMS * 2},
                   {"chunks", RoomPropListChunks, PROP_ROOM_CHUNKS * PROP_ROOM_CHUNK_ENTRIES * 2}};
    for (const auto& b : buffers) EXPECT_TRUE(mempPtrIsInBank(b.buffer, MEMP_BANK_STAGE, b.bytes)) << b.name;
    EXPECT_EQ(ptr_list_object_lookup_indices[0], -1);
    for (int r = 0; r < PROP_ROOMS; ++r) EXPECT_EQ(RoomPropListChunkIndexes[r], -1) << r;
    // With nothing registered yet, a chunk shows -2 in its first entry and -1 in the rest, and a
    // room's first-chunk index shows -1.
    for (int c = 0; c < PROP_ROOM_CHUNKS; ++c) {
        const int16_t* chunk = RoomPropListChunks + c * PROP_ROOM_CHUNK_ENTRIES;
        EXPECT_EQ(chunk[0], -2) << c;
        for (int k = 1; k < PROP_ROOM_CHUNK_ENTRIES; ++k) EXPECT_EQ(chunk[k], -1) << c << "/" << k;
    }
    // Registration and the room lookup use the new buffers.
    const int32_t savedRooms = g_MaxNumRooms;
    // Three rooms make room 2 the highest valid number. The fixture does not reset this global, so
    // the old value is kept and put back at the end.
    g_MaxNumRooms = 3;
    // Traces one prop through the buffers: record 5 goes into room 2, which takes chunk 0. The
    // lookup is then given a room list ended by -1 and writes record index 5, followed by its own
    // -1.
    chrpropRegisterRoom(&pos_data_entry[5], 2);
    EXPECT_EQ(RoomPropListChunkIndexes[2], 0);
    const int32_t rooms[] = {2, -1};
    roomGetProps(rooms);
    EXPECT_EQ(ptr_list_object_lookup_indices[0], 5);
    EXPECT_EQ(ptr_list_object_lookup_indices[1], -1);
    g_MaxNumRooms = savedRooms;
}

// The pool is a doubly linked chain, so both directions are checked. Record 0 has no predecessor
// and record 599 no successor, which is why the loop leaves out those two links.
TEST_F(StageInit, TheJointListPoolIsOneChainFromRecordZero) {
    auto& pool = pc_render_slot_pool;
    pool[599].next = &pool[2];
    pool[0].prev = &pool[9];
    // Any non-null address serves here. It is there to be overwritten and is not followed by this
    // test.
    pool[300].instance = reinterpret_cast<ModelInstance*>(&pool);
    pool[300].depth = 5.0f;
    g_jointlistFreeHead = nullptr;
    jointlistPoolReset();
    EXPECT_EQ(g_jointlistFreeHead, &pool[0]);
    EXPECT_EQ(pool[0].prev, nullptr);
    EXPECT_EQ(pool[599].next, nullptr);
    for (size_t i = 0; i < pool.size(); ++i) {
        EXPECT_EQ(pool[i].instance, nullptr) << i;
        EXPECT_EQ(pool[i].node, nullptr) << i;
        EXPECT_EQ(pool[i].depth, 0.0f) << i;
        if (i > 0) { EXPECT_EQ(pool[i].prev, &pool[i - 1]) << i; }
        if (i + 1 < pool.size()) { EXPECT_EQ(pool[i].next, &pool[i + 1]) << i; }
    }
}

// ---- Per-stage resets ---------------------------------------------------------------------------

TEST_F(StageInit, TheWorldResetsGiveEveryPoolAndWordItsStartValue) {
    // The three start templates are program-wide and are changed below, so copies are taken first
    // and put back at the end.
    const MonitorScreen initial[] = {g_InitialMonitorAnimController, g_InitialUnknownAnimController,
                                     g_InitialTaserAnimController};
    // The values 11, 22 and 33 differ from each other and from the 9 put into the live
    // controllers. A controller filled from the wrong template, or not filled at all, would
    // therefore fail.
    g_InitialMonitorAnimController.position = 11;
    g_InitialUnknownAnimController.waitcount = 22;
    g_InitialTaserAnimController.colourSpeed = 33.0f;
    g_MonitorAnimController.position = g_UnknownAnimController.waitcount = 9;
    g_TaserAnimController.colourSpeed = 9.0f;
    // Static storage keeps these valid after the test returns, in case a global still points at
    // one of them.
    static PropRecord someProp;
    static SoundState someSound;
    static WeaponObject mine;
    static uint8_t link[40];
    // From here every word gets a value it must not keep. For the pools one high index stands for
    // the rest, so a loop that ends too early is caught.
    temp_mine_table[29] = &mine;
    alarm_timer = activate_gas_sound_timer = g_GasLastCoughTick = gasDoesDamageFlag = 5;
    toxic_gas_sound_timer = gasTimeToFullOpacity = g_GasSoundTime = 5.0f;
    g_GasSourcePos = {1, 2, 3};
    ptr_alarm_sfx = ptr_gas_sound = &someSound;
    clock_drawn_flag = 0;
    clock_enable = 1;
    clock_time = 30.0f;
    g_RemoteMineOwnerTriggerFlag = 1;
    g_WeaponSlots[29].base.prop = g_HatSlots[9].prop = g_AmmoCrates[19].base.prop = &someProp;
    g_NextWeaponSlot = g_NextHatSlot = 4;
    // The record is zeroed first and then given two sound pointers. The reset must mark it
    // PROJECTILE_FREE and also drop both pointers, not just set the flag.
    g_Projectiles[19] = ProjectileRecord{};
    g_Projectiles[19].flightSound = g_Projectiles[19].flightSound2 = &someSound;
    g_Embedments[39].flags = 0;
    g_LevelLoadPropSwitch = g_LevelLoadPropLockDoor = g_LevelLoadPropSafeItem = link;
    bodypartshot = 3;
    g_DifficultyObjectScale1 = g_DifficultyObjectScale2 = g_DifficultyObjectScale3 = 0.5f;
    g_AutogunPendingDamageTick = g_AutogunDamageScalar = g_SoloAmmoMultiplier = 0.5f;
    reinit_between_menus();
    EXPECT_EQ(g_MonitorAnimController.position, 11);
    EXPECT_EQ(g_UnknownAnimController.waitcount, 22);
    EXPECT_EQ(g_TaserAnimController.colourSpeed, 33.0f);
    EXPECT_EQ(temp_mine_table[29], nullptr);
    // Each of these words held 5 before the reset, so a zero sum shows that they were cleared
    // together. The next two lines use the same shortcut.
    EXPECT_EQ(alarm_timer + activate_gas_sound_timer + g_GasLastCoughTick + gasDoesDamageFlag, 0);
    EXPECT_EQ(toxic_gas_sound_timer + gasTimeToFullOpacity + g_GasSoundTime, 0.0f);
    EXPECT_EQ(g_GasSourcePos.x + g_GasSourcePos.y + g_GasSourcePos.z, 0.0f);
    EXPECT_EQ(ptr_alarm_sfx, nullptr);
    EXPECT_EQ(ptr_gas_sound, nullptr);
    EXPECT_EQ(clock_drawn_flag, 1);
    EXPECT_EQ(clock_enable, 0);
    EXPECT_EQ(clock_time, 0.0f);
    EXPECT_EQ(g_RemoteMineOwnerTriggerFlag, 0);
    EXPECT_EQ(g_WeaponSlots[29].base.prop, nullptr);
    EXPECT_EQ(g_HatSlots[9].prop, nullptr);
    EXPECT_EQ(g_AmmoCrates[19].base.prop, nullptr);
    EXPECT_EQ(g_NextWeaponSlot + g_NextHatSlot, 0);
    EXPECT_EQ(g_Projectiles[19].flags, PROJECTILE_FREE);
    EXPECT_EQ(g_Projectiles[19].flightSound, nullptr);
    EXPECT_EQ(g_Projectiles[19].flightSound2, nullptr);
    // The start value here is 1, not 0, so clearing the record's memory would not be enough.
    EXPECT_EQ(g_Embedments[39].flags, 1u);
    EXPECT_EQ(g_LevelLoadPropSwitch, nullptr);
    EXPECT_EQ(g_LevelLoadPropLockDoor, nullptr);
    EXPECT_EQ(g_LevelLoadPropSafeItem, nullptr);
    EXPECT_EQ(bodypartshot, -1);
    // These six start at 1.0 rather than zero, so a plain clear of the whole state would be wrong
    // for them.
    for (float f : {g_DifficultyObjectScale1, g_DifficultyObjectScale2, g_DifficultyObjectScale3,
                    g_AutogunPendingDamageTick, g_AutogunDamageScalar, g_SoloAmmoMultiplier})
        EXPECT_EQ(f, 1.0f);
    g_InitialMonitorAnimController = initial[0];
    g_InitialUnknownAnimController = initial[1];
    g_InitialTaserAnimController = initial[2];
}

TEST_F(StageInit, GuardsAndTheirModifiersStartNeutral) {
    static SoundState someSound;
    static const Coord3d somePad = {};
    static ObjectRecord someObject;
    // Fills a whole sound record with addresses and numbers, so that the reset has to clear the
    // pointers as well as the handle.
    sfx_related[7] = {&someSound, 900, 30, 1000, &somePad, &someObject};
    g_AnimationRate = 2.0f;
    g_AnimationTablePointerCountRelated = g_AnimDebugManualStep = g_AnimDebugStepPressed = 1;
    g_AnimDebugWords[1] = 1;
    show_patrols_flag = 1;
    // The number restarts from 5000, so the 5007 reached here must not carry over into the next
    // stage.
    player1_guardID = 5007;
    static ChrRecord slots[2];
    // Pointer and count have to be dropped together: a count of 2 left beside a null pointer would
    // send loops over the slots through null.
    g_ChrSlots = slots;
    g_NumChrSlots = 2;
    objectiveregisters1 = 0x40;
    g_AiAccuracyModifier = g_AiDamageModifier = g_AiHealthModifier = g_AiReactionSpeed = 0.2f;
    g_SeenTavoRecentlyGuardCount = 3;
    // Both initialisers run before anything is checked, so the case fixes their joint result and
    // not which of them clears which word.
    init_sound_effects_registers();
    init_guards();
    EXPECT_EQ(sfx_related[7].handle, nullptr);
    EXPECT_EQ(sfx_related[7].position, nullptr) << "no pointer into the last stage survives";
    EXPECT_EQ(sfx_related[7].object, nullptr);
    EXPECT_EQ(sfx_related[7].volume, 0);
    EXPECT_EQ(g_AnimationRate, 1.0f);
    EXPECT_EQ(g_AnimationTablePointerCountRelated + g_AnimDebugManualStep + g_AnimDebugStepPressed + g_AnimDebugWords[1], 0);
    EXPECT_EQ(show_patrols_flag, 0);
    EXPECT_EQ(player1_guardID, 5000);
    EXPECT_EQ(g_ChrSlots, nullptr);
    EXPECT_EQ(g_NumChrSlots, 0);
    EXPECT_EQ(objectiveregisters1, 0u);
    for (float f : {g_AiAccuracyModifier, g_AiDamageModifier, g_AiHealthModifier, g_AiReactionSpeed}) EXPECT_EQ(f, 1.0f);
    EXPECT_EQ(g_SeenTavoRecentlyGuardCount, 0);
}

TEST_F(StageInit, BodiesResetDrawsMaleHeadFemaleHeadThenBody) {
    // The counts must be made before bodiesReset, because they are the divisors that turn its
    // random draws into list indices.
    reset_counter_rand_body_head();
    ASSERT_EQ(num_male_heads, 27);
    ASSERT_EQ(num_female_heads, 4);
    ASSERT_EQ(num_bodies, 41);
    for (uint64_t seed : {1ull, 77ull, 123456789ull}) {
        SCOPED_TRACE(seed);
        randomSetSeed(seed);
        // Reads ahead the four numbers that the seed will give, then seeds again so that
        // bodiesReset meets the same sequence. A draw of 100, for instance, would give male head
        // 100 % 27 = 19 or body 100 % 41 = 18. The order of the draws matters, as each is reduced
        // by a different count.
        const uint32_t a = randomGetNext(), b = randomGetNext(), c = randomGetNext(), next = randomGetNext();
        randomSetSeed(seed);
        bodiesReset(34);
        EXPECT_EQ(current_random_male_head, int32_t(a % 27));
        EXPECT_EQ(current_random_female_head, int32_t(b % 4));
        EXPECT_EQ(current_random_body, int32_t(c % 41));
        // The fourth number must still be waiting. One draw more or fewer would shift every later
        // random choice of the stage.
        EXPECT_EQ(randomGetNext(), next); // exactly three draws
    }
}

TEST_F(StageInit, ListCountsStopAtTheFirstNegativeEntry) {
    const struct {
        const char* name;
        int32_t* list;
        const int32_t* count;
        int32_t full;
    } lists[] = {{"bodies", list_of_bodies, &num_bodies, 41},
                 {"male heads", random_male_heads, &num_male_heads, 27},
                 {"female heads", random_female_heads, &num_female_heads, 4}};
    for (const auto& l : lists) {
        SCOPED_TRACE(l.name);
        reset_counter_rand_body_head();
        EXPECT_EQ(*l.count, l.full);
        // Any negative value ends a list, not just -1. With -5 at index 2 the count is 2, although
        // valid entries still follow it.
        l.list[2] = -5;
        reset_counter_rand_body_head();
        EXPECT_EQ(*l.count, 2);
        // A negative first entry makes the list empty, which is a count of 0 and not an error.
        l.list[0] = -1;
        reset_counter_rand_body_head();
        EXPECT_EQ(*l.count, 0);
        // The lists are program data and were edited above. This restores them before the next row
        // recounts all three and expects a full length.
        chrProgramTablesReset();
    }
}

TEST_F(StageInit, TheRemainingStageResets) {
    // Points each casing's model at the casing itself, simply to have something non-null in every
    // slot before the reset.
    for (CasingRecord& c : g_Casings) c.model = reinterpret_cast<ModelFileHeader*>(&c);
    initResetCasingSlots();
    for (const CasingRecord& c : g_Casings) EXPECT_EQ(c.model, nullptr);
    g_SkyWaterPhase = 3.0f;
    skyWaterScrollReset();
    EXPECT_EQ(g_SkyWaterPhase, 0.0f);
    // Filled with a letter so that the check finds zeros throughout and not just a terminator at
    // the front.
    std::memset(g_CheatPlayerTextRelated, 'x', sizeof g_CheatPlayerTextRelated);
    initCheatTextBuffer();
    for (char ch : g_CheatPlayerTextRelated) EXPECT_EQ(ch, 0);

    players(2);
    // Player 1 is current and is given used-up state, while player 0 is left as it was made. At
    // the end player 0 still has 0 ticks, where a reset that ran over both players would have left
    // -1.
    set_cur_player(1);
    g_CurrentPlayer->cheatPressWriteIndex = 7;
    g_CurrentPlayer->cheatPressCount = 9;
    g_CurrentPlayer->allGuns = 1;
    g_CurrentPlayer->heldTimes[9] = HeldTimeEntry{3, 4, 500};
    disableOnscreenCheatText();
    reinit_gunheld_totaltime();
    EXPECT_EQ(g_CurrentPlayer->cheatPressWriteIndex, 0);
    EXPECT_EQ(g_CurrentPlayer->cheatPressCount, 0);
    EXPECT_EQ(g_CurrentPlayer->allGuns, 0);
    // An unused entry is marked by -1, since 0 could be mistaken for a real item number or a real
    // time.
    for (const HeldTimeEntry& e : g_CurrentPlayer->heldTimes) {
        EXPECT_EQ(e.rightItem, -1);
        EXPECT_EQ(e.ticks, -1);
    }
    // Only the current player's record.
    EXPECT_EQ(g_playerPointers[0]->heldTimes[9].ticks, 0);
}

// ---- The setup loader's allocations -------------------------------------------------------------

TEST_F(StageInit, CharacterSlotsAreTheGuardsPlusTenFreeSlotsFromTheStageBank) {
    // The ten spare slots are there even without guards: 0 gives 10 slots, 1 gives 11 and 37 gives
    // 47. A null model is what marks a slot as free.
    for (int32_t guards : {0, 1, 37}) {
        SCOPED_TRACE(guards);
        alloc_init_GUARDdata_entries(guards);
        ASSERT_EQ(g_NumChrSlots, guards + 10);
        ASSERT_TRUE(mempPtrIsInBank(g_ChrSlots, MEMP_BANK_STAGE, size_t(g_NumChrSlots) * sizeof(ChrRecord)));
        for (int32_t i = 0; i < g_NumChrSlots; ++i) EXPECT_EQ(g_ChrSlots[i].model, nullptr) << i;
    }
}

TEST_F(StageInit, GlobalActionCharactersComeOnlyFromListsAboveId4095) {
    static uint8_t code[4][4];
    // The ids lie around the limit: 4095 is still a stage list, and 4096 is the first that gets a
    // character.
    const AiListEntry five{code[0], 5, 0}, edge{code[1], 4095, 0}, first{code[2], 4096, 0}, high{code[3], 4100, 0};
    // A null list pointer with id 0 closes the table. The walk depends on it, since no length is
    // passed along.
    const AiListEntry end{nullptr, 0, 0};
    // A recognisable value in the template. Finding 77 in the new characters shows that they are
    // copied from it before their own fields are set.
    global_action_block_temp_buffer.grenadeprob = 77;
    // In the last row the ids run 4100, 5, 4096, 4095. The 5 and the 4095 are passed over, and the
    // characters follow the table's order, so 4100 comes before 4096 although its id is higher.
    const struct {
        const char* name;
        std::vector<AiListEntry> table; // empty: no AI list table
        std::vector<const uint8_t*> lists;
    } cases[] = {
        {"no table", {}, {}},
        {"only stage lists", {five, edge, end}, {}},
        {"one global list", {five, high, end}, {code[3]}},
        {"two, in table order", {high, five, first, edge, end}, {code[3], code[2]}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<AiListEntry> table = c.table;
        g_CurrentSetup.aiLists = table.empty() ? nullptr : table.data();
        // A stale pointer and a count of 9 are left over on purpose. They must be replaced even
        // when there is no table or no global list, where the result is a null pointer and a count
        // of 0.
        g_ActiveChrs = reinterpret_cast<ChrRecord*>(&table);
        g_ActiveChrsCount = 9;
        alloc_false_GUARDdata_to_exec_global_action();
        ASSERT_EQ(g_ActiveChrsCount, int32_t(c.lists.size()));
        if (c.lists.empty()) {
            EXPECT_EQ(g_ActiveChrs, nullptr);
            continue;
        }
        ASSERT_TRUE(mempPtrIsInBank(g_ActiveChrs, MEMP_BANK_STAGE, c.lists.size() * sizeof(ChrRecord)));
        for (size_t i = 0; i < c.lists.size(); ++i) {
            const ChrRecord& chr = g_ActiveChrs[i];
            // Every such character carries the same number and action; what tells them apart is
            // the list they run.
            EXPECT_EQ(chr.chrnum, 254);
            EXPECT_EQ(chr.action, 26);
            EXPECT_EQ(chr.ailist, c.lists[i]);
            EXPECT_EQ(chr.grenadeprob, 77); // the rest comes from the template
            uint32_t word;
            // Reads the four bytes that start at aioffset as one word, which also covers what is
            // stored just after it. On a little-endian machine the first two bytes are 0 and the
            // next two are 0xFF.
            std::memcpy(&word, &chr.aioffset, sizeof word);
            EXPECT_EQ(word, 0xFFFF0000u);
        }
    }
    // The template is shared program data and the fixture does not reset it, so the marker is
    // taken out by hand.
    global_action_block_temp_buffer.grenadeprob = 0;
}

// The fixture's setup file, converted: its AI lists 2000 and 4100 give one global-action character, and its
// object list's door, object, weapon and tinted glass are freed for good at teardown.
TEST_F(StageInit, TheFixtureSetupMakesOneGlobalActionCharacterAndFreesItsObjects) {
    const std::vector<uint8_t> bytes = fixture::fxSetupBytes();
    std::vector<uint8_t> file(bytes);
    // Catches what the conversion prints so that it stays out of the test output; the text itself
    // is not checked.
    testing::internal::CaptureStderr();
    setupConvertFile(file.data(), uint32_t(file.size()));
    testing::internal::GetCapturedStderr();
    ASSERT_NE(g_CurrentSetup.aiLists, nullptr);
    // Fixes the order of the two lists first, because the character is compared with entry 1
    // below.
    ASSERT_EQ(g_CurrentSetup.aiLists[0].id, fixture::kFxAiListIds[0]);
    ASSERT_EQ(g_CurrentSetup.aiLists[1].id, fixture::kFxAiListIds[1]);

    alloc_false_GUARDdata_to_exec_global_action();
    ASSERT_EQ(g_ActiveChrsCount, 1);
    EXPECT_EQ(g_ActiveChrs[0].chrnum, 254);
    EXPECT_EQ(g_ActiveChrs[0].action, 26);
    EXPECT_EQ(g_ActiveChrs[0].ailist, g_CurrentSetup.aiLists[1].list);
    uint32_t word;
    std::memcpy(&word, &g_ActiveChrs[0].aioffset, sizeof word);
    EXPECT_EQ(word, 0xFFFF0000u);

    // Every record is given a prop word that is not the pool's: the objects freed for good trace it
    // and let it go; the other records get their words back.
    static PropRecord stale;
    PropRecord* const staleAt = &stale;
    // Remembers each changed record with the bytes it held, as those bytes have to go back into
    // the records that are not freed.
    std::vector<std::pair<PropDef*, PropRecord*>> words;
    // sizepropdef counts 32-bit words, so the step is taken on a uint32_t pointer; a door of 296
    // bytes is 74 words. The walk ends at the end record, or at once if there is no list.
    for (PropDef* r = g_CurrentSetup.propDefs; r && r->type != setupfmt::kPropDefEnd;
         r = reinterpret_cast<PropDef*>(reinterpret_cast<uint32_t*>(r) + sizepropdef(r))) {
        // Leaves out records too short to hold a pointer at that offset. Writing there would run
        // into the next record and spoil its type, and with it the rest of the walk.
        if (size_t(sizepropdef(r)) * 4 < setupfmt::kObjProp + sizeof staleAt) continue;
        auto* bytes = reinterpret_cast<uint8_t*>(r) + setupfmt::kObjProp;
        PropRecord* held = nullptr;
        // Copied with memcpy because at this offset some record types keep other data, so the
        // bytes cannot simply be read as a PropRecord pointer field.
        std::memcpy(&held, bytes, sizeof held);
        words.emplace_back(r, held);
        std::memcpy(bytes, &staleAt, sizeof staleAt);
    }
    cleanupObjects(34);
    std::vector<uint8_t> freedTypes;
    for (auto [r, held] : words) {
        auto* bytes = reinterpret_cast<uint8_t*>(r) + setupfmt::kObjProp;
        PropRecord* now = nullptr;
        std::memcpy(&now, bytes, sizeof now);
        // A null word means that the object was freed. In the other records the same bytes belong
        // to something else, so the original contents are put back before the arrays are released.
        if (!now) freedTypes.push_back(r->type);
        else std::memcpy(bytes, &held, sizeof held);
    }
    // Types are gathered in list order, so this checks both which records were freed and the order
    // in which they stand in the fixture: door, object, weapon, tinted glass.
    EXPECT_EQ(freedTypes, (std::vector<uint8_t>{1, 3, 8, 47}));
    setupFreeConvertedArrays();
}

TEST_F(StageInit, InventorySlotsAreThirtyMoreThanAskedAndStartFree) {
    players(1);
    // Runs twice for the same player, giving 30 and then 33 slots. The second call has to replace
    // both the array and the count, and every slot must again start with type -1.
    for (int32_t n : {0, 3}) {
        alloc_additional_item_slots(n);
        ASSERT_EQ(g_CurrentPlayer->invSlotCount, n + 30);
        ASSERT_TRUE(mempPtrIsInBank(g_CurrentPlayer->invSlots, MEMP_BANK_STAGE, size_t(n + 30) * sizeof(InventoryItem)));
        for (int32_t i = 0; i < n + 30; ++i) EXPECT_EQ(g_CurrentPlayer->invSlots[i].type, -1) << i;
    }
}

TEST_F(StageInit, LinkRecordsArePushedAtTheHeadThroughTheirNextField) {
    // Forty bytes is the least that works on a 64-bit machine: the safe item link lies at offset
    // 32 and takes eight bytes.
    alignas(8) static uint8_t a[40], b[40], c[40];
    const struct {
        const char* name;
        void (*push)(uint8_t*);
        uint8_t** head;
        // The byte offset of the link differs by kind, 24 for switches and locks and 32 for safe
        // items, so a push that used the wrong one would leave the chain unreadable here.
        uint32_t nextAt;
    } lists[] = {{"switch", initSetLevelLoadPropSwitch, &g_LevelLoadPropSwitch, 24},
                 {"lock", initSetLevelLoadPropLockDoor, &g_LevelLoadPropLockDoor, 24},
                 {"safe item", initSetLevelLoadPropSafeItem, &g_LevelLoadPropSafeItem, 32}};
    auto next = [](uint8_t* r, uint32_t at) {
        uint8_t* p;
        std::memcpy(&p, r + at, sizeof p);
        return p;
    };
    for (const auto& l : lists) {
        SCOPED_TRACE(l.name);
        // Empties the list heads first. Otherwise the first record pushed would link to whatever
        // was there before, and its null link could not be expected.
        reinit_between_menus();
        // Fills the first record with junk, so that the null at the end of the chain must have
        // been written by the push and cannot be left over from zeroed storage.
        std::memset(a, 0xAB, sizeof a);
        l.push(a);
        l.push(b);
        l.push(c);
        // The last one pushed is the head. Following the links gives c, b, a and then null, the
        // reverse of the order of the pushes.
        EXPECT_EQ(*l.head, c);
        EXPECT_EQ(next(c, l.nextAt), b);
        EXPECT_EQ(next(b, l.nextAt), a);
        EXPECT_EQ(next(a, l.nextAt), nullptr);
    }
    reinit_between_menus();
}

// ---- Clean-up ------------------------------------------------------------------------------------

TEST_F(StageInit, GuardCleanUpFreesAPropOnlyForTheSlotThatOwnsIt) {
    init_load_objpos_table();
    // Two guards give twelve slots, so slot 5 exists and can serve as the owner of the second
    // prop.
    alloc_init_GUARDdata_entries(2);
    static ModelInstance model;
    // Props 0 and 1 taken off the free list and made active.
    ptr_obj_pos_list_final_entry = &pos_data_entry[2];
    PropRecord* owned = &pos_data_entry[0];
    PropRecord* other = &pos_data_entry[1];
    // The two props form an active list of two, with one at either end. Once the first is taken
    // out, both end pointers have to name the one that is left.
    ptr_obj_pos_list_current_entry = owned;
    ptr_obj_pos_list_first_entry = other;
    *owned = PropRecord{3, PROPFLAG_ENABLED, 0, &g_ChrSlots[0], {}, nullptr, 0, nullptr, nullptr, other, nullptr, {}};
    *other = PropRecord{3, PROPFLAG_ENABLED, 0, &g_ChrSlots[5], {}, nullptr, 0, nullptr, nullptr, nullptr, owned, {}};
    // A non-null model is what makes a slot count as used. Both slots share one model, since the
    // case is about the props.
    g_ChrSlots[0].model = &model;
    g_ChrSlots[0].chrnum = 1;
    g_ChrSlots[0].prop = owned;
    // Slot 1 points at a prop that slot 5 owns: only the slot goes.
    g_ChrSlots[1].model = &model;
    g_ChrSlots[1].chrnum = 2;
    // Slot and prop disagree on purpose: the slot names the prop, but the prop names slot 5.
    // Freeing it from here would pull it away from its real owner.
    g_ChrSlots[1].prop = other;

    cleanupGuardData();

    // A freed prop goes to the head of the free list and points at the former head, record 2. It
    // also loses its enabled flag.
    EXPECT_EQ(ptr_obj_pos_list_final_entry, owned);
    EXPECT_EQ(owned->next, &pos_data_entry[2]);
    EXPECT_EQ(owned->flags & PROPFLAG_ENABLED, 0);
    EXPECT_EQ(ptr_obj_pos_list_current_entry, other);
    EXPECT_EQ(ptr_obj_pos_list_first_entry, other);
    // The prop that slot 5 owns keeps its flag and its place in the active list.
    EXPECT_EQ(other->flags & PROPFLAG_ENABLED, PROPFLAG_ENABLED);
    // Both slots end free: the owner through the chr release, the other by clearing it.
    for (int i : {0, 1}) {
        EXPECT_EQ(g_ChrSlots[i].model, nullptr) << i;
        EXPECT_EQ(g_ChrSlots[i].chrnum, -1) << i;
    }
    *owned = *other = PropRecord{};
}

TEST_F(StageInit, ExplosionAndSmokePropsAreFreedAndTheirSlotsCleared) {
    init_load_objpos_table();
    // Both buffers live on the stack, so the globals that point at them are set to null again
    // before the test ends.
    ExplosionRecord explosions[GUN_EXPLOSIONS] = {};
    SmokeRecord smokes[GUN_SMOKES] = {};
    g_ExplosionBuffer = explosions;
    g_SmokeBuffer = smokes;
    // Moving the head to record 2 takes props 0 and 1 off the free list and leaves 598. The
    // clean-up has to bring the length back to PROP_POOL_SIZE.
    ptr_obj_pos_list_final_entry = &pos_data_entry[2];
    // One high slot in each buffer is used and the rest stay empty, so the clean-up has to look
    // through the buffers and pass over slots without a prop.
    explosions[15].prop = &pos_data_entry[0];
    smokes[19].prop = &pos_data_entry[1];
    pos_data_entry[0].flags = pos_data_entry[1].flags = PROPFLAG_ENABLED;
    g_NumExplosionEntries = 4;
    cleanupExplosions();
    EXPECT_EQ(g_NumExplosionEntries, 0);
    EXPECT_EQ(explosions[15].prop, nullptr);
    EXPECT_EQ(smokes[19].prop, nullptr);
    PropRecord* last = nullptr;
    EXPECT_EQ(freeListLength(&last), PROP_POOL_SIZE);
    EXPECT_EQ(pos_data_entry[0].flags | pos_data_entry[1].flags, 0);
    g_ExplosionBuffer = nullptr;
    g_SmokeBuffer = nullptr;

    ShardRecord shards[3] = {};
    // Pieces 0 and 2 are in use with a free one between them, so a loop that stops at the first
    // free piece would miss the last. An age of 0 marks a free piece.
    shards[0].age = 5;
    shards[2].age = 9;
    ptr_shattered_window_pieces = shards;
    SHATTERED_WINDOW_PIECES_BUFFER_LEN = 3;
    cleanup_window_pieces();
    for (const ShardRecord& s : shards) EXPECT_EQ(s.age, 0);
    // Pointer and length are cleared together, as the array they describe goes away with the test.
    ptr_shattered_window_pieces = nullptr;
    SHATTERED_WINDOW_PIECES_BUFFER_LEN = 0;
}

TEST_F(StageInit, ObjectsOfTheListedTypesAreFreedForGood) {
    // A converted object list: a standard object (144 bytes), a guard (32), a door (296), a tag (24),
    // a weapon (160), then the end record.
    const struct {
        uint8_t type;
        size_t bytes;
        bool freed;
    } records[] = {{3, 144, true}, {9, 32, false}, {1, 296, true}, {22, 24, false}, {8, 160, true}, {48, 8, false}};
    std::vector<uint8_t> list;
    // Lays the records end to end, with the type in byte 3 of each. They start at bytes 0, 144,
    // 176, 472, 496 and 656 and take 664 bytes in all, the rest being zero. The sizes must agree
    // with those the clean-up works out from the type, or it would step into the middle of a
    // record.
    for (const auto& r : records) {
        const size_t at = list.size();
        list.resize(at + r.bytes);
        list[at + 3] = r.type;
    }
    // Each record holds a prop that is not the pool's where an object keeps its prop: a freed object
    // only traces it and lets it go; the other records keep those bytes.
    static PropRecord stale;
    PropRecord* const staleAt = &stale;
    size_t at = 0;
    for (const auto& r : records) {
        // Short records are passed over, since a pointer written past their end would land in the
        // next one.
        if (r.bytes >= setupfmt::kObjProp + sizeof staleAt)
            std::memcpy(&list[at + setupfmt::kObjProp], &staleAt, sizeof staleAt);
        at += r.bytes;
    }
    // Taken only now that the vector has its final size, because a resize may move its storage.
    g_CurrentSetup.propDefs = reinterpret_cast<PropDef*>(list.data());
    cleanupObjects(34);
    at = 0;
    for (const auto& r : records) {
        SCOPED_TRACE(int(r.type));
        if (r.bytes >= setupfmt::kObjProp + sizeof staleAt) {
            PropRecord* held = nullptr;
            std::memcpy(&held, &list[at + setupfmt::kObjProp], sizeof held);
            // A freed object has let go of its prop. In the other types the bytes must be
            // untouched, which shows that the clean-up goes by type and not by what it finds at
            // this offset.
            EXPECT_EQ(held, r.freed ? nullptr : &stale);
        }
        at += r.bytes;
    }
}

// ---- Boot: vertex allocator, animation groups, turn rates and speeds ----------------------------

TEST_F(StageInit, TheVertexAllocatorHandsOutFrameArenaMemory) {
    // The table has to be loaded before the animation groups are set up, because their entries
    // refer to animations in it.
    bootTable();
    dynInitMemory();
    init_weapon_animation_groups_maybe();
    ASSERT_EQ(modelGetVtxAllocator(), &get_ptr_allocated_block_for_vertices);
    const int32_t before = dynGetFreeVtx();
    // Four vertices of 16 bytes take 64 bytes from the frame's free space. A request for none
    // gives null.
    void* v = modelGetVtxAllocator()(4);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(dynGetFreeVtx(), before - 4 * 16);
    EXPECT_EQ(modelGetVtxAllocator()(0), nullptr);
}


// A turn-list entry: the fields the turn rates read, the rest zero.
AttackAnimRecord turnEntry(int32_t animation, float turnUntil, float turnRate = 0.0f, float yawOffset = 0.0f) {
    // Zeroing the whole record first keeps fields that a case does not name from holding stack
    // junk.
    AttackAnimRecord entry = {};
    entry.animation = animation;
    entry.turnuntil = turnUntil;
    entry.turnrate = turnRate;
    entry.yawoffset = yawOffset;
    return entry;
}

TEST_F(StageInit, TurnRatesFollowTheWrappedRootAngleSum) {
    bootTable();
    // A rate is the root angle summed over the turn-until frames, per frame. Ten frames of the turning
    // animation sum to 40,000, past half a turn, so it turns the other way; five stay below half a turn.
    const float turn = (40000.0f * kTwoPi / 65536.0f - kTwoPi) / 10.0f;
    const int32_t turning = int32_t(fixture::kFxAnimTurn), still = int32_t(fixture::kFxAnimWalk);
    // Ten frames sum to 40000, which is 3.835 radians. That is more than half a turn, so a full
    // turn is taken off: -2.448, or -0.2448 per frame. Five frames sum to 20000, which is 1.917
    // radians and stays positive: 0.3835 per frame. The empty record at the end closes the list
    // and is not part of the returned 4.
    AttackAnimRecord list[] = {turnEntry(turning, 10.0f, 9.0f, 0.5f), turnEntry(turning, 5.0f),
                               turnEntry(still, 10.0f, 9.0f), turnEntry(turning, 0.5f, 9.0f), AttackAnimRecord()};
    EXPECT_EQ(animComputeTurnRates(list), 4);
    EXPECT_NEAR(list[0].turnrate, turn, 1e-6f);
    EXPECT_EQ(list[0].yawoffset, 0.5f); // the rest of the record is left alone
    EXPECT_NEAR(list[1].turnrate, 20000.0f * kTwoPi / 65536.0f / 5.0f, 1e-6f);
    EXPECT_EQ(list[2].turnrate, 0.0f); // an animation that does not turn
    EXPECT_EQ(list[3].turnrate, 0.0f); // under one whole frame there is nothing to sum
    // Does the same for the program's own lists and groups, so the hand-made list above and the
    // real one can be held to the same number.
    somethingwith_weapon_animation_groups();
    EXPECT_NEAR(chrAnimTurnList2[0].turnrate, turn, 1e-6f);
    EXPECT_EQ(chrAnimTurnList1[0].turnrate, 0.0f);
    // Every group is counted; a group two slots share is the same group.
    EXPECT_EQ(ptr_pistol_firing_animation_groups[0]->count, 4);
    // Slot 31 holds the same pointer as slot 0, so a pass over the slots meets that group twice
    // and must not treat it as a second one.
    EXPECT_EQ(ptr_doubles_firing_animation_groups[31], ptr_doubles_firing_animation_groups[0]);
    EXPECT_EQ(ptr_crouched_rifle_firing_animation_groups[12]->count, 1);
}

TEST_F(StageInit, AGroupWhoseCountIsSetIsNotRecomputed) {
    bootTable();
    ChrAnimGroup* done = ptr_rifle_firing_animation_groups[0];
    // A count other than zero marks a group as done. The 5 is deliberately not a computed value,
    // so a recount would show.
    done->count = 5;
    ChrAnimGroup* fresh = ptr_pistol_firing_animation_groups[0];
    fresh->entries[0].turnrate = 7.0f;
    animComputeGroupTurnRates(ptr_rifle_firing_animation_groups);
    animComputeGroupTurnRates(ptr_pistol_firing_animation_groups);
    EXPECT_EQ(done->count, 5);
    // The skip applies to single groups: another one in the same table, whose count was still 0,
    // is computed in the same pass.
    EXPECT_EQ(ptr_rifle_firing_animation_groups[5]->count, 2);
    EXPECT_EQ(fresh->count, 4);
    EXPECT_EQ(fresh->entries[0].turnrate, 0.0f); // computed: the animation does not turn
    // A second pass leaves computed groups alone.
    fresh->entries[0].turnrate = 123.0f;
    // The 123 cannot come from the animation, so its survival shows that the second pass did not
    // touch the entry.
    animComputeGroupTurnRates(ptr_pistol_firing_animation_groups);
    EXPECT_EQ(fresh->entries[0].turnrate, 123.0f);
}

TEST_F(StageInit, LocomotionSpeedsAreATenthOfTheRootZPerFrame) {
    bootTable();
    somethingwith_weapon_animation_groups();
    // speed = 0.1 x (sum of z over frames 0 .. N - 2) / N.
    auto speed = [](float z, float n) { return 0.1f * z * (n - 1.0f) / n; };
    // The speeds are copied into this array as it is built, so it has to come after the boot step
    // that computes them.
    const struct {
        const char* name;
        float value;
        float want;
    } cases[] = {
        {"1 (walk)", chrAnimRootSpeed1, speed(4, 10)}, {"2", chrAnimRootSpeed2, speed(4, 9)},
        {"3 (gait)", chrAnimRootSpeed3, speed(fixture::kFxGaitRootZ, 30)}, {"4", chrAnimRootSpeed4, speed(4, 8)},
        {"5", chrAnimRootSpeed5, speed(4, 7)},         {"6", chrAnimRootSpeed6, speed(4, 6)},
        {"7", chrAnimRootSpeed7, speed(4, 5)},         {"8", chrAnimRootSpeed8, speed(4, 4)},
        {"9", chrAnimRootSpeed9, speed(4, 6)},
    };
    for (const auto& c : cases) EXPECT_NEAR(c.value, c.want, 1e-6f) << c.name;
}

// The hit-part table, the wall deaths and the blast deaths as the boot prepares them: every entry's
// animation turned into its header, every list counted.
TEST_F(StageInit, HitTablesHoldTheirAnimationsAsHeadersOfTheTable) {
    bootTable();
    somethingwith_weapon_animation_groups();
    // One expected row of the table; deaths is checked against list1 and its count, reactions
    // against the count of list2.
    struct Row {
        int32_t part, nearType, nearSize, farType, farSize, deaths, reactions;
    };
    // These are the eighteen rows in table order. Up to 15 the index equals the part number, but
    // part 100 stands at index 16 and part 110 at index 17, so a part number is not a safe index
    // into the table.
    const Row rows[] = {{0, 0, 0, 0, 0, 0, 0},      {1, 1, 17, 3, 34, 4, 2},  {2, 1, 17, 3, 39, 4, 2},
                        {3, 1, 21, 3, 43, 5, 3},     {4, 1, 17, 3, 34, 4, 2},  {5, 1, 17, 3, 39, 4, 2},
                        {6, 1, 21, 3, 43, 5, 3},     {7, 1, 21, 3, 52, 16, 8}, {8, 1, 21, 3, 43, 28, 6},
                        {9, 1, 17, 3, 34, 4, 2},     {10, 1, 17, 3, 43, 4, 2}, {11, 1, 21, 3, 52, 4, 3},
                        {12, 1, 17, 3, 34, 4, 2},    {13, 1, 17, 3, 43, 4, 2}, {14, 1, 21, 3, 52, 4, 3},
                        {15, 1, 26, 3, 60, 24, 4},   {100, 1, 26, 0, 0, 16, 4}, {110, 1, 21, 0, 0, 0, 0}};
    int i = 0;
    for (const Row& w : rows) {
        SCOPED_TRACE(w.part);
        const ChrAnimGroupRecord& r = chrAnimGroupTable[i++];
        EXPECT_EQ(r.id, w.part);
        EXPECT_EQ(r.nearType, w.nearType);
        EXPECT_EQ(r.nearSize, w.nearSize);
        EXPECT_EQ(r.farType, w.farType);
        EXPECT_EQ(r.farSize, w.farSize);
        // Where a row expects no deaths the count is left out of the comparison, and the list is
        // not read either. The next line does the same for reactions.
        EXPECT_EQ(w.deaths ? r.count1 : 0, w.deaths);
        EXPECT_EQ(w.reactions ? r.count2 : 0, w.reactions);
        // An entry that is still an offset would be smaller than the table, so a value above the
        // table's size must be an address.
        for (int k = 0; k < w.deaths; ++k) EXPECT_GT(r.list1[k].anim, uint64_t(ANIM_TABLE_BYTES));
        // The closing 0 has to stay 0. Had the table's base been added to it, the list would no
        // longer have an end.
        if (w.deaths) { EXPECT_EQ(r.list1[w.deaths].anim, 0u); }
    }
    EXPECT_EQ(chrAnimGroupTable[18].id, -1);

    // Sample entries: field by field as written down.
    auto same = [](const ChrHitAnim& e, uint32_t anim, int32_t mirror, float end, float speed, int32_t push,
                   float t1, float t2) {
        // Besides the animation's address, this checks that the other fields came through the
        // conversion unchanged, as it should rewrite the first field alone.
        EXPECT_EQ(e.anim, tableAddress(anim)) << std::hex << anim;
        EXPECT_EQ(e.mirror, mirror);
        EXPECT_EQ(e.endFrame, end);
        EXPECT_EQ(e.speed, speed);
        EXPECT_EQ(e.push, push);
        EXPECT_EQ(e.thud1, t1);
        EXPECT_EQ(e.thud2, t2);
    };
    same(chrAnimGroupTable[1].list1[2], 0x33AC, 1, -1.0f, 0.5f, 0, 25.0f, -1.0f);
    same(chrAnimGroupTable[3].list1[0], 0x35C8, 0, -1.0f, 0.5f, 1, 27.0f, -1.0f);
    // The same mirrored animation serves twice in this row, here with end frame -1 and speed 0.5,
    // and in the next line with end frame 20 and speed 0.4. The settings therefore belong to the
    // entry and not to the animation.
    same(chrAnimGroupTable[3].list1[4], 0x540C, 1, -1.0f, 0.5f, 0, -1.0f, -1.0f);
    same(chrAnimGroupTable[3].list2[2], 0x540C, 1, 20.0f, 0.4f, 0, -1.0f, -1.0f);
    same(chrAnimGroupTable[7].list1[15], 0x282C, 1, -1.0f, 0.5f, 0, 79.0f, 415.0f);
    same(chrAnimGroupTable[7].list2[7], 0x3AF0, 1, 10.0f, 0.25f, 0, -1.0f, -1.0f);
    same(chrAnimGroupTable[8].list1[24], 0x2E64, 0, -1.0f, 0.5f, 0, 87.0f, 203.0f);
    same(chrAnimGroupTable[8].list1[27], 0x51C4, 1, -1.0f, 0.5f, 0, -1.0f, -1.0f);
    same(chrAnimGroupTable[8].list2[1], 0x2E64, 1, 15.0f, 0.5f, 0, 87.0f, 203.0f);
    same(chrAnimGroupTable[11].list2[2], 0x39C0, 0, 20.0f, 0.5f, 0, -1.0f, -1.0f);
    same(chrAnimGroupTable[14].list2[2], 0x39C0, 1, 20.0f, 0.5f, 0, -1.0f, -1.0f);
    same(chrAnimGroupTable[15].list1[23], 0x3D04, 1, -1.0f, 0.5f, 0, 28.0f, -1.0f);
    same(chrAnimGroupTable[16].list1[9], 0x39C0, 1, -1.0f, 0.5f, 0, 94.0f, 66.0f);

    ASSERT_EQ(chrWallDeathCount, 2);
    same(chrWallDeathList[0], 0x2F94, 0, -1.0f, 0.5f, 0, 67.0f, 54.0f);
    same(chrWallDeathList[1], 0x2F94, 1, -1.0f, 0.5f, 0, 67.0f, 54.0f);

    const struct {
        uint32_t anim;
        float start, thud, end;
    } blasts[] = {{0x98C8, 9, 29, -1},  {0xA1B8, 11, 31, -1}, {0xA094, 6, 27, -1}, {0xA424, 29, 48, -1},
                  {0xA538, 29, 49, -1}, {0xA650, 19, 42, -1}, {0x9A2C, 9, 29, 55}, {0x9D5C, 6, 27, -1},
                  {0x9E44, 6, 29, -1},  {0x9B48, 8, 25, -1},  {0x9C4C, 8, 25, -1}, {0x9F48, 12, 29, -1},
                  {0xA2F8, 22, 41, -1}};
    // Each animation makes two neighbouring records, the plain one and then its mirror image, so
    // rec / 2 picks the animation and rec % 2 the mirroring. Record 7 is the mirrored form of
    // entry 3, 0xA424.
    for (int rec = 0; rec < CHR_BLAST_DEATHS; ++rec) {
        SCOPED_TRACE(rec);
        const ChrBlastDeath& b = chrBlastDeathRecords[rec];
        EXPECT_EQ(b.anim, tableAddress(blasts[rec / 2].anim));
        EXPECT_EQ(b.mirror, rec % 2);
        EXPECT_EQ(b.speed, 0.5f);
        EXPECT_EQ(b.startFrame, blasts[rec / 2].start);
        EXPECT_EQ(b.thudFrame, blasts[rec / 2].thud);
        EXPECT_EQ(b.endFrame, blasts[rec / 2].end);
    }
    // The eight lists hold each record from 0 to 25 exactly once. A plain record and its mirror
    // image may fall into different lists: 6 is in list 7, and 7 is in list 1.
    const std::vector<int32_t> sectors[8] = {{0, 1, 2, 3, 4, 5}, {7, 9, 11},       {12, 15, 17}, {18, 24},
                                             {20, 21, 22, 23},   {19, 25},         {13, 14, 16}, {6, 8, 10}};
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ(std::vector<int32_t>(explosion_animation_table[s].records,
                                       explosion_animation_table[s].records + explosion_animation_table[s].count),
                  sectors[s])
            << s;

    EXPECT_EQ(chrAnimOffsetList[0].anim, tableAddress(0x268C));
    EXPECT_EQ(chrAnimOffsetList[3].anim, tableAddress(0x2A64));
    // The list has four entries, and the zero behind them must not be turned into an address.
    EXPECT_EQ(chrAnimOffsetList[4].anim, 0u);
}

// A hit list entry whose animation the table lacks is left out of its list and its count, so it is
// never chosen.
TEST_F(StageInit, AHitAnimationTheTableLacksLeavesItsListAndCount) {
    bootTable(true); // the broken header is refused by the table's boot
    ChrAnimGroupRecord& row = chrAnimGroupTable[1];
    // Read before the boot step, which overwrites the offset with an address and also moves the
    // entry.
    const uint64_t kept = row.list1[1].anim;
    row.list1[0].anim = fixture::kFxAnimBroken;
    const std::string log = captured([&] { somethingwith_weapon_animation_groups(); });
    EXPECT_EQ(countOf(log, "[LV] animation 0x53c"), 1u) << log;
    // The list had four entries. Losing the first moves the others down by one, so the old entry 1
    // is now entry 0 and the closing zero moves from index 4 to index 3. Code that walks to the
    // zero and code that uses the count therefore still agree.
    ASSERT_EQ(row.count1, 3);
    EXPECT_EQ(row.list1[0].anim, tableAddress(uint32_t(kept)));
    EXPECT_EQ(row.list1[3].anim, 0u);
}

TEST_F(StageInit, AnAnimationTheTableLacksIsLeftOutWithOneLine) {
    bootTable(true); // the broken header is refused by the table's boot
    // The missing animation stands between two good ones. The list is closed up in place: the
    // third entry moves to index 1, a zero follows it, and the returned 2 counts what is left.
    uint64_t list[] = {0x1D94, fixture::kFxAnimBroken, 0x1EDC, 0};
    std::string log = captured([&] { EXPECT_EQ(animOffsetsToPointers(list), 2); });
    EXPECT_EQ(list[0], tableAddress(0x1D94));
    EXPECT_EQ(list[1], tableAddress(0x1EDC));
    EXPECT_EQ(list[2], 0u);
    EXPECT_EQ(countOf(log, "[LV] animation 0x53c"), 1u) << log;
    // A turn entry and a locomotion speed of such an animation are 0.
    AttackAnimRecord entries[] = {turnEntry(int32_t(fixture::kFxAnimBroken), 10.0f, 7.0f), AttackAnimRecord()};
    // Unlike the lists of offsets, a turn list keeps the entry: it is still counted, and its old
    // rate of 7 is replaced by 0. Removing it would shift the entries after it.
    log = captured([&] { EXPECT_EQ(animComputeTurnRates(entries), 1); });
    EXPECT_EQ(entries[0].turnrate, 0.0f);
    EXPECT_EQ(countOf(log, "[LV] animation 0x53c"), 1u) << log;
}

// ---- Each player's record defaults ---------------------------------------------------------------

TEST_F(StageInit, RecordDefaultsFillHandsAimAndAllocateTheSecondItemBufferOnlyForOnePlayer) {
    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        players(n);
        for (int p = 0; p < n; ++p) {
            set_cur_player(p);
            PlayerRecord* r = g_CurrentPlayer;
            // Gives the hands, ammunition and statistics values that no fresh record has, so that
            // defaults which are merely left alone cannot pass.
            r->hands[1].requestedItem = 1;
            r->hands[1].state = 2;
            r->hands[0].overrideItem = 7;
            r->hands[0].throwFinished = 0;
            r->hands[0].aimPoint = {};
            r->ammoReserve[29] = 40;
            r->pendingModelItem[1] = 9;
            g_playerPerm->shotRegisters[6] = g_playerPerm->killCount = g_playerPerm->civiliansKilled = 3;
            g_playerPerm->velmGunHolderKills = 3;
            g_playerPerm->flagTime = 3;
            init_player_TAVOdata_stats();
            // Three new bob targets per hand: the ring index has moved on three slots from the template's.
            EXPECT_EQ(r->hands[0].bobRingIndex, 3);
            EXPECT_EQ(r->hands[1].bobRingIndex, 3);
            // The first hand's buffer of 84000 bytes is there for any number of players. The
            // second is made for a lone player; with two players the pointer must be null, and
            // code that uses it has to allow for that.
            EXPECT_TRUE(mempPtrIsInBank(r->handModelBuffer[0], MEMP_BANK_STAGE, 84000));
            if (n == 1) { EXPECT_TRUE(mempPtrIsInBank(r->handModelBuffer[1], MEMP_BANK_STAGE, 84000)); }
            else EXPECT_EQ(r->handModelBuffer[1], nullptr);
            // Both hands come from the template, whatever they held: no watch item, a finished throw, at
            // rest with the identity pose, aiming straight ahead, no beam. Slot 1 of the bob rings is
            // the only one the three new targets leave alone.
            for (const HandRecord& hand : r->hands) {
                EXPECT_EQ(hand.requestedItem, 0);
                EXPECT_EQ(hand.state, 0);
                EXPECT_EQ(hand.overrideItem, -1);
                EXPECT_EQ(hand.throwFinished, 1);
                // Three ones on the diagonal add up to 3. Together with the corner element below,
                // this is a short check for the identity pose.
                EXPECT_EQ(hand.poseMatrix.m[0][0] + hand.poseMatrix.m[1][1] + hand.poseMatrix.m[2][2], 3.0f);
                EXPECT_EQ(hand.poseMatrix.m[3][3], 1.0f);
                EXPECT_EQ(hand.swaySmoothed[5], -1.0f);
                // Compared exactly, and the value is not quite -20. The hand is a copy of the
                // template, so even the last digit has to match.
                EXPECT_EQ(hand.swayAccum[5], -19.999996f);
                EXPECT_EQ(hand.swayAccum[7], 19.999996f);
                EXPECT_EQ(hand.bobTargetB[1].z, -1.0f);
                EXPECT_EQ(hand.bobTargetC[1].y, 1.0f);
                EXPECT_EQ(hand.bobSideScale, -1.0f); // flipped by each of the three targets
                EXPECT_EQ(hand.aimPoint.z, 1000.0f);
                EXPECT_EQ(hand.beam.state, BEAM_DONE);
            }
            EXPECT_EQ(r->ammoReserve[29], 0);
            EXPECT_EQ(r->pendingModelItem[1], -1);
            EXPECT_EQ(g_playerPerm->shotRegisters[6] + g_playerPerm->killCount + g_playerPerm->civiliansKilled +
                          g_playerPerm->velmGunHolderKills,
                      0);
            EXPECT_EQ(g_playerPerm->flagTime, 3); // not part of the cleared words
            EXPECT_EQ(r->crosshairSmoothingUsed, 0.9f);
            EXPECT_EQ(r->gunSmoothingUsed, 0.9f);
            EXPECT_EQ(r->crosshairAngles.y, -3.1415927f);
            EXPECT_EQ(r->magnetHumTicks, -1);
            EXPECT_EQ(r->sightHideMask, 2);
            EXPECT_EQ(r->ammoHideMask, 0);
            // The starting zooms are taken from the weapon statistics records, so the check refers
            // to those and not to fixed numbers.
            EXPECT_EQ(r->sniperZoom, sniperrifle_stats.zoomFov);
            EXPECT_EQ(r->cameraZoom, camera_stats.zoomFov);
        }
        // Clears the statistics after each round, as they lie outside the player records that
        // players() makes anew and flagTime would otherwise still hold 3.
        g_playerPlayerData[0] = g_playerPlayerData[1] = PlayerStats{};
    }
}

// Adds what the head model needs, in this order: the animation table, then the gait object built
// from the program's data, then one player to receive the model.
class HeadBob : public StageInit {
protected:
    void SetUp() override {
        StageInit::SetUp();
        bootTable();
        init_player_gait_object();
        players(1);
    }
};

TEST_F(HeadBob, TheStandHeightAndHeadOffsetsComeFromFrameZeroOfTheHeadAnimation) {
    randomSetSeed(5);
    // Works on a copy of the seed, so the four numbers can be known beforehand while the global
    // generator stays where it was. The call under test then draws the same four.
    uint64_t state = g_randomSeed;
    float u[4];
    for (float& v : u) v = float(uint32_t(randomGetNextFrom(&state))) / 4294967296.0f;
    const uint64_t draws = pcRandomGetNextCallCount();
    sets_a_bunch_of_TAVOdata_values_to_default();
    PlayerRecord* r = g_CurrentPlayer;
    ASSERT_NE(r->gaitModel, nullptr);
    // Outside the hashed pool: the instance holds program addresses that differ between processes.
    EXPECT_FALSE(mempPoolBase() <= reinterpret_cast<uint8_t*>(r->gaitModel) &&
                 reinterpret_cast<uint8_t*>(r->gaitModel) < mempPoolBase() + MEMP_POOL_SIZE);
    EXPECT_EQ(r->gaitModel->scale, 0.1f);
    EXPECT_EQ(r->gaitModel->header, &player_gait_object_header);
    // The root stands at the animation's root y, scaled with the model; the head sits (0, 60, 25)
    // model units above and ahead of it.
    EXPECT_FLOAT_EQ(r->standHeight, r->gaitRenderData[0].m[3][1]);
    // With the model's scale of 0.1 the fixture's root height comes to 165, the number that the
    // debug lines print.
    EXPECT_NEAR(r->standHeight, fixture::kFxGaitRootY * 0.1f, 1e-3f);
    EXPECT_NEAR(r->headRestOffsetInit.x, 0.0f, 1e-6f);
    // The head offset is scaled too: 60 x 0.1 = 6 up and 25 x 0.1 = 2.5 forward.
    EXPECT_NEAR(r->headRestOffsetInit.y, 6.0f, 1e-4f);
    EXPECT_NEAR(r->headRestOffsetInit.z, 2.5f, 1e-4f);
    // Then the walk gait plays from its start frame, looping there, to its end frame.
    EXPECT_EQ(r->gaitModel->anim, reinterpret_cast<AnimHeader*>(tableAddress(0x4144)));
    EXPECT_EQ(r->gaitModel->loopFrame, 9.5f);
    EXPECT_EQ(r->gaitModel->endFrame, 27.0f);
    EXPECT_EQ(r->gaitModel->flipFunc, &theadFlipAnimation);
    EXPECT_EQ(r->gaitFrame, 9.5f);
    // Last, the first idle targets: four draws into slot 0, which then points at slot 1.
    EXPECT_EQ(pcRandomGetNextCallCount() - draws, 4u);
    // The order of the draws is look x, up x, look y, up z. The two x values are centred and run
    // from -0.01 to 0.01; look y lies between -0.01 and 0, and up z between 0 and 0.01. A first
    // draw of 0.75 gives 0.25 x 0.02 = 0.005.
    EXPECT_FLOAT_EQ(r->idleLookTargets[0].x, (u[0] - 0.5f) * 0.02f);
    EXPECT_FLOAT_EQ(r->idleUpTargets[0].x, (u[1] - 0.5f) * 0.02f);
    EXPECT_FLOAT_EQ(r->idleLookTargets[0].y, -0.01f * u[2]);
    EXPECT_FLOAT_EQ(r->idleUpTargets[0].z, 0.01f * u[3]);
    EXPECT_EQ(r->idleRollSlot, 1);
}

TEST_F(HeadBob, TheHeadStateStartsAtItsRestValues) {
    PlayerRecord* r = g_CurrentPlayer;
    r->headRotDamp = 0.5f;
    r->gaitMode = -1;
    r->headPos = {1, 2, 3};
    // Starts on the wrong slot on purpose. The defaults must go back to slot 0 before the first
    // idle roll, or the roll would overwrite slot 1, which is expected below to be at rest.
    r->idleRollSlot = 1;
    sets_a_bunch_of_TAVOdata_values_to_default();
    // Three flags, each expected to be 1, are checked through their sum.
    EXPECT_EQ(r->deathAnimPending + r->headPosReset + r->headRotReset, 3);
    EXPECT_EQ(r->gaitMode, 0);
    EXPECT_EQ(r->headRotDamp, 0.93f);
    EXPECT_EQ(r->gaitPosAmp, 1.0f);
    EXPECT_EQ(r->gaitRotAmp, 1.0f);
    EXPECT_EQ(r->headPos.x + r->headPos.y + r->headPos.z, 0.0f);
    uint32_t bits;
    // Compares the stored bits, not a rounded decimal, so a difference in the last place is caught
    // as well.
    std::memcpy(&bits, &r->headLookAcc.z, sizeof bits);
    EXPECT_EQ(bits, 0x4164924Bu);
    std::memcpy(&bits, &r->headUpAcc.y, sizeof bits);
    EXPECT_EQ(bits, 0x4164924Bu);
    // Slot 1 stays at rest; the first idle roll filled slot 0 and moved the slot on.
    EXPECT_EQ(r->idleLookTargets[1].x + r->idleLookTargets[1].y, 0.0f);
    EXPECT_EQ(r->idleLookTargets[1].z, 1.0f);
    EXPECT_EQ(r->idleUpTargets[1].y, 1.0f);
    EXPECT_EQ(r->idleRollSlot, 1);
}

TEST_F(HeadBob, GaitSpeedsAreTheRootDistancePerFrameBetweenStartAndEnd) {
    sets_a_bunch_of_TAVOdata_values_to_default();
    // 0.1 x (z over frames trunc(start) .. trunc(end) - 1) / (end - start).
    EXPECT_NEAR(g_TavoMoveAnimationSetup[0].speed, 0.1f * fixture::kFxGaitRootZ * (27 - 9) / (27.0f - 9.5f), 1e-6f);
    // Frames are cut to whole numbers for the sum but not for the divisor. Here frames 7 to 16
    // make ten steps over 17 - 7.5 = 9.5 frames; in the line above, frames 9 to 26 make eighteen
    // over 17.5. The result is therefore slightly more than a tenth of the root's z per frame.
    EXPECT_NEAR(g_TavoMoveAnimationSetup[1].speed, 0.1f * fixture::kFxGaitRootZ * (17 - 7) / (17.0f - 7.5f), 1e-6f);
}

TEST_F(HeadBob, EachPlayerHasAHeadModelOfItsOwn) {
    // Replaces the single player that the fixture made with two new ones.
    players(2);
    ModelInstance* models[2];
    for (int p = 0; p < 2; ++p) {
        set_cur_player(p);
        sets_a_bunch_of_TAVOdata_values_to_default();
        models[p] = g_CurrentPlayer->gaitModel;
        ASSERT_NE(models[p], nullptr);
    }
    EXPECT_NE(models[0], models[1]);
    // The working data must be separate too. With shared data, moving one player's head would move
    // the other's, even with two model instances.
    EXPECT_NE(models[0]->rwData, models[1]->rwData);
    EXPECT_FLOAT_EQ(g_playerPointers[0]->standHeight, g_playerPointers[1]->standHeight);
}

TEST_F(HeadBob, DebugLinesNameTheFirstHeadMatrixAndTheStandHeight) {
    // The switch is set for this scope and goes back when the object is destroyed, so later cases
    // run without debug output.
    testsupport::ScopedSwitch debug("HALVO_DEBUG", "1");
    const std::string log = captured([] { sets_a_bunch_of_TAVOdata_values_to_default(); });
    // Matches whole lines up to the newline, so the wording and the three decimals are fixed, for
    // the benefit of anything that compares such logs.
    EXPECT_NE(log.find("[HLVDBG] INIT_THEADM[0] trans=(0.000, 165.000, 0.000) scale=0.100000\n"), std::string::npos)
        << log;
    EXPECT_NE(log.find("[HLVDBG] INIT_STANDHEIGHT=165.000 (from tavoheadmatrices[0].m[3][1])\n"), std::string::npos)
        << log;
}

TEST(StandHeightCheck, OutOfRangeHeightsAreReportedAndTheProgramGoesOn) {
    // The limit applies to the size of the height whatever its sign: 49999 and -49999 pass without
    // a message, while exactly 50000 is already reported.
    const struct {
        float height;
        bool reported;
    } cases[] = {{165.0f, false}, {49999.0f, false}, {-49999.0f, false}, {50000.0f, true}, {-60000.0f, true}};
    // Null takes the switch away, so a setting in the caller's environment cannot end the test
    // program on the two bad heights.
    testsupport::ScopedSwitch noAssert("HALVO_ASSERT_ON_FAIL", nullptr);
    for (const auto& c : cases) {
        const std::string log = captured([&] { lvCheckStandHeight(c.height); });
        EXPECT_EQ(log.find("[HLVASSERT] standheight out of expected range: ") != std::string::npos, c.reported)
            << c.height << ": " << log;
    }
}

// The call runs in a child process, as it is expected to end the program. The pattern is matched
// against what the child wrote to standard error, so the message has to be out before the end. The
// suite's name ends in DeathTest so that GoogleTest runs it ahead of the others.
TEST(StandHeightCheckDeathTest, HalvoAssertOnFailEndsTheProgram) {
    testsupport::ScopedSwitch assertOn("HALVO_ASSERT_ON_FAIL", "0"); // any value asks for it
    EXPECT_DEATH(lvCheckStandHeight(60000.0f), "\\[HLVASSERT\\] standheight out of expected range: 60000\\.000\n");
}

} // namespace
