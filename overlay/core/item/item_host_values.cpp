/*
 * Keeps the host's values under the item's lock, except that getCustomLimit reads its atomic
 * alone.
 */
#include "overlay/core/item/item_host_values.h"

#include "overlay/core/map_base_overlay_item.h"

namespace veld {

// The guard is a named local, so the lock is held until the method returns, after the getter has
// copied its value.
#define HOST_VALUES_LOCKED() MapBaseOverlayItem::ItemLock itemLock_(&m_item, __LINE__)

void ItemHostValues::setUserData(void* data) {
  HOST_VALUES_LOCKED();
  m_userData = data;
}
void* ItemHostValues::getUserData() const {
  HOST_VALUES_LOCKED();
  return m_userData;
}
void ItemHostValues::setCustomValue(double value) {
  HOST_VALUES_LOCKED();
  m_customValue = value;
}
double ItemHostValues::getCustomValue() const {
  HOST_VALUES_LOCKED();
  return m_customValue;
}
void ItemHostValues::setCustomLimit(double value) {
  HOST_VALUES_LOCKED();
  m_customLimit.store(value);
}
double ItemHostValues::getCustomLimit() const { return m_customLimit.load(); }

}  // namespace veld
