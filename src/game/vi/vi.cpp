// vi.cpp -- the video record pair, its swap, and the commands built from it.
#include "formats/gfx_qzo_words.h"
#include "game/vi/vi.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "game/debnotice/debnotice.h"
#include "game/dyn/dyn.h"
#include "game/gu/gu.h"
#include "game/player/player_view.h"
#include "platform/env/switches.h"
#include "platform/log/log_budget.h"
#include "platform/os/os.h"
#include "game/zbuf/zbuf.h"
#include "renderer/gfx_public.h"

namespace {
// Keeps two video records, one being set up (back) and one handed on (front), and builds display
// commands from the back one. Setters write the back record and, for view and projection values,
// pass them on to the current player. The emit functions append commands at the pointer they are
// given and return the new end, so calls chain. At the end of a frame video_related_8 publishes
// the colour buffer, swaps the records and copies the settings forward, so a setting lasts until
// it is changed. The operations at the end of the file stand in for the console's video calls and
// mostly do nothing.
constexpr int16_t kScreenWidths[3] = {320, 320, 640};
constexpr int16_t kScreenHeights[3] = {240, 240, 480};

// Both records start from this: 320 x 240 for frame, buffer and view, a 60 degree field of view,
// depth 30 to 10000 and the depth buffer on. The colour buffer is null until viInitVideoSettings
// assigns one.
constexpr ViData kInitial = {0, 320, 240, 60.0f, 4.0f / 3.0f, 30.0f, 10000.0f, 320, 240, 320, 240, 0, 0, 1, nullptr};

int16_t s_hOffset = 0, s_vOffset = 0;
// The last buffer given to osViSwapBuffer; it answers both the current and the next framebuffer
// query.
void* s_viSwapped = nullptr;
constexpr int32_t kEmitTraceLines = 512;
LogBudget s_emitTraces{LogArea::Game, "menu_vi_emit", kEmitTraceLines};
int s_grabCounter[4] = {0, 0, 0, 0};

bool traceMenuVi() { return sw::HALVO_TRACE_MENU_VI.present(); }

// The setters for field of view, aspect and depth range end here, so the player's copy of the
// projection values follows the back record. The camera scale is renewed after the perspective is
// stored.
void playerPerspectiveUpdate() {
    currentPlayerSetPerspective(g_ViBackData->zNear, g_ViBackData->fovy, g_ViBackData->aspect);
    currentPlayerSetCameraScale();
}


// Corners are in whole pixels and are packed as 12-bit fields in quarter pixels, the lower right
// in the first word and the upper left in the second. For x1 = 319 the field is 1276. The far
// corner is inclusive, which is why callers pass width - 1 and height - 1.
Gfx* fillRect(Gfx* g, int x0, int y0, int x1, int y1) {
    *g++ = gfxMakeWords(qzo::kFillRect | (static_cast<uint32_t>(x1 * 4) & 0xFFF) << 12 | (static_cast<uint32_t>(y1 * 4) & 0xFFF),
                        (static_cast<uint32_t>(x0 * 4) & 0xFFF) << 12 | (static_cast<uint32_t>(y0 * 4) & 0xFFF));
    return g;
}

// Follows the fills so that later state changes wait until the rectangle is drawn.
Gfx* pipeSync(Gfx* g) {
    *g++ = gfxMakeWords(qzo::kPipeSync, 0);
    return g;
}
} // namespace

ViData g_ViDataArray[2] = {kInitial, kInitial};
ViData* g_ViBackData = &g_ViDataArray[1];
ViData* g_ViFrontData = &g_ViDataArray[0];
// Each index must name the record its pointer points to; viInitVideoSettings and video_related_8
// change them together.
int32_t g_ViBackIndex = 1, g_ViFrontIndex = 0;
// Two 16-bit 320 x 240 frames of 153600 bytes each; record 0 uses the first half and record 1 the
// second.
alignas(64) uint8_t cfb_16[2 * VI_CFB_HALF_BYTES];
int32_t g_viColorOutputMode = 1;
uint16_t g_viPerspNorm = 0;
Mtxf g_viProjectionMatrixF;
MtxFixed* g_viProjectionMatrix = nullptr;
int32_t g_ViShakeIntensity = 0, g_ViShakeTimer = 0, g_ViUnblackTimer = 0;

MesgQueue g_viMesgQueue;
static OSMesg s_viMesgSlots[VI_QUEUE_SLOTS];

// Resetting the records also clears their colour buffers, so viInitVideoSettings has to run after
// this, not before.
void viInit() {
    static char notice;
    debTryAdd(&notice, "vi_c_debug");
    osCreateMesgQueue(&g_viMesgQueue, s_viMesgSlots, VI_QUEUE_SLOTS);
    g_ViDataArray[0] = kInitial;
    g_ViDataArray[1] = kInitial;
    g_viColorOutputMode = 1;
}

// Restores the starting pairing of front 0 and back 1 and gives each record its half of cfb_16.
// The other settings in the records are kept.
void viInitVideoSettings() {
    g_ViFrontIndex = 0;
    g_ViBackIndex = 1;
    g_ViFrontData = &g_ViDataArray[0];
    g_ViBackData = &g_ViDataArray[1];
    g_ViDataArray[0].colorBuffer = cfb_16;
    g_ViDataArray[1].colorBuffer = cfb_16 + VI_CFB_HALF_BYTES;
    s_hOffset = s_vOffset = 0;
}

void viInitBuffers() {
    zbufDeallocate();
    std::memset(cfb_16, 0, sizeof cfb_16);
}

// Ends a frame. With back 1 and front 0, record 1's buffer goes to the task, then record 1 becomes
// front and record 0 becomes the new back with record 1's settings.
void video_related_8() {
    // The console's output-mode and scale tables have no reader here.
    g_gfxTaskSettingsList->framebuffer = g_viColorOutputMode == 1 ? g_ViBackData->colorBuffer : cfb_16;
    // The framebuffer has to be taken before this point, since the back pointer is about to move
    // to the other record.
    g_ViBackIndex = (g_ViBackIndex + 1) % 2;
    g_ViFrontIndex = (g_ViFrontIndex + 1) % 2;
    ViData* oldBack = g_ViBackData;
    g_ViFrontData = oldBack;
    g_ViBackData = &g_ViDataArray[g_ViBackIndex];
    *g_ViBackData = *oldBack;
    // The copy above also brought over the old record's buffer. Without this line both records
    // would draw into the same half. A buffer set with viSetFrameBuf2 therefore lasts for one
    // frame only.
    g_ViBackData->colorBuffer = cfb_16 + g_ViBackIndex * VI_CFB_HALF_BYTES;
}

void viSetVideoMode(uint8_t mode) {
    g_ViBackData->mode = mode;
    // A mode of 3 or more is stored as given but takes the sizes of mode 0. The view rectangle is
    // not changed here.
    const int i = mode < 3 ? mode : 0;
    g_ViBackData->x = g_ViBackData->bufX = kScreenWidths[i];
    g_ViBackData->y = g_ViBackData->bufY = kScreenHeights[i];
}
void viSetXY(int16_t width, int16_t height) {
    if (traceMenuVi()) std::fprintf(stderr, "[MENU_VI] viSetXY(%d,%d)\n", width, height);
    g_ViBackData->x = width;
    g_ViBackData->y = height;
}
int16_t viGetX() { return g_ViBackData->x; }
int16_t viGetY() { return g_ViBackData->y; }
void viSetBuf(int16_t width, int16_t height) {
    g_ViBackData->bufX = width;
    g_ViBackData->bufY = height;
}
int16_t viGetBufX() { return g_ViBackData->bufX; }
int16_t viGetBufY() { return g_ViBackData->bufY; }
void viSetViewSize(int16_t width, int16_t height) {
    if (traceMenuVi()) std::fprintf(stderr, "[MENU_VI] viSetViewSize(%d,%d)\n", width, height);
    g_ViBackData->viewX = width;
    g_ViBackData->viewY = height;
    currentPlayerSetScreenSize(width, height);
    // The scale is recomputed after the player has the new screen size.
    currentPlayerSetCameraScale();
}
int16_t viGetViewWidth() { return g_ViBackData->viewX; }
int16_t viGetViewHeight() { return g_ViBackData->viewY; }
void viSetViewPosition(int16_t left, int16_t top) {
    g_ViBackData->viewLeft = left;
    g_ViBackData->viewTop = top;
    currentPlayerSetScreenPosition(left, top);
}
int16_t viGetViewLeft() { return g_ViBackData->viewLeft; }
int16_t viGetViewTop() { return g_ViBackData->viewTop; }
void viSetFovY(float fovy) {
    g_ViBackData->fovy = fovy;
    playerPerspectiveUpdate();
}
void viSetAspect(float aspect) {
    g_ViBackData->aspect = aspect;
    playerPerspectiveUpdate();
}
void viSetFov(float x, float fovy) {
    g_ViBackData->fovy = fovy;
    // The aspect is the ratio of the two arguments: 80 and 60 give 1.333.
    g_ViBackData->aspect = x / fovy;
    playerPerspectiveUpdate();
}
float viGetFovY() { return g_ViBackData->fovy; }
void viSetZRange(float zNear, float zFar) {
    // The depth range goes into both records, unlike the other setters, which touch the back one
    // only.
    for (auto& r : g_ViDataArray) {
        r.zNear = zNear;
        r.zFar = zFar;
    }
    playerPerspectiveUpdate();
}
void viGetZRange(float* pair) {
    pair[0] = g_ViBackData->zNear;
    pair[1] = g_ViBackData->zFar;
}
void viSetUseZBuf(int32_t flag) { g_ViBackData->useZBuf = flag; }
void* viGetFrameBuf2() { return g_ViBackData->colorBuffer; }
void viSetFrameBuf2(void* buf) { g_ViBackData->colorBuffer = buf; }
void* viGetFrameBuf1() { return g_ViFrontData->colorBuffer; }
uint16_t viGetPerspNorm() { return g_viPerspNorm; }
void viSetColorMode16Bit() { g_viColorOutputMode = 1; }
void viSetColorMode32Bit() { g_viColorOutputMode = 0; }
void viSetHorizontalOffset(int16_t v) { s_hOffset = v; }
int16_t viGetHorizontalOffset() { return s_hOffset; }
void viSetVerticalOffset(int16_t v) { s_vOffset = v; }
int16_t viGetVerticalOffset() { return s_vOffset; }
void viShake(float intensity) {
    // NaN is caught here because converting it to an integer is undefined. The cap of 14 is
    // likewise applied before the conversion, and fractions are cut off, so 3.9 gives 3.
    if (std::isnan(intensity) || intensity < 0) intensity = 0;
    g_ViShakeIntensity = intensity > 14 ? 14 : static_cast<int32_t>(intensity);
    // The timer restarts on every call, even when the intensity comes out as 0.
    g_ViShakeTimer = 10;
}
void frBlack(int32_t n) { g_ViUnblackTimer = n + 2; }
void viRecvMesg(int32_t n) {
    OSMesg m;
    // Received messages are discarded; an n of 0 or less receives none.
    for (int32_t i = 0; i < n; i++) osRecvMesg(&g_viMesgQueue, &m, OS_MESG_BLOCK);
}
void viDebugRemoved() {}

// Appends, in this order, the viewport, the projection matrix, its perspective scale and the
// colour image, all from the back record. The fixed-point and float matrices are also handed to
// the current player, so this must run after the frame's view and projection setters.
Gfx* viEmitViewportAndProjection(Gfx* gdl) {
    const ViData* v = g_ViBackData;
    if (traceMenuVi() && s_emitTraces.take()) {
        std::fprintf(stderr,
                     "[MENU_VI] video_related_F x=%d y=%d buf=%d,%d view=%d,%d@%d,%d fovy=%.6f aspect=%.6f "
                     "z=%.6f..%.6f usez=%d\n",
                     v->x, v->y, v->bufX, v->bufY, v->viewX, v->viewY, v->viewLeft, v->viewTop, v->fovy, v->aspect,
                     v->zNear, v->zFar, v->useZBuf);
    }
    // The viewport is asked for by back index, which changes with each swap.
    PlayerViewport* vp = currentPlayerViewport(g_ViBackIndex);
    if (vp) {
        // Viewport values are in quarter pixels and measure from the centre, so half the size
        // times 4 becomes size * 2. A 320 x 240 view at 0,0 gives scale 640,480 and the same
        // translation.
        vp->scale[0] = static_cast<int16_t>(v->viewX * 2);
        vp->scale[1] = static_cast<int16_t>(v->viewY * 2);
        vp->trans[0] = static_cast<int16_t>(v->viewLeft * 4 + v->viewX * 2);
        vp->trans[1] = static_cast<int16_t>(v->viewTop * 4 + v->viewY * 2);
    }
    gfx_ptr_token(vp);
    *gdl++ = gfxMakeWords(qzo::kViewport, reinterpret_cast<uintptr_t>(vp));

    // Each call takes a new matrix, so commands emitted earlier keep pointing at their own.
    MtxFixed* m = dynAllocateMatrix();
    // Fills both the float matrix and g_viPerspNorm, so it has to come before the conversion and
    // before the perspective command that reads the scale.
    guPerspectiveF(&g_viProjectionMatrixF, &g_viPerspNorm, v->fovy, v->aspect, v->zNear, v->zFar, 1.0f);
    guMtxF2L(&g_viProjectionMatrixF, m);
    g_viProjectionMatrix = m;
    gfx_ptr_token(m);
    *gdl++ = gfxMakeWords(qzo::kLoadProjection, reinterpret_cast<uintptr_t>(m));
    *gdl++ = gfxMakeWords(qzo::kPerspNormalize, g_viPerspNorm);
    currentPlayerSetProjectionMatrix(m);
    currentPlayerSetProjectionMatrixF(&g_viProjectionMatrixF);

    // The command holds the width less one in 12 bits: 320 is stored as 319.
    const uint32_t width = static_cast<uint32_t>(v->bufX - 1) & 0xFFF;
    // This must be the same choice of buffer as in video_related_8, or the frame shown would not
    // be the one drawn: the record's own half in 16-bit mode, the start of cfb_16 in 32-bit mode.
    void* image = g_viColorOutputMode == 1 ? v->colorBuffer : static_cast<void*>(cfb_16);
    gfx_ptr_token(image);
    *gdl++ = gfxMakeWords((g_viColorOutputMode == 1 ? 0xFF100000u : 0xFF180000u) | width,
                          reinterpret_cast<uintptr_t>(image));
    return gdl;
}

Gfx* viClearZBufCurrentPlayer(Gfx* gdl) {
    // With the depth buffer off the list comes back unchanged.
    if (!g_ViBackData->useZBuf) return gdl;
    gdl = zbufInit(gdl);
    return zbufClearCurrentPlayer(gdl);
}

// Paints the whole buffer, not just the view, in the fill colour already set, so viSetFillColor
// has to be emitted first.
Gfx* viFillScreen(Gfx* gdl) {
    *gdl++ = gfxMakeWords(qzo::kCycleType, 0x300000);
    gdl = fillRect(gdl, 0, 0, g_ViBackData->bufX - 1, g_ViBackData->bufY - 1);
    return pipeSync(gdl);
}

// Paints the parts of the frame that no view covers. For one player with top 10, view height 220
// and frame height 240, it fills rows 0 to 9 and 230 to 239.
Gfx* viSetupScreensForNumPlayers(Gfx* gdl) {
    const int W = g_ViBackData->x, H = g_ViBackData->y;
    const int T = g_ViBackData->viewTop, h = g_ViBackData->viewY;
    const int players = getPlayerCount();
    // With several players the shared borders are drawn once, by the player ranked 0.
    const bool first = playerGetShuffledRank(get_cur_playernum()) == 0;
    *gdl++ = gfxMakeWords(qzo::kCycleType, 0x300000);
    *gdl++ = gfxMakeWords(qzo::kScissor, (static_cast<uint32_t>(W * 4) << 12) + static_cast<uint32_t>(H * 4));
    *gdl++ = gfxMakeWords(qzo::kFillColor, 0x00010001);
    if (T > 0 && first) gdl = pipeSync(fillRect(gdl, 0, 0, W - 1, T - 1));
    if (players < 2) {
        if (T + h < H) gdl = pipeSync(fillRect(gdl, 0, T + h, W - 1, H - 1));
    } else if (first) {
        // Two views are stacked here, so the lower border begins after twice the view height.
        if (T + 2 * h < H) gdl = pipeSync(fillRect(gdl, 0, T + 2 * h, W - 1, H - 1));
        // The dividers are at fixed positions: rows 119 and 120 here, and columns 159 and 160 when
        // there are more than two players.
        gdl = pipeSync(fillRect(gdl, 0, 119, W - 1, 120));
        if (players > 2) gdl = pipeSync(fillRect(gdl, 159, 0, 160, H - 1));
        // With three players the lower right quarter has no view and is filled whole.
        if (players == 3) gdl = pipeSync(fillRect(gdl, 161, 121, W - 1, H - 1));
    }
    return gdl;
}

Gfx* viSetFillColor(Gfx* gdl, uint8_t r, uint8_t g, uint8_t b) {
    uint32_t w1;
    if (g_viColorOutputMode == 1) {
        // Packs 5 bits per colour with the low bit set, then repeats the value because one fill
        // word covers two 16-bit pixels. Pure red gives 0xF801 and the word 0xF801F801. The colour
        // mode must be chosen before this is called.
        const uint32_t c = ((r << 8) & 0xF800) | ((g << 3) & 0x7C0) | ((b >> 2) & 0x3E) | 1;
        w1 = c << 16 | c;
    } else {
        w1 = static_cast<uint32_t>(r) << 24 | static_cast<uint32_t>(g) << 16 | static_cast<uint32_t>(b) << 8 | 0xFF;
    }
    *gdl++ = gfxMakeWords(qzo::kFillColor, w1);
    return gdl;
}

// The host link answers nothing, so each grab takes the next number of its own counter.
void hostGrabJpg16bit() { s_grabCounter[0]++; }
void hostGrabJpg32bit() { s_grabCounter[1]++; }
void hostGrabRgb16bit() { s_grabCounter[2]++; }
void hostGrabRgb32bit() { s_grabCounter[3]++; }

void osViSetMode(void*) {}
void osViSetEvent(void*, void*, uint32_t) {}
void osViBlack(uint8_t) {}
void osViSetSpecialFeatures(uint32_t) {}
void osViSetYScale(float) {}
void osViRepeatLine(uint8_t) {}
void osViExtendVStart(uint32_t) {}
void osCreateViManager(int32_t) {}
void osViSwapBuffer(void* buf) { s_viSwapped = buf; }
void* osViGetNextFramebuffer() { return s_viSwapped; }
void* osViGetCurrentFramebuffer() { return s_viSwapped; }
uint32_t osViGetStatus() { return 0; }
uint32_t osViGetCurrentLine() { return 0; }
float osViSetXScale(float scale) { return scale; }
