// engine_entry.h -- the engine's one entry, shared by the program's main and the launcher.
#pragma once

// Runs the boot and the game; returns the process exit code.
int orvex_headless_main(int argc, char** argv);
