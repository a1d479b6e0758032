// gfx_backend_recording.cpp -- the recording backend.
#include "renderer/gfx_backend_recording.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {

// Entries at or past the call count keep whatever an earlier recording left there, because a reset
// only rewinds the count. Readers must stop at the smaller of s_count and the capacity.
std::array<GfxRecCall, GFX_REC_CAPACITY> s_calls;
size_t s_count = 0;
GfxRecordingAnswers s_answers;
// Held by pointer, so the address rCreate returns stays the same when the vector grows.
std::vector<std::unique_ptr<GfxShaderProgram>> s_programs;
// Numbering starts at 1, which keeps 0 free to stand for no texture in saved rendering states.
uint32_t s_nextTexture = 1;

// The list may hold at most six values, the size of args; set_depth_mode, the widest call here,
// passes five. Slots beyond nargs are left as they were, so only the first nargs mean anything.
void rec(GfxRecSlot slot, std::initializer_list<int64_t> args) {
    if (s_count < GFX_REC_CAPACITY) {
        GfxRecCall& c = s_calls[s_count];
        c.slot = slot;
        c.nargs = static_cast<uint8_t>(args.size());
        size_t i = 0;
        for (int64_t a : args) c.args[i++] = a;
    }
    // Counts on past the capacity, so gfx_recording_count can exceed the number of calls that can
    // be read back.
    s_count++;
}

// The address serves as an identity to compare; what it pointed at is not kept.
int64_t ptrArg(const void* p) { return static_cast<int64_t>(reinterpret_cast<uintptr_t>(p)); }

bool rZ() {
    rec(GfxRecSlot::z_is_from_0_to_1, {});
    return s_answers.z_is_from_0_to_1;
}
void rUnload(GfxShaderProgram* p) { rec(GfxRecSlot::unload_shader, {ptrArg(p)}); }
void rLoad(GfxShaderProgram* p) { rec(GfxRecSlot::load_shader, {ptrArg(p)}); }
GfxShaderProgram* rCreate(uint64_t id0, uint32_t id1) {
    // The 64-bit id is stored as signed, so one with its top bit set prints as a negative number:
    // all ones becomes -1.
    rec(GfxRecSlot::create_and_load_new_shader, {static_cast<int64_t>(id0), id1});
    auto p = std::make_unique<GfxShaderProgram>();
    p->id0 = id0;
    p->id1 = id1;
    // The answers are copied when the program is made; changing them later affects only programs
    // created afterwards.
    p->num_inputs = s_answers.program_inputs;
    p->used_textures[0] = s_answers.program_textures[0];
    p->used_textures[1] = s_answers.program_textures[1];
    s_programs.push_back(std::move(p));
    return s_programs.back().get();
}
GfxShaderProgram* rLookup(uint64_t id0, uint32_t id1) {
    rec(GfxRecSlot::lookup_shader, {static_cast<int64_t>(id0), id1});
    // Creation does not check for duplicates, so if a pair of ids was created twice the older
    // program is found.
    for (auto& p : s_programs)
        if (p->id0 == id0 && p->id1 == id1) return p.get();
    return nullptr;
}
void rInfo(GfxShaderProgram* p, uint8_t* n, bool used[2]) {
    rec(GfxRecSlot::shader_get_info, {ptrArg(p)});
    // A null program is still recorded, but the outputs stay untouched.
    if (!p) return;
    if (n) *n = p->num_inputs;
    if (used) {
        used[0] = p->used_textures[0];
        used[1] = p->used_textures[1];
    }
}
uint32_t rNewTex() {
    rec(GfxRecSlot::new_texture, {});
    return s_nextTexture++;
}
void rDelTex(uint32_t id) { rec(GfxRecSlot::delete_texture, {id}); }
void rSelTex(int unit, uint32_t id) { rec(GfxRecSlot::select_texture, {unit, id}); }
bool rUpload(const uint8_t* px, int w, int h) {
    rec(GfxRecSlot::upload_texture, {ptrArg(px), w, h});
    return s_answers.upload_ok;
}
void rSampler(int unit, bool lin, uint32_t s, uint32_t t) { rec(GfxRecSlot::set_sampler_parameters, {unit, lin, s, t}); }
void rDepth(bool test, bool write, bool cmp, bool ign, uint16_t z) {
    rec(GfxRecSlot::set_depth_mode, {test, write, cmp, ign, z});
}
void rViewport(int x, int y, int w, int h) { rec(GfxRecSlot::set_viewport, {x, y, w, h}); }
void rScissor(int x, int y, int w, int h) { rec(GfxRecSlot::set_scissor, {x, y, w, h}); }
void rBlend(uint32_t m) { rec(GfxRecSlot::set_blend_mode, {m}); }
// Only the float and triangle counts are recorded; the vertices themselves are ignored.
void rDraw(float*, size_t n, size_t tris) {
    rec(GfxRecSlot::draw_triangles, {static_cast<int64_t>(n), static_cast<int64_t>(tris)});
}
bool rRead(int x, int y, int w, int h, uint8_t* out) {
    rec(GfxRecSlot::read_framebuffer_rgb, {x, y, w, h});
    // A refused read leaves the output buffer unwritten, though the call has already been
    // recorded.
    if (w < 1 || h < 1 || !out || !s_answers.read_ok) return false;
    for (int row = 0; row < h; row++) {
        for (int col = 0; col < w; col++) {
            const int sx = x + col, sy = y + row;
            // Output rows are tightly packed at 3 bytes a pixel: with w = 4, row 1 and column 2
            // start at byte (4 + 2) * 3 = 18.
            uint8_t* d = out + (static_cast<size_t>(row) * w + col) * 3;
            // Pixels beyond the picture's width or height come out black, and so does the whole
            // read when fb_rgb holds fewer bytes than fb_w * fb_h * 3.
            if (sx < s_answers.fb_w && sy < s_answers.fb_h &&
                s_answers.fb_rgb.size() >= static_cast<size_t>(s_answers.fb_w) * s_answers.fb_h * 3) {
                std::memcpy(d, &s_answers.fb_rgb[(static_cast<size_t>(sy) * s_answers.fb_w + sx) * 3], 3);
            } else {
                d[0] = d[1] = d[2] = 0;
            }
        }
    }
    return true;
}
void rInit() {
    rec(GfxRecSlot::init, {});
    // The answer is published only here, so a test has to set depth_clamp before init runs.
    g_depth_clamp_enabled = s_answers.depth_clamp;
}
void rResize() { rec(GfxRecSlot::on_resize, {}); }
void rStart() { rec(GfxRecSlot::start_frame, {}); }
void rEnd() { rec(GfxRecSlot::end_frame, {}); }
void rFinish() { rec(GfxRecSlot::finish_render, {}); }
void rMesh(const GfxDecorMesh* m) { rec(GfxRecSlot::draw_modern_mesh, {ptrArg(m)}); }
// Recorded as 0..255 per channel.
void rClear(float r, float g, float b) {
    // Rounds to nearest without clamping: 0.5 gives 127.5 and is recorded as 128, while 2.0 is
    // recorded as 510.
    auto byte = [](float v) { return static_cast<int64_t>(std::lround(v * 255.0f)); };
    rec(GfxRecSlot::set_clear_color, {byte(r), byte(g), byte(b)});
}
// The size queries are answers, not calls a frame makes, so they are not recorded.
int rMaxDim() { return s_answers.max_offscreen_dim; }
bool rDrawable(int* w, int* h) { return gfx_recording_drawable_size(w, h); }
// No texture keeps its pixels here: a read-back is recorded and fails.
bool rReadTexture(uint32_t id, int w, int h, uint8_t*) {
    rec(GfxRecSlot::read_texture_rgba, {id, w, h});
    return false;
}

} // namespace

// Filled by position, so the order must match GfxBackendApi. Neighbours with the same signature,
// such as set_viewport and set_scissor, would swap without a compile error.
GfxBackendApi gfx_recording_api = {
    rZ, rUnload, rLoad, rCreate, rLookup, rInfo, rNewTex, rDelTex, rSelTex, rUpload, rSampler, rDepth,
    rViewport, rScissor, rBlend, rDraw, rRead, rInit, rResize, rStart, rEnd, rFinish, rMesh, rClear, rMaxDim,
    rDrawable, rReadTexture,
};

void gfx_recording_reset() {
    s_count = 0;
    s_answers = GfxRecordingAnswers{};
    // Destroys the programs, so pointers obtained from create or lookup before the reset must no
    // longer be used.
    s_programs.clear();
    s_nextTexture = 1;
}

// Answers and texture numbering also carry on, so ids stay distinct across the frames of one test.
void gfx_recording_forget_calls() { s_count = 0; }

// This is the live struct, so a change takes effect at the next query without any further call.
GfxRecordingAnswers& gfx_recording_answers() { return s_answers; }
size_t gfx_recording_count() { return s_count; }
const GfxRecCall* gfx_recording_calls() { return s_calls.data(); }

const char* gfx_rec_slot_name(GfxRecSlot slot) {
    // Indexed by the enum value, so the names must stay in the order of GfxRecSlot; a new slot
    // needs its name at the same position.
    static const char* const names[] = {
        "z_is_from_0_to_1", "unload_shader", "load_shader", "create_and_load_new_shader", "lookup_shader",
        "shader_get_info", "new_texture", "delete_texture", "select_texture", "upload_texture",
        "set_sampler_parameters", "set_depth_mode", "set_viewport", "set_scissor", "set_blend_mode",
        "draw_triangles", "read_framebuffer_rgb", "init", "on_resize", "start_frame", "end_frame",
        "finish_render", "draw_modern_mesh", "set_clear_color", "read_texture_rgba",
    };
    return names[static_cast<size_t>(slot)];
}

static std::string callText(const GfxRecCall& c) {
    std::string s = gfx_rec_slot_name(c.slot);
    s += '(';
    for (int i = 0; i < c.nargs; i++) {
        if (i) s += ',';
        s += std::to_string(c.args[i]);
    }
    s += ')';
    return s;
}

std::vector<std::string> gfx_recording_texts() {
    std::vector<std::string> out;
    // The count includes calls that were not kept, so it is cut to the capacity before indexing.
    const size_t kept = s_count < GFX_REC_CAPACITY ? s_count : GFX_REC_CAPACITY;
    for (size_t i = 0; i < kept; i++) out.push_back(callText(s_calls[i]));
    return out;
}

std::vector<std::string> gfx_recording_texts(GfxRecSlot only) {
    std::vector<std::string> out;
    const size_t kept = s_count < GFX_REC_CAPACITY ? s_count : GFX_REC_CAPACITY;
    for (size_t i = 0; i < kept; i++)
        if (s_calls[i].slot == only) out.push_back(callText(s_calls[i]));
    return out;
}

bool gfx_recording_drawable_size(int* w, int* h) {
    // On false the two outputs are left unwritten.
    if (s_answers.drawable_w < 1 || s_answers.drawable_h < 1) return false;
    *w = s_answers.drawable_w;
    *h = s_answers.drawable_h;
    return true;
}
