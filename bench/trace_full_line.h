// trace_full_line.h -- one full state-trace line as the frame builds it: the game's members gathered,
// the full line's own, then formatted and repaired into the buffer. Returns its length.
#pragma once
#include <cstddef>

#include "game/trace/trace.h"
#include "platform/diag/diag.h"
#include "platform/diag/diag_local.h"

inline size_t benchFullTraceLine(TraceStateLine* line, char* buf, size_t cap) {
    *line = TraceStateLine{};
    traceGatherMembers(line, -1);
    traceGatherFullMembers(line);
    const size_t n = traceFormatFullLine(*line, buf, cap);
    traceRepairNonFinite(buf, n);
    return n;
}
