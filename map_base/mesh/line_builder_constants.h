// Tolerances, thresholds and fixed factors of the line mesh builders
// (mesh_builder_base.h and the builders of map_base/geometry/line).
#pragma once

#include <stdint.h>

namespace maco {

// Input points: AddPoint treats a point within this distance (in x and in y)
// of the last one as a duplicate, and splits the line where the turn cosine
// is at most the split cosine; AddPointLoose is more lenient in both.
inline constexpr float kLineDuplicateTolerance = 1e-6f;
inline constexpr float kLineSplitCosine = 0.1f;
inline constexpr float kLineLooseDuplicateTolerance = 1e-8f;
inline constexpr float kLineLooseSplitCosine = -0.9f;
// The distance line builder starts a new line at a turn whose cosine is at
// most this (a turn sharper than 120 degrees).
inline constexpr float kDistanceLineSplitCosine = -0.5f;
inline constexpr float kDistanceLineDuplicateTolerance = 1e-8f;

// A join whose normals' dot product is within this of -1 is an exact
// reversal: the point is passed over.
inline constexpr float kLineReversalTolerance = 1e-6f;
// Segment lengths at or below this are zero (ShouldSkipPoint, directions).
inline constexpr float kLineZeroLength = 1e-6f;
inline constexpr float kLineEndDirectionZeroLength = 1e-8f;
// Below this length a direction has no usable length (texture projection).
inline constexpr float kLineTinyLength = 1e-8f;

// Cap length of the base builder: the half width, or this share of it when
// the cap texture spans half the texture width or more.
inline constexpr float kBaseCapTextureSpan = 0.5f;
inline constexpr float kBaseNarrowCapShare = 0.444444f;
// Cap factor of the extruded builders: with alwaysCapStart, else 4/9.
inline constexpr float kCapFactorAlwaysStart = 0.5f;
inline constexpr float kCapFactorFlagged = 0.44444445f;

// Stepped lines: a stretch of at least half a repeat is cut into quads of
// whole half repeats; a rest above this share of a repeat at the end still
// gets one half-repeat quad.
inline constexpr float kSteppedHalfRepeat = 0.5f;
inline constexpr float kSteppedRestShare = 0.2f;

// Defaults of a builder.
inline constexpr float kDefaultRoundCapScale = 0.5f;

// Round parts are narrowed to this share of their widths and texture span.
inline constexpr float kRoundNarrowing = 0.6f;

// Cosine thresholds (of a turn, or of half a turn in the round joins).
inline constexpr double kCos5Degrees = 0.996194698091746;     // half turn below 5 degrees
inline constexpr double kCos25Degrees = 0.90630778703665;     // half turn below 25 degrees
inline constexpr double kCos45Degrees = 0.707106781186548;    // half turn below 45 degrees
inline constexpr double kCos89_5Degrees = 0.008726535498374;  // near reversal
inline constexpr double kCos85Degrees = 0.087155742747658;
inline constexpr float kCos5DegreesF = 0.996194698f;
inline constexpr float kCos10DegreesF = 0.984807753f;
inline constexpr float kCos135DegreesF = -0.707106781f;
inline constexpr float kCos170DegreesF = -0.984807753f;

// Round join arcs: pairs of vertices at the join point for the three turn
// classes (4, 6, 10 pairs: 10, 14 and 22 vertices with the previous pair).
inline constexpr int32_t kRoundJoinPairsSmall = 4;
inline constexpr int32_t kRoundJoinPairsMedium = 6;
inline constexpr int32_t kRoundJoinPairsLarge = 10;
inline constexpr int32_t kRoundJoinMaxPairs = kRoundJoinPairsLarge;
// A round join whose inner radius left after the cut-back is below this
// share of the inner width puts its inner vertices on the arc's centre.
inline constexpr float kRoundJoinCollapsedShare = 1e-3f;
// Triangles kept of a square (not round) join of a near reversal.
inline constexpr int32_t kSquareReversalTriangles = 4;

// Fans: one step per pi/8 of turn (rounded up from 0.1 of a step).
inline constexpr float kFanStepAngle = 0.392699f;
inline constexpr float kFanStepRoundUp = 0.9f;
// The largest number of fan steps (a half turn).
inline constexpr int32_t kFanMaxSteps = 8;
// Quarter fans: four rotations by 22.5 degrees.
inline constexpr int32_t kQuarterFanSteps = 4;
inline constexpr float kCos22_5Degrees = 0.9238795f;
inline constexpr float kSin22_5Degrees = 0.38268343f;
// Round caps: a centre and nine rim vertices, eight triangles.
inline constexpr int32_t kRoundCapVertices = 10;
inline constexpr int32_t kRoundCapTriangles = 8;

// Miter tangents: below this sine of half the angle the maximum is taken.
inline constexpr float kMiterTangentMinSine = 0.001f;
// Largest miter tangents of the segment quads, the ribbons and the centred
// ribbons.
inline constexpr float kSegmentQuadMaxTangent = 2.0f;
inline constexpr float kRibbonMaxTangent = 10.0f;
inline constexpr float kCenteredRibbonMaxTangent = 2.0f;
// Ribbons: a join is short when the neighbour line ends within this share
// of the half width; the inner vertex of a very sharp turn sits this far
// back (in half widths); centred ribbons tilt their end pairs by this much.
inline constexpr double kShortSegmentShare = 0.1;
inline constexpr float kRibbonSharpInnerShift = 0.3f;
inline constexpr float kCenteredRibbonEndTilt = 0.05f;

}  // namespace maco
