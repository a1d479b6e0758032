// The AI commands that give orders and test senses, positions and state, run from lists of the fixture
// stage's setup file on its guards: where each conditional jumps, what the orders are handed, the
// one-shot flags, the fixture guard's own patrol list and the built-in standard guard.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

#include "formats/ai_format.h"
#include "game/anim/anim.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/lv/lv.h"
#include "game/random/random.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/tavoview/tavoview.h"
#include "support/ai_asm.h"
#include "support/ai_run.h"
#include "tools/fixture/fixture_model.h"

namespace {

using testsupport::aiAsm;

constexpr float kTurn = 2.0f * std::numbers::pi_v<float>;
constexpr int32_t kMissingChr = 99;

// "<command> yield label 1 yield endlist": a run that falls through stores the offset after the first
// yield, one that jumps the offset after the second.
std::vector<uint8_t> branchList(const std::string& command) { return aiAsm(command + " yield label 1 yield endlist"); }

class AiCommandTest : public AiRunTest {
protected:
    // The stage with these lists, its clock well past the 600 ticks the recent-sighting tests look back.
    void loadLists(std::vector<fixture::FxSetupOptions::AiList> lists, std::vector<std::vector<uint32_t>> records = {}) {
        load(std::move(lists), std::move(records));
        g_GlobalTimer = 10000;
    }

    // Runs the chr on a list loaded as `id` (built by branchList) and tells whether it jumped.
    bool jumped(ChrRecord* chr, int32_t id) {
        give(chr, id);
        uint32_t fallOffset = 0;
        while (chr->ailist[fallOffset] != aifmt::kYield) fallOffset += uint32_t(chraiitemsize(chr->ailist, int32_t(fallOffset)));
        ++fallOffset;
        run(chr);
        EXPECT_TRUE(chr->aioffset == fallOffset || chr->aioffset == fallOffset + 3) << "offset " << chr->aioffset;
        return chr->aioffset == fallOffset + 3;
    }
    // The animation table the boot prepares, for tests whose orders play animations.
    static void loadAnimations() {
        if (ptr_animation_table) return;
        testing::internal::CaptureStderr();
        alloc_load_expand_ani_table();
        testing::internal::GetCapturedStderr();
    }
    float bearingToPlayer(const ChrRecord* chr) {
        const PropRecord* player = get_curplayer_positiondata();
        return std::atan2(player->pos.x - chr->prop->pos.x, player->pos.z - chr->prop->pos.z);
    }
};

// ---- Conditionals, as a table ----

struct Case {
    const char* name;
    std::string command; // its label argument is 1
    std::function<void(ChrRecord* self, ChrRecord* other)> setup;
    bool jumps;
};

void setAction(ChrRecord* chr, ChrAction a) { chr->action = uint8_t(a); }

TEST_F(AiCommandTest, ConditionalsJumpExactlyWhenTheirConditionHolds) {
    auto none = [](ChrRecord*, ChrRecord*) {};
    const std::vector<Case> cases = {
        {"playing an animation", "if_playing_animation 1", [](ChrRecord* c, ChrRecord*) { setAction(c, ChrAction::ANIM); }, true},
        {"standing is no animation", "if_playing_animation 1", [](ChrRecord* c, ChrRecord*) { setAction(c, ChrAction::STAND); }, false},
        {"missing chr is dead", "if_chr_dead 99 1", none, true},
        {"living chr is not dead", "if_chr_dead 2 1", none, false},
        {"dying chr is dead", "if_chr_dead 2 1", [](ChrRecord*, ChrRecord* o) { setAction(o, ChrAction::DIE); }, true},
        {"missing chr is gone", "if_chr_gone 99 1", none, true},
        {"chr with a model is not gone", "if_chr_gone 2 1", none, false},
        {"alarm running", "if_alarm_heard 1", [](ChrRecord*, ChrRecord*) { alarm_timer = 5; }, true},
        {"alarm off", "if_alarm_heard 1", [](ChrRecord*, ChrRecord*) { alarm_timer = 0; }, false},
        {"heard this tick", "if_hears_player 1", [](ChrRecord* c, ChrRecord*) { c->hidden |= ChrHiddenFlag::HEARD_TARGET; }, true},
        {"heard nothing", "if_hears_player 1", [](ChrRecord* c, ChrRecord*) { c->hidden &= ~ChrHiddenFlag::HEARD_TARGET; }, false},
        {"saw chr 0 hurt", "if_saw_injury 1", [](ChrRecord* c, ChrRecord*) { c->chrseeshot = 0; }, true},
        {"saw nobody hurt", "if_saw_injury 1", [](ChrRecord* c, ChrRecord*) { c->chrseeshot = -1; }, false},
        {"saw a death", "if_saw_death 1", [](ChrRecord* c, ChrRecord*) { c->chrseedie = 2; }, true},
        {"saw the player 599 ticks ago", "if_saw_player_recently 1", [](ChrRecord* c, ChrRecord*) { c->lastseetarget60 = g_GlobalTimer - 599; }, true},
        {"saw the player 600 ticks ago", "if_saw_player_recently 1", [](ChrRecord* c, ChrRecord*) { c->lastseetarget60 = g_GlobalTimer - 600; }, false},
        {"never saw the player", "if_saw_player_recently 1", [](ChrRecord* c, ChrRecord*) { c->lastseetarget60 = 0; }, false},
        {"heard the player lately", "if_heard_player_recently 1", [](ChrRecord* c, ChrRecord*) { c->lastheartarget60 = g_GlobalTimer - 1; }, true},
        {"never on screen", "if_never_on_screen 1", [](ChrRecord* c, ChrRecord*) { c->chrflags &= ~ChrFlag::WAS_ON_SCREEN; }, true},
        {"once on screen", "if_never_on_screen 1", [](ChrRecord* c, ChrRecord*) { c->chrflags |= ChrFlag::WAS_ON_SCREEN; }, false},
        {"on screen this frame", "if_on_screen 1", [](ChrRecord* c, ChrRecord*) { c->prop->flags |= PROPFLAG_ONSCREEN; }, true},
        {"off screen this frame", "if_on_screen 1", [](ChrRecord* c, ChrRecord*) { c->prop->flags &= ~PROPFLAG_ONSCREEN; }, false},
        {"a pad past the setup's has no room", "if_pad_room_on_screen 9999 1", none, false},
        {"a bound pad past the setup's has no room", "if_pad_room_on_screen 10077 1", none, false},
        {"near miss", "if_near_miss 1", [](ChrRecord* c, ChrRecord*) { c->chrflags |= ChrFlag::NEAR_MISS; }, true},
        {"distance to the player below 0", "if_distance_to_player_lt 0 1", none, false},
        {"distance to the player above 0", "if_distance_to_player_gt 0 1", none, true},
        {"distance to the player below 655350", "if_distance_to_player_lt 0xFFFF 1", none, true},
        {"missing chr counts as distance 0 (lt)", "if_distance_to_chr_lt 1 99 1", none, true},
        {"missing chr counts as distance 0 (gt)", "if_distance_to_chr_gt 0 99 1", none, false},
        {"guard B is more than 10 away", "if_distance_to_chr_gt 1 2 1", none, true},
        {"guard B is not within 10", "if_distance_to_chr_lt 1 2 1", none, false},
        {"guard B stands on pad 1", "if_chr_distance_to_pad_lt 2 1 1 1", none, true},
        {"a missing chr's pad distance is never tested", "if_chr_distance_to_pad_lt 99 0xFFFF 1 1", none, false},
        {"the player is away from pad 2", "if_player_distance_to_pad_gt 10 2 1", none, true},
        {"count 0 above a count of 0", "if_arghs_lt 0 1", [](ChrRecord* c, ChrRecord*) { c->numarghs = 0; }, false},
        {"count 0 above a count of 100", "if_arghs_lt 0 1", [](ChrRecord* c, ChrRecord*) { c->numarghs = 100; }, false},
        {"a negative count is below 0", "if_arghs_lt 0 1", [](ChrRecord* c, ChrRecord*) { c->numarghs = -1; }, true},
        {"a negative count is below 255", "if_arghs_lt 255 1", [](ChrRecord* c, ChrRecord*) { c->numarghs = -128; }, true},
        {"127 is not above the byte 255", "if_arghs_gt 255 1", [](ChrRecord* c, ChrRecord*) { c->numarghs = 127; }, false},
        {"127 is above 126", "if_arghs_gt 126 1", [](ChrRecord* c, ChrRecord*) { c->numarghs = 127; }, true},
        {"close count below", "if_close_arghs_lt 3 1", [](ChrRecord* c, ChrRecord*) { c->numclosearghs = 2; }, true},
        {"close count equal", "if_close_arghs_gt 3 1", [](ChrRecord* c, ChrRecord*) { c->numclosearghs = 3; }, false},
        {"health equal fails lt", "if_chr_health_lt 2 5 1", [](ChrRecord*, ChrRecord* o) { o->maxdamage = 1.0f; o->damage = 0.5f; }, false},
        {"health equal fails gt", "if_chr_health_gt 2 5 1", [](ChrRecord*, ChrRecord* o) { o->maxdamage = 1.0f; o->damage = 0.5f; }, false},
        {"health below", "if_chr_health_lt 2 6 1", [](ChrRecord*, ChrRecord* o) { o->maxdamage = 1.0f; o->damage = 0.5f; }, true},
        {"armour counts as health", "if_chr_health_gt 2 10 1", [](ChrRecord*, ChrRecord* o) { o->maxdamage = 1.0f; o->damage = -0.5f; }, true},
        {"attacking", "if_attacking 1", [](ChrRecord* c, ChrRecord*) { setAction(c, ChrAction::ATTACK); }, true},
        {"ready to aim", "if_attack_ready_to_aim 1",
         [](ChrRecord* c, ChrRecord*) { setAction(c, ChrAction::ATTACK); c->act_attack.attackstate = 0; c->act_attack.attackflags = 0x41; }, true},
        {"past the first phase", "if_attack_ready_to_aim 1",
         [](ChrRecord* c, ChrRecord*) { setAction(c, ChrAction::ATTACK); c->act_attack.attackstate = 1; c->act_attack.attackflags = 0x40; }, false},
        {"an attack without flag 0x40", "if_attack_ready_to_aim 1",
         [](ChrRecord* c, ChrRecord*) { setAction(c, ChrAction::ATTACK); c->act_attack.attackstate = 0; c->act_attack.attackflags = 0x20; }, false},
        {"stand at rest is stopped", "if_stopped 1", [](ChrRecord* c, ChrRecord*) { setAction(c, ChrAction::STAND); c->act_stand.prestand = 0; c->act_stand.reaim = 0; }, true},
        {"stand turning on the spot is not", "if_stopped 1", [](ChrRecord* c, ChrRecord*) { setAction(c, ChrAction::STAND); c->act_stand.prestand = 0; c->act_stand.reaim = 1; }, false},
        {"patrol is stopped", "if_stopped 1", [](ChrRecord* c, ChrRecord*) { setAction(c, ChrAction::PATROL); }, true},
        {"anim with flag 0x08 is stopped", "if_stopped 1", [](ChrRecord* c, ChrRecord*) { setAction(c, ChrAction::ANIM); c->act_anim.flag08 = 1; }, true},
        {"travelling is not stopped", "if_stopped 1", [](ChrRecord* c, ChrRecord*) { setAction(c, ChrAction::GOPOS); }, false},
    };
    std::vector<fixture::FxSetupOptions::AiList> lists;
    for (size_t i = 0; i < cases.size(); ++i) lists.push_back({int32_t(1200 + i), branchList(cases[i].command)});
    loadLists(lists);
    ChrRecord* self = guard();
    ChrRecord* other = guard(kChrNumB);
    ChrRecord savedSelf, savedOther;
    std::memcpy(&savedSelf, self, sizeof savedSelf);
    std::memcpy(&savedOther, other, sizeof savedOther);
    const uint8_t savedPropFlags = self->prop->flags;
    for (size_t i = 0; i < cases.size(); ++i) {
        std::memcpy(self, &savedSelf, sizeof savedSelf);
        std::memcpy(other, &savedOther, sizeof savedOther);
        self->prop->flags = savedPropFlags;
        cases[i].setup(self, other);
        EXPECT_EQ(jumped(self, int32_t(1200 + i)), cases[i].jumps) << cases[i].name;
    }
    alarm_timer = 0;
}

// An animation counts as stopped once its frame reaches the end frame (or frame 0 when played backwards).
TEST_F(AiCommandTest, AnAnimationAtItsEndFrameCountsAsStopped) {
    loadLists({{1305, branchList("if_stopped 1")}});
    if (!ptr_animation_table) {
        testing::internal::CaptureStderr();
        alloc_load_expand_ani_table();
        testing::internal::GetCapturedStderr();
    }
    ASSERT_NE(animation_table_ptrs1[0], ANIM_PLACEHOLDER);
    auto* header = reinterpret_cast<AnimHeader*>(uintptr_t(animation_table_ptrs1[0]));
    ChrRecord* chr = guard();
    setAction(chr, ChrAction::ANIM);
    chr->act_anim.flag08 = 0;
    struct Play {
        const char* name;
        float start, speed, end;
        bool stopped;
    } plays[] = {
        {"forward, at the end frame", 4.0f, 0.5f, 4.0f, true},
        {"forward, before the end frame", 4.0f, 0.5f, 5.0f, false},
        {"backward, at frame 0", 0.0f, -0.5f, 9.0f, true},
        {"backward, above frame 0", 3.0f, -0.5f, 9.0f, false},
    };
    for (const Play& p : plays) {
        modelSetAnimation(chr->model, header, 0, p.start, p.speed, 0.0f);
        modelSetAnimEndFrame(chr->model, p.end);
        EXPECT_EQ(jumped(chr, 1305), p.stopped) << p.name;
    }
}

// The angle tests compare in 256ths of a turn: 0 is below nothing, and 255 is passed only by an angle
// in the last 256th of a turn.
TEST_F(AiCommandTest, AngleTestsCompareInFractionsOfATurn) {
    loadLists({{1300, branchList("if_angle_to_player_lt 0 1")},
          {1301, branchList("if_angle_to_player_gt 255 1")},
          {1302, branchList("if_angle_to_player_lt 64 1")}});
    ChrRecord* chr = guard();
    const float bearing = bearingToPlayer(chr);
    struct Turn {
        const char* name;
        float offAxis; // the facing minus the bearing to the player
        bool lt0, gt255, lt64;
    } turns[] = {
        {"the player a half degree to the right", -kTurn / 720.0f, false, false, true},
        {"the player a half degree to the left", kTurn / 720.0f, false, true, false},
        {"the player two degrees to the left", kTurn / 180.0f, false, false, false},
        {"the player 80 degrees to the right", -kTurn * 80.0f / 360.0f, false, false, true},
    };
    for (const Turn& t : turns) {
        setsubroty(chr->model, std::fmod(bearing + t.offAxis + 2.0f * kTurn, kTurn));
        EXPECT_EQ(jumped(chr, 1300), t.lt0) << t.name;
        EXPECT_EQ(jumped(chr, 1301), t.gt255) << t.name;
        EXPECT_EQ(jumped(chr, 1302), t.lt64) << t.name;
    }
}

// 255ths against a health from 0 to 1: a player at full health fails both forms at 255.
TEST_F(AiCommandTest, PlayerHealthIsComparedIn255ths) {
    loadLists({{1310, branchList("if_player_health_lt 255 1")},
          {1311, branchList("if_player_health_gt 255 1")},
          {1312, branchList("if_player_health_gt 254 1")}});
    ASSERT_EQ(tavoviewGetCurrentPlayerHealth(), 1.0f);
    ChrRecord* chr = guard();
    EXPECT_FALSE(jumped(chr, 1310));
    EXPECT_FALSE(jumped(chr, 1311));
    EXPECT_TRUE(jumped(chr, 1312));
}

// 0x7E and 0xF8 clear the flag they jump on: two hits before the test make one jump.
TEST_F(AiCommandTest, DamageAndShotFlagsAreConsumedByTheFirstTest) {
    loadLists({{1320, branchList("if_chr_was_damaged 2 1")}, {1321, branchList("if_chr_was_shot 2 1")}});
    ChrRecord* chr = guard();
    ChrRecord* other = guard(kChrNumB);
    struct Flag {
        int32_t list;
        uint32_t bit;
    } flags[] = {{1320, ChrFlag::DAMAGED}, {1321, ChrFlag::HAS_BEEN_HIT}};
    for (const Flag& f : flags) {
        SCOPED_TRACE(f.list);
        other->chrflags |= f.bit;
        other->chrflags |= f.bit; // hit twice before the test
        EXPECT_TRUE(jumped(chr, f.list));
        EXPECT_FALSE(other->chrflags & f.bit);
        EXPECT_FALSE(jumped(chr, f.list));
    }
    // A missing chr has no flag to consume.
    loadLists({{1322, branchList("if_chr_was_damaged 99 1")}});
    EXPECT_FALSE(jumped(guard(), 1322));
}

// ---- Orders ----

// Orders that name a chr without a prop, or a path no path has, do nothing and the list goes on.
TEST_F(AiCommandTest, OrdersOnNothingDoNothingAndTheListGoesOn) {
    loadLists({{1330, branchList("remove_chr 2 chr_take_hit 2 8 4 chr_shoot_chr 1 2 8")},
          {1331, branchList("start_path 99")},
          {1332, branchList("run_to_pad_preset")}});
    ChrRecord* chr = guard();
    ChrRecord* other = guard(kChrNumB);
    PropRecord* prop = other->prop;
    other->prop = nullptr;
    const uint16_t hidden = other->hidden;
    EXPECT_FALSE(jumped(chr, 1330));
    EXPECT_EQ(other->hidden, hidden);
    other->prop = prop;

    const uint8_t action = chr->action;
    EXPECT_FALSE(jumped(chr, 1331));
    EXPECT_EQ(chr->action, action);

    chr->padpreset1 = -1; // the go-to-pad order refuses a negative pad
    EXPECT_FALSE(jumped(chr, 1332));
    EXPECT_EQ(chr->action, action);
}

TEST_F(AiCommandTest, RemovingAChrSetsItsRemoveFlag) {
    loadLists({{1340, branchList("remove_chr 2")}});
    ChrRecord* other = guard(kChrNumB);
    other->hidden = 0;
    jumped(guard(), 1340);
    EXPECT_EQ(other->hidden, ChrHiddenFlag::REMOVE);
}

// The shot of one chr at another, and a hit a list gives a chr, reach the target: each one hurts it.
TEST_F(AiCommandTest, AChrShotAtAnotherAndAHitGivenToAChrHurtTheTarget) {
    loadLists({{1341, branchList("chr_shoot_chr 1 2 0xF9")}, {1342, branchList("chr_take_hit 2 8 26")}});
    ChrRecord* chr = guard();
    ChrRecord* other = guard(kChrNumB);
    ASSERT_NE(chrGetEquippedWeaponPropWithCheck(chr, 0), nullptr);
    const float before = other->damage;
    jumped(chr, 1341);
    const float shot = other->damage;
    EXPECT_GT(shot, before) << "the shooter's weapon hurts the target";
    jumped(chr, 1342);
    EXPECT_GT(other->damage, shot) << "the given hit hurts it again";
}

// The chr form hands the frames over with 0xFFFF read as frame 0 and as no end frame.
TEST_F(AiCommandTest, TheAnimationOrderReadsItsFramesBigEndian) {
    loadLists({{1350, branchList("animation 0x0102 0xFFFF 0xFFFF 0x81 16")}, {1351, branchList("animation 0 0x0001 0x0003 0x12 9")}});
    if (!ptr_animation_table) {
        testing::internal::CaptureStderr();
        alloc_load_expand_ani_table();
        testing::internal::GetCapturedStderr();
    }
    ChrRecord* chr = guard();
    chr->action = uint8_t(ChrAction::STAND);
    jumped(chr, 1350); // entry 258 lies past the table
    EXPECT_EQ(chr->action, uint8_t(ChrAction::STAND));
    jumped(chr, 1351);
    EXPECT_EQ(chr->action, uint8_t(ChrAction::ANIM));
    EXPECT_EQ(chr->sleep, 9); // flag 0x10: the merge time
    EXPECT_EQ(chr->act_anim.flag02, 1);
    EXPECT_FLOAT_EQ(chr->model->endFrame, 3.0f); // read the other way round it would lie past the end
}

// An aircraft plays the entry from the start frame at speed 0.5, not mirrored, whatever the flags; a
// vehicle plays nothing.
TEST_F(AiCommandTest, AnAircraftPlaysTheAnimationAndAVehicleDoesNot) {
    std::vector<uint32_t> aircraft = fixture::fxObjectWords(40, uint16_t(fixture::kFxBoxPropModel), 0);
    fixture::fxSetWordAt(aircraft, 128, 1360);
    std::vector<uint32_t> vehicle = fixture::fxObjectWords(39, uint16_t(fixture::kFxBoxPropModel), 0);
    fixture::fxSetWordAt(vehicle, 128, 1361);
    loadLists({{1360, aiAsm("animation 0 0xFFFF 0xFFFF 0x81 16 yield animation 0 4 9 0 8 yield endlist")},
          {1361, aiAsm("animation 0 0xFFFF 0xFFFF 0 16 yield endlist")}},
         {aircraft, vehicle});
    if (!ptr_animation_table) {
        testing::internal::CaptureStderr();
        alloc_load_expand_ani_table();
        testing::internal::GetCapturedStderr();
    }
    int32_t entry = -1;
    for (int32_t i = 0; i < ANIM_PTRS1_ENTRIES; ++i)
        if (animation_table_ptrs1[i] != 0 && animation_table_ptrs1[i] != ANIM_PLACEHOLDER) {
            entry = i;
            break;
        }
    ASSERT_EQ(entry, 0) << "the table's first entry names an animation";
    const int32_t first = fixture::fxstage::kListRecords + 1;
    auto* a = reinterpret_cast<AircraftObject*>(setupCommandGetObject(testsupport::kPropStage, first));
    auto* v = reinterpret_cast<VehicleObject*>(setupCommandGetObject(testsupport::kPropStage, first + 1));
    ASSERT_TRUE(a && v && a->base.model && v->base.model);
    ASSERT_EQ(a->base.type, 40);
    const auto* header = reinterpret_cast<const AnimHeader*>(uintptr_t(animation_table_ptrs1[0]));

    ai(a, 1);
    EXPECT_EQ(objecthandlerGetModelAnim(a->base.model), header);
    EXPECT_EQ(objecthandlerGetModelGunhand(a->base.model), 0);
    EXPECT_EQ(objecthandlerGetModelField28(a->base.model), 0.0f);
    EXPECT_EQ(modelGetAnimSpeed(a->base.model), 0.5f);
    // No end frame: the animation's own end, as a start without one leaves it.
    const float end = modelGetAnimEndFrame(a->base.model);
    modelSetAnimation(a->base.model, const_cast<AnimHeader*>(header), 0, 0.0f, 0.5f, 16.0f);
    EXPECT_EQ(end, modelGetAnimEndFrame(a->base.model));
    EXPECT_NE(end, 65535.0f);
    ai(a, 1);
    EXPECT_EQ(objecthandlerGetModelField28(a->base.model), 4.0f);
    EXPECT_EQ(modelGetAnimEndFrame(a->base.model), 9.0f);

    ai(v, 1);
    EXPECT_EQ(objecthandlerGetModelAnim(v->base.model), nullptr);
    EXPECT_EQ(v->aioffset, 10);
}

// A refused try falls through to the next command, so lists chain alternatives: a dead chr takes none.
TEST_F(AiCommandTest, RefusedTriesFallThroughToTheNextCommand) {
    loadLists({{1370, aiAsm("try_step_sideways 1 try_hop_sideways 2 try_jog_sideways 3 yield "
                       "label 1 yield label 2 yield label 3 yield endlist")}});
    ChrRecord* chr = guard();
    setAction(chr, ChrAction::DEAD);
    give(chr, 1370);
    run(chr);
    EXPECT_EQ(chr->aioffset, 7);
}

// The chain ends on the first try the chr accepts. A guard facing the player in the open second room
// cannot step aside there only if both sides are walled.
TEST_F(AiCommandTest, AChainOfTriesEndsOnTheFirstTheChrAccepts) {
    loadLists({{1371, aiAsm("try_walk_and_fire 1 try_step_sideways 2 try_hop_sideways 3 yield "
                       "label 1 yield label 2 yield label 3 yield endlist")}});
    ChrRecord* chr = guard();
    setsubroty(chr->model, std::fmod(bearingToPlayer(chr) + kTurn, kTurn));
    give(chr, 1371);
    run(chr);
    // Walking and firing needs the player 1000 away; the step is the first accepted, and the run
    // yields right after its label.
    EXPECT_EQ(chr->aioffset, 13);
    EXPECT_EQ(chr->action, uint8_t(ChrAction::SIDESTEP));
}

TEST_F(AiCommandTest, StopAndFadeOutChangeTheAction) {
    loadLists({{1380, branchList("stop")}, {1381, branchList("fade_out")}});
    ChrRecord* chr = guard();
    setAction(chr, ChrAction::ANIM);
    jumped(chr, 1380);
    EXPECT_EQ(chr->action, uint8_t(ChrAction::STAND));
    EXPECT_EQ(chr->act_stand.checkwall, 1);
    jumped(chr, 1381);
    EXPECT_EQ(chr->action, uint8_t(ChrAction::DEAD));
    EXPECT_EQ(chr->act_dead.fadecount, -1);
}

// ---- The fixture guard and the standard guard ----

// The setup file's stage list starts the looping path 7 and then waits.
TEST_F(AiCommandTest, TheSetupsStageListSetsTheGuardPatrolling) {
    loadLists({});
    ChrRecord* chr = guard();
    give(chr, fixture::fxstage::kGuardPatrolList);
    int32_t global = -1;
    EXPECT_EQ(chraiGetAIListID(chr->ailist, &global), 2000);
    EXPECT_EQ(global, 0);
    EXPECT_EQ(0, std::memcmp(chr->ailist, fixture::kFxPatrolListCode, sizeof fixture::kFxPatrolListCode));
    PatrolPath* path = pathFindById(7);
    ASSERT_NE(path, nullptr);
    EXPECT_EQ(path->len, 3);
    EXPECT_EQ(path->flags & 1, 1);
    run(chr);
    EXPECT_EQ(chr->action, uint8_t(ChrAction::PATROL));
    EXPECT_EQ(chr->act_patrol.path, path);
    EXPECT_EQ(chr->aioffset, 5); // after the yield
    run(chr);
    EXPECT_EQ(chr->aioffset, 5);
}

// Every animation order of the built-in lists names an entry of the first animation list that the
// order accepts for a guard able to act: an entry, not a header's byte offset.
TEST_F(AiCommandTest, EveryAnimationOfTheBuiltInListsIsOneTheOrderAccepts) {
    loadLists({});
    loadAnimations();
    ChrRecord* chr = guard();
    int animations = 0;
    for (int id = 0; id < CHR_GLOBAL_AI_LISTS; ++id) {
        const uint8_t* list = g_GlobalAILists[id].list;
        for (uint32_t at = 0; list[at] != aifmt::kEndList; at += uint32_t(chraiitemsize(list, int32_t(at)))) {
            if (list[at] != 0x0A) continue;
            ++animations;
            const int32_t entry = list[at + 1] << 8 | list[at + 2];
            SCOPED_TRACE(testing::Message() << "list " << id << " entry " << entry);
            chrlvStartStandAction(chr, 16);
            EXPECT_EQ(check_if_able_to_then_perform_animation(chr, entry, 0, -1, 0, 16), 1);
            EXPECT_EQ(chr->action, uint8_t(ChrAction::ANIM));
        }
    }
    EXPECT_EQ(animations, 6 + 4 + 1); // the idle, keyboard and draw animations
}

// A standard guard that sees and hears nothing and draws a random byte of 0 goes to the idle list,
// which draws again and starts the idle animation that byte picks (thresholds 50, 100, 150, 200, 250).
TEST_F(AiCommandTest, AStandardGuardGivenARandomByteOf0StartsAnIdleAnimation) {
    loadLists({});
    loadAnimations();
    ChrRecord* chr = guard();
    const float toPlayer = std::fmod(bearingToPlayer(chr) + kTurn, kTurn);
    setsubroty(chr->model, std::fmod(toPlayer + kTurn / 2.0f, kTurn));
    chrlvStartStandAction(chr, 16);
    chr->act_stand.prestand = chr->act_stand.reaim = 0;
    chr->ailist = g_GlobalAILists[2].list;
    chr->aioffset = 0;
    chr->aireturnlist = -1;
    chr->lastseetarget60 = chr->lastheartarget60 = 0;
    chr->chrseeshot = chr->chrseedie = -1;
    // The first seed whose next byte is 0, and the byte after it.
    const auto nextBytes = [] {
        const uint64_t saved = g_randomSeed;
        const uint8_t first = uint8_t(randomGetNext()), second = uint8_t(randomGetNext());
        g_randomSeed = saved;
        return std::pair{first, second};
    };
    uint64_t seed = 1;
    for (randomSetSeed(seed); nextBytes().first != 0; randomSetSeed(++seed)) {
    }
    const uint8_t pick = nextBytes().second;
    const int32_t entry = pick < 50 ? 2 : pick < 100 ? 3 : pick < 150 ? 4 : pick < 200 ? 5 : pick < 250 ? 6 : 7;
    run(chr);
    // The idle list returned to the standard list, which waits while the animation plays.
    int32_t global = -1;
    EXPECT_EQ(chraiGetAIListID(chr->ailist, &global), 2);
    EXPECT_EQ(chr->action, uint8_t(ChrAction::ANIM)) << "byte " << int(pick);
    ASSERT_NE(chr->model, nullptr);
    EXPECT_EQ(chr->model->anim, reinterpret_cast<AnimHeader*>(uintptr_t(animation_table_ptrs1[entry])));
}

// A standing guard on the standard list stays on it while it sees nobody; once the sight test holds
// it runs list 6 in the same run, with list 2 to come back to. The guard stands facing the start pad,
// where a fresh sighting passes or fails on a random draw, so it first looks the other way.
TEST_F(AiCommandTest, TheStandardGuardTurnsToItsSightingListWhenItSeesThePlayer) {
    loadLists({});
    ChrRecord* chr = guard();
    const float toPlayer = std::fmod(bearingToPlayer(chr) + kTurn, kTurn);
    setsubroty(chr->model, std::fmod(toPlayer + kTurn / 2.0f, kTurn));
    chrlvStartStandAction(chr, 16);
    chr->act_stand.prestand = chr->act_stand.reaim = 0;
    chr->ailist = g_GlobalAILists[2].list;
    chr->aioffset = 0;
    chr->aireturnlist = -1;
    chr->lastseetarget60 = 0;
    chr->chrseeshot = chr->chrseedie = -1;
    chr->lastheartarget60 = 0;
    run(chr);
    int32_t global = -1;
    EXPECT_NE(chraiGetAIListID(chr->ailist, &global), 6);
    EXPECT_EQ(chr->action, uint8_t(ChrAction::STAND));

    chr->ailist = g_GlobalAILists[2].list;
    chr->aioffset = 0;
    setsubroty(chr->model, toPlayer);
    chr->lastseetarget60 = g_GlobalTimer - 10;
    ASSERT_TRUE(chrCanSeeTavo(chr)) << "the guard sees the start pad down the row";
    run(chr);
    EXPECT_EQ(chraiGetAIListID(chr->ailist, &global), 6);
    EXPECT_EQ(global, 1);
    EXPECT_EQ(chr->aireturnlist, 2);
    EXPECT_EQ(chr->lastseetarget60, g_GlobalTimer);
}

} // namespace
