// deb_standin.cpp -- stand-in state dumps until they land: they do nothing.
#include "game/deb/deb.h"

void debugDumpExecute() {}
void debugDumpOverlayTick() {}
