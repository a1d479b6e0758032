// stan_standin.cpp -- stand-in for the standing tiles until they land.
#include "game/stan/stan.h"

void stanInit() {}
