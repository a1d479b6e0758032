// bg_bounds_standin.cpp -- stand-in for room bounds and portal preparation until they land: rooms keep
// the empty box a load gives them, portals keep the file's order and are not vertical, no portal is
// special and no room gets vertex-batch boxes.
#include "game/bg/bg.h"

void bgComputeRoomBounds(int32_t) {}
void bgExpandRoomBoundsByPortalsIfEnabled(int32_t) {}
int32_t bgOrientPortal(int32_t) { return 0; }
void bgMarkSpecialPortals() {}
int32_t bgIsPortalVertical(int32_t) { return 0; }
int32_t bgBuildRoomBatchBoxes(int32_t) { return 0; }
