// dyn.h -- per-frame display-list and vertex arenas, and the graphics task hand-over
#pragma once

#include <cstdint>

#include "game/dyn/dyn_gfx_command.h"
#include "formats/math_types.h"
#include "platform/os/os.h"

constexpr uint32_t DYN_GFX_HALF_BYTES = 524288;                 // 32,768 commands
constexpr uint32_t DYN_GFX_ARENA_BYTES = 2 * DYN_GFX_HALF_BYTES;
// Unowned tail behind the GFX arena: a builder that runs a little past the
// last half lands here instead of in unrelated memory. Never drawn.
constexpr uint32_t DYN_GFX_SPILL_BYTES = 65536;
constexpr uint32_t DYN_VTX_HALF_MAX_BYTES = 524288;
constexpr uint32_t ZCU_OUTPUT_BYTES = 40960;

// Arena state. Each table holds: start of half 0, start of half 1 (= end of
// half 0), end of half 1.
extern Gfx* g_GfxBuffers[3];
extern uint8_t* g_VtxBuffers[3];
extern uint8_t g_GfxActiveBufferIndex;
extern uint8_t* g_GfxMemPos;
extern int32_t g_GfxRequestedDisplayList;
extern int32_t g_dyn_overflow_count;

// Console-style task records; the video module writes the frame's colour
// image, the PC renderer never reads them.
struct GfxTaskSettings {
    void* framebuffer;
};
extern GfxTaskSettings g_gfxTaskSettings[2];
extern GfxTaskSettings* g_gfxTaskSettingsList;

// The shared fixed-point matrix scaling by 0.1 on every axis (smoke drawing).
extern MtxFixed g_guScaleMtx;

// Rasteriser output area reserved at boot; unused by the PC renderer.
extern uint8_t* g_zcuOutputStart;
extern uint8_t* g_zcuOutputEnd;

void dynInit();
void dynInitMemory();
Gfx* dynGetMasterDisplayList();
int64_t dynGetFreeGfx(const Gfx* p);
int64_t dynGetFreeGfx2(const Gfx* p);
GfxVertex* dynAllocateVertices(uint32_t n);
void* dynAllocateLookAt(uint32_t n);
MtxFixed* dynAllocateMatrix();
void* dynAllocate(uint32_t bytes);
int dynIsOverflowMatrix(const MtxFixed* m);
int32_t dynGetFreeVtx();
void dynSwapBuffers();
// Closes the frame's list with a full sync and an end command, never past
// the active half; returns the address after the end command.
Gfx* dynEndDisplayList(Gfx* cursor);
// Bytes in each VTX half for this run (after the stress limit).
uint32_t dynGetVtxHalfBytes();

void dynRemovedFunc();
void dynCalculateMembarLength();
Gfx* dynDrawMembars(Gfx* gdl);

void zcuInit();
void zcuAllocateBuffers();
void zcuGfxTaskStart(Gfx* first, Gfx* end, int32_t unused, OSMesg msg);

void set_gu_scale();
