// setup_standin.cpp -- stand-in for the setup loader until it lands: a stage places nothing; the call
// is logged.
#include "game/setup/setup.h"
#include "platform/standin/standin_log.h"

void proplvreset2(int32_t stage) { standinLogCall("proplvreset2", {stage}); }
