// player_view_seam.cpp -- stand-in player services until the player module lands.
#include "game/player/player_view_seam.h"

// Records the video layer's view calls in one shared state that playerViewSeam() exposes: counts
// of some calls, and the last perspective and projection pointers.
int32_t resolution = 0;

namespace {
PlayerViewSeamState s_state = [] {
    PlayerViewSeamState s{};
    for (int i = 0; i < 4; i++) s.shuffledRank[i] = i;
    return s;
}();
}

PlayerViewSeamState& playerViewSeam() { return s_state; }
// Clearing zeroes the ranks too, so the identity order is written again; otherwise every player
// would rank 0.
void playerViewSeamReset() {
    s_state = PlayerViewSeamState{};
    for (int i = 0; i < 4; i++) s_state.shuffledRank[i] = i;
    resolution = 0;
}

// The mask keeps the index inside four slots, so player 5 reads slot 1.
int playerGetShuffledRank(int player) { return s_state.shuffledRank[player & 3]; }
void currentPlayerSetScreenSize(float, float) { s_state.screenSizeCalls++; }
void currentPlayerSetScreenPosition(float, float) {}
void currentPlayerSetPerspective(float near, float fovy, float aspect) {
    s_state.perspectiveCalls++;
    s_state.lastNear = near;
    s_state.lastFovy = fovy;
    s_state.lastAspect = aspect;
}
void currentPlayerSetCameraScale() { s_state.cameraScaleCalls++; }
void currentPlayerSetProjectionMatrix(MtxFixed* m) { s_state.lastProjection = m; }
void currentPlayerSetProjectionMatrixF(Mtxf* m) { s_state.lastProjectionF = m; }
// Both indices wrap, to four players and two records.
PlayerViewport* currentPlayerViewport(int index) {
    return &s_state.viewports[get_cur_playernum() & 3][index & 1];
}
