// The blend colour of a skeleton item's model: a colour the host sets, or
// a blend-colour animation that runs in place of the current one and hands
// colour 0 over once it ends (or turns invalid). The colour reaches the
// model component at the item's next layout. The operations take the
// item's lock.
#pragma once

#include <stdint.h>

#include "overlay/point/skeleton/map_skeleton_blend_animation.h"

namespace veld {

class IMapView;
class MapBaseOverlayItem;

class SkeletonItemBlend {
 public:
  explicit SkeletonItemBlend(MapBaseOverlayItem& item);
  SkeletonItemBlend(const SkeletonItemBlend&) = delete;
  SkeletonItemBlend& operator=(const SkeletonItemBlend&) = delete;

  void SetBlendColor(uint32_t color);
  // Runs a blend-colour animation (duration in milliseconds) in place of
  // the current one.
  void startBlendAnimation(float duration, int32_t repeatNum, uint32_t blendColor);
  // The colour and whether the next layout hands it to the component.
  uint32_t getBlendColor(bool* pending) const;
  bool hasBlendAnimation() const;
  // The layout's blend step: steps the blend animation; once it ends (or
  // turns invalid), colour 0 is handed to the component at the next layout.
  void updateBlendAnimation(IMapView* view);
  // The colour the layout hands to the component, once (caller holds the
  // item's lock); false when none is pending.
  bool takePendingColor(uint32_t& color);

 private:
  MapBaseOverlayItem& m_item;
  vitrel::SmartPtr<AnimationSkeletonBlendColor> m_animation;
  uint32_t m_color = 0;
  bool m_pending = false;
};

}  // namespace veld
