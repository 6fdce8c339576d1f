// The numbers of the overlay animation kinds, their factory, the item
// presets and the path move: kind codes, sentinels, tolerances, preset
// types and timings. Code and tests use these names.
#pragma once

#include <stdint.h>

namespace veld {

// Kind codes answered by getKind (0 for every other kind).
inline constexpr int32_t kAnimationKindSizeGrow = 128;
inline constexpr int32_t kAnimationKindAlpha = 2048;
inline constexpr int32_t kAnimationKindArrowProgress = 4096;
inline constexpr int32_t kAnimationKindSectorGrown = 8192;
inline constexpr int32_t kAnimationKindLineDraw = 16384;

// A start value that stands for the target's current value.
inline constexpr double kAnimationFromCurrent = -16777215.0;
// Two values this close count as equal.
inline constexpr double kAnimationValueEpsilon = 1e-8;
// A drop-in start coordinate that takes the item's projected one.
inline constexpr double kAnimationScreenAuto = -9999.0;

// Layer priorities above this write their values but ask for no frame.
inline constexpr int32_t kAnimationFrameLayerPriorityMax = 80;
// Frames asked of the view by one step.
inline constexpr int32_t kAnimationRefreshFrames = 1;

// Angles.
inline constexpr double kAnimationDegToRad = 0.017453292519943;
inline constexpr double kAnimationRadToDeg = 57.295779513082195;
inline constexpr double kAnimationPi = 3.1415926535898;
inline constexpr int32_t kAnimationFullTurnDeg = 360;

// Interpolator types the creators use.
inline constexpr int32_t kAnimationCurveLinear = 0;
inline constexpr int32_t kAnimationCurveDefault = 1;
inline constexpr int32_t kAnimationCurveBounce = 10;
// Defaults of the creators' curve descriptions.
inline constexpr float kAnimationCurveFactor1 = 1.0f;
inline constexpr float kAnimationCurveFactor2 = 2.0f;
inline constexpr float kAnimationCurveFactor3 = 1.0f;

// Compass and marker split: the compass and marker weights.
inline constexpr float kCompassSplitCompassWeight = 0.8f;
inline constexpr float kCompassSplitMarkerWeight = 0.19999999999999996f;

// The attribute-change kind: its default attribute and the skeleton
// attribute values.
inline constexpr int32_t kAttributeChangeDefault = 2;
inline constexpr int32_t kAttributeChangeSecondAngle = 0;
inline constexpr int32_t kAttributeChangeRoll = 1;

// Drop-in: the duration of each axis.
inline constexpr int32_t kDropInDurationMs = 300;

// Item presets (startPresetAnimation types).
inline constexpr int32_t kPresetDropIn = 1;
inline constexpr int32_t kPresetFadeIn = 6;
inline constexpr int32_t kPresetJump = 7;
inline constexpr int32_t kPresetScaleUp = 9;
inline constexpr int32_t kPresetScaleDown = 10;
inline constexpr int32_t kPresetEffectPlay = 12;
inline constexpr int32_t kPresetPop = 15;
inline constexpr int32_t kPresetFirst = 1;
inline constexpr int32_t kPresetLast = 15;
// The view animation records of the presets.
inline constexpr int32_t kPresetViewRecordKind = 1003;
inline constexpr int32_t kPresetFadeInMs = 500;
inline constexpr int32_t kPresetScaleMs = 200;
inline constexpr int32_t kPresetAttrAlphaFrom = 20;
inline constexpr int32_t kPresetAttrAlphaTo = 21;
inline constexpr int32_t kPresetAttrScaleFrom = 22;
inline constexpr int32_t kPresetAttrScaleTo = 23;
inline constexpr double kPresetScaleUpFrom = 0.20000000298023224;
inline constexpr int32_t kPresetViewRecordFlag = 1;
// Jump: three phases of 200 ms, offsets in screen pixels, scale targets.
inline constexpr int32_t kJumpPhaseMs = 200;
inline constexpr int32_t kJumpOffsetTop = -6;
inline constexpr double kJumpScaleTarget = 1.0;
// Pop: 100 ms up from 0 to 1, then down after the preset's argument.
inline constexpr int32_t kPopDurationMs = 100;

// Path move: the mode value of point items that do not keep their mode,
// and the smoothing of long skeleton paths.
inline constexpr int32_t kPathMoveModeValue = 3;
inline constexpr int32_t kPathSmoothMinPoints = 101;
inline constexpr int32_t kPathSmoothPointsPerStep = 100;
inline constexpr int32_t kPathSmoothWidthPerStep = 3;
inline constexpr int32_t kPathSmoothMaxWidth = 30;
// World units to metres (and back) of the smoothing.
inline constexpr double kPathWorldToMetre = 0.14929107086948518;
inline constexpr double kPathMetreOrigin = 20037508.342789285;
inline constexpr double kPathWorldSize = 268435456.0;
// The level of the world units.
inline constexpr int32_t kPathWorldLevel = 20;

// Water wave: the image resource type and kind of its texture look-up.
inline constexpr int32_t kWaterWaveResourceType = 2012;
inline constexpr int32_t kWaterWaveResourceKind = 8;

// Skeleton blend: the second colour, the target type, the endless count.
inline constexpr uint32_t kBlendColorWhite = 0xFFFFFFFFu;
inline constexpr uint64_t kBlendTargetSkeleton = 0x20000;
inline constexpr int32_t kBlendRepeatEndless = -1;

// Radar wave modes.
inline constexpr int32_t kRadarWaveModeSweep = 0;
inline constexpr int32_t kRadarWaveModeLength = 1;

// Sector grow types.
inline constexpr int32_t kSectorGrowRadius = 0;
inline constexpr int32_t kSectorGrowSpan = 1;

}  // namespace veld
