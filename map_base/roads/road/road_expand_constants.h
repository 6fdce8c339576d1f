// Named numbers of the road chapter's observer and the line expanders.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "map_base/core/load/expansion_constants.h"

namespace maco {

// A z-level of 64536 (-1000 as a signed 16-bit value) means none.
inline constexpr int32_t kNoZLevel = -1000;
// Z-levels that never make a stretch of their own.
inline constexpr int32_t kGroundZLevel = 0;
inline constexpr int32_t kUnderZLevel = -1;
// Bit 3 of a point's flag byte marks a curve control point.
inline constexpr uint8_t kPointCurveFlag = 0x08;
// Points a new point builder has room for.
inline constexpr uint32_t kBuilderPointCapacity = 128;
// Two points (or a cross product) this close count as equal (collinear).
inline constexpr double kPointEpsilon = 1e-8;

// Curve states of the line expander.
inline constexpr uint32_t kCurveIdle = 0;
inline constexpr uint32_t kCurveNormal = 1;
inline constexpr uint32_t kCurveOneControl = 2;
inline constexpr uint32_t kCurveTwoControls = 3;
inline constexpr uint32_t kCurveComplete = 4;
inline constexpr int32_t kCurveControlPoints = 4;
// Points a curve expands to, and the world units between them.
inline constexpr int32_t kCurveMinPoints = 3;
inline constexpr int32_t kCurveMaxPoints = 60;
inline constexpr double kCurveStepFraction = 1.0 / 64.0;

// Decimetres per metre (point heights).
inline constexpr double kDecimetresPerMetre = 10.0;

// Chapter kinds whose failures the observer tracks.
inline constexpr int kTrackedChapterKinds = 2;
inline constexpr int kReaderErrorCode = -1;

// Feature codes: roads of this pair are drawn only with engine boolean 81.
inline constexpr uint8_t kHiddenPairMajor = 1;
inline constexpr uint8_t kHiddenPairClass = 'E';

// Engine parameters read by the observer and the expanders.
inline constexpr int32_t kBoolShowHiddenPairRoads = 81;
inline constexpr int32_t kBoolBuildAllRoadClasses = 55;

// Road kinds.
inline constexpr uint8_t kRoadKindTwo = 2;
inline constexpr uint8_t kRoadKind3D = 3;
// The kind of the roads of a road tile: the tile gives a road its class,
// not a kind, so every road is a plain one (no kind-2 flag, no 3D batch;
// its road lines stay for the arrows, which the laid kind 4 drops).
inline constexpr uint8_t kRoadKindPlain = 1;

// Batch keys.
inline constexpr uint32_t kBatchKeyMaxLevelShift = 11;
inline constexpr uint32_t kBatchKeyMinLevelShift = 16;
inline constexpr uint32_t kBatchKeyLevelMask = 0x1F;
inline constexpr uint32_t kBatchKeyTrafficBit = 1u << 22;
inline constexpr uint32_t kBatchKeyZLevelShift = 23;
inline constexpr uint32_t kBatchKeyZLevelMask = 0xF;
inline constexpr uint32_t kBatchKeyZLevelBit = 1u << 27;
// Z-level lists of a road grid resource.
inline constexpr int32_t kZLevelListCount = 16;

// The level a tile's header is read at before its body, and the header's
// 3D-road flag.
inline constexpr int32_t kRoadHeaderLevel = 14;
inline constexpr uint8_t kRoadHeader3DFlag = 0x01;

// A traffic-mapping chapter arrives with flag 0.
inline constexpr int kTrafficMappingFlag = 0;

}  // namespace maco
