// prop_seams.h -- the answers the object, chr and prop stand-ins give the frame's prop passes (object and
// chr ticks, use tests) and what the passes asked of them, for game tests.
// Header-only: only executables that link the game include it.
#pragma once
#include "game/chr/chr_local.h"
#include "game/obj/obj_local.h"
#include "game/prop/prop_local.h"

namespace testsupport {

inline ObjSeamStandIn& objSeams() { return g_objSeamStandIn; }
inline ChrSeamStandIn& chrSeams() { return g_chrSeamStandIn; }

// Neutral answers and no counts again; the autogun switch is read afresh.
inline void propSeamsReset() {
    g_objSeamStandIn = ObjSeamStandIn{};
    g_chrSeamStandIn = ChrSeamStandIn{};
    g_AutogunBeamTickEnabled = -1;
}

} // namespace testsupport
