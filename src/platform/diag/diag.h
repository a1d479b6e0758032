// diag.h -- diagnostics the platform frame and the event pump call: the state dump request, the
// per-frame state traces and the state-hash reports.
#pragma once
#include <cstdint>

// The dump key was pressed.
void debugDumpRequest();
// One frame of the requested state traces.
void portTraceFrame();
// The state-hash report of this frame when one was requested (with the demo the run started).
void simStateHashEmitIfRequested(int32_t frame, const char* ramromStart);
// The per-frame state-hash trace line, keyed by the game's global timer.
void simStateHashPerFrameTrace(int32_t globalTimer);
