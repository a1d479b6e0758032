// The audio boot's bank work: a sound-effect bank of 512 ADPCM effects and an instrument bank as large
// as its image region allows, each sound's wave data a share of its wave-data region, built by the
// bank reader (which hands each file to the PC sample cache first, the first file parsed being the
// sound-effect bank). Each measured boot runs in a fresh child process, since the sample caches are
// filled once per run, and the figure is that child's CPU time. The boot's whole budget is 300 ms.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ctime>
#include <cstdio>
#include <vector>

#include "formats/audio_format.h"
#include "formats/rom_image_format.h"
#include "platform/al/al.h"
#include "support/lent_rom.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_audio.h"

namespace {

using namespace fixture;

constexpr int kSfxEffects = 512;          // what the PC sample cache holds of the sound-effect bank
constexpr int kSoundsPerInstrument = 32;  // what it holds of each instrument

// ADPCM sound `index` of `shares`, its wave table a run of whole 9-byte frames in its share of a
// wave-data region of `regionBytes`.
FxSound adpcmSound(int index, int shares, uint32_t regionBytes) {
    const uint32_t share = regionBytes / uint32_t(shares);
    FxSound s;
    s.waveTable = FxWaveTable{uint32_t(index) * share, int32_t(share / 9 * 9), audiofmt::kWaveTypeAdpcm, std::nullopt,
                              FxBook{2, 1, std::vector<int16_t>(16, 0)}};
    return s;
}

std::vector<uint8_t> sfxBank(uint32_t waveBytes) {
    FxBankFile file;
    file.banks.resize(1);
    file.banks[0].instruments.resize(1);
    for (int i = 0; i < kSfxEffects; i++)
        file.banks[0].instruments[0].sounds.push_back(adpcmSound(i, kSfxEffects, waveBytes));
    return fxBankFileBytes(file);
}

// Instruments of 32 ADPCM sounds (the last one shorter), as many sounds as fit `room` bytes.
std::vector<uint8_t> largestInstrumentBank(uint32_t room, uint32_t waveBytes, int* sounds) {
    auto build = [&](int n) {
        FxBankFile file;
        file.banks.resize(1);
        for (int i = 0; i < n; i++) {
            if (i % kSoundsPerInstrument == 0) file.banks[0].instruments.emplace_back();
            file.banks[0].instruments.back().sounds.push_back(adpcmSound(i, n, waveBytes));
        }
        return fxBankFileBytes(file);
    };
    std::vector<uint8_t> bytes = build(0);
    *sounds = 0;
    for (int n = 1; n <= 4096; ++n) {
        std::vector<uint8_t> next = build(n);
        if (next.size() > room) break;
        bytes = std::move(next);
        *sounds = n;
    }
    return bytes;
}

// The calling thread's CPU time: the figure should not count the time other processes hold the cores.
double cpuNs() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e9 + double(t.tv_nsec);
}

// One boot's bank work in a child process; the child reports its nanoseconds, or -1 when a bank was
// not built.
double bootInChild(std::vector<uint8_t> sfx, uint32_t sfxWaves, std::vector<uint8_t> inst, uint32_t instWaves) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid < 0) {
        close(fds[0]);
        close(fds[1]);
        return -1;
    }
    if (pid == 0) {
        close(fds[0]);
        // The parse's summary lines are not part of the figure's output.
        const int devNull = open("/dev/null", O_WRONLY);
        if (devNull >= 0) dup2(devNull, STDOUT_FILENO);
        const double start = cpuNs();
        portSetBankCtlSize(int32_t(sfx.size()));
        const bool sfxBuilt = alBnkfNew(sfx.data(), sfxWaves) != 0;
        portSetBankCtlSize(int32_t(inst.size()));
        const bool instBuilt = alBnkfNew(inst.data(), instWaves) != 0;
        const double ns = cpuNs() - start;
        const double result = sfxBuilt && instBuilt ? ns : -1;
        const ssize_t written = write(fds[1], &result, sizeof result);
        _exit(written == ssize_t(sizeof result) ? 0 : 1);
    }
    close(fds[1]);
    double ns = -1;
    if (read(fds[0], &ns, sizeof ns) != ssize_t(sizeof ns)) ns = -1;
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return ns;
}

void MusicBootBanks(benchmark::State& state) {
    const auto& sfxRegion = romfmt::romRegion(romfmt::RomRegion::SfxBank);
    const auto& sfxWaves = romfmt::romRegion(romfmt::RomRegion::SfxWaveData);
    const auto& instRegion = romfmt::romRegion(romfmt::RomRegion::InstrumentBank);
    const auto& instWaves = romfmt::romRegion(romfmt::RomRegion::InstrumentWaveData);
    // The effect count is the cache's, beyond what the image's region holds, so the bytes are built here.
    const std::vector<uint8_t> sfx = sfxBank(sfxWaves.length);
    int instSounds = 0;
    const std::vector<uint8_t> inst =
        largestInstrumentBank(instWaves.start - instRegion.start, instWaves.length, &instSounds);
    Image img = fxNewImage();
    testsupport::LentRom lent;
    if (!lent.lend(img)) {
        state.SkipWithError("no fixture image");
        return;
    }
    for (auto _ : state) {
        const double ns = bootInChild(sfx, sfxWaves.start, inst, instWaves.start);
        if (ns < 0) {
            state.SkipWithError("a bank was not built");
            return;
        }
        state.SetIterationTime(ns * 1e-9);
    }
    state.counters["sfx_sounds"] = kSfxEffects;
    state.counters["sfx_bank_bytes"] = double(sfx.size());
    state.counters["sfx_region_bytes"] = double(sfxWaves.start - sfxRegion.start);
    state.counters["instrument_sounds"] = instSounds;
}

} // namespace

BENCHMARK(MusicBootBanks)->UseManualTime()->Unit(benchmark::kMillisecond);
