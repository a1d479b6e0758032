// Boot to the first frame and exit: the built program on the standard image's stage as a scripted run
// takes it (deterministic, ending after its first game frame, post-processing off, render scale 1, a
// 640 x 480 window), against a bare SDL window with a GL context that presents one cleared frame and
// exits, each a process of its own, in pairs run in turn. Medians over the pairs: wall time, processor
// time of the process and its threads, and the largest resident size.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/env/switches.h"
#include "support/temp_dir.h"

extern char** environ;

namespace {

constexpr int kPairs = 5;

struct Run {
    double wallMs = 0, cpuMs = 0, rssMb = 0;
    bool ok = false;
};

// Runs `argv` in `dir` with the environment plus `extra`, its output discarded.
Run runProcess(const std::vector<std::string>& argv, const std::string& dir, const std::vector<std::string>& extra) {
    std::vector<std::string> envText;
    for (char** e = environ; *e; ++e) envText.emplace_back(*e);
    envText.insert(envText.end(), extra.begin(), extra.end());
    std::vector<char*> env, args;
    for (std::string& s : envText) env.push_back(s.data());
    env.push_back(nullptr);
    std::vector<std::string> argText = argv;
    for (std::string& s : argText) args.push_back(s.data());
    args.push_back(nullptr);

    Run r;
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid < 0) return r;
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        if (null >= 0) {
            dup2(null, 1);
            dup2(null, 2);
        }
        if (chdir(dir.c_str()) != 0) _exit(127);
        execve(args[0], args.data(), env.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return r;
    r.wallMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    r.cpuMs = (double(usage.ru_utime.tv_sec) + double(usage.ru_stime.tv_sec)) * 1e3 +
              (double(usage.ru_utime.tv_usec) + double(usage.ru_stime.tv_usec)) / 1e3;
    r.rssMb = double(usage.ru_maxrss) / 1024.0;
    r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return r;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

void BM_BootToFirstFrameAgainstBareWindow(benchmark::State& state) {
    const char* bin = std::getenv("HALVO_BINARY_DIR");
    if (!bin || !*bin) {
        state.SkipWithError("HALVO_BINARY_DIR names no build folder");
        return;
    }
    const std::string program = std::string(bin) + "/halvo", bare = std::string(bin) + "/bench/halvo_bare_window",
                      image = std::string(bin) + "/fixture/standard.z64";
    for (const std::string& p : {program, bare, image}) {
        if (!std::filesystem::exists(p)) {
            state.SkipWithError(("missing " + p).c_str());
            return;
        }
    }
    testsupport::TempDir dir;
    const std::vector<std::string> boot = {program, image, "--savedir", dir.str(), "--level", "facility",
                                           "--deterministic", "--config-override", "Video.RemasterFX=0",
                                           "--config-override", "Video.RenderScale=1", "--config-override",
                                           "Video.WindowWidth=640", "--config-override", "Video.WindowHeight=480"};
    const std::vector<std::string> exitAfterFirstFrame = {std::string(sw::HALVO_AUTO_EXIT_FRAME.name()) + "=1"};
    std::vector<double> bootMs, bareMs, ratio, cpuRatio, bootRss, bareRss;
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            const Run a = runProcess(boot, dir.str(), exitAfterFirstFrame);
            const Run b = runProcess({bare}, dir.str(), {});
            if (!a.ok || !b.ok) {
                state.SkipWithError(a.ok ? "the bare window failed" : "the program's boot failed");
                return;
            }
            bootMs.push_back(a.wallMs);
            bareMs.push_back(b.wallMs);
            ratio.push_back(a.wallMs / b.wallMs);
            cpuRatio.push_back(b.cpuMs > 0 ? a.cpuMs / b.cpuMs : 0.0);
            bootRss.push_back(a.rssMb);
            bareRss.push_back(b.rssMb);
        }
    }
    state.counters["boot_ms"] = median(bootMs);
    state.counters["bare_ms"] = median(bareMs);
    state.counters["ratio"] = median(ratio);
    state.counters["cpu_ratio"] = median(cpuRatio);
    state.counters["boot_rss_mb"] = median(bootRss);
    state.counters["bare_rss_mb"] = median(bareRss);
}
BENCHMARK(BM_BootToFirstFrameAgainstBareWindow)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
