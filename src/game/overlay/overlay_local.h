// overlay_local.h -- what the overlay's own files share: the marked text line and the resets.
#pragma once
#include <cstdint>

struct Gfx;

// A white large-font line at (x, y), after the 1 x 2 mark in colour 0 one pixel above its left edge;
// the text is clipped to the box from (x, y) to (x + clipW, y + clipH).
Gfx* overlayMarkedText(Gfx* g, int32_t x, int32_t y, const char* text, int32_t clipW, int32_t clipH);

void overlayFpsReset();
void overlaySettingsReset();
