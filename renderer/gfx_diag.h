// gfx_diag.h -- the renderer's diagnostics, as the vertex and triangle stages call them: vertex
// provenance and colour tally, the room list holding a command, skipped and rejected triangles, the
// accepted-triangle trace, the frame-level diagnostics of a run and the texture dumps.
#pragma once
#include <cstddef>
#include <cstdint>

#include "renderer/gfx_geometry.h"

// The diagnostic switches: groups read once into cells on first use (again only when the switch
// registry's readings change), their announcements on stdout, and the gates read by their own calls.
// Flags are -1 until read, then 0 or 1.
struct GfxDiagRange {
    int32_t on;
    uint64_t lo, hi;
    bool holds(uint64_t v) const { return on > 0 && v >= lo && v <= hi; }
};
struct GfxDiagRoomRange {
    int32_t on;
    int32_t room;
    uint64_t lo, hi;
    bool holds(int32_t r, uint64_t v) const { return on > 0 && r == room && v >= lo && v <= hi; }
};

// Room-list kinds of the skip and tint choices (bit 1 primary, bit 2 secondary).
enum : int32_t { GFX_DIAG_DL_NONE = 0, GFX_DIAG_DL_PRIMARY = 1, GFX_DIAG_DL_SECONDARY = 2, GFX_DIAG_DL_ALL = 3 };

struct GfxDiagEnv {
    // Rendering overrides.
    int32_t fog_linear_depth, tex_only, force_point_filter, force_linear_filter, force_room_point_filter;
    int32_t no_ostra_filter, no_shader_clamp, no_shader_tile_mask, convert_k4k5, wireframe, log_frame;
    int32_t keep_eye_cc, swap_ia8_nibbles, settex_mirror_tex1, no_settex_linearize;
    int32_t lod_fraction; // -1: no override
    float shade_scale;
    int32_t clear_override;
    uint8_t clear_rgba[4];
    const char* ia8_swap_spec;
    const char* dump_settex_spec; // null: no SETTEX dumps

    // Traces the reader turns on.
    int32_t trace_frame;
    int32_t trace_shards, shards_after_frame, critical_room_shard_log;
    int32_t trace_fog_tris, fog_after_frame;
    int32_t trace_tri_rejects, tri_rejects_after_frame, tri_rejects_room;
    int32_t trace_guard_tris, trace_guard_pathology, trace_texrect, trace_eye_bind;
    int32_t displaycast_materials, displaycast_all, displaycast_after_frame, displaycast_budget;
    int32_t texgen_materials, texgen_logo, texgen_after_frame, texgen_budget;
    const char* texgen_effect;
    int32_t glass_coverage, glass_coverage_after_frame, glass_coverage_budget;

    // Focus, skip, only and tint selections.
    GfxDiagRange debug_cmd, skip_cmd, only_cmd, skip_raw_mode, tint_raw_mode, skip_tex, tint_tex;
    GfxDiagRoomRange debug_room_cmd, debug_room_mode;
    GfxDiagRoomRange skip_room_cmd, only_room_cmd, tint_room_cmd, skip_room_mode, only_room_mode, tint_room_mode;
    int32_t debug_dl_room; // -1: none
    int32_t skip_room_dl, tint_room_dl;
    int32_t skip_sky, tint_sky;
    uint8_t tint_rgba[4];
    int32_t any_skip, any_tint; // so a triangle with nothing chosen pays one test
};
extern GfxDiagEnv g_diag_env;
// "Fog never enabled", and the mark that the cells have been read (-1 until then).
extern int32_t g_diag_no_fog;

// One line on stderr, newline added, flushed at once so a crash loses none.
void gfx_diag_err_line(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Reads the cells and announces them unless they are read already (cheap to call per triangle).
void gfx_check_diag_env();
// Cells and gates unread again (part of gfx_reset).
void gfx_diag_env_reset();
inline const GfxDiagEnv& gfx_diag_env() {
    gfx_check_diag_env();
    return g_diag_env;
}

// Syntaxes shared by the switches. Numbers are decimal, 0x hex or leading-0 octal.
// "a" or "a:b" with nothing after; bounds stored ascending.
bool gfx_parse_addr_range(const char* text, uint64_t* lo, uint64_t* hi);
// "room:a[:b]" with a room of 0 or more.
bool gfx_parse_room_range(const char* text, int32_t* room, uint64_t* lo, uint64_t* hi);
// "r,g,b[,a]" of bytes; out written only on success.
bool gfx_parse_rgba(const char* text, uint8_t out[4]);
// Number lists: items "n", "a:b" or "a-b" (either order), "*..." for all, separated by commas and blanks.
bool gfx_diag_u64_matches_list(const char* list, uint64_t key);
// As above, ';' also ends an item.
bool gfx_diag_texture_key_matches_list(const char* list, uint64_t key);
bool gfx_diag_texturenum_matches_list(const char* list, int32_t number);
// Items "WxH" (either case of x) or "*".
bool gfx_diag_size_matches_list(const char* list, int32_t width, int32_t height);
// Unset, empty or "0": nothing; "1" or "*": everything; else a number list.
bool gfx_diag_spec_matches(const char* spec, uint64_t key);
// "primary", "secondary" or "all"; anything else GFX_DIAG_DL_NONE.
int32_t gfx_diag_room_dl_kind(const char* text);

// Focus of the triangle lines: command range, list room, or offset inside a room list.
bool gfx_diag_focus_matches(const void* cmd, int32_t room);
// Whether any focus selection is set (one test for the triangles' focus lines).
bool gfx_diag_focus_on();

// Whether the emitter draws the current triangle in the tint colour (written to rgba when so).
bool gfx_diag_triangle_tinted(uint8_t rgba[4]);

// Gates read on first use by their own calls.
enum : int32_t { GFX_IA8_MODE_DEFAULT = 0, GFX_IA8_MODE_RGB_FROM_ALPHA = 1, GFX_IA8_MODE_ALPHA_FROM_INTENSITY = 2,
                 GFX_IA8_MODE_SWAP = 3 };
void gfx_diag_ia8_channel_mode_load();
// The IA8 channel mode that applies to a texture key (GFX_IA8_MODE_DEFAULT when none).
int32_t gfx_diag_ia8_channel_mode_for(uint64_t key);
float gfx_diag_room_alpha_env_scale();
bool gfx_trace_settex_material_cc_verts_enabled();
bool gfx_trace_settex_material_cc_samples_enabled();
bool gfx_diag_xlu_zlu_cvg_memory_blend_cc_enabled(uint64_t combiner_id);
bool gfx_diag_xlu_zlu_memory_blend_cc_enabled(uint64_t combiner_id);
bool gfx_diag_xlu_coverage_stencil_cc_enabled(uint64_t combiner_id);
bool gfx_diag_xlu_coverage_a2c_enabled(uint32_t raw_render_mode);
// Whether any of the four experiments is on (each announces itself on its first reading).
bool gfx_diag_xlu_experiments_on();
bool gfx_critical_room_shard_logging_enabled();
bool gfx_guard_tri_trace_slot();
// The three texture-import traces, read in one step.
bool gfx_trace_text_tex_enabled();
// The text-texture trace is on and the imported bytes lie inside one of the two loaded fonts.
bool gfx_trace_text_tex_active(uintptr_t src_addr);
bool gfx_trace_tex_pipeline_enabled();
bool gfx_trace_tex_bytes_enabled();

// Diagnostics.
// True when any trace needs vertex provenance.
bool gfx_trace_vtx_source_enabled();
// Frame 1's vertex colours for the frame log (HALVO_LOG_FRAME).
void gfx_diag_tally_vertex_color(uint8_t r, uint8_t g, uint8_t b, uint8_t a);
// The room list holding the command: room number, list kind ("primary" or "secondary") and byte
// offset; false (room -1, kind null) when the command lies in no room list.
bool gfx_diag_room_cmd_offset(const void* cmd, int32_t* room, const char** kind, uint32_t* offset);
bool gfx_diag_triangle_skipped(const GfxLoadedVertex* v1, const GfxLoadedVertex* v2, const GfxLoadedVertex* v3);

// ---- Effect traces ----

// Both walkers, per command, once g_diag_current_cmd_addr is the command: one line when the command
// runs under an effect label; true when a line was written.
bool gfx_effect_cmd_trace(uint32_t opcode, uint64_t w0, uint64_t w1);
// Whether a triangle line may be written (the line is then counted); its label ("unlabeled" for a
// triangle outside every effect when that fallback is on).
bool gfx_effect_tri_trace_should_log(const char** label);
void gfx_effect_tri_trace_reject(const char* reason, const GfxLoadedVertex* v0, const GfxLoadedVertex* v1,
                                 const GfxLoadedVertex* v2, const GfxTriMetrics* metrics, uint8_t ndc_valid,
                                 uint8_t cpu_clip, uint32_t reason_bits);
// The matrix and vertex-provenance lines after a triangle line; `reason` null prints "-".
void gfx_effect_tri_trace_transform_context(const char* event, const char* label, const char* reason,
                                            const GfxLoadedVertex* v0, const GfxLoadedVertex* v1,
                                            const GfxLoadedVertex* v2);
// Glass-shard piece and vertex slot of a source vertex address; -1 and -1 outside the shard pool.
void gfx_effect_shard_piece_slot(uintptr_t src_addr, int32_t* piece, int32_t* slot);
// Cells unread again (part of the diagnostics' reset).
void gfx_diag_effect_reset();
// ---- Frame trace, screenshot series, blend audit, draw-class summaries ----

// One line of the frame trace file, indented two blanks per dl_depth; nothing unless the traced
// frame is running.
void trace_log(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// Whether the frame trace file is open (callers skip building their arguments otherwise).
bool gfx_frame_trace_open();
// Start of a display-list run (after the frame number moved): draw-class records, blend-audit
// switches, vertex-colour statistics on frame 1, the frame trace file for its frame.
void gfx_diag_frame_begin(const void* root);
// At frame start, with HALVO_EFFECT_RANGE_TRACE: the effect ranges the walk will execute under.
void gfx_diag_effect_ranges_begin();
// After the frame's last flush, with HALVO_SHADOW_RING_DIAG: the sun-shadow caster ring's counts.
void gfx_diag_shadow_ring_line();
// After the deferred translucent batches: the screenshot series.
void gfx_diag_screenshot_series_capture_if_due();
// End of the run: the frame trace's summary and close, the blend audit's interval dump, the frame
// log's colour lines and the draw-class lines.
void gfx_diag_frame_end();
// Per emitted triangle, whatever is switched on: the frame's counts (all, by class, outside the sky).
void gfx_diag_count_emitted_triangle();
// Whether the class boxes or the blend audit note this frame's triangles (set at the frame's start).
bool gfx_diag_triangle_notes_on();
// Per emitted triangle while they are on: its class box and the blend audit.
void gfx_diag_note_emitted_triangle(const GfxTriMetrics* metrics, uint32_t raw_mode, uint32_t effective_mode,
                                    uint32_t geometry_mode, uint32_t blend_class, bool fog, bool texture_edge);
void blend_audit_dump();
void gfx_drawclass_bbox_trace_one(int draw_class);
// The frame trace, series, audit and class records forgotten (part of the diagnostics' reset).
void gfx_diag_frame_reset();
// "P6" of a read-back whose rows run bottom-up, written whole through the atomic writer, top row
// first; false when it could not be written.
bool gfx_diag_write_ppm_bottom_up(const char* path, const uint8_t* rgb, int32_t width, int32_t height);

// ---- Texture dumps and byte traces ----

// What a dump reads of the load a texture was converted from.
struct GfxTexDumpSource {
    uint64_t key, source_key;
    uintptr_t addr;
    uint32_t raw_size, raw_line, raw_full_line;
    uint32_t decode_size, decode_line, decode_full_line; // 0: the raw value
    uint32_t source_bytes; // bytes readable from addr (the source file never reads beyond)
    bool has_levels;
};
bool gfx_diag_dump_loaded_texture_enabled(uint64_t key);
void gfx_diag_dump_loaded_texture(const char* stage, const GfxTexDumpSource& src, int slot, int tile_desc,
                                  uint32_t fmt, uint32_t siz, const uint8_t* rgba, int width, int height);
void gfx_diag_write_rgba_texture_dump(const char* ppm_path, const char* pgm_path, const uint8_t* rgba, int width,
                                      int height);
// The dump table forgotten (part of the diagnostics' reset).
void gfx_diag_texdump_reset();
// Frames the byte trace covers.
bool gfx_trace_texture_bytes_window();
// A tile descriptor above 7 means none: the slot is then taken as given.
void gfx_trace_texture_bytes(const char* stage, int slot, int tile_desc);
// One line for a load or import whose source lies inside one of the two fonts ("loadblock",
// "import_i4", "import_i8", "import_i8_font"); a descriptor above 7 prints zeros for its fields.
struct GfxTmemLoad;
void gfx_trace_text_tex_import(const char* stage, int tile, int tile_desc, const GfxTmemLoad& load);

// The sky-preparation pixel probe, called at each named step of preparing and drawing sky triangles.
void gfx_trace_sky_prep_pixel_event(const char* event);
// The probe's cells and before-and-after memory forgotten (part of the diagnostics' reset).
void gfx_diag_sky_reset();

// ---- Triangle lines ----
// Each line goes to stderr, flushed; per-frame budgets restart when g_frame_count_diag changes.

// A rejected triangle (reason such as "clip_rej" or "cull_back"), under the reject switches.
void gfx_log_tri_reject(const char* reason, const GfxLoadedVertex* v1, const GfxLoadedVertex* v2,
                        const GfxLoadedVertex* v3);

// A triangle of a guard's list, within the guard-triangle grant (gfx_guard_tri_trace_slot). `cross_bits`
// are the float's bits, printed only when `cross_valid`.
void gfx_trace_guard_tri(const char* event, const GfxLoadedVertex* v1, const GfxLoadedVertex* v2,
                         const GfxLoadedVertex* v3, const GfxTriMetrics* metrics, bool metrics_valid,
                         uint32_t cross_bits, bool cross_valid);
// The pathology flags of a guard triangle (0x01 mixed w ... 0x40 rejection bits).
uint8_t gfx_guard_pathology_flags(const GfxLoadedVertex* v1, const GfxLoadedVertex* v2, const GfxLoadedVertex* v3,
                                  const GfxTriMetrics* metrics, bool metrics_valid);
// Events "preclip", "emit" and "emit_clipped"; i1..i3 are the command's vertex indices.
void gfx_trace_guard_pathology(const char* event, const GfxLoadedVertex* v1, const GfxLoadedVertex* v2,
                               const GfxLoadedVertex* v3, const GfxTriMetrics* metrics, bool metrics_valid,
                               uint8_t i1, uint8_t i2, uint8_t i3);
void gfx_log_guard_vertex_provenance(const char* label, uint32_t index, const GfxLoadedVertex* v);

// One decision about a triangle in focus ("GFX-FOCUS-EMIT" and its kin); `dl` null prints "?".
void gfx_diag_log_focus_event(const char* event, const void* cmd, int32_t room, const char* dl, bool cpu_clip,
                              uint32_t reasons, uint32_t raw, uint32_t eff, const GfxLoadedVertex* v1,
                              const GfxLoadedVertex* v2, const GfxLoadedVertex* v3, const GfxTriMetrics* metrics);

// What the emitter decided for a triangle it draws, as the render-mode note prints it.
struct GfxZluModeNote {
    uint64_t cc, effcc;
    uint32_t opts;
    int32_t tex_used[2];
    bool blend;
    uint32_t api_blend;
    uint32_t zlu_mem; // 1 colour, 2 coverage
    bool room_cvg, water_suppress, room_sort;
    const char* room_cvg_reason;
    bool alpha, fog, texedge, noise;
    bool depth_test, depth_upd, depth_cmp, depth_prim;
    bool roommtx;
    int32_t dl_room;
    const char* dl;
    bool offset_found;
    uint32_t offset;
    const GfxTriMetrics* metrics; // may be null
};
void gfx_trace_zlu_render_mode_note(const GfxZluModeNote& note);
// The note budget's size is read again from its switch (part of the diagnostics' reset).
void gfx_diag_tri_reset();

// Where a display-list address lives: "?", "weapon", "guard", "qzo", "pc_dynamic", "pc_vtx",
// "pc_extra", "pc_static" or "unknown".
const char* gfx_diag_dl_domain_name(const void* addr);
// The two words of the command at `cmd`: "be" from a console region, "host" (low halves) from PC
// list data; "none" and false elsewhere, or with too few bytes left.
bool gfx_loaded_vertex_cmd_words(const void* cmd, uint32_t* w0, uint32_t* w1, const char** kind);
