// gfx_opengl_env.h -- how the GL backend reads its environment switches (each caller caches its answer).
#pragma once
#include <cstdlib>

inline const char* gfx_env_get(const char* name) { return std::getenv(name); }

// A switch that is set to something other than an empty value or one beginning with '0'.
inline bool gfx_env_on(const char* name) {
    const char* v = std::getenv(name);
    return v && v[0] && v[0] != '0';
}
