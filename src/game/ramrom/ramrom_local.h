// ramrom_local.h -- shared inside demo replay: whether its stand-in reports a demo playing back and
// whether chr random draws are to be deferred (tests set them through tests/support).
#pragma once
#include <cstdint>

extern int32_t g_ramromStandInPlaying;
// Answers of pcRamromShouldDeferFirstBlockRngConsumers and pcRamromShouldDeferUpcomingBlockBoundaryActionTick.
extern int32_t g_ramromStandInDeferFirstBlock;
extern int32_t g_ramromStandInDeferBlockBoundary;
