// bg_seam.h -- stand-in for the background module's queries the renderer's matrix command asks,
// until the background lands: visibility scale, global light direction and the room matrix arrays.
#pragma once
#include <cstddef>
#include <cstdint>

// The stage's visibility scale (1.0 until a stage sets one).
float bgGetLevelVisibilityScale();
// Unit direction of the level's global light; (0, 0, 1) when none is set.
void bgGetGlobalLightDir(float out[3]);
// 1 when the address lies in the room matrix arrays, else 0.
int roomMatrixContainsAddress(const void* addr);
// Room of the 64-byte slot the address falls in, -1 outside the arrays.
int32_t roomMatrixRoomFromAddress(const void* addr);

// Test controls of the stand-in.
void bgSeamSetVisibilityScale(float s);
void bgSeamSetGlobalLightDir(float x, float y, float z);
// One array of 64-byte room matrix slots; slot n holds room firstRoom + n. Null clears it.
void bgSeamSetRoomMatrixArray(const void* start, size_t slots, int32_t firstRoom);
