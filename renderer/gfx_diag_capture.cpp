// gfx_diag_capture.cpp -- a screen rectangle around a triangle drawn with a texture bound by number,
// read before and after the draw, summarised in one line and, on request, written as two PPM files.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/env/switches.h"
#include "platform/fs/atomic_file.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_backend_api.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_diag_probe.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_state.h"
#include "renderer/gfx_texunits.h"

namespace {

// One limit serves two ends: the largest padding and the margin at which edge() stops a box lying
// beyond the screen. Since the padding cannot exceed that margin, a box far off to the right gets
// x0 = width + 64 - pad, which is at least the width, and the clipped rectangle comes out empty.
constexpr int32_t kPadMax = 64;
constexpr int32_t kMaxDimMax = 2048;
constexpr size_t kPathMax = 512;

// The switch readings of one registry generation. The texts are kept as the pointers the switches
// returned, so cells() refills the struct when the generation moves. "read" tells a struct that
// was never filled from one filled at generation 0.
struct CaptureCells {
    uint32_t generation = 0;
    bool read = false;
    bool on = false;
    const char* spec = nullptr;
    int32_t after = 0;
    const char* texnums = nullptr;
    const char* sizes = nullptr;
    int32_t pad = 2, maxDim = 160;
    const char* dir = nullptr;
};
CaptureCells s_cells;
LogBudget s_budget{LogArea::Renderer, "settex_fb_capture", 16};
int32_t s_serial = 0;

const char* shown(const char* text, const char* def) { return gfx_diag_shown(text, def); }

// The number with any base prefix, clamped; no digits at all counts as unset.
int32_t clampedNumber(const PortSwitchInt& s, int32_t def, int32_t lo, int32_t hi) {
    const std::optional<int64_t> v = s.value();
    if (!v) return def;
    // The comparison is made in 64 bits and the cast comes last, so 5000000000 gives hi and not a
    // wrapped number.
    return *v < lo ? lo : (*v > hi ? hi : static_cast<int32_t>(*v));
}

const CaptureCells& cells() {
    CaptureCells& c = s_cells;
    if (c.read && c.generation == g_port_env_generation) return c;
    c = CaptureCells{};
    c.read = true;
    c.generation = g_port_env_generation;
    c.spec = sw::HALVO_TRACE_SETTEX_FB_CAPTURE.text();
    c.on = port_env_value_on(c.spec);
    // With the capture off, the fields below keep their defaults, so "on" has to be tested before
    // they are used.
    if (!c.on) return c;
    const char* after = sw::HALVO_TRACE_SETTEX_FB_CAPTURE_AFTER_FRAME.text();
    const char* budget = sw::HALVO_TRACE_SETTEX_FB_CAPTURE_BUDGET.text();
    c.after = after ? std::atoi(after) : 0;
    c.texnums = sw::HALVO_TRACE_SETTEX_FB_CAPTURE_TEXNUM.text();
    c.sizes = sw::HALVO_TRACE_SETTEX_FB_CAPTURE_TEXSIZE.text();
    c.pad = clampedNumber(sw::HALVO_TRACE_SETTEX_FB_CAPTURE_PAD, 2, 0, kPadMax);
    c.maxDim = clampedNumber(sw::HALVO_TRACE_SETTEX_FB_CAPTURE_MAX_DIM, 160, 1, kMaxDimMax);
    c.dir = sw::HALVO_TRACE_SETTEX_FB_CAPTURE_DIR.text();
    // Reached only on a fresh reading with the capture on: the line budget starts over after a
    // generation change or a reset, not on each call.
    s_budget.restart();
    s_budget.setLines(budget ? std::atoi(budget) : 16);
    std::fprintf(stderr,
                 "[tolvex] TRACE SETTEX FB CAPTURE spec=%s after=%s budget=%s texnum=%s texsize=%s dir=%s "
                 "(HALVO_TRACE_SETTEX_FB_CAPTURE)\n",
                 c.spec, shown(after, "0"), shown(budget, "16"), shown(c.texnums, "*"), shown(c.sizes, "*"),
                 shown(c.dir, "-"));
    std::fflush(stderr);
    return c;
}

// Keeps at most m pixels of [*a, *b) inside [0, size): centred on the old centre, or against an edge.
void limitSpan(int32_t* a, int32_t* b, int32_t m, int32_t size) {
    // A box outside the screen can arrive here as a reversed span; its negative length passes
    // through unchanged and the caller's size check rejects it.
    if (*b - *a <= m) return;
    // With [100, 500) and m = 160 the middle is 300 and the result is [220, 380).
    const int32_t c = (*a + *b) / 2;
    if (c < m / 2) {
        *a = 0;
        *b = m < size ? m : size;
        return;
    }
    *a = c - m / 2;
    *b = *a + m;
    if (*b > size) {
        *a = size - m > 0 ? size - m : 0;
        *b = size;
    }
}


// The file of one side ("pre" or "post") when a directory is set: its path in out, or "-".
void capturePpm(const GfxSettexFbCapture& c, const char* side, const uint8_t* rgb, char* out, size_t outSize) {
    // The dash stays in place on every early return and on a failed write, so the log line never
    // names a file that was not written.
    std::snprintf(out, outSize, "-");
    const char* dir = cells().dir;
    if (!dir || !*dir) return;
    char path[kPathMax];
    const int n = std::snprintf(path, sizeof path, "%s/settex_fb_frame%05d_tri%06d_%03d_%s.ppm", dir, c.frame, c.tri,
                                c.serial, side);
    // snprintf returns the length it needed, so a result that reaches the buffer size means a cut
    // path, which would name some other file.
    if (n < 0 || static_cast<size_t>(n) >= sizeof path) return;
    if (gfx_diag_write_ppm_bottom_up(path, rgb, c.rect[2], c.rect[3])) std::snprintf(out, outSize, "%s", path);
}

// Ends a capture on success and failure alike. Clearing pre and active lets finish() run again on
// the same object without a second free.
void release(GfxSettexFbCapture* c) {
    std::free(c->pre);
    c->pre = nullptr;
    c->active = false;
}

} // namespace

bool gfx_settex_fb_capture_on() { return cells().on; }

// The budget is not touched here: clearing the cells makes the next cells() call read the switches
// again, and that restarts it.
void gfx_settex_fb_capture_reset() {
    s_cells = CaptureCells{};
    s_serial = 0;
}

// First half of a capture: filters the triangle, works out its pixel rectangle and reads the
// pixels before the draw. On true the caller draws and then calls gfx_settex_fb_capture_finish(),
// which frees c->pre; on false no buffer is held.
bool gfx_settex_fb_capture_begin(GfxSettexFbCapture* c, uint64_t cc, const GfxTriMetrics* m) {
    // An unfinished earlier capture is dropped here, so c->pre must be null or a malloc block on
    // entry, not uninitialised memory.
    std::free(c->pre);
    *c = GfxSettexFbCapture{};
    GfxSettexInfo st;
    gfx_settex_bound_info(&st);
    if (!st.active) return false;
    const CaptureCells& k = cells();
    if (!k.on || !s_budget.left() || g_frame_count_diag < k.after) return false;
    const int32_t w = static_cast<int32_t>(st.width + 0.5f), h = static_cast<int32_t>(st.height + 0.5f);
    if (!gfx_diag_spec_matches(k.spec, cc)) return false;
    // Without a list, any texture number passes. With one, a negative number is refused even when
    // the list is a star.
    if (port_env_value_on(k.texnums) &&
        (st.texture_number < 0 || !gfx_diag_texturenum_matches_list(k.texnums, st.texture_number)))
        return false;
    if (port_env_value_on(k.sizes) && !gfx_diag_size_matches_list(k.sizes, w, h)) return false;
    if (!gfx_rapi || !gfx_rapi->read_framebuffer_rgb) return false;

    // The serial is used up before the rectangle is known, so triangles rejected further down
    // leave gaps in the logged numbers.
    c->serial = s_serial++;
    c->frame = g_frame_count_diag;
    c->tri = g_tri_count_diag;
    c->cc = cc;
    c->texnum = st.texture_number;
    c->wh[0] = w;
    c->wh[1] = h;

    const int32_t fw = static_cast<int32_t>(gfx_current_dimensions.width);
    const int32_t fh = static_cast<int32_t>(gfx_current_dimensions.height);
    if (!m || !m->valid || fw <= 0 || fh <= 0) return false;
    float lw = 0.0f, lh = 0.0f;
    gfx_diag_logical_size(&lw, &lh);
    float* b = c->screen_bbox;
    gfx_diag_logical_box(m->min_x, m->min_y, m->max_x, m->max_y, b);

    const float sx = static_cast<float>(fw) / lw, sy = static_cast<float>(fh) / lh;
    // Float to int only through a clamp: a box far off screen must not overflow.
    auto edge = [](float v, int32_t size) {
        // NaN fails "v < 0" and lands beyond the far edge. If all four edges are NaN, x0 is at or
        // past the width, x1 is cut to it, and the capture is refused as empty.
        if (!std::isfinite(v)) return v < 0 ? -kPadMax : size + kPadMax;
        if (v < -kPadMax) return -kPadMax;
        if (v > static_cast<float>(size + kPadMax)) return size + kPadMax;
        return static_cast<int32_t>(v);
    };
    // Floor and ceil widen the box to pixels it only partly covers. At 2 pixels per logical unit,
    // 10.3 to 20.2 becomes 20 to 41, and a padding of 2 makes it [18, 43).
    int32_t x0 = edge(std::floor(b[0] * sx), fw) - k.pad, x1 = edge(std::ceil(b[2] * sx), fw) + k.pad;
    int32_t y0 = edge(std::floor(b[1] * sy), fh) - k.pad, y1 = edge(std::ceil(b[3] * sy), fh) + k.pad;
    x0 = x0 < 0 ? 0 : x0;
    y0 = y0 < 0 ? 0 : y0;
    x1 = x1 > fw ? fw : x1;
    y1 = y1 > fh ? fh : y1;
    limitSpan(&x0, &x1, k.maxDim, fw);
    limitSpan(&y0, &y1, k.maxDim, fh);
    if (x1 - x0 <= 0 || y1 - y0 <= 0) return false;

    c->rect[0] = x0;
    c->rect[1] = y0;
    c->rect[2] = x1 - x0;
    c->rect[3] = y1 - y0;
    c->gl_rect[0] = x0;
    // rect counts rows from the top, the framebuffer read from the bottom. With a height of 480
    // and y1 = 120 the read starts at row 360.
    c->gl_rect[1] = fh - y1;
    c->gl_rect[2] = c->rect[2];
    c->gl_rect[3] = c->rect[3];
    // Taken only now, so filtered and off-screen triangles cost nothing, while a failed allocation
    // or read below still uses up one capture.
    s_budget.take();

    c->pre = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(c->rect[2]) * c->rect[3] * 3));
    if (!c->pre) {
        gfx_settex_fb_capture_log_read_failure("pre_alloc_failed", c);
        return false;
    }
    // Earlier geometry still waiting in the batch has to reach the framebuffer first, or it would
    // show up as a change made by this triangle.
    gfx_flush();
    if (!gfx_rapi->read_framebuffer_rgb(c->gl_rect[0], c->gl_rect[1], c->gl_rect[2], c->gl_rect[3], c->pre)) {
        gfx_settex_fb_capture_log_read_failure("pre_read_failed", c);
        release(c);
        return false;
    }
    c->active = true;
    return true;
}

// Second half: reads the same rectangle again, compares and logs. It does not call gfx_flush(), so
// the caller must have submitted the triangle already. Each path ends in release().
void gfx_settex_fb_capture_finish(GfxSettexFbCapture* c) {
    if (!c->active || !c->pre) {
        release(c);
        return;
    }
    const size_t n = static_cast<size_t>(c->rect[2]) * static_cast<size_t>(c->rect[3]);
    uint8_t* post = static_cast<uint8_t*>(std::malloc(n * 3));
    if (!post) {
        gfx_settex_fb_capture_log_read_failure("post_alloc_failed", c);
        release(c);
        return;
    }
    if (!gfx_rapi || !gfx_rapi->read_framebuffer_rgb ||
        !gfx_rapi->read_framebuffer_rgb(c->gl_rect[0], c->gl_rect[1], c->gl_rect[2], c->gl_rect[3], post)) {
        gfx_settex_fb_capture_log_read_failure("post_read_failed", c);
        std::free(post);
        release(c);
        return;
    }
    double preSum[3] = {0, 0, 0}, postSum[3] = {0, 0, 0}, absSum = 0;
    unsigned long long changed = 0;
    for (size_t i = 0; i < n; i++) {
        // A pixel counts once however many channels moved: (10,20,30) to (10,25,28) adds 7 to
        // absSum and 1 to changed.
        bool differs = false;
        for (int k = 0; k < 3; k++) {
            const int a = c->pre[i * 3 + k], b = post[i * 3 + k];
            preSum[k] += a;
            postSum[k] += b;
            absSum += std::abs(b - a);
            differs |= a != b;
        }
        changed += differs;
    }
    // Not zero, because begin() activates a capture only for a rectangle with positive sides; the
    // divisions below rely on that.
    const double dn = static_cast<double>(n);
    char prePath[kPathMax], postPath[kPathMax];
    capturePpm(*c, "pre", c->pre, prePath, sizeof prePath);
    capturePpm(*c, "post", post, postPath, sizeof postPath);
    std::fprintf(stderr,
                 "[SETTEX-FB-CAPTURE] status=ok frame=%d tri=%d serial=%d cc=0x%016llx texnum=%d wh=%dx%d "
                 "rect=[%d,%d,%d,%d] gl_rect=[%d,%d,%d,%d] screen_bbox=[%.2f,%.2f,%.2f,%.2f] "
                 "pre_mean=(%.3f,%.3f,%.3f) post_mean=(%.3f,%.3f,%.3f) mean_abs_rgb=%.3f changed=%llu/%zu "
                 "changed_pct=%.3f pre_ppm=%s post_ppm=%s\n",
                 c->frame, c->tri, c->serial, static_cast<unsigned long long>(c->cc), c->texnum, c->wh[0], c->wh[1],
                 c->rect[0], c->rect[1], c->rect[2], c->rect[3], c->gl_rect[0], c->gl_rect[1], c->gl_rect[2],
                 c->gl_rect[3], static_cast<double>(c->screen_bbox[0]), static_cast<double>(c->screen_bbox[1]),
                 static_cast<double>(c->screen_bbox[2]), static_cast<double>(c->screen_bbox[3]), preSum[0] / dn,
                 preSum[1] / dn, preSum[2] / dn, postSum[0] / dn, postSum[1] / dn, postSum[2] / dn,
                 absSum / (3.0 * dn), changed, n, static_cast<double>(changed) * 100.0 / dn, prePath, postPath);
    std::fflush(stderr);
    std::free(post);
    release(c);
}

void gfx_settex_fb_capture_log_read_failure(const char* status, const GfxSettexFbCapture* c) {
    std::fprintf(stderr,
                 "[SETTEX-FB-CAPTURE] status=%s frame=%d tri=%d serial=%d cc=0x%016llx texnum=%d wh=%dx%d "
                 "rect=[%d,%d,%d,%d] gl_rect=[%d,%d,%d,%d] screen_bbox=[%.2f,%.2f,%.2f,%.2f]\n",
                 status, c->frame, c->tri, c->serial, static_cast<unsigned long long>(c->cc), c->texnum, c->wh[0],
                 c->wh[1], c->rect[0], c->rect[1], c->rect[2], c->rect[3], c->gl_rect[0], c->gl_rect[1],
                 c->gl_rect[2], c->gl_rect[3], static_cast<double>(c->screen_bbox[0]),
                 static_cast<double>(c->screen_bbox[1]), static_cast<double>(c->screen_bbox[2]),
                 static_cast<double>(c->screen_bbox[3]));
    std::fflush(stderr);
}

// Builds the whole file in memory and hands it over in one write. rgb must hold w * h * 3 bytes
// without row padding, bottom row first.
bool gfx_diag_write_ppm_bottom_up(const char* path, const uint8_t* rgb, int32_t w, int32_t h) {
    char header[48];
    // Two 32-bit numbers take at most 11 characters each, so the header needs no more than 29
    // characters and fits the buffer.
    const int hl = std::snprintf(header, sizeof header, "P6\n%d %d\n255\n", w, h);
    const size_t row = static_cast<size_t>(w) * 3;
    const size_t size = static_cast<size_t>(hl) + row * static_cast<size_t>(h);
    uint8_t* file = static_cast<uint8_t*>(std::malloc(size));
    if (!file) return false;
    std::memcpy(file, header, static_cast<size_t>(hl));
    // PPM stores the top row first, so the rows are turned over: with h = 3, file rows 0, 1, 2
    // come from source rows 2, 1, 0.
    for (int32_t y = 0; y < h; y++)
        std::memcpy(file + hl + static_cast<size_t>(y) * row, rgb + static_cast<size_t>(h - 1 - y) * row, row);
    const bool ok = platformWriteFileAtomic(path, file, size, nullptr);
    std::free(file);
    return ok;
}
