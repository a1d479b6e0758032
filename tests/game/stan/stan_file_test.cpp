// The tile file: its byte layout, conversion in place bounded by the loaded size, the room tables,
// malformed files, tile names, the boot notice and the state-hash regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/debnotice/debnotice.h"
#include "platform/simhash/simhash.h"
#include "stan_boot.h"

namespace {

using fixture::FxStanBad;
using stantest::Loaded;
using stantest::StanTest;

// Two tiles of room 3 written out by hand: a triangle named p5b2 (type 2, colour 0x123) whose first
// edge links to the second tile, and a quad named q7a (type 0) linking back across its third edge.
const std::vector<uint8_t> kTwoTiles = {
    0x00, 0x00, 0x00, 0x2A, // header word
    0x00, 0x00, 0x00, 0x0C, // offset list: first tile at 12
    0x00, 0x00, 0x00, 0x00, // end of the list
    // tile 0 at 12: name 5, suffix 'b' x 8 + 2 = 10, room 3, type 2 colour 0x123, 3 points, plane 0 1 2
    0x00, 0x05, 0x0A, 0x03, 0x21, 0x23, 0x30, 0x12,
    0x00, 0x0A, 0x00, 0x01, 0xFF, 0xF6, 0x00, 0x14, // (10, 1, -10), link 20: the tile 32 bytes on
    0x00, 0x0A, 0x00, 0x02, 0x00, 0x14, 0x00, 0x00, // (10, 2, 20), wall
    0x00, 0x1E, 0x00, 0x03, 0x00, 0x0A, 0x00, 0x00, // (30, 3, 10), wall
    // tile 1 at 44: name 0x8007 ('q', 7), suffix 'a' = 0, room 3, type 0 colour 0, 4 points, plane 1 2 3
    0x80, 0x07, 0x00, 0x03, 0x00, 0x00, 0x41, 0x23,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x64, 0x00, 0x00,
    0x00, 0x64, 0x00, 0x00, 0x00, 0x64, 0x00, 0x10, // link 16: the first tile
    0x00, 0x64, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, // end word
};

// Builds through the fixture builder the same file that kTwoTiles spells out by hand, so the byte
// test can compare the two. Each field set here must be changed together with its bytes there.
// Fields left unset rely on the builder's defaults: tile b gets suffix, type and colour 0, and
// tile a gets plane 0 1 2.
fixture::FxStanFile twoTiles() {
    fixture::FxStanFile f;
    f.headerWord = 0x2A;
    fixture::FxStanTile a;
    a.name = 5;
    a.suffix = 10;
    a.room = 3;
    a.type = 2;
    a.rgb = 0x123;
    // The fourth value of a point is the index of the tile its edge links to, and leaving it out
    // makes a wall. Index 1 here becomes link 20: the second tile starts 32 bytes after the first,
    // and 16 + 32 / 8 = 20.
    a.points = {{10, 1, -10, 1}, {10, 2, 20}, {30, 3, 10}};
    fixture::FxStanTile b;
    b.name = 0x8007;
    b.room = 3;
    b.plane[0] = 1, b.plane[1] = 2, b.plane[2] = 3;
    b.points = {{0, 0, 0}, {0, 0, 100}, {100, 0, 100, 0}, {100, 0, 0}};
    f.tiles = {a, b};
    return f;
}

// Works in two stages: the builder is first held to the hand-written bytes, then those bytes are
// converted and read back through the tile accessors, names and room tables. The other tests lean
// on the builder, so a mistake in it shows up here first.
TEST(StanFormat, HandWrittenFileMatchesTheBuilderAndConvertsInPlace) {
    ASSERT_EQ(fixture::fxStanBytes(twoTiles()), kTwoTiles);

    // Conversion rewrites the buffer it is given, so it works on a copy and leaves the shared
    // constant alone. The tiles point into this buffer, which therefore has to outlive the queries
    // below.
    std::vector<uint8_t> buf = kTwoTiles;
    testing::internal::CaptureStdout();
    // The size has to be handed over before stanLoadFile, which takes only the pointer and has no
    // other way here to learn where the file ends.
    stanDetermineEOF(buf.data(), uint32_t(buf.size()));
    stanLoadFile(buf.data());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    // The file stores the word high byte first as 00 00 00 2A. Reading it as a native integer and
    // getting 0x2A shows that the header was converted too, not only the tiles.
    uint32_t header;
    std::memcpy(&header, buf.data(), 4);
    EXPECT_EQ(header, 0x2Au);
    StanTile* a = stanFirstTile();
    ASSERT_EQ(reinterpret_cast<uint8_t*>(a), buf.data() + 12);
    EXPECT_EQ(a->name, 5);
    EXPECT_EQ(a->suffix, 10);
    EXPECT_EQ(getTileRoom(a), 3);
    EXPECT_EQ(stanTileType(a), 2);
    EXPECT_EQ(stanTilePointCount(a), 3);
    const StanTilePoint* p = stanTilePoints(a);
    EXPECT_EQ(p[0].x, 10);
    EXPECT_EQ(p[0].y, 1);
    EXPECT_EQ(p[0].z, -10);
    EXPECT_EQ(p[0].link, 20);
    uint8_t rgb[3];
    copy_tile_RGB_as_24bit(a, rgb);
    // Colour 0x123 holds four bits per channel, and each digit is doubled to fill a byte: 1
    // becomes 0x11, 2 becomes 0x22 and 3 becomes 0x33.
    EXPECT_EQ(rgb[0], 0x11);
    EXPECT_EQ(rgb[1], 0x22);
    EXPECT_EQ(rgb[2], 0x33);
    StanTile* b = stanNextTile(a);
    ASSERT_EQ(reinterpret_cast<uint8_t*>(b), buf.data() + 44);
    EXPECT_EQ(b->name, 0x8007);
    EXPECT_EQ(stanTilePoints(b)[2].link, 16);
    EXPECT_EQ(stanNextTile(b), nullptr);
    EXPECT_EQ(stanMatchTileName("p5b2"), a);
    EXPECT_EQ(stanMatchTileName("q7a"), b);
    // The count is the highest room number plus one, not the number of rooms in use: both tiles
    // are in room 3, which gives 4.
    EXPECT_EQ(stanRoomCount, 4);
    EXPECT_EQ(firststaninroom[3], a);
    // The box is the union of both tiles of the room. The triangle supplies the lowest z, -10, and
    // the highest y, 3; the quad supplies x 0 to 100 and the highest z, 100.
    const StanRoomBox& box = stan_room_bbox[3];
    EXPECT_EQ(box.min[0], 0);
    EXPECT_EQ(box.min[1], 0);
    EXPECT_EQ(box.min[2], -10);
    EXPECT_EQ(box.max[0], 100);
    EXPECT_EQ(box.max[1], 3);
    EXPECT_EQ(box.max[2], 100);
}

TEST_F(StanTest, TheLoadedFixtureHasItsRoomsLinksAndScale) {
    EXPECT_EQ(stanRoomCount, 3);
    EXPECT_EQ(firststaninroom[0], nullptr);
    EXPECT_EQ(firststaninroom[1], tile(0));
    EXPECT_EQ(firststaninroom[2], tile(2));
    const StanRoomBox& r1 = stan_room_bbox[1];
    const StanRoomBox& r2 = stan_room_bbox[2];
    EXPECT_EQ((std::vector<int>{r1.min[0], r1.min[1], r1.min[2], r1.max[0], r1.max[1], r1.max[2]}),
              (std::vector<int>{0, 0, 0, 200, 20, 300}));
    EXPECT_EQ((std::vector<int>{r2.min[0], r2.min[1], r2.min[2], r2.max[0], r2.max[1], r2.max[2]}),
              (std::vector<int>{200, 0, 0, 300, 50, 300}));
    EXPECT_EQ(stanTilePointCount(tile(7)), 5);
    uint8_t rgb[3];
    copy_tile_RGB_as_24bit(tile(2), rgb);
    // The four-bit digits F, 8 and 4 times 17 give 255, 136 and 68.
    EXPECT_EQ((std::vector<int>{rgb[0], rgb[1], rgb[2]}), (std::vector<int>{255, 136, 68}));
    EXPECT_EQ(stanTileTypeFlags(tile(4)), 0x86);
    EXPECT_EQ(stanTileTypeFlags(tile(5)), 0xC5);

    // Setting the scale also updates its inverse, and loading a tile file puts both back to 1. A
    // test that needs another scale must therefore set it after the load.
    setLevelScale(0.25f);
    EXPECT_FLOAT_EQ(level_scale, 0.25f);
    EXPECT_FLOAT_EQ(inv_level_scale, 4.0f);
    stanLoadFile(loaded_.file);
    EXPECT_FLOAT_EQ(level_scale, 1.0f);
    EXPECT_FLOAT_EQ(inv_level_scale, 1.0f);
}

// Each malformed variant keeps the tiles before its fault, prints one line of its own, turns links
// that lead to no tile into walls, and a walk toward such a link stops at it.
TEST(StanMalformed, BadFilesKeepTheirWholeTilesAndTurnBadLinksIntoWalls) {
    struct Case {
        FxStanBad bad;
        size_t tilesKept;
        const char* line;
        int roomCount;
        int fromTile, edge; // the bad link a walk from the tile's middle meets
        float toX, toZ;
    };
    // The tile and edge numbers are grid positions in the standard file, and each target point
    // lies in the neighbour across the bad edge. In the last two cases that neighbour is itself
    // among the lost tiles, and so are the tiles of room 2, which is why the room count falls from
    // 3 to 2.
    const Case cases[] = {
        {FxStanBad::LinkIntoTile, 9, "1 links that lead to no tile made walls", 3, 4, 2, 250, 150},
        {FxStanBad::LinkPastEnd, 9, "1 links that lead to no tile made walls", 3, 4, 1, 150, 250},
        {FxStanBad::PointCount11, 4, "[STAN] ERROR: invalid pointCount 11 at tile 4, aborting walk\n", 2, 4, 1, 150, 250},
        {FxStanBad::CutInside, 6, "(the file ends inside a tile), 3 links", 2, 1, 2, 250, 50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.bad));
        Loaded l;
        ASSERT_TRUE(stantest::loadTiles(fixture::fxStanBadBytes(c.bad), &l));
        EXPECT_NE(l.log.find(c.line), std::string::npos) << l.log;
        // Two lines are allowed because a file that loses tiles can report the fault itself and
        // also the links that led to the lost tiles.
        EXPECT_LE(std::count(l.log.begin(), l.log.end(), '\n'), 2) << l.log;
        const std::vector<StanTile*> tiles = stantest::allTiles();
        EXPECT_EQ(tiles.size(), c.tilesKept);
        EXPECT_EQ(stanRoomCount, c.roomCount);
        for (StanTile* t : tiles) {
            EXPECT_GE(reinterpret_cast<uint8_t*>(t), l.file);
            // The last tile has no successor, so its own address is checked against the end of the
            // file instead.
            EXPECT_LE(reinterpret_cast<uint8_t*>(stanNextTile(t) ? stanNextTile(t) : t), l.file + l.size);
            for (int i = 0; i < stanTilePointCount(t); ++i) {
                const uint16_t link = stanTilePoints(t)[i].link;
                // Link 16 stands for the first tile, so a smaller value names no tile, and
                // subtracting 16 from it would point before the tiles.
                if (link < 16) continue;
                // Links count in steps of 8 bytes from the first tile: link 20 is (20 - 16) * 8 =
                // 32 bytes on. The address must match the start of a kept tile exactly; one that
                // merely falls inside a tile fails.
                const uint8_t* to = reinterpret_cast<uint8_t*>(tiles[0]) + (link - 16) * 8;
                EXPECT_NE(std::find(tiles.begin(), tiles.end(), reinterpret_cast<const StanTile*>(to)), tiles.end());
            }
        }
        // fxStanTile turns the grid position into an index in file order. The starting tile must
        // be among those kept, or the index would run past the vector.
        StanTile* from = tiles[size_t(fixture::fxStanTile(c.fromTile))];
        Coord3d mid;
        getTileMidPoint(from, &mid);
        // This is a plain TEST without the StanTest set-up, so the collision saved by the previous
        // case has to be cleared, or it could satisfy the checks below.
        stanClearSavedCollision();
        // The walk updates the tile pointer it is given, so a separate variable keeps the start
        // for comparison. A blocked walk returns 0, leaves the pointer on the start tile and saves
        // that tile and the edge that stopped it.
        StanTile* at = from;
        EXPECT_EQ(walkTilesBetweenPoints_NoCallback(&at, mid.x, mid.z, c.toX, c.toZ), 0);
        EXPECT_EQ(at, from);
        EXPECT_EQ(stanGetSavedCollisionTile(), from);
        EXPECT_EQ(stanGetSavedCollisionEdge(), c.edge);
    }
}

TEST(StanMalformed, AFailedInflateOrAnEmptyFileLeavesNoTiles) {
    // A stored stream that does not inflate: the loader reports 0 bytes loaded.
    fixture::Image img = fixture::fxNewImage();
    const std::vector<uint8_t> garbage = {0x11, 0x72, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    int slot = 0;
    // The slot is looked up by file name, so the test doesn't depend on where the table places it.
    for (const romfmt::RomFileRow& row : romfmt::kRomFiles)
        if (std::strcmp(row.name, fixture::kFxStanFile) == 0) slot = row.slot;
    ASSERT_TRUE(fixture::fxPutSlotStored(img, slot, garbage));
    ASSERT_EQ(testsupport::bootImage(img), "");
    ASSERT_TRUE(testsupport::freshPool());
    testing::internal::CaptureStderr();
    auto* data = static_cast<uint8_t*>(_fileNameLoadToBank(fixture::kFxStanFile, 2, 256, MEMP_BANK_STAGE));
    testing::internal::GetCapturedStderr();
    // A failed inflate still returns a buffer, so a null check alone doesn't detect it. Only the
    // remaining size of 0 tells, and that is the size passed on to the converter.
    ASSERT_NE(data, nullptr);
    ASSERT_EQ(get_pc_buffer_remaining_value(fixture::kFxStanFile), 0u);
    testing::internal::CaptureStdout();
    stanDetermineEOF(data, 0);
    stanLoadFile(data);
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    EXPECT_EQ(stanFirstTile(), nullptr);
    EXPECT_EQ(stanRoomCount, 0);
    const Coord3d pos = {50, 100, 50};
    // With no tiles, queries must answer null and not reach for a first tile or one from an
    // earlier load.
    EXPECT_EQ(stanFindTileBelowPoint(&pos, nullptr, nullptr), nullptr);
    EXPECT_EQ(stanMatchTileName("p10a"), nullptr);

    // A file whose first offset word is 0 has no tiles and is not an error.
    std::vector<uint8_t> empty = {0, 0, 0, 1, 0, 0, 0, 0};
    // Unlike the zero-byte load above, which prints one line, these 8 bytes form a complete file:
    // a header word and an offset list that ends at once. It must therefore load silently.
    testing::internal::CaptureStdout();
    stanDetermineEOF(empty.data(), uint32_t(empty.size()));
    stanLoadFile(empty.data());
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(stanFirstTile(), nullptr);
}

TEST(StanMalformed, OffsetListsAndPlanePointsThatLeaveTheFileAreRefused) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        size_t tiles;
    };
    std::vector<uint8_t> planeOut = kTwoTiles;
    // The byte packs two plane indices, P2 in the high half and P3 in the low half. Going from
    // 0x12 to 0x19 keeps P2 at 1 and changes P3 alone.
    planeOut[12 + 7] = 0x19; // plane P3 index 9 of a 3-point tile
    std::vector<uint8_t> firstInList = kTwoTiles;
    // Byte 7 is the low byte of the first offset word, so the offset drops from 12 to 4, the
    // position of that very word.
    firstInList[7] = 4; // the first tile would overlap the offset list
    // A broken offset list leaves no tiles at all, while a bad plane index costs no tile and both
    // are kept. The first case has 10 bytes, two whole words and half of a third, so no end word
    // can be read.
    const Case cases[] = {
        {"no end to the offset list", {0, 0, 0, 0, 0, 0, 0, 12, 0, 0}, 0},
        {"first tile inside the offset list", firstInList, 0},
        {"plane point past the points", planeOut, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> buf = c.bytes;
        testing::internal::CaptureStdout();
        stanDetermineEOF(buf.data(), uint32_t(buf.size()));
        stanLoadFile(buf.data());
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
        EXPECT_EQ(stantest::allTiles().size(), c.tiles);
    }
    // The tile with the bad plane point keeps a flat plane on its first point.
    std::vector<uint8_t> buf = planeOut;
    // The file is loaded again because the loop's buffer is gone after each pass, and the current
    // tiles would point into freed memory.
    testing::internal::CaptureStdout();
    stanDetermineEOF(buf.data(), uint32_t(buf.size()));
    stanLoadFile(buf.data());
    testing::internal::GetCapturedStdout();
    EXPECT_TRUE(stanIsPlaneDegenerate(stanFirstTile()));
    // The triangle's heights are 1, 2 and 3, so a result of 1 away from the first point shows that
    // the plane is flat at that point's height.
    EXPECT_FLOAT_EQ(stanGetPositionYValue(stanFirstTile(), 20, 5), 1.0f);
}

// ---- Names ----

TEST(StanNames, PackingFollowsTheNameRules) {
    struct Case {
        const char* name;
        int32_t result;
        uint16_t number;
        uint8_t suffix;
    };
    // The suffix is the letter's place times 8 plus an optional digit 1 to 7, so z7 is 25 * 8 + 7
    // = 207. A digit 8 is refused, as a8 would equal b. A leading q adds 0x8000 to the number,
    // which may reach 32767. The result repeats the suffix, so 0 is a success and only -1 means a
    // bad name.
    const Case cases[] = {
        {"p12a7", 7, 12, 7},       {"p12a", 0, 12, 0},          {"q12a", 0, 0x800C, 0},
        {"p32767z7", 207, 32767, 207}, {"p0b", 8, 0, 8},        {"p12a8", -1, 0xFFFF, 255},
        {"p12", -1, 0xFFFF, 255},  {"p12a0", -1, 0xFFFF, 255},  {"p32768a", -1, 0xFFFF, 255},
        {"p12a7x", -1, 0xFFFF, 255}, {"x12a", -1, 0xFFFF, 255}, {"pa", -1, 0xFFFF, 255},
        {"p12A", -1, 0xFFFF, 255}, {"", -1, 0xFFFF, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both outputs start at 1, a value no case expects, so a call that leaves either one
        // unwritten fails, also for bad names, which must store 0xFFFF and 255.
        uint16_t number = 1;
        uint8_t suffix = 1;
        EXPECT_EQ(stanPackId(c.name, &number, &suffix), c.result);
        EXPECT_EQ(number, c.number);
        EXPECT_EQ(suffix, c.suffix);
    }
}

TEST_F(StanTest, NamesFindTheFirstTileThatCarriesThem) {
    EXPECT_EQ(stanMatchTileName("p12a"), tile(2));
    // p12a and q12a share number and suffix and differ only in the top bit of the number, yet they
    // must find different tiles.
    EXPECT_EQ(stanMatchTileName("q12a"), tile(6));
    EXPECT_EQ(stanMatchTileName("p13a"), tile(3));
    EXPECT_EQ(stanMatchTileName("p12b"), nullptr);
    EXPECT_EQ(stanMatchTileName("p12"), nullptr);
    EXPECT_EQ(stanMatchTileName(""), nullptr);
    // The slot holds a name going in and the tile found for it coming out, which is why it is an
    // untyped pointer.
    void* ref = const_cast<char*>("p14a");
    stanMatchTileNameInPlace(&ref);
    EXPECT_EQ(ref, tile(4));
}

TEST_F(StanTest, TheTileNameTraceListsEveryMatch) {
    setenv("HALVO_TRACE_TILE_NAME", "p12a", 1);
    testing::internal::CaptureStderr();
    EXPECT_EQ(stanMatchTileName("p12a"), tile(2));
    // This lookup must add nothing to the trace, since its name isn't the one in the variable.
    stanMatchTileName("p13a");
    const std::string err = testing::internal::GetCapturedStderr();
    unsetenv("HALVO_TRACE_TILE_NAME");
    char want[256];
    // The expected text is built at run time because the tile's address differs between runs.
    std::snprintf(want, sizeof want,
                  "[STAN_MATCH] name=p12a match[0] tile=%p room=2 points=4\n"
                  "[STAN_MATCH] name=p12a total_matches=1 first=%p first_room=2\n",
                  static_cast<void*>(tile(2)), static_cast<void*>(tile(2)));
    EXPECT_EQ(err, want);
}

// ---- Boot and hash ----

TEST(StanBoot, InitRegistersTheDebugNotice) {
    stanInit();
    EXPECT_NE(debFind("stan_c_debug"), nullptr);
}

TEST(StanHash, RegionsFollowTheOthersInOrderWithTheirSizes) {
    // Order, names and sizes are all compared. The sizes assume 8-byte pointers: firststaninroom's
    // 2048 bytes are 256 of them. The loop below runs to STAN_HASH_REGION_COUNT, so a new region
    // needs its row here in the same position.
    const std::pair<const char*, size_t> want[] = {
        {"stan:stan_prefix", 16},
        {"stan:firststaninroom", 2048},
        {"stan:stan_room_bbox", 3072},
        {"stan:dword_CODE_bss_8007B9DC", 4},
        {"stan:dword_CODE_bss_8007B9E0", 4},
        {"stan:standTileStart", 8},
        {"stan:ptr_firstroom_0", 8},
        {"stan:D_80040F60", 8},
        {"stan:m_stanRegion", 4},
        {"stan:level_scale", 4},
        {"stan:inv_level_scale", 4},
        {"stan:stanSavedColl_tile", 8},
        {"stan:stanSavedColl_pointI", 4},
        {"stan:stanSavedColl_unknown", 4},
        {"stan:stanSavedColl_pntA", 8},
        {"stan:stanSavedColl_pntB", 8},
        {"stan:stanSavedColl_someMin", 4},
        {"stan:stanSavedColl_posData", 8},
        {"stan:dword_CODE_bss_8007BA08", 8},
        {"stan:dword_CODE_bss_8007BA0C", 8},
        {"stan:bfsTileStack", 2816},
    };
    SimHashRegion regions[SIM_HASH_MAX_REGIONS] = {};
    // Starting at 2 stands for two regions already registered: the builder must append after them
    // and advance the count, not start over at 0.
    int count = 2;
    stanBuildHashRegions(regions, &count);
    ASSERT_EQ(count, 2 + STAN_HASH_REGION_COUNT);
    for (int i = 0; i < STAN_HASH_REGION_COUNT; ++i) {
        EXPECT_STREQ(regions[2 + i].name, want[i].first);
        EXPECT_EQ(regions[2 + i].size, want[i].second) << want[i].first;
        EXPECT_NE(regions[2 + i].base, nullptr);
    }
    // Some regions carry names unlike the variables they cover, so the addresses are checked as
    // well: row 3 is stanRoomCount and row 19 is g_stanSpecialNeighbourTile.
    EXPECT_EQ(regions[2 + 3].base, &stanRoomCount);
    EXPECT_EQ(regions[2 + 9].base, &level_scale);
    EXPECT_EQ(regions[2 + 19].base, &g_stanSpecialNeighbourTile);

    // Near the end of the array the list stops at its capacity.
    count = SIM_HASH_MAX_REGIONS - 5;
    stanBuildHashRegions(regions, &count);
    EXPECT_EQ(count, SIM_HASH_MAX_REGIONS);
}

} // namespace
