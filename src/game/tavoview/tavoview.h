// tavoview.h -- the player view: camera modes, the current player's eye, room, health and armour, the
// per-player stage start and movement tick, the per-frame camera and HUD passes, and the view's widener
// switches.
#pragma once
#include <cstdint>

#include "formats/math_types.h"
#include "game/math/geometry.h"

struct Gfx;
struct ModelInstance;
struct PlayerRecord;
struct PropRecord;

// ---- Camera ----
// The camera mode 0 to 10 (1 intro swirl, 2 swirl-to-cameras fade, 3 intro cameras, 4 first person,
// 5 death camera, 6 death fade, 7 scripted cinema, 8 cinema end, 9 multiplayer swirl, 10 replay-end fade).
int32_t tavoviewGetCameraMode();
// Who drives the current player's view, as above (4 until the camera modes land).
extern int32_t g_CameraMode;
// The current eye position (world units) and the player's second position vector.
Coord3d* tavoviewGetCurrentPlayersPosition();
Coord3d* tavoviewGetCurrentPlayersPosition3();
// The room of the current player's prop (visibility starts from its low byte).
int32_t tavoviewGetCurrentPlayersRoom();
// The scale applied to the camera position relative to the room origin (1 until a background sets it).
extern float g_CameraPositionScale;
void tavoviewSetCameraPositionScale(float scale);
// The effective and the base vertical field of view.
float tavoviewResolveCutsceneFovY(float fovy);
float tavoviewGetBaseFovY();
// Look vectors from yaw and pitch; the view basis from the head.
void tavoviewApplyVertaTheta();
void tavoviewSyncViewBasisFromHead();
// Pushes the render eye straight back from a wall it looks into, or out from one it stands beside, in
// the floor plane; 1 when it moved the eye. The source names the caller in the trace only.
int32_t tavoviewApplyNativeRenderCameraClearance(Coord3d* eye, const Coord3d* look, const char* source);

// ---- Per-frame passes (each returns the new display-list position) ----
// The player camera and its matrices.
// A player's body, drawn as a chr when the prop carries one.
Gfx* tavoviewRenderProp(PropRecord* prop, Gfx* gdl, int32_t withAlpha);
Gfx* tavoviewUpdateCamera(Gfx* gdl);
// A model-view load of the frame's fixed-point view matrix (nothing while there is none).
Gfx* tavoviewGfxPlayerField5cMatrix(Gfx* gdl);
// Returns the list unchanged.
Gfx* tavoviewRemovedRenderHook(Gfx* gdl);
// The HUD pass of the current view.
Gfx* maybe_mp_interface(Gfx* gdl);
// Matrix steps of model drawing: a float matrix turned into the fixed-point form in its own storage
// (after taking off the room origin, `currentModelPosView`, for the room-relative pair), the model view
// scaled by the stage's visibility scale when that is not 1, and count matrices taken from camera to
// world, less the room origin `currentModelPos`; two steps that do nothing.
void tavoviewTransformPosToViewMatrix(Mtxf* m);
void tavoviewApplyLevelVisibilityScaleToModelView(Mtxf* m);
void tavoviewTransformManyPosToViewMatrix(Mtxf* matrices, int32_t count);
void tavoviewMatrixToFixedRoomRelative(Mtxf* m);
void tavoviewMatricesToFixedRoomRelative(Mtxf* m, int32_t count);
void tavoviewTransformMatricesToCamera(Mtxf* m, int32_t count);
void tavoviewEmptyStep();

// ---- Stage start and tick ----
void init_player_TAVOdata();
// Start pad, loadout and intro from the setup's intro records.
void tavoviewLoadSetupIntroSection();
void tavoviewPlayerSpawnRelated();
// The player's movement tick.
void tavoviewMovePlayerUpdateViewport(int8_t stickX, int8_t stickY, uint16_t buttons);
// Whether the reload or use button was pressed this frame.
int32_t tavo_pressed_reload_activate();

// ---- Auto-aim, heights and collision ----
// The vertical / horizontal auto-aim target and value; a different target replaces the held one only
// after its hold has run out.
void tavoviewUpdateYAutoAimTime(PropRecord* target, float value);
void tavoviewUpdateXAutoAimTime(PropRecord* target, float value);
// A player's eye height above its floor, and the floor height of its standing tile.
float tavoviewGetPlayerDuckingHeightRelated(PlayerRecord* player);
float tavoviewGetPlayerStanHeight(PlayerRecord* player);
// A player prop's collision radius and vertical extent (eye height + 10, then -30 and +30 about it).
void tavoviewGetCollisionRadius(PropRecord* prop, float* radius, float* lower, float* upper);
// A player prop's collision polygon (x, z points; count 0 without one) and height range.
void tavoviewGetPropHeightRelatedValues(PropRecord* prop, PlanePoint** points, int32_t* count, float* lowerY,
                                        float* upperY);
// Takes the player's prop (and its vehicle) out of collision tests (0) and back (1).
void tavoviewUpdateGuardTankFlagsRelated(PropRecord* prop, int32_t on);

// ---- Health and damage ----
// The current player's health and armour (0 to 1).
float tavoviewGetCurrentPlayerHealth();
float get_TAVOdata_watch_armor();
// Sets the current player's armour to `amount` and adds it to the armour statistic.
void tavoviewAddCurrentPlayerArmor(float amount);
// Damage to the current player through the damage recorder.
void tavoviewCallRecordDamageKills(float amount, float angle, int32_t player, int32_t affectsArmor);

// 0 or 1 for the door-floor collision, floor reattach, render-camera clearance and portal seed
// refresh switches, in that order (each output may be null).
void tavoviewGetFaithfulWidenerStates(int* doorFloor, int* floorReattach, int* cameraClearance, int* portalSeed);
// Registers the instance's render matrices with the renderer as visibility-scaled when the stage's
// visibility scale is not 1 and the instance has matrices this frame.
void tavoviewRegisterLevelVisibilityScaledRenderPos(ModelInstance* instance);
