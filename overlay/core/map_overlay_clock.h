// The wall clock of the overlay items: milliseconds since the epoch from
// the application clock, so a host clock (or a test's) installed there
// replaces it.
#pragma once

#include <stdint.h>

namespace veld {

int64_t CurrentTimeMillis();

}  // namespace veld
