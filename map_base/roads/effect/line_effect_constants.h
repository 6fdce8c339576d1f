// Named values of the line styles, line effects, line parsers, traffic
// meshes and line part collections.
#pragma once

#include <stdint.h>

namespace maco {

// Line data types.
inline constexpr int32_t kLineTypeWide = 500;
inline constexpr int32_t kLineTypeHighlight = 502;
inline constexpr int32_t kLineTypeTextured = 504;
inline constexpr int32_t kLineTypeThin = 506;
inline constexpr int32_t kLineTypeFixed = 508;

// Layout pass kinds of the line effects.
inline constexpr int32_t kLinePassCasing = 2;
inline constexpr int32_t kLinePassFill = 4;

// Line kinds of the render data.
inline constexpr int32_t kLineKindSingle0 = 0;
inline constexpr int32_t kLineKindSingle1 = 1;
inline constexpr int32_t kLineKindCased2 = 2;
inline constexpr int32_t kLineKindCased4 = 4;

// Vertex strides the wide line effects draw.
inline constexpr int32_t kLineStrideFlat = 24;
inline constexpr int32_t kLineStride3D = 32;
inline constexpr int32_t kLineStreamOffset3DFirst = 12;
inline constexpr int32_t kLineStreamOffset3DSecond = 24;
inline constexpr int32_t kLineStreamOffsetFlat = 16;
// Bytes per point of a thin line (two floats).
inline constexpr int32_t kThinLineStride = 8;

// Width rule.
inline constexpr float kLineWidthUnit = 0.1f;
inline constexpr float kLineFillGapLimit = 0.2f;
// Pixel floors of wide lines on screen: a fill at least this wide, and a
// casing shown beside its fill at least this wide on either side. Narrower
// strips miss pixel centres along their length and draw as loose dots.
inline constexpr float kLineMinFillPixels = 1.0f;
inline constexpr float kLineMinCasingPixels = 1.0f;

// Engine states the line effects read.
inline constexpr int32_t kFloatParamLineScale = 2;
inline constexpr int32_t kFloatParamLineStyleProgress = 5;
inline constexpr int32_t kFloatParamPatternScale = 10;
inline constexpr int32_t kIntStateTokenBits = 7;
inline constexpr int32_t kIntStateLineLodRange = 63;
// Blend preset of every line item (alpha blending).
inline constexpr int32_t kLineBlendPreset = 2;
// Stencil test of a stencilled line: depth off, no write, function 1.
inline constexpr uint32_t kLineStencilDepthFunc = 1;
// Stream offsets of the 3D line vertex.
inline constexpr int32_t kLine3DStreamStride = 32;

// Token order bases.
inline constexpr int32_t kLineOrderBase = 106006;
inline constexpr int32_t kLineOrderBaseTextured = 106004;
inline constexpr int32_t kLineOrderBaseThin = 106005;
inline constexpr int32_t kLineOrderBaseFixed = 102001;
inline constexpr int32_t kLineSortKeyShift = 24;

// Texture ids of the map-core texture component.
inline constexpr int32_t kDefaultLineTextureId = 3;
inline constexpr int32_t kTrafficTextureId = 9;
// Texture code of the plain textured line (v scale 0, v offset 0.5).
inline constexpr int32_t kPlainTextureCode = 2;
inline constexpr float kPlainTextureVOffset = 0.5f;
// v scale of a patterned part: kPatternVScaleNumerator /
// (width factor x kPatternVScaleFactor x engine float 10).
inline constexpr float kPatternVScaleNumerator = 1000.0f;
inline constexpr float kPatternVScaleFactor = 20.0f;
// Highlighted 504 lines draw half the highlight widths at t = 0.5.
inline constexpr float kHighlightWidthScale = 0.5f;
inline constexpr float kHighlightTransition = 0.5f;

// Pattern bytes that select a colour of the user colour table.
inline constexpr int32_t kLinePatternFirst = 3;
inline constexpr int32_t kLinePatternLast = 20;
inline constexpr int32_t kLineColorTableSize = 23;

// Line parsers: initial vertex storage.
inline constexpr int32_t kLineVertexKindLarge = 6;
inline constexpr int32_t kLineVertexBytesLarge = 15488;
inline constexpr int32_t kLineVertexBytesDefault = 4608;
// Fixed widths of the type-508 parser.
inline constexpr float kFixedLineHalfWidth = 5.0f;
inline constexpr float kThinCapV = 0.1f;
inline constexpr float kLineWidthTolerance = 1e-8f;
inline constexpr float kSegmentSpanTolerance = 1e-8f;
// Cap mode that selects the textured cap coordinates.
inline constexpr int32_t kLineCapModeTextured = 2;
// Point layout of a flat point list (pairs).
inline constexpr uint8_t kPointLayoutPairs = 2;
// Largest value of a 16-bit index.
inline constexpr uint32_t kMaxIndex16 = 0xFFFFu;

// Traffic.
inline constexpr int32_t kTrafficVertexBytes = 36;
inline constexpr int32_t kTrafficIndexBytes = 2;
inline constexpr int32_t kTrafficStreamOffsets[4] = {0, 12, 24, 32};
inline constexpr int32_t kTrafficPartReserve = 16;
inline constexpr int32_t kTrafficBandCount = 6;
inline constexpr float kTrafficBandValues[kTrafficBandCount] = {0.1875f, 0.3125f, 0.4375f, 0.5625f, 0.6875f, 0.0625f};
inline constexpr float kTrafficBandUnit = 0.125f;
inline constexpr float kTrafficBandMax = 0.75f;
inline constexpr float kTrafficStyleTolerance = 1e-8f;
inline constexpr uint8_t kTrafficStyleKeyByte = 16;
inline constexpr int32_t kTrafficItemShift = 64;
inline constexpr int32_t kTrafficLayoutFlagShift = 4;
inline constexpr int32_t kTrafficLayoutFlagMask = 0x3F;
inline constexpr int32_t kTrafficPassMask = 0xF;
// The traffic band texture: 8 x 8 texels, the band part from column 6
// (u = 0.75) on.
inline constexpr int32_t kTrafficBandTextureSize = 8;
inline constexpr int32_t kTrafficBandFirstColumn = 6;
// Engine state of the traffic scheme.
inline constexpr int32_t kIntStateTrafficScheme = 39;

// Line part collections.
inline constexpr int32_t kLinePartCollectionBias = 16010911;
inline constexpr double kEmptyBoxMin = 2147483647.0;
inline constexpr double kEmptyBoxMax = -2147483647.0;

}  // namespace maco
