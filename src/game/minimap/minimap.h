// minimap.h -- the minimap's game half: the stage's floor cache built from the standing tiles, the
// guards' fire reveals and the per-frame snapshot of the player with objective and enemy pins, queued
// for the platform's overlay pass. Solo play only; nothing is recorded while the minimap is off.
//
// Sections: the stage's calls; per frame; what the overlay and the dump read.
#pragma once
#include <cstdint>

#include "platform/minimap/minimap.h"

struct ChrRecord;

// ---- The stage ----
// First thing of every stage load: an empty cache for the stage, no reveals, an empty queue.
void minimap_stage_reset(int32_t stage);
// Once the background and tile files are loaded (never on the title stage): builds the floor cache.
void minimap_build_level_cache(int32_t stage);
// Once the setup is converted: objectives, pads and objects may be read.
void minimap_setup_ready();

// ---- Per frame ----
// After the clock update: ages the reveals and keeps them on their guards.
void minimap_tick();
// A guard's hand that holds a weapon ran its firing step (fired: a shot went off).
void minimap_note_guard_fired(ChrRecord* chr, int32_t hand, int32_t item, int32_t fired);
// The HUD pass of a player view not driven by a camera: queues the current player's snapshot.
void minimap_queue_current_player_snapshot();

// ---- Reads ----
const MinimapLevelCache* minimap_get_level_cache();
bool minimap_is_setup_ready();

inline constexpr int MINIMAP_REVEAL_SLOTS = 64;
struct MinimapReveal {
    int32_t chrnum;
    float x, y, z;
    int16_t room; // -1 none
    int16_t timer; // frames left
    int16_t duration;
    uint8_t active;
    uint8_t suppressed; // the shot came from a suppressed weapon
};
const MinimapReveal* minimap_get_reveals();

// HALVO_MINIMAP_DUMP: the cache and the snapshot (null: none).
void minimap_dump_json(const MinimapSnapshot* snapshot);
