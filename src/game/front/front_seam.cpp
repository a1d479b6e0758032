// front_seam.cpp -- stand-in for the front end and saves until they land: solo play, nothing to save.
#include <cstdint>

void initGameData() {}
void fileResetRamRomSave() {}
int32_t get_selected_num_players() { return 1; }
void end_of_mission_briefing() {}
