// The host's cache of card and overlay resources, reached by main type and
// sub type through the host cache service the application layer holds.
#pragma once

#include <stdint.h>

namespace veld {

// Asks the host cache service to clear its entries of (mainType, subType);
// false without a service or when the service refused.
bool ClearHostCacheByType(int32_t mainType, int32_t subType);

}  // namespace veld
