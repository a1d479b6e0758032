// eeprom_times.h -- the times a save file holds, read from its bytes as a program run left them.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "formats/save_format.h"

namespace testsupport {

// Folder 0's time for a mission at a difficulty, or -1 when the file holds no folder 0.
inline int32_t folderZeroTime(const std::string& eeprom, int32_t mission, int32_t difficulty) {
    for (int32_t pos = 0; pos < savefmt::kPositions; ++pos) {
        const size_t at = savefmt::positionAt(pos);
        if (eeprom.size() < at + savefmt::kSlotBytes) break;
        const auto* slot = reinterpret_cast<const uint8_t*>(eeprom.data() + at);
        if (!(slot[8] & savefmt::kFreeBit) && (slot[8] & savefmt::kFolderMask) == 0)
            return int32_t(savefmt::readTime(slot, mission, difficulty));
    }
    return -1;
}

} // namespace testsupport
