// gfx_regions.cpp -- the registries of address ranges the game announces to the renderer, their
// lookups, the draw class and the prop being drawn.
#include "renderer/gfx_regions.h"

#include <array>
#include <cstdio>
#include <cstdlib>

#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_handlers.h"

namespace {

// Switches read on the drawing paths.

} // namespace

// Replaced as a whole by gfx_set_prop_context, whose last field marks it as set, and returned to
// its defaults by gfx_clear_prop_context.
GfxPropContext g_current_prop_context;

namespace {

// Half-open: end is the first address outside. holds also asks for room bytes from a onward, so in
// 0x1000..0x1010 the address 0x100C has room for 4 bytes but not for 8. Since a < end is tested
// first, end - a cannot wrap, and a default Range holds nothing.
struct Range {
    uintptr_t start, end;
    bool holds(uintptr_t a, uintptr_t room) const { return a >= start && a < end && end - a >= room; }
};

uintptr_t addr(const void* p) { return reinterpret_cast<uintptr_t>(p); }

// A fixed table whose first n entries are live, searched from the front. Removal moves the last
// entry into the gap, so order is not kept, and a pointer from find is good only until the table
// next changes. append drops the range silently when the table is full; callers that want a
// message or a fallback test full() first.
template <size_t N>
struct RangeTable {
    std::array<Range, N> r{};
    size_t n = 0;
    bool full() const { return n >= N; }
    bool hasExact(uintptr_t s, uintptr_t e) const {
        for (size_t i = 0; i < n; i++)
            if (r[i].start == s && r[i].end == e) return true;
        return false;
    }
    void append(uintptr_t s, uintptr_t e) {
        if (!full()) r[n++] = Range{s, e};
    }
    void removeExact(uintptr_t s, uintptr_t e) {
        for (size_t i = 0; i < n; i++)
            if (r[i].start == s && r[i].end == e) {
                // For the last entry this copies it onto itself, and the lower count alone removes
                // it.
                r[i] = r[--n];
                return;
            }
    }
    // Same start: the new end wins; otherwise a new entry while there is room.
    void addOrUpdateEnd(const void* start, size_t len) {
        if (!start || len == 0) return;
        const uintptr_t s = addr(start);
        for (size_t i = 0; i < n; i++)
            if (r[i].start == s) {
                // The new end may also be lower, so registering a start again can shrink its
                // range.
                r[i].end = s + len;
                return;
            }
        append(s, s + len);
    }
    // An entry that covers a but lacks the room does not end the search; a later overlapping one
    // may still satisfy it.
    const Range* find(uintptr_t a, uintptr_t room = 1) const {
        for (size_t i = 0; i < n; i++)
            if (r[i].holds(a, room)) return &r[i];
        return nullptr;
    }
};

Range s_dlArena{}, s_vtxArena{};
bool s_dlArenaKnown = false;
RangeTable<GFX_MAX_EXTRA_PC_DLS> s_extraPcDl;
RangeTable<GFX_MAX_QZO_DL_REGIONS> s_qzo;
RangeTable<GFX_MAX_EXTRA_PC_VTX_REGIONS> s_vertexRegions;
RangeTable<GFX_MAX_STATIC_PC_DLS> s_staticPcDl;
RangeTable<GFX_MAX_GUARD_DL_REGIONS> s_guardDl;
RangeTable<GFX_MAX_GUARD_MATRIX_REGIONS> s_guardMtx;
RangeTable<GFX_MAX_WEAPON_DL_REGIONS> s_weaponDl;
LogBudget s_qzoFullLine{LogArea::Renderer, "qzo_region_table_full", 1};
LogBudget s_staticFullLine{LogArea::Renderer, "static_dl_registry_full", 1};
LogBudget s_visGrowLine{LogArea::Renderer, "vis_scale_registry_grow", 1};

// Grows by reallocation, so a failed growth can leave the old table in place.
Range* s_vis = nullptr;
// The count is what is in use, the capacity what is allocated. Clearing sets only the count to
// zero, so the memory is kept for the next registrations.
int s_visCount = 0, s_visCapacity = 0;

struct ClassRange {
    int32_t cls;
    uintptr_t start, end;
};
std::array<ClassRange, GFX_MAX_DRAW_CLASS_RANGES> s_classRanges;
size_t s_classCount = 0;

// The label is kept as a pointer, so its text must stay alive as long as the entry does.
struct EffectRange {
    const char* label;
    uintptr_t start, end;
};
std::array<EffectRange, GFX_MAX_EFFECT_RANGES> s_effects;
size_t s_effectCount = 0;

bool propTraceOn() { return sw::HALVO_TRACE_PROP_CONTEXT.present(); }
bool effectTraceOn() { return sw::HALVO_EFFECT_RANGE_TRACE.boolean(0); }

} // namespace

const char* gfx_draw_class_name(int32_t cls) {
    static const char* const names[] = {"unknown", "room", "weapon", "chrprop", "effect", "hud", "frontend"};
    return cls >= 1 && cls <= 6 ? names[cls] : names[0];
}

// A null start or zero length leaves the arena unknown, and gfx_addr_in_pc_dl_arena then refuses
// every address.
void gfx_set_pc_dl_range(const void* start, size_t len) {
    s_dlArena = Range{addr(start), addr(start) + len};
    s_dlArenaKnown = start != nullptr && len > 0;
}
void gfx_set_pc_vtx_range(const void* start, size_t len) { s_vtxArena = Range{addr(start), addr(start) + len}; }

void gfx_register_extra_pc_dl(const void* start, size_t len) {
    if (!start || len == 0) return;
    const uintptr_t s = addr(start), e = s + len;
    // Exact duplicates share one entry and are not counted, so a single unregister removes the
    // range however often it was registered.
    if (s_extraPcDl.hasExact(s, e)) return;
    if (!s_extraPcDl.full()) {
        s_extraPcDl.append(s, e);
        return;
    }
    // The program has more static lists than this table holds; the static registry keeps the rest.
    gfx_register_static_pc_dl(start, len);
}

void gfx_unregister_extra_pc_dl(const void* start, size_t len) {
    if (!start || len == 0) return;
    const uintptr_t s = addr(start), e = s + len;
    // Mirrors the order of registration: the extra table first, then the static one that takes its
    // overflow. Start and length must match the registration exactly, or nothing is removed.
    if (s_extraPcDl.hasExact(s, e)) {
        s_extraPcDl.removeExact(s, e);
        return;
    }
    // Registered while the table was full: the static registry took it, and its memory is being reused.
    s_staticPcDl.removeExact(s, e);
}

void gfx_register_static_pc_dl(const void* start, size_t len) {
    if (!start || len == 0) return;
    const uintptr_t s = addr(start), e = s + len;
    if (s_staticPcDl.hasExact(s, e)) return;
    if (s_staticPcDl.full()) {
        if (s_staticFullLine.take()) {
            std::fprintf(stderr, "[GFX] static display-list registry full (%d entries)\n", GFX_MAX_STATIC_PC_DLS);
        }
        return;
    }
    s_staticPcDl.append(s, e);
}

// Overlapping regions are fused into one: with 0x100..0x200 and 0x300..0x400 present, adding
// 0x180..0x380 leaves just 0x100..0x400. Regions that merely touch stay separate, since both
// comparisons are strict.
void gfx_register_qzo_dl_region(const void* start, size_t len) {
    if (!start || len == 0) return;
    uintptr_t s = addr(start), e = s + len;
    for (size_t i = 0; i < s_qzo.n;) {
        Range& r = s_qzo.r[i];
        if (r.start < e && s < r.end) {
            if (r.start < s) s = r.start;
            if (r.end > e) e = r.end;
            // The absorbed entry is removed and the last one takes its slot, so the index must not
            // simply move on. Starting over also tests the grown range against entries already
            // passed.
            r = s_qzo.r[--s_qzo.n];
            i = 0;
            continue;
        }
        i++;
    }
    // Each merge frees a slot, so this limit is met only by a range that overlaps no entry.
    if (s_qzo.full()) {
        if (s_qzoFullLine.take()) {
            std::fprintf(stderr, "[GFX] Ostra DL region table full (%d entries)\n", GFX_MAX_QZO_DL_REGIONS);
        }
        return;
    }
    s_qzo.append(s, e);
}

void gfx_unregister_qzo_dl_region(const void* start, size_t len) {
    if (!start || len == 0) return;
    const uintptr_t s = addr(start), e = s + len;
    for (size_t i = 0; i < s_qzo.n;) {
        Range& r = s_qzo.r[i];
        if (r.end <= s || e <= r.start) {
            i++;
            continue;
        }
        // A side with nothing left has start >= end and counts as empty.
        const Range left{r.start, s}, right{e, r.end};
        if (left.start < left.end && right.start < right.end) {
            // Split in two; with no slot for the right part it is forgotten too, which only
            // loses a console classification, never gives a wrong one.
            r = left;
            // The appended part is visited later by this loop, but it starts at e and is therefore
            // skipped.
            s_qzo.append(right.start, right.end);
            i++;
        } else if (left.start < left.end) {
            r = left;
            i++;
        } else if (right.start < right.end) {
            r = right;
            i++;
        } else {
            // The index stays, because the entry moved into this slot has not been tested yet.
            r = s_qzo.r[--s_qzo.n];
        }
    }
}

// Vertex regions and the settex cache go together with the list regions.
void gfx_clear_qzo_dl_regions() {
    s_qzo.n = 0;
    s_vertexRegions.n = 0;
    gfx_settex_cache_clear();
}

void gfx_register_pc_vertex_region(const void* start, size_t len) {
    if (!start || len == 0) return;
    const uintptr_t s = addr(start), e = s + len;
    if (!s_vertexRegions.hasExact(s, e)) s_vertexRegions.append(s, e);
}

// Needs the same start and length as the registration; a partial range removes nothing.
void gfx_unregister_pc_vertex_region(const void* start, size_t len) {
    if (!start || len == 0) return;
    s_vertexRegions.removeExact(addr(start), addr(start) + len);
}

void gfx_register_guard_dl_region(const void* start, size_t len) { s_guardDl.addOrUpdateEnd(start, len); }
void gfx_register_guard_matrix_region(const void* start, size_t len) { s_guardMtx.addOrUpdateEnd(start, len); }
void gfx_register_weapon_dl_region(const void* start, size_t len) { s_weaponDl.addOrUpdateEnd(start, len); }

// Unlike the fixed tables this one doubles when full. A start already known only gets its new end,
// so registering it again takes no further room.
void gfx_register_visibility_scaled_matrix_region(const void* start, size_t len) {
    if (!start || len == 0) return;
    const uintptr_t s = addr(start);
    for (int i = 0; i < s_visCount; i++)
        if (s_vis[i].start == s) {
            s_vis[i].end = s + len;
            return;
        }
    if (s_visCount >= s_visCapacity) {
        const int cap = s_visCapacity == 0 ? GFX_VIS_SCALE_FIRST_CAPACITY : s_visCapacity * 2;
        // realloc leaves the old block valid when it fails, so s_vis is assigned only after the
        // check and the existing entries survive. A capacity that would not rise is treated as a
        // failed growth.
        void* grown = cap > s_visCapacity ? std::realloc(s_vis, sizeof(Range) * static_cast<size_t>(cap)) : nullptr;
        if (!grown) {
            if (s_visGrowLine.take()) {
                std::fprintf(stderr, "[VIS-SCALE] failed to grow matrix-region registry beyond %d entries\n",
                             s_visCapacity);
            }
            return;
        }
        s_vis = static_cast<Range*>(grown);
        s_visCapacity = cap;
    }
    s_vis[s_visCount++] = Range{s, s + len};
}

// A range that begins where an entry of the same class ends extends that entry, so lists built one
// after another share a slot: 0x100..0x180 and then 0x180..0x200 become 0x100..0x200. With the
// table full the range is dropped, and gfx_draw_class_at answers from older entries or its
// fallback.
void gfx_register_draw_class_dl_range(int32_t cls, const void* start, const void* end) {
    const uintptr_t s = addr(start), e = addr(end);
    if (cls < 1 || cls > 6 || !start || s >= e) return;
    for (size_t i = 0; i < s_classCount; i++)
        if (s_classRanges[i].cls == cls && s_classRanges[i].end == s) {
            s_classRanges[i].end = e;
            return;
        }
    if (s_classCount < s_classRanges.size()) s_classRanges[s_classCount++] = ClassRange{cls, s, e};
}

void gfx_register_effect_dl_range(const char* label, const void* start, const void* end) {
    const uintptr_t s = addr(start), e = addr(end);
    if (!label || !start || s >= e) return;
    for (size_t i = 0; i < s_effectCount; i++) {
        EffectRange& r = s_effects[i];
        // Labels are compared as pointers, so equal text at another address starts a new entry.
        if (r.label == label && r.end == s) {
            r.end = e;
            if (effectTraceOn())
                std::fprintf(stderr, "[EFFECT-RANGE] frame=%d event=merge label=%s start=%p end=%p count=%d\n",
                             g_frame_count_diag, label, reinterpret_cast<void*>(r.start), reinterpret_cast<void*>(r.end),
                             static_cast<int>(s_effectCount));
            return;
        }
    }
    if (s_effectCount >= s_effects.size()) return;
    s_effects[s_effectCount++] = EffectRange{label, s, e};
    if (effectTraceOn())
        std::fprintf(stderr, "[EFFECT-RANGE] frame=%d event=add label=%s start=%p end=%p count=%d\n",
                     g_frame_count_diag, label, start, end, static_cast<int>(s_effectCount));
}

size_t gfx_effect_range_count() { return s_effectCount; }

// The outputs are written only on success. Indices follow the order of registration and hold until
// the ranges are cleared.
bool gfx_effect_range_get(size_t index, const char** label, const void** start, const void** end) {
    if (index >= s_effectCount) return false;
    const EffectRange& r = s_effects[index];
    *label = r.label;
    *start = reinterpret_cast<const void*>(r.start);
    *end = reinterpret_cast<const void*>(r.end);
    return true;
}

void gfx_register_float_matrix_range() {}

void gfx_set_draw_class(int32_t cls) { g_current_draw_class = cls; }

void gfx_set_prop_context(PropRecord* prop, int32_t type, int32_t obj, int32_t pad, uint32_t flags, uint32_t flags2,
                          ModelInstance* model, int32_t stanRoom, int32_t room, int32_t pass, int32_t alpha) {
    g_current_prop_context = GfxPropContext{prop, type, obj, pad, flags, flags2, model, stanRoom, room, pass, alpha, true};
    // The line names the current draw class, so that has to be set before the prop context for the
    // two to agree.
    if (propTraceOn())
        std::fprintf(stderr,
                     "[PROP-CONTEXT] frame=%d drawclass=%s prop=%p type=%d obj=%d pad=%d room=%d pass=%d alpha=%d "
                     "stan_room=%d model=%p flags=0x%08X flags2=0x%08X\n",
                     g_frame_count_diag, gfx_draw_class_name(g_current_draw_class), static_cast<void*>(prop), type,
                     obj, pad, room, pass, alpha, stanRoom, static_cast<void*>(model), flags, flags2);
}

void gfx_clear_prop_context() { g_current_prop_context = GfxPropContext{}; }

void gfx_get_pc_dl_range(const void** start, size_t* len) {
    *start = reinterpret_cast<const void*>(s_dlArena.start);
    *len = s_dlArena.end - s_dlArena.start;
}
void gfx_get_pc_vtx_range(const void** start, size_t* len) {
    *start = reinterpret_cast<const void*>(s_vtxArena.start);
    *len = s_vtxArena.end - s_vtxArena.start;
}

bool gfx_pc_dl_arena_known() { return s_dlArenaKnown; }
bool gfx_addr_in_pc_dl_arena(uintptr_t a, uintptr_t* end) {
    if (!s_dlArenaKnown || !s_dlArena.holds(a, 1)) return false;
    if (end) *end = s_dlArena.end;
    return true;
}
bool gfx_addr_in_pc_vtx_arena(uintptr_t a, uintptr_t* end) {
    // No known flag is needed here: an unset vertex arena is an empty range and holds no address.
    if (!s_vtxArena.holds(a, 1)) return false;
    if (end) *end = s_vtxArena.end;
    return true;
}
bool gfx_addr_in_pc_vertex_region(uintptr_t a, uintptr_t* end) {
    const Range* r = s_vertexRegions.find(a);
    if (r && end) *end = r->end;
    return r != nullptr;
}
bool gfx_addr_in_qzo_region(uintptr_t a) { return s_qzo.find(a) != nullptr; }
// Returns 0 when a lies in no region, so callers must test for that before using the result as a
// limit.
uintptr_t gfx_qzo_region_end(uintptr_t a) {
    const Range* r = s_qzo.find(a);
    return r ? r->end : 0;
}
// All the bytes must lie in one region; a run crossing from one region into a touching one is
// refused. A count of zero only asks whether a itself is inside.
bool gfx_qzo_region_holds(uintptr_t a, size_t bytes) { return s_qzo.find(a, bytes ? bytes : 1) != nullptr; }
int gfx_qzo_region_count() { return static_cast<int>(s_qzo.n); }
bool gfx_addr_is_static_pc_dl(uintptr_t a, size_t room) { return s_staticPcDl.find(a, room ? room : 1) != nullptr; }
bool gfx_addr_in_extra_pc_dl(uintptr_t a, size_t room) { return s_extraPcDl.find(a, room) != nullptr; }
bool gfx_addr_in_guard_dl_region(uintptr_t a) { return s_guardDl.find(a) != nullptr; }
bool gfx_addr_in_guard_matrix_region(uintptr_t a, uintptr_t* end) {
    const Range* r = s_guardMtx.find(a);
    if (r && end) *end = r->end;
    return r != nullptr;
}
bool gfx_guard_matrix_region_find(uintptr_t a, uintptr_t* start) {
    const Range* r = s_guardMtx.find(a);
    if (r && start) *start = r->start;
    return r != nullptr;
}
bool gfx_addr_in_weapon_dl_region(uintptr_t a) { return s_weaponDl.find(a) != nullptr; }
bool gfx_addr_is_visibility_scaled_matrix(uintptr_t a, uintptr_t* end) {
    for (int i = 0; i < s_visCount; i++)
        if (s_vis[i].holds(a, 1)) {
            if (end) *end = s_vis[i].end;
            return true;
        }
    return false;
}

int32_t gfx_draw_class_at(uintptr_t a, int32_t fallback) {
    // Searched from the newest entry back, so where ranges overlap the latest registration
    // decides.
    for (size_t i = s_classCount; i-- > 0;)
        if (a >= s_classRanges[i].start && a < s_classRanges[i].end) return s_classRanges[i].cls;
    return fallback;
}

// The smallest range around a wins, so an effect of 0x40 bytes nested in one of 0x1000 bytes is
// reported by its own label. Between equal sizes the newer entry stays, as the comparison is
// strict. With no match the inherited label is returned, which may be null.
const char* gfx_effect_label_for_call(uintptr_t a, const char* inherited) {
    const EffectRange* best = nullptr;
    for (size_t i = s_effectCount; i-- > 0;) {
        const EffectRange& e = s_effects[i];
        if (a >= e.start && a < e.end && (!best || e.end - e.start < best->end - best->start)) best = &e;
    }
    return best ? best->label : inherited;
}

// Looks up the command being processed; the label stored for the current list depth serves as the
// inherited one, and a depth outside the stack gives null in its place.
const char* gfx_current_effect_label() {
    const char* inherited =
        dl_depth >= 0 && dl_depth < GFX_EFFECT_LABEL_DEPTHS ? g_dl_effect_label_stack[dl_depth] : nullptr;
    return gfx_effect_label_for_call(reinterpret_cast<uintptr_t>(g_diag_current_cmd_addr), inherited);
}

// Setting the counts to zero is enough, since lookups and merges never read past them.
void gfx_regions_clear_frame_ranges() {
    s_classCount = 0;
    s_effectCount = 0;
}
void gfx_clear_visibility_scaled_matrices() { s_visCount = 0; }

// Empties every registry and the prop context, but keeps the allocated visibility table and its
// capacity for reuse.
void gfx_regions_reset() {
    s_dlArena = s_vtxArena = Range{};
    s_dlArenaKnown = false;
    s_extraPcDl.n = s_qzo.n = s_vertexRegions.n = s_staticPcDl.n = 0;
    s_guardDl.n = s_guardMtx.n = s_weaponDl.n = 0;
    s_visCount = 0;
    s_classCount = s_effectCount = 0;
    g_current_prop_context = GfxPropContext{};
}
