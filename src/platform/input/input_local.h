// input_local.h -- what only the input files share.
#pragma once
#include <SDL.h>

#include <cstdint>

#include "platform/boot/crash.h"
#include "platform/config/settings_storage.h"
#include "platform/input/input.h"
#include "platform/sdl/platform_sdl.h"

// ---- Shared inside the module ----
// The game's hooks as installed (members may be null).
const InputGameHooks& inputGameHooks();
uint32_t inputMouseButtons();
// Marks input that reached the game beside the pads (INPUT_BESIDE_PADS_* bits).
void inputNoteBesidePads(uint32_t bits);
void inputBindingsReset();
void inputPadsReset();
void inputEmulationReset();
