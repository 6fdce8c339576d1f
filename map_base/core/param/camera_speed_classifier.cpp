/*
 * Turns the target's movement between two calls into a speed, counts consecutive frames per speed
 * class and answers from those counters, so a fast class needs several frames in a row before it
 * counts. An accepted sample becomes the base for the next one.
 */
#include "map_base/core/param/camera_speed_classifier.h"

#include <math.h>

#include "map_base/core/camera/map_core_camera.h"

CameraSpeedClassifier::CameraSpeedClassifier() = default;

CameraSpeedClassifier::Result CameraSpeedClassifier::Update(const maco::MapCoreCamera& camera, int64_t timeMs,
                                                            float value) {
  return UpdateWithPoint(camera.GetTargetPoint(), timeMs, value);
}

CameraSpeedClassifier::Result CameraSpeedClassifier::UpdateWithPoint(const vitrel::Vector3d& point, int64_t timeMs,
                                                                     float value) {
  // The negated test also refuses a NaN scale, and a repeated time would divide by zero below;
  // both leave the base and the counters untouched.
  if (!(scale_ > 0.0f) || (has_last_ && timeMs == last_time_ms_)) return Result{kNoThreshold, value};
  if (!has_last_) {
    // Nothing to measure against yet.
    has_last_ = true;
    last_time_ms_ = timeMs;
    last_point_ = point;
    return Result{kNoThreshold, value};
  }
  const vitrel::Vector3d moved = point - last_point_;
  const double distance = sqrt(vitrel::Vector3d::Dot(moved, moved));
  const double speed = distance * 1000.0 / static_cast<double>(timeMs - last_time_ms_) / scale_;
  last_time_ms_ = timeMs;
  last_point_ = point;
  if (speed < thresholds_[0]) {
    ++counters_[0];
    for (int32_t i = 1; i < kCounterCount; ++i) counters_[i] = 0;
  } else {
    counters_[0] = 0;
    int32_t top = 0;
    for (int32_t t = kThresholdCount - 1; t >= 0; --t) {
      if (speed >= thresholds_[t]) {
        top = t;
        break;
      }
    }
    // Classes nest: 0.18 units in 100 ms at scale 6 is speed 0.3, so counters 1 to 3 rise and
    // counter 4 restarts.
    for (int32_t i = 1; i < kCounterCount; ++i) counters_[i] = i <= top + 1 ? counters_[i] + 1 : 0;
  }
  return Classify(value);
}

CameraSpeedClassifier::Result CameraSpeedClassifier::Classify(float value) const {
  // The third slow frame in a row answers 0; the first two answer 0.04 and put 0.08 in place of
  // the caller's value.
  if (counters_[0] > kSlowFrames) return Result{0.0f, value};
  if (counters_[0] > 0) return Result{thresholds_[0] / 2.0f, thresholds_[0]};
  // Fastest class first, since the slower counters rise along with it; a class holds from its
  // sixth frame.
  for (int32_t i = kCounterCount - 1; i >= 1; --i) {
    if (counters_[i] > kClassFrames) return Result{thresholds_[i - 1], value};
  }
  return Result{kNoThreshold, value};
}
