// demo_record.cpp -- records the standard image's played demo: the game runs in this process through its
// own boot and frame loop, the record slot is asked for on the first stage's frames as the debug menu
// does, the fixture stage loads again and records while scripted button patterns walk, turn and fire, and
// the recording, ended as opening the debug menu ends it, is written out as the builder's byte list.
//
//   halvo-demo-record tools/fixture/fixture_demo_recorded.inc
//
// Run it under a display (xvfb-run) with SDL_AUDIODRIVER=dummy, then rebuild the fixture builder.
#include <SDL.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "engine/engine_entry.h"
#include "formats/ramrom_format.h"
#include "game/boss/boss.h"
#include "game/ramrom/ramrom.h"
#include "platform/sdl/platform_sdl.h"
#include "tools/fixture/fixture.h"
#include "tools/fixture/fixture_briefing.h"

namespace {

namespace fs = std::filesystem;

constexpr int kRequestFrame = 3;     // of the first stage: the record slot and the stage's reload
constexpr int kRecordedFrames = 240; // frames of the recording stage

// Controller 1 over the run's frames (the recording starts a few frames in), as the automation's
// button patterns give it: the stick ahead, turning right, back, turning left; C-right sidesteps; Z fires.
constexpr const char* kPatterns[][2] = {
    {"HALVO_AUTO_FORWARD", "30:70,200:20"}, {"HALVO_AUTO_RIGHT", "60:25"}, {"HALVO_AUTO_BACK", "130:30"},
    {"HALVO_AUTO_LEFT", "165:25"},          {"HALVO_AUTO_CRIGHT", "100:20"}, {"HALVO_AUTO_FIRE", "120:3,150:3"},
};

std::string s_out;
fs::path s_dir;
int s_frames = 0, s_recordedFrames = 0;

bool writeList(std::span<const uint8_t> bytes) {
    FILE* f = std::fopen(s_out.c_str(), "w");
    if (!f) return false;
    std::fprintf(f, "// Written by halvo-demo-record (tools/demo_record): the played demo's stream, %zu bytes.\n",
                 bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        std::fprintf(f, "0x%02x,%s", bytes[i], i % 16 == 15 || i + 1 == bytes.size() ? "\n" : " ");
    return std::fclose(f) == 0;
}

// Runs at the end of every game frame, on the game's thread.
void onFrame() {
    ++s_frames;
    if (s_frames == kRequestFrame) {
        setRamRomRecordSlot(0);
        bossSetLoadedStage(fixture::kFxMissionZeroStage);
        return;
    }
    if (!get_recording_ramrom_flag()) return;
    if (s_recordedFrames++ < kRecordedFrames) return;
    stop_recording_ramrom();
    const std::span<const uint8_t> area = ramromRecordingArea();
    ramromfmt::Header h{};
    if (area.size() < ramromfmt::kHeaderBytes) {
        std::fprintf(stderr, "[DEMO-RECORD] nothing was recorded\n");
        std::exit(1);
    }
    ramromfmt::decodeHeader(area.data(), &h);
    if (h.streamLength <= 0 || size_t(h.streamLength) > area.size() || !writeList(area.first(size_t(h.streamLength)))) {
        std::fprintf(stderr, "[DEMO-RECORD] the recording cannot be written to %s\n", s_out.c_str());
        std::exit(1);
    }
    std::printf("[DEMO-RECORD] %d bytes, total time %d, stage %d: %s\n", h.streamLength, h.totalTime, h.stage,
                s_out.c_str());
    std::fflush(stdout);
    std::exit(0);
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: halvo-demo-record OUT.inc\n");
        return 2;
    }
    s_out = argv[1];
    const fs::path dir = s_dir = fs::temp_directory_path() / ("halvo-demo-record-" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string image = (dir / "standard.z64").string();
    std::string error;
    if (!fixture::fxWriteFile(fixture::fxStandardImage(), image, fixture::ByteOrder::Z64, &error)) {
        std::fprintf(stderr, "[DEMO-RECORD] %s\n", error.c_str());
        return 1;
    }
    setenv("HALVO_BACKGROUND", "1", 1);
    setenv("HALVO_NO_INPUT_GRAB", "1", 1);
    for (const auto& p : kPatterns) setenv(p[0], p[1], 1);
    std::atexit([] {
        std::error_code ec;
        fs::remove_all(s_dir, ec);
    });
    static const PlatformOverlayHooks hooks = {nullptr, nullptr, onFrame};
    platformSetOverlayHooks(&hooks);
    std::vector<std::string> args = {"halvo-demo-record", image, "--level", "dam", "--deterministic",
                                     "--savedir", dir.string(), "--config-override", "Video.RemasterFX=0"};
    std::vector<char*> av;
    for (std::string& a : args) av.push_back(a.data());
    av.push_back(nullptr);
    orvex_headless_main(int(args.size()), av.data());
    std::fprintf(stderr, "[DEMO-RECORD] the run ended before the recording did\n");
    return 1;
}
