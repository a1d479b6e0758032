// Drawing a chr in the room passes (which pass, with what opacity and render mode, fog and the joint
// list's release, the skip list), its auto-aim point, and the damage marks a hit leaves on the fixture
// body's collision mesh.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/chr/chr.h"
#include "game/dyn/dyn.h"
#include "game/fog/fog.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/stan/stan.h"
#include "game/vtxpool/vtxpool.h"
#include "renderer/gfx_command.h"
#include "support/chr_body.h"
#include "support/prop_stage.h"
#include "support/switches.h"
#include "tools/fixture/fixture_model.h"

namespace {

// The scan in draw compares these with the whole first word of a command, so a command of the same
// kind with other bits set in that word is not counted.
constexpr uint32_t kEnvCommand = 0xFB000000u, kCallCommand = 0x06000000u, kOtherModeL = 0xB900031Du;
// Second words of a kOtherModeL command: the first marks the opaque draw, the second the
// translucent one.
constexpr uint64_t kRmFogOpaZ = 0xC4112078u, kRmFogXluZ = 0xC41049D8u;

// One chr on a prop, drawn into the frame arena.
class ChrDraw : public ::testing::Test {
protected:
    // The table tests below also call this by hand for each case, so it must undo whatever an
    // earlier draw left: commands in the arena, a joint list kept or released, fog globals. The
    // pool is reset before chr_ is cleared, because a list that survived its pass is still held
    // there.
    void SetUp() override {
        dynInitMemory();
        jointlistPoolReset();
        g_FogSkyIsEnabled = 0;
        g_NearFogValuesP = nullptr;
        model_.build({0, 0, -100}, 10, 10);
        prop_ = PropRecord{};
        prop_.type = kPropChr;
        prop_.rooms[0] = 255;
        // Has to be above 0: the out-of-sight cases use near-fog values that hide everything past
        // depth 0.
        prop_.viewDepth = 100.0f;
        chr_ = ChrRecord{};
        chr_.chrnum = 3;
        chr_.fadealpha = 255;
        chr_.prop = &prop_;
        chr_.model = &model_.instance;
        prop_.record = &chr_;
        // Comes last because it reads chr_.model, which the lines above set.
        buildJointList();
    }
    // The null first argument means there is no earlier list to add to; the chr gets a list of its
    // own.
    void buildJointList() { chr_.jointlist = jointlistAddModel(nullptr, chr_.model); }

    // What one pass wrote. The two mode flags are kept apart rather than as one value, so a draw
    // that set both modes, or neither, fails the check instead of passing as one of them.
    struct Drawn {
        int calls = 0;     // calls of the model's list
        uint32_t env = 0;  // the last environment colour set
        bool opaqueMode = false, alphaMode = false;
        size_t commands = 0;
    };
    // Renders the prop from the start of the first frame buffer and reads back what was written.
    // The returned pointer marks the end, so end - start is the number of commands, and 0 means
    // the pass left the list untouched.
    Drawn draw(int32_t withAlpha) {
        Gfx* start = g_GfxBuffers[0];
        Gfx* end = chrRenderProp(&prop_, start, withAlpha);
        Drawn d;
        d.commands = size_t(end - start);
        for (const Gfx* g = start; g < end; ++g) {
            // Matching the address as well as the command leaves out calls of other display lists.
            if (g->w0 == kCallCommand && g->w1 == reinterpret_cast<uintptr_t>(model_.list)) ++d.calls;
            if (g->w0 == kEnvCommand) d.env = uint32_t(g->w1);
            if (g->w0 == kOtherModeL && g->w1 == kRmFogOpaZ) d.opaqueMode = true;
            if (g->w0 == kOtherModeL && g->w1 == kRmFogXluZ) d.alphaMode = true;
        }
        return d;
    }

    testsupport::BoxModel model_;
    PropRecord prop_{};
    ChrRecord chr_{};
};

TEST_F(ChrDraw, ThePassAndOpacityFollowTheFadeAndTheFog) {
    // Static, so the pointer stored in g_NearFogValuesP stays valid after the test body ends; the
    // next SetUp sets it back to null.
    static const float kNoNearFog[3] = {0.0f, 1.0f, 0.0f}; // everything past depth 0 is out of sight
    // In every row listKept is the opposite of withAlpha: the opaque pass leaves the joint list
    // for the translucent pass, and the translucent pass releases it even when it draws nothing. A
    // faded chr (128) therefore draws in the second pass only, and a solid one (255) in the first,
    // yet both end without a list.
    struct Case {
        const char* what;
        uint8_t fadealpha;
        uint32_t chrflags;
        int fog; // 0 none, 1 beyond the fog, 2 no sight at any distance, 3 a quarter into the fog band
        int32_t withAlpha;
        int calls;
        uint8_t envAlpha;   // the environment colour's low byte when drawn
        bool alphaMode;     // render mode 8 (else 7)
        bool listKept;      // the joint list survives the pass
        int shadowAlpha = -1; // the drop shadows' alpha the draw sets (-1: not looked at)
    } cases[] = {
        {"faded, opaque pass", 128, 0, 0, 0, 0, 0, false, true},
        {"faded, translucent pass", 128, 0, 0, 1, 1, 128, true, false},
        {"opaque, opaque pass", 255, 0, 0, 0, 1, 0xFF, false, true, 80},
        {"a quarter into the fog band: a shadow of (1 - f) x 80", 255, 0, 3, 0, 1, 0xFF, false, true, 60},
        {"no shadow", 255, ChrFlag::NO_SHADOW, 0, 0, 1, 0xFF, false, true, 0},
        {"opaque, translucent pass", 255, 0, 0, 1, 0, 0, false, false},
        {"translucent only, opaque pass", 255, ChrFlag::TRANSLUCENT_ONLY, 0, 0, 0, 0, false, true},
        {"beyond the fog, opaque pass", 255, 0, 1, 0, 0, 0, false, true},
        {"beyond the fog, translucent pass", 255, 0, 1, 1, 0, 0, false, false},
        {"out of sight, opaque pass", 255, 0, 2, 0, 0, 0, false, true},
        {"out of sight, translucent pass", 255, 0, 2, 1, 0, 0, false, false},
        {"fog distance ignored", 255, ChrFlag::NO_FOG_FADE, 2, 0, 1, 0xFF, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The fixture's own SetUp ran once for the whole test. Without this call, a case after a
        // translucent pass would start with no joint list, and near fog from one case would reach
        // the next.
        SetUp();
        chr_.fadealpha = c.fadealpha;
        chr_.chrflags = c.chrflags;
        if (c.fog == 1) {
            g_FogSkyIsEnabled = 1;
            g_CurFogDetails.a = 0.0f;
            g_CurFogDetails.b = 2.0f; // past the far end of the band
        }
        if (c.fog == 2) g_NearFogValuesP = kNoNearFog;
        if (c.fog == 3) {
            // A quarter into the band leaves three quarters of the shadow: (1 - 0.25) x 80 = 60.
            g_FogSkyIsEnabled = 1;
            g_CurFogDetails.a = 0.0f;
            g_CurFogDetails.b = 0.25f;
        }
        // -1 is a value no row expects, so a draw that never sets the shadow alpha cannot pass for
        // the "no shadow" row, which expects 0.
        modelSetShadowAlpha(-1);
        const Drawn d = draw(c.withAlpha);
        if (c.shadowAlpha >= 0) {
            EXPECT_EQ(modelGetShadowAlpha(), c.shadowAlpha);
        }
        EXPECT_EQ(d.calls, c.calls);
        // Colour and mode mean something only when the model was drawn; the zeros in the other
        // rows are fillers.
        if (c.calls) {
            EXPECT_EQ(d.env & 0xFF, c.envAlpha);
            EXPECT_EQ(d.alphaMode, c.alphaMode);
            EXPECT_EQ(d.opaqueMode, !c.alphaMode);
        }
        // Covers just the opaque-pass rows that draw nothing. For a translucent pass that draws
        // nothing, the command count is not checked.
        if (!c.calls && c.listKept) { EXPECT_EQ(d.commands, 0u) << "nothing at all in a pass that is not the chr's"; }
        EXPECT_EQ(chr_.jointlist != nullptr, c.listKept);
        g_FogSkyIsEnabled = 0;
    }
    modelSetShadowAlpha(0);
}

// Takes away one link at a time: the joint list, then the model, then the prop's record. The list
// is rebuilt while the model is still set, so the second draw fails for want of a model and not of
// a list.
TEST_F(ChrDraw, WithoutAJointListOrAModelNothingIsDrawn) {
    jointlistRelease(chr_.jointlist);
    chr_.jointlist = nullptr;
    EXPECT_EQ(draw(0).commands, 0u);
    buildJointList();
    chr_.model = nullptr;
    EXPECT_EQ(draw(0).commands, 0u);
    prop_.record = nullptr;
    EXPECT_EQ(draw(0).commands, 0u);
}

TEST_F(ChrDraw, TheSkipListHidesItsChrNumbers) {
    // Mixes the three separators (comma, semicolon, space) with a hexadecimal entry: 0x10 hides
    // chr 16, while chr 10 must still draw. 1000 is drawn although the list names it.
    testsupport::ScopedSwitch skip("HALVO_SKIP_RENDER_CHRNUMS", "12,0x10;7 1000");
    struct Case {
        int16_t chrnum;
        int calls;
    } cases[] = {{12, 0}, {16, 0}, {7, 0}, {1000, 1}, {13, 1}, {10, 1}};
    for (const Case& c : cases) {
        SetUp();
        chr_.chrnum = c.chrnum;
        EXPECT_EQ(draw(0).calls, c.calls) << c.chrnum;
    }
}

TEST_F(ChrDraw, TheTracesTellEachDrawAndEachSkip) {
    testsupport::ScopedSwitch debug("HALVO_DEBUG", "1");
    testing::internal::CaptureStderr();
    // This draw gives the first two lines looked for below; the one after the release gives the
    // SKIP line.
    draw(0);
    jointlistRelease(chr_.jointlist);
    chr_.jointlist = nullptr;
    draw(0);
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("[CHR_RENDER] prop="), std::string::npos) << log;
    EXPECT_NE(log.find("[CHR_FOG] chr="), std::string::npos) << log;
    EXPECT_NE(log.find("[CHR_RENDER] SKIP: field_20==NULL prop="), std::string::npos) << log;
}

// ---- Auto-aim point ----

TEST_F(ChrDraw, TheAutoaimPointLiesAQuarterFromTheSecondMatrixToTheFirst) {
    // The expected point is M1 + (M0 - M1) / 4: x = 0 + 8/4 = 2, y = 0 + 40/4 = 10, z = -100 +
    // (-200 + 100)/4 = -125. In the "behind the camera" row the second depth is 200, so z = 200 -
    // 400/4 = 100, in front of which the camera does not look, as it faces -z.
    model_.matrices[0].m[3][0] = 8.0f, model_.matrices[0].m[3][1] = 40.0f, model_.matrices[0].m[3][2] = -200.0f;
    model_.matrices[1].m[3][0] = 0.0f, model_.matrices[1].m[3][1] = 0.0f, model_.matrices[1].m[3][2] = -100.0f;
    struct Case {
        const char* what;
        uint8_t action;
        uint32_t chrflags;
        uint8_t propflags;
        float z1; // the second matrix's depth
        int32_t result;
    } cases[] = {
        {"on screen", uint8_t(ChrAction::STAND), 0, PROPFLAG_ONSCREEN, -100.0f, 1},
        {"dying", uint8_t(ChrAction::DIE), 0, PROPFLAG_ONSCREEN, -100.0f, 0},
        {"dead", uint8_t(ChrAction::DEAD), 0, PROPFLAG_ONSCREEN, -100.0f, 0},
        {"no auto-aim", uint8_t(ChrAction::STAND), ChrFlag::NO_AUTOAIM, PROPFLAG_ONSCREEN, -100.0f, 0},
        {"off screen", uint8_t(ChrAction::STAND), 0, 0, -100.0f, 0},
        {"behind the camera", uint8_t(ChrAction::STAND), 0, PROPFLAG_ONSCREEN, 200.0f, 0},
    };
    for (const Case& c : cases) {
        chr_.action = c.action;
        chr_.chrflags = c.chrflags;
        prop_.flags = c.propflags;
        model_.matrices[1].m[3][2] = c.z1;
        Coord3d point{};
        float xe[2] = {}, ye[2] = {};
        EXPECT_EQ(chrGetAutoaimPoint(&prop_, &point, xe, ye), c.result) << c.what;
        // On a 0 result the outputs are left unchecked.
        if (!c.result) continue;
        EXPECT_FLOAT_EQ(point.x, 2.0f);
        EXPECT_FLOAT_EQ(point.y, 10.0f);
        EXPECT_FLOAT_EQ(point.z, -125.0f);
        // The box (+-10) about its matrix, the root's.
        EXPECT_FLOAT_EQ(xe[0], 18.0f);
        // The larger edge comes first in both arrays: 8 + 10 = 18 then 8 - 10 = -2 across, 40 + 10
        // = 50 then 40 - 10 = 30 in height.
        EXPECT_FLOAT_EQ(xe[1], -2.0f);
        EXPECT_FLOAT_EQ(ye[0], 50.0f);
        EXPECT_FLOAT_EQ(ye[1], 30.0f);
    }
}

// ---- Damage marks on the fixture body ----

class ChrDetail : public ::testing::Test {
protected:
    // Loads the stage, fills a header from the first fitting body file, and only then makes an
    // instance from that header. The asserts stop the setup at the first step that fails, since
    // each later step uses the pointers of the one before.
    void SetUp() override {
        ASSERT_EQ(testsupport::propStageBoot(), "");
        testsupport::propStageLoad(1);
        // A body row of the character table that carries the fixture's body with its collision nodes.
        const char* file = nullptr;
        for (int32_t row = 0; row < CHR_FIRST_HEAD_ROW && !file; ++row)
            if (!c_item_entries[row].ownHead && row != fixture::fxchr::kNoHatBodyRow &&
                row != fixture::fxchr::kBareBodyRow)
                file = c_item_entries[row].fileName;
        ASSERT_NE(file, nullptr);
        body_ = modelStaticHeader(file);
        load_object_fill_header(&body_, file, buffer_, sizeof buffer_);
        ASSERT_NE(body_.root, nullptr);
        modelCalculateRwDataLen(&body_);
        model_ = get_aircraft_obj_instance_controller(&body_);
        ASSERT_NE(model_, nullptr);
        // The first collision node in walk order becomes a_ and a later one b_. The tests rely on
        // this order: hits land on a_, and b_ is reached through a vertex link.
        for (ModelNode* n = body_.root; n; n = modelWalkNext(n, body_.root->parent))
            if (modelNodeType(n) == MODELNODE_DLCOLLISION) (a_ ? b_ : a_) = n;
        ASSERT_NE(a_, nullptr);
        ASSERT_NE(b_, nullptr);
        ra_ = static_cast<ModelNodeDlCollisionRecord*>(a_->data);
        rb_ = static_cast<ModelNodeDlCollisionRecord*>(b_->data);
        // Copies of the vertices as loaded, 16 bytes each, so a test can tell whether a hit wrote
        // to the file's data instead of a runtime copy.
        fileA_.assign(static_cast<uint8_t*>(ra_->vtx), static_cast<uint8_t*>(ra_->vtx) + 16 * ra_->vertexCount);
        fileB_.assign(static_cast<uint8_t*>(rb_->vtx), static_cast<uint8_t*>(rb_->vtx) + 16 * rb_->vertexCount);
    }
    void TearDown() override { platformReleaseRom(); }
    // Gives the vertices the instance currently draws with for this node: the file's own until a
    // hit gives the node a copy. Comparing the result with the record's vtx therefore tells
    // whether a copy was made.
    uint8_t* runtime(ModelNode* node) {
        void* vtx = nullptr;
        modelGetDlColRuntimePointers(model_, node, &vtx, nullptr);
        return static_cast<uint8_t*>(vtx);
    }
    // A mark is held in the last colour byte of a 16-byte vertex, so vertex 3's is byte 16 x 3 +
    // 15 = 63.
    static uint8_t mark(const uint8_t* vertices, int i) { return vertices[16 * i + 15]; }

    alignas(16) static inline uint8_t buffer_[65536];
    ModelFileHeader body_{};
    ModelInstance* model_ = nullptr;
    ModelNode *a_ = nullptr, *b_ = nullptr;
    ModelNodeDlCollisionRecord *ra_ = nullptr, *rb_ = nullptr;
    std::vector<uint8_t> fileA_, fileB_;
};

TEST_F(ChrDetail, AHitMarksTheNearestVertexAndItsLinkByHitPart) {
    ASSERT_EQ(ra_->vertexCount, fixture::fxchr::kColVertices);
    ASSERT_EQ(ra_->copied, fixture::fxchr::kColPoints);
    // The cases hit the same model one after another with no reset, and the ranges go down, so a
    // weaker mark has to replace the stronger one before it.
    struct Case {
        int32_t part;
        int lo, hi;
    } cases[] = {{8, 120, 169}, {15, 70, 119}, {3, 20, 69}, {0, 20, 69}};
    // Truncation turns (0.4, 100.9, -0.2) into (0, 100, 0); rounding would give a height of 101
    // and miss the exact point.
    const Coord3d nearFirst{0.4f, 100.9f, -0.2f}; // truncated to collision vertex 0's point
    for (const Case& c : cases) {
        chrApplyDetailNearHit(model_, c.part, body_.root, &nearFirst);
        uint8_t* a = runtime(a_);
        uint8_t* b = runtime(b_);
        ASSERT_NE(a, ra_->vtx) << "a runtime copy of the first node";
        ASSERT_NE(b, rb_->vtx) << "a runtime copy of the linked node";
        // Read once and compared with the other two vertices, because the value varies within its
        // range but must be the same for all that one hit marks.
        const int v = mark(a, 0);
        EXPECT_GE(v, c.lo) << c.part;
        EXPECT_LE(v, c.hi) << c.part;
        EXPECT_EQ(mark(a, 3), v) << "the vertex sharing the point";
        EXPECT_EQ(mark(b, 2), v) << "the linked vertex";
        for (int i : {1, 2}) EXPECT_EQ(mark(a, i), fixture::fxchr::kColColour & 0xFF) << i;
        for (int i : {0, 1}) EXPECT_EQ(mark(b, i), fixture::fxchr::kColLinkedColour & 0xFF) << i;
        // The file's own vertices never change.
        EXPECT_EQ(std::memcmp(ra_->vtx, fileA_.data(), fileA_.size()), 0);
        EXPECT_EQ(std::memcmp(rb_->vtx, fileB_.data(), fileB_.size()), 0);
    }
}

TEST_F(ChrDetail, AFarPointMarksTheVertexNearestIt) {
    const Coord3d low{0.0f, 35.0f, 0.0f}; // nearest collision vertex 1, unlinked
    chrApplyDetailNearHit(model_, 8, body_.root, &low);
    uint8_t* a = runtime(a_);
    ASSERT_NE(a, ra_->vtx);
    EXPECT_GE(mark(a, 1), 120);
    EXPECT_EQ(mark(a, 0), fixture::fxchr::kColColour & 0xFF);
    EXPECT_EQ(runtime(b_), rb_->vtx) << "no link: the other node keeps the file's vertices";
}

TEST_F(ChrDetail, WithTheChrPoolExhaustedNothingIsMarked) {
    // Asks for a single vertex at a time until the allocator returns null, so not even the
    // smallest copy fits.
    while (vtxPoolAlloc(1, VTXPOOL_ID_CHR, 0, 0)) {
    }
    const Coord3d p{0.0f, 100.0f, 0.0f};
    chrApplyDetailNearHit(model_, 8, body_.root, &p);
    EXPECT_EQ(runtime(a_), ra_->vtx);
    EXPECT_EQ(runtime(b_), rb_->vtx);
    // With no room for a copy, the hit must be dropped and not written into the file's vertices.
    EXPECT_EQ(std::memcmp(ra_->vtx, fileA_.data(), fileA_.size()), 0);
}

TEST_F(ChrDetail, CollisionDataOutsideTheFileIsNotUsedAndToldOncePerModel) {
    // The collision vertices run past the end of the file.
    void* saved = ra_->pointerA;
    // The start is still inside the file, with 8 bytes left, so a check of the start address alone
    // would let this through.
    ra_->pointerA = body_.fileData + body_.fileSize - 8;
    const Coord3d p{0.0f, 100.0f, 0.0f};
    testing::internal::CaptureStderr();
    chrApplyDetailNearHit(model_, 8, body_.root, &p);
    // A second hit on the same model must be refused as well, but without another message.
    chrApplyDetailNearHit(model_, 8, body_.root, &p);
    const std::string log = testing::internal::GetCapturedStderr();
    ra_->pointerA = saved;
    EXPECT_EQ(runtime(a_), ra_->vtx) << "the broken node is not marked";
    size_t lines = 0;
    // Counts the messages; at + 1 moves past the match just found, otherwise find would return it
    // forever.
    for (size_t at = log.find("lies outside its file"); at != std::string::npos; at = log.find("lies outside", at + 1))
        ++lines;
    EXPECT_EQ(lines, 1u) << log;
}

} // namespace
