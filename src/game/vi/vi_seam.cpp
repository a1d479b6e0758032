// vi_seam.cpp -- stand-in for the video record until it exists: the console's default 320 x 240 frame
#include "game/vi/vi.h"

int16_t viGetX() { return 320; }
int16_t viGetY() { return 240; }
