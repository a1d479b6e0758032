// player_view_seam.h -- the player services the video record and the z buffer need, until the
// player module lands.
#pragma once
#include <cstdint>

#include "formats/math_types.h"
#include "game/player/player_seam.h"

// A player's viewport record: scale x, y, z, pad, translation x, y, z, pad.
struct PlayerViewport {
    int16_t scale[4];
    int16_t trans[4];
};

int playerGetShuffledRank(int player);
void currentPlayerSetScreenSize(float width, float height);
void currentPlayerSetScreenPosition(float left, float top);
void currentPlayerSetPerspective(float near, float fovy, float aspect);
void currentPlayerSetCameraScale();
void currentPlayerSetProjectionMatrix(MtxFixed* m);
void currentPlayerSetProjectionMatrixF(Mtxf* m);
// The high-resolution mode flag.
extern int32_t resolution;

// The current player's viewport record for a video-record index.
PlayerViewport* currentPlayerViewport(int index);

// Test controls of the stand-in.
struct PlayerViewSeamState {
    int shuffledRank[4]; // rank of each player in the shuffled order
    PlayerViewport viewports[4][2];
    int perspectiveCalls, screenSizeCalls, cameraScaleCalls;
    float lastFovy, lastAspect, lastNear;
    MtxFixed* lastProjection;
    Mtxf* lastProjectionF;
};
PlayerViewSeamState& playerViewSeam();
void playerViewSeamReset();
