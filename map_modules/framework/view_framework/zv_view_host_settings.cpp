/*
 * Supplies the built-in configuration text and looks up integers by type and key.
 */
#include "map_modules/framework/view_framework/zv_view_host_settings.h"

#include "map_base/core/config/default_map_config.h"

const char* CZvViewHostSettings::GetBuiltinMapConfig() { return maco::GetDefaultMapConfigDocument(); }

// A miss leaves out untouched; a null out makes this a presence test.
bool CZvViewHostSettings::GetConfigInt(int32_t type, int32_t key, int32_t* out) const {
  auto it = m_config.find(std::make_pair(type, key));
  if (it == m_config.end()) return false;
  if (out != nullptr) *out = it->second;
  return true;
}
