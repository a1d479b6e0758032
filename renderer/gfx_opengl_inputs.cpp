// gfx_opengl_inputs.cpp -- the backend's inputs, each read from its owner when asked: user settings
// from the registry's variables, the scene size and render scale from the renderer's dimensions, the
// sun, depth terms and shadow matrix from the matrix command and the shadow module, the frame size
// from the video record, the menu, mode and grade through the game's import record.
#include "renderer/gfx_opengl_inputs.h"

#include <cstddef>
#include <cstring>

#include "platform/config/settings_storage.h"
#include "renderer/gfx_batch.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_host.h"
#include "renderer/gfx_matrix.h"
#include "renderer/gfx_shadow.h"
#include "renderer/gfx_state.h"

GfxOpenGlDrawInputs gfx_opengl_draw_inputs() {
    GfxOpenGlDrawInputs in{};
    in.scene_width = static_cast<int>(gfx_current_dimensions.width);
    in.scene_height = static_cast<int>(gfx_current_dimensions.height);
    in.logical_width = gfx_game.viGetX();
    in.logical_height = gfx_game.viGetY();
    std::memcpy(in.shadow_mat, g_pc_shadow_mat, sizeof in.shadow_mat);
    in.shadow_bias = g_pcSunShadowBias;
    in.shadow_umbra = g_pcSunShadowUmbra;
    std::memcpy(in.sun_dir_world, g_pc_sun_dir_world, sizeof in.sun_dir_world);
    in.relight_blend = g_pcEnvRelightBlend;
    return in;
}

GfxOpenGlFrameInputs gfx_opengl_frame_inputs() {
    GfxOpenGlFrameInputs f{};
    f.scene_width = static_cast<int>(gfx_current_dimensions.width);
    f.scene_height = static_cast<int>(gfx_current_dimensions.height);
    f.logical_width = gfx_game.viGetX();
    f.logical_height = gfx_game.viGetY();
    f.render_scale = gfx_host_render_scale();
    f.msaa = g_pcMsaaSamples;
    f.remaster_fx = g_pcRemasterFX != 0;
    f.ssao = g_pcSsao != 0;
    f.ssao_mode = g_pcSsaoMode;
    f.ssao_radius = g_pcSsaoRadius;
    f.ssao_intensity = g_pcSsaoIntensity;
    f.sun_shadow = g_pcSunShadow != 0;
    f.sun_shadow_res = g_pcSunShadowRes;
    size_t count = 0;
    gfx_shadow_get_geometry(&f.shadow_tris, &count);
    f.shadow_tri_count = static_cast<int>(count);
    f.shadow_mat_valid = g_pc_shadow_mat_valid;
    std::memcpy(f.shadow_mat, g_pc_shadow_mat, sizeof f.shadow_mat);
    f.gamma = g_pcVideoGamma;
    f.brightness = g_pcVideoBrightness;
    f.contrast = g_pcVideoContrast;
    f.saturation = g_pcVideoSaturation;
    f.vignette = g_pcVignette;
    f.dither = g_pcOutputDither != 0;
    f.bloom = g_pcBloom != 0;
    f.fxaa = g_pcFxaa != 0;
    f.tonemap = g_pcTonemap != 0;
    f.grade_presets = g_pcGradePresets != 0;
    f.bloom_threshold = g_pcBloomThreshold;
    f.bloom_intensity = g_pcBloomIntensity;
    f.sharpen = g_pcSharpen;
    f.retro_filter = g_pcRetroFilterMode;
    f.grade_saturation = *gfx_game.g_pcGradeLevelSat;
    f.grade_contrast = *gfx_game.g_pcGradeLevelCon;
    f.grade_tint[0] = *gfx_game.g_pcGradeLevelTintR;
    f.grade_tint[1] = *gfx_game.g_pcGradeLevelTintG;
    f.grade_tint[2] = *gfx_game.g_pcGradeLevelTintB;
    f.proj_a = g_pc_ssao_proj_a;
    f.proj_b = g_pc_ssao_proj_b;
    f.current_menu = *gfx_game.current_menu;
    f.paper_menu = gfx_game.menuOnPaper();
    f.frame_menu = gfx_game.menuShowsGameFrame();
    f.game_mode = *gfx_game.gamemode;
    return f;
}
