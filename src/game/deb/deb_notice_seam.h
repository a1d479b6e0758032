// deb_notice_seam.h -- the debug-notice registration every module makes at boot, until the
// diagnostics module lands.
#pragma once

void debTryAdd(void* notice, const char* name);
