// Layout helpers shared by the building mesh builders.
#pragma once

#include <stdint.h>

#include "map_base/buildings/chapter/building_geometry.h"

namespace maco {
namespace building_layout {

inline constexpr uint32_t kFloat3Bytes = 12;
inline constexpr uint32_t kFloat2Bytes = 8;
inline constexpr uint32_t kIndexBytes = 4;
inline constexpr uint32_t kTriangleIndexBytes = 3 * kIndexBytes;
inline constexpr uint32_t kLineIndexBytes = 2 * kIndexBytes;

inline BuildingLayoutElement Element(int32_t block, uint32_t stride, uint32_t offset, uint32_t length, uint32_t key,
                                     uint32_t format) {
  BuildingLayoutElement e;
  e.block = static_cast<int16_t>(block);
  e.stride = static_cast<int16_t>(stride);
  e.offset = offset;
  e.length = static_cast<int32_t>(length);
  e.key = key;
  e.format = format;
  return e;
}

}  // namespace building_layout
}  // namespace maco
