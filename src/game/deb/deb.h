// deb.h -- named debug notices that game modules register at boot.
#pragma once

// Registers the debug module's own notices at boot.
void debInit();
// Registers a notice once; a second registration of the same name does nothing.
void debTryAdd(const void* notice, const char* name);
// Whether a notice of that name has been registered.
bool debNoticeIsRegistered(const char* name);
