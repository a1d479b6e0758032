// ramrom_seam.cpp -- stand-in for demo replay: no recording plays, so calls are not observed.
#include "game/ramrom/ramrom.h"

void pcRamromObserveUpcomingBlockSeedWindow(const char*) {}
