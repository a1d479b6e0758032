// gfx_diag_sky.cpp -- the sky-preparation pixel probe: one framebuffer pixel read at each named step
// of preparing and drawing the sky, to see which step changes the picture.
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "platform/env/switches.h"
#include "renderer/gfx_backend_api.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_diag_probe.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_settex.h"
#include "renderer/gfx_sky.h"
#include "renderer/gfx_state.h"

namespace {

// Reads one chosen framebuffer pixel at each named event and prints its colour, the change since
// the last reading and the render state as a line of JSON. The settings, the budget and the last
// colour live together in one shared record, which probe() fills again when the switch generation
// changes. An event passes the frame, room and target checks first, then spends budget, reads the
// pixel, prints, and stores the colour for the next event to compare with.
constexpr int32_t kDefaultBudget = 64;

// Read once with the announcement (again only when the switch registry's readings change).
struct Probe {
    uint32_t generation = 0;
    // -1 means the switches have not been read yet; after that it is 0 for off or 1 for on.
    int32_t on = -1;
    int32_t after = INT32_MIN, budget = INT32_MIN, x = INT32_MIN, y = INT32_MIN;
    // Before-and-after memory, compared only within one frame.
    uint8_t prev[3] = {0, 0, 0};
    // Stays false until a read has succeeded, so the zeros in prev are never taken for a black
    // pixel.
    bool havePrev = false;
    int32_t prevFrame = 0;
    // Runs on across frames and also numbers failed reads, so the order of events can be followed
    // through the log.
    int32_t serial = 0;
};
Probe s_probe;

// The default covers only a missing text: one that is set but holds no number gives 0, so a
// mistyped column aims at column 0 and not at -1.
int32_t atoiOr(const char* text, int32_t def) { return text ? std::atoi(text) : def; }

// Returns the shared record itself, so what the caller does to the budget, serial and previous
// colour lasts until the next refill.
Probe& probe() {
    Probe& p = s_probe;
    if (p.on >= 0 && p.generation == g_port_env_generation) return p;
    // Clears everything, not just the settings: a change of switches also restarts the serial,
    // refills the budget and drops the previous colour.
    p = Probe{};
    p.generation = g_port_env_generation;
    p.on = port_env_value_on(sw::HALVO_TRACE_SKY_PREP_PIXEL.text()) ? 1 : 0;
    const char* after = sw::HALVO_TRACE_SKY_PREP_PIXEL_AFTER_FRAME.text();
    const char* budget = sw::HALVO_TRACE_SKY_PREP_PIXEL_BUDGET.text();
    const char* x = sw::HALVO_TRACE_SKY_PREP_PIXEL_X.text();
    const char* y = sw::HALVO_TRACE_SKY_PREP_PIXEL_Y.text();
    p.after = atoiOr(after, 0);
    p.budget = atoiOr(budget, kDefaultBudget);
    // Without a coordinate the target is -1, and the event function then returns before it reads
    // anything.
    p.x = atoiOr(x, -1);
    p.y = atoiOr(y, -1);
    if (p.on > 0) {
        // The fallback texts shown here are written out by hand, so a change to kDefaultBudget or
        // to the other defaults has to be repeated in this call.
        std::fprintf(stderr,
                     "[tolvex] TRACE SKY PREP PIXEL after=%s budget=%s room=%s target=%s,%s (HALVO_TRACE_SKY_PREP_PIXEL)\n",
                     gfx_diag_shown(after, "0"), gfx_diag_shown(budget, "64"),
                     gfx_diag_shown(sw::HALVO_TRACE_SKY_PREP_PIXEL_ROOM.now(), "*"), gfx_diag_shown(x, "?"),
                     gfx_diag_shown(y, "?"));
        std::fflush(stderr);
    }
    return p;
}

} // namespace

void gfx_trace_sky_prep_pixel_event(const char* event) {
    Probe& p = probe();
    // A budget of 0 is spent; a negative one is never counted down and so has no end.
    if (p.on == 0 || p.budget == 0) return;
    if (g_frame_count_diag < p.after) return;
    // The room list is asked for at each event, while the other settings are held in the record.
    // When its value does not count as on, every room passes.
    const char* room = sw::HALVO_TRACE_SKY_PREP_PIXEL_ROOM.now();
    if (port_env_value_on(room) && !gfx_diag_u64_matches_list(room, static_cast<uint64_t>(*gfx_game.g_BgCurrentRoom)))
        return;
    if (p.x < 0 || p.y < 0) return;
    // A backend may leave this entry empty, so the pointer is tested as well as the table.
    if (!gfx_rapi || !gfx_rapi->read_framebuffer_rgb) return;
    // The framebuffer's rows run bottom-up; a target beyond the frame reads its last column or row.
    int32_t fb[2], gl[2];
    if (!gfx_diag_map_target(p.x, p.y, fb, gl)) return;
    const int32_t fbx = fb[0], fby = fb[1], gly = gl[1];
    // Spent before the read, so failed reads use up budget too and cannot flood the log.
    if (p.budget > 0) p.budget--;

    const int32_t serial = p.serial++;
    uint8_t rgb[3];
    // A failed read leaves the stored colour alone; the next good one in the same frame is
    // compared with the last good one.
    if (!gfx_rapi->read_framebuffer_rgb(fbx, gly, 1, 1, rgb)) {
        std::fprintf(stderr,
                     "[SKY-PREP-PIXEL] {\"status\":\"read_failed\",\"frame\":%d,\"serial\":%d,\"event\":\"%s\","
                     "\"target\":[%d,%d],\"fb\":[%d,%d],\"gl\":[%d,%d]}\n",
                     g_frame_count_diag, serial, event, p.x, p.y, fbx, fby, fbx, gly);
        std::fflush(stderr);
        return;
    }
    // With no earlier reading in this frame, prev repeats the present colour, so the line shows
    // zero deltas and no change.
    uint8_t prev[3] = {rgb[0], rgb[1], rgb[2]};
    int delta[3] = {0, 0, 0};
    int changed = 0;
    if (p.havePrev && p.prevFrame == g_frame_count_diag) {
        for (int i = 0; i < 3; i++) {
            prev[i] = p.prev[i];
            // Signed on purpose: going from 250 to 10 gives -240, which a byte could not hold.
            delta[i] = rgb[i] - prev[i];
            changed |= delta[i] != 0;
        }
    }
    // Viewport and scissor are printed from both state records, so that a difference between the
    // two can be seen at the step where it arises.
    const GfxViewportRect& zv = zlu.viewport;
    const GfxViewportRect& rv = rendering_state.viewport;
    const GfxViewportRect& zs = zlu.scissor;
    const GfxViewportRect& rs = rendering_state.scissor;
    std::fprintf(stderr,
                 "[SKY-PREP-PIXEL] {\"status\":\"ok\",\"frame\":%d,\"serial\":%d,\"event\":\"%s\",\"tri\":%d,"
                 "\"target\":[%d,%d],\"fb\":[%d,%d],\"gl\":[%d,%d],\"rgb\":[%u,%u,%u],\"prev\":[%u,%u,%u],"
                 "\"delta_prev\":[%d,%d,%d],\"changed_prev\":%d,\"sky\":%d,\"settex\":%d,\"texnum\":%d,"
                 "\"raw\":\"0x%08X\",\"effmode\":\"0x%08X\",\"omh\":\"0x%08X\",\"geom\":\"0x%08X\",\"rs_depth\":%u,"
                 "\"rs_blend\":\"%s\",\"zlu_vp\":[%d,%d,%d,%d],\"rs_vp\":[%d,%d,%d,%d],\"zlu_sc\":[%d,%d,%d,%d],"
                 "\"rs_sc\":[%d,%d,%d,%d]}\n",
                 g_frame_count_diag, serial, event, g_tri_count_diag, p.x, p.y, fbx, fby, fbx, gly, rgb[0], rgb[1],
                 rgb[2], prev[0], prev[1], prev[2], delta[0], delta[1], delta[2], changed, g_sky_tri_mode ? 1 : 0,
                 settex_active ? 1 : 0, settex_active ? settex_texturenum : -1, zlu.other_mode_l,
                 zlu.other_mode_l_effective, zlu.other_mode_h, zcu.geometry_mode, rendering_state.depth_flags,
                 gfx_diag_blend_name(rendering_state.blend_mode), zv.x, zv.y, zv.width, zv.height, rv.x, rv.y, rv.width,
                 rv.height, zs.x, zs.y, zs.width, zs.height, rs.x, rs.y, rs.width, rs.height);
    std::fflush(stderr);
    // Stored after printing, since the line above still needs the older values.
    for (int i = 0; i < 3; i++) p.prev[i] = rgb[i];
    p.havePrev = true;
    p.prevFrame = g_frame_count_diag;
}

// Puts on back to -1, so the next event reads the switches again and repeats the announcement if
// the probe is on.
void gfx_diag_sky_reset() { s_probe = Probe{}; }
