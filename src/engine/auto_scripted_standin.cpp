// auto_scripted_standin.cpp -- stand-in for the diagnostics' scripted routines until they land: none
// finds anything to apply.
#include "engine/auto_scripted.h"

void pcMaybeApplyScriptedSetChrAI(int32_t) {}
void pcMaybeApplyScriptedSetChrFlag(int32_t) {}
void pcMaybeApplyScriptedChrToPad(int32_t) {}
void pcMaybeApplyScriptedForceChr(int32_t) {}
void pcMaybeApplyScriptedDamageChr(int32_t) {}
void pcMaybeApplyScriptedAttackRollChr(int32_t) {}
void pcMaybeApplyScriptedAIMoveChr(int32_t) {}
void pcMaybeApplyScriptedAIReactChr(int32_t) {}
void pcMaybeApplyScriptedMissionEnd(int32_t) {}
