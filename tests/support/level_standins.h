// level_standins.h -- the neighbours of the level world's frame ticks as game tests set and read them:
// demo playback and the debug-menu choices. Header-only: only executables that link the game include it.
#pragma once
#include "game/deb/debmenu_local.h"
#include "game/player/player_local.h"
#include "game/ramrom/ramrom_local.h"

namespace testsupport {

inline void setDemoPlaying(bool playing) { g_ramromStandInPlaying = playing ? 1 : 0; }
inline DebMenuStandIn& debMenuStandIn() { return g_debMenuStandIn; }
inline void debMenuStandInReset() { g_debMenuStandIn = debMenuStandInDefaults(); }

} // namespace testsupport
