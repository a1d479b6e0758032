// gfx_qzo_walker.h -- the console-format walker's per-frame list stacks and counters; the walker
// itself, gfx_process_qzo_dl, is declared with the other handlers.
#pragma once
#include <cstdint>

constexpr int GFX_QZO_STACK_DEPTH = 128;
// The counter value at which a list without an end is abandoned (after 50,001 commands).
constexpr int GFX_QZO_COMMAND_LIMIT = 50002;

// Console commands one frame may execute in all; nested self-calls could otherwise multiply
// without end (32 levels of lists that each call the next many times).
constexpr int32_t GFX_QZO_FRAME_COMMAND_BUDGET = 2000000;
// Pixels of the logical screen (320 x 240) that fill and texture rectangles may cover in one frame: the
// GL backend pays for every pixel a rectangle covers, so a list that fills the whole screen over and
// over costs far more than its commands (64 screens' worth is several times any real frame's).
constexpr int64_t GFX_QZO_FRAME_FILL_BUDGET = int64_t(320) * 240 * 64;

extern const void* g_qzo_dl_stack[GFX_QZO_STACK_DEPTH];
extern uint32_t g_qzo_dl_seq_stack[GFX_QZO_STACK_DEPTH];
extern uint32_t g_qzo_dl_exec_seq;
extern int32_t g_frame_qzo_dl_index;
extern uint8_t qzo_seen_opcodes[256];

// Forgets the run's seen opcodes (part of gfx_reset).
void gfx_qzo_walker_reset();
