// Model drawing, command by command: both passes of the drawing fixture, the render-mode sets against
// the tables written out by hand, culling, suppression, the display-list space, runtime data and the
// relations, the collision overrides, the plausibility test of node lists and the traces.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/dyn/dyn.h"
#include "game/math/gmath.h"
#include "game/model/model.h"
#include "platform/boot/crash.h"
#include "renderer/gfx_address_map.h"
#include "tests/game/model/model_files.h"
#include "tools/fixture/fixture_model.h"
#include "support/switches.h"

using namespace modeltest;
using fixture::FxModelDesc;
using fixture::FxRef;
namespace fxdraw = fixture::fxdraw;
namespace fxstd = fixture::fxstd;

namespace {

// ---- Commands as the tables spell them ----------------------------------------------------------

uint64_t ptr(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }

// Expected words are spelled out as literals, so a test compares the model code with fixed values
// and not with the helpers that code uses to build commands. Changing one of these constants
// changes every expected list that names it.
const Gfx SYNC{0xE7000000, 0};
const Gfx CYC1{0xBA001402, 0};
const Gfx CYC2{0xBA001402, 0x00100000};
// Clears both culling bits at once: 0x3000 is 0x1000 | 0x2000, the two bits that CULLF and CULLB
// set singly. Cull mode 1 therefore expects this one, while modes 2 and 3 each expect a set.
const Gfx CULL0{0xB6000000, 0x00003000};
const Gfx CULLF{0xB7000000, 0x00001000};
const Gfx CULLB{0xB7000000, 0x00002000};
const Gfx CC_MOD1{0xFC121824, 0xFF33FFFF};
const Gfx CC_TRI{0xFC26A004, 0x1F1093FF};
const Gfx CC_TRI_ENVA{0xFC269A04, 0x1F10FFFF};
const Gfx CC_TRI_INVSHADEA{0xFC26EA04, 0x1F10CFFF};
const Gfx CC_TRI_ENVONLY{0xFC26EA04, 0x1F10FFFF};
const Gfx CC_ENVBLEND{0xFC159804, 0x5FFEDBF8};
const Gfx CC_ENVBLEND_ENVA{0xFC159A04, 0x5FFEFFF8};
const Gfx CC_TRI_PRIMADD{0xFC26C204, 0x1FCCDFF8};
const Gfx CC_TRI_SHADEENV{0xFC26E804, 0x1FFCFBF8};
const Gfx CC_TRI_PRIMA{0xFC26A004, 0x1F1093FB};
// The first word is the same for each render mode, so a row differs only in its second word. The
// table rows below rely on this when they patch w1 for the z-buffer variant.
Gfx RM(uint32_t v) { return Gfx{0xB900031D, v}; }
Gfx FOG(uint32_t c) { return Gfx{0xF8000000, c}; }
Gfx ENV(uint32_t c) { return Gfx{0xFB000000, c}; }
Gfx PRIM(uint32_t c) { return Gfx{0xFA000000, c}; }
// The second word carries the full host pointer, not a console segment address, which is why it is
// printed and compared at 64 bits.
Gfx CALL(const void* p) { return Gfx{0x06000000, ptr(p)}; }
// Bits 8 to 15 hold four times the segment number: 0x0C for 3, 0x10 for 4 and 0x14 for 5. An n
// other than 3 or 4 yields the segment 5 word, so a further segment needs its own case here.
Gfx SEG(int n, const void* p) {
    const uint64_t w0 = n == 3 ? 0xBC000C06 : n == 4 ? 0xBC001006 : 0xBC001406;
    return Gfx{w0, ptr(p)};
}

// Render-mode words: z-buffered and plain.
struct Rm {
    // The z word is expected when the context's zbufEnabled is nonzero, the plain word when it is
    // 0.
    uint32_t z, plain;
};
constexpr Rm RM_OPA1{0x00552078, 0x00552048};
constexpr Rm RM_OPA2{0x0C192078, 0x0C192048};
constexpr Rm RM_XLU2{0x0C1849D8, 0x0C1841C8};
constexpr Rm RM_FOG_OPA{0xC4112078, 0xC4112048};
constexpr Rm RM_FOG_XLU{0xC41049D8, 0xC41041C8};
constexpr Rm RM_FOG_OPA_CVG{0xC4113078, 0xC4113048};

// Commands are compared as text so that a failed expectation prints both words in hex. The longest
// result is 16 + 1 + 16 digits and the terminator, 34 bytes, which fits the buffer even if w0 uses
// its upper half.
std::string text(const Gfx& g) {
    char b[48];
    std::snprintf(b, sizeof b, "%08llX:%016llX", static_cast<unsigned long long>(g.w0),
                  static_cast<unsigned long long>(g.w1));
    return b;
}
// Turning the whole list into strings lets one EXPECT_EQ check the length, the order and each word
// together.
std::vector<std::string> show(const std::vector<Gfx>& v) {
    std::vector<std::string> out;
    for (const Gfx& g : v) out.push_back(text(g));
    return out;
}

// The search resumes one character after each hit, so overlapping matches would count separately.
// The tags used here cannot overlap themselves, which makes the result the number of log lines
// that carry the tag.
int count(const std::string& s, const char* tag) {
    int n = 0;
    for (size_t p = 0; (p = s.find(tag, p)) != std::string::npos; ++p) ++n;
    return n;
}

// The frame's vertex arena as the game's allocator hands it out (from its start on every call).
std::vector<GfxVertex> s_vertexArena(64);
// A negative count is refused before the cast to size_t, and a request for more than 64 vertices
// gets null. Two requests share the same memory, so the second overwrites the first, and an
// expected list can name s_vertexArena.data() directly.
void* arenaVertices(int32_t n) { return n >= 0 && size_t(n) <= s_vertexArena.size() ? s_vertexArena.data() : nullptr; }

// ---- The drawing fixture, converted and instanced ------------------------------------------------

struct ModelDraw : ModelTest {
    Converted c = convertDraw(fixture::fxDrawModel());
    // animInit takes this pointer without a length, so the block must be large enough for the
    // fixture's runtime data. Tests that use larger models bring their own longer vectors.
    std::vector<uint32_t> run = std::vector<uint32_t>(64, 0);
    ModelInstance inst{};
    // Eight matrices leave room for a second set starting at index 4, which the update-and-draw
    // test uses to tell new matrices from those made in SetUp.
    std::vector<Mtxf> mtx = std::vector<Mtxf>(8);
    Mtxf base{};
    std::vector<Gfx> buf = std::vector<Gfx>(512);
    ModelRenderContext ctx{};

    // The runtime-data length is worked out on the header right after conversion, before an
    // instance is made from it. Build further models in these tests through this function as well,
    // so that animInit sees a header in the same state.
    static Converted convertDraw(const FxModelDesc& d) {
        Converted k = convert(d);
        modelCalculateRwDataLen(&k.header);
        return k;
    }
    // The order matters. The switches are cleared first so the caller's environment cannot add
    // trace lines, animInit binds the instance to its header and runtime block, and the first
    // reset supplies the base matrix and matrix storage that instcalcmatrices needs. The second
    // reset gives the test a context untouched by the matrix pass, while inst.renderPos keeps
    // pointing into mtx.
    void SetUp() override {
        g_frame_count_diag = 1;
        testsupport::clearSwitches({"HALVO_DEBUG", "HALVO_WEAPON_RENDER_LOG", "HALVO_WEAPON_RENDER_FRAME"});
        animInit(&inst, &c.header, run.data());
        matrix_4x4_set_identity(&base);
        reset(3);
        instcalcmatrices(&ctx, &inst);
        reset(3);
    }
    // Suppression entries are set against the instance's address and kept outside the fixture.
    // They are removed while inst still exists, so that a later test whose instance lands at the
    // same address does not inherit them.
    void TearDown() override {
        portClearNodeRenderSuppressForModel(&inst);
        ModelTest::TearDown();
    }
    // A fresh context over the whole buffer: default kind, no culling change, z-buffered.
    void reset(uint32_t passFlags) {
        // Replacing the whole context returns the cull mode, render-mode kind, colours and
        // suppress word to zero. Overrides must therefore be set after reset. The command buffer
        // itself is not cleared, because readers stop at the cursor.
        ctx = ModelRenderContext{};
        ctx.baseMtx = &base;
        ctx.mtxList = mtx.data();
        ctx.gdl = buf.data();
        ctx.gdlEnd = buf.data() + buf.size();
        ctx.passFlags = passFlags;
        ctx.zbufEnabled = 1;
    }
    // The length comes from the cursor the model code advanced, so stale commands behind it are
    // left out. The result is a copy and survives a later reset. It is meaningful only while
    // ctx.gdl points into buf.
    std::vector<Gfx> emitted() const { return std::vector<Gfx>(buf.data(), static_cast<const Gfx*>(ctx.gdl)); }
    // This starts from a reset context, so a cull mode or suppress word set beforehand would be
    // lost. Tests that need one call reset, set it and then call subdraw themselves.
    std::vector<Gfx> draw(uint32_t passFlags) {
        reset(passFlags);
        subdraw(&ctx, &inst);
        return emitted();
    }
    void* blob(uint32_t i) const { return c.at(c.layout.blobOffsets[i]); }
    ModelNode* n(uint32_t i) const { return c.node(i); }
    uint8_t* file() const { return c.file.get(); }
    // Read from the instance at the time of the call, so expected lists follow renderPos if a test
    // moves it.
    Mtxf* m() const { return inst.renderPos; }
    // The CALL targets among emitted commands.
    std::vector<const void*> calls() const {
        // Walks from the start of the buffer to the cursor in drawing order. This reduces a draw
        // to which lists were called and in what order, for tests in which the state commands do
        // not matter.
        std::vector<const void*> out;
        for (const Gfx* g = buf.data(); g < ctx.gdl; ++g)
            if (g->w0 == 0x06000000) out.push_back(reinterpret_cast<const void*>(uintptr_t(g->w1)));
        return out;
    }
};

} // namespace

// ---- Both passes ---------------------------------------------------------------------------------

TEST_F(ModelDraw, OpaquePassOfTheFixtureCommandByCommand) {
    // Cull mode 3 is set so that the cull command shows up in each node's set-up and its place can
    // be checked. For the first four types it follows the two segment commands; the collision node
    // has it straight after segment 5, with segments 4 and 3 written only after the combiner.
    reset(1);
    ctx.cullMode = 3;
    subdraw(&ctx, &inst);
    void* const vtx = blob(fxdraw::kColVertices);
    // The list adds up to 45 commands: the leading segment 3, then 8, 8, 10, 9 and 9 for the five
    // nodes. Type 2 writes its render mode before the combiner and type 3 after it, so the two
    // rows must not be made alike.
    const std::vector<Gfx> want = {
        SEG(3, m()),
        // type 1 under the root
        SEG(5, file()), SEG(3, m()), CULLB, SYNC, CYC1, RM(RM_OPA1.z), CC_MOD1, CALL(blob(fxdraw::kList1)),
        // type 2
        SEG(5, file()), SEG(3, m()), CULLB, SYNC, CYC2, RM(RM_OPA2.z), CC_TRI, CALL(blob(fxdraw::kList2)),
        // type 3: primary then secondary
        SEG(5, file()), SEG(3, m()), CULLB, SYNC, CYC2, CC_TRI, RM(RM_OPA2.z), CALL(blob(fxdraw::kList3)),
        RM(RM_XLU2.z), CALL(blob(fxdraw::kList3b)),
        // type 4: the primary only
        SEG(5, file()), SEG(3, m()), CULLB, SYNC, CYC2, FOG(0xFFFFFF00), CC_TRI, RM(RM_FOG_OPA.z),
        CALL(blob(fxdraw::kList4)),
        // the collision node, render type 1
        SEG(5, file()), CULLB, SYNC, CYC1, RM(RM_OPA1.z), CC_MOD1, SEG(4, vtx), SEG(3, m()),
        CALL(blob(fxdraw::kColList)),
    };
    EXPECT_EQ(show(emitted()), show(want));
    // No frame driver runs in this test, so the table was filled by the drawing code itself while
    // it wrote the commands. Segment 4 holds the collision node's vertices, since that is the only
    // node in this pass to set it.
    EXPECT_EQ(gfx_segment_table[3], reinterpret_cast<uintptr_t>(m()));
    EXPECT_EQ(gfx_segment_table[4], reinterpret_cast<uintptr_t>(vtx));
    EXPECT_EQ(gfx_segment_table[5], reinterpret_cast<uintptr_t>(file()));
    // Every pointer written is announced: its low 32 bits resolve to it.
    for (const Gfx& g : want)
        if (g.w0 == 0x06000000 || (g.w0 >> 24 == 0xBC && (g.w0 & 0xFF) == 0x06)) {
            EXPECT_EQ(gfx_ptr_lookup(uint32_t(g.w1)), uintptr_t(g.w1)) << text(g);
        }
}

TEST_F(ModelDraw, TranslucentPassDrawsOnlyTypeFourSecondariesAndTheRotatingTexture) {
    set_vtxallocator(arenaVertices);
    const std::vector<Gfx> got = draw(2);
    const std::vector<Gfx> want = {
        SEG(3, m()),
        SEG(5, file()), SEG(3, m()), SYNC, CYC2, FOG(0xFFFFFF00), CC_TRI, RM(RM_FOG_XLU.z), CALL(blob(fxdraw::kList4b)),
        // the DLPRIMARY node's rotating texture: its quad in the vertex arena, then its list
        SEG(4, s_vertexArena.data()), SEG(5, file()), FOG(0), CALL(blob(fxdraw::kPrimList)),
    };
    EXPECT_EQ(show(got), show(want));

    // The opaque pass alone calls six lists. Type 3's secondary is among them because it follows
    // its primary in the same pass, while type 4's secondary and the rotating texture's list wait
    // for pass 2.
    draw(1);
    EXPECT_EQ(calls(), (std::vector<const void*>{blob(fxdraw::kList1), blob(fxdraw::kList2), blob(fxdraw::kList3),
                                                 blob(fxdraw::kList3b), blob(fxdraw::kList4), blob(fxdraw::kColList)}));
    // Both pass bits are set here, so the empty result comes from the suppress word and not from a
    // pass that would have skipped the nodes.
    reset(3);
    ctx.suppressDraw = 1;
    subdraw(&ctx, &inst);
    EXPECT_EQ(calls(), std::vector<const void*>{});
    // The allocator is a global hook. Left installed, it would make later tests draw the rotating
    // texture into this arena.
    set_vtxallocator(nullptr);
}

TEST_F(ModelDraw, FirstCommandIsAlwaysSegmentThreeEvenWithoutDrawableNodes) {
    FxModelDesc d = fixture::fxHeadModel();
    d.nodes.pop_back(); // the HEADER alone
    // With the last node gone, the header must not keep a child reference to it, or conversion
    // would have a link to a node that is no longer in the list.
    d.nodes[0].child = FxRef::none();
    Converted bare = convertDraw(d);
    ModelInstance i{};
    std::vector<uint32_t> r(32, 0);
    animInit(&i, &bare.header, r.data());
    // The matrices of this second instance go into the fixture's mtx storage through ctx and
    // overwrite those of inst, which this test does not draw.
    instcalcmatrices(&ctx, &i);
    reset(3);
    subdraw(&ctx, &i);
    EXPECT_EQ(show(emitted()), show(std::vector<Gfx>{SEG(3, i.renderPos)}));

    // An instance without matrices still gets the command, with a null pointer.
    i.renderPos = nullptr;
    // The null matrix pointer is set after the first draw, and the cursor is rewound so that only
    // the second draw's command is compared.
    reset(3);
    subdraw(&ctx, &i);
    EXPECT_EQ(show(emitted()), show(std::vector<Gfx>{SEG(3, nullptr)}));
}

// The primary list decides whether a node draws at all. Without it not even the segment and state
// commands appear, and type 4's secondary stays out of pass 2 as well.
TEST_F(ModelDraw, NullPrimaryDrawsNothingInEitherPassEvenWithASecondary) {
    FxModelDesc d = fixture::fxDrawModel();
    // The references are cleared in the description before conversion, so the null is part of the
    // converted file and not a patch to a loaded node.
    fixture::fxSetRef(d.nodes[fxdraw::kDl4].record, modelfmt::dl::kPrimary, FxRef::none());
    fixture::fxSetRef(d.nodes[fxdraw::kDl3].record, modelfmt::dl::kPrimary, FxRef::none());
    Converted k = convertDraw(d);
    ModelInstance i{};
    std::vector<uint32_t> r(64, 0);
    animInit(&i, &k.header, r.data());
    instcalcmatrices(&ctx, &i);
    for (uint32_t pass : {1u, 2u, 3u}) {
        reset(pass);
        modelDrawNode(&ctx, &i, k.node(fxdraw::kDl4));
        modelDrawNode(&ctx, &i, k.node(fxdraw::kDl3));
        EXPECT_TRUE(emitted().empty()) << "pass " << pass;
    }
}

TEST_F(ModelDraw, DrawNodeEmitsOneNodesCommandsWithoutSegmentThreeOrDescending) {
    // The group emits nothing although it has drawable nodes below it, which shows that
    // modelDrawNode does not descend. The cursor is not rewound afterwards, so the comparison
    // below would also reveal anything the group had written.
    modelDrawNode(&ctx, &inst, n(fxdraw::kGroup));
    EXPECT_TRUE(emitted().empty());
    modelDrawNode(&ctx, &inst, n(fxdraw::kDl2));
    // The segment 3 command in second place is the node's own. What is missing compared with
    // subdraw is the one in front of segment 5. No cull command is expected because reset leaves
    // the cull mode at 0.
    const std::vector<Gfx> want = {SEG(5, file()), SEG(3, m()), SYNC, CYC2, RM(RM_OPA2.z), CC_TRI,
                                   CALL(blob(fxdraw::kList2))};
    EXPECT_EQ(show(emitted()), show(want));
}

// ---- Render-mode sets, row by row ----------------------------------------------------------------

namespace {

// Each value names one call of a modelApplyRenderMode function. For types 3 and 4 the primary
// values pass true and the secondary ones false.
enum class Set { Type1, Type2, Type3Primary, Type4Primary, Type3Secondary, Type4Secondary };

// A command whose second word depends on the z-buffer byte (render modes) or not.
struct Want {
    Gfx g;
    // When this is set, the test overwrites g.w1 with the z or plain word of the pair. When it is
    // null, g is expected unchanged in both variants.
    const Rm* rm = nullptr;
};
Want W(Gfx g) { return {g, nullptr}; }
// Only the address is stored, so the argument must outlive the row. The namespace-scope RM_
// constants do; a temporary Rm would leave the row with a dangling pointer.
Want W(const Rm& rm) { return {Gfx{0xB900031D, 0}, &rm}; }

// The kind goes to renderModeKind and the colour to colourWord. The fog colour is the same for all
// rows, and the name serves the failure message only.
struct SetRow {
    const char* name;
    Set set;
    uint32_t kind, colour;
    std::vector<Want> want;
};

// This differs from each row's colour so that the rows show which word reaches the fog command:
// kind 4 sends the colour word, kinds 5, 7, 8 and 9 send this value, and the default sends
// 0xFFFFFF00.
constexpr uint32_t kFogColour = 0x44556677;

std::vector<SetRow> setRows() {
    // The four bytes differ so that each derived colour can be traced. From 0x11223380, kind 5
    // expects white with the word's alpha, 0xFFFFFF80; kind 7 the colour at full alpha,
    // 0x112233FF; kind 8 the word as it is; kind 9 the alpha alone, 0x80, and for the primitive
    // colour the second byte, 0x33.
    const uint32_t cw = 0x11223380;     // alpha 0x80, second byte 0x33
    const uint32_t opaque = 0x112233FF; // alpha 255
    // A zero second byte selects another combiner in the kind 5 primary set, CC_TRI_ENVONLY in
    // place of CC_TRI_INVSHADEA, with the environment colour unchanged.
    const uint32_t noB = 0x11220080;    // alpha 0x80, second byte 0
    // A zero alpha moves kind 9 to its own branch: the type 4 sets then expect an environment
    // colour of 0xFFFFFFFF, not 0x00.
    const uint32_t noA = 0x11223300;    // alpha 0, second byte 0x33
    const Gfx fog = FOG(kFogColour);
    // Type 3 secondaries are short because they run right after their primary in the same pass and
    // write only what changes. Kind 7 needs just the translucent render mode, and kind 8 nothing,
    // since its primary already left the right state. Type 4 secondaries are drawn in the other
    // pass and so repeat the full set. Kinds without a row of their own, such as 3 and 6, take the
    // default.
    std::vector<SetRow> rows = {
        {"type 1", Set::Type1, 0, cw, {W(SYNC), W(CYC1), W(RM_OPA1), W(CC_MOD1)}},
        {"type 2", Set::Type2, 0, cw, {W(SYNC), W(CYC2), W(RM_OPA2), W(CC_TRI)}},
        {"type 3 default", Set::Type3Primary, 0, cw, {W(SYNC), W(CYC2), W(CC_TRI), W(RM_OPA2)}},
        {"type 4 default", Set::Type4Primary, 3, cw,
         {W(SYNC), W(CYC2), W(FOG(0xFFFFFF00)), W(CC_TRI), W(RM_FOG_OPA)}},
        {"secondary 3 kind 4", Set::Type3Secondary, 4, cw, {W(RM_FOG_XLU)}},
        {"secondary 3 kind 5 opaque", Set::Type3Secondary, 5, opaque, {W(CC_TRI)}},
        {"secondary 3 kind 5", Set::Type3Secondary, 5, cw, {W(CC_TRI_ENVA)}},
        {"secondary 3 kind 7", Set::Type3Secondary, 7, cw, {W(RM_FOG_XLU)}},
        {"secondary 3 kind 8", Set::Type3Secondary, 8, cw, {}},
        {"secondary 3 kind 9", Set::Type3Secondary, 9, cw, {W(PRIM(0x33)), W(CC_TRI_PRIMADD), W(RM_FOG_OPA_CVG)}},
        {"secondary 3 kind 9 no alpha", Set::Type3Secondary, 9, noA, {W(RM_FOG_XLU)}},
        {"secondary 3 default", Set::Type3Secondary, 6, cw, {W(RM_XLU2)}},
        {"secondary 4 kind 4", Set::Type4Secondary, 4, cw, {W(SYNC), W(CYC2), W(FOG(cw)), W(CC_TRI), W(RM_FOG_XLU)}},
        {"secondary 4 kind 5 opaque", Set::Type4Secondary, 5, opaque,
         {W(SYNC), W(CYC2), W(fog), W(CC_TRI), W(RM_FOG_XLU)}},
        {"secondary 4 kind 5", Set::Type4Secondary, 5, cw,
         {W(SYNC), W(CYC2), W(fog), W(ENV(0xFFFFFF80)), W(CC_TRI_ENVA), W(RM_FOG_XLU)}},
        {"secondary 4 kind 7", Set::Type4Secondary, 7, cw,
         {W(SYNC), W(CYC2), W(fog), W(ENV(0x112233FF)), W(CC_ENVBLEND), W(RM_FOG_XLU)}},
        {"secondary 4 kind 8", Set::Type4Secondary, 8, cw,
         {W(SYNC), W(CYC2), W(fog), W(ENV(cw)), W(CC_ENVBLEND_ENVA), W(RM_FOG_XLU)}},
        {"secondary 4 kind 9", Set::Type4Secondary, 9, cw,
         {W(SYNC), W(CYC2), W(fog), W(ENV(0x80)), W(PRIM(0x33)), W(CC_TRI_PRIMADD), W(RM_FOG_OPA_CVG)}},
        {"secondary 4 kind 9 no alpha", Set::Type4Secondary, 9, noA,
         {W(SYNC), W(CYC2), W(fog), W(ENV(0xFFFFFFFF)), W(PRIM(0x33)), W(CC_TRI_PRIMA), W(RM_FOG_XLU)}},
        {"secondary 4 default", Set::Type4Secondary, 0, cw,
         {W(SYNC), W(CYC2), W(FOG(0xFFFFFF00)), W(CC_TRI), W(RM_FOG_XLU)}},
    };
    // The primary sets of types 3 and 4 agree except for the default kind.
    const std::vector<SetRow> primary = {
        {"kind 4", Set::Type3Primary, 4, cw, {W(SYNC), W(CYC2), W(FOG(cw)), W(CC_TRI), W(RM_FOG_OPA)}},
        {"kind 5 opaque", Set::Type3Primary, 5, opaque, {W(SYNC), W(CYC2), W(fog), W(CC_TRI), W(RM_FOG_XLU)}},
        {"kind 5", Set::Type3Primary, 5, cw,
         {W(SYNC), W(CYC2), W(fog), W(ENV(0xFFFFFF80)), W(CC_TRI_INVSHADEA), W(RM_FOG_XLU)}},
        {"kind 5 no second byte", Set::Type3Primary, 5, noB,
         {W(SYNC), W(CYC2), W(fog), W(ENV(0xFFFFFF80)), W(CC_TRI_ENVONLY), W(RM_FOG_XLU)}},
        {"kind 7", Set::Type3Primary, 7, cw,
         {W(SYNC), W(CYC2), W(fog), W(ENV(0x112233FF)), W(CC_ENVBLEND), W(RM_FOG_OPA)}},
        {"kind 8", Set::Type3Primary, 8, cw,
         {W(SYNC), W(CYC2), W(fog), W(ENV(cw)), W(CC_ENVBLEND_ENVA), W(RM_FOG_XLU)}},
        {"kind 9", Set::Type3Primary, 9, cw,
         {W(SYNC), W(CYC2), W(fog), W(ENV(0x80)), W(CC_TRI_SHADEENV), W(RM_FOG_OPA_CVG)}},
        {"kind 9 no alpha", Set::Type3Primary, 9, noA,
         {W(SYNC), W(CYC2), W(fog), W(ENV(0xFFFFFFFF)), W(PRIM(0x33)), W(CC_TRI_PRIMA), W(RM_FOG_OPA)}},
    };
    // Each of the eight shared rows is checked once per type, which adds 16 to the 20 rows above.
    // A change that should affect only one of the types needs a separate row in the first table.
    for (const SetRow& p : primary) {
        SetRow three = p, four = p;
        four.set = Set::Type4Primary;
        rows.push_back(three);
        rows.push_back(four);
    }
    return rows;
}

} // namespace

// The 36 rows run in two z-buffer variants, 72 cases in all. Between the variants of a row only
// the render-mode word may differ, so a combiner or colour command that changed with the z-buffer
// byte would fail here.
TEST_F(ModelDraw, RenderModeSetsMatchTheTablesWordForWordInBothZBufferVariants) {
    for (const SetRow& row : setRows()) {
        for (uint8_t z : {uint8_t(1), uint8_t(0)}) {
            // The reset comes first in each case because it zeroes the fields set below and
            // rewinds the cursor; without it the commands of earlier rows would pile up in the
            // result.
            reset(3);
            ctx.zbufEnabled = z;
            ctx.renderModeKind = row.kind;
            ctx.colourWord = row.colour;
            ctx.fogColour = kFogColour;
            switch (row.set) {
            case Set::Type1: modelApplyRenderModeType1(&ctx); break;
            case Set::Type2: modelApplyRenderModeType2(&ctx); break;
            case Set::Type3Primary: modelApplyRenderModeType3(&ctx, true); break;
            case Set::Type4Primary: modelApplyRenderModeType4(&ctx, true); break;
            case Set::Type3Secondary: modelApplyRenderModeType3(&ctx, false); break;
            case Set::Type4Secondary: modelApplyRenderModeType4(&ctx, false); break;
            }
            std::vector<Gfx> want;
            for (const Want& w : row.want) {
                Gfx g = w.g;
                // The replacement is made on a copy, so the row stays usable for the second
                // variant.
                if (w.rm) g.w1 = z ? w.rm->z : w.rm->plain;
                want.push_back(g);
            }
            EXPECT_EQ(show(emitted()), show(want)) << row.name << (z ? " z-buffered" : " plain");
        }
    }
}

// Mode 0 and the values from 4 up must write nothing. The largest 32-bit value is included to show
// that the mode is checked and not used unbounded.
TEST_F(ModelDraw, CullModesOneToThreeEmitTheirCommandOthersNone) {
    const struct {
        uint32_t mode;
        std::vector<Gfx> want;
    } rows[] = {{0, {}}, {1, {CULL0}}, {2, {CULLF}}, {3, {CULLB}}, {4, {}}, {0xFFFFFFFF, {}}};
    for (const auto& row : rows) {
        reset(3);
        ctx.cullMode = row.mode;
        modelApplyCullMode(&ctx);
        EXPECT_EQ(show(emitted()), show(row.want)) << "cull mode " << row.mode;
    }
}

// ---- Suppression and the display-list space -------------------------------------------------------

TEST_F(ModelDraw, SuppressedNodesDrawNothingWhileRelationsStillApply) {
    // The undisturbed draw is kept as the reference for the check after the entries are switched
    // off again.
    const std::vector<Gfx> all = draw(3);
    // A node is named by its offset relative to the model, not by its address, together with the
    // instance it applies to.
    portSetNodeRenderSuppress(&inst, modelNodeRelativeOffset(&c.header, n(fxdraw::kDl2)), 1);
    portSetNodeRenderSuppress(&inst, modelNodeRelativeOffset(&c.header, n(fxdraw::kDlCol)), 1);
    draw(3);
    EXPECT_EQ(calls(), (std::vector<const void*>{blob(fxdraw::kList1), blob(fxdraw::kList3), blob(fxdraw::kList3b),
                                                 blob(fxdraw::kList4), blob(fxdraw::kList4b)}));
    // A disabled entry suppresses nothing.
    portSetNodeRenderSuppress(&inst, modelNodeRelativeOffset(&c.header, n(fxdraw::kDl2)), 0);
    portSetNodeRenderSuppress(&inst, modelNodeRelativeOffset(&c.header, n(fxdraw::kDlCol)), 0);
    // The comparison covers each word and not only the calls, so it would also show state commands
    // that stayed away.
    EXPECT_EQ(show(draw(3)), show(all));

    // The context's suppress word: no display-list node draws, but a SWITCH still applies.
    Converted standard = convertDraw(fixture::fxStandardModel());
    ModelInstance s{};
    std::vector<uint32_t> r(128, 0);
    animInit(&s, &standard.header, r.data());
    instcalcmatrices(&ctx, &s);
    // The switch's runtime byte is set to 0 below, which asks for its child to be unlinked. The
    // link is still in place at that point, so the draw has something to change.
    ModelNode* sw = standard.node(fxstd::kSwitch);
    *static_cast<uint8_t*>(modelGetNodeRwData(&s, sw)) = 0;
    reset(3);
    ctx.suppressDraw = 1;
    subdraw(&ctx, &s);
    EXPECT_EQ(show(emitted()), show(std::vector<Gfx>{SEG(3, s.renderPos)}));
    // The byte belongs to the instance, but the link it controls is in the node tree of the
    // converted file. Another instance of the same header would find the child unlinked too.
    EXPECT_EQ(sw->child, nullptr);
}

TEST_F(ModelDraw, AContextWithRoomForFourCommandsReceivesExactlyFour) {
    // The unlimited draw supplies the four commands that the short buffer must also receive, so
    // the limit may cut the list but not alter its beginning.
    const std::vector<Gfx> all = draw(1);
    ASSERT_GT(all.size(), 4u);
    g_frame_count_diag = 7;
    // A recognisable filler makes a write past the limit visible. Leftovers of the draw above
    // would not do, because an overrun would write the same commands again.
    for (Gfx& g : buf) g = Gfx{0xDEAD, 0xBEEF};
    reset(1);
    // The end pointer is one past the last usable slot, so buf[4] must stay untouched while buf[0]
    // to buf[3] are filled.
    ctx.gdlEnd = buf.data() + 4;
    testing::internal::CaptureStderr();
    subdraw(&ctx, &inst);
    // The second draw starts with the cursor already at the end. It must neither write nor print
    // again within frame 7.
    subdraw(&ctx, &inst);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(ctx.gdl, buf.data() + 4);
    EXPECT_EQ(show(std::vector<Gfx>(buf.data(), buf.data() + 4)), show(std::vector<Gfx>(all.begin(), all.begin() + 4)));
    EXPECT_EQ(text(buf[4]), text(Gfx{0xDEAD, 0xBEEF}));
    // One line a frame.
    char line[96];
    std::snprintf(line, sizeof line, "[MODEL-DL] display-list space full at %p: model drawing stops (frame 7)\n",
                  static_cast<void*>(buf.data() + 4));
    EXPECT_EQ(err, line);
    // A new frame number allows the line once more, although the context is just as full as
    // before.
    g_frame_count_diag = 8;
    testing::internal::CaptureStderr();
    subdraw(&ctx, &inst);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(err, "display-list space full"), 1) << err;
}

TEST_F(ModelDraw, AZeroFilledContextDrawsUpToTheEndOfTheFrameArenaHalf) {
    // This sets up the frame arena first, since g_GfxBuffers supplies the bounds used below.
    dynInitMemory();
    for (uint8_t half : {uint8_t(0), uint8_t(1)}) {
        g_GfxActiveBufferIndex = half;
        // The entry after the active half is that half's end: index 1 for the first half and index
        // 2, the end of the arena, for the second.
        Gfx* const end = g_GfxBuffers[half + 1];
        end[0] = Gfx{0xDEAD, 0xBEEF}; // the next half's first command, or the spill behind the arena
        ModelRenderContext z{};
        // The context has no end pointer, so the limit must be found from where the cursor lies.
        // Three slots are left: the segment 3 command takes the first, and the draw stops after
        // the third.
        z.gdl = end - 3;
        z.passFlags = 3;
        testing::internal::CaptureStderr();
        subdraw(&z, &inst);
        const std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(z.gdl, end);
        EXPECT_EQ(text(end[0]), text(Gfx{0xDEAD, 0xBEEF}));
        EXPECT_EQ(text(end[-3]), text(SEG(3, m())));
        EXPECT_EQ(count(err, "display-list space full"), 1) << err;
        // The full-space message is limited to one per frame, so the second half needs a new frame
        // number to print its own.
        ++g_frame_count_diag;
    }
    // The index is global and has to go back to the first half for the tests that follow.
    g_GfxActiveBufferIndex = 0;

    // Outside the arena and without an end, no space is known: nothing is written.
    ModelRenderContext z{};
    // buf is ordinary memory outside both halves, so neither the context nor the arena gives a
    // limit. The draw then writes nothing, since it could not tell where to stop.
    z.gdl = buf.data();
    z.passFlags = 3;
    buf[0] = Gfx{0xDEAD, 0xBEEF};
    testing::internal::CaptureStderr();
    subdraw(&z, &inst);
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(z.gdl, buf.data());
    EXPECT_EQ(text(buf[0]), text(Gfx{0xDEAD, 0xBEEF}));
    EXPECT_EQ(count(err, "[MODEL-DL] no display-list space known for"), 1) << err;
}

// ---- Runtime data, relations and the special nodes ------------------------------------------------

namespace {

// The standard model with a tube (OP07), a GUNFIRE, a SHADOW and a DLPRIMARY added under its GROUP.
struct Special {
    // Indices into the description's node list, filled by withSpecialNodes and later passed to
    // node().
    uint32_t tube, gunfire, shadow, primary;
};
FxModelDesc withSpecialNodes(Special* at) {
    FxModelDesc d = fixture::fxStandardModel();
    // New nodes go at the end of the list, so the fxstd indices of the existing nodes stay valid.
    // The returned index is the old size.
    auto add = [&](int type) {
        fixture::FxModelNode node;
        node.typeWord = uint16_t(type);
        node.hasRecord = true;
        node.record = fixture::fxRecord(type);
        d.nodes.push_back(node);
        return uint32_t(d.nodes.size() - 1);
    };
    at->tube = add(MODELNODE_OP07);
    at->gunfire = add(MODELNODE_GUNFIRE);
    at->shadow = add(MODELNODE_SHADOW);
    at->primary = add(MODELNODE_DLPRIMARY);
    // Reusing the LOD's list means that kLodList can appear twice in a draw. Position tells them
    // apart: the LOD's call comes early, the DLPRIMARY's last.
    fixture::fxSetRef(d.nodes[at->primary].record, modelfmt::dlprimary::kList, FxRef::blob(fxstd::kLodList));
    // The whole child chain is given again in drawing order, so a node left out here would no
    // longer be drawn. It has to follow the four additions because it uses their indices.
    fixture::fxLinkChildren(d, fxstd::kGroup,
                            {fxstd::kDl, fxstd::kBbox, fxstd::kLod, fxstd::kSwitch, fxstd::kBsp, fxstd::kHead,
                             fxstd::kOp05, at->tube, at->gunfire, at->shadow, at->primary});
    return d;
}

} // namespace

TEST_F(ModelDraw, WithoutRuntimeDataLodBspSwitchAndTubeAreSkippedWhileTheRestDraws) {
    Special at{};
    Converted k = convertDraw(withSpecialNodes(&at));
    Converted head = convertDraw(fixture::fxHeadModel());
    // Without a vertex allocator the DLPRIMARY's list would be missing from both expected
    // sequences.
    set_vtxallocator(arenaVertices);
    auto list = [&](uint32_t i) { return static_cast<const void*>(k.at(k.layout.blobOffsets[i])); };
    const void* headList = head.at(head.layout.blobOffsets[0]);
    ModelNode* lod = k.node(fxstd::kLod);
    ModelNode* sw = k.node(fxstd::kSwitch);
    ModelNode* bsp = k.node(fxstd::kBsp);

    // With runtime data, every relation decides by its byte: LOD out, switch off, BSP first chain first.
    ModelInstance withRun{};
    std::vector<uint32_t> r(256, 0);
    animInit(&withRun, &k.header, r.data());
    // Attaching the head to the instance is what makes the headList call appear. It is done per
    // instance, so the second instance below needs its own.
    modelAttachHead(&withRun, k.node(fxstd::kHead), &head.header);
    instcalcmatrices(&ctx, &withRun);
    *static_cast<uint8_t*>(modelGetNodeRwData(&withRun, lod)) = 0;
    *static_cast<uint8_t*>(modelGetNodeRwData(&withRun, sw)) = 0;
    *static_cast<uint8_t*>(modelGetNodeRwData(&withRun, bsp)) = 1;
    testing::internal::CaptureStderr();
    reset(3);
    subdraw(&ctx, &withRun);
    std::string err = testing::internal::GetCapturedStderr();
    // The DLPRIMARY (count 0, the LOD's list) reaches the rotating-texture renderer.
    EXPECT_EQ(calls(), (std::vector<const void*>{list(fxstd::kPrimaryList), list(fxstd::kBspListA),
                                                 list(fxstd::kBspListB), headList, list(fxstd::kLodList)}));

    // Without runtime data the links stay as they are (here: all linked, second BSP chain first).
    ModelInstance bare{};
    // The null runtime pointer is the case under test: the relation nodes have no byte to decide
    // by.
    modelInit(&bare, &k.header, nullptr);
    modelAttachHead(&bare, k.node(fxstd::kHead), &head.header);
    // No matrices are calculated for this instance, so it borrows those of the first one, which is
    // built from the same header.
    bare.renderPos = withRun.renderPos;
    // The first draw unlinked the LOD and the switch and ordered the BSP chains in the shared node
    // tree, so the links are put back by hand. The BSP order B, A is the reverse of what the byte
    // 1 gave, so a relation that still ran would show up in the calls.
    lod->child = k.node(fxstd::kLodDl);
    sw->child = k.node(fxstd::kDlCol);
    modelConcatChains(bsp, k.node(fxstd::kBspDlB), k.node(fxstd::kBspDlA));
    testing::internal::CaptureStderr();
    reset(3);
    subdraw(&ctx, &bare);
    err = testing::internal::GetCapturedStderr();
    // The LOD's list and the switch's collision list are back, and kLodList ends the sequence a
    // second time through the DLPRIMARY.
    EXPECT_EQ(calls(), (std::vector<const void*>{list(fxstd::kPrimaryList), list(fxstd::kLodList), list(fxstd::kColList),
                                                 list(fxstd::kBspListB), list(fxstd::kBspListA), headList,
                                                 list(fxstd::kLodList)}));
    set_vtxallocator(nullptr);
    // Head attachments are held outside the instances, and the attached header is local to this
    // test, so they are dropped before it goes out of scope.
    portClearAllHeads();
}

TEST_F(ModelDraw, CollisionNodeDrawsTheSideTablesListAndVertices) {
    ModelNode* col = n(fxdraw::kDlCol);
    void* alt = blob(fxdraw::kColAltList);
    void* altVtx = blob(fxdraw::kColAltVertices);
    // The vertices come before the list in the arguments. Both replacements are blobs of the same
    // file, so segment 5 is still expected to name that file.
    modelSetDlColRuntimePointers(&inst, col, altVtx, alt);
    testsupport::setSwitch("HALVO_DEBUG", "0"); // set at all is on
    testing::internal::CaptureStderr();
    reset(1);
    modelDrawNode(&ctx, &inst, col);
    const std::string err = testing::internal::GetCapturedStderr();
    // Only the segment 4 address and the call target change against the node's own data. The state
    // commands are the same type 1 set as in the opaque pass test, without culling.
    const std::vector<Gfx> want = {SEG(5, file()), SYNC, CYC1, RM(RM_OPA1.z), CC_MOD1, SEG(4, altVtx), SEG(3, m()),
                                   CALL(alt)};
    EXPECT_EQ(show(emitted()), show(want));
    char line[160];
    std::snprintf(line, sizeof line, "[DLCOL] vtx=%p gdl=%p BaseAddr=%p ModelType=1 flags=1\n", altVtx, alt,
                  static_cast<void*>(file()));
    EXPECT_EQ(err, line);
    // The line is printed for the first ten calls only.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 12; ++i) modelDrawNode(&ctx, &inst, col);
    // The first call above used one of the ten lines, so 12 further calls print 9.
    EXPECT_EQ(count(testing::internal::GetCapturedStderr(), "[DLCOL]"), 9);
}

TEST_F(ModelDraw, UpdateAndDrawMovesTheRootBuildsMatricesThenDraws) {
    ModelRootRwData* root = static_cast<ModelRootRwData*>(modelGetNodeRwData(&inst, c.header.root));
    root->curRoot = {30, 0, -5};
    root->groundY = 2;
    reset(1);
    // The second half of mtx is used so that renderPos must move away from the matrices made in
    // SetUp; a draw that skipped the rebuild would leave it at index 0.
    ctx.mtxList = mtx.data() + 4;
    modelUpdateAndDraw(&ctx, &inst);
    EXPECT_EQ(inst.renderPos, mtx.data() + 4);
    EXPECT_FLOAT_EQ(root->rootPos.x, 30.0f);
    // The root's y ends at 2, with a ground height of 2 and a curRoot.y of 0. The group's matrix
    // below then lies at 2 plus its own offset.
    EXPECT_FLOAT_EQ(root->rootPos.y, 2.0f);
    EXPECT_FLOAT_EQ(inst.renderPos[0].m[3][0], 30.0f);
    EXPECT_FLOAT_EQ(inst.renderPos[1].m[3][1], 2.0f + fxdraw::kGroupY);
    ASSERT_FALSE(emitted().empty());
    EXPECT_EQ(text(emitted()[0]), text(SEG(3, mtx.data() + 4)));

    // Missing instance or header: nothing happens.
    reset(1);
    // The cursor was just rewound, so the empty result after both calls shows that neither the
    // null instance nor the one without a header wrote even the segment 3 command.
    modelUpdateAndDraw(&ctx, nullptr);
    ModelInstance none{};
    modelUpdateAndDraw(&ctx, &none);
    EXPECT_TRUE(emitted().empty());
}

TEST_F(ModelDraw, AnUninitialisedHeaderStillDrawsAndANullCursorDrawsNothing) {
    // The initialised field does not gate drawing. It is restored so the rest of the test uses the
    // usual header.
    c.header.initialised = 0;
    EXPECT_FALSE(draw(1).empty());
    c.header.initialised = 1;
    reset(1);
    ctx.gdl = nullptr;
    subdraw(&ctx, &inst);
    // The cursor itself is checked because emitted() would build a range from buf to a null
    // pointer.
    EXPECT_EQ(ctx.gdl, nullptr);
}

// ---- Node lists that are not lists ---------------------------------------------------------------

namespace {

struct ReadyRow {
    const char* name;
    std::vector<uint8_t> opcodes; // one console command each, at the end of a 0x100-byte file
    bool want;
};

} // namespace

TEST_F(ModelDraw, DisplayListReadyFollowsTheModelsOwnOpcodeRules) {
    // Sixteen is the most commands the check looks at. This list and the one of 17 fix that limit
    // from both sides: a longer look would reach the end of the file in the first case and the
    // rejecting 0xF1 in the second.
    const std::vector<uint8_t> undecided(16, 0xE7);
    std::vector<uint8_t> decidedLate(16, 0x00);
    decidedLate.push_back(0xF1); // never reached
    // An opcode has one of three effects: accept, reject or read on. Running out of file before a
    // decision rejects, which is why 15 undecided commands fail where 16 pass. A texture rectangle
    // accepts only if 0xB4 and 0xB3 follow it directly.
    const ReadyRow rows[] = {
        {"sync then end accepts at the second command", {0xE7, 0xB8, 0xF1}, true},
        {"0xF1 rejects", {0xF1}, false},
        {"16 undecided commands accept", undecided, true},
        {"the 17th command is never read", decidedLate, true},
        {"15 undecided then the file ends", std::vector<uint8_t>(15, 0xE7), false},
        {"call", {0x06}, true},
        {"four triangles", {0xB1}, true},
        {"one triangle", {0xBF}, true},
        {"fill rectangle", {0xF6}, true},
        {"matrix and vertices read on", {0x01, 0x03, 0x04, 0x00, 0xB8}, true},
        {"opcode 2", {0x02, 0xB8}, false},
        {"opcode 5", {0x05, 0xB8}, false},
        {"opcode 7", {0x07, 0xB8}, false},
        {"opcode 0xB0", {0xB0, 0xB8}, false},
        {"opcode 0xB2", {0xB2, 0xB8}, false},
        {"opcode 0xC1 (a list of the PC format)", {0xC1, 0xB8}, false},
        {"opcode 0xEA", {0xEA, 0xB8}, false},
        {"0xF2 and above read on", {0xF2, 0xFC, 0xFD, 0xB8}, true},
        {"texture rectangle with its halves", {0xE4, 0xB4, 0xB3}, true},
        {"flipped texture rectangle with its halves", {0xE5, 0xB4, 0xB3}, true},
        {"texture rectangle without its halves", {0xE4, 0xB4, 0xE7, 0xB8}, false},
        {"texture rectangle at the end of the file", {0xE7, 0xE4, 0xB4}, false},
    };
    for (const ReadyRow& row : rows) {
        std::vector<uint8_t> file(0x100, 0);
        // The list is placed flush against the end of the file: three commands start at 256 - 24 =
        // 232. Reading beyond the stated opcodes thus meets the end of the file and not zero
        // bytes, which would count as undecided commands.
        const size_t at = file.size() - 8 * row.opcodes.size();
        // The opcode is the first byte of each 8-byte command, as in console byte order; the other
        // seven stay zero.
        for (size_t i = 0; i < row.opcodes.size(); ++i) file[at + 8 * i] = row.opcodes[i];
        ModelFileHeader h{};
        h.fileData = file.data();
        h.fileSize = file.size();
        ModelInstance i{};
        i.header = &h;
        EXPECT_EQ(portModelDisplayListReady(&i, nullptr, file.data() + at, "test"), row.want) << row.name;
    }
    // Null is never ready; outside the file, or without a file, always.
    std::vector<uint8_t> file(64, 0xF1);
    ModelFileHeader h{};
    h.fileData = file.data();
    // The header declares only half of the 64 bytes, so the limit must come from fileSize. The
    // bytes are 0xF1, which would be rejected if read, so a true result below means the contents
    // were not examined.
    h.fileSize = 32;
    ModelInstance i{};
    i.header = &h;
    EXPECT_FALSE(portModelDisplayListReady(&i, nullptr, nullptr, "test"));
    EXPECT_FALSE(portModelDisplayListReady(&i, nullptr, file.data() + 31, "test")); // less than a command left
    // The address just past the last byte already counts as outside, while one byte earlier is
    // inside with too little left for a command.
    EXPECT_TRUE(portModelDisplayListReady(&i, nullptr, file.data() + 32, "test"));
    EXPECT_TRUE(portModelDisplayListReady(&i, nullptr, file.data() - 8, "test"));
    h.fileSize = 0;
    EXPECT_TRUE(portModelDisplayListReady(&i, nullptr, file.data(), "test"));
    EXPECT_TRUE(portModelDisplayListReady(nullptr, nullptr, file.data(), "test"));
}

TEST_F(ModelDraw, AnImplausibleNodeListIsSkippedWithItsLineAtMost32Times) {
    // The type-2 node's list starts half a command late: its opcodes read 0x03, 0xFF, then 0x05.
    FxModelDesc d = fixture::fxDrawModel();
    // The extra offset of 4 bytes is half of an 8-byte command, so the second word of each command
    // is read as the start of one.
    fixture::fxSetRef(d.nodes[fxdraw::kDl2].record, modelfmt::dl::kPrimary, FxRef::blob(fxdraw::kList2, 4));
    Converted k = convertDraw(d);
    k.header.name = "PbadZ";
    ModelInstance i{};
    std::vector<uint32_t> r(64, 0);
    animInit(&i, &k.header, r.data());
    instcalcmatrices(&ctx, &i);
    testsupport::setSwitch("HALVO_DEBUG", "1");
    testing::internal::CaptureStderr();
    reset(1);
    modelDrawNode(&ctx, &i, k.node(fxdraw::kDl2));
    std::string err = testing::internal::GetCapturedStderr();
    // The set-up commands stay; the call goes.
    EXPECT_EQ(show(emitted()), show(std::vector<Gfx>{SEG(5, k.file.get()), SEG(3, i.renderPos), SYNC, CYC2, RM(RM_OPA2.z), CC_TRI}));
    // The reported file offset includes the same 4 bytes, whereas rel in the line is the node's
    // distance from the header node.
    const uint32_t off = k.layout.blobOffsets[fxdraw::kList2] + 4;
    char line[256];
    std::snprintf(line, sizeof line,
                  "[MODEL-DL] skip non-DL model target model=PbadZ phase=weapon-primary rel=0x%x addr=%p "
                  "file_off=0x%x op=0x03\n",
                  unsigned(k.layout.nodeOffsets[fxdraw::kDl2] - k.layout.nodeOffsets[fxdraw::kHeader]),
                  static_cast<void*>(k.file.get() + off), off);
    EXPECT_EQ(err, line);
    testing::internal::CaptureStderr();
    for (int n = 0; n < 40; ++n) modelDrawNode(&ctx, &i, k.node(fxdraw::kDl2));
    err = testing::internal::GetCapturedStderr();
    // The limit of 32 covers the line printed above, so 40 more draws print 31.
    EXPECT_EQ(count(err, "[MODEL-DL] skip"), 31);
}

// ---- The held weapon's trace ---------------------------------------------------------------------

TEST_F(ModelDraw, WeaponTraceFollowsTheNamedWeaponsDlNodesWithinItsFrameAndBudget) {
    testsupport::setSwitch("HALVO_WEAPON_RENDER_LOG", "");
    // Not the weapon: nothing.
    testing::internal::CaptureStderr();
    // The switch is on, but the fixture's header does not carry the weapon's name, so the draw
    // must stay silent.
    draw(1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");

    c.header.name = "GduviderZ";
    reset(1);
    // Distinct values make each field traceable in the line: word0 is printed as prop, colourWord
    // as env and fogColour as fog.
    ctx.word0 = 12;
    ctx.colourWord = 0x11223344;
    ctx.fogColour = 0x55667788;
    testing::internal::CaptureStderr();
    modelDrawNode(&ctx, &inst, n(fxdraw::kDl3));
    std::string err = testing::internal::GetCapturedStderr();
    const unsigned rel = unsigned(c.layout.nodeOffsets[fxdraw::kDl3] - c.layout.nodeOffsets[fxdraw::kHeader]);
    std::string want;
    // A type 3 node in the opaque pass prints three lines: on entry, for its primary and for its
    // secondary list.
    for (const char* phase : {"enter", "primary", "secondary"}) {
        char line[320];
        std::snprintf(line, sizeof line,
                      "[WEAPON_RENDER] frame=1 phase=%s rel=0x%x mtx=1 rw=0 switch1=-9999 modelType=3 primary=%p "
                      "secondary=%p flags=0x1 prop=12 env=0x11223344 fog=0x55667788 z=1\n",
                      phase, rel, blob(fxdraw::kList3), blob(fxdraw::kList3b));
        want += line;
    }
    EXPECT_EQ(err, want);

    // At most 96 lines a frame.
    testing::internal::CaptureStderr();
    for (int i = 0; i < 50; ++i) modelDrawNode(&ctx, &inst, n(fxdraw::kDl3));
    // Fifty draws would print 150 lines. Three of the frame's 96 are already used, which leaves
    // 93.
    EXPECT_EQ(count(testing::internal::GetCapturedStderr(), "[WEAPON_RENDER]"), 93);
    g_frame_count_diag = 2;
    testing::internal::CaptureStderr();
    modelDrawNode(&ctx, &inst, n(fxdraw::kDl2));
    // The new frame has a fresh budget. The type 2 node has no secondary list to draw, so it
    // prints two lines.
    EXPECT_EQ(count(testing::internal::GetCapturedStderr(), "[WEAPON_RENDER] frame=2 phase="), 2);

    // A frame number limits it to that frame; a model of the weapon's shape counts as the weapon.
    testsupport::setSwitch("HALVO_WEAPON_RENDER_FRAME", "5");
    // With the name gone, the root offset, switch count and matrix count set here have to identify
    // the weapon together.
    c.header.name = nullptr;
    c.header.rootOffset = 288;
    c.header.switchCount = 36;
    c.header.matrixCount = 6;
    testing::internal::CaptureStderr();
    modelDrawNode(&ctx, &inst, n(fxdraw::kDl2));
    // The draw before this ran in frame 2 and must print nothing; only the one in frame 5 matches
    // the switch. The two counts below agree only if no line came from the earlier frame.
    g_frame_count_diag = 5;
    modelDrawNode(&ctx, &inst, n(fxdraw::kDl2));
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(count(err, "[WEAPON_RENDER] frame=5 phase="), 2) << err;
    EXPECT_EQ(count(err, "[WEAPON_RENDER]"), 2) << err;
}
