// vi.h -- the video record's frame and view queries
#pragma once

#include <cstdint>

int16_t viGetX();
int16_t viGetY();
