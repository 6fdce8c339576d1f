// Ids the configuration build uses beyond the render engine's named states.
#pragma once

#include <stdint.h>

namespace maco {

// Boolean state: the document's light configuration is on.
inline constexpr int32_t kBoolStateLightConfig = 66;
// "sort_type" value of a layout node that draws the opaque renderers first.
inline constexpr char kSortTypeOpaqueFirst[] = "opaque_first";

}  // namespace maco
