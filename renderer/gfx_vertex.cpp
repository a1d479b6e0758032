// gfx_vertex.cpp -- the vertex command: clip-space transform, aspect correction, rejection bits,
// texture coordinates, lighting or texture generation, smoothed-normal relighting, fog and world
// positions, written into the loaded-vertex slots.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/boot/crash.h"
#include "platform/config/settings_storage.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_geometry.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_matrix.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_room_normals.h"

namespace {

// Switches read on the drawing paths.

constexpr int32_t kDrawClassRoom = 1;
// Draw class of characters and props: their loads get world positions from the modelview matrix,
// while room loads build them from the room's origin and scale.
constexpr int32_t kDrawClassChrProp = 3;
// Below this |w| the fog coordinate uses 1 / 0.001 = 1000 in place of 1 / w, which bounds the
// reciprocal near the eye plane and keeps w = 0 out of the division.
constexpr float kFogNearW = 0.001f;
constexpr float kGamePi = 3.1415927f; // the game's single-precision pi, as its arc cosine returns it

// The room the last address search for smoothed normals ended in, handed to the next search as its
// first guess. -1 means no guess, since roomHolding tries only rooms from 1 up.
int32_t s_lastNormalsRoom = -1;
LogBudget s_aspectAnnounced{LogArea::Renderer, "diag_aspect_vertex", 1};

bool distanceFogOn() { return sw::HALVO_DISTANCE_FOG.boolean(0); }

// Where distance fog starts, as a fraction of the fog range.
float distanceFogStart() {
    // Both ends are excluded and a NaN fails the comparisons, so each of these falls back to 0.95.
    // The value 1 must stay out because the fog remap divides by 1 - start.
    const float f = sw::HALVO_DISTANCE_FOG_START.real(0.95f);
    return f > 0.0f && f < 1.0f ? f : 0.95f;
}

// A set, non-empty switch is a float (no number reads as 0); otherwise the default.
float aspectSwitch(const PortSwitchText& s, float def) {
    const char* v = s.text();
    return v && *v ? std::strtof(v, nullptr) : def;
}

// Wraps to the low 16 bits instead of saturating: 40000 becomes 40000 - 65536 = -25536. Going
// through unsigned types keeps the cut to 16 bits well defined for negative input.
int16_t lowSigned16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }

// A matrix run to infinity makes lighting and generated texture coordinates infinite or not a number,
// and converting those to an integer is undefined: not a number becomes 0, the rest saturates.
int32_t saturatingInt(float f) {
    // The NaN test has to come first because the range tests are false for it. INT32_MAX has no
    // exact float, so the upper test uses 2^31 with >=, while -2^31 is exact and may be converted,
    // hence the plain <.
    if (std::isnan(f)) return 0;
    if (f >= 2147483648.0f) return INT32_MAX;
    if (f < -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(f);
}

// One bit per clip plane, so vertices that share a bit all lie beyond the same plane. With w = 4,
// x = 5 gives 0x02. With negative w opposite bits can both be set: w = -1, x = 0 gives 0x03 from
// the x tests. A NaN sets no bit.
uint8_t clipBits(float x, float y, float zp, float w) {
    uint8_t r = 0;
    if (x < -w) r |= 0x01;
    if (x > w) r |= 0x02;
    if (y < -w) r |= 0x04;
    if (y > w) r |= 0x08;
    if (zp < -w) r |= 0x10;
    if (zp > w) r |= 0x20;
    return r;
}

// The first room 1 .. count - 1 whose vertex buffer holds the address, else -1.
int32_t roomHolding(uintptr_t addr, int32_t tryFirst) {
    // Consecutive loads tend to hit one room, so the guess saves the scan. The start and size are
    // read only after bgRoomVertexBuffer succeeds, and comparing addr - start with the size, once
    // addr >= start holds, avoids overflow in start + bytes.
    const int32_t n = gfx_game.bgRoomCount();
    uintptr_t start;
    size_t bytes;
    if (tryFirst >= 1 && tryFirst < n && gfx_game.bgRoomVertexBuffer(tryFirst, &start, &bytes) && addr >= start &&
        addr - start < bytes)
        return tryFirst;
    for (int32_t r = 1; r < n; r++)
        if (gfx_game.bgRoomVertexBuffer(r, &start, &bytes) && addr >= start && addr - start < bytes) return r;
    return -1;
}

constexpr float kIdentity[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};

// The depth counts pushed levels, so the top is at depth - 1. An empty stack yields the identity,
// which spares callers a null check. The pointer aims into the stack itself, so a later write to
// that level shows through it.
const float (*topModelview())[4] {
    return zcu.modelview_depth == 0 ? kIdentity : zcu.modelview_stack[zcu.modelview_depth - 1];
}

// How a load fills the world position: none leaves the slot's old value alone, room adds the room
// origin and scales, modelview transforms by the top matrix.
enum class WorldMode { none, room, modelview };

// The horizontal aspect adjustment x * k + offset, worked out once per vertex load.
struct AspectAdjust {
    bool off;
    float k, offset;
};

// Narrows x so that a 4:3 projection keeps its proportions in the current window. At 1920 x 1080
// the aspect is 1.778 and k = 1.333 / 1.778 = 0.75; a 4:3 window gives 1. The diagnostic scale
// multiplies k, and the offset is added in clip space, before any division by w.
AspectAdjust aspectAdjust() {
    const float scale = aspectSwitch(sw::HALVO_DIAG_ASPECT_X_SCALE, 1.0f);
    const float offset = aspectSwitch(sw::HALVO_DIAG_ASPECT_X_OFFSET, 0.0f);
    const char* k = sw::HALVO_DIAG_ASPECT_X_SCALE.text();
    const char* o = sw::HALVO_DIAG_ASPECT_X_OFFSET.text();
    // The budget is taken last in the condition, so it is spent only once a diagnostic switch is
    // set.
    if (((k && *k) || (o && *o)) && s_aspectAnnounced.take()) {
        std::printf("[tolvex] DIAG ASPECT X ADJUST scale=%.8f offset=%.8f (HALVO_DIAG_ASPECT_X_SCALE/OFFSET)\n",
                    static_cast<double>(scale), static_cast<double>(offset));
    }
    // This path also drops the diagnostic scale and offset. The zero-size test must precede the
    // division by the window's height.
    if (sw::HALVO_DISABLE_ASPECT_CORRECTION.present() || gfx_current_dimensions.width == 0 ||
        gfx_current_dimensions.height == 0)
        return {true, 1.0f, 0.0f};
    const float aspect =
        static_cast<float>(gfx_current_dimensions.width) / static_cast<float>(gfx_current_dimensions.height);
    return {false, (4.0f / 3.0f) / aspect * scale, offset};
}

float adjustX(const AspectAdjust& a, float x) { return a.off ? x : x * a.k + a.offset; }

} // namespace

// Works out the adjustment afresh on each call, reading the switches again; a loop over many
// vertices should hold one AspectAdjust, as gfx_sp_vertex does.
float gfx_adjust_x_for_aspect_ratio(float x) { return adjustX(aspectAdjust(), x); }

// Gives the coordinate that the fog multiplier and offset are applied to, normally z / w. The
// linear mode maps w across the view's z range to -1 .. 1 instead: with a range of 10 to 100, w =
// 55 gives t = 0.5 and a result of 0. The depth output receives w in both modes.
float gfx_fog_coord_for_vertex(float z, float w, float* depth_out) {
    if (depth_out) *depth_out = w;
    if (gfx_diag_env().fog_linear_depth > 0) {
        float zr[2];
        gfx_game.viGetZRange(zr);
        const float n = zr[0], f = zr[1];
        // An unusable range or a w at or behind the eye falls through to the z / w form below.
        if (std::isfinite(w) && std::isfinite(n) && std::isfinite(f) && w > 0.0f && f > n + 0.001f) {
            float t = (w - n) / (f - n);
            t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
            return t * 2.0f - 1.0f;
        }
    }
    float k;
    // The small-|w| test comes first, so zero is never divided by and -0.0005 gives +1000. Other
    // negative w takes the fixed large factor, so there the sign of z alone decides the sign of
    // the coordinate.
    if (std::fabs(w) < kFogNearW)
        k = 1.0f / kFogNearW;
    else if (1.0f / w < 0.0f)
        k = 32767.0f;
    else
        k = 1.0f / w;
    const float c = z * k;
    return std::isfinite(c) ? c : 0.0f;
}

// Multiplies by the matrix the other way round from the point transform, that is by its transpose.
// For a pure rotation this is the inverse, so it carries a light or look-at direction into model
// space, where gfx_sp_vertex can dot it with untransformed normals.
void calculate_normal_dir(int8_t x, int8_t y, int8_t z, float out[3]) {
    const float (*m)[4] = topModelview();
    const float dx = x / 127.0f, dy = y / 127.0f, dz = z / 127.0f;
    for (int i = 0; i < 3; i++) out[i] = m[i][0] * dx + m[i][1] * dy + m[i][2] * dz;
    const float len = std::sqrt(out[0] * out[0] + out[1] * out[1] + out[2] * out[2]);
    // A direction of almost no length is left as it is, since dividing by its length would blow it
    // up.
    if (len >= 0.00001f)
        for (int i = 0; i < 3; i++) out[i] /= len;
}

// Settles everything that is constant for the command first, then fills slots dest to dest + count
// - 1. A negative room means the caller does not know it, and the address is searched where a room
// is needed.
void gfx_sp_vertex(size_t count, size_t dest, const GfxVertex* vertices, uintptr_t src_addr, int32_t room,
                   uint8_t source_kind) {
    // A command that would run past the slots is refused whole, before the load sequence number or
    // any slot changes.
    if (!vertices || count == 0 || dest + count > GFX_VERTEX_COMMAND_SLOTS) return;

    // Decisions made once per command.
    const bool haveLevel = zcu.modelview_depth > 0;
    const int t = haveLevel ? zcu.modelview_depth - 1 : 0;
    const uintptr_t levelSrc = haveLevel ? zcu.level_src[t] : 0;
    const uintptr_t levelCmd = haveLevel ? zcu.level_cmd[t] : 0;
    const uint8_t levelParams = haveLevel ? zcu.level_params[t] : 0;
    const uint8_t levelIndex = haveLevel ? static_cast<uint8_t>(t) : 0xFF;
    const float (*mv)[4] = topModelview();
    const int32_t loadSeq = ++g_gfx_frame_vtx_seq;
    const uintptr_t cmdAddr = reinterpret_cast<uintptr_t>(g_diag_current_cmd_addr);

    int16_t guardIndex = -1;
    uintptr_t guardStart = 0;
    // Entries in the region are 64 bytes apart, so a source 192 bytes past the start is matrix 3;
    // a source between entries gets -1.
    if (haveLevel && gfx_guard_matrix_region_find(levelSrc, &guardStart))
        guardIndex = (levelSrc - guardStart) % 64 == 0 ? static_cast<int16_t>((levelSrc - guardStart) / 64) : -1;

    const char* inherited = dl_depth >= 0 && dl_depth < GFX_EFFECT_LABEL_DEPTHS ? g_dl_effect_label_stack[dl_depth]
                                                                                 : nullptr;
    const char* label = gfx_effect_label_for_call(cmdAddr, inherited);
    const bool glass = label && std::strstr(label, "glass");

    const bool sunShadow = g_pcSunShadow != 0, perPixel = g_pcPerPixelLight != 0;
    const bool forceWorld = sw::HALVO_FORCE_WORLD_ATTRS.present();
    WorldMode worldMode = WorldMode::none;
    int32_t worldRoom = -1;
    float roomOrigin[3] = {0, 0, 0};
    float worldScale = 1.0f;
    if (g_current_draw_class == kDrawClassRoom && g_pc_view_inv_valid && (forceWorld || sunShadow || perPixel)) {
        worldMode = WorldMode::room;
        // The caller's room wins. The search skips room 0, so it needs at least two rooms to find
        // anything.
        worldRoom = room >= 0 ? room : (gfx_game.bgRoomCount() >= 2 ? roomHolding(src_addr, -1) : -1);
        // Without an origin the room is dropped, and the loop then writes a world position of
        // zero.
        if (worldRoom >= 1 && !gfx_game.bgRoomOrigin(worldRoom, roomOrigin)) worldRoom = -1;
        worldScale = gfx_game.get_room_data_float2();
    } else if (g_current_draw_class == kDrawClassChrProp && sunShadow && g_pc_view_inv_valid) {
        worldMode = WorldMode::modelview;
    }

    const int8_t* roomNormals = nullptr;
    int32_t normalsFirst = 0, normalsCount = 0;
    if (g_pcEnvSmoothNormals && !perPixel && g_current_draw_class == kDrawClassRoom) {
        int32_t r = room;
        if (r < 0) {
            r = roomHolding(src_addr, s_lastNormalsRoom);
            s_lastNormalsRoom = r;
        }
        if (r >= 0) roomNormals = gfx_room_normals_resolve(r, src_addr, &normalsFirst, &normalsCount);
    }
    float relightBlend = g_pcEnvRelightBlend;
    // The negated test also catches a NaN, which becomes 0. A blend of 0 makes the relight factor
    // 1 and so keeps the colours.
    relightBlend = !(relightBlend >= 0.0f) ? 0.0f : (relightBlend > 1.0f ? 1.0f : relightBlend);

    const bool lit = (zcu.geometry_mode & G_LIGHTING_BIT) != 0;
    const bool texgen = lit && (zcu.geometry_mode & G_TEXTURE_GEN_BIT) != 0;
    const bool texgenLinear = (zcu.geometry_mode & G_TEXTURE_GEN_LINEAR_BIT) != 0;
    const bool fogOn = (zcu.geometry_mode & G_FOG_BIT) != 0;
    // The light count includes the ambient light, stored after the directional ones: a count of 3
    // means directional lights 0 and 1 with the ambient at index 2. A count of 0 is treated as
    // ambient only.
    const int dirLights = (zcu.num_lights > 0 ? zcu.num_lights : 1) - 1;
    // The directions are converted with the matrix on top at this moment and reused by later loads
    // until lights_changed is raised again.
    if (lit && zcu.lights_changed) {
        for (int j = 0; j < dirLights && j < 2; j++)
            calculate_normal_dir(zcu.lights[j].dir[0], zcu.lights[j].dir[1], zcu.lights[j].dir[2], zcu.light_coeffs[j]);
        // The look-at vectors are converted even when this load generates no texture coordinates,
        // because the flag is cleared below and a later load would otherwise find them out of
        // date.
        for (int j = 0; j < 2; j++)
            calculate_normal_dir(zcu.lookat[j].dir[0], zcu.lookat[j].dir[1], zcu.lookat[j].dir[2],
                                 zcu.lookat_coeffs[j]);
        zcu.lights_changed = false;
    }
    const bool provenance = gfx_trace_vtx_source_enabled();
    if (provenance && room < 0) {
        // A load from a room's list records that room, as the emitter finds it for the list's triangles.
        const char* kind = nullptr;
        uint32_t offset = 0;
        int32_t listRoom = -1;
        // This comes after the world and normal lookups, so the room found here only reaches the
        // recorded source.
        if (gfx_diag_room_cmd_offset(g_diag_current_cmd_addr, &listRoom, &kind, &offset)) room = listRoom;
    }
    const bool depthClamp = g_depth_clamp_enabled;
    const bool tally = g_frame_count_diag == 1;
    // A zero multiplier is ruled out because the remap in the loop divides by it.
    const bool distFog = fogOn && distanceFogOn() && zcu.fog_mul != 0;
    const float distFogStart = distanceFogStart();
    const AspectAdjust aspect = aspectAdjust();
    const float fogDensity = g_pcFogDensity;
    const bool densityOk = std::isfinite(fogDensity) && fogDensity >= 0.0f;
    const float S = zcu.texture_scale_s, T = zcu.texture_scale_t;
    const float(*mp)[4] = zcu.mp_matrix;

    for (size_t i = 0; i < count; i++) {
        const GfxVertex& in = vertices[i];
        const size_t s = dest + i;
        GfxLoadedVertex& d = zcu.loaded_vertices[s];
        const float x = in.x, y = in.y, z = in.z;

        float cx = mp[0][0] * x + mp[1][0] * y + mp[2][0] * z + mp[3][0];
        float cy = mp[0][1] * x + mp[1][1] * y + mp[2][1] * z + mp[3][1];
        float cz = mp[0][2] * x + mp[1][2] * y + mp[2][2] * z + mp[3][2];
        float cw = mp[0][3] * x + mp[1][3] * y + mp[2][3] * z + mp[3][3];

        if (worldMode == WorldMode::room) {
            if (worldRoom >= 1) {
                // The origin is added before scaling, so it is in the same unscaled units as the
                // vertex.
                d.world[0] = (x + roomOrigin[0]) * worldScale;
                d.world[1] = (y + roomOrigin[1]) * worldScale;
                d.world[2] = (z + roomOrigin[2]) * worldScale;
            } else {
                d.world[0] = d.world[1] = d.world[2] = 0.0f;
            }
        } else if (worldMode == WorldMode::modelview) {
            for (int j = 0; j < 3; j++) d.world[j] = x * mv[0][j] + y * mv[1][j] + z * mv[2][j] + mv[3][j];
        }

        // The same projective point with positive w, so glass behind the eye is not thrown away.
        if (glass && cw < -0.01f) {
            // Negating all four leaves the divided position alone: (2, 1, 3, -4) and (-2, -1, -3,
            // 4) both give x / w = -0.5. It must precede the aspect, rejection and fog steps,
            // which all use the flipped values.
            cx = -cx;
            cy = -cy;
            cz = -cz;
            cw = -cw;
        }

        d.x = adjustX(aspect, cx);
        d.y = cy;
        d.z = cz;
        d.w = cw;

        // The scale counts in 1/65536: s = 1024 with scale 32768 gives 512. Texture generation
        // below may replace both results.
        int16_t u = lowSigned16((static_cast<int32_t>(in.s) * zcu.texture_scale_s) >> 16);
        int16_t v = lowSigned16((static_cast<int32_t>(in.t) * zcu.texture_scale_t) >> 16);

        if (provenance) {
            d.ob_x = in.x;
            d.ob_y = in.y;
            d.ob_z = in.z;
            d.src_room = room;
            d.src_addr = src_addr + 16 * i;
        } else {
            // Cleared so that a reused slot does not keep the source of an earlier load.
            d.ob_x = d.ob_y = d.ob_z = 0;
            d.src_room = -1;
            d.src_addr = 0;
        }
        d.load_seq = loadSeq;
        d.cmd_addr = cmdAddr;
        d.mtx_cmd = levelCmd;
        d.mtx_src = levelSrc;
        d.slot = static_cast<uint8_t>(s);
        d.first_slot = static_cast<uint8_t>(dest);
        d.count = static_cast<uint8_t>(count);
        d.source_kind = source_kind;
        d.mtx_params = levelParams;
        d.mtx_level = levelIndex;
        d.guard_mtx_index = guardIndex;
        // The snapshot holds the translation row first, then the diagonal.
        d.mv_snapshot[0] = mv[3][0];
        d.mv_snapshot[1] = mv[3][1];
        d.mv_snapshot[2] = mv[3][2];
        d.mv_snapshot[3] = mv[3][3];
        d.mv_snapshot[4] = mv[0][0];
        d.mv_snapshot[5] = mv[1][1];
        d.mv_snapshot[6] = mv[2][2];
        d.mv_snapshot[7] = mv[3][3];
        // Columns 2 and 3 suffice to recompute clip z and w later from the object position.
        for (int r = 0; r < 4; r++) {
            d.mp_col_z[r] = mp[r][2];
            d.mp_col_w[r] = mp[r][3];
        }

        if (lit) {
            // In lit mode the first three colour bytes are a signed normal, so 0x81 reads as -127.
            const float nx = static_cast<int8_t>(in.cn[0]), ny = static_cast<int8_t>(in.cn[1]),
                        nz = static_cast<int8_t>(in.cn[2]);
            const GfxLight& amb = zcu.lights[dirLights < 3 ? dirLights : 2];
            int ch[3] = {amb.col[0], amb.col[1], amb.col[2]};
            for (int j = 0; j < dirLights && j < 2; j++) {
                const float* c = zcu.light_coeffs[j];
                // The coefficients are normally unit length and the normal is scaled by 127, so a
                // surface facing the light gets about 1. Ambient 50 plus a light of 200 at 0.5
                // gives 150; a light behind the surface adds nothing.
                const float intensity = (c[0] * nx + c[1] * ny + c[2] * nz) / 127.0f;
                if (intensity > 0.0f)
                    for (int k = 0; k < 3; k++)
                        ch[k] = saturatingInt(static_cast<float>(ch[k]) + zcu.lights[j].col[k] * intensity);
            }
            d.r = static_cast<uint8_t>(ch[0] > 255 ? 255 : ch[0]);
            d.g = static_cast<uint8_t>(ch[1] > 255 ? 255 : ch[1]);
            d.b = static_cast<uint8_t>(ch[2] > 255 ? 255 : ch[2]);
            if (texgen) {
                const float* lx = zcu.lookat_coeffs[0];
                const float* ly = zcu.lookat_coeffs[1];
                float dx = (lx[0] * nx + lx[1] * ny + lx[2] * nz) / 127.0f;
                float dy = (ly[0] * nx + ly[1] * ny + ly[2] * nz) / 127.0f;
                if (texgenLinear) {
                    // Rounding, or a normal byte of -128, can push the dot product just outside
                    // the arc cosine's domain.
                    dx = dx < -1.0f ? -1.0f : (dx > 1.0f ? 1.0f : dx);
                    dy = dy < -1.0f ? -1.0f : (dy > 1.0f ? 1.0f : dy);
                    u = lowSigned16(static_cast<int32_t>(S) - saturatingInt(S / kGamePi * gfx_game.acosf(dx)));
                    v = lowSigned16(saturatingInt(T / kGamePi * gfx_game.acosf(dy)));
                } else {
                    // The linear form above uses the angle and this one the cosine; at dx = 0 both
                    // give half the scale, 1024 for S = 2048.
                    u = lowSigned16(static_cast<int32_t>(S) - saturatingInt(S * 0.5f * (dx + 1.0f)));
                    v = lowSigned16(saturatingInt(T * 0.5f * (dy + 1.0f)));
                }
            }
        } else {
            d.r = in.cn[0];
            d.g = in.cn[1];
            d.b = in.cn[2];
            // The normals table covers the room's vertices, so the index is offset by where this
            // load begins in it; vertices past the table's end keep their colour.
            const int32_t ni = static_cast<int32_t>(i) + normalsFirst;
            if (roomNormals && ni < normalsCount) {
                const int8_t* n = roomNormals + 3 * ni;
                // An all-zero triple stands for no normal and leaves the colour alone.
                if (n[0] || n[1] || n[2]) {
                    const float dd = (n[0] * g_pc_sun_dir_world[0] + n[1] * g_pc_sun_dir_world[1] +
                                      n[2] * g_pc_sun_dir_world[2]) /
                                     127.0f;
                    const float lum = (0.299f * d.r + 0.587f * d.g + 0.114f * d.b) / 255.0f;
                    // The target brightness runs from 0.588 facing away from the sun to 1 facing
                    // it. Dividing by the vertex's own luminance replaces its brightness but keeps
                    // its hue, and the 0.05 floor limits the gain to 20. With full sun, luminance
                    // 0.5 and blend 0.5 the factor is 2 * 0.5 + 0.5 = 1.5.
                    const float f = ((std::fmax(dd, 0.0f) * 0.412f + 0.588f) / std::fmax(lum, 0.05f)) * relightBlend +
                                    (1.0f - relightBlend);
                    uint8_t* chans[3] = {&d.r, &d.g, &d.b};
                    for (uint8_t* c : chans) {
                        const float cf = *c * f;
                        *c = cf <= 0.0f ? 0 : (cf >= 255.0f ? 255 : static_cast<uint8_t>(std::trunc(cf + 0.5f)));
                    }
                }
            }
        }
        d.u = u;
        d.v = v;
        d.a = in.cn[3];
        if (tally) gfx_diag_tally_vertex_color(d.r, d.g, d.b, d.a);

        const float zp = depthClamp ? cz : 0.3f * cz;
        // Tests x after the aspect correction, so the bits match the position stored in the slot.
        d.clip_rej = clipBits(d.x, d.y, zp, d.w);

        if (fogOn) {
            float coord = gfx_fog_coord_for_vertex(cz, cw, &d.fog_depth);
            if (distFog) {
                // t0 is the coordinate where the fog factor is zero. The remap stretches start ..
                // 1 onto t0 .. 1, so fog begins at the start instead: with start 0.95 and t0 0.99,
                // a coordinate of 0.975 becomes 0.995. The maximum keeps the remap from ever
                // thinning the fog.
                const float t0 = -static_cast<float>(zcu.fog_off) / static_cast<float>(zcu.fog_mul);
                const float st = distFogStart;
                if (st < t0 && t0 < 1.0f && coord > st)
                    coord = std::fmax(t0 + (coord - st) / (1.0f - st) * (1.0f - t0), coord);
            }
            d.fog_coord = coord;
            // Density scales the coordinate before the offset is added, so a density of 0 leaves
            // the offset alone as the factor. The stored fog_coord stays unscaled.
            const float scaled = densityOk ? coord * fogDensity : coord;
            const float factor = scaled * zcu.fog_mul + zcu.fog_off;
            d.fog = !std::isfinite(factor) || factor < 0.0f ? 0
                    : factor > 255.0f                      ? 255
                                                           : static_cast<uint8_t>(factor);
        } else {
            // Without fog the slot takes the fog colour's alpha and zeroed coordinates, so nothing
            // from an earlier load remains.
            d.fog = zlu.fog_color.a;
            d.fog_depth = 0.0f;
            d.fog_coord = 0.0f;
        }
    }
}
