// The AI commands' questions about chrs, pads and the player on the sight ground: chr ids, distances,
// angles, the stage flags and their trace, fading out, the player's aim at a chr, the pad distance trace,
// and the background tick with its recount and the drop of held items.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "game/anim/anim.h"
#include "game/bg/bg.h"
#include "game/chr/chr.h"
#include "game/chr/chr_local.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "game/stan/stan.h"
#include "platform/boot/crash.h"
#include "support/chr_body.h"
#include "support/prop_stage.h"
#include "support/sight_stage.h"
#include "support/switches.h"
#include "support/text_lines.h"

namespace {

constexpr float kPiChrQuery = 3.14159265f;
// Clock value handed to the stage at start. Memory stamps in the tests are counted back from it,
// so it has to exceed the longest age used: 5000 - 600 still leaves 4400, which can't be confused
// with the 0 that means no sighting.
constexpr int32_t kNowChrQuery = 5000;

using testsupport::kOpenAt;
using testsupport::sightTileAt;

// Fixture for the tests below: the base class supplies the stage, the chrs and the player
// placement, and this class adds a known clock and an empty set of stage flags.
class ChrQueries : public testsupport::SightStageTest {
protected:
    void SetUp() override {
        startSightStage(kNowChrQuery);
        // The stage flags are global, so all 32 bits are cleared before each test. The trace test
        // depends on it: its first printed line expects before=0x00000001, the one bit it has just
        // set itself.
        chrUnsetStageFlags(nullptr, 0xFFFFFFFFu);
    }
};

TEST_F(ChrQueries, ChrIdsResolveForTheRunningChr) {
    ChrRecord* self = create(kOpenAt[0], kOpenAt[1]);
    ChrRecord* other = create(kOpenAt[0] + 100.0f, kOpenAt[1]);
    ASSERT_TRUE(self && other);
    // The last row of the table reads g_ActiveChrs[0], so at least one background record has to
    // exist before the table is built.
    ASSERT_GE(g_ActiveChrsCount, 1) << "the setup's list 4100 runs in the background";
    self->chrseeshot = -1;
    self->chrseedie = other->chrnum;
    self->chrpreset1 = other->chrnum;
    // Each id goes through both calls, because resolving to a number and finding a record are
    // separate results. 0xF9 resolves to the chr's number plus 10000 and 0xF8 stays 0xF8, yet
    // neither leads to a record here.
    const struct {
        const char* what;
        int32_t id;
        int32_t resolved;
        ChrRecord* found;
    } cases[] = {
        {"0xFA: saw nobody hurt", 0xFA, -1, nullptr},
        {"0xFB: the chr it saw die", 0xFB, other->chrnum, other},
        {"0xFC: its preset chr", 0xFC, other->chrnum, other},
        {"0xFD: itself", 0xFD, self->chrnum, self},
        {"0xF9: its clone's number", 0xF9, self->chrnum + 10000, nullptr},
        {"0xF8: a player prop without a chr record", 0xF8, 0xF8, nullptr},
        {"a number", other->chrnum, other->chrnum, other},
        {"the background record's number", g_ActiveChrs[0].chrnum, g_ActiveChrs[0].chrnum, &g_ActiveChrs[0]},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(chrResolveId(self, c.id), c.resolved) << c.what;
        EXPECT_EQ(chrFindById(self, c.id), c.found) << c.what;
    }
}

TEST_F(ChrQueries, DistancesAnglesAndPads) {
    ChrRecord* chr = create(kOpenAt[0], kOpenAt[1]);
    // Offsets of 300 and 400 make a 3-4-5 triangle, so the distance between the two chrs is
    // exactly 500.
    ChrRecord* other = create(kOpenAt[0] + 300.0f, kOpenAt[1] + 400.0f);
    ASSERT_TRUE(chr && other);
    placePlayer(kOpenAt[0], kOpenAt[1] + 200.0f);
    EXPECT_FLOAT_EQ(chrGetDistanceToTavo(chr), 200.0f);
    EXPECT_FLOAT_EQ(chrGetDistanceToChr(chr, other->chrnum), 500.0f);
    const float padX = testsupport::kSightPadAt[2][0], padZ = testsupport::kSightPadAt[2][1];
    EXPECT_FLOAT_EQ(chrGetDistanceToPad(chr, 2), std::hypot(padX - kOpenAt[0], padZ - kOpenAt[1]));
    chr->padpreset1 = 2;
    EXPECT_FLOAT_EQ(chrGetDistanceToPad(chr, 9000), chrGetDistanceToPad(chr, 2));
    EXPECT_EQ(chrGetDistanceToPad(chr, testsupport::kSightPads), 0.0f) << "no such pad";
    // Measured from the player, who stands 200 further along z than the chr, hence the extra 200
    // taken off the z difference.
    EXPECT_FLOAT_EQ(chrGetDistanceFromTavoToPad(chr, 2), std::hypot(padX - kOpenAt[0], padZ - kOpenAt[1] - 200.0f));

    // A chr removed from its slot is at distance 0, so a distance-below test passes.
    const int32_t gone = other->chrnum;
    // The chr's number was copied beforehand because the record gives up its slot here; from now
    // on the test uses the number and no longer reads through the pointer.
    disable_sounds_attached_to_player_then_something(other->prop);
    EXPECT_EQ(chrGetDistanceToChr(chr, gone), 0.0f);

    // Angles from the chr's facing (+z): the player straight ahead, a point to the east at 90 degrees.
    EXPECT_NEAR(chrGetAngleToTavo(chr), 0.0f, 0.01f);
    const Coord3d east = {kOpenAt[0] + 100.0f, 0, kOpenAt[1]};
    // Despite its name this returns an angle in radians, not a distance. A point 100 along +x from
    // a chr facing +z gives pi / 2.
    EXPECT_NEAR(get_distance_actor_to_position(chr, &east), kPiChrQuery / 2, 0.01f);
    EXPECT_NEAR(chrlvDistanceToChrRelated(chr, 0x0002, 0), 0.0f, 0.0f);
    // The value is a binary angle with 0x10000 to the full turn: 0x4000 / 0x10000 = 0.25 of a
    // turn, which is pi / 2 radians.
    EXPECT_NEAR(chrlvDistanceToChrRelated(chr, 0x0010, 0x4000), kPiChrQuery / 2, 0.001f) << "a quarter turn";
    EXPECT_NEAR(chrlvDistanceToChrRelated(chr, 0x0001, 0), 0.0f, 0.01f) << "the player";
    Coord3d at{};
    StanTile* tile = nullptr;
    chrlvGetChrOrPresetLocation(chr, 0x0008, 2, &at, &tile);
    EXPECT_EQ(at.x, padX);
    EXPECT_EQ(tile, sightTileAt(padX, padZ));
    // The outputs still hold the pad's place from the previous call, so getting the chr's own x
    // and tile back shows that the fallback writes both of them instead of leaving them untouched.
    chrlvGetChrOrPresetLocation(chr, 0x0004, gone, &at, &tile);
    EXPECT_EQ(at.x, kOpenAt[0]) << "a missing target: the chr's own place";
    EXPECT_EQ(tile, chr->prop->floorTile);
    chrlvGetChrOrPresetLocation(chr, 0x0008, 10004, &at, &tile);
    EXPECT_EQ(at.x, kOpenAt[0]) << "a missing pad: the chr's own place";

    // Pads toward a direction: within 90 degrees either side.
    const Coord3d from = {padX, 0, padZ - 100.0f};
    // The point lies 100 short of the pad along z, so the pad is straight ahead at angle 0 and
    // directly behind at pi.
    EXPECT_EQ(chrlvIsPadInDirection(2, &from, 0.0f), 1);
    EXPECT_EQ(chrlvIsPadInDirection(2, &from, kPiChrQuery), 0);
    EXPECT_EQ(chrlvIsPadInDirection(40, &from, 0.0f), 0);

    // With all rooms marked as not rendered, switching on just the pad's room shows that the
    // answer follows that room's flag.
    for (RoomInfo& r : g_BgRoomInfo) r.rendered = 0;
    EXPECT_EQ(check_if_room_for_preset_loaded(chr, 2), 0);
    g_BgRoomInfo[sightTileAt(padX, padZ)->room].rendered = 1;
    EXPECT_EQ(check_if_room_for_preset_loaded(chr, 2), 1);
    EXPECT_EQ(check_if_room_for_preset_loaded(chr, 10004), 0);
}

TEST_F(ChrQueries, MemoryFlagsAndSmallOrders) {
    ChrRecord* chr = create(kOpenAt[0], kOpenAt[1]);
    ChrRecord* other = create(kOpenAt[0] + 100.0f, kOpenAt[1]);
    ASSERT_TRUE(chr && other);
    const struct {
        int32_t age;
        int32_t recent;
    } memory[] = {{599, 1}, {600, 0}, {0, 0}};
    for (const auto& m : memory) {
        chr->lastseetarget60 = m.age ? kNowChrQuery - m.age : 0;
        chr->lastheartarget60 = chr->lastseetarget60;
        EXPECT_EQ(chrSawTargetRecently(chr), m.recent) << m.age;
        EXPECT_EQ(chrHeardTargetRecently(chr), m.recent) << m.age;
    }
    // At clock 5000 a stamp of 0 would already fail for its age. With the clock at 0 its age is 0
    // and inside the window, so a result of 0 here can come only from the stamp itself being
    // rejected.
    g_GlobalTimer = 0;
    chr->lastseetarget60 = 0;
    EXPECT_EQ(chrSawTargetRecently(chr), 0) << "a time of 0 is never a sighting";
    g_GlobalTimer = kNowChrQuery;

    chrSetFlags2ById(chr, other->chrnum, 0x11);
    EXPECT_EQ(other->flags2, 0x11);
    EXPECT_EQ(chrHasFlags2ById(chr, other->chrnum, 0x10), 1);
    chrUnsetFlags2ById(chr, other->chrnum, 0x10);
    EXPECT_EQ(chrHasFlags2ById(chr, other->chrnum, 0x10), 0);
    EXPECT_EQ(chrHasFlags2ById(chr, 0x77, 0x01), 0) << "nobody of that number";
    chrSetFlags2ById(chr, 0x77, 0x01); // nothing to change, nothing happens

    chrSetStageFlags(chr, 0x2);
    // One shared bit is enough: 0x2 is set and 0x3 matches through it although 0x1 is clear, while
    // 0x5 has no bit in common.
    EXPECT_TRUE(chrHasStageFlag(chr, 0x3));
    EXPECT_FALSE(chrHasStageFlag(chr, 0x5));

    chr->timer60 = 99;
    chrRestartTimer(chr);
    EXPECT_EQ(chr->timer60, 0);
    chrlvStartStandAction(chr, 0);
    chr->sleep = 0;
    // One tick of 30 clock units brings the restarted timer from 0 to 30, and chrGetTimer reports
    // seconds: 30 / 60 = 0.5. Without the restart the old 99 would be included.
    g_ClockTimer = 30;
    chrlvActionTick(chr);
    EXPECT_FLOAT_EQ(chrGetTimer(chr), 0.5f);
    g_ClockTimer = 1;

    EXPECT_EQ(chrCanHearAlarm(chr), 0);

    // Fading out: a dead chr is left as it is.
    chr->action = uint8_t(ChrAction::DEAD);
    chr->act_dead.fadecount = 40;
    ChrRecord before;
    // The record is copied whole and compared byte by byte, so a write to any field would show,
    // not just one to the fade count. The call still returns 1 although the chr was dead already.
    std::memcpy(&before, chr, sizeof before);
    EXPECT_EQ(chrFadeOut(chr), 1);
    EXPECT_EQ(std::memcmp(&before, chr, sizeof before), 0);
    chrlvStartStandAction(chr, 0);
    EXPECT_EQ(chrFadeOut(chr), 1);
    EXPECT_EQ(chr->action, uint8_t(ChrAction::DEAD));
    EXPECT_EQ(chr->act_dead.fadecount, -1);
    EXPECT_EQ(chr->sleep, 0);

    // Stopping an animation: only an able chr, back to a stand that checks the wall.
    EXPECT_EQ(chraiStopAnimation(chr), 0);
    chr->action = uint8_t(ChrAction::ANIM);
    EXPECT_EQ(chraiStopAnimation(chr), 1);
    EXPECT_EQ(chr->action, uint8_t(ChrAction::STAND));
    EXPECT_EQ(chr->act_stand.checkwall, 1);
}

TEST_F(ChrQueries, TheStageFlagTraceShowsChangesTouchingTheMask) {
    testsupport::ScopedSwitch on("HALVO_STAGEFLAG_TRACE", "1");
    testsupport::ScopedSwitch mask("HALVO_STAGEFLAG_TRACE_MASK", "0x4");
    ChrRecord* chr = create(kOpenAt[0], kOpenAt[1]);
    ASSERT_NE(chr, nullptr);
    g_frame_count_diag = 12;
    testing::internal::CaptureStderr();
    // Prints nothing but still sets the bit, which is why the next call reports before=0x00000001.
    chrSetStageFlags(chr, 0x1);       // not the mask's bit: no line
    chrSetStageFlags(chr, 0x4 | 0x2); // touches it
    // The mask is held against the flags passed in, not against what changed: 0x4 is already set,
    // so changed is 0, yet the line appears. A null chr is traced as chrnum=-1.
    chrSetStageFlags(nullptr, 0x4);   // again: nothing changes, still a line
    chrUnsetStageFlags(chr, 0x5);
    // Silent, as 0x2 lies outside the mask, but it clears the last bit left by the unset before it
    // (0x7 without 0x5 is 0x2), so the register ends at 0.
    chrUnsetStageFlags(chr, 0x2);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string n = std::to_string(chr->chrnum);
    EXPECT_EQ(err, "[STAGEFLAG_TRACE] frame=12 op=set chrnum=" + n +
                       " flags=0x00000006 before=0x00000001 after=0x00000007 changed=0x00000006\n"
                       "[STAGEFLAG_TRACE] frame=12 op=set chrnum=-1 flags=0x00000004 before=0x00000007 "
                       "after=0x00000007 changed=0x00000000\n"
                       "[STAGEFLAG_TRACE] frame=12 op=unset chrnum=" +
                       n + " flags=0x00000005 before=0x00000007 after=0x00000002 changed=0x00000005\n");
    EXPECT_EQ(objectiveregisters1, 0u);

    // Without a mask every change prints, while the budget lasts.
    testsupport::ScopedSwitch all("HALVO_STAGEFLAG_TRACE_MASK", nullptr);
    // Four calls with a budget of 2 give two lines. The three lines printed earlier in this test
    // are not charged to it, and calls that change nothing still use it up.
    testsupport::ScopedSwitch budget("HALVO_STAGEFLAG_TRACE_BUDGET", "2");
    testing::internal::CaptureStderr();
    for (int i = 0; i < 4; ++i) chrSetStageFlags(chr, 0x100);
    EXPECT_EQ(testsupport::linesOf(testing::internal::GetCapturedStderr()).size(), 2u);
}

TEST_F(ChrQueries, ThePadDistanceTraceFollowsItsFilter) {
    testsupport::ScopedSwitch on("HALVO_PAD_DISTANCE_TRACE", "1");
    testsupport::ScopedSwitch pad("HALVO_PAD_DISTANCE_TRACE_PAD", "2");
    ChrRecord* chr = create(kOpenAt[0], kOpenAt[1]);
    ASSERT_NE(chr, nullptr);
    chr->padpreset1 = 2;
    placePlayer(testsupport::kSightPadAt[2][0], testsupport::kSightPadAt[2][1] - 100.0f);
    g_frame_count_diag = 3;
    testing::internal::CaptureStderr();
    chrGetDistanceFromTavoToPad(chr, 1);    // another pad
    // The filter looks at the resolved pad, so 9000 passes through the preset set above. The
    // player stands 100 short of pad 2 along z, which gives distance=100.00.
    chrGetDistanceFromTavoToPad(chr, 9000); // resolves to pad 2
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "[PAD_DISTANCE_TRACE] frame=3 chrnum=" + std::to_string(chr->chrnum) +
                       " requested=9000 resolved=2 distance=100.00 tavo=(525.00,0.00,1125.00) "
                       "pad=(525.00,0.00,1225.00)\n");
}

TEST_F(ChrQueries, TheGoToPlayerTraceNamesEachOutcome) {
    testsupport::ScopedSwitch on("HALVO_TRACE_AI_MOVE", "1");
    ChrRecord* chr = create(testsupport::kNarrowAt[0], testsupport::kNarrowAt[1]);
    ASSERT_NE(chr, nullptr);
    chrlvStartStandAction(chr, 0);
    const std::string n = std::to_string(chr->chrnum);
    testing::internal::CaptureStderr();
    // Ten guards who have recently seen the player are enough to refuse the order before a route
    // is planned; the chr itself is alive, as dead=0 shows. The count goes back to 0 below so that
    // the next two calls reach the planning.
    g_SeenTavoRecentlyGuardCount = 10;
    EXPECT_EQ(chrGoToTavo(chr, 1), 0);
    g_SeenTavoRecentlyGuardCount = 0;
    placePlayer(testsupport::kNarrowAt[0] + 30.0f, testsupport::kNarrowAt[1]); // by the chr's own waypoint
    EXPECT_EQ(chrGoToTavo(chr, 1), 0);
    placePlayer(testsupport::kSightPadAt[2][0], testsupport::kSightPadAt[2][1]);
    EXPECT_EQ(chrGoToTavo(chr, 2), 1);
    std::vector<std::string> lines;
    for (const std::string& line : testsupport::linesOf(testing::internal::GetCapturedStderr()))
        if (line.rfind("[GOTO_TAVO]", 0) == 0) lines.push_back(line); // planning traces its own lines
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "[GOTO_TAVO] chrnum=" + n + " speed=1 -> BLOCKED dead=0 seenCount=10",
                         "[GOTO_TAVO] chrnum=" + n + " speed=1 -> FAIL (plot_course returned 0)",
                         "[GOTO_TAVO] chrnum=" + n + " speed=2 -> SUCCESS action=15 unk59=2",
                     }));
}

TEST_F(ChrQueries, ThePlayerTargetsAChrInTheCrosshairWithAClearLine) {
    ChrRecord* chr = create(kOpenAt[0], kOpenAt[1] + 400.0f);
    ASSERT_NE(chr, nullptr);
    placePlayer(kOpenAt[0], kOpenAt[1]);
    // The eye at the player looking along +z, the crosshair in the middle of the screen.
    testsupport::placeCamera(0, {kOpenAt[0], 0.0f, kOpenAt[1]}, 0.0f, 0.0f);
    gunCentreCrosshair();
    // The model's offset is set again after each change of the prop's position, so that model and
    // prop agree when the aim is tested.
    setsuboffset(chr->model, &chr->prop->pos);
    EXPECT_EQ(chrIsTargetedByTavo(chr), 1);
    // Moved aside by its radius: the ray passes outside 0.8 x the radius.
    const float r = getinstsize(chr->model);
    chr->prop->pos.x += r;
    setsuboffset(chr->model, &chr->prop->pos);
    EXPECT_EQ(chrIsTargetedByTavo(chr), 0);
    // Leaves the chr 0.3 of its radius off the ray (1.0 - 0.7), inside the limit of 0.8.
    chr->prop->pos.x -= r * 0.7f;
    setsuboffset(chr->model, &chr->prop->pos);
    EXPECT_EQ(chrIsTargetedByTavo(chr), 1);
    testsupport::removeCamera(0);
}

TEST_F(ChrQueries, TheBackgroundTickRunsTheRecordsRecountsAndDropsForChrsThatLeftTheWorld) {
    ASSERT_GE(g_ActiveChrsCount, 1);
    ChrRecord& bg = g_ActiveChrs[0];
    chrRestartTimer(&bg);
    bg.sleep = 0;
    g_ClockTimer = 3;
    ChrRecord* seen = create(kOpenAt[0], kOpenAt[1]);
    ChrRecord* gone = create(kOpenAt[0] + 100.0f, kOpenAt[1]);
    ASSERT_TRUE(seen && gone);
    // The two stamps lie 119 and 120 ticks back, and the recount is expected to come to 1.
    seen->lastseetarget60 = kNowChrQuery - 119;
    gone->lastseetarget60 = kNowChrQuery - 120;
    gone->hidden |= ChrHiddenFlag::DROP_HELD_ITEMS;
    seen->hidden |= ChrHiddenFlag::DROP_HELD_ITEMS;
    chrpropActivate(seen->prop);
    chrpropActivate(gone->prop);
    // Both chrs ask for the drop and both props were activated; taking one off the active list
    // again is what separates them, so the tick handles the request of that one and leaves the
    // other pending.
    chrpropDelist(gone->prop);
    chrlvAllChrTick();
    EXPECT_EQ(bg.timer60, 3) << "the background record's action tick ran";
    EXPECT_EQ(g_SeenTavoRecentlyGuardCount, 1);
    EXPECT_EQ(gone->hidden & ChrHiddenFlag::DROP_HELD_ITEMS, 0) << "its prop left the active list";
    EXPECT_NE(seen->hidden & ChrHiddenFlag::DROP_HELD_ITEMS, 0) << "still in the world";

    // A stage without background records still recounts.
    const int32_t count = g_ActiveChrsCount;
    g_ActiveChrsCount = 0;
    // An impossible leftover value, so that the 1 expected below has to come from a fresh recount
    // and not from the previous tick.
    g_SeenTavoRecentlyGuardCount = 55;
    chrlvAllChrTick();
    EXPECT_EQ(g_SeenTavoRecentlyGuardCount, 1);
    // With the count at 0 the record is passed over: its timer stays at 3 instead of gaining
    // another 3.
    EXPECT_EQ(bg.timer60, 3);
    g_ActiveChrsCount = count;
}

} // namespace
