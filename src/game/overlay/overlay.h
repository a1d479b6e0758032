// overlay.h -- the PC overlays the HUD pass draws last: the settings preview and the frame-rate box.
#pragma once

struct Gfx;

// Each appends its commands and returns the new cursor.
Gfx* pcSettingsMenuRenderForced(Gfx* gdl);
Gfx* pcFpsOverlayRender(Gfx* gdl);
