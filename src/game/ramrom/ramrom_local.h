// ramrom_local.h -- shared inside demo replay: whether its stand-in reports a demo playing back (tests
// set it through tests/support).
#pragma once
#include <cstdint>

extern int32_t g_ramromStandInPlaying;
