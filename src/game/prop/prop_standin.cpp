// prop_standin.cpp -- stand-in for the props until they land: their switches, nothing is collected, and
// no objects exist yet, so none hold vertex copies.
#include "game/prop/prop.h"

int32_t chrPropNeighborVisibilityEnabled() { return 0; }

int32_t collect_or_interact_object(PropRecord*, int32_t) { return 0; }
void propExecuteTickOperation(PropRecord*, int32_t) {}

int32_t objFreeOneForVertexMemory() { return 0; }

void objRetargetDlColVertices(void*, void*) {}
