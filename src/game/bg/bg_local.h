// bg_local.h -- shared inside the background module: the level table, the loaded background file and
// its load state, the bounded combine/render-mode rewrite the room loads use, the record reset, and the
// visibility pass's and portal walk's own state and steps.
#pragma once
#include <cstdint>

#include "platform/env/switches.h"
#include "game/bg/bg.h"

// ---- Level table ----
// levelinfotable: the rows of data/level_table.def.
extern const bgfmt::LevelInfo* const levelinfotable;
// The row the last background load chose.
extern int32_t levelentry_index;

// ---- Background file ----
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

// The heap buffers the rooms own (RoomInfo only points into them).
extern uint8_t* s_pc_room_vtx_bufs[BG_MAX_ROOMS];
extern uint8_t* s_pc_room_dl_bufs[BG_MAX_ROOMS];
extern uint8_t* s_pc_room_sec_bufs[BG_MAX_ROOMS];

// Sets the room's wanted flag; 0 when it is loaded already, else loads it and returns 1.
int bgCheckIfRoomModelNeedsLoad(int32_t room);
// Loads the room's geometry, or completes a loaded room's missing translucent list.
void bgLoadRoom(int32_t room);

// Inflates one compressed block of `sourceBytes` into `destination` (`capacity` bytes); -1 on a
// decoder error, else the inflated length.
int32_t bgDecompress(const uint8_t* source, uint32_t sourceBytes, uint8_t* destination, uint32_t capacity);

// Rewrites native commands in [first, last) with table 1.
void bgApplyPrimaryFogLutNative(Gfx* first, Gfx* last);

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

// The first room at or after `room` whose vertex, primary or secondary word is not 0; the room count
// when none is.
int32_t bgFindNextRoomWithVertices(int32_t room);
int32_t bgFindNextRoomWithPrimaryDl(int32_t room);
int32_t bgFindNextRoomWithSecondaryDl(int32_t room);

// ---- Portal planes and projection ----
// Camera-space points one vertex transform may write (each vertex and each camera-plane crossing).
constexpr int BG_PORTAL_TRANSFORM_POINTS = 2 * bgfmt::kMaxPortalVertices;

// The lowest x and y of a screen box and the amounts added to the frame's width and height for the
// highest (1, 1, -1, -1 at start).
extern int32_t bgViewRelated[4];
void bgUpdateCurrentPlayerScreenMinMax();
void bgTimesAddViewRelatedMaybe(int32_t index, float a, float b);

// The portal's packed margin byte decoded: (low 4 bits) x 0.25 x 2 to the (high 4 bits), background units.
float bgGetPortalMargin(int32_t portal);
// The portal's vertices moved `offset` along its normal, in camera space, with the camera-plane
// crossings behind them; `out` holds BG_PORTAL_TRANSFORM_POINTS. The count, 0 when rejected.
int32_t bgTransformPortalVertices(int32_t portal, float offset, Coord3d* out);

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

// ---- Portal state ----
// The index of the portal whose vertex-list word equals `offset`; 0 when none does.
int32_t getIndexOfPORTALID(uint32_t offset);

// ---- Room queries ----
// The portals with the room on a side, in table order, at most `max`; the count.
int32_t bgGetPortalsOfRoom(int32_t room, int32_t* out, int32_t max);

// The centre of the room's box (background units).
void bgGetRoomBoxCentre(int32_t room, float out[3]);
// 1 when the boxes overlap or touch on all three axes.
int32_t bgIsBboxOverlapping(const float minA[3], const float maxA[3], const float minB[3], const float maxB[3]);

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

// The slot holding a valid matrix for the room (reused while the view origin and base room are
// unchanged); -1 when every slot was used this frame.
int32_t setupRoomTransformationMatrix(int32_t room);

// Single steps of the above: free a slot and unlink its room; link a slot and a room; unlink them;
// the first free slot (0 when none).
void resetRoomState(int32_t slot);
void assignRoomIndexToRoomID(int32_t slot, int32_t room);
void removeRoomIndexFromRoomID(int32_t slot);
int32_t findAvailableRoomIndex();

// ---- Line and bullet tests against rooms ----
// The nearest triangle of one vertex batch the segment from `start` crosses (background units,
// `direction` = end - start); 1 with `out` written, else 0.
int32_t bgTestLineIntersectionInRoom(const Coord3d* start, const Coord3d* end, const Coord3d* direction,
                                     const RoomBatchBox* batch, int32_t room, SurfaceHit* out);

// ---- Visibility queries and light ----
// The line and bullet tests' trace: "[BG-HIT-TRACE] " and the line on standard error while
// HALVO_TRACE_BG_HIT is on, within HALVO_TRACE_BG_HIT_BUDGET lines.
void bgHitTracePrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

struct BgPortalVertices;

// The file the last load read, and its stored size (what every block read is checked against).
extern const char* g_bgFileName;
extern uint32_t g_bgFileBytes;

// Rewrites a console list in place with table `index`: up to the end-list command, and never at or
// past `end` (null: no bound).
void bgRewriteList(uint8_t* list, const uint8_t* end, int32_t index);

// Frees what the rooms still own and puts all 150 records back to empty.
void bgResetRoomRecords();

// A numeric visibility switch read the C library's way (atoi or atof of its text when set, else the
// default), through the switch registry and once per registry reading.
class BgSwitchNumber {
public:
    constexpr BgSwitchNumber(const PortSwitchText& s, float def) : switch_(&s), default_(def) {}
    float real();
    int32_t integer();
    bool set();

private:
    void refresh();
    const PortSwitchText* switch_;
    float default_;
    uint32_t generation_ = 0;
    bool set_ = false;
    float real_ = 0;
    int32_t integer_ = 0;
};

// The level whose walk may fall back to the whole frustum, and the room it always admits then.
constexpr int32_t BG_FRUSTUM_ROW = 21;
constexpr int32_t BG_FRUSTUM_ROW_ROOM = 9;

// Smallest span of a portal box while a rescue continues (HALVO_PORTAL_EDGE_RESCUE_MIN_SPAN, 24).
float bgRescueMinSpan();

// A new background: its visibility list may report one fault of its own.
void bgVisCommandsForgetFaults();

// Corners of a portal's list that may be read: its count, but never more than a portal has nor more
// than the head part holds after the list. The load checks each list when it finds it, yet its later
// in-place rewrites (word swaps, resolved references, swapped rooms) can land on a count byte when a
// file lays its tables over one another.
int32_t bgPortalCorners(const BgPortalVertices* list);

// For each portal with exactly one rendered room, the other room: its neighbour flag set, or (with
// `adjacency`, 150 bytes) its byte of that array set instead.
void bgMarkNeighboursOfRendered(uint8_t* adjacency);
// The rendered and unrendered override lists applied to the rendered flags.
void bgApplyRenderedOverrides();
// 1 when HALVO_TRACE_PORTALS is on and the portal trace's gate lets this visit's lines through.
int32_t bgPortalTraceOn(int32_t src, int32_t portal, int32_t dest);
