// simhash.h -- the simulation-state hash: the ordered list of memory regions the game's modules
// register, the 64-bit hash over them with pointers made position-independent, its JSON report and
// the per-frame line.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

struct SimHashRegion {
    const char* name; // folded into the hash; may be null
    const void* base; // may be null: then only the name counts
    size_t size;
};
// Room every caller gives the list; the registry never lists more.
constexpr int SIM_HASH_MAX_REGIONS = 64;
// Start value of the fold, and the hash of an empty list.
constexpr uint64_t SIM_HASH_START = 0x14650FB0739D0383ull;
constexpr uint64_t SIM_HASH_PRIME = 0x100000001B3ull;
// What a word that looks like a pointer outside every region becomes.
constexpr uint64_t SIM_HASH_FOREIGN_POINTER = 0xFEEDFACECAFEBEEFull;

// ---- Registry ----
// The groups of the list, in list order. Each owner registers its group at start-up, before the
// command line is read; the list keeps this order whatever order they register in.
enum class SimHashGroup : int {
    Pool,   // "pool": the game memory pool
    Clocks, // "g_ClockTimer", "g_GlobalTimer"
    Props,  // "prop_pool"
    Random, // "g_randomSeed"
    Stan,   // the 21 "stan:" regions of the standing tiles
    Bg,     // "g_BgRoomInfo"
    Count,
};
// Appends a group's regions at regions[*count] with simHashAppendRegion.
using SimHashAppendFn = void (*)(SimHashRegion* regions, int* count);
// Null removes the group.
void simHashSetGroupHook(SimHashGroup group, SimHashAppendFn append);
// Appends one region and raises *count; a full list (SIM_HASH_MAX_REGIONS) takes nothing more.
void simHashAppendRegion(SimHashRegion* regions, int* count, const char* name, const void* base, size_t size);
// Fills `regions` (room for SIM_HASH_MAX_REGIONS) from the registered groups and writes their number.
void simHashRegistryBuild(SimHashRegion* regions, int* count);

// ---- Hash ----
// The hash of every region in list order.
uint64_t sim_state_hash_compute(const SimHashRegion* regions, int count);
// The hash of one region alone (pointers still classified against the whole list); SIM_HASH_START
// for an index outside 0 .. count - 1.
uint64_t sim_state_hash_compute_region(const SimHashRegion* regions, int count, int index);
// Writes the report (atomically replacing the file); 0, or -1 with the system's reason in *why.
int sim_state_hash_emit_json(const char* path, uint64_t hash, const SimHashRegion* regions, int count, int32_t frame,
                             const char* replay, std::string* why = nullptr);

// ---- Entry points ----
// At the end of a run: the report, its "[SIM-HASH]" line and the optional per-region lines and pool
// dump; nothing unless --sim-state-hash-out gave a path. `replay` may be null.
void simStateHashEmitIfRequested(int32_t frame, const char* replay);
// Once per frame: the "[SIM-HASH-FRAME]" line while HALVO_SIM_HASH_EVERY_FRAME is set.
void simStateHashPerFrameTrace(int32_t globalTimer);
