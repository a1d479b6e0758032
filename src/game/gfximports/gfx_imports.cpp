// gfx_imports.cpp -- the renderer's import record filled from the game's modules.
#include "game/front/front_rules.h"
#include "game/gfximports/gfx_imports.h"

#include "game/bg/bg.h"
#include "game/fog/fog.h"
#include "game/gun/gun.h"
#include "game/front/front.h"
#include "game/math/gmath.h"
#include "game/memp/memp.h"
#include "game/music/music.h"
#include "game/player/player.h"
#include "game/prop/prop_record.h"
#include "game/tex/tex.h"
#include "game/text/text.h"
#include "game/vi/vi.h"

namespace {

// The prop's first registered room stands for the player's room.
bool currentPlayerRoomPos(int32_t* room, float pos[3]) {
    // The player pointer is tested before the prop is asked for, as there may be no current
    // player.
    const PropRecord* prop = g_CurrentPlayer ? currentPlayerGetProp() : nullptr;
    // On false, room and pos are left unwritten, so the caller must check the result before using
    // them.
    if (!prop) return false;
    *room = prop->rooms[0] == 255 ? -1 : prop->rooms[0];
    pos[0] = prop->pos.x;
    pos[1] = prop->pos.y;
    pos[2] = prop->pos.z;
    return true;
}

const void* shatteredWindowPieces(int32_t* count) {
    *count = ptr_shattered_window_pieces ? SHATTERED_WINDOW_PIECES_BUFFER_LEN : 0;
    // May be null, in which case the count set above is 0. Otherwise the count is the length of
    // the whole buffer, not the number of pieces in use.
    return ptr_shattered_window_pieces;
}

// The folder screens, from file select to the briefing, and the pages after a stage through the
// multiplayer setup, are drawn on paper.
bool menuOnPaper() {
    // Both tests are ranges, so they depend on the order of the menu constants: one inserted
    // between the end points counts as paper too. The value -1 that current_menu starts with is
    // outside them if the constants are not negative.
    return (current_menu >= MENU_FILE_SELECT && current_menu <= MENU_BRIEFING) ||
           (current_menu >= MENU_MISSION_STATUS && current_menu <= MENU_NO_CONTROLLERS);
}
bool menuShowsGameFrame() { return current_menu == MENU_RUN_STAGE || current_menu == MENU_CAST_ROLL; }

// Filled by position, so the entries must stay in the order of the members of GfxGameImports.
// Swapping two of the same type would still compile and give the renderer the wrong one. Entries
// with an ampersand pass the address of a game variable, so later changes to it are seen without
// refilling the record.
const GfxGameImports kGame = {
    viGetX,
    viGetY,
    viGetZRange,
    mempPoolBase,
    mempPoolSize,
    gfx_texpool_load_number,
    gfx_texpool_find_number,
    gfx_texpool_range,
    gfx_texpool_find_low32,
    gfx_texpool_region_of,
    gfx_texpool_cursors,
    gfx_textable_placement,
    texGetPalette,
    texDebugDumpRecentFireEvents,
    &ptrFontSmallRaw,
    &ptrFontLargeRaw,
    bgRoomCount,
    bgRoomVertexBuffer,
    bgRoomOrigin,
    get_room_data_float2,
    bgGetLevelVisibilityScale,
    bgGetGlobalLightDir,
    roomMatrixContainsAddress,
    roomMatrixRoomFromAddress,
    bgRoomDisplayList,
    &g_BgCurrentRoom,
    fogGetCurrentEnvironmentp,
    &g_FogSkyIsEnabled,
    &g_pcGradeLevelSat,
    &g_pcGradeLevelCon,
    &g_pcGradeLevelTintR,
    &g_pcGradeLevelTintG,
    &g_pcGradeLevelTintB,
    &current_menu,
    &g_MenuTimer,
    &gamemode,
    menuOnPaper,
    menuShowsGameFrame,
    &matrixBufferPelkLogo0,
    &matrixBufferPelkLogo1,
    &matrixBufferPelkLogo2,
    &matrixBufferGunbarrel0,
    &matrixBufferGunbarrel1,
    &matrixBufferIntroBackdrop,
    &matrixBufferIntroTavo,
    camGetWorldToScreenMtxf,
    get_TAVOdata_field_10E0,
    musicPortTraceSnapshotTick,
    gmath::acosf,
    currentPlayerRoomPos,
    shatteredWindowPieces,
};

} // namespace

// Each call returns the same constant record, which lives as long as the program, so the caller
// may keep the pointer and must not free it.
const GfxGameImports* gameGfxImports() { return &kGame; }
