// engine_entry.h -- the engine's one entry, shared by the program's main and the launcher.
#pragma once

// Runs the boot and the game; returns the process exit code.
int orvex_headless_main(int argc, char** argv);

// Told the name of each boot step as it starts (tests observe the order through it).
using BootStepObserver = void (*)(const char* step);
void bootSetStepObserver(BootStepObserver fn);
