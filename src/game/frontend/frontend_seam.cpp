// frontend_seam.cpp -- stand-in for the front end's stage selection until the front end lands.
#include <cstdint>

int32_t selected_stage = 0;
void set_solo_and_ptr_briefing(int) {}
void pcPrimePostStageMenuForDirectBoot(int, int) {}
