// gfx_diag_frame.cpp -- frame-level diagnostics of a display-list run: the frame trace file, the
// screenshot series, the blend audit, the draw-class summaries and frame 1's vertex colours.
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/env/switches.h"
#include "platform/fs/atomic_file.h"
#include "platform/fs/run_outputs.h"
#include "renderer/gfx_backend_api.h"
#include "renderer/gfx_batch.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_emit.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_settex.h"
#include "renderer/gfx_sky.h"
#include "renderer/gfx_state.h"

namespace {

// ---- Frame trace ----

constexpr const char* kFrameTracePath = "frame_trace.log";
// A runaway frame stops growing the trace here rather than taking the machine's memory.
constexpr size_t kFrameTraceMaxBytes = size_t(64) << 20;

// The traced frame's text, kept in memory and written whole at the end of the frame, so a frame that
// never ends leaves no half file.
bool g_trace_file = false;
std::string s_traceText;
// Kept apart from the running counter so that the closing banner carries the same number as the
// opening one; -1 while no frame has been traced since a reset.
int32_t s_traceFrame = -1;

// Starts the trace only on the frame whose number equals trace_frame; a negative setting turns it
// off. Clearing the text first means that a second pass over the same frame number starts afresh.
void traceOpen(const void* root) {
    const int32_t want = gfx_diag_env().trace_frame;
    if (want < 0 || g_frame_count_diag != want) return;
    g_trace_file = true;
    s_traceFrame = g_frame_count_diag;
    s_traceText.clear();
    char line[96];
    std::snprintf(line, sizeof line, "=== FRAME %d TRACE ===\nDL root @%p\n", s_traceFrame, root);
    s_traceText += line;
}

// The closing state is appended straight to the text instead of through trace_log, so it is not
// indented and still gets in when the trace has reached its size limit.
void traceClose() {
    if (!g_trace_file) return;
    char line[256];
    std::snprintf(line, sizeof line, "\n=== END FRAME %d: %d triangles ===\n", s_traceFrame, g_tri_count_diag);
    s_traceText += line;
    std::snprintf(line, sizeof line, "fog_color=(%d,%d,%d) fog_mul=%d fog_off=%d\n", zlu.fog_color.r, zlu.fog_color.g,
                  zlu.fog_color.b, zcu.fog_mul, zcu.fog_off);
    s_traceText += line;
    std::snprintf(line, sizeof line, "env_color=(%d,%d,%d,%d) prim_color=(%d,%d,%d,%d)\n", zlu.env_color.r,
                  zlu.env_color.g, zlu.env_color.b, zlu.env_color.a, zlu.prim_color.r, zlu.prim_color.g,
                  zlu.prim_color.b, zlu.prim_color.a);
    s_traceText += line;
    std::snprintf(line, sizeof line, "settex_active=%d combine=0x%016llX\n", settex_active ? 1 : 0,
                  static_cast<unsigned long long>(zlu.combine_mode));
    s_traceText += line;
    // Closed before the write, so the trace ends here whether or not the file can be written.
    g_trace_file = false;
    const bool ok = platformWriteFileAtomic(kFrameTracePath, s_traceText.data(), s_traceText.size(), nullptr);
    s_traceText.clear();
    // clear() alone keeps the capacity, which can be tens of megabytes after a long frame; this
    // asks for it to be given back.
    s_traceText.shrink_to_fit();
    if (!ok) return;
    std::printf("[tolvex] Frame trace written to frame_trace.log (%d tris)\n", g_tri_count_diag);
    std::fflush(stdout);
}

// ---- Frame log: frame 1's vertex colours ----

struct ColorStats {
    // zero and max255 look at red, green and blue only, so a transparent black still counts as
    // zero.
    int32_t zero, max255, total;
    // Histogram of the brightest channel, 32 levels to a bucket.
    int32_t buckets[8];
    uint8_t samples[10][4];
    int32_t sampleCount;
};
ColorStats s_colors;

// Frame 1 is the one frame whose tally starts from zero in gfx_diag_frame_begin, so its figures
// cover that frame alone.
void colorLines() {
    if (gfx_diag_env().log_frame <= 0 || g_frame_count_diag != 1) return;
    const ColorStats& c = s_colors;
    std::printf("[VTX_COLOR_DIST] zero=%d max255=%d total=%d buckets=[%d,%d,%d,%d,%d,%d,%d,%d]\n", c.zero, c.max255,
                c.total, c.buckets[0], c.buckets[1], c.buckets[2], c.buckets[3], c.buckets[4], c.buckets[5],
                c.buckets[6], c.buckets[7]);
    std::printf("[VTX_SAMPLE] first 10 unique colors seen:\n");
    for (int32_t i = 0; i < c.sampleCount; i++)
        std::printf("  (%d,%d,%d,%d)\n", c.samples[i][0], c.samples[i][1], c.samples[i][2], c.samples[i][3]);
    std::fflush(stdout);
}

// ---- Frame log: the state frames 1 and 2 end with ----

void frameLines() {
    if (gfx_diag_env().log_frame <= 0 || g_frame_count_diag < 1 || g_frame_count_diag > 2) return;
    const int32_t f = g_frame_count_diag;
    float clear[3];
    gfx_get_clear_color(clear);
    std::printf("[FRAME %d] tris=%d clear=(%.2f,%.2f,%.2f)\n", f, g_tri_count_diag, double(clear[0]), double(clear[1]),
                double(clear[2]));
    const GfxColor &fog = zlu.fog_color, &env = zlu.env_color, &prim = zlu.prim_color;
    std::printf("[FRAME %d] fog=(%u,%u,%u,%u) env=(%u,%u,%u,%u) prim=(%u,%u,%u,%u)\n", f, fog.r, fog.g, fog.b, fog.a,
                env.r, env.g, env.b, env.a, prim.r, prim.g, prim.b, prim.a);
    std::printf("[FRAME %d] combine=0x%016llX oml=0x%08X omh=0x%08X geom=0x%08X\n", f,
                static_cast<unsigned long long>(zlu.combine_mode), zlu.other_mode_l, zlu.other_mode_h,
                zcu.geometry_mode);
    const GfxViewportRect &vp = zlu.viewport, &sc = zlu.scissor;
    std::printf("[FRAME %d] viewport=(%d,%d,%d,%d) scissor=(%d,%d,%d,%d)\n", f, vp.x, vp.y, vp.width, vp.height, sc.x,
                sc.y, sc.width, sc.height);
    // With settex off, fixed values (-1 and 0x0) are printed, so leftovers from an earlier texture
    // can't be taken for current state.
    std::printf("[FRAME %d] settex active=%d texnum=%d wh=%.0fx%.0f\n", f, settex_active ? 1 : 0,
                settex_active ? settex_texturenum : -1, double(settex_active ? settex_tex_w : 0.0f),
                double(settex_active ? settex_tex_h : 0.0f));
    // Slot 0 holds whatever vertex was loaded there last, so this is the state at the end of the
    // frame, not the frame's first vertex.
    const GfxLoadedVertex& v = zcu.loaded_vertices[0];
    std::printf("[FRAME %d] vtx0 clip=(%.2f,%.2f,%.2f,%.2f) uv=(%.2f,%.2f) rgba=(%u,%u,%u,%u)\n", f, double(v.x),
                double(v.y), double(v.z), double(v.w), double(v.u), double(v.v), v.r, v.g, v.b, v.a);
    std::fflush(stdout);
}

// ---- Draw classes ----

struct ClassBox {
    // False until a triangle is folded in; until then the bounds hold their start values and mean
    // nothing.
    bool valid;
    int32_t count;
    float minX, minY, maxX, maxY;
    // Doubled triangle areas in logical screen pixels, taken without sign.
    float area2Sum, area2Max;
};
std::array<ClassBox, GFX_DRAW_CLASSES> s_boxes;
// Only the box line reads the boxes: with it off a triangle pays one test.
bool s_boxesOn = false;
// Set once at frame begin, so the areas summed during the frame and the corners printed at its end
// use the same scale.
float s_logicalW = 320.0f, s_logicalH = 240.0f;
// Indexed by draw class, so the order must match the class numbers; entry 0 is also where
// out-of-range classes are counted.
constexpr const char* kClassNames[GFX_DRAW_CLASSES] = {"unknown", "room", "weapon", "chrprop",
                                                       "effect",  "hud",  "frontend"};

// The bounds start inside out, minimum at 1e30 and maximum at -1e30, so the first triangle
// replaces all four without a special case.
void resetClasses() {
    for (int i = 0; i < GFX_DRAW_CLASSES; i++) {
        g_tri_count_by_class[i] = 0;
        s_boxes[i] = ClassBox{false, 0, 1e30f, 1e30f, -1e30f, -1e30f, 0.0f, 0.0f};
    }
}

// Logical video size, as the box's screen figures use it.
void logicalSize(float* w, float* h) {
    // Each axis falls back separately when the game reports less than 1, so the box figures are
    // never scaled by zero or a negative size.
    const int16_t x = gfx_game.viGetX(), y = gfx_game.viGetY();
    *w = x < 1 ? 320.0f : static_cast<float>(x);
    *h = y < 1 ? 240.0f : static_cast<float>(y);
}

void drawClassLines() {
    const bool tris = sw::HALVO_TRACE_DRAWCLASS_TRIS.present(), box = sw::HALVO_TRACE_DRAWCLASS_BBOX.present();
    if (!tris && !box) return;
    if (g_frame_count_diag < sw::HALVO_TRACE_DRAWCLASS_AFTER_FRAME.integer(0)) return;
    if (tris) {
        const int32_t* c = g_tri_count_by_class;
        // The seven counts are picked by fixed index, so a change to the draw classes has to be
        // made here as well as in kClassNames.
        std::fprintf(stderr,
                     "[DRAWCLASS-TRIS] frame=%d total=%d sky=%d nonsky=%d unknown=%d room=%d weapon=%d chrprop=%d "
                     "effect=%d hud=%d frontend=%d\n",
                     g_frame_count_diag, g_tri_count_diag, g_sky_tri_count_diag, g_nonsky_tri_count_diag, c[0], c[1],
                     c[2], c[3], c[4], c[5], c[6]);
    }
    if (box) {
        std::fprintf(stderr, "[DRAWCLASS-BBOX] frame=%d", g_frame_count_diag);
        // Each call adds one fragment to the same line; the newline comes after the last class.
        for (int i = 0; i < GFX_DRAW_CLASSES; i++) gfx_drawclass_bbox_trace_one(i);
        std::fputc('\n', stderr);
    }
    std::fflush(stderr);
}

// ---- Blend audit ----

struct AuditRow {
    // raw is the key. The other modes and both flags are those of the first triangle seen with
    // that raw value.
    uint32_t raw, effective, geometry, classify;
    int32_t count;
    bool fog, edge;
};
constexpr int kAuditRows = 256;
std::array<AuditRow, kAuditRows> s_audit;
int32_t s_auditRows = 0, s_auditTotal = 0;
bool s_auditOn = false;
// Stays set through gfx_diag_frame_reset: an atexit handler can't be withdrawn, and registering it
// twice would print the table twice at exit.
bool s_auditAtExit = false;

void auditBegin() {
    s_auditOn = sw::HALVO_BLEND_AUDIT.present();
    if (s_auditOn && !s_auditAtExit) {
        s_auditAtExit = true;
        std::atexit(blend_audit_dump);
    }
}

// Finds the row by raw alone: two triangles with the same raw but different geometry modes share
// one row with count 2, showing the first one's geometry. Once all 256 rows are taken, new
// patterns are dropped but still counted in the total, which can then exceed the sum of the rows.
void auditNote(uint32_t raw, uint32_t eff, uint32_t geom, uint32_t cls, bool fog, bool edge) {
    s_auditTotal++;
    for (int32_t i = 0; i < s_auditRows; i++) {
        if (s_audit[i].raw == raw) {
            s_audit[i].count++;
            return;
        }
    }
    if (s_auditRows < kAuditRows) s_audit[s_auditRows++] = AuditRow{raw, eff, geom, cls, 1, fog, edge};
}

// The dump leaves the table as it is, so each report covers everything since the last reset, not
// just the latest interval.
void auditInterval() {
    if (!s_auditOn) return;
    int32_t every = sw::HALVO_BLEND_AUDIT_INTERVAL.integer(300);
    // Also keeps the modulo below from dividing by zero.
    if (every < 1) every = 300;
    if (g_frame_count_diag % every == 0) blend_audit_dump();
}

// ---- Screenshot series ----

struct Series {
    // The environment generation these settings were read at; a different current value makes
    // seriesRead read them again.
    uint32_t generation = 0;
    bool read = false, enabled = false;
    std::string dir, prefix, room;
    // A limit of 0 means no limit.
    int32_t after = 0, every = 30, limit = 240;
    int32_t written = 0;
};
Series s_series;

// Runs on each capture check but reads the switches only the first time or after the environment
// generation has moved. A re-read leaves the written count alone, so shots already taken still
// count towards a new limit.
void seriesRead() {
    Series& s = s_series;
    if (s.read && s.generation == g_port_env_generation) return;
    s.read = true;
    s.generation = g_port_env_generation;
    const char* dir = sw::HALVO_SCREENSHOT_SERIES_DIR.text();
    s.enabled = port_env_value_on(dir);
    if (!s.enabled) return;
    // Copied only after the value has passed as on, because a std::string must not be assigned
    // from a null pointer.
    s.dir = dir;
    const char* prefix = sw::HALVO_SCREENSHOT_SERIES_PREFIX.text();
    s.prefix = prefix ? prefix : "capture";
    const char* room = sw::HALVO_SCREENSHOT_SERIES_ROOM.text();
    // Unset, empty and "0" all become the empty string, which stands for any room and is logged as
    // "*".
    s.room = room && *room && std::strcmp(room, "0") != 0 ? room : "";
    s.after = sw::HALVO_SCREENSHOT_SERIES_AFTER_FRAME.integer(0);
    if (s.after < 0) s.after = 0;
    s.every = sw::HALVO_SCREENSHOT_SERIES_EVERY.integer(30);
    // The frame distance is divided by this value, so it has to be at least 1.
    if (s.every < 1) s.every = 1;
    s.limit = sw::HALVO_SCREENSHOT_SERIES_LIMIT.integer(240);
    if (s.limit < 0) s.limit = 0;
    // The prefix names files inside the folder, never a way out of it.
    if (s.prefix.find('/') != std::string::npos || s.prefix.find("..") != std::string::npos) {
        gfx_diag_err_line("[SCREENSHOT-SERIES] refused prefix=\"%s\": it must name files inside dir=\"%s\"",
                          s.prefix.c_str(), s.dir.c_str());
        // The generation is already stored, so the refusal is logged once and the series stays off
        // until the environment changes or a reset.
        s.enabled = false;
        return;
    }
    gfx_diag_err_line("[SCREENSHOT-SERIES] enabled dir=\"%s\" prefix=\"%s\" after=%d every=%d limit=%d room=\"%s\"",
                      s.dir.c_str(), s.prefix.c_str(), s.after, s.every, s.limit, s.room.empty() ? "*" : s.room.c_str());
}


} // namespace

// ---- Frame trace ----

void trace_log(const char* fmt, ...) {
    // The size is tested before the line is added, so the text can pass the limit by one line at
    // most here.
    if (!g_trace_file || s_traceText.size() >= kFrameTraceMaxBytes) return;
    // A negative depth would turn into a huge count in the cast to size_t. Depth 3 gives an indent
    // of six spaces.
    const int32_t depth = dl_depth > 0 ? dl_depth : 0;
    s_traceText.append(static_cast<size_t>(depth) * 2, ' ');
    char line[1024];
    va_list ap;
    va_start(ap, fmt);
    // Longer messages are cut to 1023 characters, not counting the indent.
    std::vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    s_traceText += line;
    s_traceText += '\n';
}

bool gfx_frame_trace_open() { return g_trace_file; }

// ---- The run's hooks ----

void gfx_diag_frame_begin(const void* root) {
    resetClasses();
    // Read once per frame, so the path run for each triangle tests a plain bool instead of looking
    // up the switch.
    s_boxesOn = sw::HALVO_TRACE_DRAWCLASS_BBOX.present();
    logicalSize(&s_logicalW, &s_logicalH);
    auditBegin();
    // Drops anything tallied before frame 1; later frames go on adding, but their figures are not
    // printed.
    if (g_frame_count_diag == 1) s_colors = ColorStats{};
    traceOpen(root);
}

void gfx_diag_effect_ranges_begin() {
    const size_t count = gfx_effect_range_count();
    // The empty case must leave here: count - 1 below would wrap round to the largest size_t.
    if (count == 0 || !sw::HALVO_EFFECT_RANGE_TRACE.boolean(0)) return;
    const char *firstLabel, *lastLabel;
    const void *firstStart, *firstEnd, *lastStart, *lastEnd;
    gfx_effect_range_get(0, &firstLabel, &firstStart, &firstEnd);
    gfx_effect_range_get(count - 1, &lastLabel, &lastStart, &lastEnd);
    std::fprintf(stderr, "[EFFECT-RANGE] frame=%d event=execute_begin count=%d first=%s:%p-%p last=%s:%p-%p\n",
                 g_frame_count_diag, static_cast<int>(count), firstLabel, firstStart, firstEnd, lastLabel, lastStart,
                 lastEnd);
}

void gfx_diag_shadow_ring_line() {
    if (!sw::HALVO_SHADOW_RING_DIAG.present()) return;
    // Each captured caster holds three corners of three floats.
    constexpr size_t kBytesPerCaster = 9 * sizeof(float);
    std::fprintf(stderr, "[SHADOW_RING] frame=%d eligible=%zu captured=%zu room=%zu chrprop=%zu cap=%zu bytes=%zu\n",
                 g_frame_count_diag, g_shadow_tri_eligible, g_shadow_tri_count, g_shadow_tri_room, g_shadow_tri_chrprop,
                 GFX_SHADOW_TRI_RING_MAX, g_shadow_tri_count * kBytesPerCaster);
}

void gfx_diag_frame_end() {
    // The frame counter must still hold the number it had at frame begin, because the interval,
    // the frame 1 and 2 lines and the class summary all test it.
    traceClose();
    auditInterval();
    frameLines();
    colorLines();
    drawClassLines();
}

namespace {

// Class numbers out of range go to entry 0, so the counters and boxes indexed with the result stay
// within bounds.
int drawClassIndex() {
    return g_current_draw_class >= 0 && g_current_draw_class < GFX_DRAW_CLASSES ? g_current_draw_class : 0;
}

} // namespace

void gfx_diag_count_emitted_triangle() {
    g_tri_count_diag++;
    g_tri_count_by_class[drawClassIndex()]++;
    // A sky triangle still counts in the total and in its draw class; only this counter leaves it
    // out.
    if (!g_sky_tri_mode) g_nonsky_tri_count_diag++;
}

// Lets a caller skip gathering metrics and modes when neither user of
// gfx_diag_note_emitted_triangle is on.
bool gfx_diag_triangle_notes_on() { return s_boxesOn || s_auditOn; }

void gfx_diag_note_emitted_triangle(const GfxTriMetrics* m, uint32_t raw, uint32_t eff, uint32_t geom,
                                    uint32_t blend_class, bool fog, bool edge) {
    // Null or invalid metrics skip the box only; the audit below doesn't need them and still
    // counts the triangle.
    if (s_boxesOn && m && m->valid) {
        ClassBox& b = s_boxes[drawClassIndex()];
        b.valid = true;
        b.count++;
        if (m->min_x < b.minX) b.minX = m->min_x;
        if (m->min_y < b.minY) b.minY = m->min_y;
        if (m->max_x > b.maxX) b.maxX = m->max_x;
        if (m->max_y > b.maxY) b.maxY = m->max_y;
        // NDC spans 2 units per axis: a doubled NDC area times W/2 x H/2 is the doubled screen area.
        const float a = (m->area2 < 0 ? -m->area2 : m->area2) * s_logicalW * s_logicalH * 0.25f;
        // A triangle covering half the view has a doubled NDC area of 4, which at 320x240 gives 4
        // * 320 * 240 * 0.25 = 76800, twice its 38400 pixels. Dropping the sign keeps opposite
        // windings from cancelling out in the sum.
        b.area2Sum += a;
        if (a > b.area2Max) b.area2Max = a;
    }
    if (s_auditOn) auditNote(raw, eff, geom, blend_class, fog, edge);
}

void gfx_drawclass_bbox_trace_one(int cls) {
    if (cls < 0 || cls >= GFX_DRAW_CLASSES) return;
    const ClassBox& b = s_boxes[cls];
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0, l = 0, t = 0, r = 0, bot = 0;
    // A class with no triangles prints zeros instead of the 1e30 start values.
    if (b.valid) {
        const float w = s_logicalW, h = s_logicalH;
        x0 = b.minX;
        y0 = b.minY;
        x1 = b.maxX;
        y1 = b.maxY;
        // NDC y points up and screen y down, so the top edge comes from maxY. At 320x240, x0 =
        // -0.5 gives l = 80 and y1 = 0.5 gives t = 60.
        l = (x0 * 0.5f + 0.5f) * w;
        t = (0.5f - y1 * 0.5f) * h;
        r = (x1 * 0.5f + 0.5f) * w;
        bot = (0.5f - y0 * 0.5f) * h;
    }
    std::fprintf(stderr,
                 " %s={valid=%d tris=%d ndc=[%.3f,%.3f]-[%.3f,%.3f] screen=[%.1f,%.1f]-[%.1f,%.1f] area2_sum=%.3f "
                 "area2_max=%.3f}",
                 kClassNames[cls], b.valid ? 1 : 0, b.count, x0, y0, x1, y1, l, t, r, bot, b.area2Sum, b.area2Max);
}

// Called both at intervals and at exit. It only reads the table, and prints nothing while that is
// empty.
void blend_audit_dump() {
    if (s_auditRows == 0) return;
    std::printf("\n[BLEND-AUDIT] === %d unique other_mode_l_raw patterns (%d total triangles) ===\n", s_auditRows,
                s_auditTotal);
    std::printf("[BLEND-AUDIT] %-12s %-12s %-12s %-10s %6s %4s %4s\n", "raw", "effective", "geom_mode", "classify",
                "count", "fog", "edge");
    for (int32_t i = 0; i < s_auditRows; i++) {
        const AuditRow& a = s_audit[i];
        // Every class other than alpha and modulate is shown as DISABLED.
        const char* cls = a.classify == GFX_BLEND_ALPHA ? "ALPHA" : a.classify == GFX_BLEND_MODULATE ? "MODULATE" : "DISABLED";
        std::printf("[BLEND-AUDIT] 0x%08X   0x%08X   0x%08X   %-10s %6d %4s %4s\n", a.raw, a.effective, a.geometry, cls,
                    a.count, a.fog ? "yes" : "no", a.edge ? "yes" : "no");
    }
    std::printf("[BLEND-AUDIT] === end ===\n\n");
    std::fflush(stdout);
}

void gfx_diag_tally_vertex_color(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    ColorStats& c = s_colors;
    c.total++;
    if (r == 0 && g == 0 && b == 0) c.zero++;
    if (r == 255 && g == 255 && b == 255) c.max255++;
    const uint8_t hi = r > g ? (r > b ? r : b) : (g > b ? g : b);
    // The top three bits of the brightest channel pick the bucket: 31 falls in 0, 200 in 6 and 255
    // in 7, so the index can't leave the array.
    c.buckets[hi >> 5]++;
    // Alpha is part of the comparison, so the same colour with two alphas takes two samples. The
    // search covers ten entries at most.
    for (int32_t i = 0; i < c.sampleCount; i++) {
        const uint8_t* s = c.samples[i];
        if (s[0] == r && s[1] == g && s[2] == b && s[3] == a) return;
    }
    if (c.sampleCount < 10) {
        uint8_t* s = c.samples[c.sampleCount++];
        s[0] = r;
        s[1] = g;
        s[2] = b;
        s[3] = a;
    }
}

// ---- Screenshot series ----

void gfx_diag_screenshot_series_capture_if_due() {
    seriesRead();
    Series& s = s_series;
    if (!s.enabled) return;
    const int32_t frame = g_frame_count_diag;
    if (frame < s.after) return;
    const int32_t room = *gfx_game.g_BgCurrentRoom;
    // A negative room never matches a list, since the cast would turn it into a huge number;
    // without a room filter the shot is taken whatever the room.
    if (!s.room.empty() && (room < 0 || !gfx_diag_u64_matches_list(s.room.c_str(), static_cast<uint64_t>(room))))
        return;
    if (s.limit > 0 && s.written >= s.limit) return;
    // With after=100 and every=30 the shots fall on frames 100, 130 and 160. Earlier frames have
    // already returned, so the difference is not negative.
    if ((frame - s.after) % s.every != 0) return;
    const int32_t w = static_cast<int32_t>(gfx_current_dimensions.width);
    const int32_t h = static_cast<int32_t>(gfx_current_dimensions.height);
    if (w < 1 || h < 1 || !gfx_rapi || !gfx_rapi->read_framebuffer_rgb) return;
    // Three bytes per pixel, multiplied as size_t so that a large frame doesn't overflow 32-bit
    // arithmetic; 320x240 needs 230400 bytes.
    const size_t bytes = static_cast<size_t>(w) * static_cast<size_t>(h) * 3;
    uint8_t* rgb = static_cast<uint8_t*>(std::malloc(bytes));
    if (!rgb) {
        gfx_diag_err_line("[SCREENSHOT-SERIES] frame=%d failed=malloc bytes=%zu", frame, bytes);
        platformOutputFailed(nullptr, s.dir.c_str(), std::strerror(ENOMEM));
        return;
    }
    // A failed read is only remembered here, so that it shares the freeing and reporting below
    // with a failed write.
    const bool read = gfx_rapi->read_framebuffer_rgb(0, 0, w, h, rgb);
    char path[1024];
    const int n = std::snprintf(path, sizeof path, "%s/%s_f%06d.ppm", s.dir.c_str(), s.prefix.c_str(), frame);
    // snprintf returns the length it needed, so a value of 1024 or more means the path was cut
    // short and would name the wrong file.
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) {
        std::free(rgb);
        gfx_diag_err_line("[SCREENSHOT-SERIES] frame=%d failed=path_too_long", frame);
        platformOutputFailed(nullptr, s.dir.c_str(), std::strerror(ENAMETOOLONG));
        return;
    }
    const bool ok = read && gfx_diag_write_ppm_bottom_up(path, rgb, w, h);
    std::free(rgb);
    if (!ok) {
        // The series goes on at its next shot, but a run that missed one does not end 0.
        gfx_diag_err_line("[SCREENSHOT-SERIES] frame=%d failed=fopen path=\"%s\"", frame, path);
        platformOutputFailed(nullptr, path, "cannot be written");
        return;
    }
    // Only shots that reached the disk use up the limit; a failed one does not.
    s.written++;
    gfx_diag_err_line("[SCREENSHOT-SERIES] frame=%d room=%d path=\"%s\" size=[%d,%d] index=%d", frame, room, path, w, h,
               s.written);
}

void gfx_diag_frame_reset() {
    // A trace still open is thrown away, not written.
    g_trace_file = false;
    s_traceText.clear();
    s_traceFrame = -1;
    s_colors = ColorStats{};
    resetClasses();
    // Setting the row count to zero is enough to empty the table, as rows past it are never read
    // and are overwritten whole when used again.
    s_auditRows = s_auditTotal = 0;
    s_auditOn = false;
    // Also clears the read flag, so the next capture check reads the switches again and counts its
    // shots from zero.
    s_series = Series{};
}
