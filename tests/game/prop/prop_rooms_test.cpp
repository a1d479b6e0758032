// Per-room prop lists: chunks opened and released by registration and removal, the compaction, room ids
// out of range, the lookup of several rooms with its cap, the rooms a prop occupies, and the rooms of
// the tiles near a chr on a grid of tiles.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/bg/bg.h"
#include "game/prop/prop.h"
#include "game/prop/prop_local.h"
#include "game/stan/stan.h"
#include "support/boot_fixture.h"
#include "support/prop_rooms.h"
#include "tests/game/stan/stan_boot.h"

namespace {

using testsupport::propRoomChunk;

// The lists store a prop as its index in the pool, so the numbers expected in the tests are the i
// given here: P(15) shows up in a chunk as 15.
PropRecord* P(int i) { return &pos_data_entry[i]; }

// Copies a whole chunk, its last entry included. That entry holds no prop: it is the number of the
// next chunk in the room's chain, or -1 where the chain ends.
std::vector<int16_t> chunkSlots(int32_t c) { return {propRoomChunk(c), propRoomChunk(c) + PROP_ROOM_CHUNK_ENTRIES}; }
// The lookup's answer up to its terminator.
std::vector<int16_t> lookup(std::vector<int32_t> rooms) {
    // roomGetProps reads ids up to a -1, so one is appended here. The list is taken by value,
    // which lets callers pass literals without a terminator.
    rooms.push_back(-1);
    roomGetProps(rooms.data());
    std::vector<int16_t> out;
    // The bound keeps the loop inside the array should the terminator be missing.
    for (int i = 0; i < PROP_LOOKUP_ENTRIES && ptr_list_object_lookup_indices[i] != -1; ++i)
        out.push_back(ptr_list_object_lookup_indices[i]);
    // The global count takes in the terminator: three props give 4, an empty answer gives 1.
    EXPECT_EQ(num_obj_position_data_entries, int32_t(out.size() + 1));
    return out;
}
// Slots behind the last given id have to hold PROP_NO_ROOM, the mark that ends a prop's list, so
// the array is filled with it first. The copy has no bound: pass no more ids than rooms has slots.
void setRooms(PropRecord* p, std::vector<uint8_t> rooms) {
    std::memset(p->rooms, PROP_NO_ROOM, sizeof p->rooms);
    for (size_t k = 0; k < rooms.size(); ++k) p->rooms[k] = rooms[k];
}

// The room count handed to each stage start. The tests register in rooms 1 to 6, and kRooms itself
// serves as the first id out of range.
constexpr int32_t kRooms = 8;

// The chunk tables, the prop pool and the room count are globals shared by the whole test binary,
// so each test begins on a fresh pool with a newly started stage and clears up after itself.
class RoomLists : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before the asserts: gtest runs TearDown even after a fatal failure in SetUp, and
        // it would then write back 0.
        savedRooms_ = g_MaxNumRooms;
        ASSERT_TRUE(testsupport::freshPool());
        ASSERT_TRUE(testsupport::propStageStart(kRooms));
    }
    void TearDown() override {
        // Tests put addresses of local tiles and records into pool props; blanking the pool keeps
        // those pointers from outliving the test.
        for (PropRecord& p : pos_data_entry) p = PropRecord{};
        g_MaxNumRooms = savedRooms_;
    }
    int32_t savedRooms_ = 0;
};

TEST_F(RoomLists, TheSixteenthRegistrationOpensASecondChunk) {
    for (int i = 0; i < 15; ++i) chrpropRegisterRoom(P(i), 3);
    EXPECT_EQ(RoomPropListChunkIndexes[3], 0);
    // Entry 15 is the link, still -1 after fifteen registrations, so slots 0 to 14 are full and
    // the next prop needs another chunk.
    EXPECT_EQ(propRoomChunk(0)[15], -1) << "one chunk holds fifteen";
    chrpropRegisterRoom(P(15), 3);
    std::vector<int16_t> first;
    for (int16_t i = 0; i < 15; ++i) first.push_back(i);
    // The link now names chunk 1, where prop 15 went.
    first.push_back(1);
    EXPECT_EQ(chunkSlots(0), first);
    std::vector<int16_t> second(16, -1);
    second[0] = 15;
    EXPECT_EQ(chunkSlots(1), second);
    EXPECT_EQ(propRoomChunk(2)[0], PROP_CHUNK_FREE);
}

// A chunk is given back when its last prop leaves, not before. The room's head then returns to -1
// and the chunk's first entry carries the free mark.
TEST_F(RoomLists, RemovingEveryPropOfTheOnlyChunkReleasesIt) {
    chrpropRegisterRoom(P(4), 2);
    chrpropRegisterRoom(P(9), 2);
    chrpropDeregisterRoom(P(4), 2);
    EXPECT_EQ(RoomPropListChunkIndexes[2], 0) << "one prop left";
    chrpropDeregisterRoom(P(9), 2);
    EXPECT_EQ(RoomPropListChunkIndexes[2], -1);
    EXPECT_EQ(propRoomChunk(0)[0], PROP_CHUNK_FREE);
    EXPECT_EQ(lookup({2}), std::vector<int16_t>{});
    // The released chunk is the next one taken.
    chrpropRegisterRoom(P(7), 5);
    // Chunk 0 goes to another room, which shows that release did not leave it tied to room 2.
    EXPECT_EQ(RoomPropListChunkIndexes[5], 0);
}

TEST_F(RoomLists, RemovalStopsAtTheFirstChunkThatHeldTheProp) {
    // Props 0 to 14 fill chunk 0, with prop 3 in slot 3, so the repeated registration finds no
    // slot there and opens chunk 1. Registration does not look for duplicates.
    for (int i = 0; i < 15; ++i) chrpropRegisterRoom(P(i), 1);
    chrpropRegisterRoom(P(3), 1); // twice: the second lands in a second chunk
    chrpropDeregisterRoom(P(3), 1);
    EXPECT_EQ(propRoomChunk(0)[3], -1);
    EXPECT_EQ(propRoomChunk(1)[0], 3);
    // Fourteen props remain in chunk 0 and one in chunk 1.
    EXPECT_EQ(lookup({1}).size(), 15u) << "prop 3 once, from the second chunk";
}

TEST_F(RoomLists, CompactionMovesTheSecondChunkForwardAndReleasesIt) {
    // Chunk 0 takes props 0 to 14 and chunk 1 takes 15 to 19, which leaves chunk 2 for room 4.
    for (int i = 0; i < 20; ++i) chrpropRegisterRoom(P(i), 1);
    // A third room's chain, a lone chunk with holes, stays as it is.
    chrpropRegisterRoom(P(30), 4);
    chrpropRegisterRoom(P(31), 4);
    chrpropDeregisterRoom(P(30), 4);
    // Five holes in slots 0 to 4, exactly as many as chunk 1 has entries.
    for (int i = 0; i < 5; ++i) chrpropDeregisterRoom(P(i), 1);
    propsDefragRoomProps();
    // 15 to 19 fill the holes in slot order, and the link drops from 1 to -1 because chunk 1 is no
    // longer part of the chain.
    EXPECT_EQ(chunkSlots(0), (std::vector<int16_t>{15, 16, 17, 18, 19, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, -1}));
    EXPECT_EQ(propRoomChunk(1)[0], PROP_CHUNK_FREE);
    // The -1 in slot 0 is a hole in a chunk still in use; compaction neither shifts 31 down nor
    // frees the chunk.
    EXPECT_EQ(chunkSlots(2), (std::vector<int16_t>{-1, 31, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1}));
    // A second chunk with fewer entries than holes: emptied, released, the rest of the holes stay.
    ASSERT_TRUE(testsupport::propStageStart(kRooms));
    for (int i = 0; i < 17; ++i) chrpropRegisterRoom(P(i), 1);
    // Chunk 1 holds 15 and 16 against holes in slots 2, 5, 8 and 9: 15 moves to slot 2, 16 to slot
    // 5, and slots 8 and 9 stay -1.
    for (int i : {2, 5, 8, 9}) chrpropDeregisterRoom(P(i), 1);
    propsDefragRoomProps();
    EXPECT_EQ(chunkSlots(0), (std::vector<int16_t>{0, 1, 15, 3, 4, 16, 6, 7, -1, -1, 10, 11, 12, 13, 14, -1}));
    EXPECT_EQ(propRoomChunk(1)[0], PROP_CHUNK_FREE);
}

TEST_F(RoomLists, WithEveryChunkInUseARegistrationChangesNothing) {
    // Chunk by chunk, each filled before the next room takes one.
    for (int k = 0; k < PROP_ROOM_CHUNKS * PROP_CHUNK_PROP_SLOTS; ++k)
        chrpropRegisterRoom(P(k % 40), 1 + (k / PROP_CHUNK_PROP_SLOTS) % 5);
    // Each run of fifteen registrations goes to the next of rooms 1 to 5, so run 0 fills a chunk
    // for room 1, run 4 one for room 5, and run 5 extends room 1's chain. This check makes sure no
    // chunk is left over, since the calls below could otherwise succeed.
    for (int c = 0; c < PROP_ROOM_CHUNKS; ++c) ASSERT_NE(propRoomChunk(c)[0], PROP_CHUNK_FREE) << c;
    const std::vector<int16_t> chunks(RoomPropListChunks, RoomPropListChunks + PROP_ROOM_CHUNKS * PROP_ROOM_CHUNK_ENTRIES);
    const std::vector<int16_t> heads(RoomPropListChunkIndexes, RoomPropListChunkIndexes + PROP_ROOMS);
    // The filling used props 0 to 39, so a stray 100 in the tables could come from these two calls
    // alone.
    chrpropRegisterRoom(P(100), 1); // a full chain
    chrpropRegisterRoom(P(100), 6); // a room without a list
    EXPECT_EQ(chrpropInitializeNewChunkForRoom(6, -1), -1);
    EXPECT_EQ(std::vector<int16_t>(RoomPropListChunks, RoomPropListChunks + chunks.size()), chunks);
    EXPECT_EQ(std::vector<int16_t>(RoomPropListChunkIndexes, RoomPropListChunkIndexes + PROP_ROOMS), heads);
}

TEST_F(RoomLists, RoomIdsOutsideTheRoomCountAreIgnored) {
    // One valid entry, so that a bad id wrongly mapped onto room 1 would show: the removal of prop
    // 1 below would take it out.
    chrpropRegisterRoom(P(1), 1);
    const std::vector<int16_t> chunks(RoomPropListChunks, RoomPropListChunks + PROP_ROOM_CHUNKS * PROP_ROOM_CHUNK_ENTRIES);
    const std::vector<int16_t> heads(RoomPropListChunkIndexes, RoomPropListChunkIndexes + PROP_ROOMS);
    // Covers ids below zero, the first id past the stage's count, the last index of the head table
    // and the first beyond it, the byte used for no room, and a number too large for int16_t.
    for (int32_t room : {-1, -300, kRooms, PROP_ROOMS - 1, PROP_ROOMS, 255, 40000}) {
        SCOPED_TRACE(room);
        chrpropRegisterRoom(P(2), room);
        chrpropDeregisterRoom(P(1), room);
        EXPECT_EQ(chrpropInitializeNewChunkForRoom(room, -1), -1);
        // A bad id is skipped without spoiling the answer for the valid room beside it.
        EXPECT_EQ(lookup({1, room}), std::vector<int16_t>{1});
        EXPECT_EQ(std::vector<int16_t>(RoomPropListChunks, RoomPropListChunks + chunks.size()), chunks);
        EXPECT_EQ(std::vector<int16_t>(RoomPropListChunkIndexes, RoomPropListChunkIndexes + PROP_ROOMS), heads);
    }
}

TEST_F(RoomLists, TheLookupListsEachPropOnceInOrderOfFirstAppearance) {
    // Prop 9 enters both rooms' lists from its own rooms array; the other two are registered in
    // one room each.
    setRooms(P(9), {2, 1});
    chrpropRegisterRooms(P(9));
    chrpropRegisterRoom(P(4), 1);
    chrpropRegisterRoom(P(6), 2);
    // Room 2 is read first and gives 9 and 6; room 1 then gives 9, already listed, and 4. The
    // order of the ids asked for therefore decides the order of the answer.
    EXPECT_EQ(lookup({2, 1}), (std::vector<int16_t>{9, 6, 4}));
    EXPECT_EQ(lookup({1}), (std::vector<int16_t>{9, 4}));
    EXPECT_EQ(lookup({}), std::vector<int16_t>{});
    // A number past the pool in a chunk names no prop.
    ASSERT_EQ(chrpropInsertPropnum(PROP_POOL_SIZE, RoomPropListChunkIndexes[1]), 1);
    // PROP_POOL_SIZE is one past the last valid index. The entry sits in room 1's chunk, yet the
    // lookup steps over it and still ends properly.
    EXPECT_EQ(lookup({1}), (std::vector<int16_t>{9, 4}));
}

TEST_F(RoomLists, SixHundredPropsGiveFiveHundredElevenEntriesAndOneLinePerStage) {
    // Even props go to room 1 and odd ones to room 2, 300 each. The lookup for rooms 1 and 2 gives
    // 0 to 598 at indices 0 to 299, then 1, 3 and so on up to 421 at index 510; the other 89 props
    // do not fit.
    for (int i = 0; i < PROP_POOL_SIZE; ++i) chrpropRegisterRoom(P(i), 1 + i % 2);
    testing::internal::CaptureStderr();
    const std::vector<int16_t> first = lookup({1, 2});
    // This lookup overflows as well but must add no output: the captured text is compared with a
    // single line.
    const std::vector<int16_t> second = lookup({2, 1});
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_EQ(first.size(), 511u);
    EXPECT_EQ(second.size(), 511u);
    // The terminator has its own entry behind the 511 props, so a full answer can still be walked
    // up to -1.
    EXPECT_EQ(ptr_list_object_lookup_indices[511], -1);
    EXPECT_EQ(first[0], 0);
    EXPECT_EQ(first[299], 598) << "room 1's props first";
    EXPECT_EQ(first[300], 1);
    EXPECT_EQ(err, "[PROPS] roomGetProps: more than 511 props in the rooms asked for; the rest are left out\n");
    // The next stage may report it again.
    propRoomListsStageStart();
    testing::internal::CaptureStderr();
    lookup({1, 2});
    err = testing::internal::GetCapturedStderr();
    // Checks just that something is printed again; the wording is matched above.
    EXPECT_NE(err, "");
}

TEST_F(RoomLists, AnExplosionsFourRoomsLookUpThreeAndLeaveAllFour) {
    StanTile tile{};
    tile.room = 1;
    PropRecord* boom = P(20);
    boom->type = 7;
    boom->floorTile = &tile;
    setRooms(boom, {1, 2, 3, 4});
    chrpropRegisterRooms(boom);
    for (int32_t r : {1, 2, 3, 4}) EXPECT_EQ(lookup({r}), std::vector<int16_t>{20}) << r;
    // Room for three ids and the terminator, which is why a prop in four rooms reports its first
    // three.
    int32_t ids[4];
    chraiGetPropRoomIds(boom, ids);
    EXPECT_EQ(std::vector<int32_t>(ids, ids + 4), (std::vector<int32_t>{1, 2, 3, -1}));
    // Removal has to go through the prop's own four rooms rather than the capped id list, or room
    // 4 would keep a prop that has left.
    chrpropDeregisterRooms(boom);
    for (int32_t r : {1, 2, 3, 4}) EXPECT_EQ(lookup({r}), std::vector<int16_t>{}) << r;
    EXPECT_EQ(boom->rooms[0], PROP_NO_ROOM);
    // A prop that keeps its room ids leaves the lists all the same.
    boom->flags = PROPFLAG_KEEP_ROOMS;
    setRooms(boom, {5, 6});
    chrpropRegisterRooms(boom);
    chrpropDeregisterRooms(boom);
    EXPECT_EQ(lookup({5, 6}), std::vector<int16_t>{});
    // With the flag set, the ids survive the removal, so the rooms array alone does not tell
    // whether a prop is currently listed.
    EXPECT_EQ(boom->rooms[0], 5);
    EXPECT_EQ(boom->rooms[1], 6);
}

TEST_F(RoomLists, ThePropRoomIdsFollowTheTileThePlayerAndTheRoomList) {
    StanTile tile{};
    tile.room = 6;
    // Serves as a non-null record; its address matters, not its content.
    int dummy = 0;
    // The floor tile is asked for first: without one the answer is empty whatever the rooms array
    // says. A player, type 6, without a record gets the tile's room, here also 6; with a record,
    // he gets his rooms array like the other props.
    const struct {
        const char* name;
        uint8_t type;
        void* record;
        StanTile* tile;
        std::vector<uint8_t> rooms;
        std::vector<int32_t> expected;
    } cases[] = {
        {"no floor tile", 1, nullptr, nullptr, {1, 2}, {-1}},
        {"player without body", 6, nullptr, &tile, {1, 2}, {6, -1}},
        {"player with body", 6, &dummy, &tile, {1, 2}, {1, 2, -1}},
        {"object", 1, &dummy, &tile, {3}, {3, -1}},
        {"no rooms", 3, &dummy, &tile, {}, {-1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PropRecord* p = P(30);
        p->type = c.type;
        p->record = c.record;
        p->floorTile = c.tile;
        setRooms(p, c.rooms);
        // Filled with 99 so that a terminator that was never written fails the comparison. Entries
        // behind the terminator are not compared.
        int32_t ids[4] = {99, 99, 99, 99};
        chraiGetPropRoomIds(p, ids);
        EXPECT_EQ(std::vector<int32_t>(ids, ids + c.expected.size()), c.expected);
    }
}

// Lists a and b meet at 5. Lists a and c have nothing in common but their closing -1, which must
// not count as a shared room; the same goes for an empty list on either side.
TEST(RoomListsShare, TwoListsShareARoomWhenAnyIdMatches) {
    const int32_t a[] = {3, 5, -1}, b[] = {7, 5, -1}, c[] = {1, -1}, none[] = {-1};
    EXPECT_EQ(roomListsShareRoom(a, b), 1);
    EXPECT_EQ(roomListsShareRoom(a, c), 0);
    EXPECT_EQ(roomListsShareRoom(none, a), 0);
    EXPECT_EQ(roomListsShareRoom(a, none), 0);
}

// Rooms near a point, on tile grids whose tiles carry rooms of their own.
class RoomsNearTiles : public ::testing::Test {
protected:
    void SetUp() override {
        port_env_reset_for_tests();
        savedRooms_ = g_MaxNumRooms;
    }
    void TearDown() override {
        // Props placed on loaded tiles keep pointers to them, so they are blanked before the next
        // test loads its own grid.
        for (PropRecord& p : pos_data_entry) p = PropRecord{};
        g_MaxNumRooms = savedRooms_;
    }
    // Loads `file`; the tiles in grid order (c = row x cols + col).
    std::vector<StanTile*> load(const fixture::FxStanFile& file, int cols, int rows, int split) {
        stantest::Loaded loaded;
        // EXPECT is used throughout because gtest's ASSERT macros cannot stand in a function that
        // returns a value; a failed load is reported and the function goes on.
        EXPECT_TRUE(stantest::loadTiles(fixture::fxStanBytes(file), &loaded));
        EXPECT_EQ(loaded.log, "");
        EXPECT_TRUE(testsupport::propStageStart(kRooms));
        const std::vector<StanTile*> inFile = stantest::allTiles();
        std::vector<StanTile*> grid;
        // The file's tile order need not be the grid's, and it depends on the split, so each
        // cell's index is looked up.
        for (int c = 0; c < cols * rows; ++c) grid.push_back(inFile[size_t(fixture::fxStanGridIndex(cols, rows, split, c))]);
        return grid;
    }
    std::vector<int32_t> collect(StanTile* tile, float x, float z, float radius) {
        int32_t rooms[4] = {-1, -1, -1, -1};
        int32_t n = 0;
        chrpropCollectRoomsNearStan(tile, x, z, radius, rooms, &n);
        // Returns just the n rooms reported, in the order they were found, so the tests check
        // order as well as content.
        return {rooms, rooms + n};
    }
    int32_t savedRooms_ = 0;
};

TEST_F(RoomsNearTiles, AChrNearACornerCollectsAtMostThreeRooms) {
    // 2 x 2 tiles of 100 units, one room each (rooms 1 to 4 in file order).
    fixture::FxStanFile file = fixture::fxStanGrid(2, 2, 100, 1);
    for (size_t i = 0; i < file.tiles.size(); ++i) file.tiles[i].room = uint8_t(1 + i);
    const std::vector<StanTile*> t = load(file, 2, 2, 1);
    // Rooms were numbered in file order while t is in grid order, so the expected ids are read
    // from the tiles instead of being written as 1, 2 and 3.
    const int32_t r0 = t[0]->room, r1 = t[1]->room, r2 = t[2]->room;
    // Tile 0 ends at 100 on both axes. From x = 95 a radius of 10 reaches 105 and so the east
    // neighbour, while from 50 it ends at 60 and stays inside.
    const struct {
        const char* name;
        float x, z, radius;
        std::vector<int32_t> expected;
    } cases[] = {
        {"inside, clear of the edges", 50, 50, 10, {r0}},
        {"near the east edge", 95, 50, 10, {r0, r1}},
        {"near the north edge", 50, 95, 10, {r0, r2}},
        // North (tile 2) before east (tile 1) in edge order; the fourth room is left out.
        {"at the shared corner", 99, 99, 10, {r0, r2, r1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(collect(t[0], c.x, c.z, c.radius), c.expected);
    }
    // The chr's rooms from its tile, position and radius; a chr whose rooms are set explicitly keeps them.
    PropRecord* chr = P(3);
    chr->type = 3;
    chr->floorTile = t[0];
    chr->pos = {99, 0, 99};
    propFindRoomsForBox(chr, &chr->pos, &chr->pos, 10);
    EXPECT_EQ(std::vector<uint8_t>(chr->rooms, chr->rooms + 4), (std::vector<uint8_t>{uint8_t(r0), uint8_t(r2), uint8_t(r1), 255}));
    chr->flags = PROPFLAG_ROOMS_EXPLICIT;
    // Rooms 7 and 5 occur nowhere on this grid, so finding them afterwards proves that the search
    // did not write the array.
    setRooms(chr, {7, 5});
    propFindRoomsForBox(chr, &chr->pos, &chr->pos, 10);
    EXPECT_EQ(std::vector<uint8_t>(chr->rooms, chr->rooms + 3), (std::vector<uint8_t>{7, 5, 255}));
    // An object takes its tile's room alone; a chr without tile gets none.
    PropRecord* obj = P(4);
    obj->type = 1;
    obj->floorTile = t[0];
    // The same corner position that gave the chr three rooms, so the single room below is due to
    // the prop's type and not to its place.
    obj->pos = chr->pos;
    propFindRoomsForBox(obj, &obj->pos, &obj->pos, 10);
    EXPECT_EQ(std::vector<uint8_t>(obj->rooms, obj->rooms + 2), (std::vector<uint8_t>{uint8_t(r0), 255}));
    // The explicit flag has to go first, or the chr would keep 7 and 5 and the case without a tile
    // would not be reached.
    chr->flags = 0;
    chr->floorTile = nullptr;
    propFindRoomsForBox(chr, &chr->pos, &chr->pos, 10);
    EXPECT_EQ(chr->rooms[0], PROP_NO_ROOM);
}

TEST_F(RoomsNearTiles, TheWalkStopsAtFortyOneTiles) {
    // One row of 50 tiles; the tiles from `split` on are room 2, all within the radius.
    const struct {
        // Index of the first tile in room 2. Tile 40 is the forty-first and is still visited, so
        // room 2 is found; with 41 the first such tile is the forty-second, and the walk ends
        // before it.
        int split;
        std::vector<int32_t> expected;
    } cases[] = {{40, {1, 2}}, {41, {1}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.split);
        const std::vector<StanTile*> t = load(fixture::fxStanGrid(50, 1, 10, c.split), 50, 1, c.split);
        // The row is 500 units long, so a radius of 1000 excludes no tile and the tile count alone
        // ends the walk.
        EXPECT_EQ(collect(t[0], 5, 5, 1000), c.expected);
    }
}

} // namespace
