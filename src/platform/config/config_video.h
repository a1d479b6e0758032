// config_video.h -- the video settings the renderer reads.
#pragma once

// Video.RenderScale (registry default 2.0).
float configVideoRenderScale();
