// run_program.cpp -- the built program in a child process, killed if it outlives its limit.
#include "support/run_program.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <thread>

#include "support/temp_dir.h"

// The build's slowdown factor for time limits (the sanitizer build is several times slower).
#ifndef HALVO_TEST_TIME_SCALE
#define HALVO_TEST_TIME_SCALE 1
#endif

namespace testsupport {

// Runs the halvo executable in a forked child with dir as its working directory and both output
// streams in run.log, then polls until it ends or the deadline passes. Environment and file size
// changes are made in the child alone, so the calling test process keeps its own.
ProgramRun runProgram(const std::string& dir, const std::vector<std::string>& args, const ProgramOptions& options) {
    ProgramRun run;
    const char* bin = std::getenv("HALVO_BINARY_DIR");
    if (!bin) {
        run.log = "HALVO_BINARY_DIR is not set";
        return run;
    }
    const std::string exe = std::string(bin) + "/halvo";
    const std::string logPath = dir + "/run.log";
    std::vector<std::string> argvText = {exe};
    argvText.insert(argvText.end(), args.begin(), args.end());
    // These pointers reach into argvText's strings, which must not change before execv.
    std::vector<char*> argv;
    for (std::string& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);

    const pid_t pid = fork();
    if (pid == 0) {
        int fd = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // The log is opened before chdir, so a relative dir still resolves. Exit code 126 means
        // this setup failed, 127 that execv did.
        if (fd < 0 || chdir(dir.c_str()) != 0) _exit(126);
        dup2(fd, 1);
        dup2(fd, 2);
        for (const std::string& name : options.unsetEnv) unsetenv(name.c_str());
        for (const std::string& pair : options.setEnv) {
            // Splits at the first equals sign: A=b=c sets A to b=c.
            const size_t eq = pair.find('=');
            if (eq != std::string::npos) setenv(pair.substr(0, eq).c_str(), pair.c_str() + eq + 1, 1);
        }
        if (options.fileSizeLimit > 0) {
            signal(SIGXFSZ, SIG_IGN); // kept across exec: the write fails instead of ending the program
            struct rlimit fsize {};
            getrlimit(RLIMIT_FSIZE, &fsize);
            // Only the soft limit changes; it covers run.log too.
            fsize.rlim_cur = static_cast<rlim_t>(options.fileSizeLimit);
            setrlimit(RLIMIT_FSIZE, &fsize);
        }
        execv(exe.c_str(), argv.data());
        _exit(127);
    }
    if (pid < 0) return run;
    const auto deadline = std::chrono::steady_clock::now() + options.limit * HALVO_TEST_TIME_SCALE;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            // Reaps the killed child; a death by signal leaves exitCode at its initial value.
            waitpid(pid, &status, 0);
            run.log = "timed out\n";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    run.log += readFile(logPath);
    return run;
}

} // namespace testsupport
