// player_move_stage.h -- the player movement tests' shared start: the movement tile file loaded through
// the tile loader, three rooms of prop lists, one player standing on the corner tile with a body-less
// prop, a frame of one tick, and a line-test seam that records destinations and blocks the first few.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

#include "game/player/player.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "platform/config/config.h"
#include "support/switches.h"
#include "tests/game/stan/stan_boot.h"
#include "tools/fixture/fixture_stan.h"

namespace tavoviewtest {

inline constexpr const char* kMoveSwitches[] = {
    "HALVO_DOOR_FLOOR_COLLISION", "HALVO_DISABLE_DOOR_FLOOR_COLLISION", "HALVO_VERBOSE", "HALVO_TRACE_COLLISION",
    "HALVO_FLOOR_REATTACH", "HALVO_DISABLE_FLOOR_REATTACH", "HALVO_FLOOR_REATTACH_MIN_DROP",
    "HALVO_PORTAL_SEED_REFRESH", "HALVO_ASSERT_ON_FAIL", "HALVO_RENDER_CAMERA_CLEARANCE"};
inline constexpr float kEye = 167.0f; // a standing eye: the head's 160 plus 7

// The line tests the destination test ran, by destination; the first `failing` of them are blocked by
// the edges given (the last one repeats) without asking the level world.
struct LineScript {
    std::vector<PlanePoint> dests;
    size_t failing = 0;
    std::vector<std::pair<PlanePoint, PlanePoint>> edges;
};
inline LineScript s_script;

inline int32_t scriptedLine(StanTile** tile, float sx, float sz, float dx, float dz, int32_t types, float bandTop,
                     float bandBottom, float endTop, float endBottom) {
    const size_t n = s_script.dests.size();
    s_script.dests.push_back({dx, dz});
    if (n >= s_script.failing)
        return stanTestLineUnobstructed(tile, sx, sz, dx, dz, types, bandTop, bandBottom, endTop, endBottom);
    const auto& e = s_script.edges[std::min(n, s_script.edges.size() - 1)];
    stanSavedColl_tile = nullptr;
    stanSavedColl_posData = nullptr;
    stanSavedColl_haveEnds = 1;
    stanSavedColl_pntA[0] = e.first.x;
    stanSavedColl_pntA[1] = e.first.z;
    stanSavedColl_pntB[0] = e.second.x;
    stanSavedColl_pntB[1] = e.second.z;
    return 0;
}

class PlayerMove : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::clearSwitches(kMoveSwitches);
        stantest::Loaded loaded;
        ASSERT_TRUE(stantest::loadTiles(fixture::fxStanBytes(fixture::fxStanPlayerMove()), &loaded));
        tiles_ = stantest::allTiles();
        ASSERT_EQ(tiles_.size(), size_t(2 * fixture::kFxMoveCols + 1));
        ASSERT_TRUE(testsupport::propStageStart(3));
        stanClearSavedCollision();
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(1);
        set_cur_player(0);
        ASSERT_NE(g_CurrentPlayer, nullptr);
        g_GlobalTimerDelta = 1;
        g_ClockTimer = 1;
        g_StageFramesRun = 10;
        in_tank_flag = 0;
        g_WorldTankProp = g_PlayerTankProp = nullptr;
        obj_collision_flag = 0;
        savedFaithful_ = g_pcFaithfulSim;
        g_pcFaithfulSim = 0;
        s_script = LineScript{};
        PlayerRecord& r = record();
        r.collisionRadius = 30;
        r.headPos = {0, 160, 0};
        r.standHeight = 160;
        r.headPosReset = r.headRotReset = 1; // as the stage set-up leaves them
        r.eyeStandHeight = kEye;
        r.crouchOffset = 0;
        r.crouchPos = r.maxCrouchPos = 2;
        r.registeredRoom = -1;
        g_playerPerm->sizeScale = 1;
        PropRecord& prop = pos_data_entry[0];
        prop.type = kPropPlayer;
        prop.record = nullptr;
        r.prop = &prop;
        stand(100, 100, tile(0));
    }
    void TearDown() override {
        g_tavoviewLineTest = stanTestLineUnobstructed;
        g_pcFaithfulSim = savedFaithful_;
        testsupport::clearSwitches(kMoveSwitches);
    }

    static PlayerRecord& record() { return *g_CurrentPlayer; }
    // Grid tile c (row x 4 + column) and the tile without links.
    StanTile* tile(int c) const { return tiles_[size_t(fixture::fxStanMoveTile(c))]; }
    StanTile* island() const { return tiles_.back(); }
    // The feet on the tile's floor, the eye standing above them.
    static void stand(float x, float z, StanTile* t) {
        PlayerRecord& r = record();
        r.stanTile = t;
        r.feetHeight = r.floorHeight = stanGetPositionYValue(t, x, z);
        r.collisionPos = {x, r.feetHeight + kEye, z};
    }
    static void move(float dx, float dz, int32_t allowSlide = 1) {
        Coord3d m = {dx, 0, dz};
        tavoviewCalcUpdatePlayerCollision(&m, allowSlide);
    }
    static void scriptLine(size_t failing, std::vector<std::pair<PlanePoint, PlanePoint>> edges) {
        s_script = LineScript{{}, failing, std::move(edges)};
        g_tavoviewLineTest = scriptedLine;
    }
    static void expectAt(float x, float z) {
        EXPECT_NEAR(record().collisionPos.x, x, 1e-3f);
        EXPECT_NEAR(record().collisionPos.z, z, 1e-3f);
    }

    std::vector<StanTile*> tiles_;
    int32_t savedFaithful_ = 0;
};

} // namespace tavoviewtest
