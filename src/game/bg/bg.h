// bg.h -- the background's services: the level table, the background file's head part with its
// rooms, portals and visibility list, room geometry loaded and freed on demand, the rooms' runtime
// records, the combine/render-mode rewrite of room lists, the level's scales, room bounds and portal
// preparation, the visibility pass with its wideners and overrides, portal state and the queries the
// rest of the game asks, the global light direction, the room matrix arrays and the boot's notice.
#pragma once
#include <cstddef>
#include <cstdint>

#include "formats/bg_format.h"
#include "formats/math_types.h"
#include "game/bg/bg_scale.h"

struct Gfx;
struct SimHashRegion;

// ---- Level table ----
// levelinfotable: the rows of data/level_table.def.
extern const bgfmt::LevelInfo* const levelinfotable;
// The row the last background load chose.
extern int32_t levelentry_index;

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

// A portal's vertex list in the head part, its floats in host order after the load.
struct BgPortalVertices {
    uint8_t count;
    uint8_t unused[3];
    // Vertex i's x, y, z; `count` of them follow the head in the background file. Reached through the
    // record's bytes, since the file holds more vertices than any fixed-size member could declare.
    const float* vertex(int i) const {
        return reinterpret_cast<const float*>(reinterpret_cast<const uint8_t*>(this) + kHeadBytes) + 3 * i;
    }
    static constexpr size_t kHeadBytes = 4;
};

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
// Each portal's vertex list; null for a portal the load disabled (its list left the head part, had
// more than kMaxPortalVertices corners or it named a room past the room count).
extern BgPortalVertices* g_BgPortalPtrs[BG_MAX_PORTALS];
extern uint8_t* g_BgGlobalVisCommands;
extern uint32_t* g_BgRoomValueTable;
extern uint8_t g_BgPortalIsVertical[BG_MAX_PORTALS];
// 0 before any load, 1 single-list form, 2 room form.
extern int32_t g_BgLoadState;
extern uint32_t g_BgSingleListAddress;
extern int32_t g_BgRoomLoadBudget;
extern int32_t g_BgDrawAllRooms;
extern int32_t g_BgDrawRoomDigit;
extern float mCurrentLevelVisibilityScale;
// The level scale (world to background units) and its inverse.
extern float room_data_float1;
extern float room_data_float2;

// The heap buffers the rooms own (RoomInfo only points into them).
extern uint8_t* s_pc_room_vtx_bufs[BG_MAX_ROOMS];
extern uint8_t* s_pc_room_dl_bufs[BG_MAX_ROOMS];
extern uint8_t* s_pc_room_sec_bufs[BG_MAX_ROOMS];

// Stage load: the stage's background and tile files, every table prepared.
void load_bg_file(int32_t stage);
// Whether the image holds a background the loader can read for a stage (checked before a stage
// loads, printing nothing), and the file the stage's level row names.
bool bgStageHeld(int32_t stage);
const char* bgStageFileName(int32_t stage);
// Sets the room's wanted flag; 0 when it is loaded already, else loads it and returns 1.
int bgCheckIfRoomModelNeedsLoad(int32_t room);
// Loads the room's geometry, or completes a loaded room's missing translucent list.
void bgLoadRoom(int32_t room);
// Reads and inflates one block into a buffer of `size` bytes; the inflated length, or -1.
int32_t bgLoadRoomVertices(int32_t room, uint8_t* buffer, int32_t size);
int32_t bgLoadRoomPrimaryDl(int32_t room, uint8_t* buffer, int32_t size);
int32_t bgLoadRoomSecondaryDl(int32_t room, uint8_t* buffer, int32_t size);
// Inflates one compressed block of `sourceBytes` into `destination` (`capacity` bytes); -1 on a
// decoder error, else the inflated length.
int32_t bgDecompress(const uint8_t* source, uint32_t sourceBytes, uint8_t* destination, uint32_t capacity);
// Frees one room, or every loaded room; cleanup_rooms then puts the fixed-point scale back to 1.
void delete_room_data(int32_t room);
void unload_rooms();
void cleanup_rooms();
// Builds the room's vertex-batch boxes when it has none.
void bgEnsureRoomBatchTable(int32_t room);
// Rewrites a console list in place with look-up table `index` (0-9): up to `end`, or with `end` null
// up to its end-list command.
void bgLoadFromDynamicCCRMLUT(uint8_t* list, const uint8_t* end, int32_t index);
// Rewrites native commands in [first, last) with table 1.
void bgApplyPrimaryFogLutNative(Gfx* first, Gfx* last);
// Appends the state hash's "g_BgRoomInfo" region: the room records, 150 of 104 bytes.
void bgBuildHashRegions(SimHashRegion* regions, int* count);
void bgRemovedRoomHook();

// ---- Level scales (bg_scale.h) ----
// The renderer's view of the rooms: count, loaded vertex buffer, origin, lists.
int32_t bgRoomCount();
bool bgRoomVertexBuffer(int32_t room, uintptr_t* start, size_t* bytes);
bool bgRoomOrigin(int32_t room, float out[3]);

// ---- Room bounds and portal preparation ----
// The room's box from its vertices (loading them for the purpose), else from its standing tiles.
void bgComputeRoomBounds(int32_t room);
// Grows the room's box by the vertices of every portal on one of its sides (the second form only
// while HALVO_BG_PORTAL_AABB_EXPAND allows it).
void bgExpandRoomBoundsByPortals(int32_t room);
void bgExpandRoomBoundsByPortalsIfEnabled(int32_t room);
// Swaps the portal's rooms so that the first lies on the low side of its plane; returns 0.
int32_t bgOrientPortal(int32_t portal);
// Sets control bit 1 of the portals the current level-table row lists.
void bgMarkSpecialPortals();
int32_t bgIsPortalVertical(int32_t portal);
// The table comes from the process heap (std::calloc); delete_room_data frees it with std::free.
// Returns 0.
int32_t bgBuildRoomBatchBoxes(int32_t room);
void bgSetLevelScale(float scale);
// Forgets the loaded background (its head part lived in the pool) and every room's buffers: a run
// starts with none.
void bgReset();
// The first room at or after `room` whose vertex, primary or secondary word is not 0; the room count
// when none is.
int32_t bgFindNextRoomWithVertices(int32_t room);
int32_t bgFindNextRoomWithPrimaryDl(int32_t room);
int32_t bgFindNextRoomWithSecondaryDl(int32_t room);

// ---- Portal planes and projection ----
// A portal's plane: unit normal and the lowest and highest offset of its vertices along it
// (background units).
struct PortalPlane {
    float nx, ny, nz;
    float min, max;
};
constexpr int BG_PORTAL_CACHE_ENTRIES = 200;
// Camera-space points one vertex transform may write (each vertex and each camera-plane crossing).
constexpr int BG_PORTAL_TRANSFORM_POINTS = 2 * bgfmt::kMaxPortalVertices;

// The lowest x and y of a screen box and the amounts added to the frame's width and height for the
// highest (1, 1, -1, -1 at start).
extern int32_t bgViewRelated[4];
void bgUpdateCurrentPlayerScreenMinMax();
void bgTimesAddViewRelatedMaybe(int32_t index, float a, float b);
// Leaves `out` untouched for an invalid portal or one without a vertex list.
void bgGetPortalPlane(int32_t portal, PortalPlane* out);
// The portal's packed margin byte decoded: (low 4 bits) x 0.25 x 2 to the (high 4 bits), background units.
float bgGetPortalMargin(int32_t portal);
// The portal's vertices moved `offset` along its normal, in camera space, with the camera-plane
// crossings behind them; `out` holds BG_PORTAL_TRANSFORM_POINTS. The count, 0 when rejected.
int32_t bgTransformPortalVertices(int32_t portal, float offset, Coord3d* out);
// The screen box of the portal (x1, y1, x2, y2), once per pass; the number of points that projected.
int32_t bgProjectPortal(int32_t portal, float box[4]);
void bgResetPortalProjectionCache();
// The portal seen through `parent`: 1 with a usable box, else 0 with `reason` 1 (nothing projects) or
// 2 (the box came out empty). Traces print only with `trace` set.
int32_t bgPortalProjectVisibleBbox(int32_t src, int32_t portal, const float parent[4], float box[4], int32_t trace,
                                   const char* phase, int32_t* reason);
void bgExpandPortalBboxToMinSpan(float box[4], float minSpan);
// 1 when the room's box may show inside the screen box.
int32_t bgRoomIntersectsScreenBox(int32_t room, const float box[4]);
// 1 with the screen box of the room's box.
int32_t bgProjectRoomAabbToScreenBbox(int32_t room, float box[4]);
// The world point's screen position; 1 unless the point is behind the camera.
int32_t bgPointIsInFrontOfCamera(const Coord3d* point, float out[2]);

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
// What the caller of bgAdmitRoom is doing, for the traces: set around each call, then back to null
// and -1.
struct BgRoomAdmitTraceContext {
    const char* reason;
    int32_t src;
    int32_t portal;
    int32_t depth;
};
extern BgRoomAdmitTraceContext g_BgRoomAdmitTraceContext;
// Adds the room to the draw list or merges it into its entry (deepest depth, union box written back to
// `box` too, flags ORed). 0 for a new entry or a blocked room, else the entry's previous flags.
int32_t bgAdmitRoom(int32_t room, int32_t depth, float box[4], uint64_t flag);
// 1 and the room's draw-list box, or 0 and a zero box.
int32_t bgGet2dBboxByRoomId(int32_t room, float out[4]);
// Set-scissor commands covering the current view, or a box inside it; each returns the next slot.
Gfx* bgScissorCurrentPlayerViewDefault(Gfx* gdl);
Gfx* bgScissorCurrentPlayerViewF(Gfx* gdl, float x1, float y1, float x2, float y2);
Gfx* bgScissorCurrentPlayerView(Gfx* gdl, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// A fill rectangle over x1..x2, y1..y2 inclusive; the four one-pixel sides of that box.
Gfx* bgFillRectangle(Gfx* gdl, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
Gfx* bgFillRectangleWithSides(Gfx* gdl, int32_t x1, int32_t y1, int32_t x2, int32_t y2);
// Boxes are x1, y1, x2, y2; points x, y.
int32_t bgRectIsInside(const float point[2], const float box[4]);
// `a` clipped by `b` and collapsed (x1 >= x2 makes x1 = x2, else y1 >= y2 makes y1 = y2); 1 when not
// empty.
int32_t bgRectIntersect(float a[4], const float b[4]);
void bgUnionRect(float a[4], const float b[4]);
void bbox2dCopy(float dst[4], const float src[4]);

// ---- Visibility wideners and traces ----
// A room the portal walk left out at a portal: reason 1 when the portal's visible box came out
// empty, 2 when the portal did not project but the room's box did; continued when recorded while a
// rescue continuation ran. Screen box x1, y1, x2, y2.
struct PortalRescueCandidate {
    int32_t src;
    int32_t dest;
    int32_t portal;
    int32_t depth;
    int32_t reason;
    int32_t continued;
    float x1, y1, x2, y2;
};
constexpr int BG_RESCUE_CANDIDATES_MAX = 64;
// This pass's candidates, their count and whether one more did not fit.
extern PortalRescueCandidate bgPortalEdgeRescueCandidates[BG_RESCUE_CANDIDATES_MAX];
extern int32_t bgPortalEdgeRescueCount;
extern int32_t bgPortalEdgeRescueOverflow;
// Set when a reason-2 candidate is promoted in this pass: the frustum fallback may run.
extern int32_t bgPortalProjectRescuePromotedThisFrame;
// Depth of the running portal-edge rescue continuations (0 outside them).
extern int32_t bgPortalEdgeRescueContinuationActive;
// 1 when an admission of the room is traced (counts against the trace's budget).
int32_t bgRoomAdmitTraceShouldLog(int32_t room);
// 1 when a [BG-PORTAL] line of this visit may print (counts against the trace's budget).
int32_t bgShouldTracePortal(int32_t src, int32_t portal, int32_t dest);
// The line budget of the visibility command trace.
int32_t bgVisTraceBudget();
// [ROOM-PROJECT] lines of each traced room at a phase of the pass.
void bgTraceRoomProjectIfRequested(const char* phase, const float view[4]);
// Room numbers of a switch's room list: spaces, tabs or commas between decimal, 0x hex or leading-0
// octal numbers, up to `capacity`; unset, empty or "0" gives none. The count read.
int32_t portParseRoomRenderOverrideList(const char* text, int32_t* out, int32_t capacity);

// ---- Global visibility commands ----
// The room the view's visibility starts from, corrected through floor and ceiling portals.
extern int32_t g_BgCurrentRoom;
// The value stack: a ring of 20 slots that wraps without checks and persists across frames;
// g_BgStackCount is the next free slot.
constexpr int BG_VIS_STACK_SLOTS = 20;
extern uint32_t g_BgStack[BG_VIS_STACK_SLOTS];
extern int32_t g_BgStackCount;
// The command box (x1, y1, x2, y2, screen pixels); 1 while it is empty; the break flag.
extern float g_BgVisBox[4];
extern int32_t current_visibility;
extern int32_t g_BgVisBreak;
// Low bytes of the rooms the commands admitted this view, in order.
constexpr int BG_VIS_PACKET_ROOMS_MAX = 152;
extern uint8_t list_visible_rooms_in_cur_global_vis_packet[BG_VIS_PACKET_ROOMS_MAX];
extern int32_t num_visible_rooms_in_cur_global_vis_packet;
// Calls of bgRunGlobalVisCommands in the run of the program.
extern int32_t g_BgGlobalVisRunCount;
// Runs the commands at `pc` (inside the head part) with the active flag 0 or 1: the position of the
// end command it stopped at, the unit after a block end, or null for a null pc or a malformed list.
uint8_t* parse_global_vis_command_list(uint8_t* pc, int32_t active);
// The pass's run of the list: clears current_visibility, then runs it active.
uint8_t* bgRunGlobalVisCommands(uint8_t* list);
void bgStackPush(uint32_t value);
uint32_t bgStackPop();
// The slot n + 1 places below the count, without popping.
uint32_t bgStackGetNthValueFromEnd(int32_t n);
// Copies up to `max` packet rooms into `out`; the number copied.
int32_t bgCopyGlobalVisPacketRooms(int32_t* out, int32_t max);
// Adds the value to a 16-byte set of up to 15 values ended by 255, unless present or full.
uint8_t* addToByteSetMaxSize15(uint8_t* set, uint8_t value);
// 0 when the segment P to Q (world units) does not pass through the portal, 1 when it does from the
// low side of the portal's plane, 2 from the other side.
int32_t bgSegmentCrossesPortal(int32_t portal, const Coord3d* from, const Coord3d* to);
// Where the last crossing segment's midpoint lies from the portal's plane (background units).
extern float g_BgSegmentPortalMidDistance;

// ---- Visibility pass and portal walk ----
constexpr int BG_PORTAL_QUEUE_ENTRIES = 500;
constexpr int BG_PORTAL_MAX_DEPTH = 15;
// Entries queued into one room at depth 2 and deeper.
constexpr int BG_PORTAL_ENTRIES_PER_ROOM = 8;
constexpr int BG_SUPPLEMENTAL_SEEDS_MAX = 4;
// Rooms only the camera walk added this pass: drawn, but not counted as rendered.
extern uint8_t g_BgRoomDrawOnly[BG_MAX_ROOMS];
extern int32_t g_BgRoomDrawOnlyCount;
// Queue entries taken in the current pass.
extern int32_t g_BgPortalQueueTaken;
// The pass for the current player: the draw list and the rendered and neighbour flags.
void bgComputeVisibility();
void bgEnqueuePortal(int32_t zero, int32_t src, int32_t portal, int32_t depth, const float box[4]);
// Queues every portal with the room on a side but `excluded` (-1 none), in table order.
void bgQueueConnectedRoomPortalsExcept(int32_t room, const float box[4], int32_t excluded, int32_t depth);
void bgVisitQueuedPortal(int32_t src, int32_t portal, int32_t depth, const float box[4]);
int32_t bgVisitPortalIfShallow(int32_t value, int32_t src, int32_t portal, int32_t depth, const float box[4]);
// Takes and visits one queued entry; 0 when the queue was empty. *scratch is kept.
int32_t bgProcessNextQueuedPortal(int32_t* scratch);
void bgResetPortalQueue();
int32_t bgIncrementRoomPortalEntryCount(int32_t room);
void bgZeroPortalsToRoom(int32_t room);
int32_t bgFindRoomWithPortalEntries();
void bgResetRoomPortalEntryCounts();

// ---- Visibility wideners and overrides the pass calls ----
int32_t bgPortalBackfaceBypassApplies(int32_t src, int32_t portal, int32_t dest);
int32_t bgPortalBackfaceProjectFallbackAllowed();
// Reason code 1: the visible box came out empty; 2: the portal did not project but the room box did.
void bgRecordPortalEdgeRescueCandidate(int32_t src, int32_t portal, int32_t dest, int32_t depth, int32_t reason,
                                       const float box[4], int32_t trace);
// The candidates, their overflow and the promotion count back to none (start of every pass).
void bgResetPortalEdgeRescueCandidates();
void bgPromotePortalEdgeRescueCandidates(const float view[4]);
void bgApplyPortalProjectFrustumFallback(const float view[4]);
void bgApplyVisibilitySupplement(const float view[4], const uint8_t adjacency[BG_MAX_ROOMS]);
// The room lists of the override switches applied after the walk; the neighbour drawing override at
// the end of the pass; the nearby-rooms override at the end of the per-view entry.
void bgApplyRoomOverrides();
void bgApplyDrawNeighborRooms(const float view[4]);
void bgApplyNearbyRoomsOverride();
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
// The index of the portal whose vertex-list word equals `offset`; 0 when none does.
int32_t getIndexOfPORTALID(uint32_t offset);

// ---- Room queries ----
// Rooms outside the records read 0.
int32_t getMaxNumRooms();
// The rendered flag after the rendered and unrendered override lists.
int32_t getROOMID_isRendered(int32_t room);
int32_t getROOMID_isNeighborToRendered(int32_t room);
// The portals with the room on a side, in table order, at most `max`; the count.
int32_t bgGetPortalsOfRoom(int32_t room, int32_t* out, int32_t max);
// The distinct rooms across those portals, in order of first appearance, at most `max`; the count.
int32_t bgGetRoomsConnectedToRoom(int32_t room, int32_t* out, int32_t max);
// The centre of the room's box (background units).
void bgGetRoomBoxCentre(int32_t room, float out[3]);
// 1 when the boxes overlap or touch on all three axes.
int32_t bgIsBboxOverlapping(const float minA[3], const float maxA[3], const float minB[3], const float maxB[3]);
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
// Groups of key rooms and further rooms, each run ended by 0, an empty key run ending the list: admits
// the rest of the first group whose keys hold the room.
void bgAdmitRoomGroupFromList(int32_t room, const int32_t* list);
// The current level-table row's third scale over its level scale.
float bgGetLevelScaleRatio();
// "ROOM%d" and "PORT%d" in the next of 10 rotating buffers each.
char* bgDebPrintROOMID(int32_t room);
char* bgDebPrintPORTALID(int32_t portal);
// Whether the room-state debug display is on.
int32_t roomsHandleStateDebugging();
// Leftover hooks with no effect.
Gfx* bgRemovedDebugDlHook(Gfx* gdl, int32_t value);
void bgRemovedHook(int32_t value);
void bgRemovedHook2();

// The room the camera is in (the visibility pass).
extern int32_t g_BgCurrentRoom;
// 1 when the room overrides say the room passes must not draw the room.
int32_t portShouldSkipBgRoomDraw(int32_t room);

// ---- Room drawing ----
// The light of every stage: ambient part (8 bytes) then one directional light (16 bytes: colour,
// colour copy, direction), as the move-memory light commands read them.
struct BgGlobalLight {
    uint8_t ambient[8];
    uint8_t directional[16];
};
static_assert(sizeof(BgGlobalLight) == 24);
extern const BgGlobalLight GlobalLight;

// One room's opaque or translucent list: its matrix, its vertex segment and the list call; the
// command pointer unchanged when nothing is drawn.
Gfx* bgDrawRoomPrimary(Gfx* gdl, int32_t room);
Gfx* bgDrawRoomSecondary(Gfx* gdl, int32_t room);
// The frame's room passes over g_BgRoomDrawList: opaque by ascending depth, the world's decals,
// translucent by descending depth, farthest first within a depth.
Gfx* bgRenderRoomPasses(Gfx* gdl);
// The background's share of the frame: the set-up commands, then the single list or the room passes.
Gfx* bgLevelRender(Gfx* gdl);
// A loaded room's list (kind 1 opaque, 2 translucent) as the renderer looks commands up; false when
// the room has none.
bool bgRoomDisplayList(int32_t room, int32_t kind, uintptr_t* start, int32_t* bytes);

// ---- Room matrices ----
// A pool of per-room matrices (room units scaled to world units, less the view origin), each slot in
// three parallel forms of 64 bytes.
constexpr int ROOM_MATRIX_SLOTS = 300;
extern MtxFixed roomMatrices[ROOM_MATRIX_SLOTS];
extern Mtxf roomMatricesF[ROOM_MATRIX_SLOTS];
// The float form divided by the level's visibility scale (room-space decals).
extern Mtxf roomMatricesFVisibilityCompensated[ROOM_MATRIX_SLOTS];
extern int32_t roomIndices[ROOM_MATRIX_SLOTS];    // room held, -1 free
extern int32_t roomOwners[ROOM_MATRIX_SLOTS];     // the player's base room it was built for, -1 free
extern uint8_t roomStatusFlags[ROOM_MATRIX_SLOTS]; // frames since use; 2 or more: free
extern int32_t roomMatrixBasisValid[ROOM_MATRIX_SLOTS];
extern float roomMatrixBases[ROOM_MATRIX_SLOTS][3]; // the view origin it was built for

// Every player's base room -1 and every slot free (each background load).
void initializeRoomData();
// Every slot free, the players untouched (the player's native-view hand-over).
void invalidateRoomMatrices();
// The current player's base room (the camera).
void setPlayerRoomField(int32_t room);
// Per frame: ages the slots; a slot not used for two frames is freed.
void updateRoomStatusFlags();
// The slot holding a valid matrix for the room (reused while the view origin and base room are
// unchanged); -1 when every slot was used this frame.
int32_t setupRoomTransformationMatrix(int32_t room);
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
// Single steps of the above: free a slot and unlink its room; link a slot and a room; unlink them;
// the first free slot (0 when none).
void resetRoomState(int32_t slot);
void assignRoomIndexToRoomID(int32_t slot, int32_t room);
void removeRoomIndexFromRoomID(int32_t slot);
int32_t findAvailableRoomIndex();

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
// The nearest triangle of one vertex batch the segment from `start` crosses (background units,
// `direction` = end - start); 1 with `out` written, else 0.
int32_t bgTestLineIntersectionInRoom(const Coord3d* start, const Coord3d* end, const Coord3d* direction,
                                     const RoomBatchBox* batch, int32_t room, SurfaceHit* out);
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
// The line and bullet tests' trace: "[BG-HIT-TRACE] " and the line on standard error while
// HALVO_TRACE_BG_HIT is on, within HALVO_TRACE_BG_HIT_BUDGET lines.
void bgHitTracePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Registers the module's debug notice at boot.
void bgInit();
// 0 or 1 for the portal-edge rescue, the portal-projection frustum fallback and the visibility
// supplement switches, in that order (each output may be null).
void bgGetFaithfulWidenerStates(int* portalEdgeRescue, int* frustumFallback, int* visSupplement);

