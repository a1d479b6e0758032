// front_matrix_seam.h -- the front end's seven fixed-point matrix buffer pointers, until the front
// end lands (each null or the start of two 64-byte matrices, the first gun-barrel buffer one).
#pragma once

extern void* matrixBufferPelkLogo0;
extern void* matrixBufferPelkLogo1;
extern void* matrixBufferPelkLogo2;
extern void* matrixBufferGunbarrel0;
extern void* matrixBufferGunbarrel1;
extern void* matrixBufferIntroBackdrop;
extern void* matrixBufferIntroTavo;
