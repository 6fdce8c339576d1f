#include "map_modules/business/overlay/map_skeleton_blend_animation.h"

namespace veld {

AnimationSkeletonBlendColor::AnimationSkeletonBlendColor(int32_t durationMs, int32_t repeatNum, uint32_t blendColor,
                                                         int32_t id, int32_t mode)
    : OverlayAnimation(id), m_durationMs(durationMs), m_repeatNum(repeatNum), m_blendColor(blendColor), m_mode(mode) {}

bool AnimationSkeletonBlendColor::stepItem(int32_t /*frame*/, MapOverlayItemProxy* /*item*/) {
  // Placeholder: no colour curve; the animation ends at its first step.
  end();
  return false;
}

}  // namespace veld
