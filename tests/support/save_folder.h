// save_folder.h -- a test's own save folder holding an EEPROM file from the fixture builder, validated
// as the stage loop does before its first stage, so the save folders in memory are the file's and
// every save the game makes lands in the file. Header-only: only executables that link the game and
// the fixture builder include it.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "game/file/file.h"
#include "platform/eeprom/eeprom.h"
#include "platform/savedir/savedir.h"
#include "support/temp_dir.h"
#include "tools/fixture/fixture_save.h"

namespace testsupport {

class SaveFolder {
public:
    SaveFolder() {
        savedirResetForTest();
        testing::internal::CaptureStdout();
        savedirInit(dir_.str().c_str());
        testing::internal::GetCapturedStdout();
        eepromReset();
        clearMemory();
    }
    ~SaveFolder() {
        eepromReset();
        savedirResetForTest();
        clearMemory();
    }
    SaveFolder(const SaveFolder&) = delete;
    SaveFolder& operator=(const SaveFolder&) = delete;

    // Writes the file and validates it; false when the file could not be written.
    bool load(const fixture::FxSave& save = fixture::fxFreshSave()) {
        clearMemory();
        std::string err;
        if (!fixture::fxWriteSaveFile(save, dir_.str(), &err)) {
            ADD_FAILURE() << err;
            return false;
        }
        eepromReset();
        fileValidateSaves();
        return true;
    }
    // The file's bytes as they are now.
    std::string file() const { return readFile(dir_ / "halvo_eeprom.bin"); }
    // Slot position 0-4 of the file.
    SaveSlot onDisk(int32_t position) const {
        SaveSlot s{};
        const std::string bytes = file();
        if (bytes.size() >= savefmt::positionAt(position) + savefmt::kSlotBytes)
            std::memcpy(s.bytes, bytes.data() + savefmt::positionAt(position), savefmt::kSlotBytes);
        return s;
    }
    const TempDir& dir() const { return dir_; }

private:
    static void clearMemory() {
        std::memset(saves, 0, sizeof saves);
        std::memset(save_selected_tavo, 0, sizeof save_selected_tavo);
        fileResetRamRomSave();
    }
    TempDir dir_;
};

// The position 0-4 of a folder's live copy, -1 without one.
inline int32_t livePosition(int32_t folder) {
    const SaveSlot* s = fileGetSaveForFoldernum(folder);
    return s && s >= &saves[0] && s < &saves[savefmt::kPositions] ? int32_t(s - &saves[0]) : -1;
}

} // namespace testsupport
