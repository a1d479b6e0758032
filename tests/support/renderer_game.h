// renderer_game.h -- the game as renderer tests see it: state a case sets, answered through the
// renderer's import record, so the renderer is tested without the game's modules.
#pragma once
#include <cstddef>
#include <cstdint>

#include "renderer/gfx_public.h"

namespace testsupport {

struct RendererGameRoom {
    const void* vertices;
    size_t bytes;
    float origin[3];
    // The room's opaque and translucent console lists (null: none).
    const void* primary = nullptr;
    int32_t primaryBytes = 0;
    const void* secondary = nullptr;
    int32_t secondaryBytes = 0;
};

struct RendererGame {
    // The video record's frame size and depth range as the game starts them.
    int16_t viX = 320, viY = 240;
    float zNear = 30.0f, zFar = 10000.0f;
    uint8_t* poolBase = nullptr;
    size_t poolSize = 0;
    // The texture pool's memory, and the palette it stores for one texture number.
    uintptr_t texPoolStart = 0, texPoolEnd = 0;
    int paletteTexture = -1;
    // Textures by number the pool answers (null: none).
    bool (*texPoolLoadNumber)(uint32_t n, GfxTexPoolHit* out) = nullptr;
    const uint16_t* palette = nullptr;
    int paletteCount = 0;
    uint8_t* fontSmallRaw = nullptr;
    uint8_t* fontLargeRaw = nullptr;
    // The glass-shard pool: 104-byte records (null: none).
    const void* shardPool = nullptr;
    int32_t shardCount = 0;
    // Rooms 0 .. roomCount - 1 (entry 0 unused), background units to world units.
    const RendererGameRoom* rooms = nullptr;
    int32_t roomCount = 0;
    float roomScale = 1.0f;
    // The room the view is in (-1 none).
    int32_t currentRoom = -1;
    float visibilityScale = 1.0f;
    float lightDir[3] = {0.0f, 0.0f, 1.0f};
    bool haveEnvironment = false;
    FogCurrentEnvironment environment{};
    int32_t fogSkyEnabled = 0;
    // The stage's grade multipliers: saturation, contrast, tint r, g, b.
    float grade[5] = {1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
    // The front end's current menu, its timer and the game mode.
    int32_t currentMenu = -1;
    bool paperMenu = false; // the menu is drawn on paper
    bool frameMenu = false; // the menu shows the game's own frame
    int32_t menuTimer = 0;
    int32_t gameMode = 0;
    void* matrixBufferPelkLogo0 = nullptr;
    void* matrixBufferPelkLogo1 = nullptr;
    void* matrixBufferPelkLogo2 = nullptr;
    void* matrixBufferGunbarrel0 = nullptr;
    void* matrixBufferGunbarrel1 = nullptr;
    void* matrixBufferIntroBackdrop = nullptr;
    void* matrixBufferIntroTavo = nullptr;
    Mtxf* worldToScreen = nullptr;
    void* playerProjection = nullptr;
};

// The state the record answers from; rendererGameReset puts it back to a game that has just started.
RendererGame& rendererGame();
void rendererGameReset();
// The import record answering from rendererGame() (its arc cosine is the library's).
const GfxGameImports* rendererGameImports();

// The same as the background's, environment's and player view's stand-ins were steered.
void setRooms(const RendererGameRoom* rooms, int32_t count, float scale);
void setEnvironment(const FogCurrentEnvironment* env); // null: no environment

} // namespace testsupport
