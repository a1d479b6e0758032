// deb.h -- named debug notices that game modules register at boot, the debug loaders, the build text,
// the debug camera and the state dumps. (The fly camera's state lives with the platform's keys,
// platform/sdl/platform_sdl.h.)
#pragma once
#include <cstdint>

struct Gfx;

// ---- Notice registry ----
// One registered notice: the owner's flag word and its name, newest first.
struct DebugNoticeEntry {
    DebugNoticeEntry* next;
    const void* flag;
    const char* name;
    uint64_t reserved; // entries are 32 bytes, as the arena is counted in them
};
static_assert(sizeof(DebugNoticeEntry) == 32);
constexpr uint32_t DEB_BUFFER_BYTES = 1024;

extern DebugNoticeEntry* g_DebList;
extern int32_t g_DebDebugData;

// Registers the debug module's own notice unless that name is registered.
void debInit();
// Registers a notice unless one of that name exists; 0 when it exists.
int32_t debTryAdd(const void* flag, const char* name);
// Registers a notice without looking for its name.
void debAdd(const char* name, const void* flag);
// The newest notice of that name, or null.
DebugNoticeEntry* debFind(const char* name);
// Bytes from the registry's arena, or from bank 6 once the arena is full.
void* debAllocate(uint32_t size);
// Walks the notices; does nothing with them.
void* debLoopEntries();
// Forgets every notice and empties the arena (start-up, and before a fresh memory pool).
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
