// tavoview_move_standin.cpp -- stand-in for the movement tick's neighbours until they land: the pause
// and watch ticks are counted; the scripted camera gives what tests set, a mode entered
// is stored (and logged) without its set-up and the camera mode advances to 0; the cinema
// and credits state are plain globals; getting into and out of the tank is logged.

#include "game/player/player.h"
#include "game/tavoview/tavoview.h"
#include "game/tavoview/tavoview_local.h"
#include "game/vi/vi.h"
#include "platform/standin/standin_log.h"

TavoviewMoveStandIn g_tavoviewMoveStandIn;
int32_t g_CameraAfterCinema = 0;
int32_t camera_mode = 0;
PadRecord* g_CinemaCameraPad = nullptr;
PropDef* gTavoViewCutscene = nullptr;
int32_t g_CinemaLookAtPlayer = 0, g_CinemaCutsceneParam2 = 0;
int32_t g_CinemaOrbitPad = 0;
float g_CinemaOrbitHeight = 0.0f, g_CinemaOrbitRise = 0.0f, g_CinemaOrbitDistance = 0.0f, g_CinemaOrbitSpeed = 0.0f,
      g_CinemaOrbitAngle = 0.0f;
int32_t credits_state = 0;


void tavoviewPlayerStopAudioForPause() { ++g_tavoviewMoveStandIn.pauseAudioStops; }
void tavoviewWatchAnimationTick() { ++g_tavoviewMoveStandIn.watchTicks; }

void tavoviewAdvanceCameraMode() {
    ++g_tavoviewMoveStandIn.cameraModeAdvances;
    g_CameraAfterCinema = 0;
    g_CameraMode = 0;
}
// The mode's set-up (the cinema's first camera, the swirl's start) lands with the camera modes.
void tavoviewSetCameraMode(int32_t mode) {
    standinLogCall("tavoviewSetCameraMode", {mode});
    g_CameraAfterCinema = 0;
    g_CameraMode = mode;
}
void tavoviewFrozenCameraTick(uint16_t, uint16_t, Coord3d* eye, Coord3d* lookAt, Coord3d*, StanTile**, Coord3d*) {
    const int32_t mode = g_CameraMode;
    if (mode == 0 || mode == 4 || mode == 8 || mode >= 10) return;
    ++g_tavoviewMoveStandIn.cameraTicks;
    *eye = g_tavoviewMoveStandIn.cameraEye;
    *lookAt = g_tavoviewMoveStandIn.cameraLookAt;
}
void tavoviewSetCurrentPlayerPosition(Coord3d* eye, Coord3d* lookAt, Coord3d* up, StanTile*, Coord3d*) {
    PlayerRecord* r = g_CurrentPlayer;
    if (!r) return;
    r->camEye = *eye;
    r->camLookAt = *lookAt;
    r->camUp = *up;
}

void tavoviewTankEnter() { standinLogCall("tavoviewTankEnter"); }
void tavoviewTankLeave() { standinLogCall("tavoviewTankLeave"); }
