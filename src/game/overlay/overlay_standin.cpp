// overlay_standin.cpp -- stand-in for the PC overlays until they land: nothing is drawn.
#include "game/overlay/overlay.h"

Gfx* pcSettingsMenuRenderForced(Gfx* gdl) { return gdl; }
Gfx* pcFpsOverlayRender(Gfx* gdl) { return gdl; }
