// The special node renderers on the special-node fixture: the drop shadow's size, switch and alpha,
// the muzzle flash's corners and turned texture, the tube's seam choice and its bad data, the
// rotating-texture quads, and what each does without a vertex allocator.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formats/big_endian.h"
#include "game/math/gmath.h"
#include "game/boss/boss.h"
#include "game/model/model.h"
#include "game/model/model_local.h"
#include "game/random/random.h"
#include "platform/boot/crash.h"
#include "platform/config/config.h"
#include "support/switches.h"
#include "tests/game/model/model_files.h"
#include "tools/fixture/fixture_model.h"

using namespace modeltest;
namespace fxs = fixture::fxspecial;

namespace {

uint64_t ptrModelSpecial(const void* p) { return uint64_t(reinterpret_cast<uintptr_t>(p)); }

// Both words become one hex string, so a failed comparison of two lists prints the commands
// themselves. Words shorter than their field are padded with zeros, which keeps equal commands
// equal as text.
std::string text(const Gfx& g) {
    char b[48];
    std::snprintf(b, sizeof b, "%08llX:%016llX", static_cast<unsigned long long>(g.w0),
                  static_cast<unsigned long long>(g.w1));
    return b;
}
std::vector<std::string> show(const Gfx* from, const Gfx* to) {
    std::vector<std::string> out;
    for (const Gfx* g = from; g < to; ++g) out.push_back(text(*g));
    return out;
}

const Gfx CULLB{0xB7000000, 0x2000};
const Gfx QUAD{0xB1000002, 0x3210};
// The segment number times four goes into bits 8 and up: segment 5 gives 20 << 8, so the first
// word is 0xBC001406.
Gfx SEG(int n, const void* p) { return Gfx{0xBC000006u | uint32_t(n * 4) << 8, ptrModelSpecial(p)}; }
Gfx MTX(const void* p) { return Gfx{0x010A0040, ptrModelSpecial(p)}; }
// The caller gives the whole first word. In 0x04300040 the 3 is the vertex count less one, the
// digit after it the first slot, and 0x40 the size in bytes: four vertices of 16 bytes.
Gfx VTX(uint32_t w0, const void* p) { return Gfx{w0, ptrModelSpecial(p)}; }

// The frame arena as the game's allocator hands it out.
std::vector<GfxVertex> s_arena(256);
// Counts vertices, not bytes. Tests set it back to 0 before a draw whose commands are expected to
// name the start of the arena.
size_t s_used = 0;
void* arenaAlloc(int32_t n) {
    // The sign is tested first because the cast would wrap: with 4 used, n = -1 would make the sum
    // 3 and pass the bound. A null return is how a full arena shows itself to the renderers.
    if (n < 0 || s_used + size_t(n) > s_arena.size()) return nullptr;
    void* p = s_arena.data() + s_used;
    s_used += size_t(n);
    return p;
}

// A failed assertion here leaves just this helper; the calling test is marked failed but runs on.
void settings(const char* text) {
    platformRegisterConfig();
    ASSERT_EQ(pcApplyConfigArg(text, 1), 1) << text;
}

// Holds one converted model, one instance with zeroed runtime words, and a command buffer that the
// tests call the renderers on directly. The zeroed words matter: the flash starts invisible and
// both tube indexes start at 0 until a test writes them.
struct Special : ModelTest {
    Converted c = convertSpecial();
    std::vector<uint32_t> run = std::vector<uint32_t>(64, 0);
    ModelInstance inst{};
    std::vector<Mtxf> mtx = std::vector<Mtxf>(8);
    Mtxf base{};
    std::vector<Gfx> buf = std::vector<Gfx>(1024);
    ModelRenderContext ctx{};

    // Static because it initialises the first member, before the rest of the fixture exists. The
    // runtime-data indexes are assigned here, ahead of animInit and of every modelGetNodeRwData
    // call in the tests.
    static Converted convertSpecial() {
        const fixture::FxModelDesc d = fixture::fxSpecialModel();
        Converted k = convert(d, headerFor(d, fxs::kMatrices));
        modelCalculateRwDataLen(&k.header);
        return k;
    }
    void SetUp() override {
        g_frame_count_diag = 1;
        testsupport::clearSwitches({"HALVO_DROP_SHADOWS"});
        settings("Video.SunShadow=0");
        s_used = 0;
        set_vtxallocator(arenaAlloc);
        // The shadow is not drawn at alpha 0, so the fixture starts at full alpha and TearDown
        // puts it back to 0.
        modelSetShadowAlpha(255);
        animInit(&inst, &c.header, run.data());
        matrix_4x4_set_identity(&base);
        // The matrices are computed once for both passes. The second reset then hands each test an
        // untouched context, whatever the matrix step changed in it.
        reset(3);
        instcalcmatrices(&ctx, &inst);
        reset(3);
    }
    void TearDown() override {
        set_vtxallocator(nullptr);
        modelSetShadowAlpha(0);
        settings("Video.SunShadow=0");
        testsupport::clearSwitches({"HALVO_DROP_SHADOWS"});
        ModelTest::TearDown();
    }
    // Bit 0 of the flags is the opaque pass and bit 1 the translucent one; 3 asks for both. The
    // write position returns to the start of the buffer, but neither the old commands in it nor
    // s_used are cleared.
    void reset(uint32_t passFlags) {
        ctx = ModelRenderContext{};
        ctx.baseMtx = &base;
        ctx.mtxList = mtx.data();
        ctx.gdl = buf.data();
        ctx.gdlEnd = buf.data() + buf.size();
        ctx.passFlags = passFlags;
        ctx.zbufEnabled = 1;
    }
    ModelNode* n(uint32_t i) const { return c.node(i); }
    void* blob(uint32_t i) const { return c.at(c.layout.blobOffsets[i]); }
    uint8_t* file() const { return c.file.get(); }
    // Read through the instance, because the matrix commands expected from the renderers carry
    // these addresses.
    Mtxf* m(int i) const { return inst.renderPos + i; }
    size_t written() const { return size_t(ctx.gdl - buf.data()); }
    ModelRootRwData* root() { return static_cast<ModelRootRwData*>(modelGetNodeRwData(&inst, n(fxs::kHeader))); }
    // What texSelect writes for an image, mode, z-buffer flag and filter 2.
    std::vector<std::string> texCommands(ImageEntry* image, int mode) const {
        // The real texSelect runs into a scratch list, so the tests check where a renderer puts
        // the image commands and with which mode, without spelling out the commands themselves.
        std::vector<Gfx> t(128);
        Gfx* g = t.data();
        texSelect(&g, image, mode, 1, 2);
        return show(t.data(), g);
    }
    // The last four vertices the arena handed out.
    const GfxVertex* lastQuad() const { return s_arena.data() + s_used - 4; }
};

// The colour is taken as a reference to an array of four, which keeps its length, and is compared
// as a vector so that a mismatch prints all four bytes.
void expectVertex(const GfxVertex& v, int x, int y, int z, int s, int t, const uint8_t (&cn)[4], const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
    EXPECT_EQ(v.s, s);
    EXPECT_EQ(v.t, t);
    EXPECT_EQ(std::vector<uint8_t>(v.cn, v.cn + 4), std::vector<uint8_t>(cn, cn + 4));
}

} // namespace

// ---- Drop shadow ---------------------------------------------------------------------------------

TEST_F(Special, ShadowCommandsAndItsQuadAtHeightsAboveTheGround) {
    ModelNode* node = n(fxs::kShadow);
    auto* rec = static_cast<ModelNodeShadowRecord*>(node->data);
    ASSERT_NE(rec->image, nullptr);
    // Texture coordinates count 32 to the texel, and the far edge stops one short of the full
    // size: a width of 32 would give 1023.
    const int s = 32 * rec->image->width - 1, t = 32 * rec->image->height - 1;
    // The factor scales the shadow's half sizes and shrinks with height. At 400 it is 0: the same
    // commands are still written, with all four corners on the centre.
    const struct {
        float height, factor;
    } rows[] = {{40.0f, 1.25f}, {175.0f, 0.625f}, {400.0f, 0.0f}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.height);
        // The ground lies at 30 rather than 0, so a renderer that took the root's y for its height
        // would fail.
        root()->groundY = 30.0f;
        root()->rootPos.y = 30.0f + row.height;
        s_used = 0;
        reset(2);
        doshadow(&ctx, &inst, node);
        std::vector<std::string> want = {text(SEG(5, file()))};
        const std::vector<std::string> tex = texCommands(rec->image, 4);
        want.insert(want.end(), tex.begin(), tex.end());
        for (const Gfx& g : {CULLB, MTX(m(1)), VTX(0x04300040, s_arena.data()), QUAD}) want.push_back(text(g));
        EXPECT_EQ(show(buf.data(), ctx.gdl), want);
        // The scaled half size is truncated before it is added to the centre or taken from it,
        // which keeps the corners symmetric about the truncated centre.
        const int sx = int(fxs::kShadowHalfX * row.factor), sz = int(fxs::kShadowHalfZ * row.factor);
        const int cx = int(fxs::kShadowX), cz = int(fxs::kShadowZ);
        // With the z-buffer on, the quad lies 2 above the ground: a height of 40 gives y = -38,
        // and 175 gives -173.
        const int y = int(2.0f - row.height);
        const uint8_t white[4] = {255, 255, 255, 255};
        const GfxVertex* v = lastQuad();
        expectVertex(v[0], cx - sx, y, cz - sz, 0, 0, white, "corner 0");
        expectVertex(v[1], cx - sx, y, cz + sz, s, 0, white, "corner 1");
        expectVertex(v[2], cx + sx, y, cz + sz, s, t, white, "corner 2");
        expectVertex(v[3], cx + sx, y, cz - sz, 0, t, white, "corner 3");
    }

    // Without the z-buffer the quad sits at the ground itself; kinds 3 and 8 scale the alpha by the
    // colour word's top byte; the instance's scale divides the height.
    root()->rootPos.y = 30.0f + 100.0f;
    inst.scale = 2.0f;
    modelSetShadowAlpha(200);
    for (uint32_t kind : {3u, 8u, 5u}) {
        SCOPED_TRACE(kind);
        s_used = 0;
        reset(2);
        ctx.zbufEnabled = 0;
        ctx.renderModeKind = kind;
        ctx.colourWord = 0x80FFFFFF;
        doshadow(&ctx, &inst, node);
        // Stops the test if no quad was allocated, since lastQuad would then point before the
        // arena.
        ASSERT_EQ(s_used, 4u);
        // The height of 100 divided by the scale of 2 gives -50, with no lift of 2 added.
        EXPECT_EQ(lastQuad()[0].y, -50);
        // The top byte 0x80 is 128, so kinds 3 and 8 give 200 * 128 / 255 = 100 in whole numbers,
        // while kind 5 keeps 200.
        EXPECT_EQ(lastQuad()[2].cn[3], kind == 5 ? 200 : 200 * 128 / 255);
    }
}

TEST_F(Special, DropShadowSwitchSunShadowsAlphaAndPass) {
    const struct {
        const char* value; // null: unset
        bool drawn;
    } rows[] = {{nullptr, true}, {"0", false}, {"0ff", false}, {"1", true}, {"", true}, {"off", true}};
    // Of these values, the ones that start with the digit zero turn the shadow off, "0ff"
    // included; the word "off" leaves it on.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.value ? row.value : "(unset)");
        testsupport::ScopedSwitch sw("HALVO_DROP_SHADOWS", row.value);
        reset(2);
        doshadow(&ctx, &inst, n(fxs::kShadow));
        EXPECT_EQ(written() > 0, row.drawn);
    }
    // Each call starts a fresh list but keeps drawing from the same arena; the few quads of this
    // test fit well within its 256 vertices.
    auto drawn = [&](uint32_t pass) {
        reset(pass);
        doshadow(&ctx, &inst, n(fxs::kShadow));
        return written() > 0;
    };
    EXPECT_FALSE(drawn(1)); // opaque pass only
    settings("Video.SunShadow=1");
    EXPECT_TRUE(gfx_sun_shadow_active());
    EXPECT_FALSE(drawn(2));
    settings("Video.SunShadow=0");
    // The same call draws again once the setting is back, so the refusal before it came from the
    // sun shadow and not from some other state.
    EXPECT_TRUE(drawn(2));
    modelSetShadowAlpha(0);
    EXPECT_FALSE(drawn(2));
}

// ---- Muzzle flash --------------------------------------------------------------------------------

TEST_F(Special, MuzzleFlashIsDrawnOnlyWhileVisibleInTheTranslucentPass) {
    ModelNode* node = n(fxs::kFlash);
    for (uint32_t pass : {1u, 2u, 3u}) {
        reset(pass);
        dogfnegx(&ctx, &inst, node);
        EXPECT_EQ(written(), 0u) << pass;
    }
    // Visibility is a 16-bit value at the start of the node's runtime slot. It is copied in
    // bytewise because the storage is an array of 32-bit words.
    const int16_t one = 1;
    std::memcpy(modelGetNodeRwData(&inst, node), &one, sizeof one);
    reset(1);
    dogfnegx(&ctx, &inst, node);
    EXPECT_EQ(written(), 0u);
    reset(2);
    dogfnegx(&ctx, &inst, node);
    EXPECT_GT(written(), 0u);
}

TEST_F(Special, MuzzleFlashCornersAndTurnedTextureFromTheSeededGenerator) {
    ModelNode* node = n(fxs::kFlash);
    auto* rec = static_cast<ModelNodeGunfireRecord*>(node->data);
    const int16_t one = 1;
    std::memcpy(modelGetNodeRwData(&inst, node), &one, sizeof one);
    // The flash straight ahead of the eye with the node's axes as the view's: the eye looks along
    // the y axis' normal (a1 = pi/2) and against z (a2 = pi), so the quad stands in the x-y plane.
    matrix_4x4_set_identity(m(1));
    // With no rotation, this translation takes the flash position to (0, 0, -100) in view space.
    m(1)->m[3][0] = -fxs::kFlashPos[0];
    m(1)->m[3][1] = -fxs::kFlashPos[1];
    m(1)->m[3][2] = -fxs::kFlashPos[2] - 100.0f;

    // The two values are read ahead and the generator is seeded again, so the renderer draws the
    // same pair. Their order counts: the first sets the size, the second the turn.
    randomSetSeed(7);
    const uint32_t r1 = randomGetNext(), r2 = randomGetNext();
    randomSetSeed(7);
    reset(2);
    dogfnegx(&ctx, &inst, node);
    std::vector<std::string> want = {text(SEG(5, file()))};
    const std::vector<std::string> tex = texCommands(rec->image, 4);
    want.insert(want.end(), tex.begin(), tex.end());
    for (const Gfx& g : {CULLB, MTX(m(1)), VTX(0x04300040, s_arena.data()), QUAD}) want.push_back(text(g));
    EXPECT_EQ(show(buf.data(), ctx.gdl), want);

    // The low seven bits give a size factor from 0.75 (0) through 1.0 (64) to about 1.246 (127).
    const float k = float(r1 & 127) / 256.0f + 0.75f;
    const float x = fxs::kFlashPos[0], y = fxs::kFlashPos[1], z = fxs::kFlashPos[2];
    const float A = fxs::kFlashExtent[0] * k, hy = fxs::kFlashExtent[1] * k / 2;
    // px = -A / 2 and the other terms vanish: X0 - px = x, X0 + px = x - A.
    const int xl = int(x), xr = int(x - A), yd = int(y - hy), yu = int(y + hy), zz = int(z);
    const int w = rec->image->width;
    // The 16-bit cast leaves the low six bits of the draw, so the texture has 64 possible turns,
    // 1024 units apart in a circle of 65536.
    const uint16_t angle = uint16_t(r2 << 10);
    // 181/256 is close to 1/sqrt(2), so the radius is about half the diagonal of a square image in
    // texture units. For w = 32 the centre K is 512 and the radius about 723; at an eighth of a
    // turn both offsets come to about 512, and the quad's corners meet the image's corners.
    const int cc = w * coss(angle) * 181 >> 18, ss = w * sins(angle) * 181 >> 18, K = 16 * w;
    const uint8_t white[4] = {255, 255, 255, 255};
    const GfxVertex* v = lastQuad();
    // From one corner to the next, the offset from K makes a quarter turn: (-cc, -ss), (ss, -cc),
    // (cc, ss), (-ss, cc). A wrong sign or order would mirror or twist the texture.
    expectVertex(v[0], xl, yd, zz, K - cc, K - ss, white, "corner 0");
    expectVertex(v[1], xl, yu, zz, K + ss, K - cc, white, "corner 1");
    expectVertex(v[2], xr, yu, zz, K + cc, K + ss, white, "corner 2");
    expectVertex(v[3], xr, yd, zz, K - ss, K + cc, white, "corner 3");
}

// ---- Tube ----------------------------------------------------------------------------------------

TEST_F(Special, TubeSeamTakesThePartnersSegmentByTheIndexGap) {
    // The gap h is e - d wrapped into 0 to 15, so e = 5 with d = 12 gives 9. Measured the short
    // way round, the rows with a gap of 3 or less take the partner's pair mirrored, and those with
    // 5 or more take it in order.
    const struct {
        int32_t e, d;
        int32_t seamSegment;
        bool mirrored;
    } rows[] = {
        {5, 2, 3, true},    // h = 3
        {7, 2, 1, false},   // h = 5: d - (8 - 5) / 2
        {5, 5, 5, true},    // h = 0
        {13, 5, 5, false},  // h = 8
        {5, 12, 12, false}, // h = 9
        {13, 2, 3, false},  // h = 11: d + 5 - 4
        {0, 2, 1, true},    // h = 14
        {21, 18, 3, true},  // indexes taken modulo the segment count: h = 3
    };
    ModelNode* tube = n(fxs::kTube);
    const auto* rec = static_cast<ModelNodeOp07Record*>(tube->data);
    // The file's image record is big-endian, so the number is swapped into a host-side entry,
    // while the eight bytes after it are copied in file order. texCommands needs such an entry to
    // produce the expected commands.
    ImageEntry image{};
    const uint8_t* imgRec = static_cast<const uint8_t*>(rec->pointerB);
    image.texturenum = bigendian::read32(imgRec);
    std::memcpy(reinterpret_cast<uint8_t*>(&image) + 4, imgRec + 4, 8);
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << "e=" << row.e << " d=" << row.d);
        std::memcpy(modelGetNodeRwData(&inst, tube), &row.e, 4);
        std::memcpy(modelGetNodeRwData(&inst, n(fxs::kPartner)), &row.d, 4);
        s_used = 0;
        reset(1);
        dotube(&ctx, &inst, tube);
        std::vector<std::string> want = {text(SEG(5, file()))};
        const std::vector<std::string> tex = texCommands(&image, 1);
        want.insert(want.end(), tex.begin(), tex.end());
        // One triangle spans two matrices: its first two vertices, the seam, are loaded under the
        // partner's matrix and the rest under the tube's own. The second load starts at slot 2 and
        // at the arena's third vertex, so it leaves the seam in place.
        for (const Gfx& g : {MTX(m(2)), VTX(0x04100020, s_arena.data()), MTX(m(1)),
                             VTX(0x04120020, s_arena.data() + 2), Gfx{0xBF000000, 0x0A14}})
            want.push_back(text(g));
        EXPECT_EQ(show(buf.data(), ctx.gdl), want);

        // Seam positions from the partner's pair, texture and colour from the tube's own vertices.
        const int32_t u = fxs::kTubeLoad * (row.e % fxs::kSegments);
        // The partner's vertices go in pairs, one pair to a segment. For e = 5, d = 2 the seam
        // segment is 3, so p = 6 and the mirrored seam takes vertices 7 then 6; for e = 7, d = 2
        // it takes 2 then 3.
        const int32_t p = 2 * row.seamSegment;
        for (int j = 0; j < 2; ++j) {
            const int32_t from = p + (row.mirrored ? 1 - j : j);
            const int32_t own = u + j;
            // The fixture derives the colour from the vertex number, so a colour taken from the
            // partner or from another segment shows up as a mismatch.
            const uint8_t cn[4] = {uint8_t(own), uint8_t(own + 1), uint8_t(own + 2), 255};
            expectVertex(s_arena[j], fxs::kPartnerX + from, -from, 5 * from, own, -own, cn, "seam");
        }
        for (int j = 2; j < 4; ++j) {
            const int32_t own = u + j;
            const uint8_t cn[4] = {uint8_t(own), uint8_t(own + 1), uint8_t(own + 2), 255};
            expectVertex(s_arena[j], fxs::kTubeX + own, 2 * own, 3 * own, own, -own, cn, "rest");
        }
    }
}

TEST_F(Special, TubeDrawsThroughTheWalkOnlyWithRuntimeDataInTheOpaquePass) {
    const int32_t e = 5, d = 2;
    std::memcpy(modelGetNodeRwData(&inst, n(fxs::kTube)), &e, 4);
    std::memcpy(modelGetNodeRwData(&inst, n(fxs::kPartner)), &d, 4);
    // Looks for the first word of the two-vertex seam load, which serves as the mark that the tube
    // was drawn somewhere in the walk's output.
    auto hasSeamLoad = [&]() {
        for (const Gfx* g = buf.data(); g < ctx.gdl; ++g)
            if (g->w0 == 0x04100020) return true;
        return false;
    };
    reset(1);
    subdraw(&ctx, &inst);
    EXPECT_TRUE(hasSeamLoad());
    reset(2);
    subdraw(&ctx, &inst);
    EXPECT_FALSE(hasSeamLoad());

    ModelInstance bare{};
    modelInit(&bare, &c.header, nullptr);
    // The bare instance borrows the computed matrices, so what it lacks for the tube is its
    // runtime data.
    bare.renderPos = inst.renderPos;
    reset(1);
    subdraw(&ctx, &bare);
    EXPECT_FALSE(hasSeamLoad());
}

TEST_F(Special, TubeWithDataPastTheFileEndsWithOneLinePerModel) {
    ModelNode* tube = n(fxs::kTube);
    const int32_t e = 5, d = 2;
    std::memcpy(modelGetNodeRwData(&inst, tube), &e, 4);
    std::memcpy(modelGetNodeRwData(&inst, n(fxs::kPartner)), &d, 4);
    auto* rec = static_cast<ModelNodeOp07Record*>(tube->data);
    gameReset();
    // Segment 5's vertex command names a first vertex far past the file.
    uint8_t* cmd = static_cast<uint8_t*>(rec->entries[5].pointer) + 2;
    bigendian::write16(cmd + 2, 0x7FFF);
    testing::internal::CaptureStderr();
    // Two frames, and the wrapped index after them, make three failing draws against which the
    // single reported line is counted.
    for (int frame = 0; frame < 2; ++frame) {
        s_used = 0;
        reset(1);
        dotube(&ctx, &inst, tube);
        // The image is selected, then the tube stops at the bad command.
        for (const Gfx* g = buf.data(); g < ctx.gdl; ++g) EXPECT_NE(g->w0 >> 24, 0x01u) << text(*g);
        // No vertices were taken, so the range is checked before the arena is asked for space.
        EXPECT_EQ(s_used, 0u);
    }
    // A segment index past the table is taken modulo its count: 21 is segment 5 again.
    const int32_t wrapped = 21;
    std::memcpy(modelGetNodeRwData(&inst, tube), &wrapped, 4);
    reset(1);
    dotube(&ctx, &inst, tube);
    EXPECT_EQ(s_used, 0u);
    const std::string text = testing::internal::GetCapturedStderr();
    auto err = [&]() -> const std::string& { return text; };
    // (The texture pool of this test has no room for the image: its own lines are not counted.)
    std::string lines;
    // Keeps the lines that begin with the 14 characters of this renderer's prefix, each with its
    // newline. Text after the last newline is not looked at.
    for (size_t at = 0, end; (end = err().find('\n', at)) != std::string::npos; at = end + 1)
        if (err().compare(at, 14, "[MODEL] dotube") == 0) lines += err().substr(at, end + 1 - at);
    EXPECT_EQ(lines, "[MODEL] dotube: vertices outside the file in segment 5 of <unnamed>: tube not drawn\n");
}

// ---- Rotating texture ----------------------------------------------------------------------------

TEST_F(Special, RotatingTextureScalesAndTurnsEachQuadFromTheSeededGenerator) {
    // A seed whose two quads draw one non-negative and one negative second value.
    uint64_t seed = 1;
    // Three values for each quad, in the order they are drawn: the turn, the direction and the
    // shrink.
    uint32_t draws[fxs::kQuads][3];
    for (;; ++seed) {
        randomSetSeed(seed);
        for (auto& q : draws)
            for (uint32_t& r : q) r = randomGetNext();
        // The sign of the second value chooses between two vertex orders, so a seed that gives one
        // of each covers both in a single draw. The assertion below keeps the search from running
        // forever.
        if (int32_t(draws[0][1]) >= 0 && int32_t(draws[1][1]) < 0) break;
        ASSERT_LT(seed, 1000u);
    }
    // The search has used up the sequence; seeding again makes the renderer draw the values just
    // recorded.
    randomSetSeed(seed);
    ModelNode* node = n(fxs::kPrimary);
    reset(2);
    dorottex(&ctx, node);
    // The stored list is called as it is. It meets the altered vertices because segment 4 points
    // at the arena copy rather than at the file.
    const std::vector<std::string> want = {text(SEG(4, s_arena.data())), text(SEG(5, file())),
                                           text(Gfx{0xF8000000, 0}), text(Gfx{0x06000000, ptrModelSpecial(blob(fxs::kPrimaryList))})};
    EXPECT_EQ(show(buf.data(), ctx.gdl), want);
    EXPECT_EQ(gfx_segment_table[4], reinterpret_cast<uintptr_t>(s_arena.data()));
    ASSERT_EQ(s_used, size_t(4 * fxs::kQuads));

    // The copies stay in the file's byte order, so they are read as big-endian bytes and not
    // through GfxVertex fields.
    const auto* out = reinterpret_cast<const uint8_t*>(s_arena.data());
    for (int q = 0; q < fxs::kQuads; ++q) {
        const uint16_t angle = uint16_t(draws[q][0] << 10);
        // 5792 is 32 * 181: the flash's formula for an image 32 wide, with the centre at 512.
        const int c = coss(angle) * 5792 >> 18, s = sins(angle) * 5792 >> 18;
        // The factor in 1/65536 steps runs from 49153 to 65536, so a quad shrinks to no less than
        // about three quarters and never grows.
        const int64_t g = 65536 - (draws[q][2] & 0x3FFF);
        const bool forward = int32_t(draws[q][1]) >= 0;
        const int tc[4][2] = {{512 - c, 512 - s}, {512 + s, 512 - c}, {512 + c, 512 + s}, {512 - s, 512 + c}};
        for (int v = 0; v < 4; ++v) {
            SCOPED_TRACE(testing::Message() << "quad " << q << " vertex " << v);
            const uint8_t* o = out + 64 * q + 16 * v;
            // With a negative draw the positions move on by one within the quad while flag and
            // colour stay: in quad 1, vertex 0 takes the position of fixture vertex 5 and vertex 3
            // that of vertex 4.
            const int src = 4 * q + (forward ? v : (v + 1) % 4); // fixture vertex of the position
            const int own = 4 * q + v;                           // of the flag and colour
            const int64_t pos[3] = {100 * (src + 1), -50 * (src + 1), 25 * src};
            // The product is shifted, not divided, so negative coordinates round down: -50 at the
            // smallest factor gives -38, where division would give -37.
            for (int k = 0; k < 3; ++k) EXPECT_EQ(int16_t(bigendian::read16(o + 2 * k)), int16_t(pos[k] * g >> 16));
            EXPECT_EQ(bigendian::read16(o + 6), own);
            EXPECT_EQ(int16_t(bigendian::read16(o + 8)), tc[v][0]);
            EXPECT_EQ(int16_t(bigendian::read16(o + 10)), tc[v][1]);
            EXPECT_EQ(bigendian::read32(o + 12), uint32_t(own) << 24 | uint32_t(16 * own) << 16 |
                                                     uint32_t(255 - own) << 8 | 128);
        }
    }
}

TEST_F(Special, RotatingTextureOnlyInTheTranslucentPassAndNeverWhenSuppressed) {
    ModelNode* node = n(fxs::kPrimary);
    reset(1);
    dorottex(&ctx, node);
    EXPECT_EQ(written(), 0u);
    reset(2);
    ctx.suppressDraw = 1;
    dorottex(&ctx, node);
    EXPECT_EQ(written(), 0u);
    // An empty arena draws nothing either.
    s_used = s_arena.size();
    reset(2);
    dorottex(&ctx, node);
    EXPECT_EQ(written(), 0u);
}

// ---- Without a vertex allocator ------------------------------------------------------------------

TEST_F(Special, WithoutAVertexAllocatorNothingIsDrawn) {
    // The flash is made visible and both passes are asked for below, so neither of those
    // conditions can be what stops the drawing.
    const int16_t one = 1;
    std::memcpy(modelGetNodeRwData(&inst, n(fxs::kFlash)), &one, sizeof one);
    set_vtxallocator(nullptr);
    reset(3);
    doshadow(&ctx, &inst, n(fxs::kShadow));
    dogfnegx(&ctx, &inst, n(fxs::kFlash));
    dotube(&ctx, &inst, n(fxs::kTube));
    dorottex(&ctx, n(fxs::kPrimary));
    // The message is built just when the check fails, and then at least one command exists for
    // front() to return.
    EXPECT_EQ(written(), 0u) << show(buf.data(), ctx.gdl).front();
}

// ---- The context's end ---------------------------------------------------------------------------

TEST_F(Special, RenderersStopAtTheContextsEnd) {
    const int16_t one = 1;
    std::memcpy(modelGetNodeRwData(&inst, n(fxs::kFlash)), &one, sizeof one);
    // Room for none, one or three commands makes the lists end at the very start or part way
    // through.
    for (size_t room : {0u, 1u, 3u}) {
        SCOPED_TRACE(room);
        reset(2);
        // Every command is set to a marker, so a write past the end shows in the first one beyond
        // it. The size does not change, so the storage and the pointers that reset put into the
        // context stay valid.
        buf.assign(buf.size(), Gfx{0xDEAD, 0xBEEF});
        ctx.gdlEnd = buf.data() + room;
        testing::internal::CaptureStderr();
        doshadow(&ctx, &inst, n(fxs::kShadow));
        dogfnegx(&ctx, &inst, n(fxs::kFlash));
        dorottex(&ctx, n(fxs::kPrimary));
        testing::internal::GetCapturedStderr();
        // The three renderers together fill the room exactly: they write up to the end and stop
        // there, without dropping a list that does not fit whole.
        EXPECT_EQ(written(), room);
        EXPECT_EQ(text(buf[room]), text(Gfx{0xDEAD, 0xBEEF}));
        ++g_frame_count_diag;
    }
}
