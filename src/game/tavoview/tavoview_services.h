// tavoview_services.h -- what the modules below the view call of it: the current eye position and the
// registration of an instance's render matrices (kept apart from tavoview.h so the model and fog code
// need nothing else of the view).
#pragma once

#include "formats/math_types.h"

struct ModelInstance;

// The current eye position (world units) and the player's second position vector.
Coord3d* tavoviewGetCurrentPlayersPosition();
Coord3d* tavoviewGetCurrentPlayersPosition3();
// Registers the instance's render matrices with the renderer as visibility-scaled when the stage's
// visibility scale is not 1 and the instance has matrices this frame.
void tavoviewRegisterLevelVisibilityScaledRenderPos(ModelInstance* instance);
