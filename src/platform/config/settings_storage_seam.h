// settings_storage_seam.h -- the video settings the vertex stage reads, under the names the settings
// schema gives them, until the schema's storage lands.
#pragma once
#include <cstdint>

extern int32_t g_pcSunShadow;        // Video.SunShadow
extern int32_t g_pcPerPixelLight;    // Video.PerPixelLight
extern int32_t g_pcEnvSmoothNormals; // Video.EnvSmoothNormals
extern float g_pcEnvRelightBlend;    // Video.EnvRelightBlend
extern float g_pcFogDensity;         // Video.FogDensity
