// deb_notice_seam.cpp -- stand-in debug-notice registry (weak: the diagnostics module's own take
// precedence).
#include "game/deb/deb_notice_seam.h"

[[gnu::weak]] void debTryAdd(void*, const char*) {}
