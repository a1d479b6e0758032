// front_standin.h -- the multiplayer rules the front end's stand-in answers, as game tests set them.
// Header-only: only executables that link the game include it.
#pragma once
#include "game/front/front_local.h"

namespace testsupport {

inline FrontStandIn& frontStandIn() { return g_frontStandIn; }
inline void frontStandInReset() { g_frontStandIn = frontStandInDefaults(); }

} // namespace testsupport
