// tex_local.h -- what only the texture module's own files share: the decode failure record and the
// entropy decoders over the shared bit reader.
#pragma once
#include <cstdint>

#include "game/tex/tex.h"

// Marks the current decode as failed; the first reason is kept. Returns false for tail calls.
bool texFail(const char* why);
bool texFailNoRoom();
void texClearFailure();
bool texFailed();

// True once the reader was asked for bits past the end of its record.
bool texBitsOverrun();
const uint8_t* texBitsPosition();
// Drops the rest of a partly read byte, or skips one whole byte when none was left.
void texBitsAlignLevel();

// The main arena: a fresh chunk for the main pool (false when none can be had); a hard overflow
// (counted, reported within its limit); footprint of a texture decoded into the main pool.
bool texArenaGrow();
void texHardOverflow(int texturenum, bool zlib, const TexPool* pool);
void texNoteFootprint(uint32_t bytes);
// Forgets the chunk size worked out from the environment, so the next use reads it again.
void texArenaForgetChunkBytes();

// Staging limits of one decode.
inline constexpr int kHuffMaxSymbols = 2048;
inline constexpr int kLookupBytes = 4096;
inline constexpr int kLookupMaxEntries = 2047;

// Each returns false (after texFail) on malformed data; outputs never pass outCap bytes.
bool texInflateHuffman(uint8_t* out, uint32_t outCap, uint32_t valueCount, uint32_t symbolCount);
bool texInflateRle(uint8_t* out, uint32_t outCap, uint32_t elementCount);
// Reads a lookup table of `entryBits`-wide entries; the count, or -1 when malformed.
int texBuildLookup(uint32_t* table, int entryBits);
void texReadAlphaBits(uint8_t* out, uint32_t count);
// Texels from lookup entries; level bytes, or 0 (failed) when out of room or an index is unknown.
uint32_t texInflateLookup(int width, int height, uint8_t* dst, uint32_t dstCap, const uint32_t* table, int count,
                          int format);
uint32_t texInflateLookupFromBuffer(const uint8_t* indexes, int width, int height, uint8_t* dst, uint32_t dstCap,
                                    const uint32_t* table, int count, int format);
