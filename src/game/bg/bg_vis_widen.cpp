// bg_vis_widen.cpp -- what widens the strict portal walk (the portal-edge rescue, the projection
// frustum fallback and the visibility supplement), the portal visit's backface knobs, the room
// override lists and the trace gates of the visibility code. Every switch is read once per registry
// reading; the faithful mode turns the wideners off unless a switch turns one on.
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/player/player.h"
#include "game/tavoview/tavoview.h"
#include "platform/boot/crash.h"
#include "platform/config/config.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"

// Adds rooms the portal walk left out and answers the visibility code's switch-driven questions.
// The walk records portals it could not pass; promotion then admits their far rooms and may resume
// the walk behind them, recording more. A promoted candidate of reason 2 also arms the frustum
// fallback, which can rebuild the draw list, and the supplement adds undrawn rooms close to drawn
// ones. These steps share globals, so the per-pass reset must come before the walk, and promotion
// before the fallback. Room lists, widener states and trace gates are cached until
// g_port_env_generation changes.
PortalRescueCandidate bgPortalEdgeRescueCandidates[BG_RESCUE_CANDIDATES_MAX];
int32_t bgPortalEdgeRescueCount = 0;
int32_t bgPortalEdgeRescueOverflow = 0;
// Raised by promotion and read by the frustum fallback, which does nothing in a pass where it
// stayed 0.
int32_t bgPortalProjectRescuePromotedThisFrame = 0;
// Above 0 only while promotion drains the queue; candidates recorded then are flagged as
// continued, and the backface projection fallback opens.
int32_t bgPortalEdgeRescueContinuationActive = 0;

namespace {

constexpr int32_t kSupplementMax = 64;
constexpr int32_t kRoomListMax = 32;
constexpr int32_t kNearbyRoomsMax = 30;
// Compared with a squared distance, so the radius is 2000 background units.
constexpr float kNearbyDistanceSq = 4000000.0f;
constexpr float kNearbyBox[4] = {0, 0, 320, 240};

BgSwitchNumber s_rescue(sw::HALVO_PORTAL_EDGE_RESCUE, 0);
BgSwitchNumber s_autoNeighbour(sw::HALVO_AUTO_NEIGHBOR_ROOMS, 0);
BgSwitchNumber s_fallback(sw::HALVO_PORTAL_PROJECT_FRUSTUM_FALLBACK, 0);
BgSwitchNumber s_frustumSupplement(sw::HALVO_PORTAL_FRUSTUM_SUPPLEMENT, 0);
BgSwitchNumber s_supplement(sw::HALVO_VIS_SUPPLEMENT, 0);
BgSwitchNumber s_supplementAlias(sw::HALVO_VISIBILITY_SUPPLEMENT, 0);
BgSwitchNumber s_rescueContinue(sw::HALVO_PORTAL_EDGE_RESCUE_CONTINUE, 1);
BgSwitchNumber s_rescueBackface(sw::HALVO_PORTAL_EDGE_RESCUE_BACKFACE_FALLBACK, 1);
BgSwitchNumber s_projectAdmit(sw::HALVO_PORTAL_PROJECT_RESCUE_ADMIT, 0);
BgSwitchNumber s_projectContinue(sw::HALVO_PORTAL_PROJECT_RESCUE_CONTINUE, 0);
BgSwitchNumber s_fallbackExtra(sw::HALVO_PORTAL_PROJECT_FRUSTUM_FALLBACK_MAX_EXTRA, 12);
BgSwitchNumber s_supplementExtra(sw::HALVO_VIS_SUPPLEMENT_MAX_EXTRA, 12);
BgSwitchNumber s_supplementGap(sw::HALVO_VIS_SUPPLEMENT_MAX_AABB_GAP, 16);
BgSwitchNumber s_supplementUnprojectedGap(sw::HALVO_VIS_SUPPLEMENT_MAX_UNPROJECTED_AABB_GAP, 1);
BgSwitchNumber s_supplementAnyRoom(sw::HALVO_VIS_SUPPLEMENT_ANY_ROOM, 0);
BgSwitchNumber s_bypass(sw::HALVO_BYPASS_PORTAL_BACKFACE, 0);
// A negative filter matches every value, so -1 leaves source, destination and portal open.
BgSwitchNumber s_bypassSrc(sw::HALVO_BYPASS_PORTAL_BACKFACE_SRC, -1);
BgSwitchNumber s_bypassDest(sw::HALVO_BYPASS_PORTAL_BACKFACE_DEST, -1);
BgSwitchNumber s_bypassIdx(sw::HALVO_BYPASS_PORTAL_BACKFACE_IDX, -1);
BgSwitchNumber s_backfaceFallback(sw::HALVO_PORTAL_BACKFACE_PROJECT_FALLBACK, 0);
BgSwitchNumber s_drawNeighbours(sw::HALVO_DRAW_NEIGHBOR_ROOMS, 0);
BgSwitchNumber s_nearby(sw::HALVO_FORCE_NEARBY_ROOMS, 0);
BgSwitchNumber s_allowCurrent(sw::HALVO_SKIP_BG_ALLOW_CURRENT, 0);

// ---- Room lists ----
struct RoomList {
    int32_t rooms[kRoomListMax];
    int32_t count = 0;
    bool has(int32_t room) const {
        for (int32_t i = 0; i < count; ++i)
            if (rooms[i] == room) return true;
        return false;
    }
    // Matches everything while empty (the trace filters).
    bool admits(int32_t room) const { return count == 0 || has(room); }
    void read(const PortSwitchText& s) { count = portParseRoomRenderOverrideList(s.text(), rooms, kRoomListMax); }
};

struct OverrideLists {
    // Starts at the highest value, so the first use reads the lists unless the registry stands at
    // that very number.
    uint32_t generation = ~0u;
    RoomList rendered, unrendered, skip, admit;
};
OverrideLists s_overrides;

const OverrideLists& overrides() {
    // g_PortRoomRenderOverrideInitialized: the four lists are read together on first use.
    if (s_overrides.generation != g_port_env_generation) {
        s_overrides.rendered.read(sw::HALVO_FORCE_RENDERED_ROOMS);
        s_overrides.unrendered.read(sw::HALVO_FORCE_UNRENDERED_ROOMS);
        s_overrides.skip.read(sw::HALVO_SKIP_BG_ROOMS);
        s_overrides.admit.read(sw::HALVO_FORCE_ADMIT_ROOMS);
        s_overrides.generation = g_port_env_generation;
    }
    return s_overrides;
}

// ---- Widener states ----
int32_t widener(BgSwitchNumber& first, BgSwitchNumber& second) {
    // A set first switch decides alone, even with 0; the second counts only when the first is
    // unset, and g_pcFaithfulSim only when neither is set. First = 0 with second = 1 gives 0.
    if (first.set()) return first.integer() != 0;
    if (second.set()) return second.integer() != 0;
    return g_pcFaithfulSim ? 0 : 1;
}

struct WidenerStates {
    uint32_t generation = ~0u;
    int32_t rescue = 0, fallback = 0, supplement = 0;
};

// The visibility pass and the boot's report each keep their own reading.
void readWideners(WidenerStates& w) {
    if (w.generation == g_port_env_generation) return;
    // g_pcFaithfulSim is sampled here too, so a change to it takes effect only at the next
    // registry reading.
    w.rescue = widener(s_rescue, s_autoNeighbour);
    w.fallback = widener(s_fallback, s_frustumSupplement);
    w.supplement = widener(s_supplement, s_supplementAlias);
    w.generation = g_port_env_generation;
}
WidenerStates s_passWideners;
WidenerStates s_reportWideners;

const WidenerStates& wideners() {
    readWideners(s_passWideners);
    return s_passWideners;
}

float nonNegative(float v) { return v < 0 ? 0 : v; }
int32_t nonNegative(int32_t v) { return v < 0 ? 0 : v; }

bool roomInTable(int32_t room) { return room >= 1 && room < g_MaxNumRooms && room < BG_MAX_ROOMS; }

// Written as negated less-than tests so that a box holding NaN counts as empty too.
bool emptyBox(const float b[4]) { return !(b[0] < b[2]) || !(b[1] < b[3]); }

void admit(int32_t room, int32_t depth, const float box[4], uint64_t flag, const char* reason, int32_t src,
           int32_t portal) {
    float b[4];
    // bgAdmitRoom gets a copy, so nothing it does to the box can reach the caller's view or
    // candidate.
    bbox2dCopy(b, box);
    // The context has to be in place during the call, because bgRoomAdmitTraceShouldLog filters by
    // its source room; it is cleared afterwards so that no later admission inherits it.
    g_BgRoomAdmitTraceContext = {reason, src, portal, depth};
    bgAdmitRoom(room, depth, b, flag);
    g_BgRoomAdmitTraceContext = {nullptr, -1, -1, -1};
}

// ---- Trace gates ----
struct PortalTrace {
    uint32_t generation = ~0u;
    bool on = false, all = false;
    int32_t afterFrame = 0, idx = -1, left = 0;
    RoomList src, dest;
};
PortalTrace s_portalTrace;

PortalTrace& portalTrace() {
    PortalTrace& t = s_portalTrace;
    if (t.generation != g_port_env_generation) {
        t.on = sw::HALVO_TRACE_PORTALS.present();
        t.all = sw::HALVO_TRACE_PORTAL_ALL.present();
        t.afterFrame = sw::HALVO_TRACE_PORTAL_AFTER_FRAME.integer(0);
        t.idx = sw::HALVO_TRACE_PORTAL_IDX.integer(-1);
        t.left = sw::HALVO_TRACE_PORTAL_BUDGET.integer(256);
        t.src.read(sw::HALVO_TRACE_PORTAL_SRC);
        t.dest.read(sw::HALVO_TRACE_PORTAL_DEST);
        t.generation = g_port_env_generation;
    }
    return t;
}

struct AdmitTrace {
    uint32_t generation = ~0u;
    bool on = false;
    int32_t afterFrame = 0, left = 0;
    RoomList room, src;
};
AdmitTrace s_admitTrace;

struct ProjectTrace {
    uint32_t generation = ~0u;
    bool on = false;
    int32_t afterFrame = 0, left = 0;
    RoomList rooms;
};
ProjectTrace s_projectTrace;

bool supplementTraceOn() { return sw::HALVO_TRACE_VIS_SUPPLEMENT.on(); }

// The supplement's candidates, nearest first.
struct SupplementCandidate {
    int32_t room;
    // The drawn room with the smallest gap, named as the admission's source in traces.
    int32_t nearest;
    int32_t projected;
    float gapSq;
    float box[4];
};
bool before(const SupplementCandidate& a, const SupplementCandidate& b) {
    // Equal gaps fall back to the lower room number, so the order is the same every time: gaps 4,
    // 4 and 0 for rooms 3, 5 and 9 sort as 9, 3, 5.
    return a.gapSq < b.gapSq || (a.gapSq == b.gapSq && a.room < b.room);
}

// Per axis the distance between the two intervals (0 where they overlap), summed squared.
float boxGapSq(const RoomInfo& a, const RoomInfo& b) {
    // Gaps of 3, 0 and 4 on the three axes give 9 + 0 + 16 = 25; touching or overlapping boxes
    // give 0.
    float sum = 0;
    for (int k = 0; k < 3; ++k) {
        float d = 0;
        if (a.bboxMax[k] < b.bboxMin[k])
            d = b.bboxMin[k] - a.bboxMax[k];
        else if (b.bboxMax[k] < a.bboxMin[k])
            d = a.bboxMin[k] - b.bboxMax[k];
        sum += d * d;
    }
    return sum;
}

} // namespace

// ---- Widener states ----
void bgGetFaithfulWidenerStates(int* portalEdgeRescue, int* frustumFallback, int* visSupplement) {
    readWideners(s_reportWideners);
    if (portalEdgeRescue) *portalEdgeRescue = s_reportWideners.rescue;
    if (frustumFallback) *frustumFallback = s_reportWideners.fallback;
    if (visSupplement) *visSupplement = s_reportWideners.supplement;
}

// ---- Portal-edge rescue ----
void bgResetPortalEdgeRescueCandidates() {
    // Runs before the walk; the old entries themselves stay, since only the count says which are
    // valid.
    bgPortalEdgeRescueCount = 0;
    bgPortalEdgeRescueOverflow = 0;
    bgPortalProjectRescuePromotedThisFrame = 0;
}

void bgRecordPortalEdgeRescueCandidate(int32_t src, int32_t portal, int32_t dest, int32_t depth, int32_t reason,
                                       const float box[4], int32_t trace) {
    if (!wideners().rescue || !box) return;
    if (src <= 0 || dest == 0 || src >= g_MaxNumRooms || dest >= g_MaxNumRooms || portal < 0 || depth < 0) return;
    // The first record of a source, portal and destination wins; a repeat is dropped even if its
    // box or depth differs.
    for (int32_t i = 0; i < bgPortalEdgeRescueCount; ++i) {
        const PortalRescueCandidate& c = bgPortalEdgeRescueCandidates[i];
        if (c.src == src && c.dest == dest && c.portal == portal) return;
    }
    if (bgPortalEdgeRescueCount >= BG_RESCUE_CANDIDATES_MAX) {
        // A full table keeps what it has and only raises the flag, which later admission traces
        // print.
        bgPortalEdgeRescueOverflow = 1;
        if (trace)
            std::fprintf(stderr, "[BG-PORTAL-RESCUE] overflow src=%d portal=%d dest=%d depth=%d\n", src, portal, dest,
                         depth);
        return;
    }
    // A continued candidate was found after the neighbour flags were computed, so promotion does
    // not ask for that flag.
    const int32_t continued = bgPortalEdgeRescueContinuationActive > 0 ? 1 : 0;
    bgPortalEdgeRescueCandidates[bgPortalEdgeRescueCount++] =
        PortalRescueCandidate{src, dest, portal, depth, reason, continued, box[0], box[1], box[2], box[3]};
    if (trace)
        std::fprintf(stderr,
                     "[BG-PORTAL-RESCUE] candidate src=%d portal=%d dest=%d depth=%d reason=%d continued=%d "
                     "bbox=(%.1f,%.1f,%.1f,%.1f)\n",
                     src, portal, dest, depth, reason, continued, box[0], box[1], box[2], box[3]);
}

void bgPromotePortalEdgeRescueCandidates(const float view[4]) {
    // Continuations may record more candidates: they are promoted in this same loop.
    for (int32_t i = 0; i < bgPortalEdgeRescueCount && i < BG_RESCUE_CANDIDATES_MAX; ++i) {
        const PortalRescueCandidate c = bgPortalEdgeRescueCandidates[i];
        if (!roomInTable(c.src) || !roomInTable(c.dest)) continue;
        // Earlier candidates may have rendered this destination, or this source, so both are
        // tested at promotion time.
        if (!g_BgRoomInfo[c.src].rendered || g_BgRoomInfo[c.dest].rendered) continue;
        if (!c.continued && !g_BgRoomInfo[c.dest].neighbourOfRendered) continue;
        const bool trace = bgPortalTraceOn(c.src, c.portal, c.dest);
        const float candidateBox[4] = {c.x1, c.y1, c.x2, c.y2};
        float box[4];
        // Reason 2 carries the projected bounds of the destination room, reason 1 the box left by
        // the portal projection.
        if (c.reason == 2) {
            // Set even when the admission is switched off just below, as it is by default: the
            // candidate then only arms the frustum fallback.
            bgPortalProjectRescuePromotedThisFrame = 1;
            if (s_projectAdmit.integer() == 0) {
                if (trace)
                    std::fprintf(stderr, "[BG-PORTAL-RESCUE] trigger_only src=%d portal=%d dest=%d depth=%d reason=%d\n",
                                 c.src, c.portal, c.dest, c.depth, c.reason);
                continue;
            }
            bbox2dCopy(box, candidateBox);
        } else {
            // These rooms are admitted with the whole view as their box, so they must at least
            // meet the view themselves.
            if (!bgRoomIntersectsScreenBox(c.dest, view)) {
                if (trace)
                    std::fprintf(stderr, "[BG-PORTAL-RESCUE] reject=room_cull src=%d portal=%d dest=%d\n", c.src,
                                 c.portal, c.dest);
                continue;
            }
            bbox2dCopy(box, view);
        }
        admit(c.dest, c.depth, box, 0, "portal_edge_rescue", c.src, c.portal);
        if (trace)
            std::fprintf(stderr, "[BG-PORTAL-RESCUE] admit src=%d portal=%d dest=%d depth=%d reason=%d overflow=%d\n",
                         c.src, c.portal, c.dest, c.depth, c.reason, bgPortalEdgeRescueOverflow);

        // Continuing is on by default for ordinary candidates and off for reason 2, which needs
        // its own switch.
        if (s_rescueContinue.integer() == 0 || (c.reason == 2 && s_projectContinue.integer() == 0)) continue;
        float walkBox[4];
        // The walk goes on from the candidate's box, not from the full view that a reason 1 room
        // was admitted with.
        bbox2dCopy(walkBox, candidateBox);
        bgExpandPortalBboxToMinSpan(walkBox, bgRescueMinSpan());
        if (emptyBox(walkBox)) {
            if (trace)
                std::fprintf(stderr,
                             "[BG-PORTAL-RESCUE] skip_continue_empty src=%d portal=%d dest=%d bbox=(%.1f,%.1f,%.1f,%.1f)\n",
                             c.src, c.portal, c.dest, walkBox[0], walkBox[1], walkBox[2], walkBox[3]);
            continue;
        }
        if (trace)
            std::fprintf(stderr,
                         "[BG-PORTAL-RESCUE] continue src=%d portal=%d dest=%d depth=%d bbox=(%.1f,%.1f,%.1f,%.1f)\n",
                         c.src, c.portal, c.dest, c.depth + 1, walkBox[0], walkBox[1], walkBox[2], walkBox[3]);
        // Leaves out the portal that led here, so the walk does not turn straight back.
        bgQueueConnectedRoomPortalsExcept(c.dest, walkBox, c.portal, c.depth + 1);
        ++bgPortalEdgeRescueContinuationActive;
        int32_t scratch = 0;
        // Drains the whole queue before the next candidate, so everything recorded in between is
        // marked as continued and joins the end of the list this loop is reading.
        while (bgProcessNextQueuedPortal(&scratch)) {
        }
        --bgPortalEdgeRescueContinuationActive;
    }
}

// ---- Projection frustum fallback ----
void bgApplyPortalProjectFrustumFallback(const float view[4]) {
    if (!wideners().fallback || !bgPortalProjectRescuePromotedThisFrame) return;
    const int32_t mode = tavoviewGetCameraMode();
    // In these modes the fallback stays out, so the camera walk in bgComputeVisibility, which runs
    // only in them, never has its draw list rebuilt here.
    if ((mode >= 1 && mode <= 3) || (mode >= 5 && mode <= 7)) return;
    const int32_t rooms = g_MaxNumRooms < BG_MAX_ROOMS ? g_MaxNumRooms : BG_MAX_ROOMS;
    // The extra room admitted for this row counts as well, so the total matches what the
    // admissions below would ask for.
    int32_t n = levelentry_index == BG_FRUSTUM_ROW ? 1 : 0;
    for (int32_t r = 1; r < rooms; ++r)
        if (bgRoomIntersectsScreenBox(r, view)) ++n;
    const int32_t extra = nonNegative(s_fallbackExtra.integer());
    // Only limited growth is accepted: with 20 rooms drawn and the default 12 extra, 32 rooms in
    // view replace the list and 33 leave it alone.
    if (n > g_BgNumberOfRoomsDrawn + extra) return;

    // From here the result so far is thrown away: list, entry counters and marks are cleared
    // together, and each room in view is admitted afresh with the full view box.
    g_BgNumberOfRoomsDrawn = 0;
    for (RoomInfo& info : g_BgRoomInfo) info.portalEntryCount = 0;
    for (int32_t r = 0; r < rooms; ++r) {
        RoomInfo& info = g_BgRoomInfo[r];
        info.rendered = info.neighbourOfRendered = info.admissionBlocked = 0;
    }
    if (levelentry_index == BG_FRUSTUM_ROW) admit(BG_FRUSTUM_ROW_ROOM, 0, view, 1, "portal_project_frustum_fallback", -1, -1);
    for (int32_t r = 1; r < rooms; ++r)
        if (bgRoomIntersectsScreenBox(r, view)) admit(r, 0, view, 1, "portal_project_frustum_fallback", -1, -1);
    // The clearing above wiped the neighbour flags, so they are derived again from the new set.
    bgMarkNeighboursOfRendered(nullptr);
}

// ---- Visibility supplement ----
void bgApplyVisibilitySupplement(const float view[4], const uint8_t adjacency[BG_MAX_ROOMS]) {
    if (!wideners().supplement) return;
    int32_t extra = nonNegative(s_supplementExtra.integer());
    if (extra > kSupplementMax) extra = kSupplementMax;
    if (extra == 0) return;
    const float gap = nonNegative(s_supplementGap.real());
    const float unprojectedGap = nonNegative(s_supplementUnprojectedGap.real());
    const float gapSq = gap * gap, unprojectedGapSq = unprojectedGap * unprojectedGap;
    const bool anyRoom = s_supplementAnyRoom.integer() != 0;

    SupplementCandidate list[kSupplementMax];
    int32_t count = 0;
    const int32_t rooms = g_MaxNumRooms < BG_MAX_ROOMS ? g_MaxNumRooms : BG_MAX_ROOMS;
    for (int32_t r = 1; r < rooms; ++r) {
        const RoomInfo& info = g_BgRoomInfo[r];
        if (info.rendered || info.admissionBlocked) continue;
        // Without the any-room switch a room must share a portal with a rendered one; a null
        // adjacency then lets none through.
        if (!anyRoom && !(adjacency && adjacency[r])) continue;
        if (!bgRoomIntersectsScreenBox(r, view)) continue;
        int32_t nearest = -1;
        float nearestSq = 0;
        for (int32_t i = 0; i < g_BgNumberOfRoomsDrawn; ++i) {
            const int32_t d = g_BgRoomDrawList[i].room;
            if (d <= 0 || d == r || d >= rooms) continue;
            const float sq = boxGapSq(info, g_BgRoomInfo[d]);
            if (sq <= gapSq && (nearest < 0 || sq <= nearestSq)) {
                nearest = d;
                nearestSq = sq;
            }
        }
        if (nearest < 0) continue;
        SupplementCandidate c{r, nearest, 0, nearestSq, {0, 0, 0, 0}};
        c.projected = bgProjectRoomAabbToScreenBbox(r, c.box);
        // A room whose bounds do not project must meet the second limit: with the defaults a
        // squared gap of 9 passes only if projected.
        if (!c.projected && nearestSq > unprojectedGapSq) continue;
        if (count == kSupplementMax) {
            // The full list keeps the nearest: a candidate no better than the last is dropped.
            if (!before(c, list[count - 1])) continue;
            --count; // the last one makes way
        }
        int32_t at = count;
        // Insertion from the end keeps the list sorted at all times, which the test against the
        // last entry relies on.
        while (at > 0 && before(c, list[at - 1])) {
            list[at] = list[at - 1];
            --at;
        }
        list[at] = c;
        ++count;
    }
    const bool trace = count > 0 && supplementTraceOn();
    // All candidates were measured before any is added, so a supplemented room never serves as the
    // nearest drawn room of another in the same call.
    for (int32_t i = 0; i < count && i < extra; ++i) {
        const SupplementCandidate& c = list[i];
        if (trace)
            std::fprintf(stderr,
                         "[VIS-SUPPLEMENT] frame=%d add room=%d nearest=%d dist_sq=%.2f projected=%d "
                         "project_bbox=(%.1f,%.1f,%.1f,%.1f)\n",
                         g_frame_count_diag, c.room, c.nearest, c.gapSq, c.projected, c.box[0], c.box[1], c.box[2],
                         c.box[3]);
        // The room gets the whole view as its box; its projected bounds serve only the gap rule
        // and the trace.
        admit(c.room, 0, view, 1, "visibility_supplement", c.nearest, -1);
    }
}

// ---- Portal visit knobs ----
int32_t bgPortalBackfaceBypassApplies(int32_t src, int32_t portal, int32_t dest) {
    if (!s_bypass.set()) return 0;
    auto matches = [](BgSwitchNumber& filter, int32_t value) {
        const int32_t want = filter.integer();
        return want < 0 || want == value;
    };
    return matches(s_bypassSrc, src) && matches(s_bypassDest, dest) && matches(s_bypassIdx, portal);
}

int32_t bgPortalBackfaceProjectFallbackAllowed() {
    if (s_backfaceFallback.integer() != 0) return 1;
    // During a rescue continuation the fallback is on unless its switch is explicitly 0.
    if (bgPortalEdgeRescueContinuationActive > 0) return !(s_rescueBackface.set() && s_rescueBackface.integer() == 0);
    return 0;
}

// ---- Room overrides ----
void bgApplyRenderedOverrides() {
    const OverrideLists& o = overrides();
    for (int32_t i = 0; i < o.rendered.count; ++i)
        if (roomInTable(o.rendered.rooms[i])) g_BgRoomInfo[o.rendered.rooms[i]].rendered = 1;
    // Applied second, so a room on both lists ends up unrendered. Only the flag changes; the draw
    // list is left as it is.
    for (int32_t i = 0; i < o.unrendered.count; ++i)
        if (roomInTable(o.unrendered.rooms[i])) g_BgRoomInfo[o.unrendered.rooms[i]].rendered = 0;
}

void bgApplyRoomOverrides() {
    const OverrideLists& o = overrides();
    const float* view = currentPlayerScreenMinMax();
    for (int32_t i = 0; i < o.admit.count; ++i)
        if (roomInTable(o.admit.rooms[i])) admit(o.admit.rooms[i], 0, view, 1, "force_admit_room", g_BgCurrentRoom, -1);
}

int32_t portShouldSkipBgRoomDraw(int32_t room) {
    // The current room is never reported as skippable unless the switch permits it, whatever the
    // lists say.
    if (room == g_BgCurrentRoom && s_allowCurrent.integer() == 0) return 0;
    const OverrideLists& o = overrides();
    return o.unrendered.has(room) || o.skip.has(room) ? 1 : 0;
}

void bgApplyDrawNeighborRooms(const float view[4]) {
    if (s_drawNeighbours.integer() <= 0) return;
    const int32_t rooms = g_MaxNumRooms < BG_MAX_ROOMS ? g_MaxNumRooms : BG_MAX_ROOMS;
    for (int32_t r = 1; r < rooms; ++r) {
        const RoomInfo& info = g_BgRoomInfo[r];
        // Nothing in this loop derives the flags again, so it reaches one portal beyond the
        // rendered set and no further.
        if (info.neighbourOfRendered && !info.rendered) admit(r, 0, view, 1, "neighbor_to_rendered", -1, -1);
    }
}

void bgApplyNearbyRoomsOverride() {
    if (!s_nearby.set() || !ptr_bgdata_room_fileposition_list) return;
    const Coord3d* pos = tavoviewGetCurrentPlayersPosition();
    if (!pos) return;
    const float s = room_data_float1;
    // The player's position is scaled to background units to compare with room origins; height is
    // ignored.
    const float px = pos->x * s, pz = pos->z * s;
    // Replaces the list the pass has just built; the entries below are written directly, without
    // bgAdmitRoom.
    g_BgNumberOfRoomsDrawn = 0;
    const int32_t rooms = g_MaxNumRooms < BG_MAX_ROOMS ? g_MaxNumRooms : BG_MAX_ROOMS;
    // Rooms are taken in table order, so past 30 matches it is the higher numbers that are left
    // out, not the farther ones.
    for (int32_t r = 1; r < rooms && g_BgNumberOfRoomsDrawn < kNearbyRoomsMax; ++r) {
        RoomInfo& info = g_BgRoomInfo[r];
        if (!info.vertices || !info.primaryList) continue;
        const float* origin = ptr_bgdata_room_fileposition_list[r].origin;
        const float dx = origin[0] - px, dz = origin[2] - pz;
        if (!(dx * dx + dz * dz < kNearbyDistanceSq)) continue;
        g_BgRoomDrawList[g_BgNumberOfRoomsDrawn++] =
            RoomDrawEntry{r, 1, kNearbyBox[0], kNearbyBox[1], kNearbyBox[2], kNearbyBox[3], 0};
        info.rendered = 1;
    }
}

// ---- Trace gates ----
int32_t bgShouldTracePortal(int32_t src, int32_t portal, int32_t dest) {
    PortalTrace& t = portalTrace();
    if (g_frame_count_diag < t.afterFrame) return 0;
    // The all switch skips the filters but not the frame or budget limits.
    if (!t.all) {
        // With no filter given nothing is traced, unlike the room admission gate, where empty
        // lists let everything through.
        if (t.src.count == 0 && t.dest.count == 0 && t.idx == -1) return 0;
        if (!t.src.admits(src) || !t.dest.admits(dest)) return 0;
        if (t.idx != -1 && t.idx != portal) return 0;
    }
    if (t.left <= 0) return 0;
    // Each yes spends a line, so a caller asks once per event and keeps the answer, as
    // bgVisitQueuedPortal does.
    --t.left;
    return 1;
}

int32_t bgPortalTraceOn(int32_t src, int32_t portal, int32_t dest) {
    // The on test comes first so that a disabled trace spends no budget.
    return portalTrace().on && bgShouldTracePortal(src, portal, dest);
}

int32_t bgRoomAdmitTraceShouldLog(int32_t room) {
    AdmitTrace& t = s_admitTrace;
    if (t.generation != g_port_env_generation) {
        t.on = sw::HALVO_TRACE_ROOM_ADMIT.present();
        t.afterFrame = sw::HALVO_TRACE_ROOM_ADMIT_AFTER_FRAME.integer(0);
        t.left = sw::HALVO_TRACE_ROOM_ADMIT_BUDGET.integer(256);
        t.room.read(sw::HALVO_TRACE_ROOM_ADMIT_ROOM);
        t.src.read(sw::HALVO_TRACE_ROOM_ADMIT_SRC);
        t.generation = g_port_env_generation;
    }
    if (!t.on || g_frame_count_diag < t.afterFrame) return 0;
    // The source comes from the context set around bgAdmitRoom, so the source filter only makes
    // sense during an admission.
    if (!t.room.admits(room) || !t.src.admits(g_BgRoomAdmitTraceContext.src)) return 0;
    if (t.left <= 0) return 0;
    --t.left;
    return 1;
}

int32_t bgVisTraceBudget() { return sw::BG_VIS_TRACE_MAX.integer(160); }

void bgTraceRoomProjectIfRequested(const char* phase, const float view[4]) {
    ProjectTrace& t = s_projectTrace;
    if (t.generation != g_port_env_generation) {
        t.on = sw::HALVO_TRACE_ROOM_PROJECT.on();
        t.afterFrame = sw::HALVO_TRACE_ROOM_PROJECT_AFTER_FRAME.integer(0);
        t.left = sw::HALVO_TRACE_ROOM_PROJECT_BUDGET.integer(512);
        t.rooms.read(sw::HALVO_TRACE_ROOM_PROJECT_ROOM);
        // The second switch is consulted only when the first yields no rooms; if both are empty
        // every room is traced.
        if (t.rooms.count == 0) t.rooms.read(sw::HALVO_TRACE_ROOM_PROJECT_ROOMS);
        t.generation = g_port_env_generation;
    }
    if (!t.on || !view || g_frame_count_diag < t.afterFrame) return;
    const int32_t rooms = g_MaxNumRooms < BG_MAX_ROOMS ? g_MaxNumRooms : BG_MAX_ROOMS;
    for (int32_t r = 1; r < rooms && t.left > 0; ++r) {
        if (!t.rooms.admits(r)) continue;
        float projected[4] = {0, 0, 0, 0}, drawn[4] = {0, 0, 0, 0};
        const int32_t frustum = bgRoomIntersectsScreenBox(r, view);
        const int32_t ok = bgProjectRoomAabbToScreenBbox(r, projected);
        int32_t index = -1;
        for (int32_t i = 0; i < g_BgNumberOfRoomsDrawn && index < 0; ++i)
            if (g_BgRoomDrawList[i].room == r) index = i;
        // A room outside the draw list keeps index -1 and a zero drawn box.
        if (index >= 0) bgGet2dBboxByRoomId(r, drawn);
        --t.left;
        std::fprintf(stderr,
                     "[ROOM-PROJECT] frame=%d phase=%s room=%d frustum=%d projected=%d rendered=%d draw_idx=%d "
                     "project_bbox=(%.1f,%.1f,%.1f,%.1f) draw_bbox=(%.1f,%.1f,%.1f,%.1f)\n",
                     g_frame_count_diag, phase ? phase : "?", r, frustum, ok, g_BgRoomInfo[r].rendered, index,
                     projected[0], projected[1], projected[2], projected[3], drawn[0], drawn[1], drawn[2], drawn[3]);
    }
}

namespace {
// The switch's value (negative: no limit), taken afresh whenever the switches are re-read.
LogBudget s_hitTraceLines{LogArea::Game, "bg_hit_trace", 200};
} // namespace

void bgHitTracePrintf(const char* format, ...) {
    if (!format || !sw::HALVO_TRACE_BG_HIT.boolean(0)) return;
    s_hitTraceLines.setLines(sw::HALVO_TRACE_BG_HIT_BUDGET.integer(200));
    if (!s_hitTraceLines.take(g_port_env_generation)) return;
    char line[512];
    va_list args;
    va_start(args, format);
    // vsnprintf cuts a longer message to 511 characters and still terminates it.
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fprintf(stderr, "[BG-HIT-TRACE] %s\n", line);
    std::fflush(stderr);
}
