// chrai_standin.cpp -- stand-in for the AI trace channels until they land: the per-command and move
// hooks do nothing.
#include "game/chr/chrai_local.h"

void chraiTraceCommand(const AiRun&, uint8_t) {}
void chraiTraceMove(const AiRun&, uint8_t, int32_t, int32_t) {}
