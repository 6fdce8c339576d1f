/*
 * Stores the pose values of one skeleton item and derives the model's tilt from them and the
 * camera. Setters and getters lock the item for each access, so values written together, such as
 * the three angles, are read together. The tilt combines the stored angle with the custom limit,
 * which lives in the item's host values and not here.
 */
#include "overlay/point/skeleton/skeleton_item_pose.h"

#include <math.h>

#include "map_modules/base_api/map_thread_message_proxy.h"
#include "overlay/core/map_base_overlay_item.h"

namespace veld {

namespace {

constexpr char kPoseLogTag[] = "skeleton";
// A tilt angle or custom limit within this of its unset value is unset.
constexpr double kPoseTolerance = 1e-8;
// The custom limit of an item that has none.
constexpr double kNoCustomLimit = -1.0;

}  // namespace

// The lock is a local held to the end of the scope; the pose values are plain fields with no other
// guard.
#define POSE_LOCKED() MapBaseOverlayItem::ItemLock poseLock_(&m_item, __LINE__)
#define POSE_LOCKED_READ() \
  MapBaseOverlayItem::ItemLock poseLock_(&m_item, __LINE__, MapBaseOverlayItem::ItemLock::kRead)

SkeletonItemPose::SkeletonItemPose(const MapBaseOverlayItem& item)
    : m_item(item), m_pitch(kSkeletonDefaultPitch), m_scaleRation(kSkeletonDefaultScaleRation) {}

void SkeletonItemPose::setRotateAngles(float pitch, float roll, float yaw) {
  VELD_LOGI(kPoseLogTag, "[this=%p]pitch:%f,roll:%f,yaw:%f", static_cast<const void*>(&m_item), pitch, roll, yaw);
  POSE_LOCKED();
  m_pitch = pitch;
  m_roll = roll;
  m_yaw = yaw;
}

void SkeletonItemPose::getRotateAngles(float& pitch, float& roll, float& yaw) const {
  POSE_LOCKED_READ();
  pitch = m_pitch;
  roll = m_roll;
  yaw = m_yaw;
}

// Passes the other two angles through unchanged: 10, 20, 30 with a roll of 45 becomes 10, 45, 30.
void SkeletonItemPose::setRollAngle(double angle) {
  float pitch = 0, roll = 0, yaw = 0;
  getRotateAngles(pitch, roll, yaw);
  setRotateAngles(pitch, static_cast<float>(angle), yaw);
}

void SkeletonItemPose::setYawAngle(double angle) {
  float pitch = 0, roll = 0, yaw = 0;
  getRotateAngles(pitch, roll, yaw);
  setRotateAngles(pitch, roll, static_cast<float>(angle));
}

void SkeletonItemPose::setScaleRation(float ratio) {
  VELD_LOGI(kPoseLogTag, "[this=%p]ration:%f", static_cast<const void*>(&m_item), ratio);
  POSE_LOCKED();
  // A rejected ratio keeps the last valid one: 0 leaves a new item at 50. NaN fails the comparison
  // too.
  if (ratio > 0.0f) m_scaleRation = ratio;
}

float SkeletonItemPose::getScaleRation() const {
  POSE_LOCKED_READ();
  return m_scaleRation;
}

void SkeletonItemPose::setScale3D(double sx, double sy, double sz) {
  POSE_LOCKED();
  m_scale[0] = sx;
  m_scale[1] = sy;
  m_scale[2] = sz;
}

void SkeletonItemPose::getScale3D(double& sx, double& sy, double& sz) const {
  POSE_LOCKED_READ();
  sx = m_scale[0];
  sy = m_scale[1];
  sz = m_scale[2];
}

void SkeletonItemPose::setBoundScale(float scale) {
  VELD_LOGI(kPoseLogTag, "[this=%p]boundScale:%f", static_cast<const void*>(&m_item), scale);
  POSE_LOCKED();
  // Here -2 leaves the initial 1 in place, though the line above has already logged it.
  if (scale > 0.0f) m_boundScale = scale;
}

float SkeletonItemPose::getBoundScale() const {
  POSE_LOCKED_READ();
  return m_boundScale;
}

void SkeletonItemPose::setTiltAngle(float degrees) {
  POSE_LOCKED();
  m_tiltAngle = degrees;
}

float SkeletonItemPose::getTiltAngle() const {
  POSE_LOCKED_READ();
  return m_tiltAngle;
}

// The first rule that applies wins. A tilt angle of 12 gives 12 whatever the limit; with no tilt
// angle and a camera at 55, limit 40 gives 40 - 55 = -15 and limit 60 gives 0.
float SkeletonItemPose::tiltFor(float cameraDegree) const {
  const float tiltAngle = getTiltAngle();
  if (fabs(tiltAngle) > kPoseTolerance) return tiltAngle;
  const double customLimit = m_item.HostValues().getCustomLimit();
  // The unset value needs its own check because -1 is below the usual camera angles: at 55 it
  // would otherwise give -56. A limit equal to the camera angle adds no tilt.
  if (fabs(customLimit - kNoCustomLimit) > kPoseTolerance && customLimit < cameraDegree) {
    return static_cast<float>(customLimit - cameraDegree);
  }
  return 0.0f;
}

void SkeletonItemPose::setRotateWithMap(bool on) {
  VELD_LOGI(kPoseLogTag, "[this=%p]Roate with map : %d", static_cast<const void*>(&m_item), on ? 1 : 0);
  POSE_LOCKED();
  m_rotateWithMap = on;
}

bool SkeletonItemPose::isRotateWithMap() const {
  POSE_LOCKED_READ();
  return m_rotateWithMap;
}

void SkeletonItemPose::setScaleWithMap(bool on) {
  VELD_LOGI(kPoseLogTag, "[this=%p]Scale with map : %d", static_cast<const void*>(&m_item), on ? 1 : 0);
  POSE_LOCKED();
  m_scaleWithMap = on;
}

bool SkeletonItemPose::isScaleWithMap() const {
  POSE_LOCKED_READ();
  return m_scaleWithMap;
}

void SkeletonItemPose::setExternalMatrices(const vitrel::Matrix4x4f& /*model*/, const vitrel::Matrix4x4f& /*view*/,
                                           const vitrel::Matrix4x4f& /*projection*/) {
  POSE_LOCKED();
  // Only the fact of the call is recorded; no method of this class clears the flag again.
  m_externalMatricesSet = true;
}

bool SkeletonItemPose::hasExternalMatrices() const {
  POSE_LOCKED_READ();
  return m_externalMatricesSet;
}

}  // namespace veld
