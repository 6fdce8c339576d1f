/*
 * Keeps the latest record of a fixed set of business types in an array, where a type's position in
 * kKeptTypes is also the index of its value.
 */
#include "map_modules/framework/view_framework/business/zv_business_values.h"

#include <string.h>

// The list must hold exactly kKeptTypeCount entries: a missing one would be zero-filled and make
// type 0 count as kept.
const int32_t CZvBusinessValues::kKeptTypes[kKeptTypeCount] = {
    veld::MAP_BUSINESSDATA_OPENLAYER_ON,      veld::MAP_BUSINESSDATA_MAPMODE_NIGHT,
    veld::MAP_BUSINESSDATA_MAPMODE_SATELLITE, veld::MAP_BUSINESSDATA_SCENIC_WIDGET_ICON_MAX,
    veld::MAP_BUSINESSDATA_FORCE_NAVI_LABEL,  veld::MAP_BUSINESSDATA_TEXTSCALE,
    veld::MAP_BUSINESSDATA_NETWORK_TYPE,      veld::MAP_BUSINESSDATA_SHOW_OPTION,
    veld::MAP_BUSINESSDATA_TEXTSCALEEXT,      veld::MAP_BUSINESSDATA_GESTURE_TYPE,
    veld::MAP_BUSINESSDATA_TYPE_96,
};

int32_t CZvBusinessValues::SlotOf(int32_t type) {
  for (size_t i = 0; i < kKeptTypeCount; ++i) {
    if (kKeptTypes[i] == type) return static_cast<int32_t>(i);
  }
  return -1;
}

bool CZvBusinessValues::IsKept(int32_t type) { return SlotOf(type) >= 0; }

// Bytes past the size of a MapParameter are ignored. The record is copied to a local first, so the
// lock covers just the assignment.
bool CZvBusinessValues::Keep(int32_t type, const void* record, size_t size) {
  const int32_t slot = SlotOf(type);
  if (slot < 0 || record == nullptr || size < sizeof(veld::MapParameter)) return false;
  veld::MapParameter value;
  memcpy(static_cast<void*>(&value), record, sizeof value);
  std::lock_guard<std::mutex> lock(m_mutex);
  m_values[slot] = value;
  return true;
}

bool CZvBusinessValues::Read(int32_t type, veld::MapParameter* out) const {
  const int32_t slot = SlotOf(type);
  if (slot < 0 || out == nullptr) return false;
  // The slot search needs no lock, since kKeptTypes is constant.
  std::lock_guard<std::mutex> lock(m_mutex);
  *out = m_values[slot];
  return true;
}
