// sky_standin.cpp -- stand-in sky until it lands: no layers and no fill; the view keeps the frame's
// clear colour behind the rooms.
#include "game/sky/sky.h"

Gfx* skyRender(Gfx* gdl) { return gdl; }
