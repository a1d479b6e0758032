// bg_visibility.cpp -- the per-view visibility entry and pass: the current room corrected through floor
// and ceiling portals, the seeds, the breadth-first portal walk over a fixed ring queue, the neighbour
// flags and the camera walk; the frustum path for backgrounds without portals.
#include <algorithm>
#include <cstdio>
#include <initializer_list>

#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/player/player.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"

// Decides which rooms a view draws. bgRoomVisibilityRelated first moves the current room along the
// portals crossed between two player positions; bgComputeVisibility then clears the marks, admits
// the seed rooms and queues their portals. Each portal taken from the ring is tested, and if it
// passes, the room behind it is admitted and that room's other portals may be queued, until the
// ring is empty. Without a portal path, the rooms in view are admitted directly. Wideners,
// overrides and a second walk from the camera's room follow. Marks, draw list, s_view and queue
// are shared, so the order of these steps matters.
uint8_t g_BgRoomDrawOnly[BG_MAX_ROOMS];
int32_t g_BgRoomDrawOnlyCount = 0;
int32_t g_BgPortalQueueTaken = 0;
// Written by bgSegmentCrossesPortal once the segment has passed the plane test, even if it then
// misses the outline.
float g_BgSegmentPortalMidDistance = 0;

namespace {

// Bounds the search for the current room, so a segment that keeps crossing portals cannot loop for
// ever.
constexpr int32_t kMaxRoomWalkMoves = 11;
constexpr int32_t kBudgetCinematic = 200;
constexpr int32_t kBudgetPlay = 3;

struct QueuedPortal {
    int32_t zero;
    int32_t src;
    int32_t portal;
    int32_t depth;
    float box[4];
};
QueuedPortal s_queue[BG_PORTAL_QUEUE_ENTRIES];
// Equal head and tail mean empty, so one slot must stay free and the ring holds
// BG_PORTAL_QUEUE_ENTRIES - 1 portals.
int32_t s_head = 0;
int32_t s_tail = 0;
// The view box of the running pass.
float s_view[4];

void copyBox(float dst[4], const float src[4]) {
    for (int i = 0; i < 4; ++i) dst[i] = src[i];
}

bool modeIn(int32_t mode, std::initializer_list<int32_t> modes) {
    for (int32_t m : modes)
        if (m == mode) return true;
    return false;
}

bool hasVertices(int32_t portal) {
    return portal >= 0 && portal < g_NumBgPortals && portal < BG_MAX_PORTALS && g_BgPortals && g_BgPortalPtrs[portal];
}

// The portal's offset along its normal of a world point, in background units.
float planeDistance(const PortalPlane& plane, const Coord3d* p) {
    return (plane.nx * p->x + plane.ny * p->y + plane.nz * p->z) * room_data_float1;
}

void admit(int32_t room, int32_t depth, const float box[4], uint64_t flag, const char* reason, int32_t src,
           int32_t portal) {
    float b[4];
    copyBox(b, box);
    g_BgRoomAdmitTraceContext = {reason, src, portal, depth};
    bgAdmitRoom(room, depth, b, flag);
    g_BgRoomAdmitTraceContext = {nullptr, -1, -1, -1};
}

void walkQueue() {
    int32_t scratch = 0;
    while (bgProcessNextQueuedPortal(&scratch)) {
    }
}


// The walk's neighbours, then the wideners.
void neighboursAndWideners(int32_t rescueEnabled) {
    // Promotion needs these flags: an ordinary candidate's destination must be a neighbour of a
    // rendered room.
    bgMarkNeighboursOfRendered(nullptr);
    if (rescueEnabled) bgPromotePortalEdgeRescueCandidates(s_view);
    // Has to follow promotion, which raises the flag that permits it.
    bgApplyPortalProjectFrustumFallback(s_view);
    uint8_t adjacency[BG_MAX_ROOMS];
    // Rescue and fallback may have rendered more rooms, so adjacency is worked out again, into a
    // local array that leaves the room flags as they are.
    bgMarkNeighboursOfRendered(adjacency);
    bgApplyVisibilitySupplement(s_view, adjacency);
}

// The rooms beyond portals of the current room that the camera has already passed (first person).
int32_t supplementalSeeds(int32_t out[BG_SUPPLEMENTAL_SEEDS_MAX]) {
    const Coord3d* pos = tavoviewGetCurrentPlayersPosition();
    int32_t n = 0;
    for (int32_t p = 0; p < g_NumBgPortals && n < BG_SUPPLEMENTAL_SEEDS_MAX; ++p) {
        const BgPortal& portal = g_BgPortals[p];
        if ((portal.roomA != g_BgCurrentRoom && portal.roomB != g_BgCurrentRoom) || !hasVertices(p)) continue;
        PortalPlane plane{};
        bgGetPortalPlane(p, &plane);
        const float d = planeDistance(plane, pos);
        const float m = bgGetPortalMargin(p);
        // Room A lies on the low side of the plane and room B on the high side. With min 10, max
        // 12 and margin 2, a viewer whose current room is A has passed the portal from 14 upwards,
        // one whose current room is B from 8 downwards.
        int32_t far = -1;
        if (portal.roomA == g_BgCurrentRoom) {
            if (d - m >= plane.max) far = portal.roomB;
        } else if (d + m <= plane.min) {
            far = portal.roomA;
        }
        if (far < 0) continue;
        // Two portals may lead to the same room, which must take only one of the limited seed
        // places.
        bool seen = false;
        for (int32_t i = 0; i < n && !seen; ++i) seen = out[i] == far;
        if (!seen) out[n++] = far;
    }
    return n;
}

// ---- Diagnostics ----
// BG_VIS_DIAG, HALVO_TRACE_DRAW_ONLY and HALVO_TRACE_ROOM_CLASSIFY; pass counts start afresh whenever
// the switches' readings change.
constexpr int32_t kDiagPasses = 5;
constexpr int32_t kDiagPortalPasses = 3;
constexpr int32_t kDiagDrawEntries = 8;
constexpr int32_t kDiagRoomBoxes = 3;
constexpr int32_t kClassifyPasses = 3;

LogBudget s_diagPasses{LogArea::Game, "bg_vis_pass", kDiagPasses};
LogBudget s_diagPortalPasses{LogArea::Game, "bg_vis_portals", kDiagPortalPasses};
LogBudget s_diagAfterPasses{LogArea::Game, "bg_vis_drawn", kDiagPasses};
LogBudget s_classifyGraph{LogArea::Game, "room_classify_graph", 1};
// Sized by HALVO_TRACE_ROOM_CLASSIFY_BUDGET at every pass (none below 1).
LogBudget s_classifyPasses{LogArea::Game, "room_classify", kClassifyPasses};

bool diagOn() { return sw::BG_VIS_DIAG.present(); }

int32_t tileRoom(const StanTile* tile) { return tile ? tile->room : -1; }

void diagPassStart(bool portalPath) {
    if (!diagOn() || !s_diagPasses.take(g_port_env_generation)) return;
    std::fprintf(stderr, "[BG-VIS] frame=%d path=%s g_BgCurrentRoom=%d portals=%d g_MaxNumRooms=%d\n", g_frame_count_diag,
                 portalPath ? "PORTAL_BFS" : "FRUSTUM_ALL", g_BgCurrentRoom, g_NumBgPortals, g_MaxNumRooms);
    for (int32_t r = 1; r <= kDiagRoomBoxes && r < g_MaxNumRooms; ++r) {
        const RoomInfo& info = g_BgRoomInfo[r];
        std::fprintf(stderr, "[BG-VIS]   room[%d] AABB=(%.0f,%.0f,%.0f)-(%.0f,%.0f,%.0f)\n", r, info.bboxMin[0],
                     info.bboxMin[1], info.bboxMin[2], info.bboxMax[0], info.bboxMax[1], info.bboxMax[2]);
    }
    if (const Mtxf* m = camGetWorldToScreenMtxf())
        std::fprintf(stderr, "[BG-VIS]   cam_w2s row0=[%.3f %.3f %.3f %.3f] row3=[%.1f %.1f %.1f %.1f]\n", m->m[0][0],
                     m->m[0][1], m->m[0][2], m->m[0][3], m->m[3][0], m->m[3][1], m->m[3][2], m->m[3][3]);
    else
        std::fprintf(stderr, "[BG-VIS]   cam_w2s = NULL!\n");
    std::fprintf(stderr, "[BG-VIS]   screen_bbox=(%.0f,%.0f,%.0f,%.0f)\n", s_view[0], s_view[1], s_view[2], s_view[3]);
    const Coord3d* pos = tavoviewGetCurrentPlayersPosition();
    int32_t exact = -1, nearest = -1;
    if (pos) {
        float height = 0;
        exact = tileRoom(stanFindTileBelowPoint(pos, nullptr, &height));
        // The search takes pointers, so it gets copies and cannot move the player's position.
        float x = pos->x, y = pos->y, z = pos->z;
        nearest = tileRoom(stanFindNearestTilePoint(&x, &y, &z, 0));
    }
    std::fprintf(stderr, "[BG-VIS]   tiles portal=%d collision=%d exact=%d nearest=%d\n",
                 tileRoom(currentPlayerGetPortalTile()), tileRoom(currentPlayerGetCollisionTile()), exact, nearest);
}

void diagPortalPath(const int32_t* seeds, int32_t seedCount) {
    if (!diagOn() || !s_diagPortalPasses.take(g_port_env_generation)) return;
    std::fprintf(stderr, "[BG-VIS]   current_room=%d connected portals:\n", g_BgCurrentRoom);
    std::fprintf(stderr, "[BG-VIS]   supplemental portal seeds:");
    for (int32_t i = 0; i < seedCount; ++i) std::fprintf(stderr, " %d", seeds[i]);
    std::fprintf(stderr, "\n");
    for (int32_t p = 0; p < g_NumBgPortals; ++p) {
        const BgPortal& portal = g_BgPortals[p];
        if (portal.roomA != g_BgCurrentRoom && portal.roomB != g_BgCurrentRoom) continue;
        const int32_t other = portal.roomA == g_BgCurrentRoom ? portal.roomB : portal.roomA;
        float box[4] = {0, 0, 0, 0};
        const int32_t projected = bgProjectPortal(p, box);
        std::fprintf(stderr, "[BG-VIS]     portal=%d %d->%d cb=0x%02X proj=%d room=%d bbox=(%.0f,%.0f,%.0f,%.0f)\n", p,
                     g_BgCurrentRoom, other, portal.control, projected, bgRoomIntersectsScreenBox(other, s_view), box[0],
                     box[1], box[2], box[3]);
    }
}

void diagPassEnd(int32_t cameraRoom) {
    if (diagOn() && s_diagAfterPasses.take(g_port_env_generation)) {
        std::fprintf(stderr, "[BG-VIS] \u2192 g_BgNumberOfRoomsDrawn=%d\n", g_BgNumberOfRoomsDrawn);
        for (int32_t i = 0; i < g_BgNumberOfRoomsDrawn && i < kDiagDrawEntries; ++i) {
            const RoomDrawEntry& e = g_BgRoomDrawList[i];
            std::fprintf(stderr, "[BG-VIS]     draw[%d] room=%d depth=%d bbox=(%.0f,%.0f,%.0f,%.0f) next=0x%llx\n", i, e.room,
                         e.depth, e.x1, e.y1, e.x2, e.y2, static_cast<unsigned long long>(e.flags));
        }
    }
    // This trace has no budget and prints at every pass while its switch is present.
    if (sw::HALVO_TRACE_DRAW_ONLY.present())
        std::fprintf(stderr, "[DRAW-ONLY] frame=%d camera_seed_room=%d draw_only_rooms=%d\n", g_frame_count_diag, cameraRoom,
                     g_BgRoomDrawOnlyCount);
    if (!sw::HALVO_TRACE_ROOM_CLASSIFY.present() ||
        g_frame_count_diag < sw::HALVO_TRACE_ROOM_CLASSIFY_AFTER_FRAME.integer(0))
        return;
    if (s_classifyGraph.take(g_port_env_generation)) {
        std::fprintf(stderr, "[ROOM-CLASSIFY] portal graph (src<->dst cb1 cb2):\n");
        for (int32_t p = 0; p < g_NumBgPortals; ++p)
            std::fprintf(stderr, "[ROOM-CLASSIFY]   p%d %d<->%d 0x%02X 0x%02X\n", p, g_BgPortals[p].roomA,
                         g_BgPortals[p].roomB, g_BgPortals[p].control, g_BgPortals[p].margin);
    }
    // A negative setting becomes 0, so it silences the room lines instead of lifting the limit.
    s_classifyPasses.setLines(std::max(0, sw::HALVO_TRACE_ROOM_CLASSIFY_BUDGET.integer(kClassifyPasses)));
    if (!s_classifyPasses.take(g_port_env_generation)) return;
    // Rooms in view that were not drawn: next to a drawn room across a portal, or far from any.
    for (int32_t r = 1; r < g_MaxNumRooms && r < BG_MAX_ROOMS; ++r) {
        if (g_BgRoomInfo[r].rendered || !bgRoomIntersectsScreenBox(r, s_view)) continue;
        int32_t adjacent = -1;
        for (int32_t p = 0; p < g_NumBgPortals && adjacent < 0; ++p) {
            const BgPortal& portal = g_BgPortals[p];
            const int32_t other = portal.roomA == r ? portal.roomB : portal.roomB == r ? portal.roomA : -1;
            if (other >= 0 && other < BG_MAX_ROOMS && g_BgRoomInfo[other].rendered) adjacent = other;
        }
        // The class dropped means that a portal joins the room to a rendered one, far that none
        // does.
        std::fprintf(stderr, "[ROOM-CLASSIFY] frame=%d room=%d cur=%d class=%s adj_rendered=%d\n", g_frame_count_diag, r,
                     g_BgCurrentRoom, adjacent >= 0 ? "dropped" : "far", adjacent);
    }
}

} // namespace

// With an array, the result goes there after it is zeroed, and the room flags stay untouched.
// Without one, flags are only added, never removed; bgComputeVisibility clears them at the start
// of the pass.
void bgMarkNeighboursOfRendered(uint8_t* adjacency) {
    if (adjacency)
        for (int32_t r = 0; r < BG_MAX_ROOMS; ++r) adjacency[r] = 0;
    for (int32_t p = 0; p < g_NumBgPortals; ++p) {
        const int32_t a = g_BgPortals[p].roomA, b = g_BgPortals[p].roomB;
        if (a >= BG_MAX_ROOMS || b >= BG_MAX_ROOMS) continue;
        const bool ra = g_BgRoomInfo[a].rendered != 0, rb = g_BgRoomInfo[b].rendered != 0;
        // Only a portal with exactly one rendered side yields a neighbour, so a rendered room is
        // never marked here.
        if (ra == rb) continue;
        const int32_t other = ra ? b : a;
        if (adjacency)
            adjacency[other] = 1;
        else
            g_BgRoomInfo[other].neighbourOfRendered = 1;
    }
}

// ---- Portal entry counters ----
int32_t bgIncrementRoomPortalEntryCount(int32_t room) {
    // Answers with the saturated count, so that an invalid room is treated like one that can take
    // no more portals.
    if (room < 0 || room >= BG_MAX_ROOMS) return 255;
    uint8_t& c = g_BgRoomInfo[room].portalEntryCount;
    // Stops at 255; wrapping to 0 would open a full room to new entries again.
    if (c != 255) ++c;
    return c;
}

void bgZeroPortalsToRoom(int32_t room) {
    if (room >= 0 && room < BG_MAX_ROOMS) g_BgRoomInfo[room].portalEntryCount = 0;
}

int32_t bgFindRoomWithPortalEntries() {
    for (int32_t r = 0; r < BG_MAX_ROOMS; ++r)
        if (g_BgRoomInfo[r].portalEntryCount != 0) return r;
    return -1;
}

void bgResetRoomPortalEntryCounts() {
    g_BgNumberOfRoomsDrawn = 0;
    for (RoomInfo& info : g_BgRoomInfo) info.portalEntryCount = 0;
}

// ---- Queue ----
void bgResetPortalQueue() { s_head = s_tail = 0; }

void bgEnqueuePortal(int32_t zero, int32_t src, int32_t portal, int32_t depth, const float box[4]) {
    if (portal < 0 || portal >= g_NumBgPortals) return;
    // XOR with one side leaves the other, as 4 ^ 7 ^ 4 = 7; this holds only if src is one of the
    // portal's two rooms.
    const int32_t dest = g_BgPortals[portal].roomA ^ g_BgPortals[portal].roomB ^ src;
    // Portals queued directly from a seed, at depth 1, are not counted against the destination.
    if (depth >= 2) {
        // A destination outside the records counts as saturated.
        const bool saturated = dest < 0 || dest >= BG_MAX_ROOMS || g_BgRoomInfo[dest].portalEntryCount == 255;
        const int32_t count = saturated ? 255 : bgIncrementRoomPortalEntryCount(dest);
        // The counter rises for dropped entries too, so once over the limit a room stays closed
        // until its counter is cleared.
        const bool drop = saturated || count > BG_PORTAL_ENTRIES_PER_ROOM;
        if (bgPortalTraceOn(src, portal, dest))
            std::fprintf(stderr, "[BG-PORTAL-QUEUE] %s src=%d portal=%d dest=%d depth=%d room_count=%u\n",
                         drop ? "drop" : "enqueue", src, portal, dest, depth, unsigned(count));
        if (drop) return;
    } else if (depth == 1 && bgPortalTraceOn(src, portal, dest)) {
        std::fprintf(stderr, "[BG-PORTAL-QUEUE] enqueue src=%d portal=%d dest=%d depth=%d room_count=shallow\n", src,
                     portal, dest, depth);
    }
    // The tail slot is always unused, so writing before the full test harms no waiting entry; when
    // the ring is full the tail stays put and the new entry never becomes part of the queue.
    QueuedPortal& e = s_queue[s_tail];
    e = QueuedPortal{zero, src, portal, depth, {box[0], box[1], box[2], box[3]}};
    const int32_t next = (s_tail + 1) % BG_PORTAL_QUEUE_ENTRIES;
    if (next != s_head) s_tail = next; // a full queue drops the new entry, never a waiting one
}

void bgQueueConnectedRoomPortalsExcept(int32_t room, const float box[4], int32_t excluded, int32_t depth) {
    for (int32_t p = 0; p < g_NumBgPortals; ++p) {
        if (p == excluded) continue;
        if (g_BgPortals[p].roomA == room || g_BgPortals[p].roomB == room) bgEnqueuePortal(0, room, p, depth, box);
    }
}

int32_t bgVisitPortalIfShallow(int32_t value, int32_t src, int32_t portal, int32_t depth, const float box[4]) {
    // Counts portals taken from the queue, including those too deep to be visited.
    ++g_BgPortalQueueTaken;
    if (depth <= BG_PORTAL_MAX_DEPTH) bgVisitQueuedPortal(src, portal, depth, box);
    return value;
}

int32_t bgProcessNextQueuedPortal(int32_t* scratch) {
    if (s_head == s_tail) return 0;
    // A copy, because head moves on before the visit: the visit queues further portals and may
    // reuse this slot.
    const QueuedPortal e = s_queue[s_head];
    s_head = (s_head + 1) % BG_PORTAL_QUEUE_ENTRIES;
    const int32_t kept = scratch ? *scratch : 0;
    bgVisitPortalIfShallow(e.zero, e.src, e.portal, e.depth, e.box);
    if (scratch) *scratch = kept;
    return 1;
}

// ---- The portal visit ----
void bgVisitQueuedPortal(int32_t src, int32_t portal, int32_t depth, const float parent[4]) {
    if (!hasVertices(portal)) return; // nothing of it can project
    const BgPortal& p = g_BgPortals[portal];
    if (p.control & bgfmt::kPortalClosed) return;

    PortalPlane plane{};
    bgGetPortalPlane(portal, &plane);
    const float d = planeDistance(plane, tavoviewGetCurrentPlayersPosition());
    const float m = bgGetPortalMargin(portal);
    const bool first = src == p.roomA;
    const int32_t dest = first ? p.roomB : p.roomA;
    // Facing away means the viewer is already beyond the portal as seen from src. From room A with
    // max 12 and margin 2, d = 14 faces away, while d = 13 falls in the thickness range below.
    const bool away = first ? d - m >= plane.max : d + m <= plane.min;
    const char* side = first ? "r1" : "r2";
    const bool special = (p.control & bgfmt::kPortalSpecial) != 0;
    const int32_t trace = bgPortalTraceOn(src, portal, dest);
    if (trace)
        std::fprintf(stderr, "[BG-PORTAL] src=%d portal=%d side=%s dest=%d dot=%.3f scale=%.3f min=%.3f max=%.3f\n", src,
                     portal, side, dest, d, m, plane.min, plane.max);

    float child[4];
    bool haveFallback = false;
    if (away) {
        // A bypassed portal goes on through the ordinary tests below as if it faced the viewer.
        if (bgPortalBackfaceBypassApplies(src, portal, dest)) {
            if (trace) std::fprintf(stderr, "[BG-PORTAL] bypass=backface_%s src=%d portal=%d dest=%d\n", side, src, portal, dest);
        } else {
            const char* phase = first ? "backface_r1" : "backface_r2";
            // A successful projection fills child here, and haveFallback keeps the main projection
            // below from running again.
            if (bgPortalBackfaceProjectFallbackAllowed() && !special &&
                bgPortalProjectVisibleBbox(src, portal, parent, child, trace, phase, nullptr)) {
                haveFallback = true;
                if (trace)
                    std::fprintf(stderr, "[BG-PORTAL] fallback=projected_visible src=%d portal=%d dest=%d side=%s\n", src,
                                 portal, dest, side);
            } else {
                if (trace) std::fprintf(stderr, "[BG-PORTAL] reject=backface_%s src=%d portal=%d\n", side, src, portal);
                return;
            }
        }
    }

    if (plane.min - m < d && d < plane.max + m) {
        copyBox(child, s_view); // the camera stands in the portal's thickness
    } else if (special) {
        // A special portal is judged by the room behind it: that room must meet the portal's
        // projected box, but it is then given the whole view, not a box derived from the parent.
        float projected[4];
        if (bgProjectPortal(portal, projected) == 0) {
            if (trace) std::fprintf(stderr, "[BG-PORTAL] reject=project_bit1 src=%d portal=%d\n", src, portal);
            return;
        }
        if (!bgRoomIntersectsScreenBox(dest, projected)) {
            if (trace)
                std::fprintf(stderr, "[BG-PORTAL] reject=roomclip_bit1 src=%d portal=%d dest=%d bbox=(%.1f,%.1f,%.1f,%.1f)\n",
                             src, portal, dest, projected[0], projected[1], projected[2], projected[3]);
            return;
        }
        copyBox(child, s_view);
    } else if (!haveFallback) {
        // The projector's reasons and the recorded ones are numbered the other way round: its 2 is
        // recorded as 1 with the child box, its 1 as 2 with the destination room's projected
        // bounds.
        int32_t reason = 0;
        if (!bgPortalProjectVisibleBbox(src, portal, parent, child, trace, "main", &reason)) {
            if (reason == 2) {
                bgRecordPortalEdgeRescueCandidate(src, portal, dest, depth, 1, child, trace);
            } else if (reason == 1 && sw::HALVO_PORTAL_PROJECT_RESCUE.integer(1) != 0) {
                float roomBox[4];
                if (bgProjectRoomAabbToScreenBbox(dest, roomBox))
                    bgRecordPortalEdgeRescueCandidate(src, portal, dest, depth, 2, roomBox, trace);
            }
            return;
        }
    }

    // A width or height of 0 is refused. NaN slips through here because every ordering comparison
    // with it is false, and is caught by the negated tests that follow.
    if (child[0] >= child[2] || child[1] >= child[3]) {
        if (trace)
            std::fprintf(stderr, "[BG-PORTAL] reject=%s src=%d portal=%d bbox=(%.1f,%.1f,%.1f,%.1f)\n",
                         child[0] >= child[2] ? "bbox_x" : "bbox_y", src, portal, child[0], child[1], child[2], child[3]);
        return;
    }
    if (!(child[2] > child[0]) || !(child[3] > child[1])) { // NaN
        if (trace)
            std::fprintf(stderr, "[BG-PORTAL] reject=%s src=%d portal=%d\n",
                         !(child[2] > child[0]) ? "bbox_x_strict" : "bbox_y_strict", src, portal);
        return;
    }

    // Set by hand rather than through admit, which returns nothing, while bgAdmitRoom's result is
    // needed here to decide on the further walk.
    g_BgRoomAdmitTraceContext = {"portal_bfs", src, portal, depth};
    const int32_t flag = p.control & bgfmt::kPortalSpecial;
    const int32_t previous = bgAdmitRoom(dest, depth, child, flag);
    g_BgRoomAdmitTraceContext = {nullptr, -1, -1, -1};
    if (trace)
        std::fprintf(stderr,
                     "[BG-PORTAL] frame=%d accept src=%d portal=%d dest=%d depth=%d flag=%d queued=%d "
                     "bbox=(%.1f,%.1f,%.1f,%.1f)\n",
                     g_frame_count_diag, src, portal, dest, depth, flag, previous, child[0], child[1], child[2], child[3]);
    // A room already admitted with a flag (seeds, overrides, special portals) is not walked again.
    if (previous == 0) bgQueueConnectedRoomPortalsExcept(dest, child, portal, depth + 1);
}

// ---- The pass ----
void bgComputeVisibility() {
    bgUpdateCurrentPlayerScreenMinMax();
    copyBox(s_view, currentPlayerScreenMinMax());
    g_BgNumberOfRoomsDrawn = 0;

    for (RoomInfo& info : g_BgRoomInfo) info.portalEntryCount = 0;
    for (int32_t r = 0; r < g_MaxNumRooms && r < BG_MAX_ROOMS; ++r) {
        RoomInfo& info = g_BgRoomInfo[r];
        info.rendered = info.neighbourOfRendered = info.admissionBlocked = 0;
        g_BgRoomDrawOnly[r] = 0;
    }
    g_BgRoomDrawOnlyCount = 0;
    bgResetPortalEdgeRescueCandidates();
    bgResetPortalQueue();
    g_BgPortalQueueTaken = 0;
    g_BgDrawRoomDigit = (g_BgDrawRoomDigit + 1) % 10;
    bgResetPortalProjectionCache();

    // Runs after the clearing, which would otherwise wipe out whatever marks the commands leave.
    bgRunGlobalVisCommands(g_BgGlobalVisCommands);

    const int32_t mode = tavoviewGetCameraMode();
    const bool intro = modeIn(mode, {1, 2, 3});
    // The portal path needs a level row other than BG_FRUSTUM_ROW, a table whose first portal has
    // vertices, and switches that do not ask for the frustum; the pointer and count are tested
    // before the first record is read.
    const bool portalPath = levelentry_index != BG_FRUSTUM_ROW && g_BgPortals && g_NumBgPortals > 0 &&
                            g_BgPortals[0].vertexList != 0 && sw::HALVO_PORTAL_BFS.integer(1) != 0 &&
                            !(sw::HALVO_INTRO_FRUSTUM_ALL.integer(0) != 0 && intro) &&
                            !sw::HALVO_FORCE_ALL_ROOMS.present();

    diagPassStart(portalPath);
    int32_t rescue = 0;
    bgGetFaithfulWidenerStates(&rescue, nullptr, nullptr);
    int32_t cameraRoom = -1;
    if (!portalPath) {
        if (levelentry_index == BG_FRUSTUM_ROW) admit(BG_FRUSTUM_ROW_ROOM, 0, s_view, 1, "frustum_all", -1, -1);
        for (int32_t r = 1; r < g_MaxNumRooms; ++r)
            if (bgRoomIntersectsScreenBox(r, s_view)) admit(r, 0, s_view, 1, "frustum_all", -1, -1);
    } else {
        // Seeds are admitted with flag 1, so a portal leading back to one does not queue its
        // portals a second time; they are queued explicitly below.
        admit(g_BgCurrentRoom, 0, s_view, 1, "seed_current_room", -1, -1);
        int32_t seeds[BG_SUPPLEMENTAL_SEEDS_MAX];
        int32_t seedCount = 0;
        if (modeIn(mode, {1, 2, 3, 5, 6, 7})) {
            const StanTile* tile = currentPlayerGetCameraTile();
            if (!sw::HALVO_NO_CAMERA_SEED_FIX.present() && tile && tile->room != g_BgCurrentRoom) {
                // The room is only remembered and admitted here; its portals wait for the separate
                // walk further down.
                cameraRoom = tile->room;
                admit(cameraRoom, 0, s_view, 1, "seed_camera_room", -1, -1);
            }
        } else {
            seedCount = supplementalSeeds(seeds);
            for (int32_t i = 0; i < seedCount; ++i)
                admit(seeds[i], 0, s_view, 1, "seed_supplemental_room", g_BgCurrentRoom, -1);
        }
        diagPortalPath(seeds, seedCount);
        bgQueueConnectedRoomPortalsExcept(g_BgCurrentRoom, s_view, -1, 1);
        // Each seed starts with the whole view and excludes no portal, because none led to it.
        for (int32_t i = 0; i < seedCount; ++i) bgQueueConnectedRoomPortalsExcept(seeds[i], s_view, -1, 1);
        walkQueue();
    }
    bgTraceRoomProjectIfRequested("post_portal", s_view);
    neighboursAndWideners(rescue);
    bgTraceRoomProjectIfRequested("post_visibility", s_view);
    // Comes after the wideners, so forced rooms had no part in the neighbour flags and supplement
    // just computed.
    bgApplyRoomOverrides();
    bgTraceRoomProjectIfRequested("post_force", s_view);

    if (cameraRoom >= 0 && !sw::HALVO_NO_CAMERA_SEED_WALK.present()) {
        // Snapshot of the main result, against which the camera walk's additions are told apart;
        // records past the table's end are taken as 0.
        uint8_t rendered[BG_MAX_ROOMS], neighbour[BG_MAX_ROOMS];
        for (int32_t r = 0; r < BG_MAX_ROOMS; ++r) {
            const bool present = r < g_MaxNumRooms;
            rendered[r] = present ? g_BgRoomInfo[r].rendered : 0;
            neighbour[r] = present ? g_BgRoomInfo[r].neighbourOfRendered : 0;
        }
        // Without this, rooms that filled up in the first walk could refuse portals in the second.
        for (RoomInfo& info : g_BgRoomInfo) info.portalEntryCount = 0;
        bgQueueConnectedRoomPortalsExcept(cameraRoom, s_view, -1, 1);
        walkQueue();
        neighboursAndWideners(rescue);
        for (int32_t r = 0; r < g_MaxNumRooms && r < BG_MAX_ROOMS; ++r) {
            // Rendered now but not before: only the camera walk brought the room in, so it is
            // noted as draw-only.
            if (g_BgRoomInfo[r].rendered && !rendered[r]) {
                g_BgRoomDrawOnly[r] = 1;
                ++g_BgRoomDrawOnlyCount;
            }
        }
        // Restoring the marks hides the additional rooms from code that reads rendered;
        // g_BgRoomDrawOnly is what still tells of them.
        for (int32_t r = 0; r < BG_MAX_ROOMS; ++r) {
            g_BgRoomInfo[r].rendered = rendered[r];
            g_BgRoomInfo[r].neighbourOfRendered = neighbour[r];
        }
    }
    bgApplyDrawNeighborRooms(s_view);
    diagPassEnd(cameraRoom);
}

// ---- The per-view entry ----
int32_t bgSegmentCrossesPortal(int32_t portal, const Coord3d* from, const Coord3d* to) {
    if (!hasVertices(portal) || !from || !to) return 0;
    PortalPlane plane{};
    bgGetPortalPlane(portal, &plane);
    const float s = room_data_float1;
    const float tP = planeDistance(plane, from), tQ = planeDistance(plane, to);
    // Two ends on the same side of min cannot cross. With min 10, 8 and 9 fail, while 8 and 12
    // pass and give a mid distance of 20 / 2 - 10 = 0.
    if ((plane.min > tP && plane.min > tQ) || (plane.min < tP && plane.min < tQ)) return 0;
    g_BgSegmentPortalMidDistance = (tP + tQ) / 2 - plane.min;

    const BgPortalVertices* list = g_BgPortalPtrs[portal];
    const int n = bgPortalCorners(list);
    const float dx = to->x - from->x, dy = to->y - from->y, dz = to->z - from->z;
    int side = -1;
    for (int i = 0; i < n; ++i) {
        const float* a = list->vertex(i);
        const float* b = list->vertex((i + 1) % n);
        const float ex = b[0] - a[0], ey = b[1] - a[1], ez = b[2] - a[2];
        // Normal of the plane that holds this edge and the segment's direction; comparing the
        // corner and the start against it tells on which side of the edge the segment's line runs.
        const float mx = ey * dz - ez * dy, my = ez * dx - ex * dz, mz = ex * dy - ey * dx;
        // Zero when the edge runs parallel to the segment or the segment has no length; no side
        // can be told, so it counts as no crossing.
        if (mx * mx + my * my + mz * mz == 0) return 0;
        // Corners are in background units, so the start is scaled; the direction needs no scaling,
        // as only the sign matters.
        const int edgeSide = (a[0] * mx + a[1] * my + a[2] * mz) > (from->x * mx + from->y * my + from->z * mz) * s;
        // The line passes inside only if it lies on the same side of every edge, which takes a
        // convex outline.
        if (side < 0)
            side = edgeSide;
        else if (side != edgeSide)
            return 0;
    }
    // 1 for a segment starting below min, which is room A's side, 2 for one starting on or above
    // it.
    return plane.min > tP ? 1 : 2;
}

void bgRoomVisibilityRelated() {
    num_visible_rooms_in_cur_global_vis_packet = 0;
    const int32_t mode = tavoviewGetCameraMode();
    g_BgRoomLoadBudget = modeIn(mode, {1, 2, 3, 7, 9}) ? kBudgetCinematic : kBudgetPlay;

    // Cut to a byte to compare with the portal records, whose rooms are bytes.
    int32_t room = tavoviewGetCurrentPlayersRoom() & 0xFF;
    const Coord3d* p = tavoviewGetCurrentPlayersPosition();
    const Coord3d* q = tavoviewGetCurrentPlayersPosition3();
    int32_t previous = -1;
    for (int32_t moves = 0; moves < kMaxRoomWalkMoves; ++moves) {
        int32_t found = -1;
        for (int32_t i = 0; i < g_NumBgPortals && i < BG_MAX_PORTALS && found < 0; ++i) {
            const BgPortal& portal = g_BgPortals[i];
            // The portal just crossed is left out; the segment still crosses it, so it would carry
            // the room straight back.
            if (g_BgPortalIsVertical[i] || i == previous || (portal.roomA != room && portal.roomB != room)) continue;
            if (bgSegmentCrossesPortal(i, p, q) != 0) found = i;
        }
        if (found < 0) break;
        room = g_BgPortals[found].roomA == room ? g_BgPortals[found].roomB : g_BgPortals[found].roomA;
        previous = found;
    }
    // Must be stored before the pass, which seeds from it; if the moves run out, the last room
    // reached stands.
    g_BgCurrentRoom = room;

    bgComputeVisibility();
    bgApplyNearbyRoomsOverride();
}
