// gfx_diag_probe.cpp -- what one triangle, or one deferred translucent room batch, did to one pixel:
// the gate, the arming with its barycentric test, the read before and after the draw, and the JSON
// lines; and the emitter's two hooks that reach every per-triangle trace and probe behind one test.
// Everything is inert while its switch is off.
#include "renderer/gfx_diag_probe.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "renderer/gfx_backend_api.h"
#include "renderer/gfx_cc_features.h"
#include "renderer/gfx_batch.h"
#include "renderer/gfx_combiner.h"
#include "renderer/gfx_diag.h"
#include "renderer/gfx_diag_material.h"
#include "renderer/gfx_frame.h"
#include "renderer/gfx_game.h"
#include "renderer/gfx_handlers.h"
#include "renderer/gfx_regions.h"
#include "renderer/gfx_settex.h"
#include "renderer/gfx_sky.h"
#include "renderer/gfx_state.h"
#include "renderer/gfx_texunits.h"

namespace {

// ---- Switches ----

const char* shown(const char* text, const char* def) { return gfx_diag_shown(text, def); }
// Just a null text gives the default. A text that is present but does not begin with a number
// reads as 0, so an empty coordinate means column or row 0, not "no target".
int32_t atoiOr(const char* text, int32_t def) { return text ? std::atoi(text) : def; }

// Settings of the triangle probe, parsed once and kept until the switch generation moves on. The
// text pointers are borrowed from the switch table, not copied. A negative x or y means no target
// was given, and gfx_trace_tri_pixel_enabled then refuses the triangle.
struct TriCells {
    uint32_t generation = 0;
    bool read = false;
    bool on = false;
    const char* spec = nullptr;
    int32_t after = 0, x = -1, y = -1;
    bool insideOnly = true, rectOnly = false;
    const char* rooms = nullptr;
    const char* drawclass = nullptr;
};
TriCells s_tri;
LogBudget s_triBudget{LogArea::Renderer, "tri_pixel_probe", 64};
// Number given to the next record that gets as far as being filled in. It advances before the
// inside test, so serials in the log may have gaps where a triangle missed the pixel.
int32_t s_triSerial = 0;

// Same scheme as TriCells for the textured-triangle probe, with texture number and size lists in
// place of the room, class and rectangle filters.
struct SettexCells {
    uint32_t generation = 0;
    bool read = false;
    bool on = false;
    const char* spec = nullptr;
    int32_t after = 0, x = -1, y = -1;
    bool insideOnly = true;
    const char* texnums = nullptr;
    const char* sizes = nullptr;
};
SettexCells s_settex;
LogBudget s_settexBudget{LogArea::Renderer, "settex_pixel_probe", 64};
int32_t s_settexSerial = 0;

// Settings of the deferred-batch probe. Here insideOnly starts false, unlike in the two triangle
// probes, so a batch that misses the target is still reported unless the switch asks otherwise.
struct DeferCells {
    uint32_t generation = 0;
    bool read = false;
    bool on = false;
    int32_t after = 0, x = -1, y = -1;
    bool insideOnly = false;
    const char* rooms = nullptr;
};
DeferCells s_defer;
LogBudget s_deferBudget{LogArea::Renderer, "room_xlu_defer_pixel_probe", 64};
int32_t s_deferSerial = 0;

// Returns the cached cells, parsing them again when g_port_env_generation differs from the one
// they were read at. The callers ask for each triangle, so the usual path is two comparisons.
const TriCells& triCells() {
    TriCells& c = s_tri;
    if (c.read && c.generation == g_port_env_generation) return c;
    // Starting again from defaults keeps filters of the previous generation from surviving into
    // the new one.
    c = TriCells{};
    // Marked as read before the on test, so a switch that is off also stays cached and is not
    // looked up again for each triangle.
    c.read = true;
    c.generation = g_port_env_generation;
    c.spec = sw::HALVO_TRACE_TRI_PIXEL.text();
    c.on = port_env_value_on(c.spec);
    if (!c.on) return c;
    const char* after = sw::HALVO_TRACE_TRI_PIXEL_AFTER_FRAME.text();
    const char* budget = sw::HALVO_TRACE_TRI_PIXEL_BUDGET.text();
    const char* x = sw::HALVO_TRACE_TRI_PIXEL_X.text();
    const char* y = sw::HALVO_TRACE_TRI_PIXEL_Y.text();
    const char* inside = sw::HALVO_TRACE_TRI_PIXEL_INSIDE_ONLY.text();
    const char* rect = sw::HALVO_TRACE_TRI_PIXEL_RECT_ONLY.text();
    c.rooms = sw::HALVO_TRACE_TRI_PIXEL_ROOM.text();
    c.drawclass = sw::HALVO_TRACE_TRI_PIXEL_DRAWCLASS.text();
    c.after = atoiOr(after, 0);
    c.x = atoiOr(x, -1);
    c.y = atoiOr(y, -1);
    // An unset or empty text keeps the default of true. Passing it straight to port_env_value_on
    // would lose the difference between "not given" and "turned off".
    c.insideOnly = inside && *inside ? port_env_value_on(inside) : true;
    c.rectOnly = port_env_value_on(rect);
    // The line budget starts over just when the cells are parsed, so it spans frames and is not
    // refilled at each frame. The default of 64 matches the one the budget object is built with.
    s_triBudget.restart();
    s_triBudget.setLines(atoiOr(budget, 64));
    // Announces the texts as they were given, not the parsed numbers, so a mistyped value shows up
    // as typed. The fallbacks printed for after and budget have to agree with the defaults passed
    // to atoiOr above.
    std::fprintf(stderr,
                 "[tolvex] TRACE TRI PIXEL spec=%s after=%s budget=%s drawclass=%s room=%s rect_only=%s "
                 "target=%s,%s (HALVO_TRACE_TRI_PIXEL)\n",
                 c.spec, shown(after, "0"), shown(budget, "64"), shown(c.drawclass, "*"), shown(c.rooms, "*"),
                 shown(rect, "0"), shown(x, "?"), shown(y, "?"));
    std::fflush(stderr);
    return c;
}

// Works as triCells does, with its own switch family, budget and announcement. Changing the
// caching rule means changing all three readers alike.
const SettexCells& settexCells() {
    SettexCells& c = s_settex;
    if (c.read && c.generation == g_port_env_generation) return c;
    c = SettexCells{};
    c.read = true;
    c.generation = g_port_env_generation;
    c.spec = sw::HALVO_TRACE_SETTEX_PIXEL.text();
    c.on = port_env_value_on(c.spec);
    if (!c.on) return c;
    const char* after = sw::HALVO_TRACE_SETTEX_PIXEL_AFTER_FRAME.text();
    const char* budget = sw::HALVO_TRACE_SETTEX_PIXEL_BUDGET.text();
    const char* x = sw::HALVO_TRACE_SETTEX_PIXEL_X.text();
    const char* y = sw::HALVO_TRACE_SETTEX_PIXEL_Y.text();
    const char* inside = sw::HALVO_TRACE_SETTEX_PIXEL_INSIDE_ONLY.text();
    c.texnums = sw::HALVO_TRACE_SETTEX_PIXEL_TEXNUM.text();
    c.sizes = sw::HALVO_TRACE_SETTEX_PIXEL_TEXSIZE.text();
    c.after = atoiOr(after, 0);
    c.x = atoiOr(x, -1);
    c.y = atoiOr(y, -1);
    // As in the triangle probe, an absent text means that the target has to lie inside the
    // triangle.
    c.insideOnly = inside && *inside ? port_env_value_on(inside) : true;
    s_settexBudget.restart();
    s_settexBudget.setLines(atoiOr(budget, 64));
    std::fprintf(stderr,
                 "[tolvex] TRACE SETTEX PIXEL spec=%s after=%s budget=%s texnum=%s texsize=%s target=%s,%s "
                 "(HALVO_TRACE_SETTEX_PIXEL)\n",
                 c.spec, shown(after, "0"), shown(budget, "64"), shown(c.texnums, "*"), shown(c.sizes, "*"),
                 shown(x, "?"), shown(y, "?"));
    std::fflush(stderr);
    return c;
}

// Third reader of the same pattern. Its main switch is a plain on or off, with no combiner spec to
// match, so no spec is kept.
const DeferCells& deferCells() {
    DeferCells& c = s_defer;
    if (c.read && c.generation == g_port_env_generation) return c;
    c = DeferCells{};
    c.read = true;
    c.generation = g_port_env_generation;
    c.on = sw::HALVO_TRACE_ROOM_XLU_DEFER_PIXEL.on();
    if (!c.on) return c;
    const char* after = sw::HALVO_TRACE_ROOM_XLU_DEFER_PIXEL_AFTER_FRAME.text();
    const char* budget = sw::HALVO_TRACE_ROOM_XLU_DEFER_PIXEL_BUDGET.text();
    const char* x = sw::HALVO_TRACE_ROOM_XLU_DEFER_PIXEL_X.text();
    const char* y = sw::HALVO_TRACE_ROOM_XLU_DEFER_PIXEL_Y.text();
    const char* inside = sw::HALVO_TRACE_ROOM_XLU_DEFER_PIXEL_INSIDE_ONLY.text();
    c.rooms = sw::HALVO_TRACE_ROOM_XLU_DEFER_PIXEL_ROOM.text();
    c.after = atoiOr(after, 0);
    c.x = atoiOr(x, -1);
    c.y = atoiOr(y, -1);
    // No fallback to true here: the text decides directly, and the announcement below shows "0"
    // when it is unset.
    c.insideOnly = port_env_value_on(inside);
    s_deferBudget.restart();
    s_deferBudget.setLines(atoiOr(budget, 64));
    std::fprintf(stderr,
                 "[tolvex] TRACE ROOM XLU DEFER PIXEL after=%s budget=%s inside_only=%s room=%s target=%s,%s "
                 "(HALVO_TRACE_ROOM_XLU_DEFER_PIXEL)\n",
                 shown(after, "0"), shown(budget, "64"), shown(inside, "0"), shown(c.rooms, "*"), shown(x, "?"),
                 shown(y, "?"));
    std::fflush(stderr);
    return c;
}

// A room list that is set (non-empty, not exactly "0") matched against the room the view is in.
bool roomListPasses(const char* rooms) {
    // A list that is not set lets all rooms through, including the case where no room is current.
    if (!port_env_value_on(rooms)) return true;
    const int32_t room = *gfx_game.g_BgCurrentRoom;
    // The sign is tested before the cast, because -1 would turn into 18446744073709551615 and be
    // compared with the list as if it were a room number.
    return room >= 0 && gfx_diag_u64_matches_list(rooms, static_cast<uint64_t>(room));
}

// Has to hold before readPixel is called, which uses the backend pointer and its read function
// without testing them. The size test also keeps the target mapping from working on an empty
// framebuffer.
bool canRead() {
    return gfx_rapi && gfx_rapi->read_framebuffer_rgb && gfx_current_dimensions.width > 0 &&
           gfx_current_dimensions.height > 0;
}

// Reads one pixel at bottom-left based coordinates, as gfx_diag_map_target leaves them in gl. A
// false result means that out must not be used.
bool readPixel(const int32_t gl[2], uint8_t out[3]) { return gfx_rapi->read_framebuffer_rgb(gl[0], gl[1], 1, 1, out); }

// ---- Lines ----

// One line built in a fixed buffer; a line that would not fit is cut, never overrun.
struct Line {
    // Not initialised, so at least one add has to come before emit. The length n leaves out the
    // terminator.
    char text[4096];
    size_t n = 0;
    // The format string is argument 2 for the attribute because the hidden object pointer counts
    // as argument 1.
    void add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        if (n >= sizeof text) return;
        va_list ap;
        va_start(ap, fmt);
        const int k = std::vsnprintf(text + n, sizeof text - n, fmt, ap);
        va_end(ap);
        // vsnprintf returns the length it wanted to write, not what fitted, so n is capped at the
        // terminator. With n at 4090 there are 6 bytes left; a piece of 10 characters stores 5 and
        // n becomes 4095, after which further pieces add nothing. A negative result, an encoding
        // error, leaves n as it was.
        if (k > 0) n += static_cast<size_t>(k) < sizeof text - n ? static_cast<size_t>(k) : sizeof text - n - 1;
    }
    // The newline is added here, outside the buffer, so a cut line still ends properly. The flush
    // gets it out at once, even if the process stops soon afterwards.
    void emit() {
        std::fprintf(stderr, "%s\n", text);
        std::fflush(stderr);
    }
};

// Starts with a comma, as the other add helpers do, so it can only follow a field that is already
// in the object.
void addPair(Line& l, const char* key, const int32_t v[2]) { l.add(",\"%s\":[%d,%d]", key, v[0], v[1]); }

// The flags are bool and reach the variadic call as int, which is what %d expects. zraw keeps the
// mode at bits 10 and 11, so 0x800 prints as "xlu" and "0x800".
void addDepth(Line& l, bool test, bool upd, bool cmp, bool prim, uint32_t zraw) {
    l.add(",\"depth\":{\"test\":%d,\"upd\":%d,\"cmp\":%d,\"prim\":%d,\"zmode\":\"%s\",\"zraw\":\"0x%03X\"}", test, upd,
          cmp, prim, gfx_diag_zmode_name(zraw), zraw);
}

// The order is left, top, right, bottom in logical pixels with y growing downwards, as
// gfx_diag_logical_box writes it.
void addBox(Line& l, const float b[4]) {
    l.add(",\"screen_bbox\":[%.2f,%.2f,%.2f,%.2f]", static_cast<double>(b[0]), static_cast<double>(b[1]),
          static_cast<double>(b[2]), static_cast<double>(b[3]));
}

// Closes the object, so it has to be the last piece of a line. The bytes are widened to int before
// subtracting, so a pixel going from 200 to 50 gives -150 and does not wrap.
void addResult(Line& l, const uint8_t pre[3], const uint8_t post[3]) {
    const int d[3] = {post[0] - pre[0], post[1] - pre[1], post[2] - pre[2]};
    l.add(",\"pre\":[%u,%u,%u],\"post\":[%u,%u,%u],\"delta\":[%d,%d,%d],\"changed\":%d}", pre[0], pre[1], pre[2],
          post[0], post[1], post[2], d[0], d[1], d[2], d[0] != 0 || d[1] != 0 || d[2] != 0);
}

const char* rectOpName(int32_t op) {
    switch (op) {
    case 1: return "fillrect";
    case 2: return "texrect";
    case 3: return "texrectflip";
    default: return "none";
    }
}

// Everything of the triangle line up to the screen box.
// The textured-triangle line has no settex flag and gives the texture just before the screen box.
void triLineHead(Line& l, const char* status, const GfxTriPixelProbe& p, bool settexLine = false) {
    // Leaves the JSON object open: the caller goes on with more fields or a closing brace. Success
    // and failure lines share this head, so they have the same fields in the same order.
    l.add("[%s] {\"status\":\"%s\",\"frame\":%d,\"tri\":%d,\"serial\":%d", settexLine ? "SETTEX-PIXEL" : "TRI-PIXEL",
          status, p.frame, p.tri, p.serial);
    addPair(l, "target", p.target);
    addPair(l, "fb", p.fb);
    addPair(l, "gl", p.gl);
    // The weights are printed for a target outside the triangle too, where a negative one tells
    // which edge it lies beyond. They are all zero when the triangle was degenerate.
    l.add(",\"inside\":%d,\"bary\":[%.6f,%.6f,%.6f]", p.inside, static_cast<double>(p.bary[0]),
          static_cast<double>(p.bary[1]), static_cast<double>(p.bary[2]));
    l.add(",\"drawclass\":\"%s\",\"dl_room\":%d,\"dl\":\"%s\",\"cmd\":\"%p\"", gfx_diag_draw_class_name(p.drawclass),
          p.dl_room, p.dl ? p.dl : "-", p.cmd);
    if (!settexLine) l.add(",\"settex\":%d,\"texnum\":%d,\"wh\":[%d,%d]", p.settex, p.texnum, p.wh[0], p.wh[1]);
    l.add(",\"cc\":\"0x%016llx\",\"effcc\":\"0x%016llx\"", static_cast<unsigned long long>(p.cc),
          static_cast<unsigned long long>(p.effcc));
    l.add(",\"opts\":\"0x%08X\",\"raw\":\"0x%08X\",\"effmode\":\"0x%08X\",\"omh\":\"0x%08X\",\"geom\":\"0x%08X\"", p.opts,
          p.raw, p.effmode, p.omh, p.geom);
    addDepth(l, p.depth_test, p.depth_upd, p.depth_cmp, p.depth_prim, p.zraw);
    // These bits come from the raw render mode, while zmode above comes from the effective one, so
    // the two can disagree when the renderer has altered the mode.
    l.add(",\"mode\":{\"cvg\":\"%s\",\"imrd\":%d,\"clr_on_cvg\":%d,\"cvg_x_alpha\":%d,\"alpha_cvg\":%d,\"force_bl\":%d,"
          "\"fog\":%d,\"fog_fixed\":%d,\"texedge\":%d,\"roommtx\":%d,\"sky\":%d}",
          gfx_diag_cvg_name(p.raw), (p.raw >> 6) & 1, (p.raw >> 7) & 1, (p.raw >> 12) & 1, (p.raw >> 13) & 1,
          (p.raw >> 14) & 1, p.fog, p.fog_fixed, p.texedge, p.roommtx, p.sky);
    l.add(",\"blend\":\"%s\",\"api_blend\":\"%s\"", gfx_diag_blend_name(p.blend), gfx_diag_blend_name(p.api_blend));
    // Prints the copy made at arming, not the live rectangle state, which may have moved on by the
    // time the line is written. The cycle field is the high mode word shifted down by 20 without a
    // mask, so higher bits show in it as well.
    const GfxRectDiagState& r = p.rect;
    l.add(",\"rect\":{\"op\":\"%s\",\"active\":%d,\"tri\":%d,\"raw\":[%d,%d,%d,%d],\"draw\":[%d,%d,%d,%d],\"tile\":%u,"
          "\"flip\":%d,\"st\":[%d,%d],\"deltas\":[%d,%d],\"uv\":[%.3f,%.3f,%.3f,%.3f],\"cycle\":%u,"
          "\"fill\":[%u,%u,%u,%u],\"prim\":[%u,%u,%u,%u],\"cimg_z\":%d}",
          rectOpName(r.op), r.active, r.tri, r.raw[0], r.raw[1], r.raw[2], r.raw[3], r.draw[0], r.draw[1], r.draw[2],
          r.draw[3], r.tile, r.flip, r.st[0], r.st[1], r.deltas[0], r.deltas[1], static_cast<double>(r.uv[0]),
          static_cast<double>(r.uv[1]), static_cast<double>(r.uv[2]), static_cast<double>(r.uv[3]),
          r.other_mode_h >> 20, r.fill[0], r.fill[1], r.fill[2], r.fill[3], r.prim[0], r.prim[1], r.prim[2],
          r.prim[3], r.cimg_z);
    if (settexLine) l.add(",\"texnum\":%d,\"wh\":[%d,%d]", p.texnum, p.wh[0], p.wh[1]);
    addBox(l, p.screen_bbox);
}

// Counterpart of triLineHead for a batch. It too leaves the object open for addResult or a closing
// brace.
void deferLineHead(Line& l, const char* status, const GfxRoomXluDeferPixelProbe& p) {
    l.add("[ROOM-XLU-DEFER-PIXEL] {\"status\":\"%s\",\"frame\":%d,\"serial\":%d,\"batch\":%zu,\"batches\":%zu", status,
          p.frame, p.serial, p.batch, p.batches);
    addPair(l, "target", p.target);
    addPair(l, "fb", p.fb);
    addPair(l, "gl", p.gl);
    l.add(",\"inside_bbox\":%d,\"drawclass\":\"%s\",\"room\":%d,\"cmd\":\"%p\",\"batch_serial\":%u", p.inside_bbox,
          gfx_diag_draw_class_name(p.drawclass), p.room, p.cmd, p.batch_serial);
    l.add(",\"tris\":%zu,\"len\":%zu,\"stride\":%zu,\"key\":%.6f,\"cc\":\"0x%016llx\"", p.tris, p.len, p.stride,
          static_cast<double>(p.key), static_cast<unsigned long long>(p.cc));
    l.add(",\"raw\":\"0x%08X\",\"effmode\":\"0x%08X\",\"omh\":\"0x%08X\"", p.raw, p.effmode, p.omh);
    // Unpacks the packed depth byte: bits 0 to 3 are test, update, compare and primitive depth.
    // Bits 4 and 5 hold the depth mode, and shifting by 6 puts them back at bits 10 and 11, so
    // 0x20 becomes 0x800 and prints as "xlu".
    addDepth(l, p.depth & 1, (p.depth >> 1) & 1, (p.depth >> 2) & 1, (p.depth >> 3) & 1,
             static_cast<uint32_t>(p.depth & 0x30) << 6);
    l.add(",\"blend\":\"%s\"", gfx_diag_blend_name(p.blend));
    addBox(l, p.screen_bbox);
}

} // namespace

// ---- Shared ----

void gfx_diag_logical_size(float* w, float* h) {
    // A view size below 1 falls back to 320 by 240, so both results are at least 1 and
    // gfx_diag_map_target can divide by them.
    const int16_t x = gfx_game.viGetX(), y = gfx_game.viGetY();
    *w = x < 1 ? 320.0f : static_cast<float>(x);
    *h = y < 1 ? 240.0f : static_cast<float>(y);
}

// Turns a box in NDC, where y grows upwards, into logical pixels, where it grows downwards; that
// is why maxY gives the top and minY the bottom. On a 320 by 240 view, x from -0.5 to 0.5 and y
// from 0 to 1 become left 80, top 0, right 240, bottom 120.
void gfx_diag_logical_box(float minX, float minY, float maxX, float maxY, float out[4]) {
    float w = 0.0f, h = 0.0f;
    gfx_diag_logical_size(&w, &h);
    out[0] = (minX * 0.5f + 0.5f) * w;
    out[1] = (0.5f - maxY * 0.5f) * h;
    out[2] = (maxX * 0.5f + 0.5f) * w;
    out[3] = (0.5f - minY * 0.5f) * h;
}

// Maps a logical target to framebuffer pixels. With a 320 by 240 view and a 1280 by 960
// framebuffer, target 100,50 gives fb 402,202 and gl 402,757. On false neither output has been
// written.
bool gfx_diag_map_target(int32_t x, int32_t y, int32_t fb[2], int32_t gl[2]) {
    const int32_t fw = static_cast<int32_t>(gfx_current_dimensions.width);
    const int32_t fh = static_cast<int32_t>(gfx_current_dimensions.height);
    if (fw <= 0 || fh <= 0) return false;
    float w = 0.0f, h = 0.0f;
    gfx_diag_logical_size(&w, &h);
    auto map = [](int32_t v, int32_t size, float logical) {
        // The half aims at the centre of the logical pixel, so an upscaled framebuffer is read in
        // the middle of the block that pixel covers and not at its corner.
        const double f = std::floor((static_cast<double>(v) + 0.5) * size / logical);
        // A target beyond the view is pulled to the nearest edge pixel, so the read stays within
        // the framebuffer.
        return f < 0.0 ? 0 : (f > size - 1 ? size - 1 : static_cast<int32_t>(f));
    };
    fb[0] = map(x, fw, w);
    fb[1] = map(y, fh, h);
    gl[0] = fb[0];
    // The framebuffer read counts rows from the bottom, so the row is mirrored. The last row is fh
    // - 1, which makes fb row 0 the top one.
    gl[1] = fh - 1 - fb[1];
    return true;
}

// These names are also what the draw-class filter searches in, so renaming one changes which
// filter texts match.
const char* gfx_diag_draw_class_name(int32_t cls) {
    switch (cls) {
    case GFX_DRAW_CLASS_ROOM: return "room";
    case GFX_DRAW_CLASS_WEAPON: return "weapon";
    case GFX_DRAW_CLASS_CHRPROP: return "chrprop";
    case GFX_DRAW_CLASS_EFFECT: return "effect";
    case GFX_DRAW_CLASS_HUD: return "hud";
    case GFX_DRAW_CLASS_FRONTEND: return "frontend";
    default: return "unknown";
    }
}

// Indexed by blend code, so the order of the table has to follow the codes. The argument is
// unsigned: a negative code arrives as a huge number and gives "unknown".
const char* gfx_diag_blend_name(uint32_t code) {
    static const char* const k[7] = {"disabled",           "alpha", "modulate", "alpha_coverage", "alpha_cvg_wrap_stencil",
                                     "alpha_zlu_memory", "alpha_zlu_cvg_memory"};
    return code < 7 ? k[code] : "unknown";
}

// Bits 8 and 9 pick the name, and the mask keeps the index within the four entries. A raw mode of
// 0x200 gives index 2, "full".
const char* gfx_diag_cvg_name(uint32_t raw) {
    static const char* const k[4] = {"clamp", "wrap", "full", "save"};
    return k[(raw >> 8) & 3];
}

// Looks at bits 10 and 11 alone, so a whole render-mode word may be passed as well as a masked
// one. With both bits clear the name is "opa".
const char* gfx_diag_zmode_name(uint32_t zraw) {
    switch (zraw & 0xC00) {
    case 0x400: return "inter";
    case 0x800: return "xlu";
    case 0xC00: return "dec";
    default: return "opa";
    }
}

// A cheap test ahead of armProbes. The textured-triangle cells are not read until settex is
// active, so their announcement waits for such a triangle.
bool gfx_tri_probes_wanted() {
    if (triCells().on) return true;
    return settex_active && (settexCells().on || gfx_settex_fb_capture_on());
}

// Clearing the cells drops their read flag, so the next use parses the switches again even when
// the generation has not changed. That parse also restarts the line budget of a probe that is on.
void gfx_diag_probe_reset() {
    s_tri = TriCells{};
    s_defer = DeferCells{};
    s_settex = SettexCells{};
    s_triSerial = 0;
    s_settexSerial = 0;
    s_deferSerial = 0;
    gfx_settex_fb_capture_reset();
}

// ---- Triangle probe ----

bool gfx_trace_tri_pixel_enabled(uint64_t effcc) {
    // Takes the id the drawing program was built for, while the textured-triangle probe matches
    // the id derived from the combine word. The same spec can therefore pick different triangles
    // in the two.
    const TriCells& c = triCells();
    if (!c.on || !s_triBudget.left()) return false;
    if (g_frame_count_diag < c.after) return false;
    if (c.x < 0 || c.y < 0) return false;
    if (!roomListPasses(c.rooms)) return false;
    // Limits the probe to triangles drawn while a rectangle command is being carried out.
    if (c.rectOnly && !g_rect_diag_state.active) return false;
    if (!gfx_diag_spec_matches(c.spec, effcc)) return false;
    // The filter is a substring of the class name, so "prop" matches "chrprop". An unset filter
    // passes all classes.
    if (port_env_value_on(c.drawclass) &&
        !std::strstr(gfx_diag_draw_class_name(g_current_draw_class), c.drawclass))
        return false;
    return true;
}

// Computes the weights of logical point px,py in the triangle and tells whether it lies inside.
// The caller gives the centre of the pixel. Both outputs are cleared first, so a failure leaves no
// values of an earlier triangle behind.
bool gfx_settex_pixel_probe_barycentric(const GfxTriMetrics* m, float px, float py, float weights[3],
                                        float screen_bbox[4]) {
    weights[0] = weights[1] = weights[2] = 0.0f;
    screen_bbox[0] = screen_bbox[1] = screen_bbox[2] = screen_bbox[3] = 0.0f;
    if (!m) return false;
    float w = 0.0f, h = 0.0f;
    gfx_diag_logical_size(&w, &h);
    // Filled before the tests that can fail, so a degenerate triangle still reports where it was.
    gfx_diag_logical_box(m->min_x, m->min_y, m->max_x, m->max_y, screen_bbox);
    float x[3], y[3];
    for (int i = 0; i < 3; i++) {
        x[i] = (m->ndc[i][0] * 0.5f + 0.5f) * w;
        y[i] = (0.5f - m->ndc[i][1] * 0.5f) * h;
        // A vertex that did not project to a finite position would spoil all three weights, so the
        // triangle counts as missed.
        if (!std::isfinite(x[i]) || !std::isfinite(y[i])) return false;
    }
    // Twice the signed area. The same sign appears in the numerators below and cancels, so either
    // winding works. For corners (0,0), (10,0), (0,10) it is 100, and point (2,3) gets weights
    // 0.5, 0.2 and 0.3. A value near zero is an edge-on or collapsed triangle and would make the
    // divisions blow up.
    const float area = (y[0] - y[2]) * (x[2] - x[1]) + (y[1] - y[2]) * (x[0] - x[2]);
    if (!std::isfinite(area) || std::fabs(area) < 1e-6f) return false;
    const float w0 = ((y[1] - y[2]) * (px - x[2]) + (x[2] - x[1]) * (py - y[2])) / area;
    const float w1 = ((y[2] - y[0]) * (px - x[2]) + (x[0] - x[2]) * (py - y[2])) / area;
    const float w2 = 1.0f - w0 - w1;
    // Stored before the inside test, so a miss can still be logged with its weights.
    weights[0] = w0;
    weights[1] = w1;
    weights[2] = w2;
    // The small margin absorbs rounding, so a point on an edge shared by two triangles is not lost
    // between them. It can count as inside both.
    constexpr float kLo = -0.0001f, kHi = 1.0001f;
    auto in = [&](float v) { return std::isfinite(v) && v >= kLo && v <= kHi; };
    return in(w0) && in(w1) && in(w2);
}

namespace {

// No means the triangle is dropped silently. PreReadFailed means budget was spent and the caller
// has to write a failure line. Yes means the record is active and waits for its finish.
enum class Armed { No, PreReadFailed, Yes };

// Steps shared by both triangle probes: the record, the inside test, the pixel mapping, the budget
// and the read before the draw.
Armed armTriRecord(GfxTriPixelProbe* p, const GfxTriDrawState& s, int32_t x, int32_t y, bool insideOnly,
                   LogBudget& budget, int32_t& serial) {
    *p = GfxTriPixelProbe{};
    // Comes before the serial is taken, so an unreadable framebuffer uses up no numbers.
    if (!canRead()) return Armed::No;
    p->serial = serial++;
    p->frame = g_frame_count_diag;
    p->tri = g_tri_count_diag;
    p->target[0] = x;
    p->target[1] = y;
    p->cc = s.cc;
    p->effcc = s.effcc;
    p->opts = s.opts;
    // Modes, geometry, command address and rectangle are taken from the global state now, because
    // the line is written after the draw and has to describe the triangle as it was submitted.
    p->raw = zlu.other_mode_l;
    p->effmode = zlu.other_mode_l_effective;
    p->omh = zlu.other_mode_h;
    p->geom = zcu.geometry_mode;
    p->cmd = g_diag_current_cmd_addr;
    p->drawclass = g_current_draw_class;
    uint32_t offset = 0;
    // When the command does not belong to a room's display list, both fields are set back to
    // "none", whatever the lookup may have written. The line then prints room -1 and "-".
    if (!gfx_diag_room_cmd_offset(g_diag_current_cmd_addr, &p->dl_room, &p->dl, &offset)) {
        p->dl_room = -1;
        p->dl = nullptr;
    }
    p->rect = g_rect_diag_state;
    p->blend = s.blend;
    p->api_blend = s.api_blend;
    p->depth_test = s.depth_test;
    p->depth_upd = s.depth_upd;
    p->depth_cmp = s.depth_cmp;
    p->depth_prim = s.depth_prim;
    p->zraw = static_cast<uint16_t>(zlu.other_mode_l_effective & 0xC00);
    p->fog = s.fog;
    p->fog_fixed = s.fog_fixed;
    p->texedge = s.texedge;
    p->roommtx = s.roommtx;
    p->sky = g_sky_tri_mode;
    GfxSettexInfo st;
    gfx_settex_bound_info(&st);
    p->settex = st.active;
    // With no texture bound the number is -1 and the size 0 by 0. Otherwise the size is rounded to
    // the nearest whole texel.
    p->texnum = st.active ? st.texture_number : -1;
    p->wh[0] = st.active ? static_cast<int32_t>(st.width + 0.5f) : 0;
    p->wh[1] = st.active ? static_cast<int32_t>(st.height + 0.5f) : 0;

    // Without valid metrics the triangle counts as not inside, with the record's own defaults for
    // weights and box. The added half tests the centre of the target pixel.
    if (s.metrics && s.metrics->valid)
        p->inside = gfx_settex_pixel_probe_barycentric(s.metrics, static_cast<float>(x) + 0.5f,
                                                       static_cast<float>(y) + 0.5f, p->bary, p->screen_bbox);
    // With the inside rule turned off, a triangle that misses the target is still armed, so that a
    // change outside its computed area can be seen.
    if (!p->inside && insideOnly) return Armed::No;
    if (!gfx_diag_map_target(x, y, p->fb, p->gl)) return Armed::No;
    // Taken after the tests that drop a triangle, so misses do not eat into the budget. A failed
    // read below still costs its line.
    budget.take();
    // Triangles batched earlier have to reach the framebuffer before the read. Otherwise their
    // change would show up as the work of this one.
    gfx_flush();
    if (!readPixel(p->gl, p->pre)) return Armed::PreReadFailed;
    // Set last, because the finish functions take this flag as proof that pre holds a real
    // reading.
    p->active = true;
    return Armed::Yes;
}

} // namespace

// Arms the shared record with this probe's target and budget. A failed read is logged here and
// gives false, so the caller does not treat the triangle as waiting for its draw.
bool gfx_tri_pixel_probe_arm(GfxTriPixelProbe* p, const GfxTriDrawState& s) {
    const TriCells& c = triCells();
    const Armed a = armTriRecord(p, s, c.x, c.y, c.insideOnly, s_triBudget, s_triSerial);
    if (a == Armed::PreReadFailed) gfx_tri_pixel_probe_log_failure("pre_read_failed", p);
    return a == Armed::Yes;
}


void gfx_tri_pixel_probe_finish(GfxTriPixelProbe* p) {
    // The after-draw hook calls this for a triangle that armed something else too; an inactive
    // record makes it do nothing.
    if (!p->active) return;
    // Cleared before the read, so a failed read cannot leave the record active for the next
    // triangle.
    p->active = false;
    uint8_t post[3] = {0, 0, 0};
    if (!readPixel(p->gl, post)) {
        gfx_tri_pixel_probe_log_failure("post_read_failed", p);
        return;
    }
    Line l;
    triLineHead(l, "ok", *p);
    addResult(l, p->pre, post);
    l.emit();
}

// Writes the same head as a successful line but no pre, post or delta, since at least one of the
// readings is missing.
void gfx_tri_pixel_probe_log_failure(const char* status, const GfxTriPixelProbe* p) {
    Line l;
    triLineHead(l, status, *p);
    l.add("}");
    l.emit();
}

// ---- Textured-triangle probe ----

namespace {

// Rounds by truncating after adding a half, which is right for the sizes that are zero or more
// here: 63.5 gives 64.
int32_t halfUp(float v) { return static_cast<int32_t>(v + 0.5f); }

// A list that is set (non-empty, not exactly "0") has to hold the key.
bool listOn(const char* list) { return list && *list && std::strcmp(list, "0") != 0; }

// An interpolated vertex byte: clamped, plus a half, truncated; non-finite gives 0.
uint8_t interpByte(const uint8_t a[3], const float bary[3], const GfxLoadedVertex* const v[3], bool noPersp) {
    const float f[3] = {static_cast<float>(a[0]), static_cast<float>(a[1]), static_cast<float>(a[2])};
    // noPersp selects interpolation without perspective, to agree with the option the triangle's
    // combiner was built with.
    const float r = gfx_interp_tri_bary(f, bary, v, noPersp);
    // Range and NaN are dealt with before the cast, since converting a float that does not fit a
    // byte is undefined. A value of 127.5 becomes 128.
    if (!std::isfinite(r) || r <= 0.0f) return 0;
    return r >= 255.0f ? 255 : static_cast<uint8_t>(r + 0.5f);
}

void addRgba(Line& l, const char* key, const uint8_t c[4]) {
    l.add(",\"%s\":[%u,%u,%u,%u]", key, c[0], c[1], c[2], c[3]);
}

void addSample(Line& l, int unit, const GfxSettexSample& s) {
    l.add(",\"uv%d\":[%.6f,%.6f],\"xy%d\":[%d,%d]", unit, static_cast<double>(s.u), static_cast<double>(s.v), unit,
          s.x, s.y);
    // One small buffer is rewritten for the three filters: unit 0 gives t0n, t0l and t0p. This
    // works because add copies the key at once. There is room for a single-digit unit.
    char key[4] = {'t', static_cast<char>('0' + unit), 'n', 0};
    addRgba(l, key, s.nearest);
    key[2] = 'l';
    addRgba(l, key, s.linear);
    key[2] = 'p';
    addRgba(l, key, s.three_point);
}

} // namespace

bool gfx_trace_settex_pixel_enabled(uint64_t cc) {
    const SettexCells& c = settexCells();
    if (!c.on || !s_settexBudget.left()) return false;
    if (g_frame_count_diag < c.after) return false;
    if (c.x < 0 || c.y < 0) return false;
    if (!gfx_diag_spec_matches(c.spec, cc)) return false;
    // A negative texture number is no texture: it never matches a list.
    if (listOn(c.texnums) &&
        (settex_texturenum < 0 || !gfx_diag_texturenum_matches_list(c.texnums, settex_texturenum)))
        return false;
    // Compared after the same rounding that the arming uses for the printed size, so a size copied
    // from a line matches when used as a filter.
    if (listOn(c.sizes) && !gfx_diag_size_matches_list(c.sizes, halfUp(settex_tex_w), halfUp(settex_tex_h)))
        return false;
    return true;
}

bool gfx_settex_pixel_probe_arm(GfxSettexPixelProbe* p, const GfxTriDrawState& s) {
    *p = GfxSettexPixelProbe{};
    const SettexCells& c = settexCells();
    const Armed a = armTriRecord(&p->tri, s, c.x, c.y, c.insideOnly, s_settexBudget, s_settexSerial);
    // Replaces what the shared step took from the bound-texture record with the current settex
    // values. It comes before the failure line so that this line shows them too.
    p->tri.texnum = settex_texturenum;
    p->tri.wh[0] = halfUp(settex_tex_w);
    p->tri.wh[1] = halfUp(settex_tex_h);
    if (a == Armed::PreReadFailed) gfx_settex_pixel_probe_log_failure("pre_read_failed", p);
    return a == Armed::Yes;
}

void gfx_settex_pixel_probe_populate_source(GfxSettexPixelProbe* p, const GfxColorCombiner* comb,
                                            const GfxLoadedVertex* const v[3], const GfxUnitDims dims[2],
                                            const bool used[2], uint32_t blend, bool fog, bool roommtx,
                                            bool fog_fixed, uint8_t lod) {
    // Call between arming and finish. Outside the triangle the weights would extrapolate, so
    // nothing is computed and the line shows the record's cleared source fields.
    if (!p->tri.active || !p->tri.inside || !comb) return;
    const uint32_t opt = comb->shader_id1;
    const float* bary = p->tri.bary;
    p->lod = lod;
    // A unit the combiner does not use is not sampled, so its valid flag stays as the arming reset
    // it.
    for (int u = 0; u < 2; u++)
        if (used[u]) p->sample_valid[u] = gfx_sample_settex_unit_bary(v, bary, opt, u, &dims[u], &p->sample[u]);

    const bool shadeFlat = (opt & SHADER_OPT_NOPERSP_INPUTS) != 0;
    // Regroups the vertex colours by channel, because interpByte takes one channel at the three
    // corners.
    const uint8_t r[3] = {v[0]->r, v[1]->r, v[2]->r}, g[3] = {v[0]->g, v[1]->g, v[2]->g};
    const uint8_t b[3] = {v[0]->b, v[1]->b, v[2]->b}, a[3] = {v[0]->a, v[1]->a, v[2]->a};
    p->shade[0] = interpByte(r, bary, v, shadeFlat);
    p->shade[1] = interpByte(g, bary, v, shadeFlat);
    p->shade[2] = interpByte(b, bary, v, shadeFlat);
    p->shade[3] = interpByte(a, bary, v, shadeFlat);
    p->fog[0] = zlu.fog_color.r;
    p->fog[1] = zlu.fog_color.g;
    p->fog[2] = zlu.fog_color.b;
    const uint8_t f[3] = {v[0]->fog, v[1]->fog, v[2]->fog};
    // The fog amount is either the constant alpha of the fog colour or the interpolated vertex
    // value, following the decision made for the triangle. Its perspective option is separate from
    // the one for the shade.
    p->fog[3] = fog_fixed ? zlu.fog_color.a : interpByte(f, bary, v, (opt & SHADER_OPT_NOPERSP_FOG) != 0);

    // The combiner is evaluated when both units gave a sample. Otherwise the line still carries
    // shade, fog and whichever sample exists, with src_valid left unset.
    if (!p->sample_valid[0] || !p->sample_valid[1]) return;
    const GfxSettexSample& s0 = p->sample[0];
    const GfxSettexSample& s1 = p->sample[1];
    // The order nearest, linear, three-point is relied on by gfx_settex_pixel_probe_finish, both
    // for its key names and for choosing index 1 as the predicted source.
    const uint8_t* const t0[3] = {s0.nearest, s0.linear, s0.three_point};
    const uint8_t* const t1[3] = {s1.nearest, s1.linear, s1.three_point};
    for (int k = 0; k < 3; k++)
        gfx_eval_settex_shader_sample(comb, t0[k], t1[k], p->shade, p->fog, lod, fog, roommtx, blend, p->comb[k],
                                      p->frag[k]);
    p->src_valid = true;
}

void gfx_settex_pixel_probe_finish(GfxSettexPixelProbe* p) {
    // Same gate as in the triangle probe: the after-draw hook calls this whether or not the record
    // was armed.
    if (!p->tri.active) return;
    p->tri.active = false;
    uint8_t post[3] = {0, 0, 0};
    if (!readPixel(p->tri.gl, post)) {
        gfx_settex_pixel_probe_log_failure("post_read_failed", p);
        return;
    }
    const uint8_t* pre = p->tri.pre;
    // Predictions use the linearly filtered result. When src_valid is 0 this holds no computed
    // colour, and the predicted values below say nothing about the draw.
    const uint8_t* src = p->frag[1];
    const uint8_t alpha = src[3];
    uint8_t predA[3], predZ[3];
    int dA[3], dZ[3], d[3];
    for (int k = 0; k < 3; k++) {
        // Two candidates for the blended pixel are worked out from the same source and the reading
        // before the draw. The delta closer to zero shows which blending the real result
        // resembles.
        predA[k] = gfx_settex_pred_alpha(src[k], alpha, pre[k]);
        predZ[k] = gfx_settex_pred_zlu(src[k], alpha, pre[k]);
        dA[k] = post[k] - predA[k];
        dZ[k] = post[k] - predZ[k];
        d[k] = post[k] - pre[k];
    }
    Line l;
    triLineHead(l, "ok", p->tri, true);
    l.add(",\"src_valid\":%d,\"sample_valid\":[%d,%d],\"lod\":%u", p->src_valid, p->sample_valid[0],
          p->sample_valid[1], p->lod);
    addSample(l, 0, p->sample[0]);
    addSample(l, 1, p->sample[1]);
    addRgba(l, "shade", p->shade);
    addRgba(l, "fog", p->fog);
    // Row k names the results of filter k, so this table must keep the order used when the samples
    // were evaluated.
    static const char* const kPairs[3][2] = {
        {"shaderN_comb", "shaderN_frag"}, {"shaderL_comb", "shaderL_frag"}, {"shaderP_comb", "shaderP_frag"}};
    for (int k = 0; k < 3; k++) {
        addRgba(l, kPairs[k][0], p->comb[k]);
        addRgba(l, kPairs[k][1], p->frag[k]);
    }
    // The readings are written here and not through addResult, because that would close the object
    // before the predictions.
    l.add(",\"pre\":[%u,%u,%u],\"post\":[%u,%u,%u]", pre[0], pre[1], pre[2], post[0], post[1], post[2]);
    l.add(",\"pred_alpha\":[%u,%u,%u],\"post_delta_alpha\":[%d,%d,%d]", predA[0], predA[1], predA[2], dA[0], dA[1],
          dA[2]);
    l.add(",\"pred_zlu\":[%u,%u,%u],\"post_delta_zlu\":[%d,%d,%d]", predZ[0], predZ[1], predZ[2], dZ[0], dZ[1],
          dZ[2]);
    l.add(",\"delta\":[%d,%d,%d],\"changed\":%d}", d[0], d[1], d[2], d[0] != 0 || d[1] != 0 || d[2] != 0);
    l.emit();
}

// Takes the outer record so that the line has the textured-triangle layout; source fields and
// predictions are left out.
void gfx_settex_pixel_probe_log_failure(const char* status, const GfxSettexPixelProbe* p) {
    Line l;
    triLineHead(l, status, p->tri, true);
    l.add("}");
    l.emit();
}

// ---- Deferred translucency probe ----

bool gfx_room_xlu_defer_pixel_probe_draw(GfxRoomXluDeferredBatch* b, size_t index, size_t count) {
    // Draws the batch itself, between two readings. True means it has been drawn; false means it
    // was not drawn and its data is still in place, so drawing it remains with the caller.
    const DeferCells& c = deferCells();
    if (!c.on || !s_deferBudget.left() || g_frame_count_diag < c.after || !roomListPasses(c.rooms)) return false;
    if (c.x < 0 || c.y < 0 || !canRead() || !gfx_rapi->draw_triangles) return false;

    GfxRoomXluDeferPixelProbe p{};
    p.frame = g_frame_count_diag;
    p.batch = index;
    p.batches = count;
    p.target[0] = c.x;
    p.target[1] = c.y;
    p.drawclass = b->draw_class;
    p.room = b->room;
    p.cmd = reinterpret_cast<const void*>(b->cmd_addr);
    p.batch_serial = b->serial;
    p.tris = static_cast<size_t>(b->tri_count);
    p.len = static_cast<size_t>(b->float_count);
    p.stride = static_cast<size_t>(b->stride);
    p.key = b->key;
    // A batch without a program reports combiner 0 and is still probed.
    p.cc = b->state.shader_program ? b->state.shader_program->id0 : 0;
    p.raw = b->other_mode_l;
    p.effmode = b->other_mode_l_effective;
    p.omh = b->other_mode_h;
    p.depth = b->state.depth_flags;
    p.blend = b->state.blend_mode;

    // Screen box from the vertices that project.
    if (!b->data || b->stride < 4 || b->tri_count == 0) {
        // With no vertices to look at, or fewer than the four position floats per vertex, no box
        // can be built. The batch then counts as inside, so the inside rule does not hide it.
        p.inside_bbox = true;
    } else {
        bool any = false;
        float minX = 0, minY = 0, maxX = 0, maxY = 0;
        const size_t verts = static_cast<size_t>(b->tri_count) * 3;
        // Stops at whichever comes first, the triangle count or the end of the floats. With stride
        // 10, 95 floats and 4 triangles, the limit of 12 vertices is cut to 9, because the tenth
        // would need 100 floats.
        for (size_t i = 0; i < verts && (i + 1) * b->stride <= b->float_count; i++) {
            const float* v = b->data + i * b->stride;
            // A vertex with w close to zero has no usable projection; dividing by it would stretch
            // the box without limit.
            if (!std::isfinite(v[0]) || !std::isfinite(v[1]) || !std::isfinite(v[3]) || std::fabs(v[3]) < 1e-6f)
                continue;
            const float x = v[0] / v[3], y = v[1] / v[3];
            if (!std::isfinite(x) || !std::isfinite(y)) continue;
            // The first usable vertex sets the box outright, so the zeros it starts from do not
            // pull the centre of the screen into it.
            minX = any ? std::fmin(minX, x) : x;
            maxX = any ? std::fmax(maxX, x) : x;
            minY = any ? std::fmin(minY, y) : y;
            maxY = any ? std::fmax(maxY, y) : y;
            any = true;
        }
        if (any) {
            gfx_diag_logical_box(minX, minY, maxX, maxY, p.screen_bbox);
            const float px = static_cast<float>(c.x) + 0.5f, py = static_cast<float>(c.y) + 0.5f;
            // This is a test against the box around the whole batch, not its triangles, so a batch
            // can count as inside without covering the pixel. When no vertex projected, the box
            // keeps its initial value and the batch counts as outside.
            p.inside_bbox = px >= p.screen_bbox[0] && px <= p.screen_bbox[2] && py >= p.screen_bbox[1] &&
                            py <= p.screen_bbox[3];
        }
    }
    if (c.insideOnly && !p.inside_bbox) return false;
    if (!gfx_diag_map_target(c.x, c.y, p.fb, p.gl)) return false;
    // Taken after the inside test, unlike the triangle probes' serial, so skipped batches leave no
    // gaps.
    p.serial = s_deferSerial++;
    s_deferBudget.take();
    if (!readPixel(p.gl, p.pre)) {
        gfx_room_xlu_defer_pixel_probe_log_failure("pre_read_failed", &p);
        return false;
    }
    p.active = true;
    gfx_rapi->draw_triangles(b->data, static_cast<size_t>(b->float_count), static_cast<size_t>(b->tri_count));
    uint8_t post[3] = {0, 0, 0};
    if (readPixel(p.gl, post)) {
        Line l;
        deferLineHead(l, "ok", p);
        addResult(l, p.pre, post);
        l.emit();
    } else {
        // The batch has already been drawn at this point, so a failed second reading costs just
        // the result and the function still returns true.
        gfx_room_xlu_defer_pixel_probe_log_failure("post_read_failed", &p);
    }
    // Marks the batch as drawn, whether or not the second reading worked. Translucent triangles
    // blended twice would change the picture. Nothing is freed here.
    b->data = nullptr;
    return true;
}

void gfx_room_xlu_defer_pixel_probe_log_failure(const char* status, const GfxRoomXluDeferPixelProbe* p) {
    Line l;
    deferLineHead(l, status, *p);
    l.add("}");
    l.emit();
}

// ---- The emitter's hooks ----

namespace {

// One record each, reused for every triangle (they live from the arming to the finish of one triangle).
GfxSettexFbCapture s_capture;
GfxTriPixelProbe s_triProbe;
GfxSettexPixelProbe s_settexProbe;
bool s_armed = false; // the capture or a probe waits for the draw

// The depth is a count, so the top entry is one below it. An empty stack gives false before the
// index could become -1.
bool topLevelIsRoom() { return zcu.modelview_depth > 0 && zcu.level_is_room[zcu.modelview_depth - 1] != 0; }

// The depth, fog and edge decisions every record of a triangle names alike.
template <typename Record>
void setDrawFlags(Record& r, const GfxEmitDiagDraw& d, uint32_t mode) {
    // Shared by the mode note, the material record and the probes' draw state, which use the same
    // member names. Test and write are the emitter's decisions, while compare and primitive depth
    // are read straight from bits 4 and 2 of the mode.
    r.fog = d.fog;
    r.texedge = d.texedge;
    r.depth_test = d.depth_test;
    r.depth_upd = d.depth_write;
    r.depth_cmp = (mode & 0x10) != 0;
    r.depth_prim = (mode & 0x4) != 0;
    r.roommtx = topLevelIsRoom();
}

uint64_t combinerId(const GfxEmitDiagDraw& d) {
    // The call needs somewhere to put the input table; just the id is wanted here.
    uint8_t inputs[2][GFX_CC_MAX_INPUTS];
    return gfx_cc_compute_id(d.cc_word, d.opts, inputs);
}

void renderModeNote(const GfxEmitDiagDraw& d, uint32_t mode) {
    GfxZluModeNote note{};
    note.cc = combinerId(d);
    note.effcc = d.comb->shader_id0;
    note.opts = d.opts;
    note.tex_used[0] = d.tex_used[0];
    note.tex_used[1] = d.tex_used[1];
    note.blend = d.blend;
    note.api_blend = d.blend_sent;
    // Derived from the blend sent to the backend, whereas room_cvg below looks at the blend
    // chosen. Keeping them apart lets the note show when the two differ.
    note.zlu_mem = d.blend_sent == GFX_BLEND_ZLU_MEMORY ? 1 : d.blend_sent == GFX_BLEND_ZLU_CVG_MEMORY ? 2 : 0;
    note.room_cvg = d.blend_chosen == GFX_BLEND_ZLU_CVG_MEMORY;
    note.water_suppress = d.water;
    note.room_sort = d.sortable;
    note.room_cvg_reason = gfx_room_xlu_emulation_reason();
    note.alpha = (d.opts & 0x1) != 0;
    note.noise = (d.opts & 0x8) != 0;
    setDrawFlags(note, d, mode);
    note.dl_room = d.room;
    note.dl = d.room_list;
    note.offset_found = d.room_list != nullptr;
    note.offset = d.room_offset;
    note.metrics = d.metrics;
    gfx_trace_zlu_render_mode_note(note);
}

void materialLines(const GfxEmitDiagDraw& d, uint32_t mode) {
    // Stands in when the emitter has no metrics, because GfxMaterialTri promises a pointer that is
    // not null. It is static, so the pointer stays good during the calls below.
    static const GfxTriMetrics kNoMetrics{};
    GfxMaterialTri mt{};
    mt.v[0] = d.v[0];
    mt.v[1] = d.v[1];
    mt.v[2] = d.v[2];
    mt.metrics = d.metrics ? d.metrics : &kNoMetrics;
    mt.comb = d.comb;
    mt.cc_word = d.cc_word;
    mt.effcc = d.comb->shader_id0;
    mt.opts = d.opts;
    // A tile forced by a texture rectangle wins over the current first tile. The forced tile also
    // switches two_tile off on the next line.
    mt.base_tile = static_cast<uint8_t>(g_texrect_tile_override >= 0 ? g_texrect_tile_override : zlu.first_tile);
    mt.two_tile = g_texrect_tile_override < 0;
    mt.tex_used[0] = d.tex_used[0];
    mt.tex_used[1] = d.tex_used[1];
    mt.dims = d.dims;
    mt.blend = d.blend ? 1 : 0;
    mt.lod = d.lod;
    mt.inputs = d.inputs;
    mt.alpha = (d.opts & 0x1) != 0;
    mt.noise = (d.opts & 0x8) != 0;
    setDrawFlags(mt, d, mode);
    // Masked but not shifted, as the field expects: 0xC00 stays 0xC00.
    mt.depth_mode = static_cast<int32_t>(mode & 0xC00);
    mt.fog_fixed = d.fog_alpha_from_color;
    mt.settex_endpoint = d.settex_endpoint;
    mt.allow_fp = d.allow_fp;
    mt.cc_lod = d.cc_lod;
    gfx_emit_unit_mirrors(mt.mirror);
    gfx_trace_settex_material_cc_emit(mt);
    gfx_trace_displaycast_material_emit(mt);
    gfx_trace_bullet_impact_material_emit(mt);
    gfx_trace_texgen_material_emit(mt);
    gfx_effect_tri_trace_emit(mt, d.from_clipper, d.clip_reasons);
    if (gfx_diag_env().glass_coverage > 0) // the label's range scan only when noted
        gfx_trace_glass_shard_coverage_note(gfx_current_effect_label(), mt, static_cast<int32_t>(d.blend_chosen),
                                            static_cast<int32_t>(rendering_state.blend_mode));
}

// The probes read the framebuffer around this one triangle: true when one armed, so that the
// triangle is drawn at once.
bool armProbes(const GfxEmitDiagDraw& d, uint32_t mode) {
    // Two ids are in use: this one, from the combine word, goes to the capture and the
    // textured-triangle probe, while the triangle probe is matched by the program's own id.
    const uint64_t cc = combinerId(d);
    // The capture is begun whether or not a probe is wanted, and its answer is kept as the
    // starting value, so it can hold the triangle back for an immediate draw alone.
    bool armed = gfx_settex_fb_capture_begin(&s_capture, cc, d.metrics);
    const bool triWanted = gfx_trace_tri_pixel_enabled(d.comb->shader_id0);
    const bool settexWanted = settex_active && gfx_trace_settex_pixel_enabled(cc);
    // Spares building the draw state when neither probe wants this triangle.
    if (!triWanted && !settexWanted) return armed;
    GfxTriDrawState ds{};
    ds.cc = cc;
    ds.effcc = d.comb->shader_id0;
    ds.opts = d.opts;
    ds.blend = d.blend_chosen;
    ds.api_blend = rendering_state.blend_mode;
    setDrawFlags(ds, d, mode);
    ds.fog_fixed = d.fog_alpha_from_color;
    ds.metrics = d.metrics;
    // The two probes have separate targets and records, and both may arm on the same triangle.
    // Each takes its first reading before the draw.
    if (triWanted && gfx_tri_pixel_probe_arm(&s_triProbe, ds)) armed = true;
    if (settexWanted && gfx_settex_pixel_probe_arm(&s_settexProbe, ds)) {
        armed = true;
        // Follows a successful arming because it needs the weights found there, and runs before
        // the draw, while the triangle's texture state is still current.
        gfx_settex_pixel_probe_populate_source(&s_settexProbe, d.comb, d.v, d.dims, d.tex_used, d.blend_chosen, d.fog,
                                               ds.roommtx, d.fog_alpha_from_color, d.lod);
    }
    return armed;
}

} // namespace

bool gfx_diag_any_active() {
    // Side-effect-free readings first: the diagnostics' cells are read (and announced) further on,
    // where the emitter always read them.
    if (sw::HALVO_TRACE_ZLU_RENDER_MODES.on() || sw::HALVO_TRACE_SETTEX.present() ||
        sw::HALVO_EFFECT_TRI_TRACE.boolean(0) || sw::HALVO_TRACE_BULLET_IMPACT_MATERIALS.on() ||
        port_env_value_on(sw::HALVO_TRACE_TRI_PIXEL.text()))
        return true;
    // The sky switch matters just while sky triangles are being emitted, so at other times it does
    // not open the slow path.
    if (g_sky_tri_mode && port_env_value_on(sw::HALVO_TRACE_SKY_PREP_PIXEL.text())) return true;
    if (settex_active && (gfx_trace_settex_material_cc_may_log() || port_env_value_on(sw::HALVO_TRACE_SETTEX_PIXEL.text()) ||
                          port_env_value_on(sw::HALVO_TRACE_SETTEX_FB_CAPTURE.text())))
        return true;
    if (gfx_diag_triangle_notes_on()) return true;
    // Reached when none of the earlier tests answered. Calling it reads the remaining cells, so
    // moving it up would change when their switches are announced.
    const GfxDiagEnv& e = gfx_diag_env();
    return e.any_tint > 0 || e.displaycast_materials > 0 || e.texgen_materials > 0 || e.texgen_logo > 0 ||
           e.glass_coverage > 0;
}

void gfx_diag_emit_before_draw(const GfxEmitDiagDraw& d) {
    // The effective mode is read once here, so that the note, the material lines and the probes
    // describe the same value.
    const uint32_t mode = zlu.other_mode_l_effective;
    if (sw::HALVO_TRACE_ZLU_RENDER_MODES.on()) renderModeNote(d, mode);
    materialLines(d, mode);
    // Assigned for each triangle, so an earlier one cannot leave it set. The cheap test comes
    // first, and armProbes, which flushes and reads the framebuffer, is skipped when no probe or
    // capture is on.
    s_armed = gfx_tri_probes_wanted() && armProbes(d, mode);
}

void gfx_diag_emit_after_draw(const GfxEmitDiagDraw& d) {
    // Runs for a triangle with no probe as well, which is why it stands before the armed test.
    gfx_diag_note_emitted_triangle(d.metrics, zlu.other_mode_l, zlu.other_mode_l_effective, zcu.geometry_mode,
                                   d.blend_chosen, d.fog, d.texedge);
    if (!s_armed) return;
    s_armed = false;
    // Pushes the triangle out to the framebuffer so that the readings below include it. Together
    // with the flush at arming, this leaves one triangle between the two readings.
    gfx_flush();
    gfx_settex_fb_capture_finish(&s_capture);
    // Both finishes are called without asking which probe armed; their active flags decide.
    gfx_tri_pixel_probe_finish(&s_triProbe);
    gfx_settex_pixel_probe_finish(&s_settexProbe);
}
