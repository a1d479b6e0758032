// gfx_cc_features.cpp -- combiner feature record.
#include "renderer/gfx_cc_features.h"

#include <cstring>

// Clearing the record first matters: num_inputs only grows and used_textures is only ever set to
// true. Nibble k of id0 lands in c[cycle][channel][slot], so k = 13 becomes c[1][1][1].
void gfx_cc_get_features(uint64_t id0, uint32_t id1, GfxShaderFeatures* f) {
    std::memset(f, 0, sizeof *f);
    for (int k = 0; k < 16; ++k) {
        f->c[k / 8][(k / 4) % 2][k % 4] = uint8_t((id0 >> (4 * k)) & 0xF);
    }
    auto bit = [id1](int b) { return ((id1 >> b) & 1u) != 0; };
    f->opt_alpha = bit(0);
    f->opt_fog = bit(1);
    f->opt_texture_edge = bit(2);
    f->opt_noise = bit(3);
    f->opt_2cyc = bit(4);
    f->opt_world_pos = bit(5);
    f->opt_sun_shadow = bit(6);
    f->opt_deriv_normal = bit(7);
    f->clamp[0][0] = bit(8);
    f->clamp[0][1] = bit(9);
    f->clamp[1][0] = bit(10);
    f->clamp[1][1] = bit(11);
    f->three_point[0] = bit(12);
    f->three_point[1] = bit(13);
    for (int i = 0; i < 11; ++i) f->diag[i] = bit(14 + i);
    f->mask[0][0] = bit(25);
    f->mask[0][1] = bit(26);
    f->mask[1][0] = bit(27);
    f->mask[1][1] = bit(28);

    for (int c = 0; c < 2; ++c) {
        for (int h = 0; h < 2; ++h) {
            for (int i = 0; i < 4; ++i) {
                uint8_t code = f->c[c][h][i];
                // Codes 1 to 7 are numbered from 1 in each list, so the highest code seen is the
                // longer list's length.
                if (code >= 1 && code <= 7 && code > f->num_inputs) f->num_inputs = code;
                if (code == CC_TEXEL0 || code == CC_TEXEL0A) f->used_textures[0] = true;
                if (code == CC_TEXEL1 || code == CC_TEXEL1A) f->used_textures[1] = true;
            }
            const uint8_t* in = f->c[c][h];
            // Shortcuts for (a - b) * c + d: c zero leaves d, b and d zero leave a * c, and b
            // equal to d makes a blend from b to a by c.
            f->do_single[c][h] = in[2] == CC_0;
            f->do_multiply[c][h] = in[1] == CC_0 && in[3] == CC_0;
            f->do_mix[c][h] = in[1] == in[3];
        }
        // Compares the 16 colour bits of a cycle with its 16 alpha bits.
        f->color_alpha_same[c] = ((id0 >> (32 * c)) & 0xFFFF) == ((id0 >> (32 * c + 16)) & 0xFFFF);
    }
}
