// tavoview_services.h -- what the modules below the view call of it: the current eye position and the
// registration of an instance's render matrices (kept apart from tavoview.h so the model and fog code
// need nothing else of the view); and what the debug camera and menu call.
#pragma once

#include "formats/math_types.h"

struct ModelInstance;

// The current eye position (world units) and the player's second position vector.
Coord3d* tavoviewGetCurrentPlayersPosition();
Coord3d* tavoviewGetCurrentPlayersPosition3();
// Registers the instance's render matrices with the renderer as visibility-scaled when the stage's
// visibility scale is not 1 and the instance has matrices this frame.
void tavoviewRegisterLevelVisibilityScaledRenderPos(ModelInstance* instance);

// ---- For the debug camera and menu ----
// Builds the current player's body on its prop (or readies the one there): one player borrows the
// first-person buffers, more players load into the stage bank.
void solo_char_load();
// Builds and publishes the current player's matrices from an eye (world units), a look direction and an
// up vector (not necessarily unit): the view relative to the origin of the player's room (or to the eye
// itself while a camera drives the view), the absolute world-to-camera and camera-to-world pair, the
// view x projection product and the look-at record; then the frustum planes.
void tavoviewBuildCameraMatrices(Coord3d* eye, Coord3d* look, Coord3d* up);
// One-player game: takes the body off the player's prop (the chr record stays as it is).
void maybe_solo_intro_camera_handler();
// Kills the current player unless invincible or already dead: empty hands, the death view kept.
void tavoviewKillCurrentPlayer();
