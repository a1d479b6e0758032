// gfx_shadow.cpp -- the sun-shadow light matrix: an orthographic camera looking along the sun that
// follows the player's camera in whole shadow texels, and whether sun shadows are on.
#include "renderer/gfx_shadow.h"

#include <cmath>

#include "platform/config/settings_storage.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_matrix.h"
#include "renderer/gfx_public.h"

bool g_pc_shadow_mat_valid = false;
float g_pc_shadow_mat[4][4];
bool g_pc_shadow_map_ready = false;

namespace {

constexpr float kDefaultRadius = 500.0f;
constexpr int kDefaultRes = 2048;
constexpr float kTinyLength = 0.00001f;

float dot(const float a[3], const float b[3]) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

void cross(const float a[3], const float b[3], float out[3]) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Normalised in place unless too short to divide by.
void normalise(float v[3]) {
    const float len = std::sqrt(dot(v, v));
    if (len < kTinyLength) return;
    for (int i = 0; i < 3; ++i) v[i] /= len;
}

} // namespace

bool gfx_sun_shadow_active() { return g_pcSunShadow != 0; }

float (*gfx_compute_shadow_mat(float dest[4][4]))[4] {
    const float* c = g_pc_view_inv.m[3];
    float radius = g_pcSunShadowRadius > 1.0f ? g_pcSunShadowRadius : kDefaultRadius;
    const float inverseScale = gfx_game.get_room_data_float2();
    if (inverseScale > 0.0001f) radius *= inverseScale;
    const int res = g_pcSunShadowRes > 255 ? g_pcSunShadowRes : kDefaultRes;

    float f[3] = {-g_pc_sun_dir_world[0], -g_pc_sun_dir_world[1], -g_pc_sun_dir_world[2]};
    normalise(f);
    const float upY[3] = {0.0f, 1.0f, 0.0f}, upZ[3] = {0.0f, 0.0f, 1.0f};
    float r[3], u[3];
    cross(std::fabs(f[1]) > 0.99f ? upZ : upY, f, r);
    normalise(r);
    cross(f, r, u);

    // Whole texels along r and u, so the map does not shimmer as the camera moves.
    const float texel = 2.0f * radius / float(res);
    const float a = std::floor(dot(c, r) / texel + 0.5f) * texel;
    const float b = std::floor(dot(c, u) / texel + 0.5f) * texel;
    const float d = dot(c, f);
    float eye[3];
    for (int i = 0; i < 3; ++i) eye[i] = a * r[i] + b * u[i] + d * f[i] - 2.0f * radius * f[i];

    const float sxy = 1.0f / radius, sz = 2.0f / (4.0f * radius);
    for (int i = 0; i < 3; ++i) {
        dest[i][0] = r[i] * sxy;
        dest[i][1] = u[i] * sxy;
        dest[i][2] = f[i] * sz;
        dest[i][3] = 0.0f;
    }
    dest[3][0] = -dot(eye, r) * sxy;
    dest[3][1] = -dot(eye, u) * sxy;
    dest[3][2] = -dot(eye, f) * sz - 1.0f;
    dest[3][3] = 1.0f;
    return dest;
}
