// config_video_seam.cpp -- stand-in for the video settings the renderer reads until the registry exists.
#include "platform/config/config_video_seam.h"

static float s_renderScale = 2.0f;

float configVideoRenderScale() { return s_renderScale; }
void configVideoSeamSetRenderScale(float s) { s_renderScale = s; }
