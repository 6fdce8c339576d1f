// The host's cache of card and overlay resources, reached by main type and
// sub type.
#pragma once

#include <stdint.h>

namespace veld {

// Asks the host cache service to clear its entries of (mainType, subType);
// true when the service took the request.
// Placeholder: no host cache service is reachable from the engine yet; the
// request is counted and nothing is cleared, so the answer is false.
bool ClearHostCacheByType(int32_t mainType, int32_t subType);
// How many clear requests for (mainType, subType) have been made.
int32_t GetHostCacheClearRequestCount(int32_t mainType, int32_t subType);

}  // namespace veld
