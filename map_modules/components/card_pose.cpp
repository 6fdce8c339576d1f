/*
 * Stores a card's scale and rotations, turning degrees into the radians left to a full turn, and
 * picks the layout scale from the stored density.
 */
#include "map_modules/components/card_pose.h"

#include <math.h>

namespace veld {

namespace {

constexpr float kFullTurnDegrees = 360.0f;
constexpr float kRadiansPerDegree = 0.017453292519943f;
constexpr double kRadiansPerDegreeExact = 0.017453292519943;
constexpr double kZeroAngle = 1e-8;

// Works in double and rounds to float once at the end: 90 becomes 270 degrees, about 4.712.
float Stored(float degrees) {
  return static_cast<float>((static_cast<double>(kFullTurnDegrees) - degrees) * kRadiansPerDegreeExact);
}

}  // namespace

void CardPose::setScale(float scale) {
  // NaN leaves the last scale standing; zero, negative and infinite values pass.
  if (isnan(scale)) return;
  scale_ = scale;
}

void CardPose::setRotation(float a, float b, float c) {
  rotation_[0] = a;
  rotation_[1] = b;
  rotation_[2] = c;
}

void CardPose::setRotationDegrees(float degrees) {
  rotationValue_ = degrees != 0.0f ? (kFullTurnDegrees - degrees) * kRadiansPerDegree : 0.0f;
}

// Without the zero case, 0 would be kept as a full turn, about 6.283, as setRotationAngles keeps
// it.
void CardPose::setRotationX(float degrees) { cardRotation_[0] = fabs(degrees) <= kZeroAngle ? 0.0f : Stored(degrees); }

void CardPose::setRotationZ(float degrees) { cardRotation_[2] = fabs(degrees) <= kZeroAngle ? 0.0f : Stored(degrees); }

void CardPose::setRotationAngles(float x, float y, float z) {
  cardRotation_[0] = Stored(x);
  cardRotation_[1] = Stored(y);
  cardRotation_[2] = Stored(z);
}

CardLayoutScale CardPose::chooseLayoutScale(float scale) const {
  return ChooseLayoutScale(scale, density_, CardScreenDensity(), densityAdapt_);
}

}  // namespace veld
