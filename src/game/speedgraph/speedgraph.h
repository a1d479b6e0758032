// speedgraph.h -- the frame-time graph: boot, its markers and its bar list. It includes nothing of the
// game, so the scheduler and the display-list code record markers without the debug module.
#pragma once
#include <cstdint>

struct Gfx;

// Rings back at their start, both bar lists empty.
void speedgraphInit();
// The window the next bar list shows: up to the markers of the last retrace snapshot.
void speedgraphMarkerCommit();
// A marker: ring in the low 16 bits, kind in the high 16.
void speedgraphMarkerHandler(uint32_t marker);
// The retrace's snapshot of the counter and of each ring's last marker.
void speedgraphMarkerUpdate();
// Builds the next bar list, about every second frame.
void speedgraphRenderGraph();

// ---- What the frame metrics read ----
// The metrics print on the debug text grid (speedgraphDisplayMetrics, game/deb/debmenu.h).
// The largest frame delta since they were last printed, and the ticks since then; speedgraphInit clears
// both.
extern int32_t g_speedGraphMaxSeenCount, g_speedGraphCountAccumulator;
// The bar list not being built next: the one the metrics call.
const Gfx* speedgraphFinishedList();
