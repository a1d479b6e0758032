// front_watch_geometry.h -- the watch face's flat geometry that the player's view also builds: the
// health and armour arcs, rectangles and the two-triangle quad. Leaf header: it includes nothing of the
// game.
#pragma once
#include <cstdint>

struct Gfx;
struct GfxVertex;

// The health (side -1) or armour (side +1) arc: 46 vertices filled to a fraction, and its triangles
// ending the list.
void build_health_arc_vertices(GfxVertex* vertices, int32_t count, int32_t side, float fraction);
Gfx* emit_health_arc_triangles(Gfx* gdl, GfxVertex* vertices, int32_t count);
// Four vertices of a flat rectangle; returns the pointer past them. Two triangles over four vertices
// (the list continues after them).
GfxVertex* setup_watch_rectangles(GfxVertex* vertices, int16_t a, int16_t b, int16_t width, int16_t depth, int16_t e,
                                  int16_t f);
Gfx* emit_quad_triangles(Gfx* gdl, GfxVertex* vertices);
