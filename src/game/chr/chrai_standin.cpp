// chrai_standin.cpp -- stand-in for the AI trace channels until they land: the per-command, move and
// demo-replay hooks do nothing.
#include "game/chr/chrai_local.h"

void chraiTraceCommand(const AiRun&, uint8_t) {}
void chraiTraceMove(const AiRun&, uint8_t, int32_t, int32_t) {}
void chraiTraceDoorCommand(const uint8_t*, ChrRecord*, const char*, int32_t, ObjectRecord*) {}
void chraiTraceDoorStateCheck(const uint8_t*, ChrRecord*, int32_t, int32_t, int32_t, ObjectRecord*) {}
void pcChraiTraceRamromAiDecision(const char*, ChrRecord*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t) {}
