// Tolerances, thresholds and fixed factors of the scene stroke builders
// (line_stroke_builder.h and its coloured variants).
#pragma once

#include <stdint.h>

namespace veld {

// Coordinate modes of a stroke builder.
inline constexpr int32_t kStrokeModePlane = 0;
inline constexpr int32_t kStrokeModeGlobe = 1;

// Results of BeginLine/AddPoint beyond maco's kAddPoint* values: a point
// before any line.
inline constexpr int32_t kAddPointNoLine = -2;

// Input points: duplicates in x and y within this are ignored.
inline constexpr float kStrokeDuplicateTolerance = 1e-8f;
// A corner whose normals' dot product is at most this starts a sub-line
// (AddPoint), or at most the loose one (AddPointLoose).
inline constexpr float kStrokeSplitCosine = 0.1f;
inline constexpr float kStrokeLooseSplitCosine = -0.9f;
// Globe subdivision: steps at or below this are ignored; no segment is cut
// into more pieces than the cap (a tiny step would otherwise ask for
// millions of points).
inline constexpr double kStrokeMinSubdivisionStep = 0.001;
inline constexpr int64_t kStrokeMaxSubdivisionPieces = 4096;
// Zoom level of the world coordinates of the input points.
inline constexpr int kStrokeWorldLevel = 20;

// Cap length factors: with the always-cap byte set, else 4/9.
inline constexpr float kStrokeCapFactorAlways = 0.5f;
inline constexpr float kStrokeCapFactorFlagged = 0.44444445f;
// Default ratio of a square end cap's length to the full width.
inline constexpr float kStrokeEndCapRatio = 0.5f;

// Texture squeeze of the round parts: 0.6 of each width and texture span.
inline constexpr float kStrokeSqueeze = 0.6f;

// Lengths at or below this are zero; vectors whose squared length is at
// or below this do not normalise.
inline constexpr float kStrokeZeroLength = 1e-8f;
// A flat strip joint whose normals' dot product is within this of -1 is an
// exact reversal.
inline constexpr float kStrokeReversalTolerance = 1e-8f;

// Point merging: cosine of 5 degrees; length factors of the segment quads
// and of the ribbons.
inline constexpr float kStrokeMergeCosine = 0.9961947f;
inline constexpr float kStrokeQuadMergeLength = 1.0f;
inline constexpr float kStrokeRibbonMergeLength = 0.5f;
// Miter factors: the limit, and the half-angle cosine below which the
// limit is taken.
inline constexpr float kStrokeMiterLimit = 2.0f;
inline constexpr double kStrokeMiterMinCosine = 0.001;
// A turn under 10 degrees: the dot product of the directions above this.
inline constexpr double kStrokeStraightCosine = 0.984807753;
inline constexpr float kStrokeStraightCosineF = 0.9848077f;

// Ribbons: caps and inner vertices move this share of the half width into
// the line, so that pieces overlap.
inline constexpr float kStrokeRibbonOverlap = 0.005f;

// Round join fans: one step per pi/8 of turn, rounded up from 0.1 of a
// step; the globe's half-turn fan (k = 8) is found by halving.
inline constexpr double kStrokeFanStepAngle = 0.392699;
inline constexpr float kStrokeFanStepAngleF = 0.392699f;
inline constexpr double kStrokeFanRoundUp = 0.9;
inline constexpr int32_t kStrokeFanHalvingSteps = 8;
// Round caps: a centre and nine rim vertices 22.5 degrees apart.
inline constexpr int32_t kStrokeRoundCapVertices = 10;

// Smooth ribbons: half-turn cosines of 10, 50 and 90 degrees of turn, the
// near reversal (within one degree), and a turn over 170 degrees.
inline constexpr double kSmoothStraightHalfCosine = 0.996194698;
inline constexpr double kSmoothMediumHalfCosine = 0.90630778703665;
inline constexpr double kSmoothLargeHalfCosine = 0.707106781186548;
inline constexpr double kSmoothReversalHalfCosine = 0.008726535;
inline constexpr double kSmoothSharpHalfCosine = 0.087155742747658;
// Vertices of a smooth joint strip for the three turn classes.
inline constexpr int32_t kSmoothJointSmall = 10;
inline constexpr int32_t kSmoothJointMedium = 14;
inline constexpr int32_t kSmoothJointLarge = 22;
// Triangles kept of a square joint of a turn over 170 degrees.
inline constexpr int32_t kSmoothSharpTriangles = 4;

// Growable per-point value arrays of the coloured builders.
inline constexpr int32_t kStrokeValueCapacity = 32;

}  // namespace veld
