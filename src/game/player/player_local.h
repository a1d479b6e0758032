// player_local.h -- shared inside the player module: what its stand-in records of the view and
// projection the video record hands it (tests read it through tests/support).
#pragma once
#include "game/player/player.h"

struct PlayerViewStandIn {
    int shuffledRank[4]; // rank of each player in the shuffled order
    PlayerViewport viewports[4][2];
    int perspectiveCalls, screenSizeCalls, cameraScaleCalls;
    float lastFovy, lastAspect, lastNear;
    MtxFixed* lastProjection;
    Mtxf* lastProjectionF;
};
extern PlayerViewStandIn g_playerViewStandIn;
