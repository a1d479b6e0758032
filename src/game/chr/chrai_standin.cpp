// chrai_standin.cpp -- stand-in for the AI trace channels until they land: the per-command hook does
// nothing.
#include "game/chr/chrai_local.h"

void chraiTraceCommand(const AiRun&, uint8_t) {}
