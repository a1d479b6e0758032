// tavoview_seam.h -- stand-in for the player view's matrices the renderer's matrix command asks,
// until the player view lands.
#pragma once
#include "formats/math_types.h"

// The current view's world-to-camera matrix, null when not set.
Mtxf* camGetWorldToScreenMtxf();
// The current player's projection-times-view matrix, null when none.
void* get_TAVOdata_field_10E0();

// Test controls of the stand-in.
void tavoviewSeamSetWorldToScreen(Mtxf* m);
void tavoviewSeamSetField10E0(void* m);
