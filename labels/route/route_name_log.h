// Log lines of the route names (tag "highlight"): the arguments, road names
// among them, are only made when a logger is installed, so the per-frame
// steps pay nothing for their lines otherwise.
#pragma once

#include "glyph/label_base/label_log.h"
#include "labels/route/route_name_constants.h"
#include "qtk/host_hooks.h"

#define ROUTE_LOGI(...)                                                                              \
  do {                                                                                               \
    if (::qtk::HostHooks::GetLogger() != nullptr) LABEL_LOGI(::veld::kRouteNameLogTag, __VA_ARGS__); \
  } while (0)
