// standin_log.h -- the stand-ins' shared call log as tests read it: the calls in order, each written
// "name(arg,arg)". Header-only: only executables that link the platform include it.
#pragma once
#include <string>
#include <vector>

#include "platform/standin/standin_log.h"

namespace testsupport {

inline void standInLogReset() { g_standInLog.count = 0; }

// The kept calls, in the order they were made.
inline std::vector<std::string> standInCalls() {
    std::vector<std::string> out;
    const size_t kept = g_standInLog.count < StandInLog::kCapacity ? g_standInLog.count : StandInLog::kCapacity;
    for (size_t i = 0; i < kept; i++) {
        const StandInCall& c = g_standInLog.calls[i];
        std::string s = c.name;
        if (c.nargs) {
            s += '(';
            for (int a = 0; a < c.nargs; a++) s += (a ? "," : "") + std::to_string(c.args[a]);
            s += ')';
        }
        out.push_back(s);
    }
    return out;
}

// The kept calls of one name, with their arguments.
inline std::vector<std::string> standInCallsOf(const std::string& name) {
    std::vector<std::string> out;
    for (const std::string& s : standInCalls())
        if (s == name || s.rfind(name + "(", 0) == 0) out.push_back(s);
    return out;
}

} // namespace testsupport
