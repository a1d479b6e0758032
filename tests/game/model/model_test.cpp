// Model trees after conversion: walk order, runtime-data indexes and lengths, the matrix
// requirement, instances, head attachment, the display-list iterator and the vertex helpers.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/model/model.h"
#include "tests/game/model/model_files.h"
#include "tools/fixture/fixture_model.h"

using namespace modeltest;
using fixture::FxModelDesc;
using fixture::FxRef;
namespace fxstd = fixture::fxstd;

namespace {

struct ModelTree : ModelTest {
    Converted c = convert(fixture::fxStandardModel(), headerFor(fixture::kFxStandardModelFile));
    ModelNode* n(uint32_t i) { return c.node(i); }
};

std::vector<ModelNode*> walk(ModelNode* start) {
    std::vector<ModelNode*> seen;
    for (ModelNode* x = start; x && seen.size() < 100; x = modelWalkNext(x, start->parent)) seen.push_back(x);
    return seen;
}

} // namespace

TEST_F(ModelTree, WalkVisitsNodeChildThenSiblingsThenClimbs) {
    EXPECT_EQ(walk(c.header.root),
              (std::vector<ModelNode*>{n(fxstd::kHeader), n(fxstd::kGroup), n(fxstd::kDl), n(fxstd::kBbox), n(fxstd::kLod),
                                       n(fxstd::kLodDl), n(fxstd::kSwitch), n(fxstd::kDlCol), n(fxstd::kBsp),
                                       n(fxstd::kBspDlA), n(fxstd::kHead), n(fxstd::kOp05)}));
    // From a node inside: its subtree and its following siblings, then the walk ends below the parent.
    EXPECT_EQ(walk(n(fxstd::kBsp)), (std::vector<ModelNode*>{n(fxstd::kBsp), n(fxstd::kBspDlA), n(fxstd::kHead), n(fxstd::kOp05)}));
}

TEST_F(ModelTree, RelativeOffsetsComeFromTheTables) {
    EXPECT_EQ(modelNodeRelativeOffset(&c.header, n(fxstd::kHeader)), 0);
    EXPECT_EQ(modelNodeRelativeOffset(&c.header, n(fxstd::kBbox)), int32_t(3 * modelfmt::node::kBytes));
    ModelNode stray{};
    EXPECT_EQ(modelNodeRelativeOffset(&c.header, &stray), -1);
    EXPECT_EQ(modelNodeRelativeOffset(nullptr, n(fxstd::kBbox)), -1);
}

TEST_F(ModelTree, IndexingAssignsRunsAndNormalisesLinks) {
    n(fxstd::kLod)->child = nullptr;                  // null before: the chain becomes the first child
    n(fxstd::kHead)->child = n(fxstd::kBbox);         // a HEAD keeps no child and is not entered
    modelCalculateRwDataLen(&c.header);
    EXPECT_EQ(c.header.initialised, 1u);
    EXPECT_EQ(c.header.rwDataLen, 24 + 1 + 1 + 4 + 1 + 4);
    EXPECT_EQ(c.record<ModelNodeHeaderRecord>(fxstd::kHeader)->rwIndex, 0);
    EXPECT_EQ(c.record<ModelNodeLodRecord>(fxstd::kLod)->rwIndex, 24);
    EXPECT_EQ(c.record<ModelNodeSwitchRecord>(fxstd::kSwitch)->rwIndex, 25);
    EXPECT_EQ(c.record<ModelNodeDlCollisionRecord>(fxstd::kDlCol)->rwIndex, 26);
    EXPECT_EQ(c.record<ModelNodeBspRecord>(fxstd::kBsp)->rwIndex, 30);
    EXPECT_EQ(c.record<ModelNodeHeadRecord>(fxstd::kHead)->rwIndex, 31);
    EXPECT_EQ(n(fxstd::kLod)->child, n(fxstd::kLodDl));
    EXPECT_EQ(n(fxstd::kHead)->child, nullptr);
    // BSP children: the second chain, then the first.
    EXPECT_EQ(n(fxstd::kBsp)->child, n(fxstd::kBspDlB));
    EXPECT_EQ(n(fxstd::kBspDlB)->next, n(fxstd::kBspDlA));
    EXPECT_EQ(n(fxstd::kBspDlA)->next, nullptr);
    EXPECT_EQ(n(fxstd::kBspDlA)->prev, n(fxstd::kBspDlB));
    // The matrix count stays as declared when the tree needs no more.
    EXPECT_EQ(c.header.matrixCount, 2);
    EXPECT_EQ(c.header.renderPosCount, 2);
}

TEST_F(ModelTest, MatrixRequirementTakesTheHighestReferencedIndex) {
    FxModelDesc d = fixture::fxStandardModel();
    fixture::fxSet16(d.nodes[fxstd::kGroup].record, modelfmt::group::kMain, 25);
    Converted c = convert(d, headerFor(d, 20));
    static const ModelJointEntry joints[16] = {};
    static const ModelSkeleton skeleton{16, joints, 48};
    c.header.skeleton = &skeleton;
    EXPECT_EQ(modelGetMaxReferencedMatrixIndex(c.header.root), 25);
    modelCalculateRwDataLen(&c.header);
    EXPECT_EQ(c.header.matrixCount, 26);
    EXPECT_EQ(c.header.renderPosCount, 26);

    // A skeleton larger than every index sets the count.
    static const ModelJointEntry many[40] = {};
    static const ModelSkeleton big{40, many, 120};
    c.header.skeleton = &big;
    EXPECT_EQ(modelRequiredMatrixCount(&c.header), 40);
    EXPECT_EQ(modelGetMaxReferencedMatrixIndex(nullptr), -1);
}

TEST_F(ModelTree, InstancesStartWithBufferScaleAndNoAttachment) {
    EXPECT_EQ(get_obj_instance_controller_for_header(nullptr), nullptr);
    ModelFileHeader rootless = c.header;
    rootless.root = nullptr;
    EXPECT_EQ(get_obj_instance_controller_for_header(&rootless), nullptr);

    modelCalculateRwDataLen(&c.header);
    ModelInstance* inst = get_obj_instance_controller_for_header(&c.header);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->header, &c.header);
    ASSERT_NE(inst->rwData, nullptr);
    EXPECT_EQ(inst->rwDataCapacity, -1);
    EXPECT_EQ(inst->scale, 1.0f);
    EXPECT_EQ(inst->attachedTo, nullptr);
    EXPECT_EQ(inst->speed, 0.0f); // no animation field beyond the zero fill
    // Runtime data initialised: the switch is on.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(inst->rwData + 25)[0], 1);

    ModelInstance* plane = get_aircraft_obj_instance_controller(&c.header);
    ASSERT_NE(plane, nullptr);
    EXPECT_EQ(plane->speed, 1.0f);
    EXPECT_EQ(plane->endFrame, -1.0f);
    EXPECT_EQ(plane->mergeEndFrame, -1.0f);
    EXPECT_EQ(plane->mergeSpeed, 1.0f);
    EXPECT_EQ(plane->playSpeed, 1.0f);
    EXPECT_EQ(plane->animTransScale, 1.0f);

    clear_model_obj(inst);
    EXPECT_EQ(inst->header, nullptr);
    clear_aircraft_model_obj(plane);
    EXPECT_EQ(plane->header, nullptr);
}

TEST_F(ModelTree, RwdataLengthZeroGivesNoBufferAndOnlyZeroLengthHeadersFit) {
    ModelFileHeader empty = c.header; // never indexed: length 0
    ModelInstance* inst = get_obj_instance_controller_for_header(&empty);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(inst->rwData, nullptr);
    EXPECT_TRUE(modelmgrCanSlotFitRwdata(inst, &empty));
    modelCalculateRwDataLen(&c.header);
    EXPECT_FALSE(modelmgrCanSlotFitRwdata(inst, &c.header));

    ModelInstance* withBuffer = get_obj_instance_controller_for_header(&c.header);
    ASSERT_NE(withBuffer, nullptr);
    EXPECT_FALSE(modelmgrCanSlotFitRwdata(withBuffer, &c.header)); // capacity -1 until the pool sets it
    withBuffer->rwDataCapacity = c.header.rwDataLen;
    EXPECT_TRUE(modelmgrCanSlotFitRwdata(withBuffer, &c.header));
    withBuffer->rwDataCapacity = int16_t(c.header.rwDataLen - 1);
    EXPECT_FALSE(modelmgrCanSlotFitRwdata(withBuffer, &c.header));
    clear_model_obj(inst);
    clear_model_obj(withBuffer);
}

TEST_F(ModelTree, InitialisationSetsEachNodesSlots) {
    modelCalculateRwDataLen(&c.header);
    std::vector<uint32_t> buf(64, 0xABABABABu);
    ModelInstance inst{};
    animInit(&inst, &c.header, buf.data());
    const uint8_t* b = reinterpret_cast<const uint8_t*>(buf.data());
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(b[2], 0);
    EXPECT_EQ(b[3], 0xAB); // the fourth flag byte is kept
    for (int s = 1; s <= 21; ++s) EXPECT_EQ(buf[s], 0u) << s;
    EXPECT_EQ(buf[22], 0xABABABABu); // turn rate kept
    EXPECT_EQ(buf[23], 0u);
    EXPECT_EQ(b[24 * 4], 0);  // LOD byte
    EXPECT_EQ(b[25 * 4], 1);  // SWITCH on
    EXPECT_EQ(b[30 * 4], 0);  // BSP byte
    EXPECT_EQ(inst.speed, 1.0f);
    EXPECT_EQ(inst.rwDataCapacity, -1);
    // BSP children as for byte 0: the second chain in front.
    EXPECT_EQ(n(fxstd::kBsp)->child, n(fxstd::kBspDlB));
}

TEST_F(ModelTree, HeadAttachmentLinksTheHeadAndGrowsTheLength) {
    modelCalculateRwDataLen(&c.header);
    const int16_t body = c.header.rwDataLen;
    Converted head = convert(fixture::fxHeadModel(), headerFor(fixture::kFxHeadModelFile));
    ASSERT_NE(head.header.root, nullptr);
    modelCalculateRwDataLen(&head.header);
    ASSERT_EQ(head.header.rwDataLen, 24);

    // As the callers do: size the buffer for both, create, then take the head's share off again.
    c.header.rwDataLen = int16_t(body + head.header.rwDataLen);
    ModelInstance* inst = get_obj_instance_controller_for_header(&c.header);
    ASSERT_NE(inst, nullptr);
    c.header.rwDataLen = body;
    modelAttachHead(inst, n(fxstd::kHead), &head.header);
    EXPECT_EQ(c.header.rwDataLen, body + 24);
    EXPECT_EQ(n(fxstd::kHead)->child, head.header.root);
    EXPECT_EQ(head.header.root->parent, n(fxstd::kHead));
    EXPECT_EQ(head.record<ModelNodeHeaderRecord>(0)->rwIndex, 0); // counted from the head's own run
    clear_model_obj(inst);
}

// ---- The instance pool ----

// A released instance's slot serves the next instance, zero-filled again; its buffer, head entry and
// collision-table entries go with it, while caller storage only loses its header.
TEST_F(ModelTree, ReleasingAnInstanceGivesItsSlotBackClean) {
    modelInstancePoolReleaseAll();
    modelCalculateRwDataLen(&c.header);
    const int32_t free = modelInstancePoolFreeCount();
    EXPECT_EQ(free, MODEL_INSTANCE_POOL_SLOTS);
    ModelInstance* inst = get_obj_instance_controller_for_header(&c.header);
    ASSERT_NE(inst, nullptr);
    EXPECT_EQ(modelInstancePoolFreeCount(), free - 1);
    ModelFileHeader headHeader{};
    portRegisterHeadForModel(inst, &headHeader, inst->rwData);
    static uint8_t copy[16];
    modelSetDlColRuntimePointers(inst, n(fxstd::kDlCol), copy, nullptr);
    inst->scale = 3.0f;
    inst->rwData[0] = 0xDEADBEEF;
    int32_t entries = 0;
    modelDlColTable(&entries);

    clear_model_obj(inst);
    EXPECT_EQ(inst->header, nullptr);
    EXPECT_EQ(modelInstancePoolFreeCount(), free);
    EXPECT_EQ(modelFindHeadEntry(inst), nullptr);
    int32_t after = 0;
    modelDlColTable(&after);
    EXPECT_EQ(after, entries - 1);
    clear_model_obj(inst); // a second release changes nothing
    EXPECT_EQ(modelInstancePoolFreeCount(), free);

    ModelInstance* again = get_obj_instance_controller_for_header(&c.header);
    EXPECT_EQ(again, inst);
    EXPECT_EQ(again->scale, 1.0f);
    EXPECT_NE(again->rwData[0], 0xDEADBEEFu);
    void* vtx = nullptr;
    modelGetDlColRuntimePointers(again, n(fxstd::kDlCol), &vtx, nullptr);
    EXPECT_NE(vtx, copy) << "the old instance's vertex copy";

    ModelInstance own{};
    modelInit(&own, &c.header, nullptr);
    clear_model_obj(&own);
    EXPECT_EQ(own.header, nullptr);
    EXPECT_EQ(modelInstancePoolFreeCount(), free - 1);
    modelInstancePoolReleaseAll();
    EXPECT_EQ(modelInstancePoolFreeCount(), free);
}

// Instances in callers' storage (characters, the player's body) leave collision entries; the stage's
// release forgets them, so stage after stage the table keeps room for the next stage's copies.
TEST_F(ModelTree, TheStagesReleaseForgetsCollisionEntriesOfInstancesInCallersStorage) {
    modelInstancePoolReleaseAll();
    modelCalculateRwDataLen(&c.header);
    const size_t stride = size_t(c.header.rwDataLen) * 2 + 4;
    std::vector<uint32_t> rw(stride * (MODEL_DLCOL_ENTRIES + 1));
    std::vector<ModelInstance> stage(MODEL_DLCOL_ENTRIES);
    for (size_t i = 0; i < stage.size(); ++i) animInit(&stage[i], &c.header, rw.data() + i * stride);
    int32_t entries = 0;
    modelDlColTable(&entries);
    ASSERT_EQ(entries, MODEL_DLCOL_ENTRIES);

    modelInstancePoolReleaseAll();
    modelDlColTable(&entries);
    EXPECT_EQ(entries, 0);
    ModelInstance next{};
    animInit(&next, &c.header, rw.data() + stage.size() * stride);
    static uint8_t copy[16];
    modelSetDlColRuntimePointers(&next, n(fxstd::kDlCol), copy, nullptr);
    void* vtx = nullptr;
    modelGetDlColRuntimePointers(&next, n(fxstd::kDlCol), &vtx, nullptr);
    EXPECT_EQ(vtx, copy);
    modelInstancePoolReleaseAll();
}

// Every slot taken, the next request gets nothing and says so once; the stage's release empties it.
TEST_F(ModelTree, AFullPoolGivesNoInstanceWithOneLine) {
    modelInstancePoolReleaseAll();
    modelCalculateRwDataLen(&c.header);
    for (int32_t i = 0; i < MODEL_INSTANCE_POOL_SLOTS; ++i)
        ASSERT_NE(get_obj_instance_controller_for_header(&c.header), nullptr) << i;
    testing::internal::CaptureStderr();
    EXPECT_EQ(get_obj_instance_controller_for_header(&c.header), nullptr);
    EXPECT_EQ(get_aircraft_obj_instance_controller(&c.header), nullptr);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[MODEL] all 640 model instances of the stage are in use; no new one\n");
    EXPECT_EQ(modelInstancePoolFreeCount(), 0);
    modelInstancePoolReleaseAll();
    EXPECT_EQ(modelInstancePoolFreeCount(), MODEL_INSTANCE_POOL_SLOTS);
    EXPECT_NE(get_obj_instance_controller_for_header(&c.header), nullptr);
    modelInstancePoolReleaseAll();
}

TEST_F(ModelTree, DisplayListsComeInWalkOrderWithSecondaryListsOnce) {
    const auto blob = [&](uint32_t i) { return static_cast<void*>(c.at(c.layout.blobOffsets[i])); };
    ModelDlIterator it{};
    void* last = reinterpret_cast<void*>(1);
    std::vector<void*> lists;
    for (void* l = modelIterateDisplayLists(&c.header, &it, &last); l && lists.size() < 50;
         l = modelIterateDisplayLists(&c.header, &it, &last)) {
        EXPECT_EQ(last, l);
        lists.push_back(l);
    }
    // The LOD's DL has no secondary list: one entry. BSP chains: the first in front.
    EXPECT_EQ(lists, (std::vector<void*>{blob(fxstd::kPrimaryList), blob(fxstd::kSecondaryList), blob(fxstd::kLodList),
                                         blob(fxstd::kColList), blob(fxstd::kBspListA), blob(fxstd::kBspListB)}));
    EXPECT_EQ(it.node, nullptr);
    EXPECT_EQ(last, nullptr);
}

TEST_F(ModelTree, ReplacingAListTouchesOnlyTheMatchingField) {
    auto* dl = c.record<ModelNodeDlRecord>(fxstd::kDl);
    void* primary = dl->primary;
    void* secondary = dl->secondary;
    int fresh = 0;
    modelNodeReplaceGdl(nullptr, n(fxstd::kDl), secondary, &fresh);
    EXPECT_EQ(dl->primary, primary);
    EXPECT_EQ(dl->secondary, &fresh);
    modelNodeReplaceGdl(nullptr, n(fxstd::kDl), primary, &fresh);
    EXPECT_EQ(dl->primary, &fresh);
    auto* col = c.record<ModelNodeDlCollisionRecord>(fxstd::kDlCol);
    modelNodeReplaceGdl(nullptr, n(fxstd::kDlCol), col->gdl, &fresh);
    EXPECT_EQ(col->gdl, &fresh);
    modelNodeReplaceGdl(nullptr, n(fxstd::kDlCol), primary, nullptr); // no match: unchanged
    EXPECT_EQ(col->gdl, &fresh);
    auto* bbox = c.record<ModelNodeBboxRecord>(fxstd::kBbox);
    const ModelNodeBboxRecord before = *bbox;
    modelNodeReplaceGdl(nullptr, n(fxstd::kBbox), nullptr, &fresh);
    EXPECT_EQ(std::memcmp(&before, bbox, sizeof before), 0);
}

TEST_F(ModelTree, StageResetClearsTheLoadedState) {
    c.header.name = "PdooraZ";
    c.header.renderPosCount = 5;
    ASSERT_NE(modelGetSwitchNodeSafe(&c.header, 0), nullptr);
    modelResetHeaderRuntimeState(&c.header);
    // The converted tables are freed with the stage: a later load that fails must not reach them.
    EXPECT_EQ(modelGetSwitchNodeSafe(&c.header, 0), nullptr);
    EXPECT_EQ(c.header.switches, nullptr);
    EXPECT_EQ(c.header.nodeTable, nullptr);
    EXPECT_EQ(c.header.root, nullptr);
    EXPECT_EQ(c.header.renderPosCount, 0);
    EXPECT_EQ(c.header.name, nullptr);
    EXPECT_EQ(c.header.fileData, nullptr);
    EXPECT_EQ(c.header.fileSize, 0u);
    EXPECT_EQ(c.header.switchCount, 2); // static values stay
}

TEST_F(ModelTree, VerticesReadSwappedAndWriteUnswapped) {
    const void* vtx = c.record<ModelNodeDlCollisionRecord>(fxstd::kDlCol)->vtx;
    GfxVertex v{};
    modelReadOstraVertex(vtx, 2, &v);
    EXPECT_EQ(v.x, 5);
    EXPECT_EQ(v.y, 102);
    EXPECT_EQ(v.z, -2);
    EXPECT_EQ(v.flag, 0);
    EXPECT_EQ(v.s, 64);
    EXPECT_EQ(v.t, 128);
    EXPECT_EQ(v.cn[0], 0x10);
    EXPECT_EQ(v.cn[3], 0xF2);
    GfxVertex out{};
    modelWriteVertexToQBX(&v, &out);
    EXPECT_EQ(std::memcmp(&v, &out, sizeof v), 0);

    static int calls;
    calls = 0; // counted afresh each run of the test
    set_vtxallocator([](int32_t) -> void* {
        ++calls;
        return nullptr;
    });
    ASSERT_NE(modelGetVtxAllocator(), nullptr);
    modelGetVtxAllocator()(4);
    EXPECT_EQ(calls, 1);
    set_vtxallocator(nullptr);
    return_null();
}
