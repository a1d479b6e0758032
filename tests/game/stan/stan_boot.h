// stan_boot.h -- tile tests' shared boot: a tile file placed compressed in the fixture stage's slot,
// loaded into the stage bank as the background load does, converted with its loaded size and made
// current; helpers to find the fixture's tiles and to place props with square outlines.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/ob/ob.h"
#include "game/chr/chr.h"
#include "game/obj/obj.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "platform/env/port_env.h"
#include "platform/sdl/platform_sdl.h"
#include "support/boot_fixture.h"
#include "support/prop_rooms.h"
#include "tools/fixture/fixture_stan.h"

namespace stantest {

struct Loaded {
    uint8_t* file = nullptr;
    uint32_t size = 0;
    std::string log; // what conversion and loading printed
};

// Loads `bytes` as the stage's tile file; false when the image or the load failed.
inline bool loadTiles(const std::vector<uint8_t>& bytes, Loaded* out) {
    fixture::Image img = fixture::fxNewImage();
    if (!fixture::fxPutStan(img, bytes)) return false;
    if (!testsupport::bootImage(img).empty()) return false;
    if (!testsupport::freshPool()) return false;
    auto* data = static_cast<uint8_t*>(_fileNameLoadToBank(fixture::kFxStanFile, 2, 256, MEMP_BANK_STAGE));
    if (!data) return false;
    out->file = data;
    out->size = get_pc_buffer_remaining_value(fixture::kFxStanFile);
    testing::internal::CaptureStdout();
    stanDetermineEOF(out->file, out->size);
    stanLoadFile(out->file);
    out->log = testing::internal::GetCapturedStdout();
    return true;
}

// Every tile of the current file in order.
inline std::vector<StanTile*> allTiles() {
    std::vector<StanTile*> v;
    for (StanTile* t = stanFirstTile(); t; t = stanNextTile(t)) v.push_back(t);
    return v;
}

// The base fixture for tile tests: the standard file loaded, switches and saved collision reset.
class StanTest : public ::testing::Test {
protected:
    void SetUp() override {
        port_env_reset_for_tests();
        platformReset(); // the blocked-move lines carry the platform's frame count
        ASSERT_TRUE(loadTiles(fixture::fxStanBytes(fixture::fxStanStandard()), &loaded_));
        ASSERT_EQ(loaded_.log, "");
        tiles_ = allTiles();
        ASSERT_EQ(tiles_.size(), 9u);
        stanClearSavedCollision();
        savedMaxRooms_ = g_MaxNumRooms;
        clearProps();
        // The standard file's rooms are 1 and 2.
        ASSERT_TRUE(testsupport::propStageStart(3));
    }
    void TearDown() override {
        clearProps();
        g_MaxNumRooms = savedMaxRooms_;
        port_env_reset_for_tests();
    }
    // Standard grid tile c (row x 3 + column).
    StanTile* tile(int c) const { return tiles_[size_t(fixture::fxStanTile(c))]; }

    static void clearProps() {
        for (PropRecord& p : pos_data_entry) p = PropRecord{};
        testsupport::propRoomListsEmpty();
    }
    // Places prop `i` of `type` in `room`'s list: an object or a closed door with a square collision block
    // of half-size `half` around (x, z) spanning lower..upper, or a chr whose diamond reaches `half`.
    static PropRecord* placeProp(int i, uint8_t type, int room, float x, float z, float half, float lower, float upper) {
        static DoorObject s_objects[PROP_POOL_SIZE];
        static ObjCollisionBlock s_blocks[PROP_POOL_SIZE];
        static ChrRecord s_chrs[PROP_POOL_SIZE];
        PropRecord& p = pos_data_entry[i];
        p.type = type;
        p.pos = {x, (lower + upper) / 2, z};
        p.rooms[0] = uint8_t(room);
        p.rooms[1] = 255;
        chrpropRegisterRooms(&p);
        if (type == 3) {
            ChrRecord& c = s_chrs[i];
            c = ChrRecord{};
            c.prop = &p;
            c.width = half;
            c.ground = lower;
            c.height = upper - lower;
            p.record = &c;
            return &p;
        }
        DoorObject& o = s_objects[i];
        o = DoorObject{};
        ObjCollisionBlock& b = s_blocks[i];
        b.count = 4;
        b.points[0] = {x - half, z - half};
        b.points[1] = {x - half, z + half};
        b.points[2] = {x + half, z + half};
        b.points[3] = {x + half, z - half};
        b.ymin = lower;
        b.ymax = upper;
        o.base.prop = &p;
        o.base.flags = OBJFLAG_COLLISION_BLOCK;
        o.base.collision = &b;
        p.record = &o;
        return &p;
    }

    Loaded loaded_;
    std::vector<StanTile*> tiles_;
    int32_t savedMaxRooms_ = 0;
};

} // namespace stantest
