// gfx_opengl_env.h -- how the GL backend reads its environment switches: through the switch registry,
// which reads each variable once and keeps its text for the run. Switches asked on every draw keep
// the registry's answer beside them (a name lookup per draw would cost more than the draw's state).
#pragma once
#include <cstdint>

#include "platform/env/port_env.h"

inline const char* gfx_env_get(const char* name) { return port_env_text(name, "GL backend switch"); }

// One switch as a hot path keeps it; read again only when the registry has forgotten its switches.
struct GfxEnvSwitch {
    const char* name;
    uint32_t generation = UINT32_MAX;
    const char* value = nullptr;
};

inline const char* gfx_env_get(GfxEnvSwitch& s) {
    const uint32_t g = port_env_generation();
    if (s.generation != g) {
        s.value = gfx_env_get(s.name);
        s.generation = g;
    }
    return s.value;
}

// Set to something other than an empty value or one beginning with '0'.
inline bool gfx_env_value_on(const char* v) { return v && v[0] && v[0] != '0'; }
// Set to a non-empty value other than exactly "0".
inline bool gfx_env_value_not_zero(const char* v) { return v && v[0] && !(v[0] == '0' && v[1] == '\0'); }

inline bool gfx_env_on(const char* name) { return gfx_env_value_on(gfx_env_get(name)); }
inline bool gfx_env_on(GfxEnvSwitch& s) { return gfx_env_value_on(gfx_env_get(s)); }
inline bool gfx_env_not_zero(const char* name) { return gfx_env_value_not_zero(gfx_env_get(name)); }
inline bool gfx_env_not_zero(GfxEnvSwitch& s) { return gfx_env_value_not_zero(gfx_env_get(s)); }
