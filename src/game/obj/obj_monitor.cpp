// obj_monitor.cpp -- monitor screens: the small command lists that pick, scroll, scale, turn and fade a
// screen's image, and the display list that draws the screen's four vertices.
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>

#include "formats/gfx_qzo_words.h"
#include "game/dyn/dyn.h"
#include "game/lv/lv.h"
#include "game/model/model.h"
#include "game/obj/obj_local.h"
#include "game/prop/prop_trace.h"
#include "game/random/random.h"
#include "game/tex/tex.h"
#include "renderer/gfx_command.h"
#include "renderer/gfx_public.h"

namespace {

// Runs small command lists that animate a monitor's picture and then draws it as a textured
// four-vertex screen. A screen holds a list pointer, a position in it, a wait count and channels
// for scale, scroll and colour. Each run executes commands until one yields or ends the run, then
// eases the channels, so a command sets a target and the easing moves toward it over later runs.
// Drawing runs the list first, resolves the image it chose, and writes fresh vertices and a
// display list for the model node.
enum MonitorOp : uint32_t {
    MON_OP_STOP_SCROLL = 0,
    MON_OP_SCROLL_U = 1,
    MON_OP_SCROLL_V = 2,
    MON_OP_MOVE_U = 3,
    MON_OP_MOVE_V = 4,
    MON_OP_SCALE_X = 5,
    MON_OP_SCALE_Y = 6,
    MON_OP_IMAGE = 7,
    MON_OP_WAIT = 8,
    MON_OP_JUMP = 9,
    MON_OP_CHANCE = 10,
    MON_OP_RESTART = 11,
    MON_OP_HALT = 12,
    MON_OP_FADE = 13,
    MON_OP_ANGLE = 14,
    MON_OP_SPIN = 15,
};

// List pointers share the 64-bit words with opcodes and numbers; operandList turns them back.
uint64_t listWord(const uint64_t* list) { return uint64_t(reinterpret_cast<uintptr_t>(list)); }

} // namespace

// ---- The built-in lists ----

#define MON_STOP_SCROLL 0,
// Signed operands are widened through int64_t and operandInt takes the low 32 bits back, so -512
// survives the trip. The trailing comma lets commands be written one after another with no
// separator.
#define MON_SCROLL_U(d, t) 1, uint64_t(int64_t(d)), uint64_t(t),
#define MON_SCROLL_V(d, t) 2, uint64_t(int64_t(d)), uint64_t(t),
#define MON_MOVE_U(v, t) 3, uint64_t(int64_t(v)), uint64_t(t),
#define MON_MOVE_V(v, t) 4, uint64_t(int64_t(v)), uint64_t(t),
#define MON_SCALE_X(v, t) 5, uint64_t(int64_t(v)), uint64_t(t),
#define MON_SCALE_Y(v, t) 6, uint64_t(int64_t(v)), uint64_t(t),
// Four moves of zero ticks, which land on their targets in the same run.
#define MON_FRAME(sx, sy, u, v) MON_SCALE_X(sx, 0) MON_SCALE_Y(sy, 0) MON_MOVE_U(u, 0) MON_MOVE_V(v, 0)
#define MON_IMAGE(row) 7, uint64_t(row),
#define MON_WAIT(t) 8, uint64_t(t),
#define MON_JUMP(list) 9, listWord(list),
#define MON_CHANCE(list, c) 10, listWord(list), uint64_t(c),
#define MON_RESTART 11,
#define MON_HALT 12,
#define MON_FADE(rgba, t) 13, uint64_t(uint32_t(rgba)), uint64_t(t),
#define MON_ANGLE(a) 14, uint64_t(int64_t(a)),
#define MON_SPIN(speed) 15, uint64_t(int64_t(speed)),
#define MONITOR_LIST(number, name, ...) const uint64_t name[] = {__VA_ARGS__};
#include "data/monitor_lists.def"
#undef MONITOR_LIST

// A row's index is its place in the included file, and monitorSetImageByNum selects by that index.
const MonitorBuiltinList g_MonitorBuiltinLists[MONITOR_BUILTIN_LISTS] = {
#define MONITOR_LIST(number, name, ...) {#name, name, uint32_t(std::size(name))},
#include "data/monitor_lists.def"
#undef MONITOR_LIST
};
#define MONITOR_LIST(number, name, ...) static_assert(number >= 0 && number < MONITOR_BUILTIN_LISTS);
#include "data/monitor_lists.def"
#undef MONITOR_LIST

// The whole image, centred, opaque white, no wait running, no list yet.
constexpr MonitorScreen kInitialScreen = {
    nullptr, 0, -1, 0, 0, 0.0f,
    {1.0f, 0.0f, 0.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 0.0f, 1.0f, 1.0f},
    {0.5f, 0.0f, 0.0f, 0.5f, 0.5f}, {0.5f, 0.0f, 0.0f, 0.5f, 0.5f},
    {255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255}, 0.0f, 0.0f,
};
// The working controllers and their initial copies are separate values, so animating one leaves
// its initial copy as it was.
MonitorScreen g_MonitorAnimController = kInitialScreen, g_InitialMonitorAnimController = kInitialScreen;
MonitorScreen g_UnknownAnimController = kInitialScreen, g_InitialUnknownAnimController = kInitialScreen;
MonitorScreen g_TaserAnimController = kInitialScreen, g_InitialTaserAnimController = kInitialScreen;

// ---- Setting a screen ----

void save_ptr_monitor_ani_code_to_obj_ani_slot(MonitorScreen* screen, const uint64_t* list) {
    if (!screen) return;
    screen->cmdlist = list;
    screen->position = 0;
    screen->waitcount = 0;
    screen->reserved = 0;
}

void monitorSetImageByNum(MonitorScreen* screen, int32_t image) {
    if (!screen) return;
    // A number outside the table selects list 0.
    if (image < 0 || image >= MONITOR_BUILTIN_LISTS) image = 0;
    screen->cmdlist = g_MonitorBuiltinLists[image].words;
    // Only the list and position change here; the wait count, image and moves under way carry over
    // from the old list.
    screen->position = 0;
}

// The value is either a small row number or an image entry's address; resolveImage tells them
// apart when drawing.
void save_img_index_to_obj_ani_slot(MonitorScreen* screen, uint64_t image) {
    if (screen) screen->image = image;
}

// ---- Running the list ----

namespace {

// Indexes into a channel's five floats. A speed above zero is what marks a channel as moving.
enum Channel { CH_CURRENT, CH_PROGRESS, CH_SPEED, CH_FROM, CH_TO };

float speedFor(int32_t ticks) {
    // Progress runs from 0 to 1, so 20 ticks give 0.05 a tick. Zero ticks give infinity, which
    // finishes at the next advance.
    return ticks == 0 ? std::numeric_limits<float>::infinity() : 1.0f / float(ticks);
}

void startMove(float* channel, float to, int32_t ticks) {
    channel[CH_PROGRESS] = 0.0f;
    channel[CH_SPEED] = speedFor(ticks);
    // Starting from the current value lets a new move interrupt an old one without a jump.
    channel[CH_FROM] = channel[CH_CURRENT];
    channel[CH_TO] = to;
}

void startFade(MonitorScreen* s, uint32_t rgba, int32_t ticks) {
    for (int c = 0; c < 4; ++c) {
        // Colour is stored as three bytes per component (current, from, to), so the current red,
        // green, blue and alpha sit at 0, 3, 6 and 9.
        uint8_t* byte = s->colour + 3 * c;
        byte[1] = byte[0];
        // Red is the top byte: 0xFF8000FF gives targets 255, 128, 0 and 255.
        byte[2] = uint8_t(rgba >> (24 - 8 * c));
    }
    s->colourProgress = 0.0f;
    s->colourSpeed = speedFor(ticks);
}

// Advances a channel's progress; true while it is still on its way.
bool advance(float* progress, float* speed) {
    if (!(*speed > 0.0f)) return false;
    *progress += *speed * g_GlobalTimerDelta;
    // An infinite speed times a zero delta is not a number, which fails this test too, so a
    // zero-tick move still finishes when no time has passed.
    if (*progress < 1.0f) return true;
    *progress = 1.0f;
    *speed = 0.0f;
    return false;
}

void ease(float* channel) {
    // An idle channel keeps its current value, which is why stopping a scroll freezes it in place.
    if (!(channel[CH_SPEED] > 0.0f)) return;
    // The last step copies the target itself, so rounding in the blend leaves no remainder.
    if (advance(&channel[CH_PROGRESS], &channel[CH_SPEED]))
        channel[CH_CURRENT] = channel[CH_FROM] + (channel[CH_TO] - channel[CH_FROM]) * channel[CH_PROGRESS];
    else
        channel[CH_CURRENT] = channel[CH_TO];
}

void easeColour(MonitorScreen* s) {
    if (!(s->colourSpeed > 0.0f)) return;
    const bool moving = advance(&s->colourProgress, &s->colourSpeed);
    for (int c = 0; c < 4; ++c) {
        uint8_t* byte = s->colour + 3 * c;
        // The difference is taken signed so that fades can go down: from 200 to 100 at progress
        // 0.5 gives 200 - 50 = 150.
        byte[0] = moving ? uint8_t(byte[1] + int32_t(float(int32_t(byte[2]) - int32_t(byte[1])) * s->colourProgress))
                         : byte[2];
    }
}

int32_t operandInt(const uint64_t* at) { return int32_t(uint32_t(*at)); }
const uint64_t* operandList(const uint64_t* at) { return reinterpret_cast<const uint64_t*>(uintptr_t(*at)); }

void fallBackToBlack(MonitorScreen* s) {
    // Only the list and position are replaced, so a wait or move already under way carries into
    // the black list.
    s->cmdlist = monAnim33BlackSolid;
    s->position = 0;
}

// One command; returns the words it advanced by, 0 when it jumped, or -1 when the run ends here.
int32_t step(MonitorScreen* s, const uint64_t* cmd, bool* yielded) {
    // Scale and scroll operands count in 1024ths of the image, so 512 means half of it.
    const float unit = 1.0f / 1024.0f;
    switch (uint32_t(cmd[0])) {
    case MON_OP_STOP_SCROLL:
        s->scrollU[CH_SPEED] = 0.0f;
        s->scrollV[CH_SPEED] = 0.0f;
        return 1;
    case MON_OP_SCROLL_U:
        // Scrolling is relative to where the channel stands now, while the MOVE commands give an
        // absolute target.
        startMove(s->scrollU, s->scrollU[CH_CURRENT] + float(operandInt(cmd + 1)) * unit, operandInt(cmd + 2));
        return 3;
    case MON_OP_SCROLL_V:
        startMove(s->scrollV, s->scrollV[CH_CURRENT] + float(operandInt(cmd + 1)) * unit, operandInt(cmd + 2));
        return 3;
    case MON_OP_MOVE_U: startMove(s->scrollU, float(operandInt(cmd + 1)) * unit, operandInt(cmd + 2)); return 3;
    case MON_OP_MOVE_V: startMove(s->scrollV, float(operandInt(cmd + 1)) * unit, operandInt(cmd + 2)); return 3;
    case MON_OP_SCALE_X: startMove(s->scaleX, float(operandInt(cmd + 1)) * unit, operandInt(cmd + 2)); return 3;
    case MON_OP_SCALE_Y: startMove(s->scaleY, float(operandInt(cmd + 1)) * unit, operandInt(cmd + 2)); return 3;
    case MON_OP_IMAGE: s->image = uint64_t(int64_t(operandInt(cmd + 1))); return 2;
    case MON_OP_WAIT:
        // A negative count means no wait is running: the first visit stores the operand and yields
        // without moving on, so later runs meet this same command again.
        if (s->waitcount < 0) {
            s->waitcount = int16_t(operandInt(cmd + 1));
            *yielded = true;
            return -1;
        }
        // With an operand of 10 and a clock of 2, later runs leave 8, 6, 4, 2, 0 and then -2. Zero
        // still waits; only the negative count lets the list go on, and it also leaves the next
        // WAIT ready to start.
        s->waitcount = int16_t(s->waitcount - int16_t(g_ClockTimer));
        if (s->waitcount < 0) return 2;
        *yielded = true;
        return -1;
    case MON_OP_JUMP:
        // A null target holds the list here: the position stays, so each later run reaches this
        // command and yields again.
        if (!operandList(cmd + 1)) {
            *yielded = true;
            return -1;
        }
        s->cmdlist = operandList(cmd + 1);
        // Zero makes monitorRunScreen reset the position, so the new list begins at its first
        // word.
        return 0;
    case MON_OP_CHANCE:
        // A larger operand makes the jump more likely, and an operand of 0 never jumps.
        if ((randomGetNext() >> 16) >= uint32_t(operandInt(cmd + 2))) return 3;
        if (!operandList(cmd + 1)) {
            *yielded = true;
            return -1;
        }
        s->cmdlist = operandList(cmd + 1);
        return 0;
    // Goes back to the start within the same run. A list that loops without a yielding command is
    // stopped by the step limit.
    case MON_OP_RESTART: return 0;
    case MON_OP_HALT: *yielded = true; return -1;
    case MON_OP_FADE: startFade(s, uint32_t(operandInt(cmd + 1)), operandInt(cmd + 2)); return 3;
    // 65536 units make a full turn, so 16384 is a quarter turn.
    case MON_OP_ANGLE: s->angle = float(operandInt(cmd + 1)) * gmath::kTwoPi / 65536.0f; return 2;
    case MON_OP_SPIN:
        // Turns once per visit by an amount scaled to the elapsed time, so a list must keep
        // returning here for the image to go on turning.
        s->angle =
            gmath::wrapAngle(s->angle + float(operandInt(cmd + 1)) * g_GlobalTimerDelta * gmath::kTwoPi / 65536.0f);
        return 2;
    default: return -1;
    }
}

} // namespace

// Returns 1 when a command yielded, and 0 when the list was null, fell back to black or used up
// its steps. The easing follows the commands, so a move started in this run already advances in
// it. The screen must not be null.
int32_t monitorRunScreen(MonitorScreen* s) {
    bool yielded = false;
    for (int32_t steps = 0; steps < MONITOR_MAX_STEPS && s->cmdlist; ++steps) {
        // A list that runs this far or names no command is corrupt: show black rather than read on.
        const uint64_t* cmd = s->cmdlist + s->position;
        // The position is tested before the opcode so that a word beyond the limit is not read.
        if (s->position > MONITOR_MAX_POSITION || uint32_t(cmd[0]) > MON_OP_SPIN) {
            fallBackToBlack(s);
            // The black list starts on the next call; this run only finishes the easing.
            break;
        }
        const int32_t advanced = step(s, cmd, &yielded);
        if (advanced < 0) break;
        s->position = advanced == 0 ? 0 : uint16_t(s->position + advanced);
    }
    ease(s->scaleX);
    ease(s->scaleY);
    ease(s->scrollU);
    ease(s->scrollV);
    easeColour(s);
    return yielded ? 1 : 0;
}

// ---- Drawing the screen ----

namespace {

constexpr uint32_t kShadeSmooth = 0x2000u;
// The screen's four vertices lie at the start of segment 4 (segment in the address's top byte).
constexpr uint32_t kVertex4Address = 4u << 24;
constexpr uint32_t kTwoTriangles = qzo::kTri4 | 0x32u, kTwoTrianglesIndices = 0x2010u;
constexpr int32_t kScreenVertices = 4;
// About the square root of two, the ratio of a square's half diagonal to its half side.
constexpr float kDiagonal = 1.4142f;
// Rows of the monitor image table; a row at or past them names nothing.
constexpr uint64_t kMonitorImageRows = 50;
// Values from here up are taken as addresses; those from 50 to 99 name neither a row nor an image.
constexpr uint64_t kFirstImagePointer = 100;

ImageEntry* resolveImage(uint64_t image, long* row) {
    *row = -1;
    if (image >= kFirstImagePointer) return reinterpret_cast<ImageEntry*>(uintptr_t(image));
    if (image >= kMonitorImageRows || !monitorimages) return nullptr;
    *row = long(image);
    return monitorimages + image;
}

// The screen node's four file vertices, when they lie whole inside the model's file.
const uint8_t* screenVertices(const ModelInstance* model, const ModelNode* node) {
    const auto* r = static_cast<const ModelNodeDlCollisionRecord*>(node->data);
    if (!r || !r->vtx || r->vertexCount < kScreenVertices) return nullptr;
    const ModelFileHeader* h = model->header;
    const auto* v = static_cast<const uint8_t*>(r->vtx);
    if (!h || !h->fileData || v < h->fileData) return nullptr;
    const uint64_t at = uint64_t(v - h->fileData), bytes = uint64_t(kScreenVertices) * sizeof(GfxVertex);
    // The first test keeps the subtraction in the second from wrapping below zero.
    if (at > h->fileSize || bytes > h->fileSize - at) return nullptr;
    return v;
}

void trace(ModelInstance* model, ModelNode* node, MonitorScreen* s, ImageEntry* image, long row, bool yielded) {
    const char* name = model->header && model->header->name ? model->header->name : "<unnamed>";
    const uint8_t* c = s->colour;
    monitorTracePrintf("kind=monitor_cmd model=%p name=%s node=%p screen=%p cmdlist=%p offset=%u pause=%d "
                       "raw_tconfig=%p resolved=%p idx=%ld wh=%ux%u lvl=%u fmt=%u depth=%u rgba=%u,%u,%u,%u "
                       "scale=%.3f,%.3f mid=%.3f,%.3f yielded=%d",
                       static_cast<void*>(model), name, static_cast<void*>(node), static_cast<void*>(s),
                       static_cast<const void*>(s->cmdlist), unsigned(s->position), int(s->waitcount),
                       reinterpret_cast<void*>(uintptr_t(s->image)), static_cast<void*>(image), row,
                       image ? unsigned(image->width) : 0u, image ? unsigned(image->height) : 0u,
                       image ? unsigned(image->levels) : 0u, image ? unsigned(image->format) : 0u,
                       image ? unsigned(image->depth) : 0u, unsigned(c[0]), unsigned(c[3]), unsigned(c[6]),
                       unsigned(c[9]), double(s->scaleX[CH_CURRENT]), double(s->scaleY[CH_CURRENT]),
                       double(s->scrollU[CH_CURRENT]), double(s->scrollV[CH_CURRENT]), yielded ? 1 : 0);
}

} // namespace

Gfx* process_monitor_animation_microcode(ModelInstance* model, ModelNode* node, MonitorScreen* screen, Gfx* gdl,
                                         int32_t textureOption1, int32_t textureOption2) {
    if (!model || !node || modelNodeType(node) != MODELNODE_DLCOLLISION || !screen || !screen->cmdlist) return gdl;
    modelGetNodeRwData(model, node);
    // The list runs before the drawing checks, so the animation keeps time even when no image or
    // vertices can be had.
    const bool yielded = monitorRunScreen(screen) != 0;

    long row = -1;
    ImageEntry* image = resolveImage(screen->image, &row);
    trace(model, node, screen, image, row, yielded);
    const uint8_t* file = screenVertices(model, node);
    if (!image || !file || !gdl) return gdl;

    const float hx = screen->scaleX[CH_CURRENT] * 0.5f, hy = screen->scaleY[CH_CURRENT] * 0.5f;
    const float u = screen->scrollU[CH_CURRENT], v = screen->scrollV[CH_CURRENT];
    const float w = float(image->width), h = float(image->height);
    float a = hx, b = hx, c = hy, d = hy;
    // Angle 0 is a special case that uses the upright corners. The turned form gives those same
    // corners at an eighth of a turn, where 1.4142 * 0.7071 is about 1.
    if (screen->angle != 0.0f) {
        const float sn = std::sin(screen->angle), k = std::cos(screen->angle);
        a = hx * kDiagonal * k;
        b = hx * kDiagonal * sn;
        c = hy * kDiagonal * k;
        d = hy * kDiagonal * sn;
    }
    // Corners are placed around the scroll point: scale 1 and scroll 0.5 span 0 to 1, the whole
    // image.
    const float st[kScreenVertices][2] = {{u + a, v + d}, {u - b, v + c}, {u - a, v - d}, {u + b, v - c}};
    const uint8_t* colour = screen->colour;
    if (colour[9] != 255) textureOption2 = 2;

    // The vertices are built anew because coordinates and colour change with the screen, while the
    // model's file must keep its own.
    GfxVertex* block = dynAllocateVertices(kScreenVertices);
    if (!block) return gdl;
    for (int32_t i = 0; i < kScreenVertices; ++i) {
        GfxVertex vertex;
        modelReadOstraVertex(file, i, &vertex);
        // Texture coordinates carry five fraction bits: 1.0 across a 64-texel image is 64 * 32 =
        // 2048. The result must fit 16 bits, so about 1023 texels is the furthest reach.
        vertex.s = int16_t(int32_t(st[i][0] * w * 32.0f));
        vertex.t = int16_t(int32_t(st[i][1] * h * 32.0f));
        vertex.cn[0] = colour[0];
        vertex.cn[1] = colour[3];
        vertex.cn[2] = colour[6];
        vertex.cn[3] = colour[9];
        modelWriteVertexToQBX(&vertex, &block[i]);
    }

    // The first command slot is kept back for a branch. The screen's commands follow it as a
    // separate list whose start is recorded for the node.
    Gfx* const branch = gdl;
    Gfx* const sub = gdl + 1;
    Gfx* g = sub;
    modelSetDlColRuntimePointers(model, node, block, sub);
    g = gfxPutWords(g, qzo::kSetGeometry, kShadeSmooth);
    texDebugPushSourceTag("monitor");
    texSelect(&g, image, textureOption2, textureOption1, 2);
    texDebugPopSourceTag();
    g = gfxPutWords(g, qzo::kLoadModelviewFloat, gfx_pointer_word(model->renderPos));
    g = gfxPutWords(g, qzo::segment(4), gfx_pointer_word(block));
    // The table entry is kept in step with the segment command, so both name this vertex block.
    gfx_segment_table[4] = reinterpret_cast<uintptr_t>(block);
    g = gfxPutWords(g, qzo::vertexLoad(4), kVertex4Address);
    g = gfxPutWords(g, kTwoTriangles, kTwoTrianglesIndices);
    g = gfxPutWords(g, qzo::kEnd, 0);
    // Filled in last because only now is the end known. The caller's list jumps over the screen's
    // commands and goes on at the returned pointer.
    gfxPutWords(branch, qzo::kBranch, gfx_pointer_word(g));
    return g;
}
