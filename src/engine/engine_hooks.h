// engine_hooks.h -- the engine wires the game into the layers below it: the hooks and registrations
// through which the platform reads the game's state and asks it to act.
#pragma once
#include <cstdint>

// Installs every hook: the file table, the --ramrom name check, the window and frame's game readers
// and level switch, controller emulation's front-end test, frame events, reload and player count, the
// input tapes' controller layer, the state trace's members, the state hash's regions and the stall
// watchdog's breadcrumb state.
// Runs first thing at boot, before the command line is parsed.
void engineInstallHooks();

// What the hooks answer, for tests of the wiring.
// True on the title stage while a front-end menu other than the one that runs a stage is current.
int engineFrontEndActive();
// A level-switch key's request: the front end's stage and solo briefing, the stage loop's next
// stage and the menu that follows it.
void engineRequestLevel(int32_t stage);
