// Weapons and hats held by characters on the loaded fixture stage: the weapon pool recycles the least
// visible object lying about and never one a chr holds, dual pairs name each other, the left hand's
// model turns half about z, a body without a hat node keeps its hat, hidden hats are off screen, and
// the hat classes.
#include <gtest/gtest.h>

#include <vector>

#include "game/chr/chr.h"
#include "game/dyn/dyn.h"
#include "game/model/model.h"
#include "game/obj/obj.h"
#include "game/obj/obj_local.h"
#include "game/prop/prop.h"
#include "game/setup/setup.h"
#include "support/prop_stage.h"
#include "tools/fixture/fixture_model.h"
#include "tools/fixture/fixture_stage.h"

namespace {

using fixture::kFxGunPropModel;

constexpr int32_t kPistolObjHeld = 4, kRifle = 5, kGrenadeObjHeld = 26, kProximityMineObjHeld = 28;

class HeldItems : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(testsupport::propStageBoot(), "");
        testsupport::propStageLoad(1);
        guard_ = chrFindByLiteralId(fixture::fxstage::kGuardChrnum);
        ASSERT_NE(guard_, nullptr);
    }
    void TearDown() override { platformReleaseRom(); }

    // Every weapon slot holds a weapon lying about (no parent, spent timer, off screen).
    static void fillWeaponSlots() {
        for (int i = 0; i < PROP_WEAPON_SLOTS; ++i) ASSERT_NE(create_new_item_instance_of_model(kFxGunPropModel, kPistolObjHeld), nullptr);
        ASSERT_EQ(g_NextWeaponSlot, 0);
    }

    ChrRecord* guard_ = nullptr;
};

TEST_F(HeldItems, ANewWeaponRecyclesAnOffscreenOneBeforeAnOnscreenOne) {
    fillWeaponSlots();
    for (WeaponObject& w : g_WeaponSlots) w.base.prop->flags |= PROPFLAG_ONSCREEN;
    g_WeaponSlots[12].base.prop->flags &= uint8_t(~PROPFLAG_ONSCREEN);
    EXPECT_EQ(weaponCreateDefault(), &g_WeaponSlots[12]);
    EXPECT_EQ(g_NextWeaponSlot, 13);
    EXPECT_EQ(g_WeaponSlots[12].base.prop, nullptr); // freed for its new use

    // All on screen: the first from the search's start.
    WeaponObject* made = create_new_item_instance_of_model(kFxGunPropModel, kRifle);
    ASSERT_EQ(made, &g_WeaponSlots[12]);
    made->base.prop->flags |= PROPFLAG_ONSCREEN;
    EXPECT_EQ(weaponCreateDefault(), &g_WeaponSlots[13]);
}

// One slot is left that might be taken; the others are in flight.
TEST_F(HeldItems, HeldWeaponsAreNeverRecycledButMinesStuckToThingsMayBe) {
    enum class Parent { None, Guard, Door };
    const struct {
        const char* name;
        int32_t item;
        int16_t timer;
        Parent parent;
        uint8_t state;
        bool taken;
    } cases[] = {
        {"lying about", kPistolObjHeld, -1, Parent::None, 0, true},
        {"a grenade a guard holds", kGrenadeObjHeld, -1, Parent::Guard, 0, false},
        {"a live grenade on the floor", kGrenadeObjHeld, 30, Parent::None, 0, false},
        {"an armed mine on a door", kProximityMineObjHeld, 1, Parent::Door, 0, true},
        {"a mine a guard holds", kProximityMineObjHeld, -1, Parent::Guard, 0, false},
        {"a respawning pickup", kPistolObjHeld, -1, Parent::None, OBJSTATE_RESPAWNABLE, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::propStageLoad(1); // the pools start empty again
        guard_ = chrFindByLiteralId(fixture::fxstage::kGuardChrnum);
        ASSERT_NE(guard_, nullptr);
        fillWeaponSlots();
        for (WeaponObject& w : g_WeaponSlots) w.base.runtimeflags |= OBJ_RUNTIME_FLYING;
        WeaponObject& w = g_WeaponSlots[7];
        w.base.runtimeflags = 0;
        w.weaponnum = uint8_t(c.item);
        w.timer = c.timer;
        w.base.state = c.state;
        PropRecord* door = chrpropAllocate();
        ASSERT_NE(door, nullptr);
        door->type = 2;
        if (c.parent == Parent::Guard) chrpropReparent(w.base.prop, guard_->prop);
        if (c.parent == Parent::Door) chrpropReparent(w.base.prop, door);
        EXPECT_EQ(weaponCreateDefault(), c.taken ? &w : nullptr);
        EXPECT_EQ(w.base.prop == nullptr, c.taken);
        if (c.parent == Parent::Guard) { EXPECT_EQ(guard_->prop->child != nullptr, !c.taken); }
    }
}

TEST_F(HeldItems, ALeftHandDualWeaponPairsWithTheRightAndTurnsHalfAboutZ) {
    // The stage's guard comes with its pistol in hand 0: empty the hand first.
    ASSERT_NE(guard_->weaponprops[0], nullptr);
    chrpropDetach(guard_->weaponprops[0]);
    guard_->weaponprops[0] = nullptr;
    PropRecord* right = chrGiveWeapon(guard_, kFxGunPropModel, kPistolObjHeld, 0);
    PropRecord* left = chrGiveWeapon(guard_, kFxGunPropModel, kRifle, OBJFLAG_LEFT_HAND | OBJFLAG_DUAL);
    ASSERT_NE(right, nullptr);
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(guard_->weaponprops[0], right);
    EXPECT_EQ(guard_->weaponprops[1], left);
    EXPECT_EQ(right->parent, guard_->prop);
    EXPECT_EQ(left->parent, guard_->prop);
    auto* r = static_cast<WeaponObject*>(right->record);
    auto* l = static_cast<WeaponObject*>(left->record);
    EXPECT_EQ(r->dualweapon, l);
    EXPECT_EQ(l->dualweapon, r);
    EXPECT_EQ(r->dualweaponnum, kRifle);
    EXPECT_EQ(l->dualweaponnum, kPistolObjHeld);
    EXPECT_EQ(r->base.flags, OBJFLAG_CARRIED);
    EXPECT_EQ(r->base.pad, guard_->chrnum);
    // A third weapon finds the hand taken and stays with no chr.
    PropRecord* third = chrGiveWeapon(guard_, kFxGunPropModel, kPistolObjHeld, 0);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->parent, nullptr);
    EXPECT_EQ(guard_->weaponprops[0], right);

    // Both hand nodes at the identity: the left model's root is the right's turned half about z.
    std::vector<Mtxf> chrMatrices(size_t(modelGetRenderPosCount(guard_->model)));
    for (Mtxf& m : chrMatrices) matrix_4x4_set_identity(&m);
    guard_->model->renderPos = chrMatrices.data();
    dynInitMemory(); // the held models' matrices come from the frame arena
    chrobjPrepareHeldItemRender(guard_->prop, 0, nullptr);
    chrobjPrepareHeldItemRender(guard_->prop, 1, nullptr);
    ASSERT_NE(r->base.model->renderPos, nullptr);
    ASSERT_NE(l->base.model->renderPos, nullptr);
    EXPECT_TRUE(right->flags & PROPFLAG_ONSCREEN);
    const Mtxf& a = r->base.model->renderPos[0];
    const Mtxf& b = l->base.model->renderPos[0];
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 3; ++col) {
            const float sign = row < 2 ? -1.0f : 1.0f;
            EXPECT_NEAR(b.m[row][col], sign * a.m[row][col], 1e-5f) << row << "," << col;
        }
    EXPECT_NE(a.m[0][0], 0.0f);
    guard_->model->renderPos = nullptr;
}

TEST_F(HeldItems, ABodyWithoutAHatNodeKeepsItsEarlierHat) {
    GuardRecord g{};
    g.head.type = 9;
    g.chrnum = 90;
    g.pad = 1;
    g.body = uint16_t(fixture::fxchr::kNoHatBodyRow);
    g.headnum = 50;
    expand_09_characters(testsupport::kPropStage, &g, 0);
    ChrRecord* chr = g.chr;
    ASSERT_NE(chr, nullptr);
    PropRecord* earlier = hatCreateForChr(guard_, fixture::kFxFirstHatPropModel, 0);
    ASSERT_NE(earlier, nullptr);
    EXPECT_EQ(guard_->hatprop, earlier);
    EXPECT_EQ(earlier->parent, guard_->prop);
    chr->hatprop = earlier;
    PropRecord* hat = hatCreateForChr(chr, fixture::kFxFirstHatPropModel + 1, 0);
    ASSERT_NE(hat, nullptr);
    EXPECT_EQ(chr->hatprop, earlier);
    EXPECT_EQ(hat->parent, nullptr);
    EXPECT_EQ(static_cast<ObjectRecord*>(hat->record)->pad, 90);
}

TEST_F(HeldItems, AHiddenHatIsMarkedOffScreenWhenPrepared) {
    const struct {
        uint32_t flags2;
        uint32_t runtimeflags;
        bool onscreen;
    } cases[] = {{0, 0, true}, {OBJFLAG2_HIDDEN_WHEN_HELD, 0, false}, {0, OBJ_RUNTIME_HIDDEN_WHEN_HELD, false}};
    PropRecord* hat = hatCreateForChr(guard_, fixture::kFxFirstHatPropModel, 0);
    ASSERT_NE(hat, nullptr);
    auto* obj = static_cast<ObjectRecord*>(hat->record);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags2 | c.runtimeflags);
        obj->flags2 = c.flags2;
        obj->runtimeflags = c.runtimeflags;
        hat->flags = uint8_t(c.onscreen ? 0 : PROPFLAG_ONSCREEN);
        chrobjPrepareHeldItemRender(guard_->prop, 2, nullptr);
        EXPECT_EQ((hat->flags & PROPFLAG_ONSCREEN) != 0, c.onscreen);
    }
}

TEST(HatClasses, ByModelNumber) {
    const struct {
        int16_t model;
        int32_t cls;
    } cases[] = {{212, 4}, {214, 4}, {216, 1}, {218, 3}, {219, 5}, {222, 0}, {223, 2}, {200, -1}, {224, -1}};
    for (const auto& c : cases) {
        ObjectRecord hat{};
        hat.modelnum = c.model;
        PropRecord prop{};
        prop.record = &hat;
        EXPECT_EQ(get_hat_model(&prop), c.cls) << c.model;
    }
}

} // namespace
