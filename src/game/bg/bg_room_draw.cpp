// bg_room_draw.cpp -- the background's share of each frame: the lighting, texture and segment set-up,
// then the room passes over the frame's room draw list (opaque lists by ascending portal depth framed
// by their props, the world's decals, translucent lists back to front), loading rooms within a budget.
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "formats/gfx_qzo_words.h"
#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/deb/debmenu.h"
#include "game/fog/fog.h"
#include "game/gu/gu.h"
#include "game/gun/gun.h"
#include "game/lv/lv.h"
#include "game/math/gmath.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/tavoview/tavoview.h"
#include "game/vi/vi.h"
#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_public.h"

// Grey ambient light and one white light from straight above.
const BgGlobalLight GlobalLight = {
    {64, 64, 64, 0, 64, 64, 64, 0},
    {255, 255, 255, 0, 255, 255, 255, 0, 0, 127, 0, 0, 0, 0, 0, 0},
};

namespace {

constexpr int kBucketMax = 256;

// Read for every room drawn: held, not looked up by name each time.

int32_t skipRoomSwitch() {
    const char* v = sw::HALVO_SKIP_BG_ROOM.text();
    return v && *v ? int32_t(std::strtol(v, nullptr, 0)) : -1;
}
bool tracePtrs() { return sw::HALVO_TRACE_BG_ROOM_PTRS.present(); }

// Runs before the callers' range checks, so the room can be out of range here. With the switch
// unset the first test compares with -1, and a room of -1 would be refused by the range check
// anyway.
bool skipped(int32_t room, const char* kind) {
    if (room != skipRoomSwitch() && !portShouldSkipBgRoomDraw(room)) return false;
    if (tracePtrs()) {
        std::fprintf(stderr, "[BG-ROOM-SKIP] kind=%s frame=%d room=%d\n", kind, g_frame_count_diag, room);
        std::fflush(stderr);
    }
    return true;
}

// Step 2 of a room draw: false when the trace makes the draw return at once.
bool tracePointers(int32_t room, bool primary) {
    if (!tracePtrs() || room <= 0) return true;
    if (room >= g_MaxNumRooms) return false;
    const RoomInfo& r = g_BgRoomInfo[room];
    if (primary)
        std::fprintf(stderr, "[BG-ROOM-PTR] kind=primary frame=%d room=%d vtx=%p+0x%X dl=%p+0x%X model=%d\n",
                     g_frame_count_diag, room, static_cast<void*>(r.vertices), uint32_t(r.vertexBytes),
                     static_cast<void*>(r.primaryList), uint32_t(r.primaryBytes), r.loaded);
    else
        std::fprintf(stderr, "[BG-ROOM-PTR] kind=secondary frame=%d room=%d vtx=%p+0x%X sec=%p+0x%X model=%d\n",
                     g_frame_count_diag, room, static_cast<void*>(r.vertices), uint32_t(r.vertexBytes),
                     static_cast<void*>(r.secondaryList), uint32_t(r.secondaryBytes), r.loaded);
    std::fflush(stderr);
    return true;
}

// With g_BgDrawAllRooms at 0 the last decimal digit decides: a digit of 3 lets rooms 3, 13 and 23
// through.
bool digitAllows(int32_t room) { return g_BgDrawAllRooms != 0 || room % 10 == g_BgDrawRoomDigit; }

// The matrix, the vertex segment and the list call. A room that cannot have a matrix this frame
// emits nothing.
Gfx* emitRoom(Gfx* gdl, int32_t room, uint8_t* list) {
    RoomInfo& info = g_BgRoomInfo[room];
    // The matrix is secured before anything is written. applyRoomMatrixToDisplayList asks again
    // and gets the same slot through its reuse test; without this check a failed slot would load
    // the collapsed matrix and the room's list would still be called.
    if (!list || setupRoomTransformationMatrix(room) < 0) return gdl;
    gdl = applyRoomMatrixToDisplayList(gdl, room);
    // The command takes effect when the display list is run, while the table changes now, so the
    // table ends up holding the vertices of the last room emitted.
    gdl = gfxPutWords(gdl, qzo::segment(14), gfx_pointer_word(info.vertices));
    gfx_segment_table[14] = reinterpret_cast<uintptr_t>(info.vertices);
    gdl = gfxPutWords(gdl, qzo::kCall, gfx_pointer_word(list));
    info.loaded = 1;
    return gdl;
}

} // namespace

// Draws a room's opaque list and, while g_BgRoomLoadBudget lasts, loads a missing room and draws
// it in the same call. The range check guards the record, and the digit filter comes before the
// load, so a room filtered out costs no budget.
Gfx* bgDrawRoomPrimary(Gfx* gdl, int32_t room) {
    if (skipped(room, "primary")) return gdl;
    if (!tracePointers(room, true)) return gdl;
    if (room < 0 || room >= g_MaxNumRooms || room >= BG_MAX_ROOMS) return gdl;
    if (!digitAllows(room)) return gdl;
    RoomInfo& info = g_BgRoomInfo[room];
    if (!info.loaded && g_BgRoomLoadBudget > 0) {
        // Charged per attempt, not per success. With a budget of 2 and three missing rooms the
        // third stays undrawn; bgRenderRoomPasses goes by ascending depth, so rooms of lower depth
        // get the loads first.
        g_BgRoomLoadBudget--;
        bgLoadRoom(room);
    }
    if (!info.loaded) return gdl;
    return emitRoom(gdl, room, info.primaryList);
}

// Differs from the primary draw in its loads: they do not touch g_BgRoomLoadBudget, and a room
// that has a list but is not loaded is drawn from a later call on.
Gfx* bgDrawRoomSecondary(Gfx* gdl, int32_t room) {
    if (skipped(room, "secondary")) return gdl;
    if (!tracePointers(room, false)) return gdl;
    if (room < 0 || room >= g_MaxNumRooms || room >= BG_MAX_ROOMS) return gdl;
    RoomInfo& info = g_BgRoomInfo[room];
    if (!info.secondaryList) {
        // A loaded room may have a secondary block but no list. It is loaded again, and the
        // pointer is tested once more because the load may not supply one.
        if (info.loaded && info.secondaryBlockSize > 0) bgLoadRoom(room);
        if (!info.secondaryList) return gdl;
        return emitRoom(gdl, room, info.secondaryList);
    }
    if (!digitAllows(room)) return gdl;
    if (!info.loaded) {
        bgLoadRoom(room);
        return gdl;
    }
    return emitRoom(gdl, room, info.secondaryList);
}

// Gives the address and size of one list: kind 1 is the primary, kind 2 the secondary, and other
// kinds fail. The outputs are written only on success. Room 0 is refused here, though the draw
// functions accept it.
bool bgRoomDisplayList(int32_t room, int32_t kind, uintptr_t* start, int32_t* bytes) {
    if (room < 1 || room >= g_MaxNumRooms || room >= BG_MAX_ROOMS) return false;
    const RoomInfo& info = g_BgRoomInfo[room];
    const uint8_t* list = kind == 1 ? info.primaryList : kind == 2 ? info.secondaryList : nullptr;
    const int32_t n = kind == 1 ? info.primaryBytes : info.secondaryBytes;
    if (!list || n <= 0) return false;
    *start = reinterpret_cast<uintptr_t>(list);
    *bytes = n;
    return true;
}

namespace {

// ---- Room passes ----

// Each trace's lines a frame.
LogBudget s_opaqueLines{LogArea::Game, "bg_tris_opaque", 64};
LogBudget s_transLines{LogArea::Game, "bg_tris_trans", 64};
LogBudget s_sortLines{LogArea::Game, "bg_trans_sort", 32};
LogBudget s_renderDiagLines{LogArea::Game, "bg_render_diag", 5};

int32_t triCount() {
    int32_t tris = 0;
    gfx_get_frame_stats(&tris, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return tris;
}

bool trisTraceOn() {
    if (!sw::HALVO_TRACE_BG_TRIS.present()) return false;
    return g_frame_count_diag >= sw::HALVO_TRACE_BG_AFTER_FRAME.integer(0);
}

void traceTris(bool opaque, const RoomDrawEntry& e, int32_t before) {
    if (!trisTraceOn()) return;
    LogBudget& lines = opaque ? s_opaqueLines : s_transLines;
    if (!lines.take(uint32_t(g_frame_count_diag))) return;
    const int32_t total = triCount();
    std::fprintf(stderr, "[BG-TRIS] pass=%s room=%d sort=%d delta=%d total=%d bbox=(%.0f,%.0f,%.0f,%.0f)\n",
                 opaque ? "opaque" : "trans", e.room, e.depth, total - before, total, e.x1, e.y1, e.x2, e.y2);
}

void traceSort(int32_t depth, int count, bool reordered, const int32_t* rooms, const float* keys) {
    if (!sw::HALVO_TRACE_ROOM_XLU_SORT.present()) return;
    const auto own = sw::HALVO_TRACE_ROOM_XLU_SORT_AFTER_FRAME.value();
    const int32_t from = own ? static_cast<int32_t>(*own) : sw::HALVO_TRACE_BG_AFTER_FRAME.integer(0);
    if (g_frame_count_diag < from) return;
    if (!s_sortLines.take(uint32_t(g_frame_count_diag))) return;
    std::fprintf(stderr,
                 "[BG-TRANS-SORT] frame=%d bucket=%d count=%d reordered=%d first_room=%d first_key=%.1f last_room=%d "
                 "last_key=%.1f\n",
                 g_frame_count_diag, depth, count, reordered ? 1 : 0, rooms[0], keys[0], rooms[count - 1],
                 keys[count - 1]);
}

// Sorting is on by default. The disable switch acts on text that does not start with 0, while the
// two sort switches turn sorting off only when their text starts with 0.
bool sortTranslucent() {
    const char* off = sw::HALVO_DISABLE_ROOM_XLU_SORT.text();
    const char* a = sw::HALVO_SORT_ROOM_XLU.text();
    const char* b = sw::HALVO_SORT_ROOM_XLU_ROOMS.text();
    if (off && off[0] != '0') return false;
    if ((a && a[0] == '0') || (b && b[0] == '0')) return false;
    return true;
}

// The largest distance in front of the camera over the corners of the room's box; 0 without a camera
// or a room box.
float roomKey(int32_t room, const Mtxf* w2c) {
    if (room < 1 || room >= g_MaxNumRooms || room >= BG_MAX_ROOMS || !w2c) return 0.0f;
    const RoomInfo& r = g_BgRoomInfo[room];
    const float c = room_data_float2;
    float key = -1e9f;
    for (int corner = 0; corner < 8; ++corner) {
        // The bits of the corner number choose max or min per axis: corner 5, binary 101, takes
        // max x, min y and max z. The factor turns room units into world units.
        Coord3d p = {((corner & 1) ? r.bboxMax[0] : r.bboxMin[0]) * c, ((corner & 2) ? r.bboxMax[1] : r.bboxMin[1]) * c,
                     ((corner & 4) ? r.bboxMax[2] : r.bboxMin[2]) * c};
        mtx4TransformVecInPlace(w2c, &p);
        // The camera looks along negative z, so -z is the distance ahead. Corners between z -100
        // and -400 give a key of 400, the far side of the room.
        if (-p.z > key) key = -p.z;
    }
    return key;
}

struct PassContext {
    bool drawRooms;
    bool drawProps;
    int32_t exactScissor;
};

Gfx* projection(Gfx* gdl) {
    return gfxPutWords(gdl, qzo::kLoadProjection, gfx_pointer_word(currentPlayerGetProjectionMatrix()));
}

// Goes into the projection slot, which leaves modelview to the room matrices. The command has to
// match the form the matrix is held in, float or fixed point.
Gfx* viewMatrix(Gfx* gdl) {
    return gfxPutWords(gdl, tavoviewField10E0IsFloat() ? qzo::kLoadProjectionFloat : qzo::kLoadProjection,
                       gfx_pointer_word(get_TAVOdata_field_10E0()));
}

Gfx* scissor(Gfx* gdl, const PassContext& pc, const RoomDrawEntry& e) {
    if (pc.exactScissor == 0) return bgScissorCurrentPlayerViewDefault(gdl);
    const float left = getPlayer_c_screenleft(), top = getPlayer_c_screentop();
    const float right = left + getPlayer_c_screenwidth(), bottom = top + getPlayer_c_screenheight();
    // Left and top are rounded down and right and bottom up, so pixels the box partly covers stay
    // in, and the result is held inside the player's view. An x range of 10.6 to 100.2 becomes 10
    // to 101.
    const float x1 = std::fmax(std::trunc(e.x1), left), y1 = std::fmax(std::trunc(e.y1), top);
    const float x2 = std::fmin(std::ceil(e.x2), right), y2 = std::fmin(std::ceil(e.y2), bottom);
    // Each edge is a 12-bit field in quarter pixels, x above y: an x1 of 10 becomes 40 and lands
    // as 0x28000. The masks keep a value out of the neighbouring bits.
    const uint32_t w0 = qzo::kScissor | ((uint32_t(int32_t(x1 * 4.0f)) << 12) & 0xFFF000u) |
                        (uint32_t(int32_t(y1 * 4.0f)) & 0xFFFu);
    const uint32_t w1 = ((uint32_t(int32_t(x2 * 4.0f)) << 12) & 0xFFF000u) | (uint32_t(int32_t(y2 * 4.0f)) & 0xFFFu);
    return gfxPutWords(gdl, w0, w1);
}

Gfx* propPass(Gfx* gdl, const PassContext& pc, int32_t room, int32_t pass) {
    return pc.drawProps ? chrpropsRenderPass(gdl, room, pass) : gdl;
}

// Prop passes 0 and 2 frame the room's list. Props are drawn with the player's projection and fog
// cleared, the room with the view matrix, its scissor and the fog colour, so the state is switched
// before the list and back after it.
Gfx* opaqueEntry(Gfx* gdl, const PassContext& pc, const RoomDrawEntry& e) {
    gdl = projection(gdl);
    gdl = fogRenderClearFogMode(gdl);
    gdl = propPass(gdl, pc, e.room, 0);
    gdl = viewMatrix(gdl);
    gdl = scissor(gdl, pc, e);
    gdl = fogSetRenderFogColor(gdl, 0);
    const int32_t before = triCount();
    if (pc.drawRooms) gdl = bgDrawRoomPrimary(gdl, e.room);
    traceTris(true, e, before);
    gdl = projection(gdl);
    gdl = fogRenderClearFogMode(gdl);
    return propPass(gdl, pc, e.room, 2);
}

// Has a single prop pass, number 1, placed after the room's list, so the room's translucent
// surfaces come before its props.
Gfx* translucentEntry(Gfx* gdl, const PassContext& pc, const RoomDrawEntry& e) {
    gdl = viewMatrix(gdl);
    gdl = scissor(gdl, pc, e);
    gdl = fogSetRenderFogColor(gdl, 0);
    const int32_t before = triCount();
    if (pc.drawRooms) gdl = bgDrawRoomSecondary(gdl, e.room);
    traceTris(false, e, before);
    gdl = projection(gdl);
    gdl = fogRenderClearFogMode(gdl);
    return propPass(gdl, pc, e.room, 1);
}

// The distinct depths of the draw list, ascending; their count.
int distinctDepths(int32_t* depths, int n) {
    // Inserts into a sorted array without repeats: depths 3, 1, 3, 2 grow it as {3}, {1,3}, {1,3},
    // {1,2,3}. The array needs space for n values, in case they all differ.
    int count = 0;
    for (int i = 0; i < n; ++i) {
        const int32_t d = g_BgRoomDrawList[i].depth;
        int at = 0;
        while (at < count && depths[at] < d) ++at;
        if (at < count && depths[at] == d) continue;
        for (int j = count; j > at; --j) depths[j] = depths[j - 1];
        depths[at] = d;
        ++count;
    }
    return count;
}

// Draws the entries of one depth. The sort moves only the gathered indices, so g_BgRoomDrawList
// itself keeps its order.
Gfx* translucentDepth(Gfx* gdl, const PassContext& pc, int32_t depth, int n, bool sort) {
    int idx[kBucketMax];
    float keys[kBucketMax];
    int32_t rooms[kBucketMax];
    int count = 0;
    for (int i = 0; i < n && count < kBucketMax; ++i)
        if (g_BgRoomDrawList[i].depth == depth) idx[count++] = i;
    if (sort && count >= 2) {
        const Mtxf* w2c = camGetWorldToScreenMtxf();
        for (int i = 0; i < count; ++i) keys[i] = roomKey(g_BgRoomDrawList[idx[i]].room, w2c);
        bool reordered = false;
        for (int i = 1; i < count; ++i) {
            const int id = idx[i];
            const float k = keys[i];
            int j = i;
            // Insertion sort by falling key, far rooms first: keys 100, 300, 200 become 300, 200,
            // 100. The strict comparison leaves rooms with equal keys in draw list order.
            while (j > 0 && keys[j - 1] < k) {
                keys[j] = keys[j - 1];
                idx[j] = idx[j - 1];
                --j;
                reordered = true;
            }
            keys[j] = k;
            idx[j] = id;
        }
        for (int i = 0; i < count; ++i) rooms[i] = g_BgRoomDrawList[idx[i]].room;
        traceSort(depth, count, reordered, rooms, keys);
    }
    for (int i = 0; i < count; ++i) gdl = translucentEntry(gdl, pc, g_BgRoomDrawList[idx[i]]);
    return gdl;
}

} // namespace

Gfx* bgRenderRoomPasses(Gfx* gdl) {
    const int32_t exact = sw::HALVO_EXACT_ROOM_SCISSOR.integer(0);
    const bool world = lvlGetDrawWorldFlag() != 0;
    // With a flag off the entries still run and emit their state changes; only the room lists or
    // the prop passes are left out.
    const PassContext pc = {world && get_debug_do_draw_bg() != 0, world && get_debug_do_draw_obj() != 0, exact};
    int n = g_BgNumberOfRoomsDrawn;
    if (n < 0) n = 0;
    if (n > BG_ROOM_DRAW_LIST_MAX) n = BG_ROOM_DRAW_LIST_MAX;

    int32_t depths[BG_ROOM_DRAW_LIST_MAX];
    const int depthCount = distinctDepths(depths, n);
    for (int d = 0; d < depthCount; ++d)
        for (int i = 0; i < n; ++i)
            if (g_BgRoomDrawList[i].depth == depths[d]) gdl = opaqueEntry(gdl, pc, g_BgRoomDrawList[i]);

    // The last opaque entry left the projection matrix and perhaps its own scissor behind. Scorch
    // marks and bullet impacts need the view matrix and the whole view again, and they follow the
    // opaque lists so that the surfaces they lie on come first.
    gdl = fogRenderClearFogMode(gdl);
    gdl = bgScissorCurrentPlayerViewDefault(gdl);
    gdl = viewMatrix(gdl);
    if (world) {
        gdl = explosionRenderScorchBuffer(gdl);
        gdl = explosionCallRenderBulletImpactOnProp(gdl);
    }

    const bool sort = sortTranslucent();
    // Falling depth draws {0, 2, 5} as 5, 2, 0, so that surfaces at a lower portal depth blend
    // over those behind them.
    for (int d = depthCount - 1; d >= 0; --d) gdl = translucentDepth(gdl, pc, depths[d], n, sort);
    return gdl;
}

// ---- Frame set-up ----

Gfx* bgLevelRender(Gfx* gdl) {
    if (sw::BG_RENDER_DIAG.present() && s_renderDiagLines.take()) {
        std::printf("[BG-RENDER] dword_CODE_bss_8007FF88=%d rooms_drawn=%d current_room=%d g_MaxNumRooms=%d\n",
                    g_BgLoadState, g_BgNumberOfRoomsDrawn, g_BgCurrentRoom, g_MaxNumRooms);
    }
    gdl = gfxPutWords(gdl, qzo::kSetGeometry, g_FogSkyIsEnabled ? 0x00012204u : 0x00002204u);
    gdl = gfxPutWords(gdl, qzo::kClearGeometry, qzo::kGeomLighting | qzo::kGeomTextureGen);
    gdl = gfxPutWords(gdl, qzo::kTextureOn, 0xFFFFFFFFu);
    if (const FogCurrentEnvironment* env = fogGetCurrentEnvironmentp()) gfx_set_clear_color(env->fogR, env->fogG, env->fogB);
    gdl = gfxPutWords(gdl, qzo::kNumLights, 0x80000040u);
    // There is one directional light, so the ambient light takes the slot after it, where the N64
    // lighting microcode looks for it.
    gdl = gfxPutWords(gdl, qzo::kLight1, gfx_pointer_word(GlobalLight.directional));
    gdl = gfxPutWords(gdl, qzo::kLight2, gfx_pointer_word(GlobalLight.ambient));
    // Without a look-at record of the frame the rows name a zero record, never null.
    static const LookAtRecord noLookAt{};
    const LookAtRecord* lookAt = currentPlayerGetMatrix10E4();
    if (!lookAt) lookAt = &noLookAt;
    const auto* lookAtBytes = reinterpret_cast<const uint8_t*>(lookAt);
    gdl = gfxPutWords(gdl, qzo::kLookAtX, gfx_pointer_word(lookAtBytes));
    gdl = gfxPutWords(gdl, qzo::kLookAtY, gfx_pointer_word(lookAtBytes + 16));
    gdl = gfxPutWords(gdl, qzo::segment(15), gfx_pointer_word(ptr_bg_data));
    gfx_segment_table[15] = reinterpret_cast<uintptr_t>(ptr_bg_data);
    gdl = gfxPutWords(gdl, qzo::segment(3), gfx_pointer_word(roomMatrices));
    gfx_segment_table[3] = reinterpret_cast<uintptr_t>(roomMatrices);

    // In this state one display list stands for the whole background, and the room passes do not
    // run.
    if (g_BgLoadState == 1 && g_BgSingleListAddress != 0) {
        const auto single = static_cast<int64_t>(static_cast<int32_t>(g_BgSingleListAddress)); // sign-extended
        gdl = gfxPutWords(gdl, qzo::kCall, static_cast<uint64_t>(single));
    } else {
        gdl = fogSetRenderFogColor(gdl, 0);
        // In this level room 35 is grouped with the depth 0 rooms in both passes. The draw list
        // itself is changed, so this must come before bgRenderRoomPasses collects the depths.
        if (levelentry_index == 13) {
            for (int i = 0; i < g_BgNumberOfRoomsDrawn && i < BG_ROOM_DRAW_LIST_MAX; ++i)
                if (g_BgRoomDrawList[i].room == 35) {
                    g_BgRoomDrawList[i].depth = 0;
                    break;
                }
        }
        gdl = bgRenderRoomPasses(gdl);
        gdl = bgScissorCurrentPlayerViewDefault(gdl);
        gdl = bgScissorCurrentPlayerViewDefault(gdl);
        gdl = fogRenderClearFogMode(gdl);
    }
    // Replaces the player's matrices used by the passes, so what follows the background starts
    // from the vi projection.
    gdl = gfxPutWords(gdl, qzo::kLoadProjection, gfx_pointer_word(g_viProjectionMatrix));
    return tavoviewGfxPlayerField5cMatrix(gdl);
}
