// config_video_standin.h -- the render scale the video settings' stand-in reports, for renderer tests.
// Header-only: only executables that link the platform include it.
#pragma once
#include "platform/config/config_local.h"

namespace testsupport {

inline void setStandInRenderScale(float scale) { g_configVideoStandInRenderScale = scale; }

} // namespace testsupport
