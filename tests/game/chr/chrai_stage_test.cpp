// The AI commands that script the stage, run from lists of the fixture stage's setup file: tags that
// name nothing, the one-shot use test, door states and locks, monitors, objectives, the alarm, the
// countdown, the stage flags and handing objects to chrs.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "formats/ai_format.h"
#include "game/chr/chr.h"
#include "game/lv/lv.h"
#include "game/obj/obj.h"
#include "game/obj/obj_local.h"
#include "game/objective/objective.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "support/ai_asm.h"
#include "support/ai_run.h"
#include "tools/fixture/fixture_model.h"
#include "tools/fixture/fixture_setup.h"
#include "tools/fixture/fixture_stage.h"

namespace {

namespace fs = fixture::fxstage;

// Tags of the fixture stage: 0 the key, 1 the plain object, 2 the door; 3 the monitor the tests add.
constexpr int kKeyTagChraiStage = 0, kObjectTag = 1, kDoorTag = fs::kDoorTag, kMonitorTag = 3;
constexpr int32_t kFirstListChraiStage = 5000;

class AiStageCommandTest : public AiRunTest {
protected:
    // The stage with one list per command text (ids from kFirstListChraiStage), and a multi-screen monitor with tag 3.
    void loadCommands(const std::vector<std::string>& texts) {
        std::vector<fixture::FxSetupOptions::AiList> lists = commandLists(texts, kFirstListChraiStage);
        const int32_t monitorRecord = fs::kListRecords + 1; // after the second guard
        load(std::move(lists), {fixture::fxObjectWords(11, uint16_t(fixture::kFxBoxPropModel), 1),
                                fixture::fxTagWords(kMonitorTag, int16_t(monitorRecord - (monitorRecord + 1)))});
    }
    // Runs list i on the stage's guard: whether it jumped to its label.
    bool run(size_t i) { return runJumped(guard(), kFirstListChraiStage + int32_t(i)); }
    static ObjectRecord* tagged(int tag) { return objFindByTagId(tag); }
    static DoorObject* door() { return reinterpret_cast<DoorObject*>(tagged(kDoorTag)); }
};

// A tag whose object was freed counts as absent: the test falls through and every action does nothing.
TEST_F(AiStageCommandTest, AFreedObjectIsAbsentToEveryCommand) {
    loadCommands({"if_object_exists 1 1", "set_object_flags 1 0x100", "destroy_object 1", "activate_object 1",
                  "if_object_exists 1 1"});
    ObjectRecord* obj = tagged(kObjectTag);
    ASSERT_NE(obj, nullptr);
    EXPECT_TRUE(run(0)) << "the live object exists";
    objFree(obj, 1, 0);
    const uint32_t flags = obj->flags;
    const float damage = obj->damage;
    EXPECT_FALSE(run(4));
    run(1);
    run(2);
    run(3);
    EXPECT_EQ(obj->flags, flags);
    EXPECT_EQ(obj->damage, damage);
    EXPECT_FALSE(obj->runtimeflags & OBJ_RUNTIME_USED);
}

// The use test consumes the use: once per use.
TEST_F(AiStageCommandTest, AnActivatedObjectJumpsOncePerUse) {
    loadCommands({"if_object_activated 1 1", "activate_object 0"});
    ObjectRecord* obj = tagged(kObjectTag);
    ASSERT_NE(obj, nullptr);
    EXPECT_FALSE(run(0)) << "never used";
    obj->runtimeflags |= OBJ_RUNTIME_USED;
    EXPECT_TRUE(run(0));
    EXPECT_FALSE(run(0)) << "no new use";
    obj->runtimeflags |= OBJ_RUNTIME_USED;
    EXPECT_TRUE(run(0));
}

// The door condition comes from the state first: a door moving from closed is opening whatever its position.
TEST_F(AiStageCommandTest, TheDoorStateTestMatchesTheStateBit) {
    struct Case {
        const char* name;
        int8_t state;
        float openPos;
        uint8_t mask;
        bool jumps;
    };
    const std::vector<Case> cases = {
        {"opening from closed, asked opening", DOORSTATE_OPENING, 0.0f, 0x08, true},
        {"opening from closed, asked closed", DOORSTATE_OPENING, 0.0f, 0x01, false},
        {"waiting to open", DOORSTATE_WAITING, 0.0f, 0x08, true},
        {"closed", DOORSTATE_IDLE, 0.0f, 0x01, true},
        {"open, asked closed", DOORSTATE_IDLE, 0.5f, 0x01, false},
        {"open, asked open or closing", DOORSTATE_IDLE, 0.5f, 0x06, true},
        {"closing", DOORSTATE_CLOSING, 0.5f, 0x04, true},
        {"closing, asked all but closing", DOORSTATE_CLOSING, 0.5f, 0x0B, false},
    };
    std::vector<std::string> texts;
    for (const Case& c : cases) texts.push_back("if_door_state 2 " + std::to_string(c.mask) + " 1");
    texts.push_back("if_door_state 1 0x0F 1"); // the plain object is no door
    loadCommands(texts);
    ASSERT_NE(door(), nullptr);
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        door()->doorState = cases[i].state;
        door()->openPos = cases[i].openPos;
        EXPECT_EQ(run(i), cases[i].jumps);
    }
    EXPECT_FALSE(run(cases.size()));
}

// Opening by list, locks, and the instant open that leaves the door at rest fully open.
TEST_F(AiStageCommandTest, DoorCommandsOpenLockAndOpenAtOnce) {
    loadCommands({"door_open 2", "door_lock_set 2 0x06", "if_door_locked 2 0x04 1", "door_lock_clear 2 0x04",
                  "if_door_locked 2 0x06 1", "if_door_locked 2 0 1", "open_door_instantly 1", "open_door_instantly 2",
                  "if_door_opened_once 2 1"});
    DoorObject* d = door();
    ASSERT_NE(d, nullptr);
    ASSERT_EQ(d->doorState, DOORSTATE_IDLE);
    EXPECT_FALSE(run(8)) << "never opened";
    run(0);
    EXPECT_EQ(d->doorState, DOORSTATE_OPENING);
    EXPECT_TRUE(run(8));
    d->keyflags = 0;
    run(1);
    EXPECT_EQ(d->keyflags, 0x06u);
    EXPECT_TRUE(run(2));
    run(3);
    EXPECT_EQ(d->keyflags, 0x02u);
    EXPECT_FALSE(run(4)) << "all the bits must be set";
    EXPECT_TRUE(run(5)) << "no bits always pass";

    // Not a door: nothing. The door: open at once, at rest.
    ObjectRecord* plain = tagged(kObjectTag);
    const Coord3d before = plain->runtimepos;
    run(6);
    EXPECT_EQ(plain->runtimepos.x, before.x);
    g_GlobalTimer = 777;
    d->speed = 0.01f;
    run(7);
    EXPECT_EQ(d->openPos, d->maxFrac);
    EXPECT_EQ(d->speed, 0.0f);
    EXPECT_EQ(d->doorState, DOORSTATE_IDLE);
    EXPECT_EQ(d->openedTime, 777u);
}

// A monitor's screen gets its image; a screen number of 4 or more on a multi-screen monitor does nothing.
TEST_F(AiStageCommandTest, MonitorImagesGoToScreensBelowFour) {
    loadCommands({"set_monitor_image 3 1 9", "set_monitor_image 3 4 9", "set_monitor_image 1 0 9"});
    ObjectRecord* mon = tagged(kMonitorTag);
    ASSERT_NE(mon, nullptr);
    ASSERT_EQ(mon->type, 11);
    auto* multi = reinterpret_cast<MultiMonitorObject*>(mon);
    for (MonitorScreen& s : multi->screens) s.cmdlist = nullptr;
    run(1);
    run(2);
    for (const MonitorScreen& s : multi->screens) EXPECT_EQ(s.cmdlist, nullptr) << "screen 4 takes no image";
    run(0);
    EXPECT_EQ(multi->screens[1].cmdlist, monAnim09BlueBarGraph);
    EXPECT_EQ(multi->screens[0].cmdlist, nullptr);
}

// Destroying: an intact object takes more damage than it has left; one already destroyed is left alone.
TEST_F(AiStageCommandTest, DestroyingActsOnlyOnAnIntactObject) {
    loadCommands({"destroy_object 1", "if_object_intact 1 1"});
    ObjectRecord* obj = tagged(kObjectTag);
    ASSERT_NE(obj, nullptr);
    EXPECT_TRUE(run(1));
    run(0);
    EXPECT_NE(objGetDestroyedLevel(obj), 0);
    EXPECT_FALSE(run(1));
    const float damage = obj->damage;
    run(0);
    EXPECT_EQ(obj->damage, damage);
}

// An object another chr holds is taken from it first.
TEST_F(AiStageCommandTest, GivingAHeldObjectDetachesItFromItsHolder) {
    loadCommands({"give_object_to_chr 0 1", "give_object_to_chr 0 2"});
    ObjectRecord* key = tagged(kKeyTagChraiStage);
    ASSERT_NE(key, nullptr);
    run(0);
    ChrRecord* first = guard();
    ChrRecord* second = guard(kChrNumB);
    ASSERT_EQ(key->prop->parent, first->prop);
    run(1);
    EXPECT_EQ(key->prop->parent, second->prop);
    for (PropRecord* c = first->prop->child; c; c = c->next) EXPECT_NE(c, key->prop);
}

// Objectives past the count never jump; the stage flags, alarm and countdown round trip.
TEST_F(AiStageCommandTest, ObjectivesFlagsAlarmAndCountdown) {
    loadCommands({"if_objective_complete " + std::to_string(objectiveGetCount()) + " 1", "set_stage_flags 0x80000001",
                  "if_stage_flags 0x00000001 1", "clear_stage_flags 0x00000001", "if_stage_flags 0x00000001 1",
                  "alarm_on", "if_alarm_on 1", "alarm_off", "set_countdown 90", "if_countdown_lt 91 1",
                  "if_countdown_lt 90 1"});
    EXPECT_EQ(objectiveGetCount(), 2);
    EXPECT_FALSE(run(0));
    run(1);
    EXPECT_TRUE(run(2));
    run(3);
    EXPECT_FALSE(run(4));
    EXPECT_TRUE(chrHasStageFlag(nullptr, 0x80000000));
    EXPECT_FALSE(run(6));
    run(5);
    EXPECT_TRUE(alarmIsActive());
    EXPECT_TRUE(run(6));
    run(7);
    EXPECT_FALSE(alarmIsActive());
    run(8);
    EXPECT_EQ(countdownTimerGetValue(), 90.0f * 60.0f);
    EXPECT_TRUE(run(9));
    EXPECT_FALSE(run(10));
}

// The fixture's background list waits for the stage clock to pass two seconds, then opens the door and
// raises the alarm once.
TEST_F(AiStageCommandTest, TheFixtureBackgroundListOpensTheDoorAndRaisesTheAlarmAfterTwoSeconds) {
    loadCommands({});
    uint8_t* list = ailistFindById(fixture::kFxAiListIds[1]);
    ASSERT_NE(list, nullptr);
    ChrRecord* chr = guard();
    chr->ailist = list;
    chr->aioffset = 0;
    ASSERT_EQ(door()->doorState, DOORSTATE_IDLE);
    g_CurrentMultiPlayerSec = 2.0f;
    AiRunTest::run(chr);
    EXPECT_EQ(door()->doorState, DOORSTATE_IDLE);
    EXPECT_FALSE(alarmIsActive());
    g_CurrentMultiPlayerSec = 2.5f;
    AiRunTest::run(chr);
    EXPECT_EQ(door()->doorState, DOORSTATE_OPENING);
    EXPECT_TRUE(alarmIsActive());
    alarmDeactivate();
    AiRunTest::run(chr);
    EXPECT_FALSE(alarmIsActive()) << "raised once";
}

} // namespace
