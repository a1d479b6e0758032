// deb_seam.h -- stand-in for the debug-notice registry until the diagnostics module exists
#pragma once

// Registers a named debug notice once; a second registration of a name does nothing.
void debTryAdd(void* notice, const char* name);
// 1 when a notice of that name was registered.
int debIsRegistered(const char* name);
