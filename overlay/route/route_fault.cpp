/*
 * Formats a refusal's reason into the fixed buffer, cutting it after 159 characters; later calls
 * overwrite it.
 */
#include "overlay/route/route_fault.h"

#include <stdarg.h>
#include <stdio.h>

namespace veld {
namespace route_data {

void RouteFault::Set(const char* format, ...) {
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
}

}  // namespace route_data
}  // namespace veld
