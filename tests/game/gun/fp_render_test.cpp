// The held weapon drawn over the view: its own field of view, a projection per player and per draw,
// the model's lists, and the hands it skips.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "fp_image.h"
#include "game/dyn/dyn.h"
#include "game/gu/gu.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/obj/obj_local.h"
#include "game/tex/tex.h"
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
    // The first word of each command from `from` to `to`.
    static std::vector<uint32_t> opsOf(const Gfx* from, const Gfx* to) {
        std::vector<uint32_t> ops;
        for (const Gfx* g = from; g < to; ++g) ops.push_back(uint32_t(g->w0));
        return ops;
    }
    // The frame's own display list: models draw only there.
    static Gfx* frameList() {
        EXPECT_NE(g_GfxBuffers[0], nullptr);
        return g_GfxBuffers[0] ? g_GfxBuffers[g_GfxActiveBufferIndex & 1] : nullptr;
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
    Gfx* const list = frameList();
    ASSERT_NE(list, nullptr);
    Gfx* end = gunRenderFirstPersonWeapon(list);
    ASSERT_GT(end, list);
    EXPECT_EQ(uint32_t(list[0].w0), 0xBC00000Eu) << "the weapon's perspective first";
    EXPECT_EQ(uint32_t(end[-1].w0), 0xBC00000Eu);
    EXPECT_EQ(uint16_t(end[-1].w1), viGetPerspNorm()) << "the world's restored last";
    // The two perspective commands and the projection frame the model's own commands.
    EXPECT_NE(uint32_t(list[1].w0), 0xBC00000Eu);
    const std::vector<uint32_t> ops = opsOf(list, end);
    const auto projection = std::find(ops.begin(), ops.end(), 0x010B0040u);
    ASSERT_NE(projection, ops.end());
    EXPECT_NE(std::find(projection, ops.end(), 0x06000000u), ops.end()) << "the model's list called after the projection";
    EXPECT_NE(g_CurrentPlayer->hands[0].fpInstance, nullptr);

    // A hand not shown draws nothing; a hand whose item is not loaded asks for it.
    PlayerRecord* p = g_CurrentPlayer;
    p->hands[0].modelShown = 0;
    p->hands[0].heldItem = kRevolver;
    EXPECT_EQ(gunRenderFirstPersonWeapon(list), list);
    EXPECT_EQ(p->handModelState[0], -1);
    EXPECT_EQ(p->pendingModelItem[0], kRevolver);
}

// The chrome weapons light their model with their own lights (colour, ambient, then the two look-at
// words 16 bytes apart) before the model's commands; the other weapons set none.
TEST_F(FpRender, ChromeWeaponsSetTheirOwnLightsAndOthersNone) {
    testsupport::propStageLoad(1);
    dynInitMemory();
    const std::vector<uint32_t> lights = {0xBC000002u, 0x03860010u, 0x03880010u, 0x03840010u, 0x03820010u};
    for (const auto& [item, chrome] : {std::pair{kRevolver, true}, std::pair{kPistol, false}}) {
        SCOPED_TRACE(item);
        holdShown(item);
        Gfx* const list = frameList();
        ASSERT_NE(list, nullptr);
        Gfx* end = gunRenderFirstPersonWeapon(list);
        ASSERT_GT(end, list);
        const std::vector<uint32_t> ops = opsOf(list, end);
        const auto at = std::search(ops.begin(), ops.end(), lights.begin(), lights.end());
        ASSERT_EQ(at != ops.end(), chrome);
        if (!chrome) continue;
        const Gfx* g = list + (at - ops.begin());
        EXPECT_EQ(uint32_t(g[0].w1), 0x80000040u);
        EXPECT_NE(g[1].w1, 0u) << "the light colours";
        EXPECT_NE(g[2].w1, 0u);
        if (g[3].w1 != 0) { EXPECT_EQ(g[4].w1, g[3].w1 + 16) << "the second look-at word"; }
        const auto model = std::find(ops.begin(), ops.end(), 0x010B0040u);
        EXPECT_LT(at - ops.begin(), model - ops.begin()) << "the lights come before the weapon's projection";
    }
}

// The launcher's loaded rocket is drawn with the weapon, under the weapon's projection, while it is
// shown; once launched it is let go of, and the next frame draws the launcher alone.
TEST_F(FpRender, TheLaunchersRocketDrawsWithTheWeaponUntilItIsLaunched) {
    testsupport::propStageLoad(1);
    dynInitMemory();
    holdShown(kRocketLauncher);
    HandRecord& r = g_CurrentPlayer->hands[0];
    Gfx* const list = frameList();
    ASSERT_NE(list, nullptr);
    Gfx* alone = gunRenderFirstPersonWeapon(list);
    const ptrdiff_t launcherOnly = alone - list;
    ASSERT_GT(launcherOnly, 3);

    Mtxf view;
    matrix_4x4_set_identity(&view);
    g_CurrentPlayer->worldToCameraMtx = &view;
    r.magazine = 1;
    r.rocketLaunched = 0;
    currentPlayerCreateRocket(0);
    ASSERT_NE(r.rocketObject, nullptr);
    matrix_4x4_set_identity(&r.weaponWorldPose);
    r.muzzleWorldPos = {0.0f, 0.0f, -40.0f};
    gunPlaceHeldRocket(0);
    Gfx* both = gunRenderFirstPersonWeapon(list);
    EXPECT_GT(both - list, launcherOnly) << "the rocket's commands as well";
    const std::vector<uint32_t> ops = opsOf(list, both);
    const auto projection = std::find(ops.begin(), ops.end(), 0x010B0040u);
    ASSERT_NE(projection, ops.end());
    EXPECT_EQ(r.rocketObject != nullptr, true) << "kept while not launched";

    r.rocketLaunched = 1;
    gunRenderFirstPersonWeapon(list);
    EXPECT_EQ(r.rocketObject, nullptr) << "a launched rocket is no longer the launcher's";
    EXPECT_EQ(gunRenderFirstPersonWeapon(list) - list, launcherOnly);
    g_CurrentPlayer->worldToCameraMtx = nullptr;
}

// A weapon that carries a screen (switch 16) lights it (switch 17 on) and runs its screen list: the
// launcher's screen shows the crosshair image.
TEST_F(FpRender, TheLaunchersScreenShowsTheCrosshairImage) {
    testsupport::propStageLoad(1);
    dynInitMemory();
    const std::vector<uint64_t> still = {12}; // halt at once: the screen as it stands
    save_ptr_monitor_ani_code_to_obj_ani_slot(&g_UnknownAnimController, still.data());
    holdShown(kRocketLauncher);
    Gfx* const list = frameList();
    ASSERT_NE(list, nullptr);
    Gfx* end = gunRenderFirstPersonWeapon(list);
    const std::vector<uint32_t> ops = opsOf(list, end);
    EXPECT_EQ(g_UnknownAnimController.image, uint64_t(reinterpret_cast<uintptr_t>(crosshairimage)));
    const auto screen = std::find(ops.begin(), ops.end(), 0x04300040u);
    ASSERT_NE(screen, ops.end()) << "the screen's four vertices";
    const auto projection = std::find(ops.begin(), ops.end(), 0x010B0040u);
    EXPECT_LT(screen - ops.begin(), projection - ops.begin()) << "the screen before the weapon's projection";
    ModelInstance* in = g_CurrentPlayer->hands[0].fpInstance;
    ASSERT_NE(in, nullptr);
    ModelNode* lit = modelGetSwitchNodeSafe(in->header, 17);
    ASSERT_NE(lit, nullptr);
    EXPECT_EQ(*static_cast<const uint8_t*>(modelGetNodeRwData(in, lit)), 1) << "the screen lit";
    g_UnknownAnimController = g_InitialUnknownAnimController;
}

} // namespace
