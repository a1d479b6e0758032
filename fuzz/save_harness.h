// save_harness.h -- takes arbitrary bytes (up to 2,048) as halvo_eeprom.bin in a save folder of its own,
// validates them as start-up does and reads every time field of every slot; then checks that each
// folder 0-3 has at most one live copy, that every position passes its checksum, that the file and the
// device image agree, and that a second validation changes no byte of either. Shared by the libFuzzer
// target and the short fuzz pass of the normal suite.
#pragma once
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "formats/save_format.h"
#include "game/file/file.h"
#include "game/joy/joy.h"
#include "platform/eeprom/eeprom.h"
#include "platform/savedir/savedir.h"

namespace savefuzz {

constexpr size_t kMaxFile = 2048;

inline void check(bool ok) {
    if (!ok) std::abort();
}

// A save folder for the run, in memory when /dev/shm is there (validation replaces the file up to ten
// times, each synced), named by the process id. libFuzzer ends without running destructors, so the
// folders of processes that are gone are removed first.
class ScratchFolder {
public:
    ScratchFolder() {
        std::error_code ec;
        const std::filesystem::path base =
            access("/dev/shm", W_OK) == 0 ? std::filesystem::path("/dev/shm") : std::filesystem::temp_directory_path(ec);
        const std::string prefix = "halvo-save-fuzz-";
        for (const auto& e : std::filesystem::directory_iterator(base, ec)) {
            const std::string name = e.path().filename().string();
            if (name.rfind(prefix, 0) != 0) continue;
            const long pid = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
            if (pid > 0 && kill(pid_t(pid), 0) != 0 && errno == ESRCH) std::filesystem::remove_all(e.path(), ec);
        }
        path_ = (base / (prefix + std::to_string(getpid()))).string();
        std::filesystem::remove_all(path_, ec);
        check(std::filesystem::create_directory(path_, ec));
        savedirResetForTest();
        check(savedirInit(path_.c_str()));
    }
    ~ScratchFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
        savedirResetForTest();
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

private:
    std::string path_;
};

inline std::string readWhole(const char* path) {
    std::string s;
    FILE* f = std::fopen(path, "rb");
    if (!f) return s;
    char buf[4096];
    for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) s.append(buf, n);
    std::fclose(f);
    return s;
}

struct Snapshot {
    std::vector<uint8_t> device = std::vector<uint8_t>(kMaxFile);
    SaveSlot slots[savefmt::kSlots];
    uint32_t tavo[savefmt::kFolders];
    std::string file;
};

inline Snapshot take(const char* path) {
    Snapshot s;
    joyGamePakLongRead(0, s.device.data(), int32_t(s.device.size()));
    std::memcpy(s.slots, saves, sizeof saves);
    std::memcpy(s.tavo, save_selected_tavo, sizeof save_selected_tavo);
    s.file = readWhole(path);
    return s;
}

// Runs one input; the save folder must be set (ScratchFolder).
inline void run(const uint8_t* data, size_t size) {
    if (size > kMaxFile) return;
    const std::string path = savedirPath(EEPROM_FILE_NAME);
    FILE* f = std::fopen(path.c_str(), "wb");
    check(f != nullptr);
    check(size == 0 || std::fwrite(data, 1, size, f) == size);
    check(std::fclose(f) == 0);
    eepromReset();
    std::memset(saves, 0, sizeof saves);
    std::memset(save_selected_tavo, 0, sizeof save_selected_tavo);
    fileResetRamRomSave();

    fileValidateSaves();

    for (const SaveSlot& slot : saves) {
        for (int32_t stage = 0; stage <= savefmt::kTimedStages; ++stage) {
            for (int32_t difficulty = 0; difficulty <= savefmt::kK44Difficulty; ++difficulty) {
                const int32_t t = fileGetSaveStageDifficultyTime(&slot, stage, difficulty);
                check(t >= 0 && t <= int32_t(savefmt::kTimeMax));
                check(stage < savefmt::kTimedStages || t == 0);
                const bool done = fileGetSaveStageCompletedForDifficulty(&slot, stage, difficulty);
                check(done == (t != 0));
            }
        }
    }
    for (int32_t folder = 0; folder < savefmt::kFolders; ++folder) {
        int32_t copies = 0;
        for (int32_t p = 0; p < savefmt::kPositions; ++p)
            copies += !fileGetSaveFlagDoReset(&saves[p]) && fileGetSaveFolder(&saves[p]) == folder;
        check(copies <= 1);
        check(save_selected_tavo[folder] <= 3);
    }
    for (int32_t p = 0; p < savefmt::kPositions; ++p)
        check(savefmt::storedChecksum(saves[p].bytes) == savefmt::recordChecksum(saves[p].bytes));

    const Snapshot first = take(path.c_str());
    // The file is what was last written whole, or the input untouched (zeros past a short one's end).
    check(first.file.size() <= kMaxFile);
    check(std::memcmp(first.file.data(), first.device.data(), first.file.size()) == 0);
    for (size_t i = first.file.size(); i < kMaxFile; ++i) check(first.device[i] == 0);
    for (int32_t p = 0; p < savefmt::kPositions; ++p)
        check(std::memcmp(first.device.data() + savefmt::positionAt(p), saves[p].bytes, savefmt::kSlotBytes) == 0);

    fileValidateSaves();
    const Snapshot second = take(path.c_str());
    check(second.device == first.device && second.file == first.file);
    check(std::memcmp(second.slots, first.slots, sizeof first.slots) == 0);
    check(std::memcmp(second.tavo, first.tavo, sizeof first.tavo) == 0);
}

} // namespace savefuzz
