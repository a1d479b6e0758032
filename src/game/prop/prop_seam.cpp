// prop_seam.cpp -- stand-in for the props until they land: their switches, and nothing is collected.
#include <cstdint>

struct PropRecord;

int32_t chrPropNeighborVisibilityEnabled() { return 0; }

int32_t collect_or_interact_object(PropRecord*, int32_t) { return 0; }
void propExecuteTickOperation(PropRecord*, int32_t) {}
