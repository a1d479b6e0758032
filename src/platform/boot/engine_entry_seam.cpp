// engine_entry_seam.cpp -- stand-in for the engine entry until the boot lands: echoes its arguments.
#include "platform/boot/engine_entry.h"

#include <cstdio>

int orvex_headless_main(int argc, char** argv) {
    std::printf("[HALVO-PC] engine entry (stand-in):");
    for (int i = 0; i < argc; ++i) std::printf(" %s", argv[i] ? argv[i] : "(null)");
    std::printf("\n");
    return 0;
}
