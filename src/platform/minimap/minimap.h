// minimap.h -- the minimap overlay: drawn at the end of each rendered frame.
#pragma once

void minimap_overlay_draw_queued_frames();
