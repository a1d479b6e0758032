// trace_members.cpp -- the state trace's in-play test and its first group of members: the player,
// the two camera descriptions, the view, movement and clocks, the random generator and the rooms.
#include <algorithm>
#include <cmath>

#include "game/bg/bg.h"
#include "game/boss/boss.h"
#include "game/front/front.h"
#include "game/front/front_rules.h"
#include "game/lv/lv.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/random/random.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/trace/trace.h"
#include "game/trace/trace_local.h"
#include "game/vi/vi.h"
#include "platform/boot/crash.h"
#include "platform/diag/diag.h"
#include "platform/env/switches.h"

namespace {

// Fills one trace line in two passes. The base pass copies menu, view, clock, random and fallback
// values whatever the state, and the player's members only when the frame is in play with a
// current player. The full pass adds room counts and samples, then calls the gatherers for the
// longer members. It tests the in-play flag the base pass stored, so it must run second on the
// same line. Members whose condition fails keep the values the line came with.
constexpr int32_t kMenuNone = -1;
constexpr int32_t kMenuRunStage = 11; // 11 to 13 are the running stage's menus
constexpr int32_t kMenuRunStageLast = 13;
constexpr int32_t kMenuSwitchScreens = 23;
constexpr int32_t kGameModeSolo = 0;
constexpr int kRoomSampleShort = 16;
constexpr float kFacingMinLength = 0.0001f;

bool stageMenu(int32_t menu) { return menu >= kMenuRunStage && menu <= kMenuRunStageLast; }

void copy3(float out[3], const Coord3d& v) {
    out[0] = v.x;
    out[1] = v.y;
    out[2] = v.z;
}
void sum3(float out[3], const float a[3], const Coord3d& b) {
    out[0] = a[0] + b.x;
    out[1] = a[1] + b.y;
    out[2] = a[2] + b.z;
}
void diff3(float out[3], const float a[3], const float b[3]) {
    for (int i = 0; i < 3; ++i) out[i] = a[i] - b[i];
}

// Gives -1 for a null tile, so a search that finds nothing can be told from room 0.
int32_t tileRoom(const StanTile* tile) { return tile ? tile->room : -1; }

// The camera a mode drives (camera-source word 1) shows its stored vectors; the player's own view
// shows the eye, look and up of the record, and the render camera is then the body position.
void cameraMembers(TraceStateLine* l, const PlayerRecord& r) {
    if (r.viewMode == 1) {
        copy3(l->camPos, r.camEye);
        copy3(l->camTarget, r.camLookAt);
        copy3(l->camUp, r.camUp);
        copy3(l->camFloor, r.camGroundPos);
        std::copy_n(l->camPos, 3, l->renderCamPos);
        std::copy_n(l->camTarget, 3, l->renderCamTarget);
        float d[3];
        diff3(d, l->camTarget, l->camPos);
        const float len = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // With eye and target almost on one point the division is skipped and facing keeps its
        // earlier value. Eye (0,0,0) and target (3,0,4) give length 5 and facing (0.6,0,0.8).
        if (len > kFacingMinLength)
            for (int i = 0; i < 3; ++i) l->facing[i] = d[i] / len;
    } else {
        copy3(l->camPos, r.viewTilePoint);
        // viewLook is an offset added to the eye, whereas camLookAt in the other branch is copied
        // as a finished point.
        sum3(l->camTarget, l->camPos, r.viewLook);
        copy3(l->camUp, r.viewUp);
        copy3(l->camFloor, r.viewFloorPoint);
        std::copy_n(l->col, 3, l->renderCamPos);
        sum3(l->renderCamTarget, l->col, r.viewLook);
        copy3(l->facing, r.facingDir);
    }
    // Both offsets are measured from the collision position, so renderCamDelta comes out zero when
    // the player's own view is shown.
    diff3(l->camDelta, l->camPos, l->col);
    diff3(l->renderCamDelta, l->renderCamPos, l->col);
}

// The room of the tile below a point and of the nearest tile point (which moves the copy).
void probe(Coord3d at, int32_t* below, int32_t* nearest) {
    *below = tileRoom(stanFindTileBelowPoint(&at, nullptr, nullptr));
    *nearest = tileRoom(stanFindNearestTilePoint(&at.x, &at.y, &at.z, 0.0f));
}

// Only while a solo stage runs with the player standing on a tile.
void tileProbes(TraceStateLine* l, const PlayerRecord& r) {
    // Stricter than the in-play test: menus 12 and 13 count as play but skip the probes, leaving
    // the four probe rooms as they were.
    if (current_menu != kMenuRunStage || gamemode != kGameModeSolo || g_StageNum == LV_TITLE_STAGE) return;
    if (!r.prop || !r.prop->floorTile) return;
    TraceStateLine::Rooms& rooms = l->rooms;
    probe({l->col[0], l->col[1], l->col[2]}, &rooms.lookup, &rooms.nearest);
    // Outside view mode 1 the probe takes x and z from the eye but its height from the floor
    // point.
    const float camY = r.viewMode == 1 ? l->camPos[1] : l->camFloor[1];
    probe({l->camPos[0], camY, l->camPos[2]}, &rooms.camLookup, &rooms.camNearest);
}

// Order matters here: col is filled before cameraMembers, which subtracts it, and both come before
// tileProbes, which starts its searches from col, camPos and camFloor.
void playerMembers(TraceStateLine* l, const PlayerRecord& r) {
    l->p = get_cur_playernum() + 1;
    if (r.prop) copy3(l->pos, r.prop->pos);
    copy3(l->col, r.collisionPos);
    cameraMembers(l, r);
    copy3(l->roomBasis, r.currentModelPos);
    l->view[0] = r.viewLeft;
    l->view[1] = r.viewTop;
    l->view[2] = r.viewWidth;
    l->view[3] = r.viewHeight;
    l->theta = r.yaw;
    l->floor = r.floorHeight;
    l->stanH = r.feetHeight;

    TraceStateLine::ViewBasis& vb = l->viewBasis;
    vb.verta = r.pitch;
    vb.verta360 = r.pitch360;
    vb.cosVerta = r.pitchCos;
    vb.sinVerta = r.pitchSin;
    copy3(vb.headLook, r.headLook);
    copy3(vb.headUp, r.headUp);

    TraceStateLine::Move& m = l->move;
    m.speed[0] = r.forwardSpeed;
    m.speed[1] = r.strafeSpeed;
    tavoviewGetRawMove(m.raw);
    m.boost = r.speedBoost;
    m.turn = r.yawSpeed;
    m.pitch = r.pitchSpeed;
    m.maxT = r.forwardHeldTicks;
    copy3(m.head, r.headPos);
    copy3(m.prev, r.prevCollisionPos);

    TraceStateLine::Rooms& rooms = l->rooms;
    rooms.tile = tileRoom(currentPlayerGetCollisionTile());
    rooms.portal = tileRoom(currentPlayerGetPortalTile());
    rooms.roomPtr = tileRoom(currentPlayerGetCameraTile());
    rooms.prop = r.prop ? tileRoom(r.prop->floorTile) : -1;
    rooms.cur = currentPlayerGetBaseRoom();
    // Only the low byte is kept, so a -1 would appear as 255 here, unlike in the tile rooms above.
    rooms.render = tavoviewGetCurrentPlayersRoom() & 0xFF;
    tileProbes(l, r);

    l->pUnk = r.viewMode;
    l->field10e0Float = tavoviewField10E0IsFloat() ? 1 : 0;
    l->proj = currentPlayerGetProjectionMatrixF();
    l->viewMtx = camGetWorldToScreenMtxf();
    l->clip = currentPlayerGetMatrix10D4();
    l->field10e0 = get_TAVOdata_field_10E0();
}

// Rooms past the limit are dropped silently, so the sample holds the first ones in call order. The
// limit must not exceed the array's size.
void sampleAppend(TraceRoomSample* s, int32_t room, int limit) {
    if (s->count < limit) s->rooms[s->count++] = room;
}

} // namespace

bool traceFrameInPlay() {
    if (g_StageNum == LV_TITLE_STAGE || lvlGetCurrentStageToLoad() == LV_TITLE_STAGE) return false;
    if (current_menu == kMenuNone || stageMenu(current_menu)) return true;
    // Menu 23 counts as play only if either neighbouring menu value is 11 to 13: with 11 and 5 it
    // does, with 5 and 6 it does not.
    return current_menu == kMenuSwitchScreens && (stageMenu(menu_update) || stageMenu(maybe_prev_menu));
}

void traceGatherMembers(TraceStateLine* l, int32_t) {
    l->menu = current_menu;
    l->inPlay = traceFrameInPlay() ? 1 : 0;
    l->viView[0] = viGetViewLeft();
    l->viView[1] = viGetViewTop();
    l->viView[2] = viGetViewWidth();
    l->viView[3] = viGetViewHeight();
    l->move.clock = g_ClockTimer;
    l->move.dt = g_GlobalTimerDelta;
    l->move.global = g_GlobalTimer;
    l->rngSeed = g_randomSeed;
    l->rngCallCount = pcRandomGetNextCallCount();
    TraceStateLine::Rooms& rooms = l->rooms;
    // The fallback room count belongs to the frame stamped with it. On another frame zero is
    // written instead of the stale count, while the total is reported regardless.
    rooms.fallbackActive = g_portRoomRenderFallbackFrame == g_frame_count_diag ? 1 : 0;
    rooms.fallbackRooms = rooms.fallbackActive ? g_portRoomRenderFallbackRooms : 0;
    rooms.fallbackTotal = g_portRoomRenderFallbackTotal;
    l->renderFrame = g_frame_count_diag;
    if (l->inPlay && g_CurrentPlayer) {
        l->playerPresent = 1;
        playerMembers(l, *g_CurrentPlayer);
    }
    // These run once inPlay and playerPresent are settled, as the objective and alarm slots depend
    // on the player being present.
    traceGatherWorldCounters(l);
    traceGatherCombatMembers(l);
    traceGatherFrontMembers(l);
    traceGatherStageSlots(l);
}

void traceGatherFullMembers(TraceStateLine* l) {
    traceGatherFullFrontMembers(l);
    // Outside play the event lists are not formatted here, so this pass does not empty their
    // tables either.
    if (!l->inPlay) return;
    const int limit = sw::HALVO_TRACE_FULL_ROOM_LIST.integer(0) != 0 ? TRACE_ROOM_SAMPLE_MAX : kRoomSampleShort;
    TraceStateLine::Rooms& rooms = l->rooms;
    const int32_t count = std::min<int32_t>(g_MaxNumRooms, BG_MAX_ROOMS);
    // Starts at 1, so room 0 is neither counted nor sampled; a g_MaxNumRooms of 5 visits rooms 1
    // to 4. The counters add to what the line holds, so they need to start at zero.
    for (int32_t r = 1; r < count; ++r) {
        const RoomInfo& info = g_BgRoomInfo[r];
        if (info.rendered) {
            // Counting goes on after the sample is full: 20 rendered rooms under the short limit
            // give a count of 20 and 16 entries.
            ++rooms.rendered;
            sampleAppend(&rooms.sample, r, limit);
        }
        if (info.neighbourOfRendered) ++rooms.neighbor;
        if (info.loaded) ++rooms.loaded;
    }
    // The clamp keeps the loop inside the draw list, and a negative count reads nothing.
    const int32_t drawn = std::clamp<int32_t>(g_BgNumberOfRoomsDrawn, 0, BG_ROOM_DRAW_LIST_MAX);
    for (int32_t i = 0; i < drawn; ++i) sampleAppend(&rooms.drawSample, g_BgRoomDrawList[i].room, limit);
    traceGatherTrackSlot(l);
    // Formatting empties the tables, so a second call for the same line would lose the events
    // already printed.
    traceFormatEventLists(l);
    traceGatherImpactState(l);
    traceGatherWorldObjects(l);
}
