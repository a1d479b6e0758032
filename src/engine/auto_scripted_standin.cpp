// auto_scripted_standin.cpp -- stand-in for the diagnostics' scripted routines until they land: none
// finds anything to apply.
#include "engine/auto_scripted.h"

void pcMaybeApplyScriptedAutoAim(int32_t) {}
void pcMaybeApplyScriptedWarp(int32_t) {}
void pcMaybeApplyScriptedWarpChr(int32_t) {}
void pcMaybeApplyScriptedSetChrAI(int32_t) {}
void pcMaybeApplyScriptedSetChrFlag(int32_t) {}
void pcMaybeApplyScriptedChrToPad(int32_t) {}
void pcMaybeApplyScriptedForceChr(int32_t) {}
void pcMaybeApplyScriptedDamageChr(int32_t) {}
void pcMaybeApplyScriptedAttackRollChr(int32_t) {}
void pcMaybeApplyScriptedAIMoveChr(int32_t) {}
void pcMaybeApplyScriptedAIReactChr(int32_t) {}
void pcMaybeApplyScriptedFaceChr(int32_t) {}
void pcMaybeApplyScriptedFaceCoord(int32_t) {}
void pcMaybeApplyScriptedForcePlayer(int32_t) {}
void pcMaybeApplyScriptedTankFaceCoord(int32_t) {}
void pcMaybeApplyScriptedCameraMode(int32_t) {}
void pcMaybeApplyScriptedSetHandAmmo(int32_t) {}
void pcMaybeApplyScriptedMissionEnd(int32_t) {}
