// joint_fixture.h -- joint-list and shot tests' shared set-up: the joint fixture model converted,
// instances whose render matrices the tests write themselves, and the entry pool linked as the stage
// start links it.
#pragma once
#include <gtest/gtest.h>

#include <vector>

#include "game/model/model.h"
#include "tests/game/model/model_files.h"
#include "tools/fixture/fixture_model.h"

namespace modeltest {

namespace fxjoint = fixture::fxjoint;

// Every pool entry free, in pool order, both links set, instance, node and depth cleared.
inline void linkJointListPool() {
    for (int i = 0; i < JOINTLIST_POOL_ENTRIES; ++i) {
        JointListEntry& e = pc_render_slot_pool[size_t(i)];
        e = JointListEntry{};
        e.prev = i > 0 ? &pc_render_slot_pool[size_t(i - 1)] : nullptr;
        e.next = i + 1 < JOINTLIST_POOL_ENTRIES ? &pc_render_slot_pool[size_t(i + 1)] : nullptr;
    }
    g_jointlistFreeHead = &pc_render_slot_pool[0];
}

// Entries of a chain from its head, checking that each back link matches.
inline std::vector<JointListEntry*> chain(JointListEntry* head) {
    std::vector<JointListEntry*> out;
    JointListEntry* prev = nullptr;
    for (JointListEntry* e = head; e && out.size() <= size_t(JOINTLIST_POOL_ENTRIES); e = e->next) {
        EXPECT_EQ(e->prev, prev) << "entry " << out.size();
        out.push_back(e);
        prev = e;
    }
    return out;
}

inline Mtxf translation(float x, float y, float z) {
    Mtxf m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = m.m[3][3] = 1.0f;
    m.m[3][0] = x;
    m.m[3][1] = y;
    m.m[3][2] = z;
    return m;
}

// An instance of the joint model over matrices of its own (identity until a test writes them).
struct JointInstance {
    Instance model;
    std::vector<Mtxf> mtx = std::vector<Mtxf>(size_t(fxjoint::kMatrices), translation(0, 0, 0));
    explicit JointInstance(ModelFileHeader* header) : model(header) { model.inst.renderPos = mtx.data(); }
    ModelInstance* operator->() { return &model.inst; }
    ModelInstance* get() { return &model.inst; }
};

struct JointModelTest : ModelTest {
    Converted c = convertJoint();
    static Converted convertJoint() {
        Converted k = convert(fixture::fxJointModel(), headerFor(fixture::kFxJointModelFile));
        modelCalculateRwDataLen(&k.header);
        return k;
    }
    ModelNode* node(uint32_t i) const { return c.node(i); }
    void SetUp() override { linkJointListPool(); }
};

} // namespace modeltest
