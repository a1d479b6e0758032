// inflight_seam.cpp -- stand-ins for services whose modules are landing separately (controllers,
// textures, text); each goes when its module lands.
#include <cstdint>
#include <cstdio>

#include "game/sched/sched.h"
#include "platform/boot/boot_local.h"
#include "platform/os/os.h"

int32_t g_pcFaithfulSim = 0;

void inputBindingLoad() {}
void gamepadBindingLoad() {}
void inputBindingForceDefaults(int) {}
void gamepadBindingForceDefaults(int) {}
void joyInit() {}
void joyPoll() {}
void joyConsumeSamplesWrapper() {}
void joyCheckStatusThreadSafe() {}
int8_t joyGetStickX(int8_t) { return 0; }
int8_t joyGetStickY(int8_t) { return 0; }
uint16_t joyGetButtons(int8_t, uint16_t) { return 0; }
uint16_t joyGetButtonsPressedThisFrame(int8_t, uint16_t) { return 0; }

void image_entries_load() {}
void texRemovedFunc() {}
void langInit() {}
void textrelatedInit_REMOVED() {}
void null_init_main_1() {}
void hostcommInit() {}
