// gun.h -- weapon services the rest of the game calls (sight drawing diagnostics)
#pragma once

#include <cstdint>

// Where the crosshair dump goes: HALVO_DUMP_CROSSHAIR_TEXTURE_PATH when set
// and not empty, else "halvo_crosshair.ppm" in the save directory. Valid
// until the next call.
const char* gunCrosshairDumpPath();

// The sight drawing's one-time dump: with HALVO_DUMP_CROSSHAIR_TEXTURE set,
// the first call of the run writes the crosshair texture and logs
// "[CROSSHAIR_DUMP]"; returns the dump's result, or 1 when nothing was done.
int gunDumpCrosshairOnce(uint32_t texnum);

// Re-arms the one-time dump (tests only).
void gunResetCrosshairDumpForTests();
