// os_devices.h -- the console's device calls: audio interface, PI/DP/SP, controller pak, monitor, paging.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

struct MesgQueue;
struct OSTask;
struct OSIoMesg;

// ---- Audio interface: finished sample buffers go to the shared SDL audio device's queue.

struct PortAiStats {
    uint32_t queuedBefore;   // device bytes queued before the last submission
    uint32_t queuedAfter;    // and after it
    uint32_t limit;          // queue limit applied
    uint32_t lastSize;       // size of the last submitted buffer
    uint32_t lastQueued;     // bytes it queued (0 when dropped)
    uint32_t droppedBuffers;
    uint32_t droppedBytes;
};

constexpr uint32_t AI_DEFAULT_FRAME_BYTES = 2944;     // 736 stereo 16-bit samples
constexpr uint32_t AI_DETERMINISTIC_DEFAULT_LIMIT = 11776;
constexpr uint32_t AI_QUEUE_FRAMES = 5;               // normal runs: five frames of slack
constexpr uint32_t AI_DETERMINISTIC_QUEUE_SAMPLES = 16; // deterministic limit per frame sample

void portAiInit();
int portAiGetDevice();
int32_t osAiSetNextBuffer(const void* buffer, uint32_t size);
uint32_t osAiGetLength();
uint32_t osAiGetStatus();
int32_t osAiSetFrequency(uint32_t rate);
uint32_t portAiGetDroppedBufferCount();
void portAiGetStats(PortAiStats* out);
// Unbinds the device and clears the statistics (tests).
void portAiReset();

// ---- Parallel interface (the cartridge reads themselves live with the image).

struct OSPiHandle {
    OSPiHandle* next;
    uint8_t type;
    uint32_t baseAddress;
};

int32_t osPiReadIo(uint32_t address, uint32_t* value);
int32_t osPiRawReadIo(uint32_t address, uint32_t* value);
int32_t osEPiReadIo(OSPiHandle* handle, uint32_t address, uint32_t* value);
int32_t osPiRawWriteIo(uint32_t address, uint32_t value);
int32_t osEPiStartDma(OSPiHandle* handle, OSIoMesg* mb, int32_t direction);
uint32_t osPiGetStatus();
OSPiHandle* osCartRomInit();
void osCreatePiManager(int32_t priority, MesgQueue* cmdQueue, void* cmdBuf, int32_t cmdMsgCount);
void piCreateManager();

// ---- Display and signal processors: the renderer draws instead.

constexpr int OS_DP_COUNTERS = 4; // clock, command busy, pipe busy, texture-memory busy

uint32_t osDpGetStatus();
int32_t osDpSetNextBuffer(void* start, uint64_t length);
void osDpSetStatus(uint32_t status);
void osDpGetCounters(uint32_t* counters);
uint32_t __osSpGetStatus();
void __osSpSetStatus(uint32_t status);
void osSpTaskLoad(OSTask* task);
void osSpTaskStartGo(OSTask* task);
void osSpTaskYield();
uint32_t osSpTaskYielded(OSTask* task);

// ---- Controller pak: never present.

struct OSPfs;

int32_t osPfsInitPak(MesgQueue* queue, OSPfs* pfs, int32_t channel);
int32_t osPfsRepairId(OSPfs* pfs);
int32_t osPfsInit(MesgQueue* queue, OSPfs* pfs, int32_t channel);
int32_t osPfsDeleteFile(OSPfs* pfs, uint16_t company, uint32_t game, const uint8_t* name, const uint8_t* ext);
int32_t osPfsReadWriteFile(OSPfs* pfs, int32_t fileNo, uint8_t flag, int32_t offset, int32_t size, uint8_t* data);
int32_t osPfsFileState(OSPfs* pfs, int32_t fileNo, void* state);
int32_t osPfsIsPlug(MesgQueue* queue, uint8_t* pattern);
int32_t osPfsAllocateFile(OSPfs* pfs, uint16_t company, uint32_t game, const uint8_t* name, const uint8_t* ext,
                          int32_t length, int32_t* fileNo);
int32_t osPfsFindFile(OSPfs* pfs, uint16_t company, uint32_t game, const uint8_t* name, const uint8_t* ext,
                      int32_t* fileNo);
int32_t osPfsFreeBlocks(OSPfs* pfs, int32_t* blocks);
int32_t osPfsNumFiles(OSPfs* pfs, int32_t* maxFiles, int32_t* usedFiles);

// ---- System start-up, profiling, processor registers, rumble motor.

void osInitialize();
void __osInitialize_common();
void osProfileInit();
void osProfileStart();
void osProfileStop();
void osProfileFlush();
uint32_t __osGetFpcCsr();
void __osSetFpcCsr(uint32_t value);
uint32_t __osGetTLBHi();
void resolve_TLBaddress_for_InvalidHit();
void motorInitialize();
int32_t motorSetActivePlayer(int32_t player);

// ---- Formatting helpers of the console library.

using PrintfSink = void* (*)(void* arg, const char* text, size_t length);
constexpr size_t PRINTF_BUFFER_SIZE = 256; // what _Printf writes, terminator included

// Formats into `buffer` (at least PRINTF_BUFFER_SIZE bytes); returns the length written, 0
// without a buffer or format. The sink is not called.
int32_t _Printf(PrintfSink sink, char* buffer, const char* format, va_list args);
char* proutSprintf(char* dst, const char* src, size_t length);
constexpr uint32_t ALIGN64_V2(uint32_t n) { return (n + 63u) & ~63u; }

// ---- Remote monitor and crash screen: absent; crashes are reported by the process-level handlers.

int32_t rmonGetToken();
int32_t rmonStatus();
void rmonMain();
void rmonPrintf(const char* format, ...);
void rmon7000CEC8();
void rmon7000CED0();
void rmon7000CED8();
void osWriteHost(void* data, uint32_t size);
void osReadHost(void* data, uint32_t size);
void crashInit();
void crashMain();
void crashAppendChar(char c);
void crashScroll();
void crashInitBuffers();
void crashRenderFrame();
// Formats up to 1,023 characters, feeds them to the (discarding) crash text; returns their count.
int32_t osSyncPrintf(const char* format, ...);

// ---- Paging manager and the build's segment constants.

constexpr int TLB_MANAGE_ENTRIES = 128;

struct TlbManageEntry {
    int32_t state;
    uint32_t slot;
};

extern TlbManageEntry g_tlbManageEntries[TLB_MANAGE_ENTRIES];
extern int32_t g_tlbManageEntriesCount;

void tlbmanageEstablishManagementTable();
void tlbmanageResetCurrentEntriesCount();

constexpr uint32_t CODE_SEGMENT_START = 0x80020D90u;    // console address of the inflated data segment
constexpr uint32_t CDATA_SEGMENT_ROM_START = 0x21990u;  // compressed data segment in the image
constexpr uint32_t CDATA_SEGMENT_ROM_END = 0x33590u;
constexpr uint32_t INFLATE_SEGMENT_ROM_START = 0x33590u;
constexpr uint32_t INFLATE_SEGMENT_ROM_END = 0x34B30u;

uint32_t get_csegmentSegmentStart();
uint32_t get_cdataSegmentRomStart();
uint32_t get_cdataSegmentRomEnd();
