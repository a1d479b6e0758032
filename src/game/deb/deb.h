// deb.h -- the debug module's own notice (the registry is game/debnotice/debnotice.h), the debug loaders, the build text,
// the debug camera and the state dumps. (The fly camera's state lives with the platform's keys,
// platform/sdl/platform_sdl.h.)
#pragma once
#include <cstdint>

#include "game/debnotice/debnotice.h"

struct Gfx;

// ---- The debug module's notice ----
extern int32_t g_DebDebugData;

// Registers the debug module's own notice unless that name is registered.
void debInit();
// Forgets every notice and empties the arena (start-up, and before a fresh memory pool); the debug
// camera starts afresh.
void debReset();

// ---- Debug loaders and build text ----
// Loads every model the current stage's AI lists name.
void debug_object_load_all_models();
// Loads the weapon models of the fixed weapon table.
void debug_weapon_load_table();
const char* get_compile_time();

// ---- Debug camera ----
// The debug camera's world scale (the background load passes the level scale).
void setDebugCameraScale(float scale);
// Applies the debug camera's view in place of the player's; returns the new position.
Gfx* debugCameraApplyView(Gfx* gdl);
// One frame of the debug free camera with controller input.
void debugFreeCamera(int8_t stickX, int8_t stickY, uint16_t buttons);
// Places the free camera at the current player's position.
void resetDebugCameraToPlayerPosition();

// ---- State dumps ----
struct ModelInstance;
// Writes a dump into the save folder when one is due (the dump key, or the automatic frame).
void debugDumpExecute();
// Counts the dump's window-title notice down; the title comes back when it ends.
void debugDumpOverlayTick();
int32_t debugDumpOverlayActive();
// The last dump's path, or "DUMP FAILED (fopen)".
const char* debugDumpOverlayText();
// 1 when the instance's header, counts, scale and runtime data look safe to follow.
int32_t debugDumpModelLooksSane(ModelInstance* instance);
// No dump made yet this run: the count, the notice and the automatic dump start afresh.
void debugDumpReset();
