#include "labels/geometry/label_geometry.h"

#include <math.h>

#include <algorithm>
#include <typeinfo>

#include "map_base/core/camera/map_core_camera.h"
#include "map_base/core/param/core_camera_angles.h"
#include "render/base/parameter_table.h"
#include "render/framework/framework.h"

namespace veld {

namespace {

constexpr double kLabelDegToRad = 0.017453292519943;
constexpr float kFullTurnDegrees = 360.0f;
constexpr float kFlatPitch = 1e-8f;
// Share of the offset that moves a card towards the eye, and the nearest
// distance (a hundredth of the eye distance) it may come to.
constexpr float kOffsetDepthFactor = 0.6f;
constexpr float kNearestDistanceDivisor = 100.0f;

// The map-core camera a camera is, or null. Every card of a frame asks for
// its view's camera; the last answer is kept with the camera's address and
// dynamic type, which together decide the cast (one per thread: cards are
// laid out on their view's logic thread).
const maco::MapCoreCamera* AsMapCoreCamera(const vitrel::Camera* camera) {
  struct Cast {
    const vitrel::Camera* camera = nullptr;
    const std::type_info* type = nullptr;
    const maco::MapCoreCamera* core = nullptr;
  };
  static thread_local Cast last;
  if (camera == nullptr) return nullptr;
  const std::type_info* type = &typeid(*camera);
  if (camera != last.camera || type != last.type) {
    last.camera = camera;
    last.type = type;
    last.core = dynamic_cast<const maco::MapCoreCamera*>(camera);
  }
  return last.core;
}

}  // namespace

void LabelGeometry::RotatedBox(vitrel::Vector3f out[4], const vitrel::Vector2f& centre, float width, float height,
                               float angleDegrees, float offset) {
  const double turn = (kFullTurnDegrees - angleDegrees) * kLabelDegToRad;
  const float s = static_cast<float>(sin(turn));
  const float c = static_cast<float>(cos(turn));
  const float hw = width / 2.0f;
  const float hh = height / 2.0f;
  const float px = centre.x + s * offset;
  const float py = centre.y + c * offset;
  out[0] = vitrel::Vector3f(px - hw * c - hh * s, py + hw * s - hh * c, 0.0f);
  out[1] = vitrel::Vector3f(px + hw * c - hh * s, py - hw * s - hh * c, 0.0f);
  out[2] = vitrel::Vector3f(px - hw * c + hh * s, py + hw * s + hh * c, 0.0f);
  out[3] = vitrel::Vector3f(px + hw * c + hh * s, py - hw * s + hh * c, 0.0f);
}

float LabelGeometry::PerspectiveScaleOf(float elevationDegrees, float pitchDegrees, float distance,
                                        const vitrel::Vector2f& screenOffset, const CardScaleBounds& bounds) {
  const float theta = static_cast<float>(elevationDegrees * kLabelDegToRad);
  if (theta <= 0.0f) return 1.0f;
  const float phi = static_cast<float>(pitchDegrees * kLabelDegToRad);
  const float a = fabsf(phi) <= kFlatPitch ? screenOffset.y : screenOffset.y * cosf(phi) - screenOffset.x * sinf(phi);
  const float d = fabsf(distance);
  float v = d / std::max(d / kNearestDistanceDivisor, d - kOffsetDepthFactor * a * sinf(theta));
  v = std::min(std::max(v, bounds.minScale), bounds.maxScale);
  if (v < bounds.boostLimit) v = std::min(v + bounds.boost, bounds.boostLimit);
  return v;
}

float LabelGeometry::PerspectiveScale(const vitrel::Framework* framework, const vitrel::Vector2f& screenOffset) {
  if (framework == nullptr) return 1.0f;
  const maco::MapCoreCamera* camera = AsMapCoreCamera(framework->GetCamera());
  if (camera == nullptr) return 1.0f;
  const vitrel::ParameterTable parameters(framework->GetStateMachine());
  CardScaleBounds bounds;
  bounds.maxScale = parameters.GetFloat(kFloatParamCardScaleMax);
  bounds.minScale = parameters.GetFloat(kFloatParamCardScaleMin);
  bounds.boost = parameters.GetFloat(kFloatParamCardScaleBoost);
  bounds.boostLimit = parameters.GetFloat(kFloatParamCardScaleBoostLimit);
  return PerspectiveScaleOf(maco::CameraElevationDegrees(*camera), maco::CameraPitchDegrees(*camera),
                            camera->GetCameraDistance(), screenOffset, bounds);
}

}  // namespace veld
