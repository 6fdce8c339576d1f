/*
 * Builds cross-sections as lists of (u, v) points, with values along the outline and, for some,
 * texture pairs beside them. The factory methods return a new profile, most through make, while
 * the marking, width and curb edge methods overwrite the caller's profile through reset.
 * LanePrepareLineProfile and LanePrepareShapeProfile then pass the marking shapes on to
 * FinishLineProfile, which shifts and normalises in place and so must run once per rebuilt shape.
 * No state is kept between calls.
 */
#include "map_lane/render/lane_profile.h"

#include <math.h>

#include <initializer_list>
#include <iterator>

namespace lane {

namespace {

// The floats next to 1 lie about 6e-8 below and 1.2e-7 above it, so a float factor passes this
// test only when it is exactly 1.
constexpr double kUnitScaleEpsilon = 1e-8;
// Zero heights of marking shapes 1 and 2 are stored just below 0.
constexpr float kMarkingZero = -1.4901161e-9f;
// One value more than the seven points of the outlines that use it; the closing 1.0 is the extra
// one.
const float kEightValueV[] = {0.485714f, 0.507143f, 0.614286f, 0.707143f, 0.828571f, 0.914286f, 0.928571f, 1.0f};
// A closed ring: the last point repeats the first, so its running length ends at the perimeter, 2
// * (0.022 + 0.05) = 0.144.
const LaneFloatPair kUpperBar[] = {
    {-0.011f, 0.36f}, {-0.011f, 0.41f}, {0.011f, 0.41f}, {0.011f, 0.36f}, {-0.011f, 0.36f}};
// Closed in the same way, with the perimeter 2 * (0.022 + 0.022) = 0.088.
const LaneFloatPair kLowerBar[] = {{-0.011f, 0}, {-0.011f, 0.022f}, {0.011f, 0.022f}, {0.011f, 0}, {-0.011f, 0}};
const LaneFloatPair kShape1Texture[] = {
    {0.2222222f, 0.5f}, {0.4444444f, 0.5f}, {0.4444444f, 0.5f}, {0.6944444f, 0.5f}, {0.6944444f, 0.5f}};
// Lane-width shape: a = -0.00468 x, b = 0.8 + a, c = b - 0.109375 x.
constexpr double kWidthSlope = -0.00468;
constexpr double kWidthBase = 0.8;
constexpr double kWidthInner = 0.109375;

// With `lengths` the stripe gets one running length per point. Without it the eight fixed values
// are assigned whatever the number of points, so such an outline needs seven points or values of
// its own.
LaneProfile make(int32_t id, const char* name, std::initializer_list<LaneFloatPair> points, bool lengths) {
  LaneProfile p;
  p.profileId = id;
  p.name = name;
  p.stripes.resize(1);
  p.stripes[0].points.assign(points);
  if (lengths) {
    p.stripes[0].ComputeLengths();
  } else {
    p.stripes[0].vValues.assign(std::begin(kEightValueV), std::end(kEightValueV));
  }
  return p;
}

// A fresh stripe drops the flags, texture pairs and texture length of an earlier build. `marked`
// is not touched, so it keeps its old value unless the caller sets it.
LaneProfileStripe& reset(LaneProfile& p, int32_t id) {
  p.stripes.resize(1);
  p.stripes[0] = LaneProfileStripe{};
  p.profileId = id;
  p.name.clear();
  return p.stripes[0];
}

float ringLength(const LaneFloatPair* points, size_t n) {
  LaneProfileStripe s;
  s.points.assign(points, points + n);
  return s.ComputeLengths();
}

}  // namespace

// Sums in double and narrows only the stored values, so rounding does not build up along the
// outline. The raised band gives 0, 0.21, 1.21, 1.42; no points give no values and 0.
float LaneProfileStripe::ComputeLengths() {
  vValues.assign(points.size(), 0.0f);
  double total = 0;
  for (size_t i = 1; i < points.size(); ++i) {
    const double du = static_cast<double>(points[i].first) - points[i - 1].first;
    const double dv = static_cast<double>(points[i].second) - points[i - 1].second;
    total += sqrt(du * du + dv * dv);
    vValues[i] = static_cast<float>(total);
  }
  return static_cast<float>(total);
}

// Texture pairs are not scaled. With `recompute` the fixed values of the kerb shapes are replaced
// by running lengths, one per point.
float LaneProfile::Scale(float sx, float sy, bool recompute) {
  if (fabs(sx - 1.0) <= kUnitScaleEpsilon && fabs(sy - 1.0) <= kUnitScaleEpsilon) return sx;
  for (LaneProfileStripe& stripe : stripes) {
    for (LaneFloatPair& p : stripe.points) p = {p.first * sx, p.second * sy};
    if (recompute) stripe.ComputeLengths();
  }
  return sx;
}

// A positive offset pushes the closed outline outwards on all sides: 0.1 moves the right edge from
// 0 to 0.1, the top from 0.3 to 0.4, the left edge from -1.1 to -1.2 and the bottom from -1.6 to
// -1.7.
LaneProfile LaneProfile::KerbA(float x) {
  return make(kLaneProfileKerb, "",
              {{x, x},
               {x - 0.2f, x + 0.3f},
               {-0.7f - x, x + 0.3f},
               {-1.1f - x, x - 0.15f},
               {-1.1f - x, -0.85f - x},
               {x, -1.6f - x},
               {x, x}},
              false);
}

// A flat strip from 0 to -w; the repeated points bring it to seven, to go with the eight fixed
// values.
LaneProfile LaneProfile::FlatShape(float w) {
  return make(kLaneProfileKerb, "", {{0, 0}, {0, 0}, {-w, 0}, {-w, 0}, {-w, 0}, {0, 0}, {0, 0}}, false);
}

LaneProfile LaneProfile::ThreePointKerb() {
  LaneProfile p = make(kLaneProfileKerb, "", {{0, 0.0424f}, {-1.11696f, -0.6f}, {-0.72f, -1.3956f}}, false);
  // Three points need four values here, so these replace the eight that make assigned.
  p.stripes[0].vValues = {0.478571f, 0.707143f, 0.821429f, 1.0f};
  return p;
}

LaneProfile LaneProfile::LoweredB() {
  return make(kLaneProfileKerb, "",
              {{-0.14975f, 0.75f},
               {-0.14975f, 0.75f},
               {-0.7f, 0.75f},
               {-0.7f, 0.75f},
               {-0.7f, -0.1f},
               {0.1f, 0},
               {-0.14975f, 0.75f}},
              false);
}

LaneProfile LaneProfile::LoweredC() {
  return make(kLaneProfileKerb, "",
              {{0, 0.75f}, {0, 0.75f}, {-0.8f, 0.75f}, {-0.8f, 0.75f}, {-0.8f, -0.1f}, {0, -0.1f}, {0, 0.75f}}, false);
}

LaneProfile LaneProfile::RaisedBand() {
  return make(kLaneProfileRaisedBand, "", {{0.5f, 0}, {0.5f, 0.21f}, {-0.5f, 0.21f}, {-0.5f, 0}}, true);
}

// Both sides have the values 0, 0.2, 0.4, 0.6, since a length does not depend on the direction.
LaneProfile LaneProfile::Rail(bool right) {
  const float side = right ? 0.2f : -0.2f;
  return make(kLaneProfileRail, "Rail", {{0, 0}, {0, 0.2f}, {side, 0.2f}, {side, 0}}, true);
}

LaneProfile LaneProfile::ReflectiveSign() {
  return make(kLaneProfileReflectiveSign, "ReflectiveSign", {{0, 0}, {0, 0.23f}, {0.18f, 0.23f}, {0.18f, 0}}, true);
}

LaneProfile LaneProfile::Slope() { return make(kLaneProfileShape, "", {{0, 0}, {0, -1.2f}, {1.8f, -2.4f}}, true); }

LaneProfile LaneProfile::GuardRailFirst() {
  LaneProfile p = make(kLaneProfileShape, "", {}, true);
  LaneProfileStripe& s = p.stripes[0];
  s.points.assign(std::begin(kUpperBar), std::end(kUpperBar));
  const float upper = s.ComputeLengths();
  LaneProfileStripe lower;
  lower.points.assign(std::begin(kLowerBar), std::end(kLowerBar));
  lower.ComputeLengths();
  for (float v : lower.vValues) s.vValues.push_back(v + upper);
  return p;
}

// The lower ring with its values moved on by the upper perimeter, so they equal the second half of
// those in GuardRailFirst. A change to kUpperBar moves both.
LaneProfile LaneProfile::GuardRailSecond() {
  LaneProfile p = make(kLaneProfileShape, "", {}, true);
  LaneProfileStripe& s = p.stripes[0];
  s.points.assign(std::begin(kLowerBar), std::end(kLowerBar));
  s.ComputeLengths();
  const float upper = ringLength(kUpperBar, std::size(kUpperBar));
  for (float& v : s.vValues) v += upper;
  return p;
}

void LaneProfile::MarkingShape1(LaneProfile& p) {
  LaneProfileStripe& s = reset(p, kLaneProfileShape);
  s.points = {{0.9f, kMarkingZero}, {0.65025f, 0.75f}, {0.65025f, 0.75f}, {0.1f, 0.75f}, {0.1f, -0.1f}};
  s.ComputeLengths();
  s.texturePairs.assign(std::begin(kShape1Texture), std::end(kShape1Texture));
}

// For x = 3.5: a = -0.01638, b = 0.78362 and c = 0.78362 - 0.3828125 = 0.4008075.
void LaneProfile::LaneWidthShape(LaneProfile& p, double x) {
  LaneProfileStripe& s = reset(p, kLaneProfileShape);
  const double a = kWidthSlope * x;
  const float b = static_cast<float>(kWidthBase + a);
  const float c = static_cast<float>(a + kWidthBase - kWidthInner * x);
  // The repeats give five points, one for each pair of kShape1Texture; the strip is 0.109375 x
  // wide.
  s.points = {{b, 0}, {b, 0}, {b, 0}, {c, 0}, {c, 0}};
  s.ComputeLengths();
  s.texturePairs.assign(std::begin(kShape1Texture), std::end(kShape1Texture));
}

void LaneProfile::MarkingShape2(LaneProfile& p) {
  LaneProfileStripe& s = reset(p, kLaneProfileMarkingBody);
  s.points = {{0, kMarkingZero}, {0, 0.85f}, {-0.5f, 0.85f}, {-0.5f, kMarkingZero}};
  s.ComputeLengths();
  s.texturePairs = {{0.03f, 0.5f}, {0.328f, 0.5f}, {0.67f, 0.5f}, {0.97f, 0.5f}};
}

// Follows shape 1 about 0.01 further out, without its doubled corner, hence four texture pairs.
void LaneProfile::MarkingShape3(LaneProfile& p) {
  LaneProfileStripe& s = reset(p, kLaneProfileShape);
  s.points = {{0.91f, -0.01f}, {0.66025f, 0.76f}, {0.09f, 0.76f}, {0.09f, -0.11f}};
  s.ComputeLengths();
  s.texturePairs = {{0.2222222f, 0.5f}, {0.4444444f, 0.5f}, {0.6944444f, 0.5f}, {0.6944444f, 0.5f}};
}

void LaneProfile::CurbEdge(LaneProfile& p, int32_t type) {
  constexpr float kHeight = 0.9f;
  LaneProfileStripe& s = reset(p, kLaneProfileCurbEdge);
  switch (type) {
    case 0:
      s.points = {{0, kHeight}, {-0.5f, kHeight}};
      break;
    case 1:
      s.points = {{0.5f, kHeight}, {0, kHeight}};
      break;
    case 3:
      s.points = {{-0.5f, kHeight}, {-1.0f, kHeight}};
      break;
    default:
      s.points = {{0.5f, kHeight}, {-0.5f, kHeight}};
      break;
  }
  s.ComputeLengths();
  // The texture runs the other way for 0 and 3, so types 0 and 1 both reach 0.99 at u = 0, where
  // they meet.
  if (type == 0 || type == 3) {
    s.texturePairs = {{0.99f, 0}, {0.01f, 0}};
  } else {
    s.texturePairs = {{0.01f, 0}, {0.99f, 0}};
  }
  s.textureLength = kLaneCurbEdgeTextureLength;
  p.marked = true;
}

// The line profiles and the raised band profiles of the builder's table.

namespace {

constexpr float kLineTextureLength = 5.0f;
constexpr float kLineUShift = 0.8f;
constexpr float kLineVNormal = 0.8630137f;
constexpr int32_t kBandProfileId = 24;
constexpr float kBandHeight = 0.15f;
constexpr float kBandReach = 1.11696f;
constexpr float kBandTextureLength = 5.0f;

// The first stripe's texture length 5, the u shift, the v normalisation
// and the marked switch of the line profiles.
void FinishLineProfile(LaneProfile& profile, bool shift) {
  profile.marked = true;
  if (profile.stripes.empty()) return;
  LaneProfileStripe& stripe = profile.stripes[0];
  stripe.textureLength = kLineTextureLength;
  if (shift) {
    // Moving all points alike leaves the lengths computed before valid.
    for (LaneFloatPair& point : stripe.points) point.first -= kLineUShift;
  }
  if (!stripe.vValues.empty()) {
    const float last = stripe.vValues.back();
    // For shape 1 the total 2.19074 becomes 0.8630137 and 0.79049 becomes about 0.3114. The test
    // keeps an outline of zero length from dividing by 0.
    for (float& v : stripe.vValues) v = last != 0.0f ? v / last * kLineVNormal : 0.0f;
  }
  stripe.vValues.push_back(1.0f);
}

}  // namespace

void LanePrepareLineProfile(LaneProfile& profile, bool shape3, bool shift) {
  if (shape3) {
    LaneProfile::MarkingShape3(profile);
  } else {
    LaneProfile::MarkingShape1(profile);
  }
  FinishLineProfile(profile, shift);
}

// Any other number leaves the profile as it is.
void LanePrepareShapeProfile(LaneProfile& profile, int32_t which) {
  if (which == static_cast<int32_t>(kLaneLineProfileBody)) {
    LaneProfile::MarkingShape2(profile);
    FinishLineProfile(profile, true);
  } else if (which == static_cast<int32_t>(kLaneLineProfileKerb)) {
    profile = LaneProfile::KerbA(0.0f);
  }
}

// Any variant other than 0 counts as 1. The values are texture coordinates and not lengths, so
// Scale with `recompute` would destroy them.
LaneProfile LaneRaisedBandProfile(int32_t variant, bool lowLevelMode) {
  LaneProfile profile;
  profile.profileId = kBandProfileId;
  profile.marked = true;
  LaneProfileStripe& s = profile.stripes.emplace_back();
  s.textureLength = kBandTextureLength;
  if (!lowLevelMode) {
    s.points = {{kBandReach, kBandHeight}, {-kBandReach, kBandHeight}};
    s.texturePairs = variant == 0 ? std::vector<LaneFloatPair>{{1.0f, 0.0f}, {0.0f, 0.2f}}
                                  : std::vector<LaneFloatPair>{{0.0f, 0.2f}, {1.0f, 0.0f}};
  } else {
    s.points = variant == 0 ? std::vector<LaneFloatPair>{{kBandReach, kBandHeight}, {0.0f, kBandHeight}}
                            : std::vector<LaneFloatPair>{{0.0f, kBandHeight}, {-kBandReach, kBandHeight}};
    s.texturePairs = {{0.25f, 0.0f}, {0.25f, 0.2f}};
  }
  // The sweep reads u across from the values; they are the texture pairs'.
  for (const LaneFloatPair& pair : s.texturePairs) s.vValues.push_back(pair.first);
  return profile;
}

}  // namespace lane
