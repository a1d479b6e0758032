// input_local.h -- what only the input files share, and the services of neighbouring modules
// that controller emulation calls.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "game/boss/boss.h"
#include "platform/boot/crash.h"
#include "platform/input/input.h"

// ---- Neighbours: window and event pump ----
extern int32_t g_pcEscapePressed;    // 0 none, 1 Escape while captured, 2 Escape while free
extern int32_t g_pcCrouchToggle;     // C or left Ctrl pressed
extern int32_t g_pcMouseRegrabFrame; // the mouse was captured again by a click
extern int32_t g_mouseDeltaX, g_mouseDeltaY, g_mouseWheelY;
extern int32_t g_pcDebugFlyCamera;
struct PlatformOverlayHooks {
    bool (*processEvent)(const SDL_Event* event);
    int (*wantsInput)();
    void (*render)();
};
int platformSetOverlayHooks(const PlatformOverlayHooks* hooks);
int platformOverlayWantsInput();

// ---- Neighbours: settings storage ----
extern float g_pcGamepadDeadzone;
extern int32_t g_pcGamepadRadialDeadzone;
extern int32_t g_pcRumble;
extern int32_t g_pcRumbleIntensity;

// ---- Neighbours: front end ----
extern int32_t current_menu; // MenuId, -1 when none

// ---- Neighbours: characters ----
void chrSetStageFlags(void* chr, uint32_t flags);
void chrUnsetStageFlags(void* chr, uint32_t flags);
int portDeterministicTryCloneChr(int32_t chrNum, int32_t newChrNum, int32_t pad);
int portDeterministicGuardSpawnNextToChr(int32_t chrNum, int32_t newChrNum, int32_t pad, int32_t body,
                                         int32_t head, int32_t aiList, uint32_t flags);

// ---- Neighbours: props and objects ----
struct PropRecord;
struct ObjectRecord;
ObjectRecord* objFindByTagId(int32_t tag);
PropRecord* objGetProp(ObjectRecord* obj);
void objGetRuntimePos(ObjectRecord* obj, float out[3]);
int32_t objGetDestroyedLevel(ObjectRecord* obj);
void maybe_detonate_object(ObjectRecord* obj, float damage, float pos[3], int32_t item, int32_t owner);
int32_t collect_or_interact_object(PropRecord* prop, int32_t arg);
void propExecuteTickOperation(PropRecord* prop, int32_t op);

// ---- Neighbours: audio ----
struct SndState;
using SoundHandle = SndState*;
extern void* g_musicSfxBufferPtr;
constexpr int32_t SND_SOURCE_TAG_CONTROLLER = 1;
void sndStubTick();
SoundHandle sndPlaySfxTagged(void* bank, int16_t sound, SoundHandle* slot, int32_t sourceTag);
void sndCreatePostEvent(SoundHandle handle, int32_t event, int32_t value);
void sndDeactivate(SoundHandle handle);

// ---- Shared inside the module ----
// The keyboard state through the installed source; numkeys receives its length.
const uint8_t* inputKeyboardState(int* numkeys);
uint32_t inputMouseButtons();
void inputBindingsResetForTests();
void inputPadsResetForTests();
void inputEmulationResetForTests();
