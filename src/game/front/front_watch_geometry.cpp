// front_watch_geometry.cpp -- flat geometry of the watch face: health and armour arcs, the background
// disc, rectangles and the two-triangle quad.
#include <algorithm>
#include <cmath>

#include "game/front/front_watch_geometry.h"

#include "game/front/front.h"
#include "game/front/front_local.h"
#include "renderer/gfx_command.h"
#include "renderer/gfx_public.h"

namespace {

// Double precision, so the arc angles are worked out in double and lose their fraction only at the
// cast to an integer coordinate.
constexpr double kPi = 3.14159265358979323846;
// Pairs of one outer and one inner vertex, so an arc takes 46 vertices. The segment limits in
// arcAlpha and emit_health_arc_triangles are laid out for this number.
constexpr int32_t kArcPairs = 23;
constexpr int32_t kArcOuterRadius = 624; // 520 x 6 / 5
constexpr int32_t kArcInnerRadius = 520;
constexpr int32_t kBackgroundRadius = 520;

// Vertex loads: four vertices into slots 0-3, or one into slot 4.
constexpr uint32_t kVtx4 = uint32_t(G_VTX) << 24 | 0x300040u;
// The third byte from the right end holds the count less one and the first slot as two hex digits,
// and the low half is the size in bytes: 0x04 with 0x0010 is one 16-byte vertex into slot 4, where
// 0x30 with 0x0040 is four into slot 0.
constexpr uint32_t kVtx1Slot4 = uint32_t(G_VTX) << 24 | 0x040010u;
constexpr uint32_t kTri4 = uint32_t(G_TRI4) << 24;
constexpr uint32_t kEndList = uint32_t(G_ENDDL) << 24;

// Triangle sets over the loaded slots: (0,1,2)+(1,2,3); (2,4,3); (0,4,2)+(1,3,4); (0,1,4).
constexpr uint32_t kQuadThird = 0x32, kQuadPairs = 0x2110;
// The third corners sit in the first command word and the first two in the second, one hex digit
// each. 0x03 with 0x42 therefore reads as corners 2, 4 and 3. Triangles left at zero have all
// three corners on slot 0 and cover no area.
constexpr uint32_t kLastChordThird = 0x03, kLastChordPairs = 0x42;
constexpr uint32_t kFanThird = 0x42, kFanPairs = 0x3140;
constexpr uint32_t kFirstChordThird = 0x04, kFirstChordPairs = 0x10;

// Drops the fraction first and clamps afterwards, so a colour formula that leaves 0 to 255 sticks
// at the limit instead of wrapping in the byte.
uint8_t channel(double v) { return uint8_t(std::clamp(int32_t(v), 0, 255)); }

// The shape lies in the plane y = 0 with zero texture coordinates. x and z are narrowed to 16 bits
// here, so callers must keep them in that range.
void putVertex(GfxVertex* v, int32_t x, int32_t z, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    *v = GfxVertex{int16_t(x), 0, int16_t(z), 0, 0, 0, {r, g, b, a}};
}

// Alpha of arc pair i for e = 8 x fraction: five one-pair segments below, three wide ones above.
uint8_t arcAlpha(int32_t i, float e) {
    // Runs from 48, the dim level of an empty segment, up to just under 255 as the fraction of e
    // grows.
    const int32_t partial = 48 + int32_t(207.0f * (e - float(int32_t(e))));
    if (i < 10) {
        if (i < 2 * int32_t(e)) return 255;
        // One pair can be partly lit, and only once e is half way through its segment. With e =
        // 2.5, pairs 0 to 3 are full, pair 4 gets 48 + 103 = 151 and the rest stay at 48; with e =
        // 2.25 no pair is partial.
        if (i < int32_t(2.0f * e)) return uint8_t(partial);
        return 48;
    }
    // The low segments use up e from 0 to 5, and each wide one then takes 1.0 of e over four
    // pairs. Below 5, f is negative and every pair from 10 on stays dim.
    const float f = e - 5.0f;
    if (float(i) <= 4.0f * f + 9.0f) return 255;
    // With e = 6.2, f is 1.2: pairs up to 13 are full, pair 14 gets 48 + 41 = 89 and pair 15
    // onward is dim.
    if (i > int32_t(4.0f * f + 0.5f) + 9 || i <= 2 * int32_t(f) + 8) return 48;
    return uint8_t(partial);
}

Gfx* putQuad(Gfx* g, const GfxVertex* four) {
    g = gfxPutWords(g, kVtx4, gfx_pointer_word(four));
    return gfxPutWords(g, kTri4 | kQuadThird, kQuadPairs);
}

} // namespace

void build_health_arc_vertices(GfxVertex* vertices, int32_t, int32_t side, float fraction) {
    const float e = 8.0f * fraction;
    for (int32_t i = 0; i < kArcPairs; ++i) {
        // Whole degrees, five apart, from 142 at pair 0 down to 32 at pair 22.
        const int32_t degrees = i == 0 ? 142 : int32_t(142.5 - 5.0 * i);
        const double a = degrees * kPi / 180.0;
        const double sn = std::sin(a), cs = std::cos(a);
        uint8_t r = 255, g = 255, b = 255;
        // The colour darkens along the arc as the cosine rises: here red goes from 171 to 14 and
        // green from 227 to 19, while blue stays full. A side of 0 keeps white.
        if (side > 0) {
            r = channel(96.0 - 96.0 * cs), g = channel(127.0 - 127.0 * cs), b = 255;
        } else if (side < 0) {
            r = 255, g = channel(127.0 - 127.0 * cs), b = channel(32.0 - 32.0 * cs);
        }
        const uint8_t alpha = arcAlpha(i, e);
        // side also multiplies x, so -1 and +1 give mirrored arcs about x = 1. The outer vertex
        // goes at the even index and the inner at the odd one, the order the quad triangles
        // expect.
        putVertex(&vertices[2 * i], int32_t(kArcOuterRadius * sn * side) + 1, -int32_t(kArcOuterRadius * cs), r, g, b,
                  alpha);
        putVertex(&vertices[2 * i + 1], int32_t(kArcInnerRadius * sn * side) + 1, -int32_t(kArcInnerRadius * cs), r, g,
                  b, alpha);
    }
}

Gfx* emit_health_arc_triangles(Gfx* gdl, GfxVertex* vertices, int32_t count) {
    // Each quad joins pair i to pair i + 1, so 46 vertices give quads 0 to 21. Fewer than four
    // vertices leave just the end command.
    for (int32_t i = 0; i <= count / 2 - 2; ++i) {
        gdl = gfxPutWords(gdl, kVtx4, gfx_pointer_word(vertices + 2 * i));
        // The gaps between segments: every other quad low down, one in four in the wide segments.
        const bool gap = i <= 8 ? (i & 1) != 0 : i % 4 == 1;
        // Quads 0, 2, 4, 6 and 8 are drawn singly, then 10-12, 14-16 and 18-20 as wide blocks.
        // Quad 21 is a gap, so pair 22, which arcAlpha leaves dim even at a full fraction, does
        // not show.
        if (!gap) gdl = gfxPutWords(gdl, kTri4 | kQuadThird, kQuadPairs);
    }
    return gfxPutWords(gdl, kEndList, 0);
}

void build_watch_background_arc_vertices(GfxVertex* vertices, int32_t count, float k, int32_t centre) {
    // The loop below starts at 7 and stops at count - 7, so 14 is the smallest count that yields a
    // pair.
    if (count < 14) return;
    GfxVertex* v = vertices;
    if (centre) putVertex(v++, 1, 0, 0, 44, 0, 176);
    // The display list reads nine pairs, which a count of 30 gives: i from 7 to 23 in twos, or 42
    // to 138 degrees. The ends of the circle are left off, so the disc has a flat top and bottom.
    for (int32_t i = 7; i <= count - 7; i += 2) {
        const double a = i * kPi / count;
        const double sn = std::sin(a), cs = std::cos(a);
        const int32_t w = int32_t(kBackgroundRadius * k * sn);
        const int32_t z = -int32_t(kBackgroundRadius * k * cs);
        const uint8_t green = uint8_t(int32_t(44.0 - 20.0 * cs));
        putVertex(v++, w + 1, z, 0, green, 0, 176);
        putVertex(v++, 1 - w, z, 0, green, 0, 176);
    }
}

Gfx* emit_watch_background_display_list(Gfx* gdl, GfxVertex* vertices, int32_t, int32_t centre) {
    if (!centre) {
        // Without a centre the nine pairs form a strip of eight quads, neighbours sharing a pair.
        // The centre flag must match the one used to build the vertices, as the centre vertex
        // shifts every pair by one.
        for (int32_t k = 0; k < 8; ++k) gdl = putQuad(gdl, vertices + 2 * k);
        return gfxPutWords(gdl, kEndList, 0);
    }
    // A fan around the centre vertex, loaded into slot 4 beside each pair of chords.
    gdl = gfxPutWords(gdl, kVtx4, gfx_pointer_word(vertices + 15));
    gdl = gfxPutWords(gdl, kVtx1Slot4, gfx_pointer_word(vertices));
    // Slots 2 and 3 hold the last pair, so this triangle closes the flat edge at that end.
    gdl = gfxPutWords(gdl, kTri4 | kLastChordThird, kLastChordPairs);
    // Runs downward so that the final load leaves pair 0 in slots 0 and 1, where the first chord
    // after the loop needs it.
    for (int32_t k = 7; k >= 0; --k) {
        gdl = gfxPutWords(gdl, kVtx4, gfx_pointer_word(vertices + 2 * k + 1));
        gdl = gfxPutWords(gdl, kVtx1Slot4, gfx_pointer_word(vertices));
        gdl = gfxPutWords(gdl, kTri4 | kFanThird, kFanPairs);
    }
    gdl = gfxPutWords(gdl, kTri4 | kFirstChordThird, kFirstChordPairs);
    return gfxPutWords(gdl, kEndList, 0);
}

GfxVertex* setup_watch_rectangles(GfxVertex* vertices, int16_t a, int16_t b, int16_t width, int16_t depth, int16_t e,
                                  int16_t f) {
    // Summed in 32 bits before putVertex narrows the result. With a = 10, width = 30 and e = 5,
    // left is 15 and right is 45.
    const int32_t left = a + e, right = a + width + e, top = b + f, bottom = b + depth + f;
    putVertex(&vertices[0], left, top, 0x20, 0x70, 0x20, 0xF0);
    putVertex(&vertices[1], left, bottom, 0x20, 0x70, 0x20, 0xF0);
    putVertex(&vertices[2], right, top, 0x20, 0x70, 0x20, 0xF0);
    putVertex(&vertices[3], right, bottom, 0x20, 0x70, 0x20, 0xF0);
    return vertices + 4;
}

// Adds no end command, so the caller can append more and must finish the list itself.
Gfx* emit_quad_triangles(Gfx* gdl, GfxVertex* vertices) { return putQuad(gdl, vertices); }
