// The numbers of the label collection: engine parameter ids it reads, scene
// types and label layers of the base map, grid states, label types and
// limits of the insertion and wrap rules.
#pragma once

#include <stdint.h>

namespace veld {
namespace labelcollect {

// Boolean engine parameters.
inline constexpr int32_t kBoolLabelsEnabled = 21;
inline constexpr int32_t kBoolStandardPoiLabels = 139;
inline constexpr int32_t kBoolRoadLabels = 140;
inline constexpr int32_t kBoolSubwayLabels = 141;
inline constexpr int32_t kBoolStyleElementsRefresh = 209;
inline constexpr int32_t kBoolSmartMapLabels = 227;
inline constexpr int32_t kBoolLabelsSuspended = 242;
inline constexpr int32_t kBoolSmartMapOnly = 281;
inline constexpr int32_t kBoolBusinessInAnyState = 342;

// Scene types of the label sources of the base map.
inline constexpr int32_t kSceneStandard = 1;
inline constexpr int32_t kSceneRoad = 2;
inline constexpr int32_t kScenePoi = 3;
inline constexpr int32_t kSceneSubway = 30;
inline constexpr int32_t kSceneExtraLabels = 31;

// Label layer ids of the restyling, by scene.
inline constexpr int32_t kLayerStandard = 1;
inline constexpr int32_t kLayerRoad = 2;
inline constexpr int32_t kLayerPoi = 3;
inline constexpr int32_t kLayerSubway = 38;

// Tile states of a grid's data: 7 to 9 loaded, 10 expired (skipped).
inline constexpr int32_t kGridStateLoadedFirst = 7;
inline constexpr int32_t kGridStateLoadedLast = 9;
inline constexpr int32_t kGridStateExpired = 10;

// Data type whose data level decides single-level grids.
inline constexpr uint32_t kLabelDataType = 1;
// Bits 48 to 52 of a grid key hold its level.
inline constexpr int32_t kGridKeyLevelShift = 48;
inline constexpr uint64_t kGridKeyLevelMask = 0x1F;

// Map mode value in which point labels get a related-views mark.
inline constexpr int32_t kMapModeRelatedViews = 2;

// Label types the insertion rule knows.
inline constexpr uint32_t kTypeSmartMapLabel = 0x1000000;
inline constexpr uint32_t kTypeRoadNameLine = 0x20001;
// Style type whose label takes over the anchor and id text of the point
// label it replaces.
inline constexpr int32_t kStyleTypeTakeOverAnchor = 8;

// Level at construction.
inline constexpr int32_t kInitialLevel = 3;
// A minimum display zoom within this of 3 counts as 1.
inline constexpr float kMinZoomThree = 3.0f;
inline constexpr float kMinZoomEpsilon = 1e-8f;
inline constexpr float kMinZoomThreeCountsAs = 1.0f;

// World width in level-20 units (2^28) and half of it; the collect
// rectangle's tolerance.
inline constexpr double kWorldWidth = 268435456.0;
inline constexpr double kHalfWorldWidth = 134217728.0;
inline constexpr double kRectTolerance = 1e-7;

// Label providers asked for their labels, in order.
inline constexpr int32_t kLabelProviderCount = 2;

}  // namespace labelcollect
}  // namespace veld
