// A short deterministic fuzz run of the room triangle readers: the fixture shot, weld and lamp rooms
// with their lists and vertices mutated, cut and replaced by noise, each held in buffers of exactly
// their length, shot at from scattered points and batches, and their normals built; each room's light
// fixtures are recorded and every light hit, and every triangle of a recorded span, is shot out. The
// sanitizer build catches any read or write outside them.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/gun/gun.h"
#include "game/gun/gun_local.h"
#include "renderer/gfx_room_normals.h"
#include "support/byte_mutate.h"
#include "support/gun_stage.h"
#include "tools/fixture/fixture_bg.h"

TEST(BgHitFuzz, MutatedRoomsAreReadOnlyInsideTheirBuffers) {
    const std::vector<fixture::FxBgRoom> seeds = {fixture::fxBgHitRoom(), fixture::fxBgWeldRoom(),
                                                  fixture::fxBgLampRoom(), fixture::fxBgLampRoom(true)};
    std::mt19937 rng(0x5417);
    auto coord = [&rng] { return float(int(rng() % 801) - 400); };
    const int32_t savedRooms = g_MaxNumRooms;
    const float savedScale[2] = {room_data_float1, room_data_float2};
    g_MaxNumRooms = 2;
    room_data_float1 = room_data_float2 = 1.0f;
    testsupport::gunStageReset();
    RoomInfo& info = g_BgRoomInfo[1];
    for (int iter = 0; iter < 3000; ++iter) {
        const fixture::FxBgRoom& seed = seeds[rng() % seeds.size()];
        std::vector<uint8_t> list = seed.primary, vertices = seed.vertices;
        switch (rng() % 4) {
        case 0: list = testsupport::mutateBytes(list, rng); break;
        case 1: vertices = testsupport::mutateBytes(vertices, rng); break;
        case 2:
            list.resize(rng() % 120);
            for (uint8_t& b : list) b = uint8_t(rng() % 3 == 0 ? 0x04 : rng());
            break;
        default:
            list = testsupport::mutateBytes(list, rng);
            vertices.resize(rng() % (vertices.size() + 1));
            break;
        }
        // Exactly as long as their contents, so a read past them is a read outside the heap block.
        std::vector<uint8_t> heapList(list), heapVertices(vertices);
        info.primaryList = heapList.empty() ? nullptr : heapList.data();
        info.primaryBytes = int32_t(heapList.size());
        info.vertices = heapVertices.empty() ? nullptr : heapVertices.data();
        info.vertexBytes = int32_t(heapVertices.size());

        std::vector<RoomBatchBox> boxes(1 + rng() % 4);
        for (RoomBatchBox& b : boxes) {
            b.commandIndex = int16_t(int(rng() % (heapList.size() / 8 + 4)) - 2);
            for (int a = 0; a < 3; ++a) {
                b.min[a] = -500;
                b.max[a] = 500;
            }
        }
        info.batchBoxes = boxes.data();
        info.batchBoxCount = int16_t(boxes.size());

        const Coord3d start{coord(), coord(), coord()}, end{coord(), coord(), coord()};
        const Coord3d dir{end.x - start.x, end.y - start.y, end.z - start.z};
        SurfaceHit hit{};
        bgTestLineIntersectionInRoom(&start, &end, &dir, &boxes[0], 1, &hit);
        init_lightfixture_tables();
        lf_populate_room_lightfixtures(1);
        if (bgTestBulletHitBackground(&start, &end, 1, &hit)) {
            if (check_if_imageID_is_light(hit.texture)) shoot_out_light_at_hit(hit.command, hit.triIndex, 1);
            for (const uint8_t* v : hit.vertices) {
                ASSERT_GE(v, heapVertices.data());
                ASSERT_LE(v + 16, heapVertices.data() + heapVertices.size());
            }
            ASSERT_GE(hit.command, heapList.data());
            ASSERT_LT(hit.command, heapList.data() + heapList.size());
        }

        for (const LightFixtureEntry& e : light_fixture_table)
            for (const uint8_t* at = e.dlStart; e.room == 1 && at && at + 8 <= e.dlEnd; at += 8)
                for (int32_t k = 0; k <= 4; ++k) shoot_out_light_at_hit(at, k, 1);
        redarken_lights_in_room(1);

        const uint32_t count = uint32_t(heapVertices.size() / 16);
        std::vector<int8_t> normals(size_t(count) * 3);
        gfx_room_normals_build(normals.empty() ? nullptr : normals.data(), count, info.vertices, 16, info.primaryList,
                               heapList.size(), info.primaryList, heapList.size());
        for (int8_t c : normals) ASSERT_GE(c, -127);
    }
    info = RoomInfo{};
    info.matrixSlot = -1;
    g_MaxNumRooms = savedRooms;
    room_data_float1 = savedScale[0];
    room_data_float2 = savedScale[1];
    init_lightfixture_tables();
}
