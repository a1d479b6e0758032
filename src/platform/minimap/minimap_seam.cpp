// minimap_seam.cpp -- stand-in for the minimap overlay's per-frame drawing until the overlay lands.
void minimap_overlay_draw_queued_frames() {}
