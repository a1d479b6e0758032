// The watch menu's models drawn through a borrowed hand slot, the item table's watch-page getters, the
// sleeves, and the weapon services around them: key analyser, ear whistle, pivot depth, hit hooks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "fp_image.h"
#include "game/deb/debmenu_local.h"
#include "game/dyn/dyn.h"
#include "game/file/file.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "game/lang/lang.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/random/random.h"
#include "game/tavoview/tavoview.h"
#include "platform/env/port_env.h"
#include "support/fresh_process.h"
#include "support/hud_messages.h"
#include "support/prop_stage.h"
#include "tools/fixture/fixture_text.h"

namespace {

using namespace guntest;

// These tests put a player's hand slots into a known state, call the watch-menu and weapon helpers
// directly, and compare what comes back with the item table or with the hand's fields. Drawing is
// judged by the returned display list pointer: equal to the start means nothing was drawn. The
// fixture loads the stage and empties both slots before each test, and frees the hand models after
// it. The sleeve tests prepare a shotgun model and read its switch bytes, and the last one runs in
// a fresh process because it changes the environment.
constexpr int32_t kShotgunItem = 15;

class WatchModels : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(testsupport::propStageBoot(fpImage()), "");
        testsupport::propStageLoad(1);
        // The arena must be started before the list is taken from it.
        dynInitMemory();
        list = dynGetMasterDisplayList(); // the frame's list: drawing writes only inside the frame arena
        p = g_CurrentPlayer;
        ASSERT_NE(p, nullptr);
        // Both slots start with no model, no request and no override. In the pending and override
        // fields -1 stands for none, since 0 is an item number.
        for (int h = 0; h < 2; ++h) {
            p->handModelState[h] = 0;
            p->handModelItem[h] = 0;
            p->pendingModelItem[h] = -1;
            p->handModelHidden[h] = 0;
            p->hands[h].heldItem = 0;
            p->hands[h].overrideItem = -1;
        }
        matrix_4x4_set_identity(&root);
    }
    void TearDown() override { gunFreeFirstPersonModels(); }

    // The hand's slot loaded with an item's model and settled.
    void load(int32_t hand, int32_t item) {
        // Loads the model at once and then marks the slot ready with state 1 and no pending
        // request, the state a finished load would leave. The hand's header is usable only after
        // this.
        portEnsureFirstPersonHandItemLoaded(hand, item);
        ASSERT_NE(p->handItemHeader[hand].root, nullptr);
        p->handModelState[hand] = 1;
        p->pendingModelItem[hand] = -1;
    }
    // The fixture's list pointer never advances, so each call writes from the same start and its
    // result can be compared with it.
    Gfx* drawItem(int32_t item) { return set_enviro_fog_for_items_in_solo_watch_menu(list, item, &root, 255, 0x64DC6428); }

    PlayerRecord* p = nullptr;
    Mtxf root;
    Gfx* list = nullptr;
};

TEST_F(WatchModels, AnItemIsOnlyRequestedOnItsFirstFrameAndDrawnOnceLoaded) {
    // Held and shown items differ here, so a request for the rifle would reveal that the override
    // was ignored.
    p->hands[0].heldItem = kRifle;
    p->hands[0].overrideItem = kPistol; // the page shows the pistol
    EXPECT_EQ(drawItem(kPistol), list) << "nothing drawn while the model is not there";
    // State -1 marks a load on its way, and the pending field says which item it is for.
    EXPECT_EQ(p->handModelState[0], -1);
    EXPECT_EQ(p->pendingModelItem[0], kPistol);
    EXPECT_EQ(p->hands[0].overrideItem, kPistol);
    load(0, kPistol);
    p->handModelState[0] = -1; // the count-down of the load still runs: the loaded model ends it
    EXPECT_GT(drawItem(kPistol), list);
    EXPECT_EQ(p->handModelState[0], 1);
    EXPECT_EQ(p->hands[0].overrideItem, kPistol);
}

TEST_F(WatchModels, TheCaseHeldRifleAndTheWatchLaserShowAnotherItemsModel) {
    for (int32_t item : {30, 23}) {
        SCOPED_TRACE(item);
        // Each item starts from an empty slot instead of the state left by the one before.
        p->handModelState[0] = 0;
        p->handModelItem[0] = 0;
        drawItem(item);
        EXPECT_EQ(p->pendingModelItem[0], 60);
    }
}

TEST_F(WatchModels, ItemsWithoutAWatchModelDrawNothingButTheOverrideReturns) {
    for (int32_t item : {1, 32}) {
        SCOPED_TRACE(item);
        ASSERT_NE(get_ptr_item_statistics(item)->flags & ITEM_FLAG_NO_WATCH_MODEL, 0u);
        load(0, kPistol);
        // The slot claims to hold this very item, so a missing model cannot be the reason that
        // nothing is drawn; the item's flag is.
        p->handModelItem[0] = item; // whatever model the hand has
        p->hands[0].heldItem = kPistol;
        p->hands[0].overrideItem = -1;
        EXPECT_EQ(drawItem(item), list);
        EXPECT_EQ(p->hands[0].overrideItem, -1);
        EXPECT_EQ(p->pendingModelItem[0], kPistol) << "the held item asked for again";
    }
}

TEST_F(WatchModels, TheControllerComplainsOnceAboutAHandModelWithoutItsButtons) {
    load(1, kPistol);
    // The item number matches what the controller page expects, so the check on the number passes
    // and the header's 12 switches have to be what is refused.
    p->handModelItem[1] = 85; // a pistol's header where the controller should be: too few switches
    p->handItemHeader[1].switchCount = 12;
    testing::internal::CaptureStderr();
    Gfx* end = gunRenderWatchControllerHandOpaque(list, &root, 0, nullptr, 0);
    // The second call is made inside the same capture to show that the message is not repeated
    // each frame.
    gunRenderWatchControllerHandOpaque(list, &root, 0, nullptr, 0);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(end, list);
    EXPECT_NE(err.find("[WATCH] Invalid left-hand model header for controller page:"), std::string::npos);
    // The first and last occurrence coincide when the tag appears a single time.
    EXPECT_EQ(err.find("[WATCH]"), err.rfind("[WATCH]")) << "once";
    EXPECT_EQ(p->hands[1].overrideItem, -1);
}

// Held buttons: most sink 10 units, L and R turn 10 degrees about y, Z tilts 10 degrees about x.
TEST_F(WatchModels, HeldButtonsMoveTheirNodes) {
    // Each position from 19 up holds its own index, so a node that reads the wrong entry ends up
    // in a visibly different place.
    float positions[55] = {};
    for (int i = 19; i < 55; ++i) positions[i] = float(i);
    Mtxf view;
    matrix_4x4_set_identity(&view);
    const auto node = [&](int32_t n, uint16_t buttons) {
        return gunWatchControllerButtonMatrix(n, buttons, 0, 0, positions, view);
    };
    // Combines two transforms so that a applies first and b second; the multiply takes them in the
    // opposite order.
    const auto then = [](const Mtxf& a, const Mtxf& b) {
        Mtxf out;
        matrix_4x4_multiply(&b, &a, &out);
        return out;
    };
    const auto expectNear = [](const Mtxf& a, const Mtxf& b, const char* what) {
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(a.m[r][c], b.m[r][c], 1e-4f) << what << " [" << r << "][" << c << "]";
    };
    const struct {
        int32_t node;
        // Each node is paired with the one button bit that should move it.
        uint16_t mask;
    } sinking[] = {{1, 0x1000}, {4, 0x8}, {5, 0x4}, {6, 0x2}, {7, 0x1}, {8, 0x8000}, {9, 0x4000}};
    for (const auto& c : sinking) {
        SCOPED_TRACE(c.node);
        Mtxf up = node(c.node, 0), down = node(c.node, c.mask);
        EXPECT_NEAR(down.m[3][1], up.m[3][1] - 10.0f, 1e-4f);
        EXPECT_FLOAT_EQ(down.m[3][0], up.m[3][0]);
        EXPECT_FLOAT_EQ(down.m[3][2], up.m[3][2]);
        // Presses all the buttons except the node's own. The cast is needed because the complement
        // is computed as a wider int.
        EXPECT_FLOAT_EQ(node(c.node, uint16_t(~c.mask)).m[3][1], up.m[3][1]) << "other buttons leave it";
    }
    const float ten = 10.0f * gmath::kPi / 180.0f;
    Mtxf turn;
    matrix_4x4_set_rotation_around_y(ten, &turn);
    // The turn comes first and the resting matrix second, so the button rotates about its own
    // origin and is then put in its place.
    expectNear(node(10, 0x20), then(turn, node(10, 0)), "L");
    matrix_4x4_set_rotation_around_y(-ten, &turn);
    // R mirrors L, so the same 10 degrees is applied with the opposite sign.
    expectNear(node(11, 0x10), then(turn, node(11, 0)), "R");
    matrix_4x4_set_rotation_around_x(-ten, &turn);
    expectNear(node(12, 0x2000), then(turn, node(12, 0)), "Z");
    EXPECT_FLOAT_EQ(node(12, 0x2000).m[3][1], node(12, 0).m[3][1]) << "Z does not sink";
}

TEST_F(WatchModels, TheGettersReadTheItemTableAndIdsOutsideItAsItemZero) {
    // 88 is the last valid id. 89, -1 and 500 lie outside the table and must give the same answers
    // as item 0.
    for (int32_t item : {0, 4, 88, 89, -1, 500}) {
        SCOPED_TRACE(item);
        const ItemEntry& e = gitem_structs[item >= 0 && item <= 88 ? item : 0];
        EXPECT_EQ(get_vertical_position_solo_watch_menu_main_page_for_item(item), e.watchVertical);
        EXPECT_EQ(get_lateral_position_solo_watch_menu_main_page_for_item(item), e.watchLateral);
        EXPECT_EQ(get_depth_on_solo_watch_menu_page_for_item(item), e.watchDepth);
        EXPECT_EQ(get_xrotation_solo_watch_menu_for_item(item), e.watchRotX);
        EXPECT_EQ(get_yrotation_solo_watch_menu_for_item(item), e.watchRotY);
        EXPECT_EQ(get_horizontal_offset_on_solo_watch_menu_for_item(item), e.inventoryOffsetX);
        EXPECT_EQ(get_vertical_offset_on_solo_watch_menu_for_item(item), e.inventoryOffsetY);
        EXPECT_EQ(get_depth_offset_solo_watch_menu_inventory_page_for_item(item), e.inventoryDepth);
        EXPECT_STREQ(get_ptr_first_title_line_item(item), langGet(TextId(e.titleLine1)));
        EXPECT_STREQ(get_ptr_long_watch_text_for_item(item), langGet(TextId(e.watchLongText)));
        EXPECT_EQ(get_45_degree_angle(item), 45.0f);
    }
    EXPECT_EQ(gunGetSwitchPivotDepth(25), -80.0f);
    EXPECT_EQ(gunGetSwitchPivotDepth(4), -60.0f);
    EXPECT_EQ(gunReturnZero(), 0);
}

TEST_F(WatchModels, TheKeyAnalyserShowsTheKeyAndSwapsTheHandsOrPutsThemBack) {
    langInit(); // the permanent banks, in the pool the stage boot made afresh
    testsupport::hudMessagesReset();
    // These are the items the analyser returns to the hands when there is no key to show.
    p->hands[0].previousItem = kPistol;
    p->hands[1].previousItem = kRifle;
    analyzeHLVKey();
    EXPECT_EQ(p->keyAnalyserActive, 0);
    EXPECT_EQ(get_keyanalyzer_flag(), 0);
    EXPECT_EQ(testsupport::lastBottomMessage(0), fixture::kFxNoKeyText);
    // Both outcomes work by request: the hand gets a next state and an item to change to, and the
    // change itself is not awaited here.
    EXPECT_EQ(p->hands[0].nextState, 5);
    EXPECT_EQ(p->hands[0].requestedItem, kPistol);
    EXPECT_EQ(p->hands[1].requestedItem, kRifle);
    // The analyser looks at the model in hand 1, so setting this field is enough to present the
    // key.
    p->handModelItem[1] = 61; // the key in hand
    analyzeHLVKey();
    EXPECT_EQ(get_keyanalyzer_flag(), 1);
    EXPECT_EQ(testsupport::lastBottomMessage(0), fixture::kFxKeyFoundText);
    // The key moves to hand 0 and hand 1 is asked to be empty, in place of the pistol and rifle
    // requested before.
    EXPECT_EQ(p->hands[0].requestedItem, 61);
    EXPECT_EQ(p->hands[1].requestedItem, 0);
    EXPECT_EQ(p->hands[1].holdLowered, 0);
}

TEST_F(WatchModels, TheEarWhistleDrawsOnceExceptForTheQuietItems) {
    const struct {
        int32_t item;
        uint64_t draws;
    } cases[] = {{4, 1}, {22, 0}, {23, 0}};
    for (const auto& c : cases) {
        // The number of random draws is the visible trace of the whistle, so the counter is read
        // before and after the call.
        const uint64_t before = pcRandomGetNextCallCount();
        gunPlayEarWhistle(c.item);
        EXPECT_EQ(pcRandomGetNextCallCount() - before, c.draws) << c.item;
    }
}

TEST_F(WatchModels, TheHitHooksDrawTwiceKeepTheTextureAndAnswerTheEditors) {
    const struct {
        int32_t hits, detail;
        // The hits flag makes both hooks answer 1, while the detail flag affects the second one
        // alone.
        int32_t surface, body;
    } cases[] = {{0, 0, 0, 0}, {1, 0, 1, 1}, {0, 1, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.hits << c.detail);
        debug_joy2hitsedit_flag = c.hits;
        debug_joy2detailedit_flag = c.detail;
        const uint64_t before = pcRandomGetNextCallCount();
        EXPECT_EQ(recall_joy2_hits_edit_flag(4, nullptr, 77), c.surface);
        EXPECT_EQ(g_DebugHitTextureNum, 77);
        EXPECT_EQ(recall_joy2_hits_edit_detail_edit_flag(4, nullptr, 78), c.body);
        EXPECT_EQ(g_DebugHitTextureNum, 78);
        // Two draws for each of the two hooks make 4, whatever the flags say.
        EXPECT_EQ(pcRandomGetNextCallCount() - before, 4u);
    }
    // The flags are globals and would change the answers of later tests.
    debug_joy2hitsedit_flag = debug_joy2detailedit_flag = 0;
}

// ---- The sleeves: the shotgun's switches 18 to 23 stand in for a hand's six sleeves ----

ModelInstance* shotgunSleeves(PlayerRecord* p) {
    // Makes hand 0 hold the shotgun and prepares its model with an identity pose. The result may
    // be null, so callers check it before reading switches.
    HandRecord& r = p->hands[0];
    r.heldItem = kShotgunItem;
    Mtxf pose;
    matrix_4x4_set_identity(&pose);
    return portPrepareFirstPersonWeaponModel(&r, 0, kShotgunItem, &p->handItemHeader[0], &pose);
}
// Reads the first byte of a sleeve's own switch data, with k from 0 to 5 for switches 18 to 23. A
// missing node gives -1, which matches neither on nor off and so fails the comparison.
int32_t sleeve(ModelInstance* in, int32_t k) {
    const uint8_t* run = modelNodeOwnRwBytes(in, modelGetSwitchNodeSafe(in->header, 18 + k));
    return run ? *run : -1;
}

TEST_F(WatchModels, TheSleeveFollowsTheCostumeAndNotTheFoldersCharacter) {
    ModelInstance* in = shotgunSleeves(p);
    ASSERT_NE(in, nullptr);
    // The character a folder's copy chose (folder 0 in position 0, in memory): the player's character
    // stays 0 whatever it is.
    const struct {
        // The last column is the sleeve that must be on. Costume 8 appears with both characters
        // and gives sleeve 1 each time; costume 9 has -1, which no k equals, so all six must be
        // off.
        int32_t costume, character, shown;
    } cases[] = {{3, 0, 0}, {1, 0, 1}, {6, 0, 1}, {7, 0, 1}, {8, 0, 1}, {8, 1, 1}, {5, 0, 2},
                 {0, 0, 3}, {2, 0, 4}, {4, 0, 5}, {9, 0, -1}};
    selected_folder_num = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "costume " << c.costume << ", character " << c.character);
        p->costume = c.costume;
        // Writes the character into folder 0's flag byte in memory, so that a lookup through the
        // selected folder would find it.
        saves[0].bytes[savefmt::kFlagsAt] = savefmt::folderFlags(0, c.character);
        EXPECT_EQ(seems_to_load_cuff_microcode(in, in->header, 18), 1);
        for (int32_t k = 0; k < 6; ++k) EXPECT_EQ(sleeve(in, k), k == c.shown ? 1 : 0) << k;
    }
    // A null instance or a null header is refused with 0 instead of being read.
    EXPECT_EQ(seems_to_load_cuff_microcode(nullptr, in->header, 18), 0);
    EXPECT_EQ(seems_to_load_cuff_microcode(in, nullptr, 18), 0);
    saves[0] = SaveSlot{};
}

void sleevesLeftAlone() {
    // The sleeves must stay untouched even though the value is 0, so 0 here does not turn the
    // option off.
    setenv("HALVO_DISABLE_CUFF_MICROCODE", "0", 1);
    // Drops settings read earlier, so the new variable is seen. This has to come before the boot.
    port_env_reset_for_tests();
    CHILD_CHECK(testsupport::propStageBoot(fpImage()).empty());
    testsupport::propStageLoad(1);
    dynInitMemory();
    PlayerRecord* p = g_CurrentPlayer;
    ModelInstance* in = shotgunSleeves(p);
    CHILD_CHECK(in != nullptr);
    int32_t before[6];
    // The model's own state is the reference, so the test holds whichever sleeves it starts with.
    for (int32_t k = 0; k < 6; ++k) before[k] = sleeve(in, k);
    // In the costume test these three select sleeves 3, 0 and 1, so an active switch-over would
    // show up as a change.
    for (int32_t costume : {0, 3, 8}) {
        p->costume = costume;
        CHILD_CHECK(seems_to_load_cuff_microcode(in, in->header, 18) == 1);
        for (int32_t k = 0; k < 6; ++k) CHILD_CHECK(sleeve(in, k) == before[k]);
    }
    // The parent looks for this text as the sign that the child got through all its checks.
    std::fprintf(stderr, "sleeves as loaded\n");
}

TEST(WatchSleeveSwitch, DisablingTheSleevesLeavesEverySwitchAsTheModelHasIt) {
    // A separate process keeps the changed environment variable and the settings read from it away
    // from the other tests.
    testsupport::runFresh(sleevesLeftAlone, "sleeves as loaded\n");
}

} // namespace
