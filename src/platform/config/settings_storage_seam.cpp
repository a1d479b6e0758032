// settings_storage_seam.cpp -- stand-in storage of the video settings the vertex stage reads, at the
// settings' defaults.
#include "platform/config/settings_storage_seam.h"

int32_t g_pcSunShadow = 0;
int32_t g_pcPerPixelLight = 0;
int32_t g_pcEnvSmoothNormals = 0;
float g_pcEnvRelightBlend = 0.6f;
float g_pcFogDensity = 1.0f;
