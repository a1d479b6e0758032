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
// Four triangles; the first word's low bits carry each triangle's third slot (see gfx_qzo_tri4).
inline constexpr uint32_t kTri4 = word(G_TRI4);
inline constexpr uint32_t kEnd = word(G_ENDDL);
// Texture off, and on for tile 0 at the scale its second word gives.
inline constexpr uint32_t kTextureOff = word(G_TEXTURE);
inline constexpr uint32_t kTextureOn = word(G_TEXTURE, 0x000001u);
// Rectangles: textured, textured with its axes swapped, and filled.
inline constexpr uint32_t kTexRect = word(G_TEXRECT);
inline constexpr uint32_t kTexRectFlip = word(G_TEXRECTFLIP);
inline constexpr uint32_t kFillRect = word(G_FILLRECT);
inline constexpr uint32_t kFillColor = word(G_SETFILLCOLOR);
// Texture loads: the image, a tile's layout and size, a block load; the texel format field of the
// image and tile words for 16-bit colour.
inline constexpr uint32_t kSetTextureImage = word(G_SETTIMG);
inline constexpr uint32_t kSetTile = word(G_SETTILE);
inline constexpr uint32_t kSetTileSize = word(G_SETTILESIZE);
inline constexpr uint32_t kLoadBlock = word(G_LOADBLOCK);
inline constexpr uint32_t kTexelRgba16 = 0x100000u;
// The texel format and size field of the image and tile words: format in bits 21-23, size in 19-20.
inline constexpr uint32_t kFmtRgba = 0, kFmtCi = 2, kFmtIa = 3, kFmtI = 4;
inline constexpr uint32_t kSize4 = 0, kSize8 = 1, kSize16 = 2;
constexpr uint32_t texel(uint32_t fmt, uint32_t size) { return fmt << 21 | size << 19; }
// A tile word's line width (in 64-bit words, bits 9-17) and texture-memory address (bits 0-8).
constexpr uint32_t tileLayout(uint32_t line, uint32_t tmem = 0) { return line << 9 | tmem; }
inline constexpr uint32_t kLoadTlut = word(G_LOADTLUT);
inline constexpr uint32_t kScissor = word(G_SETSCISSOR);
// A converted mesh drawn by a renderer that draws meshes.
inline constexpr uint32_t kModernMesh = word(G_MODERNMESH);
// The two halves that carry a textured rectangle's texture start and its steps.
inline constexpr uint32_t kRdpHalf1 = word(G_RDPHALF_1);
inline constexpr uint32_t kRdpHalf2 = word(G_RDPHALF_2);
inline constexpr uint32_t kCombine = word(G_SETCOMBINE);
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
inline constexpr uint32_t kLoadProjectionFloat = word(G_MTX, 0x0B0040u);
// The viewport, moved from memory (16 bytes).
inline constexpr uint32_t kViewport = word(G_MOVEMEM, uint32_t(G_MV_VIEWPORT) << 16 | 0x10u);
// The bit of a matrix command's first word that marks its matrix as floating point.
inline constexpr uint32_t kMatrixFloat = 0x080000u;

// A vertex load of n vertices (1 to 16) into the slots from `first`: count - 1 and the first slot in
// the operand's top byte, the bytes they take in its low half.
constexpr uint32_t vertexLoad(uint32_t n, uint32_t first = 0) {
    return word(G_VTX, (n - 1) << 20 | first << 16 | 16 * n);
}
// The move-word that sets segment n's base.
constexpr uint32_t segment(uint32_t n) { return word(G_MOVEWORD, n * 4 << 8 | G_MW_SEGMENT); }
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
inline constexpr uint64_t kCycle1 = 0, kCycle2 = 1u << 20, kPerspOff = 0, kLutRgba16 = 0x8000, kFilterPoint = 0;
inline constexpr uint32_t kColourDither = word(G_SETOTHERMODE_H, 0x000602u);
inline constexpr uint32_t kPipelineMode = word(G_SETOTHERMODE_H, 0x001701u);
inline constexpr uint32_t kAlphaCompare = word(G_SETOTHERMODE_L, 0x000002u);
inline constexpr uint32_t kTextureLod = word(G_SETOTHERMODE_H, 0x001001u);
inline constexpr uint32_t kTextureConvert = word(G_SETOTHERMODE_H, 0x000903u);
inline constexpr uint32_t kTextureDetail = word(G_SETOTHERMODE_H, 0x001102u);
inline constexpr uint32_t kAlphaDither = word(G_SETOTHERMODE_H, 0x000402u);
inline constexpr uint32_t kPerspNormalize = word(G_MOVEWORD, G_MW_PERSPNORM);
// The fog's multiplier and offset (second word: multiplier in the high half, offset in the low).
inline constexpr uint32_t kFogFactors = word(G_MOVEWORD, G_MW_FOG);
inline constexpr uint64_t kCycleFill = 3u << 20, kDitherBayer = 0x40, kDitherOff = 0xC0,
                          kPipelineOnePrimitive = 1u << 23, kAlphaCompareOff = 0, kPerspOn = 0x80000,
                          kLodOff = 0, kLodOn = 0x10000, kFilterBilinear = 0x2000, kConvertFiltered = 0xC00,
                          kLutNone = 0, kAlphaDitherOff = 0x30, kDitherNoise = 0x80;

// Colour combiner modes the game sets, both words.
struct CombineMode {
    uint32_t w0, w1;
};
// Shade only (colour and alpha).
inline constexpr CombineMode kCombineShade{0xFCFFFFFFu, 0xFFFE793Cu};
// The primitive colour only; texel 0's colour with shade alpha.
inline constexpr CombineMode kCombinePrimitive{0xFCFFFFFFu, 0xFFFDF6FBu};
inline constexpr CombineMode kCombineTexelShadeAlpha{0xFCFFFFFFu, 0xFFFCF87Cu};
// The primitive colour with texel 0's alpha times the primitive's (the font's glyphs).
inline constexpr CombineMode kCombinePrimTexelAlpha{0xFCFF97FFu, 0xFF2DFEFFu};
// Texel 0 tinted by the primitive colour, with the primitive's alpha (the eye image's rows).
inline constexpr CombineMode kCombineTexelTimesPrim{0xFC11FE23u, 0xFFFFF7FBu};
// Texel 0 times shade in one cycle (colour and alpha; colour only with shade alpha), then the model
// modes: the two-cycle texture blends with environment, inverted shade or primitive alpha,
// environment blends, a primitive add and shade by environment.
inline constexpr CombineMode kCombineModulate{0xFC121824u, 0xFF33FFFFu};
inline constexpr CombineMode kCombineModulateShadeAlpha{0xFC127E24u, 0xFFFFF9FCu};
inline constexpr CombineMode kCombineTri{0xFC26A004u, 0x1F1093FFu};
inline constexpr CombineMode kCombineTriEnvAlpha{0xFC269A04u, 0x1F10FFFFu};
inline constexpr CombineMode kCombineTriInvShadeAlpha{0xFC26EA04u, 0x1F10CFFFu};
inline constexpr CombineMode kCombineTriEnvOnly{0xFC26EA04u, 0x1F10FFFFu};
inline constexpr CombineMode kCombineEnvBlend{0xFC159804u, 0x5FFEDBF8u};
inline constexpr CombineMode kCombineEnvBlendEnvAlpha{0xFC159A04u, 0x5FFEFFF8u};
inline constexpr CombineMode kCombineTriPrimAdd{0xFC26C204u, 0x1FCCDFF8u};
inline constexpr CombineMode kCombineTriShadeEnv{0xFC26E804u, 0x1FFCFBF8u};
inline constexpr CombineMode kCombineTriPrimAlpha{0xFC26A004u, 0x1F1093FBu};
// Modes named by what they take: texel 0 times environment (both cycles; then passed on), times the
// primitive colour, times texel 1, and the two-cycle blend at the primitive's level of detail.
inline constexpr CombineMode kCombineTexelEnv{0xFC129A25u, 0xFF37FFFFu};
inline constexpr CombineMode kCombineTexelEnvOneCycle{0xFC129BFFu, 0xFFFFFE38u};
inline constexpr CombineMode kCombineTexelPrim{0xFC119623u, 0xFF2FFFFFu};
inline constexpr CombineMode kCombineTexelTexel1Shade{0xFC111404u, 0xFF13FFFFu};
inline constexpr CombineMode kCombineTriPrimLod{0xFC272C04u, 0x1F1093FFu};
// The two-cycle blend times environment; the primitive colour with texel 0's alpha times it (no
// shade); texel 0 blending shade into environment with shade alpha, and primitive into environment.
inline constexpr CombineMode kCombineTriEnv{0xFC26A005u, 0x1F1493FFu};
inline constexpr CombineMode kCombinePrimTexelAlphaFlat{0xFCFFB3FFu, 0xFF65FEFFu};
inline constexpr CombineMode kCombineShadeToEnvByTexel{0xFC40FE81u, 0x55FEF97Cu};
inline constexpr CombineMode kCombinePrimToEnvByTexel{0xFC30B261u, 0x5566DB6Du};
// The room lists' rewrites: a mode's second-cycle alpha taken from environment (AlphaFromEnv) or
// multiplied by it (AlphaTimesEnv), its colour scaled by the convert key (Scaled), texel 1 as the
// first cycle's alpha (Texel1Alpha), and one-cycle forms whose second cycle passes the first on.
inline constexpr CombineMode kCombineTriAlphaTimesEnv{0xFC26A004u, 0x1F1493FFu};
inline constexpr CombineMode kCombineTriShadeAlpha{0xFC26A004u, 0x1FFC93FCu};
inline constexpr CombineMode kCombineTriAlphaFromEnv{0xFC26A004u, 0x1FFC93FDu};
inline constexpr CombineMode kCombineTriScaledAlphaTimesEnv{0xFC26A006u, 0x1F1493FFu};
inline constexpr CombineMode kCombineTriScaledAlphaFromEnv{0xFC26A006u, 0x1FFC93FDu};
inline constexpr CombineMode kCombineTriTexel1Alpha{0xFC26E404u, 0x1F10FFFFu};
inline constexpr CombineMode kCombineTriTexel1AlphaTimesEnv{0xFC26E404u, 0x1F14FFFFu};
inline constexpr CombineMode kCombineTriTexel1ShadeAlpha{0xFC26E404u, 0x1FFCFFFCu};
inline constexpr CombineMode kCombineTriTexel1ScaledAlphaFromEnv{0xFC26E406u, 0x1FFCFFFDu};
inline constexpr CombineMode kCombineTriTexel1ScaledAlphaTimesEnv{0xFC26E406u, 0x1F14FFFFu};
inline constexpr CombineMode kCombineModulateAlphaTimesEnv{0xFC121A24u, 0xFF37FFFFu};
inline constexpr CombineMode kCombineModulateAlphaFromEnv{0xFC127E24u, 0xFFFFFBFDu};
inline constexpr CombineMode kCombineModulateShadeAlphaOneCycle{0xFC127FFFu, 0xFFFFF838u};
inline constexpr CombineMode kCombineScaledAlphaTimesEnv{0xFC131A26u, 0xFF37FFFFu};
inline constexpr CombineMode kCombineScaledAlphaFromEnv{0xFC137E26u, 0xFFFFFBFDu};
inline constexpr CombineMode kCombineScaleAlphaFromEnv{0xFC637EC6u, 0xFFFFFBFDu};
inline constexpr CombineMode kCombineScaleAlphaFromEnvOneCycle{0xFC637FFFu, 0xFFFFFA38u};
inline constexpr CombineMode kCombineShadeOneCycle{0xFCFFFFFFu, 0xFFFE7838u};
inline constexpr CombineMode kCombineShadeOneCycleAlphaFromEnv{0xFCFFFFFFu, 0xFFFE7A38u};
inline constexpr CombineMode kCombineShadeAlphaFromEnv{0xFCFFFFFFu, 0xFFFE7B3Du};
inline constexpr CombineMode kCombineTexel1Scaled{0xFC232DFFu, 0xFFFFFE38u};

// Geometry-mode bits.
inline constexpr uint32_t kGeomZBuffer = 0x1u;
inline constexpr uint32_t kGeomShade = 0x4u;
inline constexpr uint32_t kGeomShadeSmooth = 0x200u;
inline constexpr uint32_t kGeomCullFront = 0x1000u;
inline constexpr uint32_t kGeomCullBack = 0x2000u;
inline constexpr uint32_t kGeomCullBoth = 0x3000u;
inline constexpr uint32_t kGeomFog = 0x10000u;
inline constexpr uint32_t kGeomLighting = 0x20000u;
inline constexpr uint32_t kGeomTextureGen = 0x40000u;

} // namespace qzo
