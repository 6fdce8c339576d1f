// Little-endian reads of the administrative-code formats (unaligned).
#pragma once

#include <stdint.h>

namespace adcode {

inline uint16_t readLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

inline uint32_t readLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// An unsigned value of 1 to 4 bytes.
inline uint32_t readLeN(const uint8_t* p, uint32_t bytes) {
  uint32_t v = 0;
  for (uint32_t i = bytes; i > 0; --i) v = (v << 8) | p[i - 1];
  return v;
}

}  // namespace adcode
