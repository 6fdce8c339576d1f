// The per-point log lines of the route builders and items: at debug level
// (kMapLogDetail) and off by default, so that a route of thousands of
// points formats no line per point unless a developer turns them on.
#pragma once

#include "map_modules/base_api/map_thread_message_proxy.h"

namespace veld {

bool RoutePointLogEnabled();
void SetRoutePointLogEnabled(bool on);

}  // namespace veld

#define VELD_ROUTE_POINT_LOG(tag, ...)                                                  \
  do {                                                                                  \
    if (::veld::RoutePointLogEnabled())                                                 \
      ::veld::MapLogPrint(::veld::kMapLogDetail, tag, __func__, __LINE__, __VA_ARGS__); \
  } while (0)
