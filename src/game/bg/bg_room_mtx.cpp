// bg_room_mtx.cpp -- the pool of per-room matrices (room units to world units, relative to the view
// origin) in fixed, float and visibility-compensated forms, their reuse and aging, and the matrix
// command that loads one into a display list.
#include <cstdio>
#include <cstring>

#include "game/bg/bg.h"
#include "game/bg/bg_local.h"
#include "game/gu/gu.h"
#include "game/player/player.h"
#include "platform/boot/crash.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_public.h"

alignas(64) MtxFixed roomMatrices[ROOM_MATRIX_SLOTS];
alignas(64) Mtxf roomMatricesF[ROOM_MATRIX_SLOTS];
alignas(64) Mtxf roomMatricesFVisibilityCompensated[ROOM_MATRIX_SLOTS];
int32_t roomIndices[ROOM_MATRIX_SLOTS];
int32_t roomOwners[ROOM_MATRIX_SLOTS];
uint8_t roomStatusFlags[ROOM_MATRIX_SLOTS];
int32_t roomMatrixBasisValid[ROOM_MATRIX_SLOTS];
float roomMatrixBases[ROOM_MATRIX_SLOTS][3];

namespace {

// Order of last use, for choosing which slot a full pool gives up.
uint64_t s_slotLastUse[ROOM_MATRIX_SLOTS];
uint64_t s_useClock;
// One line until the matrices are reset again.
LogBudget s_fullPoolReported{LogArea::Game, "room_mtx_pool_full", 1};
// Forty lines; room 75's lines print past them.
LogBudget s_traceLines{LogArea::Game, "room_mtx_trace", 40};

// Loaded by effects when no slot could be had: everything it transforms lands on one point, so
// nothing they draw can appear in the wrong place.
const Mtxf s_collapsedMatrix = {{{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 0}, {0, 0, 0, 1}}};

bool validRoom(int32_t room) { return room >= 0 && room < BG_MAX_ROOMS; }

bool slotIsFree(int k) { return roomStatusFlags[k] >= 2 && roomOwners[k] == -1; }

void unlinkSlotRoom(int k) {
    const int32_t held = roomIndices[k];
    if (validRoom(held) && g_BgRoomInfo[held].matrixSlot == k) g_BgRoomInfo[held].matrixSlot = -1;
    roomIndices[k] = -1;
}

const Coord3d& viewOrigin() {
    static const Coord3d zero{};
    const Coord3d* v = currentPlayerGetViewOrigin();
    return v ? *v : zero;
}

// Read for every matrix command: held, not looked up by name each time.

bool fixedForm() {
    const char* fixed = sw::HALVO_FIXED_ROOM_MTX.text();
    const char* flt = sw::HALVO_FLOAT_ROOM_MTX.text();
    return (fixed && fixed[0] != '0') || (flt && flt[0] == '0');
}

bool compensateImpacts() {
    const char* v = sw::HALVO_BULLET_IMPACT_INV_VIS_SCALE.text();
    return !(v && v[0] == '0');
}

void trace(int32_t room, int k, float c, const float origin[3], const Coord3d& view, const Mtxf& m) {
    const int32_t frame = g_frame_count_diag;
    const bool shards = sw::HALVO_TRACE_SHARDS.on() && frame >= 0 && frame <= 1;
    const bool camera = sw::HALVO_TRACE_CAMERA.on() && frame >= 0 && frame <= 3;
    if (!shards && !camera) return;
    if (!s_traceLines.take() && room != 75) return;
    std::fprintf(stderr,
                 "[ROOM-MTX] frame=%d room=%d curRoom=%d mtx=%d owner=%d scale=%.6f roompos=(%.1f,%.1f,%.1f) "
                 "curModel=(%.1f,%.1f,%.1f) trans=(%.1f,%.1f,%.1f)\n",
                 frame, room, currentPlayerGetBaseRoom(), k, roomOwners[k], c, origin[0], origin[1], origin[2], view.x,
                 view.y, view.z, m.m[3][0], m.m[3][1], m.m[3][2]);
}

// A full pool: the slot used longest ago among those not used this frame (a matrix used this frame
// may already sit in the frame's list).
int oldestSlotNotUsedThisFrame() {
    int best = -1;
    for (int k = 0; k < ROOM_MATRIX_SLOTS; ++k) {
        if (roomStatusFlags[k] == 0) continue;
        if (best < 0 || s_slotLastUse[k] < s_slotLastUse[best]) best = k;
    }
    return best;
}

Gfx* writeMatrix(Gfx* gdl, uint32_t w0, const void* matrix) {
    gfx_ptr_token(matrix);
    *gdl = gfxMakeWords(w0, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(matrix)));
    return gdl + 1;
}


} // namespace

void resetRoomState(int32_t slot) {
    if (slot < 0 || slot >= ROOM_MATRIX_SLOTS) return;
    unlinkSlotRoom(slot);
    roomOwners[slot] = -1;
    roomStatusFlags[slot] = 2;
    roomMatrixBasisValid[slot] = 0;
}

void assignRoomIndexToRoomID(int32_t slot, int32_t room) {
    if (slot < 0 || slot >= ROOM_MATRIX_SLOTS || !validRoom(room)) return;
    roomIndices[slot] = room;
    g_BgRoomInfo[room].matrixSlot = int16_t(slot);
}

void removeRoomIndexFromRoomID(int32_t slot) {
    if (slot < 0 || slot >= ROOM_MATRIX_SLOTS) return;
    unlinkSlotRoom(slot);
}

int32_t findAvailableRoomIndex() {
    for (int k = 0; k < ROOM_MATRIX_SLOTS; ++k)
        if (slotIsFree(k)) return k;
    return 0;
}

void invalidateRoomMatrices() {
    for (int k = 0; k < ROOM_MATRIX_SLOTS; ++k) {
        roomIndices[k] = -1;
        roomOwners[k] = -1;
        roomStatusFlags[k] = 2;
        roomMatrixBasisValid[k] = 0;
        s_slotLastUse[k] = 0;
    }
    for (RoomInfo& info : g_BgRoomInfo) info.matrixSlot = -1;
    s_useClock = 0;
}

void initializeRoomData() {
    const int32_t current = get_cur_playernum();
    for (int p = 0; p < getPlayerCount() && p < 4; ++p) {
        set_cur_player(p);
        currentPlayerSetBaseRoom(-1);
    }
    set_cur_player(current);
    invalidateRoomMatrices();
    s_fullPoolReported.restart();
}

void setPlayerRoomField(int32_t room) { currentPlayerSetBaseRoom(room); }

void updateRoomStatusFlags() {
    for (int k = 0; k < ROOM_MATRIX_SLOTS; ++k) {
        // Every slot in use ages, also one built while the player had no base room (owner -1).
        if (slotIsFree(k)) continue;
        roomStatusFlags[k] = uint8_t(roomStatusFlags[k] + 1);
        if (roomStatusFlags[k] >= 2) resetRoomState(k);
    }
}

float* getRoomPositionByIndex(int32_t room) {
    static float none[3];
    if (!validRoom(room) || !ptr_bgdata_room_fileposition_list || room >= g_MaxNumRooms) {
        none[0] = none[1] = none[2] = 0.0f;
        return none;
    }
    return ptr_bgdata_room_fileposition_list[room].origin;
}

void getRoomPositionScaledByIndex(int32_t room, Coord3d* out) {
    const float* o = getRoomPositionByIndex(room);
    out->x = o[0] * room_data_float2;
    out->y = o[1] * room_data_float2;
    out->z = o[2] * room_data_float2;
}

int32_t setupRoomTransformationMatrix(int32_t room) {
    if (!validRoom(room)) return -1;
    RoomInfo& info = g_BgRoomInfo[room];
    const Coord3d& view = viewOrigin();
    const int32_t base = currentPlayerGetBaseRoom();
    int k = info.matrixSlot;
    if (k >= ROOM_MATRIX_SLOTS) k = -1;
    if (k != -1 && roomMatrixBasisValid[k] && roomMatrixBases[k][0] == view.x && roomMatrixBases[k][1] == view.y &&
        roomMatrixBases[k][2] == view.z && roomOwners[k] == base) {
        roomStatusFlags[k] = 0;
        s_slotLastUse[k] = ++s_useClock;
        return k;
    }
    if (k != -1) {
        // The stale matrix may already be in this frame's list: it keeps its slot until it ages out.
        roomMatrixBasisValid[k] = 0;
        roomIndices[k] = -1;
        info.matrixSlot = -1;
    }

    k = -1;
    for (int i = 0; i < ROOM_MATRIX_SLOTS && k < 0; ++i)
        if (slotIsFree(i)) k = i;
    if (k < 0) k = oldestSlotNotUsedThisFrame();
    if (k < 0) {
        if (s_fullPoolReported.take()) {
            std::fprintf(stderr, "[ROOM-MTX] all %d room matrices are in this frame's list: room %d is not drawn\n",
                         ROOM_MATRIX_SLOTS, room);
        }
        return -1;
    }
    unlinkSlotRoom(k);

    info.matrixSlot = int16_t(k);
    roomStatusFlags[k] = 0;
    roomOwners[k] = base;
    roomIndices[k] = room;
    roomMatrixBasisValid[k] = 0;
    s_slotLastUse[k] = ++s_useClock;

    const float c = room_data_float2;
    const float* origin = getRoomPositionByIndex(room);
    Mtxf m{};
    m.m[0][0] = m.m[1][1] = m.m[2][2] = c;
    m.m[3][0] = origin[0] * c - view.x;
    m.m[3][1] = origin[1] * c - view.y;
    m.m[3][2] = origin[2] * c - view.z;
    m.m[3][3] = 1.0f;
    guMtxF2L(&m, &roomMatrices[k]);
    roomMatricesF[k] = m;
    roomMatrixBasisValid[k] = 1;
    roomMatrixBases[k][0] = view.x;
    roomMatrixBases[k][1] = view.y;
    roomMatrixBases[k][2] = view.z;
    trace(room, k, c, origin, view, m);
    return k;
}

Gfx* applyRoomMatrixToDisplayList(Gfx* gdl, int32_t room) {
    const int32_t k = setupRoomTransformationMatrix(room);
    if (k < 0) return writeMatrix(gdl, qzo::kLoadModelviewFloat, &s_collapsedMatrix);
    if (fixedForm()) return writeMatrix(gdl, qzo::kLoadModelview, &roomMatrices[k]);
    return writeMatrix(gdl, qzo::kLoadModelviewFloat, &roomMatricesF[k]);
}

Gfx* applyRoomMatrixToDisplayListForWorldImpact(Gfx* gdl, int32_t room) {
    const float s = bgGetLevelVisibilityScale();
    if (!compensateImpacts() || s == 0.0f || s == 1.0f) return applyRoomMatrixToDisplayList(gdl, room);
    const int32_t k = setupRoomTransformationMatrix(room);
    if (k < 0) return writeMatrix(gdl, qzo::kLoadModelviewFloat, &s_collapsedMatrix);
    Mtxf& out = roomMatricesFVisibilityCompensated[k];
    out = roomMatricesF[k];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c) out.m[r][c] *= 1.0f / s;
    return writeMatrix(gdl, qzo::kLoadModelviewFloat, &out);
}

namespace {

// The slot an address names in one array, -1 outside it.
int slotIn(const void* addr, const void* array) {
    const auto a = reinterpret_cast<uintptr_t>(addr), s = reinterpret_cast<uintptr_t>(array);
    if (a < s || a >= s + ROOM_MATRIX_SLOTS * 64u) return -1;
    return int((a - s) / 64u);
}

int slotOf(const void* addr) {
    int k = slotIn(addr, roomMatrices);
    if (k < 0) k = slotIn(addr, roomMatricesF);
    if (k < 0) k = slotIn(addr, roomMatricesFVisibilityCompensated);
    return k;
}

} // namespace

int roomMatrixContainsAddress(const void* addr) { return slotOf(addr) >= 0 ? 1 : 0; }

int32_t roomMatrixRoomFromAddress(const void* addr) {
    const int k = slotOf(addr);
    return k < 0 ? -1 : roomIndices[k];
}
