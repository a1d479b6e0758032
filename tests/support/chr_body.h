// chr_body.h -- the standard image's body model loaded into a header, and the fixture stage loaded with
// the animation groups, for tests that create chrs on the fixture stage. Header-only: only executables
// that link the game and the fixture builder include it.
#pragma once
#include <string>

#include "game/anim/anim.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "support/mp_settings.h"
#include "support/prop_stage.h"
#include "tools/fixture/fixture_model.h"

namespace testsupport {

// The body header with its tree loaded and its runtime length known; false when it did not load.
inline bool loadFixtureBody(ModelFileHeader* body) {
    *body = modelStaticHeader(fixture::kFxBodyModelFile);
    fileLoad(body, fixture::kFxBodyModelFile);
    if (!body->root) return false;
    modelCalculateRwDataLen(body);
    return true;
}

// The fixture stage loaded for one player after a boot of the standard image with the animation table
// and the characters' animation groups (their boot lines swallowed); "" or what failed.
inline std::string chrStageLoad() {
    std::string err = propStageBoot();
    if (!err.empty()) return err;
    testing::internal::CaptureStderr();
    alloc_load_expand_ani_table();
    init_weapon_animation_groups_maybe();
    testing::internal::GetCapturedStderr();
    if (!ptr_animation_table) return "no animation table";
    propStageLoad(1);
    mpSetupReset();
    return "";
}

} // namespace testsupport

namespace testsupport {

// A model built in memory for tests of a chr's matrices and drawing: a HEADER root on matrix 0 holding
// one box node and, unless left out, a DL node of render type 3 calling `list`, with two render
// matrices the test sets (no file behind it).
struct BoxModel {
    ModelNodeHeaderRecord rootRecord{};
    ModelNodeBboxRecord boxRecord{};
    ModelNodeDlRecord dlRecord{};
    ModelNode root{};
    ModelNode box{};
    ModelNode dl{};
    Gfx list[1]{};
    ModelFileHeader header{};
    Mtxf matrices[2]{};
    ModelInstance instance{};

    BoxModel() = default;
    BoxModel(const BoxModel&) = delete;
    // The box spans +-halfW, +-halfH and +-1 about both matrices' translation `at`.
    void build(Coord3d at, float halfW, float halfH, bool withList = true) {
        rootRecord = ModelNodeHeaderRecord{};
        rootRecord.matrix = 0;
        boxRecord = ModelNodeBboxRecord{0, -halfW, halfW, -halfH, halfH, -1.0f, 1.0f};
        root = ModelNode{};
        root.type = MODELNODE_HEADER;
        root.data = &rootRecord;
        root.child = &box;
        box = ModelNode{};
        box.type = MODELNODE_BBOX;
        box.data = &boxRecord;
        box.parent = &root;
        box.next = withList ? &dl : nullptr;
        dlRecord = ModelNodeDlRecord{};
        dlRecord.primary = list;
        dlRecord.modelType = 3;
        dl = ModelNode{};
        dl.type = MODELNODE_DL;
        dl.data = &dlRecord;
        dl.parent = &root;
        dl.prev = &box;
        header = ModelFileHeader{};
        header.root = &root;
        header.matrixCount = 2;
        header.renderPosCount = 2;
        header.initialised = 1;
        header.radius = 100.0f;
        for (Mtxf& m : matrices) {
            m = Mtxf{};
            for (int i = 0; i < 4; ++i) m.m[i][i] = 1.0f;
            m.m[3][0] = at.x, m.m[3][1] = at.y, m.m[3][2] = at.z;
        }
        instance = ModelInstance{};
        instance.header = &header;
        instance.renderPos = matrices;
        instance.scale = 1.0f;
    }
};

} // namespace testsupport
