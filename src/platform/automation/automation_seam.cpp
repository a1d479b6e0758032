// automation_seam.cpp -- stand-in for the diagnostics' scripted events until they land: no guard
// spawn events, and the per-frame scripted routines find nothing to apply.
#include "platform/automation/automation.h"

void pcInitScriptedGuardSpawn() {}
int pcScriptedGuardSpawnCount() { return 0; }
PcScriptedGuardSpawnEvent* pcScriptedGuardSpawnEvents() { return nullptr; }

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
