// gfx_combiner.cpp -- combine words to program keys: normalising each cycle's selectors, numbering
// the per-vertex inputs in first-use order, the record pool and its program lookup.
#include "renderer/gfx_diag.h"
#include "renderer/gfx_combiner.h"

#include <cstdlib>
#include <cstring>

#include "platform/env/switches.h"
#include "renderer/gfx_cc_features.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_state.h"

namespace {

// Switches read on the drawing paths.

} // namespace

// The pool is one realloc'd array, so growing it can move the records, and starting over or
// resetting lets new ones overwrite them. A record pointer is therefore only good until a later
// lookup adds a record.
GfxColorCombiner* color_combiner_pool = nullptr;
size_t color_combiner_pool_size = 0;
size_t color_combiner_pool_capacity = 0;
GfxColorCombiner* gfx_color_combiner_prev = nullptr;

namespace {

// Lies outside the 3- to 5-bit selector fields, so it matches no raw selector and falls to the
// default case, which codes as CC_0.
constexpr uint8_t kNone = 0xFF;
// Stand in for alpha slot c selectors 0 and 6 in the input list, where a stored 0 would read as an
// empty entry.
constexpr uint8_t kListLodFraction = 13;
constexpr uint8_t kListPrimLodFraction = 14;

struct Cycle {
    uint8_t ca, cb, cc, cd, aa, ab, ac, ad;
};

Cycle unpack(uint64_t word, int cycle) {
    // Each cycle takes 28 bits, with field widths 4, 4, 5, 3 for colour and 3 each for alpha.
    // GFX_CC_WORD_TEXTURE_ONLY gives 0x2002000 for both cycles: bit 13 sets cd to 1, bit 25 sets
    // ad to 1 and the rest are 0.
    const uint32_t f = static_cast<uint32_t>(word >> (28 * cycle)) & 0x0FFFFFFFu;
    return Cycle{static_cast<uint8_t>(f & 0xF),         static_cast<uint8_t>((f >> 4) & 0xF),
                 static_cast<uint8_t>((f >> 8) & 0x1F), static_cast<uint8_t>((f >> 13) & 0x7),
                 static_cast<uint8_t>((f >> 16) & 0x7), static_cast<uint8_t>((f >> 19) & 0x7),
                 static_cast<uint8_t>((f >> 22) & 0x7), static_cast<uint8_t>((f >> 25) & 0x7)};
}

// With the K4/K5 conversion, selector 15 stays in a and b and 7 in d.
void normalise(Cycle& c, bool k4k5) {
    if (c.ca >= 8 && !(k4k5 && c.ca == 15)) c.ca = kNone;
    if (c.cb >= 8 && !(k4k5 && c.cb == 15)) c.cb = kNone;
    // Compared after the out-of-range selectors became kNone, so a = 9 with b = 12 also counts as
    // equal and (a - b) * c drops out.
    bool dropTerm = c.ca == c.cb;
    if (c.cc >= 16)
        c.cc = kNone;
    else if (c.cc == 0)
        dropTerm = true;
    // Without this, 7 in slot d would reach colourCode and come back as CC_NOISE.
    if (c.cd == 7 && !k4k5) c.cd = kNone;
    // Zeroing a dropped term lets words that differ only there share an id. In the second cycle
    // these zeros code as CC_TEXEL, but a and b stay equal and still cancel.
    if (dropTerm) c.ca = c.cb = c.cc = 0;
    if (c.aa == c.ab || c.ac == 0) c.aa = c.ab = c.ac = 0;
}

// Input number of a selector in one channel's list, appending it on first use.
uint8_t inputNumber(uint8_t list[GFX_CC_MAX_INPUTS], uint8_t selector) {
    // Entries fill from the front, so the first 0 ends the search. With {4, 0, ...}, selector 3 is
    // stored second and returns 2, while a later 4 returns 1 again.
    for (int k = 0; k < GFX_CC_MAX_INPUTS; k++) {
        if (list[k] == selector) return static_cast<uint8_t>(k + 1);
        if (list[k] == 0) {
            list[k] = selector;
            return static_cast<uint8_t>(k + 1);
        }
    }
    return 0; // more than seven distinct inputs cannot come from a combine word
}

uint8_t colourCode(uint8_t sel, int cycle, uint8_t list[GFX_CC_MAX_INPUTS], bool k4k5) {
    // Tested before the switch, because there 7 would become noise and 15 zero instead of
    // per-vertex inputs.
    if (k4k5 && (sel == 7 || sel == 15)) return inputNumber(list, sel);
    switch (sel) {
    // Selector 0 is the previous cycle's result; the first cycle has none and reads zero.
    case 0: return cycle == 1 ? uint8_t{CC_TEXEL} : uint8_t{CC_0};
    case 1: return CC_TEXEL0;
    case 2: return CC_TEXEL1;
    case 3: case 4: case 5: case 10: case 11: case 12: case 13: case 14: return inputNumber(list, sel);
    case 6: return CC_1;
    case 7: return CC_NOISE;
    case 8: return CC_TEXEL0A;
    case 9: return CC_TEXEL1A;
    default: return CC_0; // 15 and none
    }
}

uint8_t alphaCode(uint8_t sel, int cycle, bool slotC, uint8_t list[GFX_CC_MAX_INPUTS]) {
    switch (sel) {
    // Selectors 0 and 6 mean something else in slot c than in a, b and d: there they are
    // per-vertex inputs, elsewhere the previous result or zero, and one.
    case 0: return slotC ? inputNumber(list, kListLodFraction) : (cycle == 1 ? uint8_t{CC_TEXEL} : uint8_t{CC_0});
    case 1: return CC_TEXEL0;
    case 2: return CC_TEXEL1;
    case 3: case 4: case 5: return inputNumber(list, sel);
    case 6: return slotC ? inputNumber(list, kListPrimLodFraction) : uint8_t{CC_1};
    default: return CC_0;
    }
}

// A whole decimal number from 1 to 256; otherwise the default capacity.
size_t initialCapacity() {
    if (const char* v = sw::HALVO_CC_POOL_INITIAL.text()) {
        char* end = nullptr;
        const long n = std::strtol(v, &end, 10);
        // Rejects empty text and trailing characters such as "64k"; a number too large for long is
        // clamped by strtol and then fails the range test.
        if (end != v && *end == '\0' && n >= 1 && n <= 256) return static_cast<size_t>(n);
    }
    return GFX_CC_POOL_DEFAULT_CAPACITY;
}

} // namespace

// Both cycles append to the same two lists, so an input met in the first cycle keeps its number in
// the second. Changing the order of the loops or slots would renumber inputs and change ids. One
// cycle of GFX_CC_WORD_TEXTURE_ONLY without alpha gives 0x8000: CC_TEXEL0 in slot d.
GfxCombinerId gfx_cc_compute_id(uint64_t word, uint32_t opt, uint8_t inputs[2][GFX_CC_MAX_INPUTS]) {
    std::memset(inputs, 0, 2 * GFX_CC_MAX_INPUTS);
    const int cycles = (opt & SHADER_OPT_2CYC) ? 2 : 1;
    const bool alpha = (opt & SHADER_OPT_ALPHA) != 0;
    const bool k4k5 = gfx_diag_env().convert_k4k5 > 0;
    uint64_t id = 0;
    for (int cy = 0; cy < cycles; cy++) {
        Cycle c = unpack(word, cy);
        normalise(c, k4k5);
        const int base = cy * 8;
        const uint8_t colour[4] = {c.ca, c.cb, c.cc, c.cd};
        for (int s = 0; s < 4; s++)
            id |= static_cast<uint64_t>(colourCode(colour[s], cy, inputs[0], k4k5)) << (4 * (base + s));
        if (alpha) {
            const uint8_t a[4] = {c.aa, c.ab, c.ac, c.ad};
            for (int s = 0; s < 4; s++)
                id |= static_cast<uint64_t>(alphaCode(a[s], cy, s == 2, inputs[1])) << (4 * (base + 4 + s));
        }
    }
    // When no second-cycle code is CC_TEXEL, the first cycle cannot reach the output, so its low
    // 32 bits are cleared and such words share a program. The input lists stay as they are, since
    // the second cycle's codes still index them.
    if (cycles == 2) {
        bool readsFirst = false;
        for (int n = 8; n < 16; n++) readsFirst |= ((id >> (4 * n)) & 0xF) == CC_TEXEL;
        if (!readsFirst) id &= 0xFFFFFFFF00000000ull;
    }
    return id;
}

void gfx_generate_cc(GfxColorCombiner* comb, uint64_t word, uint32_t opt) {
    const bool texOnly = gfx_diag_env().tex_only > 0;
    uint8_t inputs[2][GFX_CC_MAX_INPUTS];
    const GfxCombinerId id0 = texOnly ? gfx_cc_compute_id(GFX_CC_WORD_TEXTURE_ONLY, opt & ~SHADER_OPT_2CYC, inputs)
                                      : gfx_cc_compute_id(word, opt, inputs);
    // Keeps the caller's word even when the texture-only switch replaced it for the id, because
    // the pool lookup compares against this word.
    comb->combine_word = word;
    comb->key_options = opt;
    comb->shader_id0 = id0;
    comb->shader_id1 = opt;
    GfxShaderProgram* prg = gfx_rapi && gfx_rapi->lookup_shader ? gfx_rapi->lookup_shader(id0, opt) : nullptr;
    if (!prg && gfx_rapi && gfx_rapi->create_and_load_new_shader) {
        // The new program is loaded as it is created, so the current one is unloaded first and
        // rendering_state is updated to match. A program found by lookup leaves rendering_state
        // alone.
        if (gfx_rapi->unload_shader) gfx_rapi->unload_shader(rendering_state.shader_program);
        prg = gfx_rapi->create_and_load_new_shader(id0, opt);
        rendering_state.shader_program = prg;
    }
    comb->prg = prg;
    std::memcpy(comb->shader_input_mapping, inputs, sizeof inputs);
}

// Tries the last record used, then scans the pool linearly, and builds a record only on a miss.
// Null comes back only when the very first allocation fails.
GfxColorCombiner* gfx_lookup_or_create_color_combiner(uint64_t word, uint32_t opt) {
    GfxColorCombiner* prev = gfx_color_combiner_prev;
    if (prev && prev->combine_word == word && prev->key_options == opt) return prev;
    for (size_t i = 0; i < color_combiner_pool_size; i++) {
        GfxColorCombiner* c = &color_combiner_pool[i];
        if (c->combine_word == word && c->key_options == opt) return gfx_color_combiner_prev = c;
    }
    // Building a record can switch the loaded program, so the triangles already batched must be
    // drawn before that.
    gfx_flush();
    if (color_combiner_pool_size == color_combiner_pool_capacity) {
        const size_t cap = color_combiner_pool_capacity == 0 ? initialCapacity() : color_combiner_pool_capacity * 2;
        auto* grown = static_cast<GfxColorCombiner*>(std::realloc(color_combiner_pool, cap * sizeof(GfxColorCombiner)));
        if (grown) {
            // Must run before color_combiner_pool is overwritten; once the array has moved, the
            // remembered record points into freed memory.
            if (grown != color_combiner_pool) gfx_color_combiner_prev = nullptr;
            color_combiner_pool = grown;
            color_combiner_pool_capacity = cap;
        } else if (color_combiner_pool_size == 0) {
            return nullptr;
        } else {
            // Start over in the memory already held.
            color_combiner_pool_size = 0;
            gfx_color_combiner_prev = nullptr;
        }
    }
    GfxColorCombiner* c = &color_combiner_pool[color_combiner_pool_size++];
    gfx_generate_cc(c, word, opt);
    return gfx_color_combiner_prev = c;
}

// Works on raw selectors, without normalise, so a texture named in a cancelled term still counts,
// as do alpha selectors when the alpha option is off. Selectors 8 and 9 are tested only for colour
// a, b and c, the fields wide enough to hold them.
GfxCcRawFeatures gfx_cc_id_raw_features(uint64_t word, uint32_t opt) {
    GfxCcRawFeatures f{false, false, false};
    const int cycles = (opt & SHADER_OPT_2CYC) ? 2 : 1;
    for (int cy = 0; cy < cycles; cy++) {
        const Cycle c = unpack(word, cy);
        for (uint8_t sel : {c.ca, c.cb, c.cc}) {
            if (sel == 1 || sel == 8) f.uses_texel0 = true;
            if (sel == 2 || sel == 9) f.uses_texel1 = true;
        }
        if (c.cc == 13) f.uses_lod_fraction = true;
        for (uint8_t sel : {c.cd, c.aa, c.ab, c.ac, c.ad}) {
            if (sel == 1) f.uses_texel0 = true;
            if (sel == 2) f.uses_texel1 = true;
        }
    }
    return f;
}

// Bits 0 to 2, 4, 5 and those from 15 up are ignored; the others must match exactly. 0x49d8 passes
// because bit 4 is masked out, while 0x4dd8 fails on bit 10.
bool gfx_raw_mode_has_xlu_wrap_color_on_coverage(uint32_t mode) { return (mode & 0x7fc8u) == 0x49c8u; }

// The array and its capacity are kept, so the next records are written over the old ones without a
// new allocation.
void gfx_combiner_pool_reset() {
    color_combiner_pool_size = 0;
    gfx_color_combiner_prev = nullptr;
}
