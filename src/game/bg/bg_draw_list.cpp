// bg_draw_list.cpp -- the frame's room draw list with its admission routine, and the scissor, fill and
// rectangle utilities the room passes use.
#include <cmath>
#include <cstdio>

#include "formats/gfx_qzo_words.h"
#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/math/gmath.h"
#include "game/player/player.h"
#include "game/tavoview/tavoview.h"
#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "renderer/gfx_command.h"

// Collects the rooms to draw in a frame and builds the scissor and fill commands for drawing them.
// bgAdmitRoom appends a room or widens the entry it already has, and bgGet2dBboxByRoomId later
// reads the screen box back from the same array. The command builders write at the display list
// pointer they are given and return the advanced one, so a caller must carry on from the returned
// pointer. The rectangle helpers work in place on four floats in the order left, top, right,
// bottom.
RoomDrawEntry g_BgRoomDrawList[BG_ROOM_DRAW_LIST_MAX];
// Entries below this count are live; both searches stop there.
int32_t g_BgNumberOfRoomsDrawn = 0;
BgRoomAdmitTraceContext g_BgRoomAdmitTraceContext = {nullptr, -1, -1, -1};

namespace {

// 10.2 fixed point in 12-bit fields.
uint32_t fixed12(int32_t v) { return static_cast<uint32_t>(v * 4) & 0xFFFu; }

// The upper-left corner goes in w0 and the lower-right in w1. Pixel 320 becomes 1280, or 0x500. A
// field wraps above pixel 1023 or below 0, which is why callers limit the corners to the view
// first.
Gfx* scissor(Gfx* gdl, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    gdl->w0 = qzo::kScissor | (fixed12(x1) << 12) | fixed12(y1);
    gdl->w1 = (fixed12(x2) << 12) | fixed12(y2);
    return gdl + 1;
}

// The current view in whole pixels: left, top, right, bottom.
void viewRect(int32_t out[4]) {
    const float left = getPlayer_c_screenleft(), top = getPlayer_c_screentop();
    out[0] = int32_t(left);
    out[1] = int32_t(top);
    // The edge is added up in floats before it is cut to a whole pixel: 10.5 plus 100.5 gives 111,
    // where adding the truncated parts would give 110.
    out[2] = int32_t(left + getPlayer_c_screenwidth());
    out[3] = int32_t(top + getPlayer_c_screenheight());
}

// Each edge is limited separately, so a room's rectangle can shrink the view's scissor but never
// extend it.
Gfx* scissorInView(Gfx* gdl, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    int32_t view[4];
    viewRect(view);
    return scissor(gdl, x1 < view[0] ? view[0] : x1, y1 < view[1] ? view[1] : y1, x2 > view[2] ? view[2] : x2,
                   y2 > view[3] ? view[3] : y2);
}

void traceAdmit(const char* kind, int32_t room, int32_t depth, uint64_t flag, const float box[4]) {
    if (!bgRoomAdmitTraceShouldLog(room)) return;
    const BgRoomAdmitTraceContext& c = g_BgRoomAdmitTraceContext;
    std::fprintf(stderr, "[ROOM-ADMIT] frame=%d %s room=%d depth=%d next=%d reason=%s src=%d portal=%d bbox=(%.0f,%.0f,%.0f,%.0f)\n",
                 g_frame_count_diag, kind, room, depth, int32_t(flag), c.reason ? c.reason : "?", c.src, c.portal,
                 box[0], box[1], box[2], box[3]);
}

// [ROOM-BBOX]: admissions under the intro cameras, at most kBboxTraceLines of each kind per reading
// of the switches.
constexpr int32_t kBboxTraceLines = 48;
struct BboxTrace {
    uint32_t generation = ~0u;
    bool on = false;
    int32_t adds = 0, merges = 0;
};
BboxTrace s_bboxTrace;

void traceBbox(bool merge, int32_t room, int32_t depth, const float box[4], bool fullscreen, uint64_t flag) {
    BboxTrace& t = s_bboxTrace;
    // A new generation number means the switches were read again; the on state is refreshed and
    // both line budgets start over.
    if (t.generation != g_port_env_generation) {
        t.on = sw::HALVO_TRACE_ROOM_BBOX.present();
        t.adds = t.merges = kBboxTraceLines;
        t.generation = g_port_env_generation;
    }
    // Adds and merges have separate budgets, so a flood of one kind does not hide the other.
    int32_t& left = merge ? t.merges : t.adds;
    if (!t.on || left <= 0) return;
    --left;
    std::fprintf(stderr, "[ROOM-BBOX] %s room=%d depth=%d bbox=(%.0f,%.0f,%.0f,%.0f) fullscreen=%d next=%d\n",
                 merge ? "merge" : "add", room, depth, box[0], box[1], box[2], box[3], fullscreen ? 1 : 0, int32_t(flag));
}

} // namespace

// A room already in the list is merged: its box becomes the union, its depth the larger and its
// flags the OR of both. The return value is the flags the entry had before the merge; a new,
// blocked or refused room gives 0. On a merge the union is also written back into the caller's
// box, unless the fullscreen switch has replaced that box with a local copy.
int32_t bgAdmitRoom(int32_t room, int32_t depth, float box[4], uint64_t flag) {
    // Rooms come from the file and the callers; one outside the records has nothing to mark.
    if (room < 0 || room >= BG_MAX_ROOMS || !box) return 0;
    float screenCopy[4];
    const int32_t mode = tavoviewGetCameraMode();
    const bool intro = mode >= 1 && mode <= 3;
    const bool fullscreen = intro && sw::HALVO_INTRO_FULLSCREEN_BBOX.present();
    if (fullscreen) {
        // The screen box is copied because a merge writes through box and would otherwise change
        // the player's own values.
        bbox2dCopy(screenCopy, currentPlayerScreenMinMax());
        box = screenCopy;
    }
    RoomInfo& info = g_BgRoomInfo[room];
    // The mark is set before the blocked and list-full checks, so a room turned away by either
    // still counts as rendered.
    info.rendered = 1;
    if (info.admissionBlocked) {
        traceAdmit("skip_loaded", room, depth, flag, box);
        return 0;
    }
    for (int32_t i = 0; i < g_BgNumberOfRoomsDrawn; ++i) {
        RoomDrawEntry& e = g_BgRoomDrawList[i];
        if (e.room != room) continue;
        // The deepest admission wins: depth 2 followed by 5 leaves 5, and a later 3 changes
        // nothing.
        if (depth > e.depth) e.depth = depth;
        const float entryBox[4] = {e.x1, e.y1, e.x2, e.y2};
        bgUnionRect(box, entryBox);
        e.x1 = box[0];
        e.y1 = box[1];
        e.x2 = box[2];
        e.y2 = box[3];
        const uint64_t previous = e.flags;
        // With 1 stored and 4 arriving, the entry holds 5 and the caller gets 1 back.
        e.flags |= flag;
        traceAdmit("merge", room, e.depth, flag, box);
        if (intro) traceBbox(true, room, e.depth, box, fullscreen, flag);
        return int32_t(uint32_t(previous));
    }
    // One entry per room keeps the list within its 204 entries.
    if (g_BgNumberOfRoomsDrawn >= BG_ROOM_DRAW_LIST_MAX) return 0;
    g_BgRoomDrawList[g_BgNumberOfRoomsDrawn++] = RoomDrawEntry{room, depth, box[0], box[1], box[2], box[3], flag};
    traceAdmit("add", room, depth, flag, box);
    if (intro) traceBbox(false, room, depth, box, fullscreen, flag);
    return 0;
}

// bgAdmitRoom keeps one entry per room, so the first match is the only one. A room that is not in
// the list gives a box of zeros and a result of 0.
int32_t bgGet2dBboxByRoomId(int32_t room, float out[4]) {
    for (int32_t i = 0; i < g_BgNumberOfRoomsDrawn; ++i) {
        const RoomDrawEntry& e = g_BgRoomDrawList[i];
        if (e.room != room) continue;
        out[0] = e.x1;
        out[1] = e.y1;
        out[2] = e.x2;
        out[3] = e.y2;
        return 1;
    }
    out[0] = out[1] = out[2] = out[3] = 0;
    return 0;
}

Gfx* bgScissorCurrentPlayerViewDefault(Gfx* gdl) {
    const float left = getPlayer_c_screenleft();
    const float top = getPlayer_c_screentop();
    // Scaling by 4 before truncation keeps quarter pixels: a left edge of 10.3 gives 41, where the
    // whole-pixel path gives 40. The cast goes through a signed integer because converting a
    // negative float straight to unsigned is undefined.
    const auto x1 = static_cast<uint32_t>(static_cast<int32_t>(left * 4.0f));
    const auto y1 = static_cast<uint32_t>(static_cast<int32_t>(top * 4.0f));
    const auto x2 = static_cast<uint32_t>(static_cast<int32_t>((left + getPlayer_c_screenwidth()) * 4.0f));
    const auto y2 = static_cast<uint32_t>(static_cast<int32_t>((top + getPlayer_c_screenheight()) * 4.0f));
    gdl->w0 = qzo::kScissor | ((x1 << 12) & 0xFFF000u) | (y1 & 0xFFFu);
    gdl->w1 = ((x2 << 12) & 0xFFF000u) | (y2 & 0xFFFu);
    return gdl + 1;
}

Gfx* bgScissorCurrentPlayerViewF(Gfx* gdl, float x1, float y1, float x2, float y2) {
    // The right and bottom edges are rounded up so that a partly covered pixel stays inside: 10.7
    // to 20.2 becomes 10 to 21.
    return scissorInView(gdl, int32_t(x1), int32_t(y1), gmath::ceilFloatToInt(x2), gmath::ceilFloatToInt(y2));
}

Gfx* bgScissorCurrentPlayerView(Gfx* gdl, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    return scissorInView(gdl, x1, y1, x2, y2);
}

// Both corners are inclusive for the caller, hence the + 1: x1 = x2 = 5 fills one pixel column,
// with fields 20 and 24. The lower-right corner goes in w0, the reverse of the scissor command.
Gfx* bgFillRectangle(Gfx* gdl, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    // 10-bit pixel coordinates in 10.2 fields; the lower-right corner is exclusive.
    auto field = [](int32_t v) { return (static_cast<uint32_t>(v) & 0x3FFu) << 2; };
    gdl->w0 = qzo::kFillRect | (field(x2 + 1) << 12) | field(y2 + 1);
    gdl->w1 = (field(x1) << 12) | field(y1);
    return gdl + 1;
}

// Draws the outline as four one-pixel strips, so the list needs room for four commands. The corner
// pixels are covered twice.
Gfx* bgFillRectangleWithSides(Gfx* gdl, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    gdl = bgFillRectangle(gdl, x1, y1, x2, y1);
    gdl = bgFillRectangle(gdl, x2, y1, x2, y2);
    gdl = bgFillRectangle(gdl, x1, y2, x2, y2);
    return bgFillRectangle(gdl, x1, y1, x1, y2);
}

int32_t bgRectIsInside(const float point[2], const float box[4]) {
    return box[0] <= point[0] && point[0] <= box[2] && box[1] <= point[1] && point[1] <= box[3];
}

// The overlap replaces a, and the result is 1 only if it has area; boxes that merely touch give 0.
// For x ranges 0 to 10 and 20 to 30, the overlap comes out as 20 to 10 and is collapsed to 10 to
// 10. Only one axis is collapsed, so callers should go by the return value and not by the shape of
// a.
int32_t bgRectIntersect(float a[4], const float b[4]) {
    a[0] = std::fmax(a[0], b[0]);
    a[1] = std::fmax(a[1], b[1]);
    a[2] = std::fmin(a[2], b[2]);
    a[3] = std::fmin(a[3], b[3]);
    if (a[0] >= a[2])
        a[0] = a[2];
    else if (a[1] >= a[3])
        a[1] = a[3];
    return a[0] < a[2] && a[1] < a[3];
}

// fmin and fmax return the other operand when one is NaN, so a NaN edge does not spread into the
// union.
void bgUnionRect(float a[4], const float b[4]) {
    a[0] = std::fmin(a[0], b[0]);
    a[1] = std::fmin(a[1], b[1]);
    a[2] = std::fmax(a[2], b[2]);
    a[3] = std::fmax(a[3], b[3]);
}

void bbox2dCopy(float dst[4], const float src[4]) {
    for (int i = 0; i < 4; ++i) dst[i] = src[i];
}
