// The light fixtures: which textures are lights, the switch that turns shootable lights off (read
// once for the run), and a lamp room shot out, reloaded and checked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "game/bg/bg.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "platform/env/port_env.h"
#include "support/fresh_process.h"
#include "support/gun_stage.h"
#include "support/switches.h"
#include "tools/fixture/fixture_bg.h"

namespace {

TEST(LightFixtures, TheTenLightTexturesAreLightsAndTheirNeighboursAreNot) {
    for (int32_t t : {201, 203, 205, 252, 254, 255, 256, 428, 982, 1383}) EXPECT_NE(check_if_imageID_is_light(t), 0) << t;
    for (int32_t t : {0, 200, 202, 204, 253, 257, 427, 429, 981, 1382, 1384, -201}) EXPECT_EQ(check_if_imageID_is_light(t), 0) << t;
}

TEST(LightFixtures, TheShootOutSwitchIsOnUnlessItBeginsWithZeroAndIsReadOnce) {
    const struct {
        const char* value; // null: not set
        int32_t on;
    } cases[] = {{nullptr, 1}, {"1", 1}, {"", 1}, {"yes", 1}, {"0", 0}, {"0x1", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(unset)");
        testsupport::setSwitch("HALVO_SHOOT_OUT_LIGHTS", c.value);
        EXPECT_EQ(halvo_shoot_out_lights_enabled(), c.on);
        // A later change of the environment is not seen.
        setenv("HALVO_SHOOT_OUT_LIGHTS", c.on ? "0" : "1", 1);
        EXPECT_EQ(halvo_shoot_out_lights_enabled(), c.on);
    }
    testsupport::setSwitch("HALVO_SHOOT_OUT_LIGHTS", nullptr);
}

} // namespace

// ---- Shooting a lamp: the fixture room of the background builder, held as room 1 ----
namespace {

using fixture::FxBgRoom;
namespace fxlamp = fixture::fxlamp;

constexpr uint8_t kLit = 255, kDark = 63;

class LampRoom : public ::testing::Test {
protected:
    void SetUp() override {
        testsupport::gunStageReset();
        init_lightfixture_tables();
        savedRooms_ = g_MaxNumRooms;
        savedScale_[0] = room_data_float1;
        savedScale_[1] = room_data_float2;
        g_MaxNumRooms = 2;
        room_data_float1 = room_data_float2 = 1.0f;
    }
    void TearDown() override {
        RoomInfo& info = g_BgRoomInfo[1];
        info = RoomInfo{};
        info.matrixSlot = -1;
        g_MaxNumRooms = savedRooms_;
        room_data_float1 = savedScale_[0];
        room_data_float2 = savedScale_[1];
        init_lightfixture_tables();
    }
    // Puts the room's lists and vertices in place and records its fixtures as a room load does.
    void place(const FxBgRoom& room) {
        vertices_ = room.vertices;
        list_ = room.primary;
        RoomInfo& info = g_BgRoomInfo[1];
        info.vertices = vertices_.data();
        info.vertexBytes = int32_t(vertices_.size());
        info.primaryList = list_.data();
        info.primaryBytes = int32_t(list_.size());
        info.secondaryList = nullptr;
        info.secondaryBytes = 0;
        lf_populate_room_lightfixtures(1);
    }
    const uint8_t* command(int i) const { return list_.data() + 8 * i; }
    // A vertex's colour when its four bytes agree, else -1.
    int colour(uint32_t v) const {
        const uint8_t* c = &vertices_[v * 16 + 12];
        return c[0] == c[1] && c[1] == c[2] && c[2] == c[3] ? c[0] : -1;
    }
    std::vector<int> colours() const {
        std::vector<int> out;
        for (uint32_t v = 0; v < vertices_.size() / 16; ++v) out.push_back(colour(v));
        return out;
    }
    static int darkenedEntries() {
        int n = 0;
        for (const DarkenedLightEntry& e : darkened_light_table) n += e.room != 0 ? 1 : 0;
        return n;
    }

    std::vector<uint8_t> vertices_, list_;
    int32_t savedRooms_ = 0;
    float savedScale_[2] = {};
};

// Vertices 0-6 of the lamp dark, the far part and the wall lit.
const std::vector<int> kShotOut = {kDark, kDark, kDark, kDark, kDark, kDark, kDark,
                                   kLit,  kLit,  kLit,  kLit,  kLit,  kLit};

TEST_F(LampRoom, TheLoadRecordsTheLitRunAsOneSpan) {
    place(fixture::fxBgLampRoom());
    int entries = 0;
    for (const LightFixtureEntry& e : light_fixture_table) {
        if (e.room == 0) continue;
        ++entries;
        EXPECT_EQ(e.room, 1);
        EXPECT_EQ(e.dlStart, command(fxlamp::kTri1Cmd));
        EXPECT_EQ(e.dlEnd, command(fxlamp::kWallTriCmd));
    }
    EXPECT_EQ(entries, 1);
    int32_t index[3];
    extract_vertex_indices_from_triangle(command(fxlamp::kTri4Cmd), 2, index);
    EXPECT_EQ(std::vector<int32_t>(index, index + 3), (std::vector<int32_t>{4, 5, 6}));
    extract_vertex_indices_from_triangle(command(fxlamp::kTri1Cmd), 0, index);
    EXPECT_EQ(std::vector<int32_t>(index, index + 3), (std::vector<int32_t>{0, 1, 2}));
    Coord3d p[3];
    ASSERT_EQ(extract_vertex_coords_from_triangle(command(fxlamp::kTri4Cmd), 3, 1, p), 1);
    EXPECT_EQ(p[1].x, 520.0f);
    EXPECT_EQ(return_ptr_vertex_of_entry_room(command(fxlamp::kTri1Cmd), 1), vertices_.data());
    // Outside the room's lists there is no block.
    EXPECT_EQ(return_ptr_vertex_of_entry_room(vertices_.data(), 1), nullptr);
}

TEST_F(LampRoom, ShootingTheSameLampTwiceDarkensAndShedsOnce) {
    place(fixture::fxBgLampRoom());
    shoot_out_light_at_hit(command(fxlamp::kTri1Cmd), 0, 1);
    // The hit triangle and, through the spread, every lamp triangle within 100 units.
    EXPECT_EQ(colours(), kShotOut);
    EXPECT_EQ(darkenedEntries(), 7);
    EXPECT_EQ(darkened_light_table_contains_triangle(command(fxlamp::kTri4Cmd), 2, 1), 3);
    EXPECT_EQ(darkened_light_table_contains_triangle(command(fxlamp::kTri4Cmd), 3, 1), 0);
    // Fragments every 10 units along the edges (20, 28.3 and 20 long), from the second vertex first.
    const std::vector<const ShardRecord*> shards = testsupport::liveShards();
    ASSERT_EQ(shards.size(), 7u);
    EXPECT_EQ(shards[0]->pos.x, 20.0f);
    EXPECT_EQ(shards[1]->pos.x, 10.0f);
    for (const ShardRecord* s : shards) EXPECT_EQ(s->angles.x, 0.0f);

    for (int k : {0, 1}) shoot_out_light_at_hit(command(k == 0 ? fxlamp::kTri1Cmd : fxlamp::kTri4Cmd), k, 1);
    EXPECT_EQ(colours(), kShotOut);
    EXPECT_EQ(darkenedEntries(), 7);
    EXPECT_EQ(testsupport::liveShards().size(), 7u);
    // The wall's texture is not a light: no span holds it.
    shoot_out_light_at_hit(command(fxlamp::kWallTriCmd), 0, 1);
    EXPECT_EQ(colours(), kShotOut);
}

void shootWithLightsOff() {
    setenv("HALVO_SHOOT_OUT_LIGHTS", "0", 1);
    port_env_reset_for_tests();
    testsupport::gunStageReset();
    init_lightfixture_tables();
    FxBgRoom room = fixture::fxBgLampRoom();
    RoomInfo& info = g_BgRoomInfo[1];
    g_MaxNumRooms = 2;
    room_data_float1 = room_data_float2 = 1.0f;
    info.vertices = room.vertices.data();
    info.vertexBytes = int32_t(room.vertices.size());
    info.primaryList = room.primary.data();
    info.primaryBytes = int32_t(room.primary.size());
    lf_populate_room_lightfixtures(1);
    shoot_out_light_at_hit(room.primary.data() + 8 * fxlamp::kTri1Cmd, 0, 1);
    int dark = 0;
    for (size_t v = 0; v < room.vertices.size(); v += 16) dark += room.vertices[v + 12] != kLit ? 1 : 0;
    std::fprintf(stderr, "dark=%d shards=%zu\n", dark, testsupport::liveShards().size());
}

TEST(LightFixturesOff, LampsStayLitAndShedNothing) { testsupport::runFresh(shootWithLightsOff, "^dark=0 shards=0\n$"); }

TEST_F(LampRoom, AReloadedRoomIsDarkAgainOnce) {
    place(fixture::fxBgLampRoom());
    shoot_out_light_at_hit(command(fxlamp::kTri1Cmd), 0, 1);
    // A fresh copy of the room's vertices, as a load brings them.
    const std::vector<uint8_t> fresh = fixture::fxBgLampRoom().vertices;
    std::copy(fresh.begin(), fresh.end(), vertices_.begin());
    redarken_lights_in_room(1);
    EXPECT_EQ(colours(), kShotOut);
    // Another room's entries leave this one alone.
    std::copy(fresh.begin(), fresh.end(), vertices_.begin());
    redarken_lights_in_room(2);
    EXPECT_EQ(colours(), std::vector<int>(fxlamp::kVertices, kLit));
}

TEST_F(LampRoom, The513thDarkenedVertexTakesTheFirstsSlot) {
    place(fixture::fxBgLampRoom());
    std::vector<uint8_t> many(16 * 600, kLit);
    RoomInfo& info = g_BgRoomInfo[1];
    info.vertices = many.data();
    info.vertexBytes = int32_t(many.size());
    for (int v = 0; v <= DARKENED_LIGHT_ENTRIES; ++v) darken_vertex_in_room(&many[size_t(v) * 16], 1);
    EXPECT_EQ(cur_entry_darkened_light_table, 1);
    EXPECT_EQ(darkened_light_table[0].vertex, DARKENED_LIGHT_ENTRIES);
    // Darkening a vertex twice divides once.
    darken_vertex_in_room(&many[16], 1);
    EXPECT_EQ(many[16 + 12], kDark);
    std::fill(many.begin(), many.end(), kLit);
    redarken_lights_in_room(1);
    EXPECT_EQ(many[12], kLit) << "the first vertex lost its slot";
    EXPECT_EQ(many[16 + 12], kDark);
    EXPECT_EQ(many[DARKENED_LIGHT_ENTRIES * 16 + 12], kDark);
    // Outside the room's vertex array nothing is entered.
    uint8_t outside[16] = {};
    darken_vertex_in_room(outside, 1);
    EXPECT_EQ(cur_entry_darkened_light_table, 1);
}

TEST_F(LampRoom, ALoadFromAnotherSegmentDarkensAndWritesNothing) {
    place(fixture::fxBgLampRoom(true));
    EXPECT_EQ(return_ptr_vertex_of_entry_room(command(fxlamp::kTri1Cmd), 1), nullptr);
    const std::vector<uint8_t> before = vertices_;
    shoot_out_light_at_hit(command(fxlamp::kTri1Cmd), 0, 1);
    EXPECT_EQ(vertices_, before);
    EXPECT_EQ(darkenedEntries(), 0);
    EXPECT_TRUE(testsupport::liveShards().empty());
    Coord3d p[3] = {{1, 1, 1}, {1, 1, 1}, {1, 1, 1}};
    EXPECT_EQ(extract_vertex_coords_from_triangle(command(fxlamp::kTri1Cmd), 0, 1, p), 0);
    EXPECT_EQ(p[0].x, 0.0f);
}

TEST_F(LampRoom, IndexesPastTheVertexArrayLeaveTheirTriangleAlone) {
    place(fixture::fxBgLampRoom());
    // The array ends after vertex 4: the triangle (4, 5, 6) reaches past it.
    g_BgRoomInfo[1].vertexBytes = 5 * 16;
    shoot_out_light_at_hit(command(fxlamp::kTri1Cmd), 0, 1);
    const std::vector<int> c = colours();
    EXPECT_EQ(std::vector<int>(c.begin(), c.begin() + 4), std::vector<int>(4, kDark));
    EXPECT_EQ(std::vector<int>(c.begin() + 4, c.end()), std::vector<int>(fxlamp::kVertices - 4, kLit));
}

TEST_F(LampRoom, TheVerifySweepPrintsEachTriangleVertex) {
    testsupport::ScopedSwitch verify("HALVO_LF_VERIFY", "1");
    place(fixture::fxBgLampRoom());
    testing::internal::CaptureStderr();
    lf_verify_sweep_room(1);
    // A span outside both lists is skipped with one line.
    light_fixture_table[50] = LightFixtureEntry{1, vertices_.data(), vertices_.data() + 16};
    lf_verify_sweep_room(1);
    const std::string out = testing::internal::GetCapturedStderr();
    size_t lines = 0, equal = 0;
    for (size_t at = out.find("[LF-VERIFY] room=1 tri_type="); at != std::string::npos;
         at = out.find("[LF-VERIFY] room=1 tri_type=", at + 1))
        ++lines;
    for (size_t at = out.find(" EQUAL\n"); at != std::string::npos; at = out.find(" EQUAL\n", at + 1)) ++equal;
    // One triangle and four of a four-triangle command, three vertices each, twice.
    EXPECT_EQ(lines, 30u);
    EXPECT_EQ(equal, 30u);
    EXPECT_NE(out.find("[LF-VERIFY] room=1 tri_type=177 v1 vbo=0 darkenIdx=5 hitIdx=5 "), std::string::npos) << out;
    EXPECT_NE(out.find(" outside both DLs\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("SKIP"), out.rfind("SKIP"));
}

} // namespace
