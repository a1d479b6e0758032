// gfx_game.cpp -- the game's import record as the renderer holds it, and the answers of no game.
#include "renderer/gfx_game.h"
#include "renderer/gfx_public.h"

#include <cmath>

namespace {

// Holds the single table of game functions and variables that the renderer reads, with a fallback
// for each entry so that callers need no null test on the entry itself. gfx_game starts as a copy
// of kNoGame; gfx_game_set either restores that copy or merges a given record with it, entry by
// entry. Fallbacks answer zero, false, null or -1, and 1.0 for scales and grades. Variables are
// held by address, so a read through the table sees the game's current value.
int16_t noSize() { return 0; }
// There is no result to test, so the pair is written even without a game; a caller would otherwise
// read uninitialised floats.
void noZRange(float* pair) { pair[0] = pair[1] = 0.0f; }
uint8_t* noPool() { return nullptr; }
size_t noPoolSize() { return 0; }
// False leaves the output record unwritten, so callers must test the result before reading it. The
// other bool fallbacks with output pointers work the same way.
bool noTexture(uint32_t, GfxTexPoolHit*) { return false; }
bool noRange(uintptr_t*, uintptr_t*) { return false; }
uintptr_t noLow32(uint32_t) { return 0; }
bool noRegion(uintptr_t, uintptr_t*, uintptr_t*) { return false; }
bool noCursors(const void**, uintptr_t*, uintptr_t*, uintptr_t*, uintptr_t*) { return false; }
bool noPlacement(int, uint8_t*, uint8_t*) { return false; }
// Emptiness is reported twice, by the null pointer and by a count of 0, so a loop over the count
// runs no steps. The count pointer itself may be null.
const uint16_t* noPalette(int, int* count) {
    if (count) *count = 0;
    return nullptr;
}
void noDump(FILE*) {}
// The table holds the address of this pointer, so one dereference is valid and yields null.
// s_noMatrix works the same way.
uint8_t* const s_noFont = nullptr;
int32_t noRooms() { return 0; }
bool noRoomBuffer(int32_t, uintptr_t*, size_t*) { return false; }
bool noRoomOrigin(int32_t, float*) { return false; }
float unitScale() { return 1.0f; }
// A unit vector along z rather than zeros, so a caller that normalises it does not divide by zero.
void upLight(float out[3]) {
    out[0] = out[1] = 0.0f;
    out[2] = 1.0f;
}
int noRoomMatrix(const void*) { return 0; }
int32_t noRoomOfMatrix(const void*) { return -1; }
bool noRoomList(int32_t, int32_t, uintptr_t*, int32_t*) { return false; }
// Null makes fogFromEnvironment in the frame driver return early and leave the fog state alone.
FogCurrentEnvironment* noEnvironment() { return nullptr; }
const int32_t s_noFogSky = 0;
const int32_t s_noRoom = -1;
const float s_neutralGrade = 1.0f;
const int32_t s_noMenu = -1;
const int32_t s_noMenuTimer = 0;
const int32_t s_noGameMode = -1;
void* const s_noMatrix = nullptr;
bool noMenuFlag() { return false; }
Mtxf* noCamera() { return nullptr; }
void* noPlayerMatrix() { return nullptr; }
void noTick() {}
// Without the game's table only the library's arc cosine is at hand.
float libraryAcos(float x) { return std::acos(x); }
bool noPlayer(int32_t*, float*) { return false; }
const void* noShards(int32_t* count) {
    if (count) *count = 0;
    return nullptr;
}

// The initialiser is positional and must follow the member order of GfxGameImports. Swapping two
// entries of one type, such as &s_noMenu and &s_noGameMode, still compiles. An entry missing at
// the end would be null and break the rule that every member is set.
constexpr GfxGameImports kNoGame = {
    noSize, noSize, noZRange,
    noPool, noPoolSize,
    noTexture, noTexture, noRange, noLow32, noRegion, noCursors, noPlacement, noPalette, noDump,
    &s_noFont, &s_noFont,
    noRooms, noRoomBuffer, noRoomOrigin, unitScale, unitScale, upLight, noRoomMatrix, noRoomOfMatrix, noRoomList,
    &s_noRoom,
    noEnvironment, &s_noFogSky,
    &s_neutralGrade, &s_neutralGrade, &s_neutralGrade, &s_neutralGrade, &s_neutralGrade,
    &s_noMenu, &s_noMenuTimer, &s_noGameMode, noMenuFlag, noMenuFlag,
    &s_noMatrix, &s_noMatrix, &s_noMatrix, &s_noMatrix, &s_noMatrix, &s_noMatrix, &s_noMatrix,
    noCamera, noPlayerMatrix,
    noTick,
    libraryAcos,
    noPlayer,
    noShards,
};

// Works for function and data pointers alike. T is deduced from all three arguments, so mixing
// entries of different types does not compile, while mixing two of the same type does.
template <typename T>
void take(T& slot, T given, T fallback) {
    slot = given ? given : fallback;
}

} // namespace

GfxGameImports gfx_game = kNoGame;

// Entries left null fall back to kNoGame, not to the previous record: a function given in one call
// and null in the next is back to its fallback. The record's pointers are copied, so the record
// may go away afterwards, but the variables it points to must outlive their use here.
void gfx_game_set(const GfxGameImports* game) {
    gfx_room_lists_changed(); // another game answers for the rooms
    if (!game) {
        gfx_game = kNoGame;
        return;
    }
    const GfxGameImports& g = *game;
    const GfxGameImports& d = kNoGame;
    GfxGameImports& s = gfx_game;
    // Each line names one member three times. A new member needs a line here as well as an entry
    // in kNoGame; without the line, the game's value for it would be silently ignored.
    take(s.viGetX, g.viGetX, d.viGetX);
    take(s.viGetY, g.viGetY, d.viGetY);
    take(s.viGetZRange, g.viGetZRange, d.viGetZRange);
    take(s.mempPoolBase, g.mempPoolBase, d.mempPoolBase);
    take(s.mempPoolSize, g.mempPoolSize, d.mempPoolSize);
    take(s.gfx_texpool_load_number, g.gfx_texpool_load_number, d.gfx_texpool_load_number);
    take(s.gfx_texpool_find_number, g.gfx_texpool_find_number, d.gfx_texpool_find_number);
    take(s.gfx_texpool_range, g.gfx_texpool_range, d.gfx_texpool_range);
    take(s.gfx_texpool_find_low32, g.gfx_texpool_find_low32, d.gfx_texpool_find_low32);
    take(s.gfx_texpool_region_of, g.gfx_texpool_region_of, d.gfx_texpool_region_of);
    take(s.gfx_texpool_cursors, g.gfx_texpool_cursors, d.gfx_texpool_cursors);
    take(s.gfx_textable_placement, g.gfx_textable_placement, d.gfx_textable_placement);
    take(s.texGetPalette, g.texGetPalette, d.texGetPalette);
    take(s.texDebugDumpRecentFireEvents, g.texDebugDumpRecentFireEvents, d.texDebugDumpRecentFireEvents);
    take(s.ptrFontSmallRaw, g.ptrFontSmallRaw, d.ptrFontSmallRaw);
    take(s.ptrFontLargeRaw, g.ptrFontLargeRaw, d.ptrFontLargeRaw);
    take(s.bgRoomCount, g.bgRoomCount, d.bgRoomCount);
    take(s.bgRoomVertexBuffer, g.bgRoomVertexBuffer, d.bgRoomVertexBuffer);
    take(s.bgRoomOrigin, g.bgRoomOrigin, d.bgRoomOrigin);
    take(s.get_room_data_float2, g.get_room_data_float2, d.get_room_data_float2);
    take(s.bgGetLevelVisibilityScale, g.bgGetLevelVisibilityScale, d.bgGetLevelVisibilityScale);
    take(s.bgGetGlobalLightDir, g.bgGetGlobalLightDir, d.bgGetGlobalLightDir);
    take(s.roomMatrixContainsAddress, g.roomMatrixContainsAddress, d.roomMatrixContainsAddress);
    take(s.roomMatrixRoomFromAddress, g.roomMatrixRoomFromAddress, d.roomMatrixRoomFromAddress);
    take(s.bgRoomDisplayList, g.bgRoomDisplayList, d.bgRoomDisplayList);
    take(s.g_BgCurrentRoom, g.g_BgCurrentRoom, d.g_BgCurrentRoom);
    take(s.fogGetCurrentEnvironmentp, g.fogGetCurrentEnvironmentp, d.fogGetCurrentEnvironmentp);
    take(s.g_FogSkyIsEnabled, g.g_FogSkyIsEnabled, d.g_FogSkyIsEnabled);
    take(s.g_pcGradeLevelSat, g.g_pcGradeLevelSat, d.g_pcGradeLevelSat);
    take(s.g_pcGradeLevelCon, g.g_pcGradeLevelCon, d.g_pcGradeLevelCon);
    take(s.g_pcGradeLevelTintR, g.g_pcGradeLevelTintR, d.g_pcGradeLevelTintR);
    take(s.g_pcGradeLevelTintG, g.g_pcGradeLevelTintG, d.g_pcGradeLevelTintG);
    take(s.g_pcGradeLevelTintB, g.g_pcGradeLevelTintB, d.g_pcGradeLevelTintB);
    take(s.current_menu, g.current_menu, d.current_menu);
    take(s.g_MenuTimer, g.g_MenuTimer, d.g_MenuTimer);
    take(s.gamemode, g.gamemode, d.gamemode);
    take(s.menuOnPaper, g.menuOnPaper, d.menuOnPaper);
    take(s.menuShowsGameFrame, g.menuShowsGameFrame, d.menuShowsGameFrame);
    take(s.matrixBufferPelkLogo0, g.matrixBufferPelkLogo0, d.matrixBufferPelkLogo0);
    take(s.matrixBufferPelkLogo1, g.matrixBufferPelkLogo1, d.matrixBufferPelkLogo1);
    take(s.matrixBufferPelkLogo2, g.matrixBufferPelkLogo2, d.matrixBufferPelkLogo2);
    take(s.matrixBufferGunbarrel0, g.matrixBufferGunbarrel0, d.matrixBufferGunbarrel0);
    take(s.matrixBufferGunbarrel1, g.matrixBufferGunbarrel1, d.matrixBufferGunbarrel1);
    take(s.matrixBufferIntroBackdrop, g.matrixBufferIntroBackdrop, d.matrixBufferIntroBackdrop);
    take(s.matrixBufferIntroTavo, g.matrixBufferIntroTavo, d.matrixBufferIntroTavo);
    take(s.camGetWorldToScreenMtxf, g.camGetWorldToScreenMtxf, d.camGetWorldToScreenMtxf);
    take(s.get_TAVOdata_field_10E0, g.get_TAVOdata_field_10E0, d.get_TAVOdata_field_10E0);
    take(s.musicPortTraceSnapshotTick, g.musicPortTraceSnapshotTick, d.musicPortTraceSnapshotTick);
    take(s.acosf, g.acosf, d.acosf);
    // Order is free here because members are named, unlike in kNoGame, where the player entry has
    // to come before this one.
    take(s.shatteredWindowPieces, g.shatteredWindowPieces, d.shatteredWindowPieces);
    take(s.currentPlayerRoomPos, g.currentPlayerRoomPos, d.currentPlayerRoomPos);
}
