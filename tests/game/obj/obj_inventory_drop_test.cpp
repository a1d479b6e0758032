// The current player's death on the fixture stage, the guard's body standing in for the player's: the
// weapons in the body's hands are freed, and each single weapon item carried that has a world model falls
// as a new weapon object, in item order; a full prop pool skips them with nothing kept.
#include <gtest/gtest.h>

#include <vector>

#include "game/chr/chr.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "support/prop_stage.h"
#include "support/standard_image.h"
#include "tools/fixture/fixture_inventory.h"
#include "tools/fixture/fixture_stage.h"

namespace {

namespace fs = fixture::fxstage;
constexpr int32_t kFloorWeaponRecord = 2;
// An item without a world model.
constexpr int32_t kItemWithoutModel = 23;

class DropInventoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        fixture::Image img = testsupport::standardImage();
        ASSERT_TRUE(fixture::fxPutDropItemModels(img)) << img.error;
        ASSERT_EQ(testsupport::propStageBoot(img), "");
        testsupport::propStageLoad(1);
        ASSERT_NE(g_CurrentPlayer, nullptr);
        body = chrFindByLiteralId(fs::kGuardChrnum);
        ASSERT_NE(body, nullptr);
        ASSERT_NE(body->prop, nullptr);
        g_CurrentPlayer->prop = body->prop;
        tavoinvReinitInv();
        g_NextWeaponSlot = 0;
    }
    void TearDown() override {
        for (PropRecord* p : taken) chrpropFree(p);
    }
    static std::vector<WeaponObject*> usedSlots() {
        std::vector<WeaponObject*> used;
        for (WeaponObject& w : g_WeaponSlots)
            if (w.base.prop) used.push_back(&w);
        return used;
    }
    ChrRecord* body = nullptr;
    std::vector<PropRecord*> taken;
};

TEST_F(DropInventoryTest, TheFixturesItemsHaveTheirWorldModels) {
    EXPECT_EQ(getPropForHeldItem(fixture::kFxDropItemA), fixture::kFxDropItemAPropModel);
    EXPECT_EQ(getPropForHeldItem(fixture::kFxDropItemB), fixture::kFxDropItemBPropModel);
    EXPECT_LT(getPropForHeldItem(kItemWithoutModel), 0);
}

// Items without world models and weapons carried only as a pair drop nothing, but the body's hand
// weapons are still marked to be freed.
TEST_F(DropInventoryTest, NoWeaponItemsDropNothingButTheHandWeaponsGo) {
    PropRecord* gun = body->weaponprops[0];
    ASSERT_NE(gun, nullptr);
    tavoinvAddInvItem(kItemWithoutModel);
    tavoinvAddDoublesInvItem(fixture::kFxDropItemA, fixture::kFxDropItemA);
    ASSERT_TRUE(usedSlots().empty());
    drop_inventory();
    EXPECT_TRUE(usedSlots().empty());
    EXPECT_TRUE(static_cast<ObjectRecord*>(gun->record)->runtimeflags & OBJ_RUNTIME_FREE_NEXT_TICK);
}

// Items 5 and 2 picked up in that order fall as two weapon objects, item 2 first, each let go of the
// body and in flight.
TEST_F(DropInventoryTest, CarriedItemsFallInItemOrder) {
    tavoinvAddInvItem(fixture::kFxDropItemB);
    tavoinvAddInvItem(fixture::kFxDropItemA);
    drop_inventory();
    const std::vector<WeaponObject*> used = usedSlots();
    ASSERT_EQ(used.size(), 2u);
    EXPECT_EQ(g_WeaponSlots[0].weaponnum, fixture::kFxDropItemA);
    EXPECT_EQ(g_WeaponSlots[0].base.modelnum, fixture::kFxDropItemAPropModel);
    EXPECT_EQ(g_WeaponSlots[1].weaponnum, fixture::kFxDropItemB);
    EXPECT_EQ(g_WeaponSlots[1].base.modelnum, fixture::kFxDropItemBPropModel);
    for (WeaponObject* w : used) {
        EXPECT_EQ(w->base.prop->type, kPropWeapon);
        EXPECT_EQ(w->base.prop->parent, nullptr) << "dropped from the body";
        EXPECT_TRUE(w->base.runtimeflags & OBJ_RUNTIME_FLYING);
        EXPECT_EQ(w->base.pad, body->chrnum);
    }
}

// With no prop to take and no weapon to reuse every item is skipped, and nothing taken for it stays.
TEST_F(DropInventoryTest, AFullPropPoolSkipsTheItems) {
    ObjectRecord* floorWeapon = setupCommandGetObject(0, kFloorWeaponRecord);
    ASSERT_NE(floorWeapon, nullptr);
    ASSERT_EQ(floorWeapon->type, 8);
    objFree(floorWeapon, 1, 0); // otherwise its record would be reused
    while (PropRecord* p = chrpropAllocate()) taken.push_back(p);
    const PropRecord* firstChild = body->prop->child;
    tavoinvAddInvItem(fixture::kFxDropItemA);
    tavoinvAddInvItem(fixture::kFxDropItemB);
    drop_inventory();
    EXPECT_TRUE(usedSlots().empty());
    EXPECT_EQ(chrpropAllocate(), nullptr);
    EXPECT_EQ(body->prop->child, firstChild);
}

} // namespace
