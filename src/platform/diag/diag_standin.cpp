// diag_standin.cpp -- stand-in for the dump request until it lands.
#include "platform/diag/diag.h"

void debugDumpRequest() {}
