// The one table that gives a line geometry group its mode, for 2D batches'
// strip groups and for the groups of 3D batches alike: 0 default, 1 a style
// with line-kind code 10, 2 a style with line-kind code 7, 4 a z-level
// group. The layout and the render effects read the same numbers.
#pragma once

#include <stdint.h>

namespace maco {

inline constexpr int32_t kGroupModeDefault = 0;
inline constexpr int32_t kGroupModeCode10 = 1;
inline constexpr int32_t kGroupModeCode7 = 2;
inline constexpr int32_t kGroupModeZLevel = 4;

// The line-kind codes that choose a mode.
inline constexpr uint32_t kGroupModeStyleCode10 = 10;
inline constexpr uint32_t kGroupModeStyleCode7 = 7;

// The mode of a strip group of a 2D batch: a z-level stretch first, then a
// code of 10, then a code of 7; with none of them the group keeps `current`.
constexpr int32_t StripGroupMode(int32_t current, bool stretch, uint32_t firstCode, uint32_t secondCode) {
  if (stretch) return kGroupModeZLevel;
  if (firstCode == kGroupModeStyleCode10 || secondCode == kGroupModeStyleCode10) return kGroupModeCode10;
  if (firstCode == kGroupModeStyleCode7 || secondCode == kGroupModeStyleCode7) return kGroupModeCode7;
  return current;
}

// The mode of a new group of a 3D batch: z-level batches first, then a code
// of 10, then a code of 7, else the default mode.
constexpr int32_t Line3DGroupMode(bool zLevelBatch, uint32_t firstCode, uint32_t secondCode) {
  if (zLevelBatch) return kGroupModeZLevel;
  if (firstCode == kGroupModeStyleCode10 || secondCode == kGroupModeStyleCode10) return kGroupModeCode10;
  if (firstCode == kGroupModeStyleCode7 || secondCode == kGroupModeStyleCode7) return kGroupModeCode7;
  return kGroupModeDefault;
}

}  // namespace maco
