// gfx_diag_probe.h -- inside the renderer: the pixel probes around one triangle and one deferred
// translucent batch, and the framebuffer capture around textured triangles. Each reads the
// framebuffer before and after the draw and writes one line; none changes what is drawn. Also the
// triangle emitter's two diagnostic hooks, which reach every per-triangle trace and probe.
#pragma once
#include <cstddef>
#include <cstdint>

#include "renderer/gfx_emit.h"
#include "renderer/gfx_geometry.h"
#include "renderer/gfx_settex_sample.h"

struct GfxRoomXluDeferredBatch;

// What only the triangle emitter knows of a triangle's draw.
struct GfxTriDrawState {
    uint64_t cc, effcc; // combiner id derived for the triangle, and the one drawn with
    uint32_t opts;
    uint32_t blend, api_blend; // blend chosen from the render mode; blend sent to the backend
    bool depth_test, depth_upd, depth_cmp, depth_prim;
    bool fog, fog_fixed, texedge, roommtx;
    const GfxTriMetrics* metrics;
};

struct GfxTriPixelProbe {
    bool active;
    int32_t serial, frame, tri;
    int32_t target[2], fb[2], gl[2];
    bool inside;
    float bary[3];
    float screen_bbox[4];
    uint64_t cc, effcc;
    uint32_t opts, raw, effmode, omh, geom;
    const void* cmd;
    int32_t drawclass;
    int32_t dl_room;
    const char* dl;
    GfxRectDiagState rect;
    uint32_t blend, api_blend;
    bool depth_test, depth_upd, depth_cmp, depth_prim;
    uint16_t zraw;
    bool fog, fog_fixed, texedge, roommtx, sky;
    bool settex;
    int32_t texnum, wh[2];
    uint8_t pre[3];
};

// The triangle probe's record (its settex flag unused) and what the CPU model predicts at the pixel.
struct GfxSettexPixelProbe {
    GfxTriPixelProbe tri;
    bool src_valid;
    bool sample_valid[2];
    uint8_t lod;
    GfxSettexSample sample[2];
    uint8_t shade[4], fog[4];
    uint8_t comb[3][4], frag[3][4]; // nearest, bilinear, three-point texels
};

struct GfxRoomXluDeferPixelProbe {
    bool active, inside_bbox;
    int32_t serial, frame;
    size_t batch, batches;
    int32_t target[2], fb[2], gl[2];
    int32_t drawclass, room;
    const void* cmd;
    uint32_t batch_serial;
    size_t tris, len, stride;
    float key;
    uint64_t cc;
    uint32_t raw, effmode, omh;
    uint8_t depth; // bit 0 test, 1 update, 2 compare, 3 primitive depth, 4-5 the depth mode
    uint32_t blend;
    float screen_bbox[4];
    uint8_t pre[3];
};

struct GfxSettexFbCapture {
    bool active;
    int32_t serial, frame, tri;
    int32_t rect[4], gl_rect[4];
    int32_t texnum, wh[2];
    float screen_bbox[4];
    uint64_t cc;
    uint8_t* pre; // width x height x 3, rows bottom-up; owned from begin to finish
};

// Triangle probe.
bool gfx_trace_tri_pixel_enabled(uint64_t effcc);
// Barycentric weights of a logical-screen point against the triangle's projected corners, and the
// triangle's logical-screen box (left, top, right, bottom); true when the point lies inside.
bool gfx_settex_pixel_probe_barycentric(const GfxTriMetrics* metrics, float px, float py, float weights[3],
                                        float screen_bbox[4]);
// Records the triangle, and when it covers the target (or inside-only is off) flushes and reads the
// pixel before the draw; true when the probe is active and waits for its finish.
bool gfx_tri_pixel_probe_arm(GfxTriPixelProbe* p, const GfxTriDrawState& s);
void gfx_tri_pixel_probe_finish(GfxTriPixelProbe* p);
void gfx_tri_pixel_probe_log_failure(const char* status, const GfxTriPixelProbe* p);

// Textured-triangle probe, asked only while a texture is bound by number. Populate fills the CPU
// side after a successful arming; finish reads the pixel after the draw and writes the line.
bool gfx_trace_settex_pixel_enabled(uint64_t cc);
bool gfx_settex_pixel_probe_arm(GfxSettexPixelProbe* p, const GfxTriDrawState& s);
void gfx_settex_pixel_probe_populate_source(GfxSettexPixelProbe* p, const GfxColorCombiner* comb,
                                            const GfxLoadedVertex* const v[3], const GfxUnitDims dims[2],
                                            const bool used[2], uint32_t blend, bool fog, bool roommtx,
                                            bool fog_fixed, uint8_t lod);
void gfx_settex_pixel_probe_finish(GfxSettexPixelProbe* p);
void gfx_settex_pixel_probe_log_failure(const char* status, const GfxSettexPixelProbe* p);

// Deferred translucency probe: draws the batch itself when it probes it (true), else leaves the
// drawing to the caller (false).
bool gfx_room_xlu_defer_pixel_probe_draw(GfxRoomXluDeferredBatch* b, size_t index, size_t count);
void gfx_room_xlu_defer_pixel_probe_log_failure(const char* status, const GfxRoomXluDeferPixelProbe* p);

// Capture.
bool gfx_settex_fb_capture_begin(GfxSettexFbCapture* c, uint64_t cc, const GfxTriMetrics* metrics);
void gfx_settex_fb_capture_finish(GfxSettexFbCapture* c);
void gfx_settex_fb_capture_log_read_failure(const char* status, const GfxSettexFbCapture* c);
// The capture's switch is on (read once per registry generation, announced when first found on).
bool gfx_settex_fb_capture_on();
void gfx_settex_fb_capture_reset();

// Whether either triangle-level probe could arm (one cached test when both are off).
bool gfx_tri_probes_wanted();

// ---- The emitter's diagnostic hooks ----

// What the emitter decided for one triangle, as its traces and probes read it (the rest they read
// from the renderer's state, which the draw leaves as it found it until the vertices are written).
struct GfxEmitDiagDraw {
    const GfxLoadedVertex* v[3]; // as drawn: the tint's flat copies when tinted
    const GfxTriMetrics* metrics; // may be null
    uint8_t from_clipper, clip_reasons;
    int32_t room; // the room list holding the command (-1, null, 0 outside every room list)
    const char* room_list;
    uint32_t room_offset;
    const GfxColorCombiner* comb;
    uint64_t cc_word; // the combine word as the blend stage chose it, before a tint
    uint32_t opts;
    uint32_t blend_chosen, blend_sent; // from the render mode; as sent to the backend after the experiments
    bool blend, texedge, sortable, water;
    bool depth_test, depth_write, fog, fog_alpha_from_color;
    bool tex_used[2];
    const GfxUnitDims* dims; // both units
    uint8_t lod, inputs;
    bool settex_endpoint, allow_fp, cc_lod;
};

// Whether any probe, trace or tint the emitter serves is on: the draw's one test. Each is read from
// the switch rows and cells its own call reads (a reader that announces itself counts as on while its
// cells are unread, so the announcement comes where it always did).
bool gfx_diag_any_active();
// Before the vertices are written, with the program, blend and textures bound: the render-mode note,
// the material and effect lines, and the pixel probes' arming (which reads the framebuffer before
// the draw).
void gfx_diag_emit_before_draw(const GfxEmitDiagDraw& d);
// After the triangle is in the batch: the class boxes and blend audit, and, when a probe armed, the
// draw at once and the probes' reads after it.
void gfx_diag_emit_after_draw(const GfxEmitDiagDraw& d);
// Cells, budgets and serials unread again (part of the diagnostics' reset).
void gfx_diag_probe_reset();

// Shared by the probes: the logical frame size (320 x 240 when the video record gives less than 1),
// and a logical pixel mapped to the framebuffer (origin top-left, clamped) and to read-back
// coordinates (origin bottom-left); false when the framebuffer is empty.
void gfx_diag_logical_size(float* w, float* h);
// An NDC box on the logical screen: left, top, right, bottom.
void gfx_diag_logical_box(float min_x, float min_y, float max_x, float max_y, float out[4]);
// A switch's text as the announcements show it: `def` when unset or empty.
inline const char* gfx_diag_shown(const char* text, const char* def) { return text && *text ? text : def; }
bool gfx_diag_map_target(int32_t x, int32_t y, int32_t fb[2], int32_t gl[2]);
// Names in the probe lines.
const char* gfx_diag_draw_class_name(int32_t cls);
const char* gfx_diag_blend_name(uint32_t code);
const char* gfx_diag_zmode_name(uint32_t zraw);
// Coverage destination of a render-mode word (bits 8-9).
const char* gfx_diag_cvg_name(uint32_t raw);
