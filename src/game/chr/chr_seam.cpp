// chr_seam.cpp -- stand-in for the character services automation calls until characters land:
// stage flags are kept in one word, and no chr can be cloned or spawned.
#include <cstdint>

namespace {
uint32_t s_stageFlags;
}

void chrSetStageFlags(void*, uint32_t flags) { s_stageFlags |= flags; }
void chrUnsetStageFlags(void*, uint32_t flags) { s_stageFlags &= ~flags; }
int portDeterministicTryCloneChr(int32_t, int32_t, int32_t) { return 0; }
int portDeterministicGuardSpawnNextToChr(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint32_t) { return 0; }
