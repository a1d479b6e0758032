// gfx_opengl_inputs_standin.cpp -- defaults for the backend's inputs until the renderer state, the video
// record, the front end and the settings schema provide them (the values are the settings' defaults).
#include "renderer/gfx_opengl_inputs_local.h"

#include <SDL.h>

#include "platform/config/settings_storage.h"

namespace {

// Both input records of the backend come from one mutable global frame record. The record starts
// from built-in defaults, and the settings copy overwrites part of it in place. A query hands out
// a copy, with the window's drawable size filled in while no scene size is stored. The per-draw
// record takes its scene and logical sizes from such a query, so the two agree; its shadow and
// light values are constants set here.
void identity(float m[16]) {
    // In a flat 4 x 4 matrix the diagonal sits at 0, 5, 10 and 15, the multiples of 5.
    for (int i = 0; i < 16; ++i) m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

} // namespace

GfxOpenGlDrawInputs gfx_opengl_draw_inputs() {
    GfxOpenGlDrawInputs in{};
    GfxOpenGlFrameInputs f = gfx_opengl_frame_inputs();
    in.scene_width = f.scene_width;
    in.scene_height = f.scene_height;
    in.logical_width = f.logical_width;
    in.logical_height = f.logical_height;
    identity(in.shadow_mat);
    in.shadow_bias = 0.0015f;
    in.shadow_umbra = 0.55f;
    in.sun_dir_world[1] = 1.0f;
    in.relight_blend = 0.6f;
    return in;
}

GfxOpenGlFrameInputs gfx_opengl_standin_default_frame_inputs() {
    GfxOpenGlFrameInputs f{};
    f.logical_width = 320;
    f.logical_height = 240;
    f.render_scale = 1.0f;
    f.msaa = 0;
    f.remaster_fx = true;
    f.ssao_mode = 1;
    f.ssao_radius = 0.5f;
    f.ssao_intensity = 1.0f;
    f.sun_shadow_res = 2048;
    identity(f.shadow_mat);
    f.gamma = 1.0f;
    f.brightness = 0.04f;
    f.contrast = 1.08f;
    f.saturation = 1.15f;
    f.vignette = 0.15f;
    f.dither = f.bloom = f.fxaa = f.tonemap = f.grade_presets = true;
    f.bloom_threshold = 0.8f;
    f.bloom_intensity = 0.5f;
    f.sharpen = 0.15f;
    f.grade_saturation = f.grade_contrast = 1.0f;
    f.grade_tint[0] = f.grade_tint[1] = f.grade_tint[2] = 1.0f;
    f.current_menu = -1;
    return f;
}

GfxOpenGlFrameInputs g_gfx_opengl_standin_frame_inputs = gfx_opengl_standin_default_frame_inputs();

GfxOpenGlFrameInputs gfx_opengl_frame_inputs() {
    // Works on a copy, so the drawable size found below is not stored and a resized window is
    // picked up by the next call.
    GfxOpenGlFrameInputs f = g_gfx_opengl_standin_frame_inputs;
    // The scene is the drawable size until the renderer's dimensions record is kept.
    if (f.scene_width <= 0 || f.scene_height <= 0)
        if (SDL_Window* w = SDL_GL_GetCurrentWindow()) SDL_GL_GetDrawableSize(w, &f.scene_width, &f.scene_height);
    return f;
}

// Fields without a setting here, such as msaa, render_scale, current_menu and the grade values,
// keep what they held. The ssao flag is false in the defaults, so it first turns on here.
void gfx_opengl_frame_inputs_from_settings() {
    GfxOpenGlFrameInputs& f = g_gfx_opengl_standin_frame_inputs;
    f.remaster_fx = g_pcRemasterFX != 0;
    f.ssao = g_pcSsao != 0;
    f.ssao_mode = g_pcSsaoMode;
    f.ssao_radius = g_pcSsaoRadius;
    f.ssao_intensity = g_pcSsaoIntensity;
    f.sun_shadow = g_pcSunShadow != 0;
    f.sun_shadow_res = g_pcSunShadowRes;
    f.gamma = g_pcVideoGamma;
    f.brightness = g_pcVideoBrightness;
    f.contrast = g_pcVideoContrast;
    f.saturation = g_pcVideoSaturation;
    f.vignette = g_pcVignette;
    f.dither = g_pcOutputDither != 0;
    f.bloom = g_pcBloom != 0;
    f.bloom_threshold = g_pcBloomThreshold;
    f.bloom_intensity = g_pcBloomIntensity;
    f.fxaa = g_pcFxaa != 0;
    f.sharpen = g_pcSharpen;
    f.tonemap = g_pcTonemap != 0;
    f.grade_presets = g_pcGradePresets != 0;
    f.retro_filter = g_pcRetroFilterMode;
}

