// decor_test.cpp -- decor set files, model conversion and the commands the decor adds to a view.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "game/boss/boss.h"
#include "game/decor/decor.h"
#include "game/decor/decor_local.h"
#include "game/dyn/dyn.h"
#include "game/fog/fog.h"
#include "game/player/player.h"
#include "platform/config/settings_storage.h"
#include "renderer/gfx_public.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_tmem.h"
#include "support/boot_fixture.h"
#include "support/decor_models.h"
#include "support/player_standin.h"
#include "support/switches.h"
#include "support/temp_dir.h"

namespace {

using testsupport::DecorFileKind;
using testsupport::DecorPrimSpec;

// Writes small models, textures and set files into a temporary folder, loads them, and checks the
// resulting counts, vertices and warnings, then the commands drawn from them. The Decor fixture
// loads a set by its slug straight into g_decorLevel, while DecorDraw prepares a player, a view, a
// list buffer and a stage number and lets decorRender do the loading. All of them share that one
// global level, so it is reset around each test and freed before a test loads another set by hand.
// Messages go to standard error, which load and draw capture into err afresh on each call.
struct Decor : testing::Test {
    testsupport::TempDir dir;
    std::string err;

    void SetUp() override {
        decorReset();
        // Each image probes one rule: 64 x 64 is exactly the 4096 texels allowed, 128 x 64 is a
        // power of two both ways but has 8192, and 48 x 48 has few enough texels but is no power
        // of two.
        ASSERT_TRUE(testsupport::writeDecorPng((dir / "t64.png").string(), 64, 64, 0x20C040FF));
        ASSERT_TRUE(testsupport::writeDecorPng((dir / "t128x64.png").string(), 128, 64, 0xFFFFFFFF));
        ASSERT_TRUE(testsupport::writeDecorPng((dir / "t48.png").string(), 48, 48, 0xFFFFFFFF));
    }
    void TearDown() override { decorReset(); }
    void model(const std::string& name, const std::vector<DecorPrimSpec>& prims,
               DecorFileKind kind = DecorFileKind::GltfExternalBin) {
        // ASSERT returns from the function it stands in, so a failed write ends this helper and
        // marks the test failed, but the test itself runs on.
        ASSERT_TRUE(testsupport::writeDecorModel((dir / name).string(), prims, kind));
    }
    void setFile(const std::string& slug, const std::string& text) {
        ASSERT_TRUE(testsupport::writeFile(dir / (slug + ".decor.txt"), text));
    }
    // Does not free what g_decorLevel already holds; a test that loads more than once calls
    // decorAssetsFree first.
    int32_t load(const std::string& slug) {
        testing::internal::CaptureStderr();
        const int32_t r = decorAssetsLoadLevel(dir.str().c_str(), slug.c_str(), &g_decorLevel);
        err = testing::internal::GetCapturedStderr();
        return r;
    }
    static int count(const std::string& text, const std::string& what) {
        int n = 0;
        for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
        return n;
    }
};

TEST_F(Decor, SetFileLinesAreReadAsWritten) {
    model("a.gltf", {testsupport::decorSeparateTriangles(2, "t64.png")});
    model("b.glb", {testsupport::decorSeparateTriangles(1, "t64.png")}, DecorFileKind::Glb);
    model("c.gltf", {testsupport::decorSeparateTriangles(1, "t64.png")}, DecorFileKind::GltfDataUri);
    struct Case {
        // The triangle figure counts every placement, so a two-triangle model placed twice gives
        // 4. Lines are taken in order: a place line ahead of its model line stays unresolved. A
        // null warning means that no message is looked for.
        const char* text;
        int models, instances, triangles;
        const char* warning;
    } cases[] = {
        {"# comment\n\n  model a a.gltf\nplace a 1 2 3 90 1\n", 1, 1, 2, nullptr},
        {"model a a.gltf modern\nplace a 0 0 0 0 1\n", 1, 1, 2, nullptr},
        {"model a a.gltf other\nplace a 0 0 0 0 1\nplace a 0 0 0 0 1\n", 1, 2, 4, nullptr},
        {"model b b.glb\nmodel c c.gltf\nplace b 0 0 0 0 1\nplace c 0 0 0 0 1\n", 2, 2, 2, nullptr},
        {"place a 0 0 0 0 1\nmodel a a.gltf\n", 1, 0, 0, "place references unknown model: a"},
        {"model x missing.gltf\nplace x 0 0 0 0 1\n", 0, 0, 0, "place references unknown model: x"},
        {"model a\n", 0, 0, 0, "bad model line: model a\n"},
        {"model a a.gltf\nplace a 1 2 3\n", 1, 0, 0, "bad place line: place a 1 2 3\n"},
        {"Model a a.gltf\nfrobnicate\n", 0, 0, 0, nullptr},
    };
    for (const Case& c : cases) {
        decorAssetsFree(&g_decorLevel);
        setFile("s", c.text);
        load("s");
        SCOPED_TRACE(c.text);
        EXPECT_EQ(g_decorLevel.modelCount, c.models);
        EXPECT_EQ(g_decorLevel.instanceCount, c.instances);
        EXPECT_EQ(g_decorLevel.triangleTotal, c.triangles);
        if (c.warning) { EXPECT_NE(err.find(c.warning), std::string::npos) << err; }
        char summary[256];
        // The summary is expected for every case, including those that end with no models at all.
        std::snprintf(summary, sizeof summary, "[DECOR] %s/s.decor.txt: %d model(s), %d instance(s), %d triangles/frame\n",
                      dir.str().c_str(), c.models, c.instances, c.triangles);
        EXPECT_NE(err.find(summary), std::string::npos) << err;
    }
}

TEST_F(Decor, ExtraModelsAndPlacesWarnOncePerLine) {
    model("a.gltf", {testsupport::decorSeparateTriangles(1, "t64.png")});
    std::string text;
    // Repeating a name is not refused: each line takes a slot of its own until 16 are used, which
    // leaves one line over. Of the 98 places, 96 fit and two are left over, hence one and two
    // warnings below.
    for (int i = 0; i < 17; i++) text += "model a a.gltf\n";
    for (int i = 0; i < 98; i++) text += "place a 0 0 0 0 1\n";
    setFile("s", text);
    EXPECT_EQ(load("s"), 1);
    EXPECT_EQ(g_decorLevel.modelCount, 16);
    EXPECT_EQ(g_decorLevel.instanceCount, 96);
    EXPECT_EQ(count(err, "too many models; extra ignored"), 1);
    EXPECT_EQ(count(err, "too many instances; extra ignored"), 2);
}

// An absent set file is silent, unlike one that exists but cannot be read, which gets a warning in
// the next test.
TEST_F(Decor, MissingSetFileReadsNothingAndSaysNothing) {
    EXPECT_EQ(load("nowhere"), 0);
    EXPECT_EQ(err, "");
}

// A FIFO, device or folder named as the set, a model, its buffer or a texture is refused at once with
// one line naming it and why, where reading it would wait for a writer that never comes.
TEST_F(Decor, FilesThatAreNotRegularAreRefusedWithOneLineAndNeverWaitedOn) {
    ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
    std::filesystem::create_directory(dir / "folder");
    model("good.gltf", {testsupport::decorSeparateTriangles(1, "t64.png")});
    ASSERT_EQ(mkfifo((dir / "pipe.png").c_str(), 0600), 0);
    model("texpipe.gltf", {testsupport::decorSeparateTriangles(1, "pipe.png")});
    model("binpipe.gltf", {testsupport::decorSeparateTriangles(1, "t64.png")});
    // Writing the model also wrote a real buffer file under this name, which has to go before
    // mkfifo can create the pipe there.
    std::filesystem::remove(dir / "binpipe.bin");
    ASSERT_EQ(mkfifo((dir / "binpipe.bin").c_str(), 0600), 0);
    struct Case {
        // The warning must name the file that could not be read, which for the last two cases is
        // the model's buffer or texture and not the file on the model line.
        std::string set, named;
        const char* reason;
    } cases[] = {
        {"model m pipe\n", "pipe", "not a regular file"},
        {"model m folder\n", "folder", "Is a directory"},
        {"model m binpipe.gltf\n", "binpipe.bin", "not a regular file"},
        {"model m texpipe.gltf\n", "pipe.png", "not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.set);
        decorAssetsFree(&g_decorLevel);
        // A sound model follows the bad one in the same set, so the return of 1 and the single
        // instance show that loading carries on after a refusal.
        setFile("s", c.set + "model g good.gltf\nplace m 0 0 0 0 1\nplace g 0 0 0 0 1\n");
        EXPECT_EQ(load("s"), 1);
        EXPECT_EQ(count(err, "[DECOR] WARN cannot read (" + std::string(c.reason) + "): " + (dir / c.named).string() +
                                 "\n"),
                  1)
            << err;
        // A refused file must stop at the read: passing it on to the parser would add a second
        // message for the same cause.
        EXPECT_EQ(count(err, "glb parse failed"), 0) << err;
        EXPECT_EQ(g_decorLevel.instanceCount, 1); // the good model still stands
    }
    // Here the set file itself is the pipe or folder, found through its slug.
    for (const char* set : {"pipe", "folder"}) {
        SCOPED_TRACE(set);
        decorAssetsFree(&g_decorLevel);
        std::filesystem::remove(dir / (std::string(set) + ".decor.txt"));
        if (std::string(set) == "pipe") ASSERT_EQ(mkfifo((dir / "pipe.decor.txt").c_str(), 0600), 0);
        else std::filesystem::create_directory(dir / "folder.decor.txt");
        EXPECT_EQ(load(set), 0);
        EXPECT_EQ(count(err, "[DECOR] WARN cannot read ("), 1) << err;
        // The path appears once, in the warning, so no summary line, which would also hold the
        // path, follows a set that could not be read.
        EXPECT_EQ(count(err, (dir / (std::string(set) + ".decor.txt")).string()), 1) << err;
    }
}

TEST_F(Decor, TexturesMustBePowerOfTwoWithinTheTexelLimit) {
    struct Case {
        const char* uri;
        bool accepted;
    } cases[] = {{"t64.png", true}, {"t128x64.png", false}, {"t48.png", false}, {"absent.png", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        decorAssetsFree(&g_decorLevel);
        // The second primitive has a usable texture in every case, so the model loads regardless
        // and its batch count shows whether the first one was taken.
        model("m.gltf", {testsupport::decorSeparateTriangles(1, c.uri), testsupport::decorSeparateTriangles(1, "t64.png")});
        setFile("s", "model m m.gltf\nplace m 0 0 0 0 1\n");
        load("s");
        ASSERT_EQ(g_decorLevel.modelCount, 1);
        EXPECT_EQ(g_decorLevel.models[0].batchCount, c.accepted ? 2 : 1);
        if (!c.accepted) {
            EXPECT_NE(err.find("primitive has no usable texture; skipped"), std::string::npos) << err;
            // The size message needs an image to measure, so the absent file gets just the general
            // one.
            const bool pow2 = std::string(c.uri) != "absent.png";
            EXPECT_EQ(err.find("texture must be pow2 with <= 4096 texels (e.g. 64x64)") != std::string::npos, pow2) << err;
        }
    }
    // The last case dropped the absent texture, so the first slot holds t64.png.
    const DecorTexture& t = g_decorLevel.models[0].textures[0];
    ASSERT_EQ(t.width, 64);
    // 0x20C040FF as 5-5-5-1: red 4, green 24, blue 8, alpha 1, stored big-endian.
    const uint16_t v = (4 << 11) | (24 << 6) | (8 << 1) | 1;
    const uint8_t* b = reinterpret_cast<const uint8_t*>(t.pixels);
    EXPECT_EQ(b[0], v >> 8);
    EXPECT_EQ(b[1], v & 0xFF);
    // The renderer loads texels only from memory it knows.
    GfxSourceRegion region{};
    EXPECT_TRUE(gfx_tmem_source_region(reinterpret_cast<uintptr_t>(t.pixels), &region));
}

TEST_F(Decor, PrimitiveOfMoreThan64kVerticesIsSkipped) {
    // Indices of 16 bits reach 0 to 65535, so 65536 vertices is the most a primitive can have.
    for (int n : {65536, 65537}) {
        SCOPED_TRACE(n);
        decorAssetsFree(&g_decorLevel);
        DecorPrimSpec big = testsupport::decorSeparateTriangles(1, "t64.png");
        // Padding adds vertices that no triangle uses: the primitive still draws one triangle, and
        // its vertex count alone decides.
        big.positions.resize(static_cast<size_t>(n) * 3, 0.25f);
        big.uvs.resize(static_cast<size_t>(n) * 2, 0.0f);
        model("big.gltf", {big, testsupport::decorSeparateTriangles(1, "t64.png")});
        setFile("s", "model m big.gltf\nplace m 0 0 0 0 1\n");
        load("s");
        ASSERT_EQ(g_decorLevel.modelCount, 1);
        EXPECT_EQ(g_decorLevel.models[0].batchCount, n == 65536 ? 2 : 1);
        EXPECT_EQ(err.find("primitive exceeds 64k vertices; skipped") != std::string::npos, n == 65537) << err;
    }
}

TEST_F(Decor, PathsOutsideTheFolderAreRefused) {
    testsupport::TempDir outside;
    ASSERT_TRUE(testsupport::writeDecorPng((outside / "t64.png").string(), 64, 64, 0xFFFFFFFF));
    ASSERT_TRUE(testsupport::writeDecorModel((outside / "m.gltf").string(),
                                             {testsupport::decorSeparateTriangles(1, "t64.png")},
                                             DecorFileKind::GltfExternalBin));
    std::filesystem::create_directory(dir / "sub");
    // The links have ordinary names inside the folder but lead out of it, so a check of the
    // written path alone would let them through.
    std::filesystem::create_symlink(outside / "m.gltf", dir / "link.gltf");
    std::filesystem::create_symlink(outside / "t64.png", dir / "linkt.png");
    model("inner.gltf", {testsupport::decorSeparateTriangles(1, "linkt.png")});
    // In turn: a step up to the parent, an absolute path, a linked model, and a model inside the
    // folder whose texture is a link. The last loses its one primitive, so no model is left there
    // either.
    const std::string cases[] = {"model m ../m.gltf\n", "model m " + (outside / "m.gltf").string() + "\n",
                                 "model m link.gltf\n", "model m inner.gltf\n"};
    for (const std::string& line : cases) {
        SCOPED_TRACE(line);
        decorAssetsFree(&g_decorLevel);
        setFile("s", line + "place m 0 0 0 0 1\n");
        EXPECT_EQ(load("s"), 0);
        EXPECT_EQ(g_decorLevel.modelCount, 0);
        EXPECT_NE(err.find("outside the decor folder; refused"), std::string::npos) << err;
    }
}

TEST_F(Decor, TrianglesPackIntoSegmentsOfSixteenVertices) {
    DecorPrimSpec bad = testsupport::decorSeparateTriangles(2, "t64.png");
    // Two separate triangles use vertices 0 to 5. One bad index costs the whole primitive, its
    // good first triangle included, which is why two batches remain of three.
    bad.indices[4] = 6; // one past the primitive's vertices
    model("m.gltf", {testsupport::decorSeparateTriangles(6, "t64.png"), testsupport::decorStrip(20, "t64.png"), bad});
    setFile("s", "model m m.gltf\nplace m 0 0 0 0 1\n");
    load("s");
    ASSERT_EQ(g_decorLevel.modelCount, 1);
    const DecorModel& m = g_decorLevel.models[0];
    EXPECT_NE(err.find("index out of range; skipped"), std::string::npos) << err;
    ASSERT_EQ(m.batchCount, 2);
    const DecorBatch& six = m.batches[0];
    // Six separate triangles need 18 vertices. Five take 15, and the sixth would make 18, over the
    // limit of 16, so it opens a second segment with its own 3.
    ASSERT_EQ(six.segmentCount, 2);
    EXPECT_EQ(six.segments[0].vertexCount, 15);
    EXPECT_EQ(six.segments[0].triangleCount, 5);
    EXPECT_EQ(six.segments[1].vertexCount, 3);
    const uint8_t fifth[3] = {12, 13, 14};
    // Triangles are stored three bytes each, so the fifth begins at byte 12.
    EXPECT_EQ(std::memcmp(six.segments[0].triangles + 12, fifth, 3), 0);
    const DecorBatch& strip = m.batches[1];
    // Neighbouring triangles of a strip share vertices, so 16 vertices hold 14 triangles. The
    // strip of 20 has 18 in all, which leaves 4 for the second segment.
    ASSERT_EQ(strip.segmentCount, 2);
    EXPECT_EQ(strip.segments[0].vertexCount, 16);
    EXPECT_EQ(strip.segments[0].triangleCount, 14);
    EXPECT_EQ(strip.segments[1].triangleCount, 4);
    // The largest coordinate (the strip's 9) quantises to 30000; u 0.5 on 64 texels is 32 texels in 1/32 units.
    EXPECT_FLOAT_EQ(m.quant, 30000.0f / 9);
    // One scale serves the whole model, so the strip's 9 also sets it for this batch: x 5 becomes
    // 5 * 30000 / 9 = 16666.7, rounded to 16667.
    EXPECT_EQ(six.segments[1].vertices[0].x, 16667);
    EXPECT_EQ(six.segments[0].vertices[1].s, 1024);
    EXPECT_EQ(six.segments[0].vertices[1].t, 512);
    uintptr_t end = 0;
    EXPECT_TRUE(gfx_addr_in_pc_vertex_region(reinterpret_cast<uintptr_t>(m.vertices), &end));
}

// A NaN coordinate in the buffer reads as 0 (the sanitizer build stops on converting it as it stands);
// the vertex's other coordinates are kept.
TEST_F(Decor, CoordinatesThatAreNotNumbersReadAsZero) {
    DecorPrimSpec p = testsupport::decorSeparateTriangles(1, "t64.png");
    p.positions[3] = std::numeric_limits<float>::quiet_NaN(); // vertex 1's x
    p.uvs[2] = std::numeric_limits<float>::quiet_NaN();       // vertex 1's u
    model("m.gltf", {p});
    setFile("s", "model m m.gltf\nplace m 0 0 0 0 1\n");
    load("s");
    ASSERT_EQ(g_decorLevel.modelCount, 1);
    const DecorModel& m = g_decorLevel.models[0];
    ASSERT_EQ(m.batchCount, 1);
    const GfxVertex& v = m.batches[0].segments[0].vertices[1];
    EXPECT_EQ(v.x, 0);
    EXPECT_EQ(v.s, 0);
    EXPECT_EQ(v.y, std::lround(m.quant)); // y is 1
    EXPECT_EQ(v.t, 512);
}

// Drawing: a stage with a slug, a view with its matrices and a display-list half of known room.
struct DecorDraw : Decor {
    // The fixture owns the command storage, and the whole of it counts as room unless a test
    // starts drawing further in.
    std::vector<Gfx> list = std::vector<Gfx>(40000);
    Mtxf w2c{};
    void SetUp() override {
        // The base set-up comes first: it clears the decor state and writes the textures that the
        // models below refer to.
        Decor::SetUp();
        testsupport::playerViewStandInReset();
        ASSERT_TRUE(testsupport::freshPool());
        reset_play_data_ptrs();
        init_player_data_ptrs_construct_viewports(1);
        set_cur_player(0);
        // Hands over the address of a zeroed matrix. That is enough here, as the tests look at
        // which commands are written and not at where things appear; with a null address nothing
        // is drawn.
        set_TAVOdata_field_10E0(&w2c);
        g_GfxBuffers[0] = list.data();
        g_GfxBuffers[1] = list.data() + list.size();
        g_GfxActiveBufferIndex = 0;
        g_pcSceneDecor = 1;
        std::snprintf(g_pcSceneDecorDir, sizeof g_pcSceneDecorDir, "%s", dir.str().c_str());
        g_StageNum = 34; // "facility"
    }
    void TearDown() override {
        g_pcSceneDecor = 0;
        // The list dies with the fixture, so the global pointers into it are cleared first.
        g_GfxBuffers[0] = g_GfxBuffers[1] = nullptr;
        Decor::TearDown();
    }
    std::vector<Gfx> draw(Gfx* at = nullptr) {
        // With no argument, drawing starts at the head of the list and has all its room; a later
        // start leaves less. The commands are copied out, so another draw may overwrite them, and
        // an empty result means that the end came back equal to the start.
        Gfx* start = at ? at : list.data();
        testing::internal::CaptureStderr();
        Gfx* end = decorRender(start);
        err = testing::internal::GetCapturedStderr();
        return std::vector<Gfx>(start, end);
    }
    static int ops(const std::vector<Gfx>& g, uint32_t w0Mask, uint32_t w0) {
        int n = 0;
        // Compares the low 32 bits of the first word. A full mask picks out one exact command,
        // while 0xFF000000 picks out every command with that opcode.
        for (const Gfx& c : g) n += (uint32_t(c.w0) & w0Mask) == w0;
        return n;
    }
};

TEST_F(DecorDraw, TwoBatchesPlacedThreeTimesLoadTexturesTwiceAndVerticesSixTimes) {
    model("m.gltf", {testsupport::decorSeparateTriangles(5, "t64.png"), testsupport::decorSeparateTriangles(1, "t64.png")});
    setFile("facility", "model m m.gltf\nplace m 0 0 0 0 1\nplace m 1 0 0 90 2\nplace m 2 0 0 0 1\n");
    const std::vector<Gfx> g = draw();
    EXPECT_NE(err.find("1 model(s), 3 instance(s), 18 triangles/frame"), std::string::npos) << err;
    // A texture is loaded once per batch and then used for all three placements, while vertices
    // are loaded for each batch at each placement: 2 * 3 = 6. Reloading the texture for each
    // placement would give 6 here too.
    EXPECT_EQ(ops(g, 0xFFFFFFFF, 0xFD100000), 2);
    EXPECT_EQ(ops(g, 0xFF000000, 0x04000000), 6);
    EXPECT_EQ(ops(g, 0xFFFFFFFF, 0x010A0040), 6);
    // The five-triangle segment: one vertex load of 15, then three commands, the last twice the fifth.
    size_t v = 0;
    while ((uint32_t(g[v].w0) >> 24) != 0x04) v++;
    // The vertex count is stored less one, 14 for 15, beside the size in bytes, 16 * 15 = 240.
    EXPECT_EQ(uint32_t(g[v].w0), 0x04000000u | 14u << 20 | 16u * 15);
    // A command carries two triangles here, so five need three commands. The fifth, vertices 12,
    // 13 and 14, fills both halves of the last one, which draws it again in place and adds nothing
    // new.
    EXPECT_EQ(uint32_t(g[v + 3].w0), 0xB1000000u | 14u << 4 | 14u);
    EXPECT_EQ(uint32_t(g[v + 3].w1), 13u << 12 | 12u << 8 | 13u << 4 | 12u);
    EXPECT_NE(uint32_t(g[v + 4].w0) >> 24, 0xB1u);
    // The estimate decides whether the set fits before anything is written, so it must not fall
    // below what is really emitted.
    EXPECT_LE(static_cast<int>(g.size()), decorCommandEstimate());
    EXPECT_EQ(uint32_t(g.back().w0) >> 24, 0x01u); // the camera matrix closes the list
}

TEST_F(DecorDraw, EachPassSetsItsRenderModeWithAndWithoutFog) {
    testsupport::DecorPrimSpec cutout = testsupport::decorSeparateTriangles(1, "t64.png");
    cutout.cutout = true;
    model("m.gltf", {testsupport::decorSeparateTriangles(1, "t64.png"), cutout});
    setFile("facility", "model m m.gltf\nplace m 0 0 0 0 1\n");
    // The fog switch and its range are global and outlive the fixture, so they are kept here and
    // put back at the end.
    const int32_t fog = g_FogSkyIsEnabled;
    const FogCurrentEnvironment environment = g_CurrentEnvironment;
    g_CurrentEnvironment.fogStart = 900; // a stage with fog has its range
    g_CurrentEnvironment.fogEnd = 1000;
    const struct {
        bool fog;
        uint32_t opaque, cutout;
    } cases[] = {{false, 0x00552078u, 0x00553078u}, {true, 0xC8112078u, 0xC8113078u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fog ? "fog" : "no fog");
        g_FogSkyIsEnabled = c.fog ? 1 : 0;
        std::vector<uint32_t> modes;
        for (const Gfx& cmd : draw())
            if (uint32_t(cmd.w0) == 0xB900031Du) modes.push_back(uint32_t(cmd.w1));
        // Comparing the whole list also fixes the order, opaque before cutout, and that each pass
        // sets its mode once.
        EXPECT_EQ(modes, (std::vector<uint32_t>{c.opaque, c.cutout})) << err;
    }
    g_FogSkyIsEnabled = fog;
    g_CurrentEnvironment = environment;
}

TEST_F(DecorDraw, OnlyPrimSelectsOneBatch) {
    model("m.gltf", {testsupport::decorSeparateTriangles(1, "t64.png"), testsupport::decorSeparateTriangles(6, "t64.png")});
    setFile("facility", "model m m.gltf\nplace m 0 0 0 0 1\n");
    // The second batch has six triangles and so two segments, which is two vertex loads; the first
    // has one. Choosing index 1 therefore gives 2, and a value of -1 keeps both batches, for 3.
    for (auto [value, loads] : {std::pair{"1", 2}, std::pair{"-1", 3}, std::pair{"", 3}}) {
        testsupport::ScopedSwitch only("HALVO_DECOR_ONLY_PRIM", value);
        const std::vector<Gfx> g = draw();
        EXPECT_EQ(ops(g, 0xFF000000, 0x04000000), loads) << value;
    }
}

TEST_F(DecorDraw, BudgetRefusalWarnsOncePerStage) {
    model("m.gltf", {testsupport::decorSeparateTriangles(1, "t64.png")});
    setFile("facility", "model m m.gltf\nplace m 0 0 0 0 1\n");
    // This draw loads the set, so the estimate below has something to count.
    draw();
    const int64_t est = decorCommandEstimate();
    // Drawing asks for the estimate plus 512 commands of room. This start leaves one too few and
    // is refused; starting one command earlier, as the last line does, leaves just enough.
    Gfx* tight = list.data() + list.size() - (est + 511);
    EXPECT_TRUE(draw(tight).empty());
    EXPECT_NE(err.find("[DECOR] WARN gfx pool budget exceeded; decor skipped"), std::string::npos);
    EXPECT_TRUE(draw(tight).empty());
    EXPECT_EQ(err, "");
    EXPECT_FALSE(draw(tight - 1).empty());
}

// Counts that add up past 32 bits: the estimate stays exact and the set is refused for the pool, where a
// wrapped estimate would have passed and the commands run off the end of the list.
TEST_F(DecorDraw, AnEstimatePastThirtyTwoBitsIsRefusedNotWrapped) {
    model("m.gltf", {testsupport::decorSeparateTriangles(1, "t64.png")});
    std::string text = "model m m.gltf\n";
    for (int i = 0; i < DECOR_MAX_INSTANCES; i++) text += "place m 0 0 0 0 1\n";
    setFile("facility", text);
    ASSERT_FALSE(draw().empty());
    // The stage stays the same, so later draws use the loaded set as it stands and see the count
    // changed here in place.
    DecorSegment& seg = g_decorLevel.models[0].batches[0].segments[0];
    const int32_t real = seg.triangleCount;
    seg.triangleCount = INT32_MAX; // as if the segment held that many
    const int64_t est = decorCommandEstimate();
    // With two triangles to a command, each of the 96 placements needs about 1.07 thousand million
    // commands, some 103 thousand million together, far past what 32 bits hold.
    EXPECT_GT(est, int64_t(INT32_MAX) * DECOR_MAX_INSTANCES / 2);
    EXPECT_TRUE(draw().empty());
    EXPECT_NE(err.find("[DECOR] WARN gfx pool budget exceeded; decor skipped"), std::string::npos) << err;
    seg.triangleCount = real;
}

TEST_F(DecorDraw, StageChangesReloadAndNeverFillTheVertexRegistry) {
    model("m.gltf", {testsupport::decorSeparateTriangles(1, "t64.png")});
    setFile("facility", "model m m.gltf\nplace m 0 0 0 0 1\n");
    EXPECT_FALSE(draw().empty());
    g_StageNum = 99; // no slug: no file read
    EXPECT_TRUE(draw().empty());
    EXPECT_EQ(err, "");
    // Each visit loads the set and registers its vertex array, and leaving must take it out again.
    // Were arrays left behind, repeated visits would use up the registry.
    for (int i = 0; i < 20; i++) {
        g_StageNum = 34;
        EXPECT_FALSE(draw().empty());
        // The summary is printed on loading, so finding it in every round shows that the set was
        // read again and not kept from the last visit.
        EXPECT_NE(err.find("1 model(s), 1 instance(s)"), std::string::npos);
        g_StageNum = 99;
        draw();
    }
    // The last loaded array was unregistered with its set; a fresh model still registers.
    g_StageNum = 34;
    draw();
    uintptr_t end = 0;
    EXPECT_TRUE(gfx_addr_in_pc_vertex_region(reinterpret_cast<uintptr_t>(g_decorLevel.models[0].vertices), &end));
}

TEST_F(DecorDraw, NothingWithoutTheSettingOrAViewMatrix) {
    model("m.gltf", {testsupport::decorSeparateTriangles(1, "t64.png")});
    setFile("facility", "model m m.gltf\nplace m 0 0 0 0 1\n");
    g_pcSceneDecor = 0;
    EXPECT_TRUE(draw().empty());
    // The setting goes back on before the matrix is taken away, so each condition is shown to stop
    // the drawing on its own.
    g_pcSceneDecor = 1;
    set_TAVOdata_field_10E0(nullptr);
    EXPECT_TRUE(draw().empty());
}

} // namespace
