// gfx_qzo_words.h -- the game's display-list command words by name: first words of the fixed
// commands the game writes, and the geometry-mode bits they set and clear. Code that writes a list
// names its words here rather than spelling them.
#pragma once
#include <cstdint>

#include "formats/gfx_qzo_command.h"

namespace qzo {

constexpr uint32_t word(uint8_t op, uint32_t operands24 = 0) { return uint32_t(op) << 24 | (operands24 & 0xFFFFFFu); }

inline constexpr uint32_t kClearGeometry = word(G_CLEARGEOMETRYMODE);
inline constexpr uint32_t kSetGeometry = word(G_SETGEOMETRYMODE);
inline constexpr uint32_t kCall = word(G_DL);
inline constexpr uint32_t kBranch = word(G_DL, 0x010000u);
inline constexpr uint32_t kTri1 = word(G_TRI1);
inline constexpr uint32_t kPipeSync = word(G_RDPPIPESYNC);
inline constexpr uint32_t kTileSync = word(G_RDPTILESYNC);
inline constexpr uint32_t kLoadSync = word(G_RDPLOADSYNC);
inline constexpr uint32_t kFogColor = word(G_SETFOGCOLOR);
inline constexpr uint32_t kPrimColor = word(G_SETPRIMCOLOR);
inline constexpr uint32_t kEnvColor = word(G_SETENVCOLOR);
// Matrix loads: projection, fixed-point model-view load and multiply, float model-view load.
inline constexpr uint32_t kLoadProjection = word(G_MTX, 0x030040u);
inline constexpr uint32_t kLoadModelview = word(G_MTX, 0x020040u);
inline constexpr uint32_t kMulModelview = word(G_MTX, 0x000040u);
inline constexpr uint32_t kLoadModelviewFloat = word(G_MTX, 0x0A0040u);
// Lights: the light count (its operand for one directional light), the first directional light and
// the light after it, and the two reflection-mapping directions.
inline constexpr uint32_t kNumLights = word(G_MOVEWORD, G_MW_NUMLIGHT);
inline constexpr uint32_t kOneLightOperand = 0x80000040u;
inline constexpr uint32_t kLight1 = word(G_MOVEMEM, 0x860010u);
inline constexpr uint32_t kLight2 = word(G_MOVEMEM, 0x880010u);
inline constexpr uint32_t kLookAtX = word(G_MOVEMEM, 0x840010u);
inline constexpr uint32_t kLookAtY = word(G_MOVEMEM, 0x820010u);
// Other-mode fields: the render mode (low word), then cycle type, texture perspective, palette lookup
// and texture filter (high word), with the values the game sets them to.
inline constexpr uint32_t kRenderMode = word(G_SETOTHERMODE_L, 0x00031Du);
inline constexpr uint32_t kCycleType = word(G_SETOTHERMODE_H, 0x001402u);
inline constexpr uint32_t kTexturePersp = word(G_SETOTHERMODE_H, 0x001301u);
inline constexpr uint32_t kTextureLut = word(G_SETOTHERMODE_H, 0x000E02u);
inline constexpr uint32_t kTextureFilter = word(G_SETOTHERMODE_H, 0x000C02u);
inline constexpr uint64_t kCycle1 = 0, kPerspOff = 0, kLutRgba16 = 0x8000, kFilterPoint = 0;
inline constexpr uint32_t kColourDither = word(G_SETOTHERMODE_H, 0x000602u);
inline constexpr uint32_t kPipelineMode = word(G_SETOTHERMODE_H, 0x001701u);
inline constexpr uint32_t kAlphaCompare = word(G_SETOTHERMODE_L, 0x000002u);
inline constexpr uint32_t kTextureLod = word(G_SETOTHERMODE_H, 0x001001u);
inline constexpr uint32_t kTextureConvert = word(G_SETOTHERMODE_H, 0x000903u);
inline constexpr uint32_t kTextureDetail = word(G_SETOTHERMODE_H, 0x001102u);
inline constexpr uint32_t kAlphaDither = word(G_SETOTHERMODE_H, 0x000402u);
inline constexpr uint32_t kPerspNormalize = word(G_MOVEWORD, G_MW_PERSPNORM);
inline constexpr uint64_t kCycleFill = 3u << 20, kDitherBayer = 0x40, kDitherOff = 0xC0,
                          kPipelineOnePrimitive = 1u << 23, kAlphaCompareOff = 0, kPerspOn = 0x80000,
                          kLodOff = 0, kLodOn = 0x10000, kFilterBilinear = 0x2000, kConvertFiltered = 0xC00,
                          kLutNone = 0, kAlphaDitherOff = 0x30;

// Geometry-mode bits.
inline constexpr uint32_t kGeomZBuffer = 0x1u;
inline constexpr uint32_t kGeomShade = 0x4u;
inline constexpr uint32_t kGeomShadeSmooth = 0x200u;
inline constexpr uint32_t kGeomCullBack = 0x2000u;
inline constexpr uint32_t kGeomCullBoth = 0x3000u;
inline constexpr uint32_t kGeomFog = 0x10000u;
inline constexpr uint32_t kGeomLighting = 0x20000u;
inline constexpr uint32_t kGeomTextureGen = 0x40000u;

} // namespace qzo
