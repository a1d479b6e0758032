// demo_playing.h -- whether a demo plays (a fixture demo started, or none), as the level world's
// frame-tick tests set it. Header-only: only executables that link the game include it.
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
