// front_standin.cpp -- stand-in for the parts of the front end still to land: the menus' own steps
// (nothing entered or drawn).
#include "game/front/front_local.h"

// The menus themselves: nothing is entered, left, read or drawn until each lands.
void init_menu0f_mpcharsel() {}
void interface_menu0F_mpcharsel() {}
Gfx* constructor_menu0F_mpcharsel(Gfx* gdl) { return gdl; }
void init_menu10_mphandicap() {}
void interface_menu10_mphandicap() {}
Gfx* constructor_menu10_mphandicap(Gfx* gdl) { return gdl; }
void init_menu11_mpcontrol() {}
void interface_menu11_mpcontrols() {}
Gfx* constructor_menu11_mpcontrol(Gfx* gdl) { return gdl; }
void init_menu14_mpteamsel() {}
void interface_menu14_mpteams() {}
Gfx* constructor_menu14_mpteams(Gfx* gdl) { return gdl; }
