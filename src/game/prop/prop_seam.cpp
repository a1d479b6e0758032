// prop_seam.cpp -- stand-in for the props module until it lands: its switches are off, and no
// objects exist yet, so none hold vertex copies.
#include "game/prop/prop.h"

int32_t chrPropNeighborVisibilityEnabled() { return 0; }

int32_t objFreeOneForVertexMemory() { return 0; }

void objRetargetDlColVertices(void*, void*) {}
