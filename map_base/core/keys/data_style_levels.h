// The style level at which features of a data type are styled at a zoom.
#pragma once

#include <stdint.h>

namespace maco {

// Style level of types 12, 13, 14, 15, 17 and 56 at every zoom.
constexpr int32_t kFineStyleLevel = 16;
// Style level of types 6, 25 and 27 at every zoom.
constexpr int32_t kFixedStyleLevel17 = 17;
// Every other type is styled at the zoom itself within this range; zoom 1
// borrows the lowest level.
constexpr uint32_t kMinStyleZoom = 2;
constexpr uint32_t kMaxStyleZoom = 20;
constexpr uint32_t kBorrowingStyleZoom = 1;

}  // namespace maco
