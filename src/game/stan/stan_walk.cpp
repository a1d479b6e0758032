// stan_walk.cpp -- walks across linked tiles: the segment walk, the circle walks, the line and volume
// tests against tiles and prop outlines, the move test's special tiles, the breadth-first search and
// the saved blocking edge. Every walk works in fixed arrays.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>

#include "game/bg/bg.h"
#include "game/player/player_view.h"
#include "game/prop/prop_record.h"
#include "game/stan/stan_local.h"
#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "platform/savedir/savedir.h"

using namespace stanfmt;

// Walks over tiles joined by edge links and tests lines and circles against walls and prop
// outlines. World coordinates are scaled to tile units for the tile walks, while prop outlines are
// compared in world units. The prop tests walk the tiles first, since that walk supplies the rooms
// whose props are then looked up. An edge that blocks is left in the stanSavedColl globals for
// getCollisionEdge_maybe; a later blocked walk overwrites it, so it must be read straight after
// the test.
int32_t stanlinelog_flag = 0;
// Non-null when the saved edge belongs to a tile, with stanSavedColl_pointI as its edge number.
// Null with stanSavedColl_haveEnds set means the edge is a prop's and only its end points are
// kept.
StanTile* stanSavedColl_tile = nullptr;
int32_t stanSavedColl_pointI = 0;
int32_t stanSavedColl_unknown = 0;
int32_t stanSavedColl_haveEnds = 0;
float stanSavedColl_pntA[2] = {0, 0};
float stanSavedColl_pntB[2] = {0, 0};
PropRecord* stanSavedColl_posData = nullptr;
float stanSavedColl_someMin = 0.0f;
// Set when a move walk touches an edge that leads to a kFlagSpecial tile. The walk does not clear
// it first, so word[2] of the result tells whether it belongs to the latest test.
StanTile* g_stanSpecialNeighbourTile = nullptr;
StanTile* bfsTileStack[352];

namespace {

// A walk may cross 501 edges: moves runs from 0 to 500 for those, and at 501 it fails unless the
// end is already reached.
constexpr int kMaxMoves = 501;
constexpr int kLineRooms = 20;
constexpr int kTraceLines = 200;
constexpr int kWalkFailLines = 10;

LogBudget s_walkFailLines{LogArea::Game, "stan_walk_fail", kWalkFailLines};
LogBudget s_locusLines{LogArea::Game, "stan_trace_locus", kTraceLines};
LogBudget s_lineTileLines{LogArea::Game, "stan_trace_line_tile", kTraceLines};
LogBudget s_linePropLines{LogArea::Game, "stan_trace_line_prop", kTraceLines};
LogBudget s_volumeLines{LogArea::Game, "stan_trace_volume", kTraceLines};

float toTile(float w) { return w * level_scale; }
float toWorld(float t) { return t * inv_level_scale; }

bool traceLine(LogBudget& lines) { return stanTraceCollisionOn() && lines.take(); }

void saveTileEdge(StanTile* t, int edge) {
    stanSavedColl_tile = t;
    stanSavedColl_pointI = edge;
}

void savePropEdge(PropRecord* prop, const PlanePoint& a, const PlanePoint& b) {
    // A tile left here would win in getCollisionEdge_maybe, so it must be nulled for the prop's
    // ends to be used.
    stanSavedColl_tile = nullptr;
    stanSavedColl_pointI = 0;
    stanSavedColl_haveEnds = 1;
    stanSavedColl_pntA[0] = a.x;
    stanSavedColl_pntA[1] = a.z;
    stanSavedColl_pntB[0] = b.x;
    stanSavedColl_pntB[1] = b.z;
    stanSavedColl_posData = prop;
}

// Edge i runs from point i to point i + 1 and the last one closes the outline: with 4 points, edge
// 3 ends at point 0.
int edgeEnd(const StanTile* t, int edge) { return edge + 1 < stanTilePointCount(t) ? edge + 1 : 0; }

PlanePoint pointOf(const StanTilePoint& p) { return {float(p.x), float(p.z)}; }

// The link number of a tile as links name it.
long linkIdOf(const StanTile* t) { return long((reinterpret_cast<uintptr_t>(t) - standTileStart) / kLinkUnit); }

void traceWalkFailure(const StanTile* cur, bool limit, int moves, float sx, float sz, float dx, float dz) {
    if (!stanDebugOn() || !s_walkFailLines.take()) return;
    std::fprintf(stderr, "[TILE_WALK_FAIL] iters=%d nextTile=%s start=(%.1f,%.1f) dest=(%.1f,%.1f) lastTile=%p room=%d\n",
                 moves, limit ? "limit" : "NULL", sx, sz, dx, dz, static_cast<const void*>(cur), cur->room);
    const long offset = long(reinterpret_cast<uintptr_t>(cur) - standTileStart);
    std::fprintf(stderr, "  tile id=0x%06X room=%d points=%d standTileStart=%p tile_offset=%ld\n",
                 unsigned(linkIdOf(cur)), cur->room, stanTilePointCount(cur), reinterpret_cast<void*>(standTileStart),
                 offset);
    for (int i = 0; i < stanTilePointCount(cur); ++i) {
        const StanTilePoint& p = stanPoint(cur, i);
        const StanTile* to = stanLinkTarget(cur, i);
        std::fprintf(stderr,
                     "  pt[%d] coord=(%d,%d,%d) link=0x%04X link>>4=0x%03X resolved=%p resolved_id=0x%X resolved_room=%d\n",
                     i, p.x, p.y, p.z, p.link, p.link >> 4, static_cast<const void*>(to),
                     to ? unsigned(linkIdOf(to)) : 0u, to ? to->room : -1);
    }
}

// ---- Room lists ----

void noteRoom(StanTile* tile, StanTile*, void* data) {
    auto* list = static_cast<StanRoomList*>(data);
    const int32_t room = tile->room;
    // Only the previous room is compared, so a path through rooms 4, 4, 7, 4 is listed as 4, 7, 4.
    // A full list drops further rooms without an error.
    if (room == list->lastRoom) return;
    list->lastRoom = room;
    if (list->count < list->capacity) list->rooms[list->count++] = room;
}

void addRoomOnce(StanRoomList* list, int32_t room) {
    for (int i = 0; i < list->count; ++i) {
        if (list->rooms[i] == room) return;
    }
    if (list->count < list->capacity) list->rooms[list->count++] = room;
}

// ---- Circle walk ----

enum class Locus { Edges, AboveHeight, Move, CollectRooms };

// The first test measures to the endless line through the edge, so it can only rule edges out.
// With an edge from (0,0) to (10,0), centre (20,3) and radius 5, the line is 3 away, but the ends
// are about 20.2 and 10.4 away and the centre is not alongside the edge, so there is no touch.
bool touches(const StanTile* t, int i, float x, float z, float r) {
    if (getShortest2dDispToInfTileEdge(t, i, x, z) >= r) return false;
    return distToTilePnt2D(t, i, x, z) < r || distToTilePnt2D(t, edgeEnd(t, i), x, z) < r ||
           stanIsPointAlongTileEdge(t, i, x, z);
}

void traceUnlinked(const StanTile* t, int i, float x, float z, float r) {
    if (!traceLine(s_locusLines)) return;
    const StanTilePoint& a = stanPoint(t, i);
    const StanTilePoint& b = stanPoint(t, edgeEnd(t, i));
    std::printf("[LOCUS_UNLINKED_EDGE] room=%d tile=%p edge=%d/%d edge_pts=(%d,%d)->(%d,%d) test_pos=(%.1f,%.1f) "
                "radius=%.1f edgeDist=%.2f\n",
                t->room, static_cast<const void*>(t), i, stanTilePointCount(t), a.x, a.z, b.x, b.z, x, z, r,
                getShortest2dDispToInfTileEdge(t, i, x, z));
}

// Floods outwards from start across linked edges the circle touches; queue is both the work list
// and the record of tiles seen. Edges stops at the first wall, AboveHeight also at high edges,
// Move also reads tile flags, and CollectRooms goes on past walls to list rooms. result must be
// non-null for Move and rooms for CollectRooms; the other kinds do not use them.
int32_t stanLocusWalk(StanTile* start, float wx, float wz, float wr, Locus kind, float height,
                      StanMoveTestResult* result, StanRoomList* rooms) {
    if (!start) return STAN_CLEAR;
    const float x = toTile(wx), z = toTile(wz), r = toTile(wr), h = toTile(height);
    StanTile* queue[STAN_LOCUS_QUEUE];
    int queued = 1;
    queue[0] = start;
    if (kind == Locus::CollectRooms) addRoomOnce(rooms, start->room);
    int walls = 0;
    for (int q = 0; q < queued; ++q) {
        StanTile* t = queue[q];
        // Only the start tile can pass this test, since a neighbour with the flag ends the walk
        // before it is queued. Standing on one sets word[0] but does not block by itself.
        if (kind == Locus::Move && (stanTileTypeFlags(t) & kFlagNoEntry)) result->word[0] = 1;
        for (int i = 0; i < stanTilePointCount(t); ++i) {
            if (!touches(t, i, x, z, r)) continue;
            // Tested before the link, so a linked edge can block too. Both ends must be above h:
            // at h = 50, ends at 55 and 60 block, while 40 and 60 go on to the link test.
            if (kind == Locus::AboveHeight && stanPoint(t, i).y > h && stanPoint(t, edgeEnd(t, i)).y > h) {
                saveTileEdge(t, i);
                return STAN_BLOCKED;
            }
            StanTile* next = stanLinkTarget(t, i);
            if (!next) {
                saveTileEdge(t, i);
                traceUnlinked(t, i, x, z, r);
                if (kind != Locus::CollectRooms) return STAN_BLOCKED;
                // Counted instead of returned, so rooms across the other edges are still listed.
                // The saved edge is then the last wall met.
                ++walls;
                continue;
            }
            if (kind == Locus::Move) {
                const uint8_t flags = stanTileTypeFlags(next);
                if (flags & kFlagNoEntry) {
                    saveTileEdge(t, i);
                    result->word[0] = 1;
                    return STAN_BLOCKED;
                }
                if (flags & kFlagSpecial) {
                    g_stanSpecialNeighbourTile = next;
                    result->word[2] = 1;
                }
            }
            bool seen = false;
            for (int k = 0; k < queued && !seen; ++k) seen = queue[k] == next;
            if (!seen && queued <= STAN_LOCUS_QUEUE - 1) {
                queue[queued++] = next;
                if (kind == Locus::CollectRooms) addRoomOnce(rooms, next->room);
            }
        }
        // A full queue counts as overflow, so a walk that finishes has listed at most
        // STAN_LOCUS_QUEUE - 1 tiles. The check waits for all edges of t, so outside CollectRooms
        // a wall among them is still reported as STAN_BLOCKED.
        if (queued > STAN_LOCUS_QUEUE - 1) return STAN_TOO_MANY_TILES;
    }
    return walls ? STAN_BLOCKED : STAN_CLEAR;
}

// ---- Props ----

// The props of the rooms (a -1 is added behind them) that match the types, through the props' lookup.
template <typename Fn>
void forEachProp(const int32_t* rooms, int count, int32_t types, Fn fn) {
    int32_t list[kLineRooms + 1];
    if (count > kLineRooms) count = kLineRooms;
    for (int i = 0; i < count; ++i) list[i] = rooms[i];
    list[count] = -1;
    roomGetProps(list);
    const int16_t* ids = ptr_list_object_lookup_indices;
    for (int i = 0; ids && ids[i] >= 0 && i < PROP_LOOKUP_ENTRIES; ++i) {
        if (ids[i] >= PROP_POOL_SIZE) continue;
        PropRecord* prop = &pos_data_entry[ids[i]];
        if (propIsOfCdType(prop, types)) fn(prop);
    }
}

} // namespace

namespace {
// Keeps "not asked yet" apart from "asked, but no file", since s_blockedFile is null in both
// cases; a failed open is therefore not retried on each blocked move.
bool s_blockedRead = false;
FILE* s_blockedFile = nullptr;
} // namespace

// HALVO_TRACE_BLOCKED: a file name in the save folder, opened once per run.
FILE* stanBlockedTraceFile() {
    if (s_blockedRead) return s_blockedFile;
    s_blockedRead = true;
    s_blockedFile = savedirOpenTraceFile("[STAN]", sw::HALVO_TRACE_BLOCKED.name(), sw::HALVO_TRACE_BLOCKED.text());
    return s_blockedFile;
}

void stanReset() {
    if (s_blockedFile) std::fclose(s_blockedFile);
    s_blockedFile = nullptr;
    s_blockedRead = false;
    stanForgetFile();
    // The saved tile points into the file just forgotten, so it has to go as well.
    stanClearSavedCollision();
}

bool stanDebugOn() { return sw::HALVO_DEBUG.present(); }
bool stanTraceCollisionOn() { return sw::HALVO_TRACE_COLLISION.on(); }

// ---- Segment walks -----------------------------------------------------------------------------------

int32_t stanWalkTileUnits(StanTile** tile, float sx, float sz, float dx, float dz, StanWalkCallback cb, void* data) {
    // Follows the line s -> d from tile to tile. It returns 1 with *tile at the tile where the
    // line ends, or 0 at a wall or the move limit, with *tile at the last tile reached and the
    // edge saved. A null start gives 0 and saves nothing.
    StanTile* cur = tile ? *tile : nullptr;
    if (!cur) return 0;
    // The two tiles visited last. Edges back to them are not taken, which keeps the walk from
    // turning round or cycling between three tiles that meet at a corner on the line.
    StanTile* prev = cur;
    StanTile* prev2 = cur;
    StanTile* cand = cur;
    bool candWall = false;
    int candEdge = 0;
    const PlanePoint s = {sx, sz}, d = {dx, dz};
    for (int moves = 0;; ++moves) {
        if (cb) cb(cur, prev, data);
        int crossed = 0;
        const int n = stanTilePointCount(cur);
        for (int i = 0; i < n; ++i) {
            const StanTilePoint& a = stanPoint(cur, i);
            const StanTilePoint& b = stanPoint(cur, edgeEnd(cur, i));
            // Skips edges the line does not head out through. For an edge from (0,0) to (0,10), a
            // move of +5 in x gives 10 * 5 = 50 and is skipped, while -5 gives -50 and is tested.
            if (double(b.z - a.z) * (double(dx) - sx) - double(b.x - a.x) * (double(dz) - sz) > 0.0) continue;
            StanTile* next = stanLinkTarget(cur, i);
            const PlanePoint e0 = pointOf(a), e1 = pointOf(b);
            if (!stanSegmentCrossesTileEdge(&s, &d, &e0, &e1, next != nullptr)) continue;
            ++crossed;
            // A wall passes this test too, as prev and prev2 are never null. If several edges
            // qualify, the last in point order is kept.
            if (next != prev && next != prev2) {
                cand = next;
                candWall = next == nullptr;
                candEdge = i;
            }
        }
        // Done when no edge is crossed, or only edges back to tiles just left. In the second case
        // nothing set cand this round, so it still equals cur from the previous step.
        if (!crossed || (!candWall && cand == cur)) {
            *tile = cur;
            return 1;
        }
        if (candWall || moves >= kMaxMoves) {
            saveTileEdge(cur, candEdge);
            traceWalkFailure(cur, !candWall, moves, sx, sz, dx, dz);
            *tile = cur;
            return 0;
        }
        prev2 = prev;
        prev = cur;
        cur = cand;
        *tile = cur;
    }
}

// *tile moves even when the walk fails, so a caller that still needs its start tile must pass a
// copy.
int32_t walkTilesBetweenPoints(StanTile** tile, float sx, float sz, float dx, float dz, StanWalkCallback cb, void* data) {
    return stanWalkTileUnits(tile, toTile(sx), toTile(sz), toTile(dx), toTile(dz), cb, data);
}

int32_t walkTilesBetweenPoints_NoCallback(StanTile** tile, float sx, float sz, float dx, float dz) {
    return walkTilesBetweenPoints(tile, sx, sz, dx, dz, nullptr, nullptr);
}

int32_t walkTilesCollectRooms(StanTile** tile, float sx, float sz, float dx, float dz, int32_t* rooms, int32_t* count,
                              int32_t capacity) {
    // A null rooms gives capacity 0, so noteRoom writes nothing and *count comes back 0. After a
    // failed walk the list holds the rooms up to the blocking edge.
    StanRoomList list = {rooms, 0, rooms ? capacity : 0, -1};
    const int32_t ok = walkTilesBetweenPoints(tile, sx, sz, dx, dz, noteRoom, &list);
    if (count) *count = list.count;
    return ok;
}

int32_t stanGetRoomsBetweenTiles(StanTile* start, float sx, float sz, StanTile** dest, float dx, float dz,
                                 int32_t* rooms, int32_t capacity) {
    if (!start || !rooms || capacity <= 0) return 0;
    StanTile* target = dest ? *dest : nullptr;
    if (target) {
        // The same room or a shared portal answers at once, without checking that the line between
        // the points is free.
        if (target->room == start->room) {
            rooms[0] = start->room;
            return 1;
        }
        if (bgRoomsShareAPortal(start->room, target->room)) {
            rooms[0] = start->room;
            if (capacity < 2) return 1;
            rooms[1] = target->room;
            return 2;
        }
    }
    StanTile* end = start;
    int32_t count = 0;
    if (!walkTilesCollectRooms(&end, sx, sz, dx, dz, rooms, &count, capacity)) return 0;
    // With a target, the line has to end on that very tile or the answer is 0. Without one, *dest
    // receives the tile reached; a failed walk leaves *dest alone.
    if (target) return end == target ? count : 0;
    if (dest) *dest = end;
    return count;
}

// ---- Circle tests ------------------------------------------------------------------------------------

int32_t stanTestRadiusAgainstTileEdges(StanTile* tile, float x, float z, float radius) {
    return stanLocusWalk(tile, x, z, radius, Locus::Edges, 0.0f, nullptr, nullptr);
}

int32_t stanTestRadiusAboveHeight(StanTile* tile, float x, float z, float radius, float height) {
    return stanLocusWalk(tile, x, z, radius, Locus::AboveHeight, height, nullptr, nullptr);
}

int32_t stanTileDistanceRelated(StanTile* tile, float x, float z, float radius, StanMoveTestResult* result) {
    StanMoveTestResult local;
    // The move walk writes through this pointer and only ever sets words to 1, so it needs a real
    // result that starts at zero.
    if (!result) result = &local;
    *result = {};
    return stanLocusWalk(tile, x, z, radius, Locus::Move, 0.0f, result, nullptr);
}

int32_t stanTestRadiusCollectRooms(StanTile* tile, float x, float z, float radius, StanRoomList* rooms) {
    StanRoomList none = {nullptr, 0, 0, -1};
    return stanLocusWalk(tile, x, z, radius, Locus::CollectRooms, 0.0f, nullptr, rooms ? rooms : &none);
}

int32_t stanGetLocusField0(const StanMoveTestResult* r) { return r ? r->word[0] : 0; }
// Only 0 or 1 after a move test, however many special tiles were touched.
int32_t stanGetLocusCount(const StanMoveTestResult* r) { return r ? r->word[2] : 0; }

// ---- Line test ---------------------------------------------------------------------------------------

int32_t stanTestLineUnobstructed(StanTile** tile, float sx, float sz, float dx, float dz, int32_t propTypes,
                                 float bandTop, float bandBottom, float endTop, float endBottom) {
    // The steps share f, the fraction of the line that is free: a wall lowers it, then nearer
    // props lower it further. The result is 1 only if neither stops the line, and *tile moves to
    // the end tile either way.
    StanTile* startTile = tile ? *tile : nullptr;
    if (!startTile) {
        stanSavedColl_someMin = 0.0f;
        return 0;
    }
    // 1. Tiles.
    int32_t rooms[kLineRooms];
    int32_t roomCount = 0;
    StanTile* endTile = startTile;
    int32_t result = walkTilesCollectRooms(&endTile, sx, sz, dx, dz, rooms, &roomCount, kLineRooms);
    const PlanePoint s = {sx, sz};
    PlanePoint d = {dx, dz};
    float f = 1.0f;
    // Both failing exits of the walk save an edge, so stanSavedColl_tile is set here. Its points
    // are fetched in world units to match s and d.
    if (!result) {
        Coord3d a, b;
        getTileEdgePoints(stanSavedColl_tile, stanSavedColl_pointI, &a, &b);
        stanSavedColl_pntA[0] = a.x;
        stanSavedColl_pntA[1] = a.z;
        stanSavedColl_pntB[0] = b.x;
        stanSavedColl_pntB[1] = b.z;
        stanSavedColl_haveEnds = 1;
        const PlanePoint pa = {a.x, a.z}, pb = {b.x, b.z};
        f = calculateLineIntersectionFactor(&s, &d, &pa, &pb);
        if (traceLine(s_lineTileLines)) {
            const uint16_t link = stanPoint(stanSavedColl_tile, stanSavedColl_pointI).link;
            std::printf("[LINE_HIT_TILE] room=%d edge=%d/%d link=0x%04X(linked=%s) line=(%.1f,%.1f)->(%.1f,%.1f) "
                        "isect=%.3f edge_world=(%.1f,%.1f)->(%.1f,%.1f)\n",
                        stanSavedColl_tile->room, stanSavedColl_pointI, stanTilePointCount(stanSavedColl_tile), link,
                        link >= kLinkFirst ? "yes" : "NO", sx, sz, dx, dz, f, a.x, a.z, b.x, b.z);
        }
    }
    stanSavedColl_posData = nullptr;

    // 2. Prop outlines.
    bool endDropped = false;
    bool bandFixed = false;
    float startFloor = 0.0f, slope = 0.0f;
    PropRecord* hitProp = nullptr;
    float hitLower = 0.0f, hitUpper = 0.0f;
    if (propTypes) {
        forEachProp(rooms, roomCount, propTypes, [&](PropRecord* prop) {
            PlanePoint* outline = nullptr;
            int32_t n = 0;
            float lower = 0.0f, upper = 0.0f;
            chraiGetCollisionBounds(prop, &outline, &n, &lower, &upper);
            if (!outline || n <= 0) return;
            for (int j = 0; j < n; ++j) {
                const PlanePoint& e0 = outline[j];
                const PlanePoint& e1 = outline[j + 1 < n ? j + 1 : 0];
                if (!stanSegmentsIntersect2d(&s, &d, &e0, &e1)) continue;
                const float g = calculateLineIntersectionFactor(&s, &d, &e0, &e1);
                // Only a hit nearer than the wall or the nearest prop so far counts. Written this
                // way round, a NaN fraction is refused too.
                if (!(g < f)) continue;
                // bandTop below bandBottom turns the height test off, and a prop then blocks at
                // any height.
                if (!(bandTop < bandBottom)) {
                    float top, bottom;
                    // With the end pair in order, the band slides from the start heights to the
                    // end heights along the line: bandTop 100, endTop 200 and g 0.25 give a top of
                    // 125.
                    if (endTop >= endBottom) {
                        top = bandTop + (endTop - bandTop) * g;
                        bottom = bandBottom + (endBottom - bandBottom) * g;
                    } else {
                        if (!bandFixed) {
                            bandFixed = true;
                            d = {sx + (d.x - sx) * f, sz + (d.z - sz) * f};
                            startFloor = stanGetPositionYValue(startTile, sx, sz);
                            const float endFloor = stanGetPositionYValue(endTile, d.x, d.z);
                            slope = (endFloor - startFloor) / f;
                        }
                        top = startFloor + bandTop + slope * g;
                        bottom = startFloor + bandBottom + slope * g;
                    }
                    // Heights that only meet do not block: a prop whose upper equals bottom is
                    // passed over.
                    if (upper <= bottom || lower >= top) continue;
                }
                result = 0;
                f = g;
                savePropEdge(prop, e0, e1);
                endDropped = true;
                hitProp = prop;
                hitLower = lower;
                hitUpper = upper;
                if (traceLine(s_linePropLines)) {
                    std::printf("[LINE_HIT_PROP] type=%d prop_pos=(%.1f,%.1f,%.1f) line=(%.1f,%.1f)->(%.1f,%.1f) "
                                "isect=%.3f edge=(%.1f,%.1f)->(%.1f,%.1f)\n",
                                prop->type, prop->pos.x, prop->pos.y, prop->pos.z, sx, sz, dx, dz, g, e0.x, e0.z, e1.x,
                                e1.z);
                }
            }
        });
    }

    // 3. The tile the line ends on.
    if (endDropped) {
        // The prop's edge stays the saved one whatever this walk meets.
        StanTile* savedTile = stanSavedColl_tile;
        const int32_t savedEdge = stanSavedColl_pointI;
        endTile = startTile;
        walkTilesBetweenPoints_NoCallback(&endTile, sx, sz, sx + (d.x - sx) * f, sz + (d.z - sz) * f);
        // saveTileEdge writes only these two, so the prop's end points and pointer need no
        // restoring.
        stanSavedColl_tile = savedTile;
        stanSavedColl_pointI = savedEdge;
    }
    *tile = endTile;
    stanSavedColl_someMin = f;

    // 4. The player's blocked moves.
    if (!result && g_playerMovementActive) {
        if (FILE* out = stanBlockedTraceFile()) {
            // When a prop was the nearest hit, savePropEdge has nulled stanSavedColl_tile, so the
            // tile branch is for walls alone.
            if (hitProp) {
                std::fprintf(out,
                             "[BLOCKED] f=%d by=PROP type=%d pos=(%.1f,%.1f,%.1f) player=(%.1f,%.1f) dest=(%.1f,%.1f) "
                             "isect=%.3f edge=(%.1f,%.1f)->(%.1f,%.1f) prop_y_bounds=(%.1f,%.1f)\n",
                             g_frame_count_diag, hitProp->type, hitProp->pos.x, hitProp->pos.y, hitProp->pos.z, sx, sz,
                             dx, dz, f, stanSavedColl_pntA[0], stanSavedColl_pntA[1], stanSavedColl_pntB[0],
                             stanSavedColl_pntB[1], hitLower, hitUpper);
            } else if (stanSavedColl_tile) {
                std::fprintf(out,
                             "[BLOCKED] f=%d by=TILE room=%d edge=%d link=0x%04X player=(%.1f,%.1f) dest=(%.1f,%.1f) "
                             "isect=%.3f edge=(%.1f,%.1f)->(%.1f,%.1f)\n",
                             g_frame_count_diag, stanSavedColl_tile->room, stanSavedColl_pointI,
                             stanPoint(stanSavedColl_tile, stanSavedColl_pointI).link, sx, sz, dx, dz, f,
                             stanSavedColl_pntA[0], stanSavedColl_pntA[1], stanSavedColl_pntB[0], stanSavedColl_pntB[1]);
            }
            std::fflush(out);
        }
    }
    return result;
}

int32_t stanTestLineFollowFloor(StanTile** tile, float sx, float sz, float dx, float dz, int32_t propTypes,
                                float bandTop, float bandBottom) {
    // The end heights 0 and 1 are only a signal: endTop below endBottom picks the branch that
    // follows the floor, and their values are not used there.
    return stanTestLineUnobstructed(tile, sx, sz, dx, dz, propTypes, bandTop, bandBottom, 0.0f, 1.0f);
}

PropRecord* stanFindFirstPropOnLine(StanTile* tile, float sx, float sz, float dx, float dz, int32_t propTypes) {
    if (!tile) return nullptr;
    int32_t rooms[kLineRooms];
    int32_t roomCount = 0;
    StanTile* end = tile;
    // The result is not used: a wall only cuts the room list short, and a prop behind it in a
    // listed room can still be returned. A wall also replaces the saved edge.
    walkTilesCollectRooms(&end, sx, sz, dx, dz, rooms, &roomCount, kLineRooms);
    if (!propTypes) return nullptr;
    const PlanePoint s = {sx, sz}, d = {dx, dz};
    PropRecord* first = nullptr;
    float best = 1.0f;
    forEachProp(rooms, roomCount, propTypes, [&](PropRecord* prop) {
        PlanePoint* outline = nullptr;
        int32_t n = 0;
        chraiGetCollisionBoundsWithoutY(prop, &outline, &n);
        if (!outline) return;
        for (int j = 0; j < n; ++j) {
            const PlanePoint& e0 = outline[j];
            const PlanePoint& e1 = outline[j + 1 < n ? j + 1 : 0];
            if (!stanSegmentsIntersect2d(&s, &d, &e0, &e1)) continue;
            const float g = calculateLineIntersectionFactor(&s, &d, &e0, &e1);
            // Strictly nearer, so of two equal hits the prop listed first is kept, and a hit right
            // at the far end (1.0) does not count.
            if (g < best) {
                best = g;
                first = prop;
            }
        }
    });
    return first;
}

// ---- Volume test -------------------------------------------------------------------------------------

int32_t stanTestVolume(StanTile** tile, float x, float z, float radius, int32_t propTypes, float bandTop,
                       float bandBottom) {
    StanTile* t = tile ? *tile : nullptr;
    int32_t rooms[kLineRooms];
    StanRoomList list = {rooms, 0, kLineRooms, -1};
    const int32_t walk = stanTestRadiusCollectRooms(t, x, z, radius, &list);
    // A wall wins over any prop, and STAN_TOO_MANY_TILES reaches the caller from here too, with no
    // prop looked at.
    if (walk != STAN_CLEAR) return walk;
    if (!propTypes) return STAN_CLEAR;
    const bool banded = bandTop >= bandBottom;
    const float floor = t ? stanGetPositionYValue(t, x, z) : 0.0f;
    // Both heights count from the floor under the centre: floor 20 with a band of 10 to 100 spans
    // 30 to 120.
    const float top = floor + bandTop, bottom = floor + bandBottom;
    const PlanePoint p = {x, z};
    int32_t result = STAN_CLEAR;
    forEachProp(rooms, list.count, propTypes, [&](PropRecord* prop) {
        // forEachProp has no early exit, so props after the first hit are skipped here, which also
        // keeps that prop's edge saved.
        if (result != STAN_CLEAR) return;
        PlanePoint* outline = nullptr;
        int32_t n = 0;
        float lower = 0.0f, upper = 0.0f;
        chraiGetCollisionBounds(prop, &outline, &n, &lower, &upper);
        if (!outline || n <= 0) return;
        if (banded && (upper <= bottom || lower >= top)) return;
        float previous = -1.0f;
        bool touched = false;
        for (int j = 0; j < n; ++j) {
            const PlanePoint& e0 = outline[j];
            const PlanePoint& e1 = outline[j + 1 < n ? j + 1 : 0];
            const float dist = std::fabs(stanSignedDistToLine2d(&e0, &e1, &p));
            // Of one prop's touched edges, the one whose line is farthest off stays saved. With
            // radius 10, distances 3, 7 and 5 save the first, then the second, and pass over the
            // third.
            if (!(dist > previous) || !(dist < radius)) continue;
            if (!(distBetweenPoints2d(&e0, &p) < radius || distBetweenPoints2d(&e1, &p) < radius ||
                  stanIsPointAlongSegment2d(&e0, &e1, &p)))
                continue;
            previous = dist;
            touched = true;
            savePropEdge(prop, e0, e1);
            if (traceLine(s_volumeLines)) {
                std::printf("[VOL_HIT_PROP] type=%d prop_pos=(%.1f,%.1f,%.1f) test_pos=(%.1f,%.1f) radius=%.1f "
                            "edge_dist=%.2f edge=(%.1f,%.1f)->(%.1f,%.1f)\n",
                            prop->type, prop->pos.x, prop->pos.y, prop->pos.z, x, z, radius, dist, e0.x, e0.z, e1.x,
                            e1.z);
            }
        }
        if (touched) result = STAN_BLOCKED;
    });
    return result;
}

int32_t stanTestVolumeAtTile(StanTile* tile, float x, float z, float radius, int32_t propTypes, float bandTop,
                             float bandBottom) {
    return stanTestVolume(&tile, x, z, radius, propTypes, bandTop, bandBottom);
}

// ---- The move test's special tiles -------------------------------------------------------------------

void stanGetMoveTavoCollisionTiles(StanTile** outTile, StanTile** outNeighbour, Coord3d outPoints[4]) {
    // If no special tile is known, or none of its neighbours is special, the outputs are left
    // unwritten, so the caller must set them beforehand.
    StanTile* cur = g_stanSpecialNeighbourTile;
    if (!cur) return;
    int edge = -1;
    StanTile* next = nullptr;
    for (int i = 0; i < stanTilePointCount(cur) && edge < 0; ++i) {
        StanTile* n = stanLinkTarget(cur, i);
        if (n && (stanTileTypeFlags(n) & kFlagSpecial)) {
            edge = i;
            next = n;
        }
    }
    if (edge < 0) return;
    if (outTile) *outTile = cur;
    if (outNeighbour) *outNeighbour = next;
    if (!outPoints) return;
    auto world = [](const StanTilePoint& p) { return Coord3d{toWorld(p.x), toWorld(p.y), toWorld(p.z)}; };
    // Tries 12 arrangements: k picks which plane point of next leads, and j % 4 the slot it goes
    // to. At j = 5, points 1, 2 and 0 go to slots 1, 2 and 3, and the point from cur to slot 0.
    for (int j = 0; j < 12; ++j) {
        const int k = j / 4;
        outPoints[j % 4] = world(stanPlanePoint(next, k));
        outPoints[(j + 1) % 4] = world(stanPlanePoint(next, (k + 1) % 3));
        outPoints[(j + 2) % 4] = world(stanPlanePoint(next, (k + 2) % 3));
        outPoints[(j + 3) % 4] = world(stanPlanePoint(cur, (edge + 2) % 3));
        const float y0 = outPoints[0].y, y1 = outPoints[1].y, y2 = outPoints[2].y, y3 = outPoints[3].y;
        // Stops once slots 0 and 1 hold the two lowest points. The 12 arrangements bring every
        // pair of the four points there at some time, so one of them fits.
        if (y0 <= y2 && y0 <= y3 && y1 <= y2 && y1 <= y3) return;
    }
}

// ---- Breadth-first search ----------------------------------------------------------------------------

StanTile* stanSearchTilesBreadthFirst(StanTile* start, StanSearchAccept accept) {
    if (!start || !accept) return nullptr;
    if (accept(start, 0)) return start;
    int listed = 0;
    // The list is global, so accept must not start another search.
    bfsTileStack[listed++] = start;
    int layerStart = 0;
    while (layerStart < listed) {
        // Fixes the end of the current layer while new tiles go in behind it. Tiles n crossings
        // from the start are expanded before those at n + 1, so the accepted tile lies the fewest
        // crossings away.
        const int layerEnd = listed;
        for (int k = layerStart; k < layerEnd; ++k) {
            StanTile* t = bfsTileStack[k];
            for (int i = 0; i < stanTilePointCount(t); ++i) {
                StanTile* next = stanLinkTarget(t, i);
                if (!next) continue;
                bool seen = false;
                // Refused tiles stay listed, so accept is asked about a tile at most once and
                // rings of tiles cannot loop forever.
                for (int m = 0; m < listed && !seen; ++m) seen = bfsTileStack[m] == next;
                if (seen) continue;
                if (accept(next, stanPoint(t, i).link >> 4)) return next;
                bfsTileStack[listed++] = next;
                // Gives up when the list is full; the last tile added has been offered to accept,
                // but its neighbours have not.
                if (listed >= STAN_BFS_MAX_TILES) return nullptr;
            }
        }
        layerStart = layerEnd;
    }
    return nullptr;
}

// ---- Saved collision ---------------------------------------------------------------------------------

void stanClearSavedCollision() {
    // The end points may keep old numbers, since getCollisionEdge_maybe does not read them while
    // stanSavedColl_haveEnds is 0.
    stanSavedColl_tile = nullptr;
    stanSavedColl_pointI = 0;
    stanSavedColl_haveEnds = 0;
}

StanTile* stanGetSavedCollisionTile() { return stanSavedColl_tile; }
int32_t stanGetSavedCollisionEdge() { return stanSavedColl_pointI; }

int32_t getCollisionEdge_maybe(Coord3d* start, Coord3d* end) {
    // The tile goes first because stanSavedColl_haveEnds can still be set from an earlier test. If
    // neither is set, start and end are left unwritten.
    if (stanSavedColl_tile) {
        getTileEdgePoints(stanSavedColl_tile, stanSavedColl_pointI, start, end);
        return 1;
    }
    if (stanSavedColl_haveEnds) {
        *start = {stanSavedColl_pntA[0], 0.0f, stanSavedColl_pntA[1]};
        *end = {stanSavedColl_pntB[0], 0.0f, stanSavedColl_pntB[1]};
        return 1;
    }
    return 0;
}
