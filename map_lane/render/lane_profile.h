// LaneProfile: the cross-section that sweeping creators lay along a
// polyline (u across, positive to the right; v up; metres), one render
// element per stripe, with the built-in profiles of kerbs, rails, guard
// rails, reflective signs, raised bands and marking shapes.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

namespace lane {

// Profile kinds.
enum LaneProfileId : int32_t {
  kLaneProfileShape = 22,
  kLaneProfileCurbEdge = 25,
  kLaneProfileMarkingBody = 29,
  kLaneProfileKerb = 30,
  kLaneProfileRaisedBand = 31,
  kLaneProfileReflectiveSign = 67,
  kLaneProfileRail = 68,
};
constexpr float kLaneProfileTextureLength = 10.0f;
constexpr float kLaneCurbEdgeTextureLength = 5.0f;

struct LaneFloatPair {
  float first, second;
};

struct LaneProfileStripe {
  std::vector<LaneFloatPair> points;
  std::vector<LaneFloatPair> texturePairs;
  std::vector<float> vValues;
  float textureLength = kLaneProfileTextureLength;
  bool fitRepeats = false;
  bool closeRing = false;
  bool closeEnd = false;
  bool flipTexture = false;
  uint8_t halfTexelMode = 0;
  bool halfTexel = false;
  bool fromEnd = false;
  uint8_t halfShift = 0;
  uint8_t flag = 0;

  // vValues := running lengths of the points from 0; returns the total.
  float ComputeLengths();
};

struct LaneProfile {
  int32_t profileId = 0;
  std::string name;
  std::vector<LaneProfileStripe> stripes;
  bool marked = false;

  // Scales every point; with `recompute` the running lengths again. Nothing
  // when both factors are 1 within 1e-8. Returns sx.
  float Scale(float sx, float sy, bool recompute);

  static LaneProfile KerbA(float offset);
  static LaneProfile FlatShape(float width);
  static LaneProfile ThreePointKerb();
  static LaneProfile LoweredB();
  static LaneProfile LoweredC();
  static LaneProfile RaisedBand();
  static LaneProfile Rail(bool right);
  static LaneProfile ReflectiveSign();
  static LaneProfile Slope();
  static LaneProfile GuardRailFirst();
  static LaneProfile GuardRailSecond();
  // In place: one stripe, the id and an empty name first.
  static void MarkingShape1(LaneProfile& profile);
  static void LaneWidthShape(LaneProfile& profile, double width);
  static void MarkingShape2(LaneProfile& profile);
  static void MarkingShape3(LaneProfile& profile);
  static void CurbEdge(LaneProfile& profile, int32_t type);
};

// The profiles the lane tile builder keeps in its profile table for the
// line builder and the raised bands. Profile numbers of the line profiles in
// the builder's table:
inline constexpr size_t kLaneLineProfileShape1 = 0;
inline constexpr size_t kLaneLineProfileShifted = 3;
inline constexpr size_t kLaneLineProfileKerb = 4;
inline constexpr size_t kLaneLineProfileShape3 = 9;
inline constexpr size_t kLaneLineProfileBody = 16;

// The line profiles of the builder's profile table: marking shape 3 (else
// 1) with texture length 5, u shifted by -0.8 with `shift`, the across
// values normalised to 0.8630137 with 1.0 appended, marked; which 16:
// marking shape 2 prepared the same way with the shift, which 4: kerb
// profile A.
void LanePrepareLineProfile(LaneProfile& profile, bool shape3, bool shift);
void LanePrepareShapeProfile(LaneProfile& profile, int32_t which);

// Profile numbers of the two band variants in the builder's table.
inline constexpr size_t kLaneRaisedBandProfileLeft = 14;
inline constexpr size_t kLaneRaisedBandProfileRight = 15;

// The band profile variant (0: left, 1: right) of a build in or out of
// render mode 31.
LaneProfile LaneRaisedBandProfile(int32_t variant, bool lowLevelMode);

}  // namespace lane
