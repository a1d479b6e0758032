// minimap_standin.cpp -- stand-in for the minimap overlay until it lands: nothing is cached or drawn;
// the stage calls and the guards' firing notes are logged.
#include "platform/minimap/minimap.h"
#include "platform/standin/standin_log.h"

void minimap_stage_reset(int32_t stage) { standinLogCall("minimap_stage_reset", {stage}); }
void minimap_build_level_cache(int32_t stage) { standinLogCall("minimap_build_level_cache", {stage}); }
void minimap_setup_ready() { standinLogCall("minimap_setup_ready"); }
void minimap_tick() {}
void minimap_overlay_draw_queued_frames() {}
void minimap_queue_current_player_snapshot() {}
void minimap_note_guard_fired(const void*, int32_t hand, int32_t item, int32_t fired) {
    standinLogCall("minimap_note_guard_fired", {hand, item, fired});
}
