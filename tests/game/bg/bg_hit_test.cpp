// Line and bullet tests against room triangles, on fixture rooms read through the real image loader
// and background load.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/fog/fog.h"
#include "game/memp/memp.h"
#include "game/ob/ob.h"
#include "platform/rom/rom.h"
#include "renderer/gfx_regions.h"
#include "tests/game/bg/bg_stage.h"
#include "support/boot_fixture.h"
#include "support/switches.h"
#include "tools/fixture/fixture_bg.h"

namespace {

using namespace fixture;

// The image gets its background and tile file under this stage number, and load_bg_file must be
// given the same number to find them.
constexpr int32_t kStageBgHit = 34;
// The two numbers follow from the order in which load() lists the rooms. Record 0 is not used for
// a room, so the first room listed is room 1.
constexpr int32_t kHitRoom = 1;
constexpr int32_t kWeldRoom = 2;

// Boots a fresh image holding the hit and weld rooms for each test that calls load(). Tracing is
// on with a budget of -1, which sets no limit, because most tests here check how a result was
// reached through the counters and reject reasons in the trace, not only through the returned hit.
struct BgHit : testing::Test {
    Image img = fxNewImage();
    testsupport::ScopedSwitch trace{"HALVO_TRACE_BG_HIT", "1"};
    testsupport::ScopedSwitch budget{"HALVO_TRACE_BG_HIT_BUDGET", "-1"};

    void SetUp() override { platformReset(); } // the hit traces carry the platform's frame count

    // Rooms 1 and 2 are the hit and weld rooms; `extra` rooms follow from room 3.
    void load(const std::vector<FxBgRoom>& extra = {}) {
        FxBgDesc d;
        d.rooms = {fxBgHitRoom(), fxBgWeldRoom()};
        d.rooms.insert(d.rooms.end(), extra.begin(), extra.end());
        d.roomValues.assign(d.rooms.size() + 3, 1.0f);
        ASSERT_TRUE(fxPutBackground(img, kStageBgHit, fxBgBytes(d))) << img.error;
        ASSERT_TRUE(fxPutEmptyTileFile(img, kStageBgHit)) << img.error;
        ASSERT_TRUE(testsupport::bootForBackground(img));
        // Whatever the load prints is dropped, so it cannot mix with the hit traces. This capture
        // has to be closed before lineTest or bullet opens its own, since googletest allows only
        // one stderr capture at a time.
        testing::internal::CaptureStderr();
        load_bg_file(kStageBgHit);
        // g_MaxNumRooms is one more than the last room number, so this loads each room of the
        // stage, extra rooms included.
        for (int32_t r = 1; r < g_MaxNumRooms; ++r) bgLoadRoom(r);
        testing::internal::GetCapturedStderr();
        // The tests compare positions and squared distances as plain numbers such as 100 and
        // 10000. With any other scale those expected values would no longer hold.
        ASSERT_EQ(room_data_float1, 1.0f); // world and background units agree on this stage
    }
    void TearDown() override {
        cleanup_rooms();
        platformReleaseRom();
    }
    // Returns the room's own box whose batch starts at the given command, or null when the room
    // has none. The pointer leads into the room's array, so tests that free the room or need an
    // odd command index bring a box of their own.
    static const RoomBatchBox* batchAt(int32_t room, int16_t command) {
        const RoomInfo& info = g_BgRoomInfo[room];
        for (int i = 0; i < info.batchBoxCount; ++i)
            if (info.batchBoxes[i].commandIndex == command) return &info.batchBoxes[i];
        return nullptr;
    }
};

// One line of the captured trace that holds `part`, or "".
std::string lineWith(const std::string& out, const std::string& part) {
    // Takes the first occurrence only. In "aa\nbb x\ncc" the part "x" is at 6, the newline before
    // it at 2 and the one after it at 7, so four characters from 3 give "bb x". With no newline
    // before the part the line starts at 0, and with none after it substr runs to the end of the
    // text.
    const size_t at = out.find(part);
    if (at == std::string::npos) return "";
    const size_t begin = out.rfind('\n', at) == std::string::npos ? 0 : out.rfind('\n', at) + 1;
    return out.substr(begin, out.find('\n', at) - begin);
}

// The vertex and command pointers inside the hit lead into the buffers of the room, so they must
// be compared while that room is still loaded.
struct LineRun {
    int32_t result;
    SurfaceHit hit;
    std::string trace;
};

// Tests one batch directly, without the choice between batches and without the advantage light
// fixtures get in a bullet test. The direction is the whole difference between end and start, not
// a unit vector.
LineRun lineTest(const Coord3d& s, const Coord3d& e, const RoomBatchBox* batch, int32_t room) {
    LineRun r{};
    const Coord3d d{e.x - s.x, e.y - s.y, e.z - s.z};
    testing::internal::CaptureStderr();
    r.result = bgTestLineIntersectionInRoom(&s, &e, &d, batch, room, &r.hit);
    r.trace = testing::internal::GetCapturedStderr();
    return r;
}

// Shoots at the whole room: its batch boxes are tried first, then the triangles of those the line
// meets, and the nearest hit over the batches is kept. The trace therefore holds the lines of the
// inner line tests before the bullet's own line.
LineRun bullet(const Coord3d& s, const Coord3d& e, int32_t room) {
    LineRun r{};
    testing::internal::CaptureStderr();
    r.result = bgTestBulletHitBackground(&s, &e, room, &r.hit);
    r.trace = testing::internal::GetCapturedStderr();
    return r;
}

} // namespace

TEST(BgHitBox, RayAgainstBoxWithoutDivisions) {
    // A ray meets the box when the spans it spends between each pair of faces overlap ahead of the
    // start. From (0,0,35) along (1,4,0) the x span runs from step 10 to 20 and the y span from 5
    // to 7.5, so it misses. The diagonal from (0,10,20) is inside on all three axes from 10 to 20.
    // An axis without movement only asks whether the start lies between its faces, the faces
    // included.
    const int32_t mn[3] = {10, 20, 30}, mx[3] = {20, 30, 40};
    const struct {
        const char* name;
        Coord3d origin, dir;
        int32_t hit;
    } cases[] = {
        {"start inside, any direction", {15, 25, 35}, {-3, 7, 1}, 1},
        {"start inside, no direction", {15, 25, 35}, {0, 0, 0}, 1},
        {"ahead along x", {0, 25, 35}, {1, 0, 0}, 1},
        {"behind along x", {30, 25, 35}, {1, 0, 0}, 0},
        {"ahead against x", {30, 25, 35}, {-1, 0, 0}, 1},
        {"diagonal through", {0, 10, 20}, {1, 1, 1}, 1},
        {"touches one edge (entry equals exit)", {0, 0, 35}, {1, 1.5f, 0}, 1},
        {"passes beside", {0, 0, 35}, {1, 4, 0}, 0},
        {"no movement on y, outside its slab", {0, 31, 35}, {1, 0, 0}, 0},
        {"no movement on z, on its face", {0, 25, 40}, {1, 0, 0}, 1},
        {"far beyond, no upper bound", {-1000000, 25, 35}, {0.001f, 0, 0}, 1},
    };
    for (const auto& c : cases) EXPECT_EQ(bgTestLineIntersectsBbox(&c.origin, &c.dir, mn, mx), c.hit) << c.name;
}

TEST_F(BgHit, OneBatchGivesItsNearestTriangleItsCommandAndTexture) {
    load();
    const RoomInfo& info = g_BgRoomInfo[kHitRoom];
    // Straight at the plain quad's lower triangle, ending short of it: a crossing beyond the end counts.
    const LineRun r = lineTest({110, -20, 0}, {110, -20, 50}, batchAt(kHitRoom, fxhit::kPlainLoadCmd), kHitRoom);
    // The line stops at z 50 while the quad lies at z 100, so this result depends on the end point
    // giving a direction and no limit.
    ASSERT_EQ(r.result, 1) << r.trace;
    EXPECT_FLOAT_EQ(r.hit.pos.x, 110.0f);
    EXPECT_FLOAT_EQ(r.hit.pos.y, -20.0f);
    EXPECT_FLOAT_EQ(r.hit.pos.z, 100.0f);
    EXPECT_EQ(r.hit.normal.x, 0.0f);
    EXPECT_EQ(r.hit.normal.y, 0.0f);
    // The normal is the cross product of two triangle edges and is not normalised: edges of
    // (100,0,0) and (0,100,0) give a z of 100 * 100 = 10000.
    EXPECT_EQ(r.hit.normal.z, 10000.0f);
    // Triangle (2, 1, 0) lies at the same distance as (0, 1, 2): the first one found stays.
    EXPECT_EQ(r.hit.triIndex, 1);
    // A stored vertex takes 16 bytes, so slots 0, 1 and 2 of this load are the first three
    // vertices of the room's buffer.
    EXPECT_EQ(r.hit.vertices[0], info.vertices);
    EXPECT_EQ(r.hit.vertices[1], info.vertices + 16);
    EXPECT_EQ(r.hit.vertices[2], info.vertices + 32);
    // A list command takes 8 bytes. The hit names the triangle command itself, not the vertex load
    // that the batch box refers to.
    EXPECT_EQ(r.hit.command, info.primaryList + fxhit::kPlainTri4Cmd * 8);
    EXPECT_EQ(r.hit.texture, int16_t(fxhit::kPlainTexture));
    EXPECT_EQ(r.hit.extra, -1);
    // (3, 3, 3) is skipped, the other three are tested; the three boxes pass and two triangles are hit.
    EXPECT_NE(r.trace.find("[BG-HIT-TRACE] tri-hit frame=0 room=1 coll=1 cmd=2 op=0xb1 tri=1 idx=(0,1,2) tex=100 "
                           "dist=10000 v0=(-50,-50,100) v1=(50,-50,100) v2=(50,50,100) hit=(110.00,-20.00,100.00)\n"),
              std::string::npos)
        << r.trace;
    // The traced vertices above are the stored ones, with x from -50 to 50, while hit= and start=
    // are positions on the stage, which is why x 110 can still strike the quad. best is the
    // squared distance, 100 * 100.
    EXPECT_NE(r.trace.find("[BG-HIT-TRACE] room-line frame=0 room=1 coll=1 result=1 tri1=0 tri2cmd=1 tri2tri=3 "
                           "tri_bbox=3 tri_hit=2 invalid=0 out_vtx=0 best=10000 start=(110.00,-20.00,0.00) "
                           "dest=(110.00,-20.00,50.00)\n"),
              std::string::npos)
        << r.trace;

    // The upper triangle of the light quad, through a one-triangle command.
    const LineRun l = lineTest({90, 20, 0}, {90, 20, 200}, batchAt(kHitRoom, fxhit::kLightLoadCmd), kHitRoom);
    ASSERT_EQ(l.result, 1) << l.trace;
    EXPECT_EQ(l.hit.triIndex, 0);
    EXPECT_EQ(l.hit.command, info.primaryList + (fxhit::kLightTri1Cmd + 1) * 8);
    EXPECT_EQ(l.hit.texture, int16_t(fxhit::kLightTexture));
    // The light quad is at z 101, so the traced distance is 101 * 101 = 10201. A single line test
    // reports it without the reduction of 4 that bullets apply.
    EXPECT_NE(lineWith(l.trace, "tri-hit").find("op=0xbf tri=0 idx=(0,2,3) tex=201 dist=10201"), std::string::npos)
        << l.trace;
}

TEST_F(BgHit, CrossingsBehindTheStartAreRejected) {
    load();
    // From between the quads, towards +z: the plain quad lies behind, the light quad ahead.
    const LineRun plain = lineTest({110, -20, 100.5f}, {110, -20, 300}, batchAt(kHitRoom, fxhit::kPlainLoadCmd), kHitRoom);
    EXPECT_EQ(plain.result, 0);
    EXPECT_NE(plain.trace.find("result=0 "), std::string::npos) << plain.trace;
    // The bullet test has to drop the plain quad as well, although it is as near to the start as
    // the light quad: half a unit behind against half a unit ahead.
    const LineRun b = bullet({110, -20, 100.5f}, {110, -20, 300}, kHitRoom);
    ASSERT_EQ(b.result, 1) << b.trace;
    EXPECT_FLOAT_EQ(b.hit.pos.z, 101.0f);
    EXPECT_EQ(b.hit.texture, int16_t(fxhit::kLightTexture));
}

TEST_F(BgHit, BatchesOutsideTheListOrWithoutTrianglesAreRejected) {
    load();
    // A box names the vertex load of its batch, and the command after it must be a triangle
    // command. The list has 64 / 8 = 8 commands, numbered 0 to 7. Index 6 is in range but is
    // followed by the end command, so it is reported as empty, whereas index 7 has nothing after
    // it and already fails the bounds check.
    const RoomBatchBox atEnd{fxhit::kLightTri1Cmd + 1, {0, 0, 0}, {1, 1, 1}};   // the command after it is the end
    const RoomBatchBox pastList{200, {0, 0, 0}, {1, 1, 1}};
    const RoomBatchBox lastCommand{7, {0, 0, 0}, {1, 1, 1}};                      // no command after it
    const RoomBatchBox negative{-1, {0, 0, 0}, {1, 1, 1}};
    const struct {
        const RoomBatchBox* batch;
        std::string line;
    } cases[] = {
        {&atEnd, "room-line frame=0 room=1 coll=6 reject=empty first_op=0xb8"},
        {&pastList, "room-line frame=0 room=1 reject=coll_bounds coll=200 dl_size=64"},
        {&lastCommand, "room-line frame=0 room=1 reject=coll_bounds coll=7 dl_size=64"},
        {&negative, "room-line frame=0 room=1 reject=coll_bounds coll=-1 dl_size=64"},
    };
    for (const auto& c : cases) {
        const LineRun r = lineTest({110, -20, 0}, {110, -20, 50}, c.batch, kHitRoom);
        EXPECT_EQ(r.result, 0);
        // Comparing the whole trace also shows that no triangle was looked at: a rejected batch
        // writes its one line and nothing else.
        EXPECT_EQ(r.trace, "[BG-HIT-TRACE] " + c.line + "\n");
    }
    // Index 0 is followed by the vertex load at index 1, opcode 0x04, which is no triangle command
    // either.
    const RoomBatchBox vertexLoadNext{0, {0, 0, 0}, {1, 1, 1}};
    EXPECT_NE(lineTest({110, -20, 0}, {110, -20, 50}, &vertexLoadNext, kHitRoom).trace.find("reject=empty first_op=0x04"),
              std::string::npos);

    // The box is a local of this test, so it outlives the room. Its index passed the bounds check
    // a moment ago, so the new reason comes from the missing buffers alone. (nil) is the way glibc
    // prints a null pointer.
    delete_room_data(kHitRoom);
    const LineRun gone = lineTest({110, -20, 0}, {110, -20, 50}, &vertexLoadNext, kHitRoom);
    EXPECT_EQ(gone.result, 0);
    EXPECT_EQ(gone.trace, "[BG-HIT-TRACE] room-line frame=0 room=1 reject=missing_buffers dl=(nil) vtx=(nil)\n");
}

TEST_F(BgHit, LightFixtureTrianglesWinWhenAtMostFourSquaredUnitsFarther) {
    load();
    // The plain quad lies at z 100, the light quad one unit behind it.
    const struct {
        float startZ;
        int32_t plainDist, lightDist; // squared, before the bias
        uint32_t texture;
    } cases[] = {
        {99, 1, 4, fxhit::kLightTexture},        // 4 - 4 < 1
        {98, 4, 9, fxhit::kPlainTexture},        // 9 - 4 > 4
        {0, 10000, 10201, fxhit::kPlainTexture},
    };
    // The 4 comes off a squared distance, so its reach in units shrinks as the shot gets longer.
    // For a light one unit behind the wall the squares differ by 2n + 1 at distance n: 3 at n = 1,
    // where the light wins, and 5 at n = 2, where the wall does.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.startZ);
        const LineRun r = bullet({110, -20, c.startZ}, {110, -20, 400}, kHitRoom);
        ASSERT_EQ(r.result, 1) << r.trace;
        EXPECT_EQ(r.hit.texture, int16_t(c.texture));
        EXPECT_EQ(r.hit.extra, -1);
        const bool light = c.texture == fxhit::kLightTexture;
        // The reduction only decides which triangle wins. The reported position remains the real
        // crossing, at z 101 for the light.
        EXPECT_FLOAT_EQ(r.hit.pos.z, light ? 101.0f : 100.0f);
        // The traced best is the value after the reduction: 4 - 4 = 0 for the light from z 99, and
        // a plain 4 for the wall from z 98.
        const int32_t best = light ? c.lightDist - 4 : c.plainDist;
        EXPECT_NE(lineWith(r.trace, "found=1").find("bullet frame=0 room=1 found=1 groups=2 group_bbox=2 line_hits=2 best=" +
                                                    std::to_string(best) + " hit=(110.00,-20.00,"),
                  std::string::npos)
            << r.trace;
        EXPECT_NE(lineWith(r.trace, "found=1").find("normal=(0.000,0.000,10000.000) texture=" + std::to_string(c.texture)),
                  std::string::npos)
            << r.trace;
    }
}

TEST_F(BgHit, RoomsWithoutUsableBatchBoxesReportNoHit) {
    load();
    // At y 500 the line passes both boxes by, so groups counts 2 but no line test runs. The full
    // comparison would fail if a room-line entry appeared.
    const LineRun miss = bullet({0, 500, 0}, {0, 500, 400}, kHitRoom);
    EXPECT_EQ(miss.result, 0);
    EXPECT_EQ(miss.trace, "[BG-HIT-TRACE] bullet frame=0 room=1 found=0 groups=2 group_bbox=0 line_hits=0 scale=1.0000 "
                          "start=(0.00,500.00,0.00) dest=(0.00,500.00,400.00) start_scaled=(0.00,500.00,0.00) "
                          "dest_scaled=(0.00,500.00,400.00)\n");

    // Only the count is cleared while the room stays loaded, which separates this reason from that
    // of an unloaded room below.
    g_BgRoomInfo[kHitRoom].batchBoxCount = 0;
    const LineRun none = bullet({110, -20, 0}, {110, -20, 400}, kHitRoom);
    EXPECT_EQ(none.result, 0);
    EXPECT_EQ(none.trace, "[BG-HIT-TRACE] bullet frame=0 room=1 reject=count count=0 start=(110.00,-20.00,0.00) "
                          "dest=(110.00,-20.00,400.00)\n");

    delete_room_data(kHitRoom);
    const LineRun unloaded = bullet({110, -20, 0}, {110, -20, 400}, kHitRoom);
    EXPECT_EQ(unloaded.result, 0);
    EXPECT_EQ(unloaded.trace, "[BG-HIT-TRACE] bullet frame=0 room=1 reject=no_collision start=(110.00,-20.00,0.00) "
                              "dest=(110.00,-20.00,400.00)\n");
    // A room number far beyond the stage's two rooms must give no hit as well.
    EXPECT_EQ(bullet({110, -20, 0}, {110, -20, 400}, 149).result, 0);
}

TEST_F(BgHit, TextureIsTheNearestTextureCommandBeforeTheTriangle) {
    // One room per case: texture commands, then a load and a triangle facing the shot at z 10.
    const struct {
        std::vector<std::array<uint32_t, 2>> commands;
        int16_t texture;
    } cases[] = {
        {{}, -1},
        {{{0xC0000000u, 100}}, 100},
        {{{0xC0000000u, 0xFFFF1000u | 2999}}, 2999 & 0xFFF},
        {{{0xC0000000u, 3001}}, -1},                                 // above 3000: none, the scan stops
        {{{0xFD000000u, 0xABCD00C9u}}, 201},
        {{{0xFD000000u, 3000}}, 3000},                               // a plain word is the number itself
        {{{0xC0000000u, 100}, {0xFD000000u, 5000}}, 100},            // too large: the scan goes on
        {{{0xC0000000u, 100}, {0xFD000000u, 0xABCD0BB9u}}, 100},     // 3001 through the token
        {{{0xFD000000u, 0xABCD00C9u}, {0xC0000000u, 4000 & 0xFFF}}, -1},
    };
    // The search runs backwards from the triangle and accepts numbers up to 3000. A 0xC0 command
    // settles the matter either way: its low 12 bits are the number, and one above 3000 gives -1
    // even if a usable command stands before it. A 0xFD command with too large a number is passed
    // over, so {0xC0 with 100, 0xFD with 5000} gives 100.
    std::vector<FxBgRoom> rooms;
    for (const auto& c : cases) {
        FxBgRoom room;
        for (const auto& v : {fxBgVertex(-10, -10, 10), fxBgVertex(10, -10, 10), fxBgVertex(0, 10, 10)})
            room.vertices.insert(room.vertices.end(), v.begin(), v.end());
        for (const auto& w : c.commands) fxGfxWords(room.primary, w[0], w[1]);
        // The load stands between the texture commands and the triangle, so the search has to step
        // over it to reach them.
        fxGfxVtxSeg14(room.primary, 3, 0, 0);
        fxGfxTri1(room.primary, 0, 1, 2);
        fxGfxEnd(room.primary);
        rooms.push_back(room);
    }
    load(rooms);
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        // Rooms 1 and 2 are taken by load(), so case i is room 3 + i. The line along z through x
        // 0, y 0 passes inside the triangle.
        const LineRun r = bullet({0, 0, 0}, {0, 0, 20}, int32_t(3 + i));
        ASSERT_EQ(r.result, 1) << r.trace;
        EXPECT_EQ(r.hit.texture, cases[i].texture);
    }
}

TEST_F(BgHit, VerticesOutsideTheBufferOrBelowTheFirstSlotMakeATriangleInvalid) {
    // The load command below is written as raw words in order to choose its first slot: the first
    // 2 is the vertex count less one, the second 2 the first slot filled, and 48 the size of three
    // 16-byte vertices.
    FxBgRoom below;
    for (const auto& v : {fxBgVertex(-10, -10, 10), fxBgVertex(10, -10, 10), fxBgVertex(0, 10, 10)})
        below.vertices.insert(below.vertices.end(), v.begin(), v.end());
    // Slots 2-4 hold the three vertices; slot 1 lies below the load.
    fxGfxWords(below.primary, (0x04u << 24) | (2u << 20) | (2u << 16) | 48, 0x0E000000u);
    // This triangle reaches for slot 1, which the load leaves unfilled, and must be skipped
    // without ending the batch. The next one uses slots 2 to 4 and is hit at distance 10, hence
    // best=100.
    fxGfxTri1(below.primary, 1, 2, 3);
    fxGfxTri1(below.primary, 2, 3, 4);
    fxGfxEnd(below.primary);
    load({below});

    const RoomBatchBox* b = batchAt(3, 0);
    // The room must still get a box for this batch although one of its two triangles is unusable.
    ASSERT_NE(b, nullptr);
    const LineRun r = lineTest({0, 0, 0}, {0, 0, 20}, b, 3);
    EXPECT_EQ(r.result, 1);
    EXPECT_NE(r.trace.find("tri1=2 tri2cmd=0 tri2tri=0 tri_bbox=1 tri_hit=1 invalid=1 out_vtx=1 best=100"),
              std::string::npos)
        << r.trace;

    // The weld room: a load past the buffer (3 vertices) and a slot past it (1 vertex).
    const struct {
        int16_t command;
        const char* counts;
    } cases[] = {{6, "tri1=1 tri2cmd=0 tri2tri=0 tri_bbox=0 tri_hit=0 invalid=3 out_vtx=0"},
                 {8, "tri1=1 tri2cmd=0 tri2tri=0 tri_bbox=0 tri_hit=0 invalid=1 out_vtx=0"}};
    // invalid counts vertices and not triangles: each batch has a single triangle, with three bad
    // vertices in the first and one in the second. One bad vertex is enough to keep the triangle
    // from being tested at all, so tri_bbox stays 0.
    for (const auto& c : cases) {
        const RoomBatchBox box{c.command, {-100, -100, -100}, {500, 500, 500}};
        const LineRun w = lineTest({20, 20, -100}, {20, 20, 400}, &box, kWeldRoom);
        EXPECT_EQ(w.result, 0);
        EXPECT_NE(w.trace.find(c.counts), std::string::npos) << w.trace;
    }
}

TEST_F(BgHit, TraceNeedsItsSwitchAndKeepsToItsBudget) {
    load();
    // One bullet that hits both quads writes five lines: per batch a triangle hit and its summary, then
    // the bullet's line.
    const struct {
        const char* trace;
        const char* budget;
        size_t lines;
    } cases[] = {{"1", nullptr, 5}, {"1", "-1", 5}, {"1", "3", 3}, {"1", "0", 0}, {"0", "-1", 0}, {"", "-1", 0}};
    // Both switches are set anew for each case, so no case inherits a partly spent budget. An
    // unset budget still lets all five lines through, 3 cuts the output after the third line, and
    // an empty switch value counts as off.
    for (const auto& c : cases) {
        testsupport::setSwitch("HALVO_TRACE_BG_HIT", c.trace);
        testsupport::setSwitch("HALVO_TRACE_BG_HIT_BUDGET", c.budget);
        const std::string out = bullet({110, -20, 0}, {110, -20, 400}, kHitRoom).trace;
        size_t lines = 0;
        for (size_t at = out.find("[BG-HIT-TRACE] "); at != std::string::npos; at = out.find("[BG-HIT-TRACE] ", at + 1))
            lines++;
        EXPECT_EQ(lines, c.lines) << c.trace << " " << (c.budget ? c.budget : "(unset)") << "\n" << out;
    }
    // A budget is spent across calls until the switches are read again.
    testsupport::setSwitch("HALVO_TRACE_BG_HIT", "1");
    // The first bullet spends 5 of the 7 lines, which leaves 2 for the second: the first batch's
    // triangle hit and its summary.
    testsupport::setSwitch("HALVO_TRACE_BG_HIT_BUDGET", "7");
    bullet({110, -20, 0}, {110, -20, 400}, kHitRoom);
    const std::string second = bullet({110, -20, 0}, {110, -20, 400}, kHitRoom).trace;
    EXPECT_EQ(second.substr(0, 22), "[BG-HIT-TRACE] tri-hit");
    const size_t nextLine = second.find('\n') + 1;
    EXPECT_EQ(second.substr(nextLine, 25), "[BG-HIT-TRACE] room-line ");
    // The second newline is the last character, so nothing follows the two lines.
    EXPECT_EQ(second.find('\n', nextLine) + 1, second.size()) << second;
    // Setting the same value again is enough to refill the budget. Without that the next bullet
    // would print nothing.
    testsupport::setSwitch("HALVO_TRACE_BG_HIT_BUDGET", "7");
    EXPECT_EQ(bullet({110, -20, 0}, {110, -20, 400}, kHitRoom).trace.substr(0, 22), "[BG-HIT-TRACE] tri-hit");
}
