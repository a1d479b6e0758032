// obj_test_models.h -- objects with their props and small hand-built models for the damage and shot
// tests: a root with a box and four switch nodes, the glass nodes under switches 1 and 3.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>

#include "game/model/model.h"
#include "game/obj/obj_local.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "support/boot_fixture.h"
#include "support/gun_stage.h"
#include "support/player_standin.h"
#include "support/prop_rooms.h"

namespace testobj {

// Large enough for every object type these tests give it.
union AnyObject {
    ObjectRecord base;
    DoorObject door;
    CctvObject camera;
    AmmoClipObject clip;
    WeaponObject weapon;
    SingleMonitorObject monitor;
    MultiMonitorObject monitors;
    AutogunObject autogun;
    BodyArmourObject armour;
};

// A model whose root (matrix 0) holds a box node, then switch nodes 0 to 3 with a display-list node
// under each; the switches' runtime words are rw[0] to rw[3].
struct PaneModel {
    ModelFileHeader header{};
    ModelInstance instance{};
    ModelNode root{}, box{}, switches[4]{}, dls[4]{};
    ModelNodeHeaderRecord rootRecord{};
    ModelNodeBboxRecord boxRecord{};
    ModelNodeSwitchRecord switchRecords[4]{};
    ModelNode* switchTable[4]{};
    uint32_t rw[4]{};
    Mtxf matrix{};

    // `switchCount` below 4 leaves the higher switch nodes out of the header.
    void build(const ModelSkeleton* skeleton, bool withBox = true, int16_t switchCount = 4) {
        header = ModelFileHeader{};
        header.skeleton = skeleton;
        header.root = &root;
        header.switches = switchTable;
        header.switchCount = switchCount;
        header.renderPosCount = 1;
        root = ModelNode{};
        root.type = MODELNODE_HEADER;
        rootRecord = ModelNodeHeaderRecord{};
        rootRecord.matrix = 0;
        root.data = &rootRecord;
        ModelNode* prev = nullptr;
        auto link = [&](ModelNode* n) {
            n->parent = &root;
            if (prev) prev->next = n;
            else root.child = n;
            n->prev = prev;
            prev = n;
        };
        box = ModelNode{};
        if (withBox) {
            box.type = MODELNODE_BBOX;
            boxRecord = {1, -20.0f, 20.0f, 0.0f, 60.0f, -1.0f, 1.0f};
            box.data = &boxRecord;
            link(&box);
        }
        for (int k = 0; k < 4; ++k) {
            switches[k] = ModelNode{};
            switches[k].type = MODELNODE_SWITCH;
            switchRecords[k] = ModelNodeSwitchRecord{&dls[k], int16_t(k), 0};
            switches[k].data = &switchRecords[k];
            link(&switches[k]);
            dls[k] = ModelNode{};
            dls[k].type = MODELNODE_DL;
            dls[k].parent = &switches[k];
            switches[k].child = &dls[k];
            switchTable[k] = &switches[k];
            rw[k] = 1;
        }
        instance = ModelInstance{};
        instance.header = &header;
        instance.rwData = rw;
        instance.scale = 1.0f;
        matrix = Mtxf{};
        for (int i = 0; i < 4; ++i) matrix.m[i][i] = 1.0f;
    }
};

// Object props from the pool with records of their own, one player with identity camera matrices,
// free projectiles and empty logs.
class ObjHarness : public ::testing::Test {
protected:
    static constexpr int kObjects = 16;

    void SetUp() override {
        savedRooms_ = g_MaxNumRooms;
        ASSERT_TRUE(testsupport::freshPool());
        ASSERT_TRUE(testsupport::propStageStart(8));
        testsupport::playerViewStandInReset();
        testsupport::gunStageReset();
        for (ProjectileRecord& p : g_Projectiles) {
            p = ProjectileRecord{};
            p.flags = PROJECTILE_FREE;
        }
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(1);
        for (int i = 0; i < 4; ++i) camera_.m[i][i] = 1.0f;
        currentPlayerSetMatrix10D4(&camera_);
    }
    void TearDown() override {
        currentPlayerSetMatrix10D4(nullptr);
        for (PropRecord& p : pos_data_entry) p = PropRecord{};
        g_MaxNumRooms = savedRooms_;
        testsupport::playerViewStandInReset();
        reset_play_data_ptrs();
    }

    // An active object prop of that type, intact, with the given maximum damage and no model.
    ObjectRecord& object(uint8_t type, float maxdamage = 100.0f, uint8_t propType = kPropObject) {
        PropRecord* p = chrpropAllocate();
        const int i = int(p - pos_data_entry) % kObjects;
        objs_[i] = AnyObject{};
        ObjectRecord& o = objs_[i].base;
        o.type = type;
        o.prop = p;
        o.maxdamage = maxdamage;
        o.runtimepos = {100.0f, 20.0f, -300.0f};
        p->type = propType;
        p->record = &o;
        p->pos = o.runtimepos;
        chrpropActivateThisFrame(p);
        chrpropEnable(p);
        return o;
    }
    // Another object riding on the parent, outside the active list.
    ObjectRecord& attached(ObjectRecord& parent, uint8_t type = 3) {
        ObjectRecord& c = object(type);
        chrpropDelist(c.prop);
        c.prop->parent = parent.prop;
        c.prop->next = parent.prop->child;
        parent.prop->child = c.prop;
        return c;
    }
    template <typename T>
    static T& as(ObjectRecord& o) {
        return reinterpret_cast<T&>(o);
    }

    Mtxf camera_{};
    AnyObject objs_[kObjects]{};
    int32_t savedRooms_ = 0;
};

} // namespace testobj
