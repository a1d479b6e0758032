// front_matrix_seam.cpp -- stand-in front-end matrix buffer pointers (all null until the front end lands).
#include "game/front/front_matrix_seam.h"

void* matrixBufferPelkLogo0 = nullptr;
void* matrixBufferPelkLogo1 = nullptr;
void* matrixBufferPelkLogo2 = nullptr;
void* matrixBufferGunbarrel0 = nullptr;
void* matrixBufferGunbarrel1 = nullptr;
void* matrixBufferIntroBackdrop = nullptr;
void* matrixBufferIntroTavo = nullptr;
