// gfx_combiner.h -- combiner identifiers: packed combine words turned into program keys and
// per-vertex input lists, and the pool of combiner records that binds them to backend programs.
#pragma once
#include <cstddef>
#include <cstdint>

#include "renderer/gfx_backend_api.h"

// Sixteen 4-bit input codes: nibble cycle * 8 + channel * 4 + slot (a, b, c, d).
using GfxCombinerId = uint64_t;

constexpr int GFX_CC_MAX_INPUTS = 7;
constexpr size_t GFX_CC_POOL_DEFAULT_CAPACITY = 256;

// Two-cycle words named elsewhere: the title eye strip and texture only.
constexpr uint64_t GFX_CC_WORD_EYE_STRIP = 0x7ffe3f17ffe3f1ull;
constexpr uint64_t GFX_CC_WORD_TEXTURE_ONLY = 0x20020002002000ull;

struct GfxColorCombiner {
    uint64_t combine_word;
    uint32_t key_options;
    GfxCombinerId shader_id0;
    uint32_t shader_id1;
    GfxShaderProgram* prg;
    // Raw selector numbers of inputs 1-7, colour list then alpha list; 0 marks an empty entry.
    uint8_t shader_input_mapping[2][GFX_CC_MAX_INPUTS];
};

extern GfxColorCombiner* color_combiner_pool;
extern size_t color_combiner_pool_size;
extern size_t color_combiner_pool_capacity;
extern GfxColorCombiner* gfx_color_combiner_prev;

// Fills the record's key, id0 and input lists, then finds or builds its program.
void gfx_generate_cc(GfxColorCombiner* comb, uint64_t combine_word, uint32_t options);
// Only the identifier and input lists (no backend calls).
GfxCombinerId gfx_cc_compute_id(uint64_t combine_word, uint32_t options, uint8_t inputs[2][GFX_CC_MAX_INPUTS]);
// The record for a triangle's (word, options); null when the pool cannot hold one.
GfxColorCombiner* gfx_lookup_or_create_color_combiner(uint64_t combine_word, uint32_t options);

struct GfxCcRawFeatures {
    bool uses_texel0;
    bool uses_texel1;
    bool uses_lod_fraction;
};
GfxCcRawFeatures gfx_cc_id_raw_features(uint64_t combine_word, uint32_t options);

bool gfx_raw_mode_has_xlu_wrap_color_on_coverage(uint32_t render_mode);

// Pool to size 0 and no previous record (renderer start-up); declared in gfx_handlers.h too.
void gfx_combiner_pool_reset();
