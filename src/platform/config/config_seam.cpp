// config_seam.cpp -- stand-in for the settings save and the command line's run flags until they land.
#include <cstdint>

int32_t g_deterministic = 0;
int32_t g_pcStartLevel = -1;
const char* g_pcStartRamrom = nullptr;

int configSave() { return 1; }
