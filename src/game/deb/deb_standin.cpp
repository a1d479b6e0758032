// deb_standin.cpp -- stand-in notice registry (it remembers names only), debug camera and dumps, until
// the debug module lands: the camera and dumps do nothing (the free camera's calls are logged).
#include "game/deb/deb.h"
#include "platform/standin/standin_log.h"

#include <cstring>

namespace {
constexpr int DEB_MAX_NOTICES = 128;
const char* s_names[DEB_MAX_NOTICES];
int s_count;
} // namespace

bool debNoticeIsRegistered(const char* name) {
    if (!name) return false;
    for (int i = 0; i < s_count; i++) {
        if (std::strcmp(s_names[i], name) == 0) return true;
    }
    return false;
}

void debTryAdd(const void*, const char* name) {
    if (!name || debNoticeIsRegistered(name) || s_count >= DEB_MAX_NOTICES) return;
    s_names[s_count++] = name;
}

void debInit() {}

void setDebugCameraScale(float) {}
Gfx* debugCameraApplyView(Gfx* gdl) { return gdl; }
void debugFreeCamera(int8_t stickX, int8_t stickY, uint16_t buttons) {
    standinLogCall("debugFreeCamera", {stickX, stickY, buttons});
}
void debugDumpExecute() {}
void debugDumpOverlayTick() {}
