// renderer_game.cpp -- the import record of the renderer tests' game.
#include "support/renderer_game.h"

#include <cmath>

#include "renderer/gfx_public.h"

namespace testsupport {

namespace {

// Answers the renderer's imports from one static state object, so a case steers the renderer by
// writing fields. Some imports are small functions that read the object when called; others are
// plain addresses of its fields, which the renderer reads directly. Either way a changed field
// shows at the next read. The room and environment setters below store what they are given, and
// room changes also notify the renderer.
RendererGame s_game;

RendererGame& g() { return s_game; }

int16_t viX() { return g().viX; }
int16_t viY() { return g().viY; }
void zRange(float* pair) {
    pair[0] = g().zNear;
    pair[1] = g().zFar;
}
uint8_t* poolBase() { return g().poolBase; }
size_t poolSize() { return g().poolSize; }

bool texPoolLoadNumber(uint32_t n, GfxTexPoolHit* out) { return g().texPoolLoadNumber && g().texPoolLoadNumber(n, out); }
bool texPoolRegion(uintptr_t addr, uintptr_t* start, uintptr_t* end) {
    // The end is exclusive; with start and end both 0, as after a reset, each address is refused.
    if (addr < g().texPoolStart || addr >= g().texPoolEnd) return false;
    *start = g().texPoolStart;
    *end = g().texPoolEnd;
    return true;
}
const uint16_t* palette(int texturenum, int* count) {
    // A null palette counts as no match, so a count is never reported without entries behind it.
    const bool ours = texturenum == g().paletteTexture && g().palette;
    if (count) *count = ours ? g().paletteCount : 0;
    return ours ? g().palette : nullptr;
}

int32_t roomCount() { return g().roomCount; }
bool roomVertexBuffer(int32_t room, uintptr_t* start, size_t* bytes) {
    // Entry 0 is refused: a roomCount of 3 serves rooms 1 and 2. On false the outputs stay
    // untouched.
    if (!g().rooms || room < 1 || room >= g().roomCount || !g().rooms[room].vertices) return false;
    *start = reinterpret_cast<uintptr_t>(g().rooms[room].vertices);
    *bytes = g().rooms[room].bytes;
    return true;
}
bool roomOrigin(int32_t room, float out[3]) {
    if (!g().rooms || room < 1 || room >= g().roomCount) return false;
    for (int i = 0; i < 3; i++) out[i] = g().rooms[room].origin[i];
    return true;
}
float roomScale() { return g().roomScale; }
float visibilityScale() { return g().visibilityScale; }
void lightDir(float out[3]) {
    for (int i = 0; i < 3; i++) out[i] = g().lightDir[i];
}
bool roomList(int32_t room, int32_t kind, uintptr_t* start, int32_t* bytes) {
    if (!g().rooms || room < 1 || room >= g().roomCount) return false;
    const RendererGameRoom& r = g().rooms[room];
    // A kind other than 1 or 2 leaves the list null and is refused below, whatever n holds.
    const void* list = kind == 1 ? r.primary : kind == 2 ? r.secondary : nullptr;
    const int32_t n = kind == 1 ? r.primaryBytes : r.secondaryBytes;
    if (!list || n <= 0) return false;
    *start = reinterpret_cast<uintptr_t>(list);
    *bytes = n;
    return true;
}
FogCurrentEnvironment* environment() { return g().haveEnvironment ? &g().environment : nullptr; }
Mtxf* worldToScreen() { return g().worldToScreen; }
void* playerProjection() { return g().playerProjection; }
float libraryAcos(float x) { return std::acos(x); }
bool paperMenu() { return g().paperMenu; }
bool frameMenu() { return g().frameMenu; }
const void* shardPool(int32_t* count) {
    *count = g().shardCount;
    return g().shardPool;
}

// Filled by position, so the entries must keep the field order of GfxGameImports; the matrix
// buffers share one type, and two swapped ones would still compile.
const GfxGameImports kImports = {
    viX, viY, zRange,
    poolBase, poolSize,
    texPoolLoadNumber, nullptr, nullptr, nullptr, texPoolRegion, nullptr, nullptr, palette, nullptr,
    &s_game.fontSmallRaw, &s_game.fontLargeRaw,
    // Room matrices are the background's pool alone: none here.
    roomCount, roomVertexBuffer, roomOrigin, roomScale, visibilityScale, lightDir, nullptr, nullptr, roomList,
    &s_game.currentRoom,
    environment, &s_game.fogSkyEnabled,
    &s_game.grade[0], &s_game.grade[1], &s_game.grade[2], &s_game.grade[3], &s_game.grade[4],
    &s_game.currentMenu, &s_game.menuTimer, &s_game.gameMode, paperMenu, frameMenu,
    &s_game.matrixBufferPelkLogo0, &s_game.matrixBufferPelkLogo1, &s_game.matrixBufferPelkLogo2,
    &s_game.matrixBufferGunbarrel0, &s_game.matrixBufferGunbarrel1, &s_game.matrixBufferIntroBackdrop,
    &s_game.matrixBufferIntroTavo,
    worldToScreen, playerProjection,
    nullptr, // no music trace
    libraryAcos,
    nullptr, // no player
    shardPool,
};

} // namespace

RendererGame& rendererGame() { return s_game; }
void rendererGameReset() {
    // Assigned in place, so the field addresses held in kImports stay valid across resets.
    s_game = RendererGame{};
    gfx_room_lists_changed();
}
const GfxGameImports* rendererGameImports() { return &kImports; }

void setRooms(const RendererGameRoom* rooms, int32_t count, float scale) {
    s_game.rooms = rooms;
    // The array is kept by pointer and must outlive its use; without one the count is forced to 0.
    s_game.roomCount = rooms ? count : 0;
    s_game.roomScale = scale;
    gfx_room_lists_changed();
}

void setEnvironment(const FogCurrentEnvironment* env) {
    s_game.haveEnvironment = env != nullptr;
    // Copied, so the caller's record need not live on; after a null the old copy remains, but
    // environment() answers null.
    if (env) s_game.environment = *env;
}

} // namespace testsupport
