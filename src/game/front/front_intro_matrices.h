// front_intro_matrices.h -- the title intro's fixed-point matrix buffers, which the blood overlay and
// the renderer's import record also read. Leaf header: it includes nothing of the game.
#pragma once
#include <cstdint>

// The seven fixed-point matrix buffer pointers (studio logo 0-2, gun barrel 0-1, intro backdrop,
// intro player character): each null or the start of two 64-byte matrices (the first gun-barrel
// buffer: one).
extern void* matrixBufferPelkLogo0;
extern void* matrixBufferPelkLogo1;
extern void* matrixBufferPelkLogo2;
extern void* matrixBufferGunbarrel0;
extern void* matrixBufferGunbarrel1;
extern void* matrixBufferIntroBackdrop;
extern void* matrixBufferIntroTavo;
// Which half (0 or 1) of the double-buffered intro matrices the intro writes this frame.
extern int32_t intro_matrix_slot;
