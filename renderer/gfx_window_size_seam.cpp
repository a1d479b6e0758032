// gfx_window_size_seam.cpp -- the renderer's window-resize notification until the renderer lands.
void gfx_set_window_size(int, int) {}
