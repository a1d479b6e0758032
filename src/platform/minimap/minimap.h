// minimap.h -- the minimap's platform half: the records the game fills (the stage's floor cache and
// the per-frame snapshots of the player with their pins), the frame queue, the overlay pass drawn at
// the end of each rendered frame and the JSON dump. The game's half (game/minimap) builds the cache,
// keeps the guards' reveals and queues the snapshots.
//
// Sections: records; settings; the frame queue; hooks the engine installs; the overlay pass; the dump;
// the area's reset.
#pragma once
#include <cstdint>

// ---- Records ----
inline constexpr int MINIMAP_MAX_POLYS = 8192;
inline constexpr int MINIMAP_MAX_ROOMS = 256;
inline constexpr int MINIMAP_POLY_POINTS = 12; // room for a polygon's points; tiles bring at most 10
inline constexpr int MINIMAP_QUEUE_CAPACITY = 4;
inline constexpr int MINIMAP_MAX_OBJECTIVE_PINS = 16;
inline constexpr int MINIMAP_MAX_ENEMY_PINS = 64;
// The bounds of an empty room or level box: minimum above every point, maximum below.
inline constexpr float MINIMAP_EMPTY_MIN = 3.4028235e38f;
inline constexpr float MINIMAP_EMPTY_MAX = -3.4028235e38f;

// A standing tile's floor outline, world units.
struct MinimapPoly {
    uint16_t tile_id; // the tile's name id
    uint8_t room;
    uint8_t point_count; // 1 to 10
    float mean_height;   // the mean y of the points
    float x_min, z_min, x_max, z_max;
    float x[MINIMAP_POLY_POINTS];
    float z[MINIMAP_POLY_POINTS];
};

// A room's polygons are polys[first_poly .. first_poly + poly_count - 1]; the overlay finds a room's
// polygons only through this range, and skips a room whose height range misses the player's floor.
struct MinimapRoom {
    uint16_t first_poly;
    uint16_t poly_count;
    float x_min, z_min, x_max, z_max, y_min, y_max;
};

struct MinimapLevelCache {
    MinimapPoly* polys;
    uint32_t poly_count;
    uint32_t poly_capacity;
    uint32_t overflow_count; // tiles rejected: bad point count, non-finite point, array full, cut file
    MinimapRoom rooms[MINIMAP_MAX_ROOMS];
    float bbox[6]; // x_min, z_min, x_max, z_max, y_min, y_max
    int32_t stage;
    uint32_t build_serial;
    uint8_t ready;
};

inline constexpr int32_t MINIMAP_PIN_OBJECTIVE = 0, MINIMAP_PIN_ENEMY = 1;
// Objective pin flags: the target is an object, a room to enter, a deposit target; the objective failed.
inline constexpr uint8_t MINIMAP_PIN_OBJECT = 0x01, MINIMAP_PIN_ENTER_ROOM = 0x02, MINIMAP_PIN_DEPOSIT = 0x04,
                         MINIMAP_PIN_FAILED = 0x80;

struct MinimapPin {
    int32_t kind;
    float x, y, z;
    int16_t room; // -1 none
    uint8_t status; // the objective's: 0 incomplete, 2 failed; 0 for enemies
    uint8_t alpha;
    uint8_t icon;  // the objective's index
    uint8_t flags; // objective flags above; an enemy's: the reveal's suppressed byte
};

struct MinimapSnapshot {
    int32_t num;
    int32_t view_left, view_top, view_width, view_height; // console frame pixels
    float x, y, z;
    float heading; // degrees
    int16_t room;
    uint16_t tile_id;
    uint8_t valid;
    uint8_t mode; // 0 local north-up, 1 floor overview north-up, 2 local player-up
    uint8_t tile_valid;
    uint8_t objective_count;
    uint8_t enemy_count;
    MinimapPin objectives[MINIMAP_MAX_OBJECTIVE_PINS];
    MinimapPin enemies[MINIMAP_MAX_ENEMY_PINS];
};

struct MinimapFrameQueue {
    uint8_t count;
    MinimapSnapshot snapshots[MINIMAP_QUEUE_CAPACITY];
};

// ---- Settings ----
// Input.MinimapEnabled and Input.MinimapSharpOverlay both on; read at every call.
bool minimap_is_enabled();

// ---- The frame queue ----
// Filled by the game's HUD pass, drained by the overlay pass of the same frame.
MinimapFrameQueue* minimap_get_frame_queue();
// Zeroes the whole queue.
void minimap_clear_frame_queue();

// ---- Hooks ----
// The game's answers: its floor cache and the console frame's size (below 1 reads as 320 x 240).
struct MinimapGameHooks {
    const MinimapLevelCache* (*levelCache)();
    int16_t (*frameWidth)();
    int16_t (*frameHeight)();
};
// Installed once at start-up (null removes it); without it the overlay has no cache to draw.
void minimapSetGameHooks(const MinimapGameHooks* hooks);

// ---- The overlay pass ----
enum class MinimapBuildStep { compile, link };
// Told of a failed step with the info log (`length` characters of it valid).
using MinimapBuildFailure = void (*)(MinimapBuildStep step, const char* log, int length);
// What the renderer lends the pass: its program builder (0 after telling `failed`, the shaders and a
// program that did not link deleted) and its scene size, the last answer for the framebuffer size.
struct MinimapOverlayImports {
    uint32_t (*buildProgram)(const char* vs, const char* fs, MinimapBuildFailure failed);
    int32_t sceneWidth, sceneHeight;
};
// Draws the queued snapshots into the default framebuffer, restores the GL state it touched and
// empties the queue (unless it was empty). Needs a current GL context when the queue holds anything.
void minimap_overlay_draw_queued_frames(const MinimapOverlayImports& imports);

// ---- The dump ----
// HALVO_MINIMAP_DUMP: the named file's content becomes the cache, the setup flag and the snapshot (null:
// none) and the queue's count. A file that cannot be written fails the run, with one line.
void minimap_write_dump(const MinimapLevelCache& cache, bool setupReady, const MinimapSnapshot* snapshot,
                        int32_t snapshotCount);
// Writes the dump and the overlay's summary (HALVO_MINIMAP_OVERLAY_DUMP) as they last stood, once,
// through the atomic writer; the end of the run does it (a file synced every frame cost two disk
// syncs a frame).
void minimap_write_outputs();

// ---- Reset ----
// Empties the queue and forgets the overlay's program, counters and reported failures (the GL objects
// belong to a context that may be gone). The hooks stay.
void minimapReset();
