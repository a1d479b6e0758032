// fresh_pool.h -- the game memory pool as the boot leaves it before a stage: acquired, reset for the
// run, the memory tokens applied, the permanent and stage banks open. Header-only: only executables
// that link the engine include it.
#pragma once
#include "game/memp/memp.h"

namespace testsupport {

inline bool freshPool() {
    if (!mempPoolAcquire()) return false;
    mempResetForRun();
    tokenSetString("");
    mempCheckMemflagTokens(mempPoolBase(), MEMP_POOL_SIZE);
    mempResetBank(MEMP_BANK_PERMANENT);
    mempResetBank(MEMP_BANK_STAGE);
    return true;
}

} // namespace testsupport
