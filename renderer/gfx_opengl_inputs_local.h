// gfx_opengl_inputs_local.h -- shared inside the renderer: the values the backend inputs' stand-in
// reports until the renderer state, the video record, the front end and the settings supply them
// (tests set them through tests/support).
#pragma once
#include "renderer/gfx_opengl_inputs.h"

// The settings' defaults, a 320 x 240 frame, no menu.
GfxOpenGlFrameInputs gfx_opengl_standin_default_frame_inputs();
extern GfxOpenGlFrameInputs g_gfx_opengl_standin_frame_inputs;
