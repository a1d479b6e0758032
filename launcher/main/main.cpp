// main.cpp -- program entry: the engine boot (the launcher takes over this door when it lands).
#include "platform/boot/engine_entry.h"

int main(int argc, char** argv) { return orvex_headless_main(argc, argv); }
