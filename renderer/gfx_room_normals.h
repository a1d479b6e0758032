// gfx_room_normals.h -- smoothed per-vertex normals of a room, derived from its own triangles with
// vertices at one position welded, cached per room for the vertex transform; and two MSAA utilities.
// Internal to the renderer (the stage load's reset is in gfx_public.h).
#pragma once
#include <cstddef>
#include <cstdint>

constexpr int GFX_ROOM_NORMAL_SLOTS = 256; // rooms 1 .. 255

// Normals of `count` vertices (`stride` bytes apart, big-endian 16-bit x, y, z first) into `out`,
// three signed bytes each scaled to 127, (0, 0, 0) where no triangle touches the vertex's position.
// The lists are read as whole 8-byte console commands over their byte lengths (a null list is
// none). Returns the triangles used; 0 with nothing written for a null output or a count of 0.
uint32_t gfx_room_normals_build(int8_t* out, uint32_t count, const uint8_t* vertices, uint32_t stride,
                                const uint8_t* list1, size_t list1Bytes, const uint8_t* list2, size_t list2Bytes);

// The room's normal array, built on first use and rebuilt when its vertex buffer moves, with the
// index of the vertex at `src_addr` and the array's vertex count; null when unavailable.
const int8_t* gfx_room_normals_resolve(int32_t room, uintptr_t src_addr, int32_t* first_index, int32_t* count);
// The three normal bytes of the vertex at `src_addr`; null when unavailable or (0, 0, 0).
const int8_t* gfx_room_normal_lookup(int32_t room, uintptr_t src_addr);

// The MSAA sample count to use for `requested` given the supported counts (bit 0: 2, bit 1: 4,
// bit 2: 8).
int32_t gfxMsaaResolveSampleCount(int32_t requested, uint32_t supportedMask);
// Whether every count of a pipeline's list equals `samples` (an empty list agrees).
bool gfxMsaaPipelineCountsConsistent(int32_t samples, const int32_t* counts, int32_t countLength);
