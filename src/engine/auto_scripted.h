// auto_scripted.h -- the scripted routines of the diagnostics that act on the game (warps, chr
// orders, player and camera changes, hand ammo, mission end), each given the frame number and
// applying its events that fall on it.
#pragma once
#include <cstdint>

void pcMaybeApplyScriptedAutoAim(int32_t frame);
void pcMaybeApplyScriptedWarp(int32_t frame);
void pcMaybeApplyScriptedWarpChr(int32_t frame);
void pcMaybeApplyScriptedSetChrAI(int32_t frame);
void pcMaybeApplyScriptedSetChrFlag(int32_t frame);
void pcMaybeApplyScriptedChrToPad(int32_t frame);
void pcMaybeApplyScriptedForceChr(int32_t frame);
void pcMaybeApplyScriptedDamageChr(int32_t frame);
void pcMaybeApplyScriptedAttackRollChr(int32_t frame);
void pcMaybeApplyScriptedAIMoveChr(int32_t frame);
void pcMaybeApplyScriptedAIReactChr(int32_t frame);
void pcMaybeApplyScriptedFaceChr(int32_t frame);
void pcMaybeApplyScriptedFaceCoord(int32_t frame);
void pcMaybeApplyScriptedForcePlayer(int32_t frame);
void pcMaybeApplyScriptedTankFaceCoord(int32_t frame);
void pcMaybeApplyScriptedCameraMode(int32_t frame);
void pcMaybeApplyScriptedSetHandAmmo(int32_t frame);
void pcMaybeApplyScriptedMissionEnd(int32_t frame);

// Sets the current player's hand (0 or 1) to `magazine` loaded rounds and the reserve of the hand's
// ammunition type (1 to 29) to `reserve`; 1 when applied, 0 without a player or with an argument out of
// range. HALVO_TRACE_SCRIPTED_AMMO prints the line.
int32_t pcApplyScriptedSetHandAmmoEvent(int32_t frame, int32_t hand, int32_t magazine, int32_t reserve);

// Forgets the player and camera families' events and the camera's waiting line (start-up and tests).
void autoScriptedReset();
