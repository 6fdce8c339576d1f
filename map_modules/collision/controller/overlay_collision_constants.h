// The numbers of the overlay collision mediator, the collision point layer
// and the line obstacle producers (lane overlay proxy, grid lines, lane
// guide line).
#pragma once

#include <stdint.h>

namespace veld {

// Overlay type codes that get a proxy of the view side.
inline constexpr int32_t kCollisionOverlayTypePoint = 0;
inline constexpr int32_t kCollisionOverlayTypeAnimatedLabel = 18;
inline constexpr int32_t kCollisionOverlayTypeLane = 27;

// Point layer: marker indexes (3 stands for the whole item) and the marker
// search order of a requested index of -1.
inline constexpr int32_t kPointMarkerAny = -1;
inline constexpr int32_t kPointMarkerCount = 3;
inline constexpr int32_t kPointMarkerWhole = 3;
inline constexpr int32_t kPointMarkerSearchOrder[kPointMarkerCount] = {1, 2, 0};
// Anchor-info kinds whose marker content is not final yet.
inline constexpr int32_t kPointAnchorKindPendingA = 1;
inline constexpr int32_t kPointAnchorKindPendingB = 2;
// Templates of marker items without and with line points, and of icons.
inline constexpr int32_t kPointMarkerTemplate = 3;
inline constexpr int32_t kPointMarkerLineTemplate = 7;
inline constexpr int32_t kPointIconTemplate = 3;
inline constexpr uint32_t kPointIconItemType = 1;
// Collision item type whose marker keeps its own anchor and size.
inline constexpr uint32_t kPointFixedAnchorItemType = 32;
// Geographic positions are projected as longitude and latitude.
inline constexpr int32_t kPointProjectionLonLat = 1;
// Focused items go ahead of unfocused ones of their definition.
inline constexpr float kPointFocusPriorityBonus = 1000.0f;
// A position component within this of zero counts as zero; a scale at
// most this far from zero counts as 1.
inline constexpr double kPointZeroPositionEpsilon = 1e-4;
inline constexpr double kPointZeroScaleEpsilon = 1e-8;
// Item types of 3D point items.
inline constexpr uint64_t kPoint3DItemTypeA = 0x2;
inline constexpr uint64_t kPoint3DItemTypeB = 0x8;
inline constexpr uint64_t kPoint3DItemTypeC = 0x2000000;
// Slot fractions of every anchor slot.
inline constexpr float kPointSlotFraction = 0.5f;
// Definition mode whose results are not applied.
inline constexpr int32_t kPointModeNoResults = 1;
// Fewer anchors than this never notify the observers.
inline constexpr size_t kPointNotifyMinAnchors = 2;
// Placement animation parameters.
inline constexpr char kPointAnimationKey[] = "collisionshowanimation";
inline constexpr char kPointAnimationShow[] = "show";
inline constexpr char kPointAnimationFromX[] = "collisionFromX";
inline constexpr char kPointAnimationFromY[] = "collisionFromY";

// An item's signed sub-order as the collision core's order key: the key
// keeps the order of the signed values (higher first), so -1 is below 0.
inline constexpr uint64_t subOrderKey(int64_t subOrder) {
  return static_cast<uint64_t>(subOrder) ^ (static_cast<uint64_t>(1) << 63);
}

// Line obstacles: common values.
inline constexpr int32_t kLineObstacleSecondaryPriority = -1;
inline constexpr int32_t kLineObstacleSubOrder = -1;
inline constexpr int32_t kLineObstacleCollisionRule = 3;
inline constexpr uint8_t kLineObstacleResultType = 1;
inline constexpr int32_t kLineObstacleTemplate = 8;
// Line points are world coordinates (projection checked against the far
// limit).
inline constexpr int32_t kLineObstacleProjection = 2;
inline constexpr double kLineObstacleEpsilon = 1e-8;

// Lane overlay proxy.
inline constexpr uint64_t kLanePolylineItemType = 0x100000000000ULL;
inline constexpr int32_t kLaneOverlayTemplate = 64;
inline constexpr int32_t kLaneOverlayLineWidth = 10;

// Grid lines.
inline constexpr uint32_t kGridLineGroupId = 0xEFFFFFFFu;
inline constexpr uint32_t kGridLineLayerId = 0xBFFFFFFFu;
inline constexpr uint32_t kGridLineItemType = 4096;
inline constexpr uint32_t kGridLineCollisionSets = 0x12;
inline constexpr int32_t kGridLinePriority = 400;
inline constexpr int32_t kGridLineMinZoom = 3;
inline constexpr int32_t kGridLineMaxZoom = 7;
inline constexpr int32_t kGridLineSceneDefault = 1;
inline constexpr int32_t kGridLineSceneAlternative = 20;
inline constexpr int32_t kGridLineSceneStateKey = 55;
inline constexpr int32_t kGridTileStateLoadedFirst = 7;
inline constexpr int32_t kGridTileStateLoadedLast = 9;

// Lane guide line.
inline constexpr int32_t kLaneGuideMapState = 58;
inline constexpr uint32_t kLaneGuideLayerId = 0x7FFFFFFFu;
inline constexpr uint32_t kLaneGuideItemType = 0x4000;
inline constexpr uint32_t kLaneGuideCollisionSets = 0x81;
inline constexpr int32_t kLaneGuidePriority = 1000;
inline constexpr uint64_t kLaneGuideItemKey = 0;

}  // namespace veld
