// random.h -- the game's shared 64-bit shift-and-xor generator, its call counter,
// scripted reseeds and per-call trace.
#pragma once
#include <cstdint>

struct SimHashRegion;

constexpr uint64_t RANDOM_INITIAL_STATE = 0xAB8D9F7781280783ull;
constexpr uint64_t RANDOM_DETERMINISTIC_SEED = 0x12345678;
constexpr int RANDOM_MAX_SEED_EVENTS = 64;

extern uint64_t g_randomSeed;

uint32_t randomGetNext();
// One draw as a value in [lo, hi).
float randomIn(float lo, float hi);
void randomSetSeed(uint64_t seed); // state = seed + 1
// One step on a caller-owned state, stored back and returned; no counter, reseeds or trace.
uint64_t randomGetNextFrom(uint64_t* state);
uint64_t pcRandomGetNextCallCount();
int pcRandomTraceSetRamromActive(int active);

// The seeding at the start of the stage loop: the fixed seed in deterministic runs, else the count.
void randomSeedForRun();

// Appends the state hash's "g_randomSeed" region: the generator's 8-byte state.
void randomBuildHashRegions(SimHashRegion* regions, int* count);

// Back to the state before any call: initial state, counter 0, scripts and trace switches
// unread (a fresh run; used by tests).
void pcRandomResetForRun();
