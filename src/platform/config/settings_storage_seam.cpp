// settings_storage_seam.cpp -- storage of the window and pacing settings, at their defaults, until
// the settings schema registers them.
#include <cstdint>

int32_t g_cfgWindowW = 1440;
int32_t g_cfgWindowH = 810;
int32_t g_cfgWindowX = -1;
int32_t g_cfgWindowY = -1;
int32_t g_cfgDisplayIndex = 0;
int32_t g_cfgHiDpi = 0;
int32_t g_cfgFullscreenW = 0;
int32_t g_cfgFullscreenH = 0;
int32_t g_cfgFullscreenRefresh = 0;
int32_t g_windowMode = 0;
int32_t g_vsyncMode = 2;
int32_t g_frameCapMode = 60;
