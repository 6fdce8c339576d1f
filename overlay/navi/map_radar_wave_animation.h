// The animation of the radar-wave navigation point: one value eased from a
// start to the block's target on the animation base's timing, handed to the
// item each step: mode 0 moves the sweep position (the item clamps and maps
// it across its span), mode 1 sets the sweep length. Style 2 restarts it
// with the reverse flag flipped (back and forth without end); style 0 runs
// once.
#pragma once

#include <stdint.h>

#include "overlay/core/map_overlay_animation.h"

namespace veld {

// What the radar-wave animation drives: the radar-wave navigation point.
class RadarWaveTarget {
 public:
  virtual ~RadarWaveTarget() = default;
  // Mode 0: the eased value as the sweep position.
  virtual void applySweepValue(double value) = 0;
  // Mode 1: the eased value as the sweep length.
  virtual void applySectorAngle(double value) = 0;
};

class AnimationRadarWave : public TargetValueAnimation {
 public:
  static constexpr int32_t kModeSweep = kRadarWaveModeSweep;
  static constexpr int32_t kModeSectorAngle = kRadarWaveModeLength;
  static constexpr int32_t kStyleBackAndForth = kAnimationStylePingPong;

  AnimationRadarWave(int32_t duration, const AnimationParam& param, uint8_t mode, double from);

  int32_t getMode() const { return m_mode; }
  double getStartValue() const { return m_from; }
  double getTargetValue() const { return m_param.to; }

 protected:
  void onDoAnimation(void* userData, double t) override;

 private:
  double m_from;
  uint8_t m_mode;
};

}  // namespace veld
