// The held weapon drawn over the view: its own field of view, a projection per player and per draw,
// the model's lists, and the hands it skips.
#include <gtest/gtest.h>

#include <vector>

#include "fp_image.h"
#include "game/dyn/dyn.h"
#include "game/gu/gu.h"
#include "game/gun/gun.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/tavoview/tavoview.h"
#include "game/vi/vi.h"
#include "platform/config/settings_storage.h"
#include "support/prop_stage.h"
#include "support/settings_override.h"

namespace {

using namespace guntest;

TEST(FpWeaponFov, TheSettingScalesWithTheWorldsZoomAndZeroKeepsTheWorldsField) {
    const float saved = g_pcViewmodelFov;
    struct Case {
        float setting, world, base, want;
    };
    for (const Case c : {Case{0.0f, 70.0f, 60.0f, 70.0f}, Case{50.0f, 60.0f, 60.0f, 50.0f},
                         Case{50.0f, 15.0f, 60.0f, 12.5f}, Case{50.0f, 90.0f, 60.0f, 75.0f},
                         Case{50.0f, 40.0f, 0.0f, 50.0f}}) {
        SCOPED_TRACE(testing::Message() << c.setting << " " << c.world << " " << c.base);
        g_pcViewmodelFov = c.setting;
        EXPECT_FLOAT_EQ(gunWeaponFovY(c.world, c.base), c.want);
    }
    g_pcViewmodelFov = saved;
}

class FpRender : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(testsupport::propStageBoot(fpImage()), "");
        testsupport::settingsDefaults();
    }
    void TearDown() override {
        gunFreeFirstPersonModels();
        testsupport::settingsDefaults();
    }
    // The current player holds the item in hand 0 with its model loaded and shown.
    static void holdShown(int32_t item) {
        PlayerRecord* p = g_CurrentPlayer;
        for (int h = 0; h < 2; ++h) {
            p->hands[h].heldItem = 0;
            p->hands[h].modelShown = 0;
            p->pendingModelItem[h] = -1;
        }
        HandRecord& r = p->hands[0];
        r.heldItem = item;
        r.overrideItem = -1;
        portLoadFirstPersonHandItemNow(0, item);
        matrix_4x4_set_identity(&r.weaponViewPose);
        r.weaponViewPose.m[3][2] = -30.0f;
        r.modelShown = 1;
    }
    // The projection loaded by the list, or null.
    static const Mtxf* projectionOf(const Gfx* from, const Gfx* to) {
        for (const Gfx* g = from; g < to; ++g)
            if (uint32_t(g->w0) == 0x010B0040u) return reinterpret_cast<const Mtxf*>(uintptr_t(g->w1));
        return nullptr;
    }
    std::vector<Gfx> buf = std::vector<Gfx>(8192);
};

TEST_F(FpRender, EachPlayerInSplitScreenGetsAProjectionOfItsOwnAspect) {
    testsupport::propStageLoad(2);
    dynInitMemory();
    ASSERT_TRUE(testsupport::configOverride({"Video.ViewmodelFov=50"}));
    const Mtxf* projections[2] = {};
    const float aspects[2] = {2.0f, 0.5f};
    Gfx* g = buf.data();
    for (int32_t n = 0; n < 2; ++n) {
        set_cur_player(n);
        currentPlayerSetPerspective(10.0f, 60.0f, aspects[n]);
        holdShown(kPistol);
        Gfx* end = gunRenderFirstPersonWeapon(g);
        ASSERT_GT(end, g) << n;
        projections[n] = projectionOf(g, end);
        ASSERT_NE(projections[n], nullptr) << n;
        g = end;
    }
    EXPECT_NE(projections[0], projections[1]);
    for (int32_t n = 0; n < 2; ++n) {
        Mtxf want;
        uint16_t norm = 0;
        guPerspectiveF(&want, &norm, gunWeaponFovY(60.0f, tavoviewGetBaseFovY()), aspects[n], 1.0f, 300.0f, 1.0f);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(projections[n]->m[r][c], want.m[r][c]) << n << r << c;
    }
}

TEST_F(FpRender, AShownWeaponDrawsItsModelBetweenTheWeaponAndTheWorldsPerspective) {
    testsupport::propStageLoad(1);
    dynInitMemory();
    holdShown(kPistol);
    Gfx* end = gunRenderFirstPersonWeapon(buf.data());
    ASSERT_GT(end, buf.data());
    EXPECT_EQ(uint32_t(buf[0].w0), 0xBC00000Eu) << "the weapon's perspective first";
    EXPECT_EQ(uint32_t(end[-1].w0), 0xBC00000Eu);
    EXPECT_EQ(uint16_t(end[-1].w1), viGetPerspNorm()) << "the world's restored last";
    // The two perspective commands and the projection frame the model's own commands.
    EXPECT_NE(uint32_t(buf[1].w0), 0xBC00000Eu);
    EXPECT_GT(end - buf.data(), 3) << "the model drew";
    EXPECT_NE(g_CurrentPlayer->hands[0].fpInstance, nullptr);

    // A hand not shown draws nothing; a hand whose item is not loaded asks for it.
    PlayerRecord* p = g_CurrentPlayer;
    p->hands[0].modelShown = 0;
    p->hands[0].heldItem = kRevolver;
    EXPECT_EQ(gunRenderFirstPersonWeapon(buf.data()), buf.data());
    EXPECT_EQ(p->handModelState[0], -1);
    EXPECT_EQ(p->pendingModelItem[0], kRevolver);
}

} // namespace
