#include "smartmap/scene/smart_loader_services.h"

#include "map_base/core/data_access/data_access_mgr.h"

namespace smartmap {

uint64_t SmartDataAccessHost::requestMapData(const veld::mapdata::BinStreamRequestParam& param,
                                             veld::mapdata::MapDataRequestListener& listener) {
  // No base address: nothing is sent to a relative path.
  if (m_access == nullptr || param.url.rfind(kSceneRequestPath, 0) == 0) return 0;
  return m_access->RequestMapData(param, listener);
}

}  // namespace smartmap
