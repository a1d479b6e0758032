// Console model files converted into node trees: a file written out by hand, the fixture model
// through the file table, bad header values, bad addresses and topologies, and allocation failures.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "formats/model_format.h"
#include "game/memp/memp.h"
#include "game/model/model.h"
#include "game/ob/ob.h"
#include "platform/rom/rom.h"
#include "support/boot_fixture.h"
#include "support/standard_image.h"
#include "tests/game/model/model_files.h"
#include "tools/fixture/fixture_model.h"

using namespace modeltest;
using fixture::FxModelDesc;
using fixture::FxRef;
namespace fxstd = fixture::fxstd;

namespace {

// The search resumes one character after each hit, so overlapping matches count too. Tests use it
// to require that a message appears exactly once in a converter log.
int countOf(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// One switch, one image, a HEADER root whose child is a LOD whose chain is a DL; as the layout
// table puts it, byte by byte.
const std::vector<uint8_t> kHandFile = {
    // 0: switch 0 -> the LOD node at 40
    0x05, 0x00, 0x00, 0x28,
    // 4: image entry: texture number 0x456, then eight bytes of description
    0x00, 0x00, 0x04, 0x56, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11,
    // 16: HEADER node: type, unread, data -> 88, parent, next, previous, child -> 40
    0x00, 0x01, 0x00, 0x00, 0x05, 0x00, 0x00, 0x58, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x28,
    // 40: LOD node: data -> 104, parent -> 16, no child of its own
    0x00, 0x08, 0x00, 0x00, 0x05, 0x00, 0x00, 0x68, 0x05, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // 64: DL node: data -> 120, parent -> 40
    0x00, 0x04, 0x00, 0x00, 0x05, 0x00, 0x00, 0x78, 0x05, 0x00, 0x00, 0x28, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    // 88: HEADER record: matrix 0, no far node, 16-bit fields 0x11, 0x22, rwdata index 0, 0x33
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x11, 0x00, 0x22, 0x00, 0x00, 0x00, 0x33,
    // 104: LOD record: near 0.0, far 500.0, chain -> 64, rwdata index 0, copied 0x55
    0x00, 0x00, 0x00, 0x00, 0x43, 0xFA, 0x00, 0x00, 0x05, 0x00, 0x00, 0x40, 0x00, 0x00, 0x00, 0x55,
    // 120: DL record: primary -> 144, no secondary, unread word, no pointer, field 0x44, model type 1
    0x05, 0x00, 0x00, 0x90, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x44, 0x01,
    // 139: padding to 144
    0x00, 0x00, 0x00, 0x00, 0x00,
    // 144: the display list: pipe sync, end
    0xE7, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xB8, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
};

// Describes the same file as kHandFile through the fixture writer. Nodes 0, 1 and 2 are the
// HEADER, LOD and DL that land at 16, 40 and 64, and blob 0 is the display list at 144. Fields
// left unset here must come out as the zeros of the hand-made bytes, so a change to either side
// has to be made in both.
FxModelDesc handDesc() {
    using namespace fixture;
    FxModelDesc d;
    // Node index 1 is the LOD, which the writer turns into offset 40, giving the first word
    // 0x05000028.
    d.switches = {FxRef::node(1)};
    d.images = {0x456};
    FxRecord list;
    list.bytes = {0xE7, 0, 0, 0, 0, 0, 0, 0, 0xB8, 0, 0, 0, 0, 0, 0, 0};
    d.blobs = {list};
    d.nodes.resize(3);
    d.nodes[0].typeWord = MODELNODE_HEADER;
    d.nodes[0].hasRecord = true;
    d.nodes[0].record = fxRecord(MODELNODE_HEADER);
    // The four 16-bit fields start eight bytes into the record. Offset +4 is skipped because it is
    // the rwdata index, which stays 0, so 0x33 goes to +6.
    fxSet16(d.nodes[0].record, modelfmt::header::kHalves, 0x11);
    fxSet16(d.nodes[0].record, modelfmt::header::kHalves + 2, 0x22);
    fxSet16(d.nodes[0].record, modelfmt::header::kHalves + 6, 0x33);
    d.nodes[1].typeWord = MODELNODE_LOD;
    d.nodes[1].hasRecord = true;
    d.nodes[1].record = fxRecord(MODELNODE_LOD);
    fxSetF(d.nodes[1].record, modelfmt::lod::kFar, 500.0f);
    // The DL hangs from the LOD only through this record field. The LOD node's own child word
    // stays zero in the file, so the converter has to supply the child link from the chain.
    fxSetRef(d.nodes[1].record, modelfmt::lod::kChain, FxRef::node(2));
    // In the LOD record the rwdata index comes first, at +0, and the copied field follows at +2,
    // unlike the HEADER, where two copied fields come before the index.
    fxSet16(d.nodes[1].record, modelfmt::lod::kHalves + 2, 0x55);
    d.nodes[1].parent = FxRef::node(0);
    d.nodes[0].child = FxRef::node(1);
    d.nodes[2].typeWord = MODELNODE_DL;
    d.nodes[2].hasRecord = true;
    d.nodes[2].record = fxRecord(MODELNODE_DL);
    fxSetRef(d.nodes[2].record, modelfmt::dl::kPrimary, FxRef::blob(0));
    // These two fields end the record at byte 138, which makes it 19 bytes long and is why five
    // bytes of padding precede the display list at 144.
    fxSet16(d.nodes[2].record, modelfmt::dl::kField, 0x44);
    fxSet8(d.nodes[2].record, modelfmt::dl::kModelType, 1);
    d.nodes[2].parent = FxRef::node(1);
    return d;
}

// Lists the direct children in sibling order, without going deeper. A null parent gives an empty
// list, and the limit of 64 lets a looped sibling chain fail a comparison instead of hanging the
// test.
std::vector<int> childTypes(ModelNode* parent) {
    std::vector<int> types;
    for (ModelNode* n = parent ? parent->child : nullptr; n && types.size() < 64; n = n->next) types.push_back(modelNodeType(n));
    return types;
}

using ModelConvert = ModelTest;

} // namespace

// Later tests build their inputs with the fixture writer, so this ties its output to bytes laid
// down by hand. The root follows the two tables: one 4-byte switch and one 12-byte image entry
// give 16, and a second switch moves it to 20.
TEST_F(ModelConvert, FixtureWritesTheHandMadeFileByteForByte) {
    EXPECT_EQ(fixture::fxModelBytes(handDesc()), kHandFile);
    EXPECT_EQ(modelfmt::rootOffset(1, 1), 16u);
    EXPECT_EQ(modelfmt::rootOffset(2, 1), 20u);
}

// Starts from the raw bytes rather than the description, so the layout the converter reads is
// checked without going through the fixture writer. An empty log is part of the expected result.
TEST_F(ModelConvert, HandMadeFileConvertsFieldByField) {
    ModelFileHeader h{};
    h.switchCount = 1;
    h.imageCount = 1;
    Converted c = convertBytes(kHandFile, h);
    EXPECT_EQ(c.log, "");
    ModelFileHeader& m = c.header;
    ASSERT_NE(m.root, nullptr);
    EXPECT_EQ(m.rootOffset, 16u);
    EXPECT_EQ(m.fileData, c.file.get());
    // The image table is used in place inside the file buffer, four bytes in, after the single
    // switch. Only the texture number is turned into a host integer; the description bytes behind
    // it are not touched.
    EXPECT_EQ(m.images, reinterpret_cast<ImageEntry*>(c.at(4)));
    EXPECT_EQ(m.images[0].texturenum, 0x456u);
    EXPECT_EQ(c.at(8)[0], 0x11); // the rest of the entry stays as loaded

    // Nodes in conversion order, then records.
    ASSERT_EQ(m.nodeCount, 6);
    const std::vector<int32_t> offsets(m.offsetTable, m.offsetTable + 6);
    EXPECT_EQ(offsets, (std::vector<int32_t>{16, 40, 64, 88, 104, 120}));

    ModelNode* root = m.root;
    EXPECT_EQ(root->type, MODELNODE_HEADER);
    auto* hr = static_cast<ModelNodeHeaderRecord*>(root->data);
    // offsetTable and nodeTable run in parallel: index 3 has file offset 88, so the same index
    // must hold the converted HEADER record.
    EXPECT_EQ(m.nodeTable[3], hr);
    EXPECT_EQ(hr->matrix, 0);
    EXPECT_EQ(hr->farNode, nullptr);
    EXPECT_EQ(hr->copied0, 0x11);
    EXPECT_EQ(hr->copied1, 0x22);
    EXPECT_EQ(hr->rwIndex, 0);
    EXPECT_EQ(hr->copied2, 0x33);

    ModelNode* lod = root->child;
    ASSERT_NE(lod, nullptr);
    EXPECT_EQ(lod->type, MODELNODE_LOD);
    EXPECT_EQ(lod->parent, root);
    EXPECT_EQ(m.switches[0], lod);
    auto* lr = static_cast<ModelNodeLodRecord*>(lod->data);
    EXPECT_EQ(lr->nearDist, 0.0f);
    EXPECT_EQ(lr->farDist, 500.0f);
    EXPECT_EQ(lr->copied, 0x55);
    // The DL is accepted only if the record's chain is the very object in table slot 2, the one
    // for offset 64. Otherwise dl becomes null and the ASSERT stops the test before it is read.
    ModelNode* dl = m.nodeTable[2] == lr->chain ? lr->chain : nullptr;
    ASSERT_NE(dl, nullptr);
    EXPECT_EQ(lod->child, dl); // the chain is also the first child
    EXPECT_EQ(dl->parent, lod);
    auto* dr = static_cast<ModelNodeDlRecord*>(dl->data);
    // Display lists are not converted into objects; the record points straight into the file
    // buffer, which therefore has to outlive the converted tree.
    EXPECT_EQ(dr->primary, c.at(144));
    EXPECT_EQ(dr->secondary, nullptr);
    EXPECT_EQ(dr->fileBase, c.file.get());
    EXPECT_EQ(dr->pointer, nullptr);
    EXPECT_EQ(dr->field, 0x44);
    EXPECT_EQ(dr->modelType, 1);
}

// Takes the model along the loader's route instead of from a test buffer. The image must be booted
// and the memory pool renewed before the file is loaded into the stage bank, and the conversion
// then works on that loaded buffer.
TEST_F(ModelConvert, FixtureModelLoadsThroughTheFileTableAndConverts) {
    fixture::Image img = testsupport::standardImage();
    ASSERT_TRUE(fixture::fxPutModel(img, fixture::kFxStandardModelFile, fixture::fxStandardModel())) << img.error;
    ASSERT_EQ(testsupport::bootImage(img), "");
    ASSERT_TRUE(testsupport::freshPool());
    auto* data = static_cast<uint8_t*>(
        _fileNameLoadToBank(fixture::kFxStandardModelFile, OB_MODE_INPLACE_TRIM, 256, MEMP_BANK_STAGE));
    ASSERT_NE(data, nullptr);
    const uint32_t size = get_pc_buffer_remaining_value(fixture::kFxStandardModelFile);
    fixture::FxModelLayout layout;
    // The writer is run again to learn where each blob landed. Comparing its length with the
    // loaded size first shows that those offsets also hold for the loaded copy.
    const std::vector<uint8_t> want = fixture::fxModelBytes(fixture::fxStandardModel(), &layout);
    ASSERT_EQ(size, want.size());

    ModelFileHeader h = headerFor(fixture::kFxStandardModelFile);
    testing::internal::CaptureStderr();
    modelConvertOstraBinary(&h, data, size);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    ASSERT_NE(h.root, nullptr);
    // Two switches and one image put the root at 2 * 4 + 12 = 20.
    EXPECT_EQ(h.rootOffset, 20u);
    EXPECT_EQ(h.fileSize, size);
    EXPECT_EQ(h.images[0].texturenum, fxstd::kImageNumber);
    // nodeCount counts table entries, nodes and records together, while nodeEntries below counts
    // the nodes alone.
    EXPECT_EQ(h.nodeCount, 2 * int(fxstd::kNodeCount)); // every node has a record
    EXPECT_EQ(h.nodeEntries, int(fxstd::kNodeCount));
    ModelNode* group = h.root->child;
    ASSERT_NE(group, nullptr);
    EXPECT_EQ(group->type, MODELNODE_GROUP);
    EXPECT_EQ(childTypes(group), (std::vector<int>{MODELNODE_DL, MODELNODE_BBOX, MODELNODE_LOD, MODELNODE_SWITCH,
                                                   MODELNODE_BSP, MODELNODE_HEAD, MODELNODE_OP05}));
    ModelNode* dl = group->child;
    // Three steps along the siblings, from DL over BBOX and LOD to SWITCH, which relies on the
    // child order checked just above.
    ModelNode* sw = dl->next->next->next;
    EXPECT_EQ(h.switches[0], sw);
    EXPECT_EQ(h.switches[1], dl);
    auto* dr = static_cast<ModelNodeDlRecord*>(dl->data);
    EXPECT_EQ(dr->primary, data + layout.blobOffsets[fxstd::kPrimaryList]);
    EXPECT_EQ(dr->secondary, data + layout.blobOffsets[fxstd::kSecondaryList]);
    EXPECT_EQ(dr->modelType, 2);

    auto* gr = static_cast<ModelNodeGroupRecord*>(group->data);
    EXPECT_EQ(gr->x, 1.0f);
    EXPECT_EQ(gr->y, 2.0f);
    EXPECT_EQ(gr->z, 3.0f);
    EXPECT_EQ(gr->mainMatrix, 1);
    EXPECT_EQ(gr->halfMatrix, -1);
    EXPECT_EQ(gr->scaleMatrix, -1);
    EXPECT_EQ(gr->size, 10.0f);

    ModelNode* col = sw->child;
    ASSERT_NE(col, nullptr);
    EXPECT_EQ(col->type, MODELNODE_DLCOLLISION);
    auto* cr = static_cast<ModelNodeDlCollisionRecord*>(col->data);
    EXPECT_EQ(cr->gdl, data + layout.blobOffsets[fxstd::kColList]);
    EXPECT_EQ(cr->vtx, data + layout.blobOffsets[fxstd::kColVertices]);
    EXPECT_EQ(cr->vertexCount, 4);
    EXPECT_EQ(cr->copied, 0x77);
    EXPECT_EQ(cr->modelType, 2);
    // The switch's chain and its first child must be one node, as with the LOD, so that a walk
    // over child links reaches it.
    EXPECT_EQ(static_cast<ModelNodeSwitchRecord*>(sw->data)->chain, col);

    // The BSP's second chain is reached only through its record, under the BSP.
    ModelNode* bsp = sw->next;
    auto* br = static_cast<ModelNodeBspRecord*>(bsp->data);
    EXPECT_EQ(br->chainA, bsp->child);
    ASSERT_NE(br->chainB, nullptr);
    EXPECT_NE(br->chainB, br->chainA);
    EXPECT_EQ(br->chainB->parent, bsp);
    EXPECT_EQ(br->normal[2], 1.0f);

    // Two steps from the BSP, over HEAD to OP05, the last child of the group.
    ModelNode* op05 = bsp->next->next;
    auto* o5 = static_cast<ModelNodeOp05Record*>(op05->data);
    ASSERT_EQ(o5->count, 2);
    ASSERT_NE(o5->entries, nullptr);
    EXPECT_EQ(o5->entries[0].raw[0], 0xA1);
    EXPECT_EQ(o5->entries[0].raw[1], 0xA2);
    EXPECT_EQ(o5->entries[0].value, 0x0102);
    EXPECT_EQ(o5->entries[0].pointer, data + layout.blobOffsets[fxstd::kOp05Data]);
    EXPECT_EQ(o5->entries[1].value, 0x0304);
    EXPECT_EQ(o5->entries[1].pointer, nullptr);
    EXPECT_EQ(o5->pointerA, data + layout.blobOffsets[fxstd::kOp05Data]);
    EXPECT_EQ(o5->pointerB, nullptr);
    // Index 399 wraps to 399 - 256 = 143 as a byte. Looking this far into the block shows that the
    // copy is not cut short.
    EXPECT_EQ(o5->block[399], uint8_t(399));
    EXPECT_EQ(o5->word, 0x12345678);

    // The converted objects go with bank 4.
    mempResetBank(MEMP_BANK_STAGE);
    // The ROM is released only after the bank reset has let go of the converted model that was
    // loaded from it.
    platformReleaseRom();
}

// Both limits are tested at their edge: 1000 is accepted and 1001 refused, for switches and images
// separately. A refused header leaves no partial result, only null pointers and one log line.
TEST_F(ModelConvert, CountsAboveAThousandOrNegativeStopWithTheBadHeaderLine) {
    struct Case {
        int16_t switches, images;
        bool accepted;
    };
    const Case cases[] = {{1001, 0, false}, {0, 1001, false}, {-1, 0, false}, {0, -1, false}, {1000, 0, true},
                          {0, 1000, true}};
    for (const Case& k : cases) {
        FxModelDesc d = fixture::fxHeadModel();
        // The file gets as many entries as the header claims, because the counts decide where the
        // root is looked for: 1000 switches put it at 4000. A negative count writes an empty table
        // but still reaches the converter through the header.
        d.switches.assign(k.switches > 0 ? size_t(k.switches) : 0, FxRef::none());
        d.images.assign(k.images > 0 ? size_t(k.images) : 0, 7);
        ModelFileHeader h{};
        h.switchCount = k.switches;
        h.imageCount = k.images;
        Converted c = convert(d, h);
        if (k.accepted) {
            EXPECT_EQ(c.log, "") << k.switches << " " << k.images;
            EXPECT_NE(c.header.root, nullptr);
        } else {
            EXPECT_EQ(c.log, "[MODEL-CONVERT] ERROR: bad header values (sw=" + std::to_string(k.switches) +
                                 " tex=" + std::to_string(k.images) + ")\n");
            EXPECT_EQ(c.header.root, nullptr);
            EXPECT_EQ(c.header.switches, nullptr);
            EXPECT_EQ(c.header.images, nullptr);
            EXPECT_EQ(c.header.nodeTable, nullptr);
        }
    }
}

TEST_F(ModelConvert, RootOfTypeTwentySixIsDroppedAndFlagBytesAreKept) {
    FxModelDesc d = fixture::fxHeadModel();
    // Type 26 is 0x001A in the log line. As the bad node is the root, nothing is left to keep and
    // the whole model comes back without a tree.
    d.nodes[0].typeWord = 26;
    Converted bad = convert(d);
    EXPECT_EQ(bad.header.root, nullptr);
    EXPECT_EQ(bad.log, "[MODEL-CONVERT] ERROR: invalid opcode 0x001A at node_off=0\n");

    FxModelDesc f = fixture::fxHeadModel();
    // The high byte carries flags. The converter must choose the record layout by the plain type
    // and still store the full word, so both the raw field and modelNodeType are checked below.
    f.nodes[1].typeWord = 0x0118;
    // The record is replaced along with the type, since the converter reads its fields by the
    // layout of the new type.
    f.nodes[1].record = fixture::fxRecord(MODELNODE_DLCOLLISION);
    fixture::fxSetRef(f.nodes[1].record, modelfmt::dlcol::kList, FxRef::blob(0));
    Converted ok = convert(f);
    ModelNode* n = ok.node(1);
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n->type, 0x0118);
    EXPECT_EQ(modelNodeType(n), MODELNODE_DLCOLLISION);
    EXPECT_EQ(static_cast<ModelNodeDlCollisionRecord*>(n->data)->gdl, ok.at(ok.layout.blobOffsets[0]));
}

// A node named from several places must become one object. Two switch entries may share it freely,
// but in the tree it can have one parent only, since its sibling and parent links are single.
TEST_F(ModelConvert, SharedNodesConvertOnce) {
    FxModelDesc d = fixture::fxStandardModel();
    d.switches = {FxRef::node(fxstd::kBbox), FxRef::node(fxstd::kBbox)};
    // The BBOX is also the first child of the HEAD: reached from two parents.
    d.nodes[fxstd::kHead].child = FxRef::node(fxstd::kBbox);
    Converted c = convert(d);
    ASSERT_NE(c.header.root, nullptr);
    ModelNode* bbox = c.node(fxstd::kBbox);
    ASSERT_NE(bbox, nullptr);
    EXPECT_EQ(c.header.switches[0], bbox);
    EXPECT_EQ(c.header.switches[1], bbox);
    int copies = 0;
    // The offset table holds one entry per converted object, so the BBOX offset appearing twice
    // would mean it had been converted twice.
    for (int32_t k = 0; k < c.header.nodeCount; ++k)
        copies += c.header.offsetTable[k] == int32_t(c.layout.nodeOffsets[fxstd::kBbox]);
    EXPECT_EQ(copies, 1);
    // It stays where its own parent has it; the second parent's link is cut, so walks end.
    EXPECT_EQ(bbox->parent, c.node(fxstd::kGroup));
    // Only HEAD's child link is given up, and the log counts one cut. The two switch entries are
    // not tree links and do not add to it.
    EXPECT_EQ(c.node(fxstd::kHead)->child, nullptr);
    EXPECT_EQ(c.log, "[MODEL-CONVERT] WARNING: 1 node links cut (loops or nodes with two parents)\n");
}

// The GROUP's record is a converted object with a valid address, yet farNode must stay null,
// because accepting it would give a record where a ModelNode is expected. The second reference
// names a real node and resolves.
TEST_F(ModelConvert, NodeFieldsResolveOnlyToNodes) {
    FxModelDesc d = fixture::fxStandardModel();
    // HEADER word 4 names the GROUP's data record; the GROUP's word 20 names the BBOX node.
    fixture::fxSetRef(d.nodes[fxstd::kHeader].record, modelfmt::header::kFarNode, FxRef::record(fxstd::kGroup));
    fixture::fxSetRef(d.nodes[fxstd::kGroup].record, modelfmt::group::kFarNode, FxRef::node(fxstd::kBbox));
    Converted c = convert(d);
    EXPECT_EQ(c.record<ModelNodeHeaderRecord>(fxstd::kHeader)->farNode, nullptr);
    EXPECT_EQ(c.record<ModelNodeGroupRecord>(fxstd::kGroup)->farNode, c.node(fxstd::kBbox));
}

// When the file's child word and the record's chain disagree, the chain wins: the LOD's child
// becomes the node from its record and the BSP's DL is not adopted.
TEST_F(ModelConvert, LodChainReplacesTheFileChild) {
    FxModelDesc d = fixture::fxStandardModel();
    d.nodes[fxstd::kLod].child = FxRef::node(fxstd::kBspDlB);
    Converted c = convert(d);
    EXPECT_EQ(c.node(fxstd::kLod)->child, c.node(fxstd::kLodDl));
    EXPECT_EQ(c.record<ModelNodeLodRecord>(fxstd::kLod)->chain, c.node(fxstd::kLodDl));
}

TEST_F(ModelConvert, LookupByRootOffsetReportsEachStatus) {
    Converted c = convert(fixture::fxStandardModel());
    const ModelFileHeader& h = c.header;
    // Lookups take offsets relative to the root node, so a file offset has the root's offset
    // subtracted before it is passed in, as for dlRecord.
    const int32_t root = int32_t(h.rootOffset);
    const int32_t dlRecord = int32_t(c.layout.recordOffsets[fxstd::kDl]) - root;
    struct Case {
        int32_t rel;
        int32_t status;
        void* want;
    };
    // The root's child and data words name converted objects, and its parent word is zero. The
    // DL's primary word is a good address, but a display list has no object. With -root - 1 the
    // file offset is -1, and with size - root - 3 a four-byte word would end one byte past the
    // file.
    const Case cases[] = {
        {modelfmt::node::kChild, MODEL_LOOKUP_FOUND, c.node(fxstd::kGroup)},
        {modelfmt::node::kData, MODEL_LOOKUP_FOUND, c.node(fxstd::kHeader)->data},
        {modelfmt::node::kParent, MODEL_LOOKUP_ZERO_WORD, nullptr},
        {modelfmt::node::kTypeWord, MODEL_LOOKUP_NOT_ADDRESS, nullptr},
        {dlRecord + int32_t(modelfmt::dl::kPrimary), MODEL_LOOKUP_NO_OBJECT, nullptr},
        {-root - 1, MODEL_LOOKUP_OUT_OF_FILE, nullptr},
        {int32_t(c.size) - root - 3, MODEL_LOOKUP_OUT_OF_FILE, nullptr},
    };
    for (const Case& k : cases) {
        // The status is set to -1 anew for each case, so a result left over from the case before
        // cannot pass for this one.
        int32_t status = -1;
        EXPECT_EQ(modelLookupByRootOffsetEx(&h, k.rel, &status), k.want) << k.rel;
        EXPECT_EQ(status, k.status) << k.rel;
    }
    EXPECT_EQ(modelLookupByRootOffset(&h, modelfmt::node::kChild), c.node(fxstd::kGroup));
    int32_t status = -1;
    // A null header is a permitted argument and has its own status.
    EXPECT_EQ(modelLookupByRootOffsetEx(nullptr, 0, &status), nullptr);
    EXPECT_EQ(status, MODEL_LOOKUP_NO_TABLES);
}

TEST_F(ModelConvert, AddressesPastTheEndAreNoReference) {
    FxModelDesc d = fixture::fxStandardModel();
    // The size is measured from the unchanged description, before the references below are altered
    // and HEAD's record is left out.
    const uint32_t size = fixture::fxModelBytes(d).size();
    const uint32_t past = modelfmt::address(size);
    // A reference counts only if the whole object fits, not just its first byte. A node takes 24
    // bytes, so one starting 8 bytes before the end is refused.
    d.nodes[fxstd::kOp05].next = FxRef::word(modelfmt::address(size - 8));       // a node would end past the file
    fixture::fxSetRef(d.nodes[fxstd::kDl].record, modelfmt::dl::kSecondary, FxRef::word(past)); // list past the end
    fixture::fxSetRef(d.nodes[fxstd::kOp05].record, modelfmt::op05::kEntries, FxRef::word(modelfmt::address(size - 8)));
    // With no record of its own, HEAD's data word is written as given, which allows an address one
    // byte before the end.
    d.nodes[fxstd::kHead].hasRecord = false;
    d.nodes[fxstd::kHead].data = FxRef::word(modelfmt::address(size - 1)); // a record would end past the file
    // A near miss: 24 bytes starting 20 before the end would run 4 bytes over, so the switch entry
    // becomes null.
    d.switches[1] = FxRef::word(modelfmt::address(size - 20));
    Converted c = convert(d);
    ASSERT_NE(c.header.root, nullptr);
    EXPECT_EQ(c.node(fxstd::kOp05)->next, nullptr);
    EXPECT_EQ(c.record<ModelNodeDlRecord>(fxstd::kDl)->secondary, nullptr);
    EXPECT_EQ(c.record<ModelNodeOp05Record>(fxstd::kOp05)->entries, nullptr);
    EXPECT_EQ(c.node(fxstd::kHead)->data, nullptr);
    EXPECT_EQ(c.header.switches[1], nullptr);
    // The record-less HEAD is what the report counts; the BSP's record-only chain is not walked.
    EXPECT_EQ(c.log, "[MODEL_VALIDATE] nodes=12 null_rodata=1 dl=4 dl_null_primary=0 op11_deferred=0 "
                     "op05_null_children=1\n");
}

// Each case bends one link of a good model back on itself. The tests then require one warning, a
// walk that ends, and the right rwdata length, which shows that cutting the loop did not drop
// other nodes.
TEST_F(ModelConvert, LoopsAreCutSoWalksEnd) {
    struct Case {
        const char* what;
        void (*make)(FxModelDesc&);
        int rwDataLen;
    };
    const Case cases[] = {
        {"sibling loop", [](FxModelDesc& d) { d.nodes[fxstd::kOp05].next = FxRef::node(fxstd::kBbox); }, 35},
        {"own child", [](FxModelDesc& d) { d.nodes[fxstd::kBbox].child = FxRef::node(fxstd::kBbox); }, 35},
        {"child is an ancestor", [](FxModelDesc& d) { d.nodes[fxstd::kDlCol].child = FxRef::node(fxstd::kGroup); }, 35},
        {"switch chain is the switch",
         [](FxModelDesc& d) {
             // With the file's child removed and the chain naming the switch itself, nothing leads
             // to the DLCOLLISION node any more. Its share of the rwdata is lost, hence 31 instead
             // of 35.
             d.nodes[fxstd::kSwitch].child = FxRef::none();
             fixture::fxSetRef(d.nodes[fxstd::kSwitch].record, modelfmt::swtch::kChain, FxRef::node(fxstd::kSwitch));
         },
         31},
    };
    for (const Case& k : cases) {
        FxModelDesc d = fixture::fxStandardModel();
        k.make(d);
        Converted c = convert(d);
        ASSERT_NE(c.header.root, nullptr) << k.what;
        EXPECT_EQ(countOf(c.log, "node links cut"), 1) << k.what << ": " << c.log;
        int visited = 0;
        // The cap of 1000 turns an endless walk into a failed check. A good walk visits fewer than
        // all nodes, because the BSP's second chain is reached only through its record.
        for (ModelNode* n = c.header.root; n && visited < 1000; n = modelWalkNext(n, nullptr)) ++visited;
        EXPECT_LT(visited, int(fxstd::kNodeCount)) << k.what;
        modelCalculateRwDataLen(&c.header);
        EXPECT_EQ(c.header.rwDataLen, k.rwDataLen) << k.what;
        visited = 0;
        // The walk is repeated because the length calculation has gone over the tree in between,
        // and the links must still lead to an end afterwards.
        for (ModelNode* n = c.header.root; n && visited < 1000; n = modelWalkNext(n, nullptr)) ++visited;
        EXPECT_LT(visited, 1000) << k.what;
    }
}

// Converted objects can be released in three ways: directly, by resetting the stage bank, and by
// mempNullNextEntryInBank on that bank. Each must bring the count of live allocations back to
// zero.
TEST_F(ModelConvert, FreeAllReleasesEveryAllocationAlsoOnBankReset) {
    CountingHeap heap;
    Converted a = convert(fixture::fxStandardModel());
    EXPECT_GT(CountingHeap::live, 0);
    EXPECT_EQ(CountingHeap::live % 2, 0); // each object has its tracking cell
    // This releases every conversion still held, not one model, so nothing in a's tree may be read
    // from here on.
    modelConvertFreeAll();
    EXPECT_EQ(CountingHeap::live, 0);

    ASSERT_TRUE(testsupport::freshPool());
    Converted b = convert(fixture::fxStandardModel());
    ASSERT_GT(CountingHeap::live, 0);
    mempResetBank(MEMP_BANK_STAGE);
    EXPECT_EQ(CountingHeap::live, 0);
    Converted e = convert(fixture::fxStandardModel());
    mempNullNextEntryInBank(MEMP_BANK_STAGE);
    EXPECT_EQ(CountingHeap::live, 0);
}

// Refuses every allocation of a conversion in turn while another model stays loaded. A failed
// conversion must give back all it took, leave its header's pointers null, and not touch the
// earlier model.
TEST_F(ModelConvert, FailedAllocationFreesOnlyThisConversion) {
    CountingHeap heap;
    Converted first = convert(fixture::fxStandardModel());
    ASSERT_NE(first.header.root, nullptr);
    const int64_t kept = CountingHeap::live;
    const int64_t callsBefore = CountingHeap::calls;
    // A trial run that counts how many allocations one conversion makes, which sets the range of
    // the loop below.
    Converted probe = convert(fixture::fxStandardModel());
    const int64_t callsPerConversion = CountingHeap::calls - callsBefore;
    ASSERT_GT(callsPerConversion, 20);
    modelConvertFreeAll();
    // Freeing everything took the first model along with the trial one, so it is converted again.
    // Its live count must equal the earlier one, as the loop uses it as the baseline.
    first = convert(fixture::fxStandardModel());
    const int64_t afterFirst = CountingHeap::live;
    ASSERT_EQ(afterFirst, kept);

    // Refuse each allocation of a second conversion in turn.
    for (int64_t k = 1; k <= callsPerConversion; ++k) {
        // The call counter keeps running across conversions, so the target is set from its present
        // value: after 200 calls, k = 3 refuses call 203, the third of this conversion.
        CountingHeap::failAt = CountingHeap::calls + k;
        Converted c = convert(fixture::fxStandardModel());
        // Refusal is switched off again right after the conversion, so it cannot hit an allocation
        // made later.
        CountingHeap::failAt = -1;
        EXPECT_EQ(CountingHeap::live, afterFirst) << "allocation " << k;
        EXPECT_EQ(c.header.root, nullptr) << k;
        EXPECT_EQ(c.header.switches, nullptr) << k;
        EXPECT_EQ(c.header.images, nullptr) << k;
        EXPECT_EQ(c.header.nodeTable, nullptr) << k;
        // One line break in the log and one out-of-memory message together mean that the failure
        // is reported once and nothing else is printed.
        EXPECT_EQ(countOf(c.log, "\n"), 1) << c.log;
        EXPECT_EQ(countOf(c.log, "[MODEL-CONVERT] ERROR: out of memory"), 1) << c.log;
    }
    // The first model is untouched.
    ASSERT_NE(first.header.root, nullptr);
    // Follows the first model's links after all the failed conversions, which would go wrong if
    // one of them had freed or relinked its nodes.
    EXPECT_EQ(first.header.root->child, first.node(fxstd::kGroup));
    modelConvertFreeAll();
    EXPECT_EQ(CountingHeap::live, 0);
}
