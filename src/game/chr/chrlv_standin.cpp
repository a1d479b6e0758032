// chrlv_standin.cpp -- stand-in for spawning chrs until it lands: every spawn is refused (and logged).
#include "game/chr/chr.h"
#include "platform/standin/standin_log.h"

ChrRecord* chrSpawnAtChr(ChrRecord*, int32_t body, int32_t head, int32_t chrId, uint8_t*, uint32_t flags) {
    standinLogCall("chrSpawnAtChr", {body, head, chrId, flags});
    return nullptr;
}
