// config_local.h -- what only the config module's own files share.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/config/config.h"

// Store internals shared with the registry.
void configClearForTest();
// Forgets the file texts kept for values the settings could not take (a reset writes defaults).
void configDropKeptFileTexts();
