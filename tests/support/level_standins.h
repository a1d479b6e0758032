// level_standins.h -- the neighbours of the level world's frame ticks as game tests set and read them:
// demo playback (a fixture demo started) and the debug-menu choices. Header-only: only executables that link the game include it.
#pragma once
#include "game/deb/debmenu_local.h"
#include "game/player/player_local.h"
#include "support/demo_playback.h"

namespace testsupport {

// A fixture demo plays (or none does).
inline void setDemoPlaying(bool playing) {
    if (playing) startDemo();
    else endDemo();
}
inline DebMenuStandIn& debMenuStandIn() { return g_debMenuStandIn; }
inline void debMenuStandInReset() { g_debMenuStandIn = debMenuStandInDefaults(); }

} // namespace testsupport
