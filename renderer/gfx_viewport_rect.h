// gfx_viewport_rect.h -- a rectangle in drawable pixels, origin at the bottom left.
#pragma once
#include <cstdint>

struct GfxViewportRect {
    int32_t x, y, width, height;
};
