/*
 * Passes a clear request on to the application's host cache service, answering false when there is
 * none.
 */
#include "map_modules/components/host_cache.h"

#include "app/host_cache_services.h"

namespace veld {

bool ClearHostCacheByType(int32_t mainType, int32_t subType) {
  orvo_app::HostCacheService* service = orvo_app::GetHostCacheService();
  return service != nullptr && service->clearType(mainType, subType);
}

}  // namespace veld
