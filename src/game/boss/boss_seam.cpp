// boss_seam.cpp -- stand-in for the running stage number until the main loop lands: the title stage.
#include <cstdint>

int32_t g_StageNum = 90;
