// inflight_seam.cpp -- stand-ins for services whose modules are landing separately (textures,
// text); each goes when its module lands.
#include <cstdint>
#include <cstdio>

#include "game/sched/sched.h"
#include "platform/boot/boot_local.h"
#include "platform/os/os.h"

int32_t g_pcFaithfulSim = 0;

void hostcommInit() {}
