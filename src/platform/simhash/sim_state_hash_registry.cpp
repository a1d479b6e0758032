// sim_state_hash_registry.cpp -- the hash's region list, assembled from the groups the game's modules
// register at start-up, and the entry points the frame, the tape player and the command line call.
#include <cstdio>

#include "platform/config/config.h"
#include "platform/env/switches.h"
#include "platform/fs/run_outputs.h"
#include "platform/simhash/simhash.h"

namespace {

SimHashAppendFn s_groups[static_cast<int>(SimHashGroup::Count)] = {};

const char* orEmpty(const char* s) { return s ? s : ""; }

// The hash of the first region with that name, 0 when the list has none.
uint64_t regionHashByName(const SimHashRegion* regions, int count, const char* name) {
    for (int i = 0; i < count; ++i) {
        if (regions[i].name && std::string(regions[i].name) == name)
            return sim_state_hash_compute_region(regions, count, i);
    }
    return 0;
}

void dumpPool(const SimHashRegion* regions, int count) {
    const char* path = sw::HALVO_SIM_HASH_DUMP.text();
    if (!path || !*path) return;
    for (int i = 0; i < count; ++i) {
        if (!regions[i].name || std::string(regions[i].name) != "pool") continue;
        if (regions[i].base && regions[i].size)
            (void)platformWriteOutputFile("[SIM-HASH]", path, regions[i].base, regions[i].size);
        return;
    }
}

} // namespace

void simHashSetGroupHook(SimHashGroup group, SimHashAppendFn append) {
    const int g = static_cast<int>(group);
    if (g >= 0 && g < static_cast<int>(SimHashGroup::Count)) s_groups[g] = append;
}

void simHashAppendRegion(SimHashRegion* regions, int* count, const char* name, const void* base, size_t size) {
    if (!regions || !count || *count < 0 || *count >= SIM_HASH_MAX_REGIONS) return;
    regions[(*count)++] = SimHashRegion{name, base, size};
}

void simHashRegistryBuild(SimHashRegion* regions, int* count) {
    if (!count) return;
    *count = 0;
    if (!regions) return;
    for (SimHashAppendFn append : s_groups) {
        if (!append) continue;
        int n = *count;
        append(regions, &n);
        // An appender that went past the room or backwards is held to the list's bounds.
        *count = n < *count ? *count : n > SIM_HASH_MAX_REGIONS ? SIM_HASH_MAX_REGIONS : n;
    }
}

void simStateHashEmitIfRequested(int32_t frame, const char* replay) {
    if (!g_simStateHashOut) return;
    SimHashRegion regions[SIM_HASH_MAX_REGIONS] = {};
    int count = 0;
    simHashRegistryBuild(regions, &count);
    dumpPool(regions, count);
    if (sw::HALVO_SIM_HASH_PER_REGION.present()) {
        for (int i = 0; i < count; ++i)
            std::fprintf(stderr, "[SIM-HASH-REGION] %02d %-20s size=%zu hash=%016llx\n", i, orEmpty(regions[i].name),
                         regions[i].size,
                         static_cast<unsigned long long>(sim_state_hash_compute_region(regions, count, i)));
        std::fflush(stderr);
    }
    const uint64_t hash = sim_state_hash_compute(regions, count);
    std::string why;
    const bool written = sim_state_hash_emit_json(g_simStateHashOut, hash, regions, count, frame, replay, &why) == 0;
    if (!written) platformOutputFailed("[SIM-HASH]", g_simStateHashOut, why.c_str());
    // The hash is still worth printing; the arrow would claim a report that is not there.
    if (written)
        std::fprintf(stderr, "[SIM-HASH] %016llx frame=%d replay=%s regions=%d -> %s\n",
                     static_cast<unsigned long long>(hash), frame, orEmpty(replay), count, g_simStateHashOut);
    else
        std::fprintf(stderr, "[SIM-HASH] %016llx frame=%d replay=%s regions=%d (not written)\n",
                     static_cast<unsigned long long>(hash), frame, orEmpty(replay), count);
}

void simStateHashPerFrameTrace(int32_t globalTimer) {
    if (!sw::HALVO_SIM_HASH_EVERY_FRAME.present()) return;
    SimHashRegion regions[SIM_HASH_MAX_REGIONS] = {};
    int count = 0;
    simHashRegistryBuild(regions, &count);
    std::fprintf(stderr, "[SIM-HASH-FRAME] global=%d prop_pool=%016llx g_BgRoomInfo=%016llx\n", globalTimer,
                 static_cast<unsigned long long>(regionHashByName(regions, count, "prop_pool")),
                 static_cast<unsigned long long>(regionHashByName(regions, count, "g_BgRoomInfo")));
}
