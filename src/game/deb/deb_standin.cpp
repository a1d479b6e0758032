// deb_standin.cpp -- stand-in debug camera and dumps until they land: they do nothing (the free
// camera's calls are logged).
#include "game/deb/deb.h"
#include "platform/standin/standin_log.h"

void setDebugCameraScale(float) {}
Gfx* debugCameraApplyView(Gfx* gdl) { return gdl; }
void debugFreeCamera(int8_t stickX, int8_t stickY, uint16_t buttons) {
    standinLogCall("debugFreeCamera", {stickX, stickY, buttons});
}
void debugDumpExecute() {}
void debugDumpOverlayTick() {}
