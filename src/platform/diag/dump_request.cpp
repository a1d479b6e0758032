// dump_request.cpp -- the dump key's request, kept here until the game's stage render takes it.
#include "platform/diag/diag.h"

namespace {
int s_dumpRequested;
} // namespace

void debugDumpRequest() { s_dumpRequested = 1; }

int debugDumpTakeRequest() {
    const int requested = s_dumpRequested;
    s_dumpRequested = 0;
    return requested;
}
