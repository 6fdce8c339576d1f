// The animated label overlay (overlay type 18): holds animated label items
// and lays out their label items pass by pass like the deep-info overlay.
// Removing an item lets its running exit animation finish first: the item
// waits (invisible to find-by-guid) and goes at a later layout once its
// animation is released, after one further finished segment, or after
// 5 s at the latest.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "overlay/core/map_base_overlay.h"
#include "overlay/point/map_deepinfo_marker.h"
#include "overlay/point/map_deepinfo_overlay.h"

namespace veld {

class MapAnimationLabelOverlayItem;

class MapAnimationLabelOverlay : public MapBaseOverlay {
 public:
  explicit MapAnimationLabelOverlay(bool lock);
  ~MapAnimationLabelOverlay() override;

  void Layout(vitrel::LayoutParameter* layout) override;
  void layoutFocusedItem(vitrel::LayoutParameter* layout) override;
  // Releases the label and then the animation; an animation still playing
  // keeps the item on the waiting list instead of removing it.
  bool removeItem(const MapOverlayItemWrap& item) override;
  // Null for items on the waiting list.
  MapOverlayItemWrap getItemById(int32_t id) const override;

  bool addDeepInfoMarker(std::unique_ptr<MapDeepInfoMarker> marker);
  MapDeepInfoMarker* findDeepInfoMarker(int32_t id) const;
  DeepInfoResourceRegistry* getResourceRegistry();

  size_t getWaitingCount() const;

 private:
  struct Waiting {
    MapOverlayItemWrap item;
    int64_t since = 0;  // animation clock, ms
    int32_t finishedAtRemoval = 0;
  };
  bool zoomAllowsLayout() const;
  bool isWaiting(const MapOverlayItemWrap& item) const;
  void retryWaiting();

  std::vector<Waiting> m_waiting;
  std::vector<std::unique_ptr<MapDeepInfoMarker>> m_markers;
  std::unique_ptr<DeepInfoResourceRegistry> m_registry;
};

}  // namespace veld
