// Little-endian integers in byte arrays, as the store's formats hold them.
#pragma once

#include <stdint.h>

namespace lmkv {

// Shifts fix the byte order whatever the host's: 0x01020304 is stored as 04 03 02 01. Reading
// widens each byte to unsigned before shifting, so a top byte of 0x80 or more cannot run into a
// sign bit.
inline void putLe32(uint8_t* out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline void putLe64(uint8_t* out, uint64_t value) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<uint8_t>(value >> (8 * i));
}

inline uint32_t getLe32(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | (static_cast<uint32_t>(in[1]) << 8) | (static_cast<uint32_t>(in[2]) << 16) |
         (static_cast<uint32_t>(in[3]) << 24);
}

inline uint64_t getLe64(const uint8_t* in) {
  return static_cast<uint64_t>(getLe32(in)) | (static_cast<uint64_t>(getLe32(in + 4)) << 32);
}

}  // namespace lmkv
