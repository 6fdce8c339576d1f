// The blend-colour animation of skeleton items: a counted overlay
// animation over a duration with a repeat count and a target colour, whose
// steps hand the current colour to the item's SetBlendColor.
//
// Placeholder: the colour curve is not built yet; the first step ends the
// animation without handing a colour over, so the item falls back to its
// end-of-animation colour 0.
#pragma once

#include <stdint.h>

#include "map_modules/business/overlay/map_overlay_animation.h"

namespace veld {

class AnimationSkeletonBlendColor : public OverlayAnimation {
 public:
  AnimationSkeletonBlendColor(int32_t durationMs, int32_t repeatNum, uint32_t blendColor, int32_t id, int32_t mode);

  int32_t getDuration() const { return m_durationMs; }
  int32_t getRepeatNum() const { return m_repeatNum; }
  uint32_t getBlendColor() const { return m_blendColor; }
  int32_t getMode() const { return m_mode; }
  void setTargetItemType(uint64_t type) { m_targetItemType = type; }
  uint64_t getTargetItemType() const { return m_targetItemType; }

  bool stepItem(int32_t frame, MapOverlayItemProxy* item) override;

 private:
  const int32_t m_durationMs;
  const int32_t m_repeatNum;
  const uint32_t m_blendColor;
  const int32_t m_mode;
  uint64_t m_targetItemType = 0;
};

}  // namespace veld
