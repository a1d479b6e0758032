// memp.h -- the game memory pool, its seven banks, the memory-size tokens and the stage heap.
#pragma once
#include <cstddef>
#include <cstdint>

// ---- The pool -------------------------------------------------------------------------------

constexpr size_t MEMP_POOL_SIZE = 0x800000; // 8 MB, obtained once and kept for the run

// Obtains the zero-filled pool once (later calls return the same block); null on failure.
// The pool is placed above 4 GiB when the system honours the hint, so no pointer into it can
// pass for a 32-bit console word; mempPoolIsAbove4GiB tells whether that held.
uint8_t* mempPoolAcquire();
uint8_t* mempPoolBase();   // null before a successful mempPoolAcquire
size_t mempPoolSize();     // 0 before a successful mempPoolAcquire
bool mempPoolIsAbove4GiB();
// Returns the kept pool to zeros, as it was obtained (nothing before the pool exists).
void mempPoolZero();

// ---- Memory-size tokens ---------------------------------------------------------------------

constexpr int TOKEN_STRING_CAPACITY = 648;
constexpr int TOKEN_SLOT_COUNT = 35; // slot 0 is always the empty string

extern char g_TokenString[TOKEN_STRING_CAPACITY];
extern char* g_Tokens[TOKEN_SLOT_COUNT];
extern int g_TokenCount;

void tokenSetString(const char* text); // copies, then splits the copy
void tokenSplit(char* text);           // splits a caller's writable string in place
char* tokenFind(int n, const char* prefix);
void tokenReadIo(); // the monitor answers on this platform, so this empties the token string

// Reads a token number like an integer literal ("0x" hex, leading 0 octal, else decimal),
// stopping at the first character that does not fit. Saturates instead of wrapping.
uint64_t tokenReadNumber(const char* text);

// ---- Banks ----------------------------------------------------------------------------------

constexpr int MEMP_BANK_COUNT = 7;
constexpr int MEMP_BANK_STAGE = 4;
constexpr int MEMP_BANK_PERMANENT = 6;
constexpr uint32_t MEMP_PERMANENT_DEFAULT_BYTES = 0x4A000;
// The permanent bank with the Japanese language flag set: its glyph cache needs the extra room.
constexpr uint32_t MEMP_PERMANENT_LANGUAGE_BYTES = 0x4D000;

// A bank is open while position is not null.
struct MempBank {
    uint8_t* start;
    uint8_t* position;
    uint8_t* end;
    uint8_t* recent; // most recent allocation
};

struct MempSizeEntry {
    int32_t bank;
    int32_t size;
};

extern MempBank g_mempPools[MEMP_BANK_COUNT];
extern const MempSizeEntry sdefaultmvals[4];
// Set once an allocation spilled into bank 6 or hit a closed bank; never cleared.
extern int needmemallocation;

void mempInit();
void mempCheckMemflagTokens(uint8_t* pool, size_t length);
void mempSetBankStarts(const MempSizeEntry* list);
void mempResetBank(int n);
void mempNullNextEntryInBank(int n);
// What resetting or closing the stage bank also releases: set by the owner of what refers into it.
void mempSetStageReleaseHook(void (*release)());
void* mempAllocBytesInBank(uint32_t length, int n);
void* mempAllocPackedBytesInBank(uint32_t packed);
// 1 resized, 2 not the bank's most recent allocation, 0 refused (bank unchanged, one log line).
int mempAddEntryOfSizeToBank(void* address, uint32_t size, int n);
uint32_t mempGetBankSizeLeft(int n);
int mempPtrIsInBank(const void* address, int n, size_t length);
void nulled_mempLoopAllMemBanks();

// Forgets the layout, the spill flag and every bank and zeroes the pool: a fresh run's memory (used by
// tests, which run many in one process).
void mempResetForRun();

// ---- Stage heap -----------------------------------------------------------------------------

constexpr int MEMA_BLOCK_ENTRIES = 508;

struct MemaEntry {
    void* address;
    uint32_t size; // 0 = empty
};

// Leading {null, 0}, the block entries, an end entry and a guard entry.
extern MemaEntry g_MemoryAllocations[MEMA_BLOCK_ENTRIES + 3];
extern void* g_MemaHeapStart;
extern uint32_t g_MemaHeapSize;

void memaInit();
void memaReset(void* base, uint32_t size);
void memaSingleDefragPass();
void memaDumpPrePostMerge();
void mema7000A040();
