// chr_objrandom.cpp -- the seeded generator object deformation draws from, kept apart from the game's
// shared generator so that deforming objects never moves the shared sequence.
#include "game/chr/chr.h"

uint64_t g_chrObjRandomSeed = 0xAB8D9F7781280783ull;

void chrObjRandomSetSeed(uint64_t seed) { g_chrObjRandomSeed = seed + 1; }

uint64_t chrObjRandomGetNext() {
    const uint64_t s = g_chrObjRandomSeed;
    const uint64_t a = (s << 63) >> 31;
    const uint64_t b = (s << 31) >> 32;
    const uint64_t c = (s << 44) >> 32;
    const uint64_t t = c ^ (b | a);
    g_chrObjRandomSeed = t ^ ((t >> 20) & 0xFFF);
    return g_chrObjRandomSeed;
}
