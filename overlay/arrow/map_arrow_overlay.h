// The arrow overlay (type 4): holds turn-arrow items like any overlay and
// keeps one style operator per styled arrow kind (twisted, winged). The
// operator parses the kind's JSON style once for the whole overlay; the
// overlay hands the parsed record to every item of the kind (item bit
// 0x10000000 twisted, 0x20000000 winged) when the item is added and after
// every style request of that kind. Other items (flat 0x40 and solid 0x80
// arrows) are held and drawn as in any overlay and never styled.
//
// The host's arrow requests (style, anchor, the two sizes, the rectangle
// test) take the overlay lock when the overlay was created thread-safe
// and run under a duration monitor. An operator is created by the first
// request of its kind made while the overlay is attached to a view; a
// request made before that does nothing (the getters answer 0).
//
// Style records are counted: an item shares the record it was handed, so a
// later failed parse (which drops the operator's record) or the overlay's
// destruction never frees a record an item still holds.
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "overlay/arrow/arrow_style_constants.h"
#include "overlay/arrow/arrow_style_operator.h"
#include "overlay/core/map_base_overlay.h"
#include "overlay/core/map_overlay_type_codes.h"
#include "overlay/line/map_navi_overlay.h"
#include "qtk/screen_rect.h"

namespace veld {

class IMapView;

// The number of operator places, indexed by ArrowStyleKind (0 stays empty).
inline constexpr int32_t kArrowOverlayOperatorSlots = 3;

class MapArrowOverlay : public MapNaviOverlay {
 public:
  explicit MapArrowOverlay(bool lock);
  ~MapArrowOverlay() override;

  // --- overlay operations it replaces
  // The base's add, then (under the lock) the item of a styled kind gets
  // its kind's record.
  bool addItemInner(const MapOverlayItemWrap& item) override;
  void addItem(const std::vector<MapOverlayItemWrap>& items) override;
  using MapBaseOverlay::addItem;
  // Detaching removes every line item's avoidance areas first.
  void setMapView(IMapView* view) override;
  // The arrow items rebuild at their own layout; nothing is recalculated.
  void recalculateItems() override {}

  // --- the host's arrow requests
  // Parses the style of `kind` (1 twisted, 2 winged) and refreshes every
  // item of the kind, whether the parse succeeded or not. Other kinds do
  // nothing.
  void setArrowStyleParam(uint32_t kind, const uint8_t* buffer, uint32_t length);
  // The anchor point of `kind` (coordinate type as the operator takes it).
  void setArrowAnchor(uint32_t kind, int32_t coordType, double x, double y, double z);
  // The sizes of `kind` at the view's current level; 0 without an operator
  // or without a parsed style. `value` is passed on and not used.
  float getArrowHeadSize(uint32_t kind, int32_t value);
  float getArrowWidth(uint32_t kind, int32_t value);
  // Tests every item (filter 0, or items whose integer tag equals the
  // filter) against the screen rectangle; true when any intersects.
  // `area` is the largest per-item sum of the covered rectangles' areas
  // (0 without a hit).
  bool isIntersectRect(const Rect<double>& rect, double& area, int32_t filter);

  // The names the item host uses for the same requests.
  void setArrowTypeStyleParam(int32_t kind, const uint8_t* buffer, uint32_t length) {
    setArrowStyleParam(static_cast<uint32_t>(kind), buffer, length);
  }
  void setArrowReferencePosition(int32_t kind, int32_t coordType, double x, double y, double z) {
    setArrowAnchor(static_cast<uint32_t>(kind), coordType, x, y, z);
  }
  float getArrowHeadWidth(int32_t kind, int32_t value) { return getArrowHeadSize(static_cast<uint32_t>(kind), value); }
  float getArrowBodyWidth(int32_t kind, int32_t value) { return getArrowWidth(static_cast<uint32_t>(kind), value); }

  // The operator of `kind` as it is, creating none (null for kinds other
  // than 1 and 2, or when none was created yet). The lock is not taken.
  CMapArrowStyleOperatorImpl* peekStyleOperator(uint32_t kind) const;

 private:
  // Kinds 1 and 2 only; creates the operator when `create` is set and the
  // overlay is attached. The lock held.
  CMapArrowStyleOperatorImpl* getStyleOperator(uint32_t kind, bool create);
  // Hands the item its kind's record (the twisted bit is tested first).
  // The lock held.
  void applyArrowStyle(const MapOverlayItemWrap& item);
  void applyArrowStyleToKind(uint32_t kind);

  std::unique_ptr<CMapArrowStyleOperatorImpl> m_operators[kArrowOverlayOperatorSlots];
};

// The counted outer object of an arrow overlay: the forwards of every
// overlay proxy plus the arrow requests.
class MapArrowOverlayProxy : public MapOverlayProxyOf<MapArrowOverlay> {
 public:
  explicit MapArrowOverlayProxy(bool lock) : MapOverlayProxyOf(lock) {}
  void setArrowStyleParam(uint32_t kind, const uint8_t* buffer, uint32_t length) {
    impl()->setArrowStyleParam(kind, buffer, length);
  }
  void setArrowAnchor(uint32_t kind, int32_t coordType, double x, double y, double z) {
    impl()->setArrowAnchor(kind, coordType, x, y, z);
  }
  float getArrowHeadSize(uint32_t kind, int32_t value) { return impl()->getArrowHeadSize(kind, value); }
  float getArrowWidth(uint32_t kind, int32_t value) { return impl()->getArrowWidth(kind, value); }
  bool isIntersectRect(const Rect<double>& rect, double& area, int32_t filter) {
    return impl()->isIntersectRect(rect, area, filter);
  }
};

}  // namespace veld
