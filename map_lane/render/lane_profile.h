// LaneProfile: the cross-section that sweeping creators lay along a
// polyline (u across, positive to the right; v up; metres), one render
// element per stripe, with the built-in profiles of kerbs, rails, guard
// rails, reflective signs, raised bands and marking shapes.
#pragma once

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

}  // namespace lane
