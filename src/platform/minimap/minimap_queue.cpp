// minimap_queue.cpp -- the minimap's settings test, the per-frame snapshot queue, the game's hooks and
// the area's reset.
#include <cstring>

#include "platform/config/settings_storage.h"
#include "platform/minimap/minimap_local.h"

namespace {

MinimapFrameQueue s_queue;

} // namespace

bool minimap_is_enabled() { return g_pcMinimapEnabled != 0 && g_pcMinimapSharpOverlay != 0; }

MinimapFrameQueue* minimap_get_frame_queue() { return &s_queue; }

void minimap_clear_frame_queue() { std::memset(&s_queue, 0, sizeof s_queue); }

void minimapReset() {
    minimap_clear_frame_queue();
    minimapOverlayReset();
    minimapDumpReset();
}
