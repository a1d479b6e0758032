// config_video_seam.h -- stand-in for the video settings the renderer reads until the registry exists.
#pragma once

// Video.RenderScale (registry default 2.0).
float configVideoRenderScale();
void configVideoSeamSetRenderScale(float s);
