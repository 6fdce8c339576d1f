// The numbers of the twisted turn-arrow item: tolerances of its setters,
// the thresholds of its rebuild and level choice, its clipping, smoothing
// and turn decisions, and its flow-light texture rectangles. Used by the
// item and its tests.
#pragma once

#include <stdint.h>

namespace veld {

// --- setters
// Input points whose first, last point and count match the last accepted
// ones within this are the same input.
inline constexpr double kTwistSameInputTolerance = 1e-13;
// An anchor closer than this to the stored one changes nothing.
inline constexpr double kTwistAnchorTolerance = 1e-13;
// A new anchor input farther than this (x or y) restarts flow and gradient.
inline constexpr double kTwistAnchorRestartTolerance = 1e-4;
// Ratio, progress and level comparisons.
inline constexpr double kTwistRatioTolerance = 1e-8;
inline constexpr double kTwistLevelTolerance = 1e-8;

// --- initial values
inline constexpr int32_t kTwistNoMarker = -1;
inline constexpr int32_t kTwistGradientMsUnset = -999;
inline constexpr int64_t kTwistGradientStopped = -1;
inline constexpr float kTwistAnchorRatioUnset = -1.0f;
inline constexpr float kTwistDefaultTwistFrom = 60.0f;
inline constexpr float kTwistDefaultTwistTo = 120.0f;
inline constexpr float kTwistDefaultHeadFrom = 150.0f;
inline constexpr float kTwistDefaultHeadTo = 210.0f;
inline constexpr int32_t kTwistScreenMargin = 20;
inline constexpr float kTwistAnchorReserve = 0.3f;
// The head section: at most this long (world units), this share of the
// line, and the builder's lift angle (degrees).
inline constexpr double kTwistHeadMaxLength = 20.0;
inline constexpr float kTwistHeadLengthRatio = 0.3f;
inline constexpr float kTwistHeadAngleDegrees = 15.0f;

// --- build states
inline constexpr int32_t kTwistBuildNone = 0;
inline constexpr int32_t kTwistBuildDone = 2;

// --- rebuild and level choice
inline constexpr double kTwistRebuildZoomDelta = 0.3;
inline constexpr double kTwistRebuildAngleDelta = 1.0;
inline constexpr double kTwistReselectZoomDelta = 0.2;
inline constexpr double kTwistReselectDistanceDelta = 5.0;
// Level records of this type select by camera distance.
inline constexpr int32_t kTwistDistanceStyleType = 1;
// Width scale: records of type 0 are scaled by the pixel unit.
inline constexpr int32_t kTwistPixelStyleType = 0;
// A camera distance (metres) to the distance measure of type-1 levels.
inline constexpr double kTwistDistanceMeasure = 0.237023;
// The arrow overlay's style kind of the twisted arrow.
inline constexpr uint32_t kTwistOverlayStyleKind = 1;

// --- geometry
// World units per metre.
inline constexpr double kTwistWorldUnitsPerMetre = 6.698324;
// Densifying corners: the step (three of the style's length unit), the
// straightest corner that is still densified, the least and most points.
inline constexpr double kTwistDensifyStep = 3.0 * 4.219;
inline constexpr double kTwistDensifyMaxAngle = 175.0;
inline constexpr int32_t kTwistDensifyMinPoints = 2;
inline constexpr int32_t kTwistDensifyMaxPoints = 4;
// The Gaussian smoothing of the dense line (radius 5).
inline constexpr float kTwistSmoothSigma = 2.0f;
// A point is the anchor when it lies this close per component.
inline constexpr double kTwistAnchorMatch = 0.01;
// The gradient ratio derived from the anchor is kept within [0, this].
inline constexpr float kTwistMaxAnchorGradientRatio = 0.7f;
// Thinning is skipped for U-turns (degrees).
inline constexpr float kTwistUTurnDegrees = 15.0f;
// A clip moves only when it moves by more than this many pixels of length.
inline constexpr double kTwistClipPixels = 2.0;
// Hairpin test: three points on each side of the anchor, at most this
// angle between the two sides.
inline constexpr int32_t kTwistHairpinSpan = 3;
inline constexpr double kTwistHairpinDegrees = 60.0;
// Without the level's ratios the gradient starts at this share of the
// anchor ratio.
inline constexpr float kTwistHairpinStartShare = 0.65f;
// End directions: a last or first segment shorter than this share of the
// stretch to the anchor is helped by three points at 1/30 steps.
inline constexpr double kTwistEndDirectionShare = 0.1;
inline constexpr int32_t kTwistEndDirectionSamples = 3;
inline constexpr double kTwistEndDirectionStep = 30.0;
// Twist and head decisions: the camera must lie within this of the
// arrow's start direction; a twist at the anchor needs at least the lower.
inline constexpr double kTwistCameraMaxDegrees = 60.0;
inline constexpr double kTwistCameraMinDegrees = 5.0;
inline constexpr float kTwistMaxElevation = 90.0f;
// Exactly this many twist ranges: the first serves left turns, the second
// right turns.
inline constexpr size_t kTwistSidedRangeCount = 2;
// Map modes of the arrow's special look: bit n of this word for n below
// kTwistMapModeBits.
inline constexpr uint32_t kTwistSpecialModeMask = 0x1408010u;
inline constexpr int32_t kTwistMapModeBits = 25;
// Engine parameters: the far-clip screen row, the bloom switches.
inline constexpr int32_t kTwistFarClipParam = 12;
inline constexpr int32_t kTwistBloomIntParam = 25;
inline constexpr int32_t kTwistBloomIntBit = 0x200;
inline constexpr int32_t kTwistBloomBoolParam = 220;
// The flow progress is a value in [0, 1].
inline constexpr double kTwistProgressMax = 1.0;

// --- texture rectangles of the flow-light texture, four floats each
inline constexpr int32_t kTwistTextureRangeCount = 18;
inline constexpr float kTwistTextureRanges[kTwistTextureRangeCount][4] = {
    {0.015625f, 0.99609375f, 0.28125f, 0.7734375f},   {0.0703125f, 0.7734375f, 0.2265625f, 0.00390625f},
    {0.0703125f, 0.7734375f, 0.2265625f, 0.1015625f}, {0.0703125f, 0.7734375f, 0.2265625f, 0.140625f},
    {0.332031f, 0.9375f, 0.3789f, 0.773438f},         {0.332031f, 0.773438f, 0.3789f, 0.609375f},
    {0.566406f, 0.707031f, 0.613281f, 0.63671f},      {0.910156f, 0.707031f, 0.953125f, 0.636719f},
    {0.566406f, 0.636719f, 0.613281f, 0.6171875f},    {0.910156f, 0.636719f, 0.953125f, 0.6171875f},
    {0.566406f, 0.617188f, 0.613281f, 0.417969f},     {0.910156f, 0.617188f, 0.953125f, 0.417969f},
    {0.664063f, 0.707031f, 0.847656f, 0.636719f},     {0.703125f, 0.671875f, 0.808594f, 0.636719f},
    {0.703125f, 0.625f, 0.808594f, 0.417969f},        {0.703125f, 0.625f, 0.808594f, 0.4296875f},
    {0.7265625f, 0.625f, 0.785156f, 0.4296875f},      {0.7265625f, 0.625f, 0.785156f, 0.441406f},
};

}  // namespace veld
