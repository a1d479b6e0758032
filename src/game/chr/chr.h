// chr.h -- the characters' services other modules call: their switches, the stage flags and the
// automation's clone and spawn of guards.
#pragma once
#include <cstdint>

// The cached HALVO_HAT_HIT_LIST switch (hats take part in the scan of characters the shot hits).
int32_t chrHatHitListEnabled();
// Sets and clears bits of the stage flags word (no chr is given).
void chrSetStageFlags(void* chr, uint32_t flags);
void chrUnsetStageFlags(void* chr, uint32_t flags);
// Automation: a clone of a chr next to another, a guard spawned next to a chr; non-zero on success.
int portDeterministicTryCloneChr(int32_t chrNum, int32_t newChrNum, int32_t pad);
int portDeterministicGuardSpawnNextToChr(int32_t chrNum, int32_t newChrNum, int32_t pad, int32_t body, int32_t head,
                                         int32_t aiList, uint32_t flags);
