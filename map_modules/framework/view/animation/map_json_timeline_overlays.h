// The view's overlays as the animation timelines reach them: overlay types,
// items and their visibility, over the view's overlays facet. Logic thread
// only, like the timelines.
#pragma once

#include <stdint.h>

#include <vector>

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
  bool startEntryAnimation(const OverlayOptions& entry, int32_t sourceKind, std::vector<uint32_t>* ids) override;
  void cancelEntryAnimations(const OverlayOptions& entry) override;

 private:
  vitrel::SmartPtr<CMapOverlaysOperatorImpl> m_overlays;
};

}  // namespace veld
