// deb.h -- named debug notices that game modules register at boot, the debug camera and the state
// dumps. (The fly camera's state lives with the platform's keys, platform/sdl/platform_sdl.h.)
#pragma once
#include <cstdint>

struct Gfx;

// Registers the debug module's own notices at boot.
void debInit();
// Registers a notice once; a second registration of the same name does nothing.
void debTryAdd(const void* notice, const char* name);
// Whether a notice of that name has been registered.
bool debNoticeIsRegistered(const char* name);

// ---- Debug camera and dumps ----
// The debug camera's world scale (the background load passes the level scale).
void setDebugCameraScale(float scale);
// Applies the debug camera's view in place of the player's; returns the new position.
Gfx* debugCameraApplyView(Gfx* gdl);
// One frame of the debug free camera with controller input.
void debugFreeCamera(int8_t stickX, int8_t stickY, uint16_t buttons);
// The state dumps asked for this frame, and the dump overlay's frame.
void debugDumpExecute();
void debugDumpOverlayTick();
