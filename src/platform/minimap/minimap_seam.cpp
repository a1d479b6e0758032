// minimap_seam.cpp -- stand-in for the minimap overlay's per-frame drawing (weak: the overlay's own
// takes precedence).
void minimap_overlay_draw_queued_frames() {}
