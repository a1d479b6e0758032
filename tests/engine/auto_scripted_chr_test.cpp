// The scripted chr actions and the scripted mission end on the fixture stage: the guard given another
// list, its flags, blast damage that is done only on a kill, rolls to either side, move and reaction
// orders that wait while refused, the guard put on a pad or forced to a point with its collision back
// on, guard clones, the mission's results and the debug flag they borrow, and the solo unlocks seeded
// into a real save folder.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/auto_events.h"
#include "engine/auto_scripted.h"
#include "game/boss/boss.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/deb/debmenu.h"
#include "game/file/file.h"
#include "game/front/front.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "platform/automation/automation.h"
#include "support/save_folder.h"
#include "tests/engine/auto_stage.h"
#include "tools/fixture/fixture_stage.h"

namespace {

using fixture::fxstage::kGuard;
using fixture::fxstage::kGuardChrnum;
using fixture::fxstage::kObject;

constexpr int32_t kTitle = 90;
// A pad in room 3 with the floor weapon on it, clear of the guard and the player.
const int32_t kFreePad = kObject[1].pad;

class AutoChr : public autotest::AutoStage {
protected:
    void SetUp() override {
        AutoStage::SetUp();
        guard_ = chrFindByLiteralId(kGuardChrnum);
        ASSERT_NE(guard_, nullptr);
        ASSERT_NE(guard_->prop, nullptr);
        ASSERT_NE(guard_->model, nullptr);
    }
    bool collisionOn() const { return (guard_->hidden & ChrHiddenFlag::NO_COLLISION_TESTS) == 0; }
    // Runs the family at `frame` with standard error captured; returns what it printed.
    static std::string at(void (*family)(int32_t), int32_t frame) {
        testing::internal::CaptureStderr();
        family(frame);
        return testing::internal::GetCapturedStderr();
    }

    ChrRecord* guard_ = nullptr;
};

TEST_F(AutoChr, SetAIListWaitsForAListThatExists) {
    uint8_t* const before = guard_->ailist;
    const std::string item = "10:" + std::to_string(kGuardChrnum) + ":5000";
    script({{"HALVO_AUTO_SET_CHR_AI_SCRIPT", item.c_str()}});
    EXPECT_EQ(at(pcMaybeApplyScriptedSetChrAI, 10), "") << "a missing list is quiet";
    EXPECT_EQ(guard_->ailist, before);

    uint8_t* const other = ailistFindById(0);
    ASSERT_NE(other, nullptr);
    ASSERT_NE(other, before);
    guard_->aioffset = 7;
    guard_->sleep = 9;
    script({{"HALVO_AUTO_SET_CHR_AI_FRAME", "0xA"},
            {"HALVO_AUTO_SET_CHR_AI_CHRNUM", std::to_string(kGuardChrnum).c_str()},
            {"HALVO_AUTO_SET_CHR_AI_LIST", "0"}});
    pcMaybeApplyScriptedSetChrAI(10);
    EXPECT_EQ(guard_->ailist, other);
    EXPECT_EQ(guard_->aioffset, 0);
    EXPECT_EQ(guard_->sleep, 0);
}

TEST_F(AutoChr, ChrFlagsSetThenClearWithTheClearWinning) {
    struct Case {
        const char* item;
        uint32_t before, after;
    } cases[] = {
        {"10:1:0x10:0x10", 0x0, 0x0},
        {"10:1:0x10:0x10", 0x10, 0x0},
        {"10:1:0x30:0x1", 0x1, 0x30},
        {"10:2:0x30:0", 0x1, 0x1}, // no chr 2: pending, nothing changes
    };
    constexpr uint32_t kMask = 0x31;
    for (const Case& c : cases) {
        guard_->chrflags = (guard_->chrflags & ~kMask) | c.before;
        script({{"HALVO_AUTO_SET_CHRFLAG_SCRIPT", c.item}});
        pcMaybeApplyScriptedSetChrFlag(10);
        EXPECT_EQ(guard_->chrflags & kMask, c.after) << c.item;
    }
    g_deterministic = 0; // deterministic runs only
    guard_->chrflags &= ~kMask;
    script({{"HALVO_AUTO_SET_CHRFLAG_SCRIPT", "10:1:0x10:0"}});
    pcMaybeApplyScriptedSetChrFlag(10);
    EXPECT_EQ(guard_->chrflags & kMask, 0u);
}

TEST_F(AutoChr, DamageIsDoneOnlyOnAKill) {
    struct Case {
        const char* item;
        float armour; // the chr's damage before: negative is armour
        float after;  // after the first try
        bool killed;
    } cases[] = {
        {"10:1:0", -10.0f, -7.0f, false},  // 0 deals 3
        {"10:1:-2", -10.0f, -7.0f, false}, // so does -2
        {"10:1", -10.0f, -7.0f, false},    // the default is 3
        {"10:1:4.5", -10.0f, -5.5f, false},
        {"10:1:1", -0.5f, 0.0f, true}, // the kill sets the damage to the maximum
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        guard_->action = uint8_t(ChrAction::STAND);
        guard_->damage = c.armour;
        script({{"HALVO_AUTO_DAMAGE_CHR_SCRIPT", c.item}});
        pcMaybeApplyScriptedDamageChr(10);
        if (c.killed) {
            EXPECT_EQ(guard_->action, uint8_t(ChrAction::DIE));
            EXPECT_FLOAT_EQ(guard_->damage, guard_->maxdamage);
            continue;
        }
        EXPECT_FLOAT_EQ(guard_->damage, c.after);
        pcMaybeApplyScriptedDamageChr(11); // a later frame does not repeat it
        EXPECT_FLOAT_EQ(guard_->damage, c.after);
        pcMaybeApplyScriptedDamageChr(10); // still pending: the same frame again deals it again
        EXPECT_FLOAT_EQ(guard_->damage, 2.0f * c.after - c.armour);
    }
    // Done after a kill: the same frame number again does nothing more.
    guard_->action = uint8_t(ChrAction::STAND);
    guard_->damage = -10.0f;
    pcMaybeApplyScriptedDamageChr(10);
    EXPECT_FLOAT_EQ(guard_->damage, -10.0f);
}

TEST_F(AutoChr, AttackRollSideOneIsLeftAndAnythingElseRight) {
    // The roll record's low bit is the side crossed with the chr's fixed mirror: left and right differ.
    auto parityOf = [&](const char* item) {
        guard_->action = uint8_t(ChrAction::STAND);
        script({{"HALVO_AUTO_ATTACKROLL_CHR_SCRIPT", item}});
        pcMaybeApplyScriptedAttackRollChr(10);
        EXPECT_EQ(guard_->action, uint8_t(ChrAction::ATTACKROLL)) << item;
        return (guard_->act_attack.attackanim - attack_roll_animation_table) % 2;
    };
    const auto left = parityOf("10:1:L");
    EXPECT_EQ(parityOf("10:1:l"), left);
    EXPECT_EQ(parityOf("10:1:1"), left);
    const auto right = parityOf("10:1:R");
    EXPECT_NE(right, left);
    EXPECT_EQ(parityOf("10:1:2"), right);
    EXPECT_EQ(parityOf("10:1"), right);
}

TEST_F(AutoChr, OrdersAreDoneWhenTheyStartAndWaitWhileRefused) {
    struct Case {
        const char* family; // variable
        void (*apply)(int32_t);
        const char* mode;
    } cases[] = {
        {"HALVO_AUTO_AIREACT_CHR_SCRIPT", pcMaybeApplyScriptedAIReactChr, "surrender"},
        {"HALVO_AUTO_AIREACT_CHR_SCRIPT", pcMaybeApplyScriptedAIReactChr, "look"},
        {"HALVO_AUTO_AIREACT_CHR_SCRIPT", pcMaybeApplyScriptedAIReactChr, "5"},
        {"HALVO_AUTO_AIMOVE_CHR_SCRIPT", pcMaybeApplyScriptedAIMoveChr, "runfrom"},
        {"HALVO_AUTO_AIMOVE_CHR_SCRIPT", pcMaybeApplyScriptedAIMoveChr, "cover"},
        {"HALVO_AUTO_AIMOVE_CHR_SCRIPT", pcMaybeApplyScriptedAIMoveChr, "sidestep"},
        {"HALVO_AUTO_AIMOVE_CHR_SCRIPT", pcMaybeApplyScriptedAIMoveChr, "sidehop"},
        {"HALVO_AUTO_AIMOVE_CHR_SCRIPT", pcMaybeApplyScriptedAIMoveChr, "fireroll"},
    };
    for (const Case& c : cases) {
        const std::string item = "10:" + std::to_string(kGuardChrnum) + ":" + c.mode;
        SCOPED_TRACE(item);
        script({{c.family, item.c_str()}});
        guard_->action = uint8_t(ChrAction::DIE); // a dying chr refuses every order
        c.apply(10);
        EXPECT_EQ(guard_->action, uint8_t(ChrAction::DIE));
        guard_->action = uint8_t(ChrAction::STAND);
        guard_->damage = 0.0f;
        c.apply(10);
        EXPECT_NE(guard_->action, uint8_t(ChrAction::STAND)) << "pending, then started";
        guard_->action = uint8_t(ChrAction::STAND);
        c.apply(10);
        EXPECT_EQ(guard_->action, uint8_t(ChrAction::STAND)) << "done: never again";
    }
}

// The weapon objects made at run time that are in the world.
int32_t liveWeaponCount() {
    int32_t n = 0;
    for (const WeaponObject& w : g_WeaponSlots)
        if (w.base.prop) n++;
    return n;
}

TEST_F(AutoChr, DropFreshRightWaitsForAWeaponInTheFirstHand) {
    PropRecord* const gun = guard_->weaponprops[0];
    ASSERT_NE(gun, nullptr);
    script({{"HALVO_AUTO_AIREACT_CHR_SCRIPT", "10:1:drop_fresh_right"}});
    const int32_t before = liveWeaponCount();
    guard_->weaponprops[0] = nullptr;
    pcMaybeApplyScriptedAIReactChr(10);
    guard_->weaponprops[0] = gun;
    EXPECT_EQ(liveWeaponCount(), before) << "an empty hand drops nothing";

    // Still pending: armed, a fresh weapon joins the world and the held one stays held.
    testing::internal::CaptureStderr();
    pcMaybeApplyScriptedAIReactChr(10);
    pcMaybeApplyScriptedAIReactChr(10);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(liveWeaponCount(), before + 1) << "done after the first drop";
    EXPECT_EQ(guard_->weaponprops[0], gun);
}

TEST_F(AutoChr, ChrToPadMovesTheChrBesideThePadWithCollisionBackOn) {
    PadRecord& pad = g_CurrentSetup.pads[kFreePad];
    ASSERT_NE(pad.stan, nullptr);
    const Coord3d start = guard_->prop->pos;
    const std::string item = "10:1:" + std::to_string(kFreePad) + ":1";

    // A pad without a standing tile: nothing happens, quietly.
    StanTile* const tile = pad.stan;
    pad.stan = nullptr;
    script({{"HALVO_AUTO_CHR_TO_PAD_SCRIPT", item.c_str()}});
    EXPECT_EQ(at(pcMaybeApplyScriptedChrToPad, 10), "");
    pad.stan = tile;
    EXPECT_EQ(guard_->prop->pos.z, start.z);

    // A pad far from the tile it names: no free spot, the chr stays, its collision on again.
    const Coord3d padPos = pad.pos;
    pad.pos.x += 100000.0f;
    pcMaybeApplyScriptedChrToPad(10);
    pad.pos = padPos;
    EXPECT_EQ(guard_->prop->pos.z, start.z);
    EXPECT_TRUE(collisionOn());

    // Still pending: now it lands on the pad, facing along the pad's look, told to stand.
    guard_->chrflags &= ~ChrFlag::SNAP_TO_FLOOR;
    guard_->action = uint8_t(ChrAction::PATROL);
    pcMaybeApplyScriptedChrToPad(10);
    const Coord3d& now = guard_->prop->pos;
    EXPECT_LT(std::hypot(now.x - padPos.x, now.z - padPos.z), 200.0f);
    EXPECT_EQ(getTileRoom(guard_->prop->floorTile), getTileRoom(tile));
    EXPECT_NE(guard_->chrflags & ChrFlag::SNAP_TO_FLOOR, 0u);
    EXPECT_EQ(guard_->action, uint8_t(ChrAction::STAND));
    EXPECT_EQ(guard_->act_stand.face_type, 8) << "told to stand facing the pad";
    EXPECT_EQ(guard_->act_stand.face_id, kFreePad);
    EXPECT_TRUE(collisionOn());
    EXPECT_NEAR(getsubroty(guard_->model), gmath::atan2f(pad.look[0], pad.look[2]), 1e-4);
}

TEST_F(AutoChr, ForceChrPlacesTheChrOnEachFrameOfItsRange) {
    const Coord3d start = guard_->prop->pos;
    StanTile* const ownTile = guard_->prop->floorTile;
    char item[96];
    std::snprintf(item, sizeof item, "30-28:%d:%.1f:%.1f:%.1f:-90", kGuardChrnum, start.x + 10.0, start.y,
                  start.z + 20.0);
    script({{"HALVO_AUTO_FORCE_CHR_SCRIPT", item}, {"HALVO_VERBOSE", "1"}});
    for (int32_t frame = 27; frame <= 31; frame++) {
        guard_->prop->pos = start;
        guard_->sleep = 5;
        const std::string log = at(pcMaybeApplyScriptedForceChr, frame);
        const bool due = frame >= 28 && frame <= 30;
        SCOPED_TRACE(frame);
        EXPECT_EQ(guard_->prop->pos.x, due ? start.x + 10.0f : start.x);
        EXPECT_EQ(guard_->sleep, due ? 0 : 5) << "the AI wakes to its new place";
        EXPECT_EQ(log.find("[AUTO_FORCE_CHR] frame=" + std::to_string(frame) + " chr=1 ") != std::string::npos, due)
            << log;
    }
    EXPECT_EQ(guard_->prop->floorTile, ownTile) << "no pad: the tile it stood on";
    EXPECT_NEAR(getsubroty(guard_->model), 270.0f * 0.017453292f, 1e-4);
    EXPECT_TRUE(collisionOn());

    // A pad gives its standing tile; the line names its room and the wrapped yaw.
    const PadRecord& pad = g_CurrentSetup.pads[kFreePad];
    std::snprintf(item, sizeof item, "40:%d:%.1f:0:%.1f:725:%d:1", kGuardChrnum, pad.pos.x, pad.pos.z, kFreePad);
    script({{"HALVO_AUTO_FORCE_CHR_SCRIPT_EXTRA", item}, {"HALVO_VERBOSE", "1"}});
    const std::string log = at(pcMaybeApplyScriptedForceChr, 40);
    EXPECT_EQ(guard_->prop->floorTile, pad.stan);
    EXPECT_NE(log.find("yaw=5.00 pad=" + std::to_string(kFreePad) + " room=" +
                       std::to_string(getTileRoom(pad.stan)) + " stop=1"),
              std::string::npos)
        << log;
}

TEST_F(AutoChr, GuardCloneMakesOneMoreChr) {
    guard_->chrflags |= ChrFlag::CLONEABLE;
    const std::string item = "20:clone:" + std::to_string(kGuardChrnum) + ":" + std::to_string(kGuardChrnum) +
                             ":-1:-1:-1:0:1";
    script({{"HALVO_AUTO_GUARD_SPAWN_SCRIPT", item.c_str()}});
    const int32_t freeBefore = chrGetNumFree();
    testing::internal::CaptureStderr();
    autoRunFrameEvents(19);
    EXPECT_EQ(chrGetNumFree(), freeBefore);
    autoRunFrameEvents(20);
    autoRunFrameEvents(20); // done: a second clone is not made
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(chrGetNumFree(), freeBefore - 1);
}

// ---- Mission end ----

class AutoMissionEnd : public AutoChr {
protected:
    void SetUp() override {
        AutoChr::SetUp();
        debug_all_obj_complete_flag = 0;
        mission_failed_or_aborted = 0;
        g_isTavoKIA = 0;
        g_MainStageNum = -1;
        savedLoad_ = g_CurrentStageToLoad;
        g_CurrentStageToLoad = testsupport::kPropStage;
        savedMenu_ = current_menu;
        current_menu = MENU_RUN_STAGE;
    }
    void TearDown() override {
        debug_all_obj_complete_flag = 0;
        mission_failed_or_aborted = 0;
        g_isTavoKIA = 0;
        current_menu = savedMenu_;
        g_CurrentStageToLoad = savedLoad_;
        AutoChr::TearDown();
    }
    static std::string run(int32_t frame) { return at(pcMaybeApplyScriptedMissionEnd, frame); }

    int32_t savedMenu_ = 0;
    int32_t savedLoad_ = 0;
};

TEST_F(AutoMissionEnd, EachResultSetsItsFlagsAndReturnsToTheTitle) {
    struct Case {
        const char* result; // null: unset
        int32_t allObj, aborted, kia;
    } cases[] = {
        {nullptr, 1, 0, 0}, {"completed", 1, 0, 0}, {"failed", 0, 0, 0}, {"aborted", 0, 1, 0}, {"dead", 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.result ? c.result : "unset");
        g_MainStageNum = -1;
        debug_all_obj_complete_flag = 0;
        mission_failed_or_aborted = 0;
        g_isTavoKIA = 0;
        if (c.result) script({{"HALVO_AUTO_MISSION_END_FRAME", "100"}, {"HALVO_AUTO_MISSION_END_RESULT", c.result}});
        else script({{"HALVO_AUTO_MISSION_END_FRAME", "100"}});
        run(99);
        EXPECT_EQ(g_MainStageNum, -1);
        run(150); // at or after its frame
        EXPECT_EQ(g_MainStageNum, kTitle);
        EXPECT_EQ(debug_all_obj_complete_flag, c.allObj);
        EXPECT_EQ(mission_failed_or_aborted, c.aborted);
        EXPECT_EQ(g_isTavoKIA, c.kia);
        g_MainStageNum = -1;
        run(151);
        EXPECT_EQ(g_MainStageNum, -1) << "once per run";
    }
}

TEST_F(AutoMissionEnd, AnUnknownResultDisablesTheMissionEnd) {
    script({{"HALVO_AUTO_MISSION_END_FRAME", "10"}, {"HALVO_AUTO_MISSION_END_RESULT", "lost"}});
    const std::string log = run(10);
    EXPECT_NE(log.find("[HALVO-PC] invalid HALVO_AUTO_MISSION_END_RESULT='lost'; mission-end automation disabled\n"),
              std::string::npos)
        << log;
    run(11);
    EXPECT_EQ(g_MainStageNum, -1);
    EXPECT_EQ(run(12), "") << "one line for the run";
}

TEST_F(AutoMissionEnd, WaitsOffTheTitleStageAndGivesTheFlagBackOnMissionSelect) {
    script({{"HALVO_AUTO_MISSION_END_FRAME", "500"}});
    g_StageNum = g_CurrentStageToLoad = kTitle;
    run(600);
    EXPECT_EQ(debug_all_obj_complete_flag, 0) << "still on the title stage";
    g_CurrentStageToLoad = testsupport::kPropStage; // the stage is being loaded
    run(601);
    EXPECT_EQ(debug_all_obj_complete_flag, 0);
    g_StageNum = testsupport::kPropStage;
    run(602);
    EXPECT_EQ(debug_all_obj_complete_flag, 1);
    EXPECT_EQ(g_MainStageNum, kTitle);

    // Back on the title: the flag is given back on the mission-select menu, in any mode.
    g_deterministic = 0;
    g_StageNum = g_CurrentStageToLoad = kTitle;
    current_menu = MENU_MISSION_STATUS;
    run(700);
    EXPECT_EQ(debug_all_obj_complete_flag, 1);
    current_menu = MENU_MISSION_SELECT;
    run(701);
    EXPECT_EQ(debug_all_obj_complete_flag, 0);
}

TEST_F(AutoMissionEnd, SoloUnlocksAreSeededOnceIntoTheFolder) {
    struct Case {
        const char* list;
        const char* folder;
        int32_t seededFolder;
        int32_t lines; // "seeded" lines, one a write
        bool invalid;
        int32_t stage, difficulty; // a stage seeded at a difficulty, or -1
        int32_t unseeded;          // a stage left without a time, or -1
    } cases[] = {
        {"all:3", nullptr, 0, 1, false, 19, 2, -1}, // difficulty 3 keeps no time: the easier ones get 99999999
        {"5-2", nullptr, 0, 0, true, -1, -1, 5},
        {"3", "2", 2, 1, false, 3, 2, 4},
        {"18-40", "7", 0, 1, false, 19, 2, 17},
        {"1, 4-5:1, x, 7", "1", 1, 2, true, 5, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        testsupport::SaveFolder folder;
        ASSERT_TRUE(folder.load());
        if (c.folder) script({{"HALVO_AUTO_UNLOCK_SOLO", c.list}, {"HALVO_AUTO_UNLOCK_FOLDER", c.folder}});
        else script({{"HALVO_AUTO_UNLOCK_SOLO", c.list}});
        current_menu = MENU_LEGAL; // still on the title screens: waits
        EXPECT_EQ(run(1), "");
        current_menu = MENU_MISSION_SELECT;
        const std::string log = run(2);
        int lines = 0;
        for (size_t p = log.find("[HALVO-PC] seeded "); p != std::string::npos; p = log.find("[HALVO-PC] seeded ", p + 1))
            lines++;
        EXPECT_EQ(lines, c.lines) << log;
        EXPECT_EQ(log.find(std::string("[HALVO-PC] invalid HALVO_AUTO_UNLOCK_SOLO='") + c.list +
                           "'; solo unlock seeding stopped\n") != std::string::npos,
                  c.invalid)
            << log;
        const SaveSlot* slot = fileGetSaveForFoldernum(c.seededFolder);
        ASSERT_NE(slot, nullptr);
        if (c.stage >= 0) {
            EXPECT_GT(fileGetSaveStageDifficultyTime(slot, c.stage, c.difficulty), 0);
            for (int32_t d = 0; d < c.difficulty; d++) {
                EXPECT_GT(fileGetSaveStageDifficultyTime(slot, c.stage, d), 0);
            }
            // The write reached the file.
            const SaveSlot onDisk = folder.onDisk(testsupport::livePosition(c.seededFolder));
            EXPECT_EQ(std::memcmp(onDisk.bytes, slot->bytes, sizeof slot->bytes), 0);
        }
        if (c.unseeded >= 0) {
            EXPECT_EQ(fileGetSaveStageDifficultyTime(slot, c.unseeded, 0), 0);
        }
        EXPECT_EQ(run(3), "") << "once per run";
    }
}

TEST_F(AutoMissionEnd, TheSeededLineCountsTheStagesAndThoseNowVisible) {
    struct Case {
        const char* list;
        const char* line;
    } cases[] = {
        {"all:2", "[HALVO-PC] seeded 20 solo unlock(s) folder=0 stages=0-19 difficulty=2 visible=20\n"},
        {"18-40:0:60", "[HALVO-PC] seeded 2 solo unlock(s) folder=0 stages=18-19 difficulty=0 visible=2\n"},
        {"3", "[HALVO-PC] seeded 1 solo unlock(s) folder=0 stages=3-3 difficulty=2 visible=1\n"},
    };
    for (const Case& c : cases) {
        testsupport::SaveFolder folder;
        ASSERT_TRUE(folder.load());
        script({{"HALVO_AUTO_UNLOCK_SOLO", c.list}});
        current_menu = MENU_MISSION_SELECT;
        const std::string log = run(1);
        EXPECT_NE(log.find(c.line), std::string::npos) << log;
    }
}

} // namespace
