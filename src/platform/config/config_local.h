// config_local.h -- what only the config module's own files share.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/config/config.h"

// Store internals shared with the registry.
void configClearForTest();
