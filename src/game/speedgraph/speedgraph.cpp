// speedgraph.cpp -- the frame-time graph: three rings of timing markers turned every other frame into
// a list of coloured bars.
#include "game/speedgraph/speedgraph_local.h"

#include "platform/os/os.h"
#include "platform/sdl/platform_sdl.h"
#include "renderer/gfx_public.h"

// Records timestamped markers in three rings and draws the time between them as bars measured in
// frames. speedgraphMarkerHandler appends at a ring's head, speedgraphMarkerUpdate snapshots the
// counter and the newest slots, and speedgraphMarkerCommit makes that snapshot the start of the
// window. speedgraphRenderGraph then walks each ring from there to its head, moving one shared pen
// that also decides the row a bar falls in. Two lists alternate: one is built while
// speedgraphFinishedList hands out the other. speedgraphInit comes first, since it gives both
// lists an end command.
std::array<SpeedGraphRing, SPEEDGRAPH_RINGS> gSpeedGraphMarkers;
// A head is the slot written next, so it starts at 1 and slot 0 counts as the last marker of an
// empty ring.
std::array<int32_t, SPEEDGRAPH_RINGS> gSpeedGraphMarkerHeadIndices{1, 1, 1};
std::array<int32_t, SPEEDGRAPH_RINGS> gSpeedGraphMarkerNextIndices;
std::array<int32_t, SPEEDGRAPH_RINGS> gSpeedGraphMarkerIndices;
std::array<int32_t, SPEEDGRAPH_RINGS> gSpeedGraphMarkerFlags;
uint32_t g_speedGraphCurrentOsCount, g_speedGraphLastOsCount;
std::array<SpeedGraphList, 2> gSpeedGraphDisplayLists;
int32_t gSpeedGraphDisplayListIndex;
int32_t g_speedGraphMaxSeenCount, g_speedGraphCountAccumulator;
float g_speedGraphPen, g_speedGraphRowStart;

// colourOf looks entries up by position, not by their kind field, so the order here has to follow
// the kind numbers.
const std::array<SpeedGraphColour, 5> gSpeedGraphColorSettings = {{
    {0, 0, 0, 0, 2, 0},
    {1, 0, 0, 0, 2, 0},
    {2, 255, 0, 0, 2, 0},
    {3, 0, 0, 146, 4, -1},
    {4, 219, 0, 0, 4, -1},
}};

namespace {

constexpr int32_t kPhaseTicks = 200;
// The tick lines' colour word and at most three rows of eleven, then a sync and the end.
constexpr ptrdiff_t kTailCommands = 1 + SPEEDGRAPH_ROWS * 11 + 2;
// A bar: its colour, at most one rectangle per row, and the sync after it.
constexpr ptrdiff_t kBarCommands = 1 + SPEEDGRAPH_ROWS + 1;
// Frames 0 to 10 at 21.9 pixels each from 50, truncated: frame 3 falls at 50 + 65.7, so 115.
constexpr int32_t kTickX[11] = {50, 71, 93, 115, 137, 159, 181, 203, 225, 247, 269};

// The render mode of the list's opening header.
constexpr uint32_t kRenderModeFill = 0x0F0A4000u;

int32_t s_tickCount;
int32_t s_phase = 1;
uint32_t s_frameCounter;

// Reading a deterministic run's count advances it, which would move the frame deltas of every later
// frame; there the graph reads the wall clock in the same units.
uint32_t speedgraphCount() {
    if (!osIsDeterministic()) return osGetCount();
    const uint64_t ns = osMonotonicNanoseconds();
    // Whole seconds and the remainder are converted apart so the product with 46875 stays inside
    // 64 bits. Half a second gives 23,437,500 counts; the cast then wraps as the 32-bit counter
    // does.
    return uint32_t(ns / 1000000000u * osClockRate + ns % 1000000000u * 46875u / 1000000u);
}

// The counter wraps every 91 seconds: "at or after" is the signed distance.
bool atOrAfter(uint32_t a, uint32_t b) { return int32_t(a - b) >= 0; }

const SpeedGraphColour& colourOf(int32_t kind) {
    return kind >= 0 && kind < int32_t(gSpeedGraphColorSettings.size()) ? gSpeedGraphColorSettings[size_t(kind)]
                                                                           : gSpeedGraphColorSettings[0];
}

// 5-5-5-1 with alpha 1, in both halves of the fill word.
uint32_t fillWord(int32_t r, int32_t g, int32_t b) {
    // Each channel keeps its top five bits: 255, 0, 0 becomes 0xF801, and the word 0xF801F801.
    const uint32_t c = uint32_t(r & 0xFF) >> 3 << 11 | uint32_t(g & 0xFF) >> 3 << 6 | uint32_t(b & 0xFF) >> 3 << 1 | 1u;
    return c << 16 | c;
}

Gfx* fillRect(Gfx* g, int32_t x0, int32_t y0, int32_t x1, int32_t y1) {
    // Corners are packed in quarter pixels, twelve bits each, lower right in the first word. Fill
    // mode includes the last row and column, which is why callers pass y0 + height - 1.
    const uint32_t lr = uint32_t(x1 << 2 & 0xFFF) << 12 | uint32_t(y1 << 2 & 0xFFF);
    const uint32_t ul = uint32_t(x0 << 2 & 0xFFF) << 12 | uint32_t(y0 << 2 & 0xFFF);
    return gfxPutWords(g, qzo::word(G_FILLRECT, lr), ul);
}

// A marker closes the span that began at the one before it, so a bar takes the earlier marker's
// kind. Time before the window's first marker is drawn as kind 0, and time after the newest marker
// is not drawn.
Gfx* drawRing(Gfx* g, const Gfx* limit, int32_t ring) {
    const SpeedGraphRing& markers = gSpeedGraphMarkers[size_t(ring)];
    int32_t kind = 0;
    uint32_t time = g_speedGraphLastOsCount;
    for (int32_t slot = gSpeedGraphMarkerIndices[size_t(ring)] % SPEEDGRAPH_RING_MARKERS;
         slot != gSpeedGraphMarkerHeadIndices[size_t(ring)]; slot = (slot + 1) % SPEEDGRAPH_RING_MARKERS) {
        const SpeedGraphMarker& m = markers[size_t(slot)];
        // The walk starts at the last marker before the snapshot, which is normally older than the
        // window and is passed over here.
        if (!atOrAfter(m.count, time) || !atOrAfter(m.count, g_speedGraphLastOsCount)) continue;
        const uint32_t from = atOrAfter(time, g_speedGraphLastOsCount) ? time : g_speedGraphLastOsCount;
        const float span = float(m.count - from) / float(SPEEDGRAPH_COUNTS_PER_FRAME);
        if (kind == SPEEDGRAPH_KIND_IDLE) {
            UpdateGraphPosition(span);
        } else {
            const SpeedGraphColour& c = colourOf(kind);
            g = DrawGraphBar(g, limit, span, c.r, c.g, c.b, c.height, c.offset);
            if (g < limit) g = gfxPutWords(g, qzo::kPipeSync, 0);
        }
        // A kind with the interrupted bit is drawn as audio, while the ring still remembers which
        // task was interrupted.
        kind = m.kind & SPEEDGRAPH_KIND_INTERRUPTED ? SPEEDGRAPH_KIND_AUDIO : m.kind;
        time = m.count;
    }
    return g;
}

} // namespace

void speedgraphInit() {
    for (SpeedGraphRing& ring : gSpeedGraphMarkers) ring.fill(SpeedGraphMarker{});
    gSpeedGraphMarkerHeadIndices.fill(1);
    gSpeedGraphMarkerNextIndices.fill(0);
    gSpeedGraphMarkerIndices.fill(0);
    gSpeedGraphMarkerFlags.fill(0);
    for (SpeedGraphList& list : gSpeedGraphDisplayLists) {
        list.fill(Gfx{});
        // An end command in front makes a list valid to call before its first build.
        list[0] = gfxMakeCommand(G_ENDDL);
        gfx_register_static_pc_dl(list.data(), sizeof list);
    }
    gSpeedGraphDisplayListIndex = 0;
    // Taken from the last snapshot, not a fresh count, so a commit before the next update leaves
    // the window start where it is.
    g_speedGraphLastOsCount = g_speedGraphCurrentOsCount;
    g_speedGraphMaxSeenCount = g_speedGraphCountAccumulator = 0;
    s_tickCount = 0;
    s_phase = 1;
    s_frameCounter = 0;
}

void speedgraphMarkerHandler(uint32_t marker) {
    const uint32_t ring = marker & 0xFFFF;
    if (ring >= uint32_t(SPEEDGRAPH_RINGS)) return;
    int32_t kind = int32_t(marker >> 16);
    // With kind 2 running, audio stores 0x8002 and the later resume clears the bit and stores 2
    // again. Both rely on gSpeedGraphMarkerFlags holding the kind stored last.
    if (kind == SPEEDGRAPH_KIND_AUDIO) kind = gSpeedGraphMarkerFlags[ring] | SPEEDGRAPH_KIND_INTERRUPTED;
    else if (kind == SPEEDGRAPH_KIND_RESUME) kind = gSpeedGraphMarkerFlags[ring] & ~SPEEDGRAPH_KIND_INTERRUPTED;
    int32_t& head = gSpeedGraphMarkerHeadIndices[ring];
    gSpeedGraphMarkers[ring][size_t(head)] = SpeedGraphMarker{kind, speedgraphCount()};
    gSpeedGraphMarkerFlags[ring] = kind;
    head = (head + 1) % SPEEDGRAPH_RING_MARKERS;
}

void speedgraphMarkerUpdate() {
    g_speedGraphCurrentOsCount = speedgraphCount();
    // Adding 31 before the modulo steps back one slot without going negative: a head of 0 gives
    // 31.
    for (int32_t ring = 0; ring < SPEEDGRAPH_RINGS; ++ring)
        gSpeedGraphMarkerNextIndices[size_t(ring)] =
            (gSpeedGraphMarkerHeadIndices[size_t(ring)] + SPEEDGRAPH_RING_MARKERS - 1) % SPEEDGRAPH_RING_MARKERS;
}

// Both halves of the snapshot move together; a start slot from one retrace with a count from
// another would misplace the first span.
void speedgraphMarkerCommit() {
    g_speedGraphLastOsCount = g_speedGraphCurrentOsCount;
    gSpeedGraphMarkerIndices = gSpeedGraphMarkerNextIndices;
}

Gfx* InitializeSpeedGraphDL(Gfx* buffer) {
    Gfx* g = buffer;
    g = gfxPutWords(g, qzo::kTextureFilter, qzo::kFilterPoint);
    g = gfxPutWords(g, qzo::kColourDither, qzo::kDitherOff);
    g = gfxPutWords(g, qzo::kClearGeometry, qzo::kGeomZBuffer);
    g = gfxPutWords(g, qzo::kPipeSync, 0);
    g = gfxPutWords(g, qzo::kTexturePersp, qzo::kPerspOff);
    g = gfxPutWords(g, qzo::kCycleType, qzo::kCycleFill);
    g = gfxPutWords(g, qzo::kRenderMode, kRenderModeFill);
    g = gfxPutWords(g, qzo::kPipelineMode, qzo::kPipelineOnePrimitive);
    g_speedGraphPen = g_speedGraphRowStart = 0.0f;
    return g;
}

// 266 commands less a tail of 36 leaves 230, eight of which the header uses.
const Gfx* speedgraphBarLimit(const Gfx* buffer) { return buffer + SPEEDGRAPH_LIST_COMMANDS - kTailCommands; }

Gfx* DrawGraphBar(Gfx* list, const Gfx* limit, float width, int32_t r, int32_t g, int32_t b, int32_t height, int32_t offset) {
    // Written as a negation so that a NaN width is refused along with zero and negative ones.
    if (!(width > 0.0f)) return list;
    const float start = g_speedGraphPen, end = g_speedGraphPen + width;
    g_speedGraphPen = end;
    // A list that is full drops the bar; the pen still moves so later rows stay in time.
    if (limit - list < kBarCommands) return list;
    list = gfxPutWords(list, qzo::word(G_SETFILLCOLOR), fillWord(r, g, b));
    for (int32_t row = 0; row < SPEEDGRAPH_ROWS; ++row) {
        const float rowStart = float(row) * SPEEDGRAPH_ROW_FRAMES;
        // A bar that only touches a row at its first or last frame leaves it alone.
        if (end <= rowStart || start >= rowStart + SPEEDGRAPH_ROW_FRAMES) continue;
        // A bar crossing a row end is cut in two. From 9.5 to 11 frames, row 0 gets 258 to 290,
        // clamped to 269, and row 1 gets 39, clamped to 50, to 71.
        int32_t x0 = int32_t(float(SPEEDGRAPH_LEFT) + (start - rowStart) * SPEEDGRAPH_PIXELS_PER_FRAME);
        int32_t x1 = int32_t(float(SPEEDGRAPH_LEFT) + (end - rowStart) * SPEEDGRAPH_PIXELS_PER_FRAME);
        if (x0 < SPEEDGRAPH_LEFT) x0 = SPEEDGRAPH_LEFT;
        if (x1 > SPEEDGRAPH_RIGHT) x1 = SPEEDGRAPH_RIGHT;
        if (x1 < x0) continue;
        const int32_t y0 = offset + SPEEDGRAPH_ROW_PITCH * row + SPEEDGRAPH_TOP;
        list = fillRect(list, x0, y0, x1, y0 + height - 1);
    }
    return list;
}

Gfx* DrawGraphBarWithSimpleOffset(Gfx* list, const Gfx* limit, float width, int32_t r, int32_t g, int32_t b) {
    return DrawGraphBar(list, limit, width, r, g, b, 2, 1);
}

Gfx* DrawGraphBarWithOffset(Gfx* list, const Gfx* limit, float x, int32_t r, int32_t g, int32_t b, int32_t height,
                            int32_t offset) {
    // Here x is an end position within the current row, not a width: with the row start at 10 and
    // the pen at 12, x = 5 draws 3 frames. A pen already past x draws nothing.
    return DrawGraphBar(list, limit, x + g_speedGraphRowStart - g_speedGraphPen, r, g, b, height, offset);
}

Gfx* DrawAdjustedGraphBar(Gfx* list, const Gfx* limit, float x, int32_t r, int32_t g, int32_t b) {
    return DrawGraphBarWithOffset(list, limit, x, r, g, b, 2, 1);
}

void UpdateGraphPosition(float width) {
    if (width > 0.0f) g_speedGraphPen += width;
}

void AlignGraphPosition() {
    // Moves on to the next row even from an exact boundary: 3.2 becomes 10 and 10 becomes 20.
    g_speedGraphPen = g_speedGraphRowStart = (float(int32_t(g_speedGraphPen / SPEEDGRAPH_ROW_FRAMES)) + 1.0f) * SPEEDGRAPH_ROW_FRAMES;
}

Gfx* DrawVerticalLines(Gfx* list, int32_t r, int32_t g, int32_t b) {
    // Ticks go on the rows the pen has reached, so 23 frames give three. No limit is checked,
    // because speedgraphBarLimit kept this space free.
    int32_t rows = int32_t(g_speedGraphPen / SPEEDGRAPH_ROW_FRAMES) + 1;
    if (rows > SPEEDGRAPH_ROWS) rows = SPEEDGRAPH_ROWS;
    list = gfxPutWords(list, qzo::word(G_SETFILLCOLOR), fillWord(r, g, b));
    for (int32_t row = 0; row < rows; ++row) {
        const int32_t y = SPEEDGRAPH_TOP + SPEEDGRAPH_ROW_PITCH * row;
        for (int32_t x : kTickX) list = fillRect(list, x, y, x, y + 3);
    }
    return list;
}

void speedgraphRenderGraph() {
    s_tickCount += speedgraphframes;
    // Flipping the phase swaps which calls build, even or odd. On the call that flips, two calls
    // in a row either both build or both return.
    if (s_tickCount > kPhaseTicks) {
        s_phase ^= 1;
        s_tickCount -= kPhaseTicks;
    }
    const int32_t parity = int32_t(s_frameCounter & 1);
    ++s_frameCounter;
    if (parity == s_phase) return;

    Gfx* list = gSpeedGraphDisplayLists[size_t(gSpeedGraphDisplayListIndex)].data();
    const Gfx* limit = speedgraphBarLimit(list);
    Gfx* g = InitializeSpeedGraphDL(list);
    for (int32_t ring = 0; ring < SPEEDGRAPH_RINGS; ++ring) {
        if (ring > 0) AlignGraphPosition();
        g = drawRing(g, limit, ring);
    }
    g = DrawVerticalLines(g, 0, 0, 0);
    g = gfxPutWords(g, qzo::kPipeSync, 0);
    *g = gfxMakeCommand(G_ENDDL);
    // Swapped only after the end command is in place, so the finished list is complete.
    gSpeedGraphDisplayListIndex ^= 1;
}

const Gfx* speedgraphFinishedList() { return gSpeedGraphDisplayLists[size_t(gSpeedGraphDisplayListIndex ^ 1)].data(); }
