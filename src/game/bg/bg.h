// bg.h -- what the rest of the game asks of the background: the head part's rooms and portals, the
// level's scales, the visibility pass of a view, portal state, room queries and drawing, the room
// matrices, line and bullet tests against rooms, and the global light.
//
// Sections: background file; level scales; room bounds and portal preparation; portal planes and
// projection; room draw list; global visibility commands; visibility and room drawing of a view; portal
// state; room queries; room drawing; room matrices; line and bullet tests against rooms; visibility
// queries and light.
#pragma once
#include <cstddef>
#include <cstdint>

#include "formats/bg_format.h"
#include "formats/math_types.h"
#include "game/bg/bg_scale.h"

struct Gfx;
struct SimHashRegion;

// ---- Background file ----
constexpr int BG_MAX_ROOMS = bgfmt::kMaxRooms;
constexpr int BG_MAX_PORTALS = bgfmt::kMaxPortals;

// A room table entry of the head part, its words in host order after the load.
struct BgRoomEntry {
    uint32_t vertexBlock;    // segment-15 address of the compressed vertex block, 0 none
    uint32_t primaryBlock;   // compressed opaque list
    uint32_t secondaryBlock; // compressed translucent list
    float origin[3];         // background units
};
static_assert(sizeof(BgRoomEntry) == bgfmt::kRoomEntryBytes);

// A portal of the head part; the vertex-list word is in host order after the load.
struct BgPortal {
    uint32_t vertexList;
    uint8_t roomA;
    uint8_t roomB;
    uint8_t control; // bit 0 closed, bit 1 special
    uint8_t margin;  // packed plane margin
};
static_assert(sizeof(BgPortal) == bgfmt::kPortalBytes);

// Boxes around the vertices of one vertex-load command of a room's primary list.
struct RoomBatchBox {
    int16_t commandIndex; // in 8-byte commands from the list's start
    int32_t min[3];
    int32_t max[3];
};

// The runtime record of a room (g_BgRoomInfo, indexed by room number). Padded to 104 bytes so the
// state hash's region holds exactly 150 records.
struct RoomInfo {
    uint8_t rendered;            // drawn this frame
    uint8_t neighbourOfRendered; // reached through a portal of a drawn room this frame
    uint8_t loaded;
    uint8_t portalEntryCount;    // portal enqueues into the room this pass, saturating
    uint8_t pad0[4];
    uint8_t* vertices;
    uint8_t* primaryList;
    uint8_t* secondaryList;
    int32_t vertexBlockSize; // compressed byte lengths, 0 = none
    int32_t primaryBlockSize;
    int32_t secondaryBlockSize;
    int32_t vertexBytes; // inflated byte lengths
    int32_t primaryBytes;
    int32_t secondaryBytes;
    RoomBatchBox* batchBoxes;
    int16_t batchBoxCount;
    uint8_t admissionBlocked;
    uint8_t wanted;
    int16_t matrixSlot; // -1 none
    uint8_t pad1[2];
    float bboxMin[3]; // background units
    float bboxMax[3];
    uint8_t pad2[8];
};
static_assert(sizeof(RoomInfo) == 104);

extern RoomInfo g_BgRoomInfo[BG_MAX_ROOMS];
// Rooms are 1 .. g_MaxNumRooms - 1; 0 without a room background.
extern int32_t g_MaxNumRooms;

// The head part (segment 15 while rooms draw), the tile file, the room table and the portal table.
extern uint8_t* ptr_bg_data;
extern uint32_t g_BgHeadBytes; // length of the head part
extern uint8_t* gptr_stan;
extern BgRoomEntry* ptr_bgdata_room_fileposition_list;
extern BgPortal* g_BgPortals;
extern int32_t g_NumBgPortals;
// The level scale (world to background units) and its inverse.
extern float room_data_float1;
extern float room_data_float2;

// Stage load: the stage's background and tile files, every table prepared.
void load_bg_file(int32_t stage);
// Whether the image holds a background the loader can read for a stage (checked before a stage
// loads, printing nothing), and the file the stage's level row names.
bool bgStageHeld(int32_t stage);
const char* bgStageFileName(int32_t stage);
// Reads and inflates one block into a buffer of `size` bytes; the inflated length, or -1.
int32_t bgLoadRoomVertices(int32_t room, uint8_t* buffer, int32_t size);
int32_t bgLoadRoomPrimaryDl(int32_t room, uint8_t* buffer, int32_t size);
int32_t bgLoadRoomSecondaryDl(int32_t room, uint8_t* buffer, int32_t size);
// Frees one room, or every loaded room; cleanup_rooms then puts the fixed-point scale back to 1.
void delete_room_data(int32_t room);
void unload_rooms();
void cleanup_rooms();
// Builds the room's vertex-batch boxes when it has none.
void bgEnsureRoomBatchTable(int32_t room);
// Rewrites a console list in place with look-up table `index` (0-9): up to `end`, or with `end` null
// up to its end-list command.
void bgLoadFromDynamicCCRMLUT(uint8_t* list, const uint8_t* end, int32_t index);
// Appends the state hash's "g_BgRoomInfo" region: the room records, 150 of 104 bytes.
void bgBuildHashRegions(SimHashRegion* regions, int* count);
void bgRemovedRoomHook();

// ---- Level scales (bg_scale.h) ----
// The renderer's view of the rooms: count, loaded vertex buffer, origin, lists.
int32_t bgRoomCount();
bool bgRoomVertexBuffer(int32_t room, uintptr_t* start, size_t* bytes);
bool bgRoomOrigin(int32_t room, float out[3]);

// ---- Room bounds and portal preparation ----
// The table comes from the process heap (std::calloc); delete_room_data frees it with std::free.
// Returns 0.
int32_t bgBuildRoomBatchBoxes(int32_t room);
void bgSetLevelScale(float scale);
// Forgets the loaded background (its head part lived in the pool) and every room's buffers: a run
// starts with none.
void bgReset();

// ---- Portal planes and projection ----
// A portal's plane: unit normal and the lowest and highest offset of its vertices along it
// (background units).
struct PortalPlane {
    float nx, ny, nz;
    float min, max;
};
constexpr int BG_PORTAL_CACHE_ENTRIES = 200;

// Leaves `out` untouched for an invalid portal or one without a vertex list.
void bgGetPortalPlane(int32_t portal, PortalPlane* out);
// The screen box of the portal (x1, y1, x2, y2), once per pass; the number of points that projected.
int32_t bgProjectPortal(int32_t portal, float box[4]);
void bgResetPortalProjectionCache();

// ---- Room draw list ----
// This frame's rooms: the portal depth a room was reached at (deepest kept), its screen box in frame
// pixels and its admission flags (ORed on merge). At most one entry per room.
struct RoomDrawEntry {
    int32_t room;
    int32_t depth;
    float x1;
    float y1;
    float x2;
    float y2;
    uint64_t flags;
};
constexpr int BG_ROOM_DRAW_LIST_MAX = 204;
extern RoomDrawEntry g_BgRoomDrawList[BG_ROOM_DRAW_LIST_MAX];
extern int32_t g_BgNumberOfRoomsDrawn;
// 1 and the room's draw-list box, or 0 and a zero box.
int32_t bgGet2dBboxByRoomId(int32_t room, float out[4]);
// Set-scissor commands covering the current view, or a box inside it; each returns the next slot.
Gfx* bgScissorCurrentPlayerViewDefault(Gfx* gdl);
Gfx* bgScissorCurrentPlayerViewF(Gfx* gdl, float x1, float y1, float x2, float y2);
Gfx* bgScissorCurrentPlayerView(Gfx* gdl, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

// ---- Global visibility commands ----
// The room the view's visibility starts from, corrected through floor and ceiling portals.
extern int32_t g_BgCurrentRoom;
// Copies up to `max` packet rooms into `out`; the number copied.
int32_t bgCopyGlobalVisPacketRooms(int32_t* out, int32_t max);

// ---- Visibility and room drawing of a view ----
// Decides the rooms the current view draws: the room-load budget, the current room corrected through
// floor and ceiling portals, the visibility pass and the nearby-rooms override.
void bgRoomVisibilityRelated();
// Sets the rendered flag of the room and of every room sharing a portal with it; the number of flags
// newly set (0 for a room outside 0 .. g_MaxNumRooms - 1).
int32_t bgMarkRoomAndPortalNeighborsRendered(int32_t room);

// ---- Portal state ----
// Portals are indexes into the portal table; an index outside it reads 0 and changes nothing.
// Open not 0 clears the closed bit, 0 sets it; the other bits are kept.
void bgToggleDataPortalsContrlBytes1Bit1(int32_t portal, int32_t open);
// The closed bit (1); the special bit (2).
int32_t bgGetDataPortalsControlBytes1Bit1(int32_t portal);
int32_t bgGetDataPortalsControlBytes1Bit2(int32_t portal);
void bgSetDataPortalsControlBytes1Bit2(int32_t portal);
void bgClearDataPortalsControlBytes1Low2Bits(int32_t portal);
void bgSwapConnectedRooms(int32_t portal);
// The packed margin byte; one step up or down the margins it can hold (255 stays, 0 stays).
int32_t bgGetDataPortalsControlBytes2(int32_t portal);
void bgIncrementPortalMargin(int32_t portal);
void bgDecrementPortalMargin(int32_t portal);

// ---- Room queries ----
// Rooms outside the records read 0.
int32_t getMaxNumRooms();
// The rendered flag after the rendered and unrendered override lists.
int32_t getROOMID_isRendered(int32_t room);
int32_t getROOMID_isNeighborToRendered(int32_t room);
// The distinct rooms across those portals, in order of first appearance, at most `max`; the count.
int32_t bgGetRoomsConnectedToRoom(int32_t room, int32_t* out, int32_t max);
// The last portal joining a and b that the segment passes through, else -1.
int32_t bgFindPortalCrossedBetweenRooms(int32_t a, int32_t b, const Coord3d* from, const Coord3d* to);
// Of the portals the segment passes through, the one whose plane lies nearest its midpoint, else -1.
int32_t bgFindNearestCrossedPortal(const Coord3d* from, const Coord3d* to);
// The room a position (world units) lies in, found from `room` through the portal planes it has
// crossed (at most 16 moves).
int32_t bgResolveRoomByPortalPosition(int32_t room, const Coord3d* position);
// The rooms a segment passes into from `start` (up to 7 rooms ended by 255): `end` (8 bytes) gets the
// last rooms reached, ended by 255; `visited` every room met, at most `max`, and `count` their number.
void bgGetRoomsAlongSegment(const Coord3d* from, const Coord3d* to, const uint8_t* start, uint8_t* end,
                            int32_t* visited, int32_t* count, int32_t max);
// Adds to `rooms` the rooms a box (world units) reaches through open portals; `count` in and out.
void bgExpandRoomsByPortalBox(const float boxMin[3], const float boxMax[3], int32_t* rooms, int32_t* count,
                              int32_t capacity);

// The room the camera is in (the visibility pass).
extern int32_t g_BgCurrentRoom;

// ---- Room drawing ----
// The background's share of the frame: the set-up commands, then the single list or the room passes.
Gfx* bgLevelRender(Gfx* gdl);
// A loaded room's list (kind 1 opaque, 2 translucent) as the renderer looks commands up; false when
// the room has none.
bool bgRoomDisplayList(int32_t room, int32_t kind, uintptr_t* start, int32_t* bytes);

// ---- Room matrices ----
// Every slot free, the players untouched (the player's native-view hand-over).
void invalidateRoomMatrices();
// The current player's base room (the camera).
void setPlayerRoomField(int32_t room);
// Per frame: ages the slots; a slot not used for two frames is freed.
void updateRoomStatusFlags();
// One matrix load (no push) of the room's matrix. Without a slot the load names a matrix that
// collapses everything to one point, so room-space effects draw nothing.
Gfx* applyRoomMatrixToDisplayList(Gfx* gdl, int32_t room);
// The same, compensated for the visibility scale unless it is 0 or 1 (bullet impacts).
Gfx* applyRoomMatrixToDisplayListForWorldImpact(Gfx* gdl, int32_t room);
// 1 when the address lies in one of the three arrays, else 0.
int roomMatrixContainsAddress(const void* addr);
// Room of the 64-byte slot the address falls in, -1 outside the arrays.
int32_t roomMatrixRoomFromAddress(const void* addr);
// The room's origin in the room table (three floats, background units); zeros for no room.
float* getRoomPositionByIndex(int32_t room);
// The origin times the inverse level scale (world units).
void getRoomPositionScaledByIndex(int32_t room, Coord3d* out);

// ---- Line and bullet tests against rooms ----
// The result of a ray test against display-list triangles, or a sampled triangle: the point and the
// normal (a cross product of two edges, not normalised) in the list's space (background units for
// rooms, model space for models), the triangle's records in its vertex block, its command, its place
// in a four-triangle command (0 for a one-triangle command), the texture number (-1 none) and a word
// the background test sets to -1.
struct SurfaceHit {
    Coord3d pos;
    Coord3d normal;
    const uint8_t* vertices[3];
    const uint8_t* command;
    int16_t triIndex;
    int16_t texture;
    int16_t extra;
};
// Whether the ray from `origin` along `direction` (t >= 0, no upper bound) meets the closed box.
int32_t bgTestLineIntersectsBbox(const Coord3d* origin, const Coord3d* direction, const int32_t min[3],
                                 const int32_t max[3]);
// The nearest background triangle of a room a bullet from `start` to `end` (world units) hits;
// `out` in background units.
int32_t bgTestBulletHitBackground(const Coord3d* start, const Coord3d* end, int32_t room, SurfaceHit* out);

// ---- Visibility queries and light ----
// Finds the light fixtures of a room's lists after its geometry loaded.
void lf_populate_room_lightfixtures(int32_t room);
// Unit direction of the level's global light; (0, 0, 1) when its direction bytes are all 0.
void bgGetGlobalLightDir(float out[3]);
// 1 when some portal joins rooms a and b (either order), else 0.
int32_t bgRoomsShareAPortal(int32_t a, int32_t b);
// The background's per-room value of a room, read as a float.
float bgGetRoomTableValue(int32_t room);
// Registers the module's debug notice at boot.
void bgInit();
// 0 or 1 for the portal-edge rescue, the portal-projection frustum fallback and the visibility
// supplement switches, in that order (each output may be null).
void bgGetFaithfulWidenerStates(int* portalEdgeRescue, int* frustumFallback, int* visSupplement);

