// The plain values a host keeps on an item for its own use: an opaque user
// pointer, the custom value (a pitch or tilt the kinds read) and its limit.
// The setters and getters take the item's lock, except the limit's getter,
// which reads an atomic.
#pragma once

#include <atomic>

namespace veld {

class MapBaseOverlayItem;

class ItemHostValues {
 public:
  explicit ItemHostValues(const MapBaseOverlayItem& item) : m_item(item) {}
  ItemHostValues(const ItemHostValues&) = delete;
  ItemHostValues& operator=(const ItemHostValues&) = delete;

  void setUserData(void* data);       // locked
  void* getUserData() const;          // locked
  void setCustomValue(double value);  // locked
  double getCustomValue() const;      // locked
  void setCustomLimit(double value);  // locked
  double getCustomLimit() const;      // unlocked

 private:
  const MapBaseOverlayItem& m_item;
  void* m_userData = nullptr;
  double m_customValue = 0.0;
  std::atomic<double> m_customLimit{-1.0};
};

}  // namespace veld
