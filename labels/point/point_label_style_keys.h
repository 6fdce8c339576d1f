// Style keys of the labels of the 3rd label set: a name with one depth
// line picks its style from a fixed table of (code, sub-code) pairs; any
// other set of entries is styled by its name entry.
#pragma once

#include <stdint.h>

#include <vector>

#include "labels/keys/point_label_depth_info.h"

namespace veld {

// Zoom levels at which a point label has a per-level style.
inline constexpr int32_t kPointLabelMinLevel = 1;
inline constexpr int32_t kPointLabelMaxLevel = 20;

// The style keys of `items` at `level`: false for a level outside 1..20 or
// when the keys are not both positive (no name entry gives keys 0).
bool Pick3rdLabelKeys(const std::vector<PointLabelDepthInfo>& items, int32_t level, int32_t* keyA, int32_t* keyB);

}  // namespace veld
