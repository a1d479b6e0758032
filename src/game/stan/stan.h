// stan.h -- the standing tiles: the stage's tile file, floor queries, tile walks and the collision tests
// built on them. Positions are world units unless a comment says tile units.
#pragma once
#include <cstdint>
#include <cstdio>

#include "formats/math_types.h"
#include "game/math/geometry.h"

struct Gfx;
struct PropRecord;
struct SimHashRegion;

// ---- Tiles ----
// A point of a tile: tile units, and the link of the edge to the next point.
struct StanTilePoint {
    int16_t x, y, z;
    uint16_t link;
};
static_assert(sizeof(StanTilePoint) == 8);

// A tile's header, its points behind it. Converted to host order by stanDetermineEOF.
struct StanTile {
    uint16_t name;       // name number, bit 15 for 'q'
    uint8_t suffix;      // (letter - 'a') x 8 + digit
    uint8_t room;
    uint16_t typeColour; // type in bits 12-15, RGB444 below
    uint16_t shape;      // point count in bits 12-15, plane points P1, P2, P3 in bits 8-11, 4-7, 0-3
};
static_assert(sizeof(StanTile) == 8);

inline StanTilePoint* stanTilePoints(StanTile* t) { return reinterpret_cast<StanTilePoint*>(t + 1); }
inline const StanTilePoint* stanTilePoints(const StanTile* t) { return reinterpret_cast<const StanTilePoint*>(t + 1); }
inline int stanTilePointCount(const StanTile* t) { return t->shape >> 12; }
inline int stanTileType(const StanTile* t) { return t->typeColour >> 12; }
// Flags of the tile's type (0x02 no entry for the player's move, 0x40 special neighbour).
uint8_t stanTileTypeFlags(const StanTile* t);

// ---- The file ----
// Converts the loaded tile file in place, bounded by its loaded size (0 after a failed inflate), and
// finds its tiles; links that lead to no tile become walls.
void stanDetermineEOF(uint8_t* file, uint32_t size);
// Makes the converted file current and builds the room tables; the scale goes back to 1.
void stanLoadFile(uint8_t* file);
// Tile units per world unit, and its inverse (both 1 until a background is loaded).
void setLevelScale(float scale);
extern float level_scale;
extern float inv_level_scale;

// The first tile of each of 256 rooms (null for none), each room's box in tile units and the room count
// (highest room + 1).
inline constexpr int STAN_MAX_ROOMS = 256;
struct StanRoomBox {
    int16_t min[3];
    int16_t max[3];
};
extern StanTile* firststaninroom[STAN_MAX_ROOMS];
extern StanRoomBox stan_room_bbox[STAN_MAX_ROOMS];
extern int32_t stanRoomCount;
// The tile after `t` in file order, or null past the last converted tile.
StanTile* stanNextTile(const StanTile* t);
// The first tile of the current file, or null.
StanTile* stanFirstTile();
// Whether the converted tiles end at the file's end word (false when a bad point count or the end of
// the loaded bytes cut them short).
bool stanTilesEndAtEndWord();

// ---- Queries ----
// Floor height of the tile's plane at world x, z; 0 for a null tile.
float stanGetPositionYValue(const StanTile* tile, float x, float z);
// The highest floor at or below the position among the rooms (up to four, ended by -1; null for all).
StanTile* stanFindTileBelowPoint(const Coord3d* pos, const int32_t* rooms, float* outHeight);
// The nearest point inside a tile where a circle of the radius fits; moves x, y, z there.
StanTile* stanFindNearestTilePoint(float* x, float* y, float* z, float radius);
void getTileMidPoint(const StanTile* tile, Coord3d* out);
// 0.9 x plane point k (0 P1, 1 P2, 2 P3) + 0.1 x the middle.
void getPointJustInsideOfTileTriple(const StanTile* tile, int32_t k, Coord3d* out);
int32_t getTileRoom(const StanTile* tile);
// The tile across edge `edge` (from point edge to the next), or null for a wall.
StanTile* stanTileNeighbour(const StanTile* tile, int32_t edge);
// The background's per-room value of the tile's room.
float stanGetTileRoomValue(const StanTile* tile);
// Red, green, blue, each 4-bit channel times 17.
void copy_tile_RGB_as_24bit(const StanTile* tile, uint8_t out[3]);
// Packs a tile name ("p12a7"); returns the suffix, or -1 with 0xFFFF and 255 for a malformed name.
int32_t stanPackId(const char* name, uint16_t* number, uint8_t* suffix);
// The first tile in file order with the name, or null.
StanTile* stanMatchTileName(const char* name);
// Replaces the pointer to a name in `ref` by the tile it names (null when none).
void stanMatchTileNameInPlace(void** ref);

// Boot: registers the module's debug notice.
void stanInit();
// Appends the module's regions of the state hash and advances the count.
void stanBuildHashRegions(SimHashRegion* regions, int* count);
inline constexpr int STAN_HASH_REGION_COUNT = 21;

// Debug hooks of the stage code: they draw nothing.
void debugStanView(int32_t stickX, int32_t stickY, int32_t buttons);
Gfx* stanRenderDebugTile(Gfx* gdl, StanTile* tile, uint32_t colour);

// ---- Walks ----
// Called for every tile a segment walk visits, with the tile before it.
using StanWalkCallback = void (*)(StanTile* tile, StanTile* previous, void* data);
// Walks from the tile along the segment: 1 reached (tile = the destination's tile), 0 blocked (tile =
// the last tile reached, the blocking edge saved).
int32_t walkTilesBetweenPoints(StanTile** tile, float sx, float sz, float dx, float dz, StanWalkCallback cb, void* data);
int32_t walkTilesBetweenPoints_NoCallback(StanTile** tile, float sx, float sz, float dx, float dz);
// The same, noting the rooms passed (a room left and re-entered is listed twice).
int32_t walkTilesCollectRooms(StanTile** tile, float sx, float sz, float dx, float dz, int32_t* rooms, int32_t* count,
                              int32_t capacity);
// 1 same room, 2 rooms sharing a portal, else the rooms met (0 when the walk fails or ends elsewhere than
// on a given destination tile); without a destination tile the end tile is stored there.
int32_t stanGetRoomsBetweenTiles(StanTile* start, float sx, float sz, StanTile** dest, float dx, float dz,
                                 int32_t* rooms, int32_t capacity);

// A list of rooms filled by the collecting walks.
struct StanRoomList {
    int32_t* rooms;
    int32_t count;
    int32_t capacity;
    int32_t lastRoom; // -1 at the start
};

// Results of the circle tests.
inline constexpr int32_t STAN_CLEAR = -2;
inline constexpr int32_t STAN_BLOCKED = 2;
inline constexpr int32_t STAN_TOO_MANY_TILES = 5;
// The circle walk's queue: the start tile and 40 more.
inline constexpr int STAN_LOCUS_QUEUE = 41;

// The player's move test: words 0 (blocking-type flag) and 2 (special-neighbour flag) of five.
struct StanMoveTestResult {
    int32_t word[5];
};
int32_t stanGetLocusField0(const StanMoveTestResult* r);
int32_t stanGetLocusCount(const StanMoveTestResult* r);

int32_t stanTestRadiusAgainstTileEdges(StanTile* tile, float x, float z, float radius);
int32_t stanTestRadiusAboveHeight(StanTile* tile, float x, float z, float radius, float height);
int32_t stanTileDistanceRelated(StanTile* tile, float x, float z, float radius, StanMoveTestResult* result);
int32_t stanTestRadiusCollectRooms(StanTile* tile, float x, float z, float radius, StanRoomList* rooms);

// Switches the line test's log; the player's view-point walk turns it off for its call.
extern int32_t stanlinelog_flag;
// The line test over tiles and the outlines of props of the collision types: 1 clear, 0 blocked. The
// height band runs from (top, bottom) at the start to (end top, end bottom) at the end; with end top
// below end bottom it follows the floor. The tile becomes the one the line ended on.
int32_t stanTestLineUnobstructed(StanTile** tile, float sx, float sz, float dx, float dz, int32_t propTypes,
                                 float bandTop, float bandBottom, float endTop, float endBottom);
int32_t stanTestLineFollowFloor(StanTile** tile, float sx, float sz, float dx, float dz, int32_t propTypes,
                                float bandTop, float bandBottom);
// The prop whose outline the segment meets first, or null.
PropRecord* stanFindFirstPropOnLine(StanTile* tile, float sx, float sz, float dx, float dz, int32_t propTypes);
// A circle over tiles and props: -2 clear, 2 blocked, 5 too many tiles.
int32_t stanTestVolume(StanTile** tile, float x, float z, float radius, int32_t propTypes, float bandTop, float bandBottom);
int32_t stanTestVolumeAtTile(StanTile* tile, float x, float z, float radius, int32_t propTypes, float bandTop,
                             float bandBottom);

// The last neighbour of flag 0x40 the move test met, and the tiles and points the move reads from it.
extern StanTile* g_stanSpecialNeighbourTile;
void stanGetMoveTavoCollisionTiles(StanTile** outTile, StanTile** outNeighbour, Coord3d outPoints[4]);

// Breadth-first search over linked tiles (at most 350): the first tile the callback accepts, or null.
// The callback gets the link that led to the tile, shifted right by 4 (0 for the start tile).
using StanSearchAccept = int32_t (*)(StanTile* tile, int32_t linkId);
inline constexpr int STAN_BFS_MAX_TILES = 350;
StanTile* stanSearchTilesBreadthFirst(StanTile* start, StanSearchAccept accept);

// The HALVO_TRACE_BLOCKED stream of blocked player moves (a file of the save folder), opened on first
// use and kept for the run; null when the switch is unset or the file cannot be opened.
FILE* stanBlockedTraceFile();
// Closes that stream (the run's next use decides it again from the switch and the save folder) and
// forgets the tile file and the saved collision, which lay in a stage bank.
void stanReset();

// ---- Saved collision: the last blocking edge ----
extern StanTile* stanSavedColl_tile;
extern int32_t stanSavedColl_pointI;
extern int32_t stanSavedColl_haveEnds;
extern float stanSavedColl_pntA[2]; // x, z (world units)
extern float stanSavedColl_pntB[2];
extern PropRecord* stanSavedColl_posData;
extern float stanSavedColl_someMin; // fraction of the last line test's segment reached
void stanClearSavedCollision();
StanTile* stanGetSavedCollisionTile();
int32_t stanGetSavedCollisionEdge();
// 1 and the saved edge's ends (y 0 for a prop's edge), 0 when nothing is saved.
int32_t getCollisionEdge_maybe(Coord3d* start, Coord3d* end);

// ---- Geometry in the floor plane (tile units unless "world") ----
float getShortest2dDispToInfTileEdge(const StanTile* tile, int32_t edge, float x, float z);
float getShortest2dDispToInfTileEdgeUnscaled(const StanTile* tile, int32_t edge, float x, float z); // world
float getShortest2dDispToInfTripleEdge(const StanTile* tile, int32_t k, float x, float z);
float getShortest2dDispToInfTripleEdgeUnscaled(const StanTile* tile, int32_t k, float x, float z); // world
// The plane-triangle edge starting at the plane point whose index field lies at `shift` (8, 4 or 0).
float stanSignedDistToPlaneEdge(const StanTile* tile, int32_t shift, float x, float z);
float distToTilePnt2D(const StanTile* tile, int32_t i, float x, float z);
float stanDistToTilePointWorld(const StanTile* tile, int32_t i, float x, float z);    // world
float stanDotWithTilePoint(const StanTile* tile, int32_t i, float x, float z);        // world
int32_t stanIsPointAlongTileEdge(const StanTile* tile, int32_t edge, float x, float z);
int32_t isPointInsideTriStandTile_Maybe(const StanTile* tile, float x, float z);
int32_t isPointInsideTriStandTileUnscaled_Maybe(const StanTile* tile, float x, float z); // world
int32_t stanTestPointWithinTileBoundsMaybe(const StanTile* tile, float x, float z);
int32_t getRotationalDirectionBetween(float ax, float az, float bx, float bz);
int32_t stanSegmentsIntersect2d(const PlanePoint* a0, const PlanePoint* a1, const PlanePoint* b0, const PlanePoint* b1);
int32_t stanSegmentCrossesTileEdge(const PlanePoint* a0, const PlanePoint* a1, const PlanePoint* e0, const PlanePoint* e1,
                                   int32_t linked);
float stanSignedDistToLine2d(const PlanePoint* a, const PlanePoint* b, const PlanePoint* p);
float distBetweenPoints2d(const PlanePoint* a, const PlanePoint* b);
int32_t stanIsPointAlongSegment2d(const PlanePoint* a, const PlanePoint* b, const PlanePoint* p);
void getTileEdgePoints(const StanTile* tile, int32_t edge, Coord3d* a, Coord3d* b); // world
// 1 when P1, P2, P3 lie on one line seen from above (the plane has no floor).
int32_t stanIsPlaneDegenerate(const StanTile* tile);
