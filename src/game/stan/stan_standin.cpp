// stan_standin.cpp -- stand-in for the standing tiles until they land: a loaded tile file is left as it
// is and no scale is kept.
#include "game/stan/stan.h"

void stanDetermineEOF(uint8_t*, uint32_t) {}
void stanLoadFile(uint8_t*) {}
void setLevelScale(float) {}
