// Runtime data of instances: the slot accessor with heads and the dummy runs, the head table, toggle
// overrides and render suppression, the DLCOLLISION table and checked switch access.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "game/model/model.h"
#include "tests/game/model/model_files.h"
#include "tools/fixture/fixture_model.h"

using namespace modeltest;
using fixture::FxModelDesc;
using fixture::FxRef;
namespace fxstd = fixture::fxstd;

namespace {

struct ModelRwData : ModelTest {
    Converted c = convert(fixture::fxStandardModel(), headerFor(fixture::kFxStandardModelFile));
    ModelNode* n(uint32_t i) { return c.node(i); }
    void SetUp() override { modelCalculateRwDataLen(&c.header); }
};

// Fills a table with 128 entries: those of `a` at the given positions, of `b` elsewhere.
void fillToggles(ModelInstance* a, ModelInstance* b, const std::vector<int>& positionsOfA) {
    for (int i = 0; i < MODEL_OVERRIDE_ENTRIES; ++i) {
        const bool ofA = std::find(positionsOfA.begin(), positionsOfA.end(), i) != positionsOfA.end();
        portSetNodeToggleOverride(ofA ? a : b, i, i + 1000);
    }
}

} // namespace

TEST_F(ModelRwData, NodesWithoutSlotsReachTheRootsFlags) {
    Instance i(&c.header);
    EXPECT_EQ(modelGetNodeRwData(&i.inst, n(fxstd::kBbox)), i.buf.data());
    EXPECT_EQ(modelGetNodeRwData(&i.inst, n(fxstd::kSwitch)), i.buf.data() + 25);
    // Without a buffer every node reaches one shared run.
    ModelInstance bare{};
    modelInit(&bare, &c.header, nullptr);
    void* dummy = modelGetNodeRwData(&bare, n(fxstd::kSwitch));
    EXPECT_NE(dummy, nullptr);
    EXPECT_EQ(modelGetNodeRwData(&bare, n(fxstd::kHeader)), dummy);
}

TEST_F(ModelRwData, HeadRunsStartAtTheBodysLengthAndReinitialisationDropsThem) {
    Converted head = convert(fixture::fxHeadModel(), headerFor(fixture::kFxHeadModelFile));
    modelCalculateRwDataLen(&head.header);
    const int16_t body = c.header.rwDataLen;
    Instance i(&c.header, 128);
    std::fill(i.buf.begin() + body, i.buf.end(), 0xABABABABu);
    modelAttachHead(&i.inst, n(fxstd::kHead), &head.header);

    const ModelHeadEntry* e = modelFindHeadEntry(&i.inst);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->header, &head.header);
    EXPECT_EQ(e->run, i.buf.data() + body);
    ModelNode* headRoot = head.header.root;
    EXPECT_EQ(modelGetNodeRwData(&i.inst, headRoot), i.buf.data() + body);
    // The head's own HEADER slots were initialised in its run.
    EXPECT_EQ(i.buf[body + 1], 0u);
    EXPECT_EQ(i.buf[body + 22], 0xABABABABu);
    // The HEAD node itself gives the pair {head header, head run}.
    void** pair = static_cast<void**>(modelGetNodeRwData(&i.inst, n(fxstd::kHead)));
    EXPECT_EQ(pair[0], &head.header);
    EXPECT_EQ(pair[1], i.buf.data() + body);

    // Re-initialised: the entry stays with nulls and head nodes reach the second dummy run.
    modelInit(&i.inst, &c.header, i.buf.data());
    e = modelFindHeadEntry(&i.inst);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->header, nullptr);
    EXPECT_EQ(e->run, nullptr);
    void* headDummy = modelGetNodeRwData(&i.inst, headRoot);
    ModelInstance bare{};
    modelInit(&bare, &c.header, nullptr);
    EXPECT_NE(headDummy, modelGetNodeRwData(&bare, n(fxstd::kHeader)));
    EXPECT_FALSE(headDummy >= static_cast<void*>(i.buf.data()) && headDummy < static_cast<void*>(i.buf.data() + i.buf.size()));
    pair = static_cast<void**>(modelGetNodeRwData(&i.inst, n(fxstd::kHead)));
    EXPECT_EQ(pair[0], nullptr);
    EXPECT_EQ(pair[1], nullptr);

    portClearAllHeads();
    EXPECT_EQ(modelFindHeadEntry(&i.inst), nullptr);
}

TEST_F(ModelRwData, HeadTableGrowsPastItsFirstCapacity) {
    std::vector<ModelInstance> many(300);
    for (ModelInstance& m : many) portRegisterHeadForModel(&m, &c.header, nullptr);
    for (ModelInstance& m : many) ASSERT_NE(modelFindHeadEntry(&m), nullptr);
    portRegisterHeadForModel(&many[7], nullptr, nullptr); // updates in place
    EXPECT_EQ(modelFindHeadEntry(&many[7])->header, nullptr);
    EXPECT_EQ(modelFindHeadEntry(&many[8])->header, &c.header);
}

TEST_F(ModelRwData, TheHundredTwentyNinthOverrideIsDroppedWhileUpdatesStillWork) {
    ModelInstance a{}, b{};
    fillToggles(&a, &b, {});
    int32_t count = 0;
    modelToggleOverrides(&count);
    ASSERT_EQ(count, MODEL_OVERRIDE_ENTRIES);
    portSetNodeToggleOverride(&a, 500, 1);
    int32_t v = -1;
    EXPECT_FALSE(modelFindToggleOverride(&a, 500, &v));
    portSetNodeToggleOverride(&b, 5, 0);
    EXPECT_TRUE(modelFindToggleOverride(&b, 5, &v));
    EXPECT_EQ(v, 0);
    modelToggleOverrides(&count);
    EXPECT_EQ(count, MODEL_OVERRIDE_ENTRIES);
    // Null instances and nodes without a relative offset are never entered.
    portClearNodeToggleOverridesForModel(&b);
    portSetNodeToggleOverride(nullptr, 1, 1);
    portSetNodeToggleOverride(&a, -1, 1);
    modelToggleOverrides(&count);
    EXPECT_EQ(count, 0);
}

TEST_F(ModelRwData, ClearingAnInstanceKeepsEveryOtherEntry) {
    ModelInstance a{}, b{};
    fillToggles(&a, &b, {0, 1, 127});
    portClearNodeToggleOverridesForModel(&a);
    int32_t count = 0;
    const ModelNodeOverride* e = modelToggleOverrides(&count);
    ASSERT_EQ(count, 125);
    std::vector<int32_t> kept;
    for (int32_t i = 0; i < count; ++i) {
        EXPECT_EQ(e[i].instance, &b);
        kept.push_back(e[i].relOffset);
    }
    EXPECT_EQ(kept[0], 126); // the last entries moved into the freed places
    std::sort(kept.begin(), kept.end());
    for (int32_t i = 0; i < 125; ++i) EXPECT_EQ(kept[i], i + 2);
    portClearNodeToggleOverridesForModel(&b);
}

TEST_F(ModelRwData, RenderSuppressionMatchesOnlyNonzeroEntries) {
    ModelInstance a{};
    portSetNodeRenderSuppress(&a, 48, 1);
    portSetNodeRenderSuppress(&a, 72, 0);
    EXPECT_TRUE(modelIsNodeRenderSuppressed(&a, 48));
    EXPECT_FALSE(modelIsNodeRenderSuppressed(&a, 72));
    EXPECT_FALSE(modelIsNodeRenderSuppressed(&a, -1));
    portClearNodeRenderSuppressForModel(&a);
    EXPECT_FALSE(modelIsNodeRenderSuppressed(&a, 48));
}

TEST_F(ModelRwData, CollisionNodesKeepPointersPerInstance) {
    Instance i(&c.header);
    Instance other(&c.header);
    ModelNode* col = n(fxstd::kDlCol);
    auto* rec = static_cast<ModelNodeDlCollisionRecord*>(col->data);
    void* vtx = nullptr;
    void* gdl = nullptr;
    EXPECT_EQ(modelGetDlColRuntimePointers(&i.inst, col, &vtx, &gdl), rec->gdl);
    EXPECT_EQ(vtx, rec->vtx);

    uint8_t block[64] = {};
    modelSetDlColRuntimePointers(&i.inst, col, block, rec->gdl);
    EXPECT_EQ(modelGetDlColRuntimePointers(&i.inst, col, &vtx, nullptr), rec->gdl);
    EXPECT_EQ(vtx, block);
    modelGetDlColRuntimePointers(&other.inst, col, &vtx, nullptr);
    EXPECT_EQ(vtx, rec->vtx); // the other instance draws the file's vertices

    // A null entry field falls back on the record's own.
    modelSetDlColRuntimePointers(&i.inst, col, nullptr, nullptr);
    modelGetDlColRuntimePointers(&i.inst, col, &vtx, &gdl);
    EXPECT_EQ(vtx, rec->vtx);
    EXPECT_EQ(gdl, rec->gdl);

    // Other node types and null arguments give nothing.
    EXPECT_EQ(modelGetDlColRuntimePointers(&i.inst, n(fxstd::kDl), &vtx, &gdl), nullptr);
    EXPECT_EQ(vtx, nullptr);
    EXPECT_EQ(modelGetDlColRuntimePointers(nullptr, col, &vtx, &gdl), nullptr);
}

TEST_F(ModelRwData, CollisionTableDropsNewKeysWhenFull) {
    Instance i(&c.header, 4096);
    ModelNode* col = n(fxstd::kDlCol);
    uint8_t block[16];
    // Distinct keys: views of the instance whose buffers start one slot apart, until the table is full.
    std::vector<ModelInstance> views(MODEL_DLCOL_ENTRIES + 1, i.inst);
    int32_t count = 0;
    size_t k = 0;
    for (modelDlColTable(&count); count < MODEL_DLCOL_ENTRIES; modelDlColTable(&count), ++k) {
        ASSERT_LT(k, views.size());
        views[k].rwData = i.buf.data() + 1 + k;
        modelSetDlColRuntimePointers(&views[k], col, block, nullptr);
    }
    ASSERT_GT(k, 0u);
    void* vtx = nullptr;
    modelGetDlColRuntimePointers(&views[k - 1], col, &vtx, nullptr);
    EXPECT_EQ(vtx, block);
    views[k].rwData = i.buf.data() + 1 + k;
    modelSetDlColRuntimePointers(&views[k], col, block, nullptr);
    modelGetDlColRuntimePointers(&views[k], col, &vtx, nullptr);
    EXPECT_EQ(vtx, static_cast<ModelNodeDlCollisionRecord*>(col->data)->vtx);
    modelDlColTable(&count);
    EXPECT_EQ(count, MODEL_DLCOL_ENTRIES);
}

TEST_F(ModelRwData, SwitchDataIsCheckedAgainstTheRecordSize) {
    EXPECT_EQ(modelGetSwitchDataSafe(&c.header, 0, 48), nullptr);
    EXPECT_EQ(modelGetSwitchDataSafe(&c.header, 0, 16), n(fxstd::kSwitch)->data);
    EXPECT_EQ(modelGetSwitchDataSafe(&c.header, 1, 40), n(fxstd::kDl)->data);
    EXPECT_EQ(modelGetSwitchDataSafe(&c.header, 2, 0), nullptr);
    EXPECT_EQ(modelGetSwitchNodeBounded(&c.header, -1), nullptr);
    EXPECT_EQ(modelGetSwitchNodeBounded(nullptr, 0), nullptr);
    EXPECT_EQ(modelGetSwitchNodeSafe(&c.header, 1), n(fxstd::kDl));
    // An entry that is no node of the model is refused by the safe form.
    ModelNode stray{};
    c.header.switches[1] = &stray;
    EXPECT_EQ(modelGetSwitchNodeBounded(&c.header, 1), &stray);
    EXPECT_EQ(modelGetSwitchNodeSafe(&c.header, 1), nullptr);
}

TEST_F(ModelTest, NullSwitchEntriesAreRebuiltFromTheFilesSwitchWords) {
    FxModelDesc d = fixture::fxStandardModel();
    d.switches.push_back(FxRef::none()); // three switches and one image: nodes from offset 24
    Converted c = convert(d);
    ASSERT_EQ(c.layout.nodeOffsets[fxstd::kHead], 0x120u);
    struct Case {
        uint32_t word;
        ModelNode* want;
    };
    const Case cases[] = {
        {0x05000120, c.node(fxstd::kHead)},
        {0x04FFFFFF, nullptr},
        {modelfmt::address(c.layout.recordOffsets[fxstd::kGroup]), nullptr}, // a record is no node
        {0x05FFFFFF, nullptr},
    };
    for (const Case& k : cases) {
        bigendian::write32(c.at(8), k.word);
        c.header.switches[2] = nullptr;
        EXPECT_EQ(modelGetSwitchNodeBounded(&c.header, 2), k.want) << std::hex << k.word;
        EXPECT_EQ(c.header.switches[2], k.want);
    }
}
