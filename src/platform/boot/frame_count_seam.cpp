// frame_count_seam.cpp -- stand-in for the diagnostic frame counter until the crash diagnostics land.
#include <cstdint>

int32_t g_frame_count_diag = 0;
