// prop_seams.h -- the answers the chr and prop stand-ins give the frame's prop passes (object and
// chr ticks, use tests) and what the passes asked of them, for game tests.
// Header-only: only executables that link the game include it.
#pragma once
#include "game/chr/chr_local.h"
#include "game/prop/prop_local.h"

namespace testsupport {

inline ChrSeamStandIn& chrSeams() { return g_chrSeamStandIn; }

// Neutral answers and no counts again; the autogun switch is read afresh.
inline void propSeamsReset() {
    g_chrSeamStandIn = ChrSeamStandIn{};
    g_AutogunBeamTickEnabled = -1;
}

} // namespace testsupport
