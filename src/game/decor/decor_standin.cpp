// decor_standin.cpp -- stand-in for the decor models until they land: a stage has none.
#include "game/decor/decor.h"

Gfx* decorRender(Gfx* gdl) { return gdl; }
