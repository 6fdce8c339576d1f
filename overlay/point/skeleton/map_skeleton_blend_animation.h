// The blend-colour animation of skeleton items: within every cycle of the
// duration the blend colour runs from colour B (white) to colour A and back
// (ping-pong), `repeatNum` cycles (-1: until invalidated), handed to the
// item's SetBlendColor. Timed by the animation base, with its own
// normalised time that counts the cycles.
#pragma once

#include <stdint.h>

#include "overlay/core/map_overlay_animation.h"

namespace veld {

// What the blend animation drives: a skeleton item's blend colour.
class SkeletonBlendTarget {
 public:
  virtual ~SkeletonBlendTarget() = default;
  virtual void applyBlendColor(uint32_t color) = 0;
};

class AnimationSkeletonBlendColor : public OverlayAnimation {
 public:
  // Curve 0; colour A = blendColor, colour B = white, ping-pong on.
  AnimationSkeletonBlendColor(int32_t durationMs, int32_t repeatNum, uint32_t blendColor);

  int32_t getRepeatNum() const { return m_repeatNum; }
  int32_t getCycleIndex() const { return m_cycleIndex; }
  uint32_t getBlendColor() const { return m_blendColor; }
  void setTargetItemType(uint64_t type) { m_targetType = type; }
  uint64_t getTargetItemType() const { return m_targetType; }
  void restart() override;
  // The colour of blend fraction `b` (after the ping-pong fold).
  uint32_t colorAt(float b) const;

 protected:
  void onDoAnimation(void* userData, double t) override;
  double normalizedTime() override;

 private:
  AnimationParam m_param;
  AnimatedValue m_value;
  uint32_t m_blendColor;
  int32_t m_colorA[4];  // R, G, B, A
  int32_t m_colorB[4];
  int32_t m_repeatNum;
  int32_t m_cycleIndex = 0;
  bool m_pingPong = true;
  bool m_started = false;
  uint64_t m_targetType = 0;
};

}  // namespace veld
