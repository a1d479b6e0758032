// file.h -- the save image (the first 512 bytes of halvo_eeprom.bin) and the save folders on it: the
// slot fields, validation, the write protocol, times and cheats, what a folder opens, copy and erase.
//   The save image: slots, checksum, validation and writes, slot fields.
//   Save folders: the folder in use, the character choice, progress and unlocks, copy and erase.
//   Target times.
#pragma once
#include <cstdint>

#include "formats/save_format.h"

// Clears the replay slot (folder 100) at boot.
void fileResetRamRomSave();

// ---- The save image ----
// Entries 0-4 mirror the device's slot positions; entry 5 is the replay slot (folder 100), never on the
// device. Folders 0-3 each have one live copy after validation: the first non-free position holding it.
extern SaveSlot saves[savefmt::kSlots];
// The character choice of each folder 0-3, loaded by the validation.
extern uint32_t save_selected_tavo[savefmt::kFolders];
// The two checksum words of the bytes from start to end.
void fileGenerateCRC(const uint8_t* start, const uint8_t* end, uint32_t* out);
// Checks the header and every position, keeps one copy a folder and gives each folder 0-3 a copy;
// every slot it resets or builds is written back. Runs once before the first stage.
void fileValidateSaves();
// Seals a slot of positions 0-4 and writes it to its position (any other slot: nothing).
void fileWriteSave(SaveSlot* slot);
// Seals the header and writes it to block 0.
void fileWriteSmallSave(SaveHeader* header);
// The default slot (free), written back as fileWriteSave does.
void fileResetSave(SaveSlot* slot);
// A default copy of the folder (character choice = folder) in the first free position; none free:
// nothing.
void fileBuildWriteNewSave(int32_t folder);
// The write protocol: the content goes to the first free position with old's generation + 1, then old
// is freed; with no free position the copy is overwritten in place.
void fileOverwriteSaveSlotWithNewSave(SaveSlot* old, const SaveSlot* content);
// The folder's live copy, the replay slot for 100, else null.
SaveSlot* fileGetSaveForFoldernum(int32_t folder);
// The first free position 0-4, or -1.
int32_t fileGetSaveFlagDoReset_any_folder();
bool fileIsFolderValid(int32_t folder);
int32_t fileGamePakProbe();
// The folder's live copy (the replay slot for 100); the default slot when it has none.
void fileCopySave(int32_t folder, SaveSlot* out);
// Folder 100 only: fills the replay slot.
void fileCopyDemoSaveToRamRomSave(int32_t folder, const SaveSlot* source);
// Whether the folder's copy has K44 mode: its unlock bit, or a time for every stage at difficulty 2.
bool fileIsK44ModeUnlocked(int32_t folder);
// Best times of stages 0-19 at difficulties 0-2 in seconds (0 stored as 79, above 1023 as 1023);
// difficulty 3 reads 1023 when the slot's folder has K44 mode. The check stores only a better time.
void fileSetDifficultyStageTime(SaveSlot* slot, int32_t stage, int32_t difficulty, int32_t seconds);
int32_t fileGetSaveStageDifficultyTime(const SaveSlot* slot, int32_t stage, int32_t difficulty);
void fileCheckSaveStageDifficultyTime(SaveSlot* slot, int32_t stage, int32_t difficulty, int32_t seconds);
bool fileGetSaveStageCompletedForDifficulty(const SaveSlot* slot, int32_t stage, int32_t difficulty);
// Cheats 0-19.
bool fileGetIsCheatUnlocked(const SaveSlot* slot, int32_t cheat);
void fileSetSaveCheatUnlocked(SaveSlot* slot, int32_t cheat);
// Byte 8: folder (3 bits), generation (2), character choice (2), free (any non-zero low byte sets it).
int32_t fileGetSaveFolder(const SaveSlot* slot);
void fileSetSaveFoldernum(SaveSlot* slot, int32_t folder);
int32_t fileGetSaveFlagSlot(const SaveSlot* slot);
void fileResetSaveFlagSlot(SaveSlot* slot, int32_t generation);
int32_t fileGetSelectedTavo(const SaveSlot* slot);
void fileSetSelectedTavo(SaveSlot* slot, int32_t character);
int32_t fileGetSaveFlagDoReset(const SaveSlot* slot);
void fileSetSaveFlagDoReset(SaveSlot* slot, int32_t free);


// ---- Save folders: progress, unlocks, copy and erase ----
// Folders 0-3 live on the device; 100 reads the replay slot. Every change is made on a copy of the
// folder's slot and written through the write protocol; a folder without a copy starts from the default
// slot, and out-of-range arguments do nothing.
// The folder in use: 0 to 3, or 100 while a demo's own folder plays; the one current before that.
extern int32_t selected_folder_num;
extern int32_t selected_folder_num_copy;
void fileSetCurrentFolder(int32_t folder);
// Makes the replay slot the current folder, filled from a demo's 96-byte copy.
void set_selected_foldernum_and_copy_demo_eeprom(const SaveSlot* copy);
// The folder's character choice reaches its copy when they differ.
void fileUpdateSelectedTavoInSave(int32_t folder);
void fileUpdateTavoInCurrentFolder();
// The character of a folder: always 0. Its choice entry back to 0.
int32_t fileGetTavoForFolder(int32_t folder);
int32_t fileGetTavoForCurrentFolder();
void fileSetSelectedTavoTofolder(int32_t folder);
// The current folder's copy (the default slot without one), for a demo's header.
void fileCopySaveForCurrentFolder(SaveSlot* out);
// Records a completion: a better time at the difficulty (3 records none) and the 1023 marker on the
// easier difficulties still empty; the copy is written even when nothing changed.
void fileUnlockStageInFolderAtDifficulty(int32_t folder, int32_t stage, int32_t difficulty, int32_t seconds);
// Sets cheat 0-19 and writes a new copy, unless it is already set.
void fileSaveFolderUnlockCheat(int32_t folder, int32_t cheat);
// 0 locked, 1 playable, 3 completed (stage index 0-19, difficulty 0-3).
int32_t fileIsStageUnlockedAtDifficulty(int32_t folder, int32_t stage, int32_t difficulty);
// 19 and 3 with K44 mode; else the hardest difficulty with a time and the highest stage timed at it;
// -1 and -1 when nothing is recorded or the folder has no copy.
void fileGetHighestStageDifficultyCompletedForFolder(int32_t folder, int32_t* stage, int32_t* difficulty);
// The highest stage playable at any difficulty (0 without a copy); the largest over folders 0-3.
int32_t fileGetHighestStageUnlockedForFolder(int32_t folder);
int32_t fileGetHighestStageUnlockedAnyFolder();
// Stage 17 timed at 0-2; stage 18 timed at 1 or 2; stage 19 timed at 2. The any-folder forms ask 0-3.
bool fileIsCradleCompletedForFolder(int32_t folder);
bool fileIsCradleCompletedAnyFolder();
bool fileIsAztecCompletedOnSecretOrK4ForFolder(int32_t folder);
bool check_aztec_completed_any_folder_secret_K4();
bool fileIsEgyptCompletedOnK4ForFolder(int32_t folder);
bool fileIsEgyptCompletedOnK4AnyFolder();
// The file-select erase: a folder with progress becomes a fresh copy in place.
void fileDeleteSaveForFolder(int32_t folder);
// The file-select copy: the folder's content into the first folder without progress.
void fileCopyFolderToFirstFree(int32_t folder);
// In memory only: every empty time of the folder's copy becomes 1023.
void fileInitializeAllTimes(int32_t folder);
// Erase and copy requests, their last results and folders (-1 none), for the state trace. Copy results:
// 1 done, -1 no copy, -2/-3 nothing recorded, -4 no target, -5 no such folder.
extern int32_t port_save_delete_count, port_save_delete_result, port_save_delete_folder;
extern int32_t port_save_copy_count, port_save_copy_result, port_save_copy_source, port_save_copy_target;

// Each stage's target time in seconds, at stage x 3 + difficulty (0-2); one non-zero target a stage,
// at the difficulty where its cheat is earned.
constexpr int32_t SOLO_TARGET_TIMES = savefmt::kTimedStages * savefmt::kTimedDifficulties;
extern const int16_t solo_target_time_array[SOLO_TARGET_TIMES];
