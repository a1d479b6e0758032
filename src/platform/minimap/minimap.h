// minimap.h -- the minimap overlay: reset and cached per stage, ticked per game frame, drawn at the end
// of each rendered frame.
#pragma once
#include <cstdint>

// Stage load: forgets the last stage's minimap (before anything of the new stage is loaded).
void minimap_stage_reset(int32_t stage);
// Stage load, once the background is loaded: builds the stage's cached map.
void minimap_build_level_cache(int32_t stage);
// Stage load, once the setup is placed: the minimap may read the stage's objects.
void minimap_setup_ready();
// One game frame of the minimap.
void minimap_tick();
// Draws the frame's queued minimap snapshots over the scene and clears the queue.
void minimap_overlay_draw_queued_frames();
// The HUD pass of a one-player view queues the current player's snapshot for this frame.
void minimap_queue_current_player_snapshot();
// A guard's hand that holds a weapon ran its firing step (fired: a shot went off); the minimap may reveal
// the guard. The guard is opaque here: the overlay sits below the game.
void minimap_note_guard_fired(const void* chr, int32_t hand, int32_t item, int32_t fired);
