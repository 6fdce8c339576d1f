// Geometry helpers of labels: the corners of a label's box turned by the
// map's rotation, and the scale with which cards grow towards the camera in
// a tilted view (used when boolean view state 348 is set).
//
// Logic thread (PerspectiveScale reads the view's camera and parameters);
// RotatedBox and PerspectiveScaleOf are pure.
#pragma once

#include "render/math/math.h"

namespace vitrel {
class Framework;
}

namespace veld {

// The float engine parameters that bound the card perspective scale.
inline constexpr int32_t kFloatParamCardScaleMax = 6;
inline constexpr int32_t kFloatParamCardScaleMin = 7;
inline constexpr int32_t kFloatParamCardScaleBoost = 8;
inline constexpr int32_t kFloatParamCardScaleBoostLimit = 9;

struct CardScaleBounds {
  float maxScale = 1.0f;
  float minScale = 1.0f;
  float boost = 0.0f;
  float boostLimit = 0.0f;
};

struct LabelGeometry {
  // The four corners (z = 0) of a width x height box around `centre`,
  // turned by 360 - angleDegrees and moved by `offset` along its turned
  // vertical: top left, top right, bottom left, bottom right before turning.
  static void RotatedBox(vitrel::Vector3f out[4], const vitrel::Vector2f& centre, float width, float height,
                         float angleDegrees, float offset);
  // The card scale at `screenOffset` from the view's camera elevation, pitch
  // and eye distance, bounded by float parameters 6 to 9; 1 without a
  // map-core camera.
  static float PerspectiveScale(const vitrel::Framework* framework, const vitrel::Vector2f& screenOffset);
  // The same from given camera values.
  static float PerspectiveScaleOf(float elevationDegrees, float pitchDegrees, float distance,
                                  const vitrel::Vector2f& screenOffset, const CardScaleBounds& bounds);
};

}  // namespace veld
