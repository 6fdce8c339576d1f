// Classifies how fast the camera's target point moves: counters of frames in
// four speed classes decide, after a few frames in a class, which threshold
// (and which value) the map view applies.
#pragma once

#include <stdint.h>

#include "render/math/math.h"

namespace maco {
class MapCoreCamera;
}

class CameraSpeedClassifier {
 public:
  static constexpr int32_t kThresholdCount = 4;
  static constexpr int32_t kCounterCount = 5;
  static constexpr float kDefaultScale = 6.0f;
  // Frames that make a class stick.
  static constexpr int32_t kSlowFrames = 2;
  static constexpr int32_t kClassFrames = 5;
  // What Update answers while no class holds.
  static constexpr float kNoThreshold = -1.0f;

  struct Result {
    float threshold;
    float value;
  };

  CameraSpeedClassifier();

  // speed = distance moved by the camera's target since the last call (world
  // units) * 1000 / elapsed ms / scale. The first call, a repeated time and
  // a scale that is not positive only give {-1, value}.
  Result Update(const maco::MapCoreCamera& camera, int64_t timeMs, float value);
  // The same for a target point.
  Result UpdateWithPoint(const vitrel::Vector3d& point, int64_t timeMs, float value);

  void SetScale(float scale) { scale_ = scale; }
  float GetScale() const { return scale_; }
  int32_t GetCounter(int32_t index) const { return index >= 0 && index < kCounterCount ? counters_[index] : 0; }

 private:
  Result Classify(float value) const;

  float scale_ = kDefaultScale;
  bool has_last_ = false;
  int64_t last_time_ms_ = 0;
  vitrel::Vector3d last_point_{0, 0, 0};
  float thresholds_[kThresholdCount] = {0.08f, 0.15f, 0.2f, 1.0f};
  int32_t counters_[kCounterCount] = {0, 0, 0, 0, 0};
};
