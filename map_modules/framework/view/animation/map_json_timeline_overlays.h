// The view's overlays as the animation timelines reach them: overlay types,
// items and their visibility, over the view's overlays facet. Logic thread
// only, like the timelines.
#pragma once

#include <stdint.h>

#include <vector>

#include "overlay/core/map_overlay_animation.h"
#include "overlay/core/map_overlay_types.h"
#include "render/base/ref_counted.h"
#include "scene/animation/map_animation_timeline.h"

namespace veld {

class CMapOverlaysOperatorImpl;

class MapJsonTimelineOverlays : public MapTimelineOverlays {
 public:
  explicit MapJsonTimelineOverlays(vitrel::SmartPtr<CMapOverlaysOperatorImpl> overlays);
  ~MapJsonTimelineOverlays() override;

  bool overlayType(int64_t overlayGuid, int32_t* type) const override;
  bool hasItem(int64_t overlayGuid, uint32_t itemGuid) const override;
  void setEntryVisible(const OverlayOptions& entry, bool visible) override;
  bool startEntryAnimation(const OverlayOptions& entry, int32_t sourceKind, IAnimationListener* listener,
                           std::vector<uint32_t>* ids,
                           std::vector<vitrel::SmartPtr<AnimationBase>>* animators) override;
  void cancelEntryAnimations(const OverlayOptions& entry) override;
  bool isItemVisible(const OverlayOptions& entry) const override;
  bool itemState(const OverlayOptions& entry, TimelineItemState* state) const override;
  void restoreItemState(const OverlayOptions& entry, const TimelineItemState& state) override;
  void setItemScale(const OverlayOptions& entry, float scale) override;
  void resetItemOffset(const OverlayOptions& entry) override;
  void resetItemEmission(const OverlayOptions& entry) override;
  void hideOverlay(int64_t overlayGuid) override;
  bool firstLinePoints(int64_t overlayGuid, std::vector<TimelinePoint>* points) const override;
  void showFirstLine(int64_t overlayGuid) override;

 private:
  // The line or route overlay of `overlayGuid`, or the first sub-overlay
  // of a group; empty for other overlays.
  MapOverlayWrap lineOverlay(int64_t overlayGuid) const;
  MapOverlayItemWrap findItem(const OverlayOptions& entry) const;
  // Type 11: the item moves along the points of the first item of the
  // entry's reference overlay (a line or route overlay, or the first
  // sub-overlay of a group); false when there is no such line of at least
  // two points.
  bool startPathMove(const OverlayOptions& entry, const MapOverlayItemWrap& item, int32_t sourceKind,
                     std::vector<uint32_t>* ids);
  // An item that starts no animation of the entry's type plays the chain
  // it holds instead (unless the chain has ended): the head reports to
  // `listener`, every member waits the entry's delay longer.
  bool startItemChain(const OverlayOptions& entry, const MapOverlayItemWrap& item, IAnimationListener* listener,
                      std::vector<vitrel::SmartPtr<AnimationBase>>* animators);
  // The animator of an entry the timeline tracks itself: type 6 fades the
  // item from the entry's "from" to its "to", type 13 scales it; on
  // twisted and winged arrows type 16 fades them in, types 17 and 18 draw
  // them from "from" to "to", forwards or backwards. Empty for other
  // entries (and for 6 and 13 without a value).
  OverlayAnimationWrap makeEntryAnimator(const OverlayOptions& entry, const MapOverlayItemWrap& item) const;
  // The animator waits the entry's delay, reports to `listener` and joins
  // the item's chain (or becomes it when the item holds none running).
  void attachAnimator(const OverlayOptions& entry, const MapOverlayItemWrap& item, const OverlayAnimationWrap& animator,
                      IAnimationListener* listener, std::vector<vitrel::SmartPtr<AnimationBase>>* animators);

  vitrel::SmartPtr<CMapOverlaysOperatorImpl> m_overlays;
};

}  // namespace veld
