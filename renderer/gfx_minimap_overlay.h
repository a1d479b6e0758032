// gfx_minimap_overlay.h -- the minimap overlay at the end of the renderer's frame, with what the
// renderer lends it.
#pragma once

#include "platform/minimap/minimap.h"

// The backend's program builder and the scene size, as the overlay pass takes them.
MinimapOverlayImports gfx_minimap_overlay_imports();
// Runs the pass once for the frame (after post-processing, before the swap).
void gfx_minimap_overlay_draw();
