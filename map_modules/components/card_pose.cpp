#include "map_modules/components/card_pose.h"

#include <math.h>

namespace veld {

namespace {

constexpr float kFullTurnDegrees = 360.0f;
constexpr float kRadiansPerDegree = 0.017453292519943f;

}  // namespace

void CardPose::setScale(float scale) {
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

}  // namespace veld
