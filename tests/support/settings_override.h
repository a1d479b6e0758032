// settings_override.h -- settings written the way the command line's --config-override writes them:
// the platform's schema registered, then "Section.Key=value" texts through the settings registry.
// Header-only: only executables that link the platform include it.
#pragma once
#include <initializer_list>

#include "platform/config/config.h"

namespace testsupport {

// Registers the platform's schema (a second call reuses the records) and puts every setting back at
// its default.
inline void settingsDefaults() {
    platformRegisterConfig();
    settingsResetAllToDefaults();
}

// Applies each "Section.Key=value" as --config-override does; false when one names no setting.
inline bool configOverride(std::initializer_list<const char*> texts) {
    platformRegisterConfig();
    bool ok = true;
    for (const char* t : texts) ok = pcApplyConfigArg(t, 1) == 1 && ok;
    return ok;
}

} // namespace testsupport
