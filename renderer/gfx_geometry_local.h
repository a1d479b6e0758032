// gfx_geometry_local.h -- what the vertex and triangle files of the geometry stage share.
#pragma once

// Forgets the vertex file's cached switches and remembered room (tests only).
void gfx_geometry_reset_switch_cache_for_tests_vertex();
