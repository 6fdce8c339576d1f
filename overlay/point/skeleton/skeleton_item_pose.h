// How a skeleton item's model is posed: its pitch, roll and yaw, the tilt
// that keeps it upright under a steep camera, its scale (the ratio, the
// three axis scales and the scale of a model fitted into a screen bound),
// whether it turns and scales with the map, and whether the host hands the
// matrices itself. The host's setters and getters take the item's lock; the
// item's matrix step reads the values under the lock it holds.
#pragma once

#include <stdint.h>

#include "render/math/math.h"

namespace veld {

class MapBaseOverlayItem;

// The pitch and scale ratio of a new skeleton item.
inline constexpr float kSkeletonDefaultPitch = 90.0f;
inline constexpr float kSkeletonDefaultScaleRation = 50.0f;

class SkeletonItemPose {
 public:
  explicit SkeletonItemPose(const MapBaseOverlayItem& item);
  SkeletonItemPose(const SkeletonItemPose&) = delete;
  SkeletonItemPose& operator=(const SkeletonItemPose&) = delete;

  void setRotateAngles(float pitch, float roll, float yaw);
  void getRotateAngles(float& pitch, float& roll, float& yaw) const;
  void setRollAngle(double angle);
  void setYawAngle(double angle);
  // Ratios of 0 or below are ignored.
  void setScaleRation(float ratio);
  float getScaleRation() const;
  void setScale3D(double sx, double sy, double sz);
  void getScale3D(double& sx, double& sy, double& sz) const;
  // Scales of 0 or below are ignored.
  void setBoundScale(float scale);
  float getBoundScale() const;
  void setTiltAngle(float degrees);
  float getTiltAngle() const;
  // The tilt of the model in degrees for a camera pitch of `cameraDegree`
  // (0: no tilt): the tilt angle when set, else the item's custom limit
  // minus cameraDegree while the camera is steeper than a set limit.
  float tiltFor(float cameraDegree) const;
  void setRotateWithMap(bool on);
  bool isRotateWithMap() const;
  void setScaleWithMap(bool on);
  bool isScaleWithMap() const;
  // The host hands the matrices itself (the item computes none from then on;
  // the matrices are not kept).
  void setExternalMatrices(const vitrel::Matrix4x4f& model, const vitrel::Matrix4x4f& view,
                           const vitrel::Matrix4x4f& projection);
  bool hasExternalMatrices() const;

  // --- the item's matrix step (under the item's lock)
  float yaw() const { return m_yaw; }
  float scaleRation() const { return m_scaleRation; }
  float boundScale() const { return m_boundScale; }
  const double* scale3D() const { return m_scale; }

 private:
  const MapBaseOverlayItem& m_item;
  float m_pitch;
  float m_roll = 0.0f;
  float m_yaw = 0.0f;
  float m_scaleRation;
  double m_scale[3] = {1.0, 1.0, 1.0};
  float m_boundScale = 1.0f;
  float m_tiltAngle = 0.0f;
  bool m_rotateWithMap = false;
  bool m_scaleWithMap = true;
  bool m_externalMatricesSet = false;
};

}  // namespace veld
