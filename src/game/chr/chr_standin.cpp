// chr_standin.cpp -- stand-in for the characters until they land: their switches, stage flags kept in
// one word, and no chr can be cloned or spawned.
#include "game/chr/chr.h"

namespace {
uint32_t s_stageFlags;
}

int32_t chrHatHitListEnabled() { return 0; }

void chrSetStageFlags(void*, uint32_t flags) { s_stageFlags |= flags; }
void chrUnsetStageFlags(void*, uint32_t flags) { s_stageFlags &= ~flags; }
int portDeterministicTryCloneChr(int32_t, int32_t, int32_t) { return 0; }
int portDeterministicGuardSpawnNextToChr(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) { return 0; }
