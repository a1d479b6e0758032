// gfx_opengl_inputs_seam.h -- the stand-in values behind the backend's inputs; tests set them directly.
#pragma once
#include "renderer/gfx_opengl_inputs.h"

GfxOpenGlFrameInputs gfx_opengl_seam_default_frame_inputs();
extern GfxOpenGlFrameInputs g_gfx_opengl_seam_frame_inputs;
