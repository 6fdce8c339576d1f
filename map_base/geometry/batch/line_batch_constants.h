// Named numbers of the line batches: geometry group types and modes, the
// 16-bit index budget, line-kind codes, engine parameter ids and the fixed
// values of the line builders.
#pragma once

#include <stdint.h>

namespace maco {

// Geometry group types (chosen by the line category of a batch's style).
inline constexpr int32_t kGroupTypeNone = 0;
inline constexpr int32_t kGroupTypePlain = 1;    // simple lines, one vertex record
inline constexpr int32_t kGroupTypeStrip = 3;    // road strips, one vertex record
inline constexpr int32_t kGroupTypePattern = 4;  // two line kinds, two vertex records

// Line categories of a style's two line-kind codes (LineCategoryOf).
inline constexpr int32_t kLineCategoryNone = 0;
inline constexpr int32_t kLineCategoryPlain = 1;
inline constexpr int32_t kLineCategoryStrip = 3;
inline constexpr int32_t kLineCategoryPattern = 4;
inline constexpr int32_t kLineCategorySpecial = 5;

// A second code of 2 switches a pattern group's texture offsets to halves.
inline constexpr uint32_t kLineKindCode2 = 2;

// The 16-bit index budget: a group holds points while points x multiplier
// stays below it.
inline constexpr uint32_t kIndexBudget = 65536;
inline constexpr uint32_t kPlainVerticesPerPoint = 2;
inline constexpr uint32_t kStripVerticesPerPoint = 6;
// The map-core geometry group of the 3D batches: points stay below this.
inline constexpr uint32_t kBaseGroupPointLimit = 65535;

// Bytes per vertex and per index entry.
inline constexpr uint32_t kPlainVertexBytes = 8;
inline constexpr uint32_t kIndexEntryBytes = 2;

// Engine parameters read by the batches.
inline constexpr int32_t kFloatZoom = 57;
inline constexpr int32_t kBoolClearNewLineFlag = 98;

// Road kinds: 2 and 3 are laid as 4 by the strip and pattern groups.
inline constexpr int32_t kRoadKind2 = 2;
inline constexpr int32_t kRoadKind3 = 3;
inline constexpr int32_t kRoadKindLaid = 4;

// Level range bounds count as equal within this.
inline constexpr double kLevelEpsilon = 1e-8;
// Minimum levels below this are stored as kPieceLowMinLevel on a 3D piece.
inline constexpr int32_t kPieceMinLevelFloor = 4;
inline constexpr uint8_t kPieceLowMinLevel = 1;
// Pieces of another kind than 4 above this level clear their second flag.
inline constexpr int32_t kPieceFlagLevel = 16;

// The no-tag value of FindOrCreateGroup.
inline constexpr uintptr_t kNoGroupTag = 0;
// The pair a batch starts with.
inline constexpr int32_t kBatchPairSecond = 2147483647;

// Line builders.
inline constexpr int32_t kBuildTypePlain = 0;
inline constexpr int32_t kBuildTypeStrip = 3;
inline constexpr int32_t kBuildTypePattern = 4;
inline constexpr float kBuildScale = 1.0f;
// The line parameter block handed to the render effects.
inline constexpr float kLineParameterBlock[4] = {5.0f, 5.0f, 0.0f, 1000.0f};
// Builder words: subway batches 0, road and standard batches 1.
inline constexpr uint16_t kBuilderWordSubway = 0;
inline constexpr uint16_t kBuilderWordRoad = 1;

// Fixed line parameters of strip groups.
inline constexpr int32_t kStripTextureFloats = 15;
inline constexpr float kStripTexture[kStripTextureFloats] = {-0.25f, 0.5f,  0.75f,  0.5f, -0.25f, 0.75f, -0.25f, 0.5f,
                                                             0.75f,  0.25f, -0.25f, 0.5f, 0.75f,  0.25f, 1.0f};
// In the z-level mode the twelfth and fourteenth floats become this.
inline constexpr float kStripZLevelTexture = 0.1f;
inline constexpr int32_t kStripZLevelTextureA = 11;
inline constexpr int32_t kStripZLevelTextureB = 13;
inline constexpr float kStripTotalWidth = 10.0f;
inline constexpr float kStripWidth = 5.0f;
// Widths of the pattern groups' line parameters and their vertex buffer.
inline constexpr float kPatternWidth = 5.0f;
inline constexpr int32_t kPatternBufferCapacity = 4608;
// Dash lengths: the pattern value times these, by code.
inline constexpr float kDashScaleDefault = 0.25f;
inline constexpr float kDashScaleHalf = 0.5f;
inline constexpr float kDashScaleFull = 1.0f;

// Vertex sizes of the road line renderers.
inline constexpr int32_t kRoadVertexSize2D = 24;
inline constexpr int32_t kRoadVertexSize3D = 32;
inline constexpr int32_t kRoadVertexSizeWide = 44;

}  // namespace maco
