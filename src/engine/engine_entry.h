// engine_entry.h -- the engine's one entry, shared by the program's main and the launcher.
#pragma once

// Runs the boot and the game; returns the process exit code. It starts with the platform's and the
// engine's resets.
int orvex_headless_main(int argc, char** argv);

// The engine's one reset: its own modules' run state (line budgets, the scripted events) back to a
// fresh start. The entry calls it; so do tests. The lower areas have their own (platformReset,
// gfx_reset, gameReset).
void engineReset();

// Told the name of each boot step as it starts (tests observe the order through it).
using BootStepObserver = void (*)(const char* step);
void bootSetStepObserver(BootStepObserver fn);
