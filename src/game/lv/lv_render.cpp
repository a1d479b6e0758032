// lv_render.cpp -- the frame render pass: the frame's preamble, the first-frame room preload, the debug
// background renderer, the title and roomless frames, each view's camera, visibility, view logic and
// drawing in the shuffled order, the closing scissor, the phase trace and the portal debug tool.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "formats/gfx_qzo_words.h"
#include "game/bg/bg.h"
#include "game/boss/boss.h"
#include "game/chr/chr.h"
#include "game/deb/deb.h"
#include "game/deb/debmenu.h"
#include "game/decor/decor.h"
#include "game/fog/fog.h"
#include "game/gu/gu.h"
#include "game/gun/gun.h"
#include "game/joy/joy.h"
#include "game/memp/memp.h"
#include "game/lv/lv.h"
#include "game/lv/lv_menu_hooks.h"
#include "game/obj/obj.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/sky/sky.h"
#include "game/stan/stan.h"
#include "game/tavoview/tavoview.h"
#include "game/vi/vi.h"
#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "platform/input/cont_pad.h"
#include "platform/log/log_budget.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_public.h"

// Writes one frame of the level into a display list and returns the position after the last
// command. lvlRender sets up segments and default modes, loads all the stage's rooms on its first
// frame, and then draws either the title picture or one view per player. Each view sets the
// current player and camera first, then works out room visibility, runs that player's prop and
// pickup logic, and draws rooms, props, effects, weapon and HUD in that order. Game state
// therefore changes during this pass, and moving a step can change play as well as the picture.
// These three counters record uses of the room fallback.
int32_t g_portRoomRenderFallbackTotal = 0;
int32_t g_portRoomRenderFallbackRooms = 0;
int32_t g_portRoomRenderFallbackFrame = -1;

// ---- The two built-in lists the preamble calls ---------------------------------------------------

namespace {
// The value must already stand at its bit position, because only the shift and length are packed
// here: shift 19 with length 1 goes with 0x80000, which is bit 19.
constexpr Gfx othermodeH(uint32_t shift, uint32_t length, uint32_t value) {
    return gfxMakeCommand(G_SETOTHERMODE_H, shift << 8 | length, value);
}
constexpr Gfx othermodeL(uint32_t shift, uint32_t length, uint32_t value) {
    return gfxMakeCommand(G_SETOTHERMODE_L, shift << 8 | length, value);
}

} // namespace

// One cycle, texture level and detail off, perspective-correct bilinear texturing, the shade colour
// and alpha, an opaque surface without alpha compare or dither.
const Gfx dlFastPipelineSetup[LV_FAST_PIPELINE_COMMANDS] = {
    othermodeH(20, 2, 0),
    othermodeH(23, 1, 0x800000),
    othermodeH(16, 1, 0),
    othermodeH(14, 2, 0),
    othermodeH(17, 2, 0),
    othermodeH(19, 1, 0x80000),
    othermodeH(12, 2, 0x2000),
    othermodeH(9, 3, 0xC00),
    gfxMakeWords(qzo::kCombineShade.w0, qzo::kCombineShade.w1),
    othermodeH(8, 1, 0),
    othermodeL(0, 2, 0),
    othermodeL(3, 29, 0x0F0A4000),
    othermodeH(6, 2, 0),
    gfxMakeCommand(G_RDPPIPESYNC),
    gfxMakeCommand(G_ENDDL),
};

// Shade, smooth shading, culling, fog, lighting, texture generation and level of detail off; texturing
// off; z-buffered smooth-shaded geometry.
constexpr uint32_t kGeometryCleared = 0x4 | 0x200 | 0x1000 | 0x2000 | 0x10000 | 0x20000 | 0x40000 | 0x80000 | 0x100000;
// Clearing before setting gives the same modes whatever was on before. 0x205 is 0x200, 0x4 and
// 0x1; the basic list below clears 0x1 as well and sets 0x204, which leaves the z-buffer off.
const Gfx dlZBufferGeometry[LV_ZBUFFER_GEOMETRY_COMMANDS] = {
    gfxMakeCommand(G_CLEARGEOMETRYMODE, 0, kGeometryCleared),
    gfxMakeCommand(G_TEXTURE, 0, 0),
    gfxMakeCommand(G_SETGEOMETRYMODE, 0, 0x205),
    gfxMakeCommand(G_ENDDL),
};

// The same without the z-buffer: what 2D front-end pictures start from.
const Gfx dlBasicGeometry[LV_BASIC_GEOMETRY_COMMANDS] = {
    gfxMakeCommand(G_CLEARGEOMETRYMODE, 0, kGeometryCleared | 0x1),
    gfxMakeCommand(G_TEXTURE, 0, 0),
    gfxMakeCommand(G_SETGEOMETRYMODE, 0, 0x204),
    gfxMakeCommand(G_ENDDL),
};

namespace {

// The registry ignores a range it holds already, so every frame may name them again (tests reset it).
void registerStaticLists() {
    gfx_register_static_pc_dl(dlFastPipelineSetup, sizeof dlFastPipelineSetup);
    gfx_register_static_pc_dl(dlZBufferGeometry, sizeof dlZBufferGeometry);
    gfx_register_static_pc_dl(dlBasicGeometry, sizeof dlBasicGeometry);
}

// The command holds the list's address and not a copy, so the list must stay alive and in place
// until the renderer has run the frame.
Gfx callList(const void* list) { return gfxMakeCommand(G_DL, 0, reinterpret_cast<uintptr_t>(list)); }

// A segment base in a PC list: registered as a pointer token, but written as the full pointer, since
// the renderer takes a segment's word as its base as it stands and a 32-bit token would cut it short.
Gfx moveWordSegment(int segment, const void* base) {
    gfx_ptr_token(base);
    // The offset is four bytes per segment, so segment 14 gives 56, or 0x38.
    return gfxMakeCommand(G_MOVEWORD, uint32_t(segment * 4) << 8 | G_MW_SEGMENT, reinterpret_cast<uintptr_t>(base));
}

// A scissor over (0, 0) .. (width, height) frame pixels in 10.2 fixed point.
Gfx fullFrameScissor(int width, int height) {
    // Counts quarter pixels in 12 bits: 320 becomes 1280, or 0x500. A width or height of 1024
    // would wrap to 0, so both must stay below that.
    const uint32_t x = uint32_t(width * 4) & 0xFFF, y = uint32_t(height * 4) & 0xFFF;
    return gfxMakeCommand(G_SETSCISSOR, 0, x << 12 | y);
}

// ---- Switches -----------------------------------------------------------------------------------

bool verbose() { return sw::HALVO_VERBOSE.on(); }

// ---- Phase trace ----------------------------------------------------------------------------------

// Phase names with the triangle count at the phase's start.
struct Phase {
    const char* name;
    int32_t start;
};
// Triangles the renderer has drawn so far this frame.
int32_t frameTriangles() {
    int32_t tris = 0;
    gfx_get_frame_stats(&tris, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return tris;
}

Phase beginPhase(const char* name) { return Phase{name, frameTriangles()}; }
// Reports the growth since beginPhase: a phase that starts at 1200 triangles and ends at 1500
// prints a delta of 300 and a total of 1500.
void endPhase(const Phase& p) { lvlTracePhasePrintf(p.name, p.start); }

// ---- Room preload -----------------------------------------------------------------------------------

constexpr int32_t kRoomBufferBytes = 262144;

bool traceRoomLoads() { return sw::HALVO_TRACE_PC_ROOM_LOADS.present(); }

// Loads one room's blocks into buffers of its own; false (nothing kept) when the room cannot be drawn.
bool preloadRoom(int32_t room) {
    RoomInfo& info = g_BgRoomInfo[room];
    uint8_t* vertices = static_cast<uint8_t*>(std::malloc(kRoomBufferBytes));
    uint8_t* list = static_cast<uint8_t*>(std::malloc(kRoomBufferBytes));
    // Each load runs only if the step before it succeeded, and a failure becomes -1, so the one
    // test below covers the allocations and both loads.
    const int32_t vertexBytes = vertices && list ? bgLoadRoomVertices(room, vertices, kRoomBufferBytes) : -1;
    const int32_t listBytes = vertexBytes >= 0 ? bgLoadRoomPrimaryDl(room, list, kRoomBufferBytes) : -1;
    if (vertexBytes < 0 || listBytes < 0) {
        std::free(vertices);
        std::free(list);
        // The loaders have stored their results in the room's record, so these fields must be
        // wiped together with the freed buffers, or they would point at released memory.
        info.vertices = info.primaryList = nullptr;
        info.vertexBytes = info.primaryBytes = 0;
        return false;
    }
    // Registers the bytes really loaded, not the size of the whole buffer.
    gfx_register_qzo_dl_region(list, size_t(listBytes));
    gfx_register_qzo_dl_region(vertices, size_t(vertexBytes));

    uint8_t* secondary = nullptr;
    if (info.secondaryBlockSize > 0) {
        secondary = static_cast<uint8_t*>(std::malloc(kRoomBufferBytes));
        const int32_t n = secondary ? bgLoadRoomSecondaryDl(room, secondary, kRoomBufferBytes) : -1;
        // A missing secondary list does not fail the room: it is kept and drawn with its primary
        // list alone.
        if (n < 0) {
            std::free(secondary);
            secondary = nullptr;
            info.secondaryList = nullptr;
            info.secondaryBytes = 0;
        } else {
            gfx_register_qzo_dl_region(secondary, size_t(n));
        }
    } else {
        info.secondaryList = nullptr;
        info.secondaryBytes = 0;
    }

    if (traceRoomLoads())
        std::fprintf(stderr,
                     "[PC-ROOM-LOAD] room=%d vtx_buf=%p stored_vtx=%p vtx_size=0x%X dl_buf=%p stored_dl=%p dl_size=0x%X "
                     "sec_buf=%p stored_sec=%p sec_size=0x%X model=%d\n",
                     room, static_cast<void*>(vertices), static_cast<void*>(info.vertices), uint32_t(info.vertexBytes),
                     static_cast<void*>(list), static_cast<void*>(info.primaryList), uint32_t(info.primaryBytes),
                     static_cast<void*>(secondary), static_cast<void*>(info.secondaryList),
                     uint32_t(info.secondaryBytes), int(info.loaded));

    info.loaded = 1;
    gfx_room_lists_changed();
    lf_populate_room_lightfixtures(room);
    redarken_lights_in_room(room);
    bgEnsureRoomBatchTable(room);
    // Ownership of the buffers passes to this table. There is no bounds check here, so the caller
    // must make sure that a slot is free, as preloadRooms does.
    pc_room_allocs[pc_num_loaded_rooms++] = PcRoomAlloc{room, {vertices, list, secondary}};
    return true;
}

// Puts the fly camera at the first listed room that has a primary list, 50 units up.
void placeFlyCameraAtARoom() {
    static constexpr int32_t kRooms[] = {55, 60, 70, 80, 40, 30, 20, 10, 1};
    // The order of the list is the order of preference. A stage with g_MaxNumRooms of 45 passes
    // over 55, 60, 70 and 80 and tries 40 first. If no room fits, the camera stays where it is.
    for (int32_t room : kRooms) {
        if (g_MaxNumRooms <= room || !ptr_bgdata_room_fileposition_list) continue;
        const BgRoomEntry& e = ptr_bgdata_room_fileposition_list[room];
        if (e.primaryBlock == 0) continue;
        g_pcCamX = e.origin[0];
        g_pcCamY = e.origin[1] + 50.0f;
        g_pcCamZ = e.origin[2];
        return;
    }
}

void preloadRooms(int32_t stage) {
    // The fog environment has to be loaded before the rooms, because the lists are rewritten at
    // the end only if the fog is enabled by then.
    if (!g_FogSkyIsEnabled) {
        if (verbose())
            std::printf("[LVL_FOG_FIX] pre: g_FogSkyIsEnabled=%d stage=%d g_CurrentStageToLoad=%d\n", g_FogSkyIsEnabled,
                        stage, g_CurrentStageToLoad);
        fogLoadLevelEnvironment(bossGetStageNum(), 0);
        if (verbose()) std::printf("[LVL_FOG_FIX] post: g_FogSkyIsEnabled=%d\n", g_FogSkyIsEnabled);
    }

    int32_t loadedNow = 0;
    // Room 0 is never loaded; the numbers start at 1.
    for (int32_t room = 1; room < g_MaxNumRooms && room < BG_MAX_ROOMS; ++room) {
        const RoomInfo& info = g_BgRoomInfo[room];
        if (info.vertexBlockSize == 0 || info.primaryBlockSize == 0) continue;
        // At most 149 rooms exist, so the cap is a guard rather than a limit a stage meets.
        if (pc_num_loaded_rooms >= LV_PC_ROOM_ALLOCS) {
            std::fprintf(stderr, "[PC-BG] WARNING: hit %d-room cap, room %d skipped\n", LV_PC_ROOM_ALLOCS, room);
            continue;
        }
        if (preloadRoom(room)) ++loadedNow;
    }

    if (g_pcDebugFlyCamera && loadedNow > 0) placeFlyCameraAtARoom();

    // Works on the rooms that did load, after all of them are in, and changes their lists in place
    // between the given start and end.
    if (g_FogSkyIsEnabled) {
        for (int32_t i = 0; i < pc_num_loaded_rooms; ++i) {
            const RoomInfo& info = g_BgRoomInfo[pc_room_allocs[i].room];
            if (info.primaryList) bgLoadFromDynamicCCRMLUT(info.primaryList, info.primaryList + info.primaryBytes, 1);
            if (info.secondaryList)
                bgLoadFromDynamicCCRMLUT(info.secondaryList, info.secondaryList + info.secondaryBytes, 5);
        }
        if (verbose()) std::printf("[LVL_FOG_REWRITE] Applied fog LUT to %d rooms\n", pc_num_loaded_rooms);
    }
    // Set even if no room could be loaded, otherwise lvlRender would try the whole preload again
    // on every frame.
    pc_rooms_loaded = 1;
}

// ---- Debug background renderer ----------------------------------------------------------------------

constexpr int kDebugViewW = 640, kDebugViewH = 480;
constexpr float kDebugCullSquared = 100000000.0f; // 10,000 units
// Scale and centre are half the view's size in quarter pixels: 640 / 2 * 4 is 1280, the same as 2
// * 640.
alignas(16) int16_t s_debugViewport[8] = {2 * kDebugViewW, 2 * kDebugViewH, 511, 0,
                                          2 * kDebugViewW, 2 * kDebugViewH, 511, 0};
Mtxf s_debugProjection, s_debugLookAt, s_debugWorldToScreen;
// Each drawn room needs a matrix of its own, because the commands keep pointers that are read when
// the list runs. A shared one would put every room at the last room's place.
Mtxf s_debugRoomMatrices[LV_PC_ROOM_ALLOCS];
uint16_t s_debugPerspNorm = 0;
// The room summary prints in the first three frames of the debug view.
LogBudget s_debugFrames{LogArea::Game, "rooms_debug_view", 3};
int32_t s_debugLastTris = 0;

Gfx matrixCommand(uint32_t w0, const void* m) {
    gfx_ptr_token(m);
    return gfxMakeWords(w0, reinterpret_cast<uintptr_t>(m));
}

Gfx* debugBackground(Gfx* g) {
    const int width = viGetX(), height = viGetY();
    gfx_ptr_token(s_debugViewport);
    *g++ = gfxMakeWords(qzo::kViewport, reinterpret_cast<uintptr_t>(s_debugViewport));
    *g++ = fullFrameScissor(width, height);
    guPerspectiveF(&s_debugProjection, &s_debugPerspNorm, viGetFovY(), float(kDebugViewW) / kDebugViewH, 10.0f,
                   20000.0f, 1.0f);
    *g++ = matrixCommand(qzo::kLoadProjectionFloat, &s_debugProjection); // projection, load, floats

    const float scale = get_room_data_float1();
    // The camera is divided by the room scale so that it can be compared with the room origins. At
    // scale 0.5 a camera x of 100 becomes 200; a scale of 0.001 or less, negative ones included,
    // counts as 1.
    const float div = scale > 0.001f ? scale : 1.0f;
    const Coord3d eye{g_pcCamX / div, g_pcCamY / div, g_pcCamZ / div};
    const float cp = std::cos(g_pcCamPitch);
    // Yaw 0 and pitch 0 look along negative z, (0, 0, -1); a positive pitch looks up.
    const Coord3d look{-std::sin(g_pcCamYaw) * cp, std::sin(g_pcCamPitch), -std::cos(g_pcCamYaw) * cp};
    // The look-at is built at the origin: rooms are translated relative to the camera, then turned
    // by it.
    guLookAtF(&s_debugLookAt, 0, 0, 0, look.x, look.y, look.z, 0, 1, 0);

    const FogCurrentEnvironment* env = fogGetCurrentEnvironmentp();
    if (g_FogSkyIsEnabled && env) {
        uint8_t r = env->fogR, gr = env->fogG, b = env->fogB;
        // Pure black is taken to mean that no colour is set, and a grey-blue is used in its place.
        if (r == 0 && gr == 0 && b == 0) r = 100, gr = 120, b = 140;
        *g++ = gfxMakeCommand(G_SETFOGCOLOR, 0, uint32_t(r) << 24 | uint32_t(gr) << 16 | uint32_t(b) << 8 | 0xFF);
        *g++ = gfxMakeCommand(G_MOVEWORD, G_MW_FOG, 0x0500FC00u);
    } else {
        *g++ = gfxMakeCommand(G_CLEARGEOMETRYMODE, 0, 0x10000);
    }

    int32_t rendered = 0;
    for (int32_t i = 0; i < pc_num_loaded_rooms && rendered < LV_PC_ROOM_ALLOCS; ++i) {
        const int32_t room = pc_room_allocs[i].room;
        float origin[3];
        if (!bgRoomOrigin(room, origin)) continue;
        const float dx = origin[0] - eye.x, dy = origin[1] - eye.y, dz = origin[2] - eye.z;
        if (dx * dx + dy * dy + dz * dz > kDebugCullSquared) continue;
        const RoomInfo& info = g_BgRoomInfo[room];
        Mtxf toCamera;
        guTranslateF(&toCamera, dx, dy, dz);
        // The index counts drawn rooms, not loaded ones, and the loop's condition keeps it inside
        // the array.
        Mtxf& m = s_debugRoomMatrices[rendered++];
        matrix_4x4_multiply(&s_debugLookAt, &toCamera, &m); // translated first, then turned
        *g++ = matrixCommand(qzo::kLoadModelviewFloat, &m); // modelview, load, floats
        // The table entry takes effect at once, and the command does so when the list runs. Both
        // have to come before the room's lists, because each room has its own vertex buffer.
        gfx_segment_table[14] = reinterpret_cast<uintptr_t>(info.vertices);
        *g++ = moveWordSegment(14, info.vertices);
        if (info.primaryList) *g++ = callList(info.primaryList);
        if (info.secondaryList) *g++ = callList(info.secondaryList);
    }
    // Taken before the verbose test, so the budget counts frames and not printed lines: turning
    // verbose on later does not bring the summary back.
    const bool earlyFrame = s_debugFrames.take();
    if (verbose() && earlyFrame)
        std::printf("[ROOMS] loaded=%d rendered=%d cull_r=%.0f cam_stan=(%.1f,%.1f,%.1f)\n", pc_num_loaded_rooms, rendered,
                    std::sqrt(kDebugCullSquared), eye.x, eye.y, eye.z);
    if (sw::HALVO_TRACE_PC_BG_TRIS.present()) {
        const int32_t tris = frameTriangles();
        std::fprintf(stderr, "[PC-BG-TRIS] frame=%d rendered=%d delta=%d total=%d cam_stan=(%.1f,%.1f,%.1f)\n",
                     g_frame_count_diag, rendered, tris - s_debugLastTris, tris, eye.x, eye.y, eye.z);
        s_debugLastTris = tris;
    }

    // Unlike the look-at used for drawing, this one includes the eye position, since points handed
    // to the resulting matrix are not already relative to the camera.
    Mtxf view;
    guLookAtF(&view, eye.x, eye.y, eye.z, eye.x + look.x, eye.y + look.y, eye.z + look.z, 0, 1, 0);
    matrix_4x4_multiply(&s_debugProjection, &view, &s_debugWorldToScreen); // the view applied first
    currentPlayerSetMatrix10CC(&s_debugWorldToScreen);
    // Marks all loaded rooms, including those the distance test above left out.
    for (int32_t i = 0; i < pc_num_loaded_rooms; ++i) g_BgRoomInfo[pc_room_allocs[i].room].rendered = 1;
    return g;
}

// ---- One view -------------------------------------------------------------------------------------

bool traceFov() { return sw::HALVO_TRACE_FOV.present(); }
bool debugSwitch() { return sw::HALVO_DEBUG.present(); }

// Ten lines: the first three, then one every 120th frame.
LogBudget s_posSyncLines{LogArea::Game, "lvl_pos_sync", 10};

// The player's collision position takes the prop's x and z; its height is the player's own.
void syncPosition() {
    PropRecord* prop = currentPlayerGetProp();
    if (!prop) return;
    Coord3d* col = currentPlayerGetCollisionPos();
    // Kept for the log line only; the position itself has no use for the old values.
    const float beforeX = col->x, beforeZ = col->z;
    col->x = prop->pos.x;
    col->z = prop->pos.z;
    if (!debugSwitch() || !s_posSyncLines.left()) return;
    if (s_posSyncLines.printed() < 3 || g_frame_count_diag % 120 == 0) {
        s_posSyncLines.take();
        std::printf("[LVL_POS_SYNC] f=%d prop=(%.1f,%.1f,%.1f) colpos=(%.1f,%.1f) pos_after=(%.1f,%.1f)\n",
                    g_frame_count_diag, prop->pos.x, prop->pos.y, prop->pos.z, beforeX, beforeZ, col->x, col->z);
    }
}

LogBudget s_fallbackLines{LogArea::Game, "room_render_fallback", 8};
LogBudget s_preRoomLines{LogArea::Game, "pre_room", 2};

// No room marked rendered while rooms are loaded: the player's room and its neighbours are drawn.
void roomRenderFallback() {
    if (pc_num_loaded_rooms <= 0) return;
    // One marked room is enough to leave the visibility result alone, so the fallback acts only
    // when the whole view would be without rooms.
    for (int32_t r = 1; r < g_MaxNumRooms && r < BG_MAX_ROOMS; ++r)
        if (g_BgRoomInfo[r].rendered) return;
    const int32_t room = tavoviewGetCurrentPlayersRoom() & 0xFF;
    const int32_t marked = bgMarkRoomAndPortalNeighborsRendered(room);
    ++g_portRoomRenderFallbackTotal;
    g_portRoomRenderFallbackRooms = marked;
    g_portRoomRenderFallbackFrame = g_frame_count_diag;
    if (s_fallbackLines.take()) {
        std::fprintf(stderr,
                     "[ROOM_RENDER_FALLBACK] frame=%d room=%d marked %d rooms rendered (current+portal-neighbors)\n",
                     g_frame_count_diag, room, marked);
    }
}

// The prop tick, aim, shots, the use button and pickups of the current view.
void viewLogic() {
    // Runs after room visibility has been settled for this view and works on the current player,
    // so it happens once per view in each frame.
    determing_type_of_object_and_detection();
    chraiUpdateOnscreenPropCount();
    chrpropUpdateAutoaimTarget();
    chraiCheckUseHeldItems();
    // The interaction is tried only when the button was pressed, and both hands reload only when
    // it returns 1, so a press used on an object that gives another result does not reload.
    if (tavo_pressed_reload_activate() && tavo_interact_object() == 1) {
        attempt_reload_item_in_hand(0);
        attempt_reload_item_in_hand(1);
    }
    propsCollectPickups();
}

// Registers the commands written between two list positions under a class and returns the end, so
// callers can assign it straight back. Callers pass g and the result of a pass in one call; g
// itself changes only afterwards, so start is still the old position.
Gfx* drawClass(int32_t cls, Gfx* start, Gfx* end) {
    gfx_register_draw_class_dl_range(cls, start, end);
    return end;
}

// The tile overlays name up to three tiles by the command line's "-stanshow_" tokens; their
// highlight hooks draw nothing here.
void tileOverlays() {
    for (int n = 1; n <= 3; ++n)
        if (const char* name = tokenFind(n, "-stanshow_")) stanMatchTileName(name);
}

Gfx* renderView(Gfx* g, int32_t player) {
    // Must come first: the view size, field of view, camera and logic below are all read for the
    // current player.
    set_cur_player(player);
    int16_t w = 0, h = 0, left = 0, top = 0;
    playerGetCurrentView(&w, &h, &left, &top);
    viSetViewSize(w, h);
    viSetViewPosition(left, top);
    const float playerFovY = playerGetCurrentFovY();
    // The player's own field of view goes through the cutscene check, so the value in use can
    // differ from it; the trace prints both.
    viSetFovY(tavoviewResolveCutsceneFovY(playerFovY));
    viSetAspect(playerGetCurrentAspect());
    if (traceFov())
        std::fprintf(stderr, "[FOV] frame=%d source=lvlRender player=%d player_fovy=%.6f vi_fovy=%.6f aspect=%.6f\n",
                     g_frame_count_diag, player, playerFovY, viGetFovY(), playerGetCurrentAspect());

    Phase p = beginPhase("video_related_F");
    g = viEmitViewportAndProjection(g);
    endPhase(p);

    const int32_t raster = get_debug_render_raster();
    // The raster value chooses the camera: 0 applies the debug camera and 2 the player's own,
    // which is also the only case that draws the weapon and maybe_mp_interface further down.
    if (raster == 0) g = debugCameraApplyView(g);
    // View 1's standing-tile viewer camera emits nothing.

    syncPosition();

    if (raster == 2) {
        p = beginPhase("sub_GAME_7F087A08");
        g = tavoviewUpdateCamera(g);
        endPhase(p);
    }

    p = beginPhase("viSetupScreensForNumPlayers");
    g = viSetupScreensForNumPlayers(g);
    endPhase(p);
    p = beginPhase("skyRender");
    g = skyRender(g);
    endPhase(p);

    // Visibility needs the camera set above, and the fallback needs the visibility result, so
    // these two stay in this order and ahead of the drawing.
    bgRoomVisibilityRelated();
    roomRenderFallback();

    viewLogic();

    p = beginPhase("bgLevelRender");
    g = drawClass(GFX_DRAW_CLASS_ROOM, g, bgLevelRender(g));
    endPhase(p);
    g = decorRender(g);
    debugDumpExecute();
    debugDumpOverlayTick();

    if (get_debug_portal_flag()) g = lvlPortalDebug(g);
    if (get_debug_stan_problems_flag() || get_debug_stanhit_flag() || get_debug_stanregion_flag()) tileOverlays();

    setanimationdebugflag(getDebugMode() == 8 ? 1 : 0);

    p = beginPhase("chrpropPass");
    g = drawClass(GFX_DRAW_CLASS_CHRPROP, g, chrobjRenderGunfireFlashes(g));
    endPhase(p);
    // Remembers where the effects start, because the sparks and the window pieces are registered
    // as one range, once by class and once by name.
    Gfx* effects = g;
    g = render_bullet_sparks_and_dust_clouds(g, 1);
    g = render_shattered_window_pieces(g);
    gfx_register_draw_class_dl_range(GFX_DRAW_CLASS_EFFECT, effects, g);
    gfx_register_effect_dl_range("glass_shards", effects, g);
    p = beginPhase("flyingParticles");
    g = drawClass(GFX_DRAW_CLASS_EFFECT, g, explosionRenderFlyingParticles(g));
    endPhase(p);

    // Checked in every view, so the ammunition is filled up again each frame while the cheat is
    // on.
    if (cheatIsActive(11)) set_max_ammo_for_cur_player();

    Gfx* hud = g;
    if (raster == 2) {
        *g++ = matrixCommand(qzo::kLoadProjection, g_viProjectionMatrix);
        g = tavoviewGfxPlayerField5cMatrix(g);
        // The range is closed before maybe_mp_interface, so that its commands are not counted as
        // weapon drawing.
        gfx_register_draw_class_dl_range(GFX_DRAW_CLASS_WEAPON, hud, g);
        g = maybe_mp_interface(g);
    } else {
        g = drawClass(GFX_DRAW_CLASS_WEAPON, hud, tavoviewRemovedRenderHook(g));
    }

    // Without a front end the hook returns the list unchanged, and the registered range is empty.
    return drawClass(GFX_DRAW_CLASS_HUD, g, lvMenuHooks().mp_watch_menu_display(g));
}

// ---- Portal debug tool state ----------------------------------------------------------------------

int32_t s_selectedPortal = 0;
// Index 0 is the newest reading of the A button and index 4 the oldest, one per draw call of
// lvlPortalDebug.
uint8_t s_aHistory[5] = {};

} // namespace

// ---- The pass -------------------------------------------------------------------------------------------

Gfx* lvlRender(Gfx* gdl) {
    registerStaticLists();
    Gfx* g = gdl;
    const int32_t stage = g_CurrentStageToLoad;

    // 1. Segments 0 and 1, then the pipeline and geometry defaults.
    *g++ = moveWordSegment(0, nullptr);
    *g++ = moveWordSegment(1, g_lvFontDisplayList);
    // The table is filled here as well as by the commands, so the segments resolve now and not
    // just when the list runs.
    gfx_segment_table[0] = 0;
    gfx_segment_table[1] = reinterpret_cast<uintptr_t>(g_lvFontDisplayList);
    *g++ = callList(dlFastPipelineSetup);
    *g++ = callList(dlZBufferGeometry);

    // 2.
    if (verbose() && s_preRoomLines.take()) {
        std::printf("[PRE_ROOM] stage=%d title=%d maxrooms=%d loaded=%d fogEnabled=%d\n", stage, LV_TITLE_STAGE,
                    g_MaxNumRooms, pc_rooms_loaded, g_FogSkyIsEnabled);
    }

    // 3.
    if (stage != LV_TITLE_STAGE && g_MaxNumRooms > 0 && pc_rooms_loaded == 0) preloadRooms(stage);

    // 4.
    if (sw::HALVO_PC_BG_RENDERER.present()) g = debugBackground(g);

    // 5.
    if (g_pcDebugFlyCamera) determing_type_of_object_and_detection();

    // The title has one picture for the whole screen, so it skips the player loop and takes a
    // full-frame scissor of its own before the menu draws.
    if (stage == LV_TITLE_STAGE) {
        // 6.
        g = viClearZBufCurrentPlayer(g);
        g = viEmitViewportAndProjection(g);
        *g++ = fullFrameScissor(viGetX(), viGetY());
        g = lvMenuHooks().menu_jump_constructor_handler(g);
    } else if (g_MaxNumRooms > 0) {
        // 8. Clip ratio 2.
        *g++ = gfxMakeCommand(G_MOVEWORD, 0x04 << 8 | 0x04, 2);
        *g++ = gfxMakeCommand(G_MOVEWORD, 0x0C << 8 | 0x04, 2);
        *g++ = gfxMakeCommand(G_MOVEWORD, 0x14 << 8 | 0x04, 0xFFFE);
        *g++ = gfxMakeCommand(G_MOVEWORD, 0x1C << 8 | 0x04, 0xFFFE);
        // Each view goes on writing where the last one stopped, in the shuffled order, so no code
        // may rely on player 0 being drawn first.
        const int players = getPlayerCount();
        for (int i = 0; i < players; ++i) g = renderView(g, get_nth_player_from_shuffled(i));
    }
    // 7. A stage without rooms draws no view.

    // 9.
    *g++ = fullFrameScissor(viGetX(), viGetY());
    // No end command is written here; the caller goes on from this position and has to close the
    // list.
    return g;
}

void lvlTracePhasePrintf(const char* phase, int32_t trianglesAtStart) {
    if (!sw::HALVO_TRACE_FRAME_PHASES.present()) return;
    const int32_t after = sw::HALVO_TRACE_FRAME_PHASES_AFTER_FRAME.integer(0);
    // Frames before the chosen one print nothing; the default of 0 traces from the start.
    if (g_frame_count_diag < after) return;
    const int32_t tris = frameTriangles();
    std::fprintf(stderr, "[FRAME-PHASE] frame=%d phase=%s delta=%d total=%d\n", g_frame_count_diag, phase,
                 tris - trianglesAtStart, tris);
    // Flushed at once, so the last finished phase is on record even if the next one stops the
    // program.
    std::fflush(stderr);
}

// Does two jobs, chosen by its argument. With a list it follows the A button and returns that list
// unchanged; with null it reads the pads, edits the selected portal and returns null.
Gfx* lvlPortalDebug(Gfx* gdl) {
    if (gdl) {
        // Draw phase: the highlight hooks draw nothing; the A button's changes blink the world.
        const bool held = (joyGetButtons(0, CONT_A) | joyGetButtons(1, CONT_A)) != 0;
        // Moves from the old end to the new, so that no reading is overwritten before it has been
        // copied.
        for (int i = 4; i > 0; --i) s_aHistory[i] = s_aHistory[i - 1];
        s_aHistory[0] = held ? 1 : 0;
        if (s_aHistory[0] != s_aHistory[1]) g_DrawWorldFlag = !g_DrawWorldFlag;
        // The same change reaches this pair three calls later and flips the flag back. A press
        // seen at call 10 flips it at 10 and again at 13, and letting go does the same.
        if (s_aHistory[3] != s_aHistory[4]) g_DrawWorldFlag = !g_DrawWorldFlag;
        return gdl;
    }
    // Without portals the clamp below would give index -1, so the tool stops here.
    if (g_NumBgPortals <= 0 || !g_BgPortals) return nullptr;
    auto pressed = [](uint16_t mask) {
        return (joyGetButtonsPressedThisFrame(0, mask) | joyGetButtonsPressedThisFrame(1, mask)) != 0;
    };
    // True when either of the two controllers holds the button; it does not need both.
    auto heldBoth = [](uint16_t mask) { return (joyGetButtons(0, mask) | joyGetButtons(1, mask)) != 0; };
    if (pressed(CONT_DPAD_LEFT) && s_selectedPortal > 0) --s_selectedPortal;
    if (pressed(CONT_DPAD_RIGHT)) ++s_selectedPortal;
    // Also corrects a selection kept from a stage with more portals: 12 becomes 7 when there are
    // 8.
    if (s_selectedPortal >= g_NumBgPortals) s_selectedPortal = g_NumBgPortals - 1;
    uint8_t& control = g_BgPortals[s_selectedPortal].control;
    const bool r = heldBoth(CONT_R), l = heldBoth(CONT_L);
    const bool down = pressed(CONT_DPAD_DOWN), up = pressed(CONT_DPAD_UP);
    if (r && l) {
        // Reads controller 0 alone, unlike the other edits, which take either pad.
        if (joyGetButtonsPressedThisFrame(0, CONT_DPAD_DOWN)) bgSwapConnectedRooms(s_selectedPortal);
    } else if (r) {
        // With R held, down sets bit 0 and up clears it; bit 1 is not touched.
        if (down && !(control & 1)) control |= 1;
        if (up && (control & 1)) control &= uint8_t(~1);
    } else if (l) {
        // With L held, down clears both low bits but only if bit 1 is set: 3 becomes 0, while 1
        // stays 1. Up sets bit 1 and leaves bit 0 as it was.
        if (down && (control & 2)) control &= uint8_t(~3);
        if (up && !(control & 2)) control |= 2;
    } else {
        if (down) bgDecrementPortalMargin(s_selectedPortal);
        if (up) bgIncrementPortalMargin(s_selectedPortal);
    }
    return nullptr;
}
