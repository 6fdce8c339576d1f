// The base of the style-driven item kinds (point style and polyline style
// items): their look comes from the map style, which their overlay pushes
// to them through updateStyleData.
#pragma once

#include <stdint.h>

#include "overlay/core/map_base_overlay_item.h"

namespace vitrel {
class Framework;
}  // namespace vitrel

namespace veld {

// What a style overlay's update is given.
struct OverlayStyleParam {
  vitrel::Framework* framework = nullptr;
  const void* camera = nullptr;
  int32_t zoomLevel = 0;
  bool styleChanged = false;
};

class MapStyleOverlayItem : public MapBaseOverlayItem {
 public:
  MapStyleOverlayItem(int32_t itemCode, bool threadSafe) : MapBaseOverlayItem(itemCode, threadSafe) {}
  // The style the overlay scene hands the overlay; `zoomChanged` says
  // whether the whole-number zoom changed.
  virtual void updateStyleData(const OverlayStyleParam& param, bool zoomChanged) = 0;
  // Hands a card the view's display state; `force` updates it anyway. The
  // kinds without a card do nothing.
  virtual void applyCardConfig(float /*zoom*/, bool /*force*/) {}
  virtual int32_t getCardStyleId() const { return -1; }
  // The item's display state (its card's style state; -1 without a card).
  // Any thread.
  virtual int32_t getDisplayState() const { return -1; }
  bool isTextReady() const override { return false; }
};

}  // namespace veld
