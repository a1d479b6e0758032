// The auto-aim target on the fixture stage: armed chrs on screen are weighed from the nearest; the
// chosen one's aim point becomes the player's vertical and horizontal targets.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/chr/chr.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "support/chr_body.h"
#include "support/gun_stage.h"
#include "support/player_standin.h"
#include "support/prop_stage.h"

namespace {

// A chr in the view (a 320 x 240 view: a point at depth -1 projects to (160 + x, 120 - y)),
// with its aim point and half extents in view space: its model's matrices stand at the point and its
// box spans the extents.
struct AimChr {
    float x, y;           // the aim point at depth -1
    float halfW, halfH;   // its extents around the point
    bool armed;
};
AimChr s_aim[4];
PropRecord* s_props[4];
testsupport::BoxModel s_models[4];

class AutoAim : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(testsupport::propStageBoot(), "");
        testsupport::propStageLoad(1);
        // A 320 x 240 view at the origin, one pixel per unit at depth 1.
        set_cur_player(0);
        ASSERT_NE(g_CurrentPlayer, nullptr);
        currentPlayerSetScreenSize(320, 240);
        currentPlayerSetScreenPosition(0, 0);
        g_CurrentPlayer->c_recipscalex = g_CurrentPlayer->c_recipscaley = 1;
        self_ = get_curplayer_positiondata();
        ASSERT_NE(self_, nullptr);
        ASSERT_NE(self_->floorTile, nullptr);
    }
    void TearDown() override {
        testsupport::playerViewStandInReset();
        difficulty = 1.0f;
        platformReleaseRom();
    }
    // Chrs on screen, nearest last, standing beside the player on its tile.
    void place(std::initializer_list<AimChr> chrs) {
        int i = 0;
        for (const AimChr& a : chrs) {
            s_aim[i] = a;
            ChrRecord& c = chrs_[i];
            c = ChrRecord{};
            c.weaponprops[1] = a.armed ? &weapon_ : nullptr;
            s_models[i].build({a.x, a.y, -1.0f}, a.halfW, a.halfH);
            c.model = &s_models[i].instance;
            PropRecord* p = s_props[i] = chrpropAllocate();
            ASSERT_NE(p, nullptr);
            p->type = 3;
            p->record = &c;
            p->pos = {self_->pos.x + 1.0f, self_->pos.y, self_->pos.z};
            p->floorTile = self_->floorTile;
            p->viewDepth = 100.0f - float(i);
            p->flags |= PROPFLAG_ONSCREEN | PROPFLAG_ENABLED;
            c.prop = p;
            chrpropActivateThisFrame(p);
            ++i;
        }
        chraiUpdateOnscreenPropCount();
    }
    PropRecord* self_ = nullptr;
    ChrRecord chrs_[4];
    PropRecord weapon_{};
};

struct AimCase {
    const char* name;
    int32_t autoY, autoX;
    std::vector<AimChr> chrs; // farthest first
    float crosshairX;
    int target;               // index into chrs, -1 none
    float yValue, xValue;
    int sightLines; // chrs weighed as far as the sight line
};

const AimCase kCases[] = {
    {"a centred armed chr is the target", 1, 1, {{0, 0, 10, 50, true}}, 160, 0, 0.0f, 0.0f, 1},
    {"the aim point is held inside the band", 1, 1, {{20, 90, 10, 60, true}}, 160, 0,
     42.0f / 120.0f - 1.0f, 180.0f / 160.0f - 1.0f, 1},
    {"auto-aim off clears both targets", 0, 1, {{0, 0, 10, 50, true}}, 160, -1, 0, 0, 0},
    {"a chr without a weapon is never a target", 1, 1, {{0, 0, 10, 50, false}}, 160, -1, 0, 0, 0},
    {"a span above the band is rejected", 1, 1, {{0, 90, 10, 5, true}}, 160, -1, 0, 0, 0},
    {"a span below the band is rejected", 1, 1, {{0, -90, 10, 5, true}}, 160, -1, 0, 0, 0},
    {"a weight of 1 ends the search at the nearest", 1, 1, {{0, 0, 10, 50, true}, {0, 10, 10, 50, true}}, 160, 1,
     (110.0f / 120.0f) - 1.0f, 0.0f, 1},
    {"the better weight wins", 1, 1, {{15, 0, 5, 50, true}, {20, 0, 5, 50, true}}, 160, 0, 0.0f, 15.0f / 160.0f, 1},
    {"horizontal off: the crosshair must lie on the span", 1, 0, {{30, 0, 5, 50, true}}, 160, -1, 0, 0, 0},
    {"horizontal off: the chr under the crosshair", 1, 0, {{30, 0, 5, 50, true}}, 190, 0, 0.0f, 0.0f, 1},
};

TEST_F(AutoAim, TheTargetIsTheBestWeightedArmedChrFromTheNearest) {
    for (const AimCase& c : kCases) {
        SCOPED_TRACE(c.name);
        SetUp();
        set_TAVOdata_autoaim_y(c.autoY);
        set_TAVOdata_autoaim_x(c.autoX);
        testsupport::setCrosshair(c.crosshairX, 120);
        switch (c.chrs.size()) {
        case 1: place({c.chrs[0]}); break;
        case 2: place({c.chrs[0], c.chrs[1]}); break;
        default: FAIL();
        }
        constexpr int32_t kUntouched = 5;
        g_CurrentPlayer->collisionEnabled = kUntouched;
        chrpropUpdateAutoaimTarget();
        // A sight line takes the player out of collision and puts it back.
        EXPECT_EQ(g_CurrentPlayer->collisionEnabled, c.sightLines ? 1 : kUntouched);
        const PlayerRecord& r = *g_CurrentPlayer;
        if (c.target < 0) {
            EXPECT_EQ(r.autoAimYTarget, nullptr);
            EXPECT_EQ(r.autoAimXTarget, nullptr);
            EXPECT_EQ(r.autoAimYValue, 0.0f);
        } else {
            EXPECT_EQ(r.autoAimYTarget, s_props[c.target]);
            EXPECT_NEAR(r.autoAimYValue, c.yValue, 1e-5f);
            // Without horizontal auto-aim the horizontal state is not updated.
            EXPECT_EQ(r.autoAimXTarget, c.autoX ? s_props[c.target] : nullptr);
            if (c.autoX) { EXPECT_NEAR(r.autoAimXValue, c.xValue, 1e-5f); }
        }
        TearDown();
    }
}

// Off the centre line the weight falls with the gap over 1.5 spans (times the difficulty in solo).
TEST_F(AutoAim, TheWeightFallsWithTheGapToTheCentreLine) {
    place({{15, 0, 5, 50, true}}); // the span 170 to 180
    const Coord3d centre{15, 0, -1};
    const float xe[2] = {20, 10}, ye[2] = {50, -50};
    float aim[2];
    EXPECT_NEAR(chrpropGetAutoaimWeight(s_props[0], &centre, xe, ye, aim), 1.0f - 10.0f / 15.0f, 1e-5f);
    EXPECT_FLOAT_EQ(aim[0], 175.0f);
    EXPECT_FLOAT_EQ(aim[1], 120.0f);
    difficulty = 2.0f;
    EXPECT_NEAR(chrpropGetAutoaimWeight(s_props[0], &centre, xe, ye, aim), 1.0f - 10.0f / 30.0f, 1e-5f);
    difficulty = 0.5f; // the window no longer reaches the centre line
    EXPECT_EQ(chrpropGetAutoaimWeight(s_props[0], &centre, xe, ye, aim), -2.0f);
    // The player's own prop is out of collision for the sight line, and back after it.
    EXPECT_EQ(g_CurrentPlayer->collisionEnabled, 1);
}

// A chr standing on another tile than the sight line ends on is not in sight.
TEST_F(AutoAim, AChrOffTheSightLinesEndTileIsRejected) {
    place({{0, 0, 10, 50, true}});
    StanTile elsewhere{};
    s_props[0]->floorTile = &elsewhere;
    chrpropUpdateAutoaimTarget();
    EXPECT_EQ(g_CurrentPlayer->autoAimYTarget, nullptr);
}

} // namespace
