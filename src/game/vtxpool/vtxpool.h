// vtxpool.h -- the two stage-lifetime pools of 16-byte vertex units (characters, deformed objects)
#pragma once

#include <cstdint>

constexpr int32_t VTXPOOL_ID_CHR = 0xCCCC;  // characters' collision-vertex copies
constexpr int32_t VTXPOOL_ID_OBJ = 0x0B0B;  // deformed objects' vertex copies
constexpr uint32_t VTXPOOL_UNIT_BYTES = 16;

// A block of a pool, kept in address order through next/prev.
struct VtxPoolBlock {
    uint8_t* units;
    int32_t key1, key2;
    int16_t size;
    int16_t refs;  // 0 free, users when used, -1 descriptor not in use
    int16_t next, prev;
};

struct VtxPool {
    uint8_t* units;
    int32_t unitCount;
    VtxPoolBlock* blocks;
    int32_t blockCount;
    int16_t freeUnits;
};

extern VtxPool g_VtxPoolChr;
extern VtxPool g_VtxPoolObj;

// Stage load: sizes both pools by the player count and the stage, allocates them in bank 4.
void vtxPoolsInit();
void* vtxPoolAlloc(int32_t units, int32_t poolId, int32_t key1, int32_t key2);
void vtxPoolRelease(void* p);
// Once per frame: shares identical object copies when under a quarter of that pool is free.
void vtxPoolCompact();
void vtxPoolRetargetObjects(void* oldBlock, void* newBlock);
void null_init_main_1();
