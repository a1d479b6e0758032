// frontend_seam.cpp -- stand-in for the front end's current menu until the front end lands.
#include <cstdint>

int32_t current_menu = -1;
