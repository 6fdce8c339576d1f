// The twisted turn arrow (item type 0x10000000): a raised arrow whose body
// turns about its own path axis, built by the twisted-arrow builder from a
// JSON style the arrow overlay hands it.
#pragma once

#include <stdint.h>

#include <mutex>

#include "map_modules/business/overlay/arrow/arrow_overlay_style_target.h"
#include "map_modules/business/overlay/arrow/map_arrow_overlay_item.h"
#include "map_modules/business/overlay/map_overlay_type_codes.h"

namespace veld {

// Placeholder: keeps the style record the arrow overlay hands it (shared,
// so the overlay's next parse or its destruction never frees it) and
// otherwise behaves as the flat arrow item; it builds no twisted mesh yet.
class MapTwistArrowOverlayItem : public MapArrowOverlayItem, public IArrowOverlayStyleTarget {
 public:
  MapTwistArrowOverlayItem(int32_t priority, bool lock) : MapArrowOverlayItem(priority, lock) {
    addItemType(kMapOverlayItemTypeTwistArrow);
  }

  void setOverlayArrowStyle(vitrel::SmartPtr<ArrowStyleRecord> record) override {
    std::lock_guard<std::mutex> guard(m_styleMutex);
    m_overlayStyle = record;
  }
  vitrel::SmartPtr<ArrowStyleRecord> getOverlayArrowStyle() const {
    std::lock_guard<std::mutex> guard(m_styleMutex);
    return m_overlayStyle;
  }

 private:
  mutable std::mutex m_styleMutex;
  vitrel::SmartPtr<ArrowStyleRecord> m_overlayStyle;
};

}  // namespace veld
