// input_local.h -- what only the input files share, and the services of neighbouring modules
// that controller emulation calls.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "game/boss/boss.h"
#include "game/music/music.h"
#include "game/snd/snd.h"
#include "platform/boot/crash.h"
#include "platform/config/settings_storage.h"
#include "platform/input/input.h"
#include "platform/sdl/platform_sdl.h"

// ---- Neighbours: window and event pump (platform_sdl.h): escape latch, crouch toggle, re-capture
// flag, accumulated mouse motion and wheel, fly camera, overlay hooks ----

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


// ---- Shared inside the module ----
// The keyboard state through the installed source; numkeys receives its length.
const uint8_t* inputKeyboardState(int* numkeys);
uint32_t inputMouseButtons();
void inputBindingsResetForTests();
void inputPadsResetForTests();
void inputEmulationResetForTests();
