// player_view_seam.cpp -- stand-in player services (weak: the player module's own take precedence).
#include "game/player/player_view_seam.h"

int32_t resolution = 0;

namespace {
PlayerViewSeamState s_state = [] {
    PlayerViewSeamState s{};
    s.count = 1;
    for (int i = 0; i < 4; i++) s.shuffledRank[i] = i;
    return s;
}();
}

int getPlayerCount() { return s_state.count; }

PlayerViewSeamState& playerViewSeam() { return s_state; }
void playerViewSeamReset() {
    s_state = PlayerViewSeamState{};
    s_state.count = 1;
    for (int i = 0; i < 4; i++) s_state.shuffledRank[i] = i;
    resolution = 0;
}

[[gnu::weak]] int get_cur_playernum() { return s_state.current; }
[[gnu::weak]] int playerGetShuffledRank(int player) { return s_state.shuffledRank[player & 3]; }
[[gnu::weak]] void currentPlayerSetScreenSize(float, float) { s_state.screenSizeCalls++; }
[[gnu::weak]] void currentPlayerSetScreenPosition(float, float) {}
[[gnu::weak]] void currentPlayerSetPerspective(float near, float fovy, float aspect) {
    s_state.perspectiveCalls++;
    s_state.lastNear = near;
    s_state.lastFovy = fovy;
    s_state.lastAspect = aspect;
}
[[gnu::weak]] void currentPlayerSetCameraScale() { s_state.cameraScaleCalls++; }
[[gnu::weak]] void currentPlayerSetProjectionMatrix(MtxFixed* m) { s_state.lastProjection = m; }
[[gnu::weak]] void currentPlayerSetProjectionMatrixF(Mtxf* m) { s_state.lastProjectionF = m; }
[[gnu::weak]] PlayerViewport* currentPlayerViewport(int index) {
    if (s_state.count < 1) return nullptr;
    return &s_state.viewports[s_state.current & 3][index & 1];
}
