// os_devices.cpp -- the console's device calls answered on the PC: the audio interface is real, the rest answer as the game needs.
#include "platform/os/os_devices.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/audio/audio_config.h"
#include "platform/diag/diag.h"
#include "platform/config/config.h"
#include "platform/env/switches.h"

// ---- Audio interface

namespace {

// Finished sample buffers go into an SDL device queue held within a limit, while the PI, DP, SP
// and pak calls give fixed answers or do nothing. portAiInit has to bind an open device first;
// until then osAiSetNextBuffer neither queues nor counts a buffer. Each submission measures the
// queue, picks a limit by run mode, then queues or drops the buffer whole, leaving its figures in
// s_aiStats for portAiGetStats. osSyncPrintf formats its text but hands it to an empty
// crashAppendChar.
int s_aiOpen = 0;
SDL_AudioDeviceID s_aiDev = 0;
uint32_t s_aiDroppedBuffers = 0;
PortAiStats s_aiStats{};

} // namespace

// Once a device is bound, further calls return at once. A failed attempt leaves s_aiOpen at 0, so
// a later call tries again.
void portAiInit() {
    if (s_aiOpen) return;
    const int dev = portAudioGetDevice();
    if (dev == 0) {
        std::printf("[AI] No audio device available (audio disabled?)\n");
        return;
    }
    s_aiDev = static_cast<SDL_AudioDeviceID>(dev);
    s_aiOpen = 1;
    std::printf("[AI] Using unified SDL audio device\n");
}

int portAiGetDevice() { return s_aiOpen ? static_cast<int>(s_aiDev) : 0; }

int32_t osAiSetNextBuffer(const void* buffer, uint32_t size) {
    const uint32_t frameSamples = static_cast<uint32_t>(portAudioGetFrameSize());
    // A stereo 16-bit sample takes four bytes, so 736 samples make 2,944 bytes, the same figure
    // used when the frame size is unknown.
    const uint32_t frameBytes = frameSamples ? frameSamples * 4u : AI_DEFAULT_FRAME_BYTES;
    if (s_aiOpen && buffer && size) {
        const uint32_t queued = SDL_GetQueuedAudioSize(s_aiDev);
        s_aiStats.queuedBefore = queued;
        s_aiStats.queuedAfter = queued;
        s_aiStats.lastSize = size;
        s_aiStats.lastQueued = 0;
        uint32_t limit;
        bool drop;
        if (g_deterministic) {
            // Sixteen bytes per frame sample is four frames: 736 samples give 11,776 bytes. The
            // test below ignores the new buffer's size, so a queue just under the limit still
            // accepts one and may end above it.
            limit = frameSamples ? frameSamples * AI_DETERMINISTIC_QUEUE_SAMPLES : AI_DETERMINISTIC_DEFAULT_LIMIT;
            drop = queued >= limit;
        } else {
            // Taking the larger of frame and buffer lets even an oversized buffer fit an empty
            // queue. With both at 2,944 bytes the limit is 14,720.
            limit = AI_QUEUE_FRAMES * (frameBytes > size ? frameBytes : size);
            // The first test must come first, because the unsigned subtraction would wrap once the
            // queue is over the limit. At a limit of 14,720, 11,776 queued bytes leave exactly
            // 2,944 and the buffer fits; 12,000 leave 2,720 and it is dropped.
            drop = queued > limit || limit - queued < size;
        }
        if (drop) {
            ++s_aiDroppedBuffers;
            s_aiStats.droppedBytes += size;
        } else {
            SDL_QueueAudio(s_aiDev, buffer, size);
            s_aiStats.lastQueued = size;
            // Measured again rather than computed as queued plus size, since playback can drain
            // the queue in between.
            s_aiStats.queuedAfter = SDL_GetQueuedAudioSize(s_aiDev);
        }
        s_aiStats.limit = limit;
        s_aiStats.droppedBuffers = s_aiDroppedBuffers;
    }
    // Every buffer handed over, queued or dropped.
    if (sw::HALVO_AUDIO_DUMP.text()) portAudioDump(buffer, size);
    return 0;
}

// Deterministic runs see an empty queue, so the caller's choices do not depend on how fast the
// host plays.
uint32_t osAiGetLength() {
    if (g_deterministic || !s_aiOpen) return 0;
    return SDL_GetQueuedAudioSize(s_aiDev);
}

uint32_t osAiGetStatus() { return 0; }

int32_t osAiSetFrequency(uint32_t rate) { return static_cast<int32_t>(rate); }

uint32_t portAiGetDroppedBufferCount() { return s_aiDroppedBuffers; }

// The figures date from the last submission made with an open device, a buffer and a size; before
// one they are all zero.
void portAiGetStats(PortAiStats* out) {
    if (out) *out = s_aiStats;
}

// Only forgets the device; it is neither closed nor emptied here, and portAiInit can bind again
// afterwards.
void portAiReset() {
    s_aiOpen = 0;
    s_aiDev = 0;
    s_aiDroppedBuffers = 0;
    s_aiStats = PortAiStats{};
}

// ---- Parallel interface

namespace {
// One zeroed handle that osCartRomInit gives to every caller, so they share it and must not free
// it.
OSPiHandle s_piHandle{};
}

// Succeeds with a zero word, so a caller that skips the result check still reads a defined value.
int32_t osPiReadIo(uint32_t, uint32_t* value) {
    if (value) *value = 0;
    return 0;
}

int32_t osPiRawReadIo(uint32_t, uint32_t* value) {
    if (value) *value = 0;
    return 0;
}

int32_t osEPiReadIo(OSPiHandle*, uint32_t, uint32_t* value) {
    if (value) *value = 0;
    return 0;
}

int32_t osPiRawWriteIo(uint32_t, uint32_t) { return 0; }
int32_t osEPiStartDma(OSPiHandle*, OSIoMesg*, int32_t) { return 0; }
uint32_t osPiGetStatus() { return 0; }
OSPiHandle* osCartRomInit() { return &s_piHandle; }
void osCreatePiManager(int32_t, MesgQueue*, void*, int32_t) {}
void piCreateManager() {}

// ---- Display and signal processors

uint32_t osDpGetStatus() { return 0; }
int32_t osDpSetNextBuffer(void*, uint64_t) { return 0; }
void osDpSetStatus(uint32_t) {}

// Clears four 32-bit counters, so the caller's array needs room for 16 bytes.
void osDpGetCounters(uint32_t* counters) {
    if (counters) std::memset(counters, 0, OS_DP_COUNTERS * sizeof *counters);
}

uint32_t __osSpGetStatus() { return 0; }
void __osSpSetStatus(uint32_t) {}
void osSpTaskLoad(OSTask*) {}
void osSpTaskStartGo(OSTask*) {}
void osSpTaskYield() {}
uint32_t osSpTaskYielded(OSTask*) { return 0; }

// ---- Controller pak

namespace {
// Non-zero because the pak calls use 0 for success.
constexpr int32_t kPfsNoPak = 1;
}

int32_t osPfsInitPak(MesgQueue*, OSPfs*, int32_t) { return kPfsNoPak; }
int32_t osPfsRepairId(OSPfs*) { return kPfsNoPak; }
int32_t osPfsInit(MesgQueue*, OSPfs*, int32_t) { return kPfsNoPak; }
int32_t osPfsDeleteFile(OSPfs*, uint16_t, uint32_t, const uint8_t*, const uint8_t*) { return kPfsNoPak; }
int32_t osPfsReadWriteFile(OSPfs*, int32_t, uint8_t, int32_t, int32_t, uint8_t*) { return kPfsNoPak; }
int32_t osPfsFileState(OSPfs*, int32_t, void*) { return kPfsNoPak; }

// Unlike its neighbours this returns success: the query itself worked, and the empty pattern is
// what says no channel has a pak.
int32_t osPfsIsPlug(MesgQueue*, uint8_t* pattern) {
    if (pattern) *pattern = 0;
    return 0;
}

// The -1 keeps a caller that ignores the result from using a stale or valid-looking file number.
int32_t osPfsAllocateFile(OSPfs*, uint16_t, uint32_t, const uint8_t*, const uint8_t*, int32_t, int32_t* fileNo) {
    if (fileNo) *fileNo = -1;
    return kPfsNoPak;
}

int32_t osPfsFindFile(OSPfs*, uint16_t, uint32_t, const uint8_t*, const uint8_t*, int32_t* fileNo) {
    if (fileNo) *fileNo = -1;
    return kPfsNoPak;
}

int32_t osPfsFreeBlocks(OSPfs*, int32_t* blocks) {
    if (blocks) *blocks = 0;
    return kPfsNoPak;
}

int32_t osPfsNumFiles(OSPfs*, int32_t* maxFiles, int32_t* usedFiles) {
    if (maxFiles) *maxFiles = 0;
    if (usedFiles) *usedFiles = 0;
    return kPfsNoPak;
}

// ---- System start-up, profiling, processor registers, rumble motor

void osInitialize() {}
void __osInitialize_common() {}
void osProfileInit() {}
void osProfileStart() {}
void osProfileStop() {}
void osProfileFlush() {}
uint32_t __osGetFpcCsr() { return 0; }
void __osSetFpcCsr(uint32_t) {}
uint32_t __osGetTLBHi() { return 0; }
void resolve_TLBaddress_for_InvalidHit() {}
void motorInitialize() {}
int32_t motorSetActivePlayer(int32_t) { return 0; }

// ---- Formatting helpers

int32_t _Printf(PrintfSink, char* buffer, const char* format, va_list args) {
    if (!buffer || !format) return 0;
    const int n = std::vsnprintf(buffer, PRINTF_BUFFER_SIZE, format, args);
    // A formatting error may leave the buffer undefined, so it becomes an empty string.
    if (n < 0) {
        buffer[0] = '\0';
        return 0;
    }
    // The length that reached the buffer, so callers never index past what was written.
    return n < static_cast<int>(PRINTF_BUFFER_SIZE) ? n : static_cast<int32_t>(PRINTF_BUFFER_SIZE - 1);
}

// Returns the end of the copied text, so the next piece can be appended there. No terminator is
// written, and the caller must have room for length bytes.
char* proutSprintf(char* dst, const char* src, size_t length) {
    if (length) std::memcpy(dst, src, length);
    return dst + length;
}

// ---- Remote monitor and crash screen

namespace {
constexpr size_t kSyncPrintfSize = 1024; // 1,023 characters and the terminator
}

// The per-stage memory tokens come from the stage loop, never from a token string.
int32_t rmonGetToken() { return 1; }
int32_t rmonStatus() { return -1; }
void rmonMain() {}
void rmonPrintf(const char*, ...) {}
void rmon7000CEC8() {}
void rmon7000CED0() {}
void rmon7000CED8() {}
void osWriteHost(void*, uint32_t) {}
void osReadHost(void*, uint32_t) {}
void crashInit() {}
void crashMain() {}
void crashAppendChar(char) {}
void crashScroll() {}
void crashInitBuffers() {}
void crashRenderFrame() {}

int32_t osSyncPrintf(const char* format, ...) {
    if (!format) return 0;
    char text[kSyncPrintfSize];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n <= 0) return 0;
    // vsnprintf reports the full length even when it cuts the text: 1,500 characters give 1,023
    // here, which keeps the loop inside the array.
    const int len = n < static_cast<int>(sizeof text) ? n : static_cast<int>(sizeof text - 1);
    for (int i = 0; i < len; ++i) crashAppendChar(text[i]);
    return len;
}

// ---- Paging manager and segments

TlbManageEntry g_tlbManageEntries[TLB_MANAGE_ENTRIES];
int32_t g_tlbManageEntriesCount = 0;

void tlbmanageEstablishManagementTable() {
    // Every entry goes back to state 1, slot 0. The entry count is separate and has its own reset
    // below.
    for (TlbManageEntry& e : g_tlbManageEntries) e = TlbManageEntry{1, 0};
}

void tlbmanageResetCurrentEntriesCount() { g_tlbManageEntriesCount = 0; }

uint32_t get_csegmentSegmentStart() { return CODE_SEGMENT_START; }
uint32_t get_cdataSegmentRomStart() { return CDATA_SEGMENT_ROM_START; }
uint32_t get_cdataSegmentRomEnd() { return CDATA_SEGMENT_ROM_END; }
