// speedgraph.h -- the frame-time graph: boot, its markers and its drawing.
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
// Prints the frame metrics when due and appends a call of the finished bar list; returns the new end.
Gfx* speedgraphDisplayMetrics(Gfx* gdl);
