// eeprom.cpp -- the save EEPROM image: loaded from the save folder on first access, written
// back whole and atomically after every write.
#include "platform/eeprom/eeprom.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/fs/atomic_file.h"
#include "platform/fs/regular_file.h"
#include "platform/log/log_budget.h"
#include "platform/savedir/savedir.h"

namespace {

// Serves the console's EEPROM calls from one array in memory, with the save file as its copy on
// disk. Block and long transfers first make sure the image is loaded, then copy bytes at block
// times 8; a write that copied something goes on to save and passes back its 0 or -1. Two flags
// steer this: one stops a second load, the other turns saving off for the run when the file was
// there but could not be taken in.
uint8_t s_eeprom_data[EEPROM_SIZE];
bool s_eeprom_loaded = false;
// The save file is there but could not be read: it is never written over this run.
bool s_eeprom_unreadable = false;
// Every save of such a run is skipped: one line says so.
LogBudget s_skipLine(LogArea::Platform, "eeprom_save_skipped", 1);

void eepromEnsureLoaded() {
    if (s_eeprom_loaded) return;
    // Set before anything can fail, so a missing or unreadable file is tried once and not again at
    // each access; eepromReset clears it.
    s_eeprom_loaded = true;
    std::memset(s_eeprom_data, 0, sizeof s_eeprom_data);
    const char* path = savedirPath(EEPROM_FILE_NAME);
    FILE* f = platformOpenRegularFile(path, "rb");
    if (!f) {
        // No file yet is an ordinary first run: the image stays blank and saving stays on. With
        // another errno a save may well be there, so saving is turned off.
        if (errno != ENOENT) {
            s_eeprom_unreadable = true;
            std::fprintf(stderr, "[HALVO-PC] Cannot read the EEPROM save file %s: %s; this run starts blank and saves "
                                 "nothing.\n", path, platformOpenRegularFileReason(errno));
        }
        return;
    }
    // One byte more than the device holds tells a file that is not ours.
    uint8_t extra = 0;
    size_t got = std::fread(s_eeprom_data, 1, sizeof s_eeprom_data, f);
    // The second read runs only when the first filled the image. A file of 2,049 bytes gives got =
    // 2,048 and one extra byte, so it is longer; one of exactly 2,048 hits the end there and is
    // accepted.
    const bool longer = got == sizeof s_eeprom_data && std::fread(&extra, 1, 1, f) == 1;
    // Taken before fclose, which may change errno; EIO stands in when the stream failed without
    // setting one.
    const int readError = std::ferror(f) ? (errno ? errno : EIO) : 0;
    std::fclose(f);
    if (readError) {
        s_eeprom_unreadable = true;
        // A failed read may already have filled part of the array.
        std::memset(s_eeprom_data, 0, sizeof s_eeprom_data);
        std::fprintf(stderr, "[HALVO-PC] Cannot read the EEPROM save file %s: %s; this run starts blank and saves "
                             "nothing.\n", path, std::strerror(readError));
        return;
    }
    if (longer) {
        s_eeprom_unreadable = true;
        std::memset(s_eeprom_data, 0, sizeof s_eeprom_data);
        std::fprintf(stderr, "[HALVO-PC] Cannot read the EEPROM save file %s: it is longer than %d bytes; this run "
                             "starts blank and saves nothing.\n", path, EEPROM_SIZE);
        return;
    }
    // A short file keeps what it holds: the saves it does hold stay whole.
    if (got < sizeof s_eeprom_data)
        std::fprintf(stderr, "[HALVO-PC] WARNING: EEPROM save file is truncated (read %zu of %d bytes); the rest is "
                             "blank.\n", got, EEPROM_SIZE);
}

int32_t eepromSave() {
    char path[SAVEDIR_MAX_PATH];
    // snprintf returns the length the whole path needs, so a result of sizeof path or more means
    // the copy was cut, and nothing is saved under a cut name.
    int n = std::snprintf(path, sizeof path, "%s", savedirPath(EEPROM_FILE_NAME));
    if (n < 0 || n >= static_cast<int>(sizeof path)) {
        std::fprintf(stderr, "[HALVO-PC] EEPROM save failed: fopen(%s): %s\n", path, std::strerror(ENAMETOOLONG));
        return -1;
    }
    // Without this stop the blank image would replace a file that may still hold good saves.
    if (s_eeprom_unreadable) {
        if (s_skipLine.take())
            std::fprintf(stderr, "[HALVO-PC] EEPROM save skipped: %s could not be read at start and is left as it is.\n",
                         path);
        return -1;
    }
    AtomicFileError err;
    if (platformWriteFileAtomicEx(path, s_eeprom_data, sizeof s_eeprom_data, &err)) return 0;
    const char* why = platformAtomicFileReason(err);
    const char* tmp = err.tmpPath.c_str();
    switch (err.stage) {
    case AtomicFileStage::Open: std::fprintf(stderr, "[HALVO-PC] EEPROM save failed: fopen(%s): %s\n", tmp, why); break;
    case AtomicFileStage::Write:
        std::fprintf(stderr, "[HALVO-PC] EEPROM save failed: short write to %s: %s\n", tmp, why);
        break;
    case AtomicFileStage::Flush:
        std::fprintf(stderr, "[HALVO-PC] EEPROM save failed: flush/sync %s: %s\n", tmp, why);
        break;
    case AtomicFileStage::Close: std::fprintf(stderr, "[HALVO-PC] EEPROM save failed: fclose(%s): %s\n", tmp, why); break;
    // These stages name the save file itself, where the ones above name the temporary file.
    case AtomicFileStage::Replace:
    case AtomicFileStage::Target:
    case AtomicFileStage::None:
        std::fprintf(stderr, "[HALVO-PC] EEPROM save failed: replace %s: %s\n", path, why);
        break;
    }
    return -1;
}

// Bytes of a long transfer from `block` that stay inside the image.
int32_t eepromCutLength(uint8_t block, int32_t length) {
    // Block 255 starts at 2,040 and leaves room for 8 bytes, so a length of 64 is cut to 8. A zero
    // or negative length comes back unchanged, and the callers copy nothing for it.
    int32_t offset = block * EEPROM_BLOCK_SIZE;
    int32_t room = EEPROM_SIZE - offset;
    return length < room ? length : room;
}

} // namespace

int32_t osEepromProbe(MesgQueue*) { return EEPROM_TYPE_16K; }

int32_t osEepromRead(MesgQueue*, uint8_t block, uint8_t* buffer) {
    eepromEnsureLoaded();
    // A uint8_t block is at most 255, and 255 * 8 + 8 is 2,048, so the copy ends within the image
    // for any block.
    if (buffer) std::memcpy(buffer, s_eeprom_data + block * EEPROM_BLOCK_SIZE, EEPROM_BLOCK_SIZE);
    return 0;
}

int32_t osEepromWrite(MesgQueue*, uint8_t block, uint8_t* buffer) {
    eepromEnsureLoaded();
    if (!buffer) return 0;
    std::memcpy(s_eeprom_data + block * EEPROM_BLOCK_SIZE, buffer, EEPROM_BLOCK_SIZE);
    // The image changed before the save, so after a -1 the new bytes are still read back, and they
    // go out with the next save that succeeds.
    return eepromSave();
}

int32_t osEepromLongRead(MesgQueue*, uint8_t block, uint8_t* buffer, int32_t length) {
    eepromEnsureLoaded();
    int32_t n = eepromCutLength(block, length);
    if (n > 0 && buffer) std::memcpy(buffer, s_eeprom_data + block * EEPROM_BLOCK_SIZE, static_cast<size_t>(n));
    return 0;
}

int32_t osEepromLongWrite(MesgQueue*, uint8_t block, uint8_t* buffer, int32_t length) {
    eepromEnsureLoaded();
    int32_t n = eepromCutLength(block, length);
    // With nothing to copy the call succeeds and the file is not rewritten.
    if (n <= 0 || !buffer) return 0;
    std::memcpy(s_eeprom_data + block * EEPROM_BLOCK_SIZE, buffer, static_cast<size_t>(n));
    return eepromSave();
}

// Writes nothing to disk. Both flags must go down together: the load only ever raises the
// unreadable flag, so one left up would keep saving off even after a good read.
void eepromReset() {
    s_skipLine.reset();
    s_eeprom_loaded = false;
    s_eeprom_unreadable = false;
    std::memset(s_eeprom_data, 0, sizeof s_eeprom_data);
}
