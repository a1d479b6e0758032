// config_video_standin.cpp -- stand-in for the video settings the renderer reads until they are read
// from the registry: a fixed render scale that only tests change.
#include "platform/config/config_local.h"
#include "platform/config/config_video.h"

float g_configVideoStandInRenderScale = 2.0f;

float configVideoRenderScale() { return g_configVideoStandInRenderScale; }
