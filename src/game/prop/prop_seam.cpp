// prop_seam.cpp -- stand-in for the props' switches until they land.
#include <cstdint>

int32_t chrPropNeighborVisibilityEnabled() { return 0; }
