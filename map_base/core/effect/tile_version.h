// The version part of a grid resource's tile record.
#pragma once

#include <stdint.h>

namespace maco {

struct TileVersion {
  int32_t first = 0;
  int32_t second = 0;
  float weight = 0.0f;
  // Not part of the version: CopyFrom leaves it.
  int32_t reserved = 0;
  int32_t third = 0;
  uint16_t fourth = 0;

  // Copies the five version fields of `src` into `dst`; nothing when `src`
  // (or `dst`) is null.
  static void CopyFrom(TileVersion* dst, const TileVersion* src);
};

}  // namespace maco
