// Numbers of the area polygons of standard tiles: effect and style ids,
// engine parameters, sub-resource lists and key bits, point resets.
#pragma once

#include <stdint.h>

#include "map_base/core/load/expansion_constants.h"

namespace maco {

// --- render effects ----------------------------------------------------------------
// The framework's render mode word that draws every area batch with one
// effect, and that effect.
inline constexpr int32_t kPolygonFlatRenderMode = 8;
inline constexpr int32_t kPolygonFlatEffectId = 120;
// Variants of the render styles of the plain and the batch rule (the batch
// rule's style keeps one area style per style pair). Both draw with the
// effect's plain argument: every visible range is drawn with the area style
// of its style pair, so no per-feature colour table is needed.
inline constexpr int32_t kPolygonEffectVariant = 0;
inline constexpr int32_t kPolygonBatchEffectVariant = 1;
inline constexpr int32_t kPolygonEffectArgument = 0;

// --- style look-ups ----------------------------------------------------------------
// Value and kind of the style manager's polygon look-up.
inline constexpr int32_t kPolygonStyleLookupValue = 20026;
inline constexpr int32_t kPolygonStyleKind = 2;
inline constexpr int32_t kLineStyleCodeKind = 1;
// Light-style look-ups by key only.
inline constexpr int32_t kPolygonLightMask = 0x7FFFFFFF;
// The background rectangle's style pair and the outline pair of "outline
// all areas".
inline constexpr uint32_t kBackgroundStyleFirst = 30001;
inline constexpr uint32_t kBackgroundStyleSecond = 6;
inline constexpr uint32_t kOutlineAllStyleFirst = 20042;
inline constexpr uint32_t kOutlineAllStyleSecond = 4;
// The two style ids whose areas hand their visible edges on.
inline constexpr uint32_t kEdgeStyleIds[] = {873483808u, 873473808u};

// --- engine parameters (boolean table) -----------------------------------------------
inline constexpr int32_t kBoolFeatureAttributes = 28;
inline constexpr int32_t kBoolAreasDrawn = 48;
inline constexpr int32_t kBoolNewGeometryFlag = 98;
inline constexpr int32_t kBoolExpandAreas = 106;
inline constexpr int32_t kBoolExpandOtherLines = 126;
inline constexpr int32_t kBoolSkipAreaLayout = 142;
inline constexpr int32_t kBoolRedrawSpecialStyles = 152;
inline constexpr int32_t kBoolAreaMergeMode = 207;
// A style change runs (its progress, float 5, moves from 0 to 1).
inline constexpr int32_t kBoolStyleChangeRuns = 10;
inline constexpr int32_t kBoolOutlineAllAreas = 218;
// Float table: the style progress that the readiness test compares with 1.
inline constexpr int32_t kFloatStyleProgress = 5;

// --- sub-resource lists of a standard grid resource -----------------------------------
inline constexpr int32_t kListOutlines = 0;
inline constexpr int32_t kListAreas = 1;
inline constexpr int32_t kListMergedAreas = 2;
inline constexpr int32_t kListOtherAreas = 3;
inline constexpr int32_t kListOtherLinesFirst = 4;
inline constexpr int32_t kListOtherLinesLast = 6;

// --- sub-resource types and key -------------------------------------------------------
inline constexpr int32_t kSubResourceOutline = 0;
inline constexpr int32_t kSubResourcePolygon = 1;
inline constexpr int32_t kSubResourcePolygonBatch = 2;
inline constexpr int32_t kSubResourcePolygonOther = 3;
inline constexpr uint32_t kKeyMinLevelShift = 21;
inline constexpr uint32_t kKeyMaxLevelShift = 16;
inline constexpr uint32_t kKeyTypeShift = 26;
inline constexpr uint32_t kKeyLevelMask = 0x1F;
inline constexpr uint32_t kKeyTypeMask = 0x7;
// Two level bounds closer than this are the same.
inline constexpr float kLevelRangeEpsilon = 1e-8f;

// --- geometry -----------------------------------------------------------------------
// The previous point before a feature's first point is the road expansion's
// reset point (kResetPointX, kResetPointY of expansion_constants.h).
// Heights are metres: the point's height times the world units per metre.
inline constexpr float kDefaultHeightFactor = static_cast<float>(kWorldUnitsPerMetre);
// Bytes per polygon vertex (x, y, z floats).
inline constexpr int32_t kPolygonVertexBytes = 12;
// Most vertices a polygon batch takes (16-bit indexes).
inline constexpr int32_t kPolygonBatchMaxVertices = 65535;
// Points of initial room of the polygon builder.
inline constexpr int32_t kPolygonBuilderRoom = 256;
// Bits of a point's flag byte as the area expander reads them: bit 0 a
// point written relative to the previous one, bit 2 the ring's last point,
// bit 3 the edge from the previous point is drawn as an outline.
inline constexpr uint8_t kPointDelta = 0x01;
inline constexpr uint8_t kPointRingEnd = 0x04;
inline constexpr uint8_t kPointEdgeVisible = 0x08;
// World levels: tiles of level L span 2^(28 - L) world units.
inline constexpr int32_t kPolygonWorldLevelBits = 28;

}  // namespace maco
