// level_standins.h -- the neighbours of the level world's frame ticks as game tests set and read them:
// demo playback (a fixture demo started). Header-only: only executables that link the game include it.
#pragma once
#include "game/player/player_local.h"
#include "support/demo_playback.h"

namespace testsupport {

// A fixture demo plays (or none does).
inline void setDemoPlaying(bool playing) {
    if (playing) startDemo();
    else endDemo();
}

} // namespace testsupport
