// prop_view_standin.cpp -- stand-in for the view's muzzle flashes until they land: no flash is drawn.
#include "game/prop/prop.h"

Gfx* chrobjRenderGunfireFlashes(Gfx* gdl) { return gdl; }
