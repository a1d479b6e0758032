// tavoview_aim.h -- the view's aiming memory per player slot, which a new player record starts without.
#pragma once

#include <cstdint>

// Forgets that `slot`'s last frame aimed down the sights (and at which field of view), so the next aim
// starts its zoom. A new player record calls it: the memory must not outlive the record it was for.
void tavoviewForgetAiming(int32_t slot);
