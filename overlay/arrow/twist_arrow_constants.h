// The numbers of the twisted-arrow builder: its parameter keys with their
// defaults, the texture-mapping table's layout, and the angle and length
// limits of the head, body joins, border bands and tail.
#pragma once

#include <stdint.h>

namespace veld {

inline constexpr char kTwistArrowLogTag[] = "overlay.arrow3d";

// --- parameter keys
inline constexpr int32_t kTwistKeyScale = 1;
inline constexpr int32_t kTwistKeyWidth = 2;
inline constexpr int32_t kTwistKeyHeadWidthRate = 3;
inline constexpr int32_t kTwistKeyHeadAngle = 4;
inline constexpr int32_t kTwistKeyHang = 5;
inline constexpr int32_t kTwistKeyHeight = 6;
inline constexpr int32_t kTwistKeyPurfleWidth = 7;
inline constexpr int32_t kTwistKeyTailLength = 8;
inline constexpr int32_t kTwistKeyUnstyled = 9;
inline constexpr int32_t kTwistKeyHeadFittle = 10;
inline constexpr int32_t kTwistKeyBodyInnerFittle = 11;
inline constexpr int32_t kTwistKeyBodyOuterFittle = 12;
inline constexpr int32_t kTwistKeyRotateStep = 13;
inline constexpr int32_t kTwistKeyGradientStart = 14;
inline constexpr int32_t kTwistKeyGradientEnd = 15;
inline constexpr int32_t kTwistKeyTailFittle = 16;

// --- defaults at construction
inline constexpr float kTwistDefaultScale = 1.0f;
inline constexpr float kTwistDefaultWidth = 20.0f;
inline constexpr float kTwistDefaultHeadWidthRate = 1.0f;
inline constexpr float kTwistDefaultHeadAngle = 60.0f;
inline constexpr float kTwistDefaultHang = 0.0f;
inline constexpr float kTwistDefaultHeight = 0.4f;
inline constexpr float kTwistDefaultPurfleWidth = 0.45f;
inline constexpr float kTwistDefaultTailLength = 0.5f;
inline constexpr float kTwistDefaultUnstyled = 1.0f;
inline constexpr float kTwistDefaultHeadFittle = 0.25f;
inline constexpr float kTwistDefaultBodyInnerFittle = 0.25f;
inline constexpr float kTwistDefaultBodyOuterFittle = 0.5f;
inline constexpr float kTwistDefaultRotateStep = 0.5f;
inline constexpr float kTwistDefaultGradientStart = 0.95f;
inline constexpr float kTwistDefaultGradientEnd = 0.4f;
inline constexpr float kTwistDefaultTailFittle = 1.0f;

// Style values stored doubled (head width rate, hang, height, border
// width, tail length).
inline constexpr float kTwistStyleDoubling = 2.0f;
// The fillet and gradient scales are kept within [min, 1]; the border
// width ratio within [0, 1].
inline constexpr float kTwistFittleMin = 0.01f;
inline constexpr float kTwistFittleMax = 1.0f;
inline constexpr float kTwistPurfleMin = 0.0f;
inline constexpr float kTwistPurfleMax = 1.0f;
// A style entry applied again with a scale closer than this is no change.
inline constexpr float kTwistScaleEpsilon = 1e-8f;

// --- texture-mapping table: 72 floats; a sub-range is (ua, va, ub, vb)
inline constexpr int32_t kTwistTextureTableSize = 72;
inline constexpr int32_t kTwistTexHeadTip = 0;          // R[0]..R[6]: head
inline constexpr int32_t kTwistTexBodyTailSide = 7;     // v of the tail corner
inline constexpr int32_t kTwistTexBodyTailCentre = 11;  // v of the tail tip
inline constexpr int32_t kTwistTexBody = 12;            // R[12]..R[15]: body
inline constexpr int32_t kTwistTexTailWallMid1 = 16;
inline constexpr int32_t kTwistTexTailWallMid2 = 20;
inline constexpr int32_t kTwistTexHeadWall2 = 24;
inline constexpr int32_t kTwistTexHeadWall1 = 28;
inline constexpr int32_t kTwistTexHeadWall3 = 32;
inline constexpr int32_t kTwistTexHeadWall0 = 36;
inline constexpr int32_t kTwistTexSideWallStart = 40;  // type 1 side wall
inline constexpr int32_t kTwistTexSideWallEnd = 44;    // type 3 side wall
inline constexpr int32_t kTwistTexHeadOuter = 48;
inline constexpr int32_t kTwistTexHeadInner = 52;
inline constexpr int32_t kTwistTexBandOuter = 56;
inline constexpr int32_t kTwistTexFlowTop = 57;
inline constexpr int32_t kTwistTexFlowBottom = 59;
inline constexpr int32_t kTwistTexTailMid = 63;
inline constexpr int32_t kTwistTexBandInner = 64;
inline constexpr int32_t kTwistTexBandLimit = 71;

// --- geometry
inline constexpr double kTwistDegreesToRadians = 0.017453292519943;
inline constexpr double kTwistHalfPi = 1.5707963267949;
inline constexpr double kTwistPi = 3.14159265358979323846;
// Lengths at or below these are zero.
inline constexpr float kTwistZeroLength = 1e-8f;
inline constexpr float kTwistBodyZeroLength = 1e-6f;
// An offset counts as perpendicular to a segment when their dot product is
// at most this fraction of the product of their lengths.
inline constexpr float kTwistPerpendicularTolerance = 1e-5f;
// The head's tip angle (90 - headAngle / 2) is kept within these degrees.
inline constexpr float kTwistHeadTipMinDegrees = 10.0f;
inline constexpr float kTwistHeadTipMaxDegrees = 80.0f;
inline constexpr float kTwistRightAngleDegrees = 90.0f;
// The tail tip sits this fraction of the tail length behind the first point.
inline constexpr float kTwistTailTipRatio = 0.4f;
// A body corner turning more than this (0.9 pi) is cut.
inline constexpr double kTwistBodyCutAngle = 2.8274333882308205;
// An outer body corner turning more than this (6 degrees) gets a round join.
inline constexpr double kTwistRoundJoinMinAngle = 0.10471975803375244;
// Round-join steps of the body (pi / 16) and of the border bands (pi / 8).
inline constexpr double kTwistBodyJoinStep = 0.1963495;
inline constexpr double kTwistBandJoinStep = 0.392699;
inline constexpr double kTwistJoinStepRounding = 0.9;
// Band bends: straighter than 10 degrees is straight, beyond 179 a reversal.
inline constexpr double kTwistBandStraightCos = 0.9848077;
inline constexpr double kTwistBandReversalCos = -0.9998477;
// The band's miter shift is at most this many border widths.
inline constexpr double kTwistBandMiterMax = 50.0;
inline constexpr double kTwistBandMiterMinCos = 0.001;
// Inside-fillet scale of the head outline's band.
inline constexpr float kTwistHeadBandFillet = 0.1f;
// The lift turns the head by the lift angle less this many degrees.
inline constexpr float kTwistLiftHeadOffsetDegrees = 5.0f;
// Quaternions longer than this (squared) are normalised.
inline constexpr float kTwistQuaternionEpsilon = 1e-8f;
// The triangle lists index vertices with 16 bits.
inline constexpr int32_t kTwistMaxVertices = 65535;
// Reserve per path point, and the least vertex growth of a list.
inline constexpr int32_t kTwistReservePerPoint = 8;
inline constexpr int32_t kTwistMinVertexGrowth = 16;
// Vertices of the head and their fan.
inline constexpr int32_t kTwistHeadVertexCount = 7;
inline constexpr int32_t kTwistHeadTipVertex = 3;
// The head outline's band runs over head bones 1 to 5.
inline constexpr int32_t kTwistHeadBandFirst = 1;
inline constexpr int32_t kTwistHeadBandLast = 5;
// The best distance of the tail corner search starts here (FLT_MAX).
inline constexpr float kTwistSearchStart = 3.4028235e38f;

// Segment types of the bone ranges.
enum TwistSegmentType : int32_t {
  kTwistSegmentHead = 0,
  kTwistSegmentSideFromLast = 1,
  kTwistSegmentTail = 2,
  kTwistSegmentSideFromFirst = 3,
};

}  // namespace veld
