// The plain values a host keeps on an item for its own use: an opaque user
// pointer, the custom value (a pitch or tilt the kinds read) and its limit.
// Each is one atomic word: set from the view's logic thread (or a host
// thread), read by the frame pass and the host's getters without a lock.
#pragma once

#include <atomic>

namespace veld {

class MapBaseOverlayItem;

class ItemHostValues {
 public:
  explicit ItemHostValues(const MapBaseOverlayItem& item) : m_item(item) {}
  ItemHostValues(const ItemHostValues&) = delete;
  ItemHostValues& operator=(const ItemHostValues&) = delete;

  void setUserData(void* data) { m_userData.store(data, std::memory_order_release); }
  void* getUserData() const { return m_userData.load(std::memory_order_acquire); }
  void setCustomValue(double value) { m_customValue.store(value, std::memory_order_release); }
  double getCustomValue() const { return m_customValue.load(std::memory_order_acquire); }
  void setCustomLimit(double value) { m_customLimit.store(value, std::memory_order_release); }
  double getCustomLimit() const { return m_customLimit.load(std::memory_order_acquire); }
  const MapBaseOverlayItem& item() const { return m_item; }

 private:
  const MapBaseOverlayItem& m_item;
  std::atomic<void*> m_userData{nullptr};
  std::atomic<double> m_customValue{0.0};
  std::atomic<double> m_customLimit{-1.0};
};

}  // namespace veld
