// tavoview_standin.cpp -- stand-in player view until it lands: the camera mode, room and second position
// the player view stand-in keeps (first person, room 0 and the eye until a test sets them) at the
// placed camera's eye, the record's health and armour (full and none without a record), no
// damage applied, passes that draw nothing and every widener switch off; render matrices are registered
// as visibility-scaled. The per-player stage start and the movement tick are logged.
#include "game/tavoview/tavoview.h"

#include "game/bg/bg.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/player/player_local.h"
#include "platform/standin/standin_log.h"
#include "renderer/gfx_public.h"

float g_CameraPositionScale = 1.0f;

namespace {
constexpr float kBaseFovY = 60.0f;

PlayerViewRecord& view() { return g_playerViewStandIn.views[get_cur_playernum() & 3]; }
} // namespace

int32_t tavoviewGetCameraMode() { return view().cameraMode; }
// The eye of the current player's camera.
Coord3d* tavoviewGetCurrentPlayersPosition() { return currentPlayerGetEye(); }
Coord3d* tavoviewGetCurrentPlayersPosition3() { return view().secondSet ? &view().second : tavoviewGetCurrentPlayersPosition(); }
int32_t tavoviewGetCurrentPlayersRoom() { return view().room; }
void tavoviewSetCameraPositionScale(float scale) { g_CameraPositionScale = scale; }
float tavoviewResolveCutsceneFovY(float fovy) { return fovy; }
float tavoviewGetBaseFovY() { return kBaseFovY; }
void tavoviewApplyVertaTheta() {}
void tavoviewSyncViewBasisFromHead() {}
int32_t tavoviewApplyNativeRenderCameraClearance(Coord3d*, const Coord3d*, const char*) { return 0; }

Gfx* tavoviewUpdateCamera(Gfx* gdl) { return gdl; }
Gfx* tavoviewGfxPlayerField5cMatrix(Gfx* gdl) { return gdl; }
Gfx* tavoviewRemovedRenderHook(Gfx* gdl) { return gdl; }
Gfx* maybe_mp_interface(Gfx* gdl) { return gdl; }

void init_player_TAVOdata() { standinLogCall("init_player_TAVOdata", {get_cur_playernum()}); }
void tavoviewLoadSetupIntroSection() { standinLogCall("tavoviewLoadSetupIntroSection", {get_cur_playernum()}); }
void tavoviewPlayerSpawnRelated() { standinLogCall("tavoviewPlayerSpawnRelated", {get_cur_playernum()}); }
void tavoviewMovePlayerUpdateViewport(int8_t stickX, int8_t stickY, uint16_t buttons) {
    standinLogCall("tavoviewMovePlayerUpdateViewport", {stickX, stickY, buttons});
}
int32_t tavo_pressed_reload_activate() { return 0; }

float tavoviewGetCurrentPlayerHealth() { return g_CurrentPlayer ? g_CurrentPlayer->health : 1.0f; }
float get_TAVOdata_watch_armor() { return g_CurrentPlayer ? g_CurrentPlayer->armour : 0.0f; }
void tavoviewAddCurrentPlayerArmor(float) {}
void tavoviewCallRecordDamageKills(float, float, int32_t, int32_t) {}

void tavoviewGetFaithfulWidenerStates(int* a, int* b, int* c, int* d) {
    if (a) *a = 0;
    if (b) *b = 0;
    if (c) *c = 0;
    if (d) *d = 0;
}

void tavoviewRegisterLevelVisibilityScaledRenderPos(ModelInstance* instance) {
    if (!instance || !instance->renderPos || bgGetLevelVisibilityScale() == 1.0f) return;
    const int32_t bytes = modelGetRenderPosBytes(instance);
    if (bytes > 0) gfx_register_visibility_scaled_matrix_region(instance->renderPos, size_t(bytes));
}
