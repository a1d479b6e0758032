// standin_log.cpp -- the stand-ins' call log.
#include "platform/standin/standin_log.h"

// Appends each call to one global log; once kCapacity entries are stored, later calls only raise
// count, so readers must bound their index by both.
StandInLog g_standInLog;

void standinLogCall(const char* name, std::initializer_list<int64_t> args) {
    StandInLog& log = g_standInLog;
    if (log.count < StandInLog::kCapacity) {
        StandInCall& c = log.calls[log.count];
        c.name = name;
        c.nargs = 0;
        for (int64_t a : args) {
            if (c.nargs == 6) break;
            c.args[c.nargs++] = a;
        }
    }
    log.count++;
}
