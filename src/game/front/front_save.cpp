// front_save.cpp -- the save image: the checksum, the slot fields, validation at start-up and the write
// protocol that puts a folder's new copy on the device before its old copy is freed.
#include <cstring>

#include "formats/save_format.h"
#include "game/front/front.h"
#include "game/joy/joy.h"

SaveSlot saves[savefmt::kSlots] = {};
uint32_t save_selected_tavo[savefmt::kFolders] = {};

namespace {

void setDefault(SaveSlot* slot) {
    const auto fresh = savefmt::defaultSlot();
    std::memcpy(slot->bytes, fresh.data(), sizeof slot->bytes);
}

bool isFree(const SaveSlot* s) { return (s->bytes[savefmt::kFlagsAt] & savefmt::kFreeBit) != 0; }

// The device position 0-4 of a slot of `saves`, or -1 (the replay slot, or any other buffer).
int32_t positionOf(const SaveSlot* slot) {
    for (int32_t p = 0; p < savefmt::kPositions; ++p)
        if (slot == &saves[p]) return p;
    return -1;
}

bool timedField(int32_t stage, int32_t difficulty) {
    return stage >= 0 && stage < savefmt::kTimedStages && difficulty >= 0 && difficulty < savefmt::kTimedDifficulties;
}

uint32_t cheatBits(const SaveSlot* s) {
    const uint8_t* c = s->bytes + savefmt::kCheatsAt;
    return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2] & 0x0F) << 16;
}

} // namespace

void fileGenerateCRC(const uint8_t* start, const uint8_t* end, uint32_t* out) {
    const size_t n = start && end > start ? size_t(end - start) : 0;
    const savefmt::Checksum c = savefmt::checksum(std::span<const uint8_t>(start, n));
    out[0] = c.word0;
    out[1] = c.word1;
}

// ---- Byte 8 ----

int32_t fileGetSaveFolder(const SaveSlot* s) { return s->bytes[savefmt::kFlagsAt] & savefmt::kFolderMask; }
void fileSetSaveFoldernum(SaveSlot* s, int32_t folder) {
    uint8_t& b = s->bytes[savefmt::kFlagsAt];
    b = uint8_t((b & ~savefmt::kFolderMask) | (uint32_t(folder) & savefmt::kFolderMask));
}
int32_t fileGetSaveFlagSlot(const SaveSlot* s) {
    return (s->bytes[savefmt::kFlagsAt] & savefmt::kGenerationMask) >> savefmt::kGenerationShift;
}
void fileResetSaveFlagSlot(SaveSlot* s, int32_t generation) {
    uint8_t& b = s->bytes[savefmt::kFlagsAt];
    b = uint8_t((b & ~savefmt::kGenerationMask) | (uint32_t(generation) << savefmt::kGenerationShift & savefmt::kGenerationMask));
}
int32_t fileGetSelectedTavo(const SaveSlot* s) {
    return (s->bytes[savefmt::kFlagsAt] & savefmt::kCharacterMask) >> savefmt::kCharacterShift;
}
void fileSetSelectedTavo(SaveSlot* s, int32_t character) {
    uint8_t& b = s->bytes[savefmt::kFlagsAt];
    b = uint8_t((b & ~savefmt::kCharacterMask) | (uint32_t(character) << savefmt::kCharacterShift & savefmt::kCharacterMask));
}
int32_t fileGetSaveFlagDoReset(const SaveSlot* s) { return isFree(s) ? 1 : 0; }
void fileSetSaveFlagDoReset(SaveSlot* s, int32_t free) {
    uint8_t& b = s->bytes[savefmt::kFlagsAt];
    b = uint8_t((free & 0xFF) ? b | savefmt::kFreeBit : b & ~savefmt::kFreeBit);
}

// ---- Device writes ----

int32_t fileGamePakProbe() { return joyGamePakProbe(); }

void fileWriteSave(SaveSlot* slot) {
    const int32_t p = positionOf(slot);
    if (p < 0 || !fileGamePakProbe()) return;
    savefmt::sealRecord(slot->bytes);
    joyGamePakLongWrite(savefmt::positionBlock(p), slot->bytes, int32_t(savefmt::kSlotBytes));
}

void fileWriteSmallSave(SaveHeader* header) {
    if (!fileGamePakProbe()) return;
    savefmt::sealRecord(header->bytes);
    joyGamePakLongWrite(savefmt::kHeaderBlock, header->bytes, int32_t(savefmt::kHeaderBytes));
}

void fileResetSave(SaveSlot* slot) {
    setDefault(slot);
    fileWriteSave(slot);
}

void fileResetRamRomSave() { setDefault(&saves[savefmt::kReplaySlot]); }

int32_t fileGetSaveFlagDoReset_any_folder() {
    for (int32_t p = 0; p < savefmt::kPositions; ++p)
        if (isFree(&saves[p])) return p;
    return -1;
}

void fileBuildWriteNewSave(int32_t folder) {
    const int32_t p = fileGetSaveFlagDoReset_any_folder();
    if (p < 0) return;
    setDefault(&saves[p]);
    saves[p].bytes[savefmt::kFlagsAt] = savefmt::folderFlags(folder, folder & 3);
    fileWriteSave(&saves[p]);
}

// The new copy reaches the device before the old one is freed: an interruption between the two writes
// leaves both, generations one apart, and validation keeps the newer.
void fileOverwriteSaveSlotWithNewSave(SaveSlot* old, const SaveSlot* content) {
    if (!content) return;
    const SaveSlot next = *content; // the content may be one of `saves` itself
    const int32_t p = fileGetSaveFlagDoReset_any_folder();
    if (p >= 0) {
        SaveSlot* copy = &saves[p];
        *copy = next;
        copy->bytes[savefmt::kFlagsAt] &= savefmt::kCopyKeepsMask;
        if (old) fileResetSaveFlagSlot(copy, (fileGetSaveFlagSlot(old) + 1) & 3);
        fileWriteSave(copy);
        if (old) fileResetSave(old);
        return;
    }
    // No free position: the folder's copy is overwritten in place, unprotected.
    if (!old) {
        for (int32_t q = 0; q < savefmt::kPositions && !old; ++q)
            if (fileGetSaveFolder(&saves[q]) == fileGetSaveFolder(&next)) old = &saves[q];
        if (!old) return;
    }
    *old = next;
    fileWriteSave(old);
}

// ---- Folders ----

SaveSlot* fileGetSaveForFoldernum(int32_t folder) {
    if (folder == savefmt::kReplayFolder) return &saves[savefmt::kReplaySlot];
    if (folder < 0 || folder >= savefmt::kFolders) return nullptr;
    for (int32_t p = 0; p < savefmt::kPositions; ++p)
        if (!isFree(&saves[p]) && fileGetSaveFolder(&saves[p]) == folder) return &saves[p];
    return nullptr;
}

bool fileIsFolderValid(int32_t folder) {
    return (folder >= 0 && folder < savefmt::kFolders) || folder == savefmt::kReplayFolder;
}

void fileCopySave(int32_t folder, SaveSlot* out) {
    if (const SaveSlot* live = fileGetSaveForFoldernum(folder))
        *out = *live;
    else
        setDefault(out);
}

void fileCopyDemoSaveToRamRomSave(int32_t folder, const SaveSlot* source) {
    if (folder == savefmt::kReplayFolder && source) saves[savefmt::kReplaySlot] = *source;
}

bool fileIsK44ModeUnlocked(int32_t folder) {
    const SaveSlot* copy = fileGetSaveForFoldernum(folder);
    if (!copy) return false;
    if (copy->bytes[savefmt::kK44At] & savefmt::kK44Unlocked) return true;
    for (int32_t stage = 0; stage < savefmt::kTimedStages; ++stage)
        if (savefmt::readTime(copy->bytes, stage, savefmt::kTimedDifficulties - 1) == 0) return false;
    return true;
}

// ---- Times and cheats ----

void fileSetDifficultyStageTime(SaveSlot* slot, int32_t stage, int32_t difficulty, int32_t seconds) {
    if (!timedField(stage, difficulty)) return;
    savefmt::writeTime(slot->bytes, stage, difficulty, savefmt::storedTime(seconds));
}

int32_t fileGetSaveStageDifficultyTime(const SaveSlot* slot, int32_t stage, int32_t difficulty) {
    if (stage < 0 || stage >= savefmt::kTimedStages || difficulty < 0 || difficulty > savefmt::kK44Difficulty)
        return 0;
    if (difficulty == savefmt::kK44Difficulty)
        return fileIsK44ModeUnlocked(fileGetSaveFolder(slot)) ? int32_t(savefmt::kTimeMax) : 0;
    return int32_t(savefmt::readTime(slot->bytes, stage, difficulty));
}

void fileCheckSaveStageDifficultyTime(SaveSlot* slot, int32_t stage, int32_t difficulty, int32_t seconds) {
    if (!timedField(stage, difficulty)) return;
    const int32_t stored = int32_t(savefmt::readTime(slot->bytes, stage, difficulty));
    if (stored == 0 || seconds < stored) fileSetDifficultyStageTime(slot, stage, difficulty, seconds);
}

bool fileGetSaveStageCompletedForDifficulty(const SaveSlot* slot, int32_t stage, int32_t difficulty) {
    if (stage < 0 || stage >= savefmt::kTimedStages || difficulty < 0 || difficulty > savefmt::kK44Difficulty)
        return false;
    if (difficulty == savefmt::kK44Difficulty) return fileIsK44ModeUnlocked(fileGetSaveFolder(slot));
    return savefmt::readTime(slot->bytes, stage, difficulty) != 0;
}

bool fileGetIsCheatUnlocked(const SaveSlot* slot, int32_t cheat) {
    if (cheat < 0 || cheat >= savefmt::kCheats) return false;
    return (cheatBits(slot) >> cheat & 1u) != 0;
}

void fileSetSaveCheatUnlocked(SaveSlot* slot, int32_t cheat) {
    if (cheat < 0 || cheat >= savefmt::kCheats) return;
    slot->bytes[savefmt::kCheatsAt + size_t(cheat / 8)] |= uint8_t(1u << (cheat % 8));
}

// ---- Validation ----

void fileValidateSaves() {
    if (!fileGamePakProbe()) return;

    SaveHeader header;
    joyGamePakLongRead(savefmt::kHeaderBlock, header.bytes, int32_t(savefmt::kHeaderBytes));
    if (!(savefmt::storedChecksum(header.bytes) == savefmt::recordChecksum(header.bytes)) ||
        header.bytes[savefmt::kMarkerAt] != savefmt::kMarker) {
        const auto fresh = savefmt::freshHeader();
        std::memcpy(header.bytes, fresh.data(), sizeof header.bytes);
        fileWriteSmallSave(&header);
    }

    uint8_t positions[savefmt::kPositionsBytes];
    joyGamePakLongRead(savefmt::positionBlock(0), positions, int32_t(sizeof positions));
    for (int32_t p = 0; p < savefmt::kPositions; ++p)
        std::memcpy(saves[p].bytes, positions + savefmt::kSlotBytes * size_t(p), savefmt::kSlotBytes);

    for (int32_t p = 0; p < savefmt::kPositions; ++p)
        if (!(savefmt::storedChecksum(saves[p].bytes) == savefmt::recordChecksum(saves[p].bytes)))
            fileResetSave(&saves[p]);

    // One live copy a folder: of two copies the one a generation ahead wins, else the lower position.
    for (int32_t folder = 0; folder < savefmt::kFolders; ++folder) {
        SaveSlot* kept = nullptr;
        for (int32_t p = 0; p < savefmt::kPositions; ++p) {
            SaveSlot* s = &saves[p];
            if (isFree(s) || fileGetSaveFolder(s) != folder) continue;
            if (!kept) {
                kept = s;
            } else if (fileGetSaveFlagSlot(s) == ((fileGetSaveFlagSlot(kept) + 1) & 3)) {
                fileResetSave(kept);
                kept = s;
            } else {
                fileResetSave(s);
            }
        }
        if (!kept) fileBuildWriteNewSave(folder);
    }
    // A later folder's extra copy may have been freed after an earlier folder found no free position.
    for (int32_t folder = 0; folder < savefmt::kFolders; ++folder)
        if (!fileGetSaveForFoldernum(folder)) fileBuildWriteNewSave(folder);

    for (int32_t p = 0; p < savefmt::kPositions; ++p) {
        const SaveSlot* s = &saves[p];
        if (!isFree(s) && fileGetSaveFolder(s) < savefmt::kFolders)
            save_selected_tavo[fileGetSaveFolder(s)] = uint32_t(fileGetSelectedTavo(s));
    }
}
