// The numbers of the navigation overlay controller: the item bits the host
// names items with, the overlay kinds and priorities of its lazily made
// overlays, the rotate modes, texture and label defaults, the compass
// sectors, the animations it starts and the table lengths it accepts.
#pragma once

#include <stddef.h>
#include <stdint.h>

namespace veld {
namespace navi {

constexpr char kNaviControllerLogTag[] = "overlay.navi";

// --- item bits (MapNaviOverLayItem)
constexpr int32_t kItemCompass = 0x1;
constexpr int32_t kItemDirIndicator = 0x2;  // also the arc
constexpr int32_t kItemCars = 0x4;          // car and net car
constexpr int32_t kItemShine = 0x8;
constexpr int32_t kItemEndPoint = 0x10;
constexpr int32_t kItemEndLine = 0x20;
constexpr int32_t kItemArc = 0x40;
constexpr int32_t kItemCar = 0x80;
constexpr int32_t kItemNetCar = 0x100;
constexpr int32_t kItemUserPhoto = 0x200;
constexpr int32_t kItemSkeleton = 0x400;
constexpr int32_t kItemAuxA = 0x800;
constexpr int32_t kItemSearchRadar = 0x1000;
constexpr int32_t kItemExplore = 0x4000;
constexpr int32_t kItemShield = 0x8000;
constexpr int32_t kItemAuxB = 0x10000;
constexpr int32_t kItemV2x = 0x20000;
// Named by the host for the third car type; no item answers to it.
constexpr int32_t kItemNone = 0x40000;

// --- overlays made on first use
constexpr int32_t kOverlayTypeAdas = 7;
constexpr int32_t kOverlayTypeV2x = 8;
constexpr int32_t kOverlayTypeCount = 9;
constexpr int32_t kOverlayLayer = 1000;
constexpr int32_t kOverlaySubPriorityTips = 4;
constexpr int32_t kPointOverlayCode = 0;
// The type code of the skeleton overlay, and the click-test kinds.
constexpr int32_t kSkeletonOverlayCode = 10;
constexpr int32_t kTapKindPoint = 0;
constexpr int32_t kTapKindSkeleton = 10;

// --- ids
constexpr int32_t kNoItemId = -1;
constexpr int32_t kV2xItemId = 1;
constexpr int32_t kAdasSlotCount = 3;
constexpr int32_t kAdasAllSlots = 3;
constexpr int32_t kAdasDirectionIdBase = 100;
constexpr int32_t kAdasSignIdBase = 101;

// --- rotate modes (billboard types of the point item)
constexpr int32_t kRotateScreen = 1;
constexpr int32_t kRotateMap = 2;
constexpr int32_t kRotateFlat = 4;
constexpr int32_t kRotateLabelRing = 5;
constexpr int32_t kLabelKind = 5;

// --- textures (NaviResourceInfo)
constexpr int32_t kTextureRecordCount = 10;
constexpr int32_t kTextureCompass = 0;
constexpr int32_t kTextureArcDir = 1;
constexpr int32_t kTextureCar = 2;
constexpr int32_t kTextureCarStencil = 3;
constexpr int32_t kTextureShine = 4;
constexpr int32_t kTextureEnd = 5;
constexpr int32_t kTextureUserPhoto = 6;
constexpr int32_t kTextureRecord8 = 7;
constexpr int32_t kTextureRecord9 = 8;
constexpr int32_t kTextureRecord10 = 9;
constexpr int32_t kNoTexture = -1;

// --- the position update
// The unset marker of a coordinate and the tolerance it is compared with.
constexpr double kUnsetCoordinate = -9999999.0;
constexpr double kUnsetTolerance = 1e-8;
constexpr double kChangeTolerance = 1e-8;
constexpr int32_t kRenderReasonPosition = 2044;
// One more frame before the skeleton hides in render mode 1.
constexpr int32_t kRenderReasonSkeleton = 2045;
constexpr int32_t kSkeletonRenderModeFrame = 1;
constexpr int32_t kUpdateMask = 0x83F;
constexpr int32_t kCarLogoTypeSkeleton = 2;
constexpr float kSkeletonPitchBase = 90.0f;

// --- animations
constexpr int32_t kTurnDurationMs = 150;
constexpr int32_t kTurnInterpolator = 2;
constexpr float kTurnFactor1 = 1.0f;
constexpr float kTurnFactor2 = 2.0f;
constexpr int32_t kCompassAnimatedMs = 825;
constexpr int32_t kCompassQuickMs = 10;
constexpr int32_t kCompassInterpolator = 0;
constexpr int32_t kAnimationTypeShine = 0;
constexpr int32_t kAnimationTypeCar = 1;

// --- compass labels
constexpr int32_t kCompassLabelCount = 8;
constexpr int32_t kCompassLabel4Count = 4;
// sin(pi) as a double: the x share of a label offset straight up.
constexpr double kLabelOffsetXShare = 5.2969080652072186e-14;
constexpr double kSignOffsetXShare = 2.6484540326036093e-14;
constexpr double kSectorWidth = 45.0;
constexpr double kFirstSectorStart = 22.5;
// The label shown for bearings in [22.5 + 45 k, 67.5 + 45 k), k = 0..6;
// the rest (below 22.5, from 337.5) shows kNorthLabel.
constexpr int32_t kSectorLabels[7] = {7, 0, 1, 2, 3, 4, 5};
constexpr int32_t kNorthLabel = 6;
// Rotations of the eight labels.
constexpr double kCompassLabelRotation[kCompassLabelCount] = {270.0, 180.0, 180.0, 180.0, 90.0, 0.0, 0.0, 0.0};

// --- arc
constexpr int32_t kArcFullTurn = 360;
constexpr int32_t kArcHalfTurn = 180;
constexpr double kArcAngleStep = 1.0;
constexpr int32_t kArcDefaultRadius = -1;
constexpr int32_t kArcDefaultEnd = 360;
constexpr int32_t kArcDefaultWarningAngle = 45;
constexpr int32_t kArcDefaultErrorAngle = 90;
constexpr int32_t kNoColor = -1;

// --- end line style record
constexpr float kEndLineStyle[4] = {0.5f, 1.0f, 0.5f, 0.1f};

// --- table lengths the host hands over
constexpr size_t kCarLayerPriorityCount = 11;
constexpr size_t kCarLayerScaleCount = 21;

}  // namespace navi
}  // namespace veld
