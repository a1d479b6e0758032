// setup_standin.cpp -- stand-in for the placing half of the setup loader until it lands: the converted
// lists are left as they are, nothing is placed; the call is logged.
#include "game/setup/setup_local.h"
#include "platform/standin/standin_log.h"

void setupPlaceAndLinkObjects(int32_t stage) { standinLogCall("setupPlaceAndLinkObjects", {stage}); }
