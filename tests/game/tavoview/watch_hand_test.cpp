// The watch hand on the fixture stage: its instance kept between openings and freed at every teardown,
// and its drawing: the face before the eye once raised, the face switch and the sleeve of the costume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>
#include <cstdlib>

#include "game/dyn/dyn.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "platform/env/port_env.h"
#include "support/fresh_process.h"
#include "support/player_standin.h"
#include "support/prop_stage.h"
#include "tools/fixture/fixture_fpmodel.h"

namespace {

class WatchHand : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(testsupport::propStageBoot(), "");
        load();
    }
    void TearDown() override { tavoviewFreeWatchHandModels(); }
    void load() {
        testsupport::propStageLoad(1);
        dynInitMemory();
        p = g_CurrentPlayer;
        ASSERT_NE(p, nullptr);
    }
    int32_t switchValue(int32_t n) {
        ModelInstance* in = p->watchHandModel;
        const uint8_t* run = modelNodeOwnRwBytes(in, modelGetSwitchNodeSafe(in->header, n));
        return run ? *run : -1;
    }
    PlayerRecord* p = nullptr;
};

TEST_F(WatchHand, EachStagesInstanceIsKeptBetweenOpeningsAndFreedAtTeardown) {
    for (int stage = 0; stage < 3; ++stage) {
        SCOPED_TRACE(stage);
        if (stage > 0) load();
        tavoviewLoadWatchHandModel();
        ModelInstance* first = p->watchHandModel;
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(first->header, &p->handItemHeader[1]);
        tavoviewLoadWatchHandModel();
        EXPECT_EQ(p->watchHandModel, first) << "reused on the next opening";
        EXPECT_EQ(tavoviewWatchHandModelsAlive(), 1);
        lvlUnloadStageTextData();
        EXPECT_EQ(tavoviewWatchHandModelsAlive(), 0);
        EXPECT_EQ(p->watchHandModel, nullptr);
    }
}

TEST_F(WatchHand, TheRaisedHandHoldsTheFaceBeforeTheEyeWithTheCostumesSleeve) {
    testsupport::placeCamera(0, {100.0f, 50.0f, -30.0f}, 30.0f, 10.0f);
    tavoviewLoadWatchHandModel();
    ASSERT_NE(p->watchHandModel, nullptr);
    p->watchState = 5;
    p->watchHandVisible = 1;
    p->handAnimState = 3;
    p->handAnimFrame = 20.0f;
    p->outsideWatchMenu = 1;
    p->costume = 0;
    Gfx* list = dynGetMasterDisplayList();
    Gfx* end = tavoviewRenderWatchHandIfShown(list);
    EXPECT_GT(end, list);
    const Mtxf& root = p->watchHandMatrices[0];
    // The face's normal, the model's y, turned by the pose toward the eye; the model is a tenth size.
    EXPECT_NEAR(root.m[1][2], 0.1f, 1e-4f);
    // The watch point (the model's first switch position, in front of the face) holds the pose, 25 units
    // before the eye; the face lies behind it.
    const float ahead = fixture::fxfp::kWatchPoint[1];
    for (int c = 0; c < 3; ++c)
        EXPECT_NEAR(root.m[3][c] + ahead * root.m[1][c], c == 2 ? -25.0f : 0.0f, 1e-3f) << "axis " << c;
    EXPECT_NEAR(root.m[3][2], -25.0f - ahead * 0.1f, 1e-3f);
    // The open page's background starts the face: pipe sync, one cycle, the disc's mode and combine, grey.
    const std::vector<std::pair<uint64_t, uint64_t>> face = {{0xE7000000u, 0},
                                                             {0xBA001402u, 0},
                                                             {0xB900031Du, 0x005041C8u},
                                                             {0xFCFFFFFFu, 0xFFFE793Cu},
                                                             {0xFA000000u, 0xE6E6E600u}};
    const auto at = std::search(list, end, face.begin(), face.end(),
                                [](const Gfx& g, const std::pair<uint64_t, uint64_t>& w) {
                                    return g.w0 == w.first && g.w1 == w.second;
                                });
    EXPECT_NE(at, end) << "the open page's background";
    EXPECT_EQ(lvlGetDrawWorldFlag(), 0) << "no world behind the open watch";
    EXPECT_EQ(switchValue(3), 1);
    for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(switchValue(4 + k), k == 3 ? 1 : 0) << "sleeve " << k;

    p->watchHandVisible = 0;
    EXPECT_EQ(tavoviewRenderWatchHandIfShown(list), list) << "hidden outside states 3 to 7 and 12";
}

// With the trace on, each drawn watch hand prints its root and page matrices' translations: the fixture's
// page (switch 2) stands at the root, 265 units behind the watch point held 25 units before the eye.
void tracedWatchHand() {
    setenv("HALVO_TRACE_WATCH_PAGE_MTX", "1", 1);
    port_env_reset_for_tests();
    CHILD_CHECK(testsupport::propStageBoot().empty());
    testsupport::propStageLoad(1);
    dynInitMemory();
    PlayerRecord* p = g_CurrentPlayer;
    testsupport::placeCamera(0, {0.0f, 50.0f, 0.0f}, 0.0f, 0.0f);
    tavoviewLoadWatchHandModel();
    CHILD_CHECK(p->watchHandModel != nullptr);
    p->watchState = 4;
    p->watchHandVisible = 1;
    p->handAnimFrame = 20.0f;
    tavoviewRenderWatchHandIfShown(dynGetMasterDisplayList());
}

TEST(WatchHandTrace, TheTracePrintsTheRootAndPageMatrices) {
    testsupport::runFresh(tracedWatchHand,
                          "\\[WATCH-PAGE-MTX\\] frame=[0-9-]+ root_row3=\\(-?0.00,-?0.00,-290.00,1.00\\) "
                          "switch2=\\(0.00,0.00,0.00\\) page_row3=\\(-?0.00,-?0.00,-290.00,1.00\\)");
}

} // namespace
