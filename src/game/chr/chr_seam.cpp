// chr_seam.cpp -- stand-in for the characters' switches until they land.
#include <cstdint>

int32_t chrHatHitListEnabled() { return 0; }
