// Walking a 10,000-command PC display list into the recording backend.
#include <benchmark/benchmark.h>

#include <vector>

#include "game/gfximports/gfx_imports.h"
#include "renderer/gfx_backend_recording.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_handlers.h"

namespace {

// Builds a display list by repeating an eight-command pattern and times the renderer walking it
// through to the end command. Initialisation and list building happen once before timing, and the
// same list is walked in every iteration.
std::vector<Gfx> buildList(size_t commands) {
    // Static because the list keeps this array's address after the function returns.
    static GfxVertex verts[16] = {};
    std::vector<Gfx> list;
    list.reserve(commands);
    const Gfx pattern[] = {
        Gfx{0x04F00000u, reinterpret_cast<uintptr_t>(verts)},  // 16 vertices
        Gfx{0xBF000000u, 0x000A14},                            // one triangle
        Gfx{0xB1000000u | 0x0123u, 0x45670123u},               // four triangles
        Gfx{0xB7000000u, 0x20000},
        Gfx{0xFA000000u, 0xFF8040FFu},
        Gfx{0xFC121824u, 0xFF2FFFFFu},
        Gfx{0xBC000008u, 0x1F40FE00u},
        Gfx{0xE7000000u, 0},
    };
    while (list.size() + 1 < commands) list.push_back(pattern[list.size() % (sizeof pattern / sizeof pattern[0])]);
    // The end command counts towards the total: for 10000, the loop adds 9999 commands and this is
    // the last one. A request for 0 or 1 gives just this command.
    list.push_back(gfxMakeCommand(G_ENDDL));
    return list;
}

void BM_WalkPcList(benchmark::State& state) {
    gfx_init_with_backend(&gfx_recording_api, gameGfxImports());
    std::vector<Gfx> list = buildList(static_cast<size_t>(state.range(0)));
    for (auto _ : state) {
        gfx_run_dl(list.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.counters["commands/s"] =
        benchmark::Counter(static_cast<double>(state.iterations() * state.range(0)), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_WalkPcList)->Arg(10000);

} // namespace
