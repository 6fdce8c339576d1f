// Why a route was refused, as the parsers keep it and the route checks
// (route_data_check.h) fill it.
#pragma once

#include <stddef.h>

namespace veld {
namespace route_data {

// Why a route was refused: one line of text, empty while nothing was found.
struct RouteFault {
  static constexpr size_t kTextBytes = 160;
  char text[kTextBytes] = {};
  bool Found() const { return text[0] != '\0'; }
  void Set(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;
};

}  // namespace route_data
}  // namespace veld
