// arg_triage.cpp -- whether a command line asks for the headless automation road.
#include "launcher/arg_triage.h"

#include <cstring>

namespace {

constexpr const char* kAutomationFlags[] = {
    "--no-ui",          "--deterministic", "--screenshot-frame", "--screenshot-exit", "--screenshot-game-timer",
    "--screenshot-label", "--ramrom",      "--background",       "--sim-state-hash-out", "--trace-state",
    "--freeze-input",   "--print-sim-hash-regions", "--dump-config", "--list-settings", "--list-displays",
    "--reset-config",   "--config-override", "--config-set",    "--record-tape",      "--play-tape",
    "--list-switches",
};

} // namespace

int qelt_is_automation_invocation(int argc, char** argv) {
    if (!argv || argc < 2) return 0;
    // Every argument counts, also one that is another option's value; "--x=1" is not "--x".
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) continue;
        for (const char* flag : kAutomationFlags)
            if (std::strcmp(argv[i], flag) == 0) return 1;
    }
    return 0;
}
