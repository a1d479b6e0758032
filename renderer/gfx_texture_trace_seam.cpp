// gfx_texture_trace_seam.cpp -- the texture loader's trace of recent selections; empty until the
// texture-selection code keeps one.
void gfx_texture_dump_recent_selections() {}
