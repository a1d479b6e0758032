// minimap_standin.cpp -- stand-in for the minimap overlay's per-frame drawing until the overlay lands.
#include "platform/minimap/minimap.h"

void minimap_overlay_draw_queued_frames() {}
