// chr_local.h -- shared inside the character module: what its stand-in answers the prop passes with and
// what they asked of it (tests install the answers and read the counts through tests/support).
#pragma once
#include "game/chr/chr.h"

// Null answers are the neutral ones: no chr can be auto-aimed at.
struct ChrSeamStandIn {
    int32_t (*autoaimPoint)(PropRecord* prop, Coord3d* point, float xExtents[2], float yExtents[2]) = nullptr;
    int32_t backgroundTicks = 0;
    int32_t soundSlotUpdates = 0;
    int32_t soundSlotPlayer = -1; // the current player of the last sound-slot update
};
extern ChrSeamStandIn g_chrSeamStandIn;
