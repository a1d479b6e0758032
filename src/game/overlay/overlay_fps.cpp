// overlay_fps.cpp -- the frame-rate box at the top right of the first player view.
#include <cstdio>

#include "game/overlay/overlay.h"
#include "game/overlay/overlay_local.h"
#include "game/text/text.h"
#include "game/vi/vi.h"
#include "platform/boot/crash.h"
#include "platform/config/config.h"
#include "platform/config/settings_storage.h"
#include "platform/env/switches.h"
#include "platform/sdl/platform_sdl.h"

namespace {

// Draws two text lines of frame statistics in a translucent box, at most once per frame number.
// The entry point leaves the cursor untouched when a switch, a setting or an earlier view of the
// same frame rules the box out. Otherwise it reformats the cached lines if the statistics have
// moved on, then appends the box and both lines. The text helper also serves the settings page,
// and the module reset clears both halves.
constexpr uint32_t kBoxColour = 0x00000090;
constexpr size_t kLineBytes = 32;

struct FpsOverlayState {
    char line1[kLineBytes] = {};
    char line2[kLineBytes] = {};
    // Starts at -1 so that a counter of 0 still differs and the empty lines are filled before
    // their first drawing.
    int64_t formattedCounter = -1;
    int64_t drawnFrame = -1;
};
FpsOverlayState s_fps;

bool fpsOverlayHidden() {
    if (g_deterministic || g_screenshotFrameSessionActive) return true;
    if (sw::HALVO_BACKGROUND.on()) return true;
    if (g_pcFpsOverlay == 0) return true;
    // Later player views of the same frame leave it to the first.
    return s_fps.drawnFrame == int64_t(g_frame_count_diag);
}

void formatLines(const PlatformFrameStats& stats) {
    std::snprintf(s_fps.line1, sizeof s_fps.line1, "%3.0f FPS %4.1fms", double(stats.fps), double(stats.frameMs));
    std::snprintf(s_fps.line2, sizeof s_fps.line2, "1%% low %3.0f", double(stats.low1Fps));
}

} // namespace

Gfx* overlayMarkedText(Gfx* g, int32_t x, int32_t y, const char* text, int32_t clipW, int32_t clipH) {
    g = microcode_constructor_related_to_menus(g, x, y - 1, x + 1, y + 1, 0);
    return textRender(g, &x, &y, text, ptrFontLargeChars, ptrFontLarge, 0xFFFFFFFF, clipW, clipH, 0, 0);
}

Gfx* pcFpsOverlayRender(Gfx* gdl) {
    if (gdl == nullptr || fpsOverlayHidden()) return gdl;
    s_fps.drawnFrame = int64_t(g_frame_count_diag);
    const PlatformFrameStats stats = platformFrameStatsGet();
    // The statistics publish about four times a second; the texts follow them, not the frame.
    if (int64_t(stats.updateCounter) != s_fps.formattedCounter) {
        s_fps.formattedCounter = int64_t(stats.updateCounter);
        formatLines(stats);
    }
    // Everything hangs from the right edge: at a width of 320 the box spans x 206 to 314 and the
    // text starts at 210. Width and height also serve as the clip extents.
    const int32_t x = viGetX(), h = viGetY();
    Gfx* g = microcode_constructor(gdl);
    g = microcode_constructor_related_to_menus(g, x - 114, 6, x - 6, 36, kBoxColour);
    g = overlayMarkedText(g, x - 110, 9, s_fps.line1, x, h);
    g = overlayMarkedText(g, x - 110, 21, s_fps.line2, x, h);
    return combiner_bayer_lod_perspective(g);
}

void overlayFpsReset() { s_fps = FpsOverlayState{}; }

void overlayReset() {
    overlayFpsReset();
    overlaySettingsReset();
}
