// gfx_batch.cpp -- the triangle batch and its flush: back-to-front reordering of room translucency
// runs, deferral of all-translucent batches, the deferred pass drawn farthest first under each
// batch's saved state, and the sun-shadow caster ring.
#include "renderer/gfx_batch.h"
#include "renderer/gfx_shadow.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_backend_api.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_diag_probe.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_handlers.h"

namespace {

// The translucency order lines: each at most this many a frame.
constexpr int32_t kXluTraceLinesPerFrame = 32;
// Sort and defer lines have separate budgets, so a frame with many sorted runs cannot use up the
// lines meant for the deferred pass.
LogBudget s_sortLines{LogArea::Renderer, "room_xlu_sort", kXluTraceLinesPerFrame};
LogBudget s_deferLines{LogArea::Renderer, "room_xlu_defer", kXluTraceLinesPerFrame};

// Non-empty flushes of the run; the verbose dump shows the first vertices of flushes 50 to 52.
int32_t s_flushCount = 0;
constexpr int32_t kFlushDumpFirst = 50, kFlushDumpLast = 52;
constexpr size_t kFlushDumpVertices = 3;

// The translucency order trace, from its first frame on; the room drawing's order line shares the switch.
bool xluTraceOn() {
    return sw::HALVO_TRACE_ROOM_XLU_SORT.present() &&
           g_frame_count_diag >= sw::HALVO_TRACE_ROOM_XLU_SORT_AFTER_FRAME.integer(0);
}

} // namespace

// Vertices lie here back to back, three to a triangle, all with one stride per batch. The stride
// is not stored; gfx_flush works it out from the float and triangle counts.
float buf_vbo[GFX_BATCH_FLOATS];
size_t buf_vbo_len = 0;
size_t buf_vbo_num_tris = 0;
// This and the next four arrays run parallel to the triangles in buf_vbo: entry i describes
// triangle i. They are valid only below buf_vbo_num_tris.
uint8_t buf_vbo_tri_sortable[GFX_BATCH_MAX_TRIS];
float buf_vbo_tri_sort_key[GFX_BATCH_MAX_TRIS];
uint32_t buf_vbo_tri_serial[GFX_BATCH_MAX_TRIS];
uintptr_t buf_vbo_tri_cmd_addr[GFX_BATCH_MAX_TRIS];
int32_t buf_vbo_tri_room[GFX_BATCH_MAX_TRIS];
// Raised before use, so the first triangle gets 1. It is not rewound between batches, which lets
// serials order triangles from different flushes.
uint32_t g_room_xlu_sort_serial = 0;

// Batches waiting for the deferred pass, in submission order until the draw sorts them in place.
// Their data pointers lead into the frame arena and are not freed one by one.
GfxRoomXluDeferredBatch room_xlu_deferred_batches[GFX_ROOM_XLU_DEFERRED_MAX];
size_t room_xlu_deferred_count = 0;
uint32_t room_xlu_deferred_serial = 0;

// Nine floats a triangle: three vertices of x, y, z. It stays null until the first triangle passes
// the capture checks.
float* g_shadow_tri_ring = nullptr;
size_t g_shadow_tri_count = 0;
size_t g_shadow_tri_eligible = 0, g_shadow_tri_room = 0, g_shadow_tri_chrprop = 0;

namespace {

// A run of neighbouring triangles from one command, moved as a unit when sorting. The first index
// refers to buf_vbo, so a group is meaningful only while that batch is unchanged.
struct SortGroup {
    size_t first, count;
    float key;
    uint32_t serial;
    int32_t room;
};

// As large as buf_vbo, so a run of any length fits.
float s_sortTmp[GFX_BATCH_FLOATS]; // buf_vbo_sort_tmp
SortGroup s_groups[GFX_SORT_GROUPS_MAX]; // room_xlu_sort_groups
SortGroup s_groupsSorted[GFX_SORT_GROUPS_MAX];
bool startsWithZero(const char* v) { return v && v[0] == '0'; }
bool setNotZero(const char* v) { return v && v[0] != '\0' && v[0] != '0'; }

// Sorting is on unless a switch turns it off: null or empty texts leave it on, "0" in the first
// switch or a value such as "1" in the second turns it off. Deferral follows the same pattern and
// also needs sorting on, as gfx_flush checks both.
bool sortOn() {
    return !(startsWithZero(sw::HALVO_SORT_ROOM_XLU.text()) || setNotZero(sw::HALVO_DISABLE_ROOM_XLU_SORT.text()));
}

bool deferOn() {
    return !(setNotZero(sw::HALVO_DISABLE_ROOM_XLU_DEFER.text()) ||
             startsWithZero(sw::HALVO_SORT_ROOM_XLU_DEFER.text()));
}

// Maximal runs of one command address among triangles [first, first + count); false when more
// than the group table holds (the groups built so far are returned in *built).
bool buildGroups(size_t first, size_t count, size_t* built) {
    size_t n = 0;
    size_t i = first;
    const size_t end = first + count;
    while (i < end) {
        // Tested before a group is opened, so a table filled exactly by the last run still counts
        // as success.
        if (n == GFX_SORT_GROUPS_MAX) {
            *built = n;
            return false;
        }
        SortGroup& g = s_groups[n++];
        g.first = i;
        g.serial = buf_vbo_tri_serial[i];
        g.room = buf_vbo_tri_room[i];
        // Summed in double so that long runs of float keys lose little precision.
        double sum = 0.0;
        size_t j = i;
        while (j < end && buf_vbo_tri_cmd_addr[j] == buf_vbo_tri_cmd_addr[i]) sum += buf_vbo_tri_sort_key[j++];
        // At least 1, because triangle i matches its own address, so the mean below never divides
        // by zero. Addresses A A B A give three groups of 2, 1 and 1 triangles, and keys 10 and 20
        // in the first give it the key 15.
        g.count = j - i;
        g.key = static_cast<float>(sum / static_cast<double>(g.count));
        i = j;
    }
    *built = n;
    return true;
}

// Farther first; keys within the epsilon keep serial order.
template <typename T>
bool goesBefore(const T& a, const T& b) {
    // Being clearly farther wins whatever the serial. A clearly nearer item fails both tests,
    // since its difference exceeds the epsilon.
    if (a.key > b.key + GFX_SORT_KEY_EPSILON) return true;
    return std::fabs(a.key - b.key) <= GFX_SORT_KEY_EPSILON && a.serial < b.serial;
}

// Sorts in place and allocates nothing. Items move only past ones they strictly go before, so full
// ties keep their order. Used both for groups in a run and for whole deferred batches.
template <typename T>
void insertionSort(T* items, size_t n) {
    for (size_t i = 1; i < n; i++) {
        T cur = items[i];
        size_t j = i;
        while (j > 0 && goesBefore(cur, items[j - 1])) {
            items[j] = items[j - 1];
            j--;
        }
        items[j] = cur;
    }
}

// The deferred batches' vertex copies live in one frame arena, allocated once for the run: deferring
// allocates nothing per frame. It empties whenever the pending list does.
float* s_xluArena = nullptr;
// Floats handed out so far. It must return to 0 together with the pending list, or live batches
// would be overwritten or space lost.
size_t s_xluArenaUsed = 0;

float* arenaTake(size_t floats) {
    if (!s_xluArena) {
        s_xluArena = static_cast<float*>(std::malloc(GFX_ROOM_XLU_ARENA_FLOATS * sizeof(float)));
        // A failed allocation is tried again at the next request; until then the caller draws the
        // batch directly.
        if (!s_xluArena) return nullptr;
    }
    // Compared with the space left rather than by adding to the used count, so a huge request
    // cannot wrap round. The used count never passes the arena size, so the subtraction cannot go
    // below zero.
    if (floats > GFX_ROOM_XLU_ARENA_FLOATS - s_xluArenaUsed) return nullptr;
    float* at = s_xluArena + s_xluArenaUsed;
    s_xluArenaUsed += floats;
    return at;
}

// Drops the batches from `from` on and gives their arena floats back (the arena used to `arenaMark`).
void freeDeferredFrom(size_t from, size_t arenaMark) {
    // Runs before the count is lowered, since the old count marks where the dropped batches end.
    for (size_t i = from; i < room_xlu_deferred_count; i++) room_xlu_deferred_batches[i].data = nullptr;
    room_xlu_deferred_count = from;
    s_xluArenaUsed = arenaMark;
}

// Moves the whole batch to the pending list, one entry per group, or leaves buf_vbo as it was and
// returns false so that gfx_flush draws it. Pending batches may be drawn on the way, even when the
// result is false.
bool tryDefer(size_t stride) {
    size_t groups = 0;
    // A batch with more groups than the table holds is refused outright, since deferring only part
    // of it would lose triangles.
    if (!buildGroups(0, buf_vbo_num_tris, &groups)) return false;
    if (room_xlu_deferred_count + groups > GFX_ROOM_XLU_DEFERRED_MAX) {
        // Drawing the pending batches makes room and restores the current rendering state
        // afterwards. It does not touch s_groups, so the groups just built remain valid. They
        // cannot be sorted together with batches drawn here, only after them.
        gfx_room_xlu_deferred_draw_pending();
        if (room_xlu_deferred_count + groups > GFX_ROOM_XLU_DEFERRED_MAX) return false;
    }
    const size_t triFloats = 3 * stride;
    if (buf_vbo_num_tris * triFloats > GFX_ROOM_XLU_ARENA_FLOATS - s_xluArenaUsed) {
        gfx_room_xlu_deferred_draw_pending(); // a full arena is drained as a full list is
        // Larger than an empty arena, so draining could not help.
        if (buf_vbo_num_tris * triFloats > GFX_ROOM_XLU_ARENA_FLOATS) return false;
    }
    // Taken after any draining, so that undoing a partial deferral removes just this batch's
    // groups and keeps older ones.
    const size_t start = room_xlu_deferred_count, arenaMark = s_xluArenaUsed;
    for (size_t gi = 0; gi < groups; gi++) {
        const SortGroup& g = s_groups[gi];
        const size_t floats = g.count * triFloats;
        float* copy = arenaTake(floats);
        if (!copy) {
            // All or nothing: the groups already queued are withdrawn, otherwise they would be
            // drawn twice once gfx_flush draws the full batch.
            freeDeferredFrom(start, arenaMark);
            return false;
        }
        // Copied because buf_vbo is reused for the next batch as soon as this flush ends.
        std::memcpy(copy, buf_vbo + g.first * triFloats, floats * sizeof(float));
        GfxRoomXluDeferredBatch& b = room_xlu_deferred_batches[room_xlu_deferred_count++];
        b.data = copy;
        b.float_count = floats;
        b.tri_count = g.count;
        b.stride = stride;
        b.key = g.key;
        // A zero serial is taken as unset and gets a number from the deferred list's own counter.
        b.serial = g.serial != 0 ? g.serial : ++room_xlu_deferred_serial;
        b.cmd_addr = buf_vbo_tri_cmd_addr[g.first];
        b.room = g.room;
        b.draw_class = g_current_draw_class;
        b.combine_mode = zlu.combine_mode;
        b.other_mode_l = zlu.other_mode_l;
        b.other_mode_l_effective = zlu.other_mode_l_effective;
        b.other_mode_h = zlu.other_mode_h;
        // The full state is saved by value, because rendering_state will have moved on by the time
        // the batch is drawn. The mode words above are read at the same moment.
        b.state = rendering_state;
    }
    return true;
}

void traceSortedRun(size_t run, size_t tris, size_t stride, const SortGroup* sorted, size_t groups) {
    // The line budget is asked last, so runs that would print nothing do not use it up.
    if (groups == 0 || !xluTraceOn() || !s_sortLines.take(uint32_t(g_frame_count_diag))) return;
    // The range is scanned rather than read from the ends, because keys within the epsilon may be
    // out of numeric order.
    float lo = sorted[0].key, hi = sorted[0].key;
    for (size_t gi = 1; gi < groups; gi++) {
        lo = std::fmin(lo, sorted[gi].key);
        hi = std::fmax(hi, sorted[gi].key);
    }
    gfx_diag_err_line("[ROOM-XLU-SORT] frame=%d run=%zu groups=%zu tris=%zu stride=%zu key_range=[%.3f,%.3f] "
                      "first_room=%d first_key=%.3f",
                      g_frame_count_diag, run, groups, tris, stride, double(lo), double(hi), sorted[0].room,
                      double(sorted[0].key));
}

// `run` numbers the flush's sorted runs (two or more sortable triangles) from 0.
void sortRun(size_t run, size_t first, size_t count, size_t stride) {
    size_t groups = 0;
    buildGroups(first, count, &groups); // triangles past the last group keep their place
    // A single group has nothing to be reordered against; its triangles stay in submission order.
    if (groups < 2) {
        traceSortedRun(run, count, stride, s_groups, groups);
        return;
    }
    std::memcpy(s_groupsSorted, s_groups, groups * sizeof(SortGroup));
    insertionSort(s_groupsSorted, groups);
    traceSortedRun(run, count, stride, s_groupsSorted, groups);
    const size_t triFloats = 3 * stride;
    // Counts the floats gathered. It can end short of the run when the group table filled up, so
    // only the grouped part is written back.
    size_t out = 0;
    for (size_t gi = 0; gi < groups; gi++) {
        const SortGroup& g = s_groupsSorted[gi];
        // Groups are gathered in a scratch buffer because writing them in place would overwrite
        // groups not yet moved.
        std::memcpy(s_sortTmp + out, buf_vbo + g.first * triFloats, g.count * triFloats * sizeof(float));
        out += g.count * triFloats;
    }
    // Only the vertices move; the per-triangle arrays keep the old order. That is enough because
    // the batch is drawn and emptied right after its runs are sorted.
    std::memcpy(buf_vbo + first * triFloats, s_sortTmp, out * sizeof(float));
}

// HALVO_VERBOSE: the batch and its first vertices, for flushes 50 to 52 of the run.
void dumpFlush(size_t tris, size_t stride) {
    if (!g_diag_verbose || s_flushCount < kFlushDumpFirst || s_flushCount > kFlushDumpLast) return;
    gfx_diag_err_line("[FLUSH %d] frame=%d tris=%zu floats=%zu stride=%zu", s_flushCount, g_frame_count_diag, tris,
                      buf_vbo_len, stride);
    // A batch with floats but no triangles has stride 0 and prints just the header line.
    const size_t vertices = stride ? buf_vbo_len / stride : 0;
    for (size_t v = 0; v < vertices && v < kFlushDumpVertices; v++) {
        char line[GFX_BATCH_VERTEX_FLOATS * 16];
        int at = 0;
        for (size_t k = 0; k < stride && k < GFX_BATCH_VERTEX_FLOATS; k++)
            at += std::snprintf(line + at, sizeof line - size_t(at), "%s%.4f", k ? "," : "",
                                double(buf_vbo[v * stride + k]));
        gfx_diag_err_line("[FLUSH %d] v%zu=(%s)", s_flushCount, v, line);
    }
}

void drawAndEmpty() {
    // The batch is emptied even with no backend to draw it, so triangles cannot pile up.
    if (gfx_rapi && gfx_rapi->draw_triangles) gfx_rapi->draw_triangles(buf_vbo, buf_vbo_len, buf_vbo_num_tris);
    buf_vbo_len = 0;
    buf_vbo_num_tris = 0;
}

} // namespace

bool gfx_batch_has_room(size_t stride) {
    // Both limits matter: small strides reach the triangle limit first, large ones the float
    // limit. Asked before the three vertices of the next triangle are written.
    return buf_vbo_num_tris < GFX_BATCH_MAX_TRIS && buf_vbo_len + 3 * stride <= GFX_BATCH_FLOATS;
}

// Records the triangle's sorting data and advances the counts. It copies no vertices: the 3 *
// stride floats at buf_vbo + buf_vbo_len must already be in place, as a flush may happen before
// this returns.
void gfx_batch_append_triangle(size_t stride, uint8_t sortable, float key, uintptr_t cmd_addr, int32_t room) {
    if (buf_vbo_num_tris >= GFX_BATCH_MAX_TRIS) return;
    const size_t i = buf_vbo_num_tris;
    buf_vbo_tri_sortable[i] = sortable;
    buf_vbo_tri_sort_key[i] = key;
    buf_vbo_tri_serial[i] = ++g_room_xlu_sort_serial;
    buf_vbo_tri_cmd_addr[i] = cmd_addr;
    buf_vbo_tri_room[i] = room;
    buf_vbo_len += 3 * stride;
    buf_vbo_num_tris++;
    // Flushing at the limit leaves room for the next triangle, so a caller must not assume its
    // triangle is still in the batch afterwards.
    if (buf_vbo_num_tris == GFX_BATCH_MAX_TRIS) gfx_flush();
}

void gfx_flush() {
    // An empty flush returns before the pending batches are drawn, so they keep waiting for later
    // geometry or an explicit draw.
    if (buf_vbo_len == 0) return;
    const bool sort = sortOn();
    const size_t tris = buf_vbo_num_tris;
    // For example, 60 floats in 2 triangles give 60 / 6 = 10 floats a vertex.
    const size_t stride = tris ? buf_vbo_len / (3 * tris) : 0;
    s_flushCount++;
    dumpFlush(tris, stride);

    // The last test catches floats that do not divide evenly into whole triangles; such a batch
    // cannot be cut into groups for deferral.
    if (deferOn() && sort && stride != 0 && tris != 0 && buf_vbo_len == 3 * stride * tris) {
        bool allSortable = true;
        // One triangle that is not sortable keeps the whole batch out of the deferred list, since
        // it has to be drawn now.
        for (size_t i = 0; i < tris && allSortable; i++) allSortable = buf_vbo_tri_sortable[i] != 0;
        // The vertices now live in the arena, so the batch is emptied without a draw and earlier
        // pending batches stay queued.
        if (allSortable && tryDefer(stride)) {
            buf_vbo_len = 0;
            buf_vbo_num_tris = 0;
            return;
        }
    }

    // Deferred translucency must never land on top of geometry submitted after it.
    gfx_room_xlu_deferred_draw_pending();

    // Only neighbouring sortable triangles trade places; the others keep their positions and
    // divide the runs. Flags 1 1 0 1 0 1 1 1 give run 0 at triangles 0 to 1 and run 1 at 5 to 7,
    // while the lone one at 3 stays put.
    if (sort && stride != 0 && tris >= 2) {
        size_t i = 0, run = 0;
        while (i < tris) {
            if (!buf_vbo_tri_sortable[i]) {
                i++;
                continue;
            }
            size_t j = i;
            while (j < tris && buf_vbo_tri_sortable[j]) j++;
            if (j - i >= 2) sortRun(run++, i, j - i, stride);
            i = j;
        }
    }
    drawAndEmpty();
}

// Brings the backend to the given state by sending what differs from rendering_state, and updates
// rendering_state to match. It therefore relies on rendering_state describing what the backend
// currently holds.
void gfx_apply_rendering_state_snapshot(const GfxRenderingState* s) {
    if (!s || !gfx_rapi) return;
    GfxRenderingState& r = rendering_state;
    if (s->shader_program != r.shader_program) {
        // The old program is unloaded first. A null program in the snapshot leaves none loaded.
        if (gfx_rapi->unload_shader) gfx_rapi->unload_shader(r.shader_program);
        if (s->shader_program && gfx_rapi->load_shader) gfx_rapi->load_shader(s->shader_program);
        r.shader_program = s->shader_program;
    }
    // A state marked unknown at frame start is never sent; the next draw sends its own.
    if (s->blend_mode != r.blend_mode && s->blend_mode != GFX_BLEND_MODE_UNKNOWN) {
        if (gfx_rapi->set_blend_mode) gfx_rapi->set_blend_mode(s->blend_mode);
        r.blend_mode = s->blend_mode;
    }
    if (s->depth_flags != r.depth_flags && s->depth_flags != GFX_DEPTH_FLAGS_UNKNOWN) {
        // Bits 0 to 3 are the four switches, and bits 4 and 5 move to bits 10 and 11 of zmode. For
        // 0x13, test and update are on, compare is off, and zmode is 0x13 << 6 = 0x4C0, masked to
        // 0x400.
        const uint8_t f = s->depth_flags;
        if (gfx_rapi->set_depth_mode)
            gfx_rapi->set_depth_mode(f & 1, (f >> 1) & 1, (f >> 2) & 1, (f >> 3) & 1,
                                     static_cast<uint16_t>((f << 6) & 0xC00));
        r.depth_flags = f;
    }
    const auto sameRect = [](const GfxViewportRect& a, const GfxViewportRect& b) {
        return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
    };
    // A negative width marks a rectangle not yet known, so it is not sent; the scissor follows the
    // same rule.
    if (!sameRect(s->viewport, r.viewport) && s->viewport.width >= 0) {
        if (gfx_rapi->set_viewport) gfx_rapi->set_viewport(s->viewport.x, s->viewport.y, s->viewport.width,
                                                           s->viewport.height);
        r.viewport = s->viewport;
    }
    if (!sameRect(s->scissor, r.scissor) && s->scissor.width >= 0) {
        if (gfx_rapi->set_scissor) gfx_rapi->set_scissor(s->scissor.x, s->scissor.y, s->scissor.width,
                                                         s->scissor.height);
        r.scissor = s->scissor;
    }
    for (int u = 0; u < 2; u++) {
        if (s->texture_ids[u] != r.texture_ids[u]) {
            // The texture is selected before the sampler parameters for its unit are sent.
            if (gfx_rapi->select_texture) gfx_rapi->select_texture(u, s->texture_ids[u]);
            r.texture_ids[u] = s->texture_ids[u];
        }
        if (s->texture_ids[u] != 0 &&
            (s->sampler_linear[u] != r.sampler_linear[u] || s->sampler_cms[u] != r.sampler_cms[u] ||
             s->sampler_cmt[u] != r.sampler_cmt[u]) &&
            gfx_rapi->set_sampler_parameters)
            gfx_rapi->set_sampler_parameters(u, s->sampler_linear[u] != 0, s->sampler_cms[u], s->sampler_cmt[u]);
        r.sampler_linear[u] = s->sampler_linear[u];
        r.sampler_cms[u] = s->sampler_cms[u];
        r.sampler_cmt[u] = s->sampler_cmt[u];
        r.texture_nodes[u] = s->texture_nodes[u];
    }
}

namespace {

// The pending batches in drawing order: farthest first.
void traceDeferred() {
    if (!xluTraceOn() || !s_deferLines.take(uint32_t(g_frame_count_diag))) return;
    const size_t n = room_xlu_deferred_count;
    // Needs at least one pending batch, which the caller ensures by returning early on an empty
    // list.
    const GfxRoomXluDeferredBatch &first = room_xlu_deferred_batches[0], &last = room_xlu_deferred_batches[n - 1];
    size_t tris = 0;
    float lo = first.key, hi = first.key;
    for (size_t i = 0; i < n; i++) {
        const GfxRoomXluDeferredBatch& b = room_xlu_deferred_batches[i];
        tris += static_cast<size_t>(b.tri_count);
        lo = std::fmin(lo, b.key);
        hi = std::fmax(hi, b.key);
    }
    gfx_diag_err_line("[ROOM-XLU-DEFER] frame=%d batches=%zu tris=%zu key_range=[%.3f,%.3f] first_room=%d "
                      "first_key=%.3f last_room=%d last_key=%.3f",
                      g_frame_count_diag, n, tris, double(lo), double(hi), first.room, double(first.key), last.room,
                      double(last.key));
}

} // namespace

// Discards unflushed triangles without drawing them. Pending deferred batches are not touched;
// gfx_room_xlu_deferred_reset drops those.
void gfx_batch_reset() {
    buf_vbo_len = buf_vbo_num_tris = 0;
    s_flushCount = 0;
}

void gfx_room_xlu_deferred_draw_pending() {
    if (room_xlu_deferred_count == 0) return;
    // Copied by value, because each batch's snapshot overwrites rendering_state.
    const GfxRenderingState saved = rendering_state;
    // Groups from different flushes are put in order together here, which sorting inside one batch
    // could not do.
    insertionSort(room_xlu_deferred_batches, room_xlu_deferred_count);
    traceDeferred();
    for (size_t i = 0; i < room_xlu_deferred_count; i++) {
        GfxRoomXluDeferredBatch& b = room_xlu_deferred_batches[i];
        if (b.data && b.float_count && b.tri_count) {
            gfx_apply_rendering_state_snapshot(&b.state);
            // When the probe returns true, the normal draw of this batch is skipped.
            if (gfx_room_xlu_defer_pixel_probe_draw(&b, i, room_xlu_deferred_count)) continue;
            if (gfx_rapi && gfx_rapi->draw_triangles)
                gfx_rapi->draw_triangles(b.data, static_cast<size_t>(b.float_count),
                                         static_cast<size_t>(b.tri_count));
        }
        b.data = nullptr;
    }
    room_xlu_deferred_count = 0;
    // Safe to rewind only after the loop, since the draws above read straight from the arena.
    s_xluArenaUsed = 0;
    // Puts back what the interrupted drawing code had set. Parts still unknown at that time are
    // left at the last batch's values, and rendering_state says so too.
    gfx_apply_rendering_state_snapshot(&saved);
}

// Drops pending batches without drawing them and keeps the arena's memory for reuse.
void gfx_room_xlu_deferred_reset() {
    freeDeferredFrom(0, 0);
    room_xlu_deferred_serial = 0;
}

void gfx_shadow_capture_triangle(const float world[3][3], int32_t draw_class) {
    for (int v = 0; v < 3; v++) {
        bool allTiny = true;
        for (int k = 0; k < 3; k++) {
            const float a = std::fabs(world[v][k]);
            // One bad vertex rejects the whole triangle. NaN needs its own test, as it fails every
            // comparison; infinity is caught by the limit.
            if (std::isnan(world[v][k]) || a > 1000000.0f) return;
            if (a >= 0.001f) allTiny = false;
        }
        // A vertex with all three coordinates under 0.001 in size sits practically at the origin
        // and rejects the triangle; one larger coordinate is enough to pass.
        if (allTiny) return;
    }
    // Counted before the storage checks, so the eligible total can exceed the stored count when
    // the ring is full or was not allocated.
    g_shadow_tri_eligible++;
    if (draw_class == 1) g_shadow_tri_room++;
    else g_shadow_tri_chrprop++;
    if (!g_shadow_tri_ring) {
        // Allocated once for the run; a failure only skips the capture.
        g_shadow_tri_ring = static_cast<float*>(std::malloc(GFX_SHADOW_TRI_RING_MAX * 9 * sizeof(float)));
        if (!g_shadow_tri_ring) return;
    }
    // Once full, further triangles are dropped rather than replacing the oldest.
    if (g_shadow_tri_count >= GFX_SHADOW_TRI_RING_MAX) return;
    // Triangle 2 starts at float 18, so the z of its second vertex is at 18 + 1 * 3 + 2 = 23.
    float* o = g_shadow_tri_ring + g_shadow_tri_count * 9;
    for (int v = 0; v < 3; v++)
        for (int k = 0; k < 3; k++) o[v * 3 + k] = world[v][k];
    g_shadow_tri_count++;
}

// Hands out the ring itself, not a copy, so read it before captures after the next reset overwrite
// it. Either output may be null.
void gfx_shadow_get_geometry(const float** tris, size_t* count) {
    if (tris) *tris = g_shadow_tri_ring;
    if (count) *count = g_shadow_tri_ring ? g_shadow_tri_count : 0;
}

void gfx_shadow_reset_capture() {
    // The ring stays allocated; only the counts go back to zero.
    g_shadow_tri_count = 0;
    g_shadow_tri_eligible = g_shadow_tri_room = g_shadow_tri_chrprop = 0;
}
