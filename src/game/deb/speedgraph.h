// speedgraph.h -- the frame-time graph: boot, its markers and its drawing.
#pragma once
#include <cstdint>

struct Gfx;

void speedgraphInit();
void speedgraphMarkerCommit();
void speedgraphMarkerHandler(uint32_t marker);
void speedgraphRenderGraph();
Gfx* speedgraphDisplayMetrics(Gfx* gdl);
