// vi.h -- the video record pair (frame size, projection, view rectangle, colour buffer), its
// end-of-frame swap, and the viewport, projection, fill and border commands built from it.
#pragma once
#include <cstdint>

#include "formats/math_types.h"
#include "platform/os/os.h"
#include "renderer/gfx_public.h"

// One of the two records that hold everything needed to set up a frame. Code changes the back
// record through the setters, the emit functions read it, and video_related_8 swaps the pair and
// carries the settings into the new back record. Sizes and positions are in pixels, and the
// getters read the back record, except viGetFrameBuf1, which reads the front one.
struct ViData {
    uint8_t mode;
    int16_t x, y;
    float fovy, aspect, zNear, zFar;
    // Size of the buffer drawn into: its width goes into the colour image command and both limit
    // viFillScreen, while x and y bound the borders.
    int16_t bufX, bufY;
    int16_t viewX, viewY, viewLeft, viewTop;
    // Zero makes viClearZBufCurrentPlayer emit nothing.
    int32_t useZBuf;
    // Null after viInit and set by viInitVideoSettings.
    void* colorBuffer;
};

// 320 x 240 pixels of 2 bytes, 153600 in all.
constexpr int VI_CFB_HALF_BYTES = 320 * 240 * 2;
constexpr int VI_QUEUE_SLOTS = 8;

extern ViData g_ViDataArray[2];
extern ViData* g_ViBackData;
extern ViData* g_ViFrontData;
extern int32_t g_ViBackIndex, g_ViFrontIndex;
extern uint8_t cfb_16[2 * VI_CFB_HALF_BYTES];
extern int32_t g_viColorOutputMode; // 1 16-bit, 0 32-bit
extern uint16_t g_viPerspNorm;
extern Mtxf g_viProjectionMatrixF;
extern MtxFixed* g_viProjectionMatrix;
// The video queue (8 slots); receives on it never wait.
extern MesgQueue g_viMesgQueue;
// viShake keeps the intensity within 0 to 14 and sets its timer to 10; frBlack stores its argument
// plus 2.
extern int32_t g_ViShakeIntensity, g_ViShakeTimer, g_ViUnblackTimer;

void viInit();
void viInitVideoSettings();
void viInitBuffers();
// Call it after the frame's commands are built, because they read the record that it swaps away.
void video_related_8();

void viSetVideoMode(uint8_t mode);
void viSetXY(int16_t width, int16_t height);
int16_t viGetX();
int16_t viGetY();
void viSetBuf(int16_t width, int16_t height);
int16_t viGetBufX();
int16_t viGetBufY();
void viSetViewSize(int16_t width, int16_t height);
int16_t viGetViewWidth();
int16_t viGetViewHeight();
void viSetViewPosition(int16_t left, int16_t top);
int16_t viGetViewLeft();
int16_t viGetViewTop();
void viSetFovY(float fovy);
void viSetAspect(float aspect);
void viSetFov(float x, float fovy);
float viGetFovY();
void viSetZRange(float zNear, float zFar);
void viGetZRange(float* pair);
void viSetUseZBuf(int32_t flag);
void* viGetFrameBuf2();
void viSetFrameBuf2(void* buf);
void* viGetFrameBuf1();
uint16_t viGetPerspNorm();
void viSetColorMode16Bit();
void viSetColorMode32Bit();
void viSetHorizontalOffset(int16_t v);
int16_t viGetHorizontalOffset();
void viSetVerticalOffset(int16_t v);
int16_t viGetVerticalOffset();
void viShake(float intensity);
void frBlack(int32_t n);
void viRecvMesg(int32_t n);
void viDebugRemoved();

Gfx* viEmitViewportAndProjection(Gfx* gdl);
Gfx* viClearZBufCurrentPlayer(Gfx* gdl);
Gfx* viFillScreen(Gfx* gdl);
Gfx* viSetupScreensForNumPlayers(Gfx* gdl);
// The word it emits depends on g_viColorOutputMode at the time of the call.
Gfx* viSetFillColor(Gfx* gdl, uint8_t r, uint8_t g, uint8_t b);

// Development-host frame grabs; the host link does nothing here.
void hostGrabJpg16bit();
void hostGrabJpg32bit();
void hostGrabRgb16bit();
void hostGrabRgb32bit();

// Console video-output operations: nothing beyond what each says.
void osViSetMode(void* mode);
void osViSetEvent(void* mq, void* msg, uint32_t retrace);
void osViBlack(uint8_t active);
void osViSetSpecialFeatures(uint32_t features);
void osViSetYScale(float scale);
void osViRepeatLine(uint8_t active);
void osViExtendVStart(uint32_t value);
void osCreateViManager(int32_t pri);
void osViSwapBuffer(void* buf);
void* osViGetNextFramebuffer();
void* osViGetCurrentFramebuffer();
uint32_t osViGetStatus();
uint32_t osViGetCurrentLine();
float osViSetXScale(float scale);
