// Rays against model triangles: one list walked command by command within its bytes, a model's nodes
// in walk order under their matrices, collision nodes with their runtime vertices, and sampling.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "formats/big_endian.h"
#include "formats/gfx_qzo_command.h"
#include "formats/model_format.h"
#include "game/model/model.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "tests/game/prop/model_ray_fixture.h"

namespace {

using namespace proptest;

struct Ray {
    Coord3d start, dir, end;
};
Ray down(float x, float y) {
    Ray r{{x, y, 0.0f}, {0.0f, 0.0f, -1.0f}, {}};
    r.end = {x, y, -32767.0f};
    return r;
}

int32_t hitOn(const Ray& r, std::span<const uint8_t> list, std::span<const uint8_t> second,
              std::span<const uint8_t> vertices, SurfaceHit* out) {
    return bgTestHitOnObj(&r.start, &r.end, &r.dir, list, second, vertices, out);
}

TEST(ModelRayList, AFourTriangleCommandWithARepeatedSlotYieldsTrianglesOneToThree) {
    Bytes f;
    // Three separate small triangles at x = 0, 100, 200 (slots 0-2, 3-5, 6-8) and a fourth slot set
    // that repeats slot 9 three times.
    for (int16_t x : {0, 100, 200}) {
        f.vertex(x, 0, -50);
        f.vertex(int16_t(x + 20), 0, -50);
        f.vertex(x, 20, -50);
    }
    f.vertex(300, 0, -50);
    const size_t listAt = f.b.size();
    f.load(0, 10);
    const uint32_t tris[4][3] = {{0, 1, 2}, {3, 4, 5}, {6, 7, 8}, {9, 9, 9}};
    const size_t cmd = f.tri4(tris);
    f.end();
    const auto vertices = f.range(0, listAt);
    for (int k = 0; k < 3; ++k) {
        SurfaceHit hit{};
        ASSERT_EQ(hitOn(down(float(100 * k + 2), 2.0f), f.from(listAt), {}, vertices, &hit), 1) << k;
        EXPECT_EQ(hit.triIndex, k + 1);
        EXPECT_EQ(hit.command, f.b.data() + cmd);
        EXPECT_EQ(hit.vertices[0], f.b.data() + 48 * k);
        EXPECT_EQ(hit.texture, -1);
        EXPECT_FLOAT_EQ(hit.pos.z, -50.0f);
    }
    SurfaceHit hit{};
    EXPECT_EQ(hitOn(down(300.0f, 0.0f), f.from(listAt), {}, vertices, &hit), 0);
}

TEST(ModelRayList, OfTwoHitsAtTheSameTruncatedDistanceTheFirstCommandWins) {
    Bytes f;
    quad(f, -10, 10, -40);            // slots 0-3 at depth 40
    const size_t second = quad(f, -10, 10, -40); // the same square again, slots 4-7
    f.vertex(-10, -10, -20);          // slots 8-10: a nearer triangle to the side
    f.vertex(-5, -10, -20);
    f.vertex(-10, -5, -20);
    const size_t listAt = f.b.size();
    f.load(0, 11);
    f.texture(7);
    const size_t first = f.tri1(0, 1, 2);
    f.texture(9);
    f.tri1(4, 5, 6);
    f.end();
    const auto vertices = f.range(0, listAt);
    SurfaceHit hit{};
    // 40.3 and 40.6 both truncate to 40: the distance ties and the first command keeps the hit.
    Ray r = down(3.0f, 3.0f);
    ASSERT_EQ(hitOn(r, f.from(listAt), {}, vertices, &hit), 1);
    EXPECT_EQ(hit.command, f.b.data() + first);
    EXPECT_EQ(hit.vertices[0], f.b.data() + 0);
    EXPECT_EQ(hit.texture, 7);
    EXPECT_NE(hit.vertices[0], f.b.data() + second);
    // A nearer triangle wins wherever it lies in the list.
    ASSERT_EQ(hitOn(down(-9.0f, -9.0f), f.from(listAt), {}, vertices, &hit), 1);
    EXPECT_FLOAT_EQ(hit.pos.z, -40.0f); // the side triangle is not on this ray
}

TEST(ModelRayList, TheSecondListIsWalkedAfterTheFirstEnds) {
    Bytes f;
    quad(f, -10, 10, -30);
    quad(f, 50, 70, -30);
    const size_t listAt = f.b.size();
    f.load(0, 8);
    f.tri1(4, 5, 6); // off the ray
    f.end();
    const size_t secondAt = f.b.size();
    f.tri1(0, 1, 2); // keeps the first list's load
    f.end();
    const auto vertices = f.range(0, listAt);
    SurfaceHit hit{};
    ASSERT_EQ(hitOn(down(5.0f, 1.0f), f.range(listAt, secondAt - listAt), f.from(secondAt), vertices, &hit), 1);
    EXPECT_EQ(hit.command, f.b.data() + secondAt);
    // A first list cut short of its end command is not followed by the second.
    EXPECT_EQ(hitOn(down(5.0f, 1.0f), f.range(listAt, secondAt - listAt - 8), f.from(secondAt), vertices, &hit), 0);
}

// Lists and vertex slots from the image are read only within their extents.
TEST(ModelRayList, CommandsAndSlotsPastTheirExtentEndTheList) {
    struct Case {
        const char* name;
        uint32_t loadOffset;
        size_t vertexBytes; // of the block the walk is given
        size_t listCut;     // commands dropped from the list's end
        int32_t hit;
    };
    const Case cases[] = {
        {"whole", 0, 64, 0, 1},
        {"load past the block", 64, 64, 0, 0},
        {"slot past the block", 0, 32, 0, 0},
        {"triangle past the list", 0, 64, 2, 0},
    };
    for (const Case& c : cases) {
        Bytes f;
        quad(f, -10, 10, -30);
        f.b.resize(f.b.size() + 64); // bytes after the block that must not be read as vertices
        const size_t listAt = f.b.size();
        f.load(c.loadOffset, 4);
        f.tri1(0, 1, 2);
        f.end();
        SurfaceHit hit{};
        const auto list = f.range(listAt, f.b.size() - listAt - 8 * c.listCut);
        EXPECT_EQ(hitOn(down(5.0f, 1.0f), list, {}, f.range(0, c.vertexBytes), &hit), c.hit) << c.name;
    }
}

TEST(ModelRayList, ATriangleBeforeAnyVertexLoadIsSkipped) {
    Bytes f;
    quad(f, -10, 10, -30);
    const size_t listAt = f.b.size();
    f.tri1(0, 1, 2);
    f.end();
    SurfaceHit hit{};
    EXPECT_EQ(hitOn(down(5.0f, 1.0f), f.from(listAt), {}, f.range(0, listAt), &hit), 0);
}

TEST(ModelRay, TheFirstNodeInWalkOrderWinsOverANearerOneLater) {
    TestModel m(2);
    const size_t farQuad = quad(m.file, -10, 10, -200);
    const size_t nearQuad = quad(m.file, -10, 10, -100);
    const size_t farList = quadList(m.file, farQuad, 11);
    const size_t nearList = quadList(m.file, nearQuad, 12);
    ModelNode* first = m.dl(&m.root, farList);
    m.dl(&m.root, nearList);
    m.resolve();
    const Coord3d start{1, 1, 0}, dir{0, 0, -1};
    SurfaceHit hit{};
    int32_t mtx = -1;
    ModelNode* node = nullptr;
    ASSERT_EQ(chrobjTestRayAgainstModel(&m.inst, nullptr, &start, &dir, &hit, &mtx, &node), 1);
    EXPECT_EQ(node, first);
    EXPECT_EQ(mtx, 0);
    EXPECT_EQ(hit.texture, 11);
    EXPECT_FLOAT_EQ(hit.pos.z, -200.0f);
}

TEST(ModelRay, TheRayIsBroughtIntoEachNodesMatrixSpace) {
    TestModel m(2);
    const size_t q = quad(m.file, -10, 10, -50);
    const size_t list = quadList(m.file, q);
    ModelNode* g = m.group(&m.root, 1);
    ModelNode* node = m.dl(g, list);
    m.resolve();
    // Matrix 1 moves the group 100 units along x in view space.
    m.mtx[1].m[3][0] = 100.0f;
    const Coord3d onIt{101, 1, 0}, offIt{1, 1, 0}, dir{0, 0, -1};
    SurfaceHit hit{};
    int32_t mtx = -1;
    ModelNode* got = nullptr;
    ASSERT_EQ(chrobjTestRayAgainstModel(&m.inst, nullptr, &onIt, &dir, &hit, &mtx, &got), 1);
    EXPECT_EQ(got, node);
    EXPECT_EQ(mtx, 1);
    EXPECT_FLOAT_EQ(hit.pos.x, 1.0f); // model space
    EXPECT_EQ(chrobjTestRayAgainstModel(&m.inst, nullptr, &offIt, &dir, &hit, &mtx, &got), 0);
    // Without matrices this frame nothing is tested.
    m.inst.renderPos = nullptr;
    EXPECT_EQ(chrobjTestRayAgainstModel(&m.inst, nullptr, &onIt, &dir, &hit, &mtx, &got), 0);
}

TEST(ModelRay, ACollisionNodeIsTestedWithItsRuntimeVertices) {
    TestModel m(1);
    const size_t q = quad(m.file, -10, 10, -50);
    const size_t list = quadList(m.file, 0);
    ModelNode* node = m.col(&m.root, list, q, 4);
    m.resolve();
    // The deformed copy lies outside the file: its extent is its vertex count.
    Bytes moved;
    quad(moved, 40, 60, -70);
    const Coord3d atFile{1, 1, 0}, atMoved{50, 50, 0}, dir{0, 0, -1};
    SurfaceHit hit{};
    int32_t mtx = -1;
    ModelNode* got = nullptr;
    ASSERT_EQ(chrobjTestRayAgainstModel(&m.inst, nullptr, &atFile, &dir, &hit, &mtx, &got), 1);
    void* gdl = nullptr;
    modelGetDlColRuntimePointers(&m.inst, node, nullptr, &gdl);
    modelSetDlColRuntimePointers(&m.inst, node, moved.b.data(), gdl);
    EXPECT_EQ(chrobjTestRayAgainstModel(&m.inst, nullptr, &atFile, &dir, &hit, &mtx, &got), 0);
    ASSERT_EQ(chrobjTestRayAgainstModel(&m.inst, nullptr, &atMoved, &dir, &hit, &mtx, &got), 1);
    EXPECT_EQ(got, node);
    EXPECT_EQ(hit.vertices[0], moved.b.data());
    EXPECT_FLOAT_EQ(hit.pos.z, -70.0f);
    modelSetDlColRuntimePointers(&m.inst, node, nullptr, nullptr);
}

TEST(ModelSample, IndexesCountTexturedTrianglesAndFallBackToTheFirstUntextured) {
    struct Case {
        const char* name;
        bool untextured;
        int32_t index;
        int32_t result;
        int16_t texture; // of the triangle returned
    };
    const Case cases[] = {
        {"index 0", true, 0, 1, 21},
        {"index 2", true, 2, 1, 21},
        {"negative counts as 0", true, -4, 1, 21},
        {"index 5 falls back", true, 5, 1, -1},
        {"index 5 without a fallback", false, 5, 0, 0},
    };
    for (const Case& c : cases) {
        TestModel m(1);
        const size_t q = quad(m.file, -10, 10, -50);
        size_t plain = 0;
        if (c.untextured) plain = quadList(m.file, q); // two untextured triangles first
        Bytes& f = m.file;
        const size_t textured = f.b.size();
        f.load(uint32_t(q), 4);
        f.texture(21);
        f.tri1(0, 1, 2);
        f.tri1(0, 2, 3);
        f.tri1(1, 2, 3);
        f.end();
        ModelNode* first = c.untextured ? m.dl(&m.root, plain) : nullptr;
        m.dl(&m.root, textured);
        m.resolve();
        SurfaceHit hit{};
        int32_t mtx = -1;
        ModelNode* node = nullptr;
        ASSERT_EQ(chrobjTrySampleModelCollisionMaterialAtIndex(&m.inst, nullptr, c.index, &hit, &mtx, &node), c.result)
            << c.name;
        if (!c.result) continue;
        EXPECT_EQ(hit.texture, c.texture) << c.name;
        EXPECT_EQ(mtx, 0) << c.name;
        if (c.texture < 0) {
            EXPECT_EQ(node, first) << c.name;
            EXPECT_EQ(hit.command, m.file.b.data() + plain + 8) << c.name;
        }
    }
}

} // namespace
