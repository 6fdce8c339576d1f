// The numbers of the indoor effects, creators and parser: material ids,
// base orders of the command tokens, item kinds, presets and engine states.
#pragma once

#include <stdint.h>

namespace maco {

// Data types of the indoor layers.
inline constexpr int32_t kIndoorLineDataType = 1000;
inline constexpr int32_t kIndoorAreaDataType = 1001;
inline constexpr int32_t kIndoorBuildingDataType = 1002;

// Material ids of the indoor renderers.
inline constexpr int32_t kMaterialIndoorWallColor = 19;
inline constexpr int32_t kMaterialIndoorRoof = 24;
inline constexpr int32_t kMaterialIndoorColor = 28;
inline constexpr int32_t kMaterialIndoorLitWallColor = 29;
inline constexpr int32_t kMaterialIndoorScaledColor = 32;
inline constexpr int32_t kMaterialIndoorLitScaledColor = 33;
inline constexpr int32_t kMaterialIndoorPart = 123;
inline constexpr int32_t kMaterialIndoorLitPart = 124;
inline constexpr int32_t kMaterialIndoorLitNormalPart = 125;
inline constexpr int32_t kMaterialIndoorLine = 128;
inline constexpr int32_t kMaterialIndoorLitLine = 129;
inline constexpr uint16_t kIndoorMaterialCapacity = 256;

// Base orders of the indoor items.
inline constexpr int32_t kIndoorRoofOrder = 107003;
inline constexpr int32_t kIndoorSideOrder = 107004;
inline constexpr int32_t kIndoorFloorAreaOrder = 107006;
inline constexpr int32_t kIndoorOutlineOrder = 107008;
inline constexpr int32_t kIndoorOverviewOrders[4] = {107010, 107011, 107012, 107013};
inline constexpr int32_t kIndoorLitRoofOrder = 107014;
inline constexpr int32_t kIndoorLineOrder = 106001;
inline constexpr int32_t kIndoorAreaOrder = 107001;
inline constexpr int32_t kIndoorLitAreaOrder = 107002;
// Added to the level of the raised items (and of data type 6 tiles).
inline constexpr int32_t kIndoorLevelRaise = 100000;
// Grid-key data type whose items take the adjustment.
inline constexpr uint32_t kIndoorAdjustedKeyType = 6;

// Item kinds of the token flags.
inline constexpr int64_t kIndoorItemSide = 0;
inline constexpr int64_t kIndoorItemRoof = 2;
inline constexpr int64_t kIndoorItemOutline = 3;
inline constexpr int64_t kIndoorItemFloorArea = 3;

// Presets (indexes of the render-state description).
inline constexpr int32_t kIndoorBlendPreset = 2;
inline constexpr int32_t kIndoorDepthPreset = 7;
inline constexpr int32_t kIndoorBareDepthPreset = 6;
inline constexpr int32_t kIndoorRasterizerPreset = 0;
inline constexpr int32_t kIndoorLineDepthPreset = 0;
// The preset operation's answer (blend 13: the descriptor).
inline constexpr int32_t kIndoorPresetBlend = 13;
inline constexpr int32_t kIndoorPresetDepth = 7;
// Roof presets come from the preset operation only up to these.
inline constexpr int32_t kIndoorRoofMaxDepthPreset = 17;
inline constexpr int32_t kIndoorRoofMaxBlendPreset = 12;

// Engine states the indoor effects read.
inline constexpr int32_t kIndoorIntStateTokenBits = 2;
inline constexpr int32_t kIndoorBoolStateOutlines = 133;
inline constexpr int32_t kIndoorFloatParamProgress = 5;
inline constexpr int32_t kIndoorFloatParamLineScale = 2;
inline constexpr int32_t kIndoorFloatParamLineFactor = 3;
inline constexpr float kIndoorLineWidthFactor = 0.1f;
// Texture the line effect asks the texture component for.
inline constexpr int32_t kIndoorLineTextureId = 3;
// Line vertices in the shared buffer: stride and second-stream offset.
inline constexpr uint32_t kIndoorLineStride = 24;
inline constexpr uint32_t kIndoorLineSecondStream = 16;
// Side streams: stream 1 sits this many bytes after stream 0; the light
// form's stream 0 starts after the first region's position triples.
inline constexpr uint32_t kIndoorSideSecondStream = 20;
inline constexpr uint32_t kIndoorPositionBytes = 12;
// Floor colour entries of the items (1-based entries of the floor records).
inline constexpr int32_t kIndoorRoofColorEntry = 1;
inline constexpr int32_t kIndoorSideColorEntry = 3;
inline constexpr int32_t kIndoorAreaColorEntry = 4;
inline constexpr int32_t kIndoorOutlineColorEntry = 5;
// Floats of one overview parameter block, and the blocks.
inline constexpr int32_t kIndoorOverviewBlockFloats = 128;
inline constexpr int32_t kIndoorOverviewPasses = 4;
// Token-flag shifts of the per-floor items.
inline constexpr int32_t kIndoorFlagLevelShift = 48;
inline constexpr uint32_t kIndoorOrderWordHighBits = 0xFFF00000u;
inline constexpr int32_t kIndoorFlagFloorCodeShift = 9;
inline constexpr int32_t kIndoorFlagFloorKindShift = 6;
inline constexpr int32_t kIndoorFlagItemShift = 3;
// Indoor line and area token flags.
inline constexpr uint32_t kIndoorLineOrderLowBits = 0x7FFu;
inline constexpr int32_t kIndoorLinePassKindBit = 2;
inline constexpr int32_t kIndoorAreaCodeShift = 16;
// Light id used for lit items when the tile asks for light (effect 5's).
inline constexpr int32_t kIndoorNoLight = -1;

}  // namespace maco
