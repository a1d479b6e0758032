// start_request.h -- the command line's start request as tests set it before a title stage loads.
#pragma once
#include "platform/config/config.h"

namespace testsupport {

// No direct boot, demo or multiplayer start: the title stage shows its menus.
inline void clearStartRequest() { g_pcStartRequest = PcStartRequest{}; }

} // namespace testsupport
