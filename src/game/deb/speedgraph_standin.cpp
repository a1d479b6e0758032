// speedgraph_standin.cpp -- stand-in for the speed graph until diagnostics land: no markers, no graph.
#include "game/deb/speedgraph.h"

void speedgraphInit() {}
void speedgraphMarkerCommit() {}
void speedgraphMarkerHandler(uint32_t) {}
void speedgraphRenderGraph() {}
Gfx* speedgraphDisplayMetrics(Gfx* gdl) { return gdl; }
