// The minimap's game half: the floor cache from tile files good and bad, the fixture stage's cache
// and setup flag through the stage load, objective pins merged by objective, room and distance, the
// pins of open, failed and completed objectives, guards revealed by their fire, aged, kept on their
// bodies and faded in their pins, the player states that queue no snapshot, and the JSON dump.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/chr/chr.h"
#include "game/lv/lv.h"
#include "game/minimap/minimap_local.h"
#include "game/objective/objective.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "game/vi/vi.h"
#include "platform/config/settings_storage.h"
#include "support/prop_stage.h"
#include "support/settings_override.h"
#include "support/switches.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture_minimap.h"
#include "tools/fixture/fixture_stan.h"

namespace {

using fixture::FxStanFile;
using fixture::FxStanTile;

constexpr int32_t kStage = testsupport::kPropStage;

// A square tile of `side` tile units at (x, z), height y.
FxStanTile square(uint8_t room, int16_t x, int16_t z, int16_t side, int16_t y = 0) {
    FxStanTile t;
    t.room = room;
    // Names come from x alone: x = 0 gives 100 and x = 100 gives 110, so tiles at one x share a
    // name whatever their z.
    t.name = uint16_t(100 + x / 10);
    // The points go round the square from the (x, z) corner; point 2 is the opposite corner, with
    // the largest x and z.
    t.points = {{x, y, z}, {x, y, int16_t(z + side)}, {int16_t(x + side), y, int16_t(z + side)}, {int16_t(x + side), y, z}};
    return t;
}

// Converts and loads the file as the stage's tiles from a buffer of its own.
struct LoadedTiles {
    // The loader is handed a pointer into this copy, so it has to live as long as the tiles are in
    // use.
    std::vector<uint8_t> bytes;
    explicit LoadedTiles(const std::vector<uint8_t>& file) : bytes(file) {
        testing::internal::CaptureStdout();
        // The size is announced before the load. An empty file is passed as an explicit null,
        // because data() of an empty vector need not be null.
        stanDetermineEOF(bytes.empty() ? nullptr : bytes.data(), uint32_t(bytes.size()));
        stanLoadFile(bytes.empty() ? nullptr : bytes.data());
        testing::internal::GetCapturedStdout();
    }
    ~LoadedTiles() {
        // This body runs before bytes is destroyed, so the loader is moved off the buffer while
        // the memory still exists.
        stanDetermineEOF(nullptr, 0);
        stanLoadFile(nullptr);
    }
};

TEST(MinimapCache, TilesBuildRoomsAndBadTilesEndTheirRoomsWalk) {
    FxStanFile good;
    good.tiles = {square(1, 0, 0, 100), square(1, 100, 0, 100), square(2, 0, 100, 100, 50)};
    FxStanFile count0 = good;
    FxStanTile empty;
    empty.room = 1; // no points: a count of 0
    // Placed between room 1's two tiles, so only the first of them is cached; room 2's walk is
    // untouched and keeps its one polygon.
    count0.tiles.insert(count0.tiles.begin() + 1, empty);
    FxStanFile count11 = good;
    count11.tiles.push_back(square(2, 100, 100, 100));
    count11.tiles.push_back(square(2, 200, 100, 100));
    // Index 3 is the first of the two added tiles. It claims 11 points but holds four, and room 2
    // is left with only its original tile.
    count11.tiles[3].rawCount = 11;
    FxStanFile oneX;
    oneX.tiles = {square(1, 0, 0, 100)};
    // With no width the polygon is still counted, but the cache does not become ready.
    for (auto& p : oneX.tiles[0].points) p.x = 40;

    // room1 and room2 are the expected polygon counts. ready and built are separate because a
    // build can run and be counted without giving a usable cache, as with all points on one x.
    const struct {
        const char* name;
        std::vector<uint8_t> file;
        uint16_t room1, room2;
        uint32_t overflow;
        bool ready, built;
    } cases[] = {
        {"good tiles", fxStanBytes(good), 2, 1, 0, true, true},
        {"a count of 0 ends room 1's walk", fxStanBytes(count0), 1, 1, 1, true, true},
        // The conversion stops at the bad count, so the walk meets the end of the tiles without the end
        // word: one overflow, and the tile after it is not cached.
        {"a count of 11 ends room 2's walk", fxStanBytes(count11), 2, 1, 1, true, true},
        {"all points on one x", fxStanBytes(oneX), 1, 0, 0, false, true},
        {"no tile data", {}, 0, 0, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one pass of the loop, so each case's tiles are unloaded before the next file
        // is loaded.
        const LoadedTiles tiles(c.file);
        minimap_stage_reset(kStage);
        // Read after the reset, so only the build below can account for a change in the serial.
        const uint32_t before = minimap_get_level_cache()->build_serial;
        minimap_build_level_cache(kStage);
        const MinimapLevelCache& cache = *minimap_get_level_cache();
        EXPECT_EQ(cache.rooms[1].poly_count, c.room1);
        EXPECT_EQ(cache.rooms[2].poly_count, c.room2);
        // The total must equal the two rooms' sum, which shows that no other room got a polygon.
        EXPECT_EQ(cache.poly_count, uint32_t(c.room1 + c.room2));
        EXPECT_EQ(cache.overflow_count, c.overflow);
        EXPECT_EQ(cache.ready, c.ready ? 1 : 0);
        // The stage is recorded even when there is no tile data and no build is counted.
        EXPECT_EQ(cache.stage, kStage);
        if (c.built)
            EXPECT_GT(cache.build_serial, before);
        else
            EXPECT_EQ(cache.build_serial, before) << "no build counted";
    }
}

TEST(MinimapCache, PolygonsCarryTheirTilesPointsBoundsAndHeight) {
    FxStanFile f;
    f.tiles = {square(1, 0, 0, 100), square(2, 0, 100, 100, 50)};
    f.tiles[1].points[2].y = 90; // mean height (50 + 50 + 90 + 50) / 4 = 60
    const LoadedTiles tiles(fxStanBytes(f));
    setLevelScale(0.5f); // tile units per world unit: world = tile x 2
    minimap_stage_reset(kStage);
    minimap_build_level_cache(kStage);
    // The scale is put back before any check can leave the test, so a failed ASSERT does not pass
    // 0.5 on to later tests. The cached points are already in world units.
    setLevelScale(1.0f);
    const MinimapLevelCache& cache = *minimap_get_level_cache();
    ASSERT_EQ(cache.poly_count, 2u);
    // A room refers to its polygons by the index of its first one in the shared polys array.
    const MinimapPoly& p = cache.polys[cache.rooms[2].first_poly];
    EXPECT_EQ(p.room, 2);
    EXPECT_EQ(p.tile_id, f.tiles[1].name);
    EXPECT_EQ(p.point_count, 4);
    // The mean of 60 tile units, doubled by the scale.
    EXPECT_FLOAT_EQ(p.mean_height, 120.0f);
    // Point 2 is the far corner, tile (100, 200), so it lands at world (200, 400).
    EXPECT_FLOAT_EQ(p.x[2], 200.0f);
    EXPECT_FLOAT_EQ(p.z[2], 400.0f);
    EXPECT_FLOAT_EQ(p.x_max, 200.0f);
    EXPECT_FLOAT_EQ(p.z_min, 200.0f);
    // The room's bound takes the highest point, 90 x 2 = 180, not the mean height of 120.
    EXPECT_FLOAT_EQ(cache.rooms[2].y_max, 180.0f);
    // Order: least x, least z, greatest x, greatest z, least y, greatest y. Both tiles together
    // span x 0 to 100, z 0 to 200 and y 0 to 90 in tile units, all doubled here.
    const float box[6] = {0, 0, 200, 400, 0, 180};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(cache.bbox[i], box[i]) << i;
    // Rooms without polygons keep empty bounds.
    EXPECT_EQ(cache.rooms[3].poly_count, 0);
    // The empty bounds are sentinels, not zeros, so an unused room cannot be taken for one at the
    // origin.
    EXPECT_EQ(cache.rooms[3].x_min, MINIMAP_EMPTY_MIN);
    EXPECT_EQ(cache.rooms[3].x_max, MINIMAP_EMPTY_MAX);
}

TEST(MinimapPinMerge, PinsOfOneObjectiveAndRoomWithin300UnitsMerge) {
    // pins is the expected count after two adds, and flags0 the first pin's flags: both sources'
    // flags when merged, its own alone otherwise.
    const struct {
        const char* name;
        int icon2;
        int16_t room2;
        float dx;
        int pins;
        uint8_t flags0;
    } cases[] = {
        {"299 apart", 1, 4, 299, 1, MINIMAP_PIN_OBJECT | MINIMAP_PIN_ENTER_ROOM},
        {"301 apart", 1, 4, 301, 2, MINIMAP_PIN_OBJECT},
        {"same place, another room", 1, 5, 0, 2, MINIMAP_PIN_OBJECT},
        {"same place, another objective", 2, 4, 0, 2, MINIMAP_PIN_OBJECT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MinimapSnapshot s{};
        minimap_add_objective_pin(&s, 1, OBJECTIVE_INCOMPLETE, MINIMAP_PIN_OBJECT, {100, 0, 100}, 4);
        // The second pin is also 40 units higher. At 299 apart in x the distance with height would
        // be about 301.7, over the limit, yet the pins merge: height does not count.
        minimap_add_objective_pin(&s, c.icon2, OBJECTIVE_INCOMPLETE, MINIMAP_PIN_ENTER_ROOM, {100 + c.dx, 40, 100},
                                  c.room2);
        ASSERT_EQ(s.objective_count, c.pins);
        EXPECT_EQ(s.objectives[0].flags, c.flags0);
        EXPECT_FLOAT_EQ(s.objectives[0].x, 100.0f) << "the first pin keeps its place";
    }
    MinimapSnapshot s{};
    minimap_add_objective_pin(&s, 1, OBJECTIVE_INCOMPLETE, MINIMAP_PIN_OBJECT, {NAN, 0, 0}, 1);
    EXPECT_EQ(s.objective_count, 0) << "no pin for a position that is not finite";
}

// The fixture stage with the minimap's objectives, loaded with one player standing on the start pad.
class MinimapStage : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override {
        testsupport::settingsDefaults();
        testsupport::clearSwitches({"HALVO_MINIMAP_DUMP"});
        // Built once and shared by the tests of this fixture; each test boots from it anew.
        static const fixture::Image img = [] {
            fixture::Image i = testsupport::standardImage();
            EXPECT_TRUE(fixture::fxPutStageSetups(i, fixture::fxMinimapStageSetup(), fixture::fxStageMpSetup()))
                << i.error;
            return i;
        }();
        // The boot returns an error text, empty on success, so a failure prints its reason.
        ASSERT_EQ(testsupport::propStageBoot(img), "");
        load(1);
    }
    // Settings, switches, stage flags, the clock and the frame queue are process-wide, so whatever
    // a test changed in them is cleared for the next one.
    void TearDown() override {
        testsupport::settingsDefaults();
        testsupport::clearSwitches({"HALVO_MINIMAP_DUMP"});
        chrUnsetStageFlags(nullptr, 0xFFFFFFFFu);
        g_ClockTimer = 0;
        minimap_clear_frame_queue();
    }
    // Static and separate from SetUp so that a test can start a case on a fresh stage. Clearing
    // all 32 stage flags drops an objective failure set by an earlier case.
    static void load(int players) {
        testsupport::propStageLoad(players);
        set_cur_player(0);
        chrUnsetStageFlags(nullptr, 0xFFFFFFFFu);
    }
    // Clears the queue first, so a result can only come from this call; null means the player's
    // state queued nothing. The pointer leads into the shared queue, so use it before the next
    // call.
    static const MinimapSnapshot* queue() {
        minimap_clear_frame_queue();
        minimap_queue_current_player_snapshot();
        const MinimapFrameQueue& q = *minimap_get_frame_queue();
        return q.count ? &q.snapshots[0] : nullptr;
    }
    static ChrRecord* guard() { return chrFindByLiteralId(fixture::fxstage::kGuardChrnum); }
    // Runs one minimap tick that lasts the given number of frames: tick(90) is a single call, not
    // 90. The clock goes back to 0 so that nothing after it sees time passing.
    static void tick(int32_t ticks) {
        g_ClockTimer = ticks;
        minimap_tick();
        g_ClockTimer = 0;
    }
};

// Nothing here calls the build itself: the cache and the setup flag must come from the stage load
// in SetUp.
TEST_F(MinimapStage, TheStageLoadBuildsTheCacheAndMarksTheSetupReady) {
    const MinimapLevelCache& cache = *minimap_get_level_cache();
    EXPECT_EQ(cache.stage, kStage);
    EXPECT_EQ(cache.ready, 1);
    EXPECT_TRUE(minimap_is_setup_ready());
    EXPECT_EQ(cache.poly_count, uint32_t(fixture::fxstage::kRooms)) << "one floor tile per room";
    for (int r = 1; r <= fixture::fxstage::kRooms; ++r) EXPECT_EQ(cache.rooms[r].poly_count, 1) << r;
    // Entry 0 is the least x and entry 3 the greatest z, where the last room ends.
    EXPECT_FLOAT_EQ(cache.bbox[0], -float(fixture::fxstage::kHalfWidth));
    EXPECT_FLOAT_EQ(cache.bbox[3], float(fixture::fxstage::kRooms * fixture::fxstage::kLength));
    // The player's snapshot: its view, place and room.
    const MinimapSnapshot* s = queue();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->valid, 1);
    EXPECT_EQ(s->room, 1);
    EXPECT_EQ(s->tile_valid, 1);
    EXPECT_EQ(s->view_width, viGetViewWidth());
    EXPECT_FLOAT_EQ(s->x, g_CurrentPlayer->prop->pos.x);
    EXPECT_FLOAT_EQ(s->heading, g_CurrentPlayer->yaw);
}

// What a case expects of one pin. icon is the objective's number; status is 0 for an open
// objective and 2 for a failed one.
struct PinWant {
    int icon;
    int16_t room;
    uint8_t status, flags;
};

TEST_F(MinimapStage, OpenObjectivesPinTheirTargetsAndFailedOnesSaySo) {
    using namespace fixture::fxminimap;
    // Objective 1 (the plain object) applies from a difficulty above the stage's, so it pins nothing.
    const int16_t key = int16_t(fixture::fxstage::kObject[2].room);
    // The key is entry 2 of the fixture's objects; its room is narrowed here because PinWant's
    // braces would reject an int.
    const struct {
        const char* name;
        void (*act)();
        std::vector<PinWant> pins;
    } cases[] = {
        {"all open",
         [] {},
         {{0, key, 0, MINIMAP_PIN_OBJECT},
          {2, kEnterRoom, 0, MINIMAP_PIN_ENTER_ROOM},
          {2, kDepositRoom, 0, MINIMAP_PIN_ENTER_ROOM | MINIMAP_PIN_DEPOSIT},
          {3, kCrateRoom, 0, MINIMAP_PIN_OBJECT}}},
        {"objective 3 failed",
         [] { chrSetStageFlags(nullptr, kFailFlag); },
         {{0, key, 0, MINIMAP_PIN_OBJECT},
          {2, kEnterRoom, 0, MINIMAP_PIN_ENTER_ROOM},
          {2, kDepositRoom, 0, MINIMAP_PIN_ENTER_ROOM | MINIMAP_PIN_DEPOSIT},
          {3, kCrateRoom, 2, MINIMAP_PIN_OBJECT | MINIMAP_PIN_FAILED}}},
        {"room 3 entered",
         [] { objectivestatusCheckRoomEntered(kEnterRoom); },
         {{0, key, 0, MINIMAP_PIN_OBJECT},
          {2, kDepositRoom, 0, MINIMAP_PIN_ENTER_ROOM | MINIMAP_PIN_DEPOSIT},
          {3, kCrateRoom, 0, MINIMAP_PIN_OBJECT}}},
        {"objective 2 complete",
         [] {
             // Both steps are needed: the case above shows that entering the room alone leaves the
             // deposit pin. With both done, objective 2 has no pin left.
             objectivestatusCheckRoomEntered(kEnterRoom);
             objectivestatusCheckDeposit(0, kDepositRoom);
         },
         {{0, key, 0, MINIMAP_PIN_OBJECT}, {3, kCrateRoom, 0, MINIMAP_PIN_OBJECT}}},
    };
    // Pins are compared by position, so the order in which objectives are queued is checked too.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a new load, since rooms entered, deposits and stage flags would
        // otherwise carry over.
        load(1);
        c.act();
        const MinimapSnapshot* s = queue();
        ASSERT_NE(s, nullptr);
        // Fatal on a mismatch, because the loop below indexes both lists with the same i.
        ASSERT_EQ(s->objective_count, c.pins.size());
        for (size_t i = 0; i < c.pins.size(); ++i) {
            SCOPED_TRACE(i);
            const MinimapPin& p = s->objectives[i];
            EXPECT_EQ(p.kind, MINIMAP_PIN_OBJECTIVE);
            EXPECT_EQ(p.icon, c.pins[i].icon);
            EXPECT_EQ(p.room, c.pins[i].room);
            EXPECT_EQ(p.status, c.pins[i].status);
            EXPECT_EQ(p.flags, c.pins[i].flags);
            EXPECT_EQ(p.alpha, 255);
        }
    }
    g_pcMinimapObjectives = 0;
    // After a fresh load all four pins of the first case would be due, so a count of 0 can only
    // come from the setting.
    load(1);
    const MinimapSnapshot* s = queue();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->objective_count, 0) << "objectives switched off";
}

TEST_F(MinimapStage, AGuardsShotRevealsHimUnlessTheWeaponIsSuppressed) {
    // revealed tells whether a slot and a pin are expected. suppressed is the pin's expected flags
    // value: items 5 and 11 show nothing on their own, and when show all reveals item 5 anyway,
    // its pin is marked with 1.
    const struct {
        const char* name;
        int32_t item, fired;
        bool showAll;
        bool revealed;
        uint8_t suppressed;
    } cases[] = {
        {"pistol, shot", 4, 1, false, true, 0},
        {"pistol, no shot", 4, 0, false, false, 0},
        {"item 5, shot", 5, 1, false, false, 0},
        {"item 11, shot", 11, 1, false, false, 0},
        {"item 5, show all", 5, 1, true, true, 1},
        {"pistol, no shot, show all", 4, 0, true, true, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The reset empties the reveals, so slot 0 can only hold this case's guard. The cache and
        // the setup flag are then put back by hand, without a full stage load.
        minimap_stage_reset(kStage);
        minimap_build_level_cache(kStage);
        minimap_setup_ready();
        g_pcMinimapShowAllEnemies = c.showAll ? 1 : 0;
        ChrRecord* chr = guard();
        ASSERT_NE(chr, nullptr);
        minimap_note_guard_fired(chr, 0, c.item, c.fired);
        const MinimapReveal& r = minimap_get_reveals()[0];
        ASSERT_EQ(r.active, c.revealed ? 1 : 0);
        const MinimapSnapshot* s = queue();
        ASSERT_NE(s, nullptr);
        ASSERT_EQ(s->enemy_count, c.revealed ? 1 : 0);
        // The slot's fields and the pin mean something only when the guard was revealed.
        if (!c.revealed) continue;
        EXPECT_EQ(r.chrnum, fixture::fxstage::kGuardChrnum);
        // A new reveal starts at 180 frames, which is also why the pin's alpha is at its full 255.
        EXPECT_EQ(r.timer, 180);
        EXPECT_EQ(r.room, fixture::fxstage::kGuard.room);
        EXPECT_EQ(s->enemies[0].kind, MINIMAP_PIN_ENEMY);
        EXPECT_EQ(s->enemies[0].flags, c.suppressed);
        EXPECT_EQ(s->enemies[0].alpha, 255);
        EXPECT_FLOAT_EQ(s->enemies[0].z, chr->prop->pos.z);
    }
    // Show all is switched off again, and the pistol shot below is the one that the first case
    // reveals, so only the disabled minimap can hold it back.
    g_pcMinimapShowAllEnemies = 0;
    g_pcMinimapEnabled = 0;
    minimap_stage_reset(kStage);
    minimap_note_guard_fired(guard(), 0, 4, 1);
    EXPECT_EQ(minimap_get_reveals()[0].active, 0) << "nothing is noted while the minimap is off";
}

TEST_F(MinimapStage, RevealsAgeFollowTheirGuardAndFadeInThePin) {
    ChrRecord* chr = guard();
    ASSERT_NE(chr, nullptr);
    // The table is updated in place, so this one pointer sees the effect of each tick below.
    const MinimapReveal* reveals = minimap_get_reveals();

    // Half the time gone: alpha 90 x 255 / 180 = 127.
    minimap_note_guard_fired(chr, 0, 4, 1);
    tick(90);
    EXPECT_EQ(reveals[0].timer, 90);
    const MinimapSnapshot* s = queue();
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(s->enemy_count, 1);
    EXPECT_EQ(s->enemies[0].alpha, 127);

    // Firing again refreshes the same slot.
    minimap_note_guard_fired(chr, 1, 4, 1);
    EXPECT_EQ(reveals[0].timer, 180);
    EXPECT_EQ(reveals[1].active, 0);

    // A guard that moves is followed; one that dies shows 30 frames more at most, and is followed.
    chr->prop->pos.z += 50.0f;
    tick(1);
    EXPECT_EQ(reveals[0].timer, 179);
    EXPECT_FLOAT_EQ(reveals[0].z, chr->prop->pos.z);
    // Kept so that the guard can be brought back for the checks after his death.
    const uint8_t action = chr->action;
    chr->action = uint8_t(ChrAction::DIE);
    chr->prop->pos.x += 20.0f;
    tick(1);
    // The frame is taken off before the limit applies: 179 - 1 = 178, cut to 30. The other way
    // round would give 29.
    EXPECT_EQ(reveals[0].timer, 30);
    EXPECT_FLOAT_EQ(reveals[0].x, chr->prop->pos.x);
    // Now below the limit, the timer just runs down: 30 - 29 = 1, and the next frame ends the
    // reveal.
    tick(29);
    EXPECT_EQ(reveals[0].timer, 1);
    tick(1);
    EXPECT_EQ(reveals[0].active, 0) << "the slot is emptied";
    // A guard still dying would be cut to 30 frames, which would spoil the full timers expected
    // below.
    chr->action = action;

    // A paused frame ages nothing.
    minimap_note_guard_fired(chr, 0, 4, 1);
    tick(0);
    EXPECT_EQ(reveals[0].timer, 180);

    // A guard with chr flag 0x400 shows 30 frames more at most, as a dying one.
    const uint32_t flags = chr->chrflags;
    // Only this bit is added, the others stay. The timer goes from 180 to 179 and is then cut to
    // 30.
    chr->chrflags |= 0x400u;
    tick(1);
    EXPECT_EQ(reveals[0].timer, 30);
    chr->chrflags = flags;
}

TEST_F(MinimapStage, NoSnapshotWithTwoPlayersTheWatchOpenOrThePlayerDead) {
    // act puts the current player into one blocking state. The number of players is fixed by the
    // load, so that case has nothing to act on.
    const struct {
        const char* name;
        int players;
        void (*act)(PlayerRecord&);
    } cases[] = {
        {"two players", 2, [](PlayerRecord&) {}},
        {"the watch open", 1, [](PlayerRecord& r) { r.watchState = 1; }},
        {"the player dead", 1, [](PlayerRecord& r) { r.isDead = 1; }},
        {"the multiplayer menu", 1, [](PlayerRecord& r) { r.mpMenuOpen = 1; }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        load(c.players);
        ASSERT_NE(g_CurrentPlayer, nullptr);
        // Shows that the same player is queued before the change, so the null that follows is due
        // to act. With two players there is never a snapshot to compare with.
        if (c.players == 1) {
            ASSERT_NE(queue(), nullptr) << "a fresh player is queued";
        }
        c.act(*g_CurrentPlayer);
        EXPECT_EQ(queue(), nullptr);
    }
}

TEST_F(MinimapStage, AFrameQueuesFourSnapshotsAtMost) {
    minimap_clear_frame_queue();
    // Called directly because the queue() helper clears the queue each time. The calls beyond the
    // capacity leave the count where it is.
    for (int i = 0; i < 6; ++i) minimap_queue_current_player_snapshot();
    EXPECT_EQ(minimap_get_frame_queue()->count, MINIMAP_QUEUE_CAPACITY);
}

TEST_F(MinimapStage, TheDumpHoldsTheCacheAndTheLastSnapshot) {
    testsupport::TempDir dir;
    const std::string path = (dir / "minimap.json").string();
    testsupport::setSwitch("HALVO_MINIMAP_DUMP", path.c_str());
    minimap_setup_ready();
    EXPECT_FALSE(std::filesystem::exists(path)) << "written once, when the run ends";
    minimap_write_outputs();
    const std::string bare = testsupport::readFile(path);
    // No snapshot has been queued since the stage was loaded, so the dump has no player to
    // describe.
    EXPECT_NE(bare.find("\"player\":null"), std::string::npos) << bare;
    EXPECT_NE(bare.find("\"stage\":34,\"ready\":1,\"setup_ready\":1,"), std::string::npos) << bare;

    // Called for its effect: the snapshot it queues is what the second dump must contain.
    ASSERT_NE(queue(), nullptr);
    minimap_write_outputs();
    const std::string full = testsupport::readFile(path);
    EXPECT_NE(full.find("\"player\":{\"num\":0,\"room\":1,"), std::string::npos) << full;
    // Four pins, as in the case with all objectives open, and no enemy because no guard has fired.
    EXPECT_NE(full.find("\"snapshot_count\":1,\"objective_count\":4,\"enemy_count\":0"), std::string::npos) << full;
    // With one polygon per room, stored from room 1 on, room 4 starts at index 3.
    EXPECT_NE(full.find("{\"room\":4,\"first_poly\":3,\"poly_count\":1,"), std::string::npos) << full;
    EXPECT_NE(full.find("\"objectives\":[{\"kind\":0,"), std::string::npos) << full;
    EXPECT_EQ(full.back(), '\n');
}

} // namespace
