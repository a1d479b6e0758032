// player_local.h -- shared inside the player module: what its stand-in keeps of each player's view,
// projection and camera, and the bottom messages shown (tests set the camera and read the rest through
// tests/support).
#pragma once
#include "game/gu/gu.h"
#include "game/player/player.h"

// A camera a test places: the eye (world units), yaw (degrees, 0 looking along +z, turning towards -x)
// and pitch (degrees, positive up), and the view origin that room-relative matrices subtract.
struct PlayerCameraStandIn {
    bool set;
    Coord3d eye;
    float yaw, pitch;
    Coord3d viewOrigin;
};

// One player's view: what the video layer wrote, the scales derived from it, and the matrices built
// from the camera and the projection.
struct PlayerViewRecord {
    float screenWidth = 320, screenHeight = 240, screenLeft = 0, screenTop = 0;
    float perspNear = 10, perspFovy = 46, perspAspect = 1;
    float halfWidth = 160, halfHeight = 120;
    float scaleX = 1, scaleY = 1, recipScaleX = 1, recipScaleY = 1;
    float lodScaleZ = 1;
    MtxFixed* projection = nullptr;
    Mtxf* projectionF = nullptr;
    int32_t baseRoom = -1;
    float screenMinMax[4] = {};
    PlayerCameraStandIn camera{};
    // A world-to-screen matrix handed over from outside.
    Mtxf* worldToScreenOverride = nullptr;
    // The matrices below are rebuilt on the next read when the camera, the projection or the camera
    // position scale changed.
    bool dirty = true;
    float builtPositionScale = 1;
    Mtxf worldToCamera{}, cameraToWorld{}, projView{};
    MtxFixed projViewFixed{};
    LookAtRecord lookAt{};
    // What the view stand-in reports of the camera: its mode, the player's room, the second position
    // (the eye when not set), the standing tile under the camera and the player's portal and collision
    // tiles.
    int32_t cameraMode = 4;
    int32_t room = 0;
    bool secondSet = false;
    Coord3d second{};
    StanTile* cameraTile = nullptr;
    StanTile* portalTile = nullptr;
    StanTile* collisionTile = nullptr;
};

struct PlayerViewStandIn {
    PlayerViewport viewports[4][2];
    int perspectiveCalls, screenSizeCalls, cameraScaleCalls;
    float lastFovy, lastAspect, lastNear;
    MtxFixed* lastProjection;
    Mtxf* lastProjectionF;
    PlayerViewRecord views[4];
};
extern PlayerViewStandIn g_playerViewStandIn;
// New records start without cameras: the views the stand-in keeps beside them go back to their defaults.
void playerViewsForget();

// The bottom messages each player was shown: how many, and the last one's text.
struct PlayerHudStandIn {
    int32_t bottomMessages[4];
    char lastBottomMessage[4][64];
};
extern PlayerHudStandIn g_playerHudStandIn;

// The answers the player stand-in gives the prop and chr code (tests set them): auto-aim on or off, the
// tank, and whether spheres are on screen.
struct PlayerSeamStandIn {
    int32_t autoAimY = 1, autoAimX = 1;
    PropRecord* tank = nullptr;
    int32_t inScreen = 1;
};
extern PlayerSeamStandIn g_playerSeamStandIn;
