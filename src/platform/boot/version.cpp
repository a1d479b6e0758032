// version.cpp -- the program's version string, set by the build.
#include "platform/boot/version.h"

const char* platformVersion() { return HALVO_VERSION; }
