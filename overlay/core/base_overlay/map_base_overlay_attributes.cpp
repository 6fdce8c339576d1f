// The host settings of MapBaseOverlay, run on the overlay that holds them;
// declared below the overlay, the body is built on it.
#include <cmath>

#include "overlay/core/base_overlay/overlay_attributes.h"
#include "overlay/core/map_base_overlay.h"

namespace veld {

namespace {

// Stores and returns an overlay's host settings under two schemes. Plain fields such as the
// sub-type, guid, tag and feature code are read and written only with the owner's lock held, apart
// from the batches. Priorities, display levels and flags are published atomically, so some of
// their operations skip the lock, and paired values are loaded once so that both halves belong
// together. Setting the items' tag is the one operation here that reaches beyond the settings into
// the overlay's items.
constexpr double kOverlayLevelTolerance = 1e-8;

}  // namespace

void OverlayAttributes::setSubType(int32_t subType) {
  MapBaseOverlay::Guard guard(&m_overlay, __LINE__);
  m_subType = subType;
}
int32_t OverlayAttributes::getSubType() const {
  MapBaseOverlay::Guard guard(&m_overlay, __LINE__);
  return m_subType;
}

void OverlayAttributes::setSubPriority(int32_t sub) {
  OverlayPriorityPair seen = m_priority.load();
  // A failed exchange reloads the pair into seen, so the retry uses the latest layer. If the pair
  // is layer 3, sub 1 and another thread stores layer 4 while sub 5 is being set, the first try
  // fails and the second writes 4 and 5. The weak form may also fail without a change, which the
  // loop absorbs.
  while (!m_priority.compare_exchange_weak(seen, OverlayPriorityPair{seen.layer, sub})) {
  }
}
void OverlayAttributes::getOverlayPriority(int32_t& layer, int32_t& sub) const {
  // One load for both values; two loads could pair the layer of one change with the sub priority
  // of another.
  const OverlayPriorityPair pair = m_priority.load();
  layer = pair.layer;
  sub = pair.sub;
}

void OverlayAttributes::setGuid(int64_t guid) {
  MapBaseOverlay::Guard guard(&m_overlay, __LINE__);
  m_guid = guid;
}
int64_t OverlayAttributes::getGuid() const {
  MapBaseOverlay::Guard guard(&m_overlay, __LINE__);
  // The guid is a plain 64-bit field, so reading it without the lock would race with setGuid.
  return m_guid;
}

void OverlayAttributes::setAutoItemIds(bool automatic) {
  MapBaseOverlay::Guard guard(&m_overlay, __LINE__);
  // Atomic although set under the lock, so that code not holding the lock can still read it.
  m_autoItemIds.store(automatic);
}

void OverlayAttributes::setClickable(bool clickable) {
  MapBaseOverlay::Guard guard(&m_overlay, __LINE__);
  m_clickable.store(clickable);
}
bool OverlayAttributes::isClickable() const {
  MapBaseOverlay::Guard guard(&m_overlay, __LINE__);
  return m_clickable.load();
}

void OverlayAttributes::setAutoFocus(bool autoFocus) {
  MapBaseOverlay::Guard guard(&m_overlay, __LINE__);
  m_autoFocus.store(autoFocus);
}
bool OverlayAttributes::isAutoFocus() const {
  MapBaseOverlay::Guard guard(&m_overlay, __LINE__);
  return m_autoFocus.load();
}

void OverlayAttributes::setAuxFlag(bool flag) { m_auxFlag.store(flag); }
bool OverlayAttributes::isAuxFlag() const { return m_auxFlag.load(); }

void OverlayAttributes::getDisplayLevels(double& minLevel, double& maxLevel) const {
  const DisplayLevelRange range = m_displayLevels.get();
  minLevel = range.minLevel;
  maxLevel = range.maxLevel;
}

bool OverlayAttributes::isLevelInRange(float zoom) const {
  const DisplayLevelRange range = m_displayLevels.get();
  // The bounds are compared as floats, the type of zoom, so a bound such as 3.1 meets a zoom of
  // 3.1 without a rounding difference between float and double.
  const float minLevel = range.minLevel;
  const float maxLevel = range.maxLevel;
  // The strict comparisons leave out the bounds and the tolerance brings them back: for 3 to 20,
  // zoom 3 passes through the second test and 20.5 fails all three. Neighbouring floats from 1
  // upwards lie more than 1e-8 apart, so there the tolerance amounts to equality. With equal
  // bounds, that one level is still in range.
  return (minLevel < zoom && zoom < maxLevel) || std::fabs(minLevel - zoom) <= kOverlayLevelTolerance ||
         std::fabs(maxLevel - zoom) <= kOverlayLevelTolerance;
}

void OverlayAttributes::setTopItemPriorityFloor(int32_t floor) {
  MapBaseOverlay::Guard guard(&m_overlay, __LINE__);
  m_topItemPriorityFloor = floor;
}

void OverlayAttributes::setItemsTag(const std::string& tag) {
  MapBaseOverlay::Guard guard(&m_overlay, __LINE__);
  m_itemsTag = tag;
  // An item that already reports a key keeps it, including one that an earlier call filled in.
  // Items added later are not reached from here.
  for (const auto& item : m_overlay.items())
    if (item->getThemeTokenKey().empty()) item->setThemeTokenKey(tag);
}

void OverlayAttributes::setSecondaryPointer(void* pointer) {
  MapBaseOverlay::Guard guard(&m_overlay, __LINE__);
  // The lock only orders this against other locked work; getSecondaryPointer reads the atomic
  // without it.
  m_secondaryPointer.store(pointer);
}
void* OverlayAttributes::getSecondaryPointer() const { return m_secondaryPointer.load(); }

void OverlayAttributes::setSecondaryValue(uint64_t value) {
  MapBaseOverlay::Guard guard(&m_overlay, __LINE__);
  m_secondaryValue = value;
}
uint64_t OverlayAttributes::getSecondaryValue() const {
  MapBaseOverlay::Guard guard(&m_overlay, __LINE__);
  return m_secondaryValue;
}

void OverlayAttributes::setFeatureCode(const std::string& code) {
  MapBaseOverlay::Guard guard(&m_overlay, __LINE__);
  m_featureCode = code;
}
std::string OverlayAttributes::getFeatureCode() const {
  MapBaseOverlay::Guard guard(&m_overlay, __LINE__);
  // Returned by value, so the copy is made while the lock is held; a reference would be read after
  // its release, while setFeatureCode may be changing the string.
  return m_featureCode;
}

}  // namespace veld
