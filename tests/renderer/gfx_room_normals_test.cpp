// Smoothed room normals: the weld, the accumulation over segment-14 loads, the per-room cache the
// vertex transform reads, its diagnostic line; the MSAA sample-count utilities.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "platform/os/os.h"
#include "renderer/gfx_public.h"
#include "renderer/gfx_room_normals.h"
#include "support/renderer_fixture.h"
#include "support/renderer_game.h"
#include "support/switches.h"
#include "tools/fixture/fixture_bg.h"

namespace {

using Normal = std::array<int, 3>;

Normal atGfxRoomNormals(const std::vector<int8_t>& normals, size_t v) { return {normals[v * 3], normals[v * 3 + 1], normals[v * 3 + 2]}; }

struct Built {
    uint32_t triangles;
    std::vector<int8_t> normals;
};

Built build(const fixture::FxBgRoom& room) {
    const uint32_t count = uint32_t(room.vertices.size() / 16);
    Built b{0, std::vector<int8_t>(count * 3, 99)};
    b.triangles = gfx_room_normals_build(b.normals.data(), count, room.vertices.data(), 16, room.primary.data(),
                                         room.primary.size(), room.secondary.empty() ? nullptr : room.secondary.data(),
                                         room.secondary.size());
    return b;
}

void addVertices(fixture::FxBgRoom& room, std::initializer_list<std::array<int16_t, 3>> positions) {
    for (const auto& p : positions) {
        const auto v = fixture::fxBgVertex(p[0], p[1], p[2]);
        room.vertices.insert(room.vertices.end(), v.begin(), v.end());
    }
}

} // namespace

TEST(RoomNormals, WeldedLoadsShareNormalsAndOnlySegment14TrianglesInBufferCount) {
    const Built b = build(fixture::fxBgWeldRoom());
    // One triangle after each segment-14 load; the segment-5 one and both out-of-buffer ones add nothing.
    EXPECT_EQ(b.triangles, 2u);
    // The flat quad: every vertex of both loads, the two no triangle names directly included (3 is
    // named only as 7, 5 not at all), faces +z at full scale.
    for (uint32_t v = 0; v < fixture::fxweld::kSharedCount; ++v) EXPECT_EQ(atGfxRoomNormals(b.normals, v), (Normal{0, 0, 127})) << v;
    for (uint32_t v = fixture::fxweld::kSharedCount; v < fixture::fxweld::kVertices; ++v)
        EXPECT_EQ(atGfxRoomNormals(b.normals, v), (Normal{0, 0, 0})) << v;
}

TEST(RoomNormals, WeldedVerticesAverageTheFacesAroundThem) {
    // A triangle facing +z and one facing +x of the same area meet along the edge A-B, loaded twice.
    fixture::FxBgRoom room;
    addVertices(room, {{0, 0, 0}, {40, 0, 0}, {0, 40, 0}, {0, 0, 0}, {0, 40, 0}, {0, 0, 40}});
    fixture::fxGfxVtxSeg14(room.primary, 3, 0, 0);
    fixture::fxGfxTri1(room.primary, 0, 1, 2);
    fixture::fxGfxEnd(room.primary); // the walk goes on past end commands
    // The second load into slots 4-6: each slot maps to vertex base + slot - 4.
    fixture::fxGfxWords(room.primary, (0x04u << 24) | (2u << 20) | (4u << 16) | 48, 0x0E000000u | 48);
    fixture::fxGfxTri4(room.primary, {{{4, 5, 6}, {5, 5, 5}, {0, 0, 0}, {0, 0, 0}}});
    const Built b = build(room);
    EXPECT_EQ(b.triangles, 1u + 1u);
    const Normal shared{90, 0, 90}; // 127 / sqrt(2) = 89.8
    EXPECT_EQ(atGfxRoomNormals(b.normals, 0), shared);
    EXPECT_EQ(atGfxRoomNormals(b.normals, 2), shared);
    EXPECT_EQ(atGfxRoomNormals(b.normals, 3), shared);
    EXPECT_EQ(atGfxRoomNormals(b.normals, 4), shared);
    EXPECT_EQ(atGfxRoomNormals(b.normals, 1), (Normal{0, 0, 127}));
    EXPECT_EQ(atGfxRoomNormals(b.normals, 5), (Normal{127, 0, 0}));

    // The second list counts as much as the first.
    fixture::FxBgRoom split = room;
    split.primary.resize(3 * 8);
    split.secondary.assign(room.primary.begin() + 3 * 8, room.primary.end());
    const Built s = build(split);
    EXPECT_EQ(s.triangles, 2u);
    EXPECT_EQ(s.normals, b.normals);
}

TEST(RoomNormals, EveryVertexAtOnePositionGetsOneNormalInALargeRoom) {
    // A bumpy 32 x 32 grid of quads, each quad its own load of four vertices: interior corners appear
    // in four loads, and only the weld lets them see all the faces around them.
    fixture::FxBgRoom room;
    constexpr int kN = 32;
    auto height = [](int x, int y) { return int16_t((x * 7 + y * 13) % 5 * 8); };
    for (int y = 0; y < kN; ++y)
        for (int x = 0; x < kN; ++x) {
            const int q = y * kN + x;
            addVertices(room, {{int16_t(x * 20), int16_t(y * 20), height(x, y)},
                               {int16_t(x * 20 + 20), int16_t(y * 20), height(x + 1, y)},
                               {int16_t(x * 20 + 20), int16_t(y * 20 + 20), height(x + 1, y + 1)},
                               {int16_t(x * 20), int16_t(y * 20 + 20), height(x, y + 1)}});
            fixture::fxGfxVtxSeg14(room.primary, 4, 0, uint32_t(q * 64));
            fixture::fxGfxTri4(room.primary, {{{0, 1, 2}, {0, 2, 3}, {0, 0, 0}, {0, 0, 0}}});
        }
    const Built b = build(room);
    EXPECT_EQ(b.triangles, uint32_t(kN * kN * 2));
    std::map<std::tuple<int, int, int>, Normal> seen;
    int differsFromOwnQuad = 0;
    const Built own = [&] {
        // The same room without the weld's effect: each quad alone.
        Built alone{0, std::vector<int8_t>(b.normals.size())};
        for (int q = 0; q < kN * kN; ++q) {
            fixture::FxBgRoom one;
            one.vertices.assign(room.vertices.begin() + q * 64, room.vertices.begin() + q * 64 + 64);
            fixture::fxGfxVtxSeg14(one.primary, 4, 0, 0);
            fixture::fxGfxTri4(one.primary, {{{0, 1, 2}, {0, 2, 3}, {0, 0, 0}, {0, 0, 0}}});
            const Built part = build(one);
            std::copy(part.normals.begin(), part.normals.end(), alone.normals.begin() + q * 12);
        }
        return alone;
    }();
    for (size_t v = 0; v < b.normals.size() / 3; ++v) {
        const uint8_t* p = room.vertices.data() + v * 16;
        const auto key = std::make_tuple(int16_t(p[0] << 8 | p[1]), int16_t(p[2] << 8 | p[3]), int16_t(p[4] << 8 | p[5]));
        const auto [it, fresh] = seen.emplace(key, atGfxRoomNormals(b.normals, v));
        if (!fresh) {
            EXPECT_EQ(it->second, atGfxRoomNormals(b.normals, v)) << v;
        }
        if (atGfxRoomNormals(b.normals, v) != atGfxRoomNormals(own.normals, v)) differsFromOwnQuad++;
    }
    EXPECT_EQ(seen.size(), size_t((kN + 1) * (kN + 1)));
    EXPECT_GT(differsFromOwnQuad, 0);
}

TEST(RoomNormals, NothingToBuildFrom) {
    const fixture::FxBgRoom room = fixture::fxBgWeldRoom();
    int8_t out[6] = {9, 9, 9, 9, 9, 9};
    EXPECT_EQ(gfx_room_normals_build(nullptr, 2, room.vertices.data(), 16, room.primary.data(), room.primary.size(),
                                     nullptr, 0),
              0u);
    EXPECT_EQ(gfx_room_normals_build(out, 0, room.vertices.data(), 16, room.primary.data(), room.primary.size(), nullptr,
                                     0),
              0u);
    EXPECT_EQ(out[0], 9); // a count of 0 writes nothing
    for (uint32_t stride : {0u, 16u}) {
        const uint8_t* vertices = stride ? nullptr : room.vertices.data();
        EXPECT_EQ(gfx_room_normals_build(out, 2, vertices, stride, room.primary.data(), room.primary.size(), nullptr, 0),
                  0u);
        for (int8_t c : out) EXPECT_EQ(c, 0) << stride;
    }
}

namespace {

uint64_t s_now = 0;
uint64_t s_step = 0;
// Each read moves the clock on by the step, so one build takes one step.
uint64_t steppingClock() {
    const uint64_t t = s_now;
    s_now += s_step;
    return t;
}

class RoomNormalCache : public testsupport::RendererTest {
protected:
    std::vector<testsupport::RendererGameRoom> rooms = std::vector<testsupport::RendererGameRoom>(300);
    fixture::FxBgRoom weld = fixture::fxBgWeldRoom();

    void SetUp() override {
        RendererTest::SetUp();
        gfx_room_normals_reset();
        rooms[1] = {weld.vertices.data(), weld.vertices.size(), {0, 0, 0}, weld.primary.data(), int32_t(weld.primary.size())};
        testsupport::setRooms(rooms.data(), 2, 1.0f);
        s_now = 0;
        s_step = 1000000;
        osSetMonotonicClock(steppingClock);
    }
    void TearDown() override {
        osSetMonotonicClock(nullptr);
        gfx_room_normals_reset();
        RendererTest::TearDown();
    }
    uintptr_t vertex(size_t i) const { return reinterpret_cast<uintptr_t>(weld.vertices.data() + i * 16); }
};

} // namespace

TEST_F(RoomNormalCache, ResolveGivesTheArrayTheIndexAndTheCount) {
    int32_t first = -1, count = -1;
    const int8_t* normals = gfx_room_normals_resolve(1, vertex(5), &first, &count);
    ASSERT_NE(normals, nullptr);
    EXPECT_EQ(first, 5);
    EXPECT_EQ(count, int32_t(fixture::fxweld::kVertices));
    EXPECT_EQ(normals[5 * 3 + 2], 127);

    const int8_t* n = gfx_room_normal_lookup(1, vertex(3));
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n, normals + 9); // the same cached array
    EXPECT_EQ(gfx_room_normal_lookup(1, vertex(9)), nullptr); // used by no triangle
}

TEST_F(RoomNormalCache, RefusedRoomsAndAddresses) {
    testsupport::setRooms(rooms.data(), 300, 1.0f);
    rooms[256] = rooms[1];
    int32_t first = -1, count = -1;
    const struct {
        const char* name;
        int32_t room;
        uintptr_t addr;
    } cases[] = {
        {"room 0", 0, vertex(0)},
        {"room 256, though below the room count", 256, vertex(0)},
        {"room not below the room count", 300, vertex(0)},
        {"8 bytes into a record", 1, vertex(2) + 8},
        {"before the array", 1, vertex(0) - 16},
        {"past its end", 1, vertex(fixture::fxweld::kVertices)},
        {"a room without vertices", 2, vertex(0)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(gfx_room_normals_resolve(c.room, c.addr, &first, &count), nullptr) << c.name;
        EXPECT_EQ(gfx_room_normal_lookup(c.room, c.addr), nullptr) << c.name;
    }
    rooms[3] = {weld.vertices.data(), 15, {0, 0, 0}, weld.primary.data(), int32_t(weld.primary.size())};
    EXPECT_EQ(gfx_room_normals_resolve(3, vertex(0), &first, &count), nullptr) << "fewer than 16 bytes";
    EXPECT_NE(gfx_room_normals_resolve(1, vertex(0), &first, &count), nullptr);
}

TEST_F(RoomNormalCache, AMovedVertexArrayRebuildsAndTheDiagnosticLineCountsRooms) {
    testsupport::ScopedSwitch diag("HALVO_ENV_NORMALS_DIAG", "1");
    int32_t first, count;
    testing::internal::CaptureStderr();
    ASSERT_NE(gfx_room_normals_resolve(1, vertex(0), &first, &count), nullptr);
    ASSERT_NE(gfx_room_normals_resolve(1, vertex(1), &first, &count), nullptr); // cached: no second line
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[ENV-NORMALS] room=1 verts=11 tris=2 build=1.000ms rooms=1 built<5ms\n");

    // The room is loaded again elsewhere, wound the other way round.
    fixture::FxBgRoom moved = weld;
    std::vector<uint8_t> flipped = moved.primary;
    for (size_t i = 0; i + 8 <= flipped.size(); i += 8)
        if (flipped[i] == 0xBF) std::swap(flipped[i + 5], flipped[i + 6]);
    rooms[1] = {moved.vertices.data(), moved.vertices.size(), {0, 0, 0}, flipped.data(), int32_t(flipped.size())};
    s_step = 6000000;
    testing::internal::CaptureStderr();
    const int8_t* n = gfx_room_normal_lookup(1, reinterpret_cast<uintptr_t>(moved.vertices.data()));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[ENV-NORMALS] room=1 verts=11 tris=2 build=6.000ms rooms=2 SLOW\n");
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(n[2], -127);
    // The old array's addresses are no longer the room's.
    EXPECT_EQ(gfx_room_normal_lookup(1, vertex(0)), nullptr);

    gfx_room_normals_reset();
    testing::internal::CaptureStderr();
    gfx_room_normal_lookup(1, reinterpret_cast<uintptr_t>(moved.vertices.data()));
    EXPECT_NE(testing::internal::GetCapturedStderr().find(" rooms=1 "), std::string::npos);
}

TEST_F(RoomNormalCache, DiagnosticLineNeedsAValueOtherThanZero) {
    for (const char* value : {"0", static_cast<const char*>(nullptr)}) {
        testsupport::ScopedSwitch diag("HALVO_ENV_NORMALS_DIAG", value);
        gfx_room_normals_reset();
        int32_t first, count;
        testing::internal::CaptureStderr();
        ASSERT_NE(gfx_room_normals_resolve(1, vertex(0), &first, &count), nullptr);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << (value ? value : "(unset)");
    }
}

TEST(Msaa, SampleCountsAndPipelineAgreement) {
    const struct {
        int32_t requested;
        uint32_t mask;
        int32_t samples;
    } cases[] = {{6, 0b111, 4}, {16, 0b011, 4}, {1, 0b111, 1}, {8, 0b111, 8}, {8, 0b001, 2}, {3, 0b110, 1}, {0, 0, 1}};
    for (const auto& c : cases)
        EXPECT_EQ(gfxMsaaResolveSampleCount(c.requested, c.mask), c.samples) << c.requested << " " << c.mask;

    const int32_t same[] = {4, 4, 4}, mixed[] = {4, 2};
    EXPECT_TRUE(gfxMsaaPipelineCountsConsistent(4, same, 3));
    EXPECT_FALSE(gfxMsaaPipelineCountsConsistent(4, mixed, 2));
    EXPECT_TRUE(gfxMsaaPipelineCountsConsistent(4, nullptr, 0));
    EXPECT_FALSE(gfxMsaaPipelineCountsConsistent(4, nullptr, 1));
}
