// gfx_opengl_env.h -- how the GL backend reads its environment switches: through the switch registry,
// which reads each variable once and keeps its text for the run.
#pragma once
#include "platform/env/port_env.h"

inline const char* gfx_env_get(const char* name) { return port_env_text(name, "GL backend switch"); }

// A switch that is set to something other than an empty value or one beginning with '0'.
inline bool gfx_env_on(const char* name) {
    const char* v = gfx_env_get(name);
    return v && v[0] && v[0] != '0';
}

// A switch set to a non-empty value other than exactly "0".
inline bool gfx_env_not_zero(const char* name) {
    const char* v = gfx_env_get(name);
    return v && v[0] && !(v[0] == '0' && v[1] == '\0');
}
