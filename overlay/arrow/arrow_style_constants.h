// The numbers of the arrow style texts and their operators: the defaults of
// the three entry kinds, the level keys, the unit scales and the head-size
// angle bounds.
#pragma once

#include <stdint.h>

namespace veld {

// Which arrow a style is for (the overlay keeps one operator per kind).
enum ArrowStyleKind : int32_t {
  kArrowStyleKindNone = 0,
  kArrowStyleKindTwist = 1,
  kArrowStyleKindWing = 2,
  kArrowStyleKind3D = 3,
};

// Entry "type" 1: the levels are camera distances and the widths are metres.
inline constexpr int32_t kArrowStyleTypeDistance = 1;
// Entry "type" 0: the levels are zoom levels.
inline constexpr int32_t kArrowStyleTypeZoom = 0;

// World units per metre; widths of distance styles are stored in world units.
inline constexpr float kArrowLengthScale = 6.698324f;
// Metres per world unit (the float reciprocal of kArrowLengthScale).
inline constexpr float kArrowDistanceScale = 1.0f / kArrowLengthScale;
// Centimetres to metres, for anchor heights given with longitude and latitude.
inline constexpr double kArrowAnchorCentimetre = 0.01;

// A level's key in the level map is trunc(level x kArrowLevelKeyScale).
inline constexpr double kArrowLevelKeyScale = 10.0;
// Two levels closer than this are the same level.
inline constexpr float kArrowLevelEpsilon = 1e-8f;
// An anchor closer than this to the origin on every axis is unset.
inline constexpr double kArrowAnchorEpsilon = 1e-4;
// The level answer without a view or without a usable camera.
inline constexpr int32_t kArrowNoLevel = -1;

// Twisted entries: a border band that would reach the head's edge is cut to
// (2 x headWidthRate - 1) x kArrowPurfleLimitFactor.
inline constexpr double kArrowPurfleLimitFactor = 0.9;

// Degrees to radians, as the head size takes it.
inline constexpr double kArrowDegreesToRadians = 0.017453292519943;
// Bounds, in degrees, of the angle whose tangent gives the head length.
inline constexpr float kArrowHeadTangentMinDegrees = 10.0f;
inline constexpr float kArrowHeadTangentMaxDegrees = 80.0f;
// Bounds, in degrees, of the head half-angle whose sine divides the border
// term; they keep the sine away from zero.
inline constexpr float kArrowHeadHalfAngleMinDegrees = 10.0f;
inline constexpr float kArrowHeadHalfAngleMaxDegrees = 170.0f;
// Right angle, in degrees.
inline constexpr float kArrowRightAngleDegrees = 90.0f;

// Twisted-arrow entry defaults.
inline constexpr int32_t kTwistStyleDefaultType = 1;
inline constexpr float kTwistStyleDefaultWidth = 20.0f;
inline constexpr float kTwistStyleDefaultHeadWidthRate = 1.0f;
inline constexpr float kTwistStyleDefaultHeadAngle = 60.0f;
inline constexpr float kTwistStyleDefaultHang = 0.0f;
inline constexpr float kTwistStyleDefaultHeight = 0.4f;
inline constexpr float kTwistStyleDefaultPurfleWidthRatio = 0.5f;
inline constexpr float kTwistStyleDefaultTailArrowLengthRatio = 0.5f;
inline constexpr float kTwistStyleDefaultHeadFittleScale = 1.0f;
inline constexpr float kTwistStyleDefaultBodyInnerFittleScale = 0.25f;
inline constexpr float kTwistStyleDefaultBodyOuterFittleScale = 0.5f;
inline constexpr float kTwistStyleDefaultRotateStepRatio = 0.3f;
inline constexpr float kTwistStyleDefaultGradientStartRatio = 0.95f;
inline constexpr float kTwistStyleDefaultGradientEndRatio = 0.4f;
inline constexpr float kTwistStyleDefaultTailFittleScale = 1.0f;

// Winged-arrow entry defaults.
inline constexpr int32_t kWingStyleDefaultType = 1;
inline constexpr float kWingStyleDefaultWidth = 40.0f;
inline constexpr float kWingStyleDefaultHeadWidthRate = 0.5f;
inline constexpr float kWingStyleDefaultHeadAngle = 100.0f;
inline constexpr float kWingStyleDefaultHang = 0.05f;
inline constexpr float kWingStyleDefaultHeight = 0.3f;
inline constexpr uint32_t kWingStyleDefaultSurfaceColor = 0xff00a2ffu;
inline constexpr uint32_t kWingStyleDefaultWallColor = 0xff1368cfu;

// 3D-arrow entry defaults.
inline constexpr int32_t kArrow3DStyleDefaultType = 0;
inline constexpr float kArrow3DStyleDefaultWidth = 12.0f;
inline constexpr float kArrow3DStyleDefaultHeadWidthRate = 2.0f;
inline constexpr float kArrow3DStyleDefaultHeadAngle = 60.0f;
inline constexpr float kArrow3DStyleDefaultHang = 0.1f;
inline constexpr float kArrow3DStyleDefaultHeight = 0.6f;
inline constexpr float kArrow3DStyleDefaultPurfleWidthRatio1 = 0.1f;
inline constexpr float kArrow3DStyleDefaultPurfleWidthRatio2 = 0.15f;
inline constexpr float kArrow3DStyleDefaultShadowPurfleWidthRatio = 0.25f;
inline constexpr uint32_t kArrow3DStyleDefaultSurfaceColor = 0xffffffffu;
inline constexpr uint32_t kArrow3DStyleDefaultPurfleColor1 = 0xff005bc8u;
inline constexpr uint32_t kArrow3DStyleDefaultPurfleColor2 = 0xff00a2ffu;
inline constexpr uint32_t kArrow3DStyleDefaultWallColor = 0xff1368cfu;
inline constexpr uint32_t kArrow3DStyleDefaultShadowColor = 0x99000000u;
inline constexpr float kArrow3DStyleDefaultShadowAngle = 180.0f;
inline constexpr float kArrow3DStyleDefaultShadowOffsetRate = 0.5f;
inline constexpr float kArrow3DStyleDefaultHeadFittleScale = 0.25f;
inline constexpr float kArrow3DStyleDefaultBodyInnerFittleScale = 0.25f;
inline constexpr float kArrow3DStyleDefaultBodyOuterFittleScale = 0.5f;

// Coordinate types of an operator's anchor.
inline constexpr int32_t kArrowAnchorCoordLonLatCentimetres = 0;
inline constexpr int32_t kArrowAnchorCoordLonLatMetres = 4;

// Log tag of the arrow styles.
inline constexpr const char* kArrowStyleLogTag = "overlay.arrow";

}  // namespace veld
