// run_program.h -- runs the built program as a child process, the way users and scripts run it.
#pragma once
#include <chrono>
#include <string>
#include <vector>

namespace testsupport {

struct ProgramRun {
    int exitCode = -1; // -1 when the child did not exit normally (killed, timed out)
    std::string log;   // standard output and standard error, interleaved
};

struct ProgramOptions {
    // Variables removed from the child's environment, then variables set ("NAME=value").
    std::vector<std::string> unsetEnv;
    std::vector<std::string> setEnv;
    std::chrono::seconds limit{120}; // scaled by the build's slowdown factor
    // When not 0: the size the child's files may grow to, as on a small disk; a write past it fails
    // with EFBIG. The run's log is such a file too.
    long fileSizeLimit = 0;
};

// Runs $HALVO_BINARY_DIR/halvo with `args` in the working directory `dir`; output goes to dir/run.log.
ProgramRun runProgram(const std::string& dir, const std::vector<std::string>& args, const ProgramOptions& options = {});

} // namespace testsupport
