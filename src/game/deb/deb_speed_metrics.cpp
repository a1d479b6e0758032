// deb_speed_metrics.cpp -- the speed graph's frame metrics, printed on the debug text grid, and the call of
// its finished bar list. They live with the text grid so that the graph itself needs nothing of the game.
#include <cstdio>

#include "game/deb/debmenu.h"
#include "game/sched/sched.h"
#include "game/speedgraph/speedgraph.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_public.h"

namespace {
constexpr int32_t kMetricsTicks = 20;
} // namespace

Gfx* speedgraphDisplayMetrics(Gfx* gdl) {
    const int32_t delta = speedgraphframes;
    if (delta > g_speedGraphMaxSeenCount) g_speedGraphMaxSeenCount = delta;
    g_speedGraphCountAccumulator += delta;
    if (g_speedGraphCountAccumulator > kMetricsTicks) {
        while (g_speedGraphCountAccumulator > kMetricsTicks) g_speedGraphCountAccumulator -= kMetricsTicks;
        const DisplayPerformanceCounters* c = get_counters();
        // The display processor's counters are never filled here: a zero clock shows 0 rather than
        // a division by zero.
        const float clock = float(c->clock);
        auto percent = [clock](float part) { return clock > 0.0f ? part * 100.0f / clock : 0.0f; };
        char text[32];
        debmenuSetFgColour(255, 255, 255, 255);
        debmenuSetEnvColor(0, 0, 0, 255);
        std::snprintf(text, sizeof text, "utz %2.0f%%\n", double(percent(float(c->command) - float(c->tmem))));
        debmenuSetPositionAndWriteString(8, 5, text);
        std::snprintf(text, sizeof text, "zcu %2.0f%%\n", double(percent(clock - float(c->command))));
        debmenuSetPositionAndWriteString(8, 6, text);
        std::snprintf(text, sizeof text, "tex %2.0f%%", double(percent(float(c->tmem))));
        debmenuSetPositionAndWriteString(8, 7, text);
        std::snprintf(text, sizeof text, "%2d hz", delta != 0 ? 60 / delta : 0);
        debmenuSetPositionAndWriteString(28, 5, text);
        if (g_speedGraphMaxSeenCount == delta)
            std::snprintf(text, sizeof text, "%2d frames     ", delta);
        else
            std::snprintf(text, sizeof text, "%2d frames [%2d]", delta, g_speedGraphMaxSeenCount);
        debmenuSetPositionAndWriteString(28, 6, text);
        g_speedGraphMaxSeenCount = 0;
    }
    return gfxPutWords(gdl, qzo::kCall, reinterpret_cast<uintptr_t>(speedgraphFinishedList()));
}
