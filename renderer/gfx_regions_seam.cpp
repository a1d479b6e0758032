// gfx_regions_seam.cpp -- stand-in memory-region registries: plain range lists with the lookups the
// walkers need, until the full registries and plausibility tests exist.
#include <array>

#include "renderer/gfx_regions.h"

namespace {

// Keeps address ranges in fixed-size tables and answers which kind of memory an address belongs
// to. The registration functions fill file-level state and the query functions scan it linearly,
// so a lookup sees just what was registered since the last reset. Ranges are half-open: the end
// address is outside. Draw-class and effect ranges last until gfx_regions_clear_frame_ranges,
// while the arenas and region lists outlive it.
struct Range {
    uintptr_t start, end;
};

template <size_t N>
struct RangeList {
    // Entries at n and beyond are leftovers, so setting n to 0 is enough to forget the list.
    std::array<Range, N> r{};
    size_t n = 0;
    // Null, empty and exactly repeated ranges are ignored, so registering the same list again
    // takes no capacity; once N entries are held, new ones are dropped silently.
    void add(const void* s, size_t len) {
        const uintptr_t a = reinterpret_cast<uintptr_t>(s);
        if (!s || len == 0 || n >= N) return;
        for (size_t i = 0; i < n; i++)
            if (r[i].start == a && r[i].end == a + len) return;
        r[n++] = Range{a, a + len};
    }
    // The requested room must fit inside one range; touching ranges are not joined. Subtracting
    // from the end, rather than adding to the address, cannot overflow. For 0x100-0x110, address
    // 0x108 passes with room 8 and fails with room 9.
    bool contains(uintptr_t a, uintptr_t room = 1) const {
        for (size_t i = 0; i < n; i++)
            if (a >= r[i].start && a < r[i].end && r[i].end - a >= room) return true;
        return false;
    }
};

Range s_dlArena{}, s_vtxArena{};
bool s_dlArenaKnown = false;
RangeList<16> s_extraPcDl;
RangeList<1024> s_qzo;
RangeList<64> s_vertexRegions;
RangeList<64> s_staticPcDl;

struct ClassRange {
    int32_t cls;
    uintptr_t start, end;
};
std::array<ClassRange, 512> s_classRanges;
size_t s_classCount = 0;

struct EffectRange {
    const char* label;
    uintptr_t start, end;
};
std::array<EffectRange, 256> s_effects;
size_t s_effectCount = 0;

bool inRange(const Range& r, uintptr_t a, uintptr_t room) { return a >= r.start && a < r.end && r.end - a >= room; }

} // namespace

void gfx_set_pc_dl_range(const void* start, size_t len) {
    s_dlArena = Range{reinterpret_cast<uintptr_t>(start), reinterpret_cast<uintptr_t>(start) + len};
    // A null start or zero length puts the arena back to unknown, and the address tests then
    // reject it whatever range is stored.
    s_dlArenaKnown = start != nullptr && len > 0;
}
void gfx_set_pc_vtx_range(const void* start, size_t len) {
    s_vtxArena = Range{reinterpret_cast<uintptr_t>(start), reinterpret_cast<uintptr_t>(start) + len};
}
void gfx_register_extra_pc_dl(const void* start, size_t len) { s_extraPcDl.add(start, len); }
void gfx_register_qzo_dl_region(const void* start, size_t len) { s_qzo.add(start, len); }
void gfx_register_pc_vertex_region(const void* start, size_t len) { s_vertexRegions.add(start, len); }
void gfx_register_static_pc_dl(const void* start, size_t len) { s_staticPcDl.add(start, len); }

// Repeats are not filtered: a second registration over the same addresses is appended and wins in
// gfx_draw_class_at.
void gfx_register_draw_class_dl_range(int32_t cls, const void* start, const void* end) {
    const uintptr_t s = reinterpret_cast<uintptr_t>(start), e = reinterpret_cast<uintptr_t>(end);
    if (cls < 1 || cls > 6 || !start || s >= e || s_classCount >= s_classRanges.size()) return;
    s_classRanges[s_classCount++] = ClassRange{cls, s, e};
}
// Stores the label pointer, not a copy, so the text must stay alive until the effect ranges are
// cleared.
void gfx_register_effect_dl_range(const char* label, const void* start, const void* end) {
    const uintptr_t s = reinterpret_cast<uintptr_t>(start), e = reinterpret_cast<uintptr_t>(end);
    if (!label || !start || s >= e || s_effectCount >= s_effects.size()) return;
    s_effects[s_effectCount++] = EffectRange{label, s, e};
}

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
    // On failure the caller's end is left untouched.
    if (!s_dlArenaKnown || !inRange(s_dlArena, a, 1)) return false;
    if (end) *end = s_dlArena.end;
    return true;
}
bool gfx_addr_in_pc_vtx_arena(uintptr_t a) { return inRange(s_vtxArena, a, 1); }
bool gfx_addr_in_pc_vertex_region(uintptr_t a) { return s_vertexRegions.contains(a); }
bool gfx_addr_in_qzo_region(uintptr_t a) { return s_qzo.contains(a); }
bool gfx_addr_is_static_pc_dl(uintptr_t a) { return s_staticPcDl.contains(a); }
bool gfx_addr_is_pc_dynamic_data_range(uintptr_t a) {
    // The address must have 16 bytes left in its arena or list, so one in the last 15 fails.
    return (s_dlArenaKnown && inRange(s_dlArena, a, 16)) || inRange(s_vtxArena, a, 16) || s_extraPcDl.contains(a, 16);
}
bool gfx_pc_dl_start_is_plausible(uintptr_t a) { return gfx_addr_is_static_pc_dl(a) || gfx_addr_is_pc_dynamic_data_range(a); }
bool gfx_qzo_dl_start_is_plausible(uintptr_t a) { return s_qzo.contains(a, 8); }

int32_t gfx_draw_class_at(uintptr_t a, int32_t fallback) {
    // Walks from newest to oldest; testing before the decrement keeps the unsigned index from
    // wrapping when the table is empty.
    for (size_t i = s_classCount; i-- > 0;)
        if (a >= s_classRanges[i].start && a < s_classRanges[i].end) return s_classRanges[i].cls;
    return fallback;
}

const char* gfx_effect_label_for_call(uintptr_t a, const char* inherited) {
    const EffectRange* best = nullptr;
    for (size_t i = 0; i < s_effectCount; i++) {
        const EffectRange& e = s_effects[i];
        // The <= lets a later range of equal width replace the earlier one. With widths 64, 32, 32
        // around the address, the third wins.
        if (a >= e.start && a < e.end && (!best || e.end - e.start <= best->end - best->start)) best = &e;
    }
    return best ? best->label : inherited;
}

// Leaves the display-list arena, extra and static lists, and frame ranges as they were.
void gfx_regions_reset_at_init() {
    s_qzo.n = 0;
    s_vertexRegions.n = 0;
    s_vtxArena = Range{};
}
void gfx_regions_clear_frame_ranges() {
    s_classCount = 0;
    s_effectCount = 0;
}
void gfx_clear_visibility_scaled_matrices() {}

void gfx_regions_reset_for_tests() {
    s_dlArena = s_vtxArena = Range{};
    s_dlArenaKnown = false;
    s_extraPcDl.n = s_qzo.n = s_vertexRegions.n = s_staticPcDl.n = 0;
    s_classCount = s_effectCount = 0;
}
