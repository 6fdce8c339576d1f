// The blend colour of a skeleton item's model: a colour the host sets, or
// a blend-colour animation that runs in place of the current one and hands
// colour 0 over once it ends (or turns invalid). The colour reaches the
// model component at the item's next layout. The colour and its pending
// flag are one atomic word (a host's set and the layout's take never lock);
// the animation is held under the item's lock, which the layout takes only
// while one runs or ends.
#pragma once

#include <stdint.h>

#include <atomic>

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
  // The colour the layout hands to the component, once; false when none is
  // pending. No lock.
  bool takePendingColor(uint32_t& color);

 private:
  MapBaseOverlayItem& m_item;
  // The pending flag above the 32 colour bits.
  static constexpr uint64_t kPendingBit = uint64_t{1} << 32;
  static constexpr uint64_t kColorBits = 0xFFFFFFFFull;
  // Sets the colour, keeping the pending flag as it is.
  void storeColorKeepingPending(uint32_t color);

  vitrel::SmartPtr<AnimationSkeletonBlendColor> m_animation;
  // Whether m_animation is set (written with it, under the item's lock).
  std::atomic<bool> m_hasAnimation{false};
  std::atomic<uint64_t> m_colorState{0};
};

}  // namespace veld
