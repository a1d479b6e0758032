// gfx_opengl_inputs_seam.h -- the stand-in values behind the backend's inputs; tests set them directly.
#pragma once
#include "renderer/gfx_opengl_inputs.h"

GfxOpenGlFrameInputs gfx_opengl_seam_default_frame_inputs();
extern GfxOpenGlFrameInputs g_gfx_opengl_seam_frame_inputs;

// Takes the values that are user settings from the settings' storage (the engine's renderer start-up
// does this once the settings are loaded); the renderer state and video record values stay stand-ins.
void gfx_opengl_seam_frame_inputs_from_settings();
