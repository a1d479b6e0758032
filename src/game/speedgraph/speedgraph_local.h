// speedgraph_local.h -- shared inside the speed graph: the marker rings, the two bar lists and the
// bar drawing they are built with.
#pragma once
#include <array>
#include <cstdint>

#include "game/speedgraph/speedgraph.h"
#include "renderer/gfx_command.h"

constexpr int32_t SPEEDGRAPH_RINGS = 3; // game processor, signal processor, rasteriser
constexpr int32_t SPEEDGRAPH_RING_MARKERS = 32;
constexpr int32_t SPEEDGRAPH_LIST_COMMANDS = 266;
constexpr uint32_t SPEEDGRAPH_COUNTS_PER_FRAME = 775875;
constexpr int32_t SPEEDGRAPH_KIND_IDLE = 1;
constexpr int32_t SPEEDGRAPH_KIND_AUDIO = 3;
constexpr int32_t SPEEDGRAPH_KIND_RESUME = 6;
// Set on a stored kind while an audio task interrupts the task of that kind.
constexpr int32_t SPEEDGRAPH_KIND_INTERRUPTED = 0x8000;

// Bar geometry in pixels: rows of 10 frames, 21.9 pixels a frame, at most three rows.
constexpr int32_t SPEEDGRAPH_LEFT = 50, SPEEDGRAPH_RIGHT = 269;
constexpr int32_t SPEEDGRAPH_TOP = 18, SPEEDGRAPH_ROW_PITCH = 7;
constexpr float SPEEDGRAPH_PIXELS_PER_FRAME = 21.9f;
constexpr float SPEEDGRAPH_ROW_FRAMES = 10.0f;
constexpr int32_t SPEEDGRAPH_ROWS = 3;

struct SpeedGraphMarker {
    int32_t kind;
    uint32_t count;
};

struct SpeedGraphColour {
    int32_t kind;
    uint8_t r, g, b;
    int32_t height, offset;
};

using SpeedGraphRing = std::array<SpeedGraphMarker, SPEEDGRAPH_RING_MARKERS>;
using SpeedGraphList = std::array<Gfx, SPEEDGRAPH_LIST_COMMANDS>;

extern std::array<SpeedGraphRing, SPEEDGRAPH_RINGS> gSpeedGraphMarkers;
extern std::array<int32_t, SPEEDGRAPH_RINGS> gSpeedGraphMarkerHeadIndices;
extern std::array<int32_t, SPEEDGRAPH_RINGS> gSpeedGraphMarkerNextIndices;
extern std::array<int32_t, SPEEDGRAPH_RINGS> gSpeedGraphMarkerIndices;
extern std::array<int32_t, SPEEDGRAPH_RINGS> gSpeedGraphMarkerFlags;
extern uint32_t g_speedGraphCurrentOsCount, g_speedGraphLastOsCount;
extern std::array<SpeedGraphList, 2> gSpeedGraphDisplayLists;
extern int32_t gSpeedGraphDisplayListIndex;
extern const std::array<SpeedGraphColour, 5> gSpeedGraphColorSettings;
// The pen and the start of the current row, in frames.
extern float g_speedGraphPen, g_speedGraphRowStart;

// The list's render-state header; the pen and the row start go back to 0.
Gfx* InitializeSpeedGraphDL(Gfx* buffer);
// Where the bars of a list that starts at `buffer` must stop, leaving room for the tick lines and the
// end. Each bar call takes its list's limit with the list, so a bar never reads another list's bound.
const Gfx* speedgraphBarLimit(const Gfx* buffer);
Gfx* DrawGraphBar(Gfx* list, const Gfx* limit, float width, int32_t r, int32_t g, int32_t b, int32_t height,
                  int32_t offset);
Gfx* DrawGraphBarWithSimpleOffset(Gfx* list, const Gfx* limit, float width, int32_t r, int32_t g, int32_t b);
Gfx* DrawGraphBarWithOffset(Gfx* list, const Gfx* limit, float x, int32_t r, int32_t g, int32_t b, int32_t height,
                            int32_t offset);
Gfx* DrawAdjustedGraphBar(Gfx* list, const Gfx* limit, float x, int32_t r, int32_t g, int32_t b);
void UpdateGraphPosition(float width);
void AlignGraphPosition();
Gfx* DrawVerticalLines(Gfx* list, int32_t r, int32_t g, int32_t b);
