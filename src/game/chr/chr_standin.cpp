// chr_standin.cpp -- stand-in for the characters until they land: the background AI records the stage
// set-up makes, neutral multipliers.
#include <cstring>

#include "game/chr/chr_local.h"
#include "game/dyn/dyn.h"
#include "game/model/model.h"
#include "game/player/player.h"
#include "game/prop/prop.h"
#include "game/stan/stan.h"
#include "platform/standin/standin_log.h"

ChrRecord* g_ActiveChrs;
int32_t g_ActiveChrsCount;
ChrSeamStandIn g_chrSeamStandIn;

float chrAnimRootSpeed1, chrAnimRootSpeed2, chrAnimRootSpeed3, chrAnimRootSpeed4, chrAnimRootSpeed5,
    chrAnimRootSpeed6, chrAnimRootSpeed7, chrAnimRootSpeed8, chrAnimRootSpeed9;
float g_AiAccuracyModifier = 1.0f, g_AiDamageModifier = 1.0f, g_AiHealthModifier = 1.0f, g_AiReactionSpeed = 1.0f;
int32_t g_AnimationTablePointerCountRelated, g_AnimDebugManualStep, g_AnimDebugStepPressed;
int32_t g_AnimDebugWords[2];
