// gfx_matrix.cpp -- the matrix command: fixed and float matrices into the projection or the
// modelview stack, with the visibility scale, room and front-end rules, and the world-space terms
// taken at the frame's first perspective projection; the widescreen squeeze.
#include "platform/log/log_budget.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_matrix.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/config/settings_storage.h"
#include "platform/env/switches.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_shadow.h"
#include "renderer/gfx_state.h"

namespace {

// Switches read on the drawing paths.

} // namespace

// The inverse and the sun direction are filled together by perspectiveTerms and count only while
// g_pc_view_inv_valid is true. A reset lowers the flag but leaves the old values in place, so
// readers must test the flag first.
Mtxf g_pc_view_inv;
bool g_pc_view_inv_valid;
float g_pc_sun_dir_world[3];
// The x and y terms are the projection's [0][0] and [1][1], a is [2][2] and b is [3][2]. b also
// serves as the record to beat within the frame, so the four must be written together.
float g_pc_ssao_proj_x, g_pc_ssao_proj_y, g_pc_ssao_proj_a, g_pc_ssao_proj_b;

namespace {

constexpr int kProjLostLines = 30;
constexpr int kChrMtxLines = 80;
constexpr int kFrameLogMatrices = 3;

LogBudget s_worldDiagLine{LogArea::Renderer, "world_matrix_diag", 1};
LogBudget s_aspectLine{LogArea::Renderer, "diag_aspect_adjust", 1};
LogBudget s_projLost{LogArea::Renderer, "projection_lost", kProjLostLines};
LogBudget s_chrMtx{LogArea::Renderer, "chr_matrix", kChrMtxLines};
LogBudget s_frameLogged{LogArea::Renderer, "frame_matrices", kFrameLogMatrices};

// A set, non-empty switch is a float (no number reads as 0); otherwise the default.
float floatSwitch(const PortSwitchText& s, float def) {
    const char* v = s.text();
    return v && *v ? std::strtof(v, nullptr) : def;
}

// Integer halves in words 0-7, fraction halves in words 8-15, two elements a word (first one high).
void fixedToFloat(const void* data, float m[4][4]) {
    uint32_t w[16];
    std::memcpy(w, data, sizeof w);
    for (int i = 0; i < 16; i++) {
        // Even elements sit in the high half of their word and odd ones in the low half. Element 5
        // takes the low halves of words 2 and 10 and lands in m[1][1].
        const int shift = (i & 1) ? 0 : 16;
        const uint32_t hi = (w[i / 2] >> shift) & 0xFFFF, lo = (w[8 + i / 2] >> shift) & 0xFFFF;
        // The joined halves are a signed 16.16 number: 0x0001 with 0x8000 is 98304, which gives
        // 1.5, and 0xFFFF with 0x0000 gives -1.
        m[i / 4][i % 4] = static_cast<float>(static_cast<int32_t>(hi << 16 | lo)) / 65536.0f;
    }
}

// One stack level is spread over parallel arrays, so a push has to copy them all. The multiply
// path of gfx_sp_matrix relies on this for level_is_float, which it does not write itself.
void copyLevel(int to, int from) {
    std::memcpy(zcu.modelview_stack[to], zcu.modelview_stack[from], sizeof zcu.modelview_stack[0]);
    zcu.level_is_room[to] = zcu.level_is_room[from];
    zcu.level_is_float[to] = zcu.level_is_float[from];
    zcu.level_room[to] = zcu.level_room[from];
    zcu.level_cmd[to] = zcu.level_cmd[from];
    zcu.level_src[to] = zcu.level_src[from];
    zcu.level_seq[to] = zcu.level_seq[from];
    zcu.level_params[to] = zcu.level_params[from];
}

void worldDiag(const Mtxf& w2v) {
    // The switch is tested before take(), so the single line is not spent while the switch is
    // absent.
    if (!sw::HALVO_WORLD_DIAG.present() || !s_worldDiagLine.take()) return;
    float err = 0;
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            float v = 0;
            for (int k = 0; k < 4; k++) v += w2v.m[i][k] * g_pc_view_inv.m[k][j];
            err = std::fmax(err, std::fabs(v - (i == j ? 1.0f : 0.0f)));
        }
    std::fprintf(stderr, "[WORLD_DIAG] frame=%d view_inv round-trip max|W2V*Vinv - I| = %.6e sun_world=(%.5f,%.5f,%.5f)\n",
                 g_frame_count_diag, err, g_pc_sun_dir_world[0], g_pc_sun_dir_world[1], g_pc_sun_dir_world[2]);
}

// The first perspective projection of a frame: depth terms, view inverse, sun and shadow matrix.
void perspectiveTerms() {
    const float(*p)[4] = zcu.projection;
    // The terms follow the projection with the largest |P[3][2]| so far: values of 20, 100 and 50
    // in turn leave those of the 100. After a reset b is 0, so the first nonzero value wins.
    if (std::fabs(p[3][2]) > std::fabs(g_pc_ssao_proj_b)) {
        g_pc_ssao_proj_x = p[0][0];
        g_pc_ssao_proj_y = p[1][1];
        g_pc_ssao_proj_a = p[2][2];
        g_pc_ssao_proj_b = p[3][2];
    }
    // The rest succeeds once a frame. The flag rises only after the inversion has worked, so a
    // null or singular view matrix leaves it down and the next perspective projection tries again.
    if (g_pc_view_inv_valid || sw::HALVO_LEGACY_ROOM_MV_PROJ_ORDER.present()) return;
    const Mtxf* w2v = gfx_game.camGetWorldToScreenMtxf();
    if (!w2v || !gfx_invert_matrix(w2v->m, g_pc_view_inv.m)) return;
    gfx_game.bgGetGlobalLightDir(g_pc_sun_dir_world);
    g_pc_view_inv_valid = true;
    worldDiag(*w2v);
    if (g_pcSunShadow) {
        gfx_compute_shadow_mat(g_pc_shadow_mat);
        g_pc_shadow_mat_valid = true;
    }
}

void frameLog() {
    // take() stands last so that only commands passing the other tests use up the budget.
    if (gfx_diag_env().log_frame <= 0 || g_frame_count_diag != 1 || !s_frameLogged.take()) return;
    const int t = zcu.modelview_depth > 0 ? zcu.modelview_depth - 1 : 0;
    const float(*mv)[4] = zcu.modelview_stack[t];
    const float(*mp)[4] = zcu.mp_matrix;
    std::printf("  [MTX] param=0x%02X P[3][2]=%.2f P[3][3]=%.2f MV[3]=(%.1f,%.1f,%.1f,%.1f)\n", zcu.level_params[t],
                zcu.projection[3][2], zcu.projection[3][3], mv[3][0], mv[3][1], mv[3][2], mv[3][3]);
    std::printf("         MP[3]=(%.1f,%.1f,%.1f,%.1f) MP[2][3]=%.2f\n", mp[3][0], mp[3][1], mp[3][2], mp[3][3],
                mp[2][3]);
}

} // namespace

// Works in double on the matrix with the identity beside it; reducing the left half to the
// identity turns the right half into the inverse. The input is copied first and out is written
// last, so both may be the same matrix.
bool gfx_invert_matrix(const float in[4][4], float out[4][4]) {
    double a[4][8];
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            a[i][j] = in[i][j];
            a[i][j + 4] = i == j ? 1.0 : 0.0;
        }
    for (int c = 0; c < 4; c++) {
        int pivot = c;
        // The largest remaining entry of the column becomes the divisor, which avoids a zero on
        // the diagonal when a row swap can help and keeps rounding error down.
        for (int r = c + 1; r < 4; r++)
            if (std::fabs(a[r][c]) > std::fabs(a[pivot][c])) pivot = r;
        if (std::fabs(a[pivot][c]) < 1e-20) return false;
        if (pivot != c)
            for (int j = 0; j < 8; j++) std::swap(a[c][j], a[pivot][j]);
        const double d = a[c][c];
        for (int j = 0; j < 8; j++) a[c][j] /= d;
        // Clearing the column above the pivot as well as below it makes back substitution
        // unnecessary.
        for (int r = 0; r < 4; r++) {
            if (r == c || a[r][c] == 0) continue;
            // The factor is saved first because the loop itself turns a[r][c] into 0 at j == c,
            // before the later columns are done.
            const double f = a[r][c];
            for (int j = 0; j < 8; j++) a[r][j] -= f * a[c][j];
        }
    }
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) out[i][j] = static_cast<float>(a[i][j + 4]);
    return true;
}

// Bit 1 of params selects the projection over the modelview, 2 loads instead of multiplying, 4
// pushes and 8 marks float data. The elements come from data; address only identifies the matrix
// as the player's, a room's or a visibility-scaled one.
void gfx_sp_matrix(uint8_t params, const void* data, uintptr_t address) {
    const void* player = gfx_game.get_TAVOdata_field_10E0();
    const bool isPlayer = player != nullptr && address == reinterpret_cast<uintptr_t>(player);
    const bool isRoom = gfx_game.roomMatrixContainsAddress(reinterpret_cast<const void*>(address)) != 0;
    const bool load = params & 2;

    float m[4][4];
    if (params & 8)
        std::memcpy(m, data, sizeof m);
    else
        fixedToFloat(data, m);

    if (params & 1) {
        const bool wasPlayer = zcu.projection_is_player_view;
        if (load) {
            std::memcpy(zcu.projection, m, sizeof m);
            zcu.projection_is_player_view = isPlayer;
        } else {
            // A product is no longer the player's matrix itself, so the flag drops even when the
            // address matched.
            gfx_matrix_mul(zcu.projection, zcu.projection, m);
            zcu.projection_is_player_view = 0;
        }
        // With row vectors a plain perspective projection has -1 in [2][3] and an orthographic one
        // 0, so 0.5 tells them apart. The test follows the multiply and therefore sees the
        // combined matrix.
        if (std::fabs(zcu.projection[2][3]) > 0.5f) perspectiveTerms();
        if (g_diag_verbose && load && !isPlayer && wasPlayer && s_projLost.take()) {
            const float(*p)[4] = zcu.projection;
            std::fprintf(stderr,
                         "[PROJ_LOST_10E0] frame=%d cmd=%p was_10e0=1\u21920 param=0x%02X float=%d\n  "
                         "new_P[3]=(%.2f,%.2f,%.2f,%.2f) new_P[2][2]=%.4f\n",
                         g_frame_count_diag, g_diag_current_cmd_addr, params, (params & 8) ? 1 : 0, p[3][0], p[3][1],
                         p[3][2], p[3][3], p[2][2]);
        }
    } else {
        // Only the local copy is scaled. Column 3 is left alone, so with s = 0.5 a translation row
        // (100, 0, -40, 1) becomes (50, 0, -20, 1).
        if (!isPlayer && !isRoom && gfx_addr_is_visibility_scaled_matrix(address)) {
            const float s = gfx_game.bgGetLevelVisibilityScale();
            if (s != 1.0f)
                for (int r = 0; r < 4; r++)
                    for (int c = 0; c < 3; c++) m[r][c] *= s;
        }
        // The push duplicates the top so that the load or multiply leaves the level below intact.
        // At depth 2, level 1 is copied to level 2, the depth becomes 3 and t is 2. On a full
        // stack the command acts on the top level in place.
        if ((params & 4) && zcu.modelview_depth < GFX_MODELVIEW_LEVELS) {
            if (zcu.modelview_depth >= 1) copyLevel(zcu.modelview_depth, zcu.modelview_depth - 1);
            zcu.modelview_depth++;
        }
        // After pops to depth 0 the command still acts on level 0, never below it.
        const int t = zcu.modelview_depth > 0 ? zcu.modelview_depth - 1 : 0;
        if (load) {
            std::memcpy(zcu.modelview_stack[t], m, sizeof m);
            zcu.level_is_room[t] = isRoom;
            zcu.level_is_float[t] = (params & 8) ? 1 : 0;
            zcu.level_room[t] = isRoom ? gfx_game.roomMatrixRoomFromAddress(reinterpret_cast<const void*>(address)) : -1;
        } else {
            // Front-end buffers too: the intro's disc scale and the studio logo's turn must act on the
            // model before the placement already on the stack, or both are thrown off the screen.
            gfx_matrix_mul(zcu.modelview_stack[t], zcu.modelview_stack[t], m);
            // After a multiply the level no longer holds a room's own matrix, so its room tag
            // goes.
            zcu.level_is_room[t] = 0;
            zcu.level_room[t] = -1;
        }
        zcu.level_src[t] = address;
        zcu.level_cmd[t] = reinterpret_cast<uintptr_t>(g_diag_current_cmd_addr);
        zcu.level_params[t] = params;
        zcu.level_seq[t] = ++g_gfx_frame_mv_seq;
        zcu.lights_changed = true;
        if (g_diag_verbose && load && !isRoom && !isPlayer && !g_executing_weapon_dl && s_chrMtx.take()) {
            std::fprintf(stderr,
                         "[CHR_MTX] param=0x%02X is_room=%d is_field_10e0=%d stackpos=%d proj_is_10e0=%d "
                         "executing_weapon=%d frame=%d cmd=%p\n",
                         params, isRoom ? 1 : 0, isPlayer ? 1 : 0, t, zcu.projection_is_player_view,
                         g_executing_weapon_dl ? 1 : 0, g_frame_count_diag, g_diag_current_cmd_addr);
        }
    }
    // Either branch may have changed a factor of the combined matrix, and frameLog prints that
    // matrix, so the update comes between them.
    gfx_update_mp_matrix();
    frameLog();
}

float gfx_get_aspect_x_factor() {
    gfx_sync_current_dimensions_from_window();
    const float scale = floatSwitch(sw::HALVO_DIAG_ASPECT_X_SCALE, 1.0f);
    // left() looks without spending; the line is taken only once one of the two switches has text.
    if (s_aspectLine.left()) {
        const char* k = sw::HALVO_DIAG_ASPECT_X_SCALE.text();
        const char* o = sw::HALVO_DIAG_ASPECT_X_OFFSET.text();
        if ((k && *k) || (o && *o)) {
            s_aspectLine.take();
            std::fprintf(stderr,
                         "[tolvex] DIAG ASPECT X ADJUST scale=%.8f offset=%.8f (HALVO_DIAG_ASPECT_X_SCALE/OFFSET)\n",
                         scale, floatSwitch(sw::HALVO_DIAG_ASPECT_X_OFFSET, 0.0f));
        }
    }
    const uint32_t w = gfx_current_dimensions.width, h = gfx_current_dimensions.height;
    // The size test also guards the divisions below. The diagnostic scale is not applied on this
    // path.
    if (sw::HALVO_DISABLE_ASPECT_CORRECTION.present() || w == 0 || h == 0) return 1.0f;
    // A 1920x1080 window gives 1.3333 / 1.7778 = 0.75, a 4:3 one gives 1, and a narrower one gives
    // more than 1.
    return (4.0f / 3.0f) / (static_cast<float>(w) / static_cast<float>(h)) * scale;
}

void gfx_opengl_reset_frame_matrix_state() {
    // These two writes are enough: the lowered flag makes perspectiveTerms compute the inverse and
    // sun again, and b at 0 lets the next projection replace all four depth terms.
    g_pc_view_inv_valid = false;
    g_pc_ssao_proj_b = 0;
}

void gfx_matrix_reset() {
    gfx_opengl_reset_frame_matrix_state();
}
