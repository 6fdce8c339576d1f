// Named numbers of the tile ground (data type 600): engine parameters it
// reads, its material kinds, its draw orders and its buffer limits.
#pragma once

#include <stdint.h>

namespace maco {

// Data type of the tile ground in the creator tables.
inline constexpr int32_t kTileGroundDataType = 600;

// Material ids and capacities of the four render-item kinds.
inline constexpr int32_t kGroundMaterialLowColor = 34;
inline constexpr uint16_t kGroundCapacityLowColor = 16;
inline constexpr int32_t kGroundMaterialLitColor = 35;
inline constexpr uint16_t kGroundCapacityLitColor = 4;
inline constexpr int32_t kGroundMaterialLowTexture = 42;
inline constexpr uint16_t kGroundCapacityLowTexture = 64;
inline constexpr int32_t kGroundMaterialLitTexture = 43;
inline constexpr uint16_t kGroundCapacityLitTexture = 4;

// Engine integers.
inline constexpr int32_t kGroundIntTextureId = 6;
// The render-effect word (1 = render effects off).
inline constexpr int32_t kGroundIntEffectWord = 25;
inline constexpr int32_t kGroundEffectsOff = 1;
inline constexpr int32_t kGroundIntZoomLevel = 39;
// Engine booleans.
inline constexpr int32_t kGroundBoolForceUnlit = 77;
inline constexpr int32_t kGroundBoolReadyTilesOnly = 149;
inline constexpr int32_t kGroundBoolLightFlag = 165;
inline constexpr int32_t kGroundBoolExactTexture = 229;
// Engine floats.
inline constexpr int32_t kGroundFloatProgress = 5;
inline constexpr int32_t kGroundFloatZoom = 57;
// Engine value whose fourth 32-bit element is the textured path's quad
// capacity.
inline constexpr int32_t kGroundValueCapacity = 23;
inline constexpr int32_t kGroundCapacityElement = 3;

// Texture-component kind of the ground image.
inline constexpr int32_t kGroundTextureKind = 18;
// Tiles whose grid resource is below this state are skipped while boolean
// 149 is set.
inline constexpr int32_t kGroundReadyState = 5;
// Far-fade record of the user parameters the ground reads.
inline constexpr int32_t kGroundFarFadeRecord = 3;

// Level index range of the zoom colour tables.
inline constexpr int32_t kGroundMinLevel = 3;
inline constexpr int32_t kGroundMaxLevel = 20;
// Zoom level at which one world unit is one texel of the ground image.
inline constexpr int32_t kGroundTexelLevel = 20;
// World units of a texel row the fixed repeat count covers.
inline constexpr double kGroundRepeatSpan = 256.0;
// A colour whose squared components sum to at most this counts as unset.
inline constexpr float kGroundUnsetColor = 1e-8f;

// Command token.
inline constexpr uint64_t kGroundTokenKey = 1000;
inline constexpr int32_t kGroundTokenLevel = 1000000;
inline constexpr int32_t kGroundOrderUnlitColor = 119004;
inline constexpr int32_t kGroundOrderLitColor = 119002;
inline constexpr int32_t kGroundOrderUnlitTexture = 119005;
inline constexpr int32_t kGroundOrderLitTexture = 119003;

// Renderer flag bits.
inline constexpr uint32_t kGroundFlagDefaultWord = 0x1;
inline constexpr uint32_t kGroundFlagPrePass = 0x10;
inline constexpr uint32_t kGroundFlagLight = 0x10000;
inline constexpr uint32_t kGroundFlagShadowCast = 0x100;
// Blend preset of the ground items.
inline constexpr int32_t kGroundBlendPreset = 0;

// Buffers: usage code, trace id of the textured buffers, vertex and index
// sizes.
inline constexpr uint32_t kGroundBufferUsage = 0x800000;
inline constexpr int32_t kGroundTexturedTraceId = 14;
inline constexpr uint32_t kGroundPositionStride = 12;
inline constexpr uint32_t kGroundTexcoordStride = 8;
inline constexpr uint32_t kGroundQuadVertices = 4;
inline constexpr uint32_t kGroundQuadIndexes = 6;
// The index buffers are 16-bit and a batch holds at most 65,535 vertices
// (indexes 0..65,534): at most this many quads fit.
inline constexpr uint32_t kGroundMaxQuads = 65535 / kGroundQuadVertices;

// Name of the textured path's vertex layout.
inline constexpr char kGroundVertexLayoutName[] = "FVFXyTexSlot";
inline constexpr uint32_t kGroundPositionFormat = 0x200203;
inline constexpr uint32_t kGroundTexcoordFormat = 0x300202;

}  // namespace maco
