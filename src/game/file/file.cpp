// file.cpp -- the save image: the checksum, the slot fields, validation at start-up and the write
// protocol that puts a folder's new copy on the device before its old copy is freed; on top of it the
// save folders: recorded times and unlocks, which stages are playable, the character choice, copy and
// erase.
#include <cstring>

#include "formats/save_format.h"
#include "game/debunlock/debunlock.h"
#include "game/file/file.h"
#include "game/joy/joy.h"


// Holds the save records in memory, mirrors them to the device and answers what each folder has
// achieved. fileValidateSaves loads and repairs the image, so it has to run before the folder
// calls, which find a record by the folder number and free bit in its flag byte. Progress changes
// are made on a local copy that fileOverwriteSaveSlotWithNewSave puts in a free position before it
// frees the old one, so a pointer into `saves` goes stale after such a write. Setters that take a
// slot change memory only, and the checksum is brought up to date when the record is written.
SaveSlot saves[savefmt::kSlots] = {};
uint32_t save_selected_tavo[savefmt::kFolders] = {};

namespace {

void setDefault(SaveSlot* slot) {
    const auto fresh = savefmt::defaultSlot();
    std::memcpy(slot->bytes, fresh.data(), sizeof slot->bytes);
}

bool isFree(const SaveSlot* s) { return (s->bytes[savefmt::kFlagsAt] & savefmt::kFreeBit) != 0; }

// While validation repairs the image, writes only seal the records in memory and mark the image
// changed; validation then writes it once, so a fresh save folder costs one replacement of the file.
bool s_holdWrites = false;
// Stays false when validation finds nothing to repair, and the device is then not written at all.
bool s_heldWrite = false;

// The device position 0-4 of a slot of `saves`, or -1 (the replay slot, or any other buffer).
int32_t positionOf(const SaveSlot* slot) {
    // Compared by address, not by content: a local copy of a record is no device position, so
    // fileWriteSave ignores it.
    for (int32_t p = 0; p < savefmt::kPositions; ++p)
        if (slot == &saves[p]) return p;
    return -1;
}

// The pairs that have a time field of their own. kK44Difficulty is answered from the unlock
// instead of a stored time.
bool timedField(int32_t stage, int32_t difficulty) {
    return stage >= 0 && stage < savefmt::kTimedStages && difficulty >= 0 && difficulty < savefmt::kTimedDifficulties;
}

// The cheats form a 20-bit little-endian set: cheat 9 is bit 1 of the second byte. The upper half
// of the third byte is masked off because it holds no cheat.
uint32_t cheatBits(const SaveSlot* s) {
    const uint8_t* c = s->bytes + savefmt::kCheatsAt;
    return uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2] & 0x0F) << 16;
}

} // namespace

void fileGenerateCRC(const uint8_t* start, const uint8_t* end, uint32_t* out) {
    // A null start or a reversed range counts as empty, so the checksum is then taken over no
    // bytes. The caller's `out` needs room for two words.
    const size_t n = start && end > start ? size_t(end - start) : 0;
    const savefmt::Checksum c = savefmt::checksum(std::span<const uint8_t>(start, n));
    out[0] = c.word0;
    out[1] = c.word1;
}

// ---- Byte 8 ----

int32_t fileGetSaveFolder(const SaveSlot* s) { return s->bytes[savefmt::kFlagsAt] & savefmt::kFolderMask; }
void fileSetSaveFoldernum(SaveSlot* s, int32_t folder) {
    uint8_t& b = s->bytes[savefmt::kFlagsAt];
    // Only the folder bits are replaced, and a number too large for them is cut rather than
    // spilling into the neighbouring fields.
    b = uint8_t((b & ~savefmt::kFolderMask) | (uint32_t(folder) & savefmt::kFolderMask));
}
int32_t fileGetSaveFlagSlot(const SaveSlot* s) {
    return (s->bytes[savefmt::kFlagsAt] & savefmt::kGenerationMask) >> savefmt::kGenerationShift;
}
void fileResetSaveFlagSlot(SaveSlot* s, int32_t generation) {
    uint8_t& b = s->bytes[savefmt::kFlagsAt];
    // The shift binds tighter than the mask, so the value is moved into place first and its excess
    // bits are dropped after that.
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
    // Only the low byte of the argument counts: 0x100 clears the bit, just as 0 does.
    b = uint8_t((free & 0xFF) ? b | savefmt::kFreeBit : b & ~savefmt::kFreeBit);
}

// ---- Device writes ----

int32_t fileGamePakProbe() { return joyGamePakProbe(); }

// Does nothing for a record outside the device positions or when the probe fails, and callers are
// not told.
void fileWriteSave(SaveSlot* slot) {
    const int32_t p = positionOf(slot);
    if (p < 0 || !fileGamePakProbe()) return;
    // Sealing comes before the hold check, so that the image validation later assembles from
    // memory carries current checksums.
    savefmt::sealRecord(slot->bytes);
    if (s_holdWrites) {
        s_heldWrite = true;
        return;
    }
    joyGamePakLongWrite(savefmt::positionBlock(p), slot->bytes, int32_t(savefmt::kSlotBytes));
}

// Follows the same hold rule as fileWriteSave. During validation the header is a local there, and
// its sealed bytes go into the final image.
void fileWriteSmallSave(SaveHeader* header) {
    if (!fileGamePakProbe()) return;
    savefmt::sealRecord(header->bytes);
    if (s_holdWrites) {
        s_heldWrite = true;
        return;
    }
    joyGamePakLongWrite(savefmt::kHeaderBlock, header->bytes, int32_t(savefmt::kHeaderBytes));
}

// Frees a position: the default contents replace the record in memory and then on the device, so
// whatever it held is gone.
void fileResetSave(SaveSlot* slot) {
    setDefault(slot);
    fileWriteSave(slot);
}

// The replay slot has no device position, so this touches memory only.
void fileResetRamRomSave() { setDefault(&saves[savefmt::kReplaySlot]); }

int32_t fileGetSaveFlagDoReset_any_folder() {
    for (int32_t p = 0; p < savefmt::kPositions; ++p)
        if (isFree(&saves[p])) return p;
    return -1;
}

// Takes the lowest free position and does nothing when there is none, which is why validation
// tries again in a second pass.
void fileBuildWriteNewSave(int32_t folder) {
    const int32_t p = fileGetSaveFlagDoReset_any_folder();
    if (p < 0) return;
    setDefault(&saves[p]);
    // The default flag byte is replaced so that fileGetSaveForFoldernum can find the record under
    // its folder.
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
        // The content's flag byte may carry the free bit set by takeCopy, which must not survive
        // in a live copy.
        copy->bytes[savefmt::kFlagsAt] &= savefmt::kCopyKeepsMask;
        // Generations count modulo four, so 3 is followed by 0. Validation compares with the same
        // wrap to tell the newer of two copies.
        if (old) fileResetSaveFlagSlot(copy, (fileGetSaveFlagSlot(old) + 1) & 3);
        fileWriteSave(copy);
        // From here on `old` points to a freed record. A caller that still needs the folder must
        // look it up again.
        if (old) fileResetSave(old);
        return;
    }
    // No free position: the folder's copy is overwritten in place, unprotected.
    if (!old) {
        // No free test is needed, because this path is reached only when every position is in use.
        // The first one with the content's folder number is taken.
        for (int32_t q = 0; q < savefmt::kPositions && !old; ++q)
            if (fileGetSaveFolder(&saves[q]) == fileGetSaveFolder(&next)) old = &saves[q];
        if (!old) return;
    }
    *old = next;
    fileWriteSave(old);
}

// ---- Folders ----

SaveSlot* fileGetSaveForFoldernum(int32_t folder) {
    // The replay slot is returned without looking at its free bit, so this folder number never
    // gives null.
    if (folder == savefmt::kReplayFolder) return &saves[savefmt::kReplaySlot];
    if (folder < 0 || folder >= savefmt::kFolders) return nullptr;
    for (int32_t p = 0; p < savefmt::kPositions; ++p)
        if (!isFree(&saves[p]) && fileGetSaveFolder(&saves[p]) == folder) return &saves[p];
    // Null means the folder has no live copy, and callers have to handle that as an empty folder.
    return nullptr;
}

// Accepts the replay folder as well, unlike deviceFolder, since it can be read but is not written
// to the device.
bool fileIsFolderValid(int32_t folder) {
    return (folder >= 0 && folder < savefmt::kFolders) || folder == savefmt::kReplayFolder;
}

// `out` is filled in either case, so an unknown or empty folder gives the default record.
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
    // Without the unlock bit, each stage needs a time at the hardest timed difficulty. A single
    // zero, meaning no time, is enough to refuse.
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
    // There is no K44 time to read: an unlocked mode reports the largest time, a locked one 0. The
    // check goes by the slot's folder number and so looks at that folder's live copy, not at
    // unsaved changes in a local one.
    if (difficulty == savefmt::kK44Difficulty)
        return fileIsK44ModeUnlocked(fileGetSaveFolder(slot)) ? int32_t(savefmt::kTimeMax) : 0;
    return int32_t(savefmt::readTime(slot->bytes, stage, difficulty));
}

void fileCheckSaveStageDifficultyTime(SaveSlot* slot, int32_t stage, int32_t difficulty, int32_t seconds) {
    if (!timedField(stage, difficulty)) return;
    const int32_t stored = int32_t(savefmt::readTime(slot->bytes, stage, difficulty));
    // A stored 0 means no time yet, so any result replaces it. Otherwise the lower time wins: with
    // 120 stored, 95 is taken and 130 is not.
    if (stored == 0 || seconds < stored) fileSetDifficultyStageTime(slot, stage, difficulty, seconds);
}

bool fileGetSaveStageCompletedForDifficulty(const SaveSlot* slot, int32_t stage, int32_t difficulty) {
    if (stage < 0 || stage >= savefmt::kTimedStages || difficulty < 0 || difficulty > savefmt::kK44Difficulty)
        return false;
    // At this difficulty the stage makes no difference: once the mode is unlocked, all stages
    // count as completed.
    if (difficulty == savefmt::kK44Difficulty) return fileIsK44ModeUnlocked(fileGetSaveFolder(slot));
    return savefmt::readTime(slot->bytes, stage, difficulty) != 0;
}

bool fileGetIsCheatUnlocked(const SaveSlot* slot, int32_t cheat) {
    if (cheat < 0 || cheat >= savefmt::kCheats) return false;
    return (cheatBits(slot) >> cheat & 1u) != 0;
}

void fileSetSaveCheatUnlocked(SaveSlot* slot, int32_t cheat) {
    if (cheat < 0 || cheat >= savefmt::kCheats) return;
    // Uses the bit order cheatBits reads: cheat 13 is byte 1, bit 5. Bits are only ever added
    // here.
    slot->bytes[savefmt::kCheatsAt + size_t(cheat / 8)] |= uint8_t(1u << (cheat % 8));
}

// ---- Validation ----

void fileValidateSaves() {
    // Without a device the records in memory stay as they are.
    if (!fileGamePakProbe()) return;
    s_holdWrites = true;
    s_heldWrite = false;

    SaveHeader header;
    joyGamePakLongRead(savefmt::kHeaderBlock, header.bytes, int32_t(savefmt::kHeaderBytes));
    // A header with a wrong checksum or marker is replaced on its own. The positions have their
    // own checksums, so a new header does not discard them.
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

    // This comes before the folder scan, because the flag byte of a damaged record could otherwise
    // claim a folder and push out a sound copy.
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
                // The wrap works both ways: with 3 kept and 0 found, the found copy is newer and
                // replaces the kept one. With 0 kept and 3 found, the test fails and the kept one
                // stays.
                fileResetSave(kept);
                kept = s;
            } else {
                // Equal generations, or ones two apart, also end here, as neither shows which copy
                // is newer.
                fileResetSave(s);
            }
        }
        if (!kept) fileBuildWriteNewSave(folder);
    }
    // A later folder's extra copy may have been freed after an earlier folder found no free position.
    for (int32_t folder = 0; folder < savefmt::kFolders; ++folder)
        if (!fileGetSaveForFoldernum(folder)) fileBuildWriteNewSave(folder);

    // The repaired image in one write: the header and the five positions are one run of the device,
    // so a copy and the freeing of its older twin reach the file together.
    s_holdWrites = false;
    if (s_heldWrite) {
        // All positions are included, also the unchanged ones, because the write covers the whole
        // run from the header on.
        uint8_t image[savefmt::kHeaderBytes + savefmt::kPositionsBytes];
        static_assert(savefmt::positionAt(0) == savefmt::kHeaderBytes, "the positions follow the header");
        std::memcpy(image, header.bytes, savefmt::kHeaderBytes);
        for (int32_t p = 0; p < savefmt::kPositions; ++p)
            std::memcpy(image + savefmt::positionAt(p), saves[p].bytes, savefmt::kSlotBytes);
        joyGamePakLongWrite(savefmt::kHeaderBlock, image, int32_t(sizeof image));
    }

    for (int32_t p = 0; p < savefmt::kPositions; ++p) {
        const SaveSlot* s = &saves[p];
        // The folder number comes from stored data and is used as an index, hence the range check
        // on a record that is not free.
        if (!isFree(s) && fileGetSaveFolder(s) < savefmt::kFolders)
            save_selected_tavo[fileGetSaveFolder(s)] = uint32_t(fileGetSelectedTavo(s));
    }
}

// ---- The folder in use ----

int32_t selected_folder_num = 0;
// The folder that was in use before the replay folder took its place.
int32_t selected_folder_num_copy = 0;

// These record the latest erase and copy. The counts rise with each call, even a refused one, and
// a result of 1 means it went through. Erase reports 0 when refused, and copy reports a negative
// code for the reason.
int32_t port_save_delete_count = 0;
int32_t port_save_delete_result = 0;
int32_t port_save_delete_folder = -1;
int32_t port_save_copy_count = 0;
int32_t port_save_copy_result = 0;
int32_t port_save_copy_source = -1;
int32_t port_save_copy_target = -1;

// Three entries to a row, of which one is nonzero. Row 4, last column, is entry 4 * 3 + 2 = 14 and
// holds 240.
const int16_t solo_target_time_array[SOLO_TARGET_TIMES] = {
    0,   160, 0,   // 0
    0,   0,   125, // 1
    300, 0,   0,   // 2
    0,   210, 0,   // 3
    0,   0,   240, // 4
    180, 0,   0,   // 5
    0,   270, 0,   // 6
    0,   0,   255, // 7
    90,  0,   0,   // 8
    0,   195, 0,   // 9
    0,   0,   80,  // 10
    105, 0,   0,   // 11
    0,   100, 0,   // 12
    0,   0,   325, // 13
    225, 0,   0,   // 14
    0,   600, 0,   // 15
    0,   0,   570, // 16
    135, 0,   0,   // 17
    0,   540, 0,   // 18
    0,   0,   360, // 19
};

void fileSetCurrentFolder(int32_t folder) { selected_folder_num = folder; }

void set_selected_foldernum_and_copy_demo_eeprom(const SaveSlot* copy) {
    // Saved before the next line overwrites it. A second call without a change of folder in
    // between would save the replay folder here.
    selected_folder_num_copy = selected_folder_num;
    selected_folder_num = savefmt::kReplayFolder;
    fileCopyDemoSaveToRamRomSave(savefmt::kReplayFolder, copy);
}

// ---- Folder helpers ----

namespace {

constexpr int32_t kCradle = 17, kAztec = 18, kEgypt = 19;
constexpr int32_t kLastTimedDifficulty = savefmt::kTimedDifficulties - 1;
// Marks a difficulty completed without a time; it reads back as 1023.
constexpr int32_t kCompletedMarker = 99999999;

bool deviceFolder(int32_t folder) { return folder >= 0 && folder < savefmt::kFolders; }

// The folder's working copy: its live copy, or the default slot marked free for the folder, which the
// write protocol places. Returns the live copy (null without one).
SaveSlot* takeCopy(int32_t folder, SaveSlot* out) {
    // Callers edit `out` and pass the returned pointer on as the copy to free, so the live record
    // stays intact until its replacement is written.
    SaveSlot* live = fileGetSaveForFoldernum(folder);
    if (live) {
        *out = *live;
    } else {
        setDefault(out);
        // The folder number goes straight into the low bits, so callers check it with deviceFolder
        // first.
        out->bytes[savefmt::kFlagsAt] = uint8_t(folder | savefmt::kFreeBit);
    }
    return live;
}

bool timed(const SaveSlot* slot, int32_t stage, int32_t difficulty) {
    return fileGetSaveStageCompletedForDifficulty(slot, stage, difficulty);
}

// Every stage from `first` to `last` has a time at the difficulty.
bool allTimed(const SaveSlot* slot, int32_t first, int32_t last, int32_t difficulty) {
    // An empty range counts as timed. Callers asking about the stages before stage 1 pass 0 to 0,
    // so just stage 0 is checked.
    for (int32_t s = first; s <= last; ++s)
        if (!timed(slot, s, difficulty)) return false;
    return true;
}

// A real time is left alone. The read has no range check of its own, so the pair must be one with
// a time field.
void markCompleted(SaveSlot* slot, int32_t stage, int32_t difficulty) {
    if (savefmt::readTime(slot->bytes, stage, difficulty) == 0)
        fileSetDifficultyStageTime(slot, stage, difficulty, kCompletedMarker);
}

// The agent toggle opens just difficulty 0, while the other toggle opens whatever is asked for.
int32_t debugOpens(int32_t difficulty) {
    if (difficulty == 0 && get_debug_enable_agent_levels_flag()) return 1;
    return get_debug_enable_all_levels_flag() ? 1 : 0;
}

// Progress means a completed stage or the K44 unlock. A folder with nothing but cheats counts as
// empty, so it can be the target of a copy and is not erased.
bool hasProgress(int32_t folder) {
    int32_t stage = -1, difficulty = -1;
    fileGetHighestStageDifficultyCompletedForFolder(folder, &stage, &difficulty);
    return stage >= 0 && difficulty >= 0;
}

template <typename Test>
bool anyFolder(Test test) {
    for (int32_t f = 0; f < savefmt::kFolders; ++f)
        if (test(f)) return true;
    return false;
}

} // namespace

// ---- Times and cheats ----

void fileUnlockStageInFolderAtDifficulty(int32_t folder, int32_t stage, int32_t difficulty, int32_t seconds) {
    if (!deviceFolder(folder) || stage < 0 || stage >= savefmt::kTimedStages || difficulty < 0 ||
        difficulty > savefmt::kK44Difficulty)
        return;
    SaveSlot copy;
    SaveSlot* live = takeCopy(folder, &copy);
    const int32_t stored = fileGetSaveStageDifficultyTime(&copy, stage, difficulty);
    // K44 is kept out because it has no time field. For the others a stored time is replaced only
    // by a lower one.
    if ((stored == 0 || stored > seconds) && difficulty != savefmt::kK44Difficulty)
        fileSetDifficultyStageTime(&copy, stage, difficulty, seconds);
    // Finishing a harder difficulty also completes the easier ones: a finish at 2 marks 1 and 0.
    // For K44 two steps down do not reach the easiest, so difficulty 0 is marked separately.
    if (difficulty >= 1) markCompleted(&copy, stage, difficulty - 1);
    if (difficulty >= 2) markCompleted(&copy, stage, difficulty - 2);
    if (difficulty == savefmt::kK44Difficulty) markCompleted(&copy, stage, 0);
    // Written even when no time improved, so each call with a free position moves the folder there
    // and raises its generation.
    fileOverwriteSaveSlotWithNewSave(live, &copy);
}

void fileSaveFolderUnlockCheat(int32_t folder, int32_t cheat) {
    if (!deviceFolder(folder) || cheat < 0 || cheat >= savefmt::kCheats) return;
    SaveSlot copy;
    SaveSlot* live = takeCopy(folder, &copy);
    // An unlock the folder already has ends here and costs no device write.
    if (fileGetIsCheatUnlocked(&copy, cheat)) return;
    fileSetSaveCheatUnlocked(&copy, cheat);
    fileOverwriteSaveSlotWithNewSave(live, &copy);
}

// Marks the live record in memory without writing it. The markers reach the device with the
// folder's next write.
void fileInitializeAllTimes(int32_t folder) {
    SaveSlot* slot = fileGetSaveForFoldernum(folder);
    if (!slot) return;
    for (int32_t d = 0; d < savefmt::kTimedDifficulties; ++d)
        for (int32_t s = 0; s < savefmt::kTimedStages; ++s) markCompleted(slot, s, d);
}

// ---- What a folder opens ----

int32_t fileIsStageUnlockedAtDifficulty(int32_t folder, int32_t stage, int32_t difficulty) {
    // The result is 0 for shut, 1 for open and 3 for already completed at this difficulty.
    if (!fileIsFolderValid(folder) || stage < 0 || stage >= savefmt::kTimedStages || difficulty < 0 ||
        difficulty > savefmt::kK44Difficulty)
        return 0;
    const SaveSlot* copy = fileGetSaveForFoldernum(folder);
    if (!copy) return stage == 0 ? 1 : debugOpens(difficulty);
    // Tested before the bonus rule, so a bonus stage that has a time still counts as completed at
    // a difficulty the next rule shuts.
    if (timed(copy, stage, difficulty)) return 3;
    // The bonus stages stay shut at the easy difficulties, debug toggles or not.
    if ((stage == kAztec && difficulty == 0) || (stage == kEgypt && difficulty <= 1)) return 0;
    if (stage == 0) return 1;
    // All earlier stages must be timed at one and the same difficulty, the requested one or a
    // harder one. Stage 5 at difficulty 1 opens with stages 0 to 4 all done at 1 or all at 2. A
    // mixture does not satisfy this rule.
    for (int32_t d = difficulty; d <= kLastTimedDifficulty; ++d)
        if (allTimed(copy, 0, stage - 1, d)) return 1;
    if (fileIsK44ModeUnlocked(fileGetSaveFolder(copy))) return 1;
    if (difficulty == savefmt::kK44Difficulty) return debugOpens(difficulty);
    // Up to Cradle the preceding stage alone is enough: stage 5 at difficulty 1 opens once stage 4
    // is timed at 1 or harder. The two stages after it do not get this shortcut.
    if (stage <= kCradle)
        for (int32_t d = difficulty; d <= savefmt::kK44Difficulty; ++d)
            if (timed(copy, stage - 1, d)) return 1;
    // With everything through Cradle timed at difficulty 0, a stage opens at a difficulty once it
    // is timed at all easier ones. Aztec at 2 thus needs Aztec at 0 and 1.
    if (allTimed(copy, 0, kCradle, 0)) {
        bool easierTimed = true;
        for (int32_t d = 0; d < difficulty; ++d) easierTimed = easierTimed && timed(copy, stage, d);
        if (easierTimed) return 1;
    }
    return debugOpens(difficulty);
}

void fileGetHighestStageDifficultyCompletedForFolder(int32_t folder, int32_t* stage, int32_t* difficulty) {
    int32_t s = -1, d = -1;
    if (const SaveSlot* copy = fileGetSaveForFoldernum(folder)) {
        if (fileIsK44ModeUnlocked(folder)) {
            s = savefmt::kTimedStages - 1;
            d = savefmt::kK44Difficulty;
        } else {
            // Difficulty outranks stage: stage 3 timed at difficulty 2 is reported over stage 10
            // at difficulty 1. Both loops stop at the first hit, and -1 in both results means
            // nothing is completed.
            for (int32_t dd = kLastTimedDifficulty; dd >= 0 && s < 0; --dd)
                for (int32_t ss = savefmt::kTimedStages - 1; ss >= 0 && s < 0; --ss)
                    if (timed(copy, ss, dd)) {
                        s = ss;
                        d = dd;
                    }
        }
    }
    // Either pointer may be null when the caller wants only the other value.
    if (stage) *stage = s;
    if (difficulty) *difficulty = d;
}

// Open is judged by fileIsStageUnlockedAtDifficulty, so the debug toggles raise this result too. A
// folder without a copy gives 0.
int32_t fileGetHighestStageUnlockedForFolder(int32_t folder) {
    if (!fileGetSaveForFoldernum(folder)) return 0;
    for (int32_t s = savefmt::kTimedStages - 1; s >= 0; --s)
        for (int32_t d = 0; d <= savefmt::kK44Difficulty; ++d)
            if (fileIsStageUnlockedAtDifficulty(folder, s, d)) return s;
    return 0;
}

int32_t fileGetHighestStageUnlockedAnyFolder() {
    int32_t highest = 0;
    for (int32_t f = 0; f < savefmt::kFolders; ++f) {
        const int32_t s = fileGetHighestStageUnlockedForFolder(f);
        if (s > highest) highest = s;
    }
    return highest;
}

namespace {

bool timedAtAnyOf(int32_t folder, int32_t stage, int32_t firstDifficulty) {
    const SaveSlot* copy = fileGetSaveForFoldernum(folder);
    if (!copy) return false;
    // Only stored times count, from the given difficulty upward. A K44 unlock by its flag bit
    // alone does not make the stage completed here.
    for (int32_t d = firstDifficulty; d <= kLastTimedDifficulty; ++d)
        if (timed(copy, stage, d)) return true;
    return false;
}

} // namespace

bool fileIsCradleCompletedForFolder(int32_t folder) { return timedAtAnyOf(folder, kCradle, 0); }
bool fileIsCradleCompletedAnyFolder() { return anyFolder(fileIsCradleCompletedForFolder); }
bool fileIsAztecCompletedOnSecretOrK4ForFolder(int32_t folder) { return timedAtAnyOf(folder, kAztec, 1); }
bool check_aztec_completed_any_folder_secret_K4() { return anyFolder(fileIsAztecCompletedOnSecretOrK4ForFolder); }
bool fileIsEgyptCompletedOnK4ForFolder(int32_t folder) { return timedAtAnyOf(folder, kEgypt, 2); }
bool fileIsEgyptCompletedOnK4AnyFolder() { return anyFolder(fileIsEgyptCompletedOnK4ForFolder); }

// ---- The character choice ----

void fileUpdateSelectedTavoInSave(int32_t folder) {
    if (!deviceFolder(folder)) return;
    SaveSlot copy;
    SaveSlot* live = takeCopy(folder, &copy);
    const int32_t choice = int32_t(save_selected_tavo[folder]);
    // An unchanged choice returns before the write, so calling this repeatedly does not wear
    // through positions and generations.
    if (choice == fileGetSelectedTavo(&copy)) return;
    fileSetSelectedTavo(&copy, choice & 3);
    fileOverwriteSaveSlotWithNewSave(live, &copy);
}

void fileUpdateTavoInCurrentFolder() { fileUpdateSelectedTavoInSave(selected_folder_num); }
int32_t fileGetTavoForFolder(int32_t) { return 0; }
int32_t fileGetTavoForCurrentFolder() { return fileGetTavoForFolder(selected_folder_num) & 0xFF; }

void fileSetSelectedTavoTofolder(int32_t folder) {
    // Changes only the pending choice. The record follows when fileUpdateSelectedTavoInSave
    // compares the two.
    if (deviceFolder(folder)) save_selected_tavo[folder] = 0;
}

void fileCopySaveForCurrentFolder(SaveSlot* out) { fileCopySave(selected_folder_num, out); }

// ---- Erase and copy ----

// In place, not through the write protocol: the folder keeps its position.
void fileDeleteSaveForFolder(int32_t folder) {
    ++port_save_delete_count;
    port_save_delete_result = 0;
    port_save_delete_folder = folder;
    if (!deviceFolder(folder)) return;
    SaveSlot* live = fileGetSaveForFoldernum(folder);
    // A folder without progress is left untouched and the result stays 0.
    if (!live || !hasProgress(folder)) return;
    setDefault(live);
    live->bytes[savefmt::kFlagsAt] = savefmt::folderFlags(folder, folder);
    save_selected_tavo[folder] = 0;
    fileWriteSave(live);
    // Says that the record was reset in memory. fileWriteSave does not report whether it reached
    // the device.
    port_save_delete_result = 1;
}

void fileCopyFolderToFirstFree(int32_t folder) {
    ++port_save_copy_count;
    port_save_copy_target = -1;
    port_save_copy_result = 0;
    port_save_copy_source = folder;
    if (!deviceFolder(folder)) {
        port_save_copy_result = -5;
        return;
    }
    const SaveSlot* source = fileGetSaveForFoldernum(folder);
    if (!source) {
        port_save_copy_result = -1;
        return;
    }
    int32_t stage = -1, difficulty = -1;
    fileGetHighestStageDifficultyCompletedForFolder(folder, &stage, &difficulty);
    if (stage < 0 || difficulty < 0) {
        // Stage and difficulty are found together or not at all, so a source without progress
        // gives -2.
        port_save_copy_result = stage < 0 ? -2 : -3;
        return;
    }
    int32_t target = -1;
    // The source has progress, as checked above, so it cannot be picked as its own target.
    for (int32_t t = 0; t < savefmt::kFolders && target < 0; ++t)
        if (!fileGetSaveForFoldernum(t) || !hasProgress(t)) target = t;
    if (target < 0) {
        port_save_copy_result = -4;
        return;
    }
    SaveSlot content = *source;
    uint8_t& flags = content.bytes[savefmt::kFlagsAt];
    // Just the folder number changes. The other bits of the flag byte, the generation among them,
    // come along from the source.
    flags = uint8_t((flags & ~savefmt::kFolderMask) | target);
    save_selected_tavo[target] = 0;
    port_save_copy_target = target;
    // The target's record has no progress to protect, so it is overwritten where it is, and its
    // position stays the folder's only one.
    if (SaveSlot* empty = fileGetSaveForFoldernum(target)) {
        *empty = content;
        fileWriteSave(empty);
    } else {
        // There is no older copy to free, so the content goes to a free position without a step in
        // generation.
        fileOverwriteSaveSlotWithNewSave(nullptr, &content);
    }
    port_save_copy_result = 1;
}
